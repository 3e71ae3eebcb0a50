// Frame features of the decimated mono mix for the precise detector: 512-point FFT frames at a
// hop of 128 with 17 log-spaced band energies, spectral flatness and flux, and a 16-bit
// fingerprint per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "source/feature_pass.h"

namespace spl {

constexpr uint32_t kFrameSize = 512;     // FFT length, decimated samples
constexpr uint32_t kFrameHop = 128;      // decimated samples between frames
constexpr int kBandCount = 17;           // log-spaced bands from kBandLowHz to kBandHighHz
constexpr double kBandLowHz = 300.0;
constexpr double kBandHighHz = 2500.0;

struct FrameFeatures {
  double framesPerSecond = 0;     // frame rate: decimated rate / kFrameHop
  uint32_t count = 0;             // frames
  std::vector<float> bandDb;      // count x kBandCount band energies, dB (full scale 0)
  std::vector<float> levelDb;     // energy of all bands together, dB
  std::vector<float> flatness;    // spectral flatness of the band range, 0..1
  std::vector<float> flux;        // mean rise of the band energies from the last frame, dB
  std::vector<uint16_t> print;    // bit m: sign of the change over time of band m minus band m+1
  std::vector<uint8_t> weakBit;   // the print's least certain bit (smallest change)
};

// Computes the frames of signal (empty when it holds less than one frame). Uses up to
// threads threads, started through system; a thread it cannot start leaves the work to
// fewer. False when memory or the FFT plan could not be had.
bool ComputeFrameFeatures(const FeatureSignal& signal, uint32_t threads, SystemServices& system,
                          FrameFeatures* frames);

// The fingerprint of frame n from the linear band energies of frames n-1 and n.
// *weakBit (may be null) receives the bit whose change was smallest.
uint16_t FramePrint(const float* previousBands, const float* bands, uint8_t* weakBit = nullptr);

// Bits set in x.
inline int PopCount16(uint16_t x) { return __builtin_popcount(x); }

}  // namespace spl
