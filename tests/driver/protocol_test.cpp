// Whole games and protocol exchanges with the engine binary over pipes, as an
// xboard interface plays them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "book/settings.h"
#include "core/game.h"
#include "core/text.h"
#include "driver/command_output.h"
#include "driver/engine_pipe.h"
#include "driver/game.h"
#include "driver/ponder.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

// The interface's own copy of the game, on the test program's root block:
// it checks the engine's moves and finds legal replies for the scripted side.
struct GameBoard {
  int side = 1;
};

void StartBoard(GameBoard* board, const std::string& fen = "") {
  game.start_fen[0] = '\0';
  if (fen.empty()) {
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    board->side = 1;
  } else {
    board->side = SetUpFen(fen);
  }
}

std::vector<Move> LegalMoves(const GameBoard& board) {
  SearchBlock* root = shared->block[0];
  Move moves[256];
  Move* end = GenerateCaptureMoves(root, 0, board.side, moves);
  end = GenerateQuietMoves(root, 0, board.side, end);
  std::vector<Move> legal;
  for (Move* m = moves; m < end; m++)
    if (IsMoveLegal(root, 0, board.side, *m)) legal.push_back(*m);
  return legal;
}

// Plays a move given as text; false when it is not legal.
bool PlayText(GameBoard* board, const std::string& text) {
  SearchBlock* root = shared->block[0];
  Move move = ParseMoveText(root, text.c_str(), 0, board->side, 1, 0);
  if (move == 0) return false;
  ApplyGameMove(root, move, board->side);
  board->side = !board->side;
  return true;
}

// Plays a legal move and returns its SAN text.
std::string PlayMove(GameBoard* board, Move move) {
  SearchBlock* root = shared->block[0];
  std::string text = FormatMoveText(root, move, 0, board->side);
  ApplyGameMove(root, move, board->side);
  board->side = !board->side;
  return text;
}

// The coordinate form of a move ("e7e8q").
std::string CoordinateText(Move move) {
  std::string text;
  text += static_cast<char>('a' + FileOf(MoveFrom(move)));
  text += static_cast<char>('1' + RankOf(MoveFrom(move)));
  text += static_cast<char>('a' + FileOf(MoveTo(move)));
  text += static_cast<char>('1' + RankOf(MoveTo(move)));
  if (MovePromotion(move)) text += " pnk?brq"[MovePromotion(move)];
  return text;
}

bool HasLine(const EnginePipe& engine, const std::string& line) {
  for (const std::string& l : engine.lines)
    if (l == line) return true;
  return false;
}

class XboardGame : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartXboardEngine(&engine)); }
  void TearDown() override { EXPECT_EQ(StopEngine(&engine), 0); }
  // "ping" and its "pong": everything sent before has been carried out.
  void Sync(int number = 999) {
    Send(&engine, "ping " + std::to_string(number));
    std::string line;
    ASSERT_TRUE(ReadUntil(&engine, "pong " + std::to_string(number), &line, 10000));
  }
  EnginePipe engine;
};

TEST(XboardHandshake, SixFeatureLinesInOrder) {
  EnginePipe engine;
  ASSERT_TRUE(StartEngine(&engine));
  Send(&engine, "xboard");
  Send(&engine, "protover 2");
  std::string line;
  ASSERT_TRUE(ReadUntil(&engine, "feature done=1", &line, 10000));
  const std::vector<std::string> expected = {
      "feature ping=1 setboard=1 san=1 time=1 draw=1",
      "feature sigint=0 sigterm=0 reuse=1 analyze=1",
      "feature myname=\"Ostrak-20.14\" name=1",
      "feature playother=1 colors=0",
      "feature variants=\"normal,nocastle\"",
      "feature done=1",
  };
  EXPECT_EQ(LinesStartingWith(engine, "feature"), expected);
  EXPECT_EQ(LinesStartingWith(engine, "tellicsnoalias set 1 Ostrak v20.14").size(), 1u);
  // A second "xboard" changes nothing; protocol 1 asks for no features.
  Send(&engine, "xboard");
  Send(&engine, "protover 1");
  Send(&engine, "protover 4");
  ASSERT_TRUE(ReadUntil(&engine, "ERROR, bogus xboard protocol version received.", &line, 5000));
  EXPECT_EQ(LinesStartingWith(engine, "feature").size(), 6u);
  EXPECT_EQ(LinesStartingWith(engine, "tellicsnoalias set 1").size(), 1u);
  EXPECT_EQ(StopEngine(&engine), 0);
}

