// Engine, search and output settings and the tablebase commands.
#include "driver/settings.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/learning.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "evaluation/evaluation.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/threads.h"
#include "tablebases/settings.h"
#include "tablebases/tablebases.h"

// Handles the typed commands that show or change output, logging, table sizes, search, thread and
// tablebase settings. The handlers take their words from the shared args and nargs, check them,
// store the result in globals or in the shared block, and report the value now in force. They
// answer kCommandDone even when a value is refused, while beep can answer kNotCommand. The path
// commands and one form of log split input_line again with fewer delimiters, which replaces args.
// The cache, egtb and tbpath commands work on the same cache_memory and cache_size, which must
// change together and be passed on to SizeBlockCache.
int alarm_character = 7;
char personality_path[kDirectoryPathSize] = ".";
// While this is nonzero, CommandExtensions and CommandSelective still store their values but leave
// out the closing report.
int personality_loading;
// The speed is in nodes per second and the sizes are in bytes. CommandAdaptive replaces all five
// together or none of them.
uint64_t adaptive_nps, adaptive_hash_min, adaptive_hash_max;
uint64_t adaptive_pawn_min, adaptive_pawn_max;

namespace {

// In bytes, 1 MiB: the size tried when the cache memory asked for cannot be had.
constexpr size_t kDefaultCacheSize = 1048576;
constexpr int kMaxLogNumber = 99999;
constexpr int kMaxDrawScore = 10000;  // centipawns
constexpr int kMaxSmpGroup = 64;
// The adaptive sizes and speed stay below these, so that the sizing of
// "level" (seconds times speed) stays inside 64 bits.
constexpr int64_t kMaxAdaptiveSize = int64_t(1) << 50;
constexpr double kMaxAdaptiveSpeed = 1e12;

// A size word as a number of bytes; a number past 64 bits reads as the
// largest, which no machine has.
int64_t SizeOf(const char* word) {
  int64_t size = 0;
  // Negative sizes come through unchanged, so a caller must test its own minimum before casting
  // the result to an unsigned type.
  if (!ReadSize(word, INT64_MIN, INT64_MAX, &size)) size = INT64_MAX;
  return size;
}

// Refuses a table size above the machine's memory, naming the most it has;
// 1 when the size can be tried.
int SizeFitsMachine(const char* table, const char* word, int64_t size) {
  const uint64_t most = PlatformAvailableMemory();
  // A limit of 0 lets every size through and leaves the decision to the allocation itself. The
  // cast turns a negative size into a huge one, so callers turn those away first with a message
  // that fits.
  if (most == 0 || static_cast<uint64_t>(size) <= most) return 1;
  // The word is printed as it was typed, because the number may already have been replaced by
  // INT64_MAX in SizeOf.
  std::printf("ERROR.  %s size %s is more than this machine can give: at most %" PRIu64 " bytes.\n",
              table, word, most);
  std::fflush(stdout);
  return 0;
}

// A speed: a decimal number times 1,000 ("K", "k") and 1,000,000 ("M", "m"),
// truncated; false outside 0 to 1e12.
bool ReadSpeed(const char* word, uint64_t* speed) {
  double value = 0.0;
  // Limiting the bare number first keeps the products below small enough for a double. Negative
  // numbers are let in here and refused after the scaling.
  if (!ReadDecimal(word, -kMaxAdaptiveSpeed, kMaxAdaptiveSpeed, &value)) return false;
  if (std::strpbrk(word, "Kk")) value *= 1000.0;
  if (std::strpbrk(word, "Mm")) value *= 1000000.0;
  // The limit is tested again because the suffix can carry a number past it: 2.5M becomes 2500000
  // and passes, while 5000000M becomes 5e12 and is refused. On refusal the caller's speed is left
  // unwritten.
  if (value < 0.0 || value > kMaxAdaptiveSpeed) return false;
  *speed = static_cast<uint64_t>(value);
  return true;
}

// A row's argument that the row limits to a range of its own: a number past
// 64 bits reads as the largest of its sign.
int64_t WideInteger(const char* word) {
  int64_t value = 0;
  // When the read fails, a minus sign anywhere in the word picks the lower end. Callers can then
  // clamp or compare the result as they would an ordinary number.
  if (!ReadInteger(word, INT64_MIN, INT64_MAX, &value))
    value = std::strchr(word, '-') ? INT64_MIN : INT64_MAX;
  return value;
}

}  // namespace

void SpeakText(const char* text) {
  if (!modes.speech) return;
  // The text reaches a shell: only letters, digits, blanks and the signs of
  // move text pass.
  char command[160] = "./ostrak_speak ";
  // The fixed prefix takes 15 of the 160 bytes, so up to 144 characters of text fit in front of
  // the terminator. Longer text is cut there.
  size_t at = std::strlen(command);
  for (const char* c = text; *c != '\0' && at + 1 < sizeof command; c++) {
    // Characters outside the list are dropped, not replaced, so the text closes up around them.
    // The loop has ended before the terminator could reach strchr, which would otherwise find it.
    if (std::isalnum(static_cast<unsigned char>(*c)) || std::strchr(" +#=-", *c))
      command[at++] = *c;
  }
  command[at] = '\0';
  // Text still held in our buffer goes out before the command runs, so it cannot appear after the
  // command's own output.
  std::fflush(stdout);
  int status = std::system(command);
  (void)status;
}

