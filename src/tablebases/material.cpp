// The material lookup tree. A node holds its budget (the men still to be
// counted on the levels below) and one slot per count from 0 to the budget;
// slots of levels 1 to 9 lead to the next level, those of level 10 hold
// signed table numbers.
#include "tablebases/material.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// [0] the budget, [1 + c] the slot of count c.
intptr_t material_tree_root[6] = {4};
bool material_tree_built;

intptr_t* AllocateMaterialNode(int budget, int depth) {
  size_t bytes = sizeof(intptr_t) * (budget + 2);
  intptr_t* node = (intptr_t*)malloc(bytes);
  if (node == nullptr) {
    printf("*** Cannot allocate %d bytes of memory\n", (int)bytes);
    exit(1);
  }
  node[0] = budget;
  for (int j = 0; j <= budget; ++j)
    node[1 + j] = depth == 0 ? 0 : (intptr_t)AllocateMaterialNode(budget - j, depth - 1);
  return node;
}

// The level-10 slot of the counts, null when they have none.
intptr_t* FindLeaf(const MaterialCounts& counts) {
  intptr_t* node = material_tree_root;
  for (int level = 0; level < 10; ++level) {
    int c = counts.count[level];
    if (node == nullptr || c < 0 || c > node[0]) return nullptr;
    if (level == 9) return &node[1 + c];
    node = (intptr_t*)node[1 + c];
  }
  return nullptr;
}

}  // namespace

void BuildMaterialTree() {
  if (material_tree_built) return;
  material_tree_built = true;
  material_tree_root[0] = 4;
  for (int c = 0; c <= 4; ++c) material_tree_root[1 + c] = (intptr_t)AllocateMaterialNode(4 - c, 8);
}

const char* ParseSideMaterial(int counts[5], const char* text) {
  for (int i = 0; i < 5; ++i) counts[i] = 0;
  for (; *text != 0 && *text != 'k'; ++text) {
    switch (*text) {
      case 'n':
        ++counts[1];
        break;
      case 'b':
        ++counts[2];
        break;
      case 'r':
        ++counts[3];
        break;
      case 'q':
        ++counts[4];
        break;
      default:
        ++counts[0];
    }
  }
  return text;
}

bool StoreMaterialLeaf(int value, const MaterialCounts& counts) {
  intptr_t* leaf = FindLeaf(counts);
  if (leaf == nullptr) return false;
  *leaf = value;
  return true;
}

int FindTableNumber(const MaterialCounts& counts) {
  const intptr_t* leaf = FindLeaf(counts);
  return leaf == nullptr ? 0 : (int)*leaf;
}

bool EnterMaterialSignature(const TablebaseDescriptor& table) {
  MaterialCounts counts;
  const char* rest = ParseSideMaterial(counts.count, table.name + 1);
  if (*rest == 'k') ++rest;
  ParseSideMaterial(counts.count + 5, rest);
  if (!StoreMaterialLeaf(table.table_number, counts)) return false;
  if (table.flags & SymmetricMaterial) return true;
  MaterialCounts swapped;
  for (int i = 0; i < 5; ++i) {
    swapped.count[i] = counts.count[5 + i];
    swapped.count[5 + i] = counts.count[i];
  }
  return StoreMaterialLeaf(-table.table_number, swapped);
}
