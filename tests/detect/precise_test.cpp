// The precise detector's steps on hand-built levels, fingerprints and evidence: silent runs
// and the adaptive level, a repeated block found at its lag and refined to its frame, the
// labelling of spot chains against programme between deep pauses and at the recording's
// start, and the plan laid over the mark table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "detect/analysis.h"
#include "detect/detector.h"
#include "detect/precise.h"
#include "tests/detect/envelope_fixture.h"
#include "detect/precise_features.h"
#include "detect/precise_internal.h"

namespace spl {
namespace {

// ---- silences ------------------------------------------------------------------------------

struct RunCase {
  const char* id;
  std::vector<std::pair<uint32_t, uint32_t>> quiet;  // [start, end) steps set to -80 dB
  std::vector<std::pair<uint32_t, uint32_t>> want;   // runs found
};

TEST(PreciseSilence, RunsAreMergedAcrossShortGapsAndShortOnesDropped) {
  const RunCase cases[] = {
      {"one", {{100, 160}}, {{100, 160}}},
      {"gap of 3 merged", {{100, 130}, {133, 160}}, {{100, 160}}},
      {"gap of 4 apart", {{100, 130}, {134, 160}}, {{100, 130}, {134, 160}}},
      {"23 steps dropped", {{100, 123}}, {}},
      {"24 steps kept", {{100, 124}}, {{100, 124}}},
      {"two short ones merged into one long enough", {{100, 114}, {116, 130}}, {{100, 130}}},
      {"at the start and the end", {{0, 30}, {470, 500}}, {{0, 30}, {470, 500}}},
  };
  PreciseParams p = DefaultPreciseParams();
  for (const RunCase& c : cases) {
    std::vector<float> levels(500, -20.0f);
    for (auto [a, b] : c.quiet) {
      for (uint32_t k = a; k < b; ++k) levels[k] = -80.0f;
    }
    std::vector<SilenceRun> runs = FindSilenceRuns(levels, -60.0, p);
    ASSERT_EQ(runs.size(), c.want.size()) << c.id;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].start, c.want[i].first) << c.id;
      EXPECT_EQ(runs[i].end, c.want[i].second) << c.id;
    }
  }
}

TEST(PreciseSilence, LevelRisesFromTheFloorByAShareOfTheSpreadWithinItsBounds) {
  struct Case {
    const char* id;
    float floorDb, bodyDb;
    double want;
  };
  // 1 % of the steps at the floor, the rest at the body level: F is the floor, A the body.
  const Case cases[] = {
      {"share", -60.0f, -20.0f, -60.0 + 12.0},       // 0.3 x 40
      {"at least 6 dB", -30.0f, -20.0f, -30.0 + 6.0},  // 0.3 x 10 = 3
      {"at most 20 dB", -120.0f, -20.0f, -120.0 + 20.0},
  };
  for (const Case& c : cases) {
    std::vector<float> levels(10000, c.bodyDb);
    for (int k = 0; k < 100; ++k) levels[k * 100] = c.floorDb;
    EXPECT_NEAR(AdaptiveSilenceLevel(levels, DefaultPreciseParams()), c.want, 1e-6) << c.id;
  }
  std::vector<float> power = {0.0f, 1.0f, 0.01f};
  std::vector<float> db = StepLevelsDb(power);
  EXPECT_FLOAT_EQ(db[0], static_cast<float>(kSilenceFloorDb));
  EXPECT_FLOAT_EQ(db[1], 0.0f);
  EXPECT_NEAR(db[2], -20.0f, 1e-4);
}

TEST(PreciseSilence, ABoundaryLiesAtItsRunsMiddleAndKnowsItsExtent) {
  struct Case {
    const char* id;
    uint32_t start, end;  // the run, steps
    uint32_t before, after;
  };
  const Case cases[] = {
      {"even", 1000, 1040, 20, 20},
      {"odd: the middle rounds down", 1000, 1041, 20, 21},
      {"long", 1000, 1400, 200, 200},
  };
  std::vector<float> levels(4000, -20.0f);
  FrameFeatures frames;
  for (const Case& c : cases) {
    std::vector<float> v = levels;
    for (uint32_t k = c.start; k < c.end; ++k) v[k] = -80.0f;
    LevelSpread spread{-80.0, -20.0};
    std::vector<Boundary> b = ScoreSilenceRuns({{c.start, c.end}}, v, -60.0, spread, frames, DefaultPreciseParams());
    ASSERT_EQ(b.size(), 1u) << c.id;
    EXPECT_EQ(b[0].position, (c.start + c.end) / 2) << c.id;
    EXPECT_EQ(b[0].reachBefore, c.before) << c.id;
    EXPECT_EQ(b[0].reachAfter, c.after) << c.id;
  }
}

