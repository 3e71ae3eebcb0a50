// The feature pass: each 10-second block is mixed to mono in floating point, its 5 ms steps
// measured as mean power, and a windowed-sinc low-pass decimates it to about 5.5 kHz.
#include "source/feature_pass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#define SPL_WIDE_DOT 1
#endif

namespace spl {

namespace {

constexpr double kCutoffShare = 0.46;  // low-pass cut-off as a share of the decimated rate
constexpr float kMonoScale = 32767.0f;
constexpr uint32_t kDotLanes = 8;      // partial sums of the fast dot product
constexpr uint64_t kDecimatePart = 2048;  // outputs of one part of the wide decimation
constexpr uint64_t kMixPartFrames = 16384; // frames of one part of a block's mono mix
constexpr uint32_t kStepGroup = 4;         // steps summed at once

// Sample s of a frame as a value in -1..1.
float SampleAt(const uint8_t* frame, uint32_t channel, uint16_t bits) {
  if (bits == 8) return (static_cast<float>(frame[channel]) - 128.0f) * (1.0f / 128.0f);
  const uint8_t* p = frame + 2 * channel;
  int16_t v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  return static_cast<float>(v) * (1.0f / 32768.0f);
}

#if SPL_WIDE_DOT
// 16-bit mono or stereo frames to the mono mix, eight frames a round; returns the frames done
// (the caller finishes the rest).
__attribute__((target("avx2,fma"))) uint64_t WideMix16(const uint8_t* in, uint16_t channels, uint64_t n,
                                                       float scale, float* out) {
  const __m256 k = _mm256_set1_ps(scale);
  uint64_t f = 0;
  if (channels == 2) {
    const __m256i ones = _mm256_set1_epi16(1);
    for (; f + 8 <= n; f += 8) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + f * 4));
      __m256i sum = _mm256_madd_epi16(v, ones);  // left + right of each frame
      _mm256_storeu_ps(out + f, _mm256_mul_ps(_mm256_cvtepi32_ps(sum), k));
    }
  } else {
    for (; f + 8 <= n; f += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + f * 2));
      _mm256_storeu_ps(out + f, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)), k));
    }
  }
  return f;
}
#else
uint64_t WideMix16(const uint8_t*, uint16_t, uint64_t, float, float*) { return 0; }
#endif

// Mono mix of count frames from bytes (only the first availableFrames are data).
void MixToMono(const FeaturePass& pass, const uint8_t* bytes, uint64_t availableFrames,
               uint64_t count, float* out) {
  const uint16_t channels = pass.format.channels;
  const uint16_t bits = pass.format.bitsPerSample;
  const float share = 1.0f / static_cast<float>(channels);
  uint64_t n = std::min(count, availableFrames);
  if (bits == 16 && channels <= 2) {
    // The common layouts in one pass each, which the compiler vectorises.
    const float scale = share * (1.0f / 32768.0f);
    // Little-endian samples as the machine holds them (the program runs on x86-64 and
    // other little-endian machines).
    static_assert(std::endian::native == std::endian::little);
    // The output never overlaps the bytes; saying so lets the loops be vectorised.
    const uint8_t* __restrict in = bytes;
    float* __restrict mono = out;
    uint64_t done = pass.wideDot ? WideMix16(in, channels, n, scale, mono) : 0;
    if (channels == 2) {
      for (uint64_t f = done; f < n; ++f) {
        int16_t s[2];
        std::memcpy(s, in + f * 4, sizeof s);
        mono[f] = static_cast<float>(s[0] + s[1]) * scale;
      }
    } else {
      for (uint64_t f = done; f < n; ++f) {
        int16_t s;
        std::memcpy(&s, in + f * 2, sizeof s);
        mono[f] = static_cast<float>(s) * scale;
      }
    }
    std::fill(out + n, out + count, 0.0f);
    return;
  }
  for (uint64_t f = 0; f < n; ++f) {
    const uint8_t* frame = bytes + f * pass.stride;
    float sum = 0.0f;
    for (uint32_t c = 0; c < channels; ++c) sum += SampleAt(frame, c, bits);
    out[f] = sum * share;
  }
  std::fill(out + n, out + count, 0.0f);
}

