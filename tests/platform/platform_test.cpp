/*
 * Checks the platform layer against the running Linux system: page memory, the millisecond clock,
 * input polling, console colours and the detection of NUMA nodes. Much of what is tested is
 * process-wide state, namely descriptor 1, the log and colour settings, the node tables and the
 * thread's CPU mask, so the tests save it and put it back. Printed text is checked by pointing
 * descriptor 1 at a temporary file or a pseudo-terminal. The node tests write a small directory
 * tree, run the detection on it with the thread pinned to a known CPU, and then remove the tree.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "position/position.h"
#include "search/threads.h"

namespace {

// Redirects standard output into a temporary file until Finish.
struct StdoutCapture {
  int saved = -1;
  FILE* file = nullptr;
  // Flushes first so that text already buffered goes to the old output and not into the capture.
  // Replacing the descriptor rather than the stream also catches output written directly to
  // descriptor 1.
  void Start() {
    std::fflush(stdout);
    file = std::tmpfile();
    saved = dup(1);
    dup2(fileno(file), 1);
  }
  // Needs an earlier Start. The flush must come before descriptor 1 is switched back, or buffered
  // text would miss the file. Closing the temporary file deletes it, so a capture is read once.
  std::string Finish() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    char chunk[4096];
    ssize_t got;
    off_t at = 0;
    // Descriptor 1 shared its file offset with this one and left it at the end of the text, where
    // a plain read would find nothing. pread takes its own offset and starts at 0.
    while ((got = pread(fileno(file), chunk, sizeof chunk, at)) > 0) {
      text.append(chunk, got);
      at += got;
    }
    std::fclose(file);
    return text;
  }
};

bool AllZero(const unsigned char* p, size_t size) {
  for (size_t i = 0; i < size; i++) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(PageMemory, BlocksAreZeroFilledAlignedAndWritable) {
  const size_t page = PlatformPageSize();
  // Sizes on both sides of a 4096-byte page and odd ones beyond it. Even size 0 must give a block
  // that is not null and can be released.
  const size_t sizes[] = {0, 1, 4095, 4096, 4097, 48 * 65536 + 15, (3u << 20) + 5};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    for (int layer = 0; layer < 2; layer++) {
      // Layer 0 calls the platform functions directly and layer 1 the general ones. Each block
      // goes back through the release function of its own layer.
      auto* p =
          static_cast<unsigned char*>(layer ? AllocatePages(size) : PlatformCommitPages(size));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
      EXPECT_TRUE(AllZero(p, size));
      // Writes every requested byte, which would fault if the mapping were too short, and leaves
      // dirty memory behind so that the next zero check means something.
      std::memset(p, 0xa5, size);
      if (layer) {
        ReleasePages(p);
      } else {
        PlatformReleasePages(p);
      }
    }
  }
  PlatformReleasePages(nullptr);
}

TEST(PageMemory, LargeBlocksStartOnAHugePageBoundary) {
  // Blocks of 2 MiB and more can be backed by huge pages only when aligned;
  // smaller ones keep the plain page alignment. Many rounds of allocation and
  // release show that each release gives the whole mapping back.
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const size_t sizes[] = {kHuge, kHuge + 1, (48u << 20) + 15};
  for (int round = 0; round < 200; round++) {
    // A round maps about 52 MiB, so 200 rounds would add up to some 10 GiB if the blocks were not
    // given back.
    for (size_t size : sizes) {
      auto* p = static_cast<unsigned char*>(AllocatePages(size));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % kHuge, 0u) << size;
      // Touching the first and last byte shows that the block still covers its full size after the
      // start was aligned.
      p[0] = 1;
      p[size - 1] = 1;
      ReleasePages(p);
    }
  }
}

TEST(PageMemory, ReleasingOneBlockLeavesOthersIntact) {
  auto* keep = static_cast<unsigned char*>(AllocatePages(10000));
  std::memset(keep, 0x5a, 10000);
  void* old_table = AllocatePages(1 << 20);
  ReleasePages(old_table);
  auto* table = static_cast<unsigned char*>(AllocatePages(3 << 20));
  // The new block may reuse addresses of the released one and must read as zero all the same.
  EXPECT_TRUE(AllZero(table, 3 << 20));
  for (int i = 0; i < 10000; i++) ASSERT_EQ(keep[i], 0x5a);
  ReleasePages(table);
  ReleasePages(keep);
}

// Half the address range can't be mapped, so the commit fails and ends the process with ENOMEM as
// its exit code. The statement runs in a child process, so its redirection does not touch the
// test's own output.
TEST(PageMemoryDeathTest, FailedCommitExitsWithTheErrorCodeSilently) {
  // Standard output goes to the checked stream, so "nothing printed" covers both.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        PlatformCommitPages(SIZE_MAX / 2);
      },
      testing::ExitedWithCode(ENOMEM), "^$");
}

TEST(Clock, MillisecondsAdvanceWithRealTime) {
  uint32_t before = PlatformMilliseconds();
  // 30 million nanoseconds, which is 30 ms.
  timespec pause = {0, 30 * 1000000};
  nanosleep(&pause, nullptr);
  // Unsigned subtraction stays right when the 32-bit counter wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32.
  uint32_t elapsed = PlatformMilliseconds() - before;
  EXPECT_GE(elapsed, 30u);
  // Generous for a busy machine, yet low enough to catch a clock in microseconds, which would show
  // at least 30000.
  EXPECT_LT(elapsed, 10000u);
}

TEST(Input, PipeIsReadyWithDataAndAtEndOfFile) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // An empty pipe whose write end is open has nothing to read, so it isn't ready.
  EXPECT_EQ(PlatformInputReady(ends[0]), 0);
  EXPECT_EQ(PlatformIsTerminal(ends[0]), 0);
  ASSERT_EQ(write(ends[1], "e4\n", 3), 3);
  EXPECT_EQ(PlatformInputReady(ends[0]), 1);
  char buffer[8];
  // Takes all three bytes, so the next check sees an empty pipe again.
  ASSERT_EQ(read(ends[0], buffer, sizeof buffer), 3);
  EXPECT_EQ(PlatformInputReady(ends[0]), 0);
  close(ends[1]);
  EXPECT_EQ(PlatformInputReady(ends[0]), 1);  // the read reports the end
  close(ends[0]);
}

TEST(Console, ColourCodesSurroundTheTextOnATerminalOnly) {
  int saved_colour = colour_output;
  FILE* saved_log = log_file;
  colour_output = 1;
  log_file = std::tmpfile();

  // A pseudo-terminal stands in for the console.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  std::fflush(stdout);
  int saved = dup(1);
  dup2(terminal, 1);
  SetConsoleHighlight();
  PrintMasked(kAlwaysShown, "White(1): %s ", "e4");
  SetConsoleNormal();
  // The text must leave the stream's buffer while descriptor 1 is still the terminal.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // The terminal may hand the bytes over in more than one read.
  const std::string expected = "\033[30;47mWhite(1): e4 \033[0m";
  std::string seen;
  char buffer[256];
  while (seen.size() < expected.size()) {
    pollfd ready = {master, POLLIN, 0};
    // The time limit turns missing output into a failed comparison instead of a test that hangs.
    if (poll(&ready, 1, 2000) <= 0) break;
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, got);
  }
  EXPECT_EQ(seen, expected);
  close(terminal);
  close(master);

  // The log gets the text without codes.
  std::rewind(log_file);
  char logged[64] = {};
  ASSERT_NE(std::fgets(logged, sizeof logged, log_file), nullptr);
  EXPECT_STREQ(logged, "White(1): e4 ");
  std::fclose(log_file);

  // Redirected output and the "ansi off" setting get no codes.
  StdoutCapture capture;
  // The colour setting is still on for the next two calls, so it is the redirection to a file that
  // suppresses their codes.
  capture.Start();
  SetConsoleHighlight();
  SetConsoleNormal();
  colour_output = 0;
  PlatformConsoleColour(1);
  EXPECT_EQ(capture.Finish(), "");

  log_file = saved_log;
  colour_output = saved_colour;
}

// A node description of our own: one directory per node with its cpulist.
struct FakeNodes {
  std::string root;
  // Entry n becomes the cpulist of directory node n, written exactly as given, with or without a
  // newline. The global directory pointer refers to this object's string, so the object must stay
  // alive and unmoved while detection runs.
  void Create(const std::vector<std::string>& cpulists) {
    char name[] = "/tmp/ostrak_nodes_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    for (size_t n = 0; n < cpulists.size(); n++) {
      std::string dir = root + "/node" + std::to_string(n);
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
      FILE* f = std::fopen((dir + "/cpulist").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(cpulists[n].c_str(), f);
      std::fclose(f);
    }
    // A plain file beside the node directories, which the detection must not count as a node.
    FILE* other = std::fopen((root + "/online").c_str(), "w");
    std::fclose(other);
    platform_node_directory = root.c_str();
  }
  // The count must match the number of lists given to Create. rmdir removes only empty
  // directories, so the files go first, and a node left behind would keep the root in place.
  void Remove(size_t nodes) {
    for (size_t n = 0; n < nodes; n++) {
      std::string dir = root + "/node" + std::to_string(n);
      unlink((dir + "/cpulist").c_str());
      rmdir(dir.c_str());
    }
    unlink((root + "/online").c_str());
    rmdir(root.c_str());
  }
};

// Runs the detection afresh on a fake node description and restores the real
// state and the thread's CPUs afterwards.
class NodeDetection : public testing::Test {
 protected:
  void SetUp() override {
    saved_directory_ = platform_node_directory;
    saved_enabled_ = numa_enabled;
    saved_highest_ = highest_node;
    std::memcpy(saved_masks_, node_mask, sizeof node_mask);
    std::memcpy(saved_numbers_, node_system_number, sizeof node_system_number);
    ASSERT_EQ(PlatformSaveThreadAffinity(&saved_affinity_), 1);
    // Pin the thread so that its CPU is known.
    cpu_ = FirstAllowedCpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu_, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  }
  void TearDown() override {
    PlatformRestoreThreadAffinity(&saved_affinity_);
    platform_node_directory = saved_directory_;
    numa_enabled = saved_enabled_;
    highest_node = saved_highest_;
    std::memcpy(node_mask, saved_masks_, sizeof node_mask);
    std::memcpy(node_system_number, saved_numbers_, sizeof node_system_number);
    // Marks detection as done, so later calls keep the restored tables instead of reading the
    // system again.
    numa_detected = 1;
  }
  static int FirstAllowedCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    for (int c = 0; c < CPU_SETSIZE; c++) {
      if (CPU_ISSET(c, &set)) return c;
    }
    return 0;
  }
  // Clears the detected flag and the results so that the detection runs again on
  // platform_node_directory, which must be set beforehand. The capture spans both calls, so a
  // second run would show up as repeated text.
  std::string Detect() {
    numa_detected = 0;
    numa_enabled = 0;
    highest_node = 0;
    std::memset(node_mask, 0, sizeof node_mask);
    StdoutCapture capture;
    capture.Start();
    DetectNumaTopology();
    DetectNumaTopology();  // the second call does nothing
    return capture.Finish();
  }
  std::string Cpu() const { return std::to_string(cpu_); }
  int cpu_ = 0;
  const char* saved_directory_ = nullptr;
  int32_t saved_enabled_ = 0;
  uint32_t saved_highest_ = 0;
  uint64_t saved_masks_[kMaxNodes];
  int32_t saved_numbers_[kMaxNodes];
  PlatformAffinity saved_affinity_;
};

// A directory that can't be found and a description with one node must lead to the same text and
// leave binding off.
TEST_F(NodeDetection, MissingDescriptionOrOneNodeIsSmp) {
  platform_node_directory = "/nonexistent/ostrak";
  EXPECT_EQ(Detect(), "\nInitializing multiple threads.\nSystem is SMP, not NUMA.\n");
  EXPECT_EQ(numa_enabled, 0);

  FakeNodes nodes;
  nodes.Create({"0-3\n"});
  EXPECT_EQ(Detect(), "\nInitializing multiple threads.\nSystem is SMP, not NUMA.\n");
  EXPECT_EQ(numa_enabled, 0);
  nodes.Remove(1);
}

TEST_F(NodeDetection, TwoNodesAreListedWithEveryCpu) {
  FakeNodes nodes;
  // The second list mixes a range and a single number and must expand to 100, 101 and 130. The
  // pinned CPU is in node 0, so no exchange of nodes is reported.
  nodes.Create({Cpu() + "\n", "100-101,130\n"});
  EXPECT_EQ(Detect(),
            "\nInitializing multiple threads.\nSystem is NUMA. 2 nodes reported by Linux\n"
            "Node 0 CPUs: " +
                Cpu() +
                " \nNode 1 CPUs: 100 101 130 \n"
                "Current ideal CPU is " +
                Cpu() + "\n");
  EXPECT_EQ(numa_enabled, 1);
  EXPECT_EQ(highest_node, 1u);
  // The mask has 64 bits, so a CPU of 64 or more leaves it at 0. The test also avoids a shift that
  // far, which would be undefined.
  EXPECT_EQ(node_mask[0], cpu_ < 64 ? uint64_t(1) << cpu_ : 0);
  EXPECT_EQ(node_mask[1], 0u);  // CPUs above 63 do not fit the message mask
  int cpus[4];
  // The return value is the number of CPUs stored, here three in an array with room for four.
  EXPECT_EQ(PlatformNodeCpus(1, cpus, 4), 3);
  EXPECT_EQ(cpus[2], 130);
  nodes.Remove(2);
}

TEST_F(NodeDetection, NodeWithoutCpusDisablesBinding) {
  FakeNodes nodes;
  // A lone newline is an empty list. The node is still printed, with no CPUs after its name, but
  // one such node turns binding off for all.
  nodes.Create({Cpu() + "\n", "\n"});
  std::string text = Detect();
  EXPECT_NE(text.find("Node 0 CPUs: " + Cpu() + " \nNode 1 CPUs: \n"), std::string::npos) << text;
  EXPECT_EQ(numa_enabled, 0);
  nodes.Remove(2);
}

TEST_F(NodeDetection, MainThreadsNodeBecomesNodeZero) {
  FakeNodes nodes;
  // The pinned CPU is in the third list, so nodes 0 and 2 trade places and node 1 keeps its
  // number. Lists without a final newline must be read as well.
  nodes.Create({"200", "201-202", "203," + Cpu()});
  std::string text = Detect();
  EXPECT_NE(text.find("Current ideal CPU is " + Cpu() + "\nExchanging nodes 0 and 2\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(node_system_number[0], 2);
  EXPECT_EQ(node_system_number[2], 0);
  EXPECT_EQ(node_system_number[1], 1);

  // Binding to node 0 now means the kernel's node 2.
  EXPECT_EQ(BindThreadToNode(0), cpu_ == 203 ? 1 : 2);
  EXPECT_EQ(PlatformCurrentCpu(), cpu_);
  nodes.Remove(3);
}

TEST_F(NodeDetection, BindingUsesEveryCpuOfTheNodeAndWraps) {
  int count = PlatformCpuCount();
  if (count < 2) GTEST_SKIP() << "needs two CPUs";
  // Back to the CPUs the process may use.
  PlatformRestoreThreadAffinity(&saved_affinity_);
  // Saved again without the pin, so that the later restore and TearDown return to the full CPU
  // set.
  ASSERT_EQ(PlatformSaveThreadAffinity(&saved_affinity_), 1);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  std::vector<int> usable;
  for (int c = 0; c < CPU_SETSIZE; c++) {
    if (CPU_ISSET(c, &allowed)) usable.push_back(c);
  }
  // One CPU goes to node 0 and two to node 1, so that binding to a whole node can be told from
  // binding to a single CPU.
  if (usable.size() < 3) GTEST_SKIP() << "needs three usable CPUs";
  FakeNodes nodes;
  nodes.Create(
      {std::to_string(usable[0]), std::to_string(usable[1]) + "," + std::to_string(usable[2])});
  Detect();
  ASSERT_EQ(numa_enabled, 1);
  // Node 5 of two nodes is node 1: both of its CPUs, nothing else.
  EXPECT_EQ(BindThreadToNode(5), 2);
  cpu_set_t now;
  CPU_ZERO(&now);
  sched_getaffinity(0, sizeof now, &now);
  EXPECT_EQ(CPU_COUNT(&now), 2);
  EXPECT_TRUE(CPU_ISSET(usable[1], &now));
  EXPECT_TRUE(CPU_ISSET(usable[2], &now));

  // A node allocation binds only while it touches the block.
  PlatformRestoreThreadAffinity(&saved_affinity_);
  ASSERT_EQ(PlatformSaveThreadAffinity(&saved_affinity_), 1);
  // Node 3 wraps to node 1 in the same way. The thread starts from its full CPU set here, so a
  // binding left in place afterwards would make the mask differ from the allowed one.
  auto* block = static_cast<unsigned char*>(AllocatePagesOnNode(100000, 3));
  EXPECT_TRUE(AllZero(block, 100000));
  ReleasePages(block);
  CPU_ZERO(&now);
  sched_getaffinity(0, sizeof now, &now);
  EXPECT_TRUE(CPU_EQUAL(&now, &allowed));
  nodes.Remove(2);
}

}  // namespace
