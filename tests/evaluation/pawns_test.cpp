// Pawn structure, the pawn hash table, passed pawns and pawn races.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "evaluation/evaluation.h"
#include "support/engine.h"

namespace {

class ScopedTerm {
 public:
  ScopedTerm(int32_t* storage, int32_t value) : storage_(storage), old_(*storage) {
    *storage = value;
  }
  ~ScopedTerm() { *storage_ = old_; }

 private:
  int32_t* storage_;
  int32_t old_;
};

SearchBlock* Block() {
  return shared->block[0];
}

// Sets up the FEN and analyses its pawns into a scratch slot (the shared table
// is left alone); returns the White-view structure score.
int Analyse(const std::string& fen) {
  SetUpFen(fen);
  SearchBlock* block = Block();
  block->all_pawns = block->pos.w_pawn | block->pos.b_pawn;
  block->endgame = block->pos.white_pieces < 15 || block->pos.black_pieces < 15;
  PawnHashEntry scratch;
  return ScorePawnStructure(block, &scratch);
}

// How much the structure score of a FEN moves when one term is set to 0.
int Contribution(const std::string& fen, int32_t* term) {
  int with = Analyse(fen);
  ScopedTerm zero(term, 0);
  return with - Analyse(fen);
}

const PawnHashEntry& Entry() {
  return Block()->pawn_entry;
}

TEST(PawnStructure, NoPawns) {
  EXPECT_EQ(Analyse("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 0);
  EXPECT_EQ(Entry().key, 0u);
  EXPECT_EQ(Entry().score, 0);
  EXPECT_EQ(Entry().open_files, 0xFF);
  EXPECT_EQ(Entry().white_passed_files | Entry().black_passed_files, 0);
  // Every shelter count is the sum of the open-file terms of its three files.
  const int expected[4] = {4 + 5 + 6, 4 + 4 + 4, 4 + 4 + 4, 6 + 5 + 4};  // g, e, d, b
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(Entry().white_shelter[i], expected[i]) << i;
    EXPECT_EQ(Entry().black_shelter[i], expected[i]) << i;
  }
}

TEST(PawnStructure, LoneWhitePawnIsPassedIsolatedOnAnOpenFile) {
  // pawn_pst[c4] 3 + passed_pawn[3] 48 - isolated_pawn[1] 8 - open file 4.
  EXPECT_EQ(Analyse("4k3/8/8/8/2P5/8/8/4K3 w - - 0 1"), 3 + 48 - 8 - 4);
  EXPECT_EQ(Entry().white_passed_files, 0x20);
  EXPECT_EQ(Entry().white_pawn_files, 0x20);
  EXPECT_EQ(Entry().open_files, 0xDF);
  EXPECT_EQ(Entry().black_passed_files, 0);
  // The mirror image scores the same for Black.
  EXPECT_EQ(Analyse("4k3/8/8/2p5/8/8/8/4K3 w - - 0 1"), -(3 + 48 - 8 - 4));
  EXPECT_EQ(Entry().black_passed_files, 0x20);
}

struct TermCase {
  const char* what;
  const char* fen;
  int32_t* term;
  int contribution;  // White view
};

TEST(PawnStructure, TermsTheEdgeCasesName) {
  const TermCase cases[] = {
      {"hidden passer b6 beside c5", "4k3/1p6/1P6/2P5/8/8/8/4K3 w - - 0 1", &hidden_passed_pawn[5],
       40},
      {"hidden passer b6 beside a5", "4k3/1pp5/1P6/P7/8/8/8/4K3 w - - 0 1", &hidden_passed_pawn[5],
       40},
      {"no hidden passer with a black pawn on c6", "4k3/1p6/1Pp5/2P5/8/8/8/4K3 w - - 0 1",
       &hidden_passed_pawn[5], 0},
      {"doubled c-pawns with neighbours", "4k3/8/8/8/8/2P5/1PPP4/4K3 w - - 0 1", &doubled_pawn[2],
       -8},
      {"doubled isolated", "4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", &doubled_isolated_pawn[2], -20},
      {"weak d4, c2 cannot come up past b4", "4k3/8/2p1p3/8/1p1P4/8/2P5/4K3 w - - 0 1",
       &pawn_weak_two, -20},
      {"weak d4, c2 can come up", "4k3/8/2p1p3/8/3P4/8/2P5/4K3 w - - 0 1", &pawn_weak_two, 0},
      {"weak d3 with one extra attacker", "4k3/8/2P5/2p1p3/8/3P4/8/4K3 w - - 0 1", &pawn_weak_two,
       -20},
      {"black d3 in front of white d2", "4k3/8/8/8/8/3p4/3P4/4K3 w - - 0 1",
       &development_blocked_center_pawn, -12},
      {"white e6 in front of black e7", "4k3/4p3/4P3/8/8/8/8/4K3 w - - 0 1",
       &development_blocked_center_pawn, 12},
      {"duo on e4 and f4", "4k3/8/8/8/4PP2/8/8/4K3 w - - 0 1", &pawn_duo, 4},
  };
  for (const TermCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Contribution(c.fen, c.term), c.contribution);
  }
}

TEST(PawnStructure, CandidatePassedPawns) {
  // c4 walks to c5, attacked once by b6 and backed by b4: a candidate.
  Analyse("4k3/8/1p6/8/1PP5/8/8/4K3 w - - 0 1");
  EXPECT_EQ(Entry().white_candidate_files, 0x20);
  EXPECT_EQ(Entry().white_passed_files, 0);
  EXPECT_EQ(Entry().black_candidate_files, 0);
  // Majority rule: a, b, c against a lone black b-pawn.
  Analyse("4k3/8/1p6/8/PPP5/8/8/4K3 w - - 0 1");
  EXPECT_NE(Entry().white_candidate_files & 0x80, 0);
}

TEST(PawnStructure, BishopPairClass) {
  const std::pair<const char*, int> cases[] = {
      {"4k3/pp6/8/8/8/8/PP1P4/4K3 w - - 0 1", 2},  // one pawn on the d- and e-files
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1},
      {"4k3/8/8/3p4/3PP3/8/8/4K3 w - - 0 1", 1},   // blocked d4 level with e4
      {"4k3/8/8/3p4/3P4/4P3/8/4K3 w - - 0 1", 0},  // blocked d4 ahead of e3
      {"4k3/8/8/8/3p4/3P4/8/4K3 w - - 0 1", 1},    // blocked d3, no e-pawn
      {"4k3/8/8/3p4/3P4/8/8/4K3 w - - 0 1", 0},    // blocked d4, no e-pawn
  };
  for (const auto& [fen, expected] : cases) {
    Analyse(fen);
    EXPECT_EQ(Entry().bishop_pair_class, expected) << fen;
  }
}

