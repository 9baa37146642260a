// The PGN reader. It builds no game tree: it hands out tag lines and move
// tokens one at a time, skips comments and variations by counting their
// nesting, and strips move numbers from move tokens.
#include "driver/pgn.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "evaluation/terms.h"
#include "position/position.h"

int pgn_play_percent;
int pgn_set_up_fen = 1;

namespace {

constexpr int kPgnLineSize = 512;     // a longer line arrives in pieces
constexpr int kGroupWordSize = 65;    // a word kept from a group: at most 64 characters
constexpr int kGroupLineLimit = 100;  // lines a comment or variation may span

// What the line buffer holds.
constexpr int kLineUsed = 0;  // nothing unread: the next call reads a line
constexpr int kLineRest = 1;  // the unread rest of a line
constexpr int kLineNew = 2;   // a whole line not yet looked at (it may be a tag)

char pgn_line[kPgnLineSize];
int pgn_pending = kLineUsed;
int pgn_line_count;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

void DropLine() {
  pgn_line[0] = '\0';
  pgn_pending = kLineUsed;
}

// Reads the next line into the line buffer, without its line feed and with
// carriage returns made blanks. 0 at the end of the stream.
int ReadPgnLine(FILE* stream) {
  if (std::fgets(pgn_line, sizeof pgn_line, stream) == nullptr) {
    DropLine();
    return 0;
  }
  char* feed = std::strchr(pgn_line, '\n');
  if (feed) *feed = '\0';
  for (char* c = pgn_line; *c != '\0'; c++)
    if (*c == '\r') *c = ' ';
  pgn_line_count++;
  return 1;
}

// Takes the first word of the line buffer into word (cut to size - 1
// characters) and shifts the buffer past it. 0 when the line is used up.
int TakeWord(char* word, int size) {
  const char* c = pgn_line;
  while (IsBlank(*c)) c++;
  int length = 0;
  while (*c != '\0' && !IsBlank(*c)) {
    if (length < size - 1) word[length++] = *c;
    c++;
  }
  word[length] = '\0';
  std::memmove(pgn_line, c, std::strlen(c) + 1);
  return length > 0;
}

// Castling written with zeros: "0-0" and "0-0-0", with or without marks.
bool IsZeroCastling(const char* text) {
  return std::strncmp(text, "0-0", 3) == 0;
}

// Skips a leading move number ("12.", "12...") but never into castling
// written with zeros, so that "0-0" and "12.0-0" keep their castling.
const char* SkipMoveNumber(const char* text) {
  while ((IsDigit(*text) || *text == '.') && !IsZeroCastling(text)) text++;
  return text;
}

bool IsMoveLike(const char* word) {
  const char* rest = SkipMoveNumber(word);
  return IsLetter(*rest) || IsZeroCastling(rest);
}

// A "{... play N ...}" comment right after a move token gives the move's
// play percentage; only that comment counts, not a later one on the line.
// The comment stays in the buffer for the next call.
void LookForPlayPercent() {
  const char* rest = pgn_line;
  while (IsBlank(*rest)) rest++;
  if (*rest != '{') return;
  const char* close = std::strchr(rest, '}');
  if (close == nullptr) return;
  const char* play = std::strstr(rest, "play");
  if (play == nullptr || play > close) return;
  play += 4;
  while (IsBlank(*play)) play++;
  pgn_play_percent = std::atoi(play);
}

struct TagName {
  const char* name;
  char* value;
};

// A fresh line: when its first word begins with "[" it is a tag line.
// Returns 1 for a tag line (whole in input_line), 0 for a FEN tag, which sets
// up its position and gives no item (unless pgn_set_up_fen is 0), and -1 for
// any other line.
int ReadTagLine() {
  const char* first = pgn_line;
  while (IsBlank(*first)) first++;
  if (*first != '[') return -1;
  SetInputLine(pgn_line);
  DropLine();

  const char* open = std::strchr(input_line, '"');
  const char* close = open ? std::strchr(open + 1, '"') : nullptr;
  if (close == nullptr) return 1;
  char value[kPgnTagSize];
  int length = static_cast<int>(close - open - 1);
  if (length > kPgnTagSize - 1) length = kPgnTagSize - 1;
  std::memcpy(value, open + 1, length);
  value[length] = '\0';

  // The tag's name: the word after "[". Only a whole name selects a value,
  // so that WhiteTitle, EventDate and the like leave the names and dates be.
  const char* at = std::strchr(input_line, '[') + 1;
  while (IsBlank(*at)) at++;
  char name[32];
  int n = 0;
  while (at < open && !IsBlank(*at) && n < static_cast<int>(sizeof name) - 1) name[n++] = *at++;
  name[n] = '\0';

  const TagName tags[] = {
      {"Event", pgn_event},        {"Site", pgn_site},          {"Round", pgn_round},
      {"Date", pgn_date},          {"WhiteElo", pgn_white_elo}, {"White", pgn_white},
      {"BlackElo", pgn_black_elo}, {"Black", pgn_black},        {"Result", pgn_result},
  };
  for (const TagName& tag : tags) {
    if (std::strcmp(name, tag.name) == 0) {
      CopyText(tag.value, kPgnTagSize, value);
      return 1;
    }
  }
  if (std::strcmp(name, "FEN") == 0 && pgn_set_up_fen) {
    char command[kInputLineSize];
    std::snprintf(command, sizeof command, "setboard %s", value);
    SetInputLine(command);
    ExecuteCommandFrom(shared->block[0], kFromData);
    input_line[0] = '\0';
    return 0;
  }
  return 1;
}

// Skips the comment or variation group that token opens, reading on over
// lines as needed. Returns -1 at the end of the stream, 2 in mode 1 when the
// group held a move-like word (in input_line), else 0: go on reading.
int SkipGroup(FILE* stream, char* token, int size, int mode) {
  int variation = 0, comment = 0, bracket = 0;
  const int start_line = pgn_line_count;
  char kept[kGroupWordSize] = "";
  bool found = false;
  for (;;) {
    for (char* c = token; *c != '\0'; c++) {
      switch (*c) {
        case '(':
          if (comment == 0) variation++;
          break;
        case ')':
          if (comment == 0) variation--;
          break;
        case '{':
          comment++;
          break;
        case '}':
          comment--;
          break;
        case '[':
          if (comment == 0) bracket++;
          break;
        case ']':
          if (comment == 0) bracket--;
          break;
        case ';':
          // Outside braces ";" comments out the rest of the line.
          if (comment == 0) {
            c[1] = '\0';
            DropLine();
            *c = ' ';
          }
          continue;
        default:
          continue;
      }
      *c = ' ';
    }
    if (!found) {
      const char* word = token;
      while (IsBlank(*word)) word++;
      if (*word != '\0') {
        char first[kGroupWordSize];
        int n = 0;
        while (word[n] != '\0' && !IsBlank(word[n]) && n < kGroupWordSize - 1) {
          first[n] = word[n];
          n++;
        }
        first[n] = '\0';
        if (IsMoveLike(first)) {
          std::memcpy(kept, first, sizeof kept);
          found = true;
        }
      }
    }

    bool closed = variation == 0 && comment == 0 && bracket == 0;
    while (!closed && !TakeWord(token, size)) {
      if (!ReadPgnLine(stream)) return kPgnEnd;
      pgn_pending = kLineRest;
      if (pgn_line_count - start_line >= kGroupLineLimit) {
        PrintMasked(kAlwaysShown, "ERROR.  comment spans over 100 lines, starting at line %d\n",
                    start_line);
        // The group ends here; the new line is read as any other line.
        pgn_pending = kLineNew;
        closed = true;
      }
    }
    if (closed) {
      if (mode == 1 && found) {
        SetInputLine(kept);
        return kPgnSuggestion;
      }
      return kPgnMove;
    }
  }
}

}  // namespace

