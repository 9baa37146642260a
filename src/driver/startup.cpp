// Start-up initialisation, new games, the numbered log and game-history files
// and the records of the game-history file.
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "book/learning.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/claims.h"
#include "driver/game.h"
#include "evaluation/evaluation.h"
#include "evaluation/terms.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/threads.h"

// Book.bin and the start book stay closed when book.bin is too old, until
// "book on" opens them again.

namespace {

// The per-opponent settings of the start, restored by every new game.
struct OpponentDefaults {
  // The field order matters: ResetForNewGame fills this struct by position from a braced list, so
  // a field added or moved here must be changed in the same place there.
  int book_width, kibitz_level, server_channel, resign_score, resign_count, draw_count, learning,
      accept_draws;
} opponent_defaults;

// Leaves the built path in the caller's buffer. A name that cannot be built gives the same null
// result as a failed open, so callers need only one test.
FILE* OpenBookPathFile(const char* name, const char* mode, char* path, int size) {
  if (!BuildFileName(path, size, book_path, name)) return nullptr;
  return std::fopen(path, mode);
}

void OpenBookAndLearningFiles() {
  char path[kFileNameSize];
  OpenBookFiles(kGeneralClass);
  book_learn_file = OpenBookPathFile("book.lrn", "a", path, sizeof path);
  if (book_learn_file == nullptr) {
    PrintMasked(kGeneralClass, "unable to open book learning file [%s/book.lrn].\n", book_path);
    PrintMasked(kGeneralClass, "learning disabled.\n");
    // Clears bits 1 and 4 but leaves bit 2, so position learning can still start below: a setting
    // of 7 becomes 2.
    modes.learning &= ~5;
  }
  if (modes.learning & 2) {
    position_file = OpenBookPathFile("position.bin", "rb+", path, sizeof path);
    if (position_file) {
      std::fseek(position_file, 0, SEEK_END);
      // An existing file of length zero is treated like a missing one, so the block below
      // recreates it with its starting words.
      if (std::ftell(position_file) <= 0) {
        std::fclose(position_file);
        position_file = nullptr;
      }
    }
    if (position_file == nullptr) {
      position_file = OpenBookPathFile("position.bin", "wb+", path, sizeof path);
      if (position_file) {
        // An empty ring: the words 0 and -1.
        const unsigned char start[8] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
        std::fwrite(start, 1, sizeof start, position_file);
        std::fflush(position_file);
      }
    }
    if (position_file == nullptr) {
      PrintMasked(kGeneralClass, "unable to open position learning file [%s/position.bin].\n",
                  book_path);
      PrintMasked(kGeneralClass, "learning disabled.\n");
      modes.learning &= ~2;
    }
  }
  if (modes.learning & 2) {
    FILE* test = OpenBookPathFile("position.lrn", "r", path, sizeof path);
    // The probe must come before the append open, since mode "a" creates the file and would hide
    // that it was missing. Only a new file gets the "position" heading.
    bool is_new = test == nullptr;
    if (test) std::fclose(test);
    position_learn_file = OpenBookPathFile("position.lrn", "a", path, sizeof path);
    if (position_learn_file == nullptr) {
      PrintMasked(kGeneralClass, "unable to open position learning file [%s/position.lrn].\n",
                  book_path);
      PrintMasked(kGeneralClass, "learning disabled.\n");
      modes.learning &= ~2;
    } else if (is_new) {
      std::fprintf(position_learn_file, "position\n");
      std::fflush(position_learn_file);
    }
  }
  if (position_file) CheckLearnedPositionFile();
}

// Takes the address of the stream variable so that it is nulled after closing; a second call on
// the same variable then does nothing.
void CloseFile(FILE** file) {
  if (*file) std::fclose(*file);
  *file = nullptr;
}

}  // namespace

void RefreshSavedPosition() {
  game.saved_position = shared->block[0]->pos;
}

// The first call probes log.001, log.002 and so on for a name that cannot be opened for reading;
// later calls just count on from there without probing. With log.001 and log.002 present it
// returns 3 and the next call returns 4. If 1 to 299 are all taken, the result is 300.
int FindFreeLogNumber() {
  if (next_log_number == 0) {
    int n = 1;
    for (; n < 300; n++) {
      char name[kFileNameSize];
      if (std::snprintf(name, sizeof name, "%s/log.%03d", log_path, n) >= kFileNameSize) break;
      FILE* file = std::fopen(name, "r");
      if (file == nullptr) break;
      std::fclose(file);
    }
    next_log_number = n + 1;
    return n;
  }
  return next_log_number++;
}

