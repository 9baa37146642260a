// The engine binary end to end: start-up, a console game, the files it
// writes, its exit codes, and input during a search.
#include "support/engine.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "driver/process.h"
#include "position/position.h"

namespace {

// No line is sent at all: the end of input at the first prompt has to count as a normal end with
// exit code 0.
TEST(EngineStartUp, LinesInTheirOrderAndAnEmptyInputEndsWithZero) {
  EngineProcess engine;
  engine.Start();
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  // rfind with position 0 can match only at the start, so nothing may be printed before this line.
  EXPECT_EQ(out.rfind("\nInitializing multiple threads.\n", 0), 0u) << out;
  size_t numa = out.find("System is ");
  size_t banner = out.find("\nOstrak v20.14 (1 cpus)\n\n");
  size_t prompt = out.find("White(1): ");
  // These must be fatal checks. A text that was not found gives npos, the largest size_t, and a
  // missing prompt would then pass the order checks below.
  ASSERT_NE(numa, std::string::npos);
  ASSERT_NE(banner, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(numa, banner);
  EXPECT_LT(banner, prompt);
  EXPECT_EQ(out.find("feature done=0"), std::string::npos);
  EXPECT_TRUE(engine.Exists("log.001"));
  EXPECT_TRUE(engine.Exists("game.001"));
  EXPECT_NE(engine.ReadFile("log.001").find("Ostrak v20.14"), std::string::npos);
}

// The mode can be chosen by an environment variable or by an argument, and both ways must print
// "feature done=0" exactly once, ahead of the banner.
TEST(EngineStartUp, XboardAnnouncesItselfBeforeTheBanner) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
  } cases[] = {
      {{}, {{"OSTRAK_XBOARD", "1"}}},
      {{"xboard"}, {}},
  };
  for (const Case& c : cases) {
    EngineProcess engine;
    engine.Start(c.arguments, c.environment);
    engine.CloseInput();
    EXPECT_EQ(engine.Wait(), 0);
    engine.ReadToEnd();
    const std::string& out = engine.output();
    size_t numa = out.find("System is ");
    size_t feature = out.find("feature done=0\n");
    size_t banner = out.find("Ostrak v20.14");
    ASSERT_NE(feature, std::string::npos) << out;
    EXPECT_LT(numa, feature);
    EXPECT_LT(feature, banner);
    EXPECT_EQ(CountOccurrences(out, "feature done=0"), 1);
  }
}

TEST(EngineStartUp, NoPromptsForAnInterfaceOrAChessServer) {
  for (const char* mode : {"xboard", "ics"}) {
    EngineProcess engine;
    engine.Start({mode});
    // "mn" without its number draws a usage line. That line proves the engine got as far as
    // reading input, so the missing prompt is not just a sign of an early exit.
    engine.Send("mn\n");
    engine.CloseInput();
    EXPECT_EQ(engine.Wait(), 0);
    engine.ReadToEnd();
    EXPECT_NE(engine.output().find("usage:  mn <number>\n"), std::string::npos) << mode;
    EXPECT_EQ(engine.output().find("White(1): "), std::string::npos) << engine.output();
  }
}

TEST(EngineStartUp, ArgumentPasses) {
  EngineProcess engine;
  // "c" is ignored, an argument with "log" runs in both passes, one with
  // "path" only in the first.
  engine.Start({"c", "zzz", "xlog", "xpath", "sd 2"});
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  EXPECT_EQ(CountOccurrences(out, "ERROR \"c\" is unknown command-line option\n"), 0);
  EXPECT_EQ(CountOccurrences(out, "ERROR \"zzz\" is unknown command-line option\n"), 1);
  // The argument fails once in each pass, which gives two messages, while "zzz" and "xpath" are
  // each tried in one pass and give one.
  EXPECT_EQ(CountOccurrences(out, "ERROR \"xlog\" is unknown command-line option\n"), 2);
  EXPECT_EQ(CountOccurrences(out, "ERROR \"xpath\" is unknown command-line option\n"), 1);
  EXPECT_EQ(CountOccurrences(out, "search depth set to 2.\n"), 1);
  // Every unknown-option message comes before the banner.
  EXPECT_LT(out.rfind("unknown command-line option"), out.find("Ostrak v20.14"));
}