// Output and console rows.

namespace {

// One word of the display command. set tells whether the word turns its bit on (1) or off (0), and
// message is the confirmation.
struct DisplayOption {
  const char* word;
  int bit;
  int set;
  const char* message;
};

// The table is searched from the top and the first match wins, so the order matters wherever one
// typed word could match two rows. A word and its "no" form share the same bit.
const DisplayOption kDisplayOptions[] = {
    {"time", kTimeClass, 1, "display time for moves played in game.\n"},
    {"notime", kTimeClass, 0, "don't display time for moves played in game.\n"},
    {"changes", kChangesClass, 1, "display PV each time it changes.\n"},
    {"nochanges", kChangesClass, 0, "don't display PV each time it changes.\n"},
    {"variation", kVariationClass, 1, "display PV at end of each iteration.\n"},
    {"novariation", kVariationClass, 0, "don't display PV at end of each iteration.\n"},
    {"stats", kStatsClass, 1, "display statistics at end of each search.\n"},
    {"nostats", kStatsClass, 0, "don't.display statistics at end of each search.\n"},
    {"extstats", kExtStatsClass, 1, "display extended statistics at end of each search.\n"},
    {"noextstats", kExtStatsClass, 0, "don't display extended statistics at end of each search.\n"},
    {"movenum", kMoveNumbersBit, 1, "display move numbers in variations.\n"},
    {"nomovenum", kMoveNumbersBit, 0, "don't display move numbers in variations.\n"},
    {"moves", kMovesClass, 1, "display ply-1 moves as they are searched.\n"},
    {"nomoves", kMovesClass, 0, "don't display ply-1 moves as they are searched.\n"},
    {"general", kGeneralClass, 1, "display informational messages.\n"},
    {"nogeneral", kGeneralClass, 0, "don't display informational messages.\n"},
    {"nodes", kNodesClass, 1, "display ply-1 node counts after each iteration.\n"},
    {"nonodes", kNodesClass, 0, "don't display ply-1 node counts after each iteration.\n"},
    {"ply1", kPly1Class, 1, "display ply-1 moves/evaluations.\n"},
    {"noply1", kPly1Class, 0, "don't display ply-1 moves/evaluations.\n"},
};

// Indexed by bit number: entry i describes the display_mask bit 1 << i. The order must follow the
// values of the class bits, or "display *" names the wrong settings.
const char* const kDisplayBitTexts[10] = {
    "display time for moves\n",
    "display variation when it changes.\n",
    "display variation at end of iteration.\n",
    "display basic search stats.\n",
    "display extended search stats.\n",
    "display ply-1 moves as they are searched.\n",
    "display move numbers in variations.\n",
    "display general messages.\n",
    "display ply-1 node counts every iteration.\n",
    "display ply-1 moves and evaluations.\n",
};

// "on" gives 1, "off" 0, anything else -1.
int OnOff(const char* word) {
  // The comparison is exact, so abbreviations and capitals give -1. Callers use -1 to keep the old
  // setting or to print the usage.
  if (std::strcmp(word, "on") == 0) return 1;
  if (std::strcmp(word, "off") == 0) return 0;
  return -1;
}

}  // namespace

int CommandDisplay(SearchBlock* block) {
  // Without an argument the command draws the board and leaves the mask alone.
  if (nargs < 2) {
    PrintBoardDiagram(stdout, &game.saved_position);
    return kCommandDone;
  }
  for (const DisplayOption& option : kDisplayOptions) {
    if (!MatchesCommandWord(option.word, args[1])) continue;
    // Subtracting the bit from kAlwaysShown gives a mask with only that bit missing, provided
    // kAlwaysShown contains it. A new option bit therefore has to lie within kAlwaysShown.
    if (option.set)
      shared->display_mask |= option.bit;
    else
      shared->display_mask &= kAlwaysShown - option.bit;
    PrintMasked(kGeneralClass, "%s", option.message);
    return kCommandDone;
  }
  // Reached only when no option row matched. The star lists the settings that are on, and any
  // other word is passed over silently.
  if (MatchesCommandWord("*", args[1])) {
    for (int i = 0; i < 10; i++)
      if (shared->display_mask & (1 << i)) std::printf("%s", kDisplayBitTexts[i]);
  }
  return kCommandDone;
}

int CommandOutput(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  output long|short\n");
    return kCommandDone;
  }
  if (std::strcmp(args[1], "long") == 0) {
    long_algebraic = 1;
  } else if (std::strcmp(args[1], "short") == 0) {
    long_algebraic = 0;
  } else {
    std::printf("usage:  output long|short\n");
  }
  // This report also follows the usage text after an unknown word, and then shows the format that
  // was kept.
  if (long_algebraic)
    PrintMasked(kGeneralClass, "output moves in long algebraic format\n");
  else
    PrintMasked(kGeneralClass, "output moves in short algebraic format\n");
  return kCommandDone;
}

