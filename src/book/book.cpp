// The opening book. This form holds no book: it never supplies a move.
#include "book/book.h"

int Book(SearchBlock* block, int wtm, int root_moves_ready) {
  return 0;
}