TEST(PawnStructure, OutsidePasserClass) {
  // White's a-pawn is passed far from Black's only pawn on h7.
  Analyse("4k3/7p/8/8/8/8/P6P/4K3 w - - 0 1");
  EXPECT_EQ(Entry().white_passed_files, 0x80);
  EXPECT_EQ(Entry().outside_passers, 1);
  Analyse("4k3/p6p/8/8/8/8/7P/4K3 w - - 0 1");
  EXPECT_EQ(Entry().outside_passers, 4);
}

struct ShelterCase {
  const char* fen;
  int king_file;
  int white, black;
};

TEST(Shelter, CountsOpenFilesStormAndMovedPawns) {
  const ShelterCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 0, 0},
      // f2 g3 h2, no black pawns: half-open f, g, h (1 + 2 + 2) and g3 (1).
      // Black: no own pawns (3 + 4 + 4), white pawns too far back.
      {"6k1/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", 6, 6, 11},
      // A black pawn on g4 storms White (2) and is a moved shield for Black (2).
      {"6k1/8/8/8/6p1/8/5PPP/6K1 w - - 0 1", 6, 1 + 2 + 2, 3 + 2 + 4},
      // g6 against g7 and h6, the f-file open (4): White has g6 moved (2) and
      // h half-open (4); Black has g6 storming (3), h half-open (2) and h6 (1).
      {"6k1/6p1/6Pp/8/8/8/8/6K1 w - - 0 1", 6, 4 + 2 + 4, 4 + 3 + 2 + 1},
  };
  SearchBlock* block = Block();
  for (const ShelterCase& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUpFen(c.fen);
    EXPECT_EQ(CountWhiteShelterDefects(block, c.king_file), c.white);
    EXPECT_EQ(CountBlackShelterDefects(block, c.king_file), c.black);
  }
}

