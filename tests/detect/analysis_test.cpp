// The analysis pipeline: normalisation and its histogram, the silence level, the scene-change
// scans with their level adjustments, and the whole run with its progress lines.
#include "detect/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/detect/envelope_fixture.h"

namespace spl {
namespace {

// ---- normalisation -----------------------------------------------------------------------

TEST(NormalizeEnvelope, ScalesEntriesAndCountsThem) {
  struct Case {
    const char* id;
    uint16_t peak;
    uint16_t raw;
    uint16_t expected;
  };
  const Case cases[] = {
      {"zero", 1000, 0, 0},
      {"half", 1000, 500, 2559},
      {"peak1000", 1000, 1000, 5119},
      {"peak1", 1, 1, 5119},
      {"peakMax", 65535, 65535, 5119},
      {"peakMaxHalf", 65535, 32767, 2559},
      {"peak7", 7, 3, 2194},  // (3 * (335544319 / 7)) >> 16
      // Above the peak (the loader never leaves one): taken as the peak, not wrapped.
      {"aboveTwice", 100, 200, 5119},
      {"aboveWraps32Bits", 1, 65535, 5119},
  };
  for (const Case& c : cases) {
    VolumeEnvelope envelope = MakeEnvelope({c.raw}, c.peak);
    AnalysisState analysis;
    NormalizeEnvelope(&envelope, &analysis);
    EXPECT_EQ(envelope.entries()[0], c.expected) << c.id;
    EXPECT_EQ(analysis.histogram[c.expected], 1u) << c.id;
  }
}

TEST(NormalizeEnvelope, PeakBecomes5119ForEveryPeak) {
  VolumeEnvelope envelope = MakeEnvelope({0, 0});
  for (uint32_t peak = 1; peak <= 65535; ++peak) {
    envelope.entries()[0] = static_cast<uint16_t>(peak);
    envelope.entries()[1] = 0;
    envelope.peak = static_cast<uint16_t>(peak);
    AnalysisState analysis;
    NormalizeEnvelope(&envelope, &analysis);
    ASSERT_EQ(envelope.entries()[0], 5119) << peak;
    ASSERT_EQ(envelope.entries()[1], 0) << peak;
  }
}

TEST(NormalizeEnvelope, HistogramAddsUpAndMarginsStay) {
  VolumeEnvelope envelope = MakeEnvelope({0, 0, 500, 1000, 250, 0}, 1000);
  AnalysisState analysis;
  NormalizeEnvelope(&envelope, &analysis);
  EXPECT_EQ(analysis.histogram[0], 3u);
  EXPECT_EQ(analysis.histogram[2559], 1u);
  EXPECT_EQ(analysis.histogram[5119], 1u);
  EXPECT_EQ(analysis.histogram[1279], 1u);
  uint64_t total = 0;
  for (uint32_t c : analysis.histogram) total += c;
  EXPECT_EQ(total, 6u);
  EXPECT_EQ(envelope.buffer[kEnvelopeLeadEntries - 1], 0);
  EXPECT_EQ(envelope.buffer[kEnvelopeLeadEntries + 6], 0);
}

// ---- silence level -----------------------------------------------------------------------

TEST(ChooseSilenceLevel, LowestValueReachingTheShare) {
  struct Case {
    const char* id;
    uint32_t length;  // N; the share is 4.2 % of N + 200
    std::vector<std::pair<uint32_t, uint32_t>> counts;  // value, count
    uint16_t expected;
  };
  const Case cases[] = {
      {"zerosReachShare", 800, {{0, 42}, {3000, 758}}, 0},  // 4.2 % of 1000 = 42
      {"oneShort", 800, {{0, 41}, {9, 1}, {3000, 758}}, 9},
      {"fractionalLimit", 1000, {{5, 50}, {6, 1}}, 6},  // limit 50.4
      {"at511", 800, {{511, 42}}, 511},
      {"cap", 800, {{511, 41}, {512, 500}}, 512},
      {"nothingQuiet", 800, {{4000, 800}}, 512},
      {"emptySource", 0, {}, 512},  // N = 0: the limit 8.4 is never reached
      {"emptySourceZeros", 0, {{0, 9}}, 0},
  };
  for (const Case& c : cases) {
    AnalysisState analysis;
    for (auto [value, count] : c.counts) analysis.histogram[value] = count;
    ChooseSilenceLevel(c.length, &analysis);
    EXPECT_EQ(analysis.silenceLevel, c.expected) << c.id;
  }
}

TEST(ChooseSilenceLevel, ManyZerosGiveLevelZeroAndNoSceneChange) {
  // 10 % of the envelope is perfect silence, so the level is 0 and nothing is silent.
  std::vector<Silence> silences;
  for (uint32_t s = 10000; s < 100000; s += 10000) silences.push_back({s, 1200, 0});
  VolumeEnvelope envelope = MakeEnvelope(LoudWithSilences(110000, 1000, silences), 4000);
  AnalysisState analysis;
  NormalizeEnvelope(&envelope, &analysis);
  ChooseSilenceLevel(envelope.length, &analysis);
  EXPECT_EQ(analysis.silenceLevel, 0);
  CutList cuts;
  EXPECT_EQ(ScanSceneChanges(envelope, analysis.silenceLevel, &cuts), 0u);
  EXPECT_EQ(cuts.position[1], 0u);
}

// ---- the plain silence tests and a reference scan ----------------------------------------

// The scan transcribed point by point from its definition, with the plain window tests.
std::vector<uint32_t> ReferenceScan(const VolumeEnvelope& env, uint16_t level) {
  auto e = [&](int64_t k) { return EnvelopeEntry(env, k); };
  const int64_t n = env.length;
  auto holds = [&](int64_t i, uint16_t* extension) {
    bool ok = true;
    if (i + 24000 > n) {
      ok = e(i - 40) < level && e(i - 80) < 2560 && e(i - 60) < 1280;
      for (int64_t k = i - 30; k <= i + 30; k += 10) ok = ok && e(k) < level;
      ok = ok && IsQuietStretch(env, i - 40, 80, level) && !IsQuietNeighbourhood(env, i);
      *extension = e(i + 60);
    } else {
      ok = e(i - 80) < level && e(i - 120) < 2560 && e(i - 110) < 1920 && e(i - 100) < 1280 &&
           e(i - 90) < 640;
      for (int64_t k = i - 60; k <= i + 60; k += 10) ok = ok && e(k) < level;
      ok = ok && IsQuietStretch(env, i - 60, 140, level) && !IsQuietNeighbourhood(env, i);
      *extension = e(i + 100);
    }
    return ok;
  };
  std::vector<uint32_t> marks;
  int64_t i = 0;
  while (i <= n - 101) {
    uint16_t extension = 0;
    for (;;) {
      if (!holds(i, &extension)) {
        i += 1;
        break;
      }
      if (extension < level) {
        i += 20;
        continue;
      }
      marks.push_back(static_cast<uint32_t>(i));
      i += 201;
      break;
    }
  }
  return marks;
}

std::vector<uint32_t> StoredMarks(const CutList& cuts) {
  std::vector<uint32_t> marks;
  for (int s = 1; s <= LastMarkSlot(cuts) && cuts.position[s] != 0; ++s) {
    marks.push_back(cuts.position[s]);
  }
  return marks;
}

TEST(QuietTests, PlainDefinitions) {
  std::vector<uint16_t> values(2000, 0);
  for (uint32_t k = 0; k < 2000; ++k) values[k] = static_cast<uint16_t>(k % 801);
  VolumeEnvelope env = MakeEnvelope(values);
  uint32_t sum = 0;
  for (uint32_t k = 1000; k < 1080; ++k) sum += values[k];
  EXPECT_TRUE(IsQuietStretch(env, 1000, 80, static_cast<uint16_t>((sum + 79) / 80)));
  EXPECT_FALSE(IsQuietStretch(env, 1000, 80, static_cast<uint16_t>(sum / 80 - 1)));
  // Entries outside the source read as 0.
  EXPECT_TRUE(IsQuietStretch(env, -200, 200, 0));
  EXPECT_TRUE(IsQuietStretch(env, 2000, 140, 0));

  std::vector<uint16_t> flat(3000, 400);  // average exactly 400: still quiet
  VolumeEnvelope quiet = MakeEnvelope(flat);
  EXPECT_TRUE(IsQuietNeighbourhood(quiet, 1000));
  EXPECT_FALSE(IsQuietNeighbourhood(quiet, 299));  // too near the start
  flat[600] = 401;                                  // before 1000: sum 200001
  EXPECT_FALSE(IsQuietNeighbourhood(MakeEnvelope(flat), 1000));
  flat[600] = 400;
  flat[1300] = 401;  // after 1000: sum 120001
  EXPECT_FALSE(IsQuietNeighbourhood(MakeEnvelope(flat), 1000));
  flat[1300] = 400;
  flat[499] = 5000;  // the point itself and the entries next to both windows do not count
  flat[1000] = 5000;
  flat[1301] = 5000;
  EXPECT_TRUE(IsQuietNeighbourhood(MakeEnvelope(flat), 1000));
}

// Random envelopes rich in silences of every shape: the incremental scan gives exactly the
// marks of the transcribed definition.
TEST(ScanSceneChanges, MatchesReferenceOnRandomEnvelopes) {
  size_t totalMarks = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const uint32_t length = 20000 + rng() % 40000;
    std::vector<uint16_t> values;
    while (values.size() < length) {
      const uint32_t run = 1 + rng() % 320;
      const uint32_t kind = rng() % 6;
      for (uint32_t k = 0; k < run && values.size() < length; ++k) {
        uint16_t v = 0;
        switch (kind) {
          case 0: v = 0; break;
          case 1: v = static_cast<uint16_t>(rng() % 60); break;            // near silence
          case 2: v = static_cast<uint16_t>(300 + rng() % 300); break;     // soft
          case 3: v = static_cast<uint16_t>(1000 + rng() % 1500); break;   // loud
          case 4: v = static_cast<uint16_t>(rng() % 5120); break;          // noise
          default: v = static_cast<uint16_t>(k * 17 % 2600); break;        // ramps
        }
        values.push_back(v);
      }
    }
    VolumeEnvelope env = MakeEnvelope(values, 5119);
    for (uint16_t level : {uint16_t{0}, uint16_t{1}, uint16_t{30}, uint16_t{64}, uint16_t{512}}) {
      CutList cuts;
      const std::vector<uint32_t> expected = ReferenceScan(env, level);
      const uint32_t found = ScanSceneChanges(env, level, &cuts);
      ASSERT_EQ(found, expected.size()) << "seed " << seed << " level " << level;
      // Slots 1..found hold every mark (a scene change at 0 included), none left out.
      ASSERT_GE(LastMarkSlot(cuts), static_cast<int>(found));
      const std::vector<uint32_t> stored(cuts.position.begin() + 1,
                                         cuts.position.begin() + 1 + found);
      ASSERT_EQ(stored, expected) << "seed " << seed << " level " << level;
      totalMarks += found;
    }
  }
  EXPECT_GT(totalMarks, 200u);  // the envelopes really exercise the pattern
}

// ---- scene-change shapes -----------------------------------------------------------------

TEST(ScanSceneChanges, ShapesOfSilence) {
  struct Case {
    const char* id;
    uint32_t length;
    uint16_t loud;
    std::vector<Silence> silences;
    uint16_t level;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      // Pattern B: the silence must have begun 90 steps before the point, last past i + 60
      // and end before the extension at i + 100.
      {"patternB", 60000, 1000, {{10000, 180, 0}}, 100, {10090}},
      {"tooShortForB", 60000, 1000, {{10000, 150, 0}}, 100, {}},
      {"longSilenceSteps20", 60000, 1000, {{10000, 300, 0}}, 100, {10210}},
      {"tooLoudBefore", 60000, 3000, {{10000, 180, 0}}, 100, {}},
      {"quietSurroundings", 60000, 300, {{10000, 180, 0}}, 100, {}},
      {"silenceAtLevelIsLoud", 60000, 1000, {{10000, 180, 100}}, 100, {}},
      {"silenceBelowLevel", 60000, 1000, {{10000, 180, 99}}, 100, {10090}},
      {"levelZero", 60000, 1000, {{10000, 180, 0}}, 0, {}},
      // Near the start the neighbourhood never counts as quiet.
      {"quietButNearStart", 60000, 300, {{0, 180, 0}}, 100, {80}},
      // Pattern A in the last 24000 steps: a shorter silence, point 40 steps in.
      {"patternA", 30000, 1000, {{20000, 90, 0}}, 100, {20040}},
      {"patternAOnlyPastBoundary", 60000, 1000, {{35960, 90, 0}}, 100, {36001}},
      // A point 20 steps on that fails the pattern (a loud entry at 10160) sends the scan on
      // from the point after the first one, 10111, which strides to 10311.
      {"strideFailsThenScanGoesOn", 60000, 1000, {{10000, 400, 0}, {10160, 1, 1000}}, 100,
       {10311}},
      {"patternAStridesToLoud", 30000, 1000, {{20000, 200, 0}}, 100, {20140}},
      // The strides run past the last scanned point N - 101 = 29899 and still place the mark.
      {"strideRunsPastScanBound", 30000, 1000, {{29700, 280, 0}}, 100, {29920}},
      {"twoSilences", 60000, 1000, {{10000, 180, 0}, {15000, 180, 0}}, 100, {10090, 15090}},
      {"tooShortSource", 100, 1000, {{0, 100, 0}}, 100, {}},
  };
  for (const Case& c : cases) {
    VolumeEnvelope env = MakeEnvelope(LoudWithSilences(c.length, c.loud, c.silences), 5119);
    CutList cuts;
    const uint32_t found = ScanSceneChanges(env, c.level, &cuts);
    EXPECT_EQ(StoredMarks(cuts), c.expected) << c.id;
    EXPECT_EQ(found, c.expected.size()) << c.id;
    EXPECT_EQ(ReferenceScan(env, c.level), c.expected) << c.id;
    for (int s = 0; s < EndSlot(cuts); ++s) ASSERT_EQ(cuts.cutFlag[s], 0) << c.id;
  }
}

// Silences of one shape every 2000 steps from 5000, all in the pattern-B part.
VolumeEnvelope EvenlySilenced(uint32_t count, uint16_t value) {
  std::vector<Silence> silences;
  for (uint32_t k = 0; k < count; ++k) silences.push_back({5000 + 2000 * k, 180, value});
  const uint32_t length = 5000 + 2000 * count + 30000;
  return MakeEnvelope(LoudWithSilences(length, 1000, silences), 5119);
}

TEST(DetectSceneChanges, LevelAdjustsAcrossScans) {
  struct Case {
    const char* id;
    uint16_t silenceValue;
    uint32_t silences;
    uint32_t durationSeconds;  // D: the band is 0.012 D to 0.02 D marks + 1
    uint16_t startLevel;
    uint16_t expectedLevel;
    uint32_t expectedMarks;
  };
  const Case cases[] = {
      {"inBand", 0, 3, 300, 10, 10, 3},
      {"raiseOnce", 5, 3, 300, 4, 6, 3},
      {"raiseTwice", 7, 3, 300, 4, 8, 3},
      {"thirdScanKept", 9, 3, 300, 4, 8, 0},
      {"atUpperBound", 0, 3, 200, 10, 10, 3},     // 4 = 0.02 D: not too many
      {"atLowerBound", 0, 2, 250, 10, 10, 2},     // 3 = 0.012 D: not too few
      {"justBelowLowerBound", 0, 2, 251, 10, 14, 2},
      {"lowerTwice", 0, 20, 300, 10, 6, 20},
      {"lowerThenRaise", 5, 20, 300, 6, 6, 20},  // 6: 20 found, 4: none, 6: 20 again
      {"levelOneStopsAtZero", 0, 20, 10, 1, 0, 0},
      {"levelZeroStays", 0, 20, 10, 0, 0, 0},
      {"noDuration", 0, 3, 0, 2, 0, 0},  // D = 0: every count is too many
  };
  for (const Case& c : cases) {
    VolumeEnvelope env = EvenlySilenced(c.silences, c.silenceValue);
    AnalysisState analysis;
    analysis.silenceLevel = c.startLevel;
    CutList cuts;
    DetectSceneChanges(env, c.durationSeconds, &analysis, &cuts, nullptr);
    EXPECT_EQ(analysis.silenceLevel, c.expectedLevel) << c.id;
    EXPECT_EQ(analysis.sceneChangesFound, c.expectedMarks) << c.id;
    EXPECT_EQ(StoredMarks(cuts).size(), c.expectedMarks) << c.id;
  }
}

TEST(DetectSceneChanges, EveryMarkIsStored) {
  VolumeEnvelope env = EvenlySilenced(300, 0);
  AnalysisState analysis;
  analysis.silenceLevel = 10;
  CutList cuts;
  cuts.position.back() = 1;
  DetectSceneChanges(env, 20000, &analysis, &cuts, nullptr);  // 301 lies in the band
  EXPECT_EQ(analysis.sceneChangesFound, 300u);
  EXPECT_EQ(analysis.silenceLevel, 10);
  ASSERT_EQ(LastMarkSlot(cuts), 300);
  for (uint32_t s = 1; s <= 300; ++s) ASSERT_EQ(cuts.position[s], 5090 + 2000 * (s - 1)) << s;
  EXPECT_EQ(cuts.position.back(), 1u);  // the end slot follows the last mark, untouched
}

TEST(DetectSceneChanges, DrawsItsProgressLine) {
  HeadlessUi ui;
  VolumeEnvelope env = EvenlySilenced(3, 0);
  AnalysisState analysis;
  analysis.silenceLevel = 10;
  CutList cuts;
  DetectSceneChanges(env, 300, &analysis, &cuts, &ui);
  ASSERT_EQ(ui.surface.texts.size(), 1u);
  EXPECT_EQ(ui.surface.texts[0].x, 336);
  EXPECT_EQ(ui.surface.texts[0].y, 280);
  EXPECT_EQ(ui.surface.texts[0].bytes, std::string(kTextScene.japaneseSjis));
  EXPECT_EQ(ui.surface.texts[0].bytes.size(), 22u);
  EXPECT_EQ(ui.updates, 1);
}

// ---- the whole pipeline ------------------------------------------------------------------

constexpr uint32_t kLightGrey = Rgb(192, 192, 192);

// 16-bit mono at 8000 Hz: 80 bytes per step.
WaveFormat Mono16At8000() {
  WaveFormat format;
  format.channels = 1;
  format.bitsPerSample = 16;
  format.sampleRate = 8000;
  return format;
}

// Ten minutes of programme at raw 1000 (peak 4000 once, far from the silences) with scene
// changes at the given marks: each silence starts 90 steps before its mark.
VolumeEnvelope Broadcast(uint32_t length, const std::vector<uint32_t>& marks) {
  std::vector<Silence> silences;
  for (uint32_t m : marks) silences.push_back({m - 90, 180, 0});
  std::vector<uint16_t> values = LoudWithSilences(length, 1000, silences);
  values[100] = 4000;
  return MakeEnvelope(values);
}

struct Drawn {
  int y;
  const char* text;
};

void ExpectTexts(const HeadlessUi& ui, const std::vector<Drawn>& expected, const char* id) {
  ASSERT_EQ(ui.surface.texts.size(), expected.size()) << id;
  for (size_t k = 0; k < expected.size(); ++k) {
    const TextRecord& t = ui.surface.texts[k];
    EXPECT_EQ(t.x, 336) << id << " line " << k;
    EXPECT_EQ(t.y, expected[k].y) << id << " line " << k;
    EXPECT_EQ(t.bytes, std::string(expected[k].text)) << id << " line " << k;
    EXPECT_EQ(t.textColor, 0u) << id << " line " << k;
    EXPECT_EQ(t.bkColor, kLightGrey) << id << " line " << k;
  }
  EXPECT_EQ(ui.updates, static_cast<int>(expected.size())) << id;
}

class RunAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextColor(&ui.surface, 0);
    SetBkColor(&ui.surface, kLightGrey);
    ResetAnalysis(&analysis);
    ResetCutList(&cuts, &history);
  }
  HeadlessUi ui;
  AnalysisState analysis;
  CutList cuts;
  EditHistory history;
};

