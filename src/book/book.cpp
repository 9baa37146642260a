// Book move choice at the root: the root moves are looked up in the start book
// and in book.bin, screened by their results, learned values and CAP scores,
// weighed, and one is drawn at random by weight or chosen by a short search.
#include "book/book.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/game.h"
#include "core/records.h"
#include "evaluation/evaluation.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr int kMaxBookMoves = 200;
constexpr int kNoneYet = 999999;

// The per-move columns of one call; every filtering step moves them together.
struct BookMoves {
  int count;
  Move move[kMaxBookMoves];
  int status[kMaxBookMoves];
  int played[kMaxBookMoves];
  int learn[kMaxBookMoves];    // centipawns from the mover's view
  int cap[kMaxBookMoves];      // kNoCapScore for none
  int eval[kMaxBookMoves];     // positional part of the static evaluation
  int percent[kMaxBookMoves];  // start-book percentage; 0 = not in the start book
  float sortv[kMaxBookMoves];
};
BookMoves moves;

// Copies of the start-book records that match root moves.
BookRecord start_records[kMaxBookMoves];
int start_count;

// The cluster of book.bin plus the start-book records it lacks.
BookRecord merged[kClusterCapacity + kMaxBookMoves];

inline bool HasMarks(int status, int marks) {
  return (status & marks) != 0;
}

void CopyMove(BookMoves& m, int to, int from) {
  m.move[to] = m.move[from];
  m.status[to] = m.status[from];
  m.played[to] = m.played[from];
  m.learn[to] = m.learn[from];
  m.cap[to] = m.cap[from];
  m.eval[to] = m.eval[from];
  m.percent[to] = m.percent[from];
  m.sortv[to] = m.sortv[from];
}

void SwapMoves(BookMoves& m, int a, int b) {
  std::swap(m.move[a], m.move[b]);
  std::swap(m.status[a], m.status[b]);
  std::swap(m.played[a], m.played[b]);
  std::swap(m.learn[a], m.learn[b]);
  std::swap(m.cap[a], m.cap[b]);
  std::swap(m.eval[a], m.eval[b]);
  std::swap(m.percent[a], m.percent[b]);
  std::swap(m.sortv[a], m.sortv[b]);
}

// Keeps the moves for which keep(i) holds, in order.
template <typename Keep>
void FilterMoves(BookMoves& m, Keep keep) {
  int kept = 0;
  for (int i = 0; i < m.count; i++)
    if (keep(i)) CopyMove(m, kept++, i);
  m.count = kept;
}

// True when the move's result bits say the mover's side won (or the result
// is unknown).
inline bool IsWon(int status, int wtm) {
  return HasMarks(status, wtm ? kBookWhiteWon : kBookBlackWon);
}

// 1 when making move at ply 1 reaches the 50-move limit or repeats a game
// position with the same side to move; the move is made and taken back.
bool MoveSpoilsBook(SearchBlock* block, Move move, int wtm) {
  ApplyMove(block, 1, move, wtm);
  bool spoils = block->ply_state[2].rule_50 >= 100;
  for (int i = block->rep_index - 1; !spoils && i >= 0; i -= 2)
    spoils = block->repetition_list[i] == block->pos.hash_key;
  RetractMove(block, 1, move, wtm);
  return spoils;
}

// A record's learned value in centipawns, truncated towards zero. Values no
// learning can produce (beyond 10,000 pawns, or not a number) count as none.
int LearnedCentipawns(float learn) {
  float centipawns = learn * 100.0f;
  if (!(std::fabs(centipawns) < 1.0e6f)) return 0;
  return static_cast<int>(centipawns);
}

const char* MarkText(int status) {
  if (status & kBookBlunder) return "??";
  if (status & kBookMistake) return "? ";
  if (status & kBookEqual) return "= ";
  if (status & kBookGood) return "! ";
  if (status & kBookExcellent) return "!!";
  return "  ";
}

int PlayedPercent(int played, int total) {
  return played * 100 / (total > 1 ? total : 1);
}

const char* PlayableText(int i, int wtm) {
  int st = moves.status[i];
  if (HasMarks(st, book_accept_mask)) return HasMarks(st, book_reject_mask) ? "  N" : "  Y";
  if (HasMarks(st, book_reject_mask)) return "  N";
  if (moves.percent[i] || HasMarks(st, kBookGood | kBookExcellent) || IsWon(st, wtm)) return "  Y";
  return "  N";
}

