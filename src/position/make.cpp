// Making and unmaking moves: every derived part of the position (bitboards,
// rotated boards, keys, material and counts, the next ply's state) is kept up
// to date incrementally, and restored on the way back from the saved keys.
#include <cstring>

#include "core/records.h"
#include "evaluation/evaluation.h"
#include "position/init.h"
#include "position/make_inline.h"
#include "position/position.h"
#include "position/sides.h"

namespace {

// Records a man on the square in the three rotated boards only. The side's own occupancy board,
// the men's boards and the board array are the caller's work, and all of them must agree by the
// end of a make or unmake.
inline void SetRotated(Position* p, int square) {
  p->occupied_rl90 |= set_mask_rl90[square];
  p->occupied_rl45 |= set_mask_rl45[square];
  p->occupied_rr45 |= set_mask_rr45[square];
}

// The reverse of SetRotated, for a square that ends up empty: an en passant victim's square, or
// the from square of a simple capture.
inline void ClearRotated(Position* p, int square) {
  p->occupied_rl90 &= clear_mask_rl90[square];
  p->occupied_rl45 &= clear_mask_rl45[square];
  p->occupied_rr45 &= clear_mask_rr45[square];
}

// A move that would take a king means a fault upstream; it is reported and
// the king is left where it is.
[[gnu::noinline, gnu::cold]] void ReportCapturedKing(SearchBlock* block, int ply, Move move) {
  PrintMasked(kGeneralClass, "captured a king\n");
  PrintMasked(kGeneralClass, "piece=%d,from=%d,to=%d,captured=%d\n", MovePiece(move),
              MoveFrom(move), MoveTo(move), MoveCaptured(move));
  PrintMasked(kGeneralClass, "ply=%d\n", ply);
  // When called from ApplyMoveFor the mover's code already stands on the king's square in the
  // board array; when called from RetractMoveFor that square still holds 0.
  if (log_file) PrintBoardDiagram(log_file, &block->pos);
}

// Moves a rook of side W from `from` to `to` (the rook of a castling move),
// with the bitboards, rotated boards and keys.
template <int W>
inline void ShiftRook(Position* p, uint64_t& key, int from, int to) {
  // The target square is empty when castling, so XOR with both bits moves the rook in every board,
  // including the shared rooks_queens board. A target already set there would be switched off
  // instead.
  Bitboard from_to = set_mask[from] | set_mask[to];
  ToggleRotated(p, from, to);
  p->board[from] = 0;
  RooksOf<W>(p) ^= from_to;
  OccupiedOf<W>(p) ^= from_to;
  p->rooks_queens ^= from_to;
  key ^= piece_keys[W][kRook][from] ^ piece_keys[W][kRook][to];
  p->board[to] = kSign<W> * kRook;
}

// The full make, able to handle every kind of move: the mover leaves and arrives first, with en
// passant, promotion and castling settled inside its case, and the taken man is removed
// afterwards. Because the mover arrives before the victim goes, the boards shared by two kinds of
// slider need care in both steps. RetractMoveFor undoes it and needs the same ply and move.
template <int W>
[[gnu::noinline]] void ApplyMoveFor(SearchBlock* block, int ply, Move move) {
  Position* p = &block->pos;
  // The keys are worked on in locals and stored once.
  PlyState* next = &block->ply_state[ply + 1];
  // Comes before any use of next: the code below increments next->rule_50 and tests the castling
  // state in place, so both must already be carried over from the current ply.
  uint64_t key = StartNextPly(block, ply);
  uint64_t pawn_key = p->pawn_hash_key;
  // The counter stops at its largest value instead of wrapping to 0.
  if (next->rule_50 != 255) next->rule_50++;

  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  int captured = MoveCaptured(move);
  const int promotion = MovePromotion(move);
  const Bitboard from_to = set_mask[from] | set_mask[to];
  // +1 for White and -1 for Black. Board codes, material_evaluation, majors and minors are all
  // kept from White's point of view, so one signed expression serves both sides.
  constexpr int kS = kSign<W>;
  // A positive value is a set of rights, 2 for the queen side and 1 for the king side; 0 means
  // none are left, and a negative value records the ply at which the side castled.
  int8_t& castle = CastleOf<W>(next);

  // Flips both squares. On a capture the target was already occupied, so this switches its rotated
  // bits off, and the capture block below has to set them again.
  ToggleRotated(p, from, to);
  p->board[from] = 0;
  OccupiedOf<W>(p) ^= from_to;
  key ^= piece_keys[W][piece][from] ^ piece_keys[W][piece][to];

  switch (piece) {
    case kPawn: {
      PawnsOf<W>(p) ^= from_to;
      pawn_key ^= piece_keys[W][kPawn][from] ^ piece_keys[W][kPawn][to];
      // This test relies on board[to] still holding what stood there before the move, so it must
      // run before the mover's code is written. A pawn capture onto an empty square can only be en
      // passant.
      if (captured == kPawn && p->board[to] == 0) {
        // En passant: the taken pawn stands beside the from square.
        const int victim = W ? to - 8 : to + 8;
        ClearRotated(p, victim);
        PawnsOf<!W>(p) &= clear_mask[victim];
        OccupiedOf<!W>(p) &= clear_mask[victim];
        key ^= piece_keys[!W][kPawn][victim];
        pawn_key ^= piece_keys[!W][kPawn][victim];
        p->board[victim] = 0;
        p->material_evaluation += kS * pawn_value;
        PawnCountOf<!W>(p)--;
        p->TotalPieces--;
        // The victim is fully accounted for here. Leaving captured set would make the block after
        // the switch remove a second pawn, from the target square.
        captured = 0;
      }
      p->board[to] = kS * kPawn;
      if (promotion) {
        // The pawn was moved to the target like any other, so it is taken off again before the new
        // man is placed. In both keys its target term is now applied twice and cancels, leaving
        // only its departure from the from square.
        PawnsOf<W>(p) &= clear_mask[to];
        key ^= piece_keys[W][kPawn][to];
        pawn_key ^= piece_keys[W][kPawn][to];
        PawnCountOf<W>(p)--;
        p->material_evaluation -= kS * pawn_value;
        switch (promotion) {
          case kQueen:
            QueensOf<W>(p) |= set_mask[to];
            p->bishops_queens |= set_mask[to];
            p->rooks_queens |= set_mask[to];
            // Piece units are counted per side and leave pawns out: 9 for a queen, 5 for a rook, 3
            // for a bishop or knight. In the majors balance a queen weighs as much as two rooks.
            PieceUnitsOf<W>(p) += 9;
            p->majors += kS * 2;
            p->material_evaluation += kS * queen_value;
            break;
          case kRook:
            RooksOf<W>(p) |= set_mask[to];
            p->rooks_queens |= set_mask[to];
            PieceUnitsOf<W>(p) += 5;
            p->majors += kS;
            p->material_evaluation += kS * rook_value;
            break;
          case kBishop:
            BishopsOf<W>(p) |= set_mask[to];
            p->bishops_queens |= set_mask[to];
            PieceUnitsOf<W>(p) += 3;
            p->minors += kS;
            p->material_evaluation += kS * bishop_value;
            break;
          default:
            KnightsOf<W>(p) |= set_mask[to];
            PieceUnitsOf<W>(p) += 3;
            p->minors += kS;
            p->material_evaluation += kS * knight_value;
            break;
        }
        key ^= piece_keys[W][promotion][to];
        p->board[to] = kS * promotion;
      } else if ((W ? to - from : from - to) == 16) {
        // A double push records its en passant square only when an enemy
        // pawn can use it.
        if (squares_beside[to] & PawnsOf<!W>(p)) {
          // After e2-e4 (12 to 28) with a black pawn on d4 or f4, this is 28 - 8 = 20, the square
          // e3 that the capturing pawn would land on. Leaving the square out when no pawn stands
          // beside gives otherwise equal positions the same key.
          const int passed = W ? to - 8 : to + 8;
          next->enpassant = passed;
          key ^= enpassant_keys[passed];
        }
      }
      next->rule_50 = 0;
      break;
    }
    case kKnight:
      KnightsOf<W>(p) ^= from_to;
      p->board[to] = kS * kKnight;
      break;
    case kBishop:
      BishopsOf<W>(p) ^= from_to;
      // Clear and set rather than XOR: when the bishop takes a bishop or queen, the target bit is
      // already on in the shared board and XOR would switch it off.
      p->bishops_queens = (p->bishops_queens & clear_mask[from]) | set_mask[to];
      p->board[to] = kS * kBishop;
      break;
    case kRook:
      RooksOf<W>(p) ^= from_to;
      p->rooks_queens = (p->rooks_queens & clear_mask[from]) | set_mask[to];
      p->board[to] = kS * kRook;
      // Called with the from square, because a rook that leaves its home corner takes that
      // castling right with it. The key is passed along since it must change together with the
      // right.
      EndCastlingAtCorner<W>(next, key, from);
      break;
    case kQueen:
      QueensOf<W>(p) ^= from_to;
      p->bishops_queens = (p->bishops_queens & clear_mask[from]) | set_mask[to];
      p->rooks_queens = (p->rooks_queens & clear_mask[from]) | set_mask[to];
      p->board[to] = kS * kQueen;
      break;
    case kKing:
      // The king is held as a square number, not as a bitboard, so no mask is needed.
      KingOf<W>(p) = static_cast<int8_t>(to);
      p->board[to] = kS * kKing;
      if (castle > 0) {
        // A castling key is in hash_key while its right is absent, so losing a right switches its
        // key in. Only rights still held are switched; repeating it for a lost one would take the
        // key out again.
        if (castle & 2) key ^= castle_keys[W ? kCastleWhiteQueen : kCastleBlackQueen];
        if (castle & 1) key ^= castle_keys[W ? kCastleWhiteKing : kCastleBlackKing];
        // Only castling moves a king two files along its rank. White's e1-g1 is 4 to 6, which
        // brings the rook from 7 to 5; Black's queen side move is 60 to 58, with the rook from 56
        // to 59.
        if (to - from == 2 || from - to == 2) {
          // Never positive, so later king moves of this side skip the rights code above.
          castle = static_cast<int8_t>(-ply);
          const int home = W ? 0 : 56;
          if (to == home + 6) {
            ShiftRook<W>(p, key, home + 7, home + 5);
          } else {
            ShiftRook<W>(p, key, home, home + 3);
          }
        } else {
          castle = 0;
        }
      }
      break;
  }

  if (captured) {
    next->rule_50 = 0;
    p->TotalPieces--;
    // The target stays occupied, now by the mover; this undoes the switch-off caused by flipping
    // both squares.
    SetRotated(p, to);
    // The man now standing on the target, which after a promotion is the new piece and not the
    // pawn. If a pawn takes a rook and becomes a queen, the rooks_queens bit on the target belongs
    // to the queen, so the cases below must not clear it.
    const int mover = promotion ? promotion : piece;
    switch (captured) {
      case kPawn:
        PawnsOf<!W>(p) &= clear_mask[to];
        OccupiedOf<!W>(p) &= clear_mask[to];
        key ^= piece_keys[!W][kPawn][to];
        pawn_key ^= piece_keys[!W][kPawn][to];
        p->material_evaluation += kS * pawn_value;
        PawnCountOf<!W>(p)--;
        break;
      case kKnight:
        KnightsOf<!W>(p) &= clear_mask[to];
        OccupiedOf<!W>(p) &= clear_mask[to];
        key ^= piece_keys[!W][kKnight][to];
        p->material_evaluation += kS * knight_value;
        PieceUnitsOf<!W>(p) -= 3;
        p->minors += kS;
        break;
      case kBishop:
        BishopsOf<!W>(p) &= clear_mask[to];
        OccupiedOf<!W>(p) &= clear_mask[to];
        if (mover != kBishop && mover != kQueen) p->bishops_queens &= clear_mask[to];
        key ^= piece_keys[!W][kBishop][to];
        p->material_evaluation += kS * bishop_value;
        PieceUnitsOf<!W>(p) -= 3;
        p->minors += kS;
        break;
      case kRook: {
        RooksOf<!W>(p) &= clear_mask[to];
        OccupiedOf<!W>(p) &= clear_mask[to];
        if (mover != kRook && mover != kQueen) p->rooks_queens &= clear_mask[to];
        key ^= piece_keys[!W][kRook][to];
        // Here it is the opponent's state that changes: a rook taken on its home corner ends that
        // side's right to castle with it.
        EndCastlingAtCorner<!W>(next, key, to);
        p->material_evaluation += kS * rook_value;
        PieceUnitsOf<!W>(p) -= 5;
        p->majors += kS;
        break;
      }
      case kQueen:
        QueensOf<!W>(p) &= clear_mask[to];
        OccupiedOf<!W>(p) &= clear_mask[to];
        if (mover != kBishop && mover != kQueen) p->bishops_queens &= clear_mask[to];
        if (mover != kRook && mover != kQueen) p->rooks_queens &= clear_mask[to];
        key ^= piece_keys[!W][kQueen][to];
        p->material_evaluation += kS * queen_value;
        PieceUnitsOf<!W>(p) -= 9;
        p->majors += kS * 2;
        break;
      case kKing:
        ReportCapturedKing(block, ply, move);
        break;
    }
  }
  // Stored only after the capture block, since removing the victim and ending a castling right
  // still change the key.
  p->hash_key = key;
  p->pawn_hash_key = pawn_key;
}

// Puts a rook of side W back from `to` to `from` (undoing castling).
template <int W>
inline void UnshiftRook(Position* p, int from, int to) {
  // The arguments keep the order used in ShiftRook, so the rook stands on `to` at this point. No
  // key is touched, because RestoreKeys has already brought the old ones back.
  Bitboard from_to = set_mask[from] | set_mask[to];
  ToggleRotated(p, from, to);
  p->board[to] = 0;
  RooksOf<W>(p) ^= from_to;
  OccupiedOf<W>(p) ^= from_to;
  p->rooks_queens ^= from_to;
  p->board[from] = kSign<W> * kRook;
}

// Puts back on `to` the man of W's opponent that W's move took, any kind
// but the king: its kind and slider boards, its material and its counts.
template <int W>
inline void PutBackTakenMan(Position* p, int captured, Bitboard to_bit) {
  // The sign of the side that made the capture. The make added the victim's worth with this sign,
  // so every balance here subtracts it. Occupancy, rotated boards, the board array and TotalPieces
  // are left to the callers.
  constexpr int kS = kSign<W>;
  switch (captured) {
    case kPawn:
      PawnsOf<!W>(p) |= to_bit;
      PawnCountOf<!W>(p)++;
      p->material_evaluation -= kS * pawn_value;
      break;
    case kKnight:
      KnightsOf<!W>(p) |= to_bit;
      PieceUnitsOf<!W>(p) += 3;
      p->minors -= kS;
      p->material_evaluation -= kS * knight_value;
      break;
    case kBishop:
      BishopsOf<!W>(p) |= to_bit;
      p->bishops_queens |= to_bit;
      PieceUnitsOf<!W>(p) += 3;
      p->minors -= kS;
      p->material_evaluation -= kS * bishop_value;
      break;
    case kRook:
      RooksOf<!W>(p) |= to_bit;
      p->rooks_queens |= to_bit;
      PieceUnitsOf<!W>(p) += 5;
      p->majors -= kS;
      p->material_evaluation -= kS * rook_value;
      break;
    // Whatever is not listed above is taken to be a queen, which is why callers must keep kings
    // and a zero code away from here.
    default:
      QueensOf<!W>(p) |= to_bit;
      p->bishops_queens |= to_bit;
      p->rooks_queens |= to_bit;
      PieceUnitsOf<!W>(p) += 9;
      p->majors -= kS * 2;
      p->material_evaluation -= kS * queen_value;
      break;
  }
}

// Undoes ApplyMoveFor for the same ply and move, which must be the last one made. Keys come from
// the saved state, while boards, counts and material are reversed one by one. The mover goes back
// first and the taken man returns last, so that the victim's bits survive in the shared slider
// boards.
template <int W>
[[gnu::noinline]] void RetractMoveFor(SearchBlock* block, int ply, Move move) {
  Position* p = &block->pos;
  RestoreKeys(block, ply);

  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  int captured = MoveCaptured(move);
  const int promotion = MovePromotion(move);
  const Bitboard from_to = set_mask[from] | set_mask[to];
  constexpr int kS = kSign<W>;

  ToggleRotated(p, from, to);
  p->board[to] = 0;
  OccupiedOf<W>(p) ^= from_to;

  switch (piece) {
    case kPawn:
      PawnsOf<W>(p) ^= from_to;
      p->board[from] = kS * kPawn;
      // The board array can no longer tell en passant apart, since the mover stood on the target.
      // The state of the ply before the move still holds the en passant square, and a pawn taking
      // a pawn onto that square is such a capture.
      if (captured == kPawn && block->ply_state[ply].enpassant == to) {
        const int victim = W ? to - 8 : to + 8;
        p->TotalPieces++;
        SetRotated(p, victim);
        PawnsOf<!W>(p) |= set_mask[victim];
        OccupiedOf<!W>(p) |= set_mask[victim];
        p->board[victim] = -kS * kPawn;
        p->material_evaluation -= kS * pawn_value;
        PawnCountOf<!W>(p)++;
        captured = 0;
      }
      if (promotion) {
        PawnCountOf<W>(p)++;
        // The pawn board held neither square after a promotion, so the XOR above set both. This
        // removes the target bit and leaves only the pawn on its from square.
        PawnsOf<W>(p) &= clear_mask[to];
        OccupiedOf<W>(p) &= clear_mask[to];
        p->material_evaluation += kS * pawn_value;
        switch (promotion) {
          case kQueen:
            // If the promotion was also a capture, a victim that was a slider gets its shared bits
            // back in the capture block further down, so clearing them here is no loss.
            QueensOf<W>(p) &= clear_mask[to];
            p->bishops_queens &= clear_mask[to];
            p->rooks_queens &= clear_mask[to];
            PieceUnitsOf<W>(p) -= 9;
            p->majors -= kS * 2;
            p->material_evaluation -= kS * queen_value;
            break;
          case kRook:
            RooksOf<W>(p) &= clear_mask[to];
            p->rooks_queens &= clear_mask[to];
            PieceUnitsOf<W>(p) -= 5;
            p->majors -= kS;
            p->material_evaluation -= kS * rook_value;
            break;
          case kBishop:
            BishopsOf<W>(p) &= clear_mask[to];
            p->bishops_queens &= clear_mask[to];
            PieceUnitsOf<W>(p) -= 3;
            p->minors -= kS;
            p->material_evaluation -= kS * bishop_value;
            break;
          default:
            KnightsOf<W>(p) &= clear_mask[to];
            PieceUnitsOf<W>(p) -= 3;
            p->minors -= kS;
            p->material_evaluation -= kS * knight_value;
            break;
        }
      }
      break;
    case kKnight:
      KnightsOf<W>(p) ^= from_to;
      p->board[from] = kS * kKnight;
      break;
    case kBishop:
      BishopsOf<W>(p) ^= from_to;
      // XOR is enough on the way back: the mover's bit is on at the target and off at the from
      // square. A taken bishop or queen sets the target bit again afterwards.
      p->bishops_queens ^= from_to;
      p->board[from] = kS * kBishop;
      break;
    case kRook:
      RooksOf<W>(p) ^= from_to;
      p->rooks_queens ^= from_to;
      p->board[from] = kS * kRook;
      break;
    case kQueen:
      QueensOf<W>(p) ^= from_to;
      p->bishops_queens ^= from_to;
      p->rooks_queens ^= from_to;
      p->board[from] = kS * kQueen;
      break;
    case kKing:
      KingOf<W>(p) = static_cast<int8_t>(from);
      p->board[from] = kS * kKing;
      // The same two-file test as in the make. The saved castling state needs no repair, because
      // the make changed only the copy belonging to the next ply.
      if (to - from == 2 || from - to == 2) {
        const int home = W ? 0 : 56;
        if (to == home + 6) {
          UnshiftRook<W>(p, home + 7, home + 5);
        } else {
          UnshiftRook<W>(p, home, home + 3);
        }
      }
      break;
  }

  if (captured) {
    p->TotalPieces++;
    // The flip at the top emptied the target, but the taken man stands there again.
    SetRotated(p, to);
    const Bitboard here = set_mask[to];
    // The make left a king's own data alone, so there is nothing to put back beyond the occupancy
    // bit and board code written below.
    if (captured == kKing)
      ReportCapturedKing(block, ply, move);
    else
      PutBackTakenMan<W>(p, captured, here);
    OccupiedOf<!W>(p) |= here;
    p->board[to] = static_cast<int8_t>(-kS * captured);
  }
}

// A capture that ApplyCaptureFor can make: no promotion, and neither the
// mover nor the taken man a king (en passant is told apart by the callers).
inline bool SimpleCapture(Move move) {
  // ApplyCaptureFor has no promotion code and treats an unlisted victim as a queen, so quiet moves
  // and taken kings must be kept out. King moves are kept out because giving up castling rights is
  // handled in ApplyMoveFor.
  return MovePromotion(move) == 0 && MoveCaptured(move) != 0 && MoveCaptured(move) != kKing &&
         MovePiece(move) != kKing;
}

// A capture by a man other than the king, with no promotion and not en
// passant (most captures): the target square stays occupied, so only the
// from square's rotated bits change, and the keys change once.
template <int W>
[[gnu::noinline]] void ApplyCaptureFor(SearchBlock* block, int ply, Move move) {
  Position* p = &block->pos;
  PlyState* next = &block->ply_state[ply + 1];
  uint64_t key = StartNextPly(block, ply);
  next->rule_50 = 0;

  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  const int captured = MoveCaptured(move);
  const Bitboard to_bit = set_mask[to];
  const Bitboard from_to = set_mask[from] | to_bit;
  constexpr int kS = kSign<W>;

  // The target was occupied before and stays so, hence its bits in the rotated boards are already
  // right.
  ClearRotated(p, from);
  OccupiedOf<W>(p) ^= from_to;
  OccupiedOf<!W>(p) &= ~to_bit;
  // Three terms cover the whole exchange: the mover leaves, the mover arrives, and the victim
  // vanishes from the same target square.
  key ^= piece_keys[W][piece][from] ^ piece_keys[W][piece][to] ^ piece_keys[!W][captured][to];
  p->TotalPieces--;

  // The taken man first, then the mover, so that the shared slider boards
  // end with the mover's bits.
  switch (captured) {
    case kPawn:
      PawnsOf<!W>(p) &= ~to_bit;
      // Changed in place, not through a local as in ApplyMoveFor; it is touched again below only
      // when the mover is a pawn too.
      p->pawn_hash_key ^= piece_keys[!W][kPawn][to];
      p->material_evaluation += kS * pawn_value;
      PawnCountOf<!W>(p)--;
      break;
    case kKnight:
      KnightsOf<!W>(p) &= ~to_bit;
      p->material_evaluation += kS * knight_value;
      PieceUnitsOf<!W>(p) -= 3;
      p->minors += kS;
      break;
    case kBishop:
      BishopsOf<!W>(p) &= ~to_bit;
      // No check on the mover's kind is needed, unlike in ApplyMoveFor, because the mover's own
      // bits are put in after this switch.
      p->bishops_queens &= ~to_bit;
      p->material_evaluation += kS * bishop_value;
      PieceUnitsOf<!W>(p) -= 3;
      p->minors += kS;
      break;
    case kRook: {
      RooksOf<!W>(p) &= ~to_bit;
      p->rooks_queens &= ~to_bit;
      EndCastlingAtCorner<!W>(next, key, to);
      p->material_evaluation += kS * rook_value;
      PieceUnitsOf<!W>(p) -= 5;
      p->majors += kS;
      break;
    }
    default:
      QueensOf<!W>(p) &= ~to_bit;
      p->bishops_queens &= ~to_bit;
      p->rooks_queens &= ~to_bit;
      p->material_evaluation += kS * queen_value;
      PieceUnitsOf<!W>(p) -= 9;
      p->majors += kS * 2;
      break;
  }

  // When a bishop takes a queen, the bishops_queens bit on the target has just been cleared, so
  // this flip turns it on for the bishop. Run before the switch, it would have turned the queen's
  // bit off.
  ToggleMan<W>(p, piece, from_to);
  if (piece == kPawn) {
    p->pawn_hash_key ^= piece_keys[W][kPawn][from] ^ piece_keys[W][kPawn][to];
  } else if (piece == kRook) {
    EndCastlingAtCorner<W>(next, key, from);
  }
  p->board[from] = 0;
  p->board[to] = static_cast<int8_t>(kS * piece);
  p->hash_key = key;
}

// Takes back a move made by ApplyCaptureFor.
template <int W>
[[gnu::noinline]] void RetractCaptureFor(SearchBlock* block, int ply, Move move) {
  Position* p = &block->pos;
  RestoreKeys(block, ply);

  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  const int captured = MoveCaptured(move);
  const Bitboard to_bit = set_mask[to];
  const Bitboard from_to = set_mask[from] | to_bit;
  constexpr int kS = kSign<W>;

  // Only the from square was emptied in the rotated boards, so only that one is filled again.
  SetRotated(p, from);
  OccupiedOf<W>(p) ^= from_to;
  OccupiedOf<!W>(p) |= to_bit;
  p->TotalPieces++;

  // The mover first, then the taken man, the reverse of the make.
  ToggleMan<W>(p, piece, from_to);

  // Taking the mover off cleared the shared bits on the target. After a queen has taken a rook,
  // this sets the rooks_queens bit there once more, now for the rook.
  PutBackTakenMan<W>(p, captured, to_bit);
  p->board[from] = static_cast<int8_t>(kS * piece);
  p->board[to] = static_cast<int8_t>(-kS * captured);
}

// The moves that the short paths below leave: the common captures go to
// their own path, the rest (promotions, en passant, king moves) to the full
// one.
template <int W>
inline void ApplyOutOfLine(SearchBlock* block, int ply, Move move) {
  // Asked before the move is made, so an empty target on a capture means en passant, which belongs
  // to the full path.
  if (SimpleCapture(move) && block->pos.board[MoveTo(move)] != 0)
    ApplyCaptureFor<W>(block, ply, move);
  else
    ApplyMoveFor<W>(block, ply, move);
}

// Chooses the undo that matches ApplyOutOfLine, using the saved en passant square because the
// board has changed since. The full path can also undo an ordinary capture with the same result,
// so a match of squares alone does no harm.
template <int W>
inline void RetractOutOfLine(SearchBlock* block, int ply, Move move) {
  if (SimpleCapture(move) && block->ply_state[ply].enpassant != MoveTo(move))
    RetractCaptureFor<W>(block, ply, move);
  else
    RetractMoveFor<W>(block, ply, move);
}

}  // namespace

