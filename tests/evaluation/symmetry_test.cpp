// Colour symmetry of the evaluation: exchanging the colours (board mirrored
// top to bottom, the other side to move) must give the same score for the
// side to move.
//
// A few terms are one-sided on purpose, and the positions below avoid them:
// - the bishop-pair class is read from White's centre pawns only (no side has
//   two bishops where a d-pawn is blocked by an enemy pawn);
// - the outside-passer tables are not symmetric between the wings (no outside
//   passers here);
// - the trojan-horse test depends on the side to move at the root (it is off);
// - the rook-pawn rule counts a dark-square bishop as light when the opponent
//   has one too (no rook-pawn endings with bishops);
// - the draw value is kept per side (0 for both here);
// - the can-win rules read the game's side to move (set to the position's).
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation/evaluation.h"
#include "support/engine.h"

namespace {

// The colour-flipped FEN: ranks in reverse order with the case of every piece
// exchanged, the other side to move, castling rights exchanged and the en
// passant square mirrored.
std::string FlipColours(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castling = "-", enpassant = "-";
  in >> board >> side >> castling >> enpassant;
  std::vector<std::string> ranks;
  std::string rank;
  for (char c : board) {
    if (c == '/') {
      ranks.push_back(rank);
      rank.clear();
    } else {
      rank += std::isupper(static_cast<unsigned char>(c))
                  ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                  : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  ranks.push_back(rank);
  std::string flipped;
  for (size_t i = ranks.size(); i-- > 0;) {
    flipped += ranks[i];
    if (i) flipped += '/';
  }
  std::string rights;
  if (castling == "-") {
    rights = "-";
  } else {
    for (char c : std::string("KQkq")) {
      char mirror = std::isupper(static_cast<unsigned char>(c))
                        ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                        : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (castling.find(mirror) != std::string::npos) rights += c;
    }
  }
  std::string ep = enpassant;
  if (ep.size() == 2) ep[1] = static_cast<char>('1' + ('8' - ep[1]));
  return flipped + (side == "w" ? " b " : " w ") + rights + " " + ep;
}

class SymmetryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!pawn_hash_table) {
      ASSERT_EQ(AllocatePawnHashTable(32768), 1);
    }
    MirrorPieceSquareTables();
    shared->draw_value[0] = shared->draw_value[1] = 0;
    shared->trojan_check = 0;
  }

  // Score for the side to move, with ply 1 as the root, the given 50-move
  // counter and window, starting from an empty pawn entry.
  static int Score(const std::string& fen, int rule_50, int alpha, int beta) {
    int men = 0;
    for (char c : fen.substr(0, fen.find(' ')))
      if (std::isalpha(static_cast<unsigned char>(c))) men++;
    int side = SetUpFen(fen);
    SearchBlock* block = shared->block[0];
    EXPECT_EQ(block->pos.TotalPieces, men) << "position refused: " << fen;
    block->ply_state[1] = block->ply_state[0];
    block->ply_state[1].rule_50 = static_cast<uint8_t>(rule_50);
    block->pawn_entry = PawnHashEntry{};
    shared->root_wtm = side;
    return ScorePosition(block, 1, side, alpha, beta);
  }
};

const char* const kPositions[] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -",
    "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq -",
    "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq c3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R b KQkq -",
    // Middlegames, opposite castling among them.
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R b - -",
    "2kr3r/ppp2ppp/2n5/2b1q3/4P3/2N2Q2/PPP2PPP/R1B2RK1 w - -",
    "r2q1rk1/pp2bppp/2n5/3p4/3P4/2N5/PP2BPPP/R2Q1RK1 w - -",
    "r1b1k2r/ppppqppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP1QPPP/R1B1K2R w KQkq -",
    "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq -",
    "2kr1b1r/pppq1ppp/2n1bn2/4p3/4P3/2N1BN2/PPPQBPPP/R4RK1 b - -",
    "3r2k1/1R3ppp/p7/8/8/P5P1/2q2P1P/1Q4K1 b - -",
    "r4rk1/1b3ppp/pp2pn2/8/2P5/1PN3P1/PB3PBP/3R1RK1 w - -",
    "6k1/B4ppp/1p6/8/8/8/5PPP/6K1 w - -",
    // Endings with pawns.
    "8/5pk1/6p1/8/3R4/6P1/r4PKP/8 w - -",
    "8/8/4k3/3p1p2/3P1P2/4K3/8/8 w - -",
    "8/p4pk1/1p4p1/8/8/1P3NP1/P4PKP/3b4 w - -",
    "8/8/8/4k1p1/8/4K3/7P/8 w - -",
    "8/5k2/8/1P6/8/8/6p1/2K5 w - -",
    "8/8/8/3k4/3P4/3K4/8/8 b - -",
    "7r/8/3k4/8/4P3/4K3/8/R7 w - -",
    "4k3/p1p1b3/1p6/8/8/1P6/P1P1B3/4K3 w - -",
    "r5k1/5ppp/8/8/8/8/5PPP/R2R2K1 w - -",
    "8/8/8/8/P7/8/8/k5K1 w - -",
    // Pawnless endings.
    "8/8/8/3k4/8/8/8/Q3K3 w - -",
    "7k/8/8/8/8/8/8/2B1K1N1 w - -",
    "4K3/8/4k3/8/8/8/8/3r1r2 w - -",
    "4k3/8/2b5/8/8/8/8/1N2K3 w - -",
};

