// Setting up the game position from FEN fields, and the legality test of a
// set-up position.
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "position/init.h"
#include "position/position.h"

namespace {

// Position i of a board letter gives the piece code i - 7; "*" marks codes
// that name no piece.
const char kBoardLetters[] = "qrb*knp*PNK*BRQ*12345678/";

enum BoardFieldResult { kBoardFieldRead, kBoardFieldOverfull, kBoardFieldBad };

// Reads the board field into `board` (cleared first). A rank with more than
// eight squares stops at once; a "*" reads on but makes the field unusable.
BoardFieldResult ReadBoardField(const char* field, int8_t board[64]) {
  std::memset(board, 0, 64);
  BoardFieldResult result = kBoardFieldRead;
  int square = 56, count = 0, slashes = 0;
  for (const char* c = field; *c; c++) {
    const char* at = std::strchr(kBoardLetters, *c);
    if (!at) break;
    int index = static_cast<int>(at - kBoardLetters);
    if (index < 16) {
      if (++count > 8) return kBoardFieldOverfull;
      if (*c == '*')
        result = kBoardFieldBad;
      else
        board[square] = static_cast<int8_t>(index - 7);
      square++;
    } else if (index < 24) {
      int skip = index - 15;
      count += skip;
      if (count > 8) return kBoardFieldOverfull;
      square += skip;
    } else {
      if (++slashes == 8) break;
      square = 56 - 8 * slashes;
      count = 0;
    }
  }
  return result;
}

// The en passant square is kept only when the position could have arisen
// from the double step just made: the square and the one the pawn left are
// empty, and a pawn of the side to move stands beside the pawn. This is the
// test that making a double step applies, so a set-up position gets the same
// key as the same position reached by play.
bool EnPassantUsable(const int8_t board[64], int square, int side) {
  int pawn = side ? square - 8 : square + 8;   // the pawn that just moved
  int start = side ? square + 8 : square - 8;  // where it started
  int mover = side ? 1 : -1;                   // a pawn of the side to move
  if (board[pawn] != -mover || board[square] != 0 || board[start] != 0) return false;
  int file = FileOf(pawn);
  if (file > 0 && board[pawn - 1] == mover) return true;
  if (file < 7 && board[pawn + 1] == mover) return true;
  return false;
}

// Castling rights need the king and the rook on their home squares.
bool CastlingMatchesBoard(const int8_t board[64], int white_rights, int black_rights) {
  bool ok = true;
  if (white_rights & 3 && board[4] != kKing) ok = false;
  if (white_rights & 1 && board[7] != kRook) ok = false;
  if (white_rights & 2 && board[0] != kRook) ok = false;
  if (black_rights & 3 && board[60] != -kKing) ok = false;
  if (black_rights & 1 && board[63] != -kRook) ok = false;
  if (black_rights & 2 && board[56] != -kRook) ok = false;
  return ok;
}

// Replaces the game position by the normal initial position. A stored start
// text is set aside for this, so a start text that cannot be set up is
// never parsed again from here; when it was that text that failed, it is
// dropped for good.
void FallBackToInitialPosition(PlyState* state, int from_start_text) {
  SearchBlock* block = RootBlock();
  char kept[sizeof(game.start_fen)];
  std::memcpy(kept, game.start_fen, sizeof(game.start_fen));
  game.start_fen[0] = 0;
  SetInitialPosition(&block->ply_state[0]);
  if (!from_start_text) std::memcpy(game.start_fen, kept, sizeof(game.start_fen));
  if (state != &block->ply_state[0]) *state = block->ply_state[0];
  PrintMasked(kAlwaysShown, "Illegal position, using normal initial chess position\n");
}

void ResetSearchMemory(SearchBlock* block) {
  game.last_mate_value = 0;
  ClearHistoryCounters();
  for (auto& pair : block->killers) pair[0] = pair[1] = 0;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  block->pv[0].pathl = 0;
  block->pv[0].path_depth = 0;
  shared->moves_out_of_book = 0;
}

}  // namespace

