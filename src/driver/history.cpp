// Game history and position commands: the game is rewound by replaying the
// game-history file from the start position, and saved as PGN or as a
// "setboard" line.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "driver/protocol.h"
#include "position/position.h"
#include "tablebases/tablebases.h"

namespace {

// Half-moves played in the game so far.
int HalfMovesPlayed() {
  // Two half-moves for each finished move, plus one when White has already moved: at move 3 with
  // Black to move, 2 * 2 + 1 - 0 = 5. The result is also the index of the next history record.
  return 2 * (shared->move_number - 1) + 1 - game.wtm;
}

// The ponder move and the kept line belong to the position before the change, so they must go
// whenever the board is replaced.
void ClearKeptVariation() {
  game.ponder_move = 0;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
}

// The rows that take a file name split the line again without "/" as a
// delimiter, so that a name keeps its directories.
void SplitKeepingFileName() {
  // This replaces the words of the normal command split, so it has to run before a handler looks
  // at `args` or `nargs`.
  nargs = SplitIntoArguments(input_line, args, " \t;=");
}

// The game began with Black to move when its first record is "pass".
bool GameBeganWithBlack() {
  // At move 1 with White to move nothing has been played, so whatever the history file holds does
  // not count.
  if (shared->move_number == 1 && game.wtm == 1) return false;
  char record[16];
  ReadHistoryRecord(0, record, sizeof record);
  return std::strcmp(record, "pass") == 0;
}

// The date printed is today's local date, not `pgn_date`. tm_year counts from 1900 and tm_mon from
// 0, hence the two corrections.
void PrintTagLines(FILE* out) {
  std::time_t now = std::time(nullptr);
  std::tm* today = std::localtime(&now);
  std::fprintf(out, "[Event \"%s\"]\n", pgn_event);
  std::fprintf(out, "[Site \"%s\"]\n", pgn_site);
  std::fprintf(out, "[Date \"%4d.%02d.%02d\"]\n", today->tm_year + 1900, today->tm_mon + 1,
               today->tm_mday);
  std::fprintf(out, "[Round \"%s\"]\n", pgn_round);
  std::fprintf(out, "[White \"%s\"]\n", pgn_white);
  std::fprintf(out, "[WhiteElo \"%s\"]\n", pgn_white_elo);
  std::fprintf(out, "[Black \"%s\"]\n", pgn_black);
  std::fprintf(out, "[BlackElo \"%s\"]\n", pgn_black_elo);
  std::fprintf(out, "[Result \"%s\"]\n", pgn_result);
}

// The position of the root block as FEN fields without the move counters.
void FormatPositionText(SearchBlock* block, char* text, int size) {
  // Codes run from -7 to 7, negative for Black: -7 gives index 0, "q", and 3 gives index 10, "K".
  // The "?" entries stand at 0 and at plus or minus 4, which are no pieces.
  static const char kPieceLetters[] = "qrb?knp?PNK?BRQ";  // by code + 7
  const Position& pos = block->pos;
  const PlyState& state = block->ply_state[0];
  int at = 0;
  // One byte is kept for the terminator, and characters beyond the buffer are dropped without a
  // message.
  auto put = [&](char c) {
    if (at < size - 1) text[at++] = c;
  };
  // FEN starts with the eighth rank, so the ranks run downwards. A run of empty squares is written
  // when a piece or the edge ends it: a lone white pawn on the e-file gives "4", "P" and, after
  // the inner loop, "3".
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int code = pos.board[rank * 8 + file];
      if (code == 0) {
        empty++;
        continue;
      }
      if (empty) put(static_cast<char>('0' + empty));
      empty = 0;
      put(kPieceLetters[code + 7]);
    }
    if (empty) put(static_cast<char>('0' + empty));
    if (rank > 0) put('/');
  }
  put(' ');
  put(game.wtm ? 'w' : 'b');
  put(' ');
  // A negative value counts as no rights. It has to be raised to 0 before the bit tests, because
  // -1 has all bits set and would print as "KQ". Bit 1 is the king's side, bit 2 the queen's side.
  int white = state.castle_white > 0 ? state.castle_white : 0;
  int black = state.castle_black > 0 ? state.castle_black : 0;
  if (white & 1) put('K');
  if (white & 2) put('Q');
  if (black & 1) put('k');
  if (black & 2) put('q');
  if (!white && !black) put('-');
  // 0 means no en passant square; a1 can never be one, so the value is free. The field is then
  // left out altogether instead of being written as "-".
  if (state.enpassant) {
    put(' ');
    put(static_cast<char>('a' + FileOf(state.enpassant)));
    put(static_cast<char>('1' + RankOf(state.enpassant)));
  }
  text[at] = '\0';
}

