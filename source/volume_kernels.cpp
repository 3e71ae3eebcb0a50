// The two volume kernels: the plain reference loops, and the fast ones (SSE2 and AVX2 on x86,
// chosen at run time) that give the same values bit for bit.
#include "source/volume_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
// x86-64 includes SSE2 in its base instruction set, so one macro guards both the SSE2 and the AVX2
// functions, and only AVX2 needs a check at run time. Elsewhere the macro stays undefined, which
// #if reads as 0.
#define SPL_KERNELS_X86 1
#endif

namespace spl {

namespace {

// The vector loops have this number built into their pointer steps (32, 16 or 8 bytes per group),
// so it cannot be changed here alone.
constexpr uint32_t kFramesPerGroup = 8;      // the kernels measure whole groups of 8 frames
constexpr uint32_t kDefaultAlignment16 = 4;  // window starts of 16-bit sources
constexpr uint32_t kDefaultAlignment8 = 2;   // window starts of 8-bit sources
constexpr uint32_t kRootTopBit16 = 32768;    // 16-bit values lie in 0..65535
constexpr uint32_t kRootTopBit8 = 2048;      // 8-bit values lie in 0..4095

// Joins the two halves into one 32.32 fixed-point advance in bytes. At 55.125 bytes per entry,
// stepWhole is 55 and stepFraction 0x20000000; after 8 entries the position has moved exactly 441
// bytes, with no rounding drift.
uint64_t StepOf(const KernelParams& p) {
  return (uint64_t{p.stepWhole} << 32) | p.stepFraction;
}

// Groups measured per window: at least one, then as many as start before the window's end.
uint64_t GroupsOf(const KernelParams& p) {
  // Without this the division below would be by zero. The plain loops also leave after one group
  // when stride is 0.
  if (p.stride == 0) return 1;
  uint64_t groupBytes = uint64_t{kFramesPerGroup} * p.stride;
  // Rounds up, to match the do-while of the plain loops. With window 882 and stride 4 a group is
  // 32 bytes and the result is 28: after 27 groups the offset is 864, still inside the window, so
  // one more group is measured, up to byte 896.
  uint64_t groups = (uint64_t{p.window} + groupBytes - 1) / groupBytes;
  return groups == 0 ? 1 : groups;
}

// ---- plain reference loops ---------------------------------------------------------------

// The largest r below 2 * topBit with r * r <= v, trying each bit from topBit down.
uint32_t RootBySuccessiveBits(uint32_t v, uint32_t topBit) {
  // For v = 30, bits above 4 fail; 4 is kept (16), 4 + 2 is refused (36), 4 + 1 is kept (25), so r
  // = 5. A v too large for the range gives 2 * topBit - 1, every bit set: 65535 or 4095.
  uint32_t r = 0;
  for (uint32_t b = topBit; b != 0; b >>= 1) {
    if (uint64_t{r + b} * (r + b) <= v) r += b;
  }
  return r;
}

}  // namespace

void PlainVolumeKernel16(const KernelParams& p) {
  const uint64_t step = StepOf(p);
  const uint64_t alignment = KernelAlignment(p, 2);
  uint64_t position = p.startPosition;
  for (uint32_t k = 0; k < p.count; ++k) {
    uint64_t whole = position >> 32;
    // Rounding down keeps the window on a sample boundary although the fixed-point position may
    // fall between samples: whole byte 1765 with alignment 4 starts at 1764. The fraction stays in
    // position and still counts for later entries.
    const uint8_t* s = p.buffer + (whole - whole % alignment);
    uint64_t sum = 0;
    uint64_t q = 0;  // offset of the next frame from s
    // The test comes after the group, so a window of 0 bytes still measures 8 frames. GroupsOf has
    // to give the same count for the fast kernels.
    do {
      for (uint32_t i = 0; i < kFramesPerGroup; ++i) {
        // Builds the sample from its bytes, low byte first, so neither the machine's byte order
        // nor the address alignment matters. The cast to int16_t restores the sign.
        int32_t x = static_cast<int16_t>(static_cast<uint16_t>(s[q] | (s[q + 1] << 8)));
        // One square is at most 2^30 and fits int32_t, but eight of them can reach 2^33, hence the
        // 64-bit sum.
        sum += static_cast<uint64_t>(x * x);
        q += p.stride;
      }
    } while (q < p.window && p.stride != 0);
    // The sum is not divided by the number of frames, so a longer window gives a larger value.
    // Eight samples of 1000 sum to 8000000; shifted right by 8 that is 31250, whose root is 176.
    // The fast kernel must apply the same shift and the same cut to 32 bits.
    p.output[k] = static_cast<uint16_t>(
        RootBySuccessiveBits(static_cast<uint32_t>(sum >> 8), kRootTopBit16));
    position += step;
  }
}

void PlainVolumeKernel8(const KernelParams& p) {
  const uint64_t step = StepOf(p);
  const uint64_t alignment = KernelAlignment(p, 1);
  uint64_t position = p.startPosition;
  for (uint32_t k = 0; k < p.count; ++k) {
    uint64_t whole = position >> 32;
    const uint8_t* s = p.buffer + (whole - whole % alignment);
    uint32_t sum = 0;
    uint64_t q = 0;
    do {
      for (uint32_t i = 0; i < kFramesPerGroup; ++i) {
        // Moves unsigned 8-bit samples to a signed range around silence: 128 wraps to 0, 0 becomes
        // -128 and 255 becomes 127.
        int32_t x = static_cast<int8_t>(static_cast<uint8_t>(s[q] + 128));
        sum += static_cast<uint32_t>(x * x);
        q += p.stride;
      }
    } while (q < p.window && p.stride != 0);
    // Unlike the 16-bit kernel, the sum goes to the root unshifted. Sums of 4095 * 4095 and more
    // give 4095.
    p.output[k] = static_cast<uint16_t>(RootBySuccessiveBits(sum, kRootTopBit8));
    position += step;
  }
}

uint32_t KernelReach(const KernelParams& p, uint32_t bytesPerSample) {
  uint64_t groups = GroupsOf(p);
  uint64_t measured = groups * kFramesPerGroup * p.stride;
  // When stride is smaller than a sample, the last sample ends beyond the last frame: one group of
  // 16-bit samples at stride 1 measures 8 bytes but reads 9. The larger of the two ends is
  // therefore taken.
  uint64_t lastSampleEnd = (groups * kFramesPerGroup - 1) * p.stride + bytesPerSample;
  uint64_t reach = measured > lastSampleEnd ? measured : lastSampleEnd;
  return reach > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(reach);
}

uint64_t KernelAlignment(const KernelParams& p, uint32_t bytesPerSample) {
  if (p.alignment != 0) return p.alignment;
  return bytesPerSample == 1 ? kDefaultAlignment8 : kDefaultAlignment16;
}

uint64_t KernelWindowStart(const KernelParams& p, uint64_t k, uint32_t bytesPerSample) {
  // The product is formed in 128 bits so that a large k cannot overflow it. The result equals the
  // kernels' repeated additions as long as their 64-bit position has not wrapped, that is, while
  // whole offsets stay below 2^32 bytes.
  unsigned __int128 position = p.startPosition + static_cast<unsigned __int128>(k) * StepOf(p);
  uint64_t whole = static_cast<uint64_t>(position >> 32);
  return whole - whole % KernelAlignment(p, bytesPerSample);
}

// ---- fast kernels --------------------------------------------------------------------------

namespace {

// The same root as RootBySuccessiveBits, starting at the highest bit whose square fits
// (every higher bit fails the test anyway).
inline uint32_t FastRoot(uint32_t v, uint32_t topBit) {
  // __builtin_clz is undefined for 0, so zero has to leave first.
  if (v == 0) return 0;
  uint32_t highest = 31u - static_cast<uint32_t>(__builtin_clz(v));
  // The top bit of the root sits at half the index of the top bit of v. For v = 1000 the highest
  // bit is 9, so the trial starts at 16 and goes through 24, 28 and 30 to 31 (961).
  uint32_t b = 1u << (highest / 2);
  // Without this cap a large v could give a root above 2 * topBit - 1, where the plain loop stops.
  if (b > topBit) b = topBit;
  uint32_t r = 0;
  for (; b != 0; b >>= 1) {
    // The bits already in r are all above b, so OR gives the same as the plain loop's addition.
    uint32_t t = r | b;
    r = (uint64_t{t} * t <= v) ? t : r;
  }
  return r;
}

// Four roots side by side, so that their chains of trial squares overlap; each is the root of
// RootBySuccessiveBits.
inline void FastRoots4(const uint32_t v[4], uint32_t topBit, uint16_t* out) {
  uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
  // All four share b, so they start at topBit instead of at their own highest bit. This makes 16
  // rounds for 16-bit and 12 for 8-bit values, and a zero needs no special case because each of
  // its trials fails.
  for (uint32_t b = topBit; b != 0; b >>= 1) {
    uint32_t t0 = r0 | b, t1 = r1 | b, t2 = r2 | b, t3 = r3 | b;
    r0 = (uint64_t{t0} * t0 <= v[0]) ? t0 : r0;
    r1 = (uint64_t{t1} * t1 <= v[1]) ? t1 : r1;
    r2 = (uint64_t{t2} * t2 <= v[2]) ? t2 : r2;
    r3 = (uint64_t{t3} * t3 <= v[3]) ? t3 : r3;
  }
  out[0] = static_cast<uint16_t>(r0);
  out[1] = static_cast<uint16_t>(r1);
  out[2] = static_cast<uint16_t>(r2);
  out[3] = static_cast<uint16_t>(r3);
}

inline int32_t Sample16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Flipping the top bit equals adding 128 modulo 256, so this matches the plain 8-bit loop. The
// vector code uses the same XOR.
inline int32_t Sample8(const uint8_t* p) { return static_cast<int8_t>(static_cast<uint8_t>(*p ^ 0x80)); }

// Sums of squares of the first sample of each of groups * 8 frames from s.
using Sum16Fn = uint64_t (*)(const uint8_t* s, uint64_t groups, uint32_t stride);
using Sum8Fn = uint32_t (*)(const uint8_t* s, uint64_t groups, uint32_t stride);

// Serves any stride, and is the fallback where no vector version fits. Spreading the squares over
// four sums cannot change the result, since unsigned addition gives the same total in any order.
uint64_t Sum16Scalar(const uint8_t* s, uint64_t groups, uint32_t stride) {
  uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  const uint64_t st = stride;
  for (uint64_t g = 0; g < groups; ++g, s += kFramesPerGroup * st) {
    int32_t x0 = Sample16(s), x1 = Sample16(s + st), x2 = Sample16(s + 2 * st),
            x3 = Sample16(s + 3 * st), x4 = Sample16(s + 4 * st), x5 = Sample16(s + 5 * st),
            x6 = Sample16(s + 6 * st), x7 = Sample16(s + 7 * st);
    // Each square is widened before the addition: two squares of -32768 make 2^31, which overflows
    // int32_t. The 8-bit version can add first, as its pairs reach only 32768.
    a0 += static_cast<uint64_t>(x0 * x0) + static_cast<uint64_t>(x4 * x4);
    a1 += static_cast<uint64_t>(x1 * x1) + static_cast<uint64_t>(x5 * x5);
    a2 += static_cast<uint64_t>(x2 * x2) + static_cast<uint64_t>(x6 * x6);
    a3 += static_cast<uint64_t>(x3 * x3) + static_cast<uint64_t>(x7 * x7);
  }
  return a0 + a1 + a2 + a3;
}

uint32_t Sum8Scalar(const uint8_t* s, uint64_t groups, uint32_t stride) {
  uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  const uint64_t st = stride;
  for (uint64_t g = 0; g < groups; ++g, s += kFramesPerGroup * st) {
    int32_t x0 = Sample8(s), x1 = Sample8(s + st), x2 = Sample8(s + 2 * st),
            x3 = Sample8(s + 3 * st), x4 = Sample8(s + 4 * st), x5 = Sample8(s + 5 * st),
            x6 = Sample8(s + 6 * st), x7 = Sample8(s + 7 * st);
    a0 += static_cast<uint32_t>(x0 * x0 + x4 * x4);
    a1 += static_cast<uint32_t>(x1 * x1 + x5 * x5);
    a2 += static_cast<uint32_t>(x2 * x2 + x6 * x6);
    a3 += static_cast<uint32_t>(x3 * x3 + x7 * x7);
  }
  return a0 + a1 + a2 + a3;
}

#if SPL_KERNELS_X86

// Every load below stays inside the groups * 8 frames measured (KernelReach). 16-bit sums of
// two squares reach 2^31 and are widened to 64-bit lanes as unsigned values; 8-bit sums wrap
// modulo 2^32 in their lanes exactly as the plain 32-bit sum does.

inline __m128i Widen32To64Sse2(__m128i t) {
  const __m128i low32 = _mm_set1_epi64x(0xFFFFFFFF);
  // Splits each 64-bit lane into its two 32-bit halves and adds them. The mask and the logical
  // shift fill with zeros, so 0x80000000 counts as 2147483648 and not as a negative number.
  return _mm_add_epi64(_mm_and_si128(t, low32), _mm_srli_epi64(t, 32));
}

inline uint64_t Lanes64Sse2(__m128i acc) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
}

inline uint32_t Lanes32Sse2(__m128i acc) {
  // Lanes a, b, c, d become a+c and b+d by swapping the 64-bit halves; the next line swaps
  // neighbours, which leaves the full sum in lane 0.
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
}

// The unaligned load is required, because window starts are rounded only to p.alignment or to 4 or
// 2 bytes.
inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16-bit, 4-byte frames (stereo): one group is 32 bytes; the low half of each 32-bit lane.
uint64_t Sum16Stride4Sse2(const uint8_t* s, uint64_t groups, uint32_t) {
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  __m128i acc = _mm_setzero_si128();
  for (uint64_t g = 0; g < groups; ++g, s += 32) {
    // Clearing the second channel makes its half of each lane zero, so madd yields the square of
    // the first channel alone. a holds frames 0 to 3 and b frames 4 to 7.
    __m128i a = _mm_and_si128(Load128(s), low16);
    __m128i b = _mm_and_si128(Load128(s + 16), low16);
    acc = _mm_add_epi64(acc, Widen32To64Sse2(_mm_add_epi32(_mm_madd_epi16(a, a), _mm_madd_epi16(b, b))));
  }
  return Lanes64Sse2(acc);
}

// 16-bit, 2-byte frames (mono): one group is 16 bytes, every sample.
uint64_t Sum16Stride2Sse2(const uint8_t* s, uint64_t groups, uint32_t) {
  __m128i acc = _mm_setzero_si128();
  for (uint64_t g = 0; g < groups; ++g, s += 16) {
    __m128i a = Load128(s);
    acc = _mm_add_epi64(acc, Widen32To64Sse2(_mm_madd_epi16(a, a)));
  }
  return Lanes64Sse2(acc);
}

// 8-bit, 1-byte frames (mono): one group is 8 bytes.
uint32_t Sum8Stride1Sse2(const uint8_t* s, uint64_t groups, uint32_t) {
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i acc = _mm_setzero_si128();
  uint64_t g = 0;
  for (; g + 2 <= groups; g += 2, s += 16) {
    __m128i v = _mm_xor_si128(Load128(s), flip);
    // Doubling each byte into a 16-bit lane and shifting right arithmetically extends its sign:
    // 0xFE becomes 0xFEFE, then 0xFFFE, which is -2.
    __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8);
    __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8);
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  // An odd last group is loaded as 8 bytes only; a full 16-byte load would read past KernelReach.
  if (g < groups) {
    __m128i v = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), flip);
    __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(lo, lo));
  }
  return Lanes32Sse2(acc);
}

