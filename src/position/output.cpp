// Masked output with its copy to the log, and the small text formatters that
// every report uses. Each formatter returns a buffer of its own, one per
// thread, that its next call on the same thread overwrites.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/records.h"
#include "core/scores.h"
#include "platform/platform.h"
#include "position/position.h"

// Sends printf-style text to standard output and to an optional log, each under its own condition,
// and turns scores, counts, times, boards and moves into readable text. The score, count and clock
// formatters only build text and leave the printing to their caller. PrintMasked takes the display
// mask and the clock state from the shared record once that exists. The board diagram writes to
// the stream it is given and the bitboard pair to stdout, so neither passes through PrintMasked.
FILE* log_file;
int colour_output = 1;

// The mask decides only what reaches the screen: a message hidden there is still written to an
// open log, unless the hurried rule drops it.
void PrintMasked(int message_class, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // Before the shared record exists everything is shown and logged.
  int mask = shared ? shared->display_mask : kAlwaysShown;
  if (message_class & mask) {
    va_list screen;
    // The first vfprintf uses up the list it is given, so the screen gets a copy and the log can
    // still read the original.
    va_copy(screen, arguments);
    std::vfprintf(stdout, format, screen);
    va_end(screen);
  }
  // Runs even when the message was masked out, which also pushes out text that other functions
  // left in the stdout buffer.
  std::fflush(stdout);
  // Short searches on a nearly spent clock keep only the important messages.
  bool hurried = shared && shared->time_limit < 100 && shared->engine_clock <= 6000;
  // The class must equal kAlwaysShown here; sharing some bits with it is not enough to be logged
  // while hurried.
  if (log_file != nullptr && !(hurried && message_class != kAlwaysShown)) {
    std::vfprintf(log_file, format, arguments);
    std::fflush(log_file);
  }
  va_end(arguments);
}

// The score is from the side to move's view and the text from White's, so 135 with Black to move
// gives "  -1.35". Two results of this function cannot be used in one print call, as both would
// point to the same buffer.
const char* FormatScorePadded(int score, int wtm) {
  thread_local char text[32];
  int white_view = wtm ? score : -score;
  int size = std::abs(score);
  // Halves the distance to kMateScore, counted in plies, into moves: a size of kMateScore - 6
  // gives 3, printed as "Mat03". The value is used only in the last two branches, after ordinary
  // and infinite scores are ruled out.
  int moves = (kMateScore - size) / 2;
  if (size < kMateBound) {
    std::snprintf(text, sizeof text, "%7.2f", white_view / 100.0);
  } else if (size > kMateScore) {
    std::snprintf(text, sizeof text, "%s", white_view < 0 ? " -infnty" : " +infnty");
  } else if (score == kMateWithThisMove) {
    std::snprintf(text, sizeof text, "%s", wtm ? "   Mate" : "  -Mate");
  } else if (score == kMatedAtRoot) {
    std::snprintf(text, sizeof text, "%s", wtm ? "  -Mate" : "   Mate");
  } else if (score <= 0) {
    // A mate score against the mover is bad for White only when White moves, so wtm picks the
    // sign.
    std::snprintf(text, sizeof text, wtm ? " -Mat%.2d" : "  Mat%.2d", moves);
  } else {
    std::snprintf(text, sizeof text, wtm ? "  Mat%.2d" : " -Mat%.2d", moves);
  }
  return text;
}

// Takes the same branches as FormatScorePadded, so a change to the mate cases belongs in both;
// only the padding and the explicit plus sign differ.
const char* FormatScoreCompact(int score, int wtm) {
  thread_local char text[32];
  int white_view = wtm ? score : -score;
  int size = std::abs(score);
  int moves = (kMateScore - size) / 2;
  if (size < kMateBound) {
    std::snprintf(text, sizeof text, "%+.2f", white_view / 100.0);
  } else if (size > kMateScore) {
    std::snprintf(text, sizeof text, "%s", white_view < 0 ? "-infnty" : "+infnty");
  } else if (score == kMateWithThisMove) {
    std::snprintf(text, sizeof text, "%s", wtm ? "Mate" : "-Mate");
  } else if (score == kMatedAtRoot) {
    std::snprintf(text, sizeof text, "%s", wtm ? "-Mate" : "Mate");
  } else if (score <= 0) {
    std::snprintf(text, sizeof text, wtm ? "-Mat%.2d" : "Mat%.2d", moves);
  } else {
    std::snprintf(text, sizeof text, wtm ? "Mat%.2d" : "-Mat%.2d", moves);
  }
  return text;
}

