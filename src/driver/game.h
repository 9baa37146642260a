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
// Position learning: the fall of the evaluation (centipawns) that stores a
// position, and the lowest earlier value for which a fall counts.
extern int learning_trigger, learning_cutoff;
// Book learning: value and depth of the engine's n-th search out of book (1..10).
extern int learn_values[11], learn_depths[11];

// Search limits and search settings set by commands.
extern int search_depth_limit;      // "sd"; 0 none
extern uint64_t search_node_limit;  // "sn"; 0 none
extern Move restricted_root_move;   // "search"; 0 none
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

// More game-level state.
extern int alarm_character;        // the "alarm" setting: 7 (the bell), 0 for none
extern int pending_ping;           // "ping" number the main loop answers with "pong"
extern char hint[64];              // text of the predicted move, "none" while there is none
extern char book_ponder_text[64];  // the predicted move after a book move
extern int ponder_value;           // value of the last ponder search
extern int resign_counter, draw_counter;
extern int next_log_number;

// The PGN tags of the game (each at most 127 characters).
constexpr int kPgnTagSize = 128;
extern char pgn_event[kPgnTagSize], pgn_site[kPgnTagSize], pgn_round[kPgnTagSize];
extern char pgn_white[kPgnTagSize], pgn_white_elo[kPgnTagSize];
extern char pgn_black[kPgnTagSize], pgn_black_elo[kPgnTagSize];
extern char pgn_result[kPgnTagSize];
// The date of the last PGN game read ("????.??.??" until one is read).
extern char pgn_date[kPgnTagSize];

// File names of the log and the game-history file. They hold any name built
// from a directory setting (at most 127 characters) and a file number.
constexpr int kFileNameSize = 160;
extern char log_file_name[kFileNameSize], history_file_name[kFileNameSize];

// The book and learning files, each null while closed.
extern FILE* book_file;            // book.bin
extern FILE* books_file;           // books.bin, the start book
extern FILE* computer_book_file;   // bookc.bin, the start book against computers
extern FILE* start_book_file;      // the start book in use: books_file or computer_book_file
extern FILE* book_learn_file;      // book.lrn
extern FILE* position_file;        // position.bin
extern FILE* position_learn_file;  // position.lrn
// "name" may make a special player's book the main book for one game; this
// closes it and puts book.bin back (a new game calls it). Does nothing when
// no such book is in use.
void RestoreNormalBookFile();
// 1 while book.bin and the start book are closed after a failed version check.
extern int books_retired;

// Builds "directory/name" into a buffer of size bytes. Returns 1, or 0 and an
// empty buffer when the name does not fit.
int BuildFileName(char* buffer, int size, const char* directory, const char* name);
// Copies text into a buffer of size bytes. Returns 1, or 0 when the text had
// to be cut to fit.
int CopyText(char* buffer, int size, const char* text);

// Start-up, new games, the game-history file and the main loop (game.cpp,
// loop.cpp).
// The first steps of start-up: game defaults, the board tables in their
// order, the initial position and empty history counters in block 0. The
// test programs set up the engine with it too.
void BuildTablesAndStartPosition();
void InitializeEngine();
void ResetForNewGame(int save);
int FindFreeLogNumber();
// Opens log.NNN and game.NNN under number n in log_path; ends the process when
// the history file does not open.
void OpenGameFiles(int n);
// Writes text as the history record of the half-move of (number, side).
void WriteHistoryRecord(int number, int side, const char* text);
// Reads history record k into buffer (size bytes); empty past the end.
void ReadHistoryRecord(int k, char* buffer, int size);
void ReplayGameHistory();
void EnterPassMove();
// Copies the root position into saved_position.
void RefreshSavedPosition();
// Closes the book, learning, history and log files that are open.
void CloseEngineFiles();
// The main loop: one cycle per move until the process ends.
[[noreturn]] void RunMainLoop();
// The text of a "time used" line: "%3u:%02u" (minutes, seconds) from 6000
// centiseconds on, "%6.2f" seconds below; the next call overwrites it.
const char* FormatTimeUsed(int centiseconds);

// Pondering (ponder.cpp): 0 none, 1 the predicted move was played, 2 the
// ponder search ended by itself, 3 input stopped it (its line is waiting).
int ThinkOnOpponentTime(int wtm);

// Draw claims, resignation and draw offers (protocol.cpp).
int ClassifyMaterialDraw(SearchBlock* block, int value);
void ConsiderResignationOrDrawOffer(SearchBlock* block, int value);
// Tests the draw claims after the opponent's move (engine_move 0, on the root
// position) or after the engine's move engine_move. Returns 1 when a claim by
// the 50-move rule or by repetition was made.
int ClaimDraws(SearchBlock* block, Move engine_move);
// Answers a pending draw offer after the engine's search with value v.
void AnswerDrawOffer(SearchBlock* block, int value);
// In xboard mode the result line of a claim on the position after the
// engine's move waits until the move is out; the main loop calls this right
// after announcing the move.
void PrintDeferredClaims();
// "pong" for every "ping" still waiting, in order (the main loop's read step).
void AnswerPendingPings();
// Largest move number "mn" accepts; it places records in the history file.
constexpr int kMaxMoveNumber = 10000;
// "mn": sets move_number from text, or prints the usage text and returns 0
// when it is not a number from 1 to kMaxMoveNumber.
int SetMoveNumberFromText(const char* text);

// Clocks (clocks.cpp). ParseClockText reads digits and colons ("1:30" is
// 90); ChargeClock charges used centiseconds to the engine (side 0) or the
// opponent (side not 0), with the time-control refill and the increment.
int ParseClockText(const char* text);
void ChargeClock(int used, int side);

// The process clock in centiseconds: a monotonic millisecond count / 10.
unsigned int GetTimeCentiseconds();

// Writes the default settings into the shared record.
void ResetGameDefaults();

// Raises the abort and quit flags and ends the process with the code.
[[noreturn]] void StopSearchAndExit(int code);

// Engine settings of the tablebase, path, "adaptive" and "mode" commands
// (settings.cpp).
extern size_t cache_size;           // bytes of the tablebase block cache (1,048,576)
extern void* cache_memory;          // the cache's heap memory; null until allocated
extern int tablebases_enabled;      // set once "egtb" or "tbpath" found tables
extern char personality_path[128];  // directory of personality files (".")
extern int personality_loading;     // set while a personality file is read
// "adaptive": estimated speed and the table-size limits in bytes; 0 = off.
extern uint64_t adaptive_nps, adaptive_hash_min, adaptive_hash_max;
extern uint64_t adaptive_pawn_min, adaptive_pawn_max;
// Book selection weights ("mode", "bookw").
extern float book_weight_freq, book_weight_learn, book_weight_cap, book_weight_eval;
// Book move choice ("book", "show"): random choice by weight (1) or a search
// among the candidates (0); the status bits preferred and those shown as not
// playable; the played count below which tournament mode searches; whether
// the screening tables are printed.
extern int book_random, book_accept_mask, book_reject_mask, book_trigger, show_book;
// Runs the external speech program with the text when "speech" is on.
void SpeakText(const char* text);