int CommandAnsi(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  ansi on|off\n");
    return kCommandDone;
  }
  int value = OnOff(args[1]);
  // A word other than on or off leaves the colour setting as it is.
  if (value >= 0) colour_output = value;
  return kCommandDone;
}

int CommandAlarm(SearchBlock* block) {
  int value = OnOff(args[1]);
  // Character 7 is the ASCII bell, and 0 stands for no alarm.
  if (value < 0)
    std::printf("usage:  alarm on|off\n");
  else
    alarm_character = value ? 7 : 0;
  return kCommandDone;
}

int CommandBatch(SearchBlock* block) {
  int value = OnOff(args[1]);
  if (value < 0)
    std::printf("usage:  batch on|off\n");
  else
    modes.batch_mode = value;
  return kCommandDone;
}

int CommandSpeech(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  speech on|off\n");
    return kCommandDone;
  }
  int value = OnOff(args[1]);
  if (value >= 0) modes.speech = value;
  // The state is read back from modes.speech, so an unknown word simply reports the current
  // setting.
  PrintMasked(kAlwaysShown, modes.speech ? "Audio output enabled\n" : "Audio output disabled\n");
  return kCommandDone;
}

int CommandBeep(SearchBlock* block) {
  // In xboard mode the word is accepted and does nothing. Otherwise the caller is told that it is
  // not a command.
  return modes.xboard_mode ? kCommandDone : kNotCommand;
}

int CommandTrace(SearchBlock* block) {
  std::printf("Sorry, but I can't display traces unless compiled with -DTRACE\n");
  if (nargs < 2) {
    std::printf("usage:  trace <depth>\n");
    return kCommandDone;
  }
  int depth = 0;
  if (!IntegerArgument(args[1], "trace depth", 0, kMaxPly, &depth)) return kCommandDone;
  trace_depth = depth;
  std::printf("trace=%d\n", trace_depth);
  return kCommandDone;
}

// "log".

namespace {

// The log number is taken when start-up opens the first log and history
// files; until then "log <number>" chooses it.
bool LogNumberTaken() {
  // Either file being open is enough. After "log off" the history file can still be open, and the
  // number then still counts as taken.
  return log_file != nullptr || history_file != nullptr;
}

// Prints the last `count` lines of the open log file (all when count is at
// least the number of lines) to the named file, or to standard output.
void ShowLogTail(int count, const char* output_name) {
  if (log_file == nullptr || log_file_name[0] == '\0') return;
  // The file is read below through a second handle, which would miss lines still sitting in the
  // buffer of log_file.
  std::fflush(log_file);
  FILE* log = std::fopen(log_file_name, "rb");
  if (log == nullptr) return;
  // A line longer than 127 characters is read as several pieces, and each piece counts as a line.
  // Both passes use the same buffer size, so the count and the skip agree.
  char piece[128];
  long lines = 0;
  while (std::fgets(piece, sizeof piece, log)) lines++;
  // This exit comes before the output file is opened, because opening it with "w" would empty an
  // existing file for nothing.
  if (count <= 0) {
    std::fclose(log);
    return;
  }
  FILE* out = stdout;
  if (output_name[0] != '\0') {
    out = std::fopen(output_name, "w");
    if (out == nullptr) {
      std::printf("unable to open %s for write.\n", output_name);
      std::fclose(log);
      return;
    }
  }
  long skip = count >= lines ? 0 : lines - count;
  std::rewind(log);
  for (long i = 0; std::fgets(piece, sizeof piece, log); i++) {
    if (i < skip) continue;
    // The line end is cut off here and written again below, so a last line without one still ends
    // properly in the output.
    char* end = std::strchr(piece, '\n');
    if (end) *end = '\0';
    // The log is opened in binary mode, so a carriage return from a Windows line end can show up
    // here. It is turned into a blank.
    char* cr = std::strchr(piece, '\r');
    if (cr) *cr = ' ';
    std::fprintf(out, "%s\n", piece);
  }
  if (out != stdout) std::fclose(out);
  std::fclose(log);
}

}  // namespace

