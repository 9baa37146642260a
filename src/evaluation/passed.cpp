// Passed pawns with the pieces around them, and pawn races in endings where a
// side has no pieces left.
#include <cstdlib>

#include "core/records.h"
#include "evaluation/evaluation.h"
#include "evaluation/pawn_internal.h"
#include "position/init.h"

namespace {

using namespace pawn_detail;

inline int KingDistance(int a, int b) {
  int files = std::abs(FileOf(a) - FileOf(b)), ranks = std::abs(RankOf(a) - RankOf(b));
  return files > ranks ? files : ranks;
}

// The passed files of side W that hold a pawn of W on the board.  The entry
// may be stale (a thread's copy whose key was reset) or read from a slot;
// masking with the board means every file scanned below holds a pawn.
template <bool W>
inline uint8_t PassedFilesOnBoard(const Position& pos, const PawnHashEntry& entry) {
  return (W ? entry.white_passed_files : entry.black_passed_files) & FileSetOf(Own<W>(pos));
}

template <bool W>
inline int MostAdvancedOnFile(const Position& pos, int file) {
  return MostAdvanced<W>(Own<W>(pos) & file_mask[file]);
}

// The passed-pawn terms of side W that need no race: escort, rook on the
// seventh, blockade and connected pairs.  Positive is good for W.  recorded
// is the entry's passed-file set of W; as in PassedFilesOnBoard only the
// files that hold a pawn of W count (found here file by file, which is
// cheaper than the file set of the board when few files are recorded).
template <bool W>
int ScoreSidePassers(const SearchBlock* block, uint8_t recorded) {
  if (!recorded) return 0;
  const Position& pos = block->pos;
  const Bitboard own_rooks = W ? pos.w_rook : pos.b_rook;
  const Bitboard enemy_men = W ? pos.b_occupied : pos.w_occupied;
  const int king = W ? pos.white_king : pos.black_king;
  int score = 0;
  uint8_t files = recorded;
  for (uint8_t rest = recorded; rest; rest &= rest - 1) {
    const int file = 7 - std::countr_zero(rest);
    const Bitboard pawns = Own<W>(pos) & file_mask[file];
    if (!pawns) {
      files &= static_cast<uint8_t>(~FileBit(file));
      continue;
    }
    const int p = MostAdvanced<W>(pawns);
    const int r = RelRank<W>(p);
    if (block->endgame == 1 && std::abs(FileOf(king) - file) == 1 && RelRank<W>(king) >= r)
      score += supported_passed_pawn[r];
    if (r == 6 && (AttacksRank(&pos, p) & own_rooks)) score += supported_passed_pawn[6];
    if (enemy_men & Bit(Ahead<W>(p))) score -= blockading_passed_pawn[r];
  }
  // Connected pairs, from the h-file side down; the less advanced pawn of a
  // pair sets the bonus.
  uint8_t rest = files;
  while (int high = adjacent_pair_8[rest]) {
    int r1 = RelRank<W>(MostAdvancedOnFile<W>(pos, high - 1));
    int r2 = RelRank<W>(MostAdvancedOnFile<W>(pos, high));
    score += connected_passed_pawn[r1 < r2 ? r1 : r2];
    rest &= static_cast<uint8_t>(~FileBit(high));
  }
  return score;
}

// The leading pawn of side W: a pawn on W's most advanced rank, the one
// nearest the h-file when several share that rank.  Both colours break the
// tie the same way, so exchanging the colours picks the mirrored pawn.
template <bool W>
inline int LeadingPawn(const Position& pos) {
  const int rank = RankOf(MostAdvanced<W>(Own<W>(pos)));
  return 63 - std::countr_zero(Own<W>(pos) & rank_mask[rank]);
}

// Rule 1 of the races for side W (the only side with pawns, no pieces on
// the board): the king stands in front of its leading pawn.
template <bool W>
bool KingInFrontWins(const Position& pos, int wtm) {
  const int p = LeadingPawn<W>(pos);
  const int rp = RelRank<W>(p), fp = FileOf(p);
  const int king = W ? pos.white_king : pos.black_king;
  const int enemy = W ? pos.black_king : pos.white_king;
  const int rk = RelRank<W>(king);
  if (rk <= rp) return false;
  const int corner_a = W ? 56 : 0, corner_h = W ? 63 : 7;
  if (fp == 0)
    return FileOf(king) == 1 && KingDistance(king, corner_a) < KingDistance(enemy, corner_a);
  if (fp == 7) {
    int to_go = 7 - rk > 1 ? 7 - rk : 1;
    return FileOf(king) == 6 && to_go < KingDistance(enemy, corner_h);
  }
  if (KingDistance(king, p) >= KingDistance(enemy, p)) return false;
  if (rk > rp + 1 || rk == 5) return true;
  if (rk == rp + 1) {
    int dr = std::abs(RankOf(king) - RankOf(enemy)), df = std::abs(FileOf(king) - FileOf(enemy));
    if (dr < 2) return true;
    if (wtm == (W ? 1 : 0)) return true;
    return dr % 2 == 0 && df % 2 == 0;
  }
  return false;
}

// Rule 2 for side W: the smallest number of moves a passed pawn of W needs
// to queen unhindered (8 when none), the pawn that gives it, and whether a
// single pawn runs free on its own.
struct RaceCount {
  int count = 8;
  int pawn = -1;
  bool free_pawn = false;
};

template <bool W>
RaceCount CountRunners(const Position& pos, uint8_t files, int wtm) {
  RaceCount result;
  const int own_king = W ? pos.white_king : pos.black_king;
  const int enemy_king = W ? pos.black_king : pos.white_king;
  const int to_move = wtm ? 0 : 1;
  const auto& race = W ? pawn_race_white : pawn_race_black;
  for (uint8_t rest = files; rest; rest &= rest - 1) {
    const int file = 7 - std::countr_zero(rest);
    const int p = MostAdvancedOnFile<W>(pos, file);
    if (race[to_move][p] & Bit(enemy_king)) continue;
    const bool king_on_path = (FrontSpan<W>(p) & Bit(own_king)) != 0;
    if (king_on_path && (file == 0 || file == 7)) continue;
    const int r = RelRank<W>(p);
    const int n = 7 - r + (king_on_path ? 1 : 0) - (r == 1 ? 1 : 0);
    result.free_pawn = true;
    if (n < result.count) result.count = n, result.pawn = p;
  }
  // Two distant passers: one standing outside the other's square lets the
  // other run, whichever the enemy king stops.
  if (std::popcount(files) >= 2) {
    const int low = first_one_8[files], high = last_one_8[files];
    if (high - low > 1) {
      const int own_move = W ? 0 : 1;
      const int left = MostAdvancedOnFile<W>(pos, low), right = MostAdvancedOnFile<W>(pos, high);
      const int pair[2][2] = {{left, right}, {right, left}};
      for (const auto& pr : pair) {
        int outside = pr[0], other = pr[1];
        if (race[own_move][other] & Bit(outside)) continue;
        int r = RelRank<W>(other);
        int n = 7 - r - (r == 1 ? 1 : 0);
        if (n < result.count) result.count = n, result.pawn = other;
      }
    }
  }
  return result;
}

inline bool OpenLine(int a, int b, Bitboard occupied) {
  return !(squares_between[a][b] & occupied);
}

inline int RaceValue(int moves) {
  return pawn_can_promote + pawn_value * (5 - moves) / 10;
}

}  // namespace

