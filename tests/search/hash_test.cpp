// Transposition table: entry format, probe results, mate-score shifts,
// replacement and ageing, and torn entries.
#include <array>

#include "search/search_fixture.h"

namespace {

// Three keys that share bucket 5; the bit above the index bits picks entry 2
// for kSecond and entry 1 for the others.
constexpr uint64_t kFirst = 0x1111222200000005ULL;
// All three keys end in 0005 in their low 16 bits and differ at bits 16 and 17, so they collide
// only while hash_mask reaches no higher than bit 15.
constexpr uint64_t kSecond = 0x3333444400010005ULL;
constexpr uint64_t kThird = 0x5555666600020005ULL;

// Two move words; the table stores any 21-bit word.
constexpr Move kMoveA = 0x3d1c;
constexpr Move kMoveB = 0x2d5;

// Works on a SearchBlock of its own, setting just the fields that the table code needs, so no
// position or search has to be set up.
class HashTableTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSearchTables();
    // The block is static, so it is allocated for the first test and reused by the later ones with
    // whatever their predecessors left in it.
    if (!block_) block_ = static_cast<SearchBlock*>(AllocatePages(sizeof(SearchBlock)));
    shared->transposition_age = 1;
  }
  void TearDown() override { ClearHashTables(); }

  void UseKey(uint64_t key) { block_->pos.hash_key = key; }

  // Stores for side 1, the default side in ProbeKey. The move goes into both curmv and a one-move
  // line ending at ply, so the entry gets the same move whichever of them the store reads.
  void Store(uint64_t key, int ply, int depth, int bound, int value, Move move, int threat = 0) {
    UseKey(key);
    block_->curmv[ply] = move;
    block_->pv[ply].pathl = static_cast<uint8_t>(ply);
    block_->pv[ply].path[ply] = move;
    StoreHashEntry(block_, ply, depth, 1, bound, value, threat);
  }

  struct Probe {
    int result;
    int alpha;
    Move move;
    int threat;
  };
  // The caller's alpha is copied, so the returned alpha shows what the probe made of it. The move
  // comes from hash_move[ply], where the probe leaves it.
  Probe ProbeKey(uint64_t key, int ply, int depth, int alpha, int beta, int wtm = 1) {
    UseKey(key);
    int threat = 0;
    int result = ProbeHashTable(block_, ply, depth, wtm, &alpha, beta, &threat);
    return {result, alpha, block_->hash_move[ply], threat};
  }

  // Takes the key unmodified, which finds entries stored for side 1; node_test.cpp goes through
  // TableKey because it also looks up the other side.
  TranspositionBucket& BucketOfKey(uint64_t key) {
    return transposition_table[static_cast<uint32_t>(key) & hash_mask];
  }

  static SearchBlock* block_;
};
SearchBlock* HashTableTest::block_ = nullptr;

TEST_F(HashTableTest, EntryAndBucketSizes) {
  EXPECT_EQ(sizeof(TranspositionEntry), 16u);
  EXPECT_EQ(sizeof(TranspositionBucket), 48u);
  // Masking a key yields every index from 0 to hash_buckets - 1 only if the count is a power of
  // two.
  EXPECT_EQ(hash_mask + 1, hash_buckets);
}

