// Retrograde solver: every position of a material is numbered, its legal moves
// counted and its captures and promotions valued from the smaller materials;
// then mates are propagated backwards ply by ply through un-made moves.
#include "tbsolve.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tbsolve {
namespace {

using Bits = uint64_t;

// Squares run from a1 = 0 to h8 = 63, the file in the low three bits and the rank above them. So s
// ^ 7 mirrors the files and s ^ 56 the ranks, which the numbering below relies on.
constexpr Bits Bit(int s) {
  return Bits{1} << s;
}
int File(int s) {
  return s & 7;
}
int Rank(int s) {
  return s >> 3;
}

// Attack sets and alignments for all squares, filled in by the constructor and only read
// afterwards.
struct Geometry {
  Bits knight[64], king[64], pawn_attacks[2][64];
  Bits between[64][64];  // squares strictly between two aligned squares
  int8_t line[64][64];   // 1 same rank or file, 2 same diagonal, 0 neither
  Geometry() {
    for (int s = 0; s < 64; s++) {
      knight[s] = king[s] = pawn_attacks[0][s] = pawn_attacks[1][s] = 0;
      for (int t = 0; t < 64; t++) {
        int df = File(t) - File(s), dr = Rank(t) - Rank(s);
        int adf = std::abs(df), adr = std::abs(dr);
        if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) knight[s] |= Bit(t);
        if (t != s && adf <= 1 && adr <= 1) king[s] |= Bit(t);
        if (adf == 1 && dr == 1) pawn_attacks[kWhite][s] |= Bit(t);
        if (adf == 1 && dr == -1) pawn_attacks[kBlack][s] |= Bit(t);
        line[s][t] = 0;
        between[s][t] = 0;
        if (t == s) continue;
        if (df == 0 || dr == 0)
          line[s][t] = 1;
        else if (adf == adr)
          line[s][t] = 2;
        // Steps from s towards t and stops before t, so neither end is in the set: from a1 (0) to
        // d4 (27) it holds 9 and 18. Attacked can therefore test it against all men without
        // masking out the attacker or the target.
        if (line[s][t]) {
          int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
          for (int f = File(s) + sf, r = Rank(s) + sr; f != File(t) || r != Rank(t);
               f += sf, r += sr)
            between[s][t] |= Bit(r * 8 + f);
        }
      }
    }
  }
};
const Geometry geometry;

constexpr int kRookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kBishopSteps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// The order of the letters is the numbering of the kinds, king 0 to pawn 5. ParseMaterial searches
// the same string, so the two must change together.
char KindLetter(int kind) {
  return "kqrbnp"[kind];
}

// Men of one material on the board; a captured man has square -1.
struct Board {
  // Not owned: the material has to outlive the board and its copies.
  const Material* m;
  int square[kMaxMen];
  Bits occupied[2];
  void Load(const Material& material, const int* squares) {
    m = &material;
    occupied[0] = occupied[1] = 0;
    for (int i = 0; i < material.count; i++) {
      square[i] = squares[i];
      if (squares[i] >= 0) occupied[material.colour[i]] |= Bit(squares[i]);
    }
  }
  Bits All() const { return occupied[0] | occupied[1]; }
  int King(int colour) const {
    for (int i = 0; i < m->count; i++)
      if (m->colour[i] == colour && m->kind[i] == kKing) return square[i];
    return -1;
  }
  // Expects a square of 0 or more; -1 would match a captured man.
  int ManOn(int s) const {
    for (int i = 0; i < m->count; i++)
      if (square[i] == s) return i;
    return -1;
  }
  // Whether a man of colour by attacks square t.
  bool Attacked(int t, int by) const {
    Bits all = All();
    for (int i = 0; i < m->count; i++) {
      int s = square[i];
      if (s < 0 || m->colour[i] != by) continue;
      switch (m->kind[i]) {
        case kKing:
          if (geometry.king[s] & Bit(t)) return true;
          break;
        case kKnight:
          if (geometry.knight[s] & Bit(t)) return true;
          break;
        case kPawn:
          if (geometry.pawn_attacks[by][s] & Bit(t)) return true;
          break;
        default: {
          int line = geometry.line[s][t];
          bool fits = m->kind[i] == kQueen || (m->kind[i] == kRook && line == 1) ||
                      (m->kind[i] == kBishop && line == 2);
          // A queen fits whatever the alignment, so line has to be tested as well; for unaligned
          // squares between is empty and would not stop her.
          if (line && fits && !(geometry.between[s][t] & all)) return true;
        }
      }
    }
    return false;
  }
};