int ScorePassedPawns(SearchBlock* block) {
  const Position& pos = block->pos;
  const PawnHashEntry& entry = block->pawn_entry;
  int score = -ScoreSidePassers<false>(block, entry.black_passed_files) +
              ScoreSidePassers<true>(block, entry.white_passed_files);

  // Outside passers, worth more the fewer pieces the opponent has to stop them.
  if (const int u = entry.outside_passers) {
    const int s = entry.supported_passers;
    const int32_t white_far = outside_passed_pawn[ClampTableIndex(pos.black_pieces, 128)];
    const int32_t black_far = outside_passed_pawn[ClampTableIndex(pos.white_pieces, 128)];
    if (u & 2)
      score += 2 * white_far;
    else if ((u & 1) && !((s & 2) && pos.white_pieces == 0))
      score += white_far;
    if (u & 8)
      score -= 2 * black_far;
    else if ((u & 4) && !((s & 1) && pos.black_pieces == 0))
      score -= black_far;
  }

  // Split passers against a side without pieces.
  if (pos.black_pieces == 0) {
    int gap = widest_gap_8[(entry.white_passed_files | entry.white_candidate_files) &
                           FileSetOf(pos.w_pawn)];
    if (gap > 1) score += split_passed_pawn * (gap - 1);
  }
  if (pos.white_pieces == 0) {
    int gap = widest_gap_8[(entry.black_passed_files | entry.black_candidate_files) &
                           FileSetOf(pos.b_pawn)];
    if (gap > 1) score -= split_passed_pawn * (gap - 1);
  }
  return score;
}

int ScorePawnRaces(SearchBlock* block, int wtm) {
  const Position& pos = block->pos;
  if (pos.white_pieces == 0 && pos.black_pieces == 0) {
    if (pos.w_pawn && !pos.b_pawn && KingInFrontWins<true>(pos, wtm)) return pawn_can_promote;
    if (pos.b_pawn && !pos.w_pawn && KingInFrontWins<false>(pos, wtm)) return -pawn_can_promote;
  }

  RaceCount white, black;
  if (pos.black_pieces == 0)
    white = CountRunners<true>(pos, PassedFilesOnBoard<true>(pos, block->pawn_entry), wtm);
  if (pos.white_pieces == 0)
    black = CountRunners<false>(pos, PassedFilesOnBoard<false>(pos, block->pawn_entry), wtm);
  if (white.free_pawn && !black.free_pawn) black.count = 8;
  if (black.free_pawn && !white.free_pawn) white.count = 8;
  const int h = white.count, e = black.count;
  if (h == 8 && e == 8) return 0;
  if (e == 8) return RaceValue(h);
  if (h == 8) return -RaceValue(e);

  // The side to move is a move ahead.  The comparisons count in White's
  // moves (Black's count drops by one when Black is to move); a win is
  // valued with one move less for the side to move, White or Black alike.
  const int h1 = wtm ? h - 1 : h, e1 = wtm ? e : e - 1;
  if (h < e1) return RaceValue(h1);
  if (e1 < h - 1) return -RaceValue(e1);
  // Both queen on consecutive moves: the first queen wins when it attacks the
  // enemy king at once, or skewers it through the other queen's square.
  const int white_queen = FileOf(white.pawn) + 56, black_queen = FileOf(black.pawn);
  const Bitboard occupied =
      (((pos.w_occupied | pos.b_occupied) & ~Bit(white.pawn) & ~Bit(black.pawn)) |
       Bit(white_queen) | Bit(black_queen));
  if (h == e1) {
    if (OpenLine(pos.black_king, white_queen, occupied) ||
        (OpenLine(white_queen, black_queen, occupied) &&
         !(king_attacks[pos.black_king] & Bit(black_queen))))
      return RaceValue(h1);
    return 0;
  }
  if (OpenLine(pos.white_king, black_queen, occupied) ||
      (OpenLine(black_queen, white_queen, occupied) &&
       !(king_attacks[pos.white_king] & Bit(white_queen))))
    return -RaceValue(e1);
  return 0;
}