TEST(XboardHandshake, ProgramArgumentAnnouncesFeaturesFirst) {
  EnginePipe engine;
  ASSERT_TRUE(StartEngine(&engine, {"xboard"}));
  std::string line;
  // The argument also runs as the "xboard" command.
  ASSERT_TRUE(ReadUntil(&engine, "tellicsnoalias set 1", &line, 10000));
  EXPECT_EQ(LinesStartingWith(engine, "feature"), std::vector<std::string>{"feature done=0"});
  EXPECT_EQ(StopEngine(&engine), 0);
}

// The engine plays White from the start against a side that always answers
// with its first legal move, until the engine mates.
TEST_F(XboardGame, WholeGameToMate) {
  GameBoard board;
  StartBoard(&board);
  Send(&engine, "new");
  Send(&engine, "level 0 5 0");
  Send(&engine, "sd 3");
  Send(&engine, "easy");
  Send(&engine, "post");
  Send(&engine, "go");
  bool mated = false;
  for (int moves = 0; moves < 200 && !mated; moves++) {
    std::string reply = ReadEngineMove(&engine, 20000);
    ASSERT_FALSE(reply.empty()) << "no move after " << moves << " moves";
    ASSERT_TRUE(PlayText(&board, reply)) << "illegal engine move " << reply;
    std::vector<Move> legal = LegalMoves(board);
    if (legal.empty()) {
      mated = true;
      break;
    }
    // Alternate the two move forms the interface may send.
    Move answer = legal.front();
    std::string text = moves % 2
                           ? CoordinateText(answer)
                           : std::string(FormatMoveText(shared->block[0], answer, 0, board.side));
    PlayMove(&board, answer);
    Send(&engine, text);
  }
  ASSERT_TRUE(mated);
  std::string line;
  ASSERT_TRUE(ReadUntil(&engine, "1-0", &line, 5000));
  EXPECT_EQ(line, "1-0 {White mates}");
  EXPECT_TRUE(LinesStartingWith(engine, "Illegal move").empty());
  Send(&engine, "result 1-0 {White mates}");
  Sync();
}

TEST_F(XboardGame, PingIsAnsweredForEveryNumberInOrder) {
  Send(&engine, "new");
  Send(&engine, "ping 0");
  Send(&engine, "ping 5");
  Send(&engine, "ping -3");
  Send(&engine, "ping 5");
  std::string line;
  ASSERT_TRUE(ReadUntil(&engine, "pong -3", &line, 5000));
  ASSERT_TRUE(ReadLine(&engine, &line, 5000));
  EXPECT_EQ(line, "pong 5");
  EXPECT_EQ(LinesStartingWith(engine, "pong"),
            (std::vector<std::string>{"pong 0", "pong 5", "pong -3", "pong 5"}));
}

// While the engine thinks, pings wait for its move; "?" makes it move now.
TEST_F(XboardGame, MoveNowAndPingsDuringThink) {
  Send(&engine, "new");
  Send(&engine, "st 60");
  Send(&engine, "easy");
  Send(&engine, "go");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Send(&engine, "ping 1");
  Send(&engine, "ping 2");
  auto asked = std::chrono::steady_clock::now();
  Send(&engine, "?");
  std::string move = ReadEngineMove(&engine, 5000);
  ASSERT_FALSE(move.empty());
  auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_LT(waited, std::chrono::seconds(3));
  size_t after_move = engine.lines.size();
  std::string line;
  ASSERT_TRUE(ReadUntil(&engine, "pong 2", &line, 5000));
  EXPECT_EQ(LinesStartingWith(engine, "pong"), (std::vector<std::string>{"pong 1", "pong 2"}));
  EXPECT_EQ(LinesStartingWith(engine, "pong", after_move).size(), 2u);
  GameBoard board;
  StartBoard(&board);
  EXPECT_TRUE(PlayText(&board, move));
}