struct Move {
  int man, from, to;
  int captured;   // man index or -1
  int promotion;  // kind or -1
  bool double_step;
};

// Calls visit for every pseudo-legal move of the side to move.
template <typename Visit>
void GenerateMoves(const Board& b, int stm, int en_passant, Visit&& visit) {
  const Material& m = *b.m;
  Bits own = b.occupied[stm], enemy = b.occupied[stm ^ 1], all = own | enemy;
  for (int i = 0; i < m.count; i++) {
    int s = b.square[i];
    if (s < 0 || m.colour[i] != stm) continue;
    auto to_square = [&](int t) {
      visit(Move{i, s, t, (enemy & Bit(t)) ? b.ManOn(t) : -1, -1, false});
    };
    switch (m.kind[i]) {
      case kKing:
      case kKnight: {
        Bits targets = (m.kind[i] == kKing ? geometry.king[s] : geometry.knight[s]) & ~own;
        for (; targets; targets &= targets - 1) to_square(__builtin_ctzll(targets));
        break;
      }
      case kPawn: {
        int dir = stm == kWhite ? 8 : -8;
        int last = stm == kWhite ? 7 : 0, start = stm == kWhite ? 1 : 6;
        // Reaching the last rank gives four moves, queen to knight, instead of one; captures share
        // this path.
        auto pawn_to = [&](int t, int captured) {
          if (Rank(t) == last) {
            for (int k = kQueen; k <= kKnight; k++) visit(Move{i, s, t, captured, k, false});
          } else {
            visit(Move{i, s, t, captured, -1, false});
          }
        };
        // Stays on the board because Valid rejects pawns on the first and last rank.
        int one = s + dir;
        if (!(all & Bit(one))) {
          pawn_to(one, -1);
          // Nested in the test of the first square, as a double step needs both squares empty.
          if (Rank(s) == start && !(all & Bit(one + dir)))
            visit(Move{i, s, one + dir, -1, -1, true});
        }
        for (Bits t = geometry.pawn_attacks[stm][s] & enemy; t; t &= t - 1) {
          int to = __builtin_ctzll(t);
          pawn_to(to, b.ManOn(to));
        }
        // The captured pawn stands behind the target, not on it: a white pawn on e5 (36) taking on
        // d6 (43) removes the pawn on d5 (35).
        if (en_passant >= 0 && (geometry.pawn_attacks[stm][s] & Bit(en_passant)))
          visit(Move{i, s, en_passant, b.ManOn(en_passant - dir), -1, false});
        break;
      }
      default: {
        bool straight = m.kind[i] != kBishop, diagonal = m.kind[i] != kRook;
        for (int d = 0; d < 8; d++) {
          if (d < 4 ? !straight : !diagonal) continue;
          const int* step = d < 4 ? kRookSteps[d] : kBishopSteps[d - 4];
          for (int f = File(s) + step[0], r = Rank(s) + step[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
               f += step[0], r += step[1]) {
            int t = r * 8 + f;
            // An own man ends the ray before his square; an enemy ends it after the capture has
            // been reported.
            if (own & Bit(t)) break;
            to_square(t);
            if (enemy & Bit(t)) break;
          }
        }
      }
    }
  }
}

// Whether a pawn of colour by stands beside square t (same rank, next file).
bool PawnBeside(const Board& b, int t, int by) {
  for (int i = 0; i < b.m->count; i++) {
    int s = b.square[i];
    if (s >= 0 && b.m->colour[i] == by && b.m->kind[i] == kPawn && Rank(s) == Rank(t) &&
        std::abs(File(s) - File(t)) == 1)
      return true;
  }
  return false;
}

// The order of men within a side: king, queens, rooks, bishops, knights, pawns.
std::string SideKey(const std::vector<int>& kinds) {
  // Keys compare as strings: first the number of men, then the kinds from the king on, stronger
  // kinds giving larger characters. kq gives "298", kr "297" and a bare king "19", so kq ranks
  // above kr and both above k.
  std::string key(1, static_cast<char>('0' + kinds.size()));
  std::vector<int> sorted = kinds;
  std::sort(sorted.begin(), sorted.end());
  for (int k : sorted) key += static_cast<char>('9' - k);
  return key;
}

}  // namespace