// The common end of "setboard", a bare FEN line and "edit": the game starts
// at move 1 from the set-up position, Black to move recorded as a "pass".
void StartGameFromPosition(SearchBlock* block) {
  // The side is set to White before EnterPassMove so that the pass takes White's half of move 1.
  // It becomes record 0, where GameBeganWithBlack looks for it.
  shared->move_number = 1;
  if (game.wtm == 0) {
    game.wtm = 1;
    EnterPassMove();
  }
  ClearKeptVariation();
}

}  // namespace

// Even records are White's and open a row with the move number; odd ones are Black's and close it.
// With Black to move the number of records is odd, so the last row is still open and "..."
// completes it.
int CommandHistory(SearchBlock* block) {
  std::printf("    white       black\n");
  int played = HalfMovesPlayed();
  for (int k = 0; k < played; k++) {
    char record[16];
    ReadHistoryRecord(k, record, sizeof record);
    if (k % 2 == 0) std::printf("%3d", k / 2 + 1);
    std::printf("  %-10s", record);
    if (k % 2 == 1) std::printf("\n");
  }
  if (game.wtm == 0) std::printf("  ...\n");
  std::fflush(stdout);
  return kCommandDone;
}

// Goes back to a move by setting up the initial position and playing the history records again up
// to that point. The side to move is kept: "reset 5" means move 5 with whichever side is to move
// now. "undo" and "remove" rely on this, changing side or number first and leaving the replay to
// this row.
int CommandReset(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  reset <movenumber>\n");
    return kCommandDone;
  }
  int64_t checked = 0;
  if (!ReadInteger(args[1], 0, kMaxMoveNumber, &checked)) {
    PrintOutOfRange("reset move number", args[1], int64_t(0), int64_t(kMaxMoveNumber));
    return kCommandDone;
  }
  game.ponder_move = 0;
  game.last_mate_value = 0;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  modes.game_over = 0;
  const int n = static_cast<int>(checked);
  // Move 0 only puts the number back to 1 and replays nothing. "remove" at move 1 ends up here.
  if (n == 0) {
    shared->move_number = 1;
    return kCommandDone;
  }
  // This must be worked out before `game.wtm` is overwritten below. For move 5 it is 2 * 4 = 8
  // records with White to move and 9 with Black to move.
  int count = 2 * (n - 1) + 1 - game.wtm;
  SetInitialPosition(&block->ply_state[0]);
  game.wtm = 1;
  shared->move_number = 1;
  for (int k = 0; k < count; k++) {
    char record[16];
    ReadHistoryRecord(k, record, sizeof record);
    // The file ends before the move asked for: the game stays where it got.
    if (record[0] == '\0') break;
    // A pass moves no piece but still uses up a half-move, so the side and the move number below
    // advance for it as well.
    if (std::strcmp(record, "pass") != 0) {
      Move move = ParseMoveText(block, record, 0, game.wtm, 0, 0);
      // The replay stops at the first record that does not parse, leaving the game at the position
      // reached by the records before it.
      if (move == 0) {
        std::printf("ERROR!  move %s is illegal\n", record);
        break;
      }
      ApplyGameMove(block, move, game.wtm);
    }
    game.wtm = !game.wtm;
    if (game.wtm) shared->move_number++;
  }
  shared->moves_out_of_book = 0;
  // Counts the current move as still to be played. With 60 primary and 30 secondary moves, at move
  // 75 this gives 60 - 75 + 1 = -14, and one secondary period makes it 16: moves 75 to 90.
  int to_control = shared->primary_moves - shared->move_number + 1;
  // A negative secondary count could never bring the count above 0.
  while (to_control <= 0 && shared->secondary_moves > 0) to_control += shared->secondary_moves;
  shared->moves_to_control = to_control;
  std::printf("NOTICE: %d moves to next time control\n", to_control);
  return kCommandDone;
}