// Only exact multiples of mega print as M; the rest are cut down to whole K. With binary set,
// 1048576 gives "   1M" but 1048577 gives "1024K".
const char* FormatCountPadded(uint64_t count, int binary) {
  thread_local char text[32];
  const uint64_t kilo = binary ? 1024 : 1000;
  const uint64_t mega = binary ? 1048576 : 1000000;
  if (count < kilo) {
    std::snprintf(text, sizeof text, "%5" PRIu64, count);
  } else if (count >= mega && count % mega == 0) {
    std::snprintf(text, sizeof text, "%4" PRIu64 "M", count / mega);
  } else {
    std::snprintf(text, sizeof text, "%4" PRIu64 "K", count / kilo);
  }
  return text;
}

// Thousands are cut and millions rounded to one decimal: 999999 gives "999K" and 2340000 gives
// "2.3M".
const char* FormatCountCompact(uint64_t count) {
  thread_local char text[32];
  if (count < 1000) {
    std::snprintf(text, sizeof text, "%" PRIu64, count);
  } else if (count < 1000000) {
    std::snprintf(text, sizeof text, "%" PRIu64 "K", count / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1fM",
                  static_cast<double>(static_cast<float>(count) / 1e6f));
  }
  return text;
}

// Times below one minute, negative ones included, print as seconds with two
// decimals; longer ones as minutes and seconds.
const char* FormatClockPadded(int centiseconds) {
  thread_local char text[32];
  if (centiseconds >= 6000) {
    // Division and remainder run left to right and drop the hundredths: 12345 is 123 seconds, so 2
    // minutes and 3 seconds, "  2:03".
    std::snprintf(text, sizeof text, "%3d:%02d", centiseconds / 6000, centiseconds / 100 % 60);
  } else {
    std::snprintf(text, sizeof text, "%6.2f", centiseconds / 100.0);
  }
  return text;
}

// Switches form at the same 6000 as FormatClockPadded, without the leading blanks: 5999 gives
// "59.99" and 6000 gives "1:00".
const char* FormatClockCompact(int centiseconds) {
  thread_local char text[32];
  if (centiseconds >= 6000) {
    std::snprintf(text, sizeof text, "%d:%02d", centiseconds / 6000, centiseconds / 100 % 60);
  } else {
    std::snprintf(text, sizeof text, "%.2f", centiseconds / 100.0);
  }
  return text;
}

void PrintBoardDiagram(FILE* stream, const Position* position) {
  // Indexed by piece code plus 7, so Black's men come first: code -5 lands on entry 2, "<B>".
  // Codes 4 and -4 name no piece and stay blank.
  static const char* const kCells[15] = {"<Q>", "<R>", "<B>", "   ", "<K>", "<N>", "<P>", "   ",
                                         "-P-", "-N-", "-K-", "   ", "-B-", "-R-", "-Q-"};
  static const char kRule[] = "       +---+---+---+---+---+---+---+---+\n";
  std::fprintf(stream, "\n%s", kRule);
  for (int rank = 7; rank >= 0; rank--) {
    std::fprintf(stream, "   %2d  ", rank + 1);
    for (int file = 0; file < 8; file++) {
      int code = position->board[rank * 8 + file];
      const char* cell = "   ";
      // Rank and file of equal parity make a dark square, as a1 with 0 and 0; empty dark squares
      // get a dot.
      if (code == 0 && (rank & 1) == (file & 1)) {
        cell = " . ";
      } else if (code >= -7 && code <= 7) {
        cell = kCells[code + 7];
      }
      std::fprintf(stream, "|%s", cell);
    }
    std::fprintf(stream, "|\n%s", kRule);
  }
  std::fprintf(stream, "         a   b   c   d   e   f   g   h\n\n");
}

// Square 0 is the highest bit of the word, hence the shift by 63 - square. Rows run from square 56
// down to 0, and each label is the number of the row's first square, not its rank.
void PrintBitboardPair(Bitboard left, Bitboard right) {
  for (int first = 56; first >= 0; first -= 8) {
    std::printf("  %2d ", first);
    for (int square = first; square < first + 8; square++) {
      std::printf("%s", (left >> (63 - square)) & 1 ? "X " : "- ");
    }
    std::printf("     %2d ", first);
    for (int square = first; square < first + 8; square++) {
      std::printf("%s", (right >> (63 - square)) & 1 ? "X " : "- ");
    }
    std::printf("\n");
  }
}

void PrintMoveFields(const char* text, Move move) {
  PrintMasked(kAlwaysShown, "%s  piece=%d, from=%d, to=%d, captured=%d, promote=%d\n", text,
              MovePiece(move), MoveFrom(move), MoveTo(move), MoveCaptured(move),
              MovePromotion(move));
}

// Highlight and normal both test colour_output, so it must keep its value between the two calls or
// the console stays highlighted.
void SetConsoleHighlight() {
  if (colour_output) PlatformConsoleColour(1);
}

void SetConsoleNormal() {
  if (colour_output) PlatformConsoleColour(0);
}
