// The score scale that the evaluation, the search, the tablebases and the
// reports share: centipawns from the side to move's view in the search.
#pragma once

constexpr int kMateScore = 32768;  // being mated at ply p scores -(kMateScore - p)
constexpr int kMateBound = 32468;  // |v| > kMateBound is a mate score
constexpr int kInfinity = 32769;   // beyond every score: the widest window is -32769..+32769

// Mate distances in plies from the root.
inline constexpr int MateInPlies(int plies) {
  return kMateScore - plies;
}
constexpr int kMateWithThisMove = MateInPlies(2);  // the engine's move mates
constexpr int kMatedAtRoot = -MateInPlies(1);      // the side to move is mated already
