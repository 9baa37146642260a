// Thinking on the opponent's time: guess the opponent's reply, play it on the
// root board and search the position behind it as the engine's own. When the
// opponent plays the guess the running search simply becomes the real one.
#include "driver/ponder.h"

#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/input.h"
#include "position/position.h"
#include "search/search.h"

namespace {

void ReportIllegalPonderMove(int source, Move move, bool show_move) {
  PrintMasked(kAlwaysShown, "ERROR.  ponder_move is illegal (%d).\n", source);
  PrintMasked(kAlwaysShown, "ERROR.  PV pathl=%d\n", game.last_pv.pathl);
  if (show_move) PrintMasked(kAlwaysShown, "ERROR.  move=%d  %x\n", static_cast<int>(move), move);
}

// The opponent's legal moves in the root position, kept for the input
// handler, which parses the opponent's real move against them; moves that
// leave the mover's king attacked are 0.
void CollectPonderReplies(SearchBlock* root, int wtm) {
  Move* end = GenerateCaptureMoves(root, 0, wtm, game.ponder_replies);
  end = GenerateQuietMoves(root, 0, wtm, end);
  game.ponder_reply_count = static_cast<int>(end - game.ponder_replies);
  // The trial moves use the scratch ply.
  root->ply_state[65] = root->ply_state[0];
  for (int i = 0; i < game.ponder_reply_count; i++) {
    const Move move = game.ponder_replies[i];
    ApplyMove(root, 65, move, wtm);
    const int king = KingSquare(root->pos, wtm);
    const int exposed = IsSquareAttacked(root, king, !wtm);
    RetractMove(root, 65, move, wtm);
    if (exposed) game.ponder_replies[i] = 0;
  }
}

void ClearKillers(SearchBlock* root) {
  std::memset(root->killers, 0, sizeof root->killers);
}

// The short search for a move to ponder when neither the last line nor the
// transposition table gives one. Returns 0 when there is no time for it or
// it found no line.
int PuzzleOverPonderMove(SearchBlock* root, int wtm) {
  AllocateSearchTime(2);
  if (shared->time_limit < 20) return 0;
  shared->puzzling = 1;
  root->ply_state[1] = root->ply_state[0];
  PrintMasked(kGeneralClass, "              puzzling over a move to ponder.\n");
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  game.last_pv.path_end = 0;
  ClearKillers(root);
  DeepenSearch(wtm, 2, 0);
  ClearKillers(root);
  shared->puzzling = 0;

  const PrincipalVariation& line = root->pv[0];
  if (line.pathl == 0) return 0;
  game.ponder_move = line.path[1];
  // The rest of the line starts with the engine's reply to the guess.
  for (int i = 1; i < line.pathl; i++) game.last_pv.path[i] = line.path[i + 1];
  game.last_pv.pathl = static_cast<uint8_t>(line.pathl - 1);
  game.last_pv.path_depth = 0;
  game.last_pv.path_end = line.path_end;
  if (!IsMoveLegal(root, 0, wtm, game.ponder_move)) {
    game.ponder_move = 0;
    ReportIllegalPonderMove(3, 0, false);
    return 0;
  }
  return 1;
}

}  // namespace

int ThinkOnOpponentTime(int wtm) {
  // The end of standard input counts as waiting input: the main loop must
  // read it and end, not start another ponder search that nothing stops.
  if (modes.ponder == 0 || modes.force_mode || modes.game_over || standard_input_ended ||
      IsInputPending())
    return 0;
  SearchBlock* root = RootBlock();
  const int saved_move_number = shared->move_number;
  CopyText(game.hint, sizeof game.hint, "none");

  // A guess kept from the last line must still be a legal reply.
  if (game.ponder_move && !IsMoveLegal(root, 0, wtm, game.ponder_move)) {
    Move bad = game.ponder_move;
    game.ponder_move = 0;
    ReportIllegalPonderMove(1, bad, true);
  }
  // Else the move the transposition table keeps for this position.
  if (game.ponder_move == 0) {
    root->ply_state[1] = root->ply_state[0];
    int alpha = -999999, mate_threat = 0;
    ProbeHashTable(root, 1, 0, wtm, &alpha, 999999, &mate_threat);
    Move stored = root->hash_move[1];
    if (stored) {
      if (IsMoveLegal(root, 0, wtm, stored)) {
        game.ponder_move = stored;
      } else {
        game.ponder_move = 0;
        ReportIllegalPonderMove(2, stored, true);
      }
    }
  }
  if (game.ponder_move == 0 && !PuzzleOverPonderMove(root, wtm)) return 0;

  const Move guess = game.ponder_move;
  const char* text = FormatMoveText(root, guess, 0, wtm);
  PrintMasked(kGeneralClass, wtm ? "White(%d): %s [pondering]\n" : "Black(%d): %s [pondering]\n",
              shared->move_number, text);
  CopyText(game.hint, sizeof game.hint, text);
  if (modes.post) {
    std::printf("Hint: %s\n", game.hint);
    std::fflush(stdout);
  }
  CollectPonderReplies(root, wtm);

  // Play the guess on the root board; the search runs from the position
  // behind it, whose facts are in ply 1.
  ApplyMove(root, 0, guess, wtm);
  const Move saved_opponent_move = game.last_opponent_move;
  game.last_opponent_move = guess;
  const int saved_rep_index = root->rep_index;
  root->rep_index = saved_rep_index + 1;
  root->repetition_list[root->rep_index] = root->pos.hash_key;
  if (modes.kibitz_level) CopyText(shared->report_text, sizeof shared->report_text, "n/a");

  shared->thinking = 0;
  shared->pondering = 1;
  if (wtm == 0) shared->move_number++;
  search_input_status = 0;
  game.ponder_value = DeepenSearch(!wtm, 1, 0);

  shared->move_number = saved_move_number;
  shared->pondering = 0;
  shared->thinking = 0;
  root->rep_index = saved_rep_index;
  game.last_opponent_move = saved_opponent_move;
  RetractMove(root, 0, guess, wtm);

  if (search_input_status == 1) return 1;
  if (search_input_status == 2) return 3;
  return 2;
}
