// The catalogue's entry counts against every figure printed for them.
#include <gtest/gtest.h>

#include <utility>

#include "tablebases/catalogue.h"
#include "tablebases/index/entry_counts.h"
#include "tablebases/index_support.h"

namespace {

// The name is turned into a table number, which indexes the catalogue, so the reference returned
// points at the catalogue's own descriptor rather than at a copy.
const TablebaseDescriptor& Table(const char* name) {
  return tablebase_catalogue[TableNumber(name)];
}
// The number of entries the catalogue records for one side (0 or 1). It must stay 64-bit, since
// krbknp side 0 holds 17652988800, more than 2^32.
uint64_t Entries(const char* name, int side) {
  return Table(name).entries[side];
}
// The full range of the index scheme, rebuilt by adding the shortfall back to the stored count.
// For kbnk side 0 that is 1550620 + 1 = 1550621. A side without a shortfall gives the same figure
// as Entries.
uint64_t Scheme(const char* name, int side) {
  return Entries(name, side) + EntryShortfall(TableNumber(name), side);
}

// SchemeCount takes the table number as a template argument, so a number known only at run time
// cannot select it. This expands the whole sequence at compile time into an array with one row for
// each table and one column for each side, which EnPassant can then index.
template <int... n>
constexpr std::array<std::array<uint64_t, 2>, sizeof...(n)> EnPassantBlocks(
    std::integer_sequence<int, n...>) {
  // The outer two braces open the std::array and the plain array inside it; the third pair
  // encloses one table's two sides, and the pack expansion repeats that pair for each n.
  return {{{index_count::SchemeCount<n, 0>::EnPassant(),
            index_count::SchemeCount<n, 1>::EnPassant()}...}};
}
// The en passant blocks of the tables numbered from 0 to 440, kept at zero
// where either side lacks a pawn.
const auto kEnPassant = EnPassantBlocks(std::make_integer_sequence<int, kCatalogueSize>{});
// Looks the block up by the same table number as Entries does, so kEnPassant must keep the
// catalogue's order.
uint64_t EnPassant(const char* name, int side) {
  return kEnPassant[TableNumber(name)][side];
}

// Single figures picked from tables of different sizes, written out one by one so that a failure
// points straight at the count concerned. The later tests go through whole groups of tables.
TEST(EntryCounts, TellingRows) {
  EXPECT_EQ(Entries("kpk", 0), 81664u);
  EXPECT_EQ(Entries("kpk", 1), 84012u);
  // Range and stored count differ here: 27036 - 27030 leaves a shortfall of 6 on side 0.
  EXPECT_EQ(Scheme("krk", 0), 27036u);
  EXPECT_EQ(Entries("krk", 0), 27030u);
  EXPECT_EQ(Entries("krk", 1), 28644u);
  EXPECT_EQ(EnPassant("kpkp", 0), 25284u);
  EXPECT_EQ(Entries("kpkp", 0), 3863492u);
  EXPECT_EQ(Entries("kpkp", 1), 3863492u);
  EXPECT_EQ(Scheme("kbnk", 0), 1550621u);
  EXPECT_EQ(Entries("kbnk", 0), 1550620u);
  EXPECT_EQ(Entries("kbnk", 1), 1747284u);
  // The range exceeds the stored count by 3540, and the next two lines expect the same stored
  // count for both sides, which have the same men.
  EXPECT_EQ(Scheme("kbnkbn", 0), 5489198340u);
  EXPECT_EQ(Entries("kbnkbn", 0), 5489194800u);
  EXPECT_EQ(Entries("kbnkbn", 1), 5489194800u);
  EXPECT_EQ(Entries("krbknp", 0), 17652988800u);
  EXPECT_EQ(Entries("krbknp", 1), 16455976740u);
  EXPECT_EQ(Scheme("kqrbkq", 0), 5224923180u);
  EXPECT_EQ(Entries("kqrbkq", 0), 5224919581u);
  EXPECT_EQ(Entries("kqrbkq", 1), 5535621900u);
  // krbknp side 0 fills 16 parts of 2^30 two-byte entries and a seventeenth.
  EXPECT_EQ(Entries("krbknp", 0) >> 30, 16u);
  // The mask keeps the low 30 bits, the entries left for the seventeenth part: 17652988800 - 16 *
  // 1073741824 = 473119616.
  EXPECT_EQ(Entries("krbknp", 0) & ((1u << 30) - 1), 473119616u);
  EXPECT_EQ(Entries("kbnknn", 0), 2744597400u);
  EXPECT_EQ(Entries("knkn", 0), Entries("knkn", 1));
  EXPECT_EQ(Entries("kbnkbn", 0), Entries("kbnkbn", 1));
  // Number 0 is a slot of the catalogue with no entries on side 0.
  EXPECT_EQ(tablebase_catalogue[0].entries[0], 0u);
}

TEST(EntryCounts, ThreeAndFourMen) {
  // scheme0 is the range of side 0 before the shortfall is taken off. It equals entries0 in rows
  // that lack nothing; for krrk the two differ by 777639 - 777300 = 339.
  struct Row {
    const char* name;
    uint64_t entries0, entries1, scheme0;
  };
  const Row rows[] = {
      {"kpk", 81664, 84012, 81664},        {"knk", 26282, 28644, 26282},
      {"kbk", 27243, 28644, 27243},        {"krk", 27030, 28644, 27036},
      {"kqk", 25629, 28644, 25635},        {"kpkp", 3863492, 3863492, 3863492},
      {"knkp", 4931904, 4981504, 4931904}, {"knkn", 1603202, 1603202, 1603202},
      {"kbkp", 5112000, 4981504, 5112000}, {"kbkn", 1661823, 1603202, 1661823},
      {"kbkb", 1661823, 1661823, 1661823}, {"krkp", 5072736, 4981504, 5072832},
      {"krkn", 1649196, 1603202, 1649196}, {"krkb", 1649196, 1661823, 1649196},
      {"krkr", 1649196, 1649196, 1649196}, {"kqkp", 4810080, 4981504, 4810176},
      {"kqkn", 1563735, 1603202, 1563735}, {"kqkb", 1563735, 1661823, 1563735},
      {"kqkr", 1563735, 1649196, 1563735}, {"kqkq", 1563735, 1563735, 1563735},
      {"kppk", 1806671, 1912372, 1806671}, {"knpk", 4648581, 5124732, 4648581},
      {"knnk", 735304, 873642, 735304},    {"kbpk", 4817128, 5124732, 4817128},
      {"kbnk", 1550620, 1747284, 1550621}, {"kbbk", 789885, 873642, 789885},
      {"krpk", 4779530, 5124732, 4779624}, {"krnk", 1538479, 1747284, 1538479},
      {"krbk", 1594560, 1747284, 1594560}, {"krrk", 777300, 873642, 777639},
      {"kqpk", 4533490, 5124732, 4533584}, {"kqnk", 1459616, 1747284, 1459616},
      {"kqbk", 1512507, 1747284, 1512507}, {"kqrk", 1500276, 1747284, 1500642},
      {"kqqk", 698739, 873642, 699072},
  };
  // The checks are EXPECT, not ASSERT, so one wrong row does not hide the rows after it; the
  // streamed name tells which table failed.
  for (const Row& r : rows) {
    EXPECT_EQ(Entries(r.name, 0), r.entries0) << r.name;
    EXPECT_EQ(Entries(r.name, 1), r.entries1) << r.name;
    EXPECT_EQ(Scheme(r.name, 0), r.scheme0) << r.name;
    // Comparing the range of side 1 with its stored count proves that side 1 has no shortfall in
    // any of these tables.
    EXPECT_EQ(Scheme(r.name, 1), r.entries1) << r.name;
  }
}

// Here the rows give the shortfall itself, and the stored count of side 0 is derived from it. Side
// 1 is expected to be complete in every row.
TEST(EntryCounts, FourMenAgainstTheBareKing) {
  struct Row {
    const char* name;
    uint64_t range0, shortfall, range1;
  };
  const Row rows[] = {
      {"kpppk", 26061704, 0, 28388716},      {"knppk", 102898651, 0, 114742320},
      {"knnpk", 130135501, 0, 153741960},    {"knnnk", 13486227, 0, 17472840},
      {"kbppk", 106602156, 0, 114742320},    {"kbnpk", 274352986, 47, 307483920},
      {"kbnnk", 43406296, 2, 52418520},      {"kbbpk", 139715040, 0, 153741960},
      {"kbbnk", 44983620, 2, 52418520},      {"kbbbk", 15010230, 0, 17472840},
      {"krppk", 105758668, 2, 114742320},    {"krnpk", 272153675, 0, 307483920},
      {"krnnk", 43056199, 1, 52418520},      {"krbpk", 281991360, 0, 307483920},
      {"krbnk", 90787360, 2, 104837040},     {"krbbk", 46242090, 1, 52418520},
      {"krrpk", 137496696, 5499, 153741960}, {"krrnk", 44265261, 0, 52418520},
      {"krrbk", 45873720, 0, 52418520},      {"krrrk", 14654106, 9416, 17472840},
      {"kqppk", 100347222, 2, 114742320},    {"kqnpk", 258294639, 0, 307483920},
      {"kqnnk", 40873647, 1, 52418520},      {"kqbpk", 267576632, 0, 307483920},
      {"kqbnk", 86166719, 2, 104837040},     {"kqbbk", 43879680, 1, 52418520},
      {"kqrpk", 265427688, 5781, 307483920}, {"kqrnk", 85470663, 60, 104837040},
      {"kqrbk", 88558020, 61, 104837040},    {"kqrrk", 43177698, 20008, 52418520},
      {"kqqpk", 123694264, 5405, 153741960}, {"kqqnk", 39840787, 0, 52418520},
      {"kqqbk", 41270973, 0, 52418520},      {"kqqrk", 40936806, 19986, 52418520},
      {"kqqqk", 12489057, 9083, 17472840},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Scheme(r.name, 0), r.range0) << r.name;
    EXPECT_EQ(Entries(r.name, 0), r.range0 - r.shortfall) << r.name;
    EXPECT_EQ(Entries(r.name, 1), r.range1) << r.name;
    EXPECT_EQ(Scheme(r.name, 1), r.range1) << r.name;
  }
  // The krrrk row worked out: 14654106 - 9416 = 14644690. This guards against a range and a
  // shortfall that are both wrong in the same row.
  EXPECT_EQ(Entries("krrrk", 0), 14644690u);
}

