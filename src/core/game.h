// The game-level records that every layer reads: the game in progress and the
// mode switches. The driver writes them; the search, the evaluation, the book
// and the tablebase commands read them. Each record has one reset that puts
// back the values of a freshly started engine.
#pragma once

#include "core/records.h"
#include "core/types.h"

extern const char* version_text;

// The game in progress.
struct GameState {
  int wtm = 1;                   // side to move of the game: 1 White, 0 Black
  char start_fen[96] = "";       // FEN of the start position; empty for the standard start
  PrincipalVariation last_pv{};  // the last search's line: move played, then the ponder move
  Position saved_position{};     // a copy of the root position ("display" draws it)
  Move ponder_move = 0;
  int predicted = 0;  // moves the engine predicted (pondered or from book)
  Move last_opponent_move = 0;
  int previous_value = 0;      // value of the engine's previous search
  int last_value = 0;          // value of the engine's latest search
  int last_mate_value = 0;     // latest search value beyond the mate bound
  int book_move = 0;           // the last move came from the book
  Move ponder_replies[256]{};  // the opponent's legal moves when pondering began
  int ponder_reply_count = 0;
  char hint[64] = "none";          // text of the predicted move, "none" while there is none
  char book_ponder_text[64] = "";  // the predicted move after a book move
  int ponder_value = 0;            // value of the last ponder search
  int resign_counter = 0, draw_counter = 0;
  int pending_ping = 0;  // "ping" number the main loop answers with "pong"
};
extern GameState game;
void ResetGameState();

// Mode flags and the switches several layers read.
struct GameModes {
  int xboard_mode = 0, ics_mode = 0, force_mode = 0, game_over = 0, features_done = 0;
  int new_game_pending = 0, draw_offer_pending = 0, game_moves_made = 0;
  int tournament_mode = 0, post = 0, speech = 0, claim_time_forfeits = 0, batch_mode = 0;
  int analyze_mode = 0, annotating = 0;
  int kibitz_level = 0, server_channel = 0;
  char server_channel_title[32] = "";  // title of the report channel; empty for none
  int ponder = 1;                      // thinking on the opponent's time
  int learning = 7;  // bit 0 book learning, bit 1 position learning, bit 2 result learning
};
extern GameModes modes;
void ResetGameModes();
