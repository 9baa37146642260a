// The evaluation term table: every weight of the evaluation with its built-in
// value, the named rows that list them, and the tables derived from them.
#include "evaluation/terms.h"

// Piece/square tables are indexed by square, a1 = 0: each line below is one
// rank, files a..h, rank 1 first.

// Raw piece values.
int32_t pawn_value = 100;
// Read live by PieceValue for kind 2, so a changed value counts from the next call without a
// rebuild. It equals bishop_value, which makes a knight for a bishop an even trade on these values
// alone.
int32_t knight_value = 300;
int32_t bishop_value = 300;
int32_t rook_value = 500;
int32_t queen_value = 900;
int32_t bad_trade = 150;

// Pawn evaluation.
int32_t center_pawn_blocked = 2;
int32_t center_pawn_unmoved = 8;
int32_t pawn_duo = 2;
int32_t protected_passed_pawn_wins = 50;
int32_t pawn_weak_one = 12;
int32_t pawn_weak_two = 20;
int32_t pawn_can_promote = 525;
int32_t won_kp_ending = 200;
int32_t split_passed_pawn = 50;
// Not the same seen from both ends of the board, so Black reads black_pawn_pst, which must be
// refilled after an edit here. A White pawn going from e2 (-10) to e4 (13) gains 23. The first and
// last ranks stay 0 because no pawn can stand there.
int32_t pawn_pst[64] = {
    0,  0,  0,  0,   0,   0,  0,  0,   // rank 1
    0,  0,  0,  -10, -10, 0,  0,  0,   // rank 2
    1,  1,  1,  10,  10,  1,  1,  1,   // rank 3
    3,  3,  3,  13,  13,  3,  3,  3,   // rank 4
    6,  6,  6,  16,  16,  6,  6,  6,   // rank 5
    10, 10, 10, 30,  30,  10, 10, 10,  // rank 6
    40, 40, 40, 40,  40,  40, 40, 40,  // rank 7
    0,  0,  0,  0,   0,   0,  0,  0,   // rank 8
};
// The term row labels the index as a rank. The first and last entries stand for ranks no pawn can
// occupy and stay 0, as in the other tables by rank below.
int32_t connected_passed_pawn[8] = {0, 0, 10, 20, 40, 100, 200, 0};
int32_t hidden_passed_pawn[8] = {0, 0, 0, 0, 20, 40, 0, 0};
int32_t passed_pawn[8] = {0, 12, 20, 48, 72, 120, 150, 0};
// Each entry is exactly half of the passed_pawn entry at the same index, such as 60 against 120 at
// index 5. Nothing computes this, so a change to one table leaves the other as it was.
int32_t blockading_passed_pawn[8] = {0, 6, 10, 24, 36, 60, 75, 0};
// Nine entries cover a count of 0 to 8 pawns, and entry 0 must stay 0 so that having none changes
// nothing. The values level off at 80 from index 6.
int32_t isolated_pawn[9] = {0, 8, 20, 40, 60, 70, 80, 80, 80};
int32_t isolated_pawn_open_file[9] = {0, 4, 10, 16, 24, 24, 24, 24, 24};
int32_t doubled_pawn[9] = {0, 0, 4, 7, 10, 10, 10, 10, 10};
int32_t doubled_isolated_pawn[9] = {0, 5, 10, 15, 15, 15, 15, 15, 15};
int32_t supported_passed_pawn[8] = {0, 0, 0, 20, 40, 60, 100, 0};
// Only the first twenty entries are written out; the language sets the rest to 0. The length of
// 128 is repeated by hand in the term row, so the two have to change together.
int32_t outside_passed_pawn[128] = {
    160, 100, 100, 100, 80, 80, 80, 70, 60, 50, 40, 40, 30, 30, 20, 20, 16, 16, 10, 10,
    // entries 20..127 are 0
};