// The first step whose first frame is at or after frame.
uint64_t FirstStepFrom(uint64_t frame, uint32_t rate) {
  return (frame * kStepsPerSecond + rate - 1) / rate;
}

uint64_t StepStartFrame(uint64_t step, uint32_t rate) { return step * rate / kStepsPerSecond; }

// The four lane sums of the squares of count[s] values at x[s], for up to kStepGroup steps
// at once (their sums are independent, so the processor overlaps them); each lane sums in
// the order of the plain loop.
void StepLanes(const float* const* x, const uint64_t* count, uint32_t steps, float (*lane)[4]) {
  uint64_t common = count[0];
  for (uint32_t s = 1; s < steps; ++s) common = std::min(common, count[s]);
  uint64_t i = 0;
#if defined(__x86_64__)
  __m128 acc[kStepGroup];
  for (uint32_t s = 0; s < steps; ++s) acc[s] = _mm_setzero_ps();
  if (steps == kStepGroup) {
    for (; i + 4 <= common; i += 4) {
      for (uint32_t s = 0; s < kStepGroup; ++s) {
        __m128 v = _mm_loadu_ps(x[s] + i);
        acc[s] = _mm_add_ps(acc[s], _mm_mul_ps(v, v));
      }
    }
  }
  for (uint32_t s = 0; s < steps; ++s) {
    uint64_t j = i;
    for (; j + 4 <= count[s]; j += 4) {
      __m128 v = _mm_loadu_ps(x[s] + j);
      acc[s] = _mm_add_ps(acc[s], _mm_mul_ps(v, v));
    }
    _mm_storeu_ps(lane[s], acc[s]);
    for (; j < count[s]; ++j) lane[s][0] += x[s][j] * x[s][j];
  }
#else
  for (uint32_t s = 0; s < steps; ++s) {
    for (int l = 0; l < 4; ++l) lane[s][l] = 0.0f;
    uint64_t j = i;
    for (; j + 4 <= count[s]; j += 4) {
      for (int l = 0; l < 4; ++l) lane[s][l] += x[s][j + l] * x[s][j + l];
    }
    for (; j < count[s]; ++j) lane[s][0] += x[s][j] * x[s][j];
  }
#endif
}

// The mean power of a step of stepFrames frames from its lanes.
float StepPower(const float* lane, uint64_t stepFrames) {
  double sum = (static_cast<double>(lane[0]) + lane[1]) + (static_cast<double>(lane[2]) + lane[3]);
  return static_cast<float>(sum / static_cast<double>(stepFrames));
}

int16_t DecimatedSample(const FeaturePass& pass, const float* x) {
  float v = (pass.wideDot ? WideFilterDot(x, pass.filter, pass.taps) : FilterDot(x, pass.filter, pass.taps)) *
            kMonoScale;
  v = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<int16_t>(v < 0.0f ? v - 0.5f : v + 0.5f);  // rounded half away from 0
}

}  // namespace

float PlainFilterDot(const float* x, const float* h, uint32_t taps) {
  double sum = 0.0;
  for (uint32_t t = 0; t < taps; ++t) sum += static_cast<double>(x[t]) * h[t];
  return static_cast<float>(sum);
}

#if SPL_WIDE_DOT
bool HasWideFilterDot() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return has;
}

