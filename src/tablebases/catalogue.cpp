// The catalogue's descriptors, built at compile time from the names and
// flags of catalogue.h.
#include "tablebases/catalogue.h"

#include "tablebases/index/entry_counts.h"
#include "tablebases/index/index.h"

namespace {

// Builds a fixed array of table descriptors during compilation, with the array position as the
// table number. For each n, Describe gathers the flags, the name and, for both sides to move, an
// index function and an entry count. Number 0 is a placeholder with null functions and zero
// counts. NameChar walks the name from its start and gives 0 for positions after the terminator,
// since an out-of-bounds read would be an error in a constant expression.
constexpr char NameChar(int n, int i) {
  const char* name = kTableNames[n];
  // With a four-letter name, i = 4 passes positions 0 to 3 and reads the terminator itself, while
  // i = 6 stops at j = 4 and gives 0 without touching position 5 or 6.
  for (int j = 0; j < i; ++j)
    if (name[j] == 0) return 0;
  return name[i];
}

// Looks for null pointers, not for empty strings. An array with a fixed bound and too few
// initialisers has nulls at its tail, which this scan finds.
constexpr bool AllNamed() {
  for (const char* name : kTableNames)
    if (name == nullptr) return false;
  return true;
}
// NameChar dereferences the name without a test of its own. Checking here turns a null name into
// one readable build error instead of a failed evaluation deep inside the array initialiser.
static_assert(AllNamed(), "every table has a name");

// Entry 0 has no index functions.
template <int n>
constexpr IndexFunction Member(int side) {
  // This has to be if constexpr: for n = 0 the other branch is then discarded and TableIndex<0> is
  // not instantiated. An ordinary if would need both branches to compile for 0 too.
  if constexpr (n == 0) {
    return nullptr;
  } else {
    return side == 0 ? &TableIndex<n>::IndexFirstSideToMove : &TableIndex<n>::IndexSecondSideToMove;
  }
}

template <int n>
constexpr uint64_t Entries(int side) {
  if constexpr (n == 0) {
    return 0;
  } else {
    // A function parameter cannot serve as a template argument, even in compile-time evaluation,
    // so the choice is spelled out between two instantiations. Both are made for n, whichever side
    // is asked for.
    return side == 0 ? EntryCount<n, 0>() : EntryCount<n, 1>();
  }
}

template <int n>
constexpr TablebaseDescriptor Describe() {
  // The values are positional and go to the members of TablebaseDescriptor in declaration order,
  // so a member added or moved there must be matched here. The name takes seven characters and a
  // fixed 0, which keeps it terminated: three letters are followed by five zeros, and a longer
  // name keeps its first seven. The empty braces value-initialise the members they stand for.
  return TablebaseDescriptor{
      n,
      TableFlags(n),
      {Member<n>(0), Member<n>(1)},
      {NameChar(n, 0), NameChar(n, 1), NameChar(n, 2), NameChar(n, 3), NameChar(n, 4),
       NameChar(n, 5), NameChar(n, 6), 0},
      {Entries<n>(0), Entries<n>(1)},
      {},
      {},
      {},
      {},
      {},
  };
}

}  // namespace

