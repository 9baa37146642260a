// Draw claims after each move, resignation and draw offers after each of the
// engine's searches.
#include "driver/claims.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/learning.h"
#include "core/game.h"
#include "core/records.h"
#include "core/scores.h"
#include "core/text.h"
#include "driver/game.h"
#include "driver/settings.h"
#include "position/position.h"
#include "search/settings.h"

int accept_draws = 1, offer_draws = 1, resign_score = 9, resign_count = 5, draw_count = 5;

namespace {

// Result lines of claims on the position after the engine's move: they only
// become true once the move is made, so they are printed after the move.
char deferred_claim[128];

void RingAlarm() {
  if (alarm_character && !modes.xboard_mode) {
    std::printf("%c", alarm_character);
    std::fflush(stdout);
  }
}

// One claim: the console line between the colour codes, and in xboard mode
// the result line.
void AnnounceClaim(const char* console_text, const char* result_line, bool after_engine_move) {
  SetConsoleHighlight();
  PrintMasked(kGeneralClass, console_text, "", "");
  SetConsoleNormal();
  if (!modes.xboard_mode) return;
  if (after_engine_move)
    std::strncat(deferred_claim, result_line,
                 sizeof deferred_claim - 1 - std::strlen(deferred_claim));
  else
    PrintMasked(kAlwaysShown, "%s", result_line);
}

// Occurrences of the block's current position among the game positions (and
// a trial position appended behind them), counted back in steps of two from
// the newest entry.
int CountRepetitions(SearchBlock* block, int newest) {
  int count = 0;
  const uint64_t key = block->pos.hash_key;
  for (int i = newest; i >= 0; i -= 2)
    if (block->repetition_list[i] == key) count++;
  return count;
}

// The three claims on the block's position; rule_50 is the counter of that
// position. Returns 1 for a claim by the 50-move rule or by repetition.
int TestClaims(SearchBlock* block, int rule_50, int newest, bool after_engine_move) {
  int claimed = 0;
  if (rule_50 > 99) {
    AnnounceClaim(after_engine_move ? "%sI claim a draw by the 50 move rule after my move.%s\n"
                                    : "%sI claim a draw by the 50 move rule.%s\n",
                  "1/2-1/2 {Drawn by 50-move rule}\n", after_engine_move);
    claimed = 1;
  } else if (CountRepetitions(block, newest) == 3) {
    AnnounceClaim(after_engine_move ? "%sI claim a draw by 3-fold repetition after my move.%s\n"
                                    : "%sI claim a draw by 3-fold repetition.%s\n",
                  "1/2-1/2 {Drawn by 3-fold repetition}\n", after_engine_move);
    claimed = 1;
  }
  if (ClassifyMaterialDraw(block, game.previous_value) == 2)
    AnnounceClaim(after_engine_move
                      ? "%sI claim a draw due to insufficient material after my move.%s\n"
                      : "%sI claim a draw due to insufficient material.%s\n",
                  "1/2-1/2 {Insufficient material}\n", after_engine_move);
  return claimed;
}

}  // namespace

int ClassifyMaterialDraw(SearchBlock* block, int value) {
  const Position& p = block->pos;
  if (p.white_pawns || p.black_pawns || value != shared->draw_value[game.wtm]) return 0;
  const int w = p.white_pieces, b = p.black_pieces;
  if (w < 5 && b < 5) return 2;
  if (w == 5 || w > 6 || b == 5 || b > 6) return 0;
  if (w == 6 && p.w_bishop == 0 && p.material_evaluation > 0) return 2;
  if (b == 6 && p.b_bishop == 0 && p.material_evaluation < 0) return 2;
  return w == b ? 1 : 0;
}