TEST(EntryCounts, ThreeMenAgainstTwo) {
  struct Row {
    const char* name;
    int side;
    uint64_t range, stored;
  };
  // The sides in this group whose stored count is below the range. Most are side 0, but kppkr and
  // kppkq fall short on side 1, so each row names its side.
  const Row short_sides[] = {
      {"kppkp", 0, 84219362, 84219361},   {"kppkr", 1, 119211552, 119209296},
      {"kppkq", 1, 113039136, 113036880}, {"kbnkp", 0, 290989632, 290989584},
      {"kbnkn", 0, 93037260, 93037200},   {"kbnkb", 0, 93037260, 93037200},
      {"kbnkr", 0, 93037260, 93037200},   {"kbnkq", 0, 93037260, 93037200},
      {"krpkp", 0, 226121904, 226121876}, {"krrkp", 0, 145906848, 145901232},
      {"kqpkp", 0, 214481416, 214481388}, {"kqrkp", 0, 281574144, 281568240},
      {"kqrkn", 0, 90038520, 90038460},   {"kqrkb", 0, 90038520, 90038460},
      {"kqrkr", 0, 90038520, 90038460},   {"kqrkq", 0, 90038520, 90038460},
      {"kqqkp", 0, 131175648, 131170128},
  };
  int short_members = 0;
  for (const Row& r : short_sides) {
    EXPECT_EQ(Scheme(r.name, r.side), r.range) << r.name;
    EXPECT_EQ(Entries(r.name, r.side), r.stored) << r.name;
  }
  // Goes over both sides of tables 36 to 110, adding 1 for each side with a nonzero shortfall.
  for (int n = 36; n <= 110; ++n)
    for (int side = 0; side < 2; ++side) short_members += EntryShortfall(n, side) != 0;
  // 17 is also the number of rows above. A side that newly falls short, or no longer does, changes
  // this count even if it has no row, so the list and the number must be changed together.
  EXPECT_EQ(short_members, 17);
  // The en passant blocks of the five tables with a pawn on each side.
  EXPECT_EQ(EnPassant("kppkp", 0), 1112496u);
  EXPECT_EQ(EnPassant("kppkp", 1), 1112496u);
  const char* piece_pawn[] = {"knpkp", "kbpkp", "krpkp", "kqpkp"};
  // The side 0 blocks differ with the piece beside the pawn, in the order of piece_pawn, while
  // side 1 has the same block, 1466472, in all four tables.
  const uint64_t first_blocks[] = {1438472, 1491000, 1479576, 1402968};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(EnPassant(piece_pawn[i], 0), first_blocks[i]) << piece_pawn[i];
    EXPECT_EQ(EnPassant(piece_pawn[i], 1), 1466472u) << piece_pawn[i];
  }
  // The en passant block is part of the side's entry count, so the total is the sum of the other
  // entries and the block.
  EXPECT_EQ(Entries("knpkp", 1), 230292480u + 1466472u);
  // A pawn on one side alone gives no en passant block.
  EXPECT_EQ(EnPassant("knnkp", 0), 0u);
}

