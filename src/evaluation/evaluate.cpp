// The evaluation driver: adds the terms in a fixed order, decides which side
// can still win, handles pawnless endings with mop-up terms and scales the
// score toward the draw value in drawish endings and as the 50-move counter
// grows.
#include "core/game.h"
#include "core/records.h"
#include "evaluation/evaluation.h"
#include "evaluation/squares.h"
#include "position/init.h"

namespace {

using namespace eval_squares;

// Value of driving the losing king toward the edge (rank 1 first).
const int8_t mop_up_edge[64] = {
    100, 96, 93, 90, 90, 93, 96, 100,  // rank 1
    96,  80, 70, 60, 60, 70, 80, 96,   // rank 2
    93,  70, 60, 50, 50, 60, 70, 93,   // rank 3
    90,  60, 50, 40, 40, 50, 60, 90,   // rank 4
    90,  60, 50, 40, 40, 50, 60, 90,   // rank 5
    93,  70, 60, 50, 50, 60, 70, 93,   // rank 6
    96,  80, 70, 60, 60, 70, 80, 96,   // rank 7
    100, 96, 93, 90, 90, 93, 96, 100,  // rank 8
};

// King and bishop and knight: the defending king belongs in a corner of the
// bishop's colour. 30 + 10 x the distance from the long diagonal of the other
// colour.
constexpr int BishopKnightLight(int s) {
  int d = (s & 7) - (s >> 3);
  return 30 + 10 * (d < 0 ? -d : d);
}
constexpr int BishopKnightDark(int s) {
  int d = (s & 7) + (s >> 3) - 7;
  return 30 + 10 * (d < 0 ? -d : d);
}

struct BishopKnightTables {
  int8_t light[64];
  int8_t dark[64];
};
constexpr BishopKnightTables MakeBishopKnightTables() {
  BishopKnightTables t{};
  for (int s = 0; s < 64; s++) {
    t.light[s] = static_cast<int8_t>(BishopKnightLight(s));
    t.dark[s] = static_cast<int8_t>(BishopKnightDark(s));
  }
  return t;
}
constexpr BishopKnightTables bishop_knight_tables = MakeBishopKnightTables();
const int8_t (&bishop_knight_mate_light)[64] = bishop_knight_tables.light;
const int8_t (&bishop_knight_mate_dark)[64] = bishop_knight_tables.dark;

// 1 for a dark square (a1 is dark), 0 for a light one.
inline int square_color(int s) {
  return ((s & 7) + (s >> 3) + 1) & 1;
}

// A set of exactly one square.
inline bool Single(Bitboard b) {
  return b && !(b & (b - 1));
}

// Whether a side's pawns are all rook pawns (and there is one at least).
inline bool OnlyRookPawns(Bitboard pawns) {
  return pawns && !(pawns & ~(kFileA | kFileH));
}

// Rook pawns with at most a bishop: the defender only needs to reach the
// corner. Returns 1 when side `white` (1 White, 0 Black) cannot win.
int RookPawnsCannotWin(const Position& p, int white) {
  Bitboard pawns = white ? p.w_pawn : p.b_pawn;
  int pieces = white ? p.white_pieces : p.black_pieces;
  Bitboard bishops = white ? p.w_bishop : p.b_bishop;
  Bitboard enemy_bishops = white ? p.b_bishop : p.w_bishop;
  if (!OnlyRookPawns(pawns)) return 0;
  if (!(pieces == 0 || (pieces == 3 && bishops))) return 0;
  if ((pawns & kFileA) && (pawns & kFileH)) return 0;
  int file = (pawns & kFileA) ? 0 : 7;
  int queening = white ? 56 + file : file;
  if (bishops) {
    int bishop_dark = (bishops & dark_squares) != 0;
    // A dark-square bishop is taken for a light one when the opponent also
    // has a dark-square bishop.
    if (bishop_dark && (enemy_bishops & dark_squares)) bishop_dark = 0;
    if (bishop_dark == square_color(queening)) return 0;
  }
  int own_king = white ? p.white_king : p.black_king;
  int enemy_king = white ? p.black_king : p.white_king;
  int own_to_move = (game.wtm != 0) == (white != 0);
  int advanced = white ? HighestSquare(pawns) : LowestSquare(pawns);
  int pawn_distance = white ? 7 - (advanced >> 3) : (advanced >> 3);
  int d_def = Distance(enemy_king, queening) - (own_to_move ? 0 : 1);
  int d_att = Distance(own_king, queening) - own_to_move;
  int d_pawn = pawn_distance - own_to_move;
  return d_def <= 1 || (d_def < d_att && d_def < d_pawn);
}

// Rook and pawn against rook: 1 when the side with the pawn cannot win.
int RookPawnAgainstRookCannotWin(const Position& p) {
  int white = p.white_pawns == 1;
  int pawn = white ? LowestSquare(p.w_pawn) : LowestSquare(p.b_pawn);
  int defender = white ? p.black_king : p.white_king;
  int attacker = white ? p.white_king : p.black_king;
  int pawn_rank = pawn >> 3;
  int ahead = white ? (defender >> 3) > pawn_rank : (defender >> 3) < pawn_rank;
  if (FileDistance(defender, pawn) <= 1 && ahead) return 1;
  int behind = white ? (attacker >> 3) < pawn_rank : (attacker >> 3) > pawn_rank;
  return behind || FileDistance(attacker, pawn) > 1;
}

// Mop-up for the side ahead in material: the losing king to the edge and the
// kings together.
int MopUpFor(const Position& p, int losing_king) {
  int d = Distance(p.white_king, p.black_king);
  return mop_up_edge[losing_king] - king_king_tropism * (d - 3);
}

// Brings the pawn-structure facts of the block up to date and returns the
// pawn-structure score. A position without pawns has key 0, which is also
// the key of a cleared entry; such an entry is taken only when it really
// describes an empty board of pawns (every file open).
int ProbePawnStructure(SearchBlock* block) {
  PawnHashEntry& entry = block->pawn_entry;
  uint64_t key = block->pos.pawn_hash_key;
  if (block->all_pawns) {
    if (entry.key == key) return entry.score;
    return ProbeAndScorePawnStructure(block);
  }
  if (entry.key == key && entry.open_files == 0xFF && entry.score == 0) return 0;
  // The empty structure is cheap to build; the shared table is left alone.
  PawnHashEntry scratch;
  return ScorePawnStructure(block, &scratch);
}

// The draw scaling of ScaleForDrawishness, inline in ScorePosition.
inline int ScaleTowardDraw(SearchBlock* block, int ply, int can_win, int score) {
  const Position& p = block->pos;
  // Opposite-coloured bishops.
  if (p.white_pieces <= 8 && p.black_pieces <= 8 && Single(p.w_bishop) && Single(p.b_bishop) &&
      square_color(LowestSquare(p.w_bishop)) != square_color(LowestSquare(p.b_bishop))) {
    int pawn_difference = p.white_pawns - p.black_pawns;
    if (pawn_difference < 0) pawn_difference = -pawn_difference;
    if (p.white_pieces == 3 && p.black_pieces == 3 &&
        ((p.white_pawns < 4 && p.black_pawns < 4) || pawn_difference < 2))
      score = score / 2;
    else if (p.white_pieces == p.black_pieces)
      score = p.material_evaluation + (score - p.material_evaluation) / 2;
  }

  if (can_win != 3) {
    const int draw = shared->draw_value[1];
    if (can_win == 1) {
      if (score < draw) score = draw;
    } else if (can_win == 2) {
      if (score > draw) score = draw;
    } else if (can_win == 0) {
      score = draw;
    }
  }

  // Fade toward the draw value as the 50-move counter runs out. Past 101
  // half-moves the weight would turn negative and flip the score's sign, so
  // the counter is held at 101, where only the draw value remains.
  int r = block->ply_state[ply].rule_50;
  if (r > 80) {
    if (r > 101) r = 101;
    score = (101 * score - r * score) / 20 + shared->draw_value[1];
  }
  return score;
}

}  // namespace

