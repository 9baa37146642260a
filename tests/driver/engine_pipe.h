// The engine as an interface sees it, line by line: the child process of
// process.h with the lines it printed cut out of its output.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/process.h"

struct EnginePipe {
  EngineProcess process;
  std::string directory;           // the engine's working and log directory
  size_t taken = 0;                // bytes of the output already cut into lines
  std::vector<std::string> lines;  // every line the engine printed
};

// Starts the binary with the given program arguments.
inline bool StartEngine(EnginePipe* engine, const std::vector<std::string>& arguments = {}) {
  engine->directory = engine->process.directory();
  if (engine->directory.empty()) return false;
  engine->process.Start(arguments);
  return !testing::Test::HasFatalFailure();
}

inline void Send(EnginePipe* engine, const std::string& line) {
  engine->process.Send(line + "\n");
}

inline int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count());
}

// Reads the next line; false when none came within the time or the engine
// closed its output.
inline bool ReadLine(EnginePipe* engine, std::string* line, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::string& output = engine->process.output();
    size_t end = output.find('\n', engine->taken);
    if (end != std::string::npos) {
      *line = output.substr(engine->taken, end - engine->taken);
      engine->taken = end + 1;
      engine->lines.push_back(*line);
      return true;
    }
    int left = MillisecondsLeft(deadline);
    if (left <= 0 || !engine->process.OutputOpen()) return false;
    engine->process.ReadSome(left);
  }
}

// Reads lines until one starts with prefix; that line goes into *line.
inline bool ReadUntil(EnginePipe* engine, const std::string& prefix, std::string* line,
                      int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int left = MillisecondsLeft(deadline);
    if (left <= 0) return false;
    std::string text;
    if (!ReadLine(engine, &text, left)) return false;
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
// had to be killed. Whatever the engine printed last is kept too.
inline int StopEngine(EnginePipe* engine, int timeout_ms = 5000) {
  if (!engine->process.Running()) return -1;
  Send(engine, "quit");
  engine->process.CloseInput();
  const int code = engine->process.Wait(timeout_ms / 1000.0);
  std::string line;
  while (ReadLine(engine, &line, 200)) {
  }
  const std::string& output = engine->process.output();
  if (engine->taken < output.size()) engine->lines.push_back(output.substr(engine->taken));
  engine->taken = output.size();
  engine->process.CloseOutput();
  return code;
}

// The text of the engine's first log file.
inline std::string ReadLog(const EnginePipe& engine) {
  std::ifstream file(engine.directory + "/log.001");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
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