// Accepts two sides that each start with their only king and list the other men in the order of
// kqrbnp. The output is written only on success. Colour 0's king always becomes man 0, which
// NormalIndex depends on.
bool ParseMaterial(const std::string& name, Material* material) {
  Material m;
  m.name = name;
  if (name.size() < 2 || name[0] != 'k') return false;
  size_t second = name.find('k', 1);
  if (second == std::string::npos || name.find('k', second + 1) != std::string::npos) return false;
  int order = 0;
  for (int colour = 0; colour < 2; colour++) {
    size_t from = colour == 0 ? 0 : second, to = colour == 0 ? second : name.size();
    int previous = kKing;
    for (size_t c = from; c < to; c++) {
      const char* letter = std::strchr("kqrbnp", name[c]);
      // strchr also finds the terminating zero, so a zero character inside the name needs its own
      // test.
      if (letter == nullptr || name[c] == '\0') return false;
      int kind = static_cast<int>(letter - "kqrbnp");
      // The king must come first and nowhere else, and kinds may not go back: kqr passes, krq
      // fails.
      if ((c == from) != (kind == kKing) || (c > from && kind < previous)) return false;
      previous = kind;
      if (order == kMaxMen) return false;
      m.colour[order] = colour;
      m.kind[order] = kind;
      if (kind == kPawn) m.pawns = true;
      order++;
    }
  }
  m.count = order;
  *material = m;
  return true;
}

// ---------------------------------------------------------------------------
// Numbering.

uint64_t Table::NormalIndex(const Position& p, int* transform) const {
  // Mirrors the board so that man 0, the king of colour 0, lands on files a to d, and without
  // pawns also on ranks 1 to 4. Pawns move one way, so with them the ranks must stay. A king on g6
  // (46) without pawns gives t = 63 and lands on b3 (17). No king lies on a mirror axis, so each
  // position has exactly one such form.
  int w = p.square[0];
  int t = (File(w) >= 4 ? 7 : 0);
  if (!material_.pawns && Rank(w) >= 4) t |= 56;
  w ^= t;
  uint64_t index = 0;
  // From the lowest digit up the index holds the side to move, the king code, then men 1, 2 and so
  // on in base 64. Counting i down puts man 1 lowest, where Decode takes it off first. The king on
  // b3 has code 2 * 4 + 1 = 9.
  for (int i = material_.count - 1; i >= 1; i--) index = index * 64 + (p.square[i] ^ t);
  index = index * king_codes_ + (Rank(w) * 4 + File(w));
  if (transform) *transform = t;
  return index * 2 + p.stm;
}

// The inverse of Node for the mirrored form: man 0 comes back on files a to d, wherever he stood
// before. Nodes from normal_ on are en passant positions, whose key is the normal node times 64
// plus the square passed over.
void Table::Decode(uint64_t node, Position* p) const {
  uint64_t index = node;
  p->en_passant = -1;
  if (node >= normal_) {
    uint64_t key = ep_keys_[node - normal_];
    index = key >> 6;
    p->en_passant = static_cast<int>(key & 63);
  }
  p->stm = static_cast<int>(index & 1);
  index >>= 1;
  int code = static_cast<int>(index % king_codes_);
  index /= king_codes_;
  p->square[0] = (code / 4) * 8 + code % 4;
  for (int i = 1; i < material_.count; i++) {
    p->square[i] = static_cast<int>(index & 63);
    index >>= 6;
  }
}

