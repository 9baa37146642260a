// The benchmark's node count with one thread, in a fresh process, is the
// signature of the search: a change to what the search does changes it.
#include <gtest/gtest.h>

#include <string>

#include "driver/process.h"

namespace {

// The one-thread node count of the first "bench" of a fresh process. A change
// that alters the search must update this number in the same commit, and its
// commit message must say why the search changed.
constexpr const char* kBenchNodes = "33594046";

TEST(BenchSignatureSlow, OneThreadBenchCountsTheKnownNodes) {
  EngineProcess engine;
  engine.Start();
  engine.Send("bench\nquit\n");
  ASSERT_TRUE(engine.ReadUntil("Raw nodes per second", 300)) << engine.output();
  EXPECT_NE(engine.output().find(std::string("Total nodes: ") + kBenchNodes + "\n"),
            std::string::npos)
      << engine.output();
  EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