// Takes back one half-move. At move 10 with White to move, 18 records have been played; the side
// becomes Black and the number 9, and "reset 9" replays 2 * 8 + 1 = 17. At the start of the game
// there is nothing to take back.
int CommandUndo(SearchBlock* block) {
  if (shared->move_number == 1 && game.wtm == 1) return kCommandDone;
  game.wtm = !game.wtm;
  if (game.wtm == 0) shared->move_number--;
  RunCommandText(block, "reset %d", shared->move_number);
  return kCommandDone;
}

// Takes back a full move, one by each side, since the side to move stays the same while the number
// drops by one.
int CommandRemove(SearchBlock* block) {
  shared->move_number--;
  RunCommandText(block, "reset %d", shared->move_number);
  return kCommandDone;
}

// Writes the tags, a start position if one is needed, and the history records as numbered moves.
// Without a file name all of it goes to standard output.
int CommandSaveGame(SearchBlock* block) {
  SplitKeepingFileName();
  FILE* out = stdout;
  if (nargs >= 2) {
    out = std::fopen(args[1], "w");
    if (out == nullptr) {
      std::printf("unable to open %s for write.\n", args[1]);
      return kCommandDone;
    }
  }
  PrintTagLines(out);
  // A stored start position takes precedence for the FEN tag. The fixed text below covers a game
  // that has only a leading pass, which is the normal array with Black to move.
  bool black_first = GameBeganWithBlack();
  if (game.start_fen[0] != '\0')
    std::fprintf(out, "[FEN \"%s\"]\n[SetUp \"1\"]\n", game.start_fen);
  else if (black_first)
    std::fprintf(out,
                 "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\"]\n"
                 "[SetUp \"1\"]\n");
  std::fprintf(out, "\n");

  // The line is written once it holds 60 characters; one more move number
  // and record never take it past the buffer.
  char line[128] = "";
  int length = 0;
  // The pass in record 0 is no PGN move, so it is skipped and replaced by "1... ". Record 1 is odd
  // and gets no number of its own, which gives text such as "1... e5 2. Nf3".
  int first = 0;
  if (black_first) {
    length = std::snprintf(line, sizeof line, "1... ");
    first = 1;
  }
  int played = HalfMovesPlayed();
  for (int k = first; k < played; k++) {
    char record[16];
    ReadHistoryRecord(k, record, sizeof record);
    if (k % 2 == 0) length += std::snprintf(line + length, sizeof line - length, "%d. ", k / 2 + 1);
    length += std::snprintf(line + length, sizeof line - length, "%s ", record);
    // snprintf returns the length the full text would need, which can exceed the space left. The
    // clamp keeps `length` inside the buffer.
    if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;
    // The test comes after a whole record has been added, so lines break between moves and never
    // inside one.
    if (length >= 60) {
      std::fprintf(out, "%s\n", line);
      line[0] = '\0';
      length = 0;
    }
  }
  std::fprintf(out, "%s", line);
  std::fprintf(out, "%s\n", pgn_result);
  // Standard output must stay open for the message below and for later commands.
  if (out != stdout) std::fclose(out);
  std::printf("PGN save complete.\n");
  std::fflush(stdout);
  return kCommandDone;
}

int CommandSavePos(SearchBlock* block) {
  SplitKeepingFileName();
  // The longest text fits: 64 squares, 7 slashes, 2 characters for the side, 5 for castling and 3
  // for en passant make 81.
  char position[128];
  FormatPositionText(block, position, sizeof position);
  // "*" names no file: the position goes into `game.start_fen`, from which "savegame" takes its
  // FEN tag. The set-up commands run this form themselves.
  if (nargs >= 2 && std::strcmp(args[1], "*") == 0) {
    game.start_fen[0] = '\0';
    CopyText(game.start_fen, sizeof game.start_fen, position);
    return kCommandDone;
  }
  FILE* out = stdout;
  if (nargs >= 2) {
    out = std::fopen(args[1], "w");
    if (out == nullptr) {
      std::printf("unable to open %s for write.\n", args[1]);
      return kCommandDone;
    }
  }
  std::fprintf(out, "setboard %s\n", position);
  if (out != stdout) {
    std::fprintf(out, "exit\n");
    std::fclose(out);
  }
  std::printf("FEN save complete.\n");
  std::fflush(stdout);
  return kCommandDone;
}