TEST(EngineStartUp, TheRcFileRunsAfterTheArguments) {
  EngineProcess engine;
  std::string rc = engine.Path("rc");
  ASSERT_EQ(std::system(("mkdir -p '" + rc + "'").c_str()), 0);
  // The first line ends in CR LF, so its depth message also shows that the carriage return does no
  // harm. The touch command names a relative path, which puts the file in the engine's working
  // directory.
  engine.WriteFile("rc/ostrak.rc", "sd 4\r\nqqq\n!touch rc-shell\n# a comment\nsd 5");
  // The variable names the directory that holds ostrak.rc, not the file itself.
  engine.Start({"sd 3"}, {{"OSTRAK_RC_PATH", rc}});
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  size_t three = out.find("search depth set to 3.");
  size_t four = out.find("search depth set to 4.");
  size_t five = out.find("search depth set to 5.");
  ASSERT_NE(three, std::string::npos) << out;
  ASSERT_NE(four, std::string::npos) << out;
  ASSERT_NE(five, std::string::npos) << out;  // the last line needs no line feed
  // The rc file comes second, so its depths 4 and 5 are set after the 3 from the argument.
  EXPECT_LT(three, four);
  EXPECT_LT(four, five);
  EXPECT_LT(five, out.find("Ostrak v20.14"));
  EXPECT_NE(out.find("ERROR \"qqq\" is unknown rc-file option\n"), std::string::npos);
  EXPECT_TRUE(engine.Exists("rc-shell"));
}

TEST(EngineStartUp, TheFirstFreeLogNumber) {
  EngineProcess engine;
  // With 1, 2 and 4 taken, the first gap is 3, not the number after the highest. The game file
  // takes the number of the log, although game.001 would be free.
  for (const char* name : {"log.001", "log.002", "log.004"}) engine.WriteFile(name, "old");
  engine.Start();
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_TRUE(engine.Exists("log.003"));
  EXPECT_TRUE(engine.Exists("game.003"));
  EXPECT_EQ(engine.ReadFile("log.004"), "old");
}

TEST(EngineStartUp, OverlongEnvironmentValuesAreRefused) {
  EngineProcess engine;
  // The 200 letters alone pass the limit of 127, however short the directory name is. Such a value
  // is dropped whole and not cut to fit, since a cut path would name some other directory.
  std::string path = engine.directory() + "/" + std::string(200, 'p');
  engine.Start({}, {{"OSTRAK_LOG_PATH", path}, {"OSTRAK_BOOK_PATH", std::string(500, 'b')}});
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  EXPECT_NE(out.find("ERROR, OSTRAK_LOG_PATH is longer than 127 characters, ignored\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR, OSTRAK_BOOK_PATH is longer than 127 characters, ignored\n"),
            std::string::npos);
  // The default directory, the working directory, is kept.
  EXPECT_TRUE(engine.Exists("log.001"));
  EXPECT_NE(out.find("[./book.bin]"), std::string::npos);
}

