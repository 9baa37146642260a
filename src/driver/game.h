// Game-level state and settings kept between moves, outside the search records.
// Every subsystem that reads a setting finds it here with its default.
#pragma once

#include <cstdint>
#include <cstdio>

#include "search/records.h"

extern const char* version_text;

// The game.
extern int wtm;  // side to move of the game: 1 White, 0 Black
extern char start_fen[96];
extern PrincipalVariation last_pv;
extern Position saved_position;
extern Move ponder_move;
extern int predicted;
extern Move last_opponent_move;
extern int previous_value;
extern int last_value;
extern int last_mate_value;
extern int book_move;
extern Move ponder_replies[256];
extern int ponder_reply_count;

// Mode flags.
extern int xboard_mode, ics_mode, force_mode, game_over, features_done, new_game_pending;
extern int draw_offer_pending, game_moves_made, tournament_mode, post, speech;
extern int claim_time_forfeits, batch_mode, analyze_mode, annotating;
extern int kibitz_level, server_channel;
extern char server_channel_title[32];  // title of the report channel; empty for none

// Settings.
extern int ponder, accept_draws, offer_draws, resign_score, resign_count, draw_count;
extern int draw_score, learning, book_width, colour_output, long_algebraic;
extern int engine_rating, opponent_rating;

// Search limits and search settings set by commands.
extern int search_depth_limit;    // "sd"; 0 none
extern uint64_t search_node_limit;  // "sn"; 0 none
extern Move restricted_root_move;  // "search"; 0 none
extern int tablebase_piece_limit;
extern int tablebase_memory_used;
extern int check_extension, one_reply_extension, mate_threat_extension;
extern int null_reduction_min, null_reduction_max;
extern int reduce_min_depth, reduce_history_limit, reduce_amount;
extern int swindle_mode, usage_percent, trace_depth;

// Test suites.
extern Move solution_moves[10];
extern int solution_count, avoid_solutions, exitcnt;

// Files and paths.
extern FILE* log_file;
extern FILE* history_file;
extern char book_path[128], log_path[128], tablebase_path[128], rc_path[128];

// The process clock in centiseconds: a monotonic millisecond count / 10.
unsigned int GetTimeCentiseconds();

// Writes the default settings into the shared record.
void ResetGameDefaults();

// Raises the abort and quit flags and ends the process with the code.
[[noreturn]] void StopSearchAndExit(int code);
