// Pawn structure: the per-structure analysis cached in the shared pawn hash
// table, and the king-shelter counts it stores.
#include <cstring>

#include "core/records.h"
#include "evaluation/evaluation.h"
#include "evaluation/pawn_internal.h"
#include "position/init.h"

PawnHashEntry* pawn_hash_table = nullptr;
uint32_t pawn_hash_entries = 0;
uint32_t pawn_hash_mask = 0;

namespace {

// The address AllocatePages returned for the current table (the table itself
// starts at the next 16-byte boundary).
void* pawn_hash_memory = nullptr;

using namespace pawn_detail;

// Squares on relative ranks r..7 of side W (toward its promotion rank).
template <bool W>
inline Bitboard RanksFrom(int r) {
  return W ? ~Bitboard(0) >> (8 * r) : ~Bitboard(0) << (8 * r);
}

// The squares that the pawns of a set attack up the board (as White's) or
// down it (as Black's), one set per side of the pawn: toward the a-file and
// toward the h-file.  Square s is bit 63 - s, so up is a right shift.
template <bool Up>
inline Bitboard AttacksTowardA(Bitboard pawns) {
  return Up ? (pawns & ~kFileA) >> 7 : (pawns & ~kFileA) << 9;
}
template <bool Up>
inline Bitboard AttacksTowardH(Bitboard pawns) {
  return Up ? (pawns & ~kFileH) >> 9 : (pawns & ~kFileH) << 7;
}

// The squares each pawn of W can walk to on its own file without being
// stopped by a pawn or outnumbered pawn attacks, up to W's sixth rank; also
// W's file set.  All pawns walk at once: a square can be entered when no
// pawn stands on it and no more enemy pawns attack it than own pawns defend
// it, and four steps take a pawn from its second rank to its sixth.
template <bool W>
Bitboard BuildReachableSquares(const Position& pos, uint8_t* pawn_files) {
  const Bitboard own = Own<W>(pos), enemy = Own<!W>(pos);
  *pawn_files |= FileSetOf(own);
  const Bitboard e1 = AttacksTowardA<!W>(enemy), e2 = AttacksTowardH<!W>(enemy);
  const Bitboard o1 = AttacksTowardA<W>(own), o2 = AttacksTowardH<W>(own);
  const Bitboard outnumbered = ((e1 | e2) & ~(o1 | o2)) | (e1 & e2 & ~(o1 & o2));
  // Relative ranks 1 to 6 (up to the sixth).
  const Bitboard walk_ranks = W ? ~Bitboard(0) << 16 : ~Bitboard(0) >> 16;
  const Bitboard open = ~(own | enemy) & ~outnumbered & walk_ranks;
  Bitboard reach = own & walk_ranks;
  for (int step = 0; step < 4; step++) reach |= (W ? reach >> 8 : reach << 8) & open;
  return reach;
}

// True when a rear adjacent pawn of W on file g can step up to s's rank
// without meeting a pawn or an enemy pawn attack on the way.
template <bool W>
bool CanComeUp(const Position& pos, int s, int g) {
  const Bitboard own = Own<W>(pos), enemy = Own<!W>(pos);
  const Bitboard all = own | enemy;
  Bitboard behind = RearAdjacent<W>(s) & file_mask[g] & own;
  if (!behind) return false;
  int q = MostAdvanced<W>(behind);
  do {
    q = Ahead<W>(q);
    if ((all & Bit(q)) || (AttackersFrom<!W>(q) & enemy)) return false;
  } while (RankOf(q) != RankOf(s));
  return true;
}

// The pawn terms of side W: returns W's own terms (positive is good for W) and
// counts its isolated pawns; fills W's fields of the entry.
template <bool W>
int ScoreSidePawns(const Position& pos, PawnHashEntry* entry, Bitboard reach, int* isolated,
                   int* isolated_open) {
  const Bitboard own = Own<W>(pos), enemy = Own<!W>(pos);
  const Bitboard all = own | enemy;
  const int32_t* pst = W ? pawn_pst : black_pawn_pst;
  uint8_t& passed_files = W ? entry->white_passed_files : entry->black_passed_files;
  uint8_t& candidate_files = W ? entry->white_candidate_files : entry->black_candidate_files;
  int score = 0;
  for (Bitboard pawns = own; pawns; pawns &= pawns - 1) {
    const int s = 63 - std::countr_zero(pawns);
    const int f = FileOf(s), r = RelRank<W>(s);
    score += pst[s];
    const int on_file = CountBits(own & file_mask[f]);
    const bool is_isolated = !(own & adjacent_files[s]);
    const bool enemy_in_front = (FrontSpan<W>(s) & enemy) != 0;
    if (is_isolated) {
      ++*isolated;
      if (on_file > 1) score -= doubled_isolated_pawn[on_file];
      if (!enemy_in_front) ++*isolated_open;
    } else {
      // Weak: cannot be defended by pawns and its stop square is held.
      if (!enemy_in_front) {
        int defenders = CountBits(AttackersFrom<W>(s) & own);
        int attackers = CountBits(AttackersFrom<!W>(s) & enemy);
        if (defenders <= attackers) {
          int stop = Ahead<W>(s);
          int d2 = CountBits(AttackersFrom<W>(stop) & own);
          int a2 = CountBits(AttackersFrom<!W>(stop) & enemy);
          if (a2 >= 1 && a2 >= d2) {
            bool helped =
                (f > 0 && CanComeUp<W>(pos, s, f - 1)) || (f < 7 && CanComeUp<W>(pos, s, f + 1));
            if (!helped) score -= a2 - d2 == 2 ? pawn_weak_two : pawn_weak_one;
          }
        }
      }
      if (on_file > 1) score -= doubled_pawn[on_file];
      if (adjacent_same_rank[s] & own) score += pawn_duo;
    }

    // Passed pawn.
    if (!(PassedMask<W>(s) & enemy)) {
      if (!(FrontSpan<W>(s) & own)) score += passed_pawn[r];
      if (SupportSquares<W>(s) & own) entry->supported_passers |= W ? 1 : 2;
      passed_files |= FileBit(f);
      continue;
    }

    // Candidate, rule 1: a free file ahead that the pawn can walk up until
    // it meets enemy pawn attacks it can match.
    bool candidate = false;
    if (!(enemy & file_mask[f]) && !is_isolated && !(AttackersFrom<!W>(s) & enemy) && r < 6 &&
        !(all & Bit(Ahead<W>(s)))) {
      int q = Ahead<W>(s);
      bool attacked = false;
      for (;;) {
        if (AttackersFrom<!W>(q) & enemy) {
          attacked = true;
          break;
        }
        if (RelRank<W>(q) >= 6 || (all & Bit(Ahead<W>(q)))) break;
        q = Ahead<W>(q);
      }
      bool outnumbered = attacked && CountBits(AttackersFrom<!W>(q) & enemy) >
                                         CountBits(AttackersFrom<W>(q) & reach);
      if (!outnumbered && !(PassedMask<W>(Ahead<W>(q)) & enemy)) {
        candidate_files |= FileBit(f);
        candidate = true;
      }
    }

    // Candidate, rule 2: a majority of three against at most two on the
    // neighbouring files, counted toward the centre.
    if (!candidate) {
      const int step = f <= 3 ? 1 : -1;
      const int f1 = f + step, f2 = f + 2 * step, f3 = f + 3 * step;
      if ((own & file_mask[f1]) && (own & file_mask[f2]) &&
          !(enemy & (file_mask[f] | file_mask[f2] | file_mask[f3])) &&
          CountBits(enemy & file_mask[f1]) <= 2)
        candidate_files |= FileBit(f);
    }

    // Hidden passed pawn: blocked on the sixth or seventh rank, with a pawn
    // beside it that breaks through.
    if (r >= 5 && (enemy & Bit(Ahead<W>(s))) && !(PassedMask<W>(Ahead<W>(s)) & enemy)) {
      const Bitboard upward = RanksFrom<W>(r);
      const int behind = Behind<W>(s);
      bool hidden = false;
      if (f < 7 && (own & Bit(behind + 1)) && !(enemy & file_mask[f + 1] & upward) &&
          (f == 6 || !(enemy & file_mask[f + 2] & upward)))
        hidden = true;
      else if (f > 0 && (own & Bit(behind - 1)) && !(enemy & file_mask[f - 1] & upward) &&
               (f == 1 || !(enemy & file_mask[f - 2] & upward)))
        hidden = true;
      if (hidden) score += hidden_passed_pawn[r];
    }
  }
  return score;
}

// The shelter defects file f adds for the side W king: open and half-open
// files, enemy pawns storming, own pawns moved up.
template <bool W>
inline int FileShelterDefects(const Position& pos, int f) {
  const Bitboard own = Own<W>(pos), enemy = Own<!W>(pos);
  const Bitboard file = file_mask[f];
  if (!((own | enemy) & file)) return king_open_file[f];
  int sum = 0;
  const Bitboard storm = enemy & file;
  if (storm) {
    // The enemy pawn nearest to the king: its relative rank from the
    // king's side, 2 (third rank) scoring 3 down to 5 (sixth) scoring 0.
    int r = RelRank<W>(MostAdvanced<!W>(storm));
    if (r <= 5) sum += (5 - r) & 3;
  } else {
    sum += king_half_open_file[f] / 2;
  }
  const Bitboard shield = own & file;
  if (shield) {
    const int second = W ? 8 + f : 48 + f, third = W ? 16 + f : 40 + f;
    sum += (shield & Bit(second)) ? 0 : (shield & Bit(third)) ? 1 : 2;
  } else {
    sum += king_half_open_file[f];
  }
  return sum;
}

// The count is a row index of the king-safety matrix: keep it in 0..15 even
// when the file terms were set negative or large.
inline int ShelterIndex(int sum) {
  return ClampTableIndex(sum, 16);
}

// Shelter defects of the three files around king file k for the side W king.
template <bool W>
int CountShelterDefects(const Position& pos, int k) {
  int sum = 0;
  for (int f = k - 1; f <= k + 1; f++)
    if (f >= 0 && f <= 7) sum += FileShelterDefects<W>(pos, f);
  return ShelterIndex(sum);
}

// The shelter counts of side W for king files g, e, d and b; each file's part
// is found once, as the four groups of three files overlap.
template <bool W>
void FillShelter(const Position& pos, uint8_t* shelter) {
  static constexpr int kShelterFiles[4] = {6, 4, 3, 1};
  int per_file[8];
  for (int f = 0; f < 8; f++) per_file[f] = FileShelterDefects<W>(pos, f);
  for (int i = 0; i < 4; i++) {
    const int k = kShelterFiles[i];
    shelter[i] =
        static_cast<uint8_t>(ShelterIndex(per_file[k - 1] + per_file[k] + per_file[k + 1]));
  }
}

}  // namespace