int ParseFenPosition(PlyState* state, int nargs, char** args, int from_start_text) {
  SearchBlock* block = RootBlock();
  bool failed = false;

  int8_t board[64];
  const char* board_field = nargs >= 1 && args[0] ? args[0] : "";
  BoardFieldResult board_result = ReadBoardField(board_field, board);
  if (board_result == kBoardFieldOverfull) {
    std::printf("more than 8 squares on one rank\n");
    std::fflush(stdout);
    // A start text must still leave a start position behind.
    if (from_start_text) FallBackToInitialPosition(state, from_start_text);
    return 0;
  }
  if (board_result == kBoardFieldBad) failed = true;

  int side = 0;
  const char* side_field = nargs >= 2 && args[1] ? args[1] : "";
  if (side_field[0] == 'w') {
    side = 1;
  } else if (side_field[0] == 'b') {
    side = 0;
  } else {
    std::printf("side to move is bad\n");
    failed = true;
  }

  int white_rights = 0, black_rights = 0;
  if (nargs >= 3 && args[2] && args[2][0] && std::strcmp(args[2], "-") != 0) {
    const char* field = args[2];
    for (const char* c = field; *c; c++) {
      switch (*c) {
        case 'K':
          white_rights |= 1;
          break;
        case 'Q':
          white_rights |= 2;
          break;
        case 'k':
          black_rights |= 1;
          break;
        case 'q':
          black_rights |= 2;
          break;
        default:
          if (field[0] != '-') {
            std::printf("castling status is bad.\n");
            failed = true;
          }
      }
    }
  }

  int enpassant = 0;
  if (nargs >= 4 && args[3] && args[3][0] && args[3][0] != '-') {
    const char* field = args[3];
    if (field[0] >= 'a' && field[0] <= 'h' && field[1] >= '1' && field[1] <= '8') {
      enpassant = (field[1] - '1') * 8 + (field[0] - 'a');
    } else {
      std::printf("enpassant status is bad.\n");
      failed = true;
    }
  }

  std::memcpy(block->pos.board, board, 64);
  state->castle_white = static_cast<int8_t>(white_rights);
  state->castle_black = static_cast<int8_t>(black_rights);

  // The square behind a pawn that has just made a double step lies on rank
  // 6 when White is to move and on rank 3 when Black is, with that pawn
  // right in front of it.
  if (enpassant && (RankOf(enpassant) != (side ? 5 : 2) ||
                    board[side ? enpassant - 8 : enpassant + 8] != (side ? -kPawn : kPawn))) {
    std::printf("enpassant status is bad (must be on 3rd/6th rank only.\n");
    enpassant = 0;
    failed = true;
  }
  state->rule_50 = 0;

  if (!CastlingMatchesBoard(board, white_rights, black_rights)) {
    std::printf("ERROR-- castling status does not match board position\n");
    failed = true;
  }

  if (enpassant && !EnPassantUsable(board, enpassant, side)) enpassant = 0;
  state->enpassant = static_cast<uint8_t>(enpassant);

  RebuildPositionFromBoard(state);
  game.wtm = side;
  if (CheckPositionLegality(block)) failed = true;

  if (failed) {
    FallBackToInitialPosition(state, from_start_text);
    return 0;
  }

  if (log_file) PrintBoardDiagram(log_file, &block->pos);
  block->rep_index = 0;
  block->repetition_list[0] = block->pos.hash_key;
  state->rule_50 = 0;
  if (!from_start_text) ResetSearchMemory(block);
  return 1;
}

int CheckPositionLegality(SearchBlock* block) {
  const Position* p = &block->pos;
  bool failed = false;
  // Every test runs and reports, White first, so the user sees all faults.
  auto fail = [&failed](const char* format, const char* name) {
    PrintMasked(kAlwaysShown, format, name);
    failed = true;
  };
  for (int side = 1; side >= 0; side--) {
    const char* name = side ? "white" : "black";
    Bitboard pawn_set = side ? p->w_pawn : p->b_pawn;
    int pawns = CountBits(pawn_set);
    int knights = CountBits(side ? p->w_knight : p->b_knight);
    int bishops = CountBits(side ? p->w_bishop : p->b_bishop);
    int rooks = CountBits(side ? p->w_rook : p->b_rook);
    int queens = CountBits(side ? p->w_queen : p->b_queen);
    int king_square = side ? p->white_king : p->black_king;
    int king_code = side ? kKing : -kKing;
    int kings = 0;
    for (int square = 0; square < 64; square++) kings += p->board[square] == king_code;

    if (pawns > 8) fail("illegal position, too many %s pawns\n", name);
    if (pawns + knights > 10) fail("illegal position, too many %s knights\n", name);
    if (pawns + bishops > 10) fail("illegal position, too many %s bishops\n", name);
    if (pawns + rooks > 10) fail("illegal position, too many %s rooks\n", name);
    if (pawns + queens > 10) fail("illegal position, too many %s queens\n", name);
    if (king_square < 0 || kings == 0) fail("illegal position, no %s king\n", name);
    if (kings > 1) fail("illegal position, too many %s kings\n", name);
    if (pawns + knights + bishops + rooks + queens > 15)
      fail("illegal position, too many %s pieces\n", name);
    if (pawn_set & (rank_mask[0] | rank_mask[7]))
      fail("illegal position, %s pawns on first/eighth rank(s)\n", name);
  }
  if (failed) return 1;
  int attacked = game.wtm ? IsSquareAttacked(block, p->black_king, 1)
                          : IsSquareAttacked(block, p->white_king, 0);
  if (attacked) {
    PrintMasked(kAlwaysShown, "ERROR side not on move is in check!\n");
    return 1;
  }
  return 0;
}
