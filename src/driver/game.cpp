#include "driver/game.h"

#include <cstdlib>
#include <cstring>

const char* version_text = "20.14";

int wtm = 1;
char start_fen[96];
PrincipalVariation last_pv;
Position saved_position;
Move ponder_move;
int predicted;
Move last_opponent_move;
int previous_value;
int last_value;
int last_mate_value;
int book_move;
Move ponder_replies[256];
int ponder_reply_count;

int xboard_mode, ics_mode, force_mode, game_over, features_done, new_game_pending;
int draw_offer_pending, game_moves_made, tournament_mode, post, speech;
int claim_time_forfeits, batch_mode, analyze_mode, annotating;
int kibitz_level, server_channel;
char server_channel_title[32];

int ponder = 1, accept_draws = 1, offer_draws = 1, resign_score = 9, resign_count = 5,
    draw_count = 5;
int draw_score = 1, learning = 7, book_width = 5, colour_output = 1, long_algebraic;
int engine_rating = 2500, opponent_rating = 2500;
int learning_trigger = 33, learning_cutoff = -200;
int learn_values[11], learn_depths[11];

int search_depth_limit;
uint64_t search_node_limit;
Move restricted_root_move;
int tablebase_piece_limit;
int tablebase_memory_used;
int check_extension = 4, one_reply_extension = 3, mate_threat_extension = 3;
int null_reduction_min = 12, null_reduction_max = 16;
int reduce_min_depth = 4, reduce_history_limit = 60, reduce_amount = 4;
int swindle_mode = 1, usage_percent, trace_depth;

Move solution_moves[10];
int solution_count, avoid_solutions, exitcnt = 99;

FILE* log_file;
FILE* history_file;
char book_path[128] = ".", log_path[128] = ".", tablebase_path[128] = "./TB", rc_path[128] = ".";

SharedState* shared;

int alarm_character = 7;
int pending_ping;
char hint[64] = "none";
char book_ponder_text[64];
int ponder_value;
int resign_counter, draw_counter;
int next_log_number;

char pgn_event[kPgnTagSize] = "?", pgn_site[kPgnTagSize] = "?", pgn_round[kPgnTagSize] = "?";
char pgn_white[kPgnTagSize] = "unknown", pgn_white_elo[kPgnTagSize];
char pgn_black[kPgnTagSize] = "Ostrak 20.14", pgn_black_elo[kPgnTagSize];
char pgn_result[kPgnTagSize] = "*";
char pgn_date[kPgnTagSize] = "????.??.??";

char log_file_name[kFileNameSize], history_file_name[kFileNameSize];

FILE* book_file;
FILE* books_file;
FILE* computer_book_file;
FILE* start_book_file;
FILE* book_learn_file;
FILE* position_file;
FILE* position_learn_file;

size_t cache_size = 1048576;
void* cache_memory;
int tablebases_enabled;
char personality_path[128] = ".";
int personality_loading;
uint64_t adaptive_nps, adaptive_hash_min, adaptive_hash_max;
uint64_t adaptive_pawn_min, adaptive_pawn_max;
float book_weight_freq = 1.0f, book_weight_learn = 1.0f, book_weight_cap = 0.7f,
      book_weight_eval = 0.5f;
int book_random = 1, book_accept_mask = ~3, book_reject_mask = 3, book_trigger = 20, show_book;

int CopyText(char* buffer, int size, const char* text) {
  if (size <= 0) return 0;
  size_t length = std::strlen(text);
  size_t kept = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
  return kept == length;
}

int BuildFileName(char* buffer, int size, const char* directory, const char* name) {
  int length = std::snprintf(buffer, size, "%s/%s", directory, name);
  if (length < 0 || length >= size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  return 1;
}

void ResetGameDefaults() {
  shared->idle_threads = 0;
  shared->helpers_started = 0;
  shared->threads_ready = 0;
  shared->engine_wtm = 0;
  shared->nps_average = 0;
  shared->nodes_between_checks = 1000000;
  shared->nps_last = 1000000;
  shared->transposition_age = 0;
  shared->thinking = 0;
  shared->pondering = 0;
  shared->puzzling = 0;
  shared->book_search = 0;
  shared->time_limit = 100;
  shared->trojan_check = 0;
  shared->computer_opponent = 0;
  shared->max_threads = 0;
  shared->smp_min_depth = 12;
  shared->smp_group_size = 4;
  shared->smp_root_split = 1;
  shared->noise_level = 200000;
  shared->quit_threads = 0;
  shared->display_mask = kDefaultDisplayMask;
  shared->primary_moves = 60;
  shared->primary_time = 180000;
  shared->engine_clock = 180000;
  shared->opponent_clock = 180000;
  shared->moves_to_control = 60;
  shared->secondary_moves = 30;
  shared->secondary_time = 90000;
  shared->increment = 0;
  shared->sudden_death = 0;
  shared->operator_time = 0;
  shared->time_surplus = 0;
  shared->move_number = 1;
  shared->draw_value[0] = shared->draw_value[1] = 0;
  shared->moves_out_of_book = 0;
  shared->timebook_percent = 0;
  shared->timebook_span = 0;
}

void StopSearchAndExit(int code) {
  if (shared) {
    shared->abort_search = 1;
    shared->quit_threads = 1;
  }
  std::fflush(stdout);
  std::exit(code);
}