TEST(EngineInput, OverlongLinesAndArgumentsDoNotHurt) {
  EngineProcess engine;
  engine.Start({std::string(3000, 'a')});
  // One line is far longer than the input buffer, and the next is a long comment. The "quit" after
  // them must still be read as a line of its own.
  engine.Send(std::string(10000, 'x') + "\n" + std::string(700, '#') + "\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  // The text searched for has no line feed, so it shows that at least the first 127 characters of
  // the word are kept.
  EXPECT_NE(out.find("Illegal move: " + std::string(127, 'x')), std::string::npos) << out.size();
  EXPECT_NE(out.find("is unknown command-line option"), std::string::npos);
}

TEST(EngineInput, ShellLinesFromTheConsoleButNotFromAnInterface) {
  {
    EngineProcess engine;
    engine.Start({"!touch from-argument"});
    engine.Send("!touch from-console\nquit\n");
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_TRUE(engine.Exists("from-argument"));
    EXPECT_TRUE(engine.Exists("from-console"));
  }
  {
    EngineProcess engine;
    engine.Start();
    // The mode changes while the engine runs, and the shell line right after it is already
    // refused.
    engine.Send("xboard\n!touch from-interface\nquit\n");
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_FALSE(engine.Exists("from-interface"));
  }
}

TEST(EngineGame, IllegalMovesAndTheEndOfInput) {
  EngineProcess engine;
  engine.Start();
  // No white pawn can reach e5 on the first move. "White" with a capital matches no command row,
  // because case counts, so it is tried as a move as well.
  engine.Send("e5\nWhite\n");
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  EXPECT_NE(out.find("Illegal move: e5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Illegal move: White\n"), std::string::npos);
  // Nothing was played: the history file is empty, the log has the lines.
  EXPECT_EQ(engine.ReadFile("game.001"), "");
  std::string log = engine.ReadFile("log.001");
  // Both prompts carry the number 1, since a refused move does not advance the game. The log joins
  // each prompt with the line that was typed.
  EXPECT_NE(log.find("White(1): e5\n"), std::string::npos) << log;
  EXPECT_NE(log.find("White(1): White\n"), std::string::npos);
}

// The position of the game as the test sees it, kept on this process's own
// root block with the engine library.
class Board {
 public:
  // The root block and the game record are globals, so making a second Board resets the position
  // of the first. Use one at a time.
  Board() {
    game.start_fen[0] = '\0';
    SetInitialPosition(&root()->ply_state[0]);
  }
  SearchBlock* root() { return shared->block[0]; }

  // The legal moves of side at ply.
  std::vector<Move> Legal(int ply, int side) {
    Move list[256];
    Move* end = GenerateCaptureMoves(root(), ply, side, list);
    // Quiet moves are written from where the captures ended, which makes one list of both kinds.
    // The order of the two calls therefore matters.
    end = GenerateQuietMoves(root(), ply, side, end);
    std::vector<Move> legal;
    for (Move* m = list; m < end; m++) {
      // The generators can give moves that leave the own king attacked, so each move is made,
      // tested and taken back.
      ApplyMove(root(), ply, *m, side);
      // Read after the move is made, because a king move changes the square to be tested.
      int king = side ? root()->pos.white_king : root()->pos.black_king;
      if (!IsSquareAttacked(root(), king, !side)) legal.push_back(*m);
      RetractMove(root(), ply, *m, side);
    }
    return legal;
  }
  // Expects side to be the one to move, with ply equal to the number of moves applied to the root
  // and not yet taken back. Side is 1 for White and 0 for Black. The attack test is what separates
  // mate from stalemate, where the list of legal moves is empty too.
  bool Mated(int ply, int side) {
    int king = side ? root()->pos.white_king : root()->pos.black_king;
    return IsSquareAttacked(root(), king, !side) && Legal(ply, side).empty();
  }
  // 1 when after White's move m Black has a mate in one.
  bool AllowsMate(Move m) {
    bool found = false;
    ApplyMove(root(), 0, m, 1);
    for (Move reply : Legal(1, 0)) {
      ApplyMove(root(), 1, reply, 0);
      found = Mated(2, 1);
      // The reply is taken back before the loop may end, because White's move can only be
      // retracted from the position it led to.
      RetractMove(root(), 1, reply, 0);
      if (found) break;
    }
    RetractMove(root(), 0, m, 1);
    return found;
  }
  // White's worst move: one that allows a mate in one, else a king walk up
  // the board, else a pawn move that opens the king, else the first move.
  std::string WorstWhiteMove() {
    std::vector<Move> moves = Legal(0, 1);
    if (moves.empty()) return "";
    // Zero stands for no move. It stays zero when no move allows a mate, and the scoring below
    // then makes the choice.
    Move chosen = 0;
    for (Move m : moves)
      if (AllowsMate(m)) {
        chosen = m;
        break;
      }
    // Below any score that can occur. A king step up one rank scores 10, a pawn move from file
    // number 5 or higher 5, and a capture costs 20, so a king step that captures ends at -10 and
    // loses to any plain move at 0. Equal scores keep the earlier move.
    int best = -1000;
    for (Move m : moves) {
      if (chosen) break;
      int score = 0;
      if (MovePiece(m) == kKing) score = 10 * (RankOf(MoveTo(m)) - RankOf(MoveFrom(m)));
      if (MovePiece(m) == kPawn && FileOf(MoveFrom(m)) >= 5) score = 5;
      if (MoveCaptured(m)) score -= 20;
      if (score > best) {
        best = score;
        chosen = m;
      }
    }
    return FormatMoveText(root(), chosen, 0, 1);
  }
  // Plays a move for good, unlike the pairs of ApplyMove and RetractMove above. The root position
  // itself moves on, so the next search for moves starts at ply 0 again. False means the text was
  // no move here, and the position is unchanged.
  bool Play(const std::string& text, int side) {
    Move m = ParseMoveText(root(), text.c_str(), 0, side, 1, 0);
    if (m == 0) return false;
    ApplyGameMove(root(), m, side);
    return true;
  }
};

// Two games run in step: the engine's own and the copy in board, which gets the same moves as
// text. Every reply must be a move on the copy, and a mate the engine reports must be a mate there
// too.
TEST(EngineGame, AConsoleGameToMate) {
  EngineProcess engine;
  engine.Start({"sd 3"});
  ASSERT_TRUE(engine.ReadUntil("White(1): "));
  Board board;
  std::vector<std::string> played;
  // Matches the engine's reply: a line feed, perhaps a bell character, the move number in
  // brackets, the move, then a blank and a line feed.
  std::regex announcement("\n\a?Black\\((\\d+)\\): (\\S+) \n");
  bool mated = false;
  for (int move = 1; move <= 40 && !mated; move++) {
    std::string mine = board.WorstWhiteMove();
    ASSERT_FALSE(mine.empty());
    ASSERT_TRUE(board.Play(mine, 1));
    played.push_back(mine);
    // Taken before the move is sent, so the search for the next prompt and the reply sees all new
    // output and none from earlier moves.
    size_t from = engine.output().size();
    engine.Send(mine + "\n");
    std::string prompt = "White(" + std::to_string(move + 1) + "): ";
    // The prompt with the next number also comes after a mate, so this wait is right for the last
    // move too.
    ASSERT_TRUE(engine.ReadUntil(prompt, 20, from)) << engine.output().substr(from);
    // A named copy is needed because found keeps iterators into the text it was matched on.
    std::string part = engine.output().substr(from);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(part, found, announcement)) << part;
    EXPECT_EQ(found[1], std::to_string(move));
    ASSERT_TRUE(board.Play(found[2], 0)) << found[2];
    played.push_back(found[2]);
    mated = part.find("0-1 {Black mates}\n") != std::string::npos;
    if (mated) {
      EXPECT_TRUE(board.Mated(0, 1));
    }
  }
  // Forty moves without a mate end the loop as well, and fail here.
  ASSERT_TRUE(mated) << engine.output();
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);

  // One fixed 10-byte record per half-move.
  std::string records;
  for (const std::string& m : played) {
    char record[16];
    // Nine characters aligned right and a line feed: "e4" becomes seven blanks, the move and the
    // line feed, ten bytes in all.
    std::snprintf(record, sizeof record, "%9s\n", m.c_str());
    records += record;
  }
  EXPECT_EQ(engine.ReadFile("game.001"), records);
  std::string log = engine.ReadFile("log.001");
  EXPECT_NE(log.find("White(1): " + played[0] + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("0-1 {Black mates}"), std::string::npos);
}

