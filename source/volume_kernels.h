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
};

// Fast kernels (vectorised where the machine allows); equal to the plain ones everywhere.
void VolumeKernel16(const KernelParams& params);
void VolumeKernel8(const KernelParams& params);

// Plain, obviously correct loops: the reference the fast kernels are held to.
void PlainVolumeKernel16(const KernelParams& params);
void PlainVolumeKernel8(const KernelParams& params);

// Bytes past the start of the last window of a call that the kernel may read.
uint32_t KernelReach(const KernelParams& params, uint32_t bytesPerSample);

}  // namespace spl
