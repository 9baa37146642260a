// The random generator, the position keys, the start position, the history
// clearing and the little-endian reader.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/game.h"
#include "position/init.h"
#include "support/engine.h"

namespace {

int Sq(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

// The tests share this one block, so changes outlive a test. Those that need the start position
// call StandardStart first rather than count on the test before.
SearchBlock* Root() {
  return shared->block[0];
}

void StandardStart() {
  // An empty start text selects the standard position; text left from an earlier set-up would be
  // read as FEN instead. The record passed is ply 0 of the root block, which also restarts the
  // repetition list.
  game.start_fen[0] = 0;
  SetInitialPosition(&Root()->ply_state[0]);
}

}  // namespace

TEST(RandomGenerator, FirstWordsFromTheFixedStart) {
  // The generator is global, so its state is saved here and put back at the end. The checks
  // between are EXPECTs, which carry on after a failure, so the restore is reached either way.
  RandomState saved = random_state;
  random_state.first = 1;
  EXPECT_EQ(GenerateRandomWord(), 0x039b11bfu);
  EXPECT_EQ(GenerateRandomWord(), 0x4890d6a4u);
  EXPECT_EQ(GenerateRandomWord(), 0x37539b8au);
  EXPECT_EQ(GenerateRandomWord(), 0xa7e3a104u);
  // 1,676 words in all make the keys; the last four are the two side keys.
  random_state.first = 1;
  // The 768 piece keys, 4 castling keys and 64 en passant keys take two words each, 1,672
  // together, and the side keys follow. Words 1674 and 1675 are the low and high halves of
  // book_side_key[1].
  uint32_t words[1676];
  for (uint32_t& w : words) w = GenerateRandomWord();
  EXPECT_EQ(book_side_key[1], uint64_t{words[1675]} << 32 | words[1674]);
  random_state = saved;
}

TEST(HashKeys, PublishedKeys) {
  // The first two generator words are 039b11bf and 4890d6a4: a key takes its low half first, then
  // its high half. Index 1 is White and 0 is Black, while PieceKey picks the side from the sign of
  // the piece.
  EXPECT_EQ(piece_keys[1][kPawn][Sq("a1")], 0x4890d6a4039b11bfull);
  EXPECT_EQ(piece_keys[0][kKing][Sq("h8")], 0x9475361b15b45cd5ull);
  EXPECT_EQ(PieceKey(-kKing, Sq("h8")), 0x9475361b15b45cd5ull);
  EXPECT_EQ(castle_keys[kCastleWhiteKing], 0x557723689550b69bull);
  EXPECT_EQ(castle_keys[kCastleWhiteQueen], 0xa92c541efa336c6cull);
  EXPECT_EQ(castle_keys[kCastleBlackKing], 0xc7bedab779d5361bull);
  EXPECT_EQ(castle_keys[kCastleBlackQueen], 0x3bb70e80435e60b7ull);
  // Entry 0 means no en passant square and must be 0, so XORing it in changes nothing. The table
  // runs on to index 64.
  EXPECT_EQ(enpassant_keys[0], 0u);
  EXPECT_EQ(enpassant_keys[1], 0xf2c1412f44c13c98ull);
  EXPECT_EQ(enpassant_keys[64], 0x0405077efb9de9e5ull);
  EXPECT_EQ(book_side_key[0], 0xf09e5efd02768135ull);
  EXPECT_EQ(book_side_key[1], 0x8fdc91ee2d536ce9ull);
}

TEST(HashKeys, AllKeysDistinctAndUnusedKindsEmpty) {
  std::set<uint64_t> keys;
  int count = 0;
  for (int side = 0; side < 2; side++) {
    for (int kind = 0; kind < 8; kind++) {
      for (int s = 0; s < 64; s++) {
        // Kinds 0 and 4 are no piece, which leaves 6 kinds * 64 squares * 2 sides = 768 keys.
        if (kind == 0 || kind == 4) {
          EXPECT_EQ(piece_keys[side][kind][s], 0u);
          continue;
        }
        keys.insert(piece_keys[side][kind][s]);
        count++;
      }
    }
  }
  for (uint64_t k : castle_keys) keys.insert(k), count++;
  for (int s = 1; s <= 64; s++) keys.insert(enpassant_keys[s]), count++;
  EXPECT_EQ(count, 768 + 4 + 64);
  EXPECT_EQ(keys.size(), static_cast<size_t>(count));
  // A key of 0 would leave a position key unchanged when XORed in, so the man or right it stands
  // for would go unseen.
  EXPECT_EQ(keys.count(0), 0u);
}

TEST(InitialPosition, KeysCountsAndKings) {
  StandardStart();
  const Position& pos = Root()->pos;
  const PlyState& state = Root()->ply_state[0];
  EXPECT_EQ(pos.hash_key, 0xa2d19e4cee45ca9eull);
  EXPECT_EQ(pos.pawn_hash_key, 0x4c554e226a2efc24ull);
  EXPECT_EQ(pos.TotalPieces, 32);
  // Minor pieces count 3, rooks 5 and the queen 9, with pawns and king left out: 4 * 3 + 2 * 5 + 9
  // = 31. The fields minors and majors are White's count less Black's, hence 0 here.
  EXPECT_EQ(pos.white_pieces, 31);
  EXPECT_EQ(pos.black_pieces, 31);
  EXPECT_EQ(pos.white_pawns, 8);
  EXPECT_EQ(pos.black_pawns, 8);
  EXPECT_EQ(pos.minors, 0);
  EXPECT_EQ(pos.majors, 0);
  EXPECT_EQ(pos.material_evaluation, 0);
  EXPECT_EQ(pos.white_king, 4);
  EXPECT_EQ(pos.black_king, 60);
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(state.enpassant, 0);
  EXPECT_EQ(state.castle_white, 3);
  EXPECT_EQ(state.castle_black, 3);
  EXPECT_EQ(state.rule_50, 0);
  EXPECT_EQ(Root()->rep_index, 0);
  EXPECT_EQ(Root()->repetition_list[0], pos.hash_key);
  // Only the men's keys: no castling or en passant term.
  uint64_t men = 0;
  for (int s = 0; s < 64; s++) {
    if (pos.board[s]) men ^= PieceKey(pos.board[s], s);
  }
  EXPECT_EQ(pos.hash_key, men);
}

TEST(InitialPosition, BoardsAgreeWithTheBoardArray) {
  StandardStart();
  const Position& pos = Root()->pos;
  EXPECT_EQ(pos.w_occupied, 0xffff000000000000ull);
  EXPECT_EQ(pos.b_occupied, 0x000000000000ffffull);
  EXPECT_EQ(pos.w_pawn, rank_mask[1]);
  EXPECT_EQ(pos.b_pawn, rank_mask[6]);
  EXPECT_EQ(pos.w_rook, set_mask[Sq("a1")] | set_mask[Sq("h1")]);
  EXPECT_EQ(pos.b_queen, set_mask[Sq("d8")]);
  EXPECT_EQ(pos.bishops_queens, set_mask[Sq("c1")] | set_mask[Sq("f1")] | set_mask[Sq("d1")] |
                                    set_mask[Sq("c8")] | set_mask[Sq("f8")] | set_mask[Sq("d8")]);
  Bitboard rl90 = 0, rl45 = 0, rr45 = 0;
  for (int s = 0; s < 64; s++) {
    if (!pos.board[s]) continue;
    rl90 |= Bitboard{1} << (63 - rotate_rl90[s]);
    rl45 |= Bitboard{1} << (63 - rotate_rl45[s]);
    rr45 |= Bitboard{1} << (63 - rotate_rr45[s]);
  }
  EXPECT_EQ(pos.occupied_rl90, rl90);
  EXPECT_EQ(pos.occupied_rl45, rl45);
  EXPECT_EQ(pos.occupied_rr45, rr45);
  // Files a..h each hold ranks 1, 2, 7 and 8 in the left-rotated board.
  EXPECT_EQ(pos.occupied_rl90, 0xc3c3c3c3c3c3c3c3ull);
}

TEST(RebuildPosition, CastlingAndEnPassantTerms) {
  StandardStart();
  const uint64_t start = Root()->pos.hash_key;
  PlyState state = {0, 3, 3, 0};
  struct Case {
    int castle_white, castle_black, enpassant;
    uint64_t term;
  } cases[] = {
      {2, 3, 0, castle_keys[kCastleWhiteKing]},
      {1, 3, 0, castle_keys[kCastleWhiteQueen]},
      {3, 2, 0, castle_keys[kCastleBlackKing]},
      {3, 1, 0, castle_keys[kCastleBlackQueen]},
      {0, 0, 0, castle_keys[0] ^ castle_keys[1] ^ castle_keys[2] ^ castle_keys[3]},
      {3, 3, Sq("e3"), enpassant_keys[Sq("e3")]},
  };
  // Castling keys are mixed in for missing rights, not held ones. Bit value 1 is the king side and
  // 2 the queen side, so a castling value of 2 adds the king-side key and 0 adds both. The pawn
  // key takes no part in any of this.
  for (const Case& c : cases) {
    state.castle_white = static_cast<int8_t>(c.castle_white);
    state.castle_black = static_cast<int8_t>(c.castle_black);
    state.enpassant = static_cast<uint8_t>(c.enpassant);
    RebuildPositionFromBoard(&state);
    EXPECT_EQ(Root()->pos.hash_key, start ^ c.term) << c.castle_white << c.castle_black;
    EXPECT_EQ(Root()->pos.pawn_hash_key, 0x4c554e226a2efc24ull);
  }
  StandardStart();
}

TEST(RebuildPosition, OnlyThePlyZeroRecordRestartsTheRepetitionList) {
  StandardStart();
  SearchBlock* root = Root();
  root->rep_index = 5;
  root->repetition_list[0] = 1234;
  // The copy has the same contents but another address, so the restart must hang on being handed
  // the root block's own ply 0 record, not on its values.
  PlyState other = root->ply_state[0];
  RebuildPositionFromBoard(&other);
  EXPECT_EQ(root->rep_index, 5);
  EXPECT_EQ(root->repetition_list[0], 1234u);
  RebuildPositionFromBoard(&root->ply_state[0]);
  EXPECT_EQ(root->rep_index, 0);
  EXPECT_EQ(root->repetition_list[0], root->pos.hash_key);
}

TEST(RebuildPosition, CountsAndMaterialOfAnUnevenBoard) {
  StandardStart();
  Position& pos = Root()->pos;
  // White: king e1, queen d1, rooks a1 h1, pawn a2. Black: king e8, knight b8, bishop c8.
  std::memset(pos.board, 0, sizeof pos.board);
  pos.board[Sq("e1")] = kKing;
  pos.board[Sq("d1")] = kQueen;
  pos.board[Sq("a1")] = kRook;
  pos.board[Sq("h1")] = kRook;
  pos.board[Sq("a2")] = kPawn;
  pos.board[Sq("e8")] = -kKing;
  pos.board[Sq("b8")] = -kKnight;
  pos.board[Sq("c8")] = -kBishop;
  PlyState state = {0, 0, 0, 0};
  RebuildPositionFromBoard(&state);
  EXPECT_EQ(pos.TotalPieces, 8);
  EXPECT_EQ(pos.white_pieces, 19);
  EXPECT_EQ(pos.black_pieces, 6);
  EXPECT_EQ(pos.white_pawns, 1);
  EXPECT_EQ(pos.black_pawns, 0);
  // Black's knight and bishop give -2. In majors White's queen counts 2 and each rook 1, giving 4.
  EXPECT_EQ(pos.minors, -2);
  EXPECT_EQ(pos.majors, 4);
  EXPECT_EQ(pos.material_evaluation, 900 + 1000 + 100 - 600);
  EXPECT_EQ(pos.white_king, Sq("e1"));
  EXPECT_EQ(pos.black_king, Sq("e8"));
  EXPECT_EQ(pos.rooks_queens, set_mask[Sq("a1")] | set_mask[Sq("h1")] | set_mask[Sq("d1")]);
  EXPECT_EQ(pos.pawn_hash_key, piece_keys[1][kPawn][Sq("a2")]);
  StandardStart();
}

// A board without a king must not read outside the mask table.
TEST(RebuildPosition, MissingKingAddsNoSquare) {
  StandardStart();
  Position& pos = Root()->pos;
  pos.board[Sq("e8")] = 0;
  PlyState state = {0, 3, 0, 0};
  RebuildPositionFromBoard(&state);
  // A missing king is recorded as -1, which would be out of range as a table index. e8 is square
  // 60, bit 3, so the black set is 0xfff7 instead of 0xffff.
  EXPECT_EQ(pos.black_king, -1);
  EXPECT_EQ(pos.b_occupied, 0x000000000000fff7ull);
  EXPECT_EQ(pos.TotalPieces, 31);
  StandardStart();
}

TEST(InitialPosition, StartTextIsSetUpFromFen) {
  std::strcpy(game.start_fen, "4k3/8/8/8/8/8/8/4K2R b K -");
  SetInitialPosition(&Root()->ply_state[0]);
  const Position& pos = Root()->pos;
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(pos.TotalPieces, 3);
  EXPECT_EQ(pos.w_rook, set_mask[Sq("h1")]);
  EXPECT_EQ(Root()->ply_state[0].castle_white, 1);
  EXPECT_EQ(Root()->ply_state[0].castle_black, 0);
  StandardStart();
  EXPECT_EQ(Root()->pos.hash_key, 0xa2d19e4cee45ca9eull);
}

TEST(HistoryTables, ClearedWithTheGamePositionKept) {
  StandardStart();
  SearchBlock* root = Root();
  shared->history[1][100] = 7;
  shared->history_success[0][4095] = 300;
  shared->history_tried[1][0] = 9;
  root->killers[3][1] = 1234;
  root->repetition_list[17] = 99;
  ClearHistoryTables();
  for (int side = 0; side < 2; side++) {
    for (int i = 0; i < 4096; i++) {
      ASSERT_EQ(shared->history[side][i], 0u);
      ASSERT_EQ(shared->history_success[side][i], 0u);
      // This table restarts at 1, unlike the other two, so the three cannot be cleared with one
      // zero fill.
      ASSERT_EQ(shared->history_tried[side][i], 1u);
    }
  }
  for (int p = 0; p <= kMaxPly; p++) {
    EXPECT_EQ(root->killers[p][0], 0u);
    EXPECT_EQ(root->killers[p][1], 0u);
  }
  EXPECT_EQ(root->rep_index, 0);
  // The start position stays the current game position of the list.
  EXPECT_EQ(root->repetition_list[0], root->pos.hash_key);
  for (int i = 1; i < kRepetitionSize; i++) ASSERT_EQ(root->repetition_list[i], 0u);
}

TEST(UnpackLittleEndian, ByteOrder) {
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(UnpackLittleEndian32(bytes), 0x04030201u);
  // Bytes with the top bit set show that each is widened without a sign: a sign-extended 0xff in
  // the low place would fill the upper bits with ones.
  const unsigned char high[] = {0xff, 0x00, 0x00, 0x80};
  EXPECT_EQ(UnpackLittleEndian32(high), 0x800000ffu);
}