int ScoreMaterialWithBadTrade(SearchBlock* block) {
  const Position& p = block->pos;
  int score = p.material_evaluation;
  if ((p.majors || p.minors) && !((p.majors == 1 || p.majors == -1) && p.majors == -p.minors)) {
    if (p.white_pieces > p.black_pieces)
      score += bad_trade;
    else if (p.black_pieces > p.white_pieces)
      score -= bad_trade;
  }
  return score;
}

int ScoreMopUp(SearchBlock* block, int default_value) {
  const Position& p = block->pos;
  if (p.material_evaluation > 0) return MopUpFor(p, p.black_king);
  if (p.material_evaluation < 0) return -MopUpFor(p, p.white_king);
  return default_value;
}

int ScoreMopUpWithBishopKnight(SearchBlock* block, int default_value) {
  const Position& p = block->pos;
  if (!p.w_pawn && !p.b_pawn && p.b_bishop && p.b_knight) {
    int bishop = LowestSquare(p.b_bishop);
    return set_mask[bishop] & dark_squares ? -bishop_knight_mate_dark[p.white_king]
                                           : -bishop_knight_mate_light[p.white_king];
  }
  if (default_value) return default_value;
  return ScoreMopUp(block, 0);
}

int AreWhiteKingFlightsCovered(SearchBlock* block, int default_value) {
  const Position& p = block->pos;
  if (!(edge_inward[p.white_king] & set_mask[p.black_king])) return default_value;
  Bitboard flights = edge_neighbours[p.white_king] & ~p.w_occupied;
  while (flights) {
    int s = LowestSquare(flights);
    flights &= clear_mask[s];
    if (!IsSquareAttacked(block, s, 0)) return 0;
  }
  return 1;
}

