// The feature pass beside the envelope: the fast filter product equals the plain one, the
// features do not depend on how the data is cut into blocks or in which order the blocks
// come, disk and memory loading give the same features, and the 5 ms power is the mean
// square of the mono mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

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

TEST(FeaturePass, FastFilterProductEqualsThePlainLoop) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (uint32_t taps : {8u, 16u, 24u, 64u, 72u, 128u}) {
    std::vector<float> x(taps), h(taps);
    for (uint32_t t = 0; t < taps; ++t) {
      x[t] = u(rng);
      h[t] = u(rng) / static_cast<float>(taps);
    }
    float plain = PlainFilterDot(x.data(), h.data(), taps);
    EXPECT_NEAR(FilterDot(x.data(), h.data(), taps), plain, 1e-5f) << taps;
    if (HasWideFilterDot()) {
      EXPECT_NEAR(WideFilterDot(x.data(), h.data(), taps), plain, 1e-5f) << taps;
    }
  }
}

// The decimation eight samples at a time gives, to the bit, what the filter product of each
// sample gives, rounded as the feature pass rounds it; loud input is clamped alike.
TEST(FeaturePass, WideDecimationEqualsTheSampleBySampleFilter) {
  if (!HasWideFilterDot()) GTEST_SKIP() << "no 256-bit lanes with fused multiply-add";
  struct Case {
    const char* id;
    uint32_t d, taps, inputs;
    float gain;  // input scale: past 1 the sums clamp
  };
  const Case cases[] = {{"44.1 kHz", 8, 64, 5000, 1.0f},   {"48 kHz", 9, 72, 4999, 1.0f},
                        {"32 kHz", 6, 48, 777, 1.0f},      {"22.05 kHz", 4, 32, 300, 1.0f},
                        {"no decimation", 1, 8, 200, 1.0f}, {"longest filter", 16, 128, 3000, 1.0f},
                        {"clamped", 8, 64, 2000, 40.0f},   {"too short for a round", 8, 64, 100, 1.0f}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const Case& c : cases) {
    std::vector<float> x(c.inputs), h(c.taps);
    for (float& v : x) v = u(rng) * c.gain;
    for (uint32_t t = 0; t < c.taps; ++t) h[t] = (t < c.taps - 3 ? u(rng) : 0.0f) * 2.0f / c.taps;
    uint64_t outputs = c.inputs >= c.taps ? (c.inputs - c.taps) / c.d + 1 : 0;
    std::vector<int16_t> wide(outputs + 8, 0);
    uint64_t done = WideDecimate(x.data(), x.size(), c.d, h.data(), c.taps, outputs, wide.data());
    EXPECT_EQ(done % 8, 0u) << c.id;
    EXPECT_LE(done, outputs) << c.id;
    EXPECT_GE(done + 16, outputs) << c.id;  // all but the last round or two
    for (uint64_t i = 0; i < done; ++i) {
      float v = std::clamp(WideFilterDot(x.data() + i * c.d, h.data(), c.taps) * 32767.0f, -32768.0f, 32767.0f);
      int16_t plain = static_cast<int16_t>(v < 0.0f ? v - 0.5f : v + 0.5f);
      ASSERT_EQ(wide[i], plain) << c.id << " sample " << i;
    }
  }
}

int Chirp(uint32_t frame, uint16_t channel) {
  double t = frame / 44100.0;
  double v = 9000.0 * std::sin(2 * M_PI * (200.0 + 400.0 * t) * t) + (channel ? 3000.0 : -1000.0) * std::sin(frame * 0.37);
  return static_cast<int>(v);
}

struct PassRig {
  SourceWave source;
  std::vector<uint8_t> data;
  FeatureSignal signal;
  FeaturePass pass;
};

void MakeRig(const WavLayout& layout, uint32_t frames, PassRig* rig) {
  rig->data = MakeSamples(layout, frames, Chirp);
  rig->source.format.channels = layout.channels;
  rig->source.format.bitsPerSample = layout.bitsPerSample;
  rig->source.format.sampleRate = layout.sampleRate;
  rig->source.dataSize = static_cast<uint32_t>(rig->data.size());
  uint32_t steps = EnvelopeLength(rig->source.dataSize, rig->source.format);
  ASSERT_TRUE(PrepareFeaturePass(rig->source, rig->data.size(), steps, &rig->signal, &rig->pass));
}

// Feeds the data in blocks of blockFrames, last block first, each with all the bytes after it.
void FeedBlocks(PassRig* rig, uint64_t blockFrames) {
  uint64_t stride = rig->pass.stride, blockBytes = blockFrames * stride;
  uint64_t blocks = (rig->data.size() + blockBytes - 1) / blockBytes;
  for (uint64_t b = blocks; b-- > 0;) {
    uint64_t start = b * blockBytes;
    uint64_t owned = std::min<uint64_t>(blockBytes, rig->data.size() - start);
    ConsumeFeatureBlock(&rig->pass, rig->data.data() + start, start, owned, rig->data.size() - start);
  }
}