void OpenGameFiles(int n) {
  int log_length = std::snprintf(log_file_name, sizeof log_file_name, "%s/log.%03d", log_path, n);
  int history_length =
      std::snprintf(history_file_name, sizeof history_file_name, "%s/game.%03d", log_path, n);
  log_file = nullptr;
  history_file = nullptr;
  // A truncated name is not opened, as it could denote a different file. A missing log is
  // tolerated and leaves log_file null, whereas a missing history file ends the program.
  if (log_length > 0 && log_length < kFileNameSize) log_file = std::fopen(log_file_name, "w");
  if (history_length > 0 && history_length < kFileNameSize)
    history_file = std::fopen(history_file_name, "w+");
  if (history_file == nullptr) {
    std::printf("ERROR, unable to open game history file, exiting\n");
    StopSearchAndExit(1);
  }
}

// Each half-move has a fixed record of ten bytes, nine characters and a line feed, with White on
// even records and Black on odd ones. Black's move 3 is record 2 * 2 + 1 = 5, at byte 50. The
// precision in the format cuts longer text, which would otherwise spill into the next record.
void WriteHistoryRecord(int number, int side, const char* text) {
  if (history_file == nullptr) return;
  long record = 2L * (number - 1) + (side ? 0 : 1);
  if (record < 0) return;
  std::fseek(history_file, 10 * record, SEEK_SET);
  std::fprintf(history_file, "%9.9s\n", text);
  std::fflush(history_file);
}

// The buffer needs room for at least one character, because it is emptied before anything can
// fail. A missing file, a negative index or a record past the end therefore yields an empty
// string. Scanning with %s also drops the blanks that pad the word on the left.
void ReadHistoryRecord(int k, char* buffer, int size) {
  buffer[0] = '\0';
  if (history_file == nullptr || k < 0) return;
  char word[16] = "";
  std::fflush(history_file);
  if (std::fseek(history_file, 10L * k, SEEK_SET) != 0) return;
  // The word is taken from this record's ten bytes alone: a blanked record
  // reads as empty instead of as the next record's move.
  char record[11] = "";
  size_t got = std::fread(record, 1, 10, history_file);
  record[got] = '\0';
  if (std::sscanf(record, "%15s", word) != 1) word[0] = '\0';
  CopyText(buffer, size, word);
}

void ReplayGameHistory() {
  SearchBlock* root = shared->block[0];
  game.wtm = 1;
  SetInitialPosition(&root->ply_state[0]);
  // Covers at most 500 half-moves, 250 for each side, and stops at the first word that gives no
  // move. A pass applies no move but still flips the side, which keeps even records matched with
  // White.
  for (int k = 0; k < 500; k++) {
    char word[16];
    ReadHistoryRecord(k, word, sizeof word);
    if (std::strcmp(word, "pass") != 0) {
      Move move = ParseMoveText(root, word, 0, game.wtm, 1, 0);
      if (move == 0) break;
      ApplyGameMove(root, move, game.wtm);
    }
    game.wtm = !game.wtm;
  }
}

// A pass directly after a pass takes the earlier one back instead of adding another. Here k is the
// record of the half-move just made: with White to move at move 5 it is 10 - 2 - 1 = 7, Black's
// move 4. If that record holds "pass", the number drops to 4 and Black is to move again, so
// Black's next recorded move overwrites it. At White's move 1, k is -1 and there is nothing to
// take back.
void EnterPassMove() {
  int k = 2 * shared->move_number - 2 - game.wtm;
  char word[16] = "";
  if (k >= 0) ReadHistoryRecord(k, word, sizeof word);
  if (k >= 0 && std::strcmp(word, "pass") == 0) {
    if (game.wtm) shared->move_number--;
  } else {
    if (history_file) {
      std::fseek(history_file, 10L * (k + 1), SEEK_SET);
      std::fprintf(history_file, "%9s\n", "pass");
      std::fflush(history_file);
    }
    if (!game.wtm) shared->move_number++;
  }
  game.wtm = !game.wtm;
}

