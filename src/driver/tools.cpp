// Tools built on the engine: perft and move-generation timing, the
// benchmark, analysis mode, annotation, test suites and the evaluation
// display.
#include "driver/tools.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "driver/protocol.h"
#include "driver/settings.h"
#include "platform/platform.h"
#include "position/init.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"

// ---------------------------------------------------------------------------
// Perft and move-generation timing.

namespace {

// Moves one position can have, with room to spare; a perft ply keeps this
// much of the block's move storage for its list.
constexpr int kMovesPerPly = 256;
// The deepest perft whose move lists and ply records fit the search block.
constexpr int kMaxPerftDepth =
    kMoveListSize / kMovesPerPly < kMaxPly ? kMoveListSize / kMovesPerPly : kMaxPly;

// Waits for the millisecond clock to move on, so a timed part starts on a
// tick, and returns the new reading.
uint32_t WaitForTick() {
  uint32_t start = PlatformMilliseconds();
  uint32_t now;
  while ((now = PlatformMilliseconds()) == start) {
  }
  return now;
}

uint32_t MillisecondsSince(uint32_t start) {
  return PlatformMilliseconds() - start;
}

}  // namespace

uint64_t perft_count;

int64_t MovesPerSecond(int64_t moves, uint32_t milliseconds) {
  if (milliseconds == 0) milliseconds = 1;
  return moves * 1000 / milliseconds;
}

uint64_t BenchmarkSpeed(uint64_t nodes, int64_t centiseconds) {
  if (centiseconds >= 100) return nodes / static_cast<uint64_t>(centiseconds / 100);
  if (centiseconds <= 0) centiseconds = 1;
  return nodes * 100 / static_cast<uint64_t>(centiseconds);
}

namespace {

// The perft walk for side W to move; the side is fixed at compile time so
// that each move costs one call to make it and one to take it back.
template <int W>
void CountPerftFor(SearchBlock* block, int ply, int depth) {
  Move* first = block->last[ply];
  Move* end = GenerateCaptureMoves(block, ply, W, first);
  // A king can be taken: the move that led here was illegal.
  for (Move* m = first; m < end; m++)
    if (MoveCaptured(*m) == kKing) return;
  end = GenerateQuietMoves(block, ply, W, end);
  block->last[ply + 1] = end;
  if (depth == 1) {
    // The king test after each move. When the king does not stand attacked
    // now, only a move of the king, of a pinned man or of a pawn that can
    // take en passant can leave it attacked: the others skip the test.
    const Position& pos = block->pos;
    const int king = KingSquare(pos, W);
    Bitboard tested = ~Bitboard(0);
    if (!IsSquareAttackedBy<!W>(block, king)) {
      tested = FindPinnedMen(block, W) | set_mask[king];
      if (const int ep = block->ply_state[ply].enpassant)
        tested |= W ? pawn_attacks_down[ep] & pos.w_pawn : pawn_attacks_up[ep] & pos.b_pawn;
    }
    uint64_t legal = 0;
    for (Move* m = first; m < end; m++) {
      const Move move = *m;
      ApplyMoveOf<W>(block, ply, move);
      legal += !(tested & set_mask[MoveFrom(move)]) ||
               !IsSquareAttackedBy<!W>(block, KingSquare(block->pos, W));
      RetractMoveOf<W>(block, ply, move);
    }
    perft_count += legal;
    return;
  }
  for (Move* m = first; m < end; m++) {
    ApplyMoveOf<W>(block, ply, *m);
    CountPerftFor<!W>(block, ply + 1, depth - 1);
    RetractMoveOf<W>(block, ply, *m);
  }
}

}  // namespace

void CountPerftNodes(SearchBlock* block, int ply, int depth, int side) {
  if (side)
    CountPerftFor<1>(block, ply, depth);
  else
    CountPerftFor<0>(block, ply, depth);
}

int CommandPerft(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  perftest <depth>\n");
    return kCommandDone;
  }
  block->ply_state[1] = block->ply_state[0];
  block->last[1] = block->move_list;
  int64_t depth = 0;
  if (!ReadInteger(args[1], 1, kMaxPerftDepth, &depth)) {
    PrintMasked(kGeneralClass, "usage:  perft <maxply>\n");
    return kCommandDone;
  }
  uint32_t start = WaitForTick();
  perft_count = 0;
  CountPerftNodes(block, 1, static_cast<int>(depth), game.wtm);
  std::printf("total moves=%" PRIu64 "  time=%.2f\n", perft_count,
              MillisecondsSince(start) / 1000.0);
  std::fflush(stdout);
  return kCommandDone;
}