// Knight scoring.
int32_t knight_king_tropism[8] = {0, 3, 3, 2, 1, 0, 0, 0};
// ScoreKnights reads this table with the same square index for both colours and no mirroring. The
// ranks must therefore stay symmetric (rank 1 like rank 8, rank 2 like rank 7 and so on), or one
// colour gains from the table alone.
int32_t knight_pst[64] = {
    -60, -30, -30, -30, -30, -30, -30, -60,  // rank 1
    -30, -24, -10, -10, -10, -10, -24, -30,  // rank 2
    -30, -6,  -6,  -6,  -6,  -6,  -6,  -30,  // rank 3
    -30, -6,  -2,  0,   0,   -2,  -6,  -30,  // rank 4
    -30, -6,  -2,  0,   0,   -2,  -6,  -30,  // rank 5
    -30, -6,  -6,  -6,  -6,  -6,  -6,  -30,  // rank 6
    -30, -24, -10, -10, -10, -10, -24, -30,  // rank 7
    -60, -30, -30, -30, -30, -30, -30, -60,  // rank 8
};
// Added on top of knight_pst, and only when a pawn of the knight's side guards the square and no
// enemy pawn stands in the adjacent_above set (adjacent_below for Black). A zero switches the term
// off for that square. The ranks differ, so Black needs the mirrored copy: a White knight on d4
// can earn 20, a Black one there 24, the entry of d5.
int32_t knight_outpost[64] = {
    0, 0, 0,  0,  0,  0,  0, 0,  // rank 1
    0, 0, 0,  0,  0,  0,  0, 0,  // rank 2
    0, 0, 0,  0,  0,  0,  0, 0,  // rank 3
    0, 5, 10, 20, 20, 10, 5, 0,  // rank 4
    0, 5, 10, 24, 24, 10, 5, 0,  // rank 5
    0, 0, 10, 24, 24, 10, 0, 0,  // rank 6
    0, 0, 0,  0,  0,  0,  0, 0,  // rank 7
    0, 0, 0,  0,  0,  0,  0, 0,  // rank 8
};

// Bishop scoring.
int32_t bishop_over_knight_endgame = 36;
// Stored as a positive size and subtracted from the bishop's own side. A White bishop on a7 with a
// Black pawn on b6 gets -20 from bishop_pst and -174 here, so -194 from these two terms.
int32_t bishop_trapped = 174;
// Charged per own pawn on one diagonal ray in front of the bishop, so two such pawns cost 20.
// ScoreBishops applies it only to bishops inside certain region masks, and at most one ray is
// counted.
int32_t bishop_bad = 10;
// Indexed by the bishop pair class of the pawn entry, which is shared by both sides. When both
// sides have two bishops the same amount is added and subtracted, and the term cancels.
int32_t bishop_pair[3] = {0, 30, 60};
// Indexed by king distance, 0 to 7. Entry 0 is never needed, since a bishop and a king cannot
// share a square. The value goes into the side's tropism sum and not into the returned score.
int32_t bishop_king_tropism[8] = {0, 2, 2, 1, 0, 0, 0, 0};
// Read unmirrored for both colours, so the ranks must stay symmetric from top to bottom, as they
// are here.
int32_t bishop_pst[64] = {
    -20, -20, -20, -20, -20, -20, -20, -20,  // rank 1
    -20, 6,   6,   3,   3,   6,   6,   -20,  // rank 2
    -20, 6,   8,   6,   6,   8,   6,   -20,  // rank 3
    -20, 3,   6,   10,  10,  6,   3,   -20,  // rank 4
    -20, 3,   6,   10,  10,  6,   3,   -20,  // rank 5
    -20, 6,   8,   6,   6,   8,   6,   -20,  // rank 6
    -20, 6,   6,   3,   3,   6,   6,   -20,  // rank 7
    -20, -20, -20, -20, -20, -20, -20, -20,  // rank 8
};