TEST(PreciseSilence, FewSilencesMakeEachALikelierEdgeAndManyLeaveItsScore) {
  struct Case {
    const char* id;
    size_t silences;
    double minutes;
    double atLeast, atMost;  // the move of the log-odds
  };
  const Case cases[] = {
      {"as many as the reference", 80, 10.0, 0.0, 1e-9},
      {"more than the reference: never lowered", 400, 10.0, 0.0, 1e-9},
      {"one a minute", 10, 10.0, 1.5, 2.0},
      {"none at all: bounded", 0, 10.0, 1.5, 2.0},
      {"one a minute over 2 minutes: a short recording says less", 2, 2.0, 0.2, 0.5},
      {"no length", 5, 0.0, 0.0, 1e-9},
  };
  PreciseParams p = DefaultPreciseParams();
  for (const Case& c : cases) {
    double move = SilencePriorLogOdds(c.silences, c.minutes, p);
    EXPECT_GE(move, c.atLeast) << c.id;
    EXPECT_LE(move, c.atMost) << c.id;
  }
  // The fewer the silences, the likelier each is an edge.
  double last = -1.0;
  for (size_t n : {80u, 40u, 20u, 10u}) {
    double move = SilencePriorLogOdds(n, 10.0, p);
    EXPECT_GT(move, last) << n;
    last = move;
  }
  Boundary b;
  b.seconds = 0.3;
  b.depthDb = 40.0;
  b.timbreDb = 2.0;
  // A weak boundary of a recording with a silence a minute is several times likelier an edge.
  EXPECT_GT(SilenceBoundaryScore(b, p, SilencePriorLogOdds(10, 10.0, p)), 4.0 * SilenceBoundaryScore(b, p));
  p.priorWeight = 0.0;
  EXPECT_EQ(SilencePriorLogOdds(10, 10.0, p), 0.0);
}

// ---- repetition ----------------------------------------------------------------------------

// Frames at 43 a second with random prints at a constant loud level.
FrameFeatures RandomFrames(uint32_t count, uint32_t seed) {
  FrameFeatures f;
  f.framesPerSecond = 43.0;
  f.count = count;
  f.bandDb.assign(uint64_t{count} * kBandCount, -30.0f);
  f.levelDb.assign(count, -20.0f);
  f.flatness.assign(count, 0.2f);
  f.flux.assign(count, 1.0f);
  f.print.resize(count);
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < count; ++i) f.print[i] = static_cast<uint16_t>(rng());
  return f;
}

TEST(PreciseRepeat, ACopiedBlockIsFoundAtItsLagWithBothEndsOnTheFrame) {
  struct Case {
    const char* id;
    uint32_t first, lag, length;
    int flippedBits;  // bits changed in every other copied frame (a noisier copy)
    uint32_t slack;   // frames an end may miss by: none for an exact copy
  };
  const Case cases[] = {
      {"exact 10 s copy", 500, 4000, 430, 0, 0},
      {"exact 3 s copy", 3000, 3100, 130, 0, 0},
      {"copy with 2 of 16 bits wrong in every other frame", 1200, 2600, 650, 2, 3},
      {"3 s copy with 1 bit wrong in every other frame", 3000, 3100, 130, 1, 3},
  };
  for (const Case& c : cases) {
    FrameFeatures f = RandomFrames(9000, 11);
    std::mt19937 rng(5);
    for (uint32_t i = 0; i < c.length; ++i) {
      uint16_t v = f.print[c.first + i];
      for (int b = 0; b < c.flippedBits && i % 2 == 1; ++b) v = static_cast<uint16_t>(v ^ (1u << (rng() % 16)));
      f.print[c.first + c.lag + i] = v;
    }
    std::vector<RepeatMatch> found = FindRepeats(f, DefaultPreciseParams());
    ASSERT_EQ(found.size(), 1u) << c.id;
    EXPECT_NEAR(found[0].first, c.first, c.slack) << c.id;
    EXPECT_EQ(found[0].second - found[0].first, c.lag) << c.id;
    EXPECT_NEAR(found[0].first + found[0].length, c.first + c.length, c.slack) << c.id;
  }
}