int AreBlackKingFlightsCovered(SearchBlock* block, int default_value) {
  const Position& p = block->pos;
  if (!(edge_inward[p.black_king] & set_mask[p.white_king])) return default_value;
  Bitboard flights = edge_neighbours[p.black_king] & ~p.b_occupied;
  while (flights) {
    int s = LowestSquare(flights);
    flights &= clear_mask[s];
    if (!IsSquareAttacked(block, s, 1)) return 0;
  }
  return 1;
}

int DetermineCanWinFlags(SearchBlock* block) {
  const Position& p = block->pos;
  int can_win = 3;

  // A side without pawns needs more than a minor piece's worth of extra
  // material, or the defending king already on the edge.
  if (p.white_pawns == 0 && p.white_pieces - p.black_pieces <= 3 &&
      ((set_mask[p.black_king] & inner_box) || p.white_pieces <= 3))
    can_win = 2;
  if (p.black_pawns == 0 && p.black_pieces - p.white_pieces <= 3 &&
      ((set_mask[p.white_king] & inner_box) || p.black_pieces <= 3))
    can_win &= 1;
  if (!can_win) return 0;

  // A rook traded for a minor piece.
  if (p.majors && p.majors == -p.minors) {
    if (!p.black_pawns) can_win &= 1;
    if (!p.white_pawns) can_win &= 2;
    if (!can_win) return 0;
  }

  // Bare kings and lone pawns.
  if (p.white_pieces == 0 && p.black_pieces == 0 && (p.w_pawn & inner_files) &&
      (p.b_pawn & inner_files))
    return can_win;
  if (p.white_pieces == 0 && (p.white_pawns == 0 || (p.white_pawns == 1 && p.black_pieces)))
    can_win &= 2;
  if (p.black_pieces == 0 && (p.black_pawns == 0 || (p.black_pawns == 1 && p.white_pieces)))
    can_win &= 1;
  if (!can_win) return 0;

  // Rook pawns the defending king can stop in the corner.
  if ((can_win & 1) && OnlyRookPawns(p.w_pawn) && RookPawnsCannotWin(p, 1)) can_win &= 2;
  if ((can_win & 2) && OnlyRookPawns(p.b_pawn) && RookPawnsCannotWin(p, 0)) can_win &= 1;
  if (!can_win) return 0;

  if (p.white_pawns && p.black_pawns) return can_win;

  // Minor-piece endings without pawns.
  if (p.white_pawns == 0) {
    if (p.white_pieces == 6 && p.black_pieces == 3 && !(CountBits(p.w_bishop) == 2 && p.b_knight))
      can_win &= 2;
    if (p.white_pieces == 6 && CountBits(p.w_knight) == 2 && p.black_pieces == 0 &&
        p.black_pawns == 0)
      can_win &= 2;
  }
  if (p.black_pawns == 0) {
    if (p.black_pieces == 6 && p.white_pieces == 3 && !(CountBits(p.b_bishop) == 2 && p.w_knight))
      can_win &= 1;
    if (p.black_pieces == 6 && CountBits(p.b_knight) == 2 && p.white_pieces == 0 &&
        p.white_pawns == 0)
      can_win &= 1;
  }
  if (!can_win) return 0;

  // Rook and pawn against rook.
  if (p.white_pawns + p.black_pawns == 1 && p.white_pieces == 5 && p.black_pieces == 5 &&
      RookPawnAgainstRookCannotWin(p))
    can_win &= p.white_pawns ? 2 : 1;
  return can_win;
}

