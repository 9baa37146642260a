// Verification of a position against itself: every incrementally kept field
// is rebuilt from the others and compared. Any disagreement ends the program
// after a diagnostic dump, since a corrupt position would poison everything
// that follows.
#include <cinttypes>
#include <cstdio>

#include "core/records.h"
#include "evaluation/evaluation.h"
#include "position/init.h"
#include "position/position.h"

namespace {

// set_mask of a stored king square, tolerating a square out of range.
Bitboard KingSet(int square) {
  return square >= 0 && square < 64 ? set_mask[square] : 0;
}

// Checks that every square of `set` holds `code`; squares from the highest
// down. With `message` set each wrong square is reported.
bool SetMatchesBoard(const Position* p, Bitboard set, int code, bool message) {
  bool ok = true;
  while (set) {
    int square = FindLastSquare(set);
    set &= clear_mask[square];
    if (p->board[square] != code) {
      ok = false;
      if (message)
        PrintMasked(kGeneralClass, "ERROR!  board[%d]=%d, should be %d\n", square, p->board[square],
                    code);
    }
  }
  return ok;
}

bool InSet(Bitboard set, int square) {
  return (set & set_mask[square]) != 0;
}

// The square a board holds a king of the given code on, or -1.
int BoardKingSquare(const Position* p, int code) {
  for (int square = 0; square < 64; square++)
    if (p->board[square] == code) return square;
  return -1;
}

}  // namespace