// Half an hour of frames, so the votes are cast and numbered in several parts on threads:
// copies whose votes fall in different parts, and at lags on both sides of the parts' lag
// ranges, are each found at their own lag with both ends within a few frames.
TEST(PreciseRepeat, CopiesAcrossTheVotesPartsAreEachFoundExactly) {
  struct Copy {
    const char* id;
    uint32_t first, lag, length;
  };
  const Copy copies[] = {
      {"first part to the last, long lag", 100, 70000, 430},
      {"middle parts, short lag", 30000, 9000, 300},
      {"later parts, middle lag", 45000, 15000, 200},
      {"last part, least lag and a little", 74000, 2700, 150},
  };
  FrameFeatures f = RandomFrames(80000, 21);
  for (const Copy& c : copies) {
    for (uint32_t i = 0; i < c.length; ++i) f.print[c.first + c.lag + i] = f.print[c.first + i];
  }
  std::vector<RepeatMatch> found = FindRepeats(f, DefaultPreciseParams());
  EXPECT_EQ(found.size(), std::size(copies));
  for (const Copy& c : copies) {
    auto m = std::find_if(found.begin(), found.end(),
                          [&](const RepeatMatch& r) { return r.second - r.first == c.lag; });
    ASSERT_NE(m, found.end()) << c.id;
    EXPECT_NEAR(m->first, c.first, 3) << c.id;
    EXPECT_NEAR(m->first + m->length, c.first + c.length, 3) << c.id;
  }
}

TEST(PreciseRepeat, NothingRepeatsInRandomFramesOrUnderTheLeastLag) {
  FrameFeatures f = RandomFrames(9000, 3);
  EXPECT_TRUE(FindRepeats(f, DefaultPreciseParams()).empty());
  // A copy 50 s later is not a repeat across breaks.
  for (uint32_t i = 0; i < 400; ++i) f.print[2000 + 50 * 43 + i] = f.print[2000 + i];
  EXPECT_TRUE(FindRepeats(f, DefaultPreciseParams()).empty());
  EXPECT_DOUBLE_EQ(BitErrorRate(f.print, 2000, 2000 + 50 * 43, 400), 0.0);
}

TEST(PreciseFeatures, PrintBitsAreTheSignsOfTheBandDifferencesChange) {
  float before[kBandCount], now[kBandCount];
  for (int b = 0; b < kBandCount; ++b) before[b] = now[b] = 1.0f;
  EXPECT_EQ(FramePrint(before, now), 0);
  now[0] = 2.0f;  // band 0 rises against band 1: bit 0
  EXPECT_EQ(FramePrint(before, now), 1);
  now[5] = 3.0f;  // band 5 rises: bit 5 set, and bit 4 (band 4 minus band 5 falls) stays clear
  EXPECT_EQ(FramePrint(before, now), (1 << 0) | (1 << 5));
  now[16] = 5.0f;  // the last band only lowers bit 15's difference
  EXPECT_EQ(FramePrint(before, now), (1 << 0) | (1 << 5));
}

// ---- labelling -----------------------------------------------------------------------------

// The labels at the middle of each stretch [a, b) seconds.
std::vector<bool> CutAtMiddles(const std::vector<SegmentNote>& plan,
                               const std::vector<std::pair<double, double>>& stretches) {
  std::vector<bool> cut;
  for (auto [a, b] : stretches) {
    uint32_t m = S((a + b) / 2);
    bool c = false;
    for (const SegmentNote& n : plan) {
      if (m >= n.start && m < n.end) c = n.cut;
    }
    cut.push_back(c);
  }
  return cut;
}

