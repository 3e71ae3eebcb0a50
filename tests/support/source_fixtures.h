// Fixtures for the source tests: WAV files chunk by chunk, sample data with loud and silent
// stretches, and reference envelopes measured with the plain kernels.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "source/volume_kernels.h"
#include "tests/support/wav_builder.h"

namespace spl::test {

// One chunk of a RIFF file as written, so that tests can lay out any chunk order.
struct Chunk {
  std::string id;              // four characters
  std::vector<uint8_t> body;
  int64_t lengthField = -1;    // >= 0: written in place of the body's length
  bool padOddBody = true;      // a pad byte after a body of odd length
};

// "RIFF", its length, "WAVE", then the chunks in order.
std::vector<uint8_t> BuildRiff(const std::vector<Chunk>& chunks);

// A PCM fmt body of bodyBytes (16, 18, 40 ...) with the given fields.
std::vector<uint8_t> FmtBody(uint16_t formatTag, uint16_t channels, uint32_t sampleRate,
                             uint16_t bitsPerSample, uint32_t bodyBytes = 16);

// Sample data of frames frames: noise whose loudness jumps every few milliseconds between
// silence, quiet, loud and full scale (including -32768), in every channel differently.
std::vector<uint8_t> MakeNoise(const WavLayout& layout, uint32_t frames, uint32_t seed);

// The parameters a load of this format uses, as the rules give them.
struct ReferenceFormat {
  uint32_t bytesPerSample = 2;
  uint32_t stepWhole = 0;
  uint32_t stepFraction = 0;
  uint32_t window = 0;
  uint32_t stride = 0;
  uint32_t alignment = 0;
};

// The whole envelope buffer (lead zeros, N entries, trailing zeros) that a load must give.
// data holds the bytes the file holds of the data chunk; bytes from there to dataSize and
// beyond read as silence. Memory: one plain kernel pass over the data. Disk: one plain pass
// per 10-second block of blockBytes, each from position 0, of 2,000 entries.
std::vector<uint16_t> ReferenceEnvelopeMemory(const std::vector<uint8_t>& data, uint64_t dataSize,
                                              uint32_t length, const ReferenceFormat& format);
std::vector<uint16_t> ReferenceEnvelopeDisk(const std::vector<uint8_t>& data, uint64_t dataSize,
                                            uint32_t length, uint64_t blockBytes,
                                            const ReferenceFormat& format);

// A headless UI that also records every progress report.
class ProgressUi : public HeadlessUi {
 public:
  std::vector<std::pair<uint64_t, uint64_t>> reports;  // (done, total)
  void ReportProgress(uint64_t done, uint64_t total) override { reports.emplace_back(done, total); }
};

// Texts drawn at (x, y), in order.
std::vector<std::string> TextsAt(const Surface& surface, int x, int y);

// 200 s at kSmallBroadcastRate (8 kHz): programme (a soft low tone with a few breaths), then
// a break of spots of 15, 30 and 15 s from 60 s, each a louder tone of its own, with 0.4 s of
// digital silence between the items, then programme again. A MakeSamples generator.
constexpr uint32_t kSmallBroadcastRate = 8000;
constexpr uint32_t kSmallBroadcastSeconds = 200;
int SmallBroadcastSample(uint32_t frame, uint16_t channel);

}  // namespace spl::test
