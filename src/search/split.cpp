// Split points: handing a node's remaining moves to idle threads.
#include "search/search.h"

// Returns 1 when the node was split and all its moves searched, 0 when no
// split took place. This form never splits: the node searches on alone.
int TrySplitNode(SearchBlock* block) {
  return 0;
}