// 8-bit, 2-byte frames (stereo): one group is 16 bytes; the low byte of each 16-bit lane.
uint32_t Sum8Stride2Sse2(const uint8_t* s, uint64_t groups, uint32_t) {
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i acc = _mm_setzero_si128();
  for (uint64_t g = 0; g < groups; ++g, s += 16) {
    __m128i v = _mm_xor_si128(Load128(s), flip);
    // The left shift pushes out the second channel's byte, and the arithmetic right shift brings
    // the first one back with its sign.
    __m128i first = _mm_srai_epi16(_mm_slli_epi16(v, 8), 8);
    acc = _mm_add_epi32(acc, _mm_madd_epi16(first, first));
  }
  return Lanes32Sse2(acc);
}

// Allows AVX2 instructions in the marked functions without building the whole file for AVX2. They
// must be reached only after the run-time check, which Lowered applies before PickSum16 and
// PickSum8.
#define SPL_AVX2 __attribute__((target("avx2")))

SPL_AVX2 inline __m256i Load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

SPL_AVX2 inline __m256i Widen32To64Avx2(__m256i t) {
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
  return _mm256_add_epi64(_mm256_and_si256(t, low32), _mm256_srli_epi64(t, 32));
}

SPL_AVX2 inline __m128i Fold64Avx2(__m256i acc) {
  return _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
}