// An upper bound of 50 cannot fail low against alpha -100, but it lies below beta 100 and so gives
// the kHashAvoidNull hint; one of 150 says nothing about this window and misses.
TEST_F(HashTableTest, ProbeResultsByBoundDraftAndWindow) {
  struct Case {
    int bound, value, draft;
    int depth, alpha, beta;
    // Only the rows with an exact result change alpha, which then takes the stored value, even 900
    // with beta at 100.
    int result, alpha_out;
  } cases[] = {
      {kBoundExact, 50, 20, 20, -100, 100, kHashExact, 50},
      {kBoundExact, 50, 20, 24, -100, 100, kHashAvoidNull, -100},  // too shallow to cut
      {kBoundExact, 50, 20, 40, -100, 100, kHashMiss, -100},       // too shallow even for the hint
      {kBoundLower, 150, 20, 20, -100, 100, kHashFailHigh, -100},
      {kBoundLower, 50, 20, 20, -100, 100, kHashMiss, -100},
      {kBoundUpper, -150, 20, 16, -100, 100, kHashFailLow, -100},
      {kBoundUpper, 50, 20, 20, -100, 100, kHashAvoidNull, -100},
      {kBoundUpper, 150, 20, 20, -100, 100, kHashMiss, -100},
      {kBoundExact, 900, kTablebaseDraft, 30, -100, 100, kHashTablebaseExact, 900},
  };
  for (const Case& c : cases) {
    ClearHashTables();
    // Clearing puts the age back to 0, so it has to be set again after each clear.
    shared->transposition_age = 1;
    Store(kFirst, 3, c.draft, c.bound, c.value, kMoveA);
    Probe p = ProbeKey(kFirst, 3, c.depth, c.alpha, c.beta);
    EXPECT_EQ(p.result, c.result) << "bound " << c.bound << " value " << c.value;
    EXPECT_EQ(p.alpha, c.alpha_out) << "bound " << c.bound << " value " << c.value;
    // An upper bound comes back without a move although Store supplied one. The other rows give
    // kMoveA even when the result is a miss, as with draft 20 probed at depth 40.
    EXPECT_EQ(p.move, c.bound == kBoundUpper ? 0u : kMoveA);
  }
}

TEST_F(HashTableTest, SideToMoveIsPartOfTheKey) {
  Store(kFirst, 2, 20, kBoundExact, 10, kMoveA);
  EXPECT_EQ(ProbeKey(kFirst, 2, 20, -100, 100, 1).result, kHashExact);
  Probe black = ProbeKey(kFirst, 2, 20, -100, 100, 0);
  EXPECT_EQ(black.result, kHashMiss);
  // The probe for side 1 left kMoveA in hash_move[2], so 0 here shows that a miss overwrites the
  // old move.
  EXPECT_EQ(black.move, 0u);
}

TEST_F(HashTableTest, MateScoresCountFromTheProbingNode) {
  // Found at ply 4: the side to move mates at ply 10 (6 plies below).
  Store(kFirst, 4, 20, kBoundExact, kMateScore - 10, kMoveA);
  // The mate is 6 plies below the stored node, so from ply 6 it falls at ply 6 + 6 = 12.
  EXPECT_EQ(ProbeKey(kFirst, 6, 20, -100, 100).alpha, kMateScore - 12);
  EXPECT_EQ(ProbeKey(kFirst, 4, 20, -100, 100).alpha, kMateScore - 10);
  // Mated 5 plies below a node at ply 3.
  Store(kSecond, 3, 20, kBoundExact, -(kMateScore - 8), kMoveB);
  // 5 plies below ply 9 is ply 14. Alpha drops from -100 to this score, because an exact hit
  // assigns it rather than only raising it.
  EXPECT_EQ(ProbeKey(kSecond, 9, 20, -100, 100).alpha, -(kMateScore - 14));
  // Ordinary scores are not shifted.
  Store(kThird, 4, 20, kBoundExact, kMateBound, kMoveA);
  // kMateBound itself still counts as an ordinary score, so this checks the edge of the shifted
  // range.
  EXPECT_EQ(ProbeKey(kThird, 9, 20, -100, 100).alpha, kMateBound);
}

TEST_F(HashTableTest, MateThreatBitComesBack) {
  // A lower bound of 10 cannot cut against beta 100, so the threat has to come back even without a
  // usable result.
  Store(kFirst, 2, 20, kBoundLower, 10, kMoveA, 1);
  EXPECT_EQ(ProbeKey(kFirst, 2, 20, -100, 100).threat, 1);
  Store(kSecond, 2, 20, kBoundLower, 10, kMoveA, 0);
  EXPECT_EQ(ProbeKey(kSecond, 2, 20, -100, 100).threat, 0);
}

TEST_F(HashTableTest, PvMoveEntryGivesAMoveButNoCutOff) {
  UseKey(kFirst);
  block_->pv[5].path[5] = kMoveB;
  StorePvMoveInHash(block_, 5, 1);
  // Even depth 0, the least demanding probe, must get no result from an entry that holds just a
  // move.
  Probe p = ProbeKey(kFirst, 5, 0, -100, 100);
  EXPECT_EQ(p.result, kHashMiss);
  EXPECT_EQ(p.move, kMoveB);
}

