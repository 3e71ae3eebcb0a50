// The frames measured block by block during the load equal those measured after it from the
// whole decimated mix, whatever the blocks' size and order, from disk and memory, and for a
// file that holds less data than its header claims.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "detect/precise.h"
#include "detect/precise_features.h"
#include "detect/precise_internal.h"
#include "platform/headless/headless.h"
#include "source/feature_pass.h"
#include "source/loader.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::BuildWav;
using test::MakeSamples;
using test::TempDir;
using test::WavLayout;
using test::WriteBytes;

// A sweep under a pulse train and a noise-like part, with a pause: the bands, flux and
// prints all move.
int Programme(uint32_t frame, uint16_t channel) {
  // Time is counted at 44100 frames a second whatever rate the source has, so at 8000 Hz six
  // seconds are 48000 frames and t ends near 1.09, before the pause.
  double t = frame / 44100.0;
  // Both channels are exactly 0 here, for frames 88201 to 105839.
  if (t > 2.0 && t < 2.4) return 0;
  double sweep = 7000.0 * std::sin(2 * M_PI * (300.0 + 500.0 * std::fmod(t, 1.7)) * t);
  // The pulse sounds for 3000 frames in every 9000: on for 0 to 2999, off for 3000 to 8999.
  double pulse = (frame / 3000) % 3 == 0 ? 5000.0 * std::sin(frame * 0.11) : 0.0;
  // Unsigned arithmetic wraps, so the noise depends on frame and channel alone and each run gets
  // the same samples.
  uint32_t h = frame * 2654435761u + channel * 40503u;
  double noise = static_cast<double>((h >> 16) & 0x7ff) - 1024.0;
  // The channels differ only in their noise. The peak is at most 7000 + 5000 + 2 * 1024 = 14048,
  // which stays inside 16 bits.
  return static_cast<int>(sweep + pulse + noise * (channel ? 2.0 : 1.0));
}

// Compares without tolerance: both roads must produce the very same floats. stepLevelDb is left
// out here, and the tests check it against the step power instead.
void ExpectSameFrames(const FrameFeatures& a, const FrameFeatures& b, const std::string& id) {
  EXPECT_EQ(a.count, b.count) << id;
  EXPECT_EQ(a.framesPerSecond, b.framesPerSecond) << id;
  EXPECT_EQ(a.bandDb, b.bandDb) << id;
  EXPECT_EQ(a.levelDb, b.levelDb) << id;
  EXPECT_EQ(a.flatness, b.flatness) << id;
  EXPECT_EQ(a.flux, b.flux) << id;
  EXPECT_EQ(a.print, b.print) << id;
  EXPECT_EQ(a.weakBit, b.weakBit) << id;
}

// The two sizes agree as MakeSource returns them; the loader test raises dataSize alone to act as
// a header that claims too much.
struct Source {
  WaveFormat format;
  uint32_t dataSize = 0;      // as the header claims
  std::vector<uint8_t> data;  // what the file holds
};

Source MakeSource(uint32_t rate, uint16_t channels, uint16_t bits, double seconds) {
  WavLayout layout;
  layout.sampleRate = rate;
  layout.channels = channels;
  layout.bitsPerSample = bits;
  Source s;
  s.data = MakeSamples(layout, static_cast<uint32_t>(rate * seconds), Programme);
  s.format = {channels, bits, rate};
  s.dataSize = static_cast<uint32_t>(s.data.size());
  return s;
}

// Sets only what the header tells. The data offset is left to the caller, as only the loader test
// needs one.
void Describe(const Source& s, SourceWave* wave) {
  wave->format = s.format;
  wave->dataSize = s.dataSize;
}

// The frames as the plain road has them: the whole mix kept, then measured after the load.
FrameFeatures PlainFrames(const Source& s, uint64_t heldBytes, std::vector<float>* stepPower) {
  FeatureSignal signal;
  FeaturePass pass;
  SourceWave wave;
  Describe(s, &wave);
  // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
  // function must return frames.
  EXPECT_TRUE(PrepareFeaturePass(wave, s.dataSize, EnvelopeLength(s.dataSize, s.format), &signal, &pass));
  // The whole source goes in as one block at offset 0. It owns heldBytes, while the last argument
  // tells how many bytes can be read from the pointer, padding included.
  ConsumeFeatureBlock(&pass, s.data.data(), 0, heldBytes, s.data.size());
  FinishFeaturePass(pass, heldBytes);
  HeadlessPlatform hp;
  FrameFeatures frames;
  EXPECT_TRUE(ComputeFrameFeatures(signal, 3, hp.system, &frames));
  *stepPower = signal.stepPower;
  return frames;
}

