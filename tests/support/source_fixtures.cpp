// Fixtures for the source tests.
#include "tests/support/source_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "source/source_wave.h"

namespace spl::test {

namespace {

// Room after the data for the reach of the last window of any format the tests use.
uint64_t SpareBytes(const ReferenceFormat& f) { return uint64_t{f.window} * 2 + 16ull * f.stride + 4096; }

// Returns exactly bytes bytes: data cut off at that length, or followed by the silence value up to
// it.
std::vector<uint8_t> Extended(const std::vector<uint8_t>& data, uint64_t bytes, uint8_t silence) {
  std::vector<uint8_t> out(bytes, silence);
  std::copy(data.begin(), data.begin() + std::min<uint64_t>(data.size(), bytes), out.begin());
  return out;
}

// Fills in just the format's part; buffer, output and count differ from pass to pass and are set
// by the callers.
KernelParams ParamsOf(const ReferenceFormat& f) {
  KernelParams p;
  p.stepWhole = f.stepWhole;
  p.stepFraction = f.stepFraction;
  p.window = f.window;
  p.stride = f.stride;
  p.alignment = f.alignment;
  return p;
}

void RunPlain(const ReferenceFormat& f, const KernelParams& p) {
  if (f.bytesPerSample == 1) {
    PlainVolumeKernel8(p);
  } else {
    PlainVolumeKernel16(p);
  }
}

}  // namespace

// Writes the chunks one after another and fills in the RIFF length last. A pad byte counts there
// but not in its chunk's own length: one chunk with a 3-byte body says 3, while the file has 12 +
// 8 + 4 = 24 bytes and a RIFF length of 16.
std::vector<uint8_t> BuildRiff(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const Chunk& c : chunks) {
    // The id must hold at least four characters, since four are read without a check.
    b.insert(b.end(), c.id.begin(), c.id.begin() + 4);
    PutU32(&b, c.lengthField >= 0 ? static_cast<uint32_t>(c.lengthField)
                                  : static_cast<uint32_t>(c.body.size()));
    b.insert(b.end(), c.body.begin(), c.body.end());
    if (c.padOddBody && c.body.size() % 2 == 1) b.push_back(0);
  }
  uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);
  return b;
}

// The block size and byte rate follow from the other fields: 2 channels of 16 bits at 48000 Hz
// give 4 and 192000. The fields take 16 bytes; a larger bodyBytes adds zeros, a smaller one cuts
// them off.
std::vector<uint8_t> FmtBody(uint16_t formatTag, uint16_t channels, uint32_t sampleRate,
                             uint16_t bitsPerSample, uint32_t bodyBytes) {
  std::vector<uint8_t> b;
  uint16_t blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
  PutU16(&b, formatTag);
  PutU16(&b, channels);
  PutU32(&b, sampleRate);
  PutU32(&b, sampleRate * blockAlign);
  PutU16(&b, blockAlign);
  PutU16(&b, bitsPerSample);
  b.resize(bodyBytes, 0);
  return b;
}

// The sequence depends on nothing but seed and layout, so a test gets the same bytes on every run.
// The unsigned arithmetic is meant to wrap.
std::vector<uint8_t> MakeNoise(const WavLayout& layout, uint32_t frames, uint32_t seed) {
  const uint32_t bytesPerSample = layout.bitsPerSample / 8;
  std::vector<uint8_t> d(static_cast<size_t>(frames) * layout.channels * bytesPerSample);
  // Zero stands here twice, so silence has two of the six places in the draw.
  static const int kAmplitudes[] = {0, 0, 40, 900, 12000, 32768};
  uint32_t state = seed * 2654435761u + 1;
  int amplitude = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint16_t c = 0; c < layout.channels; ++c) {
      state = state * 1664525u + 1013904223u;
      // A new loudness is drawn when frame plus channel is a multiple of 97: for channel 1 at
      // frame 96, for channel 0 at frame 97. The variable is shared, so a draw holds for the
      // samples after it in any channel.
      if ((f + c) % 97 == 0) amplitude = kAmplitudes[(state >> 20) % std::size(kAmplitudes)];
      int v = 0;
      if (amplitude == 32768) {
        // Full scale uses just the two extreme values, which tests the limits of the 16-bit range.
        v = ((state >> 9) & 1) ? -32768 : 32767;
      } else if (amplitude > 0) {
        // Spreads the value over -amplitude to amplitude: for 40, a remainder of 0 to 80 less 40.
        v = static_cast<int>((state >> 8) % (2 * amplitude + 1)) - amplitude;
      }
      size_t at = (static_cast<size_t>(f) * layout.channels + c) * bytesPerSample;
      if (bytesPerSample == 1) {
        // 8-bit WAV samples are unsigned around 128: -32768 becomes 0 and 32767 becomes 255.
        d[at] = static_cast<uint8_t>((v >> 8) + 128);
      } else {
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        d[at] = static_cast<uint8_t>(u);
        d[at + 1] = static_cast<uint8_t>(u >> 8);
      }
    }
  }
  return d;
}

