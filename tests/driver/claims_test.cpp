// The material draw test, resignation, draw offers and their answers.
#include "driver/claims.h"

#include <gtest/gtest.h>

#include <string>

#include "core/game.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/input.h"
#include "driver/settings.h"
#include "position/position.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

class Decisions : public testing::Test {
 protected:
  void SetUp() override {
    saved_log = log_file;
    log_file = nullptr;
    ResetGameDefaults();
    ResetGameState();
    ResetGameModes();
    colour_output = 0;
    alarm_character = 0;
    resign_score = 9;
    resign_count = 5;
    draw_count = 5;
    offer_draws = 1;
    accept_draws = 1;
    draw_score = 1;
  }
  void TearDown() override {
    ResetGameDefaults();
    ResetGameState();
    ResetGameModes();
    colour_output = 1;
    alarm_character = 7;
    log_file = saved_log;
  }
  // ConsiderResignationOrDrawOffer with value v; returns what it printed.
  std::string Consider(int v) {
    testing::internal::CaptureStdout();
    ConsiderResignationOrDrawOffer(shared->block[0], v);
    return testing::internal::GetCapturedStdout();
  }
  std::string Answer(int v) {
    modes.draw_offer_pending = 1;
    testing::internal::CaptureStdout();
    AnswerDrawOffer(shared->block[0], v);
    return testing::internal::GetCapturedStdout();
  }
  FILE* saved_log = nullptr;
};

TEST_F(Decisions, ClassifyMaterialDraw) {
  struct Case {
    const char* fen;
    int value;
    int expected;
  } cases[] = {
      {"8/8/4k3/8/8/8/3NK3/8 w - - 0 1", 0, 2},     // knight against a lone king
      {"8/8/4k3/8/8/8/3NK3/8 w - - 0 1", 25, 0},    // ... but not at another value
      {"8/8/4k3/8/8/8/2NNK3/8 w - - 0 1", 0, 2},    // two knights, White ahead
      {"8/8/4k3/8/8/8/2BNK3/8 w - - 0 1", 0, 0},    // bishop and knight can mate
      {"8/8/3bk3/8/8/8/3NK3/8 w - - 0 1", 0, 2},    // one minor each
      {"8/8/2bnk3/8/8/8/2BNK3/8 w - - 0 1", 0, 1},  // two minors each: level
      {"8/8/4k3/8/8/8/3RK3/8 w - - 0 1", 0, 0},     // a rook
      {"8/8/4k3/8/8/4P3/3NK3/8 w - - 0 1", 0, 0},   // a pawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUpFen(c.fen);
    game.wtm = 1;
    EXPECT_EQ(ClassifyMaterialDraw(shared->block[0], c.value), c.expected);
  }
}

TEST_F(Decisions, TwoMinorsEachOfferAtOnce) {
  SetUpFen("8/8/2bnk3/8/8/8/2BNK3/8 w - - 0 1");
  game.wtm = 1;
  EXPECT_EQ(Consider(0), "\nI offer a draw.\n\n");
  modes.xboard_mode = 1;
  EXPECT_EQ(Consider(0), "offer draw\n");
  offer_draws = 0;
  EXPECT_EQ(Consider(0), "");
}

TEST_F(Decisions, ResignationAfterFiveHopelessSearches) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  game.wtm = 1;
  shared->engine_wtm = 1;
  for (int i = 0; i < 4; i++) EXPECT_EQ(Consider(-1000), "") << i;
  // A distant mate against the engine is no reason to resign yet.
  EXPECT_EQ(Consider(-32600), "");
  EXPECT_EQ(game.resign_counter, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Consider(-1000), "") << i;
  EXPECT_EQ(Consider(-32760), "0-1 {White resigns}\n");
  EXPECT_STREQ(pgn_result, "0-1");
  shared->engine_wtm = 0;
  modes.xboard_mode = 1;
  shared->display_mask = 0xf40;
  alarm_character = 7;  // no bell goes to an interface
  game.resign_counter = 4;
  EXPECT_EQ(Consider(-1000), "tellics resign\n1-0 {Black resigns}\n");
  CopyText(pgn_result, kPgnTagSize, "*");
}

TEST_F(Decisions, CountersRestOnAShortClock) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  game.wtm = 1;
  shared->opponent_clock = 2999;
  shared->increment = 0;
  for (int i = 0; i < 8; i++) EXPECT_EQ(Consider(-1000), "");
  EXPECT_EQ(game.resign_counter, 0);
  shared->increment = 201;  // a real increment lets them run
  for (int i = 0; i < 4; i++) Consider(-1000);
  EXPECT_EQ(game.resign_counter, 4);
}

TEST_F(Decisions, LevelSearchesOutOfBookOfferADraw) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  game.wtm = 1;
  shared->moves_out_of_book = 3;
  for (int i = 0; i < 6; i++) EXPECT_EQ(Consider(1), "");
  EXPECT_EQ(game.draw_counter, 0);
  shared->moves_out_of_book = 4;
  for (int i = 0; i < 4; i++) EXPECT_EQ(Consider(-1), "");
  EXPECT_EQ(Consider(0), "\nI offer a draw.\n\n");
  EXPECT_EQ(game.draw_counter, 0);
}