// Returns -1 for an en passant square that was not recorded while solving. The square is mirrored
// with the same t as the men, or the key would not match.
int64_t Table::Node(const Position& p) const {
  int t;
  uint64_t index = NormalIndex(p, &t);
  if (p.en_passant < 0) return static_cast<int64_t>(index);
  auto found = ep_.find(index * 64 + (p.en_passant ^ t));
  return found == ep_.end() ? -1 : static_cast<int64_t>(normal_ + found->second);
}

namespace {

// Stored values: 127 no position, 0 draw, n win in n moves, -(n + 1) loss in n moves.
constexpr int8_t kNoPosition = 127;
Outcome FromCode(int8_t code) {
  if (code == kNoPosition) return {Outcome::kInvalid, 0};
  if (code == 0) return {Outcome::kDraw, 0};
  if (code > 0) return {Outcome::kWin, code};
  return {Outcome::kLoss, -code - 1};
}

}  // namespace

Outcome Table::Value(const Position& p) const {
  int64_t node = Node(p);
  if (node < 0) return {Outcome::kInvalid, 0};
  return FromCode(value_[node]);
}

// Visits each stored position once in its mirrored form only; a caller that needs the reflections
// has to make them.
void Table::ForEach(const std::function<void(const Position&, Outcome)>& visit) const {
  Position p;
  for (uint64_t node = 0; node < value_.size(); node++) {
    if (value_[node] == kNoPosition) continue;
    Decode(node, &p);
    visit(p, FromCode(value_[node]));
  }
}

// ---------------------------------------------------------------------------
// Solving.

// Where a capture or a promotion leads: the smaller material's table and how
// the men of this material map onto its men.
struct Exit {
  bool ready = false;
  bool bare_kings = false;
  bool flip = false;  // the smaller table holds the colours exchanged
  const Table* table = nullptr;
  int source[kMaxMen];  // for each man of the smaller material, the man here
};

// Solves one table. Run fills info and the buckets, then takes decided positions out in order of
// distance and uses Predecessors to pass each result back. Captures and promotions never go
// backwards: they are valued through finished smaller tables.
struct Builder {
  Solver& solver;
  Table& t;
  const Material& m;
  // Filled on demand and indexed by captured man + 1, promoting man + 1 and new kind, so that -1
  // for none becomes 0. Each smaller material is thus looked up once per pattern and not once per
  // move.
  Exit exits[kMaxMen + 1][kMaxMen + 1][6];

  enum State : uint8_t { kUnknown, kInvalid, kDrawn, kWon, kLost };
  // All a position needs while it is solved, in one word so that a visit
  // through an un-made move touches one cache line. Once the position is
  // won or lost, min_win holds its distance in plies.
  struct Node {
    uint8_t state;
    uint8_t draw_exit;
    // Legal moves that neither capture nor promote and are not yet known to let the opponent win;
    // a loss is possible only when it reaches 0.
    uint8_t counter;
    uint8_t min_win;   // plies of the fastest win through a capture or promotion, 255 none
    uint8_t max_loss;  // plies of the slowest loss through one
  };
  std::vector<Node> info;
  // buckets[d] lists the positions found to be decided in d plies. One position can be listed more
  // than once; the lowest bucket counts.
  std::vector<std::vector<uint32_t>> buckets;

  Builder(Solver& s, Table& table) : solver(s), t(table), m(table.material_) {}

  // Sorts the remaining men into the order of a material name, notes in source where each came
  // from, and solves that material if needed. The recursion ends because every exit has fewer men
  // or fewer pawns.
  Exit& ExitFor(int captured, int promoted, int kind) {
    Exit& e = exits[captured + 1][promoted + 1][promoted >= 0 ? kind : 0];
    if (e.ready) return e;
    e.ready = true;
    std::vector<int> men[2];  // man indices per colour, after the move
    for (int i = 0; i < m.count; i++)
      if (i != captured) men[m.colour[i]].push_back(i);
    auto kind_of = [&](int i) { return i == promoted ? kind : m.kind[i]; };
    std::vector<int> kinds[2];
    for (int c = 0; c < 2; c++) {
      std::stable_sort(men[c].begin(), men[c].end(),
                       [&](int a, int b) { return kind_of(a) < kind_of(b); });
      for (int i : men[c]) kinds[c].push_back(kind_of(i));
    }
    // The side with the larger key is named first and becomes colour 0, so kqk serves for a queen
    // of either colour. Probe has to follow the same rule to reach the same tables.
    e.flip = SideKey(kinds[0]) < SideKey(kinds[1]);
    int first = e.flip ? 1 : 0;
    std::string name;
    int order = 0;
    for (int c : {first, first ^ 1})
      for (int i : men[c]) {
        name += KindLetter(kind_of(i));
        e.source[order++] = i;
      }
    if (name == "kk") {
      e.bare_kings = true;
      return e;
    }
    e.table = &solver.Solve(name);
    return e;
  }