TEST_F(HashTableTest, PvMoveReplacesTheMoveOfAMatchingEntry) {
  Store(kFirst, 2, 20, kBoundExact, 30, kMoveA);
  UseKey(kFirst);
  block_->pv[2].path[2] = kMoveB;
  StorePvMoveInHash(block_, 2, 1);
  Probe p = ProbeKey(kFirst, 2, 20, -100, 100);
  EXPECT_EQ(p.result, kHashExact);
  // The value, bound and draft of the first store survive; only its move is exchanged.
  EXPECT_EQ(p.alpha, 30);
  EXPECT_EQ(p.move, kMoveB);
}

TEST_F(HashTableTest, ShallowerStoreGoesToTheAlwaysReplaceEntry) {
  Store(kFirst, 2, 40, kBoundExact, 30, kMoveA);
  Store(kSecond, 2, 20, kBoundExact, -30, kMoveB);
  TranspositionBucket& bucket = BucketOfKey(kFirst);
  EXPECT_TRUE(HashEntryMatches(&bucket.entry[0], kFirst));
  EXPECT_TRUE(HashEntryMatches(&bucket.entry[2], kSecond));
  EXPECT_EQ(ProbeKey(kFirst, 2, 40, -100, 100).result, kHashExact);
  EXPECT_EQ(ProbeKey(kSecond, 2, 20, -100, 100).alpha, -30);
}

TEST_F(HashTableTest, OlderEntryIsReplacedAndMovesToItsOwnSlot) {
  Store(kSecond, 2, 40, kBoundExact, 30, kMoveA);
  // Under the same age, draft 40 would hold entry 0 against draft 8; the newer age lets the
  // shallow store take it.
  shared->transposition_age = 2;
  Store(kThird, 2, 8, kBoundExact, -30, kMoveB);
  TranspositionBucket& bucket = BucketOfKey(kThird);
  EXPECT_TRUE(HashEntryMatches(&bucket.entry[0], kThird));
  EXPECT_TRUE(HashEntryMatches(&bucket.entry[2], kSecond));  // bit 16 of kSecond is set
  // The displaced entry keeps its draft and value and still answers at depth 40 despite its older
  // age.
  EXPECT_EQ(ProbeKey(kSecond, 2, 40, -100, 100).alpha, 30);
}

TEST_F(HashTableTest, StoringTheSameEntryAgainLeavesTheOtherSlotsAlone) {
  Store(kFirst, 2, 20, kBoundExact, 30, kMoveA);
  Store(kFirst, 2, 20, kBoundExact, 30, kMoveA);
  TranspositionBucket& bucket = BucketOfKey(kFirst);
  // Had the second store treated the first as a displaced entry, a copy would now sit in entry 1,
  // the slot that kFirst selects.
  EXPECT_FALSE(HashEntryMatches(&bucket.entry[1], kFirst));
  EXPECT_FALSE(HashEntryMatches(&bucket.entry[2], kFirst));
}

TEST_F(HashTableTest, AgedTableGivesMovesButNoResults) {
  Store(kFirst, 2, 40, kBoundExact, 30, kMoveA);
  // This goes to entry 2, so ageing is checked in both kinds of slot. Unaged, 300 would fail high
  // against beta 100.
  Store(kSecond, 2, 20, kBoundLower, 300, kMoveB);
  block_->pawn_entry.key = 77;
  shared->block[0]->pawn_entry.key = 77;
  AgeHashEntries(0);
  Probe first = ProbeKey(kFirst, 2, 40, -100, 100);
  Probe second = ProbeKey(kSecond, 2, 20, -100, 100);
  EXPECT_EQ(first.result, kHashMiss);
  EXPECT_EQ(first.move, kMoveA);
  EXPECT_EQ(second.result, kHashMiss);
  EXPECT_EQ(second.move, kMoveB);
  // Ageing also resets the pawn entry key of block 0; the 77 set above only has to be nonzero for
  // this to show.
  EXPECT_EQ(shared->block[0]->pawn_entry.key, 0u);
}

