// The "egtb", "tbpath" and "cache" rows with their messages, and the table
// line that "egtb" and "setboard" print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/game.h"
#include "driver/command_output.h"
#include "generated_tables.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "tablebases/settings.h"
#include "tools/pack.h"

namespace {

// Plain kqk and krk files, written once per test program (and removed at its
// end).
const ScratchDirectory& PawnlessTables() {
  static ScratchDirectory dir("commands");
  static bool written = [] {
    GenerateTables(dir.path, {"kqk", "krk"});
    return true;
  }();
  (void)written;
  return dir;
}

// Takes the cache memory away as "cache" does: the cache lets go of it first.
void ForgetCacheMemory() {
  SizeBlockCache(nullptr, 0);
  std::free(cache_memory);
  cache_memory = nullptr;
}

class TablebaseCommands : public testing::Test {
 protected:
  void SetUp() override {
    modes.xboard_mode = 0;
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    std::strcpy(saved_path, tablebase_path);
    tablebases_enabled = 0;
    tablebase_piece_limit = 0;
  }
  void TearDown() override {
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    std::strcpy(tablebase_path, saved_path);
    RegisterTablebases(nullptr);
    tablebases_enabled = 0;
    tablebase_piece_limit = 0;
  }
  // Enables the tables of the directory through "tbpath".
  void UseTables(const std::string& directory, int men = 3) {
    // (The memory line follows once compressed files were registered in this program.)
    ASSERT_EQ(Output("tbpath " + directory)
                  .rfind(std::to_string(men) + " piece tablebase files found\n", 0),
              0u);
    ASSERT_EQ(tablebases_enabled, 1);
  }
  char saved_path[128];
};

TEST_F(TablebaseCommands, TheFirstEgtbRegistersAndGivesTheCacheItsMemory) {
  std::strcpy(tablebase_path, PawnlessTables().path.c_str());
  ForgetCacheMemory();
  cache_size = 1048576;
  EXPECT_EQ(Output("egtb"), "EGTB access enabled\nusing tbpath=" + PawnlessTables().path +
                                "\n3 piece tablebase files found\n");
  EXPECT_EQ(tablebases_enabled, 1);
  EXPECT_EQ(tablebase_piece_limit, 3);
  EXPECT_NE(cache_memory, nullptr);
  EXPECT_EQ(BlockCacheSlots(), 126);
  // Once enabled, a number sets the limit (at most 5).
  EXPECT_EQ(Output("egtb 7"), "");
  EXPECT_EQ(tablebase_piece_limit, 5);
  EXPECT_EQ(Output("egtb 3"), "");
  EXPECT_EQ(tablebase_piece_limit, 3);
}

TEST_F(TablebaseCommands, MemoryFailuresFallBackToTheDefaultCache) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the program on a size it cannot give";
#endif
  // "egtb" finds no cache memory and cannot have the size asked for.
  std::strcpy(tablebase_path, PawnlessTables().path.c_str());
  ForgetCacheMemory();
  cache_size = size_t{1} << 62;
  std::string text = Output("egtb");
  EXPECT_NE(text.find("3 piece tablebase files found\nERROR  EGTB cache malloc failed\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(cache_size, 1048576u);
  EXPECT_NE(cache_memory, nullptr);
  EXPECT_EQ(tablebases_enabled, 1);
  // "cache" sizes the cache at once.
  EXPECT_EQ(Output("cache 100K"), "EGTB cache memory =  100K bytes.\n");
  EXPECT_EQ(BlockCacheSlots(), 12);
  Output("cache 1M");
}

TEST_F(TablebaseCommands, TbpathRegistersAgainAndPrintsTheMemoryLine) {
  ScratchDirectory dir("packed");
  for (int side = 0; side < 2; side++) {
    std::vector<uint8_t> file;
    tbpack::Stats stats;
    std::string error;
    ASSERT_TRUE(tbpack::Pack(std::vector<uint8_t>(tablebase_catalogue[1].entries[side], 0), {},
                             &file, &stats, &error));
    WriteBytes(dir.File(side ? "kpk.nbb.emd" : "kpk.nbw.emd"), file);
  }
  // Two decoders of 10 and 11 blocks and two decode contexts: 57,822 bytes.
  EXPECT_EQ(Output("tbpath " + dir.path),
            "3 piece tablebase files found\n"
            "57kb of RAM used for TB indices and decompression tables\n");
  EXPECT_EQ(tablebase_piece_limit, 3);
  // Two directories in parentheses: both are searched.
  EXPECT_EQ(Output("tbpath (" + dir.path + "," + PawnlessTables().path + ")"),
            "3 piece tablebase files found\n"
            "57kb of RAM used for TB indices and decompression tables\n");
  EXPECT_EQ(std::string(tablebase_path), dir.path + "," + PawnlessTables().path);
  // A list that finds nothing leaves the limit at 0; the kilobyte line stays
  // for the decode contexts once compressed files were seen.
  EXPECT_EQ(Output("tbpath /nonexistent"),
            "0 piece tablebase files found\n"
            "17kb of RAM used for TB indices and decompression tables\n");
  EXPECT_EQ(tablebase_piece_limit, 0);
}

TEST_F(TablebaseCommands, AnOverLongListIsRefused) {
  std::strcpy(tablebase_path, "/kept");
  std::string refused = "ERROR, tbpath is longer than 127 characters, ignored\n";
  EXPECT_EQ(Output("tbpath /" + std::string(127, 'x')), refused);
  EXPECT_EQ(Output("tbpath (/" + std::string(127, 'x') + ")"), refused);
  EXPECT_STREQ(tablebase_path, "/kept");
  EXPECT_EQ(
      Output("tbpath (/" + std::string(126, 'y') + ")").rfind("0 piece tablebase files found\n", 0),
      0u);
  EXPECT_EQ(std::string(tablebase_path), "/" + std::string(126, 'y'));
}

TEST_F(TablebaseCommands, TheRowsAreBusyWhileTheEngineThinksOrPonders) {
  UseTables(PawnlessTables().path);
  std::strcpy(tablebase_path, "/kept");
  for (int pondering = 0; pondering < 2; pondering++) {
    shared->thinking = !pondering;
    shared->pondering = pondering;
    for (const char* line : {"tbpath /elsewhere", "egtb", "egtb 3", "cache 2M"}) {
      CapturedRun run = RunCaptured(line);
      EXPECT_EQ(run.result, kCommandBusy) << line;
      EXPECT_EQ(run.text, "") << line;
    }
    EXPECT_STREQ(tablebase_path, "/kept");
    EXPECT_EQ(tablebase_piece_limit, 3);
    EXPECT_EQ(cache_size, 1048576u);
    EXPECT_EQ(BlockCacheSlots(), 126);
  }
}

// ---------------------------------------------------------------------------
// The table line.

std::string LineOf(const std::string& fen) {
  return Output("setboard " + fen);
}

TEST_F(TablebaseCommands, TheLineOfAWonPositionEndsInMate) {
  UseTables(PawnlessTables().path);
  Position before;
  std::string line = LineOf("8/8/8/4k3/8/8/8/KQ6 w - - 0 1");
  before = shared->block[0]->pos;
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.rfind("1. ", 0), 0u) << line;
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "#\n") << line;
  // "egtb" prints the same line and leaves the position as it was.
  EXPECT_EQ(Output("egtb"), line);
  EXPECT_EQ(std::memcmp(&before, &shared->block[0]->pos, sizeof before), 0);
  // Nine moves in all: the table's value of the position.
  EXPECT_NE(line.find(" 9. "), std::string::npos) << line;
  EXPECT_EQ(line.find(" 10. "), std::string::npos) << line;
}