TEST(Shelter, CountStaysWithinTheMatrixRows) {
  SearchBlock* block = Block();
  SetUpFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  {
    ScopedTerm a(&king_open_file[0], -40), b(&king_open_file[1], -40), c(&king_open_file[2], -40);
    EXPECT_EQ(CountWhiteShelterDefects(block, 1), 0);
    Analyse("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(Entry().white_shelter[3], 0);
  }
  {
    ScopedTerm a(&king_open_file[5], 90);
    EXPECT_EQ(CountBlackShelterDefects(block, 6), 15);
  }
}

// The pawn hash table serves a structure it has seen and is replaced on a miss.
class PawnHash : public testing::Test {
 protected:
  void SetUp() override { ClearPawnHashTable(); }
  void TearDown() override { ClearPawnHashTable(); }
  static void ForgetThreadCopy() { Block()->pawn_entry.key = ~uint64_t(0); }
};

TEST_F(PawnHash, MissAnalysesAndStoresThenHitServesTheSlot) {
  SetUpFen("4k3/pp3ppp/8/8/3P4/8/PP3PPP/4K3 w - - 0 1");
  SearchBlock* block = Block();
  const uint64_t key = block->pos.pawn_hash_key;
  PawnHashEntry* slot = PawnHashSlot(key);
  EXPECT_EQ(slot, pawn_hash_table + (uint32_t(key) & pawn_hash_mask));
  ForgetThreadCopy();
  int score = ProbeAndScorePawnStructure(block);
  EXPECT_EQ(slot->key, key);
  EXPECT_EQ(slot->score, score);
  EXPECT_EQ(std::memcmp(slot, &block->pawn_entry, sizeof(PawnHashEntry)), 0);
  // A hit takes the stored entry as it is: mark it to see it served.
  slot->score = 4321;
  ForgetThreadCopy();
  EXPECT_EQ(ProbeAndScorePawnStructure(block), 4321);
  EXPECT_EQ(block->pawn_entry.score, 4321);
  // Another structure in the same slot replaces it.
  slot->key ^= uint64_t(1) << 40;
  ForgetThreadCopy();
  EXPECT_EQ(ProbeAndScorePawnStructure(block), score);
  EXPECT_EQ(slot->key, key);
}

TEST_F(PawnHash, TornOrStaleSlotIsNotTaken) {
  SetUpFen("4k3/pp3ppp/8/8/3P4/8/PP3PPP/4K3 w - - 0 1");
  SearchBlock* block = Block();
  ForgetThreadCopy();
  const int score = ProbeAndScorePawnStructure(block);
  PawnHashEntry* slot = PawnHashSlot(block->pos.pawn_hash_key);
  // Right key, fields of another structure: a passer on a file with no pawn.
  slot->score = 999;
  slot->white_passed_files = 0x08;
  ForgetThreadCopy();
  EXPECT_EQ(ProbeAndScorePawnStructure(block), score);
  EXPECT_EQ(block->pawn_entry.white_passed_files, 0x10);
  slot->score = 999;
  slot->black_pawn_files = 0xFF;
  ForgetThreadCopy();
  EXPECT_EQ(ProbeAndScorePawnStructure(block), score);
}

TEST_F(PawnHash, ClearedSlotIsTakenForAStructureWithoutPawns) {
  SetUpFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  SearchBlock* block = Block();
  ForgetThreadCopy();
  EXPECT_EQ(ProbeAndScorePawnStructure(block), 0);
  // Taken from the cleared slot: every file set empty, open_files 0.
  EXPECT_EQ(block->pawn_entry.key, 0u);
  EXPECT_EQ(block->pawn_entry.open_files, 0);
}

TEST(PawnHashTable, AllocationRoundsToAPowerOfTwoAndClears) {
  ASSERT_EQ(AllocatePawnHashTable(1000), 1);
  EXPECT_EQ(pawn_hash_entries, 512u);
  EXPECT_EQ(pawn_hash_mask, 511u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pawn_hash_table) % 16, 0u);
  bool empty = true;
  for (uint32_t i = 0; i < pawn_hash_entries; i++)
    empty = empty && pawn_hash_table[i].key == 0 && pawn_hash_table[i].score == 0;
  EXPECT_TRUE(empty);
  ASSERT_EQ(AllocatePawnHashTable(32768), 1);
  EXPECT_EQ(pawn_hash_mask, 32767u);
}

// Passed pawns with the pieces: the structure entry first, then the term.
int PassedScore(const std::string& fen) {
  Analyse(fen);
  return ScorePassedPawns(Block());
}