// Two accumulators of eight lanes each take 16 taps a round; the rest (a multiple of 8) one.
__attribute__((target("avx2,fma"))) float WideFilterDot(const float* x, const float* h, uint32_t taps) {
  __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
  uint32_t t = 0;
  for (; t + 16 <= taps; t += 16) {
    a = _mm256_fmadd_ps(_mm256_loadu_ps(x + t), _mm256_loadu_ps(h + t), a);
    b = _mm256_fmadd_ps(_mm256_loadu_ps(x + t + 8), _mm256_loadu_ps(h + t + 8), b);
  }
  if (t + 8 <= taps) a = _mm256_fmadd_ps(_mm256_loadu_ps(x + t), _mm256_loadu_ps(h + t), a);
  __m256 sum = _mm256_add_ps(a, b);
  __m128 four = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
  __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
}
// Eight outputs a round over a polyphase copy of x (row m of phase r: x[m * d + r]), so that
// every tap is one load of eight outputs' inputs; the sums are those of WideFilterDot, lane
// for lane and in its order, so the outputs are the same to the bit.
// Eight rows of eight values at x to eight columns: value r of row l goes to out[r * m + l].
__attribute__((target("avx2,fma"))) inline void Transpose8(const float* x, float* out, uint64_t m) {
  __m256 r[8], t[8], u[8];
  for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_ps(x + 8 * l);
  for (int l = 0; l < 8; l += 2) {
    t[l] = _mm256_unpacklo_ps(r[l], r[l + 1]);
    t[l + 1] = _mm256_unpackhi_ps(r[l], r[l + 1]);
  }
  for (int l = 0; l < 8; l += 4) {
    u[l] = _mm256_shuffle_ps(t[l], t[l + 2], 0x44);
    u[l + 1] = _mm256_shuffle_ps(t[l], t[l + 2], 0xEE);
    u[l + 2] = _mm256_shuffle_ps(t[l + 1], t[l + 3], 0x44);
    u[l + 3] = _mm256_shuffle_ps(t[l + 1], t[l + 3], 0xEE);
  }
  for (int c = 0; c < 4; ++c) {
    _mm256_storeu_ps(out + c * m, _mm256_permute2f128_ps(u[c], u[c + 4], 0x20));
    _mm256_storeu_ps(out + (c + 4) * m, _mm256_permute2f128_ps(u[c], u[c + 4], 0x31));
  }
}

// The filter over the copy for done outputs (at most kDecimatePart), for a filter of kTaps
// taps. Lane k of WideFilterDot, for eight outputs a vector, takes taps k, k + 8, ... of which
// those of even rounds go to its first sum and the others to its second; each lane runs over
// all outputs with its taps and their places held in registers, then the lanes are joined
// in WideFilterDot's order, and the sums rounded.
template <uint32_t kTaps>
__attribute__((target("avx2,fma"))) void FilterRounds(const float* p, const uint64_t* at, const float* h,
                                                      uint64_t done, int16_t* out) {
  constexpr uint32_t kRounds = kTaps / 8;
  alignas(32) float lanes[8][kDecimatePart];
  for (uint32_t k = 0; k < 8; ++k) {
    __m256 weight[kRounds];
    const float* from[kRounds];
    for (uint32_t q = 0; q < kRounds; ++q) {
      weight[q] = _mm256_set1_ps(h[8 * q + k]);
      from[q] = p + at[8 * q + k];
    }
    for (uint64_t i = 0; i < done; i += 8) {
      __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
      uint32_t q = 0;
      for (; q + 2 <= kRounds; q += 2) {
        a = _mm256_fmadd_ps(_mm256_loadu_ps(from[q] + i), weight[q], a);
        b = _mm256_fmadd_ps(_mm256_loadu_ps(from[q + 1] + i), weight[q + 1], b);
      }
      if (q < kRounds) a = _mm256_fmadd_ps(_mm256_loadu_ps(from[q] + i), weight[q], a);
      _mm256_store_ps(lanes[k] + i, _mm256_add_ps(a, b));
    }
  }
  const __m256 scale = _mm256_set1_ps(kMonoScale), low = _mm256_set1_ps(-32768.0f), high = _mm256_set1_ps(32767.0f);
  const __m256 half = _mm256_set1_ps(0.5f), minusHalf = _mm256_set1_ps(-0.5f), zero = _mm256_setzero_ps();
  for (uint64_t i = 0; i < done; i += 8) {
    __m256 four[4];
    for (uint32_t k = 0; k < 4; ++k) four[k] = _mm256_add_ps(_mm256_load_ps(lanes[k] + i), _mm256_load_ps(lanes[k + 4] + i));
    __m256 sum = _mm256_add_ps(_mm256_add_ps(four[0], four[2]), _mm256_add_ps(four[1], four[3]));
    __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(sum, scale), low), high);
    v = _mm256_add_ps(v, _mm256_blendv_ps(half, minusHalf, _mm256_cmp_ps(v, zero, _CMP_LT_OQ)));
    __m256i whole = _mm256_cvttps_epi32(v);
    __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
}