constexpr double kClear = 0.9;    // a long deep silence, as spots' own silent margins make
constexpr double kDeep = 0.6;     // a clear pause between items
constexpr double kPause = 0.03;   // an ordinary pause in talk

TEST(PreciseLabels, SpotChainIsCutAndAProgrammeStretchOffSpotLengthIsKept) {
  // Programme 0-100, spots of 15, 30 and 15 s, programme with a 31.5 s stretch between two
  // deep pauses and ordinary pauses around, to the end at 400 s.
  PreciseEvidence e = Evidence(400, {{37, kPause}, {71, kPause}, {100, kDeep}, {115, kDeep},
                                     {145, kDeep}, {160, kDeep}, {200, kDeep}, {231.5, kDeep},
                                     {260, kPause}, {333, kPause}});
  std::vector<SegmentNote> plan;
  LabelStretches(e, kModeTvRadio, DefaultPreciseParams(), &plan);
  EXPECT_EQ(CutAtMiddles(plan, {{0, 100}, {100, 115}, {115, 145}, {145, 160}, {160, 200},
                                {200, 231.5}, {231.5, 400}}),
            (std::vector<bool>{false, true, true, true, false, false, false}));
  // Cut stretches end on the boundaries.
  for (const SegmentNote& n : plan) {
    if (n.cut) {
      EXPECT_TRUE(n.start == S(100) || n.start == S(115) || n.start == S(145)) << n.start;
      EXPECT_NE(n.reason.find("spot length"), std::string::npos) << n.reason;
    }
  }
  // The plan covers the recording without gaps.
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.front().start, 0u);
  EXPECT_EQ(plan.back().end, e.length);
  for (size_t i = 1; i < plan.size(); ++i) EXPECT_EQ(plan[i].start, plan[i - 1].end);
}

TEST(PreciseLabels, NothingIsCutForBeingFirstOrLast) {
  struct Case {
    const char* id;
    double seconds;
    std::vector<std::pair<double, double>> boundaries;
    std::vector<std::pair<double, double>> stretches;
    std::vector<bool> want;
  };
  const Case cases[] = {
      {"opens with programme before a break",
       300, {{41.3, kDeep}, {56.3, kDeep}, {86.3, kDeep}, {101.3, kDeep}},
       {{0, 41.3}, {41.3, 101.3}, {101.3, 300}}, {false, true, false}},
      {"opening and ending without a break", 200, {{20, kDeep}, {50, kPause}, {170, kDeep}},
       {{0, 20}, {20, 170}, {170, 200}}, {false, false, false}},
      {"a spot-length opening without a silence before it stays",
       120, {{15, kPause}, {60, kPause}}, {{0, 15}, {15, 120}}, {false, false}},
      {"no boundaries at all", 90, {}, {{0, 90}}, {false}},
  };
  for (const Case& c : cases) {
    PreciseEvidence e = Evidence(c.seconds, c.boundaries);
    std::vector<SegmentNote> plan;
    LabelStretches(e, kModeTvRadio, DefaultPreciseParams(), &plan);
    EXPECT_EQ(CutAtMiddles(plan, c.stretches), c.want) << c.id;
  }
}

TEST(PreciseLabels, StreamingLengthsOnlyInStreamingAndRepetitionTipsAWeakChain) {
  // A 30 s spot and a 95 s one between deep pauses: the second is a streaming length only.
  PreciseEvidence e = Evidence(400, {{100, kDeep}, {130, kDeep}, {225, kDeep}});
  std::vector<SegmentNote> tv, streaming;
  LabelStretches(e, kModeTvRadio, DefaultPreciseParams(), &tv);
  LabelStretches(e, kModeStreaming, DefaultPreciseParams(), &streaming);
  EXPECT_EQ(CutAtMiddles(tv, {{100, 130}, {130, 225}}), (std::vector<bool>{true, false}));
  EXPECT_EQ(CutAtMiddles(streaming, {{100, 130}, {130, 225}}), (std::vector<bool>{true, true}));

  // Two 15 s stretches between ordinary pauses: kept, unless both are repeated elsewhere.
  PreciseEvidence weak = Evidence(300, {{100, kPause}, {115, kPause}, {130, kPause}});
  std::vector<SegmentNote> plan;
  LabelStretches(weak, kModeTvRadio, DefaultPreciseParams(), &plan);
  EXPECT_EQ(CutAtMiddles(plan, {{100, 130}}), std::vector<bool>{false});
  for (int s = 100; s < 130; ++s) weak.repeatedShare[s] = 1.0f;
  LabelStretches(weak, kModeTvRadio, DefaultPreciseParams(), &plan);
  EXPECT_EQ(CutAtMiddles(plan, {{100, 115}, {115, 130}}), (std::vector<bool>{true, true}));
}