TEST(PassedPawns, EdgeCases) {
  // A white knight blockades the black pawn on d2.
  EXPECT_EQ(PassedScore("4k3/8/8/8/8/8/3p4/3NK3 w - - 0 1"), blockading_passed_pawn[6]);
  // Connected passers b5 and c6: the less advanced sets the bonus.
  EXPECT_EQ(PassedScore("4k3/8/2P5/1P6/8/8/8/4K3 w - - 0 1"), connected_passed_pawn[4]);
  // Three connected on a, b, c count the pairs b-c and a-b.
  EXPECT_EQ(PassedScore("4k3/8/8/PPP5/8/8/8/4K3 w - - 0 1"), 2 * connected_passed_pawn[4]);
  // The white king beside its passer on the same rank, in the endgame.
  EXPECT_EQ(PassedScore("7k/8/8/8/3PK3/8/8/8 w - - 0 1"), supported_passed_pawn[3]);
  // A rook beside the passer on the seventh rank.
  EXPECT_EQ(PassedScore("7k/R2P4/8/8/8/8/8/K7 w - - 0 1"), supported_passed_pawn[6]);
  // An outside passer against bare kings: outside_passed_pawn[0].
  EXPECT_EQ(PassedScore("4k3/7p/8/8/8/8/P6P/4K3 w - - 0 1"), outside_passed_pawn[0]);
  // Split passers a and h against a side without pieces: 6 files apart.
  EXPECT_EQ(PassedScore("4k3/8/8/8/P6P/8/8/4K3 w - - 0 1"), split_passed_pawn * 5);
}

struct RaceCase {
  const char* what;
  const char* fen;
  int expected;
};

TEST(PawnRaces, EdgeCases) {
  const RaceCase cases[] = {
      {"a4 runs, white to move", "8/8/8/8/P7/8/8/k5K1 w - - 0 1", 535},
      {"a4 runs, black to move", "8/8/8/8/P7/8/8/k5K1 b - - 0 1", 535},
      {"king in the square", "3k4/8/8/8/P7/8/8/6K1 w - - 0 1", 0},
      {"black queens first, white to move", "8/1K6/8/8/P6p/8/3k4/8 w - - 0 1", -545},
      {"black queens first, black to move", "8/1K6/8/8/P6p/8/3k4/8 b - - 0 1", -555},
      {"white first but the long diagonal is shut", "8/1K6/8/P7/7p/8/3k4/8 w - - 0 1", 0},
      {"king in front, white to move", "8/6k1/8/3K4/3P4/8/8/8 w - - 0 1", 525},
      {"king in front, black to move", "8/6k1/8/3K4/3P4/8/8/8 b - - 0 1", 0},
      {"king in front, even distances, white to move", "8/5k2/8/3K4/3P4/8/8/8 w - - 0 1", 525},
      {"king in front, even distances, black to move", "8/5k2/8/3K4/3P4/8/8/8 b - - 0 1", 525},
      {"own king on the path", "8/8/8/3K4/3P4/8/8/6k1 b - - 0 1", 525},
      {"second rank counts one less", "7k/8/8/8/8/8/P7/7K w - - 0 1", 525},
      {"third rank", "7k/8/8/8/8/P7/8/7K w - - 0 1", 525},
      {"two distant passers, white to move", "K7/8/1P1k2P1/8/8/8/8/8 w - - 0 1", 555},
      {"two distant passers, black to move", "K7/8/1P1k2P1/8/8/8/8/8 b - - 0 1", 555},
      {"black's free pawn beats the pair", "K7/8/1P1k2P1/8/4p3/8/8/8 b - - 0 1", -545},
      {"a-pawn with the king on b7", "8/1K6/8/8/P7/8/8/7k w - - 0 1", 525},
      {"black king in front, black to move", "8/8/8/3p4/3k4/8/6K1/8 b - - 0 1", -525},
      {"black king in front, white to move", "8/8/8/3p4/3k4/8/6K1/8 w - - 0 1", 0},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    int side = SetUpFen(c.fen);
    Analyse(c.fen);
    EXPECT_EQ(ScorePawnRaces(Block(), side), c.expected);
  }
}

// A thread's copy whose key was reset (or any stale entry) can name passed
// files without pawns; the terms must look only at pawns on the board.
TEST(PassedPawns, FileSetsNamingAbsentPawnsAreIgnored) {
  const char* fens[] = {
      "8/8/8/8/P7/8/8/k5K1 w - - 0 1",
      "8/1K6/8/8/P6p/8/3k4/8 b - - 0 1",
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
      "7k/R2P4/8/8/8/8/8/K7 w - - 0 1",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    int side = SetUpFen(fen);
    Analyse(fen);
    SearchBlock* block = Block();
    const int passed = ScorePassedPawns(block), races = ScorePawnRaces(block, side);
    block->pawn_entry.white_passed_files = 0xFF;
    block->pawn_entry.black_passed_files = 0xFF;
    block->pawn_entry.white_candidate_files = 0xFF;
    block->pawn_entry.black_candidate_files = 0xFF;
    EXPECT_EQ(ScorePassedPawns(block), passed);
    EXPECT_EQ(ScorePawnRaces(block, side), races);
  }
}

}  // namespace