int ClaimDraws(SearchBlock* block, Move engine_move) {
  if (engine_move == 0) {
    deferred_claim[0] = '\0';
    return TestClaims(block, block->ply_state[0].rule_50, block->rep_index, false);
  }
  // The engine's move is tried at the scratch ply, its position appended
  // behind the game positions for the repetition count.
  block->ply_state[65] = block->ply_state[0];
  ApplyMove(block, 65, engine_move, game.wtm);
  const int newest = block->rep_index + 1;
  const uint64_t kept = block->repetition_list[newest];
  block->repetition_list[newest] = block->pos.hash_key;
  deferred_claim[0] = '\0';
  const int claimed = TestClaims(block, block->ply_state[66].rule_50, newest, true);
  block->repetition_list[newest] = kept;
  RetractMove(block, 65, engine_move, game.wtm);
  return claimed;
}

void PrintDeferredClaims() {
  if (deferred_claim[0] == '\0') return;
  PrintMasked(kAlwaysShown, "%s", deferred_claim);
  deferred_claim[0] = '\0';
}

void AnswerDrawOffer(SearchBlock* block, int value) {
  modes.draw_offer_pending = 0;
  int threshold = draw_score;
  if (shared->move_number < 40 || accept_draws == 0) threshold = -300;
  if (value > threshold || (shared->increment == 0 && shared->opponent_clock < 1000)) {
    if (modes.xboard_mode) {
      PrintMasked(kAlwaysShown, "tellics decline\n");
      PrintMasked(kGeneralClass, "Decline\n");
    } else {
      PrintMasked(kAlwaysShown, "Draw declined.\n");
    }
    return;
  }
  if (modes.xboard_mode) {
    // An interface takes "offer draw" as the acceptance of its offer.
    PrintMasked(kAlwaysShown, "offer draw\n");
    PrintMasked(kAlwaysShown, "tellics draw\n");
  } else {
    PrintMasked(kGeneralClass, "Draw accepted.\n");
    RingAlarm();
    SpeakText(" Drawaccept");
  }
  PrintMasked(kAlwaysShown, "1/2-1/2 {Draw agreed}\n");
  CopyText(pgn_result, kPgnTagSize, "1/2-1/2");
}

void ConsiderResignationOrDrawOffer(SearchBlock* block, int value) {
  SharedState* s = shared;
  int decision = ClassifyMaterialDraw(block, value) == 1 ? 2 : 0;
  if (s->increment > 200 || s->opponent_clock >= 3000) {
    if (resign_score) {
      const bool hopeless =
          value < -MateInPlies(15) || (value > -kMateBound && value < -100 * resign_score);
      if (hopeless) {
        if (++game.resign_counter >= resign_count) decision = 1;
      } else {
        game.resign_counter = 0;
      }
    }
    const int level = std::abs(std::abs(value) - std::abs(s->draw_value[game.wtm]));
    if (level < 2) {
      if (s->moves_out_of_book > 3) {
        if (++game.draw_counter >= draw_count) {
          game.draw_counter = 0;
          decision = 2;
        }
      } else {
        game.draw_counter = 0;
      }
    } else {
      game.draw_counter = 0;
    }
  }
  if (decision == 1) {
    const int engine_white = s->engine_wtm == 1;
    LearnBook(s->block[0], engine_white ? -300 : 300, 0, 1, 2);
    if (modes.xboard_mode) PrintMasked(kAlwaysShown, "tellics resign\n");
    RingAlarm();
    SpeakText("Resign");
    PrintMasked(kAlwaysShown, engine_white ? "0-1 {White resigns}\n" : "1-0 {Black resigns}\n");
    CopyText(pgn_result, kPgnTagSize, engine_white ? "0-1" : "1-0");
  } else if (decision == 2 && offer_draws) {
    if (modes.ics_mode && !modes.xboard_mode) {
      PrintMasked(kAlwaysShown, "\n*draw\n");
    } else if (modes.xboard_mode) {
      PrintMasked(kAlwaysShown, "offer draw\n");
    } else {
      PrintMasked(kGeneralClass, "\nI offer a draw.\n\n");
      RingAlarm();
      SpeakText("Drawoffer");
    }
  }
}
