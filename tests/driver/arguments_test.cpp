/*
 * Checks how command lines are cut into words. Each test passes text to a splitter and then looks
 * at the buffers it filled, through the globals args and nargs or through slots of its own. Those
 * buffers keep their content between calls, so a later split has to blank what an earlier one
 * left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/commands.h"

namespace {

std::vector<std::string> Words(int count) {
  std::vector<std::string> words;
  for (int i = 0; i < count; i++) words.push_back(args[i]);
  return words;
}

TEST(SplitCommandLine, TableOfLines) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {" \t;=/ ", {}},
      {"go", {"go"}},
      {"  sd=10;st\t5  ", {"sd", "10", "st", "5"}},
      {"display nomoves ", {"display", "nomoves"}},
      {"a/b/c/d/e/f/g", {"a", "b", "c", "d", "e", "f", "g"}},  // six "/" separate
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1"}},
      {"setboard 8/8/8/8/8/8/k1K5/8 b - -", {"setboard", "8/8/8/8/8/8/k1K5/8", "b", "-", "-"}},
      {"result 1/2-1/2", {"result", "1", "2-1", "2"}},
  };
  // The count of slashes decides: six, or the two of the result row, separate words, while the
  // seven of a FEN board field stay inside one word.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int count = SplitCommandLine(c.line.c_str());
    EXPECT_EQ(count, nargs);
    EXPECT_EQ(Words(count), c.words);
  }
}

TEST(SplitIntoArguments, EmptiesWordsTheLineDoesNotGive) {
  SplitIntoArguments("sd 12 extra words here", args, " ");
  EXPECT_EQ(SplitIntoArguments("sd", args, " "), 1);
  for (int i = 1; i < kMaxArguments; i++) ASSERT_STREQ(args[i], "") << i;
}

TEST(SplitIntoArguments, LimitsWordsLengthsAndLine) {
  std::string many;
  // That makes 512 characters; the first 511 still hold all 256 words, so the 255 comes from the
  // word limit, not the line limit.
  for (int i = 0; i < 256; i++) many += "w ";
  EXPECT_EQ(SplitIntoArguments(many.c_str(), args, " "), 255);

  std::string longword(200, 'x');
  EXPECT_EQ(SplitIntoArguments(("a " + longword + " b").c_str(), args, " "), 3);
  EXPECT_EQ(std::string(args[1]), std::string(127, 'x'));
  EXPECT_STREQ(args[2], "b");

  // Only the first 511 characters of a line are split.
  std::string line = std::string(510, ' ') + "bcd";
  // The b is character 511, so c and d are cut off.
  EXPECT_EQ(SplitIntoArguments(line.c_str(), args, " "), 1);
  EXPECT_STREQ(args[0], "b");
}

TEST(SplitIntoArguments, OwnBuffersWithFewerSlots) {
  char storage[5][kArgumentSize];
  char* words[5];
  for (int i = 0; i < 5; i++) {
    words[i] = storage[i];
    std::snprintf(storage[i], kArgumentSize, "old");
  }
  EXPECT_EQ(SplitIntoArguments("a;b;c;d;e;f", words, ";", 4), 4);
  EXPECT_STREQ(words[3], "d");
  EXPECT_STREQ(words[4], "old");  // beyond the given count: untouched
  // Slots 1 to 3 still hold b, c and d from the split above.
  EXPECT_EQ(SplitIntoArguments("z", words, ";", 4), 1);
  EXPECT_STREQ(words[1], "");
  EXPECT_STREQ(words[3], "");
}

}  // namespace