TEST(PreciseLabels, ContentAloneCannotVetoAWellMatchedChain) {
  PreciseEvidence e = Evidence(400, {{100, kDeep}, {115, kDeep}, {145, kDeep}, {160, kDeep}});
  for (float& c : e.content) c = -1.0f;  // the chain looks like this recording's programme
  PreciseParams p = DefaultPreciseParams();
  p.contentWeight = 100.0;  // however strongly content is weighted
  std::vector<SegmentNote> plan;
  LabelStretches(e, kModeTvRadio, p, &plan);
  EXPECT_EQ(CutAtMiddles(plan, {{100, 115}, {115, 145}, {145, 160}}),
            (std::vector<bool>{true, true, true}));
}

TEST(PreciseLabels, AClearBreakEdgeCannotCarryAWeakPauseASpotLengthBeyondIt) {
  // A break of 15 + 30 + 15 s between digital silences, in programme that sounds like itself,
  // with ordinary pauses a spot length before it (60 s) and after it (30 s).
  constexpr double kDigital = 1.0;
  PreciseEvidence e = Evidence(400, {{40, kPause}, {52, kPause}, {100, kDigital}, {115, kDigital},
                                     {145, kDigital}, {160, kDigital}, {190, kPause}, {203, kPause}});
  for (size_t s = 0; s < e.content.size(); ++s) e.content[s] = s >= 100 && s < 160 ? 0.0f : -0.5f;
  std::vector<SegmentNote> plan;
  LabelStretches(e, kModeTvRadio, DefaultPreciseParams(), &plan);
  EXPECT_EQ(CutAtMiddles(plan, {{40, 100}, {100, 115}, {115, 145}, {145, 160}, {160, 190}}),
            (std::vector<bool>{false, true, true, true, false}));
}

TEST(PreciseLabels, ARarer20sSpotIsCutOnlyBesideOtherSpots) {
  // A lone 20 s stretch between clear silences, then one between a 15 and a 30 s spot.
  PreciseEvidence e = Evidence(500, {{100, kClear}, {120, kClear}, {300, kClear}, {315, kClear},
                                     {335, kClear}, {365, kClear}});
  std::vector<SegmentNote> plan;
  LabelStretches(e, kModeTvRadio, DefaultPreciseParams(), &plan);
  EXPECT_EQ(CutAtMiddles(plan, {{100, 120}, {300, 315}, {315, 335}, {335, 365}}),
            (std::vector<bool>{false, true, true, true}));
}

TEST(PreciseLabels, SpotLengthScorePeaksOnTheTableOfTheMode) {
  struct Case {
    const char* id;
    double seconds;
    int32_t mode;
    double atLeast, atMost, matched;
  };
  const Case cases[] = {
      {"15 s", 15.0, kModeTvRadio, 1.0, 1.0, 15},  {"30.1 s", 30.1, kModeTvRadio, 0.8, 1.0, 30},
      {"22 s", 22.0, kModeTvRadio, 0.0, 0.01, 0},   {"31.5 s", 31.5, kModeTvRadio, 0.0, 0.01, 0},
      {"45 s", 45.0, kModeTvRadio, 0.5, 0.9, 45},   {"96 s tv", 96.0, kModeTvRadio, 0.0, 0.01, 0},
      {"20 s, a rarer length", 20.0, kModeTvRadio, 0.4, 0.6, 20},
      {"96 s streaming, inside a wide window", 96.0, kModeStreaming, 0.5, 0.9, 96},
      {"120 s streaming", 120.0, kModeStreaming, 0.5, 1.0, 120},
  };
  for (const Case& c : cases) {
    double matched = 0;
    double score = SpotLengthScore(c.seconds, c.mode, DefaultPreciseParams(), &matched);
    EXPECT_GE(score, c.atLeast) << c.id;
    EXPECT_LE(score, c.atMost) << c.id;
    if (c.atLeast > 0) {
      EXPECT_DOUBLE_EQ(matched, c.matched) << c.id;
    }
  }
}

