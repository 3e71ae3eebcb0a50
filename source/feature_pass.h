// The feature pass beside the volume envelope: a mono mix decimated to about 5.5 kHz and a
// 5 ms power envelope, built block by block from the loader's bytes on the loader's threads.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "source/loader.h"
#include "source/source_wave.h"

namespace spl {

constexpr double kFeatureTargetRate = 5512.5;  // decimated rate aimed at, samples per second
constexpr uint32_t kMaxFeatureTaps = 128;      // longest low-pass filter, in source frames
constexpr uint32_t kTapsPerDecimation = 8;     // filter length per decimation step

// An allocator whose elements start unset: the feature pass writes every sample of the mono
// mix itself, so the pages are touched first by the loader's threads, not by a serial fill.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using MonoSamples = std::vector<int16_t, UnsetAllocator<int16_t>>;

// What the precise detector reads of a recording.
struct FeatureSignal {
  uint32_t decimation = 1;         // source frames per decimated sample
  uint32_t decimatedRate = 0;      // sampleRate / decimation, samples per second (rounded)
  double exactDecimatedRate = 0;   // sampleRate / decimation
  uint64_t monoLength = 0;         // decimated samples of the whole mix
  MonoSamples mono;                // the decimated mono mix, full scale 32767 (empty when not kept)
  std::vector<float> stepPower;    // mean square of the full-rate mono mix per EnvelopeStep (full scale 1)
  bool present = false;            // false until a load filled it
};

// The state every block call of one load shares. Blocks write disjoint parts of the signal.
struct FeaturePass {
  FeatureSignal* signal = nullptr;
  WaveFormat format;
  uint64_t totalFrames = 0;             // whole frames of the data the file holds
  uint32_t stride = 0;                  // bytes per frame
  uint32_t taps = 1;                    // filter length in source frames
  float filter[kMaxFeatureTaps] = {};   // low-pass filter before the decimation, taps padded with 0
  bool wideDot = false;                 // the filter product runs on WideFilterDot
};

// Sizes *signal for the source (steps entries of power, all zero, and, with keepMono, its
// decimated samples, which the blocks of the data the file holds fill) and prepares *pass.
// False when the memory cannot be had or the format has no frames.
bool PrepareFeaturePass(const SourceWave& source, uint64_t heldBytes, uint32_t steps,
                        FeatureSignal* signal, FeaturePass* pass, bool keepMono = true);

// After the load: the samples past the data the file held (which no block filled) become
// silence.
void FinishFeaturePass(const FeaturePass& pass, uint64_t heldBytes);

// The loader's consumer for pass (valid while pass lives).
BlockConsumer FeatureConsumer(FeaturePass* pass);

// One block: bytes from dataStart, ownedBytes of the block's own, availableBytes readable.
void ConsumeFeatureBlock(void* pass, const uint8_t* bytes, uint64_t dataStart,
                         uint64_t ownedBytes, uint64_t availableBytes);

// What one block of ConsumeFeatureBlockTail gives its caller beyond the signal.
struct BlockSamples {
  uint64_t first = 0;               // decimated index of samples[0]: the block's first own sample
  uint64_t owned = 0;               // samples of the block's own, stored in the signal too
  uint64_t exact = 0;               // samples from first equal to what their own blocks store
  const int16_t* samples = nullptr; // exact samples (valid until the thread's next block)
  uint64_t firstStep = 0;           // the 5 ms steps the block measured: [firstStep, endStep)
  uint64_t endStep = 0;
};

// ConsumeFeatureBlock, and besides the block's own decimated samples up to tailSamples more
// after them, which only the caller sees: as many as the bytes after the block allow (the
// reach of FeatureConsumer with tailSamples). False when the block holds nothing of the data.
bool ConsumeFeatureBlockTail(const FeaturePass& pass, const uint8_t* bytes, uint64_t dataStart,
                             uint64_t ownedBytes, uint64_t availableBytes, uint32_t tailSamples,
                             BlockSamples* out);

// The look-ahead past a block's end that a consumer of tailSamples more decimated samples reads.
uint64_t FeatureReachBytes(const FeaturePass& pass, uint32_t tailSamples);

// The filter's dot product over taps values (a multiple of 8): fast with eight partial sums,
// and the plain loop it is held to.
inline float FilterDot(const float* x, const float* h, uint32_t taps) {
  float lane[8] = {};
  for (uint32_t t = 0; t + 8 <= taps; t += 8) {
    for (uint32_t k = 0; k < 8; ++k) lane[k] += x[t + k] * h[t + k];
  }
  return ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
}
float PlainFilterDot(const float* x, const float* h, uint32_t taps);

// The filter product over 256-bit lanes with fused multiply-add, for machines that have
// them (HasWideFilterDot); equal to FilterDot within rounding.
bool HasWideFilterDot();
float WideFilterDot(const float* x, const float* h, uint32_t taps);

// Decimated samples i = 0.. of x (inputs values) by d: WideFilterDot of x + i * d, times
// 32767, clamped and rounded half away from 0, eight at a time on the same lanes; returns how
// many it gave (a multiple of 8, at most outputs: as many as the inputs hold), the caller
// gives the rest. Only where HasWideFilterDot.
uint64_t WideDecimate(const float* x, uint64_t inputs, uint32_t d, const float* h, uint32_t taps,
                      uint64_t outputs, int16_t* out);

}  // namespace spl
