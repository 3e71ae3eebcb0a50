// Volume kernels: the fast kernels (each instruction set) against the plain loops, 16-bit and
// 8-bit stereo at 44,100 Hz, one 10-second block of 2,000 entries per call, for windows of
// 512, 256 and 128 frames. Figures are per measured sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "source/volume_kernels.h"

namespace {

constexpr uint32_t kEntries = 2000;        // one read block
constexpr uint32_t kRate = 44100;
constexpr uint32_t kChannels = 2;

enum Variant : int { kPlain = -1 };  // otherwise a spl::KernelIsa

// A linear congruential generator, its state wrapping modulo 2^32. The fixed seed gives every
// variant the same bytes, and the top byte is taken because the low bits of such a generator
// repeat after short periods.
std::vector<uint8_t> NoiseBlock(size_t bytes) {
  std::vector<uint8_t> b(bytes);
  uint32_t state = 12345;
  for (uint8_t& v : b) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(state >> 24);
  }
  return b;
}

void RunKernel(benchmark::State& state, uint32_t bytesPerSample) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  const int variant = static_cast<int>(state.range(1));
  // Compared by number, so the check depends on KernelIsa values rising with capability.
  if (variant > spl::BestKernelIsa()) {
    state.SkipWithError("instruction set not available here");
    // SkipWithError only marks the run as failed; leaving the function is up to the caller.
    return;
  }
  const uint32_t stride = kChannels * bytesPerSample;
  const uint64_t bytesPerSecond = uint64_t{kRate} * stride;
  // The last entry's window starts one step before the ten seconds end and runs past them, hence
  // the extra window of frames.
  std::vector<uint8_t> block = NoiseBlock(bytesPerSecond * 10 + frames * stride + 64);
  std::vector<uint16_t> out(kEntries);
  spl::KernelParams p;
  p.buffer = block.data();
  p.output = out.data();
  p.count = kEntries;
  // Divides without remainder: 176,400 / 200 = 882 bytes for 16-bit, 88,200 / 200 = 441 for 8-bit,
  // so the fraction stays 0.
  p.stepWhole = static_cast<uint32_t>(bytesPerSecond / 200);
  p.stepFraction = 0;
  p.window = frames * stride;
  p.stride = stride;
  for (auto _ : state) {
    if (variant == kPlain) {
      if (bytesPerSample == 1) {
        spl::PlainVolumeKernel8(p);
      } else {
        spl::PlainVolumeKernel16(p);
      }
    } else if (bytesPerSample == 1) {
      spl::VolumeKernel8With(p, static_cast<spl::KernelIsa>(variant));
    } else {
      spl::VolumeKernel16With(p, static_cast<spl::KernelIsa>(variant));
    }
    // Together with the clobber, makes the stored entries count as used, so the compiler cannot
    // drop the kernel's writes.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // An item is one frame of one window: 2,000 x 512 = 1,024,000 per call at the largest size.
  // Frames shared by overlapping windows count each time.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries * frames);
  state.SetLabel(variant == kPlain ? "plain" : variant == spl::kIsaAvx2 ? "avx2"
                                             : variant == spl::kIsaSse2 ? "sse2" : "scalar");
}

void Kernel16(benchmark::State& state) { RunKernel(state, 2); }
void Kernel8(benchmark::State& state) { RunKernel(state, 1); }

void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"frames", "variant"});
  for (int64_t frames : {512, 256, 128}) {
    // The braces give the list a single element type, which the range-for needs to deduce it.
    for (int64_t variant : {int64_t{kPlain}, int64_t{spl::kIsaScalar}, int64_t{spl::kIsaSse2},
                            int64_t{spl::kIsaAvx2}}) {
      b->Args({frames, variant});
    }
  }
}

BENCHMARK(Kernel16)->Apply(Arguments);
BENCHMARK(Kernel8)->Apply(Arguments);

}  // namespace

BENCHMARK_MAIN();