const std::vector<uint32_t> kBroadcastMarks = {30000, 33000, 39000, 42000,
                                               80000, 83000, 86000, 89000};
constexpr uint32_t kBroadcastSteps = 120000;  // 600 s
constexpr uint32_t kBroadcastBytes = kBroadcastSteps * 80;

TEST_F(RunAnalysisTest, ManualModeMakesNoMarks) {
  VolumeEnvelope env = Broadcast(kBroadcastSteps, kBroadcastMarks);
  RunAnalysis(&env, Mono16At8000(), kBroadcastBytes, kModeManual, &analysis, &cuts, &ui);
  ExpectTexts(ui, {{240, kTextNormalize.japaneseSjis}, {260, kTextSilence.japaneseSjis}, {320, kTextDone.japaneseSjis}}, "manual");
  for (int s = 0; s < EndSlot(cuts); ++s) {
    ASSERT_EQ(cuts.position[s], 0u) << s;
    ASSERT_EQ(cuts.cutFlag[s], 0) << s;
  }
  EXPECT_EQ(cuts.position.back(), kBroadcastSteps);
  EXPECT_EQ(env.entries()[100], 5119);  // normalised all the same
  EXPECT_EQ(env.entries()[0], 1279);
  EXPECT_EQ(analysis.silenceLevel, 512);
}