  // The value, for the new side to move, of the position after an exit move.
  Outcome ExitValue(const Board& b, const Move& mv, int stm) {
    Exit& e = ExitFor(mv.captured, mv.promotion >= 0 ? mv.man : -1, mv.promotion);
    if (e.bare_kings) return {Outcome::kDraw, 0};
    Position q;
    // Exchanging the colours also turns the ranks round, so that pawns still move the right way;
    // the side to move changes with them.
    int flip = e.flip ? 56 : 0;
    for (int k = 0; k < e.table->material_.count; k++) {
      int i = e.source[k];
      q.square[k] = (i == mv.man ? mv.to : b.square[i]) ^ flip;
    }
    q.stm = (stm ^ 1) ^ (e.flip ? 1 : 0);
    q.en_passant = -1;
    return e.table->Value(q);
  }

  // Rejects shared squares, pawns on the first or last rank, and a side not to move that is in
  // check. Attacked includes the king, so neighbouring kings fail too. On success b is loaded with
  // p.
  bool Valid(const Position& p, Board* b) {
    for (int i = 0; i < m.count; i++) {
      for (int j = 0; j < i; j++)
        if (p.square[i] == p.square[j]) return false;
      if (m.kind[i] == kPawn && (Rank(p.square[i]) == 0 || Rank(p.square[i]) == 7)) return false;
    }
    b->Load(m, p.square);
    return !b->Attacked(b->King(p.stm ^ 1), p.stm);
  }

  // The top bit marks a win, so node numbers must fit in 31 bits. With four men besides the first
  // king and pawns on the board there are 64 * 64^4 = 2^30 normal nodes.
  void Push(uint32_t node, int d, bool win) {
    if (d >= static_cast<int>(buckets.size())) {
      std::fprintf(stderr, "tbgen: %s: a mate beyond %zu plies\n", m.name.c_str(), buckets.size());
      std::exit(1);
    }
    buckets[d].push_back(node | (win ? 0x80000000u : 0));
  }