TEST(PreciseLabels, AnExactLengthIsMetAnywhereBetweenItsBoundsAWindowByItsMiddle) {
  struct Case {
    const char* id;
    double shortest, longest;
    int32_t mode;
    double sameAs;   // the score equals SpotLengthScore of this length (0: it is 1)
    double matched;
  };
  const Case cases[] = {
      {"15 s inside the bounds", 14.6, 15.9, kModeTvRadio, 0, 15},
      {"30 s at the upper bound", 29.2, 30.0, kModeTvRadio, 0, 30},
      {"bounds that miss 15 s count from the nearer", 15.5, 15.9, kModeTvRadio, 15.5, 15},
      {"a window of 93 to 100 s by the middle only", 99.6, 101.6, kModeStreaming, 100.6, 100},
  };
  PreciseParams p = DefaultPreciseParams();
  for (const Case& c : cases) {
    double matched = 0, plainMatched = 0;
    double score = SpotLengthScoreWithin(c.shortest, c.longest, c.mode, p, &matched);
    double want = c.sameAs > 0 ? SpotLengthScore(c.sameAs, c.mode, p, &plainMatched) : 1.0;
    EXPECT_NEAR(score, want, 1e-12) << c.id;
    EXPECT_DOUBLE_EQ(matched, c.matched) << c.id;
  }
}

