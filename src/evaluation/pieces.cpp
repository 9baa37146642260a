// Knights, bishops, rooks and queens of both sides: placement, outposts,
// bishop pair, trapped and blocked bishops, rook files, the seventh rank,
// rooks behind passed pawns, the offside queen, and each piece's closeness to
// the enemy king (tropism), summed for the king-safety term.
#include "core/records.h"
#include "evaluation/evaluation.h"
#include "evaluation/squares.h"
#include "position/init.h"

namespace {

using namespace eval_squares;

constexpr int kA7 = 48, kB8 = 57, kH7 = 55, kG8 = 62, kB6 = 41, kC7 = 50, kG6 = 46, kF7 = 53;
constexpr int kA2 = 8, kB1 = 1, kH2 = 15, kG1 = 6, kB3 = 17, kC2 = 10, kG3 = 22, kF2 = 13;
constexpr int kD3 = 19, kE3 = 20, kD6 = 43, kE6 = 44;

inline int FileBit(int square) {
  return 0x80 >> (square & 7);
}
// The files a rank attack set reaches, as a rank byte.
inline int RankByte(Bitboard set, int square) {
  return static_cast<int>(set >> (56 - 8 * RankOf(square))) & 0xFF;
}

// The enemy pawn square that traps a bishop standing on a square (a7 by b6,
// b8 by c7, h7 by g6, g8 by f7 for White's; mirrored for Black's), as a set;
// empty on the other squares.
struct BishopTraps {
  Bitboard white[64];
  Bitboard black[64];
};
constexpr BishopTraps MakeBishopTraps() {
  BishopTraps t{};
  const int white[4][2] = {{kA7, kB6}, {kB8, kC7}, {kH7, kG6}, {kG8, kF7}};
  const int black[4][2] = {{kA2, kB3}, {kB1, kC2}, {kH2, kG3}, {kG1, kF2}};
  for (const auto& w : white) t.white[w[0]] = Bit(w[1]);
  for (const auto& b : black) t.black[b[0]] = Bit(b[1]);
  return t;
}
constexpr BishopTraps bishop_traps = MakeBishopTraps();

// The squares where a minor piece blocks an enemy centre pawn: d6 and e6 in
// front of a Black pawn on d7 or e7 (for White's pieces), d3 and e3 in front
// of a White pawn on d2 or e2 (for Black's).
inline Bitboard WhiteCentreBlocks(const Position& p) {
  return (Bit(kD6) | Bit(kE6)) & (p.b_pawn << 8);
}
inline Bitboard BlackCentreBlocks(const Position& p) {
  return (Bit(kD3) | Bit(kE3)) & (p.w_pawn >> 8);
}

// Rook file terms for one rook; returns the score for the rook's side and
// sets the file distance used for file tropism.
inline int RookFileTerms(const Position& p, const PawnHashEntry& entry, int s, Bitboard own_pawns,
                         Bitboard front, int enemy_king, int* file_tropism) {
  int open = entry.open_files;
  int n = pop_count_8[open];
  int score = 0;
  if (open & FileBit(s)) {
    score += rook_open_file[n][s & 7];
    *file_tropism = FileDistance(s, enemy_king);
  } else {
    if (n > 0 && !(RankByte(AttacksRank(&p, s), s) & open)) score -= rook_reaches_open_file;
    Bitboard file_pawns = own_pawns & file_mask[s & 7];
    if (!file_pawns) {
      score += rook_half_open_file;
      *file_tropism = FileDistance(s, enemy_king);
    } else {
      *file_tropism = (file_pawns & front) ? 7 : FileDistance(s, enemy_king);
    }
  }
  return score;
}

// A rook behind a passed pawn of either colour on its file: below the most
// advanced White passer, above the most advanced Black one.
inline int RookBehindPassers(const Position& p, const PawnHashEntry& entry, int s) {
  int score = 0;
  int bit = FileBit(s);
  Bitboard file = file_mask[s & 7];
  if (entry.white_passed_files & bit) {
    Bitboard pawns = p.w_pawn & file;
    if (pawns && s < HighestSquare(pawns)) score += rook_behind_passed_pawn;
  }
  if (entry.black_passed_files & bit) {
    Bitboard pawns = p.b_pawn & file;
    if (pawns && s > LowestSquare(pawns)) score += rook_behind_passed_pawn;
  }
  return score;
}

}  // namespace

