/*
 * Storage and startup defaults for the book and learning settings; the file pointers start null,
 * which means closed.
 */
#include "book/settings.h"

char book_path[kBookPathSize] = ".";

FILE* book_file;
FILE* books_file;
FILE* computer_book_file;
FILE* start_book_file;
FILE* book_learn_file;
FILE* position_file;
FILE* position_learn_file;
int books_retired;

float book_weight_freq = 1.0f, book_weight_learn = 1.0f, book_weight_cap = 0.7f,
      book_weight_eval = 0.5f;
// The two masks are complements: status bits 0 and 1 reject, all higher bits count as preferred.
int book_random = 1, book_accept_mask = ~3, book_reject_mask = 3, book_trigger = 20, show_book;
int book_width = 5;

int learning_trigger = 33, learning_cutoff = -200;
int learn_values[11], learn_depths[11];
int engine_rating = 2500, opponent_rating = 2500;