// Rook scoring.
int32_t rook_on_7th = 24;
// Paid in addition to rook_on_7th, and to each rook that sees another of its side along the rank.
// Two connected White rooks on the seventh earn 2 * (24 + 10) = 68, provided the Black king is on
// its back rank or a Black pawn is on the seventh.
int32_t rook_connected_7th = 10;
int32_t rook_trapped = 40;
// Tested once per passer colour, so a single rook can collect it twice. A rook on a4 between a
// White passer on a6 and a Black one on a2 scores 48.
int32_t rook_behind_passed_pawn = 24;
// Given when the rook's side has no pawn on the file and the file is not marked open. It can meet
// the rook_reaches_open_file penalty on the same rook, for a net of 10 - 16 = -6.
int32_t rook_half_open_file = 10;
// The first index is the number of open files on the board, the second the rook's file. Open files
// lose value as they multiply: a rook on an open d-file earns 40 if it is the only one and 26 if
// there are two. Row 0 is never read, because a rook on an open file means at least one exists.
// The term row lists the table as 72 flat values, row after row.
int32_t rook_open_file[9][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {20, 27, 35, 40, 40, 35, 27, 20},
    {13, 18, 23, 26, 26, 23, 18, 13}, {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10}, {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10}, {10, 13, 17, 20, 20, 17, 13, 10},
    {10, 13, 17, 20, 20, 17, 13, 10},
};
// A penalty held as a positive number. It applies when some file is open, the rook is not on one,
// and its attacks along the rank touch none.
int32_t rook_reaches_open_file = 16;
// Competes with rook_king_file_tropism: the larger of the two values counts, not their sum. At
// distance 2 on the enemy king's file the choice is between 2 and 3, so 3 is added.
int32_t rook_king_tropism[8] = {0, 3, 2, 1, 0, 0, 0, 0};
// Indexed by file distance to the enemy king. Index 7 also serves as the marker for a file blocked
// by the rook's own pawn ahead of it, so the last entry has to stay 0 for such a rook to earn
// nothing here.
int32_t rook_king_file_tropism[8] = {3, 2, 1, 0, 0, 0, 0, 0};
// Every rank is the same, so only the file matters. Both colours read it unmirrored, which means
// an edit to one rank must be repeated on its opposite rank.
int32_t rook_pst[64] = {
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 1
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 2
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 3
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 4
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 5
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 6
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 7
    -10, -6, -2, 2, 2, -2, -6, -10,  // rank 8
};

// Queen scoring.
int32_t queen_rook_on_7th = 50;
// Subtracted when the queen is on the a- or b-file with the enemy king on f to h, or on g or h
// with that king on a to c. It also needs more than four pawns on the queen's side, so it drops
// out as pawns leave the board.
int32_t queen_offside = 30;
int32_t queen_king_tropism[8] = {0, 4, 3, 2, 1, 0, 0, 0};
// As with rooks, the larger of this and the distance value is used, and index 7 doubles as the
// marker for an own pawn ahead of the queen. The last entry must remain 0.
int32_t queen_king_file_tropism[8] = {3, 2, 1, 0, 0, 0, 0, 0};
// Shared by both colours without mirroring, so the ranks have to stay symmetric.
int32_t queen_pst[64] = {
    -20, -20, 0,  0,  0,  0,  -20, -20,  // rank 1
    -20, 0,   8,  8,  8,  8,  0,   -20,  // rank 2
    0,   8,   8,  12, 12, 8,  8,   0,    // rank 3
    0,   8,   12, 16, 16, 12, 8,   0,    // rank 4
    0,   8,   12, 16, 16, 12, 8,   0,    // rank 5
    0,   8,   8,  12, 12, 8,  8,   0,    // rank 6
    -20, 0,   8,  8,  8,  8,  0,   -20,  // rank 7
    -20, -20, 0,  0,  0,  0,  -20, -20,  // rank 8
};
int32_t queen_pawn_safety_scale[16] = {0, 0, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 10};
// Holds the same values as queen_pawn_safety_scale but is a separate term row, so the two can be
// tuned apart.
int32_t queen_tropism_scale[16] = {0, 0, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 10};