SPL_AVX2 inline __m128i Fold32Avx2(__m256i acc) {
  return _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
}

SPL_AVX2 uint64_t Sum16Stride4Avx2(const uint8_t* s, uint64_t groups, uint32_t) {
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  __m256i acc = _mm256_setzero_si256();
  uint64_t g = 0;
  for (; g + 2 <= groups; g += 2, s += 64) {
    __m256i a = _mm256_and_si256(Load256(s), low16);
    __m256i b = _mm256_and_si256(Load256(s + 32), low16);
    acc = _mm256_add_epi64(
        acc, Widen32To64Avx2(_mm256_add_epi32(_mm256_madd_epi16(a, a), _mm256_madd_epi16(b, b))));
  }
  // A left-over group of 8 stereo frames fills exactly one 32-byte load. Each lane then holds a
  // single square instead of two.
  if (g < groups) {
    __m256i a = _mm256_and_si256(Load256(s), low16);
    acc = _mm256_add_epi64(acc, Widen32To64Avx2(_mm256_madd_epi16(a, a)));
  }
  return Lanes64Sse2(Fold64Avx2(acc));
}

SPL_AVX2 uint64_t Sum16Stride2Avx2(const uint8_t* s, uint64_t groups, uint32_t) {
  __m256i acc = _mm256_setzero_si256();
  uint64_t g = 0;
  for (; g + 2 <= groups; g += 2, s += 32) {
    __m256i a = Load256(s);
    acc = _mm256_add_epi64(acc, Widen32To64Avx2(_mm256_madd_epi16(a, a)));
  }
  __m128i rest = Fold64Avx2(acc);
  // The last odd group is 16 bytes, so it takes a 128-bit load and joins the sum after the fold.
  if (g < groups) {
    __m128i a = Load128(s);
    rest = _mm_add_epi64(rest, Widen32To64Sse2(_mm_madd_epi16(a, a)));
  }
  return Lanes64Sse2(rest);
}