void CheckPositionConsistency(SearchBlock* block, int ply, Move move, const char* caller) {
  const Position* p = &block->pos;
  bool failed = false;
  if (ply < 0 || ply >= kPlyStates) ply = 0;
  const PlyState* state = &block->ply_state[ply];
  Bitboard white_king_set = KingSet(p->white_king);
  Bitboard black_king_set = KingSet(p->black_king);

  Bitboard white = p->w_pawn | p->w_knight | p->w_bishop | p->w_rook | p->w_queen | white_king_set;
  if (white != p->w_occupied) {
    PrintMasked(kGeneralClass, "ERROR white occupied squares is bad!\n");
    PrintBitboardPair(white, p->w_occupied);
    failed = true;
  }
  Bitboard black = p->b_pawn | p->b_knight | p->b_bishop | p->b_rook | p->b_queen | black_king_set;
  if (black != p->b_occupied) {
    PrintMasked(kGeneralClass, "ERROR black occupied squares is bad!\n");
    PrintBitboardPair(black, p->b_occupied);
    failed = true;
  }

  Bitboard rl90 = 0, rl45 = 0, rr45 = 0;
  for (int square = 0; square < 64; square++) {
    if (!p->board[square]) continue;
    rl90 |= set_mask_rl90[square];
    rl45 |= set_mask_rl45[square];
    rr45 |= set_mask_rr45[square];
  }
  if (rl90 != p->occupied_rl90) {
    PrintMasked(kGeneralClass, "ERROR occupied squares (rotated left 90) is bad!\n");
    PrintBitboardPair(rl90, p->occupied_rl90);
    failed = true;
  }
  if (rl45 != p->occupied_rl45) {
    PrintMasked(kGeneralClass, "ERROR occupied squares (rotated left 45) is bad!\n");
    PrintBitboardPair(rl45, p->occupied_rl45);
    failed = true;
  }
  if (rr45 != p->occupied_rr45) {
    PrintMasked(kGeneralClass, "ERROR occupied squares (rotated right 45) is bad!\n");
    PrintBitboardPair(rr45, p->occupied_rr45);
    failed = true;
  }

  Bitboard diagonal = p->w_bishop | p->w_queen | p->b_bishop | p->b_queen;
  if (diagonal != p->bishops_queens) {
    PrintMasked(kGeneralClass, "ERROR bishops_queens is bad!\n");
    PrintBitboardPair(diagonal, p->bishops_queens);
    failed = true;
  }
  Bitboard straight = p->w_rook | p->w_queen | p->b_rook | p->b_queen;
  if (straight != p->rooks_queens) {
    PrintMasked(kGeneralClass, "ERROR rooks_queens is bad!\n");
    PrintBitboardPair(straight, p->rooks_queens);
    failed = true;
  }

  const Bitboard sets[12] = {p->w_pawn,   p->w_knight,    p->w_bishop, p->w_rook,
                             p->w_queen,  white_king_set, p->b_pawn,   p->b_knight,
                             p->b_bishop, p->b_rook,      p->b_queen,  black_king_set};
  Bitboard any = 0, odd = 0;
  for (Bitboard set : sets) {
    any |= set;
    odd ^= set;
  }
  if (any != odd) {
    PrintMasked(kGeneralClass, "ERROR two pieces on same square\n");
    failed = true;
  }

  int wp = CountBits(p->w_pawn), wn = CountBits(p->w_knight), wb = CountBits(p->w_bishop);
  int wr = CountBits(p->w_rook), wq = CountBits(p->w_queen);
  int bp = CountBits(p->b_pawn), bn = CountBits(p->b_knight), bb = CountBits(p->b_bishop);
  int br = CountBits(p->b_rook), bq = CountBits(p->b_queen);
  int material = (wp - bp) * pawn_value + (wn - bn) * knight_value + (wb - bb) * bishop_value +
                 (wr - br) * rook_value + (wq - bq) * queen_value;
  if (material != p->material_evaluation) {
    PrintMasked(kGeneralClass, "ERROR  material_evaluation is wrong, good=%d, bad=%d\n", material,
                p->material_evaluation);
    failed = true;
  }
  int white_pieces = 3 * (wn + wb) + 5 * wr + 9 * wq;
  if (white_pieces != p->white_pieces) {
    PrintMasked(kGeneralClass, "ERROR  white_pieces is wrong, good=%d, bad=%d\n", white_pieces,
                p->white_pieces);
    failed = true;
  }
  int minors = wn + wb - bn - bb;
  if (minors != p->minors) {
    PrintMasked(kGeneralClass, "ERROR  minors is wrong, good=%d, bad=%d\n", minors, p->minors);
    failed = true;
  }
  int majors = wr + 2 * wq - br - 2 * bq;
  if (majors != p->majors) {
    PrintMasked(kGeneralClass, "ERROR  majors is wrong, good=%d, bad=%d\n", majors, p->majors);
    failed = true;
  }
  if (wp != p->white_pawns) {
    PrintMasked(kGeneralClass, "ERROR  white_pawns is wrong, good=%d, bad=%d\n", wp,
                p->white_pawns);
    failed = true;
  }
  int black_pieces = 3 * (bn + bb) + 5 * br + 9 * bq;
  if (black_pieces != p->black_pieces) {
    PrintMasked(kGeneralClass, "ERROR  black_pieces is wrong, good=%d, bad=%d\n", black_pieces,
                p->black_pieces);
    failed = true;
  }
  if (bp != p->black_pawns) {
    PrintMasked(kGeneralClass, "ERROR  black_pawns is wrong, good=%d, bad=%d\n", bp,
                p->black_pawns);
    failed = true;
  }

  // Bitboards against the board.
  if (!SetMatchesBoard(p, p->w_pawn, 1, true)) failed = true;
  if (!SetMatchesBoard(p, p->b_pawn, -1, true)) failed = true;
  if (!SetMatchesBoard(p, p->w_knight, 2, true)) failed = true;
  if (!SetMatchesBoard(p, p->b_knight, -2, true)) failed = true;
  if (!SetMatchesBoard(p, p->w_bishop, 5, false)) failed = true;
  if (!SetMatchesBoard(p, p->b_bishop, -5, false)) failed = true;
  if (!SetMatchesBoard(p, p->w_rook, 6, false)) failed = true;
  if (!SetMatchesBoard(p, p->b_rook, -6, false)) failed = true;
  if (!SetMatchesBoard(p, p->w_queen, 7, false)) failed = true;
  if (!SetMatchesBoard(p, p->b_queen, -7, false)) failed = true;
  for (int side = 1; side >= 0; side--) {
    int stored = side ? p->white_king : p->black_king;
    int code = side ? kKing : -kKing;
    Bitboard set = side ? white_king_set : black_king_set;
    if (!set) {
      // The stored square is no square at all.
      PrintMasked(kGeneralClass,
                  side ? "ERROR!  white_king is %d, should be %d\n"
                       : "ERROR!  black_king is %d, should be %d\n",
                  stored, BoardKingSquare(p, code));
      failed = true;
      continue;
    }
    int square = FindFirstSquare(set);
    if (p->board[square] != code) failed = true;
    if (square != stored) {
      PrintMasked(kGeneralClass,
                  side ? "ERROR!  white_king is %d, should be %d\n"
                       : "ERROR!  black_king is %d, should be %d\n",
                  stored, square);
      failed = true;
    }
  }

  // The board against the bitboards.
  for (int square = 0; square < 64; square++) {
    const char* name = nullptr;
    switch (p->board[square]) {
      case 1:
        name = InSet(p->w_pawn, square) ? nullptr : "w_pawn";
        break;
      case -1:
        name = InSet(p->b_pawn, square) ? nullptr : "b_pawn";
        break;
      case 2:
        name = InSet(p->w_knight, square) ? nullptr : "w_knight";
        break;
      case -2:
        name = InSet(p->b_knight, square) ? nullptr : "b_knight";
        break;
      case 5:
        name = InSet(p->w_bishop, square) ? nullptr : "w_bishop";
        break;
      case -5:
        name = InSet(p->b_bishop, square) ? nullptr : "b_bishop";
        break;
      case 6:
        name = InSet(p->w_rook, square) ? nullptr : "w_rook";
        break;
      case -6:
        name = InSet(p->b_rook, square) ? nullptr : "b_rook";
        break;
      case 7:
        name = InSet(p->w_queen, square) ? nullptr : "w_queen";
        break;
      case -7:
        name = InSet(p->b_queen, square) ? nullptr : "b_queen";
        break;
      case 3:
        name = square == p->white_king ? nullptr : "w_king";
        break;
      case -3:
        name = square == p->black_king ? nullptr : "b_king";
        break;
      default:
        break;
    }
    if (name) {
      PrintMasked(kGeneralClass, "ERROR!  %s/board[%d] don't agree!\n", name, square);
      failed = true;
    }
  }

  // Squares in no set must be empty.
  for (int square = 63; square >= 0; square--) {
    if (InSet(any, square)) continue;
    if (p->board[square] != 0) {
      PrintMasked(kGeneralClass, "ERROR!  board[%d]=%d, should be 0\n", square, p->board[square]);
      failed = true;
    }
  }

  int total = CountBits(p->w_occupied | p->b_occupied);
  if (total != p->TotalPieces) {
    PrintMasked(kGeneralClass, "ERROR!  TotalPieces is wrong, correct=%d  bad=%d\n", total,
                p->TotalPieces);
    failed = true;
  }

  uint64_t key = 0, pawn_key = 0;
  for (int square = 0; square < 64; square++) {
    int code = p->board[square];
    if (code == 0 || code < -7 || code > 7) continue;
    key ^= PieceKey(code, square);
    if (code == 1 || code == -1) pawn_key ^= PieceKey(code, square);
  }
  if (state->enpassant && state->enpassant <= 64) key ^= enpassant_keys[state->enpassant];
  if (state->castle_white < 0 || !(state->castle_white & 1)) key ^= castle_keys[kCastleWhiteKing];
  if (state->castle_white < 0 || !(state->castle_white & 2)) key ^= castle_keys[kCastleWhiteQueen];
  if (state->castle_black < 0 || !(state->castle_black & 1)) key ^= castle_keys[kCastleBlackKing];
  if (state->castle_black < 0 || !(state->castle_black & 2)) key ^= castle_keys[kCastleBlackQueen];
  if (key != p->hash_key) {
    PrintMasked(kGeneralClass, "ERROR!  hash_key is bad.\n");
    failed = true;
  }
  if (pawn_key != p->pawn_hash_key) {
    PrintMasked(kGeneralClass, "ERROR!  pawn_hash_key is bad.\n");
    failed = true;
  }

  if (!failed) return;
  PrintMasked(kAlwaysShown, "processor id: cpu-%d\n", block->thread_id);
  PrintMasked(kAlwaysShown, "current move:\n");
  PrintMoveFields("move=", move);
  PrintBoardDiagram(stdout, p);
  PrintMasked(kAlwaysShown, "called from %s, ply=%d\n", caller ? caller : "", ply);
  PrintMasked(kAlwaysShown, "node=%" PRIu64 "\n", block->nodes_searched);
  PrintMasked(kAlwaysShown, "active path:\n");
  StopSearchAndExit(1);
}