TEST(EntryCounts, TwoPiecesAgainstTwo) {
  EXPECT_EQ(Entries("knnknn", 0), 1301488080u);
  EXPECT_EQ(Entries("knnknn", 1), 1301488080u);
  EXPECT_EQ(Entries("kbnknn", 0), 2744597400u);
  EXPECT_EQ(Entries("kbnknn", 1), 2602976160u);
  // The shortfall of side 0 is 2744599170 - 2744597400 = 1770.
  EXPECT_EQ(Scheme("kbnknn", 0), 2744599170u);
  EXPECT_EQ(Entries("kqrkqr", 0), 5312269140u);
  EXPECT_EQ(Entries("krbkrb", 0), 5644742400u);
  // low starts at the largest 64-bit value and high at zero, so the first count seen replaces
  // both.
  uint64_t low = ~0ull, high = 0;
  for (int n = 146; n <= 200; ++n) {
    for (int side = 0; side < 2; ++side) {
      uint64_t e = tablebase_catalogue[n].entries[side];
      // The group splits at number 180. The tables below it are held to 2822371200 entries a side,
      // which still fits in 32 unsigned bits; from 180 on even the smallest side, 5167040640, does
      // not. The bound is exactly half of the largest count, 5644742400.
      if (n >= 180) {
        low = std::min(low, e);
        high = std::max(high, e);
      } else {
        EXPECT_LE(e, 2822371200u) << n;
      }
    }
  }
  EXPECT_EQ(low, 5167040640u);
  EXPECT_EQ(high, 5644742400u);
}