int ScoreKnights(SearchBlock* block) {
  const Position& p = block->pos;
  int score = 0;
  // Minor pieces that block an enemy centre pawn.
  score += development_blocked_center_pawn * (CountBits(p.w_knight & WhiteCentreBlocks(p)) -
                                              CountBits(p.b_knight & BlackCentreBlocks(p)));
  for (Bitboard b = p.w_knight; b; b &= b - 1) {
    int s = HighestSquare(b);
    score += knight_pst[s];
    if (knight_outpost[s] && !(adjacent_above[s] & p.b_pawn) && (pawn_attacks_down[s] & p.w_pawn))
      score += knight_outpost[s];
    block->white_tropism += knight_king_tropism[Distance(s, p.black_king)];
  }
  for (Bitboard b = p.b_knight; b; b &= b - 1) {
    int s = HighestSquare(b);
    score -= knight_pst[s];
    if (black_knight_outpost[s] && !(adjacent_below[s] & p.w_pawn) &&
        (pawn_attacks_up[s] & p.b_pawn))
      score -= black_knight_outpost[s];
    block->black_tropism += knight_king_tropism[Distance(s, p.white_king)];
  }
  return score;
}

int ScoreBishops(SearchBlock* block) {
  const Position& p = block->pos;
  const Bitboard all_pawns = block->all_pawns;
  const bool pawns_on_both_wings = (all_pawns & region_mask[1]) && (all_pawns & region_mask[2]);
  int score = 0;
  // Minor pieces that block an enemy centre pawn.
  score += development_blocked_center_pawn * (CountBits(p.w_bishop & WhiteCentreBlocks(p)) -
                                              CountBits(p.b_bishop & BlackCentreBlocks(p)));
  for (Bitboard b = p.w_bishop; b; b &= b - 1) {
    int s = HighestSquare(b);
    score += bishop_pst[s];
    if (p.white_pieces <= 6 && !p.b_bishop && pawns_on_both_wings)
      score += bishop_over_knight_endgame;
    if (bishop_traps.white[s] & p.b_pawn) score -= bishop_trapped;
    if (set_mask[s] & region_mask[0])
      score -= bishop_bad * CountBits(p.w_pawn & ray_north_east[s]);
    else if (set_mask[s] & region_mask[3])
      score -= bishop_bad * CountBits(p.w_pawn & ray_north_west[s]);
    block->white_tropism += bishop_king_tropism[Distance(s, p.black_king)];
  }
  for (Bitboard b = p.b_bishop; b; b &= b - 1) {
    int s = HighestSquare(b);
    score -= bishop_pst[s];
    if (p.black_pieces <= 6 && !p.w_bishop && pawns_on_both_wings)
      score -= bishop_over_knight_endgame;
    if (bishop_traps.black[s] & p.w_pawn) score += bishop_trapped;
    if (set_mask[s] & region_mask[4])
      score += bishop_bad * CountBits(p.b_pawn & ray_south_east[s]);
    else if (set_mask[s] & region_mask[5])
      score += bishop_bad * CountBits(p.b_pawn & ray_south_west[s]);
    block->black_tropism += bishop_king_tropism[Distance(s, p.white_king)];
  }
  int pair = bishop_pair[ClampTableIndex(block->pawn_entry.bishop_pair_class, 3)];
  if (CountBits(p.w_bishop) >= 2) score += pair;
  if (CountBits(p.b_bishop) >= 2) score -= pair;
  return score;
}