// One part of at most kDecimatePart outputs (a multiple of 8), the copy in poly.
__attribute__((target("avx2,fma"))) void WideDecimatePart(const float* x, uint32_t d, const float* h,
                                                          uint32_t taps, uint64_t done, float* p,
                                                          int16_t* out) {
  const uint64_t reach = (taps - 1) / d;
  const uint64_t m = done + reach;  // rows of the copy
  uint64_t row = 0;
  if (d == 8) {
    for (; row + 8 <= m; row += 8) Transpose8(x + row * 8, p + row, m);
  }
  for (; row < m; ++row) {
    for (uint32_t r = 0; r < d; ++r) p[r * m + row] = x[row * d + r];
  }
  uint64_t at[kMaxFeatureTaps];  // where tap t's inputs start in the copy
  for (uint32_t t = 0; t < taps; ++t) at[t] = (t % d) * m + t / d;
  switch (taps / 8) {
#define SPL_ROUNDS(n) \
  case n: FilterRounds<8 * n>(p, at, h, done, out); break;
    SPL_ROUNDS(1) SPL_ROUNDS(2) SPL_ROUNDS(3) SPL_ROUNDS(4) SPL_ROUNDS(5) SPL_ROUNDS(6) SPL_ROUNDS(7) SPL_ROUNDS(8)
    SPL_ROUNDS(9) SPL_ROUNDS(10) SPL_ROUNDS(11) SPL_ROUNDS(12) SPL_ROUNDS(13) SPL_ROUNDS(14) SPL_ROUNDS(15)
    SPL_ROUNDS(16)
#undef SPL_ROUNDS
    default: break;
  }
}

uint64_t WideDecimate(const float* x, uint64_t inputs, uint32_t d, const float* h, uint32_t taps,
                      uint64_t outputs, int16_t* out) {
  if (d == 0 || taps == 0 || taps > kMaxFeatureTaps || taps % kDotLanes != 0) return 0;
  const uint64_t reach = (taps - 1) / d;  // rows past an output's own that its taps read
  const uint64_t rows = inputs / d;
  if (rows <= reach) return 0;
  const uint64_t done = std::min<uint64_t>(outputs, rows - reach) / 8 * 8;
  // The copy of one part stays in the processor's near cache.
  thread_local std::vector<float> poly;
  if (poly.size() < (kDecimatePart + reach) * d) poly.resize((kDecimatePart + reach) * d);
  for (uint64_t i = 0; i < done; i += kDecimatePart) {
    WideDecimatePart(x + i * d, d, h, taps, std::min<uint64_t>(kDecimatePart, done - i), poly.data(), out + i);
  }
  return done;
}
#else
bool HasWideFilterDot() { return false; }
float WideFilterDot(const float* x, const float* h, uint32_t taps) { return FilterDot(x, h, taps); }
uint64_t WideDecimate(const float*, uint64_t, uint32_t, const float*, uint32_t, uint64_t, int16_t*) { return 0; }
#endif