TEST(EntryCounts, TwoMenAgainstTwoWithPawns) {
  EXPECT_EQ(Entries("kppkpp", 0), 1917741812u);
  EXPECT_EQ(Entries("kppkpp", 1), 1917741812u);
  // The product is computed in 32-bit unsigned arithmetic and stays well inside it: 1806 * 43 * 44
  // * 14 = 47837328. A larger block written this way would need a 64-bit factor.
  EXPECT_EQ(EnPassant("kppkpp", 0), 1806u * 43 * 44 * 14);
  EXPECT_EQ(EnPassant("krpkbp", 0), 105684u * 57 * 14);
  EXPECT_EQ(EnPassant("knpkpp", 0), 102748u * 44 * 14);
  int short_sides = 0;
  uint64_t largest = 0;
  for (int n = 201; n <= 265; ++n) {
    for (int side = 0; side < 2; ++side) {
      short_sides += EntryShortfall(n, side) != 0;  // kppkpp's one file counts twice
      uint64_t e = tablebase_catalogue[n].entries[side];
      largest = std::max(largest, e);
      bool small = n == 201 || n == 204 || n == 213 || n == 231 || n == 261;
      // Comparing the two truth values checks both directions: the five numbers listed must stay
      // below 2^32 entries on each side, and the other tables must reach it on each side.
      EXPECT_EQ(e < (1ull << 32), small) << kTableNames[n];
    }
  }
  EXPECT_EQ(short_sides, 27);
  EXPECT_EQ(largest, 17652988800u);
  // The maximum is shared: these four sides all reach it, three of them side 0 and one side 1.
  EXPECT_EQ(Entries("krbknp", 0), largest);
  EXPECT_EQ(Entries("krbkbp", 0), largest);
  EXPECT_EQ(Entries("krbkrp", 0), largest);
  EXPECT_EQ(Entries("kqpkrb", 1), largest);
}

