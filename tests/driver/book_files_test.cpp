// The engine process and its book files: a damaged position.bin at start-up,
// and a book creation that runs into the file-size limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/command_output.h"
#include "driver/process.h"
#include "support/engine.h"

namespace {

// Appends char by char, so zero bytes are kept; a string built from a C literal would end at the
// first of them.
std::string Bytes(std::initializer_list<unsigned> values) {
  std::string text;
  for (unsigned v : values) text += static_cast<char>(v);
  return text;
}

}  // namespace

TEST(EngineBookFiles, DamagedPositionFileIsLeftAloneAndLearningStaysOff) {
  EngineProcess engine;
  // A count above the ring's 65,536 entries.
  const std::string header = Bytes({0x71, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
  // The first four bytes, low byte first, give 0x71 + 0x11 * 256 + 65536 = 70001, the count the
  // warning names. The file must exist before Start, because it is read at start-up.
  WriteWholeFile(engine.Path("position.bin"), header);
  engine.Start({}, {{"OSTRAK_BOOK_PATH", engine.directory()}});
  engine.Send("store 1\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  EXPECT_NE(out.find("WARNING.  position.bin is damaged (count 70001, newest 0); "
                     "position learning is disabled.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("learning position"), std::string::npos) << out;
  EXPECT_EQ(ReadWholeFile(engine.Path("position.bin")), header);
}

TEST(EngineBookFiles, CreationPastTheFileSizeLimitKeepsTheBookAndTheProcess) {
  EngineProcess engine;
  const std::string dir = engine.directory();
  const std::string pgn = TestDataPath("book_games.pgn");
  // The limit is set in the same shell ahead of the pipeline, so the engine inherits it, and
  // system() returns the status of the pipeline's last command, the engine. Each run overwrites
  // out.txt.
  auto run = [&](const std::string& limit, const std::string& commands) {
    std::string line = "cd '" + dir + "' && " + limit + "printf '" + commands +
                       "' | OSTRAK_LOG_PATH='" + dir + "' OSTRAK_BOOK_PATH='" + dir + "' '" +
                       OSTRAK_BINARY + "' > out.txt 2>&1";
    return std::system(line.c_str());
  };
  ASSERT_EQ(run("", "book create " + pgn + " 6\\nquit\\n"), 0);
  const std::string book = ReadWholeFile(dir + "/book.bin");
  // 131,072 bytes is four times the 32,768 allowed below, so the second creation cannot fit.
  ASSERT_GT(book.size(), 0x20000u);
  // 64 blocks of 512 bytes hold the sort run but not the new book.
  EXPECT_EQ(run("ulimit -f 64; ", "book create " + pgn + " 6\\nbook\\nquit\\n"), 0);
  const std::string out = ReadWholeFile(dir + "/out.txt");
  EXPECT_NE(out.find("ERROR!  write failed, disk probably full.\n"), std::string::npos) << out;
  // Writing past the limit raises SIGXFSZ, which by default ends a process; this usage text
  // answers the book command sent afterwards, so the engine lived on.
  EXPECT_NE(out.find("usage:  book [option]"), std::string::npos) << out;
  EXPECT_EQ(ReadWholeFile(dir + "/book.bin"), book);
}