TEST_F(TablebaseCommands, ALongLineIsCutAtBlanks) {
  ScratchDirectory dir("kpk");
  GenerateTables(dir.path, {"kpk", "kqk", "krk"});
  UseTables(dir.path, 3);
  std::string text = LineOf("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  // The line promotes and goes on in kqk; "egtb" walks it again and leaves
  // the position, its keys and its ply state as they were.
  const Position before = shared->block[0]->pos;
  const PlyState state = shared->block[0]->ply_state[0];
  EXPECT_NE(text.find("=Q"), std::string::npos) << text;
  EXPECT_EQ(Output("egtb"), text);
  EXPECT_EQ(std::memcmp(&before, &shared->block[0]->pos, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&state, &shared->block[0]->ply_state[0], sizeof state), 0);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 3u) << text;
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    EXPECT_GE(lines[i].size(), 64u) << lines[i];
    EXPECT_LT(lines[i].size(), 80u) << lines[i];
    EXPECT_NE(lines[i].back(), ' ');
  }
  EXPECT_NE(text.find(" 22. "), std::string::npos) << text;  // the table's 22 moves
  EXPECT_EQ(text.find(" 23. "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "#\n");
}

TEST_F(TablebaseCommands, MarksAndMoveNumbers) {
  UseTables(PawnlessTables().path);
  // Black's only move has no mark; the mate has none either.
  EXPECT_EQ(LineOf("7k/5K2/8/8/8/8/8/R7 b - - 0 1"), "1. ... Kh7 2. Rh1#\n");
  // Without move numbers the text begins with a blank.
  Output("display nomovenum");
  EXPECT_EQ(LineOf("7k/5K2/8/8/8/8/8/R7 b - - 0 1"), " Kh7 Rh1#\n");
  Output("display movenum");
  // Taking the rook leaves the kings alone: a draw without a probe, and the
  // only move that does not lose. After it every move is a draw alike (no
  // mark), and the line ends once a position repeats.
  std::string line = LineOf("8/8/8/8/8/8/k7/1R4K1 b - - 0 1");
  EXPECT_EQ(line.rfind("1. ... Kxb1! ", 0), 0u) << line;
  EXPECT_EQ(line.find('!', 12), std::string::npos) << line;
  EXPECT_EQ(line.find('#'), std::string::npos) << line;
  EXPECT_LT(line.size(), 400u) << line;
}

