// Command input: raw reads of the current input stream collect in one pending
// buffer and lines are cut from it; the search polls for waiting lines and
// acts on them while it runs.
#pragma once

#include <cstdio>

#include "search/input_poll.h"

constexpr int kPendingInputSize = 4352;  // bytes read but not yet taken as lines
constexpr int kInputLineSize = 512;      // a line holds at most 511 characters
constexpr int kInputReadSize = 512;      // bytes asked for by one read

// Standard input's text read but not yet taken as lines. The file being read
// (rc file or "input" file) has a buffer of its own.
extern char pending_input[kPendingInputSize];
extern char input_line[kInputLineSize];
// The stream lines are read from: standard input, the rc file or an "input"
// file; its descriptor is read directly, never through the stream's buffer.
extern FILE* input_stream;
// Where the stream's lines come from (kFromStandardInput, kFromRcFile or
// kFromInputFile of driver/commands.h).
extern int input_stream_source;
// What input did to the running search: 0 nothing, 1 the predicted move was
// made, 2 the search was stopped for a line that the main loop must run.
extern int search_input_status;
// Set once standard input has ended.
extern int standard_input_ended;

// Makes stream the input stream (standard input when null). A file stream
// that is replaced is not closed here; what was read of it is dropped, while
// standard input keeps its pending lines for when it is read again.
void SetInputStream(FILE* stream, int source);
// Copies text into input_line, cut to 511 characters.
void SetInputLine(const char* text);

// One read of at most 512 bytes from the input stream into its pending text:
// 1 when bytes came, 0 at the end of the stream (a file stream is closed and
// standard input becomes the stream again).
int FillInputBuffer();
// Takes one line into destination (kInputLineSize bytes): 1 with a line,
// 0 when none is complete (wait 0 only), -1 at the end of the stream (wait
// non-zero only).
int TakeInputLine(int wait, char* destination);
// Empties the pending text of the current input stream.
void ClearInputBuffer();

// 1 when a running search can see input arrive: in xboard or chess-server
// mode, or at a console whose standard input is a terminal, outside batch
// mode. A search that only input could end must not start otherwise.
int InputCanBePolled();