void PrintScreeningTable(SearchBlock* block, int wtm, int total, bool full) {
  if (full) {
    PrintMasked(kGeneralClass, "  after screening, the following moves can be played\n");
    PrintMasked(kGeneralClass,
                "  move     played    %%  score    learn     CAP     sortv   P%%  P\n");
  } else {
    PrintMasked(kGeneralClass, "  move     played    %%  score     sortv  P%%  P\n");
  }
  for (int i = 0; i < moves.count; i++) {
    PrintMasked(kGeneralClass, "%6s", FormatMoveText(block, moves.move[i], 1, wtm));
    PrintMasked(kGeneralClass, "%s", MarkText(moves.status[i]));
    PrintMasked(kGeneralClass, "   %6d", moves.played[i]);
    PrintMasked(kGeneralClass, "  %3d", PlayedPercent(moves.played[i], total));
    PrintMasked(kGeneralClass, "%s", FormatScorePadded(moves.eval[i], wtm));
    if (full) {
      PrintMasked(kGeneralClass, "%9.2f", moves.learn[i] / 100.0);
      PrintMasked(kGeneralClass, "%9.2f", moves.cap[i] / 100.0);
    }
    PrintMasked(kGeneralClass, " %9.1f", moves.sortv[i]);
    PrintMasked(kGeneralClass, " %3d", moves.percent[i]);
    PrintMasked(kGeneralClass, "%s\n", PlayableText(i, wtm));
  }
}

// Prints prefix, the SAN of the first n moves separated by ", ", then "}\n".
void PrintMoveList(SearchBlock* block, int wtm, const char* prefix, int n) {
  char text[4096];
  size_t used = std::snprintf(text, sizeof text, "%s", prefix);
  for (int i = 0; i < n && used < sizeof text; i++)
    used += std::snprintf(text + used, sizeof text - used, "%s%s", i ? ", " : "",
                          FormatMoveText(block, moves.move[i], 1, wtm));
  PrintMasked(kGeneralClass, "%s}\n", text);
}

// The book report for the search report lines: "book moves (e4 60%, ...)\n".
void BuildReportText(SearchBlock* block, int wtm, int total) {
  char* text = shared->report_text;
  const size_t size = sizeof shared->report_text;
  text[0] = '\0';
  if (moves.count == 0) return;
  size_t used = std::snprintf(text, size, "book moves (");
  const size_t closing = 3;  // ")\n" and the terminator
  for (int i = 0; i < moves.count; i++) {
    char item[64];
    int length = std::snprintf(item, sizeof item, "%s%s %d%%", i ? ", " : "",
                               FormatMoveText(block, moves.move[i], 1, wtm),
                               PlayedPercent(moves.played[i], total));
    // Moves that do not fit are left out of the text.
    if (length < 0 || used + length + closing > size) break;
    std::memcpy(text + used, item, length + 1);
    used += length;
  }
  std::snprintf(text + used, size - used, ")\n");
}

// Copies the root block's search line into record 1, where the caller of Book
// takes the book line from.
void KeepSearchedLine(SearchBlock* block) {
  block->pv[1] = block->pv[0];
}

void SetSingleMoveLine(SearchBlock* block, Move move) {
  block->pv[1].path[1] = move;
  block->pv[1].pathl = 1;
  block->pv[1].path_depth = 0;
}

// A search among the candidates (the first n book moves). Returns its value.
int SearchCandidates(int wtm, int n) {
  SharedState* s = shared;
  for (int i = 0; i < n; i++) {
    s->root_moves[i].move = moves.move[i];
    s->root_moves[i].nodes = 0;
    s->root_moves[i].status = 0;
  }
  s->root_move_count = n;
  game.last_pv.path_depth = 0;
  s->book_search = 1;
  int value = DeepenSearch(wtm, 1, 1);
  s->book_search = 0;
  return value;
}

