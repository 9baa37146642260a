// Board encodings, the position record and the operations on positions that
// the rest of the engine calls.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>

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

// Start-up table builders, in the order start-up calls them.
void InitializeZeroMasks();
void ClearThreadLocks();
void BuildSquareMasks();
void GenerateHashKeys();
void BuildAttackTables();
void BuildRegionMasks();
void BuildPawnRaceMasks();
void ClearHistoryTables();
// Empties the history counters of both sides (part of ClearHistoryTables).
void ClearHistoryCounters();
uint32_t GenerateRandomWord();
uint32_t UnpackLittleEndian32(const unsigned char* bytes);

// Position set-up and game moves on the root block.
void RebuildPositionFromBoard(PlyState* state);
void SetInitialPosition(PlyState* state);
int ApplyGameMove(SearchBlock* block, Move move, int wtm);

// Making and unmaking moves.
void ApplyMove(SearchBlock* block, int ply, Move move, int wtm);
void RetractMove(SearchBlock* block, int ply, Move move, int wtm);

// Move generation.
Move* GenerateCaptureMoves(SearchBlock* block, int ply, int wtm, Move* list);
Move* GenerateQuietMoves(SearchBlock* block, int ply, int wtm, Move* list);
Move* GenerateEvasionMoves(SearchBlock* block, int ply, int wtm, Move* list);
int IsMovePseudoLegal(SearchBlock* block, int ply, int wtm, Move move);

// Attacks, pins and exchanges.
int IsSquareAttacked(SearchBlock* block, int square, int wtm);
Bitboard FindAttackersOfSquare(SearchBlock* block, int square);
int EvaluateExchange(SearchBlock* block, int from, int to, int wtm);
Bitboard FindSquaresBetween(int direction, int a, int b);
int IsPinnedAgainstKing(SearchBlock* block, int side, int square);
int IsPinnedAgainstWhiteKing(SearchBlock* block, int square, int direction);
int IsPinnedAgainstBlackKing(SearchBlock* block, int square, int direction);

// Move text.
const char* FormatMoveText(SearchBlock* block, Move move, int ply, int wtm);
Move ParseMoveText(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                   int use_ponder_replies);
// The same for a writable text, which is also ended at its first "!" and its
// first "?" for the caller.
Move ParseMoveText(SearchBlock* block, char* text, int ply, int wtm, int silent,
                   int use_ponder_replies);
Move ParseCoordinateMove(SearchBlock* block, const char* text, int ply, int wtm, int silent,
                         int use_ponder_replies);
int ParseMovePiece(SearchBlock* block, const char* text, int ply, int wtm);

// FEN set-up and checks.
// Returns 1 when the position was set up, 0 when it was refused (reported).
int ParseFenPosition(PlyState* state, int nargs, char** args, int from_start_text);
int CheckPositionLegality(SearchBlock* block);
void CheckPositionConsistency(SearchBlock* block, int ply, Move move, const char* caller);

// Masked output and text formatting. A message's class is a set of display
// bits; it is shown when it shares one with the display mask ("display").
constexpr int kTimeClass = 0x1;            // "time": the time used for each move
constexpr int kChangesClass = 0x2;         // "changes": the variation each time it changes
constexpr int kVariationClass = 0x4;       // "variation": the variation at each iteration's end
constexpr int kHeaderClass = 0x6;          // the iteration header, shown with either of the two
constexpr int kStatsClass = 0x8;           // "stats": statistics after a search
constexpr int kExtStatsClass = 0x10;       // "extstats": extended statistics
constexpr int kMovesClass = 0x20;          // "moves": root moves as they are searched
constexpr int kMoveNumbersBit = 0x40;      // "movenum": a switch of the variation printer
constexpr int kGeneralClass = 0x80;        // "general": informational messages
constexpr int kNodesClass = 0x100;         // "nodes": root node counts after each iteration
constexpr int kPly1Class = 0x200;          // "ply1": the root move list with its scores
constexpr int kAlwaysShown = 0xfff;        // errors, protocol lines, results; always logged
constexpr int kCacheFailureClass = 0x82f;  // the failed "cache" allocation
// The mask at start-up, and the bits that "xboard" keeps ("movenum", "nodes"
// and the two bits no option word names).
constexpr int kDefaultDisplayMask = 0xcff;
constexpr int kXboardDisplayBits = 0xf40;
void PrintMasked(int message_class, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* FormatScorePadded(int score, int wtm);
const char* FormatScoreCompact(int score, int wtm);
const char* FormatCountPadded(uint64_t count, int binary);
const char* FormatCountCompact(uint64_t count);
const char* FormatClockPadded(int centiseconds);
const char* FormatClockCompact(int centiseconds);
void PrintBoardDiagram(FILE* stream, const Position* position);
void PrintBitboardPair(Bitboard left, Bitboard right);
void PrintMoveFields(const char* text, Move move);
// Console colour switches; they act when called, so call them as statements
// around the printing of the text to highlight.
void SetConsoleHighlight();
void SetConsoleNormal();

// Page memory for the large tables.
void* AllocatePages(size_t size);
void* AllocatePagesOnNode(size_t size, int node);
// As AllocatePages, but returns null when the memory cannot be had.
void* TryAllocatePages(size_t size);
void ReleasePages(void* address);