TEST_F(RunAnalysisTest, TvModeFindsTheSpots) {
  VolumeEnvelope env = Broadcast(kBroadcastSteps, kBroadcastMarks);
  RunAnalysis(&env, Mono16At8000(), kBroadcastBytes, kModeTvRadio, &analysis, &cuts, &ui);
  ExpectTexts(ui,
              {{240, kTextNormalize.japaneseSjis},
               {260, kTextSilence.japaneseSjis},
               {280, kTextScene.japaneseSjis},
               {300, kTextCommercials.japaneseSjis},
               {320, kTextDone.japaneseSjis}},
              "tv");
  EXPECT_EQ(StoredMarks(cuts), kBroadcastMarks);
  EXPECT_EQ(cuts.position[9], 0u);
  EXPECT_EQ(cuts.position.back(), kBroadcastSteps);
  const uint8_t expectedFlags[] = {1, 1, 1, 1, 0, 1, 1, 0, 1};
  for (int s = 0; s <= 8; ++s) EXPECT_EQ(cuts.cutFlag[s], expectedFlags[s]) << s;
  EXPECT_EQ(analysis.sceneChangesFound, 8u);
  EXPECT_EQ(analysis.silenceLevel, 512);
  for (const EditRecord& r : history.records) EXPECT_EQ(r.kind, kEditNone);
}