// Moves in force mode in both forms, then "go": the engine plays the side to
// move in the position the moves reached.
TEST_F(XboardGame, ForceMovesThenGo) {
  GameBoard board;
  StartBoard(&board);
  Send(&engine, "new");
  Send(&engine, "sd 2");
  Send(&engine, "force");
  for (const char* text : {"e2e4", "e5", "Nf3", "b8c6", "Bb5"}) {
    ASSERT_TRUE(PlayText(&board, text));
    Send(&engine, text);
  }
  Sync();
  EXPECT_TRUE(LinesStartingWith(engine, "move").empty());
  Send(&engine, "go");
  std::string reply = ReadEngineMove(&engine, 10000);
  ASSERT_FALSE(reply.empty());
  EXPECT_TRUE(PlayText(&board, reply)) << reply;  // a legal move for Black
  // The engine now plays Black: White's move gets an answer.
  std::vector<Move> legal = LegalMoves(board);
  ASSERT_FALSE(legal.empty());
  Send(&engine, PlayMove(&board, legal.front()));
  reply = ReadEngineMove(&engine, 10000);
  ASSERT_FALSE(reply.empty());
  EXPECT_TRUE(PlayText(&board, reply)) << reply;
}

// "force" during the engine's own search: the move found so far goes out
// and the engine is in force mode from then on.
TEST_F(XboardGame, ForceWhileThinkingHoldsAfterTheMove) {
  GameBoard board;
  StartBoard(&board);
  Send(&engine, "new");
  Send(&engine, "st 60");
  Send(&engine, "easy");
  Send(&engine, "go");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Send(&engine, "force");
  std::string reply = ReadEngineMove(&engine, 5000);
  ASSERT_FALSE(reply.empty());
  ASSERT_TRUE(PlayText(&board, reply));
  size_t mark = engine.lines.size();
  std::vector<Move> legal = LegalMoves(board);
  Send(&engine, PlayMove(&board, legal.front()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Sync();
  EXPECT_TRUE(LinesStartingWith(engine, "move", mark).empty());
  // Force mode lasts until "go".
  Send(&engine, "st 0.2");
  Send(&engine, "go");
  reply = ReadEngineMove(&engine, 10000);
  EXPECT_TRUE(PlayText(&board, reply)) << reply;
}

TEST_F(XboardGame, PlayotherAndWhiteBlackLeaveForceMode) {
  GameBoard board;
  StartBoard(&board);
  Send(&engine, "new");
  Send(&engine, "sd 2");
  Send(&engine, "easy");
  Send(&engine, "force");
  ASSERT_TRUE(PlayText(&board, "d4"));
  Send(&engine, "d4");
  Send(&engine, "playother");  // the engine takes White, Black is to move
  ASSERT_TRUE(PlayText(&board, "d5"));
  Send(&engine, "d5");
  std::string reply = ReadEngineMove(&engine, 10000);
  ASSERT_FALSE(reply.empty());
  EXPECT_TRUE(PlayText(&board, reply)) << reply;
}

// With pondering on the engine guesses the reply ("Hint:" under "post");
// when that move comes the ponder search becomes the real one.
TEST_F(XboardGame, PonderHit) {
  Send(&engine, "new");
  Send(&engine, "level 0 5 0");
  Send(&engine, "st 0.5");
  Send(&engine, "hard");
  Send(&engine, "post");
  Send(&engine, "go");
  std::string first = ReadEngineMove(&engine, 10000);
  ASSERT_FALSE(first.empty());
  std::string hint;
  ASSERT_TRUE(ReadUntil(&engine, "Hint: ", &hint, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Send(&engine, hint.substr(6));
  std::string second = ReadEngineMove(&engine, 10000);
  ASSERT_FALSE(second.empty());
  Sync();
  EXPECT_NE(ReadLog(engine).find("predicted move made."), std::string::npos);
  GameBoard board;
  StartBoard(&board);
  EXPECT_TRUE(PlayText(&board, first));
  EXPECT_TRUE(PlayText(&board, hint.substr(6)));
  EXPECT_TRUE(PlayText(&board, second)) << second;
}

// Another move than the predicted one stops the ponder search and is
// answered like any move.
TEST_F(XboardGame, PonderMissIsAnswered) {
  GameBoard board;
  StartBoard(&board);
  Send(&engine, "new");
  Send(&engine, "st 0.3");
  Send(&engine, "hard");
  Send(&engine, "post");
  Send(&engine, "go");
  std::string first = ReadEngineMove(&engine, 10000);
  ASSERT_TRUE(PlayText(&board, first));
  std::string hint;
  ASSERT_TRUE(ReadUntil(&engine, "Hint: ", &hint, 10000));
  Move other = 0;
  for (Move m : LegalMoves(board))
    if (FormatMoveText(shared->block[0], m, 0, board.side) != hint.substr(6)) other = m;
  ASSERT_NE(other, 0u);
  Send(&engine, PlayMove(&board, other));
  std::string second = ReadEngineMove(&engine, 10000);
  EXPECT_TRUE(PlayText(&board, second)) << second;
}

// The third time the same position comes up the engine claims the draw;
// the fourth time it does not claim again.
TEST_F(XboardGame, ThreefoldRepetitionClaims) {
  Send(&engine, "new");
  Send(&engine, "force");
  for (const char* text : {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"}) Send(&engine, text);
  Sync(1);
  EXPECT_TRUE(LinesStartingWith(engine, "1/2-1/2").empty());
  Send(&engine, "Ng8");
  Sync(2);
  EXPECT_EQ(LinesStartingWith(engine, "1/2-1/2"),
            std::vector<std::string>{"1/2-1/2 {Drawn by 3-fold repetition}"});
  // Each of the next three positions also comes for the third time; the
  // start position then comes for the fourth time and is not claimed.
  for (const char* text : {"Nf3", "Nf6", "Ng1"}) Send(&engine, text);
  Sync(3);
  EXPECT_EQ(LinesStartingWith(engine, "1/2-1/2").size(), 4u);
  Send(&engine, "Ng8");
  Sync(4);
  EXPECT_EQ(LinesStartingWith(engine, "1/2-1/2").size(), 4u);
}

// The engine's king has one legal move at a time, between a1 and b1, while
// the other king walks between g8 and h8: the engine's own move brings the
// third repetition, and the claim follows that move.
TEST_F(XboardGame, RepetitionByTheEnginesMoveIsClaimedAfterIt) {
  Send(&engine, "new");
  Send(&engine, "force");
  Send(&engine, "setboard 6k1/8/8/8/8/4b3/7r/K7 w - - 0 1");
  Send(&engine, "resign 0");
  Send(&engine, "sd 2");
  Send(&engine, "easy");
  Send(&engine, "go");
  const char* replies[] = {"Kh8", "Kg8", "Kh8", "Kg8"};
  for (const char* reply : replies) {
    ASSERT_FALSE(ReadEngineMove(&engine, 10000).empty());
    Send(&engine, reply);
  }
  // The last reply brought the start position back a third time.
  std::string line;
  ASSERT_TRUE(ReadUntil(&engine, "1/2-1/2", &line, 10000));
  EXPECT_EQ(line, "1/2-1/2 {Drawn by 3-fold repetition}");
  EXPECT_EQ(ReadEngineMove(&engine, 10000), "Kb1");
  ASSERT_TRUE(ReadLine(&engine, &line, 5000));
  EXPECT_EQ(line, "1/2-1/2 {Drawn by 3-fold repetition}");
  EXPECT_EQ(LinesStartingWith(engine, "1/2-1/2").size(), 2u);
}

// Draw offers: refused in a level position before move 40, accepted when
// the engine stands badly.
TEST_F(XboardGame, DrawOfferAnswered) {
  Send(&engine, "new");
  Send(&engine, "sd 3");
  Send(&engine, "easy");
  Send(&engine, "draw");
  Send(&engine, "go");
  ASSERT_FALSE(ReadEngineMove(&engine, 10000).empty());
  EXPECT_TRUE(HasLine(engine, "tellics decline"));
  EXPECT_FALSE(HasLine(engine, "1/2-1/2 {Draw agreed}"));

  // White gives its queen away; the engine then plays White a queen down.
  // A new game lifts the depth limit: it is given again.
  Send(&engine, "new");
  Send(&engine, "sd 3");
  Send(&engine, "force");
  for (const char* text : {"e4", "e5", "Qh5", "Nc6", "Qxf7+", "Kxf7"}) Send(&engine, text);
  Send(&engine, "draw");
  Send(&engine, "go");
  ASSERT_FALSE(ReadEngineMove(&engine, 10000).empty());
  std::vector<std::string> answer = LinesStartingWith(engine, "offer draw");
  EXPECT_EQ(answer.size(), 1u);
  EXPECT_TRUE(HasLine(engine, "tellics draw"));
  EXPECT_TRUE(HasLine(engine, "1/2-1/2 {Draw agreed}"));
}

// A result on the opponent's clock reaches the interface in xboard mode.
TEST_F(XboardGame, TimeForfeitResultIsShown) {
  Send(&engine, "new");
  Send(&engine, "flag on");
  Send(&engine, "otime 0");
  Sync();
  EXPECT_TRUE(HasLine(engine, "0-1 {White ran out of time}"));
}

// "mn" positions the history file: numbers below 1 or absurdly large are
// refused with the usage text.
TEST_F(XboardGame, MoveNumberOutOfRangeRefused) {
  for (const char* line : {"mn -4", "mn 0", "mn 99999999999", "mn x"}) Send(&engine, line);
  Sync();
  EXPECT_EQ(LinesStartingWith(engine, "usage:  mn <number>").size(), 4u);
}

// Without a known reply and with less than 20 centiseconds for the short
// search that would choose one, there is no pondering.
TEST(Pondering, NoTimeToChooseAMoveGivesNoPondering) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  if (!transposition_table) AllocateHashTable(65536);
  ClearHashTables();
  ResetGameDefaults();
  modes.ponder = 1;
  modes.force_mode = 0;
  modes.game_over = 0;
  game.ponder_move = 0;
  shared->sudden_death = 1;
  shared->engine_clock = shared->opponent_clock = 400;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ThinkOnOpponentTime(0), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("puzzling"), std::string::npos);
  EXPECT_EQ(printed.find("[pondering]"), std::string::npos);
  EXPECT_STREQ(game.hint, "none");
  EXPECT_EQ(game.ponder_move, 0u);
  EXPECT_EQ(shared->pondering, 0);
  ResetGameDefaults();
}

// Rows that set game-level values, run in this process.
class GameFlowRows : public testing::Test {
 protected:
  void SetUp() override {
    saved_log = log_file;
    log_file = nullptr;
    shared->thinking = shared->pondering = 0;
  }
  void TearDown() override {
    log_file = saved_log;
    modes.server_channel = 0;
    modes.server_channel_title[0] = '\0';
    shared->computer_opponent = 0;
    engine_rating = opponent_rating = 2500;
    draw_score = 1;
    CopyText(pgn_result, kPgnTagSize, "*");
    CopyText(pgn_white, kPgnTagSize, "unknown");
    CopyText(pgn_black, kPgnTagSize, "Ostrak 20.14");
    modes.force_mode = 0;
    SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  }
  FILE* saved_log = nullptr;
};

TEST_F(GameFlowRows, ChannelNumberAndTitle) {
  modes.server_channel = 3;
  Output("channel 0 Title");
  EXPECT_EQ(modes.server_channel, 3);
  EXPECT_STREQ(modes.server_channel_title, "Title");
  Output("channel 5 **x*");
  EXPECT_EQ(modes.server_channel, 5);
  EXPECT_STREQ(modes.server_channel_title, "x");
  // A title longer than the field is cut to 31 characters.
  Output("channel 5 " + std::string(40, 't'));
  EXPECT_EQ(std::string(modes.server_channel_title), std::string(31, 't'));
  EXPECT_EQ(Output("channel"), "usage:  channel <n> [title]\n");
}

TEST_F(GameFlowRows, RatingsSetTheDrawScore) {
  struct Case {
    const char* line;
    int computer, engine, opponent, draw;
  } cases[] = {
      {"rating 0 0", 0, 2500, 2300, -20},       {"rating 2400 2450", 0, 2400, 2450, 20},
      {"rating 2450 2400", 0, 2450, 2400, 1},   {"rating 2700 2300", 0, 2700, 2300, -30},
      {"rating 2900 2300", 0, 2900, 2300, -50}, {"rating 0 0", 1, 2500, 2300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    shared->computer_opponent = c.computer;
    Output(c.line);
    EXPECT_EQ(engine_rating, c.engine);
    EXPECT_EQ(opponent_rating, c.opponent);
    EXPECT_EQ(draw_score, c.draw);
  }
  EXPECT_EQ(Output("rating 2400"), "usage:  rating <ostrak> <opponent>\n");
}

TEST_F(GameFlowRows, ResultTakesTheWholeResultWord) {
  Output("result 1/2-1/2 {Draw agreed}");
  EXPECT_STREQ(pgn_result, "1/2-1/2");
  Output("result *");
  EXPECT_STREQ(pgn_result, "1/2-1/2");
  Output("result 0-1 {Black mates}");
  EXPECT_STREQ(pgn_result, "0-1");
}

// "go" gives the engine's name to the side it now plays.
TEST_F(GameFlowRows, GoSwapsTheNamesToTheSideToMove) {
  modes.force_mode = 1;
  game.wtm = 1;
  EXPECT_EQ(RunCaptured("go").result, kThinkNow);
  EXPECT_EQ(modes.force_mode, 0);
  EXPECT_STREQ(pgn_white, "Ostrak 20.14");
  EXPECT_STREQ(pgn_black, "unknown");
  RunCaptured("go");  // White again: the names stay
  EXPECT_STREQ(pgn_white, "Ostrak 20.14");
}

TEST_F(GameFlowRows, WildSevenSetsUpKingsAndPawns) {
  EXPECT_EQ(Output("wild 3"), "sorry, only wild7 implemented at present\n");
  EXPECT_EQ(Output("wild"), "usage:  wild <value>\n");
  Output("wild 7");
  const Position& p = shared->block[0]->pos;
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(p.board[60], -kKing);  // e8
  EXPECT_EQ(p.board[3], kKing);    // d1
  for (int square : {53, 54, 55}) EXPECT_EQ(p.board[square], -kPawn) << square;
  for (int square : {8, 9, 10}) EXPECT_EQ(p.board[square], kPawn) << square;
  EXPECT_EQ(p.white_pieces + p.black_pieces, 0);
}

// At the console "force" replaces the last half-move, here the engine's
// reply, in the game and in the game-history file.
TEST(ConsoleForce, ReplacesTheLastMove) {
  EnginePipe engine;
  ASSERT_TRUE(StartEngine(&engine));
  Send(&engine, "sd 2");
  Send(&engine, "easy");
  Send(&engine, "e4");
  Send(&engine, "force e5");
  Send(&engine, "force Ke2");  // illegal here: the game stays as it was
  EXPECT_EQ(StopEngine(&engine), 0);
  std::ifstream history(engine.directory + "/game.001");
  std::string first, second, third;
  history >> first >> second >> third;
  EXPECT_EQ(first, "e4");
  EXPECT_EQ(second, "e5");
  EXPECT_EQ(third, "");
  EXPECT_EQ(LinesStartingWith(engine, "illegal move.").size(), 1u);
}

}  // namespace
