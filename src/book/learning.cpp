// Learning from games. Position learning remembers positions in which the
// engine's evaluation fell sharply, in the ring file position.bin and as text
// in position.lrn, and copies them into the transposition table. Book learning
// and result learning write a judgement of the opening into the learn values
// of book.bin and append the game's book line to book.lrn.
#include "book/learning.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "book/book.h"
#include "core/game.h"
#include "core/records.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/numbers.h"
#include "search/search.h"

namespace {

void PutLittleEndian(unsigned char* bytes, uint64_t value, int count) {
  for (int i = 0; i < count; i++) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLittleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; i--) value = value << 8 | bytes[i];
  return value;
}

// The two header words of position.bin: the number of stored entries and the
// index of the newest one. 0 when the header cannot be read.
int ReadPositionHeader(int32_t* count, int32_t* newest) {
  unsigned char header[8];
  *count = 0;
  *newest = -1;
  if (std::fseek(position_file, 0, SEEK_SET) != 0) return 0;
  if (std::fread(header, 1, sizeof header, position_file) != sizeof header) return 0;
  *count = static_cast<int32_t>(GetLittleEndian(header, 4));
  *newest = static_cast<int32_t>(GetLittleEndian(header + 4, 4));
  return 1;
}

// A ring holds at most its slots, and its newest entry is one of those it
// holds (-1 while it is empty).
bool PositionHeaderValid(int32_t count, int32_t newest) {
  if (count < 0 || count > kLearnedPositionSlots) return false;
  return count == 0 ? newest == -1 : newest >= 0 && newest < count;
}

// A damaged position.bin is left as it is: nothing is read from it or
// written to it for the rest of the session.
void StopPositionLearning(int32_t count, int32_t newest) {
  PrintMasked(kAlwaysShown, "WARNING.  position.bin is damaged (count %d, newest %d); ", count,
              newest);
  PrintMasked(kAlwaysShown, "position learning is disabled.\n");
  std::fclose(position_file);
  position_file = nullptr;
  if (position_learn_file) std::fclose(position_learn_file);
  position_learn_file = nullptr;
  modes.learning &= ~2;
}

void WriteDate(FILE* file) {
  std::time_t now = std::time(nullptr);
  std::tm* date = std::localtime(&now);
  int year = date ? date->tm_year + 1900 : 0;
  int month = date ? date->tm_mon + 1 : 0;
  int day = date ? date->tm_mday : 0;
  std::fprintf(file, "[Date \"%4d.%02d.%02d\"]\n", year, month, day);
}

// The position.lrn entry of the root position with side wtm to move.
void AppendPositionText(int wtm, int value, Move move, int draft) {
  static const char kLetters[] = " PNK BRQ";
  const SearchBlock* root = RootBlock();
  const PlyState* state = &root->ply_state[0];
  FILE* file = position_learn_file;
  std::fprintf(file, "[White \"%s\"]\n", pgn_white);
  std::fprintf(file, "[Black \"%s\"]\n", pgn_black);
  WriteDate(file);
  std::fprintf(file, "setboard ");
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file_index = 0; file_index < 8; file_index++) {
      int code = root->pos.board[rank * 8 + file_index];
      if (code == 0) {
        empty++;
        continue;
      }
      if (empty) std::fprintf(file, "%d", empty);
      empty = 0;
      char letter = kLetters[code > 0 ? code : -code];
      std::fputc(code > 0 ? letter : letter - 'A' + 'a', file);
    }
    if (empty) std::fprintf(file, "%d", empty);
    if (rank) std::fputc('/', file);
  }
  std::fprintf(file, " %c ", wtm ? 'w' : 'b');
  bool any_right = false;
  if (state->castle_white > 0 && (state->castle_white & 1)) std::fputc('K', file), any_right = true;
  if (state->castle_white > 0 && (state->castle_white & 2)) std::fputc('Q', file), any_right = true;
  if (state->castle_black > 0 && (state->castle_black & 1)) std::fputc('k', file), any_right = true;
  if (state->castle_black > 0 && (state->castle_black & 2)) std::fputc('q', file), any_right = true;
  if (state->enpassant) {
    // Without a castling field the en passant square would be read back as
    // the castling rights; "-" keeps the fields in their places.
    if (!any_right) std::fputc('-', file);
    std::fprintf(file, " %c%c", 'a' + FileOf(state->enpassant), '1' + RankOf(state->enpassant));
  }
  std::fprintf(file, "\n{%d %d %d}\n", value, static_cast<int>(move), draft);
  std::fflush(file);
}

}  // namespace

// ---------------------------------------------------------------------------
// Position learning.

