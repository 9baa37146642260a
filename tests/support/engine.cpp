/*
 * Allocates the shared state and root block, builds the start-up tables, and offers helpers for
 * the tests. SetUpEngineForTests must run before SetUpFen, which writes through shared->block[0].
 */
#include "support/engine.h"

#include <cstring>
#include <vector>

#include "core/game.h"
#include "driver/game.h"
#include "evaluation/evaluation.h"

void SetUpEngineForTests() {
  shared = static_cast<SharedState*>(AllocatePages(sizeof(SharedState)));
  shared->block[0] = static_cast<SearchBlock*>(AllocatePages(sizeof(SearchBlock)));
  BuildTablesAndStartPosition();
  AllocatePawnHashTable(32768);
  MirrorPieceSquareTables();
}

int SetUpFen(const std::string& fen) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < fen.size()) {
    size_t end = fen.find(' ', at);
    if (end == std::string::npos) end = fen.size();
    if (end > at) words.push_back(fen.substr(at, end - at));
    at = end + 1;
  }
  // These pointers lead into the strings of words, so words must not change until the parse is
  // done.
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  ParseFenPosition(&shared->block[0]->ply_state[0], static_cast<int>(args.size()), args.data(), 0);
  return game.wtm;
}

int CountOccurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // Stepping by one finds "aa" twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::string TestDataPath(const std::string& name) {
  return std::string(OSTRAK_TEST_DATA) + "/" + name;
}