TEST(EntryCounts, ThreePiecesAgainstOne) {
  // total is the side 0 range of the same three pieces against the bare king, as in the four-men
  // test (88558020 for both qrb and kqrbk). radix1 is the factor that gives the side 1 count.
  struct Row {
    const char* first;
    uint64_t total, range, shortfall;
    uint64_t radix1;
  };
  const Row rows[] = {
      {"nnn", 13486227, 795687393, 0, 35990},      {"bnn", 43406296, 2560971464, 118, 107970},
      {"bbn", 44983620, 2654033580, 118, 107970},  {"bbb", 15010230, 885603570, 0, 35990},
      {"rnn", 43056199, 2540315741, 59, 107970},   {"rbb", 46242090, 2728283310, 59, 107970},
      {"rrn", 44265261, 2611650399, 0, 107970},    {"rrb", 45873720, 2706549480, 0, 107970},
      {"rrr", 14654106, 864592254, 0, 35990},      {"qnn", 40873647, 2411545173, 59, 107970},
      {"qbb", 43879680, 2588901120, 59, 107970},   {"qrr", 43177698, 2547484182, 118, 107970},
      {"qqn", 39840787, 2350606433, 0, 107970},    {"qqb", 41270973, 2434987407, 0, 107970},
      {"qqr", 40936806, 2415271554, 118, 107970},  {"qqq", 12489057, 736854363, 0, 35990},
      {"rbn", 90787360, 5356454240, 118, 215940},  {"qbn", 86166719, 5083836421, 118, 215940},
      {"qrn", 85470663, 5042769117, 3540, 215940}, {"qrb", 88558020, 5224923180, 3599, 215940},
  };
  const char* second[] = {"n", "b", "r", "q"};
  // These are the side 0 ranges of knk, kbk, krk and kqk, not their stored counts: krk appears as
  // 27036, not 27030. With the stored figures the side 1 products would come out too small for
  // rooks and queens.
  const uint64_t single_total[] = {26282, 27243, 27036, 25635};
  int short_tables = 0;
  for (const Row& r : rows) {
    // Checks the row's own figures before they are used, for example 13486227 * 59 = 795687393 for
    // nnn.
    EXPECT_EQ(r.total * 59, r.range);
    for (int i = 0; i < 4; ++i) {
      // Joins the two parts into a catalogue name: "qrb" and "n" give "kqrbkn". The shortfall
      // depends only on the three pieces, so one row serves all four opponents.
      std::string name = std::string("k") + r.first + "k" + second[i];
      EXPECT_EQ(Scheme(name.c_str(), 0), r.range) << name;
      EXPECT_EQ(Entries(name.c_str(), 0), r.range - r.shortfall) << name;
      // For qrb against a bishop this is 27243 * 215940 = 5882853420, the figure written out for
      // kqrbkb below.
      EXPECT_EQ(Entries(name.c_str(), 1), single_total[i] * r.radix1) << name;
      short_tables += r.shortfall != 0;
    }
  }
  // Twelve of the twenty rows have a shortfall, and each counts once for each of the four
  // opponents: 12 * 4 = 48.
  EXPECT_EQ(short_tables, 48);
  EXPECT_EQ(Entries("kbnnkn", 0), 2560971346u);
  EXPECT_EQ(Entries("knnnkq", 1), 922603650u);
  EXPECT_EQ(Entries("kqrbkb", 1), 5882853420u);
  EXPECT_EQ(Entries("kqrbkr", 1), 5838153840u);
  EXPECT_EQ(Entries("krrbkn", 1), 2837667540u);
}