int CommandPerf(SearchBlock* block) {
  constexpr int kRounds = 4000000;
  block->ply_state[1] = block->ply_state[0];
  block->last[1] = block->move_list;
  Move* first = block->move_list;
  Move* end = first;

  uint32_t start = WaitForTick();
  for (int i = 0; i < kRounds; i++)
    end = GenerateQuietMoves(block, 1, game.wtm, GenerateCaptureMoves(block, 1, game.wtm, first));
  uint32_t elapsed = MillisecondsSince(start);
  int64_t generated = static_cast<int64_t>(end - first) * kRounds;
  std::printf("generated %" PRId64 " moves, time=%.2f seconds\n", generated, elapsed / 1000.0);
  std::printf("generated %" PRId64 " moves per second\n", MovesPerSecond(generated, elapsed));

  start = WaitForTick();
  for (int i = 0; i < kRounds; i++) {
    end = GenerateQuietMoves(block, 1, game.wtm, GenerateCaptureMoves(block, 1, game.wtm, first));
    for (Move* m = first; m < end; m++) {
      ApplyMove(block, 1, *m, game.wtm);
      RetractMove(block, 1, *m, game.wtm);
    }
  }
  elapsed = MillisecondsSince(start);
  std::printf("generated/made/unmade %" PRId64 " moves, time=%.2f seconds\n", generated,
              elapsed / 1000.0);
  std::printf("generated/made/unmade %" PRId64 " moves per second\n",
              MovesPerSecond(generated, elapsed));
  std::fflush(stdout);
  return kCommandDone;
}

// ---------------------------------------------------------------------------
// The benchmark.

namespace {

struct BenchPosition {
  const char* board;
  const char* side;
  const char* castling;
  int depth;
};

const BenchPosition kBenchPositions[] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5", "w", "-", 12},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R", "w", "KQkq", 12},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8", "w", "-", 15},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1", "b", "-", 12},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1", "b", "-", 13},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1", "b", "kq", 12},
};

void PrintDot() {
  std::printf(".");
  std::fflush(stdout);
}

}  // namespace

void RunBenchmark() {
  SearchBlock* block = shared->block[0];
  int kept_search_time = shared->search_time;
  int kept_depth_limit = limits.search_depth_limit;
  int kept_display_mask = shared->display_mask;
  FILE* kept_book = book_file;
  FILE* kept_start_book = start_book_file;

  shared->search_time = 90000;
  shared->display_mask = kTimeClass;
  book_file = nullptr;
  start_book_file = nullptr;
  PrintMasked(kAlwaysShown, "Running benchmark. . .\n");
  PrintDot();

  uint64_t total_nodes = 0;
  int64_t total_time = 0;
  for (const BenchPosition& bench : kBenchPositions) {
    char board[96], side[4], castling[8];
    CopyText(board, sizeof board, bench.board);
    CopyText(side, sizeof side, bench.side);
    CopyText(castling, sizeof castling, bench.castling);
    char* words[3] = {board, side, castling};
    ParseFenPosition(&block->ply_state[0], 3, words, 0);
    limits.search_depth_limit = bench.depth;
    ClearHashTables();
    game.last_pv.path_depth = 0;
    shared->thinking = 1;
    block->ply_state[1] = block->ply_state[0];
    DeepenSearch(game.wtm, 1, 0);
    shared->thinking = 0;
    total_nodes += block->nodes_searched;
    total_time += shared->search_end_time - shared->search_start_time;
    PrintDot();
  }

  std::printf("\n");
  int64_t seconds = total_time / 100;
  uint64_t speed = BenchmarkSpeed(total_nodes, total_time);
  PrintMasked(kAlwaysShown, "Total nodes: %" PRIu64 "\n", total_nodes);
  PrintMasked(kAlwaysShown, "Raw nodes per second: %" PRIu64 "\n", speed);
  PrintMasked(kAlwaysShown, "Total elapsed time: %d\n", static_cast<int>(seconds));

  // The input stream stays: a command file that ran "bench" goes on after it.
  exitcnt = 99;
  shared->search_time = kept_search_time;
  limits.search_depth_limit = kept_depth_limit;
  shared->display_mask = kept_display_mask;
  book_file = kept_book;
  start_book_file = kept_start_book;
  ResetForNewGame(0);
}

int CommandBench(SearchBlock* block) {
  RunBenchmark();
  return kCommandDone;
}

