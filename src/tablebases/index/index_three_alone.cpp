// Index functions of tables 111 to 145: five-man tables, three men against the bare king.
#include "tablebases/index/index_scheme.h"

// Explicitly instantiates the index template for the table numbers 111 to 145, so that the members
// of these 35 specialisations are compiled in this translation unit.
template struct TableIndex<111>;
template struct TableIndex<112>;
template struct TableIndex<113>;
template struct TableIndex<114>;
template struct TableIndex<115>;
template struct TableIndex<116>;
template struct TableIndex<117>;
template struct TableIndex<118>;
template struct TableIndex<119>;
template struct TableIndex<120>;
template struct TableIndex<121>;
template struct TableIndex<122>;
template struct TableIndex<123>;
template struct TableIndex<124>;
template struct TableIndex<125>;
template struct TableIndex<126>;
template struct TableIndex<127>;
template struct TableIndex<128>;
template struct TableIndex<129>;
template struct TableIndex<130>;
template struct TableIndex<131>;
template struct TableIndex<132>;
template struct TableIndex<133>;
template struct TableIndex<134>;
template struct TableIndex<135>;
template struct TableIndex<136>;
template struct TableIndex<137>;
template struct TableIndex<138>;
template struct TableIndex<139>;
template struct TableIndex<140>;
template struct TableIndex<141>;
template struct TableIndex<142>;
template struct TableIndex<143>;
template struct TableIndex<144>;
// Five kinds of men taken three at a time with repeats give 7 * 6 * 5 / 6 = 35 materials, as many
// as the numbers from 111 to 145. All are below 201, so MaterialOf gives them kCommonOrder.
template struct TableIndex<145>;
