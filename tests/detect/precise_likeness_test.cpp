// The likeness to a recording's own repeated spots on hand-built second measures: where each
// second is placed between the spots' centre and the others', when nothing can be said, and
// how the bounded term weighs in the labelling.
#include <gtest/gtest.h>

#include <vector>

#include "detect/analysis.h"
#include "detect/detector.h"
#include "detect/precise.h"
#include "tests/detect/envelope_fixture.h"

namespace spl {
namespace {

constexpr size_t kSeconds = 200;

// Spots (seconds 0..spotSeconds-1, wholly repeated) louder, flatter and less varied than the
// others; a small alternation keeps the centres the medians of real spreads.
struct Recording {
  SecondMeasures measures;
  std::vector<float> spotShare;
};

Recording MakeRecording(size_t spotSeconds, float apart) {
  Recording r;
  r.spotShare.assign(kSeconds, 0.0f);
  for (auto& z : r.measures.z) z.assign(kSeconds, 0.0f);
  for (size_t s = 0; s < kSeconds; ++s) {
    bool spot = s < spotSeconds;
    float wobble = (s % 2 == 0) ? 0.1f : -0.1f;
    r.measures.z[kMeasureLevel][s] = (spot ? apart : 0.0f) + wobble;
    r.measures.z[kMeasureFlatness][s] = (spot ? apart : 0.0f) - wobble;
    r.measures.z[kMeasureVariation][s] = (spot ? -apart : 0.0f) + wobble;
    if (spot) r.spotShare[s] = 1.0f;
  }
  return r;
}

TEST(SpotLikeness, SecondsArePlacedBetweenTheSpotsCentreAndTheOthers) {
  struct Case {
    const char* id;
    float level, flatness, variation, flux;  // the probe second's measures (z)
    double low, high;                  // its likeness
  };
  // Centres: spots (1, 1, -1) less the wobble's median, others (0, 0, 0).
  const Case cases[] = {
      {"like the spots", 1.0f, 1.0f, -1.0f, 0.0f, 0.4, 0.6},
      {"like the others", 0.0f, 0.0f, 0.0f, 0.0f, -0.6, -0.4},
      {"half way", 0.5f, 0.5f, -0.5f, 0.0f, -0.1, 0.1},
      {"beyond the spots, held", 9.0f, 9.0f, -9.0f, 0.0f, 1.5, 1.5},
      {"beyond the others, held", -9.0f, -9.0f, 9.0f, 0.0f, -1.5, -1.5},
      {"only one measure like the spots", 1.0f, 0.0f, 0.0f, 0.0f, -0.3, -0.1},
      {"a measure the spots do not differ in counts nothing", 0.0f, 0.0f, 0.0f, 5.0f, -0.6, -0.4},
  };
  Recording r = MakeRecording(40, 1.0f);
  const size_t probe = 150;  // an unrepeated second
  for (const Case& c : cases) {
    Recording probed = r;
    probed.measures.z[kMeasureLevel][probe] = c.level;
    probed.measures.z[kMeasureFlatness][probe] = c.flatness;
    probed.measures.z[kMeasureVariation][probe] = c.variation;
    probed.measures.z[kMeasureFlux][probe] = c.flux;
    std::vector<float> like = SpotLikeness(probed.measures, probed.spotShare, DefaultPreciseParams());
    ASSERT_EQ(like.size(), kSeconds + 1) << c.id;
    EXPECT_GE(like[probe], c.low) << c.id;
    EXPECT_LE(like[probe], c.high) << c.id;
    EXPECT_EQ(like[kSeconds], 0.0f) << c.id;
  }
}

TEST(SpotLikeness, NothingIsSaidWithoutEnoughSpotsOrWhereTheyDoNotDiffer) {
  struct Case {
    const char* id;
    size_t spotSeconds;
    float apart;
    float partShare;  // share given to the seconds after the spots (neither spot nor other when > 0)
    bool said;
  };
  const Case cases[] = {
      {"30 repeated seconds are enough", 30, 1.0f, 0.0f, true},
      {"29 are not", 29, 1.0f, 0.0f, false},
      {"spots that sound like the rest", 40, 0.1f, 0.0f, false},
      {"too few others: the seconds in part repeated are neither", 40, 1.0f, 0.5f, false},
  };
  for (const Case& c : cases) {
    Recording r = MakeRecording(c.spotSeconds, c.apart);
    if (c.partShare > 0) {
      for (size_t s = c.spotSeconds; s < kSeconds - 20; ++s) r.spotShare[s] = c.partShare;
    }
    std::vector<float> like = SpotLikeness(r.measures, r.spotShare, DefaultPreciseParams());
    ASSERT_EQ(like.size(), kSeconds + 1) << c.id;
    bool said = false;
    for (float v : like) said = said || v != 0.0f;
    EXPECT_EQ(said, c.said) << c.id;
  }
}

// ---- in the labelling ----------------------------------------------------------------------

bool CutAt(const std::vector<SegmentNote>& plan, double second) {
  for (const SegmentNote& n : plan) {
    if (S(second) >= n.start && S(second) < n.end) return n.cut;
  }
  return false;
}

TEST(SpotLikeness, TipsAWeakChainAndCannotVetoAWellMatchedOne) {
  struct Case {
    const char* id;
    double boundaryScore;  // of every boundary of the chain
    float like;            // likeness over the chain
    double weight;
    bool cut;
  };
  const Case cases[] = {
      {"weak chain, nothing like the spots", 0.03, 0.0f, 0.5, false},
      {"weak chain that sounds like the spots", 0.03, 1.5f, 0.5, true},
      {"weak chain like the spots, term off", 0.03, 1.5f, 0.0, false},
      {"clear chain unlike the spots, however weighted", 0.6, -1.5f, 100.0, true},
  };
  for (const Case& c : cases) {
    // Programme to 100 s, two 15 s stretches, programme to 300 s.
    PreciseEvidence e = Evidence(300, {{100, c.boundaryScore}, {115, c.boundaryScore}, {130, c.boundaryScore}});
    for (int s = 100; s < 130; ++s) e.spotLike[s] = c.like;
    PreciseParams p = DefaultPreciseParams();
    p.spotLikeWeight = c.weight;
    std::vector<SegmentNote> plan;
    LabelStretches(e, kModeTvRadio, p, &plan);
    EXPECT_EQ(CutAt(plan, 107), c.cut) << c.id;
    EXPECT_EQ(CutAt(plan, 122), c.cut) << c.id;
    EXPECT_FALSE(CutAt(plan, 50)) << c.id;
    EXPECT_FALSE(CutAt(plan, 200)) << c.id;
  }
}

}  // namespace
}  // namespace spl
