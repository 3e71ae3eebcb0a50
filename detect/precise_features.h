// Frame features of the decimated mono mix for the precise detector: 512-point FFT frames at a
// hop of 128 with 17 log-spaced band energies, spectral flatness and flux, and a 16-bit
// fingerprint per frame.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "source/loader.h"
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
  std::vector<float> stepLevelDb; // per EnvelopeStep, the signal's 5 ms levels in dB when
                                  // measured with the frames during the load (else empty)
};

// The bins of the bands at one decimated rate and the window of every frame.
struct FrameBandTable {
  uint32_t first[kBandCount] = {};  // first bin of band b
  uint32_t last[kBandCount] = {};   // one past its last bin
  float logWidth[kBandCount] = {};  // natural log of band b's bin count
  uint32_t low = 0, high = 0;       // bins of the whole band range
  float window[kFrameSize] = {};    // Hann window
};

// The linear band energies of a block's first or last frame, kept for the flux and print of
// the first frame of the next block.
struct FrameEdge {
  uint32_t frame = 0;
  float linear[kBandCount] = {};
};

// The frames measured during the load, block by block on the loader's threads, beside the
// feature pass, which need not keep the decimated samples; the flux and print of each
// block's first frame are finished after the load from the blocks' edge frames.
struct FramePass {
  FeaturePass* features = nullptr;   // the feature pass the blocks go through first
  FrameFeatures* frames = nullptr;   // sized before the load, filled by the blocks
  FrameBandTable bands;
  void* plan = nullptr;              // the FFT plan (fftwf_plan), shared by every block
  std::vector<uint8_t> measured;     // per frame: 1 once its bands, level and flatness are stored
  std::vector<uint8_t> linked;       // per frame: 1 once its flux and print are stored
  std::mutex edgeLock;               // guards edges
  std::vector<FrameEdge> edges;      // the first and last frame of every block, in no order
};

// Sizes *frames for the signal of *features (after PrepareFeaturePass) and prepares *pass.
// False when the FFT plan could not be had.
bool PrepareFramePass(FeaturePass* features, FrameFeatures* frames, FramePass* pass);

// The loader's consumer: the feature pass's block, then the frames that start in it.
BlockConsumer FrameConsumer(FramePass* pass);

// One block (see BlockConsumer).
void ConsumeFrameBlock(void* pass, const uint8_t* bytes, uint64_t dataStart, uint64_t ownedBytes,
                       uint64_t availableBytes);

// After the load: the flux and print of the frames that start a block, and the frames of no
// block (past the data the loader handed over, which reads as silence); the plan is given
// back. The frames then equal ComputeFrameFeatures' of the same signal.
void FinishFramePass(FramePass* pass);

// Gives the plan back without finishing (a load that failed or stopped).
void ReleaseFramePass(FramePass* pass);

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
