// Runs the engine binary as an interface does: its standard input and output
// are pipes, it works in a fresh temporary directory that also holds its log
// and game files.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct EnginePipe {
  pid_t pid = -1;
  int to_engine = -1;
  int from_engine = -1;
  std::string directory;
  std::string unread;              // bytes read but not yet cut into lines
  std::vector<std::string> lines;  // every line the engine printed
};

inline std::string MakeTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/ostrak_pipe_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return "";
  return name.data();
}

// Starts the binary with the given program arguments.
inline bool StartEngine(EnginePipe* engine, const std::vector<std::string>& arguments = {}) {
  engine->directory = MakeTempDirectory();
  if (engine->directory.empty()) return false;
  int input[2], output[2];
  if (pipe(input) != 0 || pipe(output) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    close(input[0]);
    close(input[1]);
    close(output[0]);
    close(output[1]);
    if (chdir(engine->directory.c_str()) != 0) _exit(126);
    setenv("OSTRAK_LOG_PATH", engine->directory.c_str(), 1);
    unsetenv("OSTRAK_XBOARD");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(OSTRAK_BINARY));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(OSTRAK_BINARY, argv.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  engine->pid = pid;
  engine->to_engine = input[1];
  engine->from_engine = output[0];
  return true;
}

inline void Send(EnginePipe* engine, const std::string& line) {
  std::string text = line + "\n";
  const char* at = text.c_str();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(engine->to_engine, at, left);
    if (n <= 0) return;
    at += n;
    left -= static_cast<size_t>(n);
  }
}

// Reads the next line; false when none came within the time or the engine
// closed its output.
inline bool ReadLine(EnginePipe* engine, std::string* line, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t end = engine->unread.find('\n');
    if (end != std::string::npos) {
      *line = engine->unread.substr(0, end);
      engine->unread.erase(0, end + 1);
      engine->lines.push_back(*line);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd waiting = {engine->from_engine, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(engine->from_engine, chunk, sizeof chunk);
    if (n <= 0) return false;
    engine->unread.append(chunk, static_cast<size_t>(n));
  }
}

// Reads lines until one starts with prefix; that line goes into *line.
inline bool ReadUntil(EnginePipe* engine, const std::string& prefix, std::string* line,
                      int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    std::string text;
    if (!ReadLine(engine, &text, static_cast<int>(left))) return false;
    if (text.compare(0, prefix.size(), prefix) == 0) {
      *line = text;
      return true;
    }
  }
}

// The engine's move of a "move X" line read within the time; empty when none.
inline std::string ReadEngineMove(EnginePipe* engine, int timeout_ms) {
  std::string line;
  if (!ReadUntil(engine, "move ", &line, timeout_ms)) return "";
  return line.substr(5);
}

// Lines read so far (from index first on) that start with prefix.
inline std::vector<std::string> LinesStartingWith(const EnginePipe& engine,
                                                  const std::string& prefix, size_t first = 0) {
  std::vector<std::string> found;
  for (size_t i = first; i < engine.lines.size(); i++)
    if (engine.lines[i].compare(0, prefix.size(), prefix) == 0) found.push_back(engine.lines[i]);
  return found;
}

// Sends "quit" and waits for the process; returns its exit code, -1 when it
// had to be killed.
inline int StopEngine(EnginePipe* engine, int timeout_ms = 5000) {
  if (engine->pid < 0) return -1;
  Send(engine, "quit");
  close(engine->to_engine);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int code = -1;
  for (;;) {
    pid_t done = waitpid(engine->pid, &status, WNOHANG);
    if (done == engine->pid) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(engine->pid, SIGKILL);
      waitpid(engine->pid, &status, 0);
      break;
    }
    usleep(2000);
  }
  // Whatever the engine printed last is kept too.
  std::string line;
  while (ReadLine(engine, &line, 200)) {
  }
  if (!engine->unread.empty()) engine->lines.push_back(engine->unread);
  engine->unread.clear();
  close(engine->from_engine);
  engine->pid = -1;
  return code;
}

// The text of the engine's first log file.
inline std::string ReadLog(const EnginePipe& engine) {
  std::ifstream file(engine.directory + "/log.001");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void RemoveEngineDirectory(const EnginePipe& engine) {
  if (engine.directory.empty()) return;
  std::string command = "rm -rf '" + engine.directory + "'";
  int status = std::system(command.c_str());
  (void)status;
}

// Starts the engine in xboard mode with protocol 2 and waits for the end of
// the feature lines.
inline bool StartXboardEngine(EnginePipe* engine) {
  if (!StartEngine(engine)) return false;
  Send(engine, "xboard");
  Send(engine, "protover 2");
  std::string line;
  return ReadUntil(engine, "feature done=1", &line, 10000);
}