SPL_AVX2 uint32_t Sum8Stride1Avx2(const uint8_t* s, uint64_t groups, uint32_t) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i acc = _mm256_setzero_si256();
  uint64_t g = 0;
  for (; g + 4 <= groups; g += 4, s += 32) {
    __m256i v = _mm256_xor_si256(Load256(s), flip);
    __m256i lo = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(v));
    __m256i hi = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(v, 1));
    acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi)));
  }
  __m128i rest = Fold32Avx2(acc);
  const __m128i flip128 = _mm_set1_epi8(static_cast<char>(0x80));
  // Up to three groups may be left; they are taken one by one, 8 bytes each, to stay inside the
  // measured frames.
  for (; g < groups; ++g, s += 8) {
    __m128i v = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), flip128);
    __m128i lo = _mm_cvtepi8_epi16(v);
    rest = _mm_add_epi32(rest, _mm_madd_epi16(lo, lo));
  }
  return Lanes32Sse2(rest);
}

SPL_AVX2 uint32_t Sum8Stride2Avx2(const uint8_t* s, uint64_t groups, uint32_t) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i acc = _mm256_setzero_si256();
  uint64_t g = 0;
  for (; g + 2 <= groups; g += 2, s += 32) {
    __m256i v = _mm256_xor_si256(Load256(s), flip);
    __m256i first = _mm256_srai_epi16(_mm256_slli_epi16(v, 8), 8);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(first, first));
  }
  __m128i rest = Fold32Avx2(acc);
  if (g < groups) {
    __m128i v = _mm_xor_si128(Load128(s), _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i first = _mm_srai_epi16(_mm_slli_epi16(v, 8), 8);
    rest = _mm_add_epi32(rest, _mm_madd_epi16(first, first));
  }
  return Lanes32Sse2(rest);
}