TEST_F(RunAnalysisTest, ClearsTheEntriesAfterTheEnd) {
  VolumeEnvelope env = MakeEnvelope(std::vector<uint16_t>(1000, 300));
  for (uint32_t k = 1000; k < 1000 + 200; ++k) env.entries()[k] = 777;
  RunAnalysis(&env, Mono16At8000(), 80000, kModeTvRadio, &analysis, &cuts, nullptr);
  for (uint32_t k = 1000; k < 1000 + 200; ++k) ASSERT_EQ(env.entries()[k], 0) << k;
  EXPECT_EQ(cuts.position.back(), 1000u);
}

TEST_F(RunAnalysisTest, EmptyAndTinySourcesNeverFail) {
  struct Case {
    const char* id;
    uint32_t steps;
    bool withBuffer;
  };
  const Case cases[] = {{"noBuffer", 0, false}, {"zeroSteps", 0, true}, {"oneStep", 1, true},
                        {"belowScan", 100, true}};
  for (const Case& c : cases) {
    for (int32_t mode : {kModeManual, kModeTvRadio, kModeStreaming}) {
      VolumeEnvelope env;
      if (c.withBuffer) env = MakeEnvelope(std::vector<uint16_t>(c.steps, 20));
      AnalysisState a;
      CutList plan;
      EditHistory h;
      ResetCutList(&plan, &h);
      RunAnalysis(&env, Mono16At8000(), c.steps * 80, mode, &a, &plan, nullptr);
      EXPECT_EQ(plan.position.back(), c.steps) << c.id << " mode " << mode;
      EXPECT_EQ(plan.position[1], 0u) << c.id << " mode " << mode;
      // No marks: in the detecting modes the one segment is cut.
      EXPECT_EQ(plan.cutFlag[0], mode == kModeManual ? 0 : 1) << c.id << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace spl
