// The book and learning files and the settings of book choice and learning,
// made by commands and read by the book and the learning code.
#pragma once

#include <cstdio>

constexpr int kBookPathSize = 128;
extern char book_path[kBookPathSize];  // directory of books and learning files (".")

// The book and learning files, each null while closed.
extern FILE* book_file;            // book.bin
extern FILE* books_file;           // books.bin, the start book
extern FILE* computer_book_file;   // bookc.bin, the start book against computers
extern FILE* start_book_file;      // the start book in use: books_file or computer_book_file
extern FILE* book_learn_file;      // book.lrn
extern FILE* position_file;        // position.bin
extern FILE* position_learn_file;  // position.lrn
// 1 while book.bin and the start book are closed after a failed version check.
extern int books_retired;

// Book selection weights ("mode", "bookw").
extern float book_weight_freq, book_weight_learn, book_weight_cap, book_weight_eval;
// Book move choice ("book", "show"): random choice by weight (1) or a search
// among the candidates (0); the status bits preferred and those shown as not
// playable; the played count below which tournament mode searches; whether
// the screening tables are printed; how many moves the random choice keeps.
extern int book_random, book_accept_mask, book_reject_mask, book_trigger, show_book;
extern int book_width;

// Position learning: the fall of the evaluation (centipawns) that stores a
// position, and the lowest earlier value for which a fall counts.
extern int learning_trigger, learning_cutoff;
// Book learning: value and depth of the engine's n-th search out of book (1..10).
extern int learn_values[11], learn_depths[11];
// The ratings whose difference weighs a learned result.
extern int engine_rating, opponent_rating;