#endif  // SPL_KERNELS_X86

// Relies on KernelIsa being ordered from least to most capable, as do the >= tests in the two
// pickers. A new entry must keep that order.
KernelIsa Lowered(KernelIsa isa) {
  KernelIsa best = BestKernelIsa();
  return isa > best ? best : isa;
}

Sum16Fn PickSum16(uint32_t stride, KernelIsa isa) {
#if SPL_KERNELS_X86
  // A stride without an AVX2 version falls through these tests to the scalar loop, so sources with
  // more channels still work, only without vector code.
  if (isa >= kIsaAvx2) {
    if (stride == 4) return Sum16Stride4Avx2;
    if (stride == 2) return Sum16Stride2Avx2;
  }
  if (isa >= kIsaSse2) {
    if (stride == 4) return Sum16Stride4Sse2;
    if (stride == 2) return Sum16Stride2Sse2;
  }
#else
  (void)stride;
  (void)isa;
#endif
  return Sum16Scalar;
}

Sum8Fn PickSum8(uint32_t stride, KernelIsa isa) {
#if SPL_KERNELS_X86
  if (isa >= kIsaAvx2) {
    if (stride == 1) return Sum8Stride1Avx2;
    if (stride == 2) return Sum8Stride2Avx2;
  }
  if (isa >= kIsaSse2) {
    if (stride == 1) return Sum8Stride1Sse2;
    if (stride == 2) return Sum8Stride2Sse2;
  }
#else
  (void)stride;
  (void)isa;
#endif
  return Sum8Scalar;
}