uint64_t LearnedPositionData(int value, int draft, Move move) {
  uint32_t value_and_draft = (static_cast<uint32_t>(draft) & 0x7fff) << 17 |
                             (static_cast<uint32_t>(value + 65536) & 0x1ffff);
  uint32_t move_and_flags = (move & 0x1fffff) | static_cast<uint32_t>(kBoundExact) << 27;
  return value_and_draft | static_cast<uint64_t>(move_and_flags) << 32;
}

int CheckLearnedPositionFile() {
  if (position_file == nullptr) return 0;
  int32_t count, newest;
  if (ReadPositionHeader(&count, &newest) && PositionHeaderValid(count, newest)) return 1;
  StopPositionLearning(count, newest);
  return 0;
}

void WriteLearnedPosition(int wtm, int value, int draft, Move move) {
  if (position_file && CheckLearnedPositionFile()) {
    int32_t count, newest;
    ReadPositionHeader(&count, &newest);
    if (count < kLearnedPositionSlots) count++;
    // The next slot of the ring.
    newest = newest < kLearnedPositionSlots - 1 ? newest + 1 : 0;
    // The entry goes first: the header never counts an entry that is not
    // on the disk.
    unsigned char bytes[kLearnedPositionBytes];
    PutLittleEndian(bytes, LearnedPositionData(value, draft, move), 8);
    PutLittleEndian(bytes + 8, TableKey(RootBlock()->pos.hash_key, wtm), 8);
    bool written =
        std::fseek(position_file, kLearnedPositionHeader + kLearnedPositionBytes * long(newest),
                   SEEK_SET) == 0 &&
        std::fwrite(bytes, 1, sizeof bytes, position_file) == sizeof bytes &&
        std::fflush(position_file) == 0;
    if (written) {
      PutLittleEndian(bytes, static_cast<uint32_t>(count), 4);
      PutLittleEndian(bytes + 4, static_cast<uint32_t>(newest), 4);
      std::fseek(position_file, 0, SEEK_SET);
      std::fwrite(bytes, 1, 8, position_file);
      std::fflush(position_file);
    }
    std::clearerr(position_file);
  }
  if (position_learn_file) AppendPositionText(wtm, value, move, draft);
}

void StoreLearnedPosition(int wtm, int previous_value, int value) {
  if (!(modes.learning & 2) || position_file == nullptr || position_learn_file == nullptr) return;
  if (previous_value < learning_cutoff || previous_value - value < learning_trigger) return;
  if (shared->moves_out_of_book > 10) return;
  PrintMasked(kGeneralClass, "learning position, wtm=%d  value=%d\n", wtm, value);
  const PrincipalVariation* pv = &RootBlock()->pv[0];
  WriteLearnedPosition(wtm, value, 4 * pv->path_depth, pv->path[1]);
}

int LearnedPositionCount() {
  if (position_file == nullptr) return 0;
  int32_t count, newest;
  ReadPositionHeader(&count, &newest);
  return PositionHeaderValid(count, newest) ? count : 0;
}

void PreloadLearnedPositions() {
  if (!(modes.learning & 2) || position_file == nullptr || transposition_table == nullptr) return;
  if (shared->time_limit < 100 || shared->moves_out_of_book >= 10) return;
  if (!CheckLearnedPositionFile()) return;
  int32_t count, newest;
  ReadPositionHeader(&count, &newest);
  if (count <= 0) return;
  std::fseek(position_file, kLearnedPositionHeader, SEEK_SET);
  unsigned char bytes[256 * kLearnedPositionBytes];
  for (int done = 0; done < count;) {
    int wanted = count - done < 256 ? count - done : 256;
    int got = static_cast<int>(std::fread(bytes, kLearnedPositionBytes, wanted, position_file));
    for (int i = 0; i < got; i++) {
      const unsigned char* entry = bytes + i * kLearnedPositionBytes;
      uint64_t data = GetLittleEndian(entry, 8);
      uint64_t key = GetLittleEndian(entry + 8, 8);
      TranspositionBucket* bucket = &transposition_table[static_cast<uint32_t>(key) & hash_mask];
      SealHashEntry(&bucket->entry[0], key, static_cast<uint32_t>(data),
                    static_cast<uint32_t>(data >> 32));
    }
    if (got < wanted) break;
    done += got;
  }
}

// ---------------------------------------------------------------------------
// Book learning and result learning.