bool PrepareFeaturePass(const SourceWave& source, uint64_t heldBytes, uint32_t steps,
                        FeatureSignal* signal, FeaturePass* pass, bool keepMono) {
  *signal = FeatureSignal{};
  const WaveFormat& f = source.format;
  if (f.channels == 0 || f.sampleRate == 0 || (f.bitsPerSample != 8 && f.bitsPerSample != 16)) {
    return false;
  }
  pass->signal = signal;
  pass->format = f;
  pass->stride = f.channels * (f.bitsPerSample / 8u);
  pass->totalFrames = std::min<uint64_t>(heldBytes, source.dataSize) / pass->stride;
  uint32_t d = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(f.sampleRate / kFeatureTargetRate)));
  signal->decimation = d;
  signal->exactDecimatedRate = static_cast<double>(f.sampleRate) / d;
  signal->decimatedRate = static_cast<uint32_t>(std::lround(signal->exactDecimatedRate));

  // Windowed sinc, cut off below the decimated Nyquist rate, normalised to unit gain.
  uint32_t taps = d == 1 ? 1 : std::min(kMaxFeatureTaps, kTapsPerDecimation * d);
  pass->taps = (taps + kDotLanes - 1) / kDotLanes * kDotLanes;
  pass->wideDot = HasWideFilterDot();
  std::fill(pass->filter, pass->filter + kMaxFeatureTaps, 0.0f);
  double cutoff = kCutoffShare / d;  // cycles per source frame
  double sum = 0.0;
  for (uint32_t t = 0; t < taps; ++t) {
    double x = static_cast<double>(t) - (taps - 1) / 2.0;
    double sinc = x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * x) / (M_PI * x);
    double window = taps == 1 ? 1.0 : 0.5 - 0.5 * std::cos(2.0 * M_PI * (t + 0.5) / taps);
    pass->filter[t] = static_cast<float>(sinc * window);
    sum += pass->filter[t];
  }
  for (uint32_t t = 0; t < taps; ++t) pass->filter[t] = static_cast<float>(pass->filter[t] / sum);

  uint64_t samples = (pass->totalFrames + d - 1) / d;
  // Asked for without throwing, so a recording too long for memory loads without features.
  uint64_t kept = keepMono ? samples : 0;
  void* probe = ::operator new((kept * sizeof(int16_t)) + steps * sizeof(float), std::nothrow);
  if (!probe) return false;
  ::operator delete(probe);
  signal->monoLength = samples;
  signal->mono.resize(kept);
  signal->stepPower.assign(steps, 0.0f);
  return true;
}

void FinishFeaturePass(const FeaturePass& pass, uint64_t heldBytes) {
  if (!pass.signal || pass.stride == 0) return;
  const uint32_t d = pass.signal->decimation;
  uint64_t heldFrames = std::min(heldBytes / pass.stride, pass.totalFrames);
  uint64_t from = std::min<uint64_t>((heldFrames + d - 1) / d, pass.signal->mono.size());
  std::fill(pass.signal->mono.begin() + static_cast<std::ptrdiff_t>(from), pass.signal->mono.end(), 0);
}

BlockConsumer FeatureConsumer(FeaturePass* pass) {
  BlockConsumer consumer;
  consumer.consume = ConsumeFeatureBlock;
  consumer.context = pass;
  consumer.reachBytes = FeatureReachBytes(*pass, 0);
  return consumer;
}

uint64_t FeatureReachBytes(const FeaturePass& pass, uint32_t tailSamples) {
  uint64_t d = pass.signal ? pass.signal->decimation : 1;
  return (uint64_t{tailSamples} * d + pass.taps) * pass.stride;
}

