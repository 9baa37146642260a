// Numbers from the user (command arguments, program arguments, rc and
// personality lines), read with a range.
//
// A word is read the way the command language has always read it: leading
// blanks, a sign, then digits (or a decimal number); what follows the number
// is ignored and a word without a number reads as 0, so "2:30" reads 2 and a
// missing argument reads 0. Unlike atoi and atof, a number that lies outside
// the range the caller gives, or that no 64-bit integer can hold, is reported
// instead of wrapping.
#pragma once

#include <cstdint>

// The leading integer of word. Returns false when it lies outside low..high
// (value is then left unchanged).
bool ReadInteger(const char* word, int64_t low, int64_t high, int64_t* value);

// The leading decimal number of word (as strtod reads it). Returns false when
// it lies outside low..high or is not a finite number.
bool ReadDecimal(const char* word, double low, double high, double* value);

// A size: the leading integer of word, times 1,024 when the word holds "K" or
// "k" anywhere and times 1,048,576 when it holds "M" or "m" (both may apply).
// Returns false when it lies outside low..high or overflows.
bool ReadSize(const char* word, int64_t low, int64_t high, int64_t* value);

// The same readers for the argument of a command row: outside the range they
// print "ERROR.  <what> out of range: <word> (<low> to <high>)" on the
// console and return false, and the row then changes nothing.
bool IntegerArgument(const char* word, const char* what, int64_t low, int64_t high, int* value);
bool IntegerArgument64(const char* word, const char* what, int64_t low, int64_t high,
                       int64_t* value);
bool DecimalArgument(const char* word, const char* what, double low, double high, double* value);

// The console message of the argument readers, for rows that check a range
// of their own.
void PrintOutOfRange(const char* what, const char* word, int64_t low, int64_t high);
void PrintOutOfRange(const char* what, const char* word, double low, double high);