// King scoring.
int32_t king_king_tropism = 15;
int32_t trojan_horse_threat = 600;
// The ranks are uneven, so Black reads a mirrored copy. A king on e7 is worth 40 to White, while
// for Black the same square takes the entry of e2, which is 0.
int32_t king_pst_normal[64] = {
    -40, -20, -20, -20, -20, -20, -20, -40,  // rank 1
    -20, 0,   0,   0,   0,   0,   0,   -20,  // rank 2
    -20, 20,  20,  20,  20,  20,  20,  -20,  // rank 3
    -20, 20,  40,  40,  40,  40,  20,  -20,  // rank 4
    -20, 30,  60,  60,  60,  60,  30,  -20,  // rank 5
    -20, 30,  60,  60,  60,  60,  30,  -20,  // rank 6
    -20, 30,  40,  40,  40,  40,  30,  -20,  // rank 7
    -40, -20, -20, -20, -20, -20, -20, -40,  // rank 8
};
int32_t king_pst_kside[64] = {
    -60, -40, -20, -20, -20, -20, -20, -20,  // rank 1
    -60, -40, -20, 0,   0,   0,   0,   0,    // rank 2
    -60, -40, -20, 20,  20,  20,  20,  20,   // rank 3
    -60, -40, -20, 20,  40,  40,  40,  40,   // rank 4
    -60, -40, -20, 20,  60,  60,  60,  40,   // rank 5
    -60, -40, -20, 20,  60,  60,  60,  40,   // rank 6
    -60, -40, -20, 20,  40,  40,  40,  40,   // rank 7
    -60, -40, -20, -20, -20, -20, -20, -20,  // rank 8
};
// An exact left-to-right reflection of king_pst_kside: entry s equals entry s ^ 7 there. Nothing
// enforces this, so an edit to one table must be repeated in the other to keep the wings equal.
int32_t king_pst_qside[64] = {
    -20, -20, -20, -20, -20, -20, -40, -60,  // rank 1
    0,   0,   0,   0,   0,   -20, -40, -60,  // rank 2
    20,  20,  20,  20,  20,  -20, -40, -60,  // rank 3
    40,  40,  40,  40,  20,  -20, -40, -60,  // rank 4
    40,  60,  60,  60,  20,  -20, -40, -60,  // rank 5
    40,  60,  60,  60,  20,  -20, -40, -60,  // rank 6
    40,  40,  40,  40,  20,  -20, -40, -60,  // rank 7
    -20, -20, -20, -20, -20, -20, -40, -60,  // rank 8
};
int32_t king_open_file[8] = {6, 5, 4, 4, 4, 4, 5, 6};
int32_t king_half_open_file[8] = {4, 4, 3, 3, 3, 3, 4, 4};
// Sixteen entries, because BuildInterpolationTable caps its index at 15. This vector is at or
// above king_tropism_vector at every index, so for the same total, shelter defects weigh at least
// as much as tropism. A new value reaches king_safety_matrix only when that table is rebuilt.
int32_t king_shield_vector[16] = {0,   8,   20,  32,  40,  60,  80,  96,
                                  108, 114, 120, 144, 168, 180, 190, 200};
int32_t king_tropism_vector[16] = {0,  0,  0,   7,   13,  20,  32,  48,
                                   67, 80, 100, 120, 140, 160, 180, 200};

// Development scoring.
int32_t development_thematic = 12;
int32_t development_unmoved = 7;
// Multiplied by the difference in blocking minor pieces, separately for knights and for bishops. A
// White knight on e6 in front of a Black pawn on e7 gives White 12; a Black bishop on d3 before a
// pawn on d2 takes 12 back.
int32_t development_blocked_center_pawn = 12;
int32_t development_losing_castle = 20;
int32_t development_not_castled = 20;

