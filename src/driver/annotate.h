// Annotation: the games of a PGN file replayed and searched, and written
// again with the engine's comments as PGN, HTML with board diagrams, or
// LaTeX for the chess12 package.
#pragma once

#include <cstdio>

struct SearchBlock;
struct PrincipalVariation;

// The "annotate", "annotateh" and "annotatet" rows: reads the arguments from
// input_line (file, color, moves, margin, time, [nmoves]) and the form from
// the exact command word in args[0]; works on the root block.
void AnnotateGame();

// The fixed texts around the output.
void WriteHtmlHeader(const char* title, FILE* file);
void WriteLatexHeader(FILE* file);
void WriteHtmlFooter(FILE* file);
void WriteLatexFooter(FILE* file);

// The block's position (ply 0) as an HTML table of images or a chess12 board.
void WriteHtmlDiagram(SearchBlock* block, int wtm, FILE* file);
void WriteLatexDiagram(SearchBlock* block, int wtm, FILE* file);

// The moves of the line from ply 1 on as SAN text (with move numbers when the
// "movenum" display bit is set), in a static buffer of 512 bytes that the
// next call overwrites. A line too long for it is cut before the first move
// that does not fit. The block's ply 1 state must be the position's own.
const char* FormatVariationText(SearchBlock* block, int wtm, const PrincipalVariation* pv);

// The evaluation symbol of a score from wtm's view: a numeric annotation
// glyph, the HTML text form (html 1) or the LaTeX macro (latex 1, which wins).
const char* FormatLatexScoreSymbol(int score, int wtm, int html, int latex);