// Each case is measured twice, once over the kept mix and once block by block without it, and the
// two results must be equal.
TEST(PreciseFrames, BlocksInAnyOrderGiveTheFramesOfTheWholeMix) {
  struct Case {
    const char* id;
    uint32_t rate;
    uint16_t channels, bits;
    double seconds;
    uint32_t blockFrames;  // source frames per block
  };
  const Case cases[] = {
      {"44.1 kHz stereo, 1 s blocks", 44100, 2, 16, 7.3, 44100},
      {"44.1 kHz stereo, blocks shorter than a frame", 44100, 2, 16, 3.1, 2000},
      {"44.1 kHz stereo, blocks shorter than a hop", 44100, 2, 16, 2.2, 700},
      {"48 kHz mono", 48000, 1, 16, 5.0, 33333},
      {"22.05 kHz 8-bit", 22050, 1, 8, 6.0, 22050},
      {"8 kHz mono, no decimation", 8000, 1, 16, 6.0, 8000},
      {"shorter than a frame", 44100, 2, 16, 0.05, 1000},
  };
  for (const Case& c : cases) {
    Source s = MakeSource(c.rate, c.channels, c.bits, c.seconds);
    std::vector<float> plainPower;
    FrameFeatures plain = PlainFrames(s, s.data.size(), &plainPower);

    FeatureSignal signal;
    FeaturePass pass;
    FrameFeatures frames;
    FramePass framePass;
    SourceWave wave;
    Describe(s, &wave);
    // The final false asks for no kept mix. This comes before PrepareFramePass, which builds on
    // the prepared pass.
    ASSERT_TRUE(PrepareFeaturePass(wave, s.dataSize, EnvelopeLength(s.dataSize, s.format), &signal, &pass, false))
        << c.id;
    // With no mix stored, the frames below can only come from the blocks themselves.
    EXPECT_TRUE(signal.mono.empty()) << c.id;
    ASSERT_TRUE(PrepareFramePass(&pass, &frames, &framePass)) << c.id;
    BlockConsumer consumer = FrameConsumer(&framePass);
    // Last block first, each with what the loader hands over: its bytes and the reach.
    uint64_t blockBytes = uint64_t{c.blockFrames} * pass.stride;
    // Rounds up so that a short last block counts: 8820 bytes in blocks of 4000 give 3, the last
    // owning 820.
    uint64_t blocks = (s.data.size() + blockBytes - 1) / blockBytes;
    // The test comes before the decrement, so the body sees blocks - 1 down to 0 and the unsigned
    // counter is not used after it wraps.
    for (uint64_t b = blocks; b-- > 0;) {
      uint64_t start = b * blockBytes;
      uint64_t owned = std::min<uint64_t>(blockBytes, s.data.size() - start);
      // A block may read past its own bytes into the next one's, up to the consumer's reach, but
      // not past the end of the data. The last block therefore gets just what it owns.
      uint64_t available = std::min<uint64_t>(owned + consumer.reachBytes, s.data.size() - start);
      consumer.consume(consumer.context, s.data.data() + start, start, owned, available);
    }
    // The feature pass is finished first, then the frame pass that was prepared on top of it.
    FinishFeaturePass(pass, s.data.size());
    FinishFramePass(&framePass);
    EXPECT_EQ(framePass.plan, nullptr) << c.id;
    ExpectSameFrames(frames, plain, c.id);
    // Step power is held to the plain road's only where blocks span whole seconds: 22050 % 22050
    // is 0 and is compared, 33333 % 48000 is not. The frames must agree for every block size.
    if (c.blockFrames % c.rate == 0) {
      EXPECT_EQ(signal.stepPower, plainPower) << c.id;
    }
    // Checked against this run's own step power, so it holds for the other block sizes too.
    EXPECT_EQ(frames.stepLevelDb, StepLevelsDb(signal.stepPower)) << c.id;
  }
}