int CountWhiteShelterDefects(SearchBlock* block, int king_file) {
  return CountShelterDefects<true>(block->pos, king_file);
}

int CountBlackShelterDefects(SearchBlock* block, int king_file) {
  return CountShelterDefects<false>(block->pos, king_file);
}

int ScorePawnStructure(SearchBlock* block, PawnHashEntry* slot) {
  const Position& pos = block->pos;
  PawnHashEntry* entry = &block->pawn_entry;
  std::memset(entry, 0, sizeof(*entry));
  entry->key = pos.pawn_hash_key;
  const Bitboard all = pos.w_pawn | pos.b_pawn;

  const Bitboard white_reach = BuildReachableSquares<true>(pos, &entry->white_pawn_files);
  const Bitboard black_reach = BuildReachableSquares<false>(pos, &entry->black_pawn_files);
  // The open files: those without a pawn of either colour.
  entry->open_files = static_cast<uint8_t>(~(entry->white_pawn_files | entry->black_pawn_files));

  // Bishop-pair class from the centre files.
  constexpr Bitboard kCentreFiles = 0x1818181818181818ULL;  // d- and e-files
  constexpr Bitboard kD3ToD6 = Bit(19) | Bit(27) | Bit(35) | Bit(43);
  constexpr Bitboard kE3ToE6 = Bit(20) | Bit(28) | Bit(36) | Bit(44);
  if (CountBits(all & kCentreFiles) <= 1) {
    entry->bishop_pair_class = 2;
  } else {
    Bitboard blocked = pos.w_pawn & kD3ToD6 & (pos.b_pawn << 8);
    if (!blocked) {
      entry->bishop_pair_class = 1;
    } else {
      // Without a White e-pawn on e3..e6 the blocked d-pawn is compared
      // with the third rank.
      Bitboard e_pawns = pos.w_pawn & kE3ToE6;
      int e_rank = e_pawns ? RankOf(MostAdvanced<true>(e_pawns)) : 2;
      entry->bishop_pair_class = RankOf(MostAdvanced<true>(blocked)) == e_rank ? 1 : 0;
    }
  }

  // Blocked centre pawns.
  constexpr Bitboard kD7E7 = Bit(51) | Bit(52), kD2E2 = Bit(11) | Bit(12);
  int score = 0;
  if (pos.b_pawn & kD7E7 & (pos.w_pawn >> 8)) score += development_blocked_center_pawn;
  if (pos.w_pawn & kD2E2 & (pos.b_pawn << 8)) score -= development_blocked_center_pawn;

  int white_isolated = 0, white_isolated_open = 0, black_isolated = 0, black_isolated_open = 0;
  score += ScoreSidePawns<true>(pos, entry, white_reach, &white_isolated, &white_isolated_open);
  score -= ScoreSidePawns<false>(pos, entry, black_reach, &black_isolated, &black_isolated_open);

  FillShelter<true>(pos, entry->white_shelter);
  FillShelter<false>(pos, entry->black_shelter);

  // Outside passers.
  int w = 0, b = 0;
  if (pos.b_pawn)
    w = outside_far[entry->white_passed_files][entry->black_pawn_files] |
        outside_near[entry->white_candidate_files][entry->black_pawn_files];
  if (pos.w_pawn)
    b = outside_far[entry->black_passed_files][entry->white_pawn_files] |
        outside_near[entry->black_candidate_files][entry->white_pawn_files];
  if (w == 0 && b != 0)
    entry->outside_passers = b > 1 ? 8 : 4;
  else if (b == 0 && w != 0)
    entry->outside_passers = w > 1 ? 2 : 1;

  score += -isolated_pawn[white_isolated] - isolated_pawn_open_file[white_isolated_open] +
           isolated_pawn[black_isolated] + isolated_pawn_open_file[black_isolated_open];

  entry->score = score;
  *slot = *entry;
  return score;
}