// Derived tables.
int32_t black_pawn_pst[64];
// Zero until MirrorPieceSquareTables has run, like the other tables of this group. Before that
// call Black would get no outpost scores while White did.
int32_t black_knight_outpost[64];
int32_t black_king_pst_normal[64];
int32_t black_king_pst_kside[64];
int32_t black_king_pst_qside[64];
// Filled by BuildInterpolationTable. The first index counts shelter defects and the second
// tropism, each from 0 to 15, so callers must keep both within that range.
int32_t king_safety_matrix[16][16];

// The rows of the term table; the row number is part of the personality file
// format.  Names are padded to 32 characters; rows after 125 are empty.
PersonalityTerm personality_terms[kPersonalityTerms] = {
    {"raw piece values----------------", 0, nullptr},                           // 0
    {"pawn value                      ", 0, &pawn_value},                       // 1
    {"knight value                    ", 0, &knight_value},                     // 2
    {"bishop value                    ", 0, &bishop_value},                     // 3
    {"rook value                      ", 0, &rook_value},                       // 4
    {"queen value                     ", 0, &queen_value},                      // 5
    {"bad trade bonus/penalty         ", 0, &bad_trade},                        // 6
    {"", 0, nullptr},                                                           // 7
    {"", 0, nullptr},                                                           // 8
    {"", 0, nullptr},                                                           // 9
    {"", 0, nullptr},                                                           // 10
    {"", 0, nullptr},                                                           // 11
    {"", 0, nullptr},                                                           // 12
    {"", 0, nullptr},                                                           // 13
    {"", 0, nullptr},                                                           // 14
    {"", 0, nullptr},                                                           // 15
    {"", 0, nullptr},                                                           // 16
    {"", 0, nullptr},                                                           // 17
    {"", 0, nullptr},                                                           // 18
    {"", 0, nullptr},                                                           // 19
    {"pawn evaluation-----------------", 0, nullptr},                           // 20
    {"center pawn blocked             ", 0, &center_pawn_blocked},              // 21
    {"center pawn unmoved             ", 0, &center_pawn_unmoved},              // 22
    {"pawn duo                        ", 0, &pawn_duo},                         // 23
    {"protected passed pawn wins      ", 0, &protected_passed_pawn_wins},       // 24
    {"pawn weak (one pawn blocking)   ", 0, &pawn_weak_one},                    // 25
    {"pawn weak (two pawns blocking)  ", 0, &pawn_weak_two},                    // 26
    {"pawn can promote                ", 0, &pawn_can_promote},                 // 27
    {"won kp ending                   ", 0, &won_kp_ending},                    // 28
    {"split passed pawn bonus         ", 0, &split_passed_pawn},                // 29
    {"pawn piece/square table         ", -64, pawn_pst},                        // 30
    {"connected passed pawn [rank]    ", 8, connected_passed_pawn},             // 31
    {"hidden passed pawn [rank]       ", 8, hidden_passed_pawn},                // 32
    {"passed pawn [rank]              ", 8, passed_pawn},                       // 33
    {"blockading a passed pawn [rank] ", 8, blockading_passed_pawn},            // 34
    {"isolated pawn [n]               ", 9, isolated_pawn},                     // 35
    {"isolated pawn on open file [n]  ", 9, isolated_pawn_open_file},           // 36
    {"doubled pawn [n]                ", 9, doubled_pawn},                      // 37
    {"doubled isolated pawn [n]       ", 9, doubled_isolated_pawn},             // 38
    {"supported passed pawn [rank]    ", 8, supported_passed_pawn},             // 39
    {"outside passed pawn [matrl]     ", 128, outside_passed_pawn},             // 40
    {"", 0, nullptr},                                                           // 41
    {"", 0, nullptr},                                                           // 42
    {"", 0, nullptr},                                                           // 43
    {"", 0, nullptr},                                                           // 44
    {"", 0, nullptr},                                                           // 45
    {"", 0, nullptr},                                                           // 46
    {"", 0, nullptr},                                                           // 47
    {"", 0, nullptr},                                                           // 48
    {"", 0, nullptr},                                                           // 49
    {"knight scoring------------------", 0, nullptr},                           // 50
    {"king tropism [distance]         ", 8, knight_king_tropism},               // 51
    {"knight piece/square table       ", -64, knight_pst},                      // 52
    {"outpost [square]                ", -64, knight_outpost},                  // 53
    {"", 0, nullptr},                                                           // 54
    {"", 0, nullptr},                                                           // 55
    {"", 0, nullptr},                                                           // 56
    {"", 0, nullptr},                                                           // 57
    {"", 0, nullptr},                                                           // 58
    {"", 0, nullptr},                                                           // 59
    {"bishop scoring------------------", 0, nullptr},                           // 60
    {"bishop over knight endgame      ", 0, &bishop_over_knight_endgame},       // 61
    {"bishop trapped                  ", 0, &bishop_trapped},                   // 62
    {"bishop bad                      ", 0, &bishop_bad},                       // 63
    {"bishop pair                     ", 3, bishop_pair},                       // 64
    {"king tropism [distance]         ", 8, bishop_king_tropism},               // 65
    {"bishop piece/square table       ", -64, bishop_pst},                      // 66
    {"", 0, nullptr},                                                           // 67
    {"", 0, nullptr},                                                           // 68
    {"", 0, nullptr},                                                           // 69
    {"rook scoring--------------------", 0, nullptr},                           // 70
    {"rook on 7th                     ", 0, &rook_on_7th},                      // 71
    {"rook connected 7th rank         ", 0, &rook_connected_7th},               // 72
    {"rook trapped                    ", 0, &rook_trapped},                     // 73
    {"rook behind passed pawn         ", 0, &rook_behind_passed_pawn},          // 74
    {"rook half open file             ", 0, &rook_half_open_file},              // 75
    {"rook open file [9][8]           ", 72, &rook_open_file[0][0]},            // 76
    {"rook reaches open file          ", 0, &rook_reaches_open_file},           // 77
    {"king tropism [distance]         ", 8, rook_king_tropism},                 // 78
    {"king file tropism [distance]    ", 8, rook_king_file_tropism},            // 79
    {"rook piece/square table         ", -64, rook_pst},                        // 80
    {"", 0, nullptr},                                                           // 81
    {"", 0, nullptr},                                                           // 82
    {"", 0, nullptr},                                                           // 83
    {"", 0, nullptr},                                                           // 84
    {"", 0, nullptr},                                                           // 85
    {"", 0, nullptr},                                                           // 86
    {"", 0, nullptr},                                                           // 87
    {"", 0, nullptr},                                                           // 88
    {"", 0, nullptr},                                                           // 89
    {"queen scoring-------------------", 0, nullptr},                           // 90
    {"queen rook on 7th rank          ", 0, &queen_rook_on_7th},                // 91
    {"queen offside                   ", 0, &queen_offside},                    // 92
    {"king tropism [distance]         ", 8, queen_king_tropism},                // 93
    {"king file tropism [distance]    ", 8, queen_king_file_tropism},           // 94
    {"queen piece/square table        ", -64, queen_pst},                       // 95
    {"queen pawn safety scale vector  ", 16, queen_pawn_safety_scale},          // 96
    {"queen tropism scale vector      ", 16, queen_tropism_scale},              // 97
    {"", 0, nullptr},                                                           // 98
    {"", 0, nullptr},                                                           // 99
    {"king scoring--------------------", 0, nullptr},                           // 100
    {"king king tropism (endgame)     ", 0, &king_king_tropism},                // 101
    {"king safety trojan horse threat ", 0, &trojan_horse_threat},              // 102
    {"king piece/square normal        ", -64, king_pst_normal},                 // 103
    {"king piece/square kside pawns   ", -64, king_pst_kside},                  // 104
    {"king piece/square qside pawns   ", -64, king_pst_qside},                  // 105
    {"king safe open file [file]      ", 8, king_open_file},                    // 106
    {"king safe half-open file [file] ", 8, king_half_open_file},               // 107
    {"king safety pawn-shield vector  ", 16, king_shield_vector},               // 108
    {"king safety tropism vector      ", 16, king_tropism_vector},              // 109
    {"", 0, nullptr},                                                           // 110
    {"", 0, nullptr},                                                           // 111
    {"", 0, nullptr},                                                           // 112
    {"", 0, nullptr},                                                           // 113
    {"", 0, nullptr},                                                           // 114
    {"", 0, nullptr},                                                           // 115
    {"", 0, nullptr},                                                           // 116
    {"", 0, nullptr},                                                           // 117
    {"", 0, nullptr},                                                           // 118
    {"", 0, nullptr},                                                           // 119
    {"development scoring-------------", 0, nullptr},                           // 120
    {"development thematic            ", 0, &development_thematic},             // 121
    {"development unmoved             ", 0, &development_unmoved},              // 122
    {"development blocked center pawn ", 0, &development_blocked_center_pawn},  // 123
    {"development losing castle       ", 0, &development_losing_castle},        // 124
    {"development not castled         ", 0, &development_not_castled},          // 125
};