TEST_F(TablebaseCommands, CastlingRightsSuppressTheLine) {
  UseTables(PawnlessTables().path);
  EXPECT_EQ(LineOf("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), "");
  EXPECT_EQ(Output("egtb"), "");
  EXPECT_NE(LineOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), "");
  // No table for the material: nothing either.
  EXPECT_EQ(LineOf("4k3/8/8/8/8/8/8/RR2K3 w - - 0 1"), "");
}

// ---------------------------------------------------------------------------
// The root move list at a table position.

// The legal root moves of the game position, each with the table's score of
// the position it leads to (from the opponent's view; 0x7fffffff when the
// probe misses).
std::vector<std::pair<Move, int>> RootMovesWithTableScores(int wtm) {
  SearchBlock* root = shared->block[0];
  root->ply_state[1] = root->ply_state[0];
  Move moves[256];
  Move* end = GenerateCaptureMoves(root, 1, wtm, moves);
  end = GenerateQuietMoves(root, 1, wtm, end);
  std::vector<std::pair<Move, int>> legal;
  for (Move* m = moves; m < end; m++) {
    ApplyMove(root, 1, *m, wtm);
    if (!IsSquareAttacked(root, wtm ? root->pos.white_king : root->pos.black_king, !wtm)) {
      int score = 0x7fffffff;
      ProbeEndgameTablebase(root, 2, !wtm, &score);
      legal.push_back({*m, score});
    }
    RetractMove(root, 1, *m, wtm);
  }
  return legal;
}

std::vector<Move> KeptRootMoves() {
  std::vector<Move> kept;
  for (int i = 0; i < shared->root_move_count; i++) kept.push_back(shared->root_moves[i].move);
  std::sort(kept.begin(), kept.end());
  return kept;
}

TEST_F(TablebaseCommands, TheRootListKeepsTheFastestWinsAndMarksADrawnEnding) {
  ScratchDirectory dir("root");
  GenerateTables(dir.path, {"kpk", "kqk", "krk"});
  UseTables(dir.path);
  const int saved_draw[2] = {shared->draw_value[0], shared->draw_value[1]};
  const int saved_swindle = swindle_mode;
  shared->draw_value[0] = -1;
  shared->draw_value[1] = 1;
  SearchBlock* root = shared->block[0];

  // Won (mate in 9): exactly the moves after which the opponent is mated in
  // 8 stay; the slower wins are dropped.
  LineOf("8/8/8/4k3/8/8/8/KQ6 w - - 0 1");
  auto legal = RootMovesWithTableScores(1);
  int value = 0;
  ASSERT_EQ(ProbeEndgameTablebase(root, 1, 1, &value), 1);
  EXPECT_EQ(value, kMateScore - 2 * 9);
  std::vector<Move> fastest;
  for (auto [move, score] : legal)
    if (score == -value - 2) fastest.push_back(move);
  std::sort(fastest.begin(), fastest.end());
  ASSERT_FALSE(fastest.empty());
  ASSERT_LT(fastest.size(), legal.size());
  PrepareRootMoves(1);
  EXPECT_EQ(KeptRootMoves(), fastest);
  EXPECT_EQ(root_is_tablebase_draw, 0);
  EXPECT_EQ(tablebase_root_unconfirmed, 0);

  // Drawn, White a pawn up and to move: with swindling the root is a table
  // draw and every move keeps the draw; without, it is not marked. Black,
  // with less material, is never marked.
  for (int swindle = 0; swindle < 2; swindle++) {
    swindle_mode = swindle;
    LineOf("k7/8/8/P7/8/8/8/K7 w - - 0 1");
    ASSERT_EQ(ProbeEndgameTablebase(root, 1, 1, &value), 1);
    ASSERT_EQ(value, shared->draw_value[1]);
    PrepareRootMoves(1);
    EXPECT_EQ(root_is_tablebase_draw, swindle);
    EXPECT_EQ(shared->root_move_count, static_cast<int>(RootMovesWithTableScores(1).size()));
    for (auto [move, score] : RootMovesWithTableScores(1)) EXPECT_EQ(score, shared->draw_value[0]);
    LineOf("k7/8/8/P7/8/8/K7/8 b - - 0 1");
    PrepareRootMoves(0);
    EXPECT_EQ(root_is_tablebase_draw, 0);
  }

  swindle_mode = saved_swindle;
  shared->draw_value[0] = saved_draw[0];
  shared->draw_value[1] = saved_draw[1];
}

}  // namespace
