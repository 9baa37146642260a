// Setting up the root block's position: the whole record rebuilt from its
// board, and the standard start position.
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "evaluation/evaluation.h"
#include "position/init.h"
#include "position/position.h"

// Derives the root position's bitboards, hash keys, king squares, piece counts and material from
// its board array, and can first fill that array with a starting position. The board always
// belongs to block 0 of the shared record, while the given ply state supplies the en passant
// square and castling rights. Both must be complete before the rebuild, because the hash key mixes
// them. SetInitialPosition either hands a configured start text to ParseFenPosition or writes the
// standard setup and then rebuilds.
void RebuildPositionFromBoard(PlyState* state) {
  SearchBlock* root = shared->block[0];
  Position* pos = &root->pos;
  // Both keys are built up by XOR, so they must start from zero; the order in which squares are
  // then added does not matter.
  pos->hash_key = 0;
  pos->pawn_hash_key = 0;
  pos->w_occupied = pos->b_occupied = 0;
  pos->occupied_rl90 = pos->occupied_rl45 = pos->occupied_rr45 = 0;
  pos->rooks_queens = pos->bishops_queens = 0;

  // The piece bitboards by kind and colour: [kind][side], side 1 White.
  Bitboard* boards[8][2] = {};
  boards[kPawn][1] = &pos->w_pawn, boards[kPawn][0] = &pos->b_pawn;
  boards[kKnight][1] = &pos->w_knight, boards[kKnight][0] = &pos->b_knight;
  boards[kBishop][1] = &pos->w_bishop, boards[kBishop][0] = &pos->b_bishop;
  boards[kRook][1] = &pos->w_rook, boards[kRook][0] = &pos->b_rook;
  boards[kQueen][1] = &pos->w_queen, boards[kQueen][0] = &pos->b_queen;
  static const int kinds[5] = {kPawn, kKnight, kBishop, kRook, kQueen};
  for (int kind : kinds) {
    *boards[kind][1] = *boards[kind][0] = 0;
    for (int s = 0; s < 64; s++) {
      int code = pos->board[s];
      // Codes are signed, positive for White, so one pass per kind fills both colours' boards.
      if (code != kind && code != -kind) continue;
      *boards[kind][code > 0] |= set_mask[s];
      pos->hash_key ^= PieceKey(code, s);
      if (kind == kPawn) pos->pawn_hash_key ^= PieceKey(code, s);
    }
  }

  // The value -1 marks a missing king, which the occupancy step below tests for. Kings enter the
  // full hash key but not the pawn key.
  pos->white_king = pos->black_king = -1;
  for (int s = 0; s < 64; s++) {
    if (pos->board[s] == kKing) {
      pos->white_king = static_cast<int8_t>(s);
      pos->hash_key ^= piece_keys[1][kKing][s];
    } else if (pos->board[s] == -kKing) {
      pos->black_king = static_cast<int8_t>(s);
      pos->hash_key ^= piece_keys[0][kKing][s];
    }
  }

  // Zero means no en passant square; square 0 is a1, which can never be one.
  if (state->enpassant) pos->hash_key ^= enpassant_keys[state->enpassant];
  // A castling key is mixed in when the right is absent, so full rights (3) leave the hash
  // unchanged. With castle_white at 1, only the queen-side key is added for White.
  if (!(state->castle_white & 1)) pos->hash_key ^= castle_keys[kCastleWhiteKing];
  if (!(state->castle_white & 2)) pos->hash_key ^= castle_keys[kCastleWhiteQueen];
  if (!(state->castle_black & 1)) pos->hash_key ^= castle_keys[kCastleBlackKing];
  if (!(state->castle_black & 2)) pos->hash_key ^= castle_keys[kCastleBlackQueen];

  pos->bishops_queens = pos->w_bishop | pos->w_queen | pos->b_bishop | pos->b_queen;
  pos->rooks_queens = pos->w_rook | pos->w_queen | pos->b_rook | pos->b_queen;
  // A missing king (-1) adds no square instead of reading before the table.
  pos->w_occupied = pos->w_pawn | pos->w_knight | pos->w_bishop | pos->w_rook | pos->w_queen |
                    (pos->white_king >= 0 ? set_mask[pos->white_king] : 0);
  pos->b_occupied = pos->b_pawn | pos->b_knight | pos->b_bishop | pos->b_rook | pos->b_queen |
                    (pos->black_king >= 0 ? set_mask[pos->black_king] : 0);

  // Reads the board directly, so kings are included without a case of their own.
  for (int s = 0; s < 64; s++) {
    if (!pos->board[s]) continue;
    pos->occupied_rl90 |= set_mask_rl90[s];
    pos->occupied_rl45 |= set_mask_rl45[s];
    pos->occupied_rr45 |= set_mask_rr45[s];
  }

  // Material, minors and majors are White minus Black, while the piece and pawn counts are kept
  // per colour. White queen and knight against a black rook give white_pieces 12, black_pieces 5,
  // minors 1 and majors 2 - 1 = 1.
  pos->white_pieces = pos->white_pawns = pos->black_pieces = pos->black_pawns = 0;
  pos->TotalPieces = pos->minors = pos->majors = 0;
  pos->material_evaluation = 0;
  for (int s = 0; s < 64; s++) {
    int code = pos->board[s];
    int kind = code > 0 ? code : -code;
    int sign = code > 0 ? 1 : -1;
    // A reference, so the additions below change the position's own counter. Empty squares also
    // bind it, but reach the default case and add nothing.
    int8_t& pieces = code > 0 ? pos->white_pieces : pos->black_pieces;
    switch (kind) {
      case kPawn:
        pos->material_evaluation += sign * pawn_value;
        if (code > 0)
          pos->white_pawns++;
        else
          pos->black_pawns++;
        break;
      case kKnight:
      case kBishop:
        pos->material_evaluation += sign * (kind == kKnight ? knight_value : bishop_value);
        pieces += 3;
        pos->minors += sign;
        break;
      case kRook:
        pos->material_evaluation += sign * rook_value;
        pieces += 5;
        pos->majors += sign;
        break;
      case kQueen:
        pos->material_evaluation += sign * queen_value;
        pieces += 9;
        pos->majors += 2 * sign;
        break;
      default:
        break;
    }
  }
  // Counts kings and pawns too: 32 in the standard start position.
  pos->TotalPieces = static_cast<int8_t>(CountBits(pos->w_occupied | pos->b_occupied));

  // Only a rebuild for ply 0 restarts the repetition list, with this position as its first entry;
  // for another ply state the list is left alone.
  if (state == &root->ply_state[0]) {
    root->rep_index = 0;
    root->repetition_list[0] = pos->hash_key;
  }
}

