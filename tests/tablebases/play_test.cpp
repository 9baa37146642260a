// Tables in play: the engine, given generated tables with "tbpath", announces
// the exact mate of won endings and plays a won pawn ending to mate against a
// second engine process that defends with the same tables.
#include <gtest/gtest.h>

#include "driver/process.h"
#include "generated_tables.h"

namespace {

// The solver's value of a position of a material, men in the material's order.
tbsolve::Outcome SolverValue(const std::string& name, std::vector<int> squares, int stm) {
  tbsolve::Position p;
  for (size_t i = 0; i < squares.size(); i++) p.square[i] = squares[i];
  p.stm = stm;
  p.en_passant = -1;
  return TestSolver().Solve(name).Value(p);
}

struct MateCase {
  const char* fen;
  const char* table;
  std::vector<int> squares;  // the solver's order: White's king and men, Black's king
};

void ExpectAnnouncedMates(const std::vector<MateCase>& cases) {
  ScratchDirectory dir("play");
  for (const MateCase& c : cases) GenerateTables(dir.path, {c.table});
  for (const MateCase& c : cases) {
    SCOPED_TRACE(c.fen);
    tbsolve::Outcome o = SolverValue(c.table, c.squares, tbsolve::kWhite);
    ASSERT_EQ(o.type, tbsolve::Outcome::kWin);
    EngineProcess engine;
    engine.Start();
    engine.Send("tbpath " + dir.path + "\nsetboard " + c.fen + "\nsd 3\ngo\n");
    std::string announcement = "mate in " + std::to_string(o.moves) + " moves.";
    EXPECT_TRUE(engine.ReadUntil(announcement, 30)) << engine.output();
    engine.Send("quit\n");
    EXPECT_EQ(engine.Wait(), 0);
  }
}

TEST(TablesInPlay, TheSearchAnnouncesTheExactMate) {
  ExpectAnnouncedMates({{"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", "kqk", {0, 1, 36}},
                        {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "krk", {4, 0, 35}}});
}

TEST(TablesInPlay, TheSearchAnnouncesTheExactMateOfBishopAndKnightSlow) {
  ExpectAnnouncedMates({{"8/8/8/4k3/8/8/8/KBN5 w - - 0 1", "kbnk", {0, 1, 2, 36}}});
}

// The text of the next "move ..." line after `from`; empty when none comes.
std::string NextMove(EngineProcess& engine, size_t* from) {
  if (!engine.ReadUntil("move ", 60, *from)) return "";
  size_t at = engine.output().find("move ", *from);
  if (!engine.ReadUntil("\n", 10, at)) return "";
  size_t end = engine.output().find('\n', at);
  *from = end + 1;
  return engine.output().substr(at + 5, end - at - 5);
}

TEST(TablesInPlay, AWonPawnEndingIsPlayedToMateAgainstASecondEngine) {
  ScratchDirectory dir("pawn");
  GenerateTables(dir.path, {"kpk", "kqk", "krk", "kbk", "knk"});
  // King and pawn e1, e2 against king e8, White to move: a win.
  const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  tbsolve::Outcome o = SolverValue("kpk", {4, 12, 60}, tbsolve::kWhite);
  ASSERT_EQ(o.type, tbsolve::Outcome::kWin);
  EngineProcess white, black;
  std::string setup = std::string("xboard\nprotover 2\neasy\ntbpath ") + dir.path +
                      "\nnew\nforce\nsetboard " + fen + "\nsd 6\n";
  white.Start();
  black.Start();
  white.Send(setup + "go\n");
  black.Send(setup);
  size_t white_from = 0, black_from = 0;
  int white_moves = 0;
  bool mated = false;
  for (int ply = 0; ply < 2 * (o.moves + 10) && !mated; ply++) {
    EngineProcess& mover = ply % 2 == 0 ? white : black;
    EngineProcess& other = ply % 2 == 0 ? black : white;
    size_t& from = ply % 2 == 0 ? white_from : black_from;
    std::string move = NextMove(mover, &from);
    ASSERT_FALSE(move.empty()) << "ply " << ply << "\n" << mover.output();
    if (ply % 2 == 0) white_moves++;
    // Black starts in force mode: it gets White's first move, then "go".
    other.Send(move + (ply == 0 ? "\ngo\n" : "\n"));
    mated = white.output().find("1-0 {White mates}") != std::string::npos;
    if (!mated && ply % 2 == 0) {
      // The mating move's result line follows the move itself.
      white.ReadUntil("1-0 {White mates}", 0.1, from);
      mated = white.output().find("1-0 {White mates}") != std::string::npos;
    }
  }
  EXPECT_TRUE(mated) << white.output();
  // Both sides play from the tables: the mate comes in the table's moves.
  EXPECT_EQ(white_moves, o.moves) << white.output();
  white.Send("quit\n");
  black.Send("quit\n");
  EXPECT_EQ(white.Wait(), 0);
  EXPECT_EQ(black.Wait(), 0);
}

}  // namespace
