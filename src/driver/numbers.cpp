// Numbers from the user, read with a range.
#include "driver/numbers.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Magnitudes beyond this count as overflow: every range a caller gives lies
// well inside it, and the products below stay inside 64 bits.
constexpr uint64_t kMagnitudeLimit = uint64_t(1) << 62;

// The leading integer as atoi reads it; false when its digits run past the
// limit.
bool LeadingInteger(const char* word, int64_t* value) {
  const char* c = word;
  while (std::isspace(static_cast<unsigned char>(*c))) c++;
  bool negative = false;
  // The sign is consumed whether plus or minus, and only one is taken: "-12" gives -12, while
  // "+-5" finds no digit after the plus and reads as 0.
  if (*c == '+' || *c == '-') negative = *c++ == '-';
  uint64_t magnitude = 0;
  for (; *c >= '0' && *c <= '9'; c++) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*c - '0');
    if (magnitude > kMagnitudeLimit) return false;
  }
  *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool ScaleInteger(int64_t* value, int64_t factor) {
  // Negating cannot overflow, because the value comes from LeadingInteger or an earlier scaling
  // and its magnitude is at most 2^62.
  const uint64_t magnitude = *value < 0 ? static_cast<uint64_t>(-*value) : *value;
  // Dividing the limit keeps the test itself from overflowing; with factor 1024 the largest
  // accepted magnitude is 2^52. The factor must be positive.
  if (magnitude > kMagnitudeLimit / static_cast<uint64_t>(factor)) return false;
  *value *= factor;
  return true;
}

}  // namespace

bool ReadInteger(const char* word, int64_t low, int64_t high, int64_t* value) {
  int64_t number = 0;
  // Parsing into a local leaves the caller's value untouched on failure; both bounds are
  // inclusive.
  if (!LeadingInteger(word, &number) || number < low || number > high) return false;
  *value = number;
  return true;
}

bool ReadDecimal(const char* word, double low, double high, double* value) {
  // Text such as "inf", or a number too large for a double, comes back non-finite and is refused
  // below.
  const double number = std::strtod(word, nullptr);
  // NaN fails both comparisons and so lies outside every range.
  if (!std::isfinite(number) || !(number >= low && number <= high)) return false;
  *value = number;
  return true;
}

bool ReadSize(const char* word, int64_t low, int64_t high, int64_t* value) {
  int64_t number = 0;
  if (!LeadingInteger(word, &number)) return false;
  // The range applies to the scaled number, so "64M" is compared as 67108864; "1KM" passes both
  // steps and becomes 1073741824.
  if (std::strpbrk(word, "Kk") && !ScaleInteger(&number, 1024)) return false;
  if (std::strpbrk(word, "Mm") && !ScaleInteger(&number, 1048576)) return false;
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

void PrintOutOfRange(const char* what, const char* word, int64_t low, int64_t high) {
  std::printf("ERROR.  %s out of range: %s (%" PRId64 " to %" PRId64 ")\n", what, word, low, high);
  // Flushed at once, since stdout may be buffered when it is not a terminal.
  std::fflush(stdout);
}

void PrintOutOfRange(const char* what, const char* word, double low, double high) {
  std::printf("ERROR.  %s out of range: %s (%.10g to %.10g)\n", what, word, low, high);
  std::fflush(stdout);
}

bool IntegerArgument64(const char* word, const char* what, int64_t low, int64_t high,
                       int64_t* value) {
  if (ReadInteger(word, low, high, value)) return true;
  PrintOutOfRange(what, word, low, high);
  return false;
}

bool IntegerArgument(const char* word, const char* what, int64_t low, int64_t high, int* value) {
  // Narrowing the bounds first makes the cast below lossless; a refusal then prints the narrowed
  // bounds, for example 2147483647 for a high of 2^40.
  if (low < INT32_MIN) low = INT32_MIN;
  if (high > INT32_MAX) high = INT32_MAX;
  int64_t number = 0;
  if (!IntegerArgument64(word, what, low, high, &number)) return false;
  *value = static_cast<int>(number);
  return true;
}

bool DecimalArgument(const char* word, const char* what, double low, double high, double* value) {
  // The double bounds select the PrintOutOfRange overload that prints decimals.
  if (ReadDecimal(word, low, high, value)) return true;
  PrintOutOfRange(what, word, low, high);
  return false;
}