TEST(PreciseLabels, AChainMeasuredFromInsideItsSilencesIsCut) {
  struct End {
    double at;             // the run's middle, s
    double before, after;  // the run's extent around it, s
  };
  struct Case {
    const char* id;
    std::vector<End> ends;
    std::vector<bool> fromMiddles;  // what is cut when measured from the middles alone
    double cutFrom, cutTo;          // the plan's cut, s
    std::string middleReason;       // the reason given for the 30 s spot
  };
  // Spots of 15, 30 and 15 s whose boundaries' middles lie off those lengths.
  const Case cases[] = {
      // Each spot's own silent head and tail make every run 0.5 s long and the middles lie
      // 15.5, 30.5 and 15.5 s apart.
      {"silent heads and tails", {{100, 0.25, 0.25}, {115.5, 0.25, 0.25}, {146, 0.25, 0.25}, {161.5, 0.25, 0.25}},
       {false, false, false}, 100, 161.5, "spot length 30 s within the silences at its ends"},
      // The break starts where a 2 s pause of the programme ends and ends where the next
      // begins; the spots meet at short gaps. The plan's edges lie 0.25 s inside the pauses.
      {"between long pauses", {{99, 1, 1}, {115, 0, 0}, {145, 0, 0}, {161, 1, 1}}, {false, true, false},
       99.75, 160.25, "spot length 30 s"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<double, double>> at;
    for (const End& e : c.ends) at.push_back({e.at, kClear});
    PreciseEvidence e = Evidence(400, at);
    for (size_t i = 0; i < c.ends.size(); ++i) {
      e.boundaries[i].reachBefore = S(c.ends[i].before);
      e.boundaries[i].reachAfter = S(c.ends[i].after);
    }
    std::vector<std::pair<double, double>> chain;
    for (size_t i = 0; i + 1 < c.ends.size(); ++i) chain.push_back({c.ends[i].at, c.ends[i + 1].at});
    std::vector<SegmentNote> plan;
    LabelStretches(e, kModeTvRadio, DefaultPreciseParams(), &plan);
    EXPECT_EQ(CutAtMiddles(plan, chain), (std::vector<bool>{true, true, true})) << c.id;
    uint32_t from = UINT32_MAX, to = 0;
    for (const SegmentNote& n : plan) {
      if (n.cut) {
        from = std::min(from, n.start);
        to = std::max(to, n.end);
      }
    }
    for (const SegmentNote& n : plan) {
      if (n.cut && n.start == S(c.ends[1].at)) {
        EXPECT_EQ(n.reason, c.middleReason) << c.id;
      }
      if (n.cut && n.start == from) {
        EXPECT_EQ(n.reason, "spot length 15 s within the silences at its ends") << c.id;
      }
    }
    EXPECT_EQ(from, S(c.cutFrom)) << c.id;
    EXPECT_EQ(to, S(c.cutTo)) << c.id;
    for (size_t i = 1; i < plan.size(); ++i) EXPECT_EQ(plan[i].start, plan[i - 1].end) << c.id;
    // Measured from the middles alone the stretches at the ends are off by too much.
    PreciseParams middles = DefaultPreciseParams();
    middles.reachShare = 0.0;
    LabelStretches(e, kModeTvRadio, middles, &plan);
    EXPECT_EQ(CutAtMiddles(plan, chain), c.fromMiddles) << c.id;
  }
  // A long pause's far end does not count: a 2 s pause from 98 to 100 s whose start lies
  // 15 s before the next boundary (its middle 14 s, its end 13 s) leaves the stretch unmatched.
  PreciseEvidence far = Evidence(400, {{99, kDeep}, {113, kDeep}, {143, kDeep}, {158, kDeep}});
  far.boundaries[0].reachBefore = far.boundaries[0].reachAfter = S(1);
  std::vector<SegmentNote> plan;
  LabelStretches(far, kModeTvRadio, DefaultPreciseParams(), &plan);
  EXPECT_EQ(CutAtMiddles(plan, {{99, 113}, {113, 143}, {143, 158}}), (std::vector<bool>{false, true, true}));
}

// ---- the plan over the mark table ---------------------------------------------------------

TEST(PlanToCutList, MarksAtStretchStartsAndKeptNeighboursJoined) {
  std::vector<SegmentNote> plan = {{0, 100, false, 1.0f, "a"},   {100, 200, false, 1.0f, "b"},
                                   {200, 300, true, 0.9f, "c"},  {300, 400, true, 0.8f, "d"},
                                   {400, 1000, false, 1.0f, "e"}};
  CutList cuts;
  PlanToCutList(&plan, 1000, &cuts);
  ASSERT_EQ(plan.size(), 4u);  // the two kept stretches at the start are one
  EXPECT_EQ(cuts.position[1], 200u);
  EXPECT_EQ(cuts.position[2], 300u);
  EXPECT_EQ(cuts.position[3], 400u);
  EXPECT_EQ(cuts.position[4], 0u);
  EXPECT_EQ(cuts.position.back(), 1000u);
  EXPECT_EQ(std::vector<int>(cuts.cutFlag.begin(), cuts.cutFlag.begin() + 5), (std::vector<int>{0, 1, 1, 0, 0}));
}

TEST(PlanToCutList, MoreStretchesThanAFreshTableHoldsGrowItAndKeepEveryOne) {
  std::vector<SegmentNote> plan;
  uint32_t at = 0;
  // 200 breaks of two spots each: 601 stretches, more than the table holds.
  for (int b = 0; b < 200; ++b) {
    plan.push_back({at, at + 1000, false, 1.0f, "kept"});
    plan.push_back({at + 1000, at + 4000, true, 1.0f, "spot"});
    plan.push_back({at + 4000, at + 7000 + static_cast<uint32_t>(b), true, 1.0f, "spot"});
    at += 7000 + b;
  }
  plan.push_back({at, at + 500, false, 1.0f, "kept"});
  const std::vector<SegmentNote> before = plan;
  CutList cuts;
  PlanToCutList(&plan, at + 500, &cuts);
  ASSERT_EQ(plan.size(), before.size());
  EXPECT_GE(LastMarkSlot(cuts), 600);
  for (size_t i = 1; i < plan.size(); ++i) {
    EXPECT_EQ(cuts.position[i], before[i].start) << i;
    EXPECT_EQ(cuts.cutFlag[i], before[i].cut ? 1 : 0) << i;
  }
  EXPECT_EQ(cuts.position.back(), at + 500);
}

}  // namespace
}  // namespace spl