// ---------------------------------------------------------------------------
// Analysis mode.

namespace {

void PrintAnalyzePrompt() {
  if (modes.xboard_mode) return;
  std::printf("analyze.%s(%d): ", game.wtm ? "White" : "Black", shared->move_number);
  std::fflush(stdout);
}

// Takes back up to `count` half-moves and replays the game to there.
void TakeBackHalfMoves(SearchBlock* block, int count) {
  for (int i = 0; i < count; i++) {
    game.wtm = !game.wtm;
    if (game.wtm == 0) shared->move_number--;
    if (shared->move_number <= 0) {
      shared->move_number = 1;
      game.wtm = 1;
    }
  }
  RunCommandText(block, "reset %d", shared->move_number);
  RefreshSavedPosition();
}

void PlayAnalyzedMove(SearchBlock* block, Move move) {
  char text[32];
  CopyText(text, sizeof text, FormatMoveText(block, move, 0, game.wtm));
  WriteHistoryRecord(shared->move_number, game.wtm, text);
  PrintMasked(kGeneralClass, game.wtm ? "White(%d): " : "Black(%d): ", shared->move_number);
  PrintMasked(kGeneralClass, "%s\n", text);
  SpeakText(text);
  ApplyGameMove(block, move, game.wtm);
  RefreshSavedPosition();
  game.last_mate_value = 0;
  if (log_file) PrintBoardDiagram(log_file, &block->pos);
  game.wtm = !game.wtm;
  if (game.wtm) shared->move_number++;
}

}  // namespace

void RunAnalyzeMode() {
  SearchBlock* block = shared->block[0];
  modes.analyze_mode = 1;
  int kept_swindle = swindle_mode;
  swindle_mode = 0;
  game.ponder_move = 0;
  if (!modes.xboard_mode) shared->display_mask |= kTimeClass | kChangesClass | kVariationClass;
  std::printf("Analyze Mode: type \"exit\" to terminate.\n");
  std::fflush(stdout);

  for (;;) {
    shared->pondering = 1;
    game.last_pv.pathl = 0;
    game.last_pv.path_depth = 0;
    search_input_status = 0;
    block->ply_state[1] = block->ply_state[0];
    DeepenSearch(game.wtm, 1, 0);
    shared->pondering = 0;
    if (game.book_move) shared->moves_out_of_book = 0;
    PrintAnalyzePrompt();

    // A line that stopped the search is still waiting in input_line. Lines
    // run as commands from where they came, as the main loop's do.
    int source = input_stream_source;
    if (search_input_status != 2 || input_line[0] == '\0') {
      bool ended = false;
      for (;;) {
        source = input_stream_source;
        if (TakeInputLine(1, input_line) < 0) {
          ended = true;
          break;
        }
        PrintMasked(kGeneralClass, "%s\n", input_line);
        SplitIntoArguments(input_line, args, " \t;");
        if (std::strstr(args[0], "timeleft") == nullptr) break;
        PrintAnalyzePrompt();
      }
      if (ended) break;
    }
    nargs = SplitIntoArguments(input_line, args, " \t;");
    if (std::strcmp(args[0], "exit") == 0) break;
    if (nargs > 0 && MatchesCommandWord("back", args[0])) {
      // More than the whole game takes it back to the start.
      int64_t count = 1;
      if (nargs > 1 && !ReadInteger(args[1], INT64_MIN, INT64_MAX, &count)) count = INT64_MAX;
      TakeBackHalfMoves(block, static_cast<int>(std::clamp<int64_t>(count, 0, 2 * kMaxMoveNumber)));
      continue;
    }
    if (ExecuteCommandFrom(block, source) != kNotCommand) {
      RefreshSavedPosition();
      continue;
    }
    SplitIntoArguments(input_line, args, " \t;");
    Move move = ParseMoveText(block, args[0], 0, game.wtm, 1, 0);
    if (move == 0) {
      std::printf("illegal move: %s\n", args[0]);
      std::fflush(stdout);
      continue;
    }
    PlayAnalyzedMove(block, move);
  }

  modes.analyze_mode = 0;
  std::printf("analyze complete.\n");
  std::fflush(stdout);
  shared->pondering = 0;
  swindle_mode = kept_swindle;
}

int CommandAnalyze(SearchBlock* block) {
  // Already analysing: a loop inside the loop would end analysis mode at its
  // own "exit" and leave the outer loop without a way out.
  if (modes.analyze_mode) return kCommandDone;
  RunAnalyzeMode();
  return kCommandDone;
}
