// Runs command lines in this process through the interpreter and collects
// what they print on standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "search/records.h"

struct CapturedRun {
  int result;
  std::string text;
};

inline CapturedRun RunCaptured(const std::string& line) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  SetInputLine(line.c_str());
  int result = ExecuteCommand(shared->block[0]);
  std::fflush(stdout);
  return {result, testing::internal::GetCapturedStdout()};
}

// The printed text of a command line.
inline std::string Output(const std::string& line) {
  return RunCaptured(line).text;
}

// A fresh directory under the test temporary directory.
inline std::string MakeScratchDirectory(const std::string& name) {
  std::string pattern = testing::TempDir() + "ostrak_" + name + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

inline bool FileExists(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file) std::fclose(file);
  return file != nullptr;
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}