namespace {

// "setboard" gives the words after its own; a bare FEN line gives them all.
int SetBoard(SearchBlock* block, int first_word) {
  // "/" stays inside the board field.
  nargs = SplitIntoArguments(input_line, args, " \t;=");
  // "setboard" without fields gives 0 here. An empty split would give -1, which is raised to 0
  // below.
  int count = nargs - first_word;
  if (count < 0) count = 0;
  ParseFenPosition(&block->ply_state[0], count, args + first_word, 0);
  StartGameFromPosition(block);
  modes.game_over = 0;
  // Has to come after the new position is in place, since it records the current board as the
  // start of the game. Running a command also overwrites `args`, so the FEN words must not be used
  // after this line.
  RunCommandText(block, "savepos *");
  PrintTablebaseLine(block, game.wtm);
  return kCommandDone;
}

}  // namespace

int CommandSetboard(SearchBlock* block) {
  return SetBoard(block, 1);
}

int CommandFenPosition(SearchBlock* block) {
  return SetBoard(block, 0);
}

// Swaps the colours: the ranks are mirrored and every piece code changes sign, so a white pawn on
// a2 (8) becomes a black pawn on a7 (48). Side to move and castling rights change hands too. A
// second flip restores the position; the game history is not touched.
int CommandFlip(SearchBlock* block) {
  Position& pos = block->pos;
  PlyState& state = block->ply_state[0];
  for (int rank = 0; rank < 4; rank++) {
    for (int file = 0; file < 8; file++) {
      int low = rank * 8 + file, high = (7 - rank) * 8 + file;
      int8_t piece = pos.board[low];
      pos.board[low] = static_cast<int8_t>(-pos.board[high]);
      pos.board[high] = static_cast<int8_t>(-piece);
    }
  }
  game.wtm = !game.wtm;
  int8_t castle = state.castle_white;
  state.castle_white = state.castle_black;
  state.castle_black = castle;
  // Exclusive or with 56 mirrors the rank and keeps the file: e3 is 20, and 20 ^ 56 = 44 is e6.
  if (state.enpassant) state.enpassant = static_cast<uint8_t>(state.enpassant ^ 56);
  // Only the board array was edited above, so what is derived from it is rebuilt last, once side,
  // rights and en passant square are final.
  RebuildPositionFromBoard(&state);
  return kCommandDone;
}

// Mirrors the board left to right; colours and side to move stay. A second flop restores the
// pieces, but not the rights or en passant square dropped by the first.
int CommandFlop(SearchBlock* block) {
  Position& pos = block->pos;
  PlyState& state = block->ply_state[0];
  for (int rank = 0; rank < 8; rank++) {
    for (int file = 0; file < 4; file++) {
      int8_t piece = pos.board[rank * 8 + file];
      pos.board[rank * 8 + file] = pos.board[rank * 8 + 7 - file];
      pos.board[rank * 8 + 7 - file] = piece;
    }
  }
  // The mirrored board no longer fits the old rights and en passant square
  // (a right held with the king off its square would let the generator
  // castle from an empty square): keep only the rights whose king and rook
  // still stand at home, and no en passant square.
  int white = state.castle_white > 0 ? state.castle_white : 0;
  int black = state.castle_black > 0 ? state.castle_black : 0;
  // Squares 4, 0 and 7 are e1, a1 and h1; 60, 56 and 63 are their counterparts on the eighth rank.
  // A king from e1 now stands on d1, so both of its rights go; a missing rook clears only the bit
  // of its own side.
  if (pos.board[4] != kKing) white = 0;
  if (pos.board[7] != kRook) white &= ~1;
  if (pos.board[0] != kRook) white &= ~2;
  if (pos.board[60] != -kKing) black = 0;
  if (pos.board[63] != -kRook) black &= ~1;
  if (pos.board[56] != -kRook) black &= ~2;
  state.castle_white = static_cast<int8_t>(white);
  state.castle_black = static_cast<int8_t>(black);
  state.enpassant = 0;
  RebuildPositionFromBoard(&state);
  return kCommandDone;
}

