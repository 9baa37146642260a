// Runs command lines in this process through the interpreter and collects
// what they print on standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/records.h"
#include "driver/commands.h"
#include "driver/input.h"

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

// Removes, at the end of every test, the scratch directories the test made
// (after its fixture's TearDown has left them).
class ScratchDirectoryRemover : public testing::EmptyTestEventListener {
 public:
  static std::vector<std::string>& Made() {
    static std::vector<std::string> made;
    return made;
  }
  static void RemoveAll() {
    for (const std::string& directory : Made()) {
      std::error_code error;
      std::filesystem::remove_all(directory, error);
    }
    Made().clear();
  }
  void OnTestEnd(const testing::TestInfo&) override { RemoveAll(); }
  // What suites made outside any test goes when the program ends.
  void OnTestProgramEnd(const testing::UnitTest&) override { RemoveAll(); }
};

// A fresh directory under the test temporary directory, removed with all it
// holds when the test that made it ends.
inline std::string MakeScratchDirectory(const std::string& name) {
  static const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ScratchDirectoryRemover);
    return true;
  }();
  (void)installed;
  std::string pattern = testing::TempDir() + "ostrak_" + name + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  ScratchDirectoryRemover::Made().push_back(pattern);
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