// Gives the file-local paths a name that other source files can link to; W is 1 when White moves
// and 0 when Black does.
template <int W>
void ApplyMoveOutOfLine(SearchBlock* block, int ply, Move move) {
  ApplyOutOfLine<W>(block, ply, move);
}
template <int W>
void RetractMoveOutOfLine(SearchBlock* block, int ply, Move move) {
  RetractOutOfLine<W>(block, ply, move);
}
// The template bodies are defined in this source file, so callers elsewhere can link only against
// the two sides instantiated here.
template void ApplyMoveOutOfLine<0>(SearchBlock* block, int ply, Move move);
template void ApplyMoveOutOfLine<1>(SearchBlock* block, int ply, Move move);
template void RetractMoveOutOfLine<0>(SearchBlock* block, int ply, Move move);
template void RetractMoveOutOfLine<1>(SearchBlock* block, int ply, Move move);

// Plays a move of the game itself, not of the search. It is made at ply 0 and the resulting state
// is then copied back to ply 0, so the next move or search starts there again; the earlier state
// is overwritten and the move cannot be taken back through the ply states. Returns the index of
// the new position in the repetition list.
int ApplyGameMove(SearchBlock* block, Move move, int wtm) {
  ApplyMove(block, 0, move, wtm);
  PlyState* after = &block->ply_state[1];
  // A count of 0 means a capture or pawn move, after which no earlier position can recur, so the
  // list starts over. Otherwise the position goes after the last entry. A counter that wrapped
  // round to 0 would wrongly empty the list.
  int index = after->rule_50 == 0 ? 0 : block->rep_index + 1;
  // Negative marks refer to plies of a search line, so the root state keeps only rights or 0.
  if (after->castle_white < 0) after->castle_white = 0;
  if (after->castle_black < 0) after->castle_black = 0;
  block->ply_state[0] = *after;
  if (index > kMaxRepIndex) {
    // A long run of reversible moves: drop the two oldest positions (an even
    // number keeps every entry's side to move), so that the search still
    // finds room for its path behind the game positions.
    std::memmove(block->repetition_list, block->repetition_list + 2,
                 sizeof(block->repetition_list[0]) * (index - 2));
    // With index 10, entries 0 to 9 were in use; entries 2 to 9 have moved down to 0 to 7, and the
    // new key goes to 8.
    index -= 2;
  }
  block->rep_index = index;
  // Stored after the move, so the list ends with the position now on the board.
  block->repetition_list[index] = block->pos.hash_key;
  return index;
}