int CommandLog(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  log on|off|n [filename]\n");
    return kCommandDone;
  }
  if (std::strcmp(args[1], "on") == 0) {
    // The free number is looked up while the old files are still open. They are closed afterwards,
    // and OpenGameFiles then works with both handles null.
    int n = FindFreeLogNumber();
    // The files of the old number are closed, not left open behind the new.
    if (log_file) std::fclose(log_file);
    if (history_file) std::fclose(history_file);
    log_file = nullptr;
    history_file = nullptr;
    OpenGameFiles(n);
  } else if (std::strcmp(args[1], "off") == 0) {
    // Only the file this log was opened under is removed: the name is the
    // one kept at opening, never one rebuilt from a later path or number.
    if (log_file) {
      // The file is closed before it is removed, since Windows does not normally delete an open
      // file. Clearing the name afterwards keeps ShowLogTail from opening it again.
      std::fclose(log_file);
      log_file = nullptr;
      if (log_file_name[0] != '\0') std::remove(log_file_name);
      log_file_name[0] = '\0';
    }
  } else if (std::isdigit(static_cast<unsigned char>(args[1][0]))) {
    if (!LogNumberTaken()) {
      int n = 0;
      if (!IntegerArgument(args[1], "log number", 0, kMaxLogNumber, &n)) return kCommandDone;
      // Zero is accepted as a number but leaves next_log_number alone.
      if (n > 0) next_log_number = n;
    }
  } else {
    // The output file keeps its directories: the line is split again
    // without "/" as a delimiter.
    nargs = SplitIntoArguments(input_line, args, " \t;=");
    // Clamping before the cast keeps a count beyond 32 bits at the nearest limit, where a bare
    // cast could change its sign.
    ShowLogTail(static_cast<int>(std::clamp<int64_t>(WideInteger(args[1]), INT32_MIN, INT32_MAX)),
                args[2]);
  }
  return kCommandDone;
}

// Table sizes.

int CommandHash(SearchBlock* block) {
  if (nargs >= 2) {
    const int64_t size = SizeOf(args[1]);
    // This test also catches negative sizes, which makes the unsigned cast further down valid.
    if (size < 49152) {
      std::printf("ERROR.  Minimum hash table size is 48K bytes.\n");
      return kCommandDone;
    }
    if (!SizeFitsMachine("hash table", args[1], size)) return kCommandDone;
    // The new table is only tried: on failure the old one stays in use, and the two calls in the
    // other branch are skipped.
    if (!TryAllocateHashTable(HashBucketsForMemory(static_cast<uint64_t>(size)))) {
      std::printf("ERROR.  unable to allocate %" PRId64 " bytes, hash table kept as it was.\n",
                  size);
      std::fflush(stdout);
    } else {
      AgeHashEntries(1);
      PreloadLearnedPositions();
    }
  }
  // The size is worked out from hash_buckets, so it is the memory really in use. That can differ
  // from the size asked for, and it is also what a call without an argument shows.
  PrintMasked(kGeneralClass, "hash table memory = %s bytes.\n",
              FormatCountPadded(hash_buckets * sizeof(TranspositionBucket), 1));
  return kCommandDone;
}

int CommandHashPawn(SearchBlock* block) {
  if (nargs >= 2) {
    const int64_t size = SizeOf(args[1]);
    if (size < 16384) {
      std::printf("ERROR.  Minimum pawn hash table size is 16K bytes.\n");
      return kCommandDone;
    }
    if (!SizeFitsMachine("pawn hash table", args[1], size)) return kCommandDone;
    // The division rounds down to whole entries, so the size reported below can be a little less
    // than the size typed.
    uint64_t entries = static_cast<uint64_t>(size) / sizeof(PawnHashEntry);
    // The count is passed on as 32 bits. Without this cap, 4294967296 entries would become 0 in
    // the cast.
    if (entries > 0xffffffffu) entries = 0xffffffffu;
    if (!AllocatePawnHashTable(static_cast<uint32_t>(entries), 1)) {
      std::printf("ERROR.  unable to allocate %" PRId64 " bytes, pawn hash table kept as it was.\n",
                  size);
      std::fflush(stdout);
    }
  }
  // Widening the count first keeps the product in 64 bits even where size_t has only 32.
  PrintMasked(kGeneralClass, "pawn hash table memory = %s bytes.\n",
              FormatCountPadded(uint64_t(pawn_hash_entries) * sizeof(PawnHashEntry), 1));
  return kCommandDone;
}

int CommandAdaptive(SearchBlock* block) {
  // The count includes the command word: one speed follows, then the hash minimum and maximum,
  // then the pawn hash minimum and maximum.
  if (nargs != 6) {
    std::printf("usage:  adaptive NPS min max\n");
    return kCommandDone;
  }
  uint64_t speed = 0;
  if (!ReadSpeed(args[1], &speed)) {
    PrintOutOfRange("adaptive NPS", args[1], 0.0, kMaxAdaptiveSpeed);
    return kCommandDone;
  }
  // Sizes are gathered here first, so a bad fourth size leaves all the adaptive settings as they
  // were. Entry i comes from args[i + 2], after the command word and the speed.
  int64_t sizes[4];
  for (int i = 0; i < 4; i++) {
    if (!ReadSize(args[i + 2], 0, kMaxAdaptiveSize, &sizes[i])) {
      PrintOutOfRange("adaptive size", args[i + 2], int64_t(0), kMaxAdaptiveSize);
      return kCommandDone;
    }
  }
  adaptive_nps = speed;
  adaptive_hash_min = static_cast<uint64_t>(sizes[0]);
  adaptive_hash_max = static_cast<uint64_t>(sizes[1]);
  adaptive_pawn_min = static_cast<uint64_t>(sizes[2]);
  adaptive_pawn_max = static_cast<uint64_t>(sizes[3]);
  PrintMasked(kGeneralClass, "adaptive estimated NPS =  %s\n", FormatCountPadded(adaptive_nps, 0));
  PrintMasked(kGeneralClass, "adaptive minimum hsize =  %s\n",
              FormatCountPadded(adaptive_hash_min, 1));
  PrintMasked(kGeneralClass, "adaptive maximum hsize =  %s\n",
              FormatCountPadded(adaptive_hash_max, 1));
  PrintMasked(kGeneralClass, "adaptive minimum psize =  %s\n",
              FormatCountPadded(adaptive_pawn_min, 1));
  PrintMasked(kGeneralClass, "adaptive maximum psize =  %s\n",
              FormatCountPadded(adaptive_pawn_max, 1));
  return kCommandDone;
}