// With constinit the build fails unless the array needs no run-time initialisation, so other
// static initialisers can read it whatever their order. It does not make the array const. Position
// and template argument must stay equal, from 0 to 440, so a new table goes at the end with the
// next number; an insertion in the middle would shift later descriptors away from their own n. A
// bound below 441 does not compile.
constinit TablebaseDescriptor tablebase_catalogue[kCatalogueSize] = {
    Describe<0>(),   Describe<1>(),   Describe<2>(),   Describe<3>(),   Describe<4>(),
    Describe<5>(),   Describe<6>(),   Describe<7>(),   Describe<8>(),   Describe<9>(),
    Describe<10>(),  Describe<11>(),  Describe<12>(),  Describe<13>(),  Describe<14>(),
    Describe<15>(),  Describe<16>(),  Describe<17>(),  Describe<18>(),  Describe<19>(),
    Describe<20>(),  Describe<21>(),  Describe<22>(),  Describe<23>(),  Describe<24>(),
    Describe<25>(),  Describe<26>(),  Describe<27>(),  Describe<28>(),  Describe<29>(),
    Describe<30>(),  Describe<31>(),  Describe<32>(),  Describe<33>(),  Describe<34>(),
    Describe<35>(),  Describe<36>(),  Describe<37>(),  Describe<38>(),  Describe<39>(),
    Describe<40>(),  Describe<41>(),  Describe<42>(),  Describe<43>(),  Describe<44>(),
    Describe<45>(),  Describe<46>(),  Describe<47>(),  Describe<48>(),  Describe<49>(),
    Describe<50>(),  Describe<51>(),  Describe<52>(),  Describe<53>(),  Describe<54>(),
    Describe<55>(),  Describe<56>(),  Describe<57>(),  Describe<58>(),  Describe<59>(),
    Describe<60>(),  Describe<61>(),  Describe<62>(),  Describe<63>(),  Describe<64>(),
    Describe<65>(),  Describe<66>(),  Describe<67>(),  Describe<68>(),  Describe<69>(),
    Describe<70>(),  Describe<71>(),  Describe<72>(),  Describe<73>(),  Describe<74>(),
    Describe<75>(),  Describe<76>(),  Describe<77>(),  Describe<78>(),  Describe<79>(),
    Describe<80>(),  Describe<81>(),  Describe<82>(),  Describe<83>(),  Describe<84>(),
    Describe<85>(),  Describe<86>(),  Describe<87>(),  Describe<88>(),  Describe<89>(),
    Describe<90>(),  Describe<91>(),  Describe<92>(),  Describe<93>(),  Describe<94>(),
    Describe<95>(),  Describe<96>(),  Describe<97>(),  Describe<98>(),  Describe<99>(),
    Describe<100>(), Describe<101>(), Describe<102>(), Describe<103>(), Describe<104>(),
    Describe<105>(), Describe<106>(), Describe<107>(), Describe<108>(), Describe<109>(),
    Describe<110>(), Describe<111>(), Describe<112>(), Describe<113>(), Describe<114>(),
    Describe<115>(), Describe<116>(), Describe<117>(), Describe<118>(), Describe<119>(),
    Describe<120>(), Describe<121>(), Describe<122>(), Describe<123>(), Describe<124>(),
    Describe<125>(), Describe<126>(), Describe<127>(), Describe<128>(), Describe<129>(),
    Describe<130>(), Describe<131>(), Describe<132>(), Describe<133>(), Describe<134>(),
    Describe<135>(), Describe<136>(), Describe<137>(), Describe<138>(), Describe<139>(),
    Describe<140>(), Describe<141>(), Describe<142>(), Describe<143>(), Describe<144>(),
    Describe<145>(), Describe<146>(), Describe<147>(), Describe<148>(), Describe<149>(),
    Describe<150>(), Describe<151>(), Describe<152>(), Describe<153>(), Describe<154>(),
    Describe<155>(), Describe<156>(), Describe<157>(), Describe<158>(), Describe<159>(),
    Describe<160>(), Describe<161>(), Describe<162>(), Describe<163>(), Describe<164>(),
    Describe<165>(), Describe<166>(), Describe<167>(), Describe<168>(), Describe<169>(),
    Describe<170>(), Describe<171>(), Describe<172>(), Describe<173>(), Describe<174>(),
    Describe<175>(), Describe<176>(), Describe<177>(), Describe<178>(), Describe<179>(),
    Describe<180>(), Describe<181>(), Describe<182>(), Describe<183>(), Describe<184>(),
    Describe<185>(), Describe<186>(), Describe<187>(), Describe<188>(), Describe<189>(),
    Describe<190>(), Describe<191>(), Describe<192>(), Describe<193>(), Describe<194>(),
    Describe<195>(), Describe<196>(), Describe<197>(), Describe<198>(), Describe<199>(),
    Describe<200>(), Describe<201>(), Describe<202>(), Describe<203>(), Describe<204>(),
    Describe<205>(), Describe<206>(), Describe<207>(), Describe<208>(), Describe<209>(),
    Describe<210>(), Describe<211>(), Describe<212>(), Describe<213>(), Describe<214>(),
    Describe<215>(), Describe<216>(), Describe<217>(), Describe<218>(), Describe<219>(),
    Describe<220>(), Describe<221>(), Describe<222>(), Describe<223>(), Describe<224>(),
    Describe<225>(), Describe<226>(), Describe<227>(), Describe<228>(), Describe<229>(),
    Describe<230>(), Describe<231>(), Describe<232>(), Describe<233>(), Describe<234>(),
    Describe<235>(), Describe<236>(), Describe<237>(), Describe<238>(), Describe<239>(),
    Describe<240>(), Describe<241>(), Describe<242>(), Describe<243>(), Describe<244>(),
    Describe<245>(), Describe<246>(), Describe<247>(), Describe<248>(), Describe<249>(),
    Describe<250>(), Describe<251>(), Describe<252>(), Describe<253>(), Describe<254>(),
    Describe<255>(), Describe<256>(), Describe<257>(), Describe<258>(), Describe<259>(),
    Describe<260>(), Describe<261>(), Describe<262>(), Describe<263>(), Describe<264>(),
    Describe<265>(), Describe<266>(), Describe<267>(), Describe<268>(), Describe<269>(),
    Describe<270>(), Describe<271>(), Describe<272>(), Describe<273>(), Describe<274>(),
    Describe<275>(), Describe<276>(), Describe<277>(), Describe<278>(), Describe<279>(),
    Describe<280>(), Describe<281>(), Describe<282>(), Describe<283>(), Describe<284>(),
    Describe<285>(), Describe<286>(), Describe<287>(), Describe<288>(), Describe<289>(),
    Describe<290>(), Describe<291>(), Describe<292>(), Describe<293>(), Describe<294>(),
    Describe<295>(), Describe<296>(), Describe<297>(), Describe<298>(), Describe<299>(),
    Describe<300>(), Describe<301>(), Describe<302>(), Describe<303>(), Describe<304>(),
    Describe<305>(), Describe<306>(), Describe<307>(), Describe<308>(), Describe<309>(),
    Describe<310>(), Describe<311>(), Describe<312>(), Describe<313>(), Describe<314>(),
    Describe<315>(), Describe<316>(), Describe<317>(), Describe<318>(), Describe<319>(),
    Describe<320>(), Describe<321>(), Describe<322>(), Describe<323>(), Describe<324>(),
    Describe<325>(), Describe<326>(), Describe<327>(), Describe<328>(), Describe<329>(),
    Describe<330>(), Describe<331>(), Describe<332>(), Describe<333>(), Describe<334>(),
    Describe<335>(), Describe<336>(), Describe<337>(), Describe<338>(), Describe<339>(),
    Describe<340>(), Describe<341>(), Describe<342>(), Describe<343>(), Describe<344>(),
    Describe<345>(), Describe<346>(), Describe<347>(), Describe<348>(), Describe<349>(),
    Describe<350>(), Describe<351>(), Describe<352>(), Describe<353>(), Describe<354>(),
    Describe<355>(), Describe<356>(), Describe<357>(), Describe<358>(), Describe<359>(),
    Describe<360>(), Describe<361>(), Describe<362>(), Describe<363>(), Describe<364>(),
    Describe<365>(), Describe<366>(), Describe<367>(), Describe<368>(), Describe<369>(),
    Describe<370>(), Describe<371>(), Describe<372>(), Describe<373>(), Describe<374>(),
    Describe<375>(), Describe<376>(), Describe<377>(), Describe<378>(), Describe<379>(),
    Describe<380>(), Describe<381>(), Describe<382>(), Describe<383>(), Describe<384>(),
    Describe<385>(), Describe<386>(), Describe<387>(), Describe<388>(), Describe<389>(),
    Describe<390>(), Describe<391>(), Describe<392>(), Describe<393>(), Describe<394>(),
    Describe<395>(), Describe<396>(), Describe<397>(), Describe<398>(), Describe<399>(),
    Describe<400>(), Describe<401>(), Describe<402>(), Describe<403>(), Describe<404>(),
    Describe<405>(), Describe<406>(), Describe<407>(), Describe<408>(), Describe<409>(),
    Describe<410>(), Describe<411>(), Describe<412>(), Describe<413>(), Describe<414>(),
    Describe<415>(), Describe<416>(), Describe<417>(), Describe<418>(), Describe<419>(),
    Describe<420>(), Describe<421>(), Describe<422>(), Describe<423>(), Describe<424>(),
    Describe<425>(), Describe<426>(), Describe<427>(), Describe<428>(), Describe<429>(),
    Describe<430>(), Describe<431>(), Describe<432>(), Describe<433>(), Describe<434>(),
    Describe<435>(), Describe<436>(), Describe<437>(), Describe<438>(), Describe<439>(),
    Describe<440>(),
};