int ScaleForDrawishness(SearchBlock* block, int ply, int can_win, int score) {
  return ScaleTowardDraw(block, ply, can_win, score);
}

int ScorePosition(SearchBlock* block, int ply, int wtm, int alpha, int beta) {
  Position& p = block->pos;
  block->endgame = p.white_pieces < 15 || p.black_pieces < 15;
  block->evaluations++;
  block->white_shelter_defects = 0;
  block->black_shelter_defects = 0;

  int can_win = 3;
  if (p.white_pieces < 13 && p.black_pieces < 13) {
    can_win = DetermineCanWinFlags(block);
    if (wtm) {
      if (p.white_pieces + p.white_pawns == 0 && AreWhiteKingFlightsCovered(block, 0)) can_win = 0;
    } else {
      if (p.black_pieces + p.black_pawns == 0 && AreBlackKingFlightsCovered(block, 0)) can_win = 0;
    }
  }

  int score = ScoreMaterialWithBadTrade(block);
  block->all_pawns = p.w_pawn | p.b_pawn;

  // Pawnless endings with more than a minor piece: mop-up only.
  if (p.white_pawns + p.black_pawns == 0 && (p.white_pieces > 3 || p.black_pieces > 3)) {
    int draw = shared->draw_value[1];
    int v = draw;
    if (p.black_pieces == 6 && p.white_pieces == 0) {
      v = ScoreMopUpWithBishopKnight(block, draw);
    } else {
      if (p.black_pieces == 0 && p.white_pieces == 6 && p.w_bishop && p.w_knight) {
        int bishop = LowestSquare(p.w_bishop);
        v = set_mask[bishop] & dark_squares ? bishop_knight_mate_dark[p.black_king]
                                            : bishop_knight_mate_light[p.black_king];
      }
      if (v == 0) v = ScoreMopUp(block, 0);
    }
    score += v;
    if (score > draw && !(can_win & 1)) score /= 4;
    if (score < draw && !(can_win & 2)) score /= 4;
    return wtm ? score : -score;
  }

  score += ProbePawnStructure(block);

  const PawnHashEntry& entry = block->pawn_entry;
  // The passed-pawn terms come from the passed files and the outside
  // passers; candidate files count only as split passers against a side
  // without pieces.  Without any of these the terms add nothing.
  if (entry.white_passed_files | entry.black_passed_files | entry.outside_passers ||
      (p.black_pieces == 0 && entry.white_candidate_files) ||
      (p.white_pieces == 0 && entry.black_candidate_files)) {
    int passed = ScorePassedPawns(block);
    if ((p.white_pieces == 0 && entry.black_passed_files) ||
        (p.black_pieces == 0 && entry.white_passed_files))
      passed += ScorePawnRaces(block, wtm);
    score += passed;
  }

  if (block->ply_state[1].castle_white) score += ScoreDevelopmentWhite(block, ply);
  if (block->ply_state[1].castle_black) score += ScoreDevelopmentBlack(block, ply);

  block->white_tropism = 0;
  block->black_tropism = 0;

  // Lazy cut: far outside the window with both sides able to win, the piece
  // and king terms cannot bring the score back.
  int side_score = wtm ? score : -score;
  if (can_win != 3 || (side_score - 350 < beta && side_score + 350 > alpha)) {
    score += ScorePieceTerms(block);
    score += ScoreKings(block, wtm, ply);
  }

  score = ScaleTowardDraw(block, ply, can_win, score);
  return wtm ? score : -score;
}