// Search settings.

int CommandDrawScore(SearchBlock* block) {
  if (nargs > 2) {
    std::printf("usage:  drawscore <n>\n");
    return kCommandDone;
  }
  if (nargs == 2 &&
      !IntegerArgument(args[1], "drawscore", -kMaxDrawScore, kMaxDrawScore, &draw_score))
    return kCommandDone;
  // The score is kept in centipawns: 50 is shown as 0.50 pawns. A call without an argument comes
  // straight here and only reports.
  std::printf("draw score set to %7.2f pawns.\n", draw_score / 100.0);
  return kCommandDone;
}

int CommandExtensions(SearchBlock* block) {
  if (nargs >= 2) {
    // Stays null when the word names none of the three extensions. Nothing is stored then, and the
    // current values are still listed.
    int* target = nullptr;
    if (MatchesCommandWord("check", args[1]))
      target = &check_extension;
    else if (MatchesCommandWord("onerep", args[1]))
      target = &one_reply_extension;
    else if (MatchesCommandWord("mate", args[1]))
      target = &mate_threat_extension;
    // Plies beyond 0 to 1 are held there; what is no number at all is
    // refused.
    double plies = 0.0;
    if (target && !DecimalArgument(args[2], "extensions plies", -1e9, 1e9, &plies))
      return kCommandDone;
    // Extensions are stored in quarter plies and truncated: 0.75 gives 3, 0.3 gives 1 (shown as
    // 0.25), and 2 is held at 4, one full ply.
    if (target) *target = static_cast<int>(std::clamp(plies * 4.0, 0.0, 4.0));
  }
  if (!personality_loading) {
    PrintMasked(kTimeClass, "one-reply extension..................%4.2f\n",
                one_reply_extension * 0.25);
    PrintMasked(kTimeClass, "in-check extension...................%4.2f\n", check_extension * 0.25);
    PrintMasked(kTimeClass, "mate thrt extension..................%4.2f\n",
                mate_threat_extension * 0.25);
  }
  return kCommandDone;
}

int CommandSelective(SearchBlock* block) {
  if (nargs < 3) {
    PrintMasked(kGeneralClass, "usage: selective min max\n");
  } else {
    // A negative reduction would make the null move search deeper than the
    // node itself, and no search would ever end. -1 gives 0, null move off,
    // as a saved personality writes it.
    int64_t min = 0, max = 0;
    // Both numbers are read before either setting changes, so a bad second number leaves the pair
    // untouched.
    if (!ReadInteger(args[1], -1, kMaxPly, &min) || !ReadInteger(args[2], -1, kMaxPly, &max)) {
      PrintMasked(kGeneralClass, "usage: selective min max\n");
    } else {
      // Stored as quarter plies with one ply added: 3 becomes 16, and the report turns it back
      // with 16 / 4 - 1 = 3.
      null_reduction_min = static_cast<int>(min) * 4 + 4;
      null_reduction_max = static_cast<int>(max) * 4 + 4;
      // An input of 0 gives 4 here and is also turned into 0, so 0 and -1 both switch the null
      // move off. A single zero beside a nonzero partner is reported as -1, which this command
      // reads back as 0.
      if (null_reduction_min == 4) null_reduction_min = 0;
      if (null_reduction_max == 4) null_reduction_max = 0;
    }
  }
  if (!personality_loading) {
    if (null_reduction_min == 0 && null_reduction_max == 0)
      PrintMasked(kGeneralClass, "null move disabled.\n");
    else
      PrintMasked(kGeneralClass, "null depth set to %d/%d (min/max)\n", null_reduction_min / 4 - 1,
                  null_reduction_max / 4 - 1);
  }
  return kCommandDone;
}

