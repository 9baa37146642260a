// The main game loop: one cycle per move of the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/learning.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/claims.h"
#include "driver/clocks.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/ponder.h"
#include "driver/protocol.h"
#include "driver/settings.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/search.h"

// "%3u:%02u" from a minute on, "%6.2f" seconds below.
const char* FormatTimeUsed(int centiseconds) {
  static char text[32];
  unsigned used = centiseconds < 0 ? 0u : static_cast<unsigned>(centiseconds);
  if (used >= 6000)
    std::snprintf(text, sizeof text, "%3u:%02u", used / 6000, used / 100 % 60);
  else
    std::snprintf(text, sizeof text, "%6.2f", used / 100.0);
  return text;
}

namespace {

// The loop charges a span that came out negative as no time at all.
void ChargeTimeUsed(int used, int side) {
  ChargeClock(used < 0 ? 0 : used, side);
}

// The end of input, or an interface that no longer takes our output: the
// same as "end".
[[noreturn]] void EndOfInput() {
  SetInputLine("end");
  ExecuteCommandFrom(shared->block[0], kFromStandardInput);
  StopSearchAndExit(0);
}

void CheckOutput() {
  std::fflush(stdout);
  if (std::ferror(stdout)) EndOfInput();
}

// Empties a principal variation.
void ClearLine(PrincipalVariation* line) {
  line->pathl = 0;
  line->path_depth = 0;
  line->path[1] = 0;
}

// The next move to ponder: the second move of the line, when it is legal for
// the opponent (side) in the position after the engine's move.
void SaveNextPonderMove(SearchBlock* root, int side) {
  Move next = game.last_pv.pathl > 1 ? game.last_pv.path[2] : 0;
  bool legal = false;
  if (next) {
    Move moves[256];
    root->ply_state[65] = root->ply_state[0];
    Move* end = GenerateCaptureMoves(root, 65, side, moves);
    end = GenerateQuietMoves(root, 65, side, end);
    for (Move* m = moves; m < end && !legal; m++) {
      if (*m != next) continue;
      ApplyMove(root, 65, *m, side);
      int king = KingSquare(root->pos, side);
      legal = !IsSquareAttacked(root, king, !side);
      RetractMove(root, 65, *m, side);
    }
  }
  if (!legal) {
    ClearLine(&game.last_pv);
    game.ponder_move = 0;
    return;
  }
  game.ponder_move = next;
  int length = game.last_pv.pathl;
  for (int i = 1; i <= length - 2; i++) game.last_pv.path[i] = game.last_pv.path[i + 2];
  int pathl = length - 2 > 0 ? length - 2 : 0;
  int depth = game.last_pv.path_depth;
  game.last_pv.pathl = static_cast<uint8_t>(pathl);
  if (pathl == 0)
    game.last_pv.path_depth = 0;
  else if (depth < 2)
    game.last_pv.path_depth = static_cast<uint8_t>(pathl);
  else
    game.last_pv.path_depth = static_cast<uint8_t>(depth - 2 < pathl ? depth - 2 : pathl);
}

void LogLine(int side, int number, const char* text) {
  if (log_file == nullptr) return;
  std::fprintf(log_file, side ? "White(%d): %s\n" : "Black(%d): %s\n", number, text);
  std::fflush(log_file);
}

// What the read step ends with: the opponent's move (0 for none), the state
// of the ponder search, and whether a command asked the engine to think.
struct ReadResult {
  Move move = 0;
  int ponder_status = 0;
  bool think_now = false;
};

void StartCycle() {
  if (modes.new_game_pending) ResetForNewGame(0);
  shared->cycle_start_time = GetTimeCentiseconds();
  search_input_status = 0;
  RefreshSavedPosition();
  if (!modes.features_done && modes.xboard_mode) {
    modes.features_done = 1;
    PrintMasked(kGeneralClass, "feature done=1\n");
  }
}

// Ponders when it may and reads lines until one is the opponent's move or a
// command to think; *value receives the value of a ponder search.
ReadResult ReadMoveOrCommand(SearchBlock* root, int* value) {
  SharedState* s = shared;
  ReadResult read;
  bool ponder_hit = false;
  for (;;) {
    AnswerPendingPings();
    RefreshSavedPosition();
    bool line_waiting = false;
    if (read.ponder_status == 2) {
      *value = game.ponder_value;
    } else if (!(s->move_number == 1 && game.wtm == 1) && InputCanBePolled()) {
      // Only input ends a ponder search, so none starts where the search
      // cannot see input arrive.
      read.ponder_status = ThinkOnOpponentTime(game.wtm);
      if (read.ponder_status == 1) {
        *value = s->last_root_value;
        read.move = game.ponder_move;
        ponder_hit = true;
        break;
      }
      if (read.ponder_status == 2) *value = game.ponder_value;
      if (read.ponder_status == 3) line_waiting = true;
    }
    int source = input_stream_source;
    if (!line_waiting) {
      if (!modes.xboard_mode && !modes.ics_mode) {
        std::printf(game.wtm ? "White(%d): " : "Black(%d): ", s->move_number);
        std::fflush(stdout);
      }
      CheckOutput();
      int from_standard_input = input_stream == stdin;
      source = input_stream_source;
      int taken = TakeInputLine(1, input_line);
      LogLine(game.wtm, s->move_number, input_line);
      if (taken < 0 && from_standard_input) EndOfInput();
    }

    s->move_entered_time = GetTimeCentiseconds();
    int result = ExecuteCommandFrom(root, source);
    CheckOutput();
    if (result != kNotCommand) {
      search_input_status = 0;
      if (result == kCommandAbort) {
        read.ponder_status = 0;
        continue;
      }
      if (result == kThinkNow) {
        root->ply_state[1] = root->ply_state[0];
        read.ponder_status = 0;
        read.think_now = true;
        break;
      }
      if (read.ponder_status != 2) read.ponder_status = 0;
      continue;
    }
    SplitIntoArguments(input_line, args, " \t;");
    read.move = ParseMoveText(root, args[0], 0, game.wtm, 0, 0);
    if (read.move == 0) {
      if (read.ponder_status != 2) read.ponder_status = 0;
      continue;
    }
    game.last_pv.path[1] = 0;
    break;
  }
  if (ponder_hit) read.ponder_status = 1;
  return read;
}

// Records, makes and times the opponent's move; a draw claim sets *value.
void PlayOpponentMove(SearchBlock* root, Move move, int* value) {
  SharedState* s = shared;
  char text[32];
  CopyText(text, sizeof text, FormatMoveText(root, move, 0, game.wtm));
  WriteHistoryRecord(s->move_number, game.wtm, text);
  ApplyGameMove(root, move, game.wtm);
  modes.game_moves_made = 1;
  game.last_opponent_move = move;
  if (ClaimDraws(root, 0)) *value = s->draw_value[game.wtm];
  game.wtm = !game.wtm;
  if (game.wtm) s->move_number++;
  int used = s->move_entered_time - s->cycle_start_time;
  if (!modes.force_mode)
    PrintMasked(kTimeClass, "              time used: %s\n", FormatTimeUsed(used));
  ChargeTimeUsed(used, 1);
}

// The engine's search, unless the ponder search already answered the move
// the opponent played; returns the value of the search.
int Think(SearchBlock* root, Move move, int ponder_status, int value) {
  SharedState* s = shared;
  s->engine_wtm = game.wtm;
  if (ponder_status == 2) {
    if (move == game.ponder_move) {
      ponder_status = 1;
      if (!game.book_move) game.predicted++;
    } else {
      ponder_status = 0;
    }
  }
  game.ponder_move = 0;
  s->thinking = 1;
  if (ponder_status != 1) {
    std::strcpy(s->report_text, "n/a");
    game.last_pv.pathl = 0;
    game.last_pv.path_depth = 0;
    RefreshSavedPosition();
    value = DeepenSearch(game.wtm, 1, 0);
  }
  if (modes.draw_offer_pending) AnswerDrawOffer(root, value);
  game.last_pv = root->pv[0];
  game.last_value = value;
  if (value > kMateBound || value < -kMateBound) game.last_mate_value = value;
  s->thinking = 0;
  return value;
}

// The engine has no legal move: mate or stalemate ends the game.
void AnnounceNoLegalMove(int value) {
  modes.game_over = 1;
  if (value == kMatedAtRoot) {
    PrintMasked(kAlwaysShown, game.wtm ? "0-1 {Black mates}\n" : "1-0 {White mates}\n");
    CopyText(pgn_result, kPgnTagSize, game.wtm ? "0-1" : "1-0");
    SpeakText(" Checkmate");
  } else if (modes.xboard_mode) {
    PrintMasked(kAlwaysShown, "1/2-1/2 {stalemate}\n");
  } else {
    SetConsoleHighlight();
    PrintMasked(kGeneralClass, "stalemate\n");
    SpeakText(" Stalemate");
    SetConsoleNormal();
  }
  game.wtm = !game.wtm;
}

void AnnounceMateFound(int value) {
  if (value > kMateBound && value < kMateWithThisMove) {
    int moves = (kMateScore - value) / 2;
    PrintMasked(kGeneralClass, "\nmate in %d moves.\n\n", moves);
    PostSearchReport(1, game.wtm, 0, 0, moves, 0, 0, "");
  } else if (value < -kMateBound && value > kMatedAtRoot) {
    int moves = (kMateScore + value) / 2;
    PrintMasked(kGeneralClass, "\nmated in %d moves.\n\n", moves);
    PostSearchReport(1, game.wtm, 0, 0, -moves, 0, 0, "");
  }
}

// "move" to an interface, "*" to a chess server, the highlighted line at the
// console; then the claims that waited for the move and a mate's result.
void AnnounceEngineMove(const char* text, int value) {
  SharedState* s = shared;
  if (modes.xboard_mode) {
    LogLine(game.wtm, s->move_number, text);
    std::printf("move %s\n", text);
    std::fflush(stdout);
  } else if (modes.ics_mode) {
    PrintMasked(kGeneralClass, "*%s\n", text);
  } else {
    PrintMasked(kGeneralClass, "\n");
    SetConsoleHighlight();
    if (alarm_character) std::printf("%c", alarm_character);
    SpeakText(text);
    PrintMasked(kGeneralClass, game.wtm ? "White(%d): %s " : "Black(%d): %s ", s->move_number,
                text);
    SetConsoleNormal();
    PrintMasked(kGeneralClass, "\n");
  }
  PrintDeferredClaims();
  if (value == kMateWithThisMove) {
    PrintMasked(kAlwaysShown, game.wtm ? "1-0 {White mates}\n" : "0-1 {Black mates}\n");
    CopyText(pgn_result, kPgnTagSize, game.wtm ? "1-0" : "0-1");
  }
  CheckOutput();
}

// Clocks, history and position learning, the move itself and the next
// ponder move.
void PlayEngineMove(SearchBlock* root, const char* text, int value) {
  SharedState* s = shared;
  int used = s->search_end_time - s->search_start_time;
  PrintMasked(kTimeClass, "              time used: %s\n", FormatTimeUsed(used));
  ChargeTimeUsed(used, 0);
  WriteHistoryRecord(s->move_number, game.wtm, text);
  StoreLearnedPosition(game.wtm, game.previous_value, value);
  game.previous_value = value;
  ApplyGameMove(root, game.last_pv.path[1], game.wtm);
  modes.game_moves_made = 1;
  if (log_file && s->time_limit > 300) PrintBoardDiagram(log_file, &root->pos);
  SaveNextPonderMove(root, !game.wtm);
  game.wtm = !game.wtm;
}

// Book bookkeeping, the position check, the report to a chess server, book
// and result learning, and the clocks in tournament mode.
void FinishCycle(SearchBlock* root, int value) {
  SharedState* s = shared;
  if (game.book_move) {
    game.predicted++;
    s->moves_out_of_book = 0;
    if (game.ponder_move)
      CopyText(game.book_ponder_text, sizeof game.book_ponder_text,
               FormatMoveText(root, game.ponder_move, 0, game.wtm));
  } else {
    s->moves_out_of_book++;
  }
  if (game.wtm) s->move_number++;
  CheckPositionConsistency(root, 0, 0, "Main(2)");

  if (modes.kibitz_level) {
    if (s->report_depth)
      PostSearchReport(2, s->engine_wtm, s->report_depth, s->search_end_time - s->search_start_time,
                       value, root->nodes_searched, root->egtb_hits, s->report_text);
    else
      PostSearchReport(4, s->engine_wtm, 0, 0, 0, 0, 0, s->report_text);
  }

  // Book learning after a move out of book, result learning once the search
  // sees a mate.
  if (s->moves_out_of_book) LearnBook(root, game.last_value, game.last_pv.path_depth + 2, 0, 0);
  if (value > MateInPlies(200) || value < -MateInPlies(200)) {
    int white_wins = (value > 0) == (s->engine_wtm != 0);
    LearnBook(root, white_wins ? 300 : -300, 0, 1, 2);
  }

  if (modes.tournament_mode) {
    SetInputLine("clock");
    ExecuteCommandFrom(root, kFromData);
    PrintMasked(kGeneralClass, "if clocks are wrong, use 'clock' command to adjust them\n");
  }
  CheckOutput();
}

}  // namespace

void RunMainLoop() {
  SearchBlock* root = shared->block[0];
  int value = 0;
  for (;;) {
    StartCycle();
    const ReadResult read = ReadMoveOrCommand(root, &value);
    if (!read.think_now) PlayOpponentMove(root, read.move, &value);
    CheckPositionConsistency(root, 0, read.move, "Main(1)");
    if (modes.force_mode) continue;

    value = Think(root, read.move, read.ponder_status, value);
    if (game.last_pv.pathl == 0) {
      AnnounceNoLegalMove(value);
    } else {
      AnnounceMateFound(value);
      ClaimDraws(root, game.last_pv.path[1]);
      ConsiderResignationOrDrawOffer(root, value);
      char text[32];
      CopyText(text, sizeof text, FormatMoveText(root, game.last_pv.path[1], 0, game.wtm));
      AnnounceEngineMove(text, value);
      PlayEngineMove(root, text, value);
    }
    FinishCycle(root, value);
  }
}