TEST(PreciseFrames, TheLoaderGivesTheFramesOfTheWholeMix) {
  struct Case {
    const char* id;
    int32_t readMode;
    uint32_t rate;
    uint16_t channels;
    double seconds;
    uint32_t missingBytes;  // the header claims this much more data than the file holds
  };
  const Case cases[] = {
      {"disk", kReadSaveMemory, 44100, 2, 31.5, 0},
      {"memory", kReadFasterDisk, 44100, 2, 31.5, 0},
      {"disk, mono 48 kHz", kReadSaveMemory, 48000, 1, 21.0, 0},
      {"disk, data cut short", kReadSaveMemory, 44100, 2, 23.0, 44100 * 4 * 3},
  };
  for (const Case& c : cases) {
    Source s = MakeSource(c.rate, c.channels, 16, c.seconds);
    WavLayout layout;
    layout.sampleRate = c.rate;
    layout.channels = c.channels;
    layout.dataSizeField = static_cast<int64_t>(s.data.size()) + c.missingBytes;
    TempDir dir;
    std::string path = dir.File("f.wav");
    ASSERT_TRUE(WriteBytes(path, BuildWav(layout, s.data)));
    uint64_t held = s.data.size();
    // In the cut case the file holds 23 s, 4057200 bytes, and the header claims 529200 more,
    // 4586400 in all or 26 s.
    s.dataSize = static_cast<uint32_t>(held + c.missingBytes);
    std::vector<float> plainPower;
    // The plain road over the claimed size, the missing bytes silence.
    Source claimed = s;
    // Zero is silence only because this test always uses 16-bit samples; in 8-bit data silence is
    // 128.
    claimed.data.resize(s.dataSize, 0);
    FrameFeatures plain = PlainFrames(claimed, held, &plainPower);

    HeadlessPlatform hp;
    hp.system.availableMemory = uint64_t{1} << 32;
    int handle = hp.files.OpenRead(path);
    ASSERT_GE(handle, 0) << c.id;
    SourceWave source;
    Describe(s, &source);
    // No header is parsed here, so the offset is given by hand: 12 bytes of RIFF header, 24 of fmt
    // chunk and 8 of data chunk header.
    source.dataOffset = 44;
    VolumeEnvelope envelope;
    FeatureSignal signal;
    FeaturePass pass;
    FrameFeatures frames;
    FramePass framePass;
    ASSERT_TRUE(PrepareFeaturePass(source, source.dataSize, EnvelopeLength(source.dataSize, source.format),
                                   &signal, &pass, false)) << c.id;
    ASSERT_TRUE(PrepareFramePass(&pass, &frames, &framePass)) << c.id;
    BlockConsumer consumer = FrameConsumer(&framePass);
    LoadPath loaded = LoadSource(&source, c.readMode, 0, hp.files, hp.system, nullptr, handle, &envelope, &consumer);
    // Either road will do, since the frames must match on both.
    EXPECT_TRUE(loaded == kLoadedFromDisk || loaded == kLoadedIntoMemory) << c.id;
    hp.files.Close(handle);
    // The loader reports the bytes really read, not the claimed size, and FinishFeaturePass below
    // relies on that count.
    EXPECT_EQ(source.heldBytes, held) << c.id;
    FinishFeaturePass(pass, source.heldBytes);
    FinishFramePass(&framePass);
    ExpectSameFrames(frames, plain, c.id);
    EXPECT_EQ(signal.stepPower, plainPower) << c.id;
    EXPECT_EQ(frames.stepLevelDb, StepLevelsDb(signal.stepPower)) << c.id;
    // Keeps two empty results from passing as equal.
    EXPECT_GT(frames.count, 800u) << c.id;
  }
}

// Holds ValueAtRank to the plain version on inputs that are hard for a selection: long lists,
// heavy ties and mixed signs.
TEST(PreciseSelect, ValueAtRankEqualsTheOrderedList) {
  struct Case {
    const char* id;
    size_t size;
    int kind;  // 0 levels in dB, 1 a floor of -120 dB under a few levels, 2 all equal, 3 both signs
  };
  const Case cases[] = {{"short", 300, 0}, {"long levels", 720000, 0}, {"long, mostly floor", 50000, 1},
                        {"all equal", 9000, 2}, {"both signs and zeros", 20000, 3}};
  for (const Case& c : cases) {
    std::vector<float> values(c.size);
    uint32_t h = 12345;
    for (size_t i = 0; i < c.size; ++i) {
      h = h * 1664525u + 1013904223u;
      // 24 bits fit a float exactly, so u stays below 1.
      float u = static_cast<float>(h >> 8) / 16777216.0f;  // 0..1
      if (c.kind == 0) values[i] = -90.0f + 80.0f * u;
      // About nine values in ten tie at -120; the rest lie between -15 and -10, as u is at least
      // 0.9 there.
      if (c.kind == 1) values[i] = u < 0.9f ? -120.0f : -60.0f + 50.0f * u;
      if (c.kind == 2) values[i] = -42.5f;
      // About a tenth are zeros, lying in rank between negatives down to -4000 and positives up to
      // 5000.
      if (c.kind == 3) values[i] = u < 0.1f ? 0.0f : (u - 0.5f) * 1e4f;
    }
    for (double share : {0.0, 0.003, 0.25, 0.5, 0.9, 1.0}) {
      // Scaling by size - 1 keeps share 1.0 on the last element. The fraction is dropped: 0.003 of
      // 719999 gives rank 2159.
      size_t index = static_cast<size_t>(share * (c.size - 1));
      EXPECT_EQ(ValueAtRank(values, index), PlainValueAtRank(values, index)) << c.id << " " << share;
    }
  }
}

}  // namespace
}  // namespace spl