namespace {

// Square named by two characters; only the computed number is tested.
int SquareOf(const char* text) {
  // "e4" gives 4 + 8 * 3 = 28. Callers must check that the result lies in 0 to 63 before using it
  // as an index.
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

// Grants a right wherever king and rook stand on their home squares. The caller must have cleared
// the rights already, because the early return below leaves them as they are.
void InferCastlingRights(SearchBlock* block) {
  const int8_t* board = block->pos.board;
  PlyState& state = block->ply_state[0];
  bool full = true;
  for (int rank : {0, 1, 6, 7})
    for (int file = 0; file < 8; file++)
      if (board[rank * 8 + file] == 0) full = false;
  // With all four outer ranks filled, both back ranks must match the normal array exactly. If a
  // knight and a bishop are swapped, neither side gets any right, even with kings and rooks at
  // home.
  if (full) {
    static const int8_t kBackRank[8] = {kRook, kKnight, kBishop, kQueen,
                                        kKing, kBishop, kKnight, kRook};
    for (int file = 0; file < 8; file++)
      if (board[file] != kBackRank[file] || board[56 + file] != -kBackRank[file]) return;
  }
  int white = 0, black = 0;
  if (board[4] == kKing && board[0] == kRook) white |= 2;
  if (board[4] == kKing && board[7] == kRook) white |= 1;
  if (board[60] == -kKing && board[56] == -kRook) black |= 2;
  if (board[60] == -kKing && board[63] == -kRook) black |= 1;
  state.castle_white = static_cast<int8_t>(white);
  state.castle_black = static_cast<int8_t>(black);
}

}  // namespace

// Reads edit lines and writes pieces straight into the board array until "end" or "."; rights,
// derived data and counters are settled only after the loop. The side to move is not changed here.
void EditBoard(SearchBlock* block) {
  static const char kPieceLetters[] = "xPNKBRQ";
  // Runs parallel to `kPieceLetters`, so the two must be kept in the same order. "x" maps to 0 and
  // empties the square in either colour.
  static const int8_t kPieceCodes[] = {0, kPawn, kKnight, kKing, kBishop, kRook, kQueen};
  int8_t* board = block->pos.board;
  int colour = 1;
  // The edit lines are split into local buffers, so `args` and `input_line` are left alone. The
  // four buffers match the capacity of 4 passed to the split.
  char storage[4][kArgumentSize];
  char* words[4] = {storage[0], storage[1], storage[2], storage[3]};
  char line[kInputLineSize];
  for (;;) {
    if (input_stream == stdin && !modes.xboard_mode)
      std::printf(colour ? "edit(white): " : "edit(black): ");
    std::fflush(stdout);
    if (TakeInputLine(1, line) < 0) return;
    SplitIntoArguments(line, words, " \t;", 4);
    if (modes.xboard_mode) PrintMasked(kGeneralClass, "edit.command:%s\n", words[0]);
    const char* word = words[0];
    size_t length = std::strlen(word);
    // The fixed words are tested before the lengths. "end" has three letters and would otherwise
    // be taken for a piece and a square, with an unknown letter, and the loop would go on.
    if (std::strcmp(word, "white") == 0) {
      colour = 1;
    } else if (std::strcmp(word, "black") == 0) {
      colour = 0;
    } else if (std::strcmp(word, "#") == 0) {
      std::memset(board, 0, 64);
    } else if (std::strcmp(word, "c") == 0) {
      colour = !colour;
    } else if (std::strcmp(word, "end") == 0 || std::strcmp(word, ".") == 0) {
      break;
    } else if (std::strcmp(word, "d") == 0) {
      PrintBoardDiagram(stdout, &block->pos);
    } else if (length == 3) {
      char letter = word[0];
      // Letters are accepted in either case, since the colour comes from the current mode and not
      // from the letter. Only "x" is kept in lower case, as in the table.
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      if (letter == 'X') letter = 'x';
      const char* found = std::strchr(kPieceLetters, letter);
      // An unknown piece letter is skipped silently, while a square out of range is reported.
      if (found == nullptr) continue;
      int square = SquareOf(word + 1);
      if (square < 0 || square > 63) {
        std::printf("unrecognized square %s\n", word);
        continue;
      }
      int code = kPieceCodes[found - kPieceLetters];
      board[square] = static_cast<int8_t>(colour ? code : -code);
    } else if (length == 2) {
      // A bare square means a pawn of the current colour: "e4" in white mode puts one on square
      // 28.
      int square = SquareOf(word);
      if (square < 0 || square > 63) {
        std::printf("unrecognized square %s\n", word);
        continue;
      }
      board[square] = static_cast<int8_t>(colour ? kPawn : -kPawn);
    } else {
      std::printf("unrecognized piece %s\n", word);
    }
  }
  PlyState& state = block->ply_state[0];
  state.castle_white = 0;
  state.castle_black = 0;
  state.enpassant = 0;
  InferCastlingRights(block);
  RebuildPositionFromBoard(&state);
  // A nonzero result means the position is illegal; the normal start position then replaces the
  // edited one.
  if (CheckPositionLegality(block)) {
    SetInitialPosition(&state);
    PrintMasked(kAlwaysShown, "Illegal position, using normal initial chess position\n");
    return;
  }
  if (log_file) PrintBoardDiagram(log_file, &block->pos);
  shared->move_number = 1;
  // The repetition list starts over with the edited position as its only entry, so positions from
  // the earlier game cannot count as repetitions. The key is read after the rebuild.
  block->rep_index = 0;
  block->repetition_list[0] = block->pos.hash_key;
  state.rule_50 = 0;
  shared->moves_out_of_book = 0;
}

// The side to move is still the one from before the edit; if that is Black, StartGameFromPosition
// enters the pass.
int CommandEdit(SearchBlock* block) {
  EditBoard(block);
  StartGameFromPosition(block);
  RunCommandText(block, "savepos *");
  return kCommandDone;
}

// Tag names must match in case, and a name not listed here is ignored without a message. `single`
// tags take one word and drop the rest; `joined` tags take all remaining words.
int CommandPgn(SearchBlock* block) {
  if (nargs < 3) {
    std::printf("usage:  pgn <tag> <value>\n");
    return kCommandDone;
  }
  char* single = nullptr;
  char* joined = nullptr;
  if (std::strcmp(args[1], "Round") == 0)
    single = pgn_round;
  else if (std::strcmp(args[1], "WhiteElo") == 0)
    single = pgn_white_elo;
  else if (std::strcmp(args[1], "BlackElo") == 0)
    single = pgn_black_elo;
  else if (std::strcmp(args[1], "Event") == 0)
    joined = pgn_event;
  else if (std::strcmp(args[1], "Site") == 0)
    joined = pgn_site;
  else if (std::strcmp(args[1], "White") == 0)
    joined = pgn_white;
  else if (std::strcmp(args[1], "Black") == 0)
    joined = pgn_black;
  if (single) CopyText(single, kPgnTagSize, args[2]);
  if (joined) {
    // Each word is followed by one blank; the value is cut at 127 characters.
    joined[0] = '\0';
    size_t length = 0;
    // The value is put together from the split words, so delimiters in the line turn into blanks:
    // "pgn Event Club Open" stores "Club Open " with a blank at the end.
    for (int i = 2; i < nargs; i++) {
      for (const char* c = args[i]; *c != '\0' && length < kPgnTagSize - 1; c++)
        joined[length++] = *c;
      if (length < kPgnTagSize - 1) joined[length++] = ' ';
      joined[length] = '\0';
    }
  }
  return kCommandDone;
}

int CommandTags(SearchBlock* block) {
  PrintTagLines(stdout);
  std::fflush(stdout);
  return kCommandDone;
}