// Expects an unsigned kind: a signed code such as -2 falls through to the default and yields 0, so
// a caller holding one must drop the sign first.
int32_t PieceValue(int kind) {
  switch (kind) {
    case 1:
      return pawn_value;
    case 2:
      return knight_value;
    case 5:
      return bishop_value;
    case 6:
      return rook_value;
    case 7:
      return queen_value;
    // Covers an empty square and kinds 3 and 4, which have no material value in the term table.
    default:
      return 0;
  }
}

// The two arrays must be different and hold 64 entries each. Mirroring a table onto itself would
// overwrite the first ranks before the last ones read them.
static void MirrorByRank(const int32_t* white, int32_t* black) {
  // XOR with 56 flips the three rank bits and keeps the file: d4 is 27, and 27 ^ 56 = 35, which is
  // d5.
  for (int square = 0; square < 64; square++) black[square] = white[square ^ 56];
}

// Must run before the first evaluation and again after any change to a table mirrored here or to a
// king safety vector, since the copies do not follow their sources. The knight, bishop, rook and
// queen square tables are left out because both colours read them directly.
void MirrorPieceSquareTables() {
  MirrorByRank(pawn_pst, black_pawn_pst);
  MirrorByRank(knight_outpost, black_knight_outpost);
  MirrorByRank(king_pst_normal, black_king_pst_normal);
  MirrorByRank(king_pst_kside, black_king_pst_kside);
  MirrorByRank(king_pst_qside, black_king_pst_qside);
  BuildInterpolationTable();
}