void SetInitialPosition(PlyState* state) {
  if (game.start_fen[0]) {
    // Words of the start text, cut at blanks and ';'.
    char text[sizeof game.start_fen];
    // Each word needs a character and a separator or end mark, so a text of n bytes holds at most
    // n / 2 words.
    char* words[sizeof game.start_fen / 2 + 1];
    std::strncpy(text, game.start_fen, sizeof text - 1);
    // strncpy writes no end mark when the source fills the space, so the last byte is set here.
    text[sizeof text - 1] = 0;
    int count = 0;
    for (char* p = text; *p;) {
      while (*p == ' ' || *p == ';') *p++ = 0;
      if (!*p) break;
      // The words point into the local text, whose separators become end marks as the loop passes
      // them: "8/8 w - -" yields four words.
      words[count++] = p;
      while (*p && *p != ' ' && *p != ';') p++;
    }
    ParseFenPosition(state, count, words, 1);
    return;
  }
  static const int8_t back_rank[8] = {kRook, kKnight, kBishop, kQueen,
                                      kKing, kBishop, kKnight, kRook};
  Position* pos = &shared->block[0]->pos;
  std::memset(pos->board, 0, sizeof pos->board);
  for (int f = 0; f < 8; f++) {
    pos->board[f] = back_rank[f];
    pos->board[8 + f] = kPawn;
    pos->board[48 + f] = -kPawn;
    // Negation widens the value to int, so it is cast back to the board's element type.
    pos->board[56 + f] = static_cast<int8_t>(-back_rank[f]);
  }
  game.wtm = 1;
  state->enpassant = 0;
  state->castle_white = 3;
  state->castle_black = 3;
  state->rule_50 = 0;
  // Comes last because the rebuild reads the board, the en passant square and the castling rights
  // set above.
  RebuildPositionFromBoard(state);
}