int CommandReduce(SearchBlock* block) {
  if (nargs < 3) {
    std::printf("usage:  reduce option value\n");
    std::printf("current values are:\n");
    std::printf("reduce mindepth %3.1f\n", reduce_min_depth * 0.25);
    std::printf("reduce history  %3d%%\n", reduce_history_limit);
    std::printf("reduce value    %3.1f\n", reduce_amount * 0.25);
    return kCommandDone;
  }
  // A negative reduction amount would extend every late move, and a search
  // would not end.
  if (MatchesCommandWord("mindepth", args[1])) {
    double plies = 0.0;
    if (!DecimalArgument(args[2], "reduce mindepth", 0.0, kMaxPly, &plies)) return kCommandDone;
    // Plies become quarter plies, so 2.5 is stored as 10. The added 0.1 keeps a product just under
    // a whole number from dropping a step: 2.49 gives 9.96 + 0.1 and is stored as 10, not 9.
    reduce_min_depth = static_cast<int>(plies * 4.0 + 0.1);
  } else if (MatchesCommandWord("history", args[1])) {
    if (!IntegerArgument(args[2], "reduce history", 0, 100, &reduce_history_limit))
      return kCommandDone;
  } else if (MatchesCommandWord("value", args[1])) {
    // Unlike mindepth, this number is taken in quarter plies as it stands: 6 is reported as 1.5.
    // The upper limit is therefore four times kMaxPly.
    if (!IntegerArgument(args[2], "reduce value", 0, 4 * kMaxPly, &reduce_amount))
      return kCommandDone;
  }
  PrintMasked(kGeneralClass, "current values are:\n");
  PrintMasked(kGeneralClass, "reduce mindepth %3.1f\n", reduce_min_depth * 0.25);
  PrintMasked(kGeneralClass, "reduce history  %3d%%\n", reduce_history_limit);
  PrintMasked(kGeneralClass, "reduce value    %3.1f\n", reduce_amount * 0.25);
  return kCommandDone;
}

int CommandNoise(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  noise <n>\n");
    return kCommandDone;
  }
  int noise = 0;
  if (!IntegerArgument(args[1], "noise", 0, INT32_MAX, &noise)) return kCommandDone;
  shared->noise_level = noise;
  PrintMasked(kGeneralClass, "noise level set to %d.\n", shared->noise_level);
  return kCommandDone;
}

int CommandSwindle(SearchBlock* block) {
  int value = OnOff(args[1]);
  if (value < 0)
    std::printf("usage:  swindle on|off\n");
  else
    swindle_mode = value;
  return kCommandDone;
}

namespace {

// Leaves tournament mode and sets all four book weights. The learning weight is 1 for every
// caller, and only the other three differ.
void SetNormalMode(float frequency, float cap, float eval) {
  modes.tournament_mode = 0;
  book_weight_learn = 1.0f;
  book_weight_freq = frequency;
  book_weight_cap = cap;
  book_weight_eval = eval;
  std::printf("normal mode.\n");
}

}  // namespace

int CommandMode(SearchBlock* block) {
  if (nargs < 2) {
    if (modes.tournament_mode == 1) std::printf("tournament mode.\n");
    if (modes.tournament_mode == 0) std::printf("normal mode.\n");
    return kCommandDone;
  }
  if (std::strcmp(args[1], "tournament") == 0) {
    // Only the mode flag changes here. The book weights stay as the last normal or match setting
    // left them.
    modes.tournament_mode = 1;
    std::printf("use 'settc' command if a game is restarted after ostrak\n");
    std::printf("has been terminated for any reason.\n");
    std::printf("tournament mode.\n");
  } else if (std::strcmp(args[1], "normal") == 0) {
    SetNormalMode(1.0f, 0.7f, 0.5f);
  } else if (std::strcmp(args[1], "match") == 0) {
    // Match play is normal mode with lower book weights, so it also reports "normal mode."
    SetNormalMode(0.2f, 0.1f, 0.1f);
  } else {
    std::printf("usage:  mode normal|tournament\n");
    // An unknown word prints the usage and still applies the normal settings, so it ends
    // tournament mode as well.
    SetNormalMode(1.0f, 0.7f, 0.5f);
  }
  return kCommandDone;
}

// Threads.

int CommandSmpMt(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  smpmt=<threads>\n");
    return kCommandDone;
  }
  // Counts above the build's limit are lowered to it below.
  int threads = 0;
  if (!IntegerArgument(args[1], "threads", 0, INT32_MAX, &threads)) return kCommandDone;
  if (threads > kMaxThreads) {
    PrintMasked(kAlwaysShown, "ERROR - Ostrak was compiled with CPUS=%d.", kMaxThreads);
    PrintMasked(kAlwaysShown, "  mt can not exceed this value.\n");
    // A request above the limit is lowered and then carried out, not refused.
    threads = kMaxThreads;
  }
  shared->max_threads = threads;
  if (threads == 0)
    PrintMasked(kGeneralClass, "parallel threads disabled.\n");
  else
    PrintMasked(kGeneralClass, "max threads set to %d\n", threads);
  // Both 0 and 1 leave no work for helpers, so they are stopped. The new limit is stored before
  // that happens.
  if (threads <= 1) StopHelperThreads();
  return kCommandDone;
}