void CloseEngineFiles() {
  CloseFile(&book_file);
  CloseFile(&books_file);
  CloseFile(&computer_book_file);
  // This pointer only shares one of the book streams closed above, so it is cleared and not closed
  // a second time.
  start_book_file = nullptr;
  CloseFile(&book_learn_file);
  CloseFile(&position_file);
  CloseFile(&position_learn_file);
  CloseFile(&history_file);
  CloseFile(&log_file);
}

void BuildTablesAndStartPosition() {
  SearchBlock* root = shared->block[0];
  ResetGameDefaults();
  InitializeZeroMasks();
  ClearThreadLocks();
  BuildSquareMasks();
  GenerateHashKeys();
  BuildAttackTables();
  BuildRegionMasks();
  BuildPawnRaceMasks();
  SetInitialPosition(&root->ply_state[0]);
  ClearHistoryTables();
  // Plies 1 and 2 both start at the head of the move list, which makes the list of ply 1 empty.
  root->last[1] = root->move_list;
  root->last[2] = root->move_list;
}

void InitializeEngine() {
  BuildTablesAndStartPosition();
  // Files are always binary here: nothing to switch.
  OpenBookAndLearningFiles();
  OpenGameFiles(FindFreeLogNumber());
  AllocateHashTable(65536);
  AllocatePawnHashTable(32768);
  AllocateSplitBlocks(0);
  shared->threads_ready += 1;
  // The clearing has to follow the allocations above, since it works on the tables they provide.
  ClearHashTables();
  MirrorPieceSquareTables();
}

// A call with save set only records the current settings and returns. It has to happen before the
// first real reset, which would otherwise restore zeros.
void ResetForNewGame(int save) {
  modes.new_game_pending = 0;
  if (save) {
    opponent_defaults = {book_width,   modes.kibitz_level, modes.server_channel, resign_score,
                         resign_count, draw_count,         modes.learning,       accept_draws};
    return;
  }
  SearchBlock* root = shared->block[0];
  int cpus = shared->max_threads > 1 ? shared->max_threads.load() : 1;
  // Learning from the finished game must come before the resets below, which wipe both
  // previous_value and moves_out_of_book. The score is negated when the engine played Black.
  if ((modes.learning & 1) && shared->moves_out_of_book)
    LearnBook(root, shared->engine_wtm ? game.previous_value : -game.previous_value, 0, 0, 1);
  if (modes.ics_mode) {
    std::printf("*whisper Hello from Ostrak v%s !\n", version_text);
    std::fflush(stdout);
  }
  if (modes.xboard_mode) {
    std::printf("tellicsnoalias set 1 Ostrak v%s (%d cpus)\n", version_text, cpus);
    std::fflush(stdout);
  }
  modes.game_over = 0;
  shared->moves_out_of_book = 0;
  game.ponder_move = 0;
  game.previous_value = 0;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  game.last_pv.path[1] = 0;
  game.start_fen[0] = '\0';
  SetInitialPosition(&root->ply_state[0]);
  ClearHashTables();
  modes.force_mode = 0;
  shared->trojan_check = 0;
  shared->computer_opponent = 0;
  if (!books_retired) start_book_file = books_file;
  // A special player's own book served the last game only.
  RestoreNormalBookFile();
  shared->draw_value[0] = shared->draw_value[1] = 0;
  game.wtm = 1;
  shared->move_number = 1;
  shared->engine_clock = shared->primary_time;
  shared->opponent_clock = shared->primary_time;
  shared->moves_to_control = shared->primary_moves;
  // The log and history files are replaced only if the last game had moves; otherwise the new game
  // goes on using the open pair and no number is spent.
  if (modes.game_moves_made) {
    CloseFile(&log_file);
    CloseFile(&history_file);
    OpenGameFiles(FindFreeLogNumber());
  }
  modes.game_moves_made = 0;
  book_width = opponent_defaults.book_width;
  modes.kibitz_level = opponent_defaults.kibitz_level;
  modes.server_channel = opponent_defaults.server_channel;
  resign_score = opponent_defaults.resign_score;
  resign_count = opponent_defaults.resign_count;
  draw_count = opponent_defaults.draw_count;
  modes.learning = opponent_defaults.learning;
  accept_draws = opponent_defaults.accept_draws;
  game.resign_counter = 0;
  game.draw_counter = 0;
  usage_percent = 0;
  game.predicted = 0;
  shared->report_depth = 0;
  root->nodes_searched = 0;
  root->egtb_hits = 0;
  shared->report_text[0] = '\0';
}
