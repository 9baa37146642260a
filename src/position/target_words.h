// The move words of one man to each square of a target set, in the side's
// scan order (White from its highest square down, Black from its lowest up).
// On a processor with AVX-512 byte compression all the words of a man are
// made at once, with no branch per target; elsewhere one at a time. Both
// forms give the same words in the same order.
#pragma once

#include <bit>

#include "core/types.h"

#if defined(__AVX512VBMI2__) && defined(__AVX512VBMI__) && defined(__AVX512BW__) && \
    defined(__AVX512VL__)
#include <immintrin.h>
#define OSTRAK_VECTOR_TARGETS 1
#endif

// How the words of a target set are made.
// - capture: the kind of the enemy man on the target (read from `board`) is
//   added as captured piece;
// - pawn: the mover is a pawn whose from square is the target less a fixed
//   step, folded into the base, so the target is added once more as the from
//   square; an empty capture target is the en passant square, whose captured
//   man is a pawn.
struct TargetWordsOf {
  bool capture;
  bool pawn;
};

// The captured kind of a pawn capture onto `kind`'s square.
template <TargetWordsOf how>
constexpr int CapturedKind(int kind) {
  return how.pawn && kind == 0 ? int(kPawn) : kind;
}

// Appends base + (to << 6) for every square `to` of `targets` (plus `to` for
// a pawn, plus the captured kind for a capture). White takes the lowest bit b
// first, square 63 - b, so its word is a constant less b << 6; Black takes
// the highest bit, whose number of leading zeros is the square (subtracting
// that bit sets the flags the loop test needs, where xor-ing it would not).
template <int W, TargetWordsOf how>
inline Move* AddTargetWordsOneByOne(const int8_t* board, Move* list, Move base, Bitboard targets) {
  constexpr Move kFromTo = how.pawn ? (1 << 6) + 1 : 1 << 6;
  if constexpr (W) {
    const Move top = base + 63 * kFromTo;
    while (targets) {
      const int bit = std::countr_zero(targets);
      targets &= targets - 1;
      Move word = top - Move(bit) * kFromTo;
      if constexpr (how.capture) word += Move(CapturedKind<how>(-board[63 - bit])) << 15;
      *list++ = word;
    }
  } else {
    while (targets) {
      const int to = std::countl_zero(targets);
      targets -= 0x8000000000000000ull >> to;
      Move word = base + Move(to) * kFromTo;
      if constexpr (how.capture) word += Move(CapturedKind<how>(board[to])) << 15;
      *list++ = word;
    }
  }
  return list;
}

#ifdef OSTRAK_VECTOR_TARGETS

// GCC 12 warns, wrongly, of an uninitialised value inside its own widening
// intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The same words made together; `many` allows up to 32 targets (a queen),
// otherwise at most 16. Only the words are stored, through a mask, so
// nothing past the list's new end is written.
template <int W, TargetWordsOf how, bool many>
inline Move* AddTargetWordsTogether(const int8_t* board, Move* list, Move base, Bitboard targets) {
  // Byte lane i holds the square of bit i, 63 - i; compressing by the target
  // set leaves the target squares in lanes 0 to count - 1, highest square
  // first: White's order.
  const __m512i square_of_bit = _mm512_set_epi64(
      0x0001020304050607, 0x08090a0b0c0d0e0f, 0x1011121314151617, 0x18191a1b1c1d1e1f,
      0x2021222324252627, 0x28292a2b2c2d2e2f, 0x3031323334353637, 0x38393a3b3c3d3e3f);
  const int count = std::popcount(targets);
  __m512i squares = _mm512_maskz_compress_epi8(targets, square_of_bit);
  if constexpr (!W) {
    // Black takes its lowest square first: lane j gets lane count - 1 - j.
    const __m512i lane = _mm512_set_epi64(
        0x3f3e3d3c3b3a3938, 0x3736353433323130, 0x2f2e2d2c2b2a2928, 0x2726252423222120,
        0x1f1e1d1c1b1a1918, 0x1716151413121110, 0x0f0e0d0c0b0a0908, 0x0706050403020100);
    const __m512i reversed = _mm512_sub_epi8(_mm512_set1_epi8(static_cast<char>(count - 1)), lane);
    squares = _mm512_permutexvar_epi8(reversed, squares);
  }
  __m512i kinds = _mm512_setzero_si512();
  if constexpr (how.capture) {
    // The man on each target square, positive for the enemy's kind; an
    // empty square under a pawn capture is taken en passant: a pawn.
    kinds = _mm512_permutexvar_epi8(squares, _mm512_loadu_si512(board));
    if constexpr (W) kinds = _mm512_sub_epi8(_mm512_setzero_si512(), kinds);
    if constexpr (how.pawn) kinds = _mm512_max_epi8(kinds, _mm512_set1_epi8(kPawn));
  }
  const __m512i words_base = _mm512_set1_epi32(static_cast<int>(base));
  auto words = [&](__m128i square_bytes, __m128i kind_bytes) {
    const __m512i to = _mm512_cvtepu8_epi32(square_bytes);
    __m512i word = _mm512_add_epi32(words_base, _mm512_slli_epi32(to, 6));
    if constexpr (how.pawn) word = _mm512_add_epi32(word, to);
    if constexpr (how.capture)
      word = _mm512_add_epi32(word, _mm512_slli_epi32(_mm512_cvtepu8_epi32(kind_bytes), 15));
    return word;
  };
  const uint32_t first = count >= 16 ? 0xffffu : (1u << count) - 1;
  _mm512_mask_storeu_epi32(list, static_cast<__mmask16>(first),
                           words(_mm512_castsi512_si128(squares), _mm512_castsi512_si128(kinds)));
  if constexpr (many) {
    const uint32_t second = count > 16 ? (1u << (count - 16)) - 1 : 0;
    _mm512_mask_storeu_epi32(
        list + 16, static_cast<__mmask16>(second),
        words(_mm512_extracti32x4_epi32(squares, 1), _mm512_extracti32x4_epi32(kinds, 1)));
  }
  return list + count;
}

#pragma GCC diagnostic pop

template <int W, TargetWordsOf how, bool many = false>
inline Move* AddTargetWords(const int8_t* board, Move* list, Move base, Bitboard targets) {
  return AddTargetWordsTogether<W, how, many>(board, list, base, targets);
}

#else

template <int W, TargetWordsOf how, bool many = false>
inline Move* AddTargetWords(const int8_t* board, Move* list, Move base, Bitboard targets) {
  return AddTargetWordsOneByOne<W, how>(board, list, base, targets);
}

#endif
