// Command input. Every byte read from the input stream goes into the pending
// buffer of that stream through read(2) on its descriptor, so nothing is ever
// held in a stdio buffer where the poll cannot see it; lines are cut from the
// front of the buffer.
#include "driver/input.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/protocol.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/search.h"

char pending_input[kPendingInputSize];
char input_line[kInputLineSize];
FILE* input_stream = stdin;
int input_stream_source = kFromStandardInput;
int search_input_status;
int standard_input_ended;

namespace {

// What was read from one stream and not yet taken as lines. Standard input
// and the file being read (rc file or "input" file) keep theirs apart, so
// that lines typed before an "input" wait until the file is done.
struct PendingText {
  char* text;
  int length;
  // Characters of the unfinished line at the end of the text; a line is
  // kept up to 511 characters and the rest of it up to its line feed dropped.
  int partial;
};

char file_pending_input[kPendingInputSize];
PendingText standard_pending = {pending_input, 0, 0};
PendingText file_pending = {file_pending_input, 0, 0};

PendingText& Pending() {
  return input_stream == stdin ? standard_pending : file_pending;
}

void Empty(PendingText& pending) {
  pending.length = 0;
  pending.partial = 0;
  pending.text[0] = '\0';
}

int InputDescriptor() {
  return input_stream == nullptr ? 0 : fileno(input_stream);
}

bool OutputFailed() {
  return std::ferror(stdout) != 0;
}

void AppendInput(const char* bytes, int count) {
  PendingText& pending = Pending();
  for (int i = 0; i < count; i++) {
    char c = bytes[i];
    if (pending.length >= kPendingInputSize - 1) break;
    if (c == '\n') {
      pending.partial = 0;
    } else {
      if (pending.partial >= kInputLineSize - 1) continue;
      if (c == '\0') c = ' ';
      pending.partial++;
    }
    pending.text[pending.length++] = c;
  }
  pending.text[pending.length] = '\0';
}

bool LineWaiting() {
  const PendingText& pending = Pending();
  return std::memchr(pending.text, '\n', pending.length) != nullptr;
}

// Moves the first line of the current stream's pending text into destination.
void CutLine(char* destination) {
  PendingText& pending = Pending();
  char* end = static_cast<char*>(std::memchr(pending.text, '\n', pending.length));
  int length = static_cast<int>(end - pending.text);
  int kept = length < kInputLineSize - 1 ? length : kInputLineSize - 1;
  std::memcpy(destination, pending.text, kept);
  destination[kept] = '\0';
  char* cr = static_cast<char*>(std::memchr(destination, '\r', kept));
  if (cr) *cr = ' ';
  int rest = pending.length - length - 1;
  std::memmove(pending.text, end + 1, rest);
  pending.length = rest;
  pending.text[pending.length] = '\0';
}

void FlushLog() {
  if (log_file) std::fflush(log_file);
}

}  // namespace

void SetInputStream(FILE* stream, int source) {
  if (stream == nullptr) stream = stdin;
  // A file that is done or replaced takes what was read of it along.
  if (stream != input_stream) Empty(file_pending);
  if (stream == stdin) {
    input_stream = stdin;
    input_stream_source = kFromStandardInput;
  } else {
    input_stream = stream;
    input_stream_source = source;
  }
}

void SetInputLine(const char* text) {
  CopyText(input_line, kInputLineSize, text);
}

int FillInputBuffer() {
  char chunk[kInputReadSize];
  PendingText& pending = Pending();
  int space = kPendingInputSize - 1 - pending.length;
  if (space <= 0) return 1;
  int wanted = space < kInputReadSize ? space : kInputReadSize;
  ssize_t count;
  do {
    count = read(InputDescriptor(), chunk, wanted);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    PrintMasked(kAlwaysShown, "ERROR!  input I/O stream is unreadable, exiting.\n");
    StopSearchAndExit(1);
  }
  if (count > 0) {
    AppendInput(chunk, static_cast<int>(count));
    return 1;
  }
  // The end of the stream. An unfinished last line is still a line.
  if (pending.partial > 0) {
    AppendInput("\n", 1);
    return 1;
  }
  if (input_stream != stdin) {
    std::fclose(input_stream);
    SetInputStream(stdin, kFromStandardInput);
  } else {
    standard_input_ended = 1;
  }
  return 0;
}

int TakeInputLine(int wait, char* destination) {
  destination[0] = '\0';
  if (LineWaiting()) {
    CutLine(destination);
    return 1;
  }
  if (wait) {
    while (!LineWaiting()) {
      if (FillInputBuffer() == 0) return -1;
    }
  } else {
    // A file never makes a read wait; standard input is polled first.
    if (input_stream == stdin &&
        (!IsInputPending() || standard_input_ended || !PlatformInputReady(0)))
      return 0;
    FillInputBuffer();
    if (!LineWaiting()) return 0;
  }
  CutLine(destination);
  return 1;
}

void ClearInputBuffer() {
  Empty(Pending());
}

namespace {

int StandardInputIsTerminal() {
  static const int terminal = PlatformIsTerminal(0);
  return terminal;
}

}  // namespace

int InputCanBePolled() {
  return (modes.xboard_mode || modes.ics_mode || StandardInputIsTerminal()) && !modes.batch_mode;
}

