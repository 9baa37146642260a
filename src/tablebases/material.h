// The material lookup tree: the piece counts of a position lead, through ten
// small arrays, to the signed number of the table that covers them.
#pragma once

#include "tablebases/catalogue.h"

// Men besides the kings: the first side's pawns, knights, bishops, rooks and
// queens, then the second side's in the same order.
struct MaterialCounts {
  int count[10];
};

// Builds the whole tree on the first call (every count vector of at most four
// men besides the kings); later calls do nothing.
void BuildMaterialTree();
// Stores the descriptor's leaves: +table_number for its material, and, unless
// it has SymmetricMaterial, -table_number for the material with the sides
// exchanged. False when a leaf has no place in the tree.
bool EnterMaterialSignature(const TablebaseDescriptor& table);
// Reads one side's counts from text (up to the next "k" or the end) into
// counts[0..4]; returns where it stopped.
const char* ParseSideMaterial(int counts[5], const char* text);
// Stores value at the leaf of the counts; false when they have no leaf.
bool StoreMaterialLeaf(int value, const MaterialCounts& counts);
// The signed table number at the leaf of the counts: +n when the first five
// counts are table n's first group, -n when they are its second group, 0 when
// no table was entered there or the counts have no leaf.
int FindTableNumber(const MaterialCounts& counts);