// Window start of the entry at position: the whole bytes rounded down to the alignment.
inline uint64_t AlignedStart(uint64_t position, uint64_t alignment, uint64_t mask) {
  uint64_t whole = position >> 32;
  return mask != 0 ? (whole & mask) : whole - whole % alignment;
}

// The mask that rounds down to alignment when it is a power of two, else 0.
uint64_t AlignmentMask(uint64_t alignment) {
  // Alignment 4 gives ~3, which turns 1765 into 1764 without a division; alignment 3 gives 0, and
  // AlignedStart then uses the remainder. KernelAlignment has already replaced 0, so alignment is
  // at least 1 here.
  return (alignment & (alignment - 1)) == 0 ? ~(alignment - 1) : 0;
}

}  // namespace

KernelIsa BestKernelIsa() {
#if SPL_KERNELS_X86
  // A function-local static runs the CPU check once, on first use, and C++ makes that safe across
  // threads.
  static const KernelIsa best = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? kIsaAvx2 : kIsaSse2;
  }();
  return best;
#else
  return kIsaScalar;
#endif
}

void VolumeKernel16With(const KernelParams& p, KernelIsa isa) {
  if (p.count == 0) return;
  const Sum16Fn sum = PickSum16(p.stride, Lowered(isa));
  const uint64_t groups = GroupsOf(p);
  const uint64_t step = StepOf(p);
  const uint64_t alignment = KernelAlignment(p, 2);
  const uint64_t mask = AlignmentMask(alignment);
  uint64_t position = p.startPosition;
  // Each call measures one entry and moves position on, so it must be called exactly once per
  // entry and in order.
  auto value = [&] {
    const uint8_t* s = p.buffer + AlignedStart(position, alignment, mask);
    position += step;
    return static_cast<uint32_t>(sum(s, groups, p.stride) >> 8);
  };
  uint32_t k = 0;
  for (; k + 4 <= p.count; k += 4) {
    // Braced initialisers are evaluated left to right, so v[0] belongs to entry k. As plain
    // function arguments the four calls would have no fixed order and entries could be swapped.
    uint32_t v[4] = {value(), value(), value(), value()};
    FastRoots4(v, kRootTopBit16, p.output + k);
  }
  // The last one to three entries take the single root, which gives the same values as FastRoots4.
  for (; k < p.count; ++k) p.output[k] = static_cast<uint16_t>(FastRoot(value(), kRootTopBit16));
}

void VolumeKernel8With(const KernelParams& p, KernelIsa isa) {
  if (p.count == 0) return;
  const Sum8Fn sum = PickSum8(p.stride, Lowered(isa));
  const uint64_t groups = GroupsOf(p);
  const uint64_t step = StepOf(p);
  const uint64_t alignment = KernelAlignment(p, 1);
  const uint64_t mask = AlignmentMask(alignment);
  uint64_t position = p.startPosition;
  auto value = [&] {
    const uint8_t* s = p.buffer + AlignedStart(position, alignment, mask);
    position += step;
    // The 32-bit sum is returned without the shift of the 16-bit kernel, as in PlainVolumeKernel8.
    return sum(s, groups, p.stride);
  };
  uint32_t k = 0;
  for (; k + 4 <= p.count; k += 4) {
    uint32_t v[4] = {value(), value(), value(), value()};
    FastRoots4(v, kRootTopBit8, p.output + k);
  }
  for (; k < p.count; ++k) p.output[k] = static_cast<uint16_t>(FastRoot(value(), kRootTopBit8));
}

void VolumeKernel16(const KernelParams& p) { VolumeKernel16With(p, BestKernelIsa()); }
void VolumeKernel8(const KernelParams& p) { VolumeKernel8With(p, BestKernelIsa()); }

}  // namespace spl