int ReadPgnItem(FILE* stream, int mode) {
  pgn_play_percent = 0;
  if (stream == nullptr) {
    pgn_line_count = 0;
    DropLine();
    return 0;
  }
  if (mode == -2) return pgn_line_count;
  if (mode == -1) {
    DropLine();
    mode = 0;
  }

  char token[kPgnLineSize];
  for (;;) {
    if (pgn_pending == kLineUsed) {
      if (!ReadPgnLine(stream)) return kPgnEnd;
      pgn_pending = kLineNew;
    }
    if (pgn_pending == kLineNew) {
      pgn_pending = kLineRest;
      int tag = ReadTagLine();
      if (tag == 1) return kPgnTag;
      if (tag == 0) continue;
    }
    if (!TakeWord(token, sizeof token)) {
      pgn_pending = kLineUsed;
      continue;
    }

    // ";" comments out the rest of the line.
    char* mark = std::strpbrk(token, ";{(");
    if (mark && *mark == ';') {
      *mark = '\0';
      DropLine();
      mark = nullptr;
    }
    if (mark == nullptr) {
      const char* rest = SkipMoveNumber(token);
      if (IsLetter(*rest) || std::strchr(rest, '-') != nullptr) {
        SetInputLine(rest);
        LookForPlayPercent();
        return kPgnMove;
      }
      // A bare move number, a glyph such as $14, "!" or "*".
      continue;
    }

    int result = SkipGroup(stream, token, sizeof token, mode);
    if (result != kPgnMove) return result;
  }
}

int ParsePgnMove(SearchBlock* block, const char* token, int ply, int wtm) {
  const char* text = token;
  while ((IsDigit(*text) || *text == '.' || *text == '/' || *text == '-') && !IsZeroCastling(text))
    text++;
  if (!IsLetter(*text) && !IsZeroCastling(text)) return 0;
  if (std::strcmp(text, "exit") == 0) return -1;
  char move_text[kArgumentSize];
  CopyText(move_text, sizeof move_text, text);
  return static_cast<int>(ParseMoveText(block, move_text, ply, wtm, 1, 0));
}
