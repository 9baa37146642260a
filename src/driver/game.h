// The game's files and flow: start-up, new games, the game-history and log
// files with their paths, the PGN tags, and the main loop. What the lower
// layers read lives with them (core/game.h, search/settings.h,
// book/settings.h, tablebases/settings.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/records.h"

// Files and paths.
constexpr int kDirectoryPathSize = 128;
extern FILE* history_file;
extern char log_path[kDirectoryPathSize], rc_path[kDirectoryPathSize];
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

// "name" may make a special player's book the main book for one game; this
// closes it and puts book.bin back (a new game calls it). Does nothing when
// no such book is in use.
void RestoreNormalBookFile();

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

// Writes the default settings into the shared record.
void ResetGameDefaults();