  // Every position from which the side that just moved reached p by a move
  // that neither captured nor promoted. The candidates are gathered first and
  // their entries fetched ahead, as each sits far from the others in memory.
  struct Candidate {
    int man, from;
    uint32_t node;
  };
  template <typename Visit>
  void Predecessors(const Position& p, Visit&& visit) {
    Board b;
    b.Load(m, p.square);
    int mover = p.stm ^ 1;
    Bits all = b.All();
    Candidate list[128];
    int count = 0;
    auto emit = [&](int man, int from) {
      Position r = p;
      r.square[man] = from;
      r.stm = mover;
      // Without an en passant square Node always finds a number, so the cast below never sees -1.
      r.en_passant = -1;
      uint32_t node = static_cast<uint32_t>(t.Node(r));
      __builtin_prefetch(&info[node]);
      list[count++] = Candidate{man, from, node};
    };
    // An en passant square fixes the last move. For e3 (20) the white pawn now on e4 (28) came
    // from e2 (12), and no other man can have moved.
    if (p.en_passant >= 0) {
      int dir = mover == kWhite ? 8 : -8;
      int pawn = b.ManOn(p.en_passant + dir);
      emit(pawn, p.en_passant - dir);
    } else {
      for (int i = 0; i < m.count; i++) {
        if (m.colour[i] != mover) continue;
        int s = p.square[i];
        switch (m.kind[i]) {
          case kKing:
          case kKnight: {
            Bits from = (m.kind[i] == kKing ? geometry.king[s] : geometry.knight[s]) & ~all;
            for (; from; from &= from - 1) emit(i, __builtin_ctzll(from));
            break;
          }
          case kPawn: {
            int dir = mover == kWhite ? 8 : -8;
            int from = s - dir;
            // A pawn on its starting rank has no earlier square. Promoted men need no case here,
            // as promotions are exits and not counted moves.
            if (Rank(from) == 0 || Rank(from) == 7 || (all & Bit(from))) break;
            emit(i, from);
            // A double step past an enemy pawn that stands beside its end square leads to the en
            // passant node instead, so it is left out here; otherwise one move would be counted
            // back from two nodes.
            if (Rank(s) == (mover == kWhite ? 3 : 4) && !(all & Bit(from - dir)) &&
                !PawnBeside(b, s, p.stm))
              emit(i, from - dir);
            break;
          }
          default: {
            bool straight = m.kind[i] != kBishop, diagonal = m.kind[i] != kRook;
            for (int d = 0; d < 8; d++) {
              if (d < 4 ? !straight : !diagonal) continue;
              const int* step = d < 4 ? kRookSteps[d] : kBishopSteps[d - 4];
              for (int f = File(s) + step[0], r = Rank(s) + step[1];
                   f >= 0 && f < 8 && r >= 0 && r < 8; f += step[0], r += step[1]) {
                int from = r * 8 + f;
                if (all & Bit(from)) break;
                emit(i, from);
              }
            }
          }
        }
      }
    }
    int dir = p.stm == kWhite ? 8 : -8;
    for (int k = 0; k < count; k++) {
      const Candidate& c = list[k];
      // The un-made move may leave the side to move in p in check while the mover is to move; such
      // a position was never counted.
      if (info[c.node].state == kInvalid) continue;
      visit(c.node);
      if (!m.pawns) continue;
      // The same position where the side now to move in p had just made a
      // double step that the mover could have taken en passant.
      Position r = p;
      r.square[c.man] = c.from;
      r.stm = mover;
      for (int j = 0; j < m.count; j++) {
        int s = r.square[j];
        if (m.colour[j] != p.stm || m.kind[j] != kPawn || Rank(s) != (p.stm == kWhite ? 3 : 4))
          continue;
        // The square behind the pawn. Node returns -1 unless Run recorded this double step, so
        // pawns that cannot have just made one drop out.
        r.en_passant = s - dir;
        int64_t ep = t.Node(r);
        if (ep >= 0) visit(static_cast<uint32_t>(ep));
      }
    }
  }

