// The tablebase line: from the game's position, both sides play the move the
// tables rate best, move after move; the line is printed in SAN and every
// move taken back again.
#include <cstdio>
#include <cstring>

#include "core/records.h"
#include "position/position.h"
#include "tablebases/settings.h"
#include "tablebases/tablebases.h"

namespace {

constexpr int kLineSize = 16384;
constexpr int kMaxLineMoves = 1023;
constexpr int kMoveNumbersShown = 0x40;  // "movenum" in the display mask

struct LineStep {
  uint64_t key;             // the position's key before the step
  uint64_t saved_hash_key;  // keys and ply state before the move, for the take-back
  uint64_t saved_pawn_hash_key;
  PlyState state;
  Move move;
};

void AppendText(char* text, const char* format, const char* word) {
  size_t used = std::strlen(text);
  std::snprintf(text + used, kLineSize - used, format, word);
}
void AppendNumber(char* text, const char* format, int number) {
  size_t used = std::strlen(text);
  std::snprintf(text + used, kLineSize - used, format, number);
}

// Prints the text in lines: while more than 72 characters remain, a piece
// ends at the first blank at position 64 or later, which is dropped.
void PrintInPieces(const char* text) {
  const char* rest = text;
  while (std::strlen(rest) > 72) {
    const char* blank = std::strchr(rest + 64, ' ');
    if (blank == nullptr) break;
    std::printf("%.*s\n", static_cast<int>(blank - rest), rest);
    rest = blank + 1;
  }
  std::printf("%s\n", rest);
}

}  // namespace

void PrintTablebaseLine(SearchBlock* block, int wtm) {
  if (!tablebases_enabled) return;
  block->ply_state[1] = block->ply_state[0];
  if (block->ply_state[1].castle_white + block->ply_state[1].castle_black != 0) return;
  int score;
  if (!ProbeEndgameTablebase(block, 1, wtm, &score)) return;
  static LineStep steps[kMaxLineMoves + 1];
  static char text[kLineSize];
  const bool numbers = shared->display_mask & kMoveNumbersShown;
  int move_number = shared->move_number;
  text[0] = '\0';
  if (numbers) {
    AppendNumber(text, "%d.", move_number);
    if (!wtm) AppendText(text, "%s", " ...");
  }
  int made = 0;
  for (int i = 1; i <= kMaxLineMoves; i++) {
    steps[i].key = block->pos.hash_key;
    Move moves[256];
    Move* end = GenerateCaptureMoves(block, 1, wtm, moves);
    end = GenerateQuietMoves(block, 1, wtm, end);
    if (end == moves) break;
    int best = -32769, legal = 0;
    Move best_move = 0;
    bool unique = false;
    for (Move* m = moves; m < end; m++) {
      ApplyMove(block, 1, *m, wtm);
      int king = wtm ? block->pos.white_king : block->pos.black_king;
      if (IsSquareAttacked(block, king, !wtm)) {
        RetractMove(block, 1, *m, wtm);
        continue;
      }
      legal++;
      int value;
      bool valued = true;
      if (CountBits(block->pos.w_occupied | block->pos.b_occupied) == 2) {
        value = shared->draw_value[wtm];
      } else {
        int probed;
        valued = ProbeEndgameTablebase(block, 2, !wtm, &probed);
        value = -probed;
      }
      if (valued) {
        if (value > best) {
          best = value;
          best_move = *m;
          unique = true;
        } else if (value == best) {
          unique = false;
        }
      }
      RetractMove(block, 1, *m, wtm);
    }
    if (best_move == 0) break;
    if (numbers && i > 1 && wtm) AppendNumber(text, " %d.", move_number);
    AppendText(text, " %s", FormatMoveText(block, best_move, 1, wtm));
    if (!std::strchr(text, '#') && legal > 1 && unique) AppendText(text, "%s", "!");
    LineStep& step = steps[i];
    step.saved_hash_key = block->pos.hash_key;
    step.saved_pawn_hash_key = block->pos.pawn_hash_key;
    step.state = block->ply_state[1];
    step.move = best_move;
    ApplyMove(block, 1, best_move, wtm);
    block->ply_state[1] = block->ply_state[2];
    wtm = !wtm;
    made = i;
    bool repeated = false;
    for (int j = i - 2; j >= 1; j -= 2)
      if (steps[j].key == steps[i].key) repeated = true;
    if (repeated) break;
    if (wtm) move_number++;
    if (std::strchr(text, '#')) break;
  }
  // Back to the game's position, last move first. The ply state of each
  // position is restored too: taking back an en passant capture needs it.
  for (int i = made; i >= 1; i--) {
    wtm = !wtm;
    block->saved_hash_key[1] = steps[i].saved_hash_key;
    block->saved_pawn_hash_key[1] = steps[i].saved_pawn_hash_key;
    block->ply_state[1] = steps[i].state;
    RetractMove(block, 1, steps[i].move, wtm);
  }
  if (made == 0) return;
  PrintInPieces(text);
}