TEST(FeaturePass, BlocksInAnyOrderGiveWhatOnePassGives) {
  struct Case {
    const char* id;
    uint32_t rate;
    uint16_t channels, bits;
  };
  const Case cases[] = {{"44.1 kHz stereo", 44100, 2, 16}, {"48 kHz mono", 48000, 1, 16},
                        {"22.05 kHz 8-bit", 22050, 1, 8}, {"8 kHz mono", 8000, 1, 16},
                        {"three channels", 32000, 3, 16}};
  for (const Case& c : cases) {
    WavLayout layout;
    layout.sampleRate = c.rate;
    layout.channels = c.channels;
    layout.bitsPerSample = c.bits;
    uint32_t frames = c.rate * 3 + 77;
    PassRig whole, blocks;
    MakeRig(layout, frames, &whole);
    MakeRig(layout, frames, &blocks);
    FeedBlocks(&whole, frames);
    // Blocks of one second: steps never straddle them, as with the loader's 10 s blocks.
    FeedBlocks(&blocks, c.rate);
    EXPECT_EQ(whole.signal.mono, blocks.signal.mono) << c.id;
    EXPECT_EQ(whole.signal.stepPower, blocks.signal.stepPower) << c.id;
    EXPECT_GT(whole.signal.mono.size(), 0u) << c.id;
    // About 5.5 kHz, or the source's own rate below 8.3 kHz.
    EXPECT_GE(whole.signal.decimatedRate, 5000u) << c.id;
    EXPECT_LE(whole.signal.decimatedRate, 8000u) << c.id;
  }
}

TEST(FeaturePass, StepPowerIsTheMeanSquareOfTheMonoMix) {
  // Stereo 8 kHz: the left channel holds a constant 16384, the right 0: the mix is a quarter
  // of full scale, its power 1/16 in every step. Then silence from the second second.
  WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 2;
  layout.bitsPerSample = 16;
  PassRig rig;
  rig.data = MakeSamples(layout, 16000, [](uint32_t frame, uint16_t channel) {
    return channel == 0 && frame < 8000 ? 16384 : 0;
  });
  rig.source.format = {2, 16, 8000};
  rig.source.dataSize = static_cast<uint32_t>(rig.data.size());
  ASSERT_TRUE(PrepareFeaturePass(rig.source, rig.data.size(), 400, &rig.signal, &rig.pass));
  FeedBlocks(&rig, 8000);
  ASSERT_EQ(rig.signal.stepPower.size(), 400u);
  EXPECT_FLOAT_EQ(rig.signal.stepPower[0], 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(rig.signal.stepPower[199], 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(rig.signal.stepPower[200], 0.0f);
  EXPECT_EQ(rig.signal.decimation, 1u);
  EXPECT_EQ(rig.signal.mono[100], 8192);
}

TEST(FeaturePass, DiskAndMemoryLoadingGiveTheSameFeatures) {
  WavLayout layout;
  layout.sampleRate = 44100;
  layout.channels = 2;
  layout.bitsPerSample = 16;
  TempDir dir;
  std::string path = dir.File("f.wav");
  ASSERT_TRUE(WriteBytes(path, BuildWav(layout, MakeSamples(layout, 44100 * 23 + 5, Chirp))));
  FeatureSignal got[2];
  for (int32_t mode : {kReadSaveMemory, kReadFasterDisk}) {
    HeadlessPlatform hp;
    hp.system.availableMemory = uint64_t{1} << 32;
    int handle = hp.files.OpenRead(path);
    ASSERT_GE(handle, 0);
    SourceWave source;
    source.format = {2, 16, 44100};
    source.dataOffset = 44;
    source.dataSize = 44100 * 23 * 4 + 20;
    VolumeEnvelope envelope;
    FeaturePass pass;
    ASSERT_TRUE(PrepareFeaturePass(source, source.dataSize, EnvelopeLength(source.dataSize, source.format),
                                   &got[mode], &pass));
    BlockConsumer consumer = FeatureConsumer(&pass);
    LoadPath path = LoadSource(&source, mode, 0, hp.files, hp.system, nullptr, handle, &envelope, &consumer);
    EXPECT_EQ(path, mode == kReadSaveMemory ? kLoadedFromDisk : kLoadedIntoMemory);
    hp.files.Close(handle);
  }
  EXPECT_EQ(got[0].mono, got[1].mono);
  EXPECT_EQ(got[0].stepPower, got[1].stepPower);
  float loud = 0;
  for (float p : got[0].stepPower) loud = std::max(loud, p);
  EXPECT_GT(loud, 0.01f);
}

}  // namespace
}  // namespace spl
