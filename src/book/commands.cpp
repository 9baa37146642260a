// The book commands: "book" with its options and book creation, "bookw" and
// "show".
#include "driver/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "core/records.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "position/position.h"

namespace {

// A weight far above this would only drown the other three.
constexpr double kMaxBookWeight = 1000.0;

}  // namespace

// Runs one option of the book command, with words[1] naming it and words[2] onward as its
// arguments. A refused argument ends the call with that option's setting as it was, except for
// "random", where a refused number becomes 2.
void ExecuteBookCommand(SearchBlock* block, int count, char** words) {
  const char* option = words[1];
  if (std::strcmp(option, "create") == 0) {
    // The words are passed on whole because creation takes its output name from words[0], adding
    // ".bin" if missing: "book create games.pgn 40" reads games.pgn up to 40 plies and writes
    // book.bin.
    CreateBookFromPgn(block, count, words);
  } else if (std::strcmp(option, "off") == 0) {
    CloseBookFiles();
    PrintMasked(kAlwaysShown, "book file disabled.\n");
  } else if (std::strcmp(option, "on") == 0) {
    // With a book already open nothing is reopened and no message appears.
    if (book_file) return;
    // As at start-up; the messages say what could not be opened.
    CloseBookFiles();
    if (OpenBookFiles(kAlwaysShown)) PrintMasked(kAlwaysShown, "book file enabled.\n");
  } else if (std::strcmp(option, "mask") == 0) {
    const bool accept = std::strcmp(words[2], "accept") == 0;
    const bool reject = std::strcmp(words[2], "reject") == 0;
    if (count < 4 || (!accept && !reject)) {
      PrintMasked(kAlwaysShown, "usage:  book mask accept|reject value\n");
    } else if (accept) {
      book_accept_mask = ParseAnnotationMarks(words[3]);
      // A mark is kept in one mask at most: the latest command wins, so accepting "!" after
      // rejecting "!?" leaves only "?" rejected.
      book_reject_mask &= ~book_accept_mask;
    } else {
      book_reject_mask = ParseAnnotationMarks(words[3]);
      book_accept_mask &= ~book_reject_mask;
    }
  } else if (std::strcmp(option, "random") == 0) {
    if (count < 3) {
      PrintMasked(kAlwaysShown, "usage:  book random <n>\n");
      return;
    }
    int64_t random = 0;
    // Every other number is answered below; past 64 bits it is one of them.
    if (!ReadInteger(words[2], INT32_MIN, INT32_MAX, &random)) random = 2;
    // The limits given to ReadInteger are those of a 32-bit int, so the narrowing keeps the value.
    book_random = static_cast<int>(random);
    if (book_random == 0)
      PrintMasked(kAlwaysShown, "play best book line after search.\n");
    else if (book_random == 1)
      PrintMasked(kAlwaysShown, "choose from book moves randomly (using weights.)\n");
    else
      PrintMasked(kAlwaysShown, "valid options are 0-1.\n");
  } else if (std::strcmp(option, "trigger") == 0) {
    if (count < 3) {
      PrintMasked(kAlwaysShown, "usage:  book trigger <n>\n");
      return;
    }
    if (!IntegerArgument(words[2], "book trigger", 0, INT32_MAX, &book_trigger)) return;
    PrintMasked(kAlwaysShown, "search book moves if the most popular was not played\n");
    PrintMasked(kAlwaysShown, "at least %d times.\n", book_trigger);
  } else if (std::strcmp(option, "width") == 0) {
    if (count < 3) {
      PrintMasked(kAlwaysShown, "usage:  book width <n>\n");
      return;
    }
    // The lower limit is 1, not 0 as for the trigger, so that there is at least one move to choose
    // from.
    if (!IntegerArgument(words[2], "book width", 1, INT32_MAX, &book_width)) return;
    PrintMasked(kAlwaysShown, "choose from %d best moves.\n", book_width);
  } else {
    PrintMasked(kAlwaysShown, "usage:  book [option] [filename] [maxply] [minplay]\n");
  }
}

// Without arguments it lists the four weights; with a name and a value it sets one of them.
int CommandBookWeights(SearchBlock* block) {
  if (nargs < 2) {
    PrintMasked(kGeneralClass, "frequency (freq)..............%4.2f\n", book_weight_freq);
    PrintMasked(kGeneralClass, "static evaluation (eval)......%4.2f\n", book_weight_eval);
    PrintMasked(kGeneralClass, "learning (learn)..............%4.2f\n", book_weight_learn);
    PrintMasked(kGeneralClass, "CAP (CAP score)...............%4.2f\n", book_weight_cap);
    return kCommandDone;
  }
  // A weight word without a value changes nothing.
  if (nargs < 3) return kCommandDone;
  double weight = 0.0;
  // The number is checked before the name is looked at, so a refused value leaves all four weights
  // alone.
  if (!DecimalArgument(args[2], "bookw weight", 0.0, kMaxBookWeight, &weight)) return kCommandDone;
  const float value = static_cast<float>(weight);
  // Names must match exactly, including the capitals of "CAP"; an unknown name falls through with
  // nothing changed and no message.
  if (std::strcmp(args[1], "freq") == 0)
    book_weight_freq = value;
  else if (std::strcmp(args[1], "eval") == 0)
    book_weight_eval = value;
  else if (std::strcmp(args[1], "learn") == 0)
    book_weight_learn = value;
  else if (std::strcmp(args[1], "CAP") == 0)
    book_weight_cap = value;
  return kCommandDone;
}

int CommandBook(SearchBlock* block) {
  // File names keep their "/" and "=": only blanks, tabs and ";" separate.
  nargs = SplitIntoArguments(input_line, args, " \t;");
  // Creating, opening and closing books change the files a search reads.
  const bool changes_files = std::strcmp(args[1], "create") == 0 ||
                             std::strcmp(args[1], "on") == 0 || std::strcmp(args[1], "off") == 0;
  // This test comes before anything is executed, so a refused command has no effect on the book.
  // The other options only change settings and are accepted during a search.
  if (changes_files && (shared->thinking || shared->pondering)) return kCommandBusy;
  ExecuteBookCommand(block, nargs, args);
  return kCommandDone;
}

int CommandShow(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  show book\n");
    return kCommandDone;
  }
  // Any other word is ignored without a message.
  if (MatchesCommandWord("book", args[1])) {
    // Each call flips the flag, and the message after it reports the new state.
    show_book = !show_book;
    PrintMasked(kGeneralClass,
                show_book ? "show book statistics\n" : "don't show book statistics\n");
  }
  return kCommandDone;
}