int ProbeAndScorePawnStructure(SearchBlock* block) {
  const uint64_t key = block->pos.pawn_hash_key;
  if (pawn_hash_table == nullptr) {
    // No table yet: analyse into a scratch slot.
    PawnHashEntry scratch;
    return ScorePawnStructure(block, &scratch);
  }
  PawnHashEntry* slot = PawnHashSlot(key);
  // Take one copy of the slot, straight into the block, and judge the copy:
  // another thread may be writing the slot meanwhile.  A copy that does not
  // fit is overwritten by the analysis.  (A copy kept on the stack first was
  // stored and read back whole, a read the processor could not serve from
  // its pending stores.)
  PawnHashEntry& copy = block->pawn_entry;
  copy = *slot;
  if (copy.key == key && PawnEntryFitsBoard(copy, block->pos)) return copy.score;
  return ScorePawnStructure(block, slot);
}

void ClearPawnHashTable() {
  if (pawn_hash_table != nullptr)
    std::memset(static_cast<void*>(pawn_hash_table), 0,
                size_t(pawn_hash_entries) * sizeof(PawnHashEntry));
}

int AllocatePawnHashTable(uint32_t entries, int may_fail) {
  uint32_t count = 1;
  while (count <= entries / 2) count *= 2;
  const size_t bytes = size_t(count) * sizeof(PawnHashEntry) + 15;
  void* memory = may_fail ? TryAllocatePages(bytes) : AllocatePages(bytes);
  if (memory == nullptr) return 0;
  if (pawn_hash_memory != nullptr) ReleasePages(pawn_hash_memory);
  pawn_hash_memory = memory;
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(memory) + 15) & ~uintptr_t(15);
  pawn_hash_table = reinterpret_cast<PawnHashEntry*>(aligned);
  pawn_hash_entries = count;
  pawn_hash_mask = count - 1;
  ClearPawnHashTable();
  return 1;
}