int RandomChoice(SearchBlock* block, int wtm, int n, int total) {
  int64_t r = static_cast<int32_t>(GenerateRandomWord());
  int extra = static_cast<int>(PlatformMilliseconds() / 1000 % 13);
  for (int i = 0; i < extra; i++) r = static_cast<int32_t>(GenerateRandomWord());
  const bool by_percent = moves.percent[0] != 0;
  auto weight = [&](int j) -> double {
    double w = moves.sortv[j];
    return by_percent ? w : w * w;
  };
  int64_t sum = 0;
  for (int j = 0; j < n; j++) sum = static_cast<int64_t>(sum + weight(j));
  if (sum < 1) sum = 1;
  int64_t rem = (r < 0 ? -r : r) % sum;
  int chosen = n - 1;
  for (int j = 0; j < n; j++) {
    rem = static_cast<int64_t>(rem - weight(j));
    if (rem < 0) {
      chosen = j;
      break;
    }
  }

  Move move = moves.move[chosen];
  SetSingleMoveLine(block, move);
  char move_text[32], reply_text[32] = "";
  std::snprintf(move_text, sizeof move_text, "%s", FormatMoveText(block, move, 1, wtm));
  if (!modes.tournament_mode) {
    ApplyMove(block, 1, move, wtm);
    Move reply = FindBookReply(block, wtm ^ 1);
    if (reply) {
      block->pv[1].path[2] = reply;
      block->pv[1].pathl = 2;
      std::snprintf(reply_text, sizeof reply_text, "%s", FormatMoveText(block, reply, 2, !wtm));
    }
    RetractMove(block, 1, move, wtm);
  }

  const char* mark = "";
  static const int kMarks[5] = {kBookBlunder, kBookMistake, kBookEqual, kBookGood, kBookExcellent};
  static const char* const kMarkTexts[5] = {"??", "?", "=", "!", "!!"};
  for (int k = 0; k < 5; k++) {
    if (moves.status[chosen] & book_accept_mask & kMarks[k]) {
      mark = kMarkTexts[k];
      break;
    }
  }
  PrintMasked(kGeneralClass, "               book   0.0s    %3d%%   ",
              PlayedPercent(moves.played[chosen], total));
  PrintMasked(kGeneralClass, " %s%s", move_text, mark);
  if (block->pv[1].pathl == 2) PrintMasked(kGeneralClass, " %s", reply_text);
  PrintMasked(kGeneralClass, "\n");
  return 1;
}

// ---------------------------------------------------------------------------
// The steps of Book, in their order.

// The start-book records of the root moves. False when a root move spoils
// the book.
bool ReadStartBookMoves(SearchBlock* block, int wtm, uint64_t root_key) {
  start_count = 0;
  const int records = ReadBookCluster(start_book_file, root_key, nullptr);
  for (int i = 0; i < shared->root_move_count; i++) {
    Move move = shared->root_moves[i].move;
    if (MoveSpoilsBook(block, move, wtm)) return false;
    int found = FindBookRecord(cluster_buffer, records, BookKeyOfMove(block, 1, move, wtm));
    if (found >= 0 && start_count < kMaxBookMoves)
      start_records[start_count++] = cluster_buffer[found];
  }
  return true;
}

// The root's cluster of book.bin with the start-book records it lacks
// appended (played count 0); returns the number of records in `merged`.
int MergeMainCluster(uint64_t root_key) {
  int cluster = ReadBookCluster(book_file, root_key, nullptr);
  std::memcpy(merged, cluster_buffer, sizeof(BookRecord) * cluster);
  const int in_main = cluster;
  for (int i = 0; i < start_count; i++) {
    if (FindBookRecord(merged, in_main, RecordKey(start_records[i])) >= 0) continue;
    merged[cluster] = start_records[i];
    merged[cluster].status_played &= 0xff000000u;
    cluster++;
  }
  return cluster;
}