int ScoreRooks(SearchBlock* block) {
  const Position& p = block->pos;
  const PawnHashEntry& entry = block->pawn_entry;
  int score = 0;
  for (Bitboard b = p.w_rook; b; b &= b - 1) {
    int s = HighestSquare(b);
    int file_tropism = 0;
    score += rook_pst[s];
    score += RookFileTerms(p, entry, s, p.w_pawn, ray_north[s], p.black_king, &file_tropism);
    score += RookBehindPassers(p, entry, s);
    if (RankOf(s) == 6 && (RankOf(p.black_king) == 7 || (p.b_pawn & rank_mask[6]))) {
      score += rook_on_7th;
      if (AttacksRank(&p, s) & p.w_rook) score += rook_connected_7th;
    }
    int t = rook_king_tropism[Distance(s, p.black_king)];
    int ft = rook_king_file_tropism[file_tropism];
    block->white_tropism += t > ft ? t : ft;
  }
  for (Bitboard b = p.b_rook; b; b &= b - 1) {
    int s = HighestSquare(b);
    int file_tropism = 0;
    score -= rook_pst[s];
    score -= RookFileTerms(p, entry, s, p.b_pawn, ray_south[s], p.white_king, &file_tropism);
    score -= RookBehindPassers(p, entry, s);
    if (RankOf(s) == 1 && (RankOf(p.white_king) == 0 || (p.w_pawn & rank_mask[1]))) {
      score -= rook_on_7th;
      if (AttacksRank(&p, s) & p.b_rook) score -= rook_connected_7th;
    }
    int t = rook_king_tropism[Distance(s, p.white_king)];
    int ft = rook_king_file_tropism[file_tropism];
    block->black_tropism += t > ft ? t : ft;
  }
  return score;
}

int ScoreQueens(SearchBlock* block) {
  const Position& p = block->pos;
  int score = 0;
  for (Bitboard b = p.w_queen; b; b &= b - 1) {
    int s = HighestSquare(b);
    score += queen_pst[s];
    if (RankOf(s) == 6 && ((p.b_pawn & rank_mask[6]) || RankOf(p.black_king) == 7) &&
        (AttacksRank(&p, s) & p.w_rook))
      score += queen_rook_on_7th;
    int king_file = FileOf(p.black_king);
    if (p.white_pawns > 4 &&
        ((FileOf(s) <= 1 && king_file >= 5) || (FileOf(s) >= 6 && king_file <= 2)))
      score -= queen_offside;
    int file_tropism = (p.w_pawn & ray_north[s]) ? 7 : FileDistance(s, p.black_king);
    int t = queen_king_tropism[Distance(s, p.black_king)];
    int ft = queen_king_file_tropism[file_tropism];
    block->white_tropism += t > ft ? t : ft;
  }
  for (Bitboard b = p.b_queen; b; b &= b - 1) {
    int s = HighestSquare(b);
    score -= queen_pst[s];
    if (RankOf(s) == 1 && ((p.w_pawn & rank_mask[1]) || RankOf(p.white_king) == 0) &&
        (AttacksRank(&p, s) & p.b_rook))
      score -= queen_rook_on_7th;
    int king_file = FileOf(p.white_king);
    if (p.black_pawns > 4 &&
        ((FileOf(s) <= 1 && king_file >= 5) || (FileOf(s) >= 6 && king_file <= 2)))
      score += queen_offside;
    int file_tropism = (p.b_pawn & ray_south[s]) ? 7 : FileDistance(s, p.white_king);
    int t = queen_king_tropism[Distance(s, p.white_king)];
    int ft = queen_king_file_tropism[file_tropism];
    block->black_tropism += t > ft ? t : ft;
  }
  return score;
}

// The four terms of one evaluation in one call, each inlined here.
__attribute__((flatten)) int ScorePieceTerms(SearchBlock* block) {
  return ScoreKnights(block) + ScoreBishops(block) + ScoreRooks(block) + ScoreQueens(block);
}
