// Annotation: every game of a PGN file is replayed on the root block; the
// moves of the chosen side are searched, and a move that the search finds
// worse than the best one by more than a margin is written with the line that
// was played and the better lines found. Moves suggested by the game text's
// own comments and variations are searched as well.
#include "driver/annotate.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "driver/pgn.h"
#include "driver/protocol.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"

namespace {

enum OutputForm { kFormPgn, kFormHtml, kFormLatex };

// Which side's moves a game has searched.
constexpr int kSideBlack = 1, kSideWhite = 2, kSideBoth = 3;

// The played move's value until a search has found it.
constexpr int kUnknownValue = -999999;

// No item of the PGN file is in hand: the next one must be read.
constexpr int kNoItem = -100;

// The arguments and the state of one run.
struct AnnotationRun {
  FILE* in = nullptr;
  FILE* out = nullptr;
  int form = kFormPgn;
  const char* le = "";  // line end of the form
  char colour[kArgumentSize] = "";
  bool player_name = false;  // colour holds a player name
  int first = 1, last = 999;
  int margin = 0;      // centipawns
  int time_limit = 0;  // centiseconds per search
  int nmoves = 1;      // signed; its absolute value is the count
  int count = 1;
  int kept_swindle = 0;
  int kept_depth = 0;            // search_depth_limit before the run
  int search0_depth = 0;         // depth reached by the last all-moves search 0
  bool white_annotated = false;  // the current White move line was closed
  int games = 0;                 // games written into the document so far
};

// Word buffers for the run's own split of the command line.
char word_store[kArgumentBuffers][kArgumentSize];
char* words[kArgumentBuffers];

// The lines of the all-moves searches of one move.
PrincipalVariation kept_lines[kMaxRootMoves + 1];
int kept_values[kMaxRootMoves + 1];

// Appends to text (size bytes, length used) only when the whole piece fits.
bool AppendText(char* text, int size, int* length, const char* format, ...) {
  char piece[64];
  va_list list;
  va_start(list, format);
  int n = std::vsnprintf(piece, sizeof piece, format, list);
  va_end(list);
  if (n < 0 || n >= static_cast<int>(sizeof piece) || *length + n >= size) return false;
  std::memcpy(text + *length, piece, n + 1);
  *length += n;
  return true;
}

// A text of the game as it must stand in the document: HTML gets its markup
// characters as entities, LaTeX its special characters escaped; PGN takes
// the text as it is. The result lives in one of a few rotating buffers, so
// that one line may hold several escaped texts.
const char* DocumentText(int form, const char* text) {
  static char buffers[8][2048];
  static int next = 0;
  if (form == kFormPgn) return text;
  char* out = buffers[next];
  next = (next + 1) % 8;
  int length = 0;
  const int room = static_cast<int>(sizeof buffers[0]) - 1;
  for (const char* c = text; *c != '\0'; c++) {
    char single[2] = {*c, '\0'};
    const char* piece = single;
    if (form == kFormHtml) {
      switch (*c) {
        case '&':
          piece = "&amp;";
          break;
        case '<':
          piece = "&lt;";
          break;
        case '>':
          piece = "&gt;";
          break;
        case '"':
          piece = "&quot;";
          break;
      }
    } else {
      switch (*c) {
        case '#':
          piece = "\\#";
          break;
        case '$':
          piece = "\\$";
          break;
        case '%':
          piece = "\\%";
          break;
        case '&':
          piece = "\\&";
          break;
        case '_':
          piece = "\\_";
          break;
        case '{':
          piece = "\\{";
          break;
        case '}':
          piece = "\\}";
          break;
        case '~':
          piece = "\\textasciitilde{}";
          break;
        case '^':
          piece = "\\textasciicircum{}";
          break;
        case '\\':
          piece = "\\textbackslash{}";
          break;
      }
    }
    const int n = static_cast<int>(std::strlen(piece));
    if (length + n > room) break;
    std::memcpy(out + length, piece, n);
    length += n;
  }
  out[length] = '\0';
  return out;
}

bool IsResultToken(const char* token) {
  static const char* const kResults[] = {"-0", "-1", "/2-1/2", "1-0", "0-1", "1/2-1/2", "*"};
  for (const char* result : kResults)
    if (std::strcmp(token, result) == 0) return true;
  return false;
}

bool ColourHolds(const AnnotationRun& run, char c) {
  return std::strchr(run.colour, c) != nullptr;
}

bool BothColours(const AnnotationRun& run) {
  return std::strcmp(run.colour, "bw") == 0 || std::strcmp(run.colour, "wb") == 0;
}

// The sentence naming what is annotated, in braces for the heading and
// without them for the LaTeX closing block. A colour text that names no side
// gives none.
void WriteAnnotatedSideSentence(const AnnotationRun& run, bool braces) {
  const char* open = braces ? "{" : "";
  const char* close = braces ? "}" : "";
  if (run.player_name)
    std::fprintf(run.out, "%sannotating for player %s%s%s\n", open,
                 DocumentText(run.form, run.colour), close, run.le);
  else if (BothColours(run))
    std::fprintf(run.out, "%sannotating both black and white moves.%s%s\n", open, close, run.le);
  else if (ColourHolds(run, 'b'))
    std::fprintf(run.out, "%sannotating only black moves.%s%s\n", open, close, run.le);
  else if (ColourHolds(run, 'w'))
    std::fprintf(run.out, "%sannotating only white moves.%s%s\n", open, close, run.le);
}

void WriteGameHeading(AnnotationRun& run) {
  FILE* out = run.out;
  const char* le = run.le;
  auto text = [&run](const char* value) { return DocumentText(run.form, value); };
  if (run.form == kFormLatex) {
    // The games of one document stand apart.
    if (run.games > 0) std::fprintf(out, "\n\n");
    run.games++;
    std::fprintf(out, "\\textbf{\\sc %s %s -- %s %s}%s\n", text(pgn_white), text(pgn_white_elo),
                 text(pgn_black), text(pgn_black_elo), le);
    std::fprintf(out, "{\\em %s, %s}%s\n", text(pgn_site), text(pgn_date), le);
    std::fprintf(out, "{\\small %s, Round: %s}%s\n", text(pgn_event), text(pgn_round), le);
    std::fprintf(out, "\\begin{mainline}{%s}{Ostrak v%s}\n", text(pgn_result), version_text);
    return;
  }
  run.games++;
  std::fprintf(out, "[Event \"%s\"]%s\n", text(pgn_event), le);
  std::fprintf(out, "[Site \"%s\"]%s\n", text(pgn_site), le);
  std::fprintf(out, "[Date \"%s\"]%s\n", text(pgn_date), le);
  std::fprintf(out, "[Round \"%s\"]%s\n", text(pgn_round), le);
  std::fprintf(out, "[White \"%s\"]%s\n", text(pgn_white), le);
  std::fprintf(out, "[WhiteElo \"%s\"]%s\n", text(pgn_white_elo), le);
  std::fprintf(out, "[Black \"%s\"]%s\n", text(pgn_black), le);
  std::fprintf(out, "[BlackElo \"%s\"]%s\n", text(pgn_black_elo), le);
  std::fprintf(out, "[Result \"%s\"]%s\n", text(pgn_result), le);
  std::fprintf(out, "[Annotator \"Ostrak v%s\"]%s\n", version_text, le);
  WriteAnnotatedSideSentence(run, true);
  std::fprintf(out, "{using a scoring margin of %s pawns.}%s\n", FormatScoreCompact(run.margin, 1),
               le);
  std::fprintf(out, "{search time limit is %s}%s\n%s\n", FormatClockCompact(run.time_limit), le,
               le);
}

// The side annotated in the current game, or 0 after the message that ends
// the run.
int DecideAnnotatedSide(const AnnotationRun& run) {
  if (!run.player_name) {
    if (std::strcmp(run.colour, "w") == 0) return kSideWhite;
    if (std::strcmp(run.colour, "b") == 0) return kSideBlack;
    if (BothColours(run)) return kSideBoth;
    PrintMasked(kAlwaysShown, "invalid color specification, retry\n");
    return 0;
  }
  if (std::strstr(pgn_white, run.colour)) return kSideWhite;
  if (std::strstr(pgn_black, run.colour)) return kSideBlack;
  PrintMasked(kAlwaysShown, "Player name doesn't match any PGN name tag, retry\n");
  return 0;
}

// One line of an annotated move: its depth, value, moves and symbol.
void WriteVariationLine(const AnnotationRun& run, SearchBlock* root, int side, int depth, int value,
                        const PrincipalVariation& line) {
  root->ply_state[1] = root->ply_state[0];
  const int html = run.form == kFormHtml, latex = run.form == kFormLatex;
  if (latex) {
    std::fprintf(run.out, "   \\begin{variation}\\{%d:%s\\}", depth,
                 FormatScoreCompact(value, side));
    std::fprintf(run.out, " %s", FormatVariationText(root, side, &line));
    std::fprintf(run.out, " %s\n   \\end{variation}\n",
                 FormatLatexScoreSymbol(value, side, html, latex));
    return;
  }
  std::fprintf(run.out, "                ({%d:%s}", depth, FormatScoreCompact(value, side));
  std::fprintf(run.out, " %s", FormatVariationText(root, side, &line));
  std::fprintf(run.out, " %s)%s\n", FormatLatexScoreSymbol(value, side, html, latex), run.le);
}

// Takes the move out of the root move list; 0 when it was not in it.
int RemoveRootMove(Move move) {
  SharedState* s = shared;
  for (int i = 0; i < s->root_move_count; i++) {
    if (s->root_moves[i].move != move) continue;
    std::memmove(&s->root_moves[i], &s->root_moves[i + 1],
                 sizeof(RootMove) * (s->root_move_count - i - 1));
    s->root_move_count--;
    return 1;
  }
  return 0;
}

// Searches the move played and the best moves, and writes the annotation
// when the played move falls short of the best by more than the margin.
void SearchPlayedMove(AnnotationRun& run, SearchBlock* root, Move played, int side) {
  SharedState* s = shared;
  s->thinking = 1;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  root->ply_state[1] = root->ply_state[0];
  PrepareRootMoves(side);
  s->search_time = run.time_limit;
  limits.search_depth_limit = run.kept_depth;

  int kept = 0;
  bool played_found = false;
  int played_value = kUnknownValue;
  PrincipalVariation played_line{};
  kept_values[0] = kUnknownValue;
  kept_lines[0] = PrincipalVariation{};

  for (int k = 0; k < run.count;) {
    PrintMasked(kAlwaysShown, "\n              Searching all legal moves.");
    PrintMasked(kAlwaysShown, "----------------------------------\n");
    root->ply_state[1] = root->ply_state[0];
    ClearHashTables();
    kept_values[k] = DeepenSearch(side, 4, 1);
    kept_lines[k] = root->pv[0];
    if (k == 0) run.search0_depth = kept_lines[0].path_depth;
    const Move best = kept_lines[k].pathl > 0 ? kept_lines[k].path[1] : 0;
    if (best == played) {
      played_found = true;
      played_value = kept_values[k];
      played_line = kept_lines[k];
    }
    // A best move missing from the list would make every further search the
    // same one; the list is done then.
    if (!RemoveRootMove(best) || s->root_move_count == 0) {
      kept = k + 1;
      break;
    }
    if (run.margin >= 0 && run.nmoves > 0 && kept_values[k] < played_value + run.margin) {
      kept = k;
      break;
    }
    k++;
    kept = k;
    if (k >= run.count) break;
    s->search_time = 3 * run.time_limit;
    limits.search_depth_limit = run.search0_depth;
  }

  if (!played_found) {
    PrintMasked(kAlwaysShown, "\n              Searching only the move played in game.");
    PrintMasked(kAlwaysShown, "--------------------\n");
    root->ply_state[1] = root->ply_state[0];
    limits.restricted_root_move = played;
    s->root_moves[0] = RootMove{};
    s->root_moves[0].move = played;
    s->root_move_count = 1;
    // Without an all-moves search the kept limits stand.
    const int depth = run.count > 0 ? run.search0_depth : run.kept_depth;
    limits.search_depth_limit = depth;
    s->search_time = depth == run.kept_depth ? run.time_limit : 3 * run.time_limit;
    ClearHashTables();
    played_value = DeepenSearch(side, 4, 1);
    played_line = root->pv[0];
    limits.restricted_root_move = 0;
    limits.search_depth_limit = run.kept_depth;
    s->search_time = run.time_limit;
  }
  limits.search_depth_limit = run.kept_depth;
  s->thinking = 0;

  const bool best_is_played = kept_lines[0].pathl > 0 && kept_lines[0].path[1] == played;
  if (played_line.path_depth <= 1 || played_line.pathl == 0) return;
  if (!(played_value + run.margin < kept_values[0])) return;
  if (best_is_played && run.margin >= 0 && run.nmoves == 1) return;

  if (side) {
    std::fprintf(run.out, "%s\n", run.le);
    run.white_annotated = true;
  }
  if (run.form == kFormHtml) WriteHtmlDiagram(root, side, run.out);
  if (run.form == kFormLatex) WriteLatexDiagram(root, side, run.out);
  WriteVariationLine(run, root, side, played_line.path_depth, played_value, played_line);
  for (int k = 0; k < kept; k++)
    if (kept_lines[k].pathl > 0 && kept_lines[k].path[1] != played)
      WriteVariationLine(run, root, side, kept_lines[k].path_depth, kept_values[k], kept_lines[k]);
  if (run.form == kFormHtml) std::fprintf(run.out, "<br>\n");
  if (run.last < 0) run.last--;
}

// Searches a move that the game text suggests and writes its line.
void SearchSuggestedMove(AnnotationRun& run, SearchBlock* root, Move suggested, int side) {
  SharedState* s = shared;
  PrintMasked(kAlwaysShown, "\n              Searching only the move suggested.");
  PrintMasked(kAlwaysShown, "--------------------\n");
  s->thinking = 1;
  limits.restricted_root_move = suggested;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  root->ply_state[1] = root->ply_state[0];
  s->search_time = 3 * run.time_limit;
  limits.search_depth_limit = run.search0_depth;
  ClearHashTables();
  const int value = DeepenSearch(side, 4, 0);
  const PrincipalVariation line = root->pv[0];
  limits.search_depth_limit = run.kept_depth;
  s->search_time = run.time_limit;
  limits.restricted_root_move = 0;
  s->thinking = 0;
  if (line.path_depth <= 1 || line.pathl == 0) return;

  if (side && !run.white_annotated) {
    std::fprintf(run.out, "%s\n", run.le);
    run.white_annotated = true;
  }
  std::fprintf(run.out, "                ({suggested %d:%s}", line.path_depth,
               FormatScoreCompact(value, side));
  root->ply_state[1] = root->ply_state[0];
  int mover = side;
  int made = 0;
  for (int i = 1; i <= line.pathl && i <= kMaxPly; i++) {
    std::fprintf(run.out, " %s", FormatMoveText(root, line.path[i], i, mover));
    ApplyMove(root, i, line.path[i], mover);
    made = i;
    mover = !mover;
  }
  for (int i = made; i >= 1; i--) RetractMove(root, i, line.path[i], (i & 1) ? side : !side);
  std::fprintf(run.out, " %s)%s\n",
               FormatLatexScoreSymbol(value, side, run.form == kFormHtml, run.form == kFormLatex),
               run.le);
}

// The text after a game's last move. The document's footer follows the last
// game only.
void WriteGameEnd(const AnnotationRun& run, SearchBlock* root) {
  FILE* out = run.out;
  std::fprintf(out, "\n       %s %s\n", DocumentText(run.form, pgn_result), run.le);
  if (run.form == kFormHtml) {
    std::fprintf(out, "%s\n", run.le);
  } else if (run.form == kFormLatex) {
    WriteLatexDiagram(root, game.wtm, out);
    std::fprintf(out, "\\end{mainline}\n");
    std::fprintf(out, "\\begin{flushright}{\\small ");
    WriteAnnotatedSideSentence(run, false);
    std::fprintf(out, "using a scoring margin of %s pawns.%s\n", FormatScoreCompact(run.margin, 1),
                 run.le);
    std::fprintf(out, "search time limit is %s%s\n", FormatClockCompact(run.time_limit), run.le);
    std::fprintf(out, " } \\end{flushright}");
  }
}

// Starts a game on the root block from start_fen or the standard position.
void StartAnnotatedGame(SearchBlock* root) {
  game.ponder_move = 0;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  shared->move_number = 1;
  game.wtm = 1;
  SetInitialPosition(&root->ply_state[0]);
  // A start text with Black to move gives White a pass, as "setboard" does.
  if (!game.wtm) {
    game.wtm = 1;
    EnterPassMove();
  }
  root->ply_state[1] = root->ply_state[0];
}

// Reads the run's arguments from the split words (count of them); false, with
// a message, when a number lies outside what a run can use.
bool ReadRunArguments(AnnotationRun& run, int count) {
  CopyText(run.colour, sizeof run.colour, words[2]);
  run.player_name = std::strlen(run.colour) > 2;

  const char* moves = words[3];
  run.first = 1;
  run.last = std::strchr(moves, 'b') ? -1 : 999;
  if (moves[0] != '\0' && moves[0] != '-' &&
      !IntegerArgument(moves, "annotate moves", INT32_MIN, kMaxMoveNumber, &run.first))
    return false;
  const char* dash = std::strchr(moves, '-');
  if (dash && dash[1] >= '0' && dash[1] <= '9' &&
      !IntegerArgument(dash + 1, "annotate moves", 0, kMaxMoveNumber, &run.last))
    return false;

  // The margin in pawns and the time in seconds, as far as a search can use.
  double margin = 0.0;
  int seconds = 0;
  if (!DecimalArgument(words[4], "annotate margin", -300.0, 300.0, &margin) ||
      !IntegerArgument(words[5], "annotate time", 0, 6000000, &seconds))
    return false;
  run.margin = static_cast<int>(margin * pawn_value);
  run.time_limit = 100 * seconds;
  run.nmoves = 1;
  if (count > 6 &&
      !IntegerArgument(words[6], "annotate nmoves", -kMaxRootMoves, kMaxRootMoves, &run.nmoves))
    return false;
  run.count = std::abs(run.nmoves);
  return true;
}

// Annotates the games of the open input file.
void AnnotateFile(AnnotationRun& run) {
  SearchBlock* root = RootBlock();
  // A game without a FEN tag starts from the standard position, whatever an
  // earlier game or command set up.
  game.start_fen[0] = '\0';
  ReadPgnItem(nullptr, 0);
  int item = ReadPgnItem(run.in, 0);
  if (item == kPgnEnd) return;

  for (;;) {
    StartAnnotatedGame(root);
    if (item == kNoItem) item = ReadPgnItem(run.in, 0);
    while (item == kPgnTag) item = ReadPgnItem(run.in, 0);
    if (item == kPgnEnd) return;

    WriteGameHeading(run);
    const int annotated_side = DecideAnnotatedSide(run);
    if (annotated_side == 0) return;

    // The position a FEN tag of the next game set up while this game's text
    // was still being read.
    bool next_position_set = false;
    bool skip_rest = false;
    // A game that begins with Black to move starts its first line with "...".
    run.white_annotated = !game.wtm;
    for (;;) {
      std::fflush(run.out);
      const int parsed = ParsePgnMove(root, input_line, 0, game.wtm);
      if (parsed <= 0) {
        skip_rest = !IsResultToken(input_line);
        break;
      }
      const Move move = static_cast<Move>(parsed);
      char san[32];
      CopyText(san, sizeof san, FormatMoveText(root, move, 0, game.wtm));
      const int number = shared->move_number;
      WriteHistoryRecord(number, game.wtm, san);
      PrintMasked(kAlwaysShown, game.wtm ? "White(%d): %s\n" : "Black(%d): %s\n", number, san);
      if (game.wtm) {
        run.white_annotated = false;
        std::fprintf(run.out, "%3d.%8s", number, san);
      } else if (run.white_annotated) {
        std::fprintf(run.out, "%3d.%s%8s\n", number, "     ...", san);
      } else {
        std::fprintf(run.out, "%8s\n", san);
      }

      const bool in_range = number >= run.first && (run.last < 0 || number <= run.last);
      const bool our_side =
          annotated_side == kSideBoth || annotated_side == (game.wtm ? kSideWhite : kSideBlack);
      if (in_range && our_side) SearchPlayedMove(run, root, move, game.wtm);

      const uint64_t key = root->pos.hash_key;
      item = ReadPgnItem(run.in, 1);
      while (item == kPgnSuggestion && root->pos.hash_key == key) {
        const int suggested = ParsePgnMove(root, input_line, 0, game.wtm);
        if (suggested > 0) SearchSuggestedMove(run, root, static_cast<Move>(suggested), game.wtm);
        item = ReadPgnItem(run.in, 1);
      }
      if (root->pos.hash_key != key) {
        // A FEN tag replaced the position: the game's text ended without a
        // result, and the move played no longer fits the board.
        next_position_set = true;
        while (item == kPgnSuggestion) item = ReadPgnItem(run.in, 1);
        break;
      }
      if (game.wtm && run.white_annotated && run.form != kFormLatex)
        std::fprintf(run.out, "%s\n", run.le);

      ApplyGameMove(root, move, game.wtm);
      game.wtm = !game.wtm;
      if (game.wtm) shared->move_number++;

      if (item == kPgnTag || item == kPgnEnd) break;
      if (run.last < -1) {
        skip_rest = !IsResultToken(input_line);
        if (!skip_rest) item = kNoItem;
        break;
      }
    }

    WriteGameEnd(run, root);
    std::fflush(run.out);
    if (!next_position_set) game.start_fen[0] = '\0';
    if (item == kPgnMove) item = kNoItem;
    // The rest of a game that ended early: its moves up to the result, the
    // next tag line or the end of the file.
    if (skip_rest) {
      do {
        item = ReadPgnItem(run.in, 0);
      } while (item == kPgnMove && !IsResultToken(input_line));
      if (item == kPgnMove) item = kNoItem;
    }
    // The next item is read before the board is reset, so that the last
    // game's final position stays when the file ends here.
    if (item == kNoItem) item = ReadPgnItem(run.in, 0);
    if (item == kPgnEnd) return;
  }
}

}  // namespace

