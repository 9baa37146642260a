// Board encodings, the position record and the operations on positions that
// the rest of the engine calls.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/types.h"

// The square of side's king (side 1 White, 0 Black).
inline int KingSquare(const Position& pos, int side) {
  return side ? pos.white_king : pos.black_king;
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

// Making and unmaking moves for one side (W 1 White, 0 Black), defined in
// make_inline.h; the callers pick the side inline.
template <int W>
inline void ApplyMoveOf(SearchBlock* block, int ply, Move move);
template <int W>
inline void RetractMoveOf(SearchBlock* block, int ply, Move move);
inline void ApplyMove(SearchBlock* block, int ply, Move move, int wtm) {
  if (wtm)
    ApplyMoveOf<1>(block, ply, move);
  else
    ApplyMoveOf<0>(block, ply, move);
}
inline void RetractMove(SearchBlock* block, int ply, Move move, int wtm) {
  if (wtm)
    RetractMoveOf<1>(block, ply, move);
  else
    RetractMoveOf<0>(block, ply, move);
}

// Move generation.
Move* GenerateCaptureMoves(SearchBlock* block, int ply, int wtm, Move* list);
Move* GenerateQuietMoves(SearchBlock* block, int ply, int wtm, Move* list);
Move* GenerateEvasionMoves(SearchBlock* block, int ply, int wtm, Move* list);
int IsMovePseudoLegal(SearchBlock* block, int ply, int wtm, Move move);

// Attacks, pins and exchanges.
// Whether side W attacks the square; IsSquareAttacked picks the side inline.
template <int W>
int IsSquareAttackedBy(SearchBlock* block, int square);
inline int IsSquareAttacked(SearchBlock* block, int square, int wtm) {
  return wtm ? IsSquareAttackedBy<1>(block, square) : IsSquareAttackedBy<0>(block, square);
}
// Whether the king of side W is attacked once W's move has been made, for a
// king that was not attacked before the move: IsSquareAttacked's answer for
// that king, with the full test left out for the moves that cannot change it.
template <int W>
int KingAttackedAfterMoveOf(SearchBlock* block, Move move);
inline int KingAttackedAfterMove(SearchBlock* block, Move move, int wtm) {
  return wtm ? KingAttackedAfterMoveOf<1>(block, move) : KingAttackedAfterMoveOf<0>(block, move);
}
Bitboard FindAttackersOfSquare(SearchBlock* block, int square);
int EvaluateExchange(SearchBlock* block, int from, int to, int wtm);
Bitboard FindSquaresBetween(int direction, int a, int b);
int IsPinnedAgainstKing(SearchBlock* block, int side, int square);
// The men of `side` pinned to their own king.
Bitboard FindPinnedMen(SearchBlock* block, int side);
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
// The log file that PrintMasked copies messages to; null while closed.
extern FILE* log_file;
// "ansi": console colours on (1 at start-up, "xboard" turns them off).
extern int colour_output;
// "long": moves in coordinate form instead of SAN.
extern int long_algebraic;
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

#include "position/make_inline.h"
