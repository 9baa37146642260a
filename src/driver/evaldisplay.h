// The evaluation display ("score") and the evaluation symmetry test ("evtest").
#pragma once

// Reads positions from the file at path, one a line (board, side to move,
// castling, en passant, then any words; "id" names the next word as the
// position's identifier; a line "end" stops), and evaluates each as read,
// mirrored left to right, colour-flipped and mirrored again. Reports every
// position whose four values differ.
void TestEvaluationSymmetry(const char* path);
