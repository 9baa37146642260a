// Search reports: the variation line, the chess-server and xboard lines, the
// fail-high and fail-low lines and the per-ply progress display.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/search.h"

namespace {

// A text being built in a fixed buffer. A piece that does not fit whole is
// refused, and once one is refused nothing more is added, so the text always
// ends at a piece boundary and never overruns.
struct BoundedText {
  char* data;
  size_t capacity;  // bytes available, the terminating zero included
  // Excludes the terminating zero, so data[length] is that zero and the next piece is written over
  // it.
  size_t length;
  bool full;
};

// The capacity passed may be smaller than the real buffer, which is how ShowVariation holds back
// room for its tail. It must be at least 1, because the zero is written at once.
void InitText(BoundedText& text, char* buffer, size_t capacity) {
  text.data = buffer;
  text.capacity = capacity;
  text.length = 0;
  text.full = false;
  buffer[0] = 0;
}

__attribute__((format(printf, 2, 3))) bool AppendText(BoundedText& text, const char* format, ...) {
  if (text.full) return false;
  // The piece is formatted here first, so a refused one leaves the text untouched. A single piece
  // can hold at most 255 characters.
  char piece[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  // The 1 is the terminating zero: with capacity 64 and length 60, three characters fit exactly
  // and a fourth makes the piece refused.
  if (n < 0 || static_cast<size_t>(n) >= sizeof piece ||
      text.length + static_cast<size_t>(n) + 1 > text.capacity) {
    text.full = true;
    return false;
  }
  std::memcpy(text.data + text.length, piece, static_cast<size_t>(n) + 1);
  text.length += static_cast<size_t>(n);
  return true;
}

// Room kept in the variation text for " <HT>" or " <EGTB>" and " (s=%d)".
constexpr size_t kVariationTailRoom = 24;

bool ShowMoveNumbers() {
  return (shared->display_mask & kMoveNumbersBit) != 0;
}

// Adds one move of a variation to the text: White's move number first when
// the line continues past Black's move, then the move; makes the move.
void AddVariationMove(SearchBlock* block, BoundedText& text, int ply, int& side, int& number,
                      Move move) {
  // At ply 1 nothing is written here, because ShowVariation has already put the opening number,
  // and the dots for Black, into the text.
  if (ply > 1 && side == 1 && ShowMoveNumbers()) AppendText(text, " %d.", number);
  // The move must be formatted before it is made, while the block still holds the position it is
  // played from.
  AppendText(text, " %s", FormatMoveText(block, move, ply, side));
  // The move stays made, so that the next one is checked and formatted in the right position;
  // ShowVariation takes them all back at the end.
  ApplyMove(block, ply, move, side);
  side = !side;
  if (side == 1) number++;
}

// Prints the variation text from `rest` on in pieces of at least 35
// characters, each cut at a blank; later pieces are indented by 36 blanks.
void PrintWrapped(int message_class, const char* rest) {
  bool first = true;
  while (true) {
    size_t length = std::strlen(rest);
    size_t cut = length;
    // More than 34 characters left guarantees that rest + 34 lies inside the string. If no blank
    // follows, cut stays at the full length and the loop ends with this piece.
    if (length > 34) {
      const char* blank = std::strchr(rest + 34, ' ');
      if (blank) cut = static_cast<size_t>(blank - rest);
    }
    if (!first) PrintMasked(message_class, "%36s", "");
    PrintMasked(message_class, "%.*s\n", static_cast<int>(cut), rest);
    first = false;
    if (cut >= length) break;
    // Steps over the blank as well: a cut at 40 prints characters 0 to 39 and goes on from 41.
    rest += cut + 1;
  }
}

// The sign is from White's view, so a fail high for Black shows a minus. The later stages are
// tested first, so an entry that carries several stage bits shows the furthest one.
const char* FailHighSign(int wtm) {
  const uint8_t status = LoadRootStatus(shared->root_moves[0]);
  if (status & kRootFailHigh3) return wtm ? "+M" : "-M";
  if (status & kRootFailHigh2) return wtm ? "+3" : "-3";
  return wtm ? "+1" : "-1";
}

}  // namespace

// The block must stand at the root position, with no root move made, and is returned to it.
// Besides printing, the call stores the line in report_text and may lengthen the caller's pv with
// table moves.
void ShowVariation(SearchBlock* block, int kind, int wtm, int time, int value,
                   PrincipalVariation* pv) {
  SharedState* s = shared;
  // Once this is 1 it stays 1 here, even for a block whose own node count is still below the noise
  // level.
  s->noise_passed =
      (s->noise_passed == 1 || block->nodes_searched > static_cast<uint64_t>(s->noise_level)) ? 1
                                                                                              : 0;
  int alternatives = 0;
  for (int i = 0; i < s->root_move_count; i++) {
    const uint8_t status = LoadRootStatus(s->root_moves[i]);
    if ((status & kRootAlternative) && !(status & kRootPicked)) alternatives++;
  }
  const int message_class = kind == 5 ? 4 : 2;

  char buffer[sizeof s->report_text];
  BoundedText text;
  InitText(text, buffer, sizeof buffer - kVariationTailRoom);
  int number = s->move_number;
  int side = wtm;
  if (ShowMoveNumbers()) {
    AppendText(text, " %d.", number);
    if (!wtm) AppendText(text, " ...");
  }
  int made = 0;
  int last = pv->pathl > kMaxPly ? kMaxPly : pv->pathl;
  // Only legal moves are made: a line that does not fit the position ends
  // at its first move that is not legal there.
  for (int i = 1; i <= last; i++) {
    if (!IsMoveLegal(block, i, side, pv->path[i])) break;
    AddVariationMove(block, text, i, side, number, pv->path[i]);
    made = i;
  }

  if (pv->path_end == 1) {
    // Extend the line with the moves the table remembers, as long as they
    // are legal and do not repeat a move of the line. A line cut short at an
    // illegal move is not extended: its own moves must stay as they are.
    const int first_extension = made == last ? made + 1 : kMaxPly + 1;
    for (int i = first_extension; i <= kMaxPly; i++) {
      int alpha = -kInfinity, mate_threat = 0;
      // Only the move left in hash_move is used; the window and depth are fillers, and the probe's
      // verdict is ignored. Each accepted move is made before the next probe, which therefore
      // looks up the following position.
      ProbeHashTable(block, i, 0, side, &alpha, kInfinity, &mate_threat);
      const Move move = block->hash_move[i];
      if (!move || !IsMoveLegal(block, i, side, move) || move == pv->path[1]) break;
      bool repeated = false;
      for (int k = 2; k < i; k++)
        if (pv->path[k] == move) repeated = true;
      if (repeated) break;
      // Written into the caller's line, so the copies PromoteBestRootMove makes afterwards include
      // the extension.
      pv->path[i] = move;
      pv->pathl = static_cast<uint8_t>(i);
      AddVariationMove(block, text, i, side, number, move);
      made = i;
    }
    // Opens the reserved tail room and lifts the refusal, so the marker still appears when the
    // moves themselves filled the buffer.
    text.capacity = sizeof buffer;
    text.full = false;
    AppendText(text, " <HT>");
  } else if (pv->path_end == 2) {
    text.capacity = sizeof buffer;
    text.full = false;
    AppendText(text, " <EGTB>");
  }
  // Copied before the count of alternatives is added, so that suffix reaches the printed line but
  // not the posted report.
  std::snprintf(s->report_text, sizeof s->report_text, "%s", buffer);

  if (alternatives > 1 && s->max_threads > 1) {
    text.capacity = sizeof buffer;
    text.full = false;
    AppendText(text, " (s=%d)", alternatives);
  }

  if (s->noise_passed == 1) {
    // The line is printed in several calls; the lock, which PickRootMove also takes for its
    // progress line, keeps the two from mixing.
    Lock(s->output_lock);
    PrintMasked(message_class, "               ");
    const char* clock = FormatClockPadded(time);
    const char* score = FormatScorePadded(value, wtm);
    if (kind == 6)
      PrintMasked(message_class, "%2i   %s%s   ", s->iteration_depth, clock, score);
    else
      PrintMasked(message_class, "%2i-> %s%s   ", s->iteration_depth, clock, score);
    // Each piece starts with a blank, so the first one is dropped here. An empty text is passed as
    // it is, since buffer + 1 would lie beyond its zero.
    PrintWrapped(message_class, buffer[0] ? buffer + 1 : buffer);
    PostSearchReport(kind, wtm, s->iteration_depth, s->search_clock_now - s->search_clock_start,
                     value, block->nodes_searched, block->egtb_hits, s->report_text);
    Unlock(s->output_lock);
  }

  // Takes the moves back in reverse. After the loops side is the side to move next, so it is
  // flipped first: with White at the root and three moves made, side is 0 and becomes 1 for
  // White's move at ply 3.
  for (int i = made; i >= 1; i--) {
    side = !side;
    RetractMove(block, i, pv->path[i], side);
  }
}

void PostSearchReport(int kind, int wtm, int depth, int time, int value, uint64_t nodes, int hits,
                      const char* text) {
  // Time is in hundredths of a second: 50000 nodes in 200 give 25000 per second. A time of zero
  // would divide by zero, so the plain node count stands in.
  const uint64_t nps =
      time ? nodes * 100 / static_cast<uint64_t>(static_cast<unsigned>(time)) : nodes;
  if (shared->puzzling) return;

  char prefix[64];
  if (modes.server_channel) {
    if (modes.server_channel_title[0])
      std::snprintf(prefix, sizeof prefix, "tell %d (%.31s) ", modes.server_channel,
                    modes.server_channel_title);
    else
      std::snprintf(prefix, sizeof prefix, "tell %d", modes.server_channel);
  } else {
    std::snprintf(prefix, sizeof prefix, "%s", (modes.kibitz_level & 16) ? "whisper" : "kibitz");
  }
  // The low four bits are the verbosity and bit 16 picks whispering: 19 means whisper at level 3.
  const int level = modes.kibitz_level & 15;
  const char* star = modes.ics_mode ? "*" : "";

  switch (kind) {
    case 1:
      // For this kind value is a distance to mate in moves, not a score; its sign tells who mates,
      // and zero prints nothing.
      if (level >= 2 && value > 0)
        std::printf("%s%s mate in %d moves.\n\n", star, prefix, value);
      else if (level >= 2 && value < 0)
        std::printf("%s%s mated in %d moves.\n\n", star, prefix, -value);
      break;
    case 2:
      if (level >= 2) {
        char score[32], speed[32];
        std::snprintf(score, sizeof score, "%s", FormatScoreCompact(value, wtm));
        std::snprintf(speed, sizeof speed, "%s", FormatCountCompact(nps));
        std::printf("%s%s ply=%d; eval=%s; nps=%s; time=%s; egtb=%d\n", star, prefix, depth, score,
                    speed, FormatClockCompact(time), hits);
        if (level >= 3) std::printf("%s%s %s\n", star, prefix, text);
      }
      break;
    case 4:
      if (level >= 4) std::printf("%s%s %s\n", star, prefix, text);
      break;
    case 5:
      if (level >= 5 && nodes > 5000) {
        std::printf("%s%s d%d-> %s/s", star, prefix, depth, FormatCountCompact(nps));
        std::printf(" %s", FormatClockCompact(time));
        std::printf(" %s %s ", FormatScoreCompact(value, wtm), text);
        if (hits) std::printf("egtb=%d", hits);
        std::printf("\n");
      }
      break;
    case 6:
      if (level >= 6 && nodes > 5000) {
        std::printf("%s%s d%d+ %s/s", star, prefix, depth, FormatCountCompact(nps));
        std::printf(" %s", FormatClockCompact(time));
        if (wtm)
          std::printf(" >(%s) %s <re-searching>\n", FormatScoreCompact(value, wtm), text);
        else
          std::printf(" <(%s) %s <re-searching>\n", FormatScoreCompact(value, wtm), text);
      }
      break;
  }

  // Done only after the switch, because the cases above hand the unflipped value to the formatters
  // together with wtm.
  if (!wtm) value = -value;  // the thinking line shows White's view
  if (modes.post && kind > 1) {
    const char* shown = text;
    // Drops the first ten characters of a book text; the length test keeps the pointer from
    // passing the end of a shorter one.
    if (std::strstr(text, "book")) shown = std::strlen(text) > 10 ? text + 10 : "";
    std::printf("\t%2d  %5d %7d %6" PRIu64 " %s\n", depth, value, time, nodes, shown);
  }
  std::fflush(stdout);
}

// Uses the clock reading the caller left in search_clock_now, and takes the move from pv[1], where
// PromoteBestRootMove has put the move that failed high.
void ShowFailHigh(SearchBlock* block, int wtm) {
  SharedState* s = shared;
  const int elapsed = s->search_clock_now - s->search_clock_start;
  PrintMasked(kChangesClass, "               %2i   %s     %2s   ", s->iteration_depth,
              FormatClockPadded(elapsed), FailHighSign(wtm));
  char buffer[64];
  BoundedText text;
  InitText(text, buffer, sizeof buffer);
  if (ShowMoveNumbers()) {
    PrintMasked(kChangesClass, "%d. ", s->move_number);
    AppendText(text, " %d.", s->move_number);
    if (!wtm) {
      PrintMasked(kChangesClass, "... ");
      AppendText(text, " ...");
    }
  }
  const char* move = FormatMoveText(block, block->pv[1].path[1], 1, wtm);
  PrintMasked(kChangesClass, "%s!!\n", move);
  AppendText(text, " %s!!", move);
  std::snprintf(s->report_text, sizeof s->report_text, "%s", buffer);
  PostSearchReport(6, wtm, s->iteration_depth, elapsed, s->root_value, block->nodes_searched,
                   block->egtb_hits, s->report_text);
}

// Unlike ShowFailHigh this reads the clock itself, names the front move of the root list and posts
// no report. The signs are again White's view, so Black's fail low shows a plus.
void ShowFailLow(SearchBlock* block, int wtm) {
  SharedState* s = shared;
  s->search_clock_now = GetTimeCentiseconds();
  PrintMasked(kVariationClass, "               %2i   %s     %2s   ", s->iteration_depth,
              FormatClockPadded(s->search_clock_now - s->search_clock_start), wtm ? "-1" : "+1");
  if (ShowMoveNumbers()) {
    PrintMasked(kVariationClass, "%d. ", s->move_number);
    if (!wtm) PrintMasked(kVariationClass, "... ");
  }
  PrintMasked(kVariationClass, "%s\n", FormatMoveText(block, s->root_moves[0].move, 1, wtm));
}

// Called with first 1 it prints the whole path down to the split ply, then one line for each child
// block. Children get a first of at least 2, so the recursion goes one level deep.
void ShowSearchProgress(SearchBlock* block, int first, int indent, int last) {
  SharedState* s = shared;
  char buffer[2048];
  BoundedText text;
  InitText(text, buffer, sizeof buffer);
  if (first == 1) {
    int left = 0;
    for (int i = 0; i < s->root_move_count; i++)
      if (!(LoadRootStatus(s->root_moves[i]) & kRootPicked)) left++;
    AppendText(text, "%d:%d/%d  ", 1, left, s->root_move_count);
  } else {
    // The tag that follows takes 6 characters for thread numbers below 100, so the counts start at
    // column indent. The cap of 200 keeps the padding within AppendText's piece limit.
    if (indent > 6) AppendText(text, "%*s", indent - 6 > 200 ? 200 : indent - 6, "");
    AppendText(text, "[p%2d] ", block->thread_id);
  }
  if (last > kMaxPly) last = kMaxPly;
  for (int p = first > 2 ? first : 2; p <= last; p++) {
    int remaining = 0, total = 0;
    const Move* begin = block->last[p];
    const Move* end = block->last[p + 1];
    // A range that is null, reversed or longer than a move list is not walked and shows as 0/0. In
    // a good one, entries set to zero count in the total but not as remaining.
    if (begin && end && end >= begin && end - begin <= kMoveListSize) {
      total = static_cast<int>(end - begin);
      for (const Move* m = begin; m < end; m++)
        if (*m) remaining++;
    }
    AppendText(text, "%d:%d/%d  ", p, remaining, total);
    if (p % 8 == 0) AppendText(text, "\n");
    if (block->nprocs > 1 && p == block->split_ply) {
      // The children's lines are indented to this length, so that they start below the point where
      // the tree was split.
      indent = static_cast<int>(text.length);
      break;
    }
    if (first > 1) {
      indent = 0;
      break;
    }
  }
  std::printf("%s\n", buffer);
  if (first == 1 && block->nprocs != 0 && s->max_threads > 0) {
    for (int t = 0; t < s->max_threads && t < kMaxThreads; t++)
      if (block->children[t])
        ShowSearchProgress(block->children[t], block->split_ply + 1, indent, last);
  }
}
