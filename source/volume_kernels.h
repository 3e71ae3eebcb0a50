// The two volume kernels: root of the sum of squares of the first channel over a window,
// one value per EnvelopeStep, with integer arithmetic only.
#pragma once

#include <cstdint>

namespace spl {

struct KernelParams {
  const uint8_t* buffer = nullptr;  // sample bytes; entry 0 is measured from here
  uint16_t* output = nullptr;       // entry k goes to output[k]
  uint32_t count = 0;               // entries to compute
  uint32_t stepWhole = 0;           // whole bytes the window start advances per entry
  uint32_t stepFraction = 0;        // fraction of the advance, in 2^-32 byte
  uint32_t window = 0;              // bytes spanned by one window
  uint32_t stride = 0;              // bytes from one frame to the next
  uint32_t alignment = 0;           // window start alignment in bytes; 0 takes 4 (16-bit) or 2 (8-bit)
  // Fixed-point position of entry 0 (upper 32 bits whole bytes, lower 32 the fraction), so
  // that one pass split into several calls measures exactly where the whole pass would.
  uint64_t startPosition = 0;
};

// Fast kernels (vectorised where the machine allows); equal to the plain ones everywhere.
void VolumeKernel16(const KernelParams& params);
void VolumeKernel8(const KernelParams& params);

// Plain, obviously correct loops: the reference the fast kernels are held to.
void PlainVolumeKernel16(const KernelParams& params);
void PlainVolumeKernel8(const KernelParams& params);

// Bytes past the start of a window that the kernels may read: every byte of the whole groups
// of 8 frames they measure. stride must be at least 1.
uint32_t KernelReach(const KernelParams& params, uint32_t bytesPerSample);

// Bytes to which window starts are rounded down: params.alignment, or the default 4 for
// 16-bit (bytesPerSample 2) and 2 for 8-bit samples.
uint64_t KernelAlignment(const KernelParams& params, uint32_t bytesPerSample);

// Byte offset from params.buffer at which entry k's window starts (bytesPerSample 2 or 1
// chooses the default alignment).
uint64_t KernelWindowStart(const KernelParams& params, uint64_t k, uint32_t bytesPerSample);

// Instruction sets of the fast kernels, so tests and benchmarks can hold each of them to the
// plain loops.
enum KernelIsa : int { kIsaScalar = 0, kIsaSse2 = 1, kIsaAvx2 = 2, kIsaCount };
// The best instruction set this machine runs.
KernelIsa BestKernelIsa();
// The fast kernels restricted to isa (lowered to what the machine runs).
void VolumeKernel16With(const KernelParams& params, KernelIsa isa);
void VolumeKernel8With(const KernelParams& params, KernelIsa isa);

}  // namespace spl
