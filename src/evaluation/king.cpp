// King safety and development. In the endgame the king belongs where the
// pawns are, and in a pure pawn ending on one wing the king that reaches an
// undefended enemy pawn first wins. Otherwise the king's pawn shelter and
// the enemy pieces' tropism give the king-safety penalty; trapped rooks and
// the trojan-horse pattern add their own.
#include "core/records.h"
#include "evaluation/evaluation.h"
#include "evaluation/squares.h"
#include "position/init.h"

namespace {

using namespace eval_squares;

constexpr int kC3 = 18, kC2 = 10, kD4 = 27, kE4 = 28;
constexpr int kC6 = 42, kC7 = 50, kD5 = 35, kE5 = 36;

inline int Min(int a, int b) {
  return a < b ? a : b;
}
inline int Max(int a, int b) {
  return a > b ? a : b;
}

// Squares of a rook that the king on that square shuts in, for the king on
// the first rank (index by king square 0..7); -1 marks no region.
constexpr int kWhiteTrapRegion[8] = {6, 7, 8, -1, -1, 11, 10, 9};
constexpr int kBlackTrapRegion[8] = {14, 15, 16, -1, -1, 19, 18, 17};

// Smallest king distance from `king` to a pawn of `pawns` that no pawn of
// its own side defends; 99 when there is none.
int NearestUndefendedPawn(int king, Bitboard pawns, const Bitboard* defenders_of,
                          Bitboard defending_pawns) {
  int best = 99;
  for (Bitboard b = pawns; b; b &= b - 1) {
    int s = HighestSquare(b);
    if (defenders_of[s] & defending_pawns) continue;
    int d = Distance(king, s);
    if (d < best) best = d;
  }
  return best;
}

// The shelter defects of a king: while it may still castle, the best of the
// shelters it can castle into (but at least 3); else the shelter of its file.
// shelter holds the counts for king files g, e, d, b.
int ShelterDefects(const uint8_t* shelter, int castle, int king) {
  if (castle > 0) {
    if (castle == 3) return Max(3, Min(Min(shelter[0], shelter[1]), shelter[3]));
    if (castle == 1) return Max(3, Min(shelter[0], shelter[1]));
    return Max(3, Min(shelter[3], shelter[1]));
  }
  int file = FileOf(king);
  if (file <= 2) return shelter[3];
  if (file == 3) return shelter[2];
  if (file == 4) return shelter[1];
  return shelter[0];
}

int ScoreKingsInEndgame(SearchBlock* block, int wtm) {
  const Position& p = block->pos;
  const Bitboard all_pawns = block->all_pawns;
  const bool king_side = all_pawns & region_mask[12];
  const bool queen_side = all_pawns & region_mask[13];
  int score = 0;
  if (king_side && queen_side)
    score = king_pst_normal[p.white_king] - black_king_pst_normal[p.black_king];
  else if (king_side)
    score = king_pst_kside[p.white_king] - black_king_pst_kside[p.black_king];
  else if (queen_side)
    score = king_pst_qside[p.white_king] - black_king_pst_qside[p.black_king];

  if (p.white_pieces || p.black_pieces || (king_side && queen_side)) return score;

  // Pawn ending on one wing: who reaches an undefended enemy pawn first.
  int l = NearestUndefendedPawn(p.black_king, p.w_pawn, pawn_attacks_down, p.w_pawn);
  int t = NearestUndefendedPawn(p.white_king, p.b_pawn, pawn_attacks_up, p.b_pawn);
  if (!wtm) l--;
  if (wtm) t--;
  int supported = block->pawn_entry.supported_passers;
  if (!(supported & 2) && t < l) score += won_kp_ending;
  if (!(supported & 1) && l < t) score -= won_kp_ending;
  return score;
}

}  // namespace

int ScoreKings(SearchBlock* block, int wtm, int ply) {
  if (block->endgame) return ScoreKingsInEndgame(block, wtm);

  const Position& p = block->pos;
  const PawnHashEntry& entry = block->pawn_entry;
  const bool h_file_closed = block->all_pawns & file_mask[7];
  int score = 0;

  // White king.
  {
    int king = p.white_king;
    if (king < 8 && kWhiteTrapRegion[king] >= 0 && (p.w_rook & region_mask[kWhiteTrapRegion[king]]))
      score -= rook_trapped;
    if (shared->trojan_check && shared->root_wtm != 0 && FileOf(king) >= 4 && !h_file_closed &&
        p.b_rook && p.b_queen)
      score -= trojan_horse_threat;
    int j = ShelterDefects(entry.white_shelter, block->ply_state[ply].castle_white, king);
    int a = block->black_tropism;
    if (!p.b_queen) {
      j = queen_pawn_safety_scale[ClampTableIndex(j, 16)];
      a = queen_tropism_scale[ClampTableIndex(a, 16)];
      block->black_tropism = a;
    }
    block->white_shelter_defects = j;
    score -= KingSafetyMatrixEntry(j, a);
  }

  // Black king.
  {
    int king = p.black_king;
    if (king >= 56 && kBlackTrapRegion[king - 56] >= 0 &&
        (p.b_rook & region_mask[kBlackTrapRegion[king - 56]]))
      score += rook_trapped;
    if (shared->trojan_check && shared->root_wtm != 1 && FileOf(king) >= 4 && !h_file_closed &&
        p.w_rook && p.w_queen)
      score += trojan_horse_threat;
    int j = ShelterDefects(entry.black_shelter, block->ply_state[ply].castle_black, king);
    int a = block->white_tropism;
    if (!p.w_queen) {
      j = queen_pawn_safety_scale[ClampTableIndex(j, 16)];
      a = queen_tropism_scale[ClampTableIndex(a, 16)];
      block->white_tropism = a;
    }
    block->black_shelter_defects = j;
    score += KingSafetyMatrixEntry(j, a);
  }
  return score;
}

int ScoreDevelopmentWhite(SearchBlock* block, int ply) {
  const Position& p = block->pos;
  int score = 0;
  if (!(p.w_pawn & set_mask[kE4]) && (p.w_pawn & set_mask[kD4]) && (p.w_pawn & set_mask[kC2]) &&
      ((p.w_knight | p.w_bishop) & set_mask[kC3]))
    score = -development_thematic;
  int w = block->ply_state[1].castle_white;
  int v = block->ply_state[ply].castle_white;
  if (w <= 0) return score;
  if (v == w) return score - development_not_castled;
  int m = p.b_queen ? 3 : 1;
  if (v == 0)
    score -= m * development_losing_castle;
  else if (v > 0)
    score -= (m * development_losing_castle) / 2;
  return score;
}

int ScoreDevelopmentBlack(SearchBlock* block, int ply) {
  const Position& p = block->pos;
  int score = 0;
  if (!(p.b_pawn & set_mask[kE5]) && (p.b_pawn & set_mask[kD5]) && (p.b_pawn & set_mask[kC7]) &&
      ((p.b_knight | p.b_bishop) & set_mask[kC6]))
    score = development_thematic;
  int w = block->ply_state[1].castle_black;
  int v = block->ply_state[ply].castle_black;
  if (w <= 0) return score;
  if (v == w) return score + development_not_castled;
  int m = p.w_queen ? 3 : 1;
  if (v == 0)
    score += m * development_losing_castle;
  else if (v > 0)
    score += (m * development_losing_castle) / 2;
  return score;
}