TEST_F(Decisions, DrawOfferThresholds) {
  struct Case {
    int move_number, value, increment, opponent_clock, accept_setting;
    bool accepted;
  } cases[] = {
      {20, -299, 0, 100000, 1, false},  // before move 40 only at -300 or worse
      {20, -300, 0, 100000, 1, true},
      {45, 2, 0, 100000, 1, false},  // later at the draw score (1) or worse
      {45, 1, 0, 100000, 1, true},
      {45, 1, 0, 100000, 0, false},   // "draw decline" keeps -300
      {45, -500, 0, 999, 1, false},   // an opponent short of time is refused
      {45, -500, 100, 999, 1, true},  // ... unless there is an increment
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.move_number << " " << c.value);
    shared->move_number = c.move_number;
    shared->increment = c.increment;
    shared->opponent_clock = c.opponent_clock;
    accept_draws = c.accept_setting;
    std::string printed = Answer(c.value);
    EXPECT_EQ(modes.draw_offer_pending, 0);
    EXPECT_EQ(printed, c.accepted ? "Draw accepted.\n1/2-1/2 {Draw agreed}\n" : "Draw declined.\n");
  }
  modes.xboard_mode = 1;
  shared->display_mask = 0xf40;
  shared->move_number = 20;
  EXPECT_EQ(Answer(0), "tellics decline\n");
  EXPECT_EQ(Answer(-400), "offer draw\ntellics draw\n1/2-1/2 {Draw agreed}\n");
  CopyText(pgn_result, kPgnTagSize, "*");
}

// The claims after a move of the opponent (made at the game root) and after
// the engine's own move (tried and taken back).
class Claims : public Decisions {
 protected:
  // Plays a move at the game root and runs the claims after it; returns what
  // they printed.
  std::string PlayAndClaim(const char* text) {
    SearchBlock* root = shared->block[0];
    Move move = ParseMoveText(root, text, 0, game.wtm, 1, 0);
    EXPECT_NE(move, 0u) << text;
    ApplyGameMove(root, move, game.wtm);
    testing::internal::CaptureStdout();
    ClaimDraws(root, 0);
    std::string printed = testing::internal::GetCapturedStdout();
    game.wtm = !game.wtm;
    return printed;
  }
};

// The start position comes back for the third time with the eighth knight
// move; when that move also ends fifty moves without a capture or a pawn
// move, only the 50-move rule is claimed.
TEST_F(Claims, FiftyMoveClaimSuppressesTheRepetitionClaim) {
  struct Case {
    int rule_50_before;
    const char* console;
    const char* result_line;
  } cases[] = {
      {92, "I claim a draw by the 50 move rule.\n", "1/2-1/2 {Drawn by 50-move rule}\n"},
      {0, "I claim a draw by 3-fold repetition.\n", "1/2-1/2 {Drawn by 3-fold repetition}\n"},
  };
  const char* moves[] = {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule_50_before);
    SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    shared->block[0]->ply_state[0].rule_50 = static_cast<uint8_t>(c.rule_50_before);
    for (const char* text : moves) EXPECT_EQ(PlayAndClaim(text), "") << text;
    EXPECT_EQ(PlayAndClaim("Ng8"), c.console);
    EXPECT_EQ(shared->block[0]->ply_state[0].rule_50, c.rule_50_before + 8);
    // In xboard mode the interface gets the result line.
    modes.xboard_mode = 1;
    shared->display_mask = 0xf40;
    game.wtm = 0;
    testing::internal::CaptureStdout();
    ClaimDraws(shared->block[0], 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.result_line);
    modes.xboard_mode = 0;
    shared->display_mask = 0xcff;
  }
}

// King and knight against king: claimed when the engine's previous search
// value is the draw value, and not otherwise.
TEST_F(Claims, InsufficientMaterialNeedsTheDrawValue) {
  SetUpFen("8/8/4k3/8/8/8/3NK3/8 w - - 0 1");
  game.previous_value = 25;
  EXPECT_EQ(PlayAndClaim("Kf2"), "");
  game.previous_value = 0;
  EXPECT_EQ(PlayAndClaim("Kd6"), "I claim a draw due to insufficient material.\n");

  // After the engine's own move the claim names that move; in xboard mode
  // its result line waits until the move has been announced. The position
  // stays as it was.
  SearchBlock* root = shared->block[0];
  const uint64_t key = root->pos.hash_key;
  const Move move = ParseMoveText(root, "Nb3", 0, game.wtm, 1, 0);
  ASSERT_NE(move, 0u);
  testing::internal::CaptureStdout();
  ClaimDraws(root, move);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "I claim a draw due to insufficient material after my move.\n");
  modes.xboard_mode = 1;
  shared->display_mask = 0xf40;
  testing::internal::CaptureStdout();
  ClaimDraws(root, move);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  PrintDeferredClaims();
  PrintDeferredClaims();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1/2-1/2 {Insufficient material}\n");
  EXPECT_EQ(root->pos.hash_key, key);
}

}  // namespace