TEST_F(HashTableTest, ClearedTableMatchesNothing) {
  Store(kFirst, 2, 40, kBoundExact, 30, kMoveA);
  ClearHashTables();
  EXPECT_EQ(shared->transposition_age, 0);
  Probe p = ProbeKey(kFirst, 2, 4, -100, 100);
  EXPECT_EQ(p.result, kHashMiss);
  EXPECT_EQ(p.move, 0u);
}

// Two stores of one position: any entry made of words of both fails its check.
TEST_F(HashTableTest, TornEntryFailsItsCheck) {
  struct Pair {
    int bound_a, value_a, draft_a;
    Move move_a;
    int bound_b, value_b, draft_b;
    Move move_b;
  } pairs[] = {
      {kBoundExact, 50, 20, kMoveA, kBoundLower, 300, 24, kMoveB},
      {kBoundExact, 50, 20, kMoveA, kBoundExact, 50, 20, kMoveB},  // only the move differs
      {kBoundUpper, -20, 12, 0, kBoundUpper, -21, 12, 0},          // only the value differs
      {kBoundLower, 100, 16, kMoveA, kBoundLower, 100, 16, kMoveA + 1},
  };
  for (const Pair& p : pairs) {
    ClearHashTables();
    shared->transposition_age = 3;
    Store(kFirst, 2, p.draft_a, p.bound_a, p.value_a, p.move_a);
    // Copied by value, since the table is cleared before the second store.
    TranspositionEntry a = BucketOfKey(kFirst).entry[0];
    ClearHashTables();
    shared->transposition_age = 3;
    Store(kFirst, 2, p.draft_b, p.bound_b, p.value_b, p.move_b);
    TranspositionEntry b = BucketOfKey(kFirst).entry[0];
    // Both whole entries must match first, or the mismatches below would prove nothing about
    // mixing.
    ASSERT_TRUE(HashEntryMatches(&a, kFirst));
    ASSERT_TRUE(HashEntryMatches(&b, kFirst));
    const std::array<uint32_t, 4> wa = {a.value_and_draft, a.move_and_flags, a.check_low,
                                        a.check_high};
    const std::array<uint32_t, 4> wb = {b.value_and_draft, b.move_and_flags, b.check_low,
                                        b.check_high};
    // Bit i of mix takes word i from b, so mix 2 is a with only b's move_and_flags. 0 and 15 are
    // left out because they are the whole entries a and b.
    for (int mix = 1; mix < 15; mix++) {
      std::array<uint32_t, 4> w;
      for (int i = 0; i < 4; i++) w[i] = (mix >> i) & 1 ? wb[i] : wa[i];
      if (w == wa || w == wb) continue;  // the pair shares those words
      TranspositionEntry torn = {w[0], w[1], w[2], w[3]};
      EXPECT_FALSE(HashEntryMatches(&torn, kFirst)) << "mix " << mix;
    }
    // The classic tear: the first half of one store and the second of the other.
    if (a.move_and_flags != b.move_and_flags) {
      TranspositionEntry torn = {a.value_and_draft, b.move_and_flags, a.check_low, b.check_high};
      // Placed in the live table so that the probe itself meets it. Depth 4 is below every draft
      // in the pairs, so the miss cannot come from a shallow entry.
      BucketOfKey(kFirst).entry[0] = torn;
      Probe probe = ProbeKey(kFirst, 2, 4, -100, 100);
      EXPECT_EQ(probe.result, kHashMiss);
      EXPECT_EQ(probe.move, 0u);
    }
  }
}

TEST_F(HashTableTest, BucketCountForMemory) {
  EXPECT_EQ(HashBucketsForMemory(49152), 1024u);
  EXPECT_EQ(HashBucketsForMemory(3 * 1048576), 65536u);
  // 48128 bytes hold 1002 buckets of 48 bytes, rounded down to the power of two 512.
  EXPECT_EQ(HashBucketsForMemory(47 * 1024), 512u);
  // The memory would hold 2^33 buckets, but the count stops at 2^31.
  EXPECT_EQ(HashBucketsForMemory(48 * (uint64_t(1) << 33)), uint64_t(1) << 31);
  // 95 bytes have room for one whole bucket, yet the count is 0.
  EXPECT_EQ(HashBucketsForMemory(95), 0u);
}

}  // namespace
