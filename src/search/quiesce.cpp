// The quiescence search at the horizon: stand pat, then the captures that do
// not lose material, best gain first.
#include <utility>

#include "core/game.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/prefetch.h"
#include "search/search.h"
#include "search/settings.h"
#include "tablebases/settings.h"
#include "tablebases/tablebases.h"

namespace {

// Piece units by piece kind, for the endgame test.
constexpr int kPieceUnits[8] = {0, 1, 3, 99, 0, 3, 5, 9};

}  // namespace

int SearchQuiescence(SearchBlock* block, int alpha, int beta, int wtm, int ply) {
  if (ply >= kMaxPly) return beta;
  block->nodes_searched++;
  if (block->thread_id == 0) shared->check_countdown--;
  block->last[ply + 1] = block->last[ply];

  const int entry_alpha = alpha;
  int value = ScorePosition(block, ply, wtm, alpha, beta);
  if (value > alpha) {
    if (value >= beta) return value;
    PrincipalVariation& pv = block->pv[ply];
    pv.pathl = static_cast<uint8_t>(ply - 1);
    pv.path_end = 0;
    pv.path_depth = static_cast<uint8_t>(shared->iteration_depth);
    alpha = value;
  }

  const Position& pos = block->pos;
  Move* start = block->last[ply];
  Move* end = GenerateCaptureMoves(block, ply, wtm, start);
  int opponent_units = wtm ? pos.black_pieces : pos.white_pieces;
  int kept = 0;
  for (Move* m = start; m < end; m++) {
    Move move = *m;
    int victim_kind = MoveCaptured(move);
    if (victim_kind == kKing) return beta;  // the last move left its king in check
    int victim = kOrderValue[victim_kind];
    int key;
    if (kOrderValue[MovePiece(move)] < victim || opponent_units - kPieceUnits[victim_kind] < 3) {
      key = victim;
    } else {
      key = EvaluateExchange(block, MoveFrom(move), MoveTo(move), wtm);
      if (key < 0) continue;
    }
    // A child whose pawns differ looks its structure up first thing: its
    // slot can load while the rest of the captures are ordered.
    PrefetchPawnSlotAfterMove(pos, move, wtm);
    start[kept] = move;
    block->sort_value[kept] = key;
    kept++;
  }
  if (kept >= 2) SortMovesByKey(start, block->sort_value, kept);
  block->last[ply + 1] = start + kept;

  for (int i = 0; i < kept; i++) {
    Move move = start[i];
    block->curmv[ply] = move;
    ApplyMove(block, ply, move, wtm);
    value = -SearchQuiescence(block, -beta, -alpha, !wtm, ply + 1);
    RetractMove(block, ply, move, wtm);
    if (block->stop.load(std::memory_order_relaxed)) return 0;
    if (value > alpha) {
      if (value >= beta) return value;
      alpha = value;
    }
  }
  if (alpha > entry_alpha) BackUpPrincipalVariation(block, ply);
  return alpha;
}