bool ConsumeFeatureBlockTail(const FeaturePass& pass, const uint8_t* bytes, uint64_t dataStart,
                             uint64_t ownedBytes, uint64_t availableBytes, uint32_t tailSamples,
                             BlockSamples* out) {
  *out = BlockSamples{};
  if (pass.stride == 0 || dataStart % pass.stride != 0) return false;
  uint64_t firstFrame = dataStart / pass.stride;
  if (firstFrame >= pass.totalFrames) return false;
  uint64_t owned = std::min<uint64_t>(ownedBytes / pass.stride, pass.totalFrames - firstFrame);
  uint64_t readable = availableBytes / pass.stride;
  uint64_t available = std::min<uint64_t>(readable, pass.totalFrames - firstFrame);
  // The tail's samples are exact while their filter reads bytes the buffer holds; past the
  // data every block reads silence alike.
  const uint32_t d = pass.signal->decimation;
  const uint32_t rate = pass.format.sampleRate;
  uint64_t tailFrames = owned + uint64_t{tailSamples} * d + pass.taps;
  if (readable < pass.totalFrames - firstFrame) tailFrames = std::min(tailFrames, readable);
  // The mix is defined on the block's frames up to mixFrames (silence past the data); the
  // steps see the block and the filter's reach alone, however long the tail.
  const uint64_t mixFrames = std::max(owned + pass.taps, tailFrames);
  const uint64_t stepLimit = std::min(owned + pass.taps, available);

  // The decimated samples: the block's own, then (with a tail) those whose filter the
  // buffer holds.
  const uint64_t length = pass.signal->monoLength;
  const uint64_t first = (firstFrame + d - 1) / d;
  uint64_t own = first, end;
  while (own < length && own * d < firstFrame + owned) ++own;
  end = own;
  if (tailSamples > 0) {
    while (end < length && end - own < tailSamples && end * d + pass.taps <= firstFrame + tailFrames) ++end;
  }
  const uint64_t count = end - first;
  const uint64_t offset = first * d - firstFrame;  // the first sample's frame in the block
  thread_local std::vector<int16_t> samples;
  if (samples.size() < count) samples.resize(count);
  int16_t* dst = samples.data();

  // Part by part of kMixPartFrames, so the mix stays in the processor's near cache: the steps
  // and samples that start in the part, from its mix and the reach after it.
  const uint64_t stepFrames = rate / kStepsPerSecond + 2;
  const uint64_t extra = std::max<uint64_t>(pass.taps, stepFrames);
  thread_local std::vector<float> mix;
  if (mix.size() < kMixPartFrames + extra) mix.resize(kMixPartFrames + extra);
  std::vector<float>& power = pass.signal->stepPower;
  uint64_t step = FirstStepFrom(firstFrame, rate);
  out->firstStep = std::min<uint64_t>(step, power.size());
  const uint64_t lastFrame = std::max(owned, count > 0 ? offset + (count - 1) * d + 1 : 0);
  uint64_t i = 0;
  for (uint64_t c0 = 0; c0 < lastFrame; c0 += kMixPartFrames) {
    const uint64_t c1 = c0 + kMixPartFrames;
    const uint64_t frames = std::min(mixFrames, c1 + extra) - c0;
    MixToMono(pass, bytes + c0 * pass.stride, available > c0 ? available - c0 : 0, frames, mix.data());
    for (bool more = true; more;) {
      const float* x[kStepGroup];
      uint64_t counts[kStepGroup], lengths[kStepGroup];
      uint32_t group = 0;
      while (group < kStepGroup && step + group < power.size()) {
        uint64_t start = StepStartFrame(step + group, rate);
        if (start >= firstFrame + std::min(c1, owned)) break;
        uint64_t stepEnd = std::max(start + 1, StepStartFrame(step + group + 1, rate));
        // Frames past what the buffer holds are silence.
        uint64_t from = start - firstFrame, stop = std::min(stepEnd - firstFrame, stepLimit);
        x[group] = mix.data() + (from - c0);
        counts[group] = stop > from ? stop - from : 0;
        lengths[group] = stepEnd - start;
        ++group;
      }
      more = group == kStepGroup;
      if (group == 0) break;
      float lanes[kStepGroup][4] = {};
      StepLanes(x, counts, group, lanes);
      for (uint32_t g = 0; g < group; ++g) power[step + g] = StepPower(lanes[g], lengths[g]);
      step += group;
    }
    uint64_t partEnd = c1 > offset ? std::min<uint64_t>(count, (c1 - offset + d - 1) / d) : 0;
    if (partEnd <= i) continue;
    const float* x = mix.data() + (offset + i * d - c0);
    uint64_t done = 0;
    if (pass.wideDot) {
      done = WideDecimate(x, frames - (offset + i * d - c0), d, pass.filter, pass.taps, partEnd - i, dst + i);
    }
    for (uint64_t k = done; k < partEnd - i; ++k) dst[i + k] = DecimatedSample(pass, x + k * d);
    i = partEnd;
  }
  out->endStep = std::max(out->firstStep, std::min<uint64_t>(step, power.size()));
  MonoSamples& kept = pass.signal->mono;
  if (!kept.empty()) std::copy(dst, dst + (own - first), kept.begin() + static_cast<std::ptrdiff_t>(first));
  out->first = first;
  out->owned = own - first;
  out->exact = tailSamples > 0 ? count : 0;
  out->samples = tailSamples > 0 ? dst : nullptr;
  return true;
}

void ConsumeFeatureBlock(void* context, const uint8_t* bytes, uint64_t dataStart,
                         uint64_t ownedBytes, uint64_t availableBytes) {
  BlockSamples unused;
  ConsumeFeatureBlockTail(*static_cast<const FeaturePass*>(context), bytes, dataStart, ownedBytes,
                          availableBytes, 0, &unused);
}

}  // namespace spl
