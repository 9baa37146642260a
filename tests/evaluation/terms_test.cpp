// The table of named evaluation terms and the tables derived from it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "evaluation/evaluation.h"
#include "support/engine.h"

namespace {

// Sets a term for the life of the object and puts the old value back.
class ScopedTerm {
 public:
  // Saves the old value before the body overwrites it, since members are initialised first. The
  // storage must outlive the object.
  ScopedTerm(int32_t* storage, int32_t value) : storage_(storage), old_(*storage) {
    *storage = value;
  }
  // Restores only this one element. Tables already computed from it keep the changed values until
  // MirrorPieceSquareTables or BuildInterpolationTable runs again.
  ~ScopedTerm() { *storage_ = old_; }

 private:
  int32_t* storage_;
  int32_t old_;
};

// Maps a1 to 0 and h8 to 63, rank by rank: "e4" gives 3 * 8 + 4 = 28.
int Square(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

// Strips the trailing spaces that pad a term name to its fixed width of 32, so the cases can hold
// plain names.
std::string Trimmed(const char* name) {
  std::string s(name);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct RowCase {
  int row;
  const char* name;  // without the padding
  // 0 stands for a single value, a positive number for the element count of an array, and -64 for
  // a table with one entry per square.
  int size;
  int index;  // element checked
  int value;
};

// Spot checks of the initial values. Two-dimensional terms are read as flat arrays in row order,
// so rook open file [1][3] is element 1 * 8 + 3 = 11. The values must be untouched when this runs,
// which is why other tests change terms only through ScopedTerm.
TEST(TermTable, RowsHoldTheirNamesSizesAndInitialValues) {
  const RowCase cases[] = {
      {1, "pawn value", 0, 0, 100},
      {2, "knight value", 0, 0, 300},
      {5, "queen value", 0, 0, 900},
      {6, "bad trade bonus/penalty", 0, 0, 150},
      {21, "center pawn blocked", 0, 0, 2},
      {27, "pawn can promote", 0, 0, 525},
      {30, "pawn piece/square table", -64, Square("d2"), -10},
      {30, "pawn piece/square table", -64, Square("e6"), 30},
      {31, "connected passed pawn [rank]", 8, 6, 200},
      {33, "passed pawn [rank]", 8, 3, 48},
      {35, "isolated pawn [n]", 9, 8, 80},
      {40, "outside passed pawn [matrl]", 128, 0, 160},
      {40, "outside passed pawn [matrl]", 128, 19, 10},
      {40, "outside passed pawn [matrl]", 128, 20, 0},
      {40, "outside passed pawn [matrl]", 128, 127, 0},
      {51, "king tropism [distance]", 8, 1, 3},
      {52, "knight piece/square table", -64, Square("a1"), -60},
      {52, "knight piece/square table", -64, Square("b7"), -24},
      {53, "outpost [square]", -64, Square("e5"), 24},
      {53, "outpost [square]", -64, Square("b4"), 5},
      {64, "bishop pair", 3, 2, 60},
      {66, "bishop piece/square table", -64, Square("c3"), 8},
      {76, "rook open file [9][8]", 72, 1 * 8 + 3, 40},
      {76, "rook open file [9][8]", 72, 2 * 8 + 0, 13},
      {76, "rook open file [9][8]", 72, 8 * 8 + 7, 10},
      {79, "king file tropism [distance]", 8, 0, 3},
      {80, "rook piece/square table", -64, Square("d8"), 2},
      {95, "queen piece/square table", -64, Square("a1"), -20},
      {96, "queen pawn safety scale vector", 16, 15, 10},
      {102, "king safety trojan horse threat", 0, 0, 600},
      {103, "king piece/square normal", -64, Square("c6"), 60},
      {104, "king piece/square kside pawns", -64, Square("h6"), 40},
      {105, "king piece/square qside pawns", -64, Square("h1"), -60},
      {106, "king safe open file [file]", 8, 0, 6},
      {107, "king safe half-open file [file]", 8, 2, 3},
      {108, "king safety pawn-shield vector", 16, 15, 200},
      {109, "king safety tropism vector", 16, 8, 67},
      {121, "development thematic", 0, 0, 12},
      {125, "development not castled", 0, 0, 20},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.row);
    const PersonalityTerm& term = personality_terms[c.row];
    // An assertion that stops the test, because the value is read through this pointer below.
    ASSERT_NE(term.value, nullptr);
    EXPECT_EQ(std::strlen(term.name), 32u);
    EXPECT_EQ(Trimmed(term.name), c.name);
    EXPECT_EQ(term.size, c.size);
    // Single values have index 0, so the same subscript works for them and for arrays.
    EXPECT_EQ(term.value[c.index], c.value);
  }
}

// Compares addresses, not contents: writing through a row must change the very variable that the
// evaluation reads.
TEST(TermTable, RowsPointAtTheNamedStorage) {
  EXPECT_EQ(personality_terms[1].value, &pawn_value);
  EXPECT_EQ(personality_terms[30].value, pawn_pst);
  EXPECT_EQ(personality_terms[76].value, &rook_open_file[0][0]);
  EXPECT_EQ(personality_terms[109].value, king_tropism_vector);
  EXPECT_EQ(personality_terms[123].value, &development_blocked_center_pawn);
  // The stated sizes are the extents of the storage behind them.
  EXPECT_EQ(size_t(personality_terms[40].size), std::size(outside_passed_pawn));
  EXPECT_EQ(size_t(personality_terms[76].size), sizeof(rook_open_file) / sizeof(int32_t));
  EXPECT_EQ(size_t(personality_terms[64].size), std::size(bishop_pair));
  EXPECT_EQ(size_t(personality_terms[38].size), std::size(doubled_isolated_pawn));
  EXPECT_EQ(size_t(personality_terms[108].size), std::size(king_shield_vector));
  // Square tables state their size negatively, so the sign is turned before comparing with the
  // extent.
  EXPECT_EQ(size_t(-personality_terms[53].size), std::size(knight_outpost));
  EXPECT_EQ(PieceValue(kPawn), 100);
  EXPECT_EQ(PieceValue(kBishop), 300);
  EXPECT_EQ(PieceValue(kKing), 0);
}

// A header fills the same 32 characters as a term, but with dashes: "raw piece values" has 16
// letters and spaces and is followed by 16 dashes. The null value pointer is what tells it from a
// term.
TEST(TermTable, GroupHeadersAreDashPaddedAndHaveNoValue) {
  const std::vector<std::pair<int, const char*>> headers = {
      {0, "raw piece values"}, {20, "pawn evaluation"},     {50, "knight scoring"},
      {60, "bishop scoring"},  {70, "rook scoring"},        {90, "queen scoring"},
      {100, "king scoring"},   {120, "development scoring"}};
  for (const auto& [row, title] : headers) {
    SCOPED_TRACE(row);
    const PersonalityTerm& term = personality_terms[row];
    std::string expected = std::string(title) + std::string(32 - std::strlen(title), '-');
    EXPECT_EQ(std::string(term.name), expected);
    EXPECT_EQ(term.value, nullptr);
  }
}

// Walks the whole table. A row with a value counts as a term, a row with neither value nor name
// must have size 0, and a header, which has a name but no value, passes through uncounted.
TEST(TermTable, SixtySixTermsAndEveryOtherRowEmpty) {
  int terms = 0;
  for (int row = 0; row < kPersonalityTerms; row++) {
    const PersonalityTerm& term = personality_terms[row];
    if (term.value != nullptr) {
      terms++;
      EXPECT_EQ(std::strlen(term.name), 32u) << row;
      // Rules out every negative size except -64.
      EXPECT_TRUE(term.size == 0 || term.size == -64 || term.size > 0) << row;
    } else if (term.name[0] == '\0') {
      EXPECT_EQ(term.size, 0) << row;
    }
    // The last group ends at row 125, so no name, not even a header, may follow.
    if (row >= 126) {
      EXPECT_EQ(term.name[0], '\0') << row;
    }
  }
  EXPECT_EQ(terms, 66);
  // The sizes the commands rely on: one value, arrays and 64-square tables.
  EXPECT_EQ(personality_terms[4].size, 0);
  EXPECT_EQ(personality_terms[37].size, 9);
  EXPECT_EQ(personality_terms[97].size, 16);
  EXPECT_EQ(personality_terms[95].size, -64);
}

// Exclusive or with 56 flips the three rank bits and leaves the file alone: d7 is 51, and 51 ^ 56
// = 11, which is d2. Black's d7 therefore holds White's d2 value of -10.
TEST(DerivedTables, BlackTablesAreTheWhiteOnesMirroredByRank) {
  MirrorPieceSquareTables();
  for (int s = 0; s < 64; s++) {
    EXPECT_EQ(black_pawn_pst[s], pawn_pst[s ^ 56]) << s;
    EXPECT_EQ(black_knight_outpost[s], knight_outpost[s ^ 56]) << s;
    EXPECT_EQ(black_king_pst_normal[s], king_pst_normal[s ^ 56]) << s;
    EXPECT_EQ(black_king_pst_kside[s], king_pst_kside[s ^ 56]) << s;
    EXPECT_EQ(black_king_pst_qside[s], king_pst_qside[s ^ 56]) << s;
  }
  EXPECT_EQ(black_pawn_pst[Square("d7")], -10);
  EXPECT_EQ(black_knight_outpost[Square("d4")], 24);
}

TEST(DerivedTables, ChangingTheWhitePawnTableAtE4ChangesBlackE5) {
  {
    // The inner block ends this object's life before the second mirroring, so the last check sees
    // tables rebuilt from the restored value.
    ScopedTerm changed(&pawn_pst[Square("e4")], 77);
    MirrorPieceSquareTables();
    EXPECT_EQ(black_pawn_pst[Square("e5")], 77);
    // White's e5 was not changed, so black's e4 must still match it.
    EXPECT_EQ(black_pawn_pst[Square("e4")], pawn_pst[Square("e5")]);
  }
  // The white table is already restored here, but black's e5 holds 77 until this call.
  MirrorPieceSquareTables();
  EXPECT_EQ(black_pawn_pst[Square("e5")], 13);
}

// MirrorPieceSquareTables also builds the king safety matrix. Its first index follows the shield
// vector and its second the tropism vector, so column 0 and row 0 are plain copies of the two.
TEST(DerivedTables, KingSafetyMatrixFromTheInitialVectors) {
  MirrorPieceSquareTables();
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(king_safety_matrix[0][i], king_tropism_vector[i]) << i;
    EXPECT_EQ(king_safety_matrix[i][0], king_shield_vector[i]) << i;
  }
  // From an index sum of 15 on the matrix is flat at 200, for example at [7][8] and [15][15].
  for (int j = 0; j < 16; j++)
    for (int a = 0; a < 16; a++)
      if (j + a >= 15) {
        EXPECT_EQ(king_safety_matrix[j][a], 200) << j << "," << a;
      }
  // Stops at [7][7], whose index sum of 14 is the last one below the flat part.
  const int diagonal[] = {0, 10, 26, 56, 87, 110, 154, 185};
  for (int i = 0; i < 8; i++) EXPECT_EQ(king_safety_matrix[i][i], diagonal[i]) << i;
}

TEST(DerivedTables, KingSafetyMatrixFollowsRows108And109) {
  {
    std::vector<ScopedTerm> zeroed;
    // Room for 16 x 2 objects up front. If the vector grew, it would copy the elements and destroy
    // the originals, and their destructors would put the old values back too early.
    zeroed.reserve(32);
    for (int i = 0; i < 16; i++) {
      zeroed.emplace_back(&king_shield_vector[i], 0);
      zeroed.emplace_back(&king_tropism_vector[i], 0);
    }
    BuildInterpolationTable();
    // The flat corner must become 0 too, which shows that its usual 200 comes from the vectors and
    // is not a constant.
    for (int j = 0; j < 16; j++)
      for (int a = 0; a < 16; a++) EXPECT_EQ(king_safety_matrix[j][a], 0);
  }
  {
    // Written through the row's pointer, so this also shows that editing row 108 reaches the data
    // the matrix is built from.
    ScopedTerm shield(&personality_terms[108].value[2], 50);
    BuildInterpolationTable();
    EXPECT_EQ(king_safety_matrix[2][0], 50);
    EXPECT_EQ(king_safety_matrix[1][1], 25);  // (1 x 50 + 1 x 0) / 2
  }
  // Brings the matrix back to the initial vectors. Without it later tests would evaluate with the
  // entries built from the 50.
  BuildInterpolationTable();
  EXPECT_EQ(king_safety_matrix[2][2], 26);
}

// Scale vectors are user terms and their values become matrix indices.
TEST(DerivedTables, MatrixLookupClampsIndicesFromBothSides) {
  // Each index is clamped by itself: (-3, 40) becomes [0][15] and (99, -1) becomes [15][0]. The
  // second argument of ClampTableIndex is the table size, so the highest result is one less.
  MirrorPieceSquareTables();
  EXPECT_EQ(KingSafetyMatrixEntry(-3, 40), king_safety_matrix[0][15]);
  EXPECT_EQ(KingSafetyMatrixEntry(99, -1), king_safety_matrix[15][0]);
  EXPECT_EQ(KingSafetyMatrixEntry(4, 4), 87);
  EXPECT_EQ(ClampTableIndex(-1, 16), 0);
  EXPECT_EQ(ClampTableIndex(16, 16), 15);
  EXPECT_EQ(ClampTableIndex(7, 16), 7);
}

// Without queens the two scale vectors (rows 96, 97) pick the matrix row and
// column of the white king (Black has no queen); values below 0 or above 15
// act as 0 and 15.
TEST(TermTable, ScaleVectorsSetOutOfRangeStayInsideTheMatrix) {
  SearchBlock* block = shared->block[0];
  int side = SetUpFen("r1b2rk1/pp1nbppp/2p1pn2/8/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 w - - 0 10");
  block->ply_state[1] = block->ply_state[0];  // evaluated as the root of a search
  MirrorPieceSquareTables();
  // Fills both scale vectors with one value, so whichever elements the position selects, the
  // lookup uses that value as row and column. No rebuild is needed as the vectors are read during
  // the evaluation. The score is computed before the vector of terms is destroyed.
  auto score_with_scales = [&](int32_t value) {
    std::vector<ScopedTerm> scales;
    scales.reserve(32);
    for (int i = 0; i < 16; i++) {
      scales.emplace_back(&queen_pawn_safety_scale[i], value);
      scales.emplace_back(&queen_tropism_scale[i], value);
    }
    return ScorePosition(block, 1, side, -32000, 32000);
  };
  EXPECT_EQ(score_with_scales(-7), score_with_scales(0));
  EXPECT_EQ(score_with_scales(-1000000), score_with_scales(0));
  EXPECT_EQ(score_with_scales(99), score_with_scales(15));
  // White is to move, so the king safety penalty lowers the score. Scale 0 looks up [0][0], which
  // is 0, and scale 15 looks up [15][15], which is 200, so the difference is -200.
  EXPECT_EQ(score_with_scales(15) - score_with_scales(0), -king_safety_matrix[15][15]);
}

// Rows 21, 22, 24 and 122 are listed and saved but read by no term.
TEST(TermTable, UnreadRowsLeaveEveryEvaluationUnchanged) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9",
      "8/5pk1/6p1/3P4/8/6P1/5PK1/8 b - - 0 40",
  };
  SearchBlock* block = shared->block[0];
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    int side = SetUpFen(fen);
    block->ply_state[1] = block->ply_state[0];
    // Pawn scores are cached both in the table and in the block's own entry. Both are reset before
    // each of the two evaluations; otherwise the second could reuse cached terms and hide the
    // effect of a changed row.
    ClearPawnHashTable();
    block->pawn_entry.key = ~uint64_t(0);
    int before = ScorePosition(block, 1, side, -32000, 32000);
    // These live until the end of the loop body, so the next position again takes its first score
    // with the original values.
    ScopedTerm a(personality_terms[21].value, 500), b(personality_terms[22].value, -300);
    ScopedTerm c(personality_terms[24].value, 999), d(personality_terms[122].value, 77);
    ClearPawnHashTable();
    block->pawn_entry.key = ~uint64_t(0);
    EXPECT_EQ(ScorePosition(block, 1, side, -32000, 32000), before);
  }
}

}  // namespace
