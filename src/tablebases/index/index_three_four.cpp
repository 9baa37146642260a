// Index functions of tables 1 to 35: three- and four-man tables.
#include "tablebases/index/index_scheme.h"

// Generates the code of TableIndex for the numbers 1 to 35, each a compile-time constant that
// selects a separate specialisation; a program may explicitly instantiate each number only once.
template struct TableIndex<1>;
template struct TableIndex<2>;
template struct TableIndex<3>;
template struct TableIndex<4>;
template struct TableIndex<5>;
template struct TableIndex<6>;
template struct TableIndex<7>;
template struct TableIndex<8>;
template struct TableIndex<9>;
template struct TableIndex<10>;
template struct TableIndex<11>;
template struct TableIndex<12>;
template struct TableIndex<13>;
template struct TableIndex<14>;
template struct TableIndex<15>;
template struct TableIndex<16>;
template struct TableIndex<17>;
template struct TableIndex<18>;
template struct TableIndex<19>;
template struct TableIndex<20>;
template struct TableIndex<21>;
template struct TableIndex<22>;
template struct TableIndex<23>;
template struct TableIndex<24>;
template struct TableIndex<25>;
template struct TableIndex<26>;
template struct TableIndex<27>;
template struct TableIndex<28>;
template struct TableIndex<29>;
template struct TableIndex<30>;
template struct TableIndex<31>;
template struct TableIndex<32>;
template struct TableIndex<33>;
template struct TableIndex<34>;
// The 35 numbers match 5 materials with one man besides the kings, 15 with two men on one side and
// 15 with one on each side, as exchanged sides share a table.
template struct TableIndex<35>;