int CalculateLearnValue(int value, int depth, int rating_difference, int negative) {
  // Factors by the rating difference / 200: a win against a stronger opponent
  // counts much, a loss against a weaker one costs much.
  static const float kFactor[2][11] = {
      {0.25f, 0.2f, 0.15f, 0.1f, 0.05f, 0.025f, 0.012f, 0.006f, 0.003f, 0.001f, 0.0f},
      {0.00625f, 0.0125f, 0.025f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f}};
  if (depth < 0) depth = 0;
  if (depth > 19) depth = 19;
  if (value < -600) value = -600;
  if (value > 600) value = 600;
  int k = rating_difference / 200;
  if (k < -5) k = -5;
  if (k > 5) k = 5;
  float result = static_cast<float>(value) * kFactor[negative ? 1 : 0][k + 5];
  result = result * static_cast<float>(depth);
  return static_cast<int>(result);
}

void UpdateBookLearnValue(SearchBlock* block, int side, Move move, float learn) {
  if (book_file == nullptr) return;
  long offset;
  int count = ReadBookCluster(book_file, block->pos.hash_key, &offset);
  if (count <= 0) return;
  int found = FindBookRecord(cluster_buffer, count, BookKeyOfMove(block, 1, move, side));
  if (found < 0) return;
  BookRecord* record = &cluster_buffer[found];
  if (std::fabs(record->learn) >= 0.0001f)
    record->learn = (record->learn + learn) * 0.5f;
  else
    record->learn = learn;
  std::fseek(book_file, offset + 4, SEEK_SET);
  WriteBookEntries(book_file, count, cluster_buffer);
  std::fflush(book_file);
}

namespace {

constexpr int kLearnReplayMoves = 512;  // half-moves of the game that are replayed

// The game as the first replay read it from the game-history file.
struct ReplayedGame {
  int half_moves;                    // records read and parsed
  char text[kLearnReplayMoves][16];  // each record's text
  Move move[kLearnReplayMoves];      // its move, 0 for "pass"
  int choices[kLearnReplayMoves];    // book moves not marked bad in its position
  int last_book;                     // last half-move whose position had a book move; -1
};
ReplayedGame replayed;

// Replays the game-history file from the start position and counts the book
// moves of every position on the way.
void ReplayAndCountBookMoves(SearchBlock* block) {
  Move list[512];
  replayed.half_moves = 0;
  replayed.last_book = -1;
  SetInitialPosition(&block->ply_state[0]);
  int side = 1;
  for (int i = 0; i < kLearnReplayMoves; i++) {
    char* text = replayed.text[i];
    ReadHistoryRecord(i, text, sizeof replayed.text[i]);
    if (text[0] == '\0') break;
    if (std::strcmp(text, "pass") == 0) {
      replayed.move[i] = 0;
      replayed.choices[i] = 0;
      replayed.half_moves = i + 1;
      side = !side;
      continue;
    }
    Move move = ParseMoveText(block, static_cast<const char*>(text), 0, side, 1, 0);
    if (move == 0) break;
    block->ply_state[1] = block->ply_state[0];
    Move* end = GenerateCaptureMoves(block, 1, side, list);
    end = GenerateQuietMoves(block, 1, side, end);
    int choices = 0;
    int count = ReadBookCluster(book_file, block->pos.hash_key, nullptr);
    if (count > 0) {
      for (Move* m = list; m < end; m++) {
        int found = FindBookRecord(cluster_buffer, count, BookKeyOfMove(block, 1, *m, side));
        if (found >= 0 && cluster_buffer[found].learn > -0.8f) choices++;
      }
    }
    replayed.move[i] = move;
    replayed.choices[i] = choices;
    if (choices > 0) replayed.last_book = i;
    replayed.half_moves = i + 1;
    ApplyGameMove(block, move, side);
    side = !side;
  }
}

// The book.lrn entry: the players, the date, the game up to its last book
// position and the learned value with its depth and the rating difference.
void AppendBookLearning(int learn, int depth) {
  FILE* file = book_learn_file;
  std::fprintf(file, "[White \"%s\"]\n", pgn_white);
  std::fprintf(file, "[Black \"%s\"]\n", pgn_black);
  WriteDate(file);
  char line[128] = "";
  for (int i = 0; i <= replayed.last_book; i++) {
    size_t length = std::strlen(line);
    std::snprintf(line + length, sizeof line - length, " %s", replayed.text[i]);
    if (std::strlen(line) > 60) {
      std::fprintf(file, "%s\n", line);
      line[0] = '\0';
    }
  }
  std::fprintf(file, "%s {%d %d %d}\n", line, learn, depth, engine_rating - opponent_rating);
  std::fflush(file);
}

}  // namespace