// Bytes past dataSize are dropped before the silence is added, so a trailing chunk cannot leak
// into the measurement. The kernel writes behind the lead entries, and the entries on both sides
// stay zero.
std::vector<uint16_t> ReferenceEnvelopeMemory(const std::vector<uint8_t>& data, uint64_t dataSize,
                                              uint32_t length, const ReferenceFormat& format) {
  uint8_t silence = format.bytesPerSample == 1 ? 128 : 0;
  std::vector<uint8_t> held(data.begin(), data.begin() + std::min<size_t>(data.size(), dataSize));
  std::vector<uint8_t> image = Extended(held, dataSize + SpareBytes(format), silence);
  std::vector<uint16_t> envelope(kEnvelopeLeadEntries + length + kEnvelopeTrailEntries, 0);
  KernelParams p = ParamsOf(format);
  p.buffer = image.data();
  p.output = envelope.data() + kEnvelopeLeadEntries;
  p.count = length;
  RunPlain(format, p);
  return envelope;
}

// Measures each block on its own, so the fractional step starts afresh in each. Whole blocks are
// measured and the surplus is dropped: a length of 4500 takes 3 blocks, 6000 entries, of which the
// first 4500 are kept.
std::vector<uint16_t> ReferenceEnvelopeDisk(const std::vector<uint8_t>& data, uint64_t dataSize,
                                            uint32_t length, uint64_t blockBytes,
                                            const ReferenceFormat& format) {
  constexpr uint32_t kStepsPerBlock = 2000;
  uint8_t silence = format.bytesPerSample == 1 ? 128 : 0;
  uint32_t blocks = (length + kStepsPerBlock - 1) / kStepsPerBlock;
  // Long enough for the last block's slice, including its spare bytes, even when the data ends
  // earlier.
  uint64_t extent = std::max<uint64_t>(dataSize, blocks * blockBytes) + blockBytes + SpareBytes(format);
  std::vector<uint8_t> all(data.begin(), data.begin() + std::min<size_t>(data.size(), dataSize));
  all = Extended(all, extent, silence);
  std::vector<uint16_t> measured(uint64_t{blocks} * kStepsPerBlock, 0);
  for (uint32_t b = 0; b < blocks; ++b) {
    // The slice runs on into the following block, so a window that crosses the boundary reads the
    // real samples there, not silence.
    std::vector<uint8_t> block(all.begin() + b * blockBytes,
                               all.begin() + b * blockBytes + blockBytes + SpareBytes(format));
    KernelParams p = ParamsOf(format);
    p.buffer = block.data();
    p.output = measured.data() + uint64_t{b} * kStepsPerBlock;
    p.count = kStepsPerBlock;
    RunPlain(format, p);
  }
  std::vector<uint16_t> envelope(kEnvelopeLeadEntries + length + kEnvelopeTrailEntries, 0);
  std::copy(measured.begin(), measured.begin() + length, envelope.begin() + kEnvelopeLeadEntries);
  return envelope;
}

std::vector<std::string> TextsAt(const Surface& surface, int x, int y) {
  std::vector<std::string> out;
  for (const TextRecord& t : surface.texts) {
    if (t.x == x && t.y == y) out.push_back(t.bytes);
  }
  return out;
}

// Computes a sample from its time alone, the same for every channel. The gaps are tested first and
// cut into the items on both sides: the one at 60 s silences the time between 59.8 and 60.2 s.
int SmallBroadcastSample(uint32_t frame, uint16_t) {
  double t = static_cast<double>(frame) / kSmallBroadcastRate;
  for (double gap : {60.0, 75.0, 105.0, 120.0}) {
    if (std::fabs(t - gap) < 0.2) return 0;
  }
  struct Item {
    double from, to, hz, amplitude;
  };
  const Item items[] = {{60, 75, 900, 12000}, {75, 105, 1500, 7000}, {105, 120, 650, 10000}};
  for (const Item& item : items) {
    if (t >= item.from && t < item.to) {
      return static_cast<int>(item.amplitude * std::sin(2 * M_PI * item.hz * t));
    }
  }
  // A breath is the first 0.15 s of every 7.3 s, at a twentieth of the level. The slow swell on
  // the next line peaks at 2500 * 1.3 = 3250, well under the softest spot's 7000.
  double breath = std::fmod(t, 7.3) < 0.15 ? 0.05 : 1.0;
  return static_cast<int>(2500 * breath * std::sin(2 * M_PI * 310 * t) * (1.0 + 0.3 * std::sin(t)));
}

}  // namespace spl::test