// The book moves of the root, in root-move order, from the merged cluster.
// Returns the sum of their played counts, or -1 when a root move spoils the
// book.
int CollectBookMoves(SearchBlock* block, int wtm, int cluster) {
  SharedState* s = shared;
  moves.count = 0;
  int total_played = 0;
  for (int i = 0; i < s->root_move_count; i++) {
    Move move = s->root_moves[i].move;
    uint64_t before = block->pos.hash_key;
    ApplyMove(block, 1, move, wtm);
    bool spoils = block->ply_state[2].rule_50 >= 100;
    for (int r = block->rep_index - 1; !spoils && r >= 0; r -= 2)
      spoils = block->repetition_list[r] == block->pos.hash_key;
    if (spoils) {
      RetractMove(block, 1, move, wtm);
      return -1;
    }
    uint64_t key = BookKey(before, block->pos.hash_key, wtm);
    int found = FindBookRecord(merged, cluster, key);
    if (found >= 0 && moves.count < kMaxBookMoves) {
      const BookRecord& record = merged[found];
      int n = moves.count++;
      moves.move[n] = move;
      moves.status[n] = BookStatus(record);
      moves.played[n] = BookPlayed(record) + (s->puzzling ? 1 : 0);
      int learn = LearnedCentipawns(record.learn);
      moves.learn[n] = wtm ? learn : -learn;
      moves.cap[n] = record.cap;
      int material = wtm ? block->pos.material_evaluation : -block->pos.material_evaluation;
      moves.eval[n] = ScorePosition(block, 2, wtm, -99999, 99999) - material;
      moves.percent[n] = 0;
      moves.sortv[n] = 0;
      total_played += moves.played[n];
      int start = FindBookRecord(start_records, start_count, key);
      if (start >= 0) {
        moves.status[n] |= BookStatus(start_records[start]);
        moves.percent[n] = BookPlayed(start_records[start]);
      }
    }
    RetractMove(block, 1, move, wtm);
  }
  return total_played;
}

// The largest played count among the moves not marked as a mistake.
int MostPlayedCount() {
  int maxp = -kNoneYet;
  for (int i = 0; i < moves.count; i++)
    if (!HasMarks(moves.status[i], kBookMistake) && moves.played[i] > maxp) maxp = moves.played[i];
  return maxp;
}

// Marks moves "?" or "!" by their results, learned values, CAP scores and
// start-book percentages; lim is a tenth of the largest played count.
void ScreenBookMoves(int wtm, int lim) {
  for (int i = 0; i < moves.count; i++) {
    int& st = moves.status[i];
    const int L = moves.learn[i], Q = moves.cap[i], p = moves.played[i], P = moves.percent[i];
    const bool won = IsWon(st, wtm);
    if (L <= -80 && P == 0 && !HasMarks(st, kBookGood | kBookExcellent)) st |= kBookMistake;
    bool rule3;
    if (!won) {
      if (P != 0) {
        rule3 = false;
      } else {
        if (!HasMarks(st, kBookGood | kBookExcellent)) st |= kBookMistake;
        rule3 = p < lim;
      }
    } else {
      rule3 = p < lim && P == 0;
    }
    if (rule3 && book_random && !HasMarks(st, kBookGood | kBookExcellent) && Q == kNoCapScore) {
      st |= kBookMistake;
      continue;
    }
    if (L >= 100 && !HasMarks(st, kBookBlunder | kBookMistake)) st |= kBookGood;
    if (Q >= 150 && !HasMarks(st, kBookBlunder | kBookMistake))
      st |= kBookGood;
    else if (Q <= -100 && Q != kNoCapScore && !HasMarks(st, kBookBlunder | kBookMistake))
      st |= kBookMistake;
    if (P != 0) st |= kBookGood;
  }
}

// Sort values of every book move, in single precision, from the ranges over
// the moves that stay playable; the marked moves then go in front.
void CalculateBookSortValues(int maxp) {
  int minL = kNoneYet, maxL = -kNoneYet, minQ = kNoneYet, maxQ = -kNoneYet;
  int minE = kNoneYet, maxE = -kNoneYet;
  for (int i = 0; i < moves.count; i++) {
    if (HasMarks(moves.status[i], kBookMistake)) continue;
    minL = std::min(minL, moves.learn[i]);
    maxL = std::max(maxL, moves.learn[i]);
    if (moves.cap[i] != kNoCapScore) {
      minQ = std::min(minQ, moves.cap[i]);
      maxQ = std::max(maxQ, moves.cap[i]);
    }
    minE = std::min(minE, moves.eval[i]);
    maxE = std::max(maxE, moves.eval[i]);
    maxp = std::max(maxp, moves.played[i]);
  }
  if (maxQ < 0) maxQ = 0;
  const int D = maxp + 1;

  for (int i = 0; i < moves.count; i++) {
    float sv = 1.0f + 1000.0f * book_weight_freq * moves.played[i] / D;
    if (minL < maxL) sv += 1000.0f * book_weight_learn * (moves.learn[i] - minL) / (maxL - minL);
    if (moves.cap[i] != kNoCapScore)
      sv += 1000.0f * book_weight_cap * (moves.cap[i] - minQ) / std::max(50, maxQ - minQ);
    if (minE < maxE)
      sv += 1000.0f * book_weight_eval * (moves.eval[i] - minE) / std::max(50, maxE - minE);
    moves.sortv[i] = sv;
  }
  bool any_good = false;
  for (int i = 0; i < moves.count; i++)
    any_good |= HasMarks(moves.status[i], kBookGood | kBookExcellent);
  if (any_good) {
    for (int i = 0; i < moves.count; i++) {
      if (HasMarks(moves.status[i], kBookGood | kBookExcellent)) moves.sortv[i] += 8000;
      if (!HasMarks(moves.status[i], kBookBlunder | kBookMistake)) moves.sortv[i] += 4000;
    }
  }
}