void LearnBook(SearchBlock* block, int value, int depth, int use_value, int kind) {
  if (book_file == nullptr) return;
  if (kind != 2 && !(modes.learning & 1)) return;
  if (kind == 2 && !(modes.learning & 4)) return;
  int n = shared->moves_out_of_book;
  if (kind == 0) {
    if (n >= 1 && n <= 10) {
      learn_values[n] = value;
      learn_depths[n] = depth;
      return;
    }
    if (n != 11) return;
  } else if (n <= 0) {
    return;
  }
  PrintMasked(kGeneralClass, "LearnBook() executed\n");
  modes.learning &= kind == 2 ? ~4 : ~1;
  int m = n < 10 ? n : 10;
  if (m < 2) return;

  // The values of the first moves out of book: their best when they ended
  // up there after their low point, else their worst.
  int best = learn_values[1], worst = learn_values[1], worst_at = 1;
  for (int i = 2; i <= m; i++) {
    if (learn_values[i] > best) best = learn_values[i];
    if (learn_values[i] < worst) {
      worst = learn_values[i];
      worst_at = i;
    }
  }
  int v = worst;
  for (int i = worst_at; i <= m; i++)
    if (learn_values[i] == best) v = best;
  int d = depth;
  for (int i = 1; i <= m; i++)
    if (learn_values[i] == v && learn_depths[i] > d) d = learn_depths[i];
  int learn = value;
  if (!use_value) {
    learn = CalculateLearnValue(v, d, engine_rating - opponent_rating, v < 0);
    if (shared->engine_wtm == 0) learn = -learn;
  }

  ReplayAndCountBookMoves(block);

  // Shares of the learned value: nothing before the first real choice, all
  // of it from the last one on, in even steps between.
  int choice_positions = 0;
  for (int i = 0; i < replayed.half_moves; i++) choice_positions += replayed.choices[i] > 1;
  if (choice_positions > 0) {
    SetInitialPosition(&block->ply_state[0]);
    int side = 1, choices_so_far = 0;
    for (int i = 0; i < replayed.half_moves; i++) {
      if (replayed.choices[i] > 1) choices_so_far++;
      if (replayed.move[i]) {
        float share = static_cast<float>(learn) / 100.0f * static_cast<float>(choices_so_far) /
                      static_cast<float>(choice_positions);
        block->ply_state[1] = block->ply_state[0];
        UpdateBookLearnValue(block, side, replayed.move[i], share);
        ApplyGameMove(block, replayed.move[i], side);
      }
      side = !side;
    }
  }

  if (book_learn_file) AppendBookLearning(learn, d);
  ReplayGameHistory();
}

// ---------------------------------------------------------------------------
// The "learn" and "store" commands.

int CommandLearn(SearchBlock* block) {
  if (nargs == 2) {
    if (!IntegerArgument(args[1], "learn", 0, 7, &modes.learning)) return kCommandDone;
    PrintMasked(kGeneralClass,
                (modes.learning & 1) ? "book learning enabled\n" : "book learning disabled\n");
    PrintMasked(kGeneralClass,
                (modes.learning & 4) ? "result learning enabled\n" : "result learning disabled\n");
    PrintMasked(kGeneralClass, (modes.learning & 2) ? "position learning enabled\n"
                                                    : "position learning disabled\n");
  } else if (nargs == 3) {
    // In pawns; beyond 300 they would pass the mate scores.
    double trigger = 0.0, cutoff = 0.0;
    if (!DecimalArgument(args[1], "learn trigger", -300.0, 300.0, &trigger) ||
        !DecimalArgument(args[2], "learn cutoff", -300.0, 300.0, &cutoff))
      return kCommandDone;
    learning_trigger = static_cast<int>(trigger * 100);
    learning_cutoff = static_cast<int>(cutoff * 100);
    PrintMasked(kGeneralClass, "learning trigger = %s\n", FormatScorePadded(learning_trigger, 1));
    PrintMasked(kGeneralClass, "learning cutoff = %s\n", FormatScorePadded(learning_cutoff, 1));
  }
  return kCommandDone;
}

int CommandStore(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  store <value>\n");
    return kCommandDone;
  }
  double pawns = 0.0;
  if (!ReadDecimal(args[1], -32.0, 32.0, &pawns)) {
    PrintMasked(kAlwaysShown, "ERROR.  -32 <= score <= 32 is an acceptable value\n");
    return kCommandDone;
  }
  int value = static_cast<int>(pawns * 100);
  modes.learning |= 2;
  // The position is stored with this value, the deepest draft and no move;
  // an earlier value 100 above it passes the default trigger and cutoff.
  PrincipalVariation* pv = &block->pv[0];
  uint8_t depth = pv->path_depth;
  Move move = pv->path[1];
  int out_of_book = shared->moves_out_of_book;
  pv->path_depth = 255;
  pv->path[1] = 0;
  shared->moves_out_of_book = 0;
  StoreLearnedPosition(game.wtm, value + 100 > 0 ? value + 100 : 0, value);
  pv->path_depth = depth;
  pv->path[1] = move;
  shared->moves_out_of_book = out_of_book;
  return kCommandDone;
}
