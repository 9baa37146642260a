// A small retrograde solver for endgames of up to four men, with its own move
// generator and its own position numbering. It knows nothing of the engine's
// tables: tbgen feeds its results to the engine's index functions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tbsolve {

constexpr int kMaxMen = 4;

enum Kind : int { kKing, kQueen, kRook, kBishop, kKnight, kPawn };
enum Colour : int { kWhite = 0, kBlack = 1 };

// The value of a position for the side to move, in moves: a win in n moves
// (n >= 1), a loss in n moves (n >= 0; 0 = mated now), a draw, or no position.
struct Outcome {
  enum Type : int8_t { kInvalid, kDraw, kWin, kLoss } type;
  int moves;
};

// A position of a material: the square of every man (in the material's order)
// and the side to move; en_passant is the square a double-stepped pawn passed
// over when the side to move may take it there, else -1.
struct Position {
  int square[kMaxMen];
  int stm;
  int en_passant;
};

struct Material {
  std::string name;  // "k" + White's men + "k" + Black's men, men in q r b n p order
  int count = 0;     // men, kings included
  int colour[kMaxMen];
  int kind[kMaxMen];  // man 0 is White's king; White's men come before Black's
  bool pawns = false;
};

// Parses a name such as "kqkp" (White first). False for anything else than
// two kings and at most two further men.
bool ParseMaterial(const std::string& name, Material* material);

class Table;

// Solves materials and keeps them for the captures and promotions of larger ones.
class Solver {
 public:
  // The solved table of a material (solving it and everything it leads to first).
  const Table& Solve(const std::string& name);
  // The value of a position of any material of up to four men (kings alone draw).
  Outcome Probe(const Material& material, const Position& position);
  // Progress lines go here (may be empty).
  std::function<void(const std::string&)> log;

 private:
  std::map<std::string, std::unique_ptr<Table>> tables_;
};

class Table {
 public:
  const Material& material() const { return material_; }
  // Every position of the table, en passant positions included, with its value.
  // Invalid positions are not visited.
  void ForEach(const std::function<void(const Position&, Outcome)>& visit) const;
  Outcome Value(const Position& position) const;
  // The symmetries the numbering folds: squares XOR these values.
  const std::vector<int>& symmetries() const { return symmetries_; }

 private:
  friend class Solver;
  friend struct Builder;
  Material material_;
  std::vector<int> symmetries_;
  int king_codes_ = 0;         // squares White's king may take in the numbering (16 or 32)
  uint64_t normal_ = 0;        // positions without an en passant right
  std::vector<int8_t> value_;  // per position: see Encode below
  std::unordered_map<uint64_t, uint32_t> ep_;  // (normal index, square) -> en passant node
  std::vector<uint64_t> ep_keys_;              // per en passant node, its key

  uint64_t NormalIndex(const Position& p, int* transform) const;
  void Decode(uint64_t node, Position* p) const;
  int64_t Node(const Position& p) const;  // -1 when there is none
};

}  // namespace tbsolve