void AnnotateGame() {
  for (int i = 0; i < kArgumentBuffers; i++) words[i] = word_store[i];
  // The file name keeps its "/" and "=": the line is split on blanks, tabs
  // and ";" only.
  char line[kInputLineSize];
  CopyText(line, sizeof line, input_line);
  const int count = SplitIntoArguments(line, words, " \t;");
  if (count < 6) {
    std::printf("usage: annotate <file> <color> <moves> <margin> <time> [nmoves]\n");
    std::fflush(stdout);
    return;
  }

  AnnotationRun run;
  if (!ReadRunArguments(run, count)) return;
  run.in = std::fopen(words[1], "r");
  if (run.in == nullptr) {
    PrintMasked(kAlwaysShown, "unable to open %s for input\n", words[1]);
    return;
  }
  const char* extension = ".can";
  if (std::strcmp(args[0], "annotateh") == 0) {
    run.form = kFormHtml;
    run.le = "<br>";
    extension = ".html";
  } else if (std::strcmp(args[0], "annotatet") == 0) {
    run.form = kFormLatex;
    run.le = "\\\\";
    extension = ".tex";
  }
  char output_name[kArgumentSize + 8];
  std::snprintf(output_name, sizeof output_name, "%s%s", words[1], extension);
  run.out = std::fopen(output_name, "w");
  if (run.out == nullptr) {
    PrintMasked(kAlwaysShown, "unable to open %s for output\n", output_name);
    std::fclose(run.in);
    return;
  }
  if (run.form == kFormHtml) WriteHtmlHeader(output_name, run.out);
  if (run.form == kFormLatex) WriteLatexHeader(run.out);

  modes.annotating = 1;
  run.kept_swindle = swindle_mode;
  swindle_mode = 0;
  modes.ponder = 0;
  run.kept_depth = limits.search_depth_limit;
  run.search0_depth = limits.search_depth_limit;

  AnnotateFile(run);
  // One document: the footer once, after every game, also when a refusal
  // ended the run early.
  if (run.form == kFormHtml) WriteHtmlFooter(run.out);
  if (run.form == kFormLatex) WriteLatexFooter(run.out);

  // Every way out of a run, a refused colour or player name included,
  // leaves the settings as a finished run does.
  std::fclose(run.out);
  std::fclose(run.in);
  limits.search_depth_limit = run.kept_depth;
  limits.restricted_root_move = 0;
  shared->search_time = 0;
  shared->thinking = 0;
  modes.annotating = 0;
  swindle_mode = run.kept_swindle;
}

