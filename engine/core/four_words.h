// Four 32-bit words side by side in one SSE2 register, for the loops that work on four channels,
// sub-lines or pixels at once. Brings in the SSE2 intrinsics too, for byte-wise work beside them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#ifndef __SSE2__
#error "The engine's four-word arithmetic needs SSE2."
#endif
#include <emmintrin.h>

namespace loomcast {

/// Four 32-bit words, one to a lane. Unsigned, so that sums wrap as a 16.16 stepper's do and
/// shifts right bring in zeros.
using FourWords = uint32_t __attribute__((vector_size(16)));
/// The same lanes as two's-complement numbers: comparisons and shifts right are signed.
using FourInts = int32_t __attribute__((vector_size(16)));

/// Four words from memory that need not be aligned to 16 bytes.
[[gnu::always_inline]] inline FourWords LoadFourWords(const void* words) {
  FourWords lanes;
  std::memcpy(&lanes, words, sizeof lanes);
  return lanes;
}

/// The lanes of `ifSet` where `mask` is all ones, of `ifClear` where it is all zeros, as the
/// comparisons give it.
template <class Lanes>
[[gnu::always_inline]] inline Lanes Select(Lanes mask, Lanes ifSet, Lanes ifClear) {
  return (mask & ifSet) | (~mask & ifClear);
}

/// Each lane times `factor`, wrapping as 32-bit products do: two multiplies of two lanes each.
[[gnu::always_inline]] inline FourWords TimesWord(FourWords lanes, uint32_t factor) {
  const __m128i words = std::bit_cast<__m128i>(lanes);
  const __m128i by = _mm_set1_epi32(static_cast<int32_t>(factor));
  const __m128i even = _mm_mul_epu32(words, by);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(words, 32), by);
  // The low words of the four products, back in their lanes.
  constexpr int kLowWords = _MM_SHUFFLE(0, 0, 2, 0);
  return std::bit_cast<FourWords>(
      _mm_unpacklo_epi32(_mm_shuffle_epi32(even, kLowWords), _mm_shuffle_epi32(odd, kLowWords)));
}

/// Lanes 1 and 3 moved down into lanes 0 and 2, with zeros above them: the second word of each
/// pair, as for a value and its step held side by side.
template <class Lanes>
[[gnu::always_inline]] inline Lanes SecondOfPairs(Lanes lanes) {
  static_assert(sizeof(Lanes) == sizeof(__m128i));
  return std::bit_cast<Lanes>(_mm_srli_epi64(std::bit_cast<__m128i>(lanes), 32));
}

/// All ones in lane k where bit k of `bits` is set, zeros elsewhere.
[[gnu::always_inline]] inline FourInts LanesOfBits(unsigned bits) {
  return (FourInts{1, 2, 4, 8} & static_cast<int32_t>(bits)) != 0;
}

/// The four lanes as bytes, lane 0 lowest, each one taken as signed and held to 0..255.
template <class Lanes>
[[gnu::always_inline]] inline uint32_t PackToBytes(Lanes lanes) {
  static_assert(sizeof(Lanes) == sizeof(__m128i));
  const __m128i words = std::bit_cast<__m128i>(lanes);
  const __m128i halves = _mm_packs_epi32(words, words);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves)));
}

/// Lane by lane, `Truncate((double(to[i]) - from[i]) / divisor)` for the first `kLanes` lanes, the
/// rest 0: the steps of 16.16 steppers, two lanes to a divide. The difference is taken in double,
/// so no two words' difference wraps; quotients past the int32 range saturate to its ends, as
/// `Truncate` does, and an infinite divisor gives 0. `divisor` is not 0 nor NaN. With `divisor`
/// a 16.16 number (a whole number / 65536), the truncation is the integer divide
/// (65536 (to - from)) / (65536 divisor): that numerator is under 2^49, so the quotient's
/// rounding moves it by less than its distance 1 / (65536 |divisor|) from any whole number.
template <int kLanes = 4>
[[gnu::always_inline]] inline FourInts DifferenceQuotients(FourInts from, FourInts to,
                                                           double divisor) {
  static_assert(kLanes == 2 || kLanes == 4);
  const __m128d divisors = _mm_set1_pd(divisor);
  const auto pair = [divisors](__m128i low, __m128i high) {
    const __m128d quotient =
        _mm_div_pd(_mm_sub_pd(_mm_cvtepi32_pd(high), _mm_cvtepi32_pd(low)), divisors);
    // Past the bottom of the range the conversion gives INT32_MIN, the saturation there.
    return _mm_cvttpd_epi32(_mm_min_pd(quotient, _mm_set1_pd(2147483647.0)));
  };
  const auto a = std::bit_cast<__m128i>(from), b = std::bit_cast<__m128i>(to);
  const __m128i first = pair(a, b);
  if constexpr (kLanes == 2) {
    return std::bit_cast<FourInts>(first);
  } else {
    return std::bit_cast<FourInts>(
        _mm_unpacklo_epi64(first, pair(_mm_unpackhi_epi64(a, a), _mm_unpackhi_epi64(b, b))));
  }
}

}  // namespace loomcast