TEST(EngineGame, MateAndStalemateOnTheEnginesTurn) {
  // The engine plays Black and has no move: the result is shown, the turn
  // passes to White with the next move number, and nothing is recorded.
  struct Case {
    // In both positions the black king on a8 cannot move. The queen on b6 covers a7, b7 and b8 but
    // not a8, which is stalemate; on b7, guarded by its king, she gives check, which is mate.
    const char* fen;
    const char* result;
  } cases[] = {
      {"k7/8/1Q6/8/8/8/8/7K b - -", "stalemate\n"},
      {"k7/1Q6/1K6/8/8/8/8/8 b - -", "1-0 {White mates}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EngineProcess engine;
    engine.Start();
    engine.Send(std::string("setboard ") + c.fen + "\n");
    ASSERT_TRUE(engine.ReadUntil("Black(1): "));
    // Saved before "go", so that the comparison at the end concerns only what the result itself
    // might write.
    std::string history = engine.ReadFile("game.001");
    engine.Send("go\n");
    ASSERT_TRUE(engine.ReadUntil(c.result));
    // The wait starts at the result, which proves that the turn passes after it and not before.
    ASSERT_TRUE(engine.ReadUntil("White(2): ", 20, engine.output().find(c.result)));
    engine.Send("quit\n");
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_EQ(engine.output().find("Black(1): ", engine.output().find(c.result)),
              std::string::npos);
    EXPECT_EQ(engine.ReadFile("game.001"), history);
  }
}

TEST(EngineGame, TheSpeechProgramHearsTheMoveAndTheEnd) {
  EngineProcess engine;
  // Stands in the engine's working directory in place of a real speech program and adds its
  // arguments, one line per call, to the file "spoken".
  engine.WriteFile("ostrak_speak", "#!/bin/sh\necho \"$*\" >> spoken\n");
  ASSERT_EQ(std::system(("chmod +x '" + engine.Path("ostrak_speak") + "'").c_str()), 0);
  engine.Start({"sd 1"});
  engine.Send("speech on\ne4\n");
  ASSERT_TRUE(engine.ReadUntil("White(2): "));
  std::smatch found;
  std::regex announcement("Black\\(1\\): (\\S+) \n");
  ASSERT_TRUE(std::regex_search(engine.output(), found, announcement)) << engine.output();
  // Copied at once, because found points into the output text, which changes as more is read.
  std::string reply = found[1];
  engine.Send("setboard k7/8/1Q6/8/8/8/8/7K b - -\ngo\n");
  ASSERT_TRUE(engine.ReadUntil("stalemate\n"));
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);
  // White's typed e4 is not spoken, only the engine's reply. The result is spoken with a capital
  // letter, unlike the "stalemate" on the screen.
  EXPECT_EQ(engine.ReadFile("spoken"), reply + "\nStalemate\n");
}