  // Passes in a fixed order: mark valid positions and collect the en passant ones, value exits and
  // count the other moves, then spread the mates. Node and Decode need king_codes_ and normal_
  // from the start, and all en passant nodes must exist before the second pass, as Predecessors
  // looks them up.
  void Run() {
    t.king_codes_ = m.pawns ? 32 : 16;
    t.symmetries_ = m.pawns ? std::vector<int>{0, 7} : std::vector<int>{0, 7, 56, 63};
    uint64_t normal = 2ull * t.king_codes_;
    for (int i = 1; i < m.count; i++) normal *= 64;
    t.normal_ = normal;
    info.assign(normal, Node{kUnknown, 0, 0, 255, 0});
    Board b;
    Position p;
    // Valid positions, and the en passant positions behind them.
    for (uint64_t node = 0; node < normal; node++) {
      t.Decode(node, &p);
      if (!Valid(p, &b)) {
        info[node].state = kInvalid;
        continue;
      }
      if (!m.pawns) continue;
      int other = p.stm ^ 1, dir = other == kWhite ? 8 : -8;
      for (int i = 0; i < m.count; i++) {
        int s = p.square[i];
        if (m.colour[i] != other || m.kind[i] != kPawn || Rank(s) != (other == kWhite ? 3 : 4))
          continue;
        // The pawn must have passed over an empty square from an empty one, with an enemy pawn
        // beside it. The test ignores whether the capture would be legal; the move pass settles
        // that.
        if ((b.All() & (Bit(s - dir) | Bit(s - 2 * dir))) || !PawnBeside(b, s, p.stm)) continue;
        // p comes from Decode and is already in its mirrored form, so the square needs no
        // mirroring to match the key that Node builds.
        t.ep_.emplace(node * 64 + (s - dir), static_cast<uint32_t>(t.ep_keys_.size()));
        t.ep_keys_.push_back(node * 64 + (s - dir));
      }
    }
    uint64_t nodes = normal + t.ep_keys_.size();
    info.resize(nodes, Node{kUnknown, 0, 0, 255, 0});
    // Distances 0 to 254 fit into min_win and leave 255 free to mean none.
    buckets.assign(255, {});
    // Moves of every position: captures and promotions are valued at once,
    // the other moves counted.
    for (uint64_t node = 0; node < nodes; node++) {
      Node& n = info[node];
      if (n.state == kInvalid) continue;
      t.Decode(node, &p);
      b.Load(m, p.square);
      int legal = 0;
      GenerateMoves(b, p.stm, p.en_passant, [&](const Move& mv) {
        Board after = b;
        after.square[mv.man] = mv.to;
        // Clears the square left and sets the one reached.
        after.occupied[p.stm] ^= Bit(mv.from) | Bit(mv.to);
        if (mv.captured >= 0) {
          // Takes the captured man's own square and not mv.to, as they differ en passant; it has
          // to be read before the next line sets it to -1.
          after.occupied[p.stm ^ 1] &= ~Bit(after.square[mv.captured]);
          after.square[mv.captured] = -1;
        }
        if (after.Attacked(after.King(p.stm), p.stm ^ 1)) return;
        legal++;
        if (mv.captured < 0 && mv.promotion < 0) {
          n.counter++;
          return;
        }
        Outcome o = ExitValue(b, mv, p.stm);
        // The outcome is the opponent's. His loss in n moves is 2n plies, plus this move: mated at
        // once gives min_win 1. His win in n moves is 2n - 1 plies, so this side loses in 2n. The
        // fastest win and the slowest loss are kept, as the winner hurries and the loser delays.
        if (o.type == Outcome::kLoss)
          n.min_win = static_cast<uint8_t>(std::min(n.min_win + 0, 2 * o.moves + 1));
        else if (o.type == Outcome::kWin)
          n.max_loss = static_cast<uint8_t>(std::max(n.max_loss + 0, 2 * o.moves));
        else
          n.draw_exit = 1;
      });
      // Without a legal move a check is mate, the start of all propagation at distance 0; no check
      // is stalemate and settled as a draw.
      if (legal == 0) {
        if (b.Attacked(b.King(p.stm), p.stm ^ 1))
          Push(static_cast<uint32_t>(node), 0, false);
        else
          n.state = kDrawn;
      } else if (n.min_win != 255) {
        // Only queued, with the state still unknown: a quiet move may win in fewer plies, and then
        // its lower bucket is handled first.
        Push(static_cast<uint32_t>(node), n.min_win, true);
      } else if (n.counter == 0) {
        // Only exits are left and none of them wins, so one draw saves the game; without one the
        // slowest loss counts.
        if (n.draw_exit)
          n.state = kDrawn;
        else
          Push(static_cast<uint32_t>(node), n.max_loss, false);
      }
    }
    // Mates, ply by ply.
    for (int d = 0; d < static_cast<int>(buckets.size()); d++) {
      // Pushes made from here go to d + 1 or higher, so bucket d does not grow while it is read.
      for (size_t k = 0; k < buckets[d].size(); k++) {
        if (k + 16 < buckets[d].size()) __builtin_prefetch(&info[buckets[d][k + 16] & 0x7FFFFFFFu]);
        uint32_t entry = buckets[d][k];
        uint32_t node = entry & 0x7FFFFFFFu;
        bool win = entry & 0x80000000u;
        // A position queued twice was settled by the smaller distance; the later entry must not
        // pass its result back again.
        if (info[node].state != kUnknown) continue;
        info[node].state = win ? kWon : kLost;
        info[node].min_win = static_cast<uint8_t>(d);
        t.Decode(node, &p);
        Predecessors(p, [&](uint32_t r) {
          Node& n = info[r];
          if (n.state != kUnknown) return;
          // A lost position makes any earlier one a win in d + 1 plies. A won one only removes an
          // escape: the earlier position is lost when its last counted move is gone and no exit
          // wins or draws.
          if (!win) {
            Push(r, d + 1, true);
          } else if (--n.counter == 0 && n.min_win == 255 && !n.draw_exit) {
            // Buckets come in rising order, so this last move was the slowest of the counted ones.
            // Losing by an exit may still take longer: d + 1 = 4 with max_loss 10 gives 10.
            Push(r, std::max(d + 1, static_cast<int>(n.max_loss)), false);
          }
        });
      }
      // Swapping with an empty vector gives the memory back, which clear would keep.
      std::vector<uint32_t>().swap(buckets[d]);
    }
    // Filled only now: until then the empty vector tells Solve that this material is still being
    // worked on.
    t.value_.assign(nodes, 0);
    for (uint64_t node = 0; node < nodes; node++) {
      int dist = info[node].min_win;
      switch (info[node].state) {
        case kInvalid:
          t.value_[node] = kNoPosition;
          break;
        case kWon:
          // Wins take an odd number of plies: 1 gives 1 move, 3 gives 2.
          t.value_[node] = static_cast<int8_t>((dist + 1) / 2);
          break;
        case kLost:
          // Losses take an even number: 0 plies gives -1, 4 plies gives -3, so being mated now
          // stays distinct from a draw.
          t.value_[node] = static_cast<int8_t>(-(dist / 2) - 1);
          break;
        default:
          // Positions still unknown are draws too: neither side can force a mate from them.
          t.value_[node] = 0;
      }
    }
  }
};

}  // namespace tbsolve