int CommandAnnotate(SearchBlock* block) {
  AnnotateGame();
  return kCommandDone;
}

int CommandAnnotateHtml(SearchBlock* block) {
  AnnotateGame();
  return kCommandDone;
}

int CommandAnnotateLatex(SearchBlock* block) {
  AnnotateGame();
  return kCommandDone;
}

// ---------------------------------------------------------------------------
// The writers of the form-specific pieces.

void WriteHtmlHeader(const char* title, FILE* file) {
  std::fprintf(file, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n");
  std::fprintf(file, "          \"http://www.w3.org/TR/REC-html40/loose.dtd\">\n");
  std::fprintf(file, "<HTML>\n");
  std::fprintf(file, "<HEAD><TITLE>%s</TITLE>\n", DocumentText(kFormHtml, title));
  std::fprintf(file, "<LINK rev=\"made\" href=\"mailto:ostrak@localhost\"></HEAD>\n");
  std::fprintf(file,
               "<BODY BGColor=\"#ffffff\" text=\"#000000\" link=\"#0000ee\" vlink=\"#551a8b\">\n");
}

void WriteHtmlFooter(FILE* file) {
  std::fprintf(file, "</BODY>\n");
  std::fprintf(file, "</HTML>\n");
}

void WriteLatexHeader(FILE* file) {
  static const char* const kPreamble[] = {
      "\\documentclass[12pt,twocolumn]{article}\n",
      "% This is a LaTeX file generated by Ostrak \n",
      "% You must have the \"chess12\" package to typeset this file.\n",
      "\n",
      "\\usepackage{times}\n",
      "\\usepackage{a4wide}\n",
      "\\usepackage{chess}\n",
      "\\usepackage{bdfchess}\n",
      "\\usepackage[T1]{fontenc}\n",
      "\n",
      "\\setlength{\\columnsep}{7mm}\n",
      "\\setlength{\\parindent}{0pt}\n",
      "\n",
      "% Macros for variations and diagrams:\n",
      "\\newenvironment{mainline}[2]{\\bf\\newcommand{\\result}{#1}%\n",
      "\\newcommand{\\commentator}{#2}\\begin{chess}}%\n",
      "{\\end{chess}\\finito{\\result}{\\commentator}}\n",
      "\\newenvironment{variation}{[\\begingroup\\rm\\ignorespaces}%\n",
      "{\\endgroup]\\ignorespaces\\newline}\n",
      "\\newcommand{\\finito}[2]{{\\bf\\hfill#1\\hfill[#2]\\par}}\n",
      "\\setlength{\\parindent}{0pt}\n",
      "\\newenvironment{diagram}{\\begin{nochess}}{$$\\showboard$$\\end{nochess}}\n",
      "\n\n\\begin{document}\n\n",
  };
  for (const char* text : kPreamble) std::fputs(text, file);
}

void WriteLatexFooter(FILE* file) {
  std::fputs("\n\n\\end{document}\n", file);
}

namespace {

// Piece letters by piece kind (the board holds the kind, negated for Black).
const char kPieceLetters[8] = {' ', 'p', 'n', 'k', ' ', 'b', 'r', 'q'};

int PieceKindOn(const SearchBlock* block, int square) {
  int code = block->pos.board[square];
  int kind = code < 0 ? -code : code;
  return kind < 8 ? kind : 0;
}

}  // namespace

void WriteHtmlDiagram(SearchBlock* block, int wtm, FILE* file) {
  std::fprintf(file, "<br>\n");
  std::fprintf(file, "<TABLE Border=1 CellSpacing=0 CellPadding=0>\n\n");
  for (int rank = 7; rank >= 0; rank--) {
    std::fprintf(file, "<TR>\n");
    for (int file_index = 0; file_index < 8; file_index++) {
      const int square = rank * 8 + file_index;
      const int code = block->pos.board[square];
      const int kind = PieceKindOn(block, square);
      const char colour = (rank + file_index) & 1 ? 'w' : 'b';
      char image[32];
      char alt[4];
      if (kind == 0 || kPieceLetters[kind] == ' ') {
        std::snprintf(image, sizeof image, "bitmaps/%csq.gif", colour);
        std::snprintf(alt, sizeof alt, " ");
      } else {
        const char letter = kPieceLetters[kind];
        std::snprintf(image, sizeof image, "bitmaps/%c%c%c.gif", colour, code > 0 ? 'w' : 'b',
                      letter);
        std::snprintf(alt, sizeof alt, "%s%c", code > 0 ? "" : "*", letter - 'a' + 'A');
      }
      std::fprintf(file, "<TD><IMG ALT=\"%s\" SRC=\"%s\"></TD>\n", alt, image);
    }
    std::fprintf(file, "</TR>\n\n");
  }
  std::fprintf(file, "</TABLE>\n");
  std::fprintf(file, wtm ? "<H2>White to move.</H2>\n" : "<H2>Black to move.</H2>\n");
  std::fprintf(file, "<BR>\n");
}

void WriteLatexDiagram(SearchBlock* block, int wtm, FILE* file) {
  std::fprintf(file, "\\begin{diagram}\n\\board\n");
  for (int rank = 7; rank >= 0; rank--) {
    char row[9];
    for (int file_index = 0; file_index < 8; file_index++) {
      const int square = rank * 8 + file_index;
      const int kind = PieceKindOn(block, square);
      if (kind == 0 || kPieceLetters[kind] == ' ') {
        row[file_index] = (rank + file_index) & 1 ? ' ' : '*';
      } else {
        const char letter = kPieceLetters[kind];
        row[file_index] = block->pos.board[square] > 0 ? letter - 'a' + 'A' : letter;
      }
    }
    row[8] = '\0';
    std::fprintf(file, "   {%s}\n", row);
  }
  std::fprintf(file, "\\end{diagram}\n");
  std::fprintf(file, "\\begin{center} \\begin{nochess}\n  {\\small ");
  std::fprintf(file, wtm ? "White to move.\n" : "Black to move.\n");
  std::fprintf(file, "}\n \\end{nochess}\\end{center} \n\n");
  std::fprintf(file, "\n");
}

const char* FormatVariationText(SearchBlock* block, int wtm, const PrincipalVariation* pv) {
  static char text[512];
  int length = 0;
  text[0] = '\0';
  const bool numbers = (shared->display_mask & kMoveNumbersBit) != 0;
  int number = shared->move_number;
  if (numbers) {
    AppendText(text, sizeof text, &length, " %d.", number);
    if (!wtm) AppendText(text, sizeof text, &length, " ...");
  }
  int side = wtm;
  int made = 0;
  const int moves = pv->pathl < kMaxPly ? pv->pathl : kMaxPly;
  for (int i = 1; i <= moves; i++) {
    const Move move = pv->path[i];
    if (!AppendText(text, sizeof text, &length, " %s", FormatMoveText(block, move, i, side))) break;
    ApplyMove(block, i, move, side);
    made = i;
    side = !side;
    if (side) number++;
    if (numbers && i < moves && side && !AppendText(text, sizeof text, &length, " %d.", number))
      break;
  }
  for (int i = made; i >= 1; i--) RetractMove(block, i, pv->path[i], (i & 1) ? wtm : !wtm);
  return text;
}

const char* FormatLatexScoreSymbol(int score, int wtm, int html, int latex) {
  static char text[32];
  const int v = wtm ? score : -score;
  // Columns: glyph, HTML text, LaTeX macro.
  static const char* const kSymbols[7][3] = {
      {"$18", "+-", "\\wdecisive"}, {"$16", "+/-", "\\wupperhand"}, {"$14", "+=", "\\wbetter"},
      {"$19", "-+", "\\bdecisive"}, {"$17", "-/+", "\\bupperhand"}, {"$15", "=+", "\\bbetter"},
      {"$10", "=", "\\equal"},
  };
  int row = 6;
  if (v > 150)
    row = 0;
  else if (v > 70)
    row = 1;
  else if (v > 30)
    row = 2;
  else if (v < -150)
    row = 3;
  else if (v < -70)
    row = 4;
  else if (v < -30)
    row = 5;
  const int column = latex == 1 ? 2 : (html ? 1 : 0);
  std::snprintf(text, sizeof text, "%s", kSymbols[row][column]);
  return text;
}