// Stable sort: start-book percentage, then sort value, both descending.
void SortBookMoves() {
  for (int pass = 0; pass < moves.count - 1; pass++) {
    for (int i = 0; i < moves.count - 1 - pass; i++) {
      bool out_of_order =
          moves.percent[i] < moves.percent[i + 1] ||
          (moves.percent[i] == moves.percent[i + 1] && moves.sortv[i] < moves.sortv[i + 1]);
      if (out_of_order) SwapMoves(moves, i, i + 1);
    }
  }
}

// Keeps the start-book moves when there are any, else the moves not marked
// bad; their sort values become whole numbers.
void KeepPlayableMoves() {
  bool any_percent = false;
  for (int i = 0; i < moves.count; i++) any_percent |= moves.percent[i] != 0;
  if (any_percent)
    FilterMoves(moves, [](int i) { return moves.percent[i] != 0; });
  else
    FilterMoves(moves,
                [](int i) { return !HasMarks(moves.status[i], kBookBlunder | kBookMistake); });
  for (int i = 0; i < moves.count; i++) moves.sortv[i] = std::trunc(moves.sortv[i]);
}

// Keeps the moves the accept mask prefers, best marks first. Returns true
// when "!!" or "!" selected them.
bool SelectByAcceptMask() {
  const int A = book_accept_mask;
  auto count_with = [](int marks) {
    int n = 0;
    for (int i = 0; i < moves.count; i++) n += HasMarks(moves.status[i], marks);
    return n;
  };
  int marks = 0;
  bool preferred = false;
  if ((A & kBookExcellent) && count_with(kBookExcellent)) {
    marks = kBookExcellent;
    preferred = true;
  } else if ((A & kBookGood) && count_with(kBookGood)) {
    marks = kBookGood;
    preferred = true;
  } else if ((A & kBookEqual) && count_with(kBookEqual)) {
    marks = kBookEqual;
  } else if (count_with(A)) {
    marks = A;
  }
  if (marks) FilterMoves(moves, [marks](int i) { return HasMarks(moves.status[i], marks); });
  return preferred;
}

// The number of candidates: the book width, or all moves marked "!" when
// there are more of them.
int CountCandidates() {
  int good = 0;
  for (int i = 0; i < moves.count; i++) good += HasMarks(moves.status[i], kBookGood);
  return std::max(std::min(moves.count, book_width), good);
}

// Gives the first n candidates that have a start-book percentage their share
// of the sort values of those that have none.
void ScaleStartBookWeights(int n) {
  double S = 0;
  int T = 0;
  for (int i = 0; i < n; i++) {
    if (moves.percent[i])
      T += moves.percent[i];
    else
      S += moves.sortv[i];
  }
  if (std::fabs(S) < 0.0001) S = 1000;
  if (T > 99) T = 99;
  for (int i = 0; i < n; i++)
    if (moves.percent[i])
      moves.sortv[i] = static_cast<float>(S / (1 - T / 100.0) * moves.percent[i] / 100);
}

// The ponder search in tournament mode looks at the moves outside the first
// n candidates only.
int SearchOutsideTheBook(SearchBlock* block, int wtm, int n) {
  SharedState* s = shared;
  PrepareRootMoves(wtm);
  int kept = 0;
  for (int i = 0; i < s->root_move_count; i++) {
    bool candidate = false;
    for (int j = 0; j < n; j++) candidate |= s->root_moves[i].move == moves.move[j];
    if (!candidate) s->root_moves[kept++] = s->root_moves[i];
  }
  s->root_move_count = kept;
  PrintMasked(kGeneralClass, "               moves considered {only non-book moves}\n");
  if (kept > 1) {
    game.last_pv.path_depth = 0;
    s->book_search = 1;
    DeepenSearch(wtm, 1, 1);
    s->book_search = 0;
    KeepSearchedLine(block);
  } else {
    SetSingleMoveLine(block, moves.move[0]);
  }
  return 1;
}