TEST(EngineGame, NoPonderingWhereInputCannotStopIt) {
  EngineProcess engine;
  engine.Start({"sd 2"});
  engine.Send("e4\nd4\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  // This prompt appears only after two full moves, so the engine had replied twice without showing
  // that it ponders.
  EXPECT_NE(engine.output().find("White(3): "), std::string::npos) << engine.output();
  EXPECT_EQ(engine.output().find("[pondering]"), std::string::npos);
}

TEST(EngineGame, TheEndOfInputEndsAnXboardGameAfterTheReply) {
  // Input ends while the engine searches its reply; it must not then ponder
  // forever on a search that no line can stop.
  EngineProcess engine;
  engine.Start({"xboard"});
  engine.Send("protover 2\nst 1\ne4\n");
  engine.CloseInput();
  // An engine left pondering would never end by itself, so the exit code is the main check; the
  // search for "move " then shows that the reply was still played.
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  EXPECT_NE(engine.output().find("move "), std::string::npos) << engine.output();
}

TEST(EngineGame, AClosedInterfaceEndsTheEngineWithZero) {
  EngineProcess engine;
  engine.Start({"sd 2"});
  // Start-up must be over before the output is closed, so that the reply is what fails to be
  // written and not the banner.
  ASSERT_TRUE(engine.ReadUntil("White(1): "));
  engine.CloseOutput();
  engine.Send("e4\n");  // the reply can no longer be written
  EXPECT_EQ(engine.Wait(), 0);
  // Only the first record is compared: White's move must be saved, and nothing is claimed about
  // the reply.
  EXPECT_EQ(engine.ReadFile("game.001").substr(0, 10), "       e4\n");
}

// An xboard game where the engine thinks on the default clock of 30 minutes
// for 60 moves, long enough to be interrupted.
class SlowXboardSearch : public testing::Test {
 protected:
  void SetUp() override {
    engine.Start({"xboard"});
    // The line after the move reaches the search, which answers it with its
    // status line.
    engine.Send("e4\n.\n");
    // From here on a test can rely on a search that is running and reads its input. If the wait
    // fails, the test body is not run.
    ASSERT_TRUE(engine.ReadUntil("stat01: ", 60)) << engine.output();
  }
  EngineProcess engine;
};

TEST_F(SlowXboardSearch, StatusLineAndMoveNow) {
  std::regex status("stat01: \\d+ \\d+ \\d+ \\d+ \\d+\n");
  EXPECT_TRUE(std::regex_search(engine.output(), status)) << engine.output();
  // The status line must not end the search, so no move may have been printed yet.
  EXPECT_EQ(engine.output().find("move "), std::string::npos);
  engine.Send("?\n");
  EXPECT_TRUE(engine.ReadUntil("move ", 60)) << engine.output();
  // The word "move " can arrive before the rest of its line, so the line feed after it is awaited
  // before quitting.
  EXPECT_TRUE(engine.ReadUntil("\n", 5, engine.output().find("move ")));
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_EQ(engine.ReadFile("game.001").substr(0, 10), "       e4\n");
  // Two records of ten bytes, for e4 and the reply; "quit" adds nothing.
  EXPECT_EQ(engine.ReadFile("game.001").size(), 20u);
}

TEST_F(SlowXboardSearch, QuitStopsTheSearchAndTheEngine) {
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(60), 0);
  // The exit alone would not prove that the search was cut short. Thirty minutes for 60 moves is
  // about 30 seconds a move, so a finished search could also fit into the wait; a missing move
  // line rules that out.
  EXPECT_EQ(engine.output().find("move "), std::string::npos);
}

TEST_F(SlowXboardSearch, NoCommandIsReported) {
  engine.Send("frobnicate\n");
  // A word that is no command and no move is reported back by name when it arrives during a
  // search.
  EXPECT_TRUE(engine.ReadUntil("unrecognized/illegal command: frobnicate\n", 60));
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(60), 0);
}

}  // namespace
