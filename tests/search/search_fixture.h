// Helpers shared by the search tests: tables, a root set-up and a small
// fixed-depth driver that calls the node search the way the iteration driver
// does (one full-window search per iteration).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game.h"
#include "driver/game.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/engine.h"

inline SearchBlock* Root() {
  return shared->block[0];
}

inline bool SideInCheck(SearchBlock* block, int side) {
  return IsSquareAttacked(block, side ? block->pos.white_king : block->pos.black_king, !side);
}

// Legal moves of the side at ply, in generation order.
inline std::vector<Move> LegalMoves(SearchBlock* block, int ply, int side) {
  Move list[512];
  Move* end = GenerateCaptureMoves(block, ply, side, list);
  end = GenerateQuietMoves(block, ply, side, end);
  std::vector<Move> legal;
  for (Move* m = list; m < end; m++) {
    ApplyMove(block, ply, *m, side);
    if (!SideInCheck(block, side)) legal.push_back(*m);
    RetractMove(block, ply, *m, side);
  }
  return legal;
}

// Allocates the tables once and empties the transposition, history and killer
// tables. Call before setting up the position (it empties the repetition list).
inline void ResetSearchTables() {
  if (!transposition_table) AllocateHashTable(65536);
  if (!pawn_hash_table) AllocatePawnHashTable(32768);
  ClearHashTables();
  ClearHistoryTables();
  shared->abort_search = 0;
  shared->time_abort = 0;
  shared->draw_value[0] = shared->draw_value[1] = 0;
}

// Defaults, cleared tables and no limits or search modes left from an
// earlier test: the state a search from the game loop starts in.
inline void ResetSearchDriverState() {
  ResetGameDefaults();
  ResetSearchTables();
  ResetSearchLimits();
  ResetGameState();
  ResetGameModes();
  shared->noise_level = 0;
  shared->search_time = 0;
  shared->thinking = 0;
  shared->root_move_count = 0;
}

// Readies the root block's game position for a search from ply 1, as the
// main loop does before it calls the search; returns the side to move.
inline int SetUpRootKeepingHistory(int side) {
  SearchBlock* b = Root();
  b->ply_state[1] = b->ply_state[0];
  b->last[1] = b->last[2] = b->move_list;
  b->curmv[0] = 0;
  b->thread_id = 0;
  b->stop = 0;
  b->in_check[1] = SideInCheck(b, side);
  b->in_check[2] = 0;
  return side;
}

// Sets up the root block for a search from ply 1; returns the side to move.
inline int SetUpRoot(const std::string& fen) {
  return SetUpRootKeepingHistory(SetUpFen(fen));
}

struct SearchOutcome {
  int value;
  uint64_t nodes;
  PrincipalVariation line;
};

// Iterations 1..iterations, each a full-window search of the root at
// 4 x iteration + 2 quarter plies.
inline SearchOutcome RunFixedDepth(int side, int iterations) {
  SearchBlock* b = Root();
  b->nodes_searched = 0;
  int value = 0;
  for (int d = 1; d <= iterations; d++) {
    shared->iteration_depth = d;
    shared->root_alpha = shared->root_value = -32769;
    shared->root_beta = 32769;
    value = SearchNode(b, -32769, 32769, side, 4 * d + 2, 1, 0);
  }
  return {value, b->nodes_searched, b->pv[0]};
}

// The line of a PV record from ply 1, extended from the transposition table
// when it ends in a hash hit (as the variation display does).
inline std::vector<Move> FullLine(const PrincipalVariation& pv, int side) {
  SearchBlock* b = Root();
  std::vector<Move> line;
  int s = side;
  for (int i = 1; i <= pv.pathl; i++) {
    line.push_back(pv.path[i]);
    ApplyMove(b, i, pv.path[i], s);
    s = !s;
  }
  if (pv.path_end == 1) {
    for (int i = pv.pathl + 1; i < kMaxPly; i++) {
      int alpha = 0, threat = 0;
      ProbeHashTable(b, i, 0, s, &alpha, 1, &threat);
      Move m = b->hash_move[i];
      bool legal = false;
      for (Move l : LegalMoves(b, i, s)) legal |= l == m;
      if (!m || !legal) break;
      line.push_back(m);
      ApplyMove(b, i, m, s);
      s = !s;
    }
  }
  s = side;
  for (size_t i = 0; i < line.size(); i++) s = !s;
  for (int i = static_cast<int>(line.size()); i >= 1; i--) {
    s = !s;
    RetractMove(b, i, line[i - 1], s);
  }
  return line;
}

// Plays the line from the root; true when every move is legal and the side to
// move at its end is checkmated.
inline bool LineEndsInMate(const std::vector<Move>& line, int side) {
  SearchBlock* b = Root();
  int s = side;
  size_t made = 0;
  bool ok = true;
  for (Move m : line) {
    bool legal = false;
    for (Move l : LegalMoves(b, static_cast<int>(made) + 1, s)) legal |= l == m;
    if (!legal) {
      ok = false;
      break;
    }
    ApplyMove(b, static_cast<int>(made) + 1, m, s);
    made++;
    s = !s;
  }
  int end_ply = static_cast<int>(made) + 1;
  if (ok) ok = SideInCheck(b, s) && LegalMoves(b, end_ply, s).empty();
  for (size_t i = made; i >= 1; i--) {
    s = !s;
    RetractMove(b, static_cast<int>(i), line[i - 1], s);
  }
  return ok;
}

// The move of a SAN or coordinate text at ply for the side, 0 when illegal.
inline Move MoveOf(const char* text, int ply, int side) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  return ParseMoveText(Root(), buffer, ply, side, 1, 0);
}