int CommandSmpMin(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  smpmin <plies>\n");
    return kCommandDone;
  }
  int plies = 0;
  if (!IntegerArgument(args[1], "smpmin plies", 0, kMaxPly, &plies)) return kCommandDone;
  // The depth is typed in plies and kept in quarter plies: 5 is stored as 20.
  shared->smp_min_depth = plies * 4;
  PrintMasked(kGeneralClass, "minimum thread depth set to %d\n", shared->smp_min_depth);
  return kCommandDone;
}

int CommandSmpGroup(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  smpgroup <threads>\n");
    return kCommandDone;
  }
  int group = 0;
  if (!IntegerArgument(args[1], "smpgroup threads", 1, kMaxSmpGroup, &group)) return kCommandDone;
  shared->smp_group_size = group;
  PrintMasked(kGeneralClass, "maximum thread group size set to %d\n", shared->smp_group_size);
  return kCommandDone;
}

int CommandSmpRoot(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  smproot 0|1\n");
    return kCommandDone;
  }
  int split = 0;
  if (!IntegerArgument(args[1], "smproot", 0, 1, &split)) return kCommandDone;
  shared->smp_root_split = split;
  if (shared->smp_root_split)
    PrintMasked(kGeneralClass, "SMP search split at ply >= 1\n");
  else
    PrintMasked(kGeneralClass, "SMP search split at ply > 1\n");
  return kCommandDone;
}

// Tablebases and paths.

namespace {

// Registers the tables of tablebase_path and gives the cache its memory;
// failure_class is the class of the allocation failure message.
void RegisterTablebasePath(int failure_class) {
  // The result replaces any limit set earlier with "egtb <men>".
  tablebase_piece_limit = RegisterTablebases(tablebase_path);
  PrintMasked(kGeneralClass, "%d piece tablebase files found\n", tablebase_piece_limit);
  // Bytes are rounded up to whole kilobytes: 1500 bytes are shown as 2kb.
  if (tablebase_memory_used != 0)
    PrintMasked(kGeneralClass, "%dkb of RAM used for TB indices and decompression tables\n",
                (tablebase_memory_used + 1023) / 1024);
  // With no tables found, no cache is allocated and tablebases_enabled keeps its value, so a first
  // failed try leaves access off.
  if (tablebase_piece_limit == 0) return;
  // Memory from an earlier call or from the cache command is kept. Allocating again here would
  // lose the old block.
  if (cache_memory == nullptr) {
    cache_memory = std::malloc(cache_size);
    if (cache_memory == nullptr) {
      PrintMasked(failure_class, "ERROR  EGTB cache malloc failed\n");
      // The size follows the memory actually held, so that the cache is
      // never told of more memory than there is.
      cache_size = kDefaultCacheSize;
      cache_memory = std::malloc(cache_size);
    }
  }
  // If the second allocation failed too, the cache is given a null block with size 0, so the two
  // always agree.
  SizeBlockCache(cache_memory, cache_memory ? cache_size : 0);
  tablebases_enabled = 1;
}

}  // namespace

int CommandCache(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  cache <size>\n");
    return kCommandDone;
  }
  const int64_t bytes = SizeOf(args[1]);
  // Negative sizes are refused before SizeFitsMachine, which would otherwise see them as huge
  // unsigned numbers.
  if (bytes < 0) {
    PrintOutOfRange("cache size", args[1], int64_t(0),
                    static_cast<int64_t>(PlatformAvailableMemory()));
    return kCommandDone;
  }
  if (!SizeFitsMachine("cache", args[1], bytes)) return kCommandDone;
  const size_t size = static_cast<size_t>(bytes);
  // The cache lets go of the old memory before it is freed.
  SizeBlockCache(nullptr, 0);
  // The old block is freed before the new one is requested, so the two need not fit in memory
  // together. The price is that the old cache cannot be kept when the allocation fails.
  std::free(cache_memory);
  cache_size = size;
  cache_memory = std::malloc(size);
  // A request for 0 bytes can end up here as well, since malloc(0) may return null.
  if (cache_memory == nullptr) {
    PrintMasked(kCacheFailureClass,
                "ERROR:  unable to malloc specified cache size, using default\n");
    cache_size = kDefaultCacheSize;
    cache_memory = std::malloc(cache_size);
  }
  PrintMasked(kGeneralClass, "EGTB cache memory = %s bytes.\n", FormatCountPadded(cache_size, 1));
  // This hands the new block to the cache, which has had none since the call before the free.
  SizeBlockCache(cache_memory, cache_memory ? cache_size : 0);
  return kCommandDone;
}

int CommandEgtb(SearchBlock* block) {
  // While access is off, the command only registers the current path, and a number typed with it
  // is not used. The command must be given again to set the limit.
  if (!tablebases_enabled) {
    PrintMasked(kGeneralClass, "EGTB access enabled\n");
    PrintMasked(kGeneralClass, "using tbpath=%s\n", tablebase_path);
    RegisterTablebasePath(kGeneralClass);
    return kCommandDone;
  }
  if (nargs < 2) {
    PrintTablebaseLine(block, game.wtm);
  } else if (nargs == 2) {
    // More men than the tables have are held at 5.
    const int64_t men = WideInteger(args[1]);
    if (men < 0) {
      PrintOutOfRange("egtb men", args[1], int64_t(0), int64_t(5));
      return kCommandDone;
    }
    // Holds the number at 5: 4 stays 4, and 7 becomes 5. Zero is accepted and leaves
    // tablebases_enabled set.
    tablebase_piece_limit = men < 5 ? static_cast<int>(men) : 5;
  }
  return kCommandDone;
}

