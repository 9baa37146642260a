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

// One field rebuilt from the others beside the value the position keeps.
struct BitboardCheck {
  Bitboard rebuilt, stored;
  const char* message;
};
struct CountCheck {
  const char* name;
  int rebuilt, stored;
};

// The colour, rotated and slider sets against the piece sets and the board.
bool OccupancyAgrees(const Position* p, Bitboard white_king_set, Bitboard black_king_set) {
  Bitboard rl90 = 0, rl45 = 0, rr45 = 0;
  for (int square = 0; square < 64; square++) {
    if (!p->board[square]) continue;
    rl90 |= set_mask_rl90[square];
    rl45 |= set_mask_rl45[square];
    rr45 |= set_mask_rr45[square];
  }
  const BitboardCheck checks[] = {
      {p->w_pawn | p->w_knight | p->w_bishop | p->w_rook | p->w_queen | white_king_set,
       p->w_occupied, "ERROR white occupied squares is bad!\n"},
      {p->b_pawn | p->b_knight | p->b_bishop | p->b_rook | p->b_queen | black_king_set,
       p->b_occupied, "ERROR black occupied squares is bad!\n"},
      {rl90, p->occupied_rl90, "ERROR occupied squares (rotated left 90) is bad!\n"},
      {rl45, p->occupied_rl45, "ERROR occupied squares (rotated left 45) is bad!\n"},
      {rr45, p->occupied_rr45, "ERROR occupied squares (rotated right 45) is bad!\n"},
      {p->w_bishop | p->w_queen | p->b_bishop | p->b_queen, p->bishops_queens,
       "ERROR bishops_queens is bad!\n"},
      {p->w_rook | p->w_queen | p->b_rook | p->b_queen, p->rooks_queens,
       "ERROR rooks_queens is bad!\n"},
  };
  bool ok = true;
  for (const BitboardCheck& c : checks) {
    if (c.rebuilt == c.stored) continue;
    PrintMasked(kGeneralClass, "%s", c.message);
    PrintBitboardPair(c.rebuilt, c.stored);
    ok = false;
  }
  return ok;
}

// Material and the piece counts against the piece sets.
bool CountsAgree(const Position* p) {
  int wp = CountBits(p->w_pawn), wn = CountBits(p->w_knight), wb = CountBits(p->w_bishop);
  int wr = CountBits(p->w_rook), wq = CountBits(p->w_queen);
  int bp = CountBits(p->b_pawn), bn = CountBits(p->b_knight), bb = CountBits(p->b_bishop);
  int br = CountBits(p->b_rook), bq = CountBits(p->b_queen);
  int material = (wp - bp) * pawn_value + (wn - bn) * knight_value + (wb - bb) * bishop_value +
                 (wr - br) * rook_value + (wq - bq) * queen_value;
  const CountCheck checks[] = {
      {"material_evaluation", material, p->material_evaluation},
      {"white_pieces", 3 * (wn + wb) + 5 * wr + 9 * wq, p->white_pieces},
      {"minors", wn + wb - bn - bb, p->minors},
      {"majors", wr + 2 * wq - br - 2 * bq, p->majors},
      {"white_pawns", wp, p->white_pawns},
      {"black_pieces", 3 * (bn + bb) + 5 * br + 9 * bq, p->black_pieces},
      {"black_pawns", bp, p->black_pawns},
  };
  bool ok = true;
  for (const CountCheck& c : checks) {
    if (c.rebuilt == c.stored) continue;
    PrintMasked(kGeneralClass, "ERROR  %s is wrong, good=%d, bad=%d\n", c.name, c.rebuilt,
                c.stored);
    ok = false;
  }
  return ok;
}

