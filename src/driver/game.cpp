/*
 * Defines the storage behind the driver's file handles, paths, file names and PGN tags, and fills
 * the shared record with its default settings. The globals get their starting values when the
 * process starts; ResetGameDefaults writes only through `shared` and leaves them alone. `shared`
 * must therefore point at a record before the call.
 */
#include "driver/game.h"

#include "position/position.h"

FILE* history_file;
char log_path[kDirectoryPathSize] = ".", rc_path[kDirectoryPathSize] = ".";
int next_log_number;

char pgn_event[kPgnTagSize] = "?", pgn_site[kPgnTagSize] = "?", pgn_round[kPgnTagSize] = "?";
char pgn_white[kPgnTagSize] = "unknown", pgn_white_elo[kPgnTagSize];
char pgn_black[kPgnTagSize] = "Ostrak 20.14", pgn_black_elo[kPgnTagSize];
char pgn_result[kPgnTagSize] = "*";
char pgn_date[kPgnTagSize] = "????.??.??";

char log_file_name[kFileNameSize], history_file_name[kFileNameSize];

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
  // Both controls ask the same pace, 180000 / 60 = 90000 / 30 = 3000 a move, and both clocks start
  // with the full primary time.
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