int IsInputPending() {
  // A closed interface: the handler stops the search so the loop can end.
  if (OutputFailed()) return 1;
  if (!InputCanBePolled()) return 0;
  // A file is always ready: its next read returns lines or its end at once.
  if (input_stream != stdin) return 1;
  if (LineWaiting()) return 1;
  // After the end only a search without an end of its own is told, so
  // that it stops.
  if (standard_input_ended) return shared->pondering || modes.analyze_mode;
  return PlatformInputReady(0);
}

void HandleInputWhileSearching(int ply) {
  if (shared->puzzling) {
    shared->abort_search = 1;
    FlushLog();
    return;
  }
  SearchBlock* root = shared->block[0];
  for (;;) {
    input_line[0] = '\0';
    if (OutputFailed()) {
      shared->abort_search = 1;
      search_input_status = 2;
      break;
    }
    if (!LineWaiting()) {
      if (!IsInputPending()) break;
      const bool from_file = input_stream != stdin;
      if ((!from_file && standard_input_ended) || FillInputBuffer() == 0) {
        // Nothing more will come: a search without an end of its own stops
        // so that the main loop meets the end of input. At the end of a
        // file standard input is read again from the next poll on.
        if (!from_file && standard_input_ended && (shared->pondering || modes.analyze_mode)) {
          shared->abort_search = 1;
          search_input_status = 2;
        }
        break;
      }
      if (!LineWaiting()) break;
    }
    CutLine(input_line);

    int words = SplitIntoArguments(input_line, args, " \t;");
    if (words == 0) {
      PrintMasked(kGeneralClass, "ok.\n");
      break;
    }
    if (std::strcmp(args[0], ".") != 0) {
      if (game.wtm)
        PrintMasked(kGeneralClass, "White(%d): %s\n", shared->move_number, input_line);
      else
        PrintMasked(kGeneralClass, "Black(%d): %s\n", shared->move_number - 1, input_line);
    }
    if (std::strcmp(args[0], ".") == 0) {
      shared->search_clock_now = GetTimeCentiseconds();
      int elapsed = shared->search_clock_now - shared->search_clock_start;
      // The helpers of a root split point add their nodes into the root
      // block under its lock.
      Lock(root->block_lock);
      const uint64_t nodes = root->nodes_searched;
      Unlock(root->block_lock);
      if (modes.xboard_mode) {
        int left = 0;
        for (int i = 0; i < shared->root_move_count; i++)
          if (!(LoadRootStatus(shared->root_moves[i]) & kRootPicked)) left++;
        std::printf("stat01: %d %" PRIu64 " %d %d %d\n", elapsed, nodes, shared->iteration_depth,
                    left, shared->root_move_count);
        std::fflush(stdout);
        break;
      }
      std::printf("time:%s ", FormatClockPadded(elapsed));
      std::printf("nodes:%" PRIu64 "\n", nodes);
      std::fflush(stdout);
      ShowSearchProgress(root, 1, 0, ply);
      continue;
    }
    if (std::strcmp(args[0], "mn") == 0 && words == 2) {
      SetMoveNumberFromText(args[1]);
      continue;
    }
    if (std::strcmp(args[0], "?") == 0) {
      // Move now; while pondering there is nothing to play yet.
      if (shared->thinking) {
        shared->time_abort = 1;
        shared->abort_search = 1;
      }
      continue;
    }

    // Commands typed while Black is to move belong to the move number of
    // White's last move.
    int lowered = !modes.analyze_mode && !game.wtm;
    if (lowered) shared->move_number--;
    int result = ExecuteCommandFrom(root, input_stream_source);
    if (lowered) shared->move_number++;
    if (result == kCommandDone || result == kThinkNow) {
      if (modes.analyze_mode && result == kThinkNow) {
        shared->abort_search = 1;
        search_input_status = 2;
        break;
      }
      continue;
    }
    if (result == kCommandBusy || result == kCommandAbort) {
      if (shared->thinking && result == kCommandBusy) {
        PrintMasked(kGeneralClass, "command not legal now.\n");
        continue;
      }
      shared->abort_search = 1;
      search_input_status = 2;
      break;
    }
    // Not a command.
    if (modes.analyze_mode) {
      shared->abort_search = 1;
      search_input_status = 2;
      break;
    }
    if (!shared->pondering) {
      PrintMasked(kAlwaysShown, "unrecognized/illegal command: %s\n", args[0]);
      continue;
    }
    SplitIntoArguments(input_line, args, " \t;");
    Move move = ParseMoveText(root, args[0], 0, game.wtm, 1, 1);
    if (move == 0) {
      if (std::strcmp(args[0], "SP") == 0) {
        shared->abort_search = 1;
        break;
      }
      PrintMasked(kAlwaysShown, "Illegal move: %s\n", args[0]);
      continue;
    }
    if (move == game.ponder_move) {
      game.predicted++;
      search_input_status = 1;
      shared->pondering = 0;
      shared->thinking = 1;
      shared->move_entered_time = GetTimeCentiseconds();
      shared->search_start_time = shared->move_entered_time;
      PrintMasked(kGeneralClass, "predicted move made.\n");
      continue;
    }
    search_input_status = 2;
    shared->abort_search = 1;
    break;
  }
  FlushLog();
}