namespace {

// The path word as the line holds it: its word buffer holds only its start,
// and a list cut short would name other directories.
void CopyPathWord(char* word, size_t size) {
  const char* delimiters = " \t=";
  const char* at = input_line + std::strspn(input_line, delimiters);
  // Skips the command word, and the next step skips the delimiters after it. From "tbpath=/a;/b"
  // the pointer ends at "/a;/b", because ";" is not a delimiter here.
  at += std::strcspn(at, delimiters);
  at += std::strspn(at, delimiters);
  size_t length = std::strcspn(at, delimiters);
  // Leaves room for the terminator when the path fills the buffer.
  if (length >= size) length = size - 1;
  std::memcpy(word, at, length);
  word[length] = '\0';
}

// The four path rows: the command word chooses the path by containing its
// whole name, so a leading part selects the row but stores nothing.
int SetPath() {
  char word[kArgumentSize];
  // The command word is copied first because the split below overwrites args, while the choice of
  // path at the end still needs it.
  CopyText(word, sizeof word, args[0]);
  if ((MatchesCommandWord("logpath", word) || MatchesCommandWord("bookpath", word)) && log_file)
    PrintMasked(kAlwaysShown, "ERROR -- this must be used on command line only\n");
  // "/", ";" and "," stay inside the path.
  nargs = SplitIntoArguments(input_line, args, " \t=");
  if (nargs < 2) {
    std::printf("usage:  bookpath|perspath|logpath|tbpath <path>\n");
    return kCommandDone;
  }
  const char* path = args[1];
  char whole[kMaxLineText + 1];
  // For tbpath the path is taken from the input line itself. The other paths use args[1] and are
  // limited by its buffer.
  const bool tablebases = std::strstr(word, "tbpath") != nullptr;
  if (tablebases) {
    CopyPathWord(whole, sizeof whole);
    path = whole;
  }
  char list[kArgumentSize];
  // Parentheses enclose a list of directories. Blanks, tabs and "=" end the word even inside them,
  // so directories are separated by other signs, such as ";".
  bool parenthesised = std::strchr(path, '(') != nullptr;
  const char* close = parenthesised ? std::strchr(path, ')') : nullptr;
  if (parenthesised && close == nullptr) {
    PrintMasked(kAlwaysShown, "ERROR multiple paths must be enclosed in ( and )\n");
    return kCommandDone;
  }
  // Counts the characters between the parentheses: "(/a;/b)" gives 6 - 0 - 1 = 5. For "()" the
  // closing sign is not beyond path + 1, so the length is 0 and the unsigned subtraction cannot
  // wrap.
  size_t list_length =
      parenthesised ? (close > path + 1 ? close - path - 1 : 0) : std::strlen(path);
  // A list that exactly fills the array is refused too, since the terminator needs the last byte.
  // The old path then stays in force.
  if (tablebases && list_length >= sizeof tablebase_path) {
    PrintMasked(kAlwaysShown, "ERROR, tbpath is longer than %d characters, ignored\n",
                static_cast<int>(sizeof tablebase_path) - 1);
    return kCommandDone;
  }
  if (parenthesised) {
    const char* from = path + 1;
    size_t length = list_length;
    if (length >= sizeof list) length = sizeof list - 1;
    std::memcpy(list, from, length);
    list[length] = '\0';
  } else {
    CopyText(list, sizeof list, path);
  }
  if (std::strstr(word, "bookpath")) {
    CopyText(book_path, sizeof book_path, list);
  } else if (std::strstr(word, "perspath")) {
    // The personality path takes a single directory, so a value in parentheses leaves it
    // unchanged.
    if (!parenthesised) CopyText(personality_path, sizeof personality_path, list);
  } else if (std::strstr(word, "logpath")) {
    CopyText(log_path, sizeof log_path, list);
  } else if (std::strstr(word, "tbpath")) {
    CopyText(tablebase_path, sizeof tablebase_path, list);
    // The tables are looked up at once, so no egtb command is needed after a new path. A failed
    // cache allocation is reported in the always shown class here, and in the general class when
    // egtb does the lookup.
    RegisterTablebasePath(kAlwaysShown);
  }
  return kCommandDone;
}

}  // namespace

// The four path commands share one body, because SetPath finds out from args[0] which of them was
// typed.
int CommandLogPath(SearchBlock* block) {
  return SetPath();
}
int CommandPersPath(SearchBlock* block) {
  return SetPath();
}
int CommandBookPath(SearchBlock* block) {
  return SetPath();
}
int CommandTbPath(SearchBlock* block) {
  return SetPath();
}
