// The root move list built before each search: the legal moves ordered by a
// quiescence search each, tablebase results at the root, and the moves that
// "search" or the test suites leave out.
#include <utility>

#include "core/game.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "tablebases/settings.h"
#include "tablebases/tablebases.h"

int tablebase_limit;
int root_is_tablebase_draw;
int tablebase_root_unconfirmed;

namespace {

// Both this value and the bonus below must stay far outside real scores. Dropped moves never
// receive the bonus, so they sort last and the trim at -3000000 removes them.
constexpr int kDroppedMove = -4000000;
constexpr int kPreviousBestBonus = 2000000;

// Castling rights come from the root ply even when a root move is on the board; a move cannot
// restore them.
inline bool RootProbeAllowed(SearchBlock* block) {
  const PlyState& s = block->ply_state[1];
  return tablebase_piece_limit != 0 && block->pos.TotalPieces <= tablebase_piece_limit &&
         s.castle_white + s.castle_black == 0;
}

// Compares the low 21 bits, the same width the hash table keeps for a move.
inline bool SameMoveFields(Move a, Move b) {
  return (a & 0x1fffff) == (b & 0x1fffff);
}

}  // namespace

// Works on the root block's board, making and retracting each generated move. The opening probe
// decides which moves are filtered out; the survivors are sorted, then tested for an easy move and
// copied to shared->root_moves.
void PrepareRootMoves(int wtm) {
  SearchBlock* block = shared->block[0];
  Position& pos = block->pos;
  root_is_tablebase_draw = 0;
  shared->easy_move = 0;
  int win_target = 0;

  int value;
  if (RootProbeAllowed(block) && ProbeEndgameTablebase(block, 1, wtm, &value)) {
    int own_material = wtm ? pos.material_evaluation : -pos.material_evaluation;
    if (swindle_mode && value == shared->draw_value[wtm] && own_material > 0)
      root_is_tablebase_draw = 1;
    // Target for a child's probe, which is scored from the opponent's side: a root win of 32700
    // gives -32701, so a child at -32690 is dropped as slower. Zero means no known win.
    win_target = value > kMateBound ? -value - 1 : 0;
  }

  // Room for every pseudo-legal move of a position.
  Move moves[2 * kMaxRootMoves];
  int scores[2 * kMaxRootMoves];
  bool bonus[2 * kMaxRootMoves];
  Move* end = GenerateCaptureMoves(block, 1, wtm, moves);
  end = GenerateQuietMoves(block, 1, wtm, end);
  int count = static_cast<int>(end - moves);

  const Move previous_best = game.last_pv.pathl >= 1 ? game.last_pv.path[1] : 0;
  for (int i = 0; i < count; i++) {
    Move move = moves[i];
    bonus[i] = false;
    ApplyMove(block, 1, move, wtm);
    int own_king = KingSquare(pos, wtm);
    int probe;
    if (IsSquareAttacked(block, own_king, !wtm)) {
      scores[i] = kDroppedMove;
    } else {
      // The search below reads its parent's move from here.
      block->curmv[1] = move;
      // When the probe fails, the move is kept and scored normally.
      if (root_is_tablebase_draw && RootProbeAllowed(block) &&
          ProbeEndgameTablebase(block, 2, !wtm, &probe) && probe != shared->draw_value[!wtm]) {
        scores[i] = kDroppedMove;  // gives up the drawn ending
      } else if (win_target != 0 && RootProbeAllowed(block) &&
                 ProbeEndgameTablebase(block, 2, !wtm, &probe) &&
                 ((win_target > shared->draw_value[!wtm] && win_target > probe) ||
                  (win_target < shared->draw_value[!wtm] && win_target < probe))) {
        scores[i] = kDroppedMove;  // does not keep the fastest win
      } else {
        scores[i] = -SearchQuiescence(block, -kMateScore, kMateScore, !wtm, 2);
        if (previous_best && SameMoveFields(move, previous_best)) {
          scores[i] += kPreviousBestBonus;
          bonus[i] = true;
        }
        // Ranks an underpromotion below an otherwise equal move.
        if (MovePromotion(move) && MovePromotion(move) != kQueen) scores[i] -= 50;
      }
    }
    RetractMove(block, 1, move, wtm);
  }

  // Bubble sort, highest first; the bonus flags travel with their moves.
  for (int pass = 0; pass < count - 1; pass++) {
    bool swapped = false;
    for (int i = 0; i < count - 1 - pass; i++) {
      // The strict comparison keeps equal scores in generation order.
      if (scores[i] < scores[i + 1]) {
        std::swap(scores[i], scores[i + 1]);
        std::swap(moves[i], moves[i + 1]);
        std::swap(bonus[i], bonus[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  while (count > 0 && scores[count - 1] <= -3000000) count--;
  // The list is already sorted, so the cut loses the lowest scores.
  if (count > kMaxRootMoves) count = kMaxRootMoves;

  if (count >= 2) {
    // Takes the bonus off for a fair margin. For example, 2000150 becomes 150 and beats a second
    // score of -80 by over 200, but since 150 is not below 100 it must also be a recapture.
    int best = scores[0] - (bonus[0] ? kPreviousBestBonus : 0);
    // Without a known opponent move nothing can be a recapture (a quiet move
    // to a1 would otherwise match the empty move word).
    bool recapture = game.last_opponent_move != 0 &&
                     MoveTo(moves[0]) == MoveTo(game.last_opponent_move) &&
                     MoveCaptured(moves[0]) == MovePiece(game.last_opponent_move);
    if (best > scores[1] + 200 && (recapture || best < 100)) shared->easy_move = 1;
  }

  if (shared->display_mask & kPly1Class) {
    PrintMasked(kPly1Class, "%d moves at root\n", count);
    PrintMasked(kPly1Class, "        move   score\n");
    for (int i = 0; i < count; i++) {
      PrintMasked(kPly1Class, "%12s", FormatMoveText(block, moves[i], 1, wtm));
      // A previous best move is printed with its bonus still included.
      PrintMasked(kPly1Class, "%8d\n", scores[i]);
    }
  }

  tablebase_root_unconfirmed = 0;
  if (win_target != 0) {
    // Stays set unless some remaining move leads to a successful probe that is not a draw.
    tablebase_root_unconfirmed = 1;
    for (int i = 0; i < count; i++) {
      ApplyMove(block, 1, moves[i], wtm);
      int probe;
      if (RootProbeAllowed(block) && ProbeEndgameTablebase(block, 2, !wtm, &probe) &&
          probe != shared->draw_value[!wtm])
        tablebase_root_unconfirmed = 0;
      RetractMove(block, 1, moves[i], wtm);
    }
  }

  for (int i = 0; i < count; i++) {
    // Node counts restart from zero for the new search.
    shared->root_moves[i].nodes = 0;
    shared->root_moves[i].move = moves[i];
    shared->root_moves[i].status = 0;
  }
  shared->root_move_count = count;
}