// The piece sets against the board, both ways, and the kings' squares.
bool BoardAgrees(const Position* p, Bitboard white_king_set, Bitboard black_king_set,
                 Bitboard any) {
  // Each set against the board; the wrong squares of the pawn and knight sets
  // are named.
  const struct {
    Bitboard set;
    int code;
    bool message;
  } sets[] = {{p->w_pawn, 1, true},    {p->b_pawn, -1, true},   {p->w_knight, 2, true},
              {p->b_knight, -2, true}, {p->w_bishop, 5, false}, {p->b_bishop, -5, false},
              {p->w_rook, 6, false},   {p->b_rook, -6, false},  {p->w_queen, 7, false},
              {p->b_queen, -7, false}};
  bool ok = true;
  for (const auto& s : sets)
    if (!SetMatchesBoard(p, s.set, s.code, s.message)) ok = false;
  for (int side = 1; side >= 0; side--) {
    int stored = KingSquare(*p, side);
    int code = side ? kKing : -kKing;
    Bitboard set = side ? white_king_set : black_king_set;
    const char* message = side ? "ERROR!  white_king is %d, should be %d\n"
                               : "ERROR!  black_king is %d, should be %d\n";
    if (!set) {
      // The stored square is no square at all.
      PrintMasked(kGeneralClass, message, stored, BoardKingSquare(p, code));
      ok = false;
      continue;
    }
    int square = FindFirstSquare(set);
    if (p->board[square] != code) ok = false;
    if (square != stored) {
      PrintMasked(kGeneralClass, message, stored, square);
      ok = false;
    }
  }

  // The board against the sets: each piece code with its set and name.
  const Bitboard by_code[15] = {p->b_queen,  p->b_rook, p->b_bishop, 0,         0,
                                p->b_knight, p->b_pawn, 0,           p->w_pawn, p->w_knight,
                                0,           0,         p->w_bishop, p->w_rook, p->w_queen};
  static const char* const kNames[15] = {"b_queen",  "b_rook", "b_bishop", nullptr,  "b_king",
                                         "b_knight", "b_pawn", nullptr,    "w_pawn", "w_knight",
                                         "w_king",   nullptr,  "w_bishop", "w_rook", "w_queen"};
  for (int square = 0; square < 64; square++) {
    const int code = p->board[square];
    if (code < -7 || code > 7 || kNames[code + 7] == nullptr) continue;
    bool agrees;
    if (code == kKing)
      agrees = square == p->white_king;
    else if (code == -kKing)
      agrees = square == p->black_king;
    else
      agrees = InSet(by_code[code + 7], square);
    if (!agrees) {
      PrintMasked(kGeneralClass, "ERROR!  %s/board[%d] don't agree!\n", kNames[code + 7], square);
      ok = false;
    }
  }

  // Squares in no set must be empty.
  for (int square = 63; square >= 0; square--) {
    if (InSet(any, square)) continue;
    if (p->board[square] != 0) {
      PrintMasked(kGeneralClass, "ERROR!  board[%d]=%d, should be 0\n", square, p->board[square]);
      ok = false;
    }
  }
  return ok;
}

// The two keys rebuilt from the board and the ply's en passant and castling
// state.
bool KeysAgree(const Position* p, const PlyState* state) {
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
  bool ok = true;
  if (key != p->hash_key) {
    PrintMasked(kGeneralClass, "ERROR!  hash_key is bad.\n");
    ok = false;
  }
  if (pawn_key != p->pawn_hash_key) {
    PrintMasked(kGeneralClass, "ERROR!  pawn_hash_key is bad.\n");
    ok = false;
  }
  return ok;
}

}  // namespace

void CheckPositionConsistency(SearchBlock* block, int ply, Move move, const char* caller) {
  const Position* p = &block->pos;
  if (ply < 0 || ply >= kPlyStates) ply = 0;
  const Bitboard white_king_set = KingSet(p->white_king);
  const Bitboard black_king_set = KingSet(p->black_king);

  bool failed = !OccupancyAgrees(p, white_king_set, black_king_set);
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
  if (!CountsAgree(p)) failed = true;
  if (!BoardAgrees(p, white_king_set, black_king_set, any)) failed = true;
  int total = CountBits(p->w_occupied | p->b_occupied);
  if (total != p->TotalPieces) {
    PrintMasked(kGeneralClass, "ERROR!  TotalPieces is wrong, correct=%d  bad=%d\n", total,
                p->TotalPieces);
    failed = true;
  }
  if (!KeysAgree(p, &block->ply_state[ply])) failed = true;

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