namespace tbsolve {

// Returns the finished table or solves it now, with smaller materials solved on the way through
// ExitFor. A name that cannot be parsed ends the program.
const Table& Solver::Solve(const std::string& name) {
  auto found = tables_.find(name);
  if (found != tables_.end()) {
    if (found->second->value_.empty()) {
      std::fprintf(stderr, "tbgen: %s depends on itself\n", name.c_str());
      std::exit(1);
    }
    return *found->second;
  }
  auto table = std::make_unique<Table>();
  if (!ParseMaterial(name, &table->material_)) {
    std::fprintf(stderr, "tbgen: cannot solve material \"%s\"\n", name.c_str());
    std::exit(1);
  }
  Table& t = *table;
  // Entered before solving, so that a request for the same name during Run is noticed above.
  // Moving the pointer leaves the table where it is, and t stays valid.
  tables_[name] = std::move(table);
  Builder builder(*this, t);
  builder.Run();
  if (log) log("solved " + name);
  return t;
}

// Takes men in any order and either colour first, brings them into the form of the named tables as
// ExitFor does, and solves the material on first use. Outcomes are for the side to move, so
// exchanging the colours does not change them.
Outcome Solver::Probe(const Material& material, const Position& position) {
  // Reuse the exit machinery: a move that "captures" nothing into the same
  // material would not fit, so build the name and the order directly.
  std::vector<int> men[2];
  for (int i = 0; i < material.count; i++) men[material.colour[i]].push_back(i);
  std::vector<int> kinds[2];
  for (int c = 0; c < 2; c++) {
    std::stable_sort(men[c].begin(), men[c].end(),
                     [&](int a, int b) { return material.kind[a] < material.kind[b]; });
    for (int i : men[c]) kinds[c].push_back(material.kind[i]);
  }
  bool flip = SideKey(kinds[0]) < SideKey(kinds[1]);
  int first = flip ? 1 : 0;
  std::string name;
  Position q;
  int order = 0;
  for (int c : {first, first ^ 1})
    for (int i : men[c]) {
      name += KindLetter(material.kind[i]);
      q.square[order++] = position.square[i] ^ (flip ? 56 : 0);
    }
  if (name == "kk") return {Outcome::kDraw, 0};
  q.stm = position.stm ^ (flip ? 1 : 0);
  // Mirrored with the men; an en passant square the table does not hold makes Value return an
  // invalid outcome.
  q.en_passant = position.en_passant < 0 ? -1 : position.en_passant ^ (flip ? 56 : 0);
  return Solve(name).Value(q);
}

}  // namespace tbsolve