TEST(SymmetryHelper, FlippingTwiceGivesThePositionBack) {
  for (const char* fen : kPositions) EXPECT_EQ(FlipColours(FlipColours(fen)), fen);
  EXPECT_EQ(FlipColours("rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQq c3"),
            "rnbqkbnr/pp2pppp/8/2pp4/3P4/8/PPP1PPPP/RNBQKBNR w Qkq c6");
}

TEST_F(SymmetryTest, ColourFlipKeepsTheScore) {
  for (const char* fen : kPositions) {
    std::string flipped = FlipColours(fen);
    EXPECT_EQ(Score(fen, 0, -99999, 99999), Score(flipped, 0, -99999, 99999))
        << fen << "  vs  " << flipped;
  }
}

TEST_F(SymmetryTest, ColourFlipKeepsTheScoreWithNarrowWindowsAndFade) {
  for (const char* fen : kPositions) {
    std::string flipped = FlipColours(fen);
    for (int window : {-500, 0, 500}) {
      EXPECT_EQ(Score(fen, 0, window, window + 1), Score(flipped, 0, window, window + 1))
          << fen << " window " << window;
    }
    EXPECT_EQ(Score(fen, 90, -99999, 99999), Score(flipped, 90, -99999, 99999)) << fen;
  }
}

// Pawn races in endings where a side has no pieces: the race term for the
// position (White's view) and, negated, for its colour flip, and the whole
// score for the side to move must agree.  Among the cases: pawns sharing
// their side's most advanced rank (the same pawn must lead for either
// colour), races that both sides win on their counts, and races decided by
// who queens first.
struct RaceCase {
  const char* fen;
  int race;
};

const RaceCase kRaces[] = {
    // Two pawns on the leading rank: the one nearer the h-file leads.
    {"8/4K3/8/8/8/2P3P1/k7/8 b - -", 525},
    {"8/K4k2/8/8/PP6/P7/8/8 b - -", 525},
    {"7K/1P2P3/8/8/8/8/3P4/1k6 w - -", 525},
    {"8/8/8/8/K2p2p1/8/7k/8 b - -", -525},
    {"8/6p1/8/1K6/5p1p/8/8/5k2 b - -", -545},
    // Both sides run free; the side to move is a move ahead.
    {"1K6/8/6P1/8/6p1/8/3k4/8 w - -", 565},
    {"1K6/8/6P1/8/6p1/8/3k4/8 b - -", 555},
    {"8/1K6/8/8/P6p/8/3k4/8 w - -", -545},
    {"8/1K6/8/8/P6p/8/3k4/8 b - -", -555},
    // White queens first and takes the long rank to the black king; with the
    // kings of the next case the new queen gains nothing.
    {"7k/1K6/8/P7/7p/8/8/8 w - -", 555},
    {"8/1K6/8/P7/7p/8/3k4/8 w - -", 0},
    // King in front of the pawn, single runners, two distant passers.
    {"8/6k1/8/3K4/3P4/8/8/8 w - -", 525},
    {"8/6k1/8/3K4/3P4/8/8/8 b - -", 0},
    {"8/8/8/3p4/3k4/8/6K1/8 b - -", -525},
    {"8/8/8/8/P7/8/8/k5K1 b - -", 535},
    {"K7/8/1P1k2P1/8/8/8/8/8 b - -", 555},
    {"K7/8/1P1k2P1/8/4p3/8/8/8 b - -", -545},
    {"8/pp3k2/8/8/8/8/5PPP/4K3 w - -", 525},
    {"8/8/1p6/1P3k2/4p3/4P3/5K2/8 w - -", 0},
};

TEST_F(SymmetryTest, ColourFlipKeepsThePawnRaces) {
  for (const RaceCase& c : kRaces) {
    const std::string flipped = FlipColours(c.fen);
    SCOPED_TRACE(std::string(c.fen) + "  vs  " + flipped);
    const int score = Score(c.fen, 0, -99999, 99999);
    EXPECT_EQ(ScorePawnRaces(shared->block[0], shared->root_wtm), c.race);
    const int flipped_score = Score(flipped, 0, -99999, 99999);
    EXPECT_EQ(ScorePawnRaces(shared->block[0], shared->root_wtm), -c.race);
    EXPECT_EQ(score, flipped_score);
  }
}

}  // namespace
