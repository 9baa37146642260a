// Board encodings and the position record: the types every layer of the
// engine shares, from the move generator to the tablebases.
#pragma once

#include <bit>
#include <cstdint>

typedef uint64_t Bitboard;  // square s is bit 63 - s: a1 is the most significant bit
typedef uint32_t Move;      // from 0-5, to 6-11, piece 12-14, captured 15-17, promotion 18-20

enum PieceKind : int {
  kEmpty = 0,
  kPawn = 1,
  kKnight = 2,
  kKing = 3,
  kBishop = 5,
  kRook = 6,
  kQueen = 7
};

constexpr int kNoSquare = 64;
constexpr int kMaxPly = 64;     // deepest ply the search uses
constexpr int kPlyStates = 67;  // plies 0..66; 65 and 66 are scratch plies
constexpr int kRepetitionSize = 256;
// Highest repetition-list index a game position takes; the entries behind it
// stay free for a pondered move and the search path.
constexpr int kMaxRepIndex = kRepetitionSize - kMaxPly - 2;

inline constexpr int MoveFrom(Move m) {
  return m & 63;
}
inline constexpr int MoveTo(Move m) {
  return (m >> 6) & 63;
}
inline constexpr int MovePiece(Move m) {
  return (m >> 12) & 7;
}
inline constexpr int MoveCaptured(Move m) {
  return (m >> 15) & 7;
}
inline constexpr int MovePromotion(Move m) {
  return (m >> 18) & 7;
}
inline constexpr int MoveCaptureOrPromotion(Move m) {
  return (m >> 15) & 63;
}
inline constexpr Move PackMove(int from, int to, int piece, int captured = 0, int promotion = 0) {
  return Move(from) | Move(to) << 6 | Move(piece) << 12 | Move(captured) << 15 |
         Move(promotion) << 18;
}

inline constexpr int FileOf(int square) {
  return square & 7;
}
inline constexpr int RankOf(int square) {
  return square >> 3;
}

struct Position {
  Bitboard w_occupied;
  Bitboard b_occupied;
  Bitboard occupied_rl90;
  Bitboard occupied_rl45;
  Bitboard occupied_rr45;
  Bitboard rooks_queens;
  Bitboard bishops_queens;
  Bitboard w_pawn, w_knight, w_bishop, w_rook, w_queen;
  Bitboard b_pawn, b_knight, b_bishop, b_rook, b_queen;
  uint64_t hash_key;
  uint64_t pawn_hash_key;
  int32_t material_evaluation;
  int8_t white_king;
  int8_t black_king;
  int8_t board[64];
  int8_t white_pieces;
  int8_t white_pawns;
  int8_t black_pieces;
  int8_t black_pawns;
  int8_t TotalPieces;
  int8_t minors;
  int8_t majors;
};

// Per-ply facts that the board does not show. Ply p describes the position
// before the move made at ply p.
struct PlyState {
  uint8_t enpassant;    // square behind a pawn that just advanced two; 0 none
  int8_t castle_white;  // bit 0 king side, bit 1 queen side; -ply once castled
  int8_t castle_black;
  uint8_t rule_50;  // half-moves since the last capture or pawn move
};

struct SearchBlock;

// Bit scans and counts, inline for the hot loops. Square s is bit 63 - s, so
// the lowest square is the leading-zero count.
inline int FindFirstSquare(Bitboard set) {  // lowest square; 64 for the empty set
  return std::countl_zero(set);
}
inline int FindLastSquare(Bitboard set) {  // highest square; 16 for the empty set
  return set ? 63 - std::countr_zero(set) : 16;
}
inline int CountBits(Bitboard set) {
  return std::popcount(set);
}