// Entry [j][a] blends the shield and tropism vectors at m = min(j + a, 15),
// weighted by the share of shelter defects j and tropism a.
void BuildInterpolationTable() {
  // Worked entry [3][2]: m = 5 and the divisor is 5, so the sum is 3 * 60 + 2 * 20 = 220 and the
  // entry is 44.
  for (int j = 0; j < 16; j++) {
    for (int a = 0; a < 16; a++) {
      // Only the vector index is capped, not the divisor, so the weights still add up to one.
      // Entry [15][15] reads index 15 in both vectors and gives (15 * 200 + 15 * 200) / 30 = 200.
      int m = j + a < 15 ? j + a : 15;
      // Keeps entry [0][0] from dividing by zero; its sum is 0, so the entry is 0.
      int divisor = j + a > 1 ? j + a : 1;
      // 64-bit sum: the vectors are user-settable and must not overflow.
      int64_t sum = int64_t(j) * king_shield_vector[m] + int64_t(a) * king_tropism_vector[m];
      // The cast cannot lose bits: a weighted average lies between the two vector values, which
      // are 32-bit themselves. The division drops the fraction, so entry [1][2] is (32 + 14) / 3 =
      // 15.
      king_safety_matrix[j][a] = static_cast<int32_t>(sum / divisor);
    }
  }
}