TEST(EntryCounts, ThreeMenAgainstOneWithPawns) {
  EXPECT_EQ(EnPassant("kpppkp", 0), 23918664u);
  EXPECT_EQ(EnPassant("kpppkp", 1), 23918664u);
  const char* two_pawns[] = {"knppkp", "kbppkp", "krppkp", "kqppkp"};
  const uint64_t two_pawn_blocks[] = {63292768, 65604000, 65101344, 61730592};
  const char* like_pair[] = {"knnpkp", "kbbpkp", "krrpkp", "kqqpkp"};
  const uint64_t like_pair_blocks[] = {40247564, 43231860, 42556164, 38259564};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(EnPassant(two_pawns[i], 0), two_pawn_blocks[i]) << two_pawns[i];
    // On side 1 the block does not depend on which piece stands with the pawns, so one figure
    // serves each group of names. The block for two different pieces, 83588904, is twice that for
    // a like pair, 41794452.
    EXPECT_EQ(EnPassant(two_pawns[i], 1), 63412272u) << two_pawns[i];
    EXPECT_EQ(EnPassant(like_pair[i], 0), like_pair_blocks[i]) << like_pair[i];
    EXPECT_EQ(EnPassant(like_pair[i], 1), 41794452u) << like_pair[i];
  }
  const char* two_kinds[] = {"kbnpkp", "krnpkp", "krbpkp", "kqnpkp", "kqbpkp", "kqrpkp"};
  const uint64_t two_kind_blocks[] = {84871976, 84202104, 87267600, 79888816, 82780320, 82125792};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(EnPassant(two_kinds[i], 0), two_kind_blocks[i]) << two_kinds[i];
    EXPECT_EQ(EnPassant(two_kinds[i], 1), 83588904u) << two_kinds[i];
  }
  EXPECT_EQ(Entries("kpppkr", 1), 1827875872u);
  // Side 1 can fall short too: 1827910464 - 1827875872 = 34592 entries.
  EXPECT_EQ(Scheme("kpppkr", 1), 1827910464u);
  int short_sides = 0;
  uint64_t largest = 0;
  for (int n = 346; n <= 440; ++n) {
    for (int side = 0; side < 2; ++side) {
      short_sides += EntryShortfall(n, side) != 0;
      uint64_t e = tablebase_catalogue[n].entries[side];
      largest = std::max(largest, e);
      // Held as a std::string so that the comparisons below compare characters and the prefix can
      // be cut out with substr.
      std::string name = kTableNames[n];
      // Three like pieces against a pawn, and every name that begins with kppp, must stay below
      // 2^32 entries on both sides; the rest of the group must reach it on both.
      bool small = name == "knnnkp" || name == "kbbbkp" || name == "krrrkp" || name == "kqqqkp" ||
                   name.substr(0, 4) == "kppp";
      EXPECT_EQ(e < (1ull << 32), small) << name;
    }
  }
  EXPECT_EQ(short_sides, 33);
  EXPECT_EQ(largest, 18096480000u);
  // Six tables share the largest count of the group, each on side 1.
  for (const char* name : {"kbnpkb", "krnpkb", "krbpkb", "kqnpkb", "kqbpkb", "kqrpkb"})
    EXPECT_EQ(Entries(name, 1), largest) << name;
}

}  // namespace