// A short search among the first n candidates; the book is given up (0, the
// caller's root list back) when its value is below -50.
int ChooseBySearch(SearchBlock* block, int wtm, int n) {
  SharedState* s = shared;
  static RootMove kept_moves[kMaxRootMoves];
  const int kept_count = s->root_move_count;
  std::memcpy(kept_moves, s->root_moves, sizeof kept_moves);
  int value = SearchCandidates(wtm, n);
  s->abort_search = 0;
  if (value < -50) {
    game.last_pv.path_depth = 0;
    std::memcpy(s->root_moves, kept_moves, sizeof kept_moves);
    s->root_move_count = kept_count;
    return 0;
  }
  KeepSearchedLine(block);
  return 1;
}

}  // namespace

int Book(SearchBlock* block, int wtm, int root_moves_ready) {
  SharedState* s = shared;
  if (s->moves_out_of_book >= 7) return 0;
  // Without book.bin no book move is played at all. Out of both books the
  // answer is 0 as well; the root move list is only built when a book holds
  // the position.
  if (book_file == nullptr) return 0;
  const uint64_t root_key = block->pos.hash_key;
  const bool in_start_book =
      start_book_file && ReadBookCluster(start_book_file, root_key, nullptr) != 0;
  if (!in_start_book && ReadBookCluster(book_file, root_key, nullptr) == 0) return 0;
  if (!root_moves_ready) PrepareRootMoves(wtm);

  start_count = 0;
  if (in_start_book && !ReadStartBookMoves(block, wtm, root_key)) return 0;
  const int cluster = MergeMainCluster(root_key);
  if (cluster == 0) return 0;
  const int total_played = CollectBookMoves(block, wtm, cluster);
  if (total_played < 0 || moves.count == 0) return 0;

  const int maxp = MostPlayedCount();
  ScreenBookMoves(wtm, maxp / 10);
  CalculateBookSortValues(maxp);
  SortBookMoves();
  if (show_book) PrintScreeningTable(block, wtm, total_played, true);
  KeepPlayableMoves();
  if (!s->puzzling) BuildReportText(block, wtm, total_played);

  const bool preferred = !s->puzzling && moves.count > 0 && SelectByAcceptMask();
  if (moves.count == 0) return 0;
  PrintMoveList(block, wtm, "               book moves {", moves.count);

  const int n = CountCandidates();
  if (n <= 0) return 0;
  if (show_book) PrintMoveList(block, wtm, "               moves considered {", n);
  ScaleStartBookWeights(n);
  if (show_book) {
    int all = moves.count;
    moves.count = n;
    PrintScreeningTable(block, wtm, total_played, false);
    moves.count = all;
  }

  // The choice.
  bool search_candidates;
  if (s->puzzling) {
    if (modes.tournament_mode) return SearchOutsideTheBook(block, wtm, n);
    search_candidates = false;
  } else {
    search_candidates =
        book_random == 0 || (modes.tournament_mode && moves.played[n - 1] < book_trigger);
  }
  if (!search_candidates) return RandomChoice(block, wtm, n, total_played);
  if (preferred) {
    SetSingleMoveLine(block, moves.move[0]);
    return 1;
  }
  return ChooseBySearch(block, wtm, n);
}

Move FindBookReply(SearchBlock* block, int side) {
  if (book_file == nullptr) return 0;
  int count = ReadBookCluster(book_file, block->pos.hash_key, nullptr);
  if (count == 0) return 0;
  Move list[512];
  Move* end = GenerateCaptureMoves(block, 2, side, list);
  end = GenerateQuietMoves(block, 2, side, end);
  Move reply = 0;
  int best = -1;
  for (Move* m = list; m < end; m++) {
    int found = FindBookRecord(cluster_buffer, count, BookKeyOfMove(block, 2, *m, side));
    if (found >= 0 && BookPlayed(cluster_buffer[found]) > best) {
      best = BookPlayed(cluster_buffer[found]);
      reply = *m;
    }
  }
  return reply;
}
