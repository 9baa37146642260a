// Ostrak's own layer over the operating system: page memory, the millisecond
// clock, input polling, threads and memory-node placement, console colour and
// spin locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Page memory: zero-filled, page-aligned; a failed commit ends the process
// with the system's error code and prints nothing. The block's size is kept
// with it, so releasing needs only the address (null is ignored).
void* PlatformCommitPages(size_t size);
// The same, but a commit that fails returns null.
void* PlatformTryCommitPages(size_t size);
void PlatformReleasePages(void* address);
size_t PlatformPageSize();
// The memory in bytes the machine can give now without swapping (the
// kernel's estimate of available memory): the most one table may ask for.
uint64_t PlatformAvailableMemory();

// Milliseconds from a monotonic clock; wraps after about 49 days.
uint32_t PlatformMilliseconds();
// The engine's clock in centiseconds: every clock and time stamp of the engine
// comes from here; the value wraps with the millisecond counter.
inline unsigned int GetTimeCentiseconds() {
  return PlatformMilliseconds() / 10;
}

// Input polling of a descriptor: 1 when a read would not block (data waiting,
// end of file or an error to report), else 0.
int PlatformInputReady(int fd);
// 1 when the descriptor is a terminal.
int PlatformIsTerminal(int fd);

// Memory nodes as the kernel describes them under this directory (one
// "nodeN" directory with a "cpulist" file per node). Tests may point it at a
// directory tree of their own.
extern const char* platform_node_directory;

// The highest node number (0 on a machine with one node); -1 when the system
// gives no node description.
int PlatformHighestNumaNode();
// The CPUs of a node, lowest first: returns how many the node has (0 when the
// node is missing or empty) and stores the first `capacity` into `cpus`.
int PlatformNodeCpus(int node, int* cpus, int capacity);
// 1 when the CPU belongs to the node.
int PlatformNodeHasCpu(int node, int cpu);
// CPU mask of a node in 64 bits for messages (CPUs 0..63 only).
uint64_t PlatformNodeCpuMask(int node);
// The CPU the calling thread runs on; -1 when unknown.
int PlatformCurrentCpu();
int PlatformCpuCount();

// Binds the calling thread to every CPU of the node (threads it creates
// afterwards inherit the binding). Returns the number of CPUs bound; 0 when
// the node has none or the binding failed, and the thread is then unchanged.
int PlatformBindThreadToNode(int node);

// The calling thread's CPU set, saved before a temporary binding.
struct PlatformAffinity {
  void* set;
  size_t size;
};
// Returns 1 when the set was saved; the restore call then frees it.
int PlatformSaveThreadAffinity(PlatformAffinity* saved);
void PlatformRestoreThreadAffinity(PlatformAffinity* saved);

// Starts a thread that runs entry(argument); it inherits the calling
// thread's CPU binding. Returns a non-zero handle, 0 when no thread started.
// The process may end while the thread still runs.
uintptr_t PlatformStartThread(int (*entry)(int), int argument);
// Waits until the thread of a handle from PlatformStartThread has ended.
// Each thread is waited for at most once.
void PlatformJoinThread(uintptr_t handle);
// A hint to the processor inside a spin loop.
inline void PlatformSpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Console colour: writes the ANSI code for highlighted (black on white) or
// normal text to standard output, only when standard output is a terminal.
void PlatformConsoleColour(int highlight);

// Spin locks on a 32-bit word: acquire by exchange, release by a release store.
inline void Lock(std::atomic<int32_t>& word) {
  while (word.exchange(1, std::memory_order_acquire) != 0) {
    while (word.load(std::memory_order_relaxed) != 0) {
    }
  }
}
inline void Unlock(std::atomic<int32_t>& word) {
  word.store(0, std::memory_order_release);
}

// Files written whole and then put in place.
// Creates a new, empty file beside target (same directory, a name of its own
// made from target's), exclusively, so no other file is ever overwritten. It
// gets target's permissions when target exists. Returns the stream (opened
// for reading and writing) with its name in name, or null.
FILE* PlatformCreateFileBeside(const char* target, char* name, int size);
// Flushes the stream and forces its data to the disk; 1 when all went well.
int PlatformSyncStream(FILE* stream);
// Renames from over to in one step; 1 when done.
int PlatformReplaceFile(const char* from, const char* to);
// Creates a private directory beside target (as above); its name in name.
// Returns 1, or 0 when none could be made.
int PlatformCreateDirectoryBeside(const char* target, char* name, int size);
// Removes an empty directory; 1 when done.
int PlatformRemoveDirectory(const char* name);
// 1 when the stream was opened for writing.
int PlatformStreamWritable(FILE* stream);
// The size in bytes of the file of the stream; -1 when unknown.
long PlatformStreamSize(FILE* stream);
// 1 when the two streams are the same file.
int PlatformSameFile(FILE* a, FILE* b);

// While one lives, a write past the process's file-size limit fails with an
// error that the writer reports, instead of ending the process.
class PlatformFileSizeGuard {
 public:
  PlatformFileSizeGuard();
  ~PlatformFileSizeGuard();
  PlatformFileSizeGuard(const PlatformFileSizeGuard&) = delete;
  PlatformFileSizeGuard& operator=(const PlatformFileSizeGuard&) = delete;

 private:
  void (*previous_)(int);
};
