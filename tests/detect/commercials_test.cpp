// Commercial detection: the thinning of close, crowded and isolated marks, the compactions,
// and the flagging by the spot-length windows of each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "detect/analysis.h"
#include "platform/headless/headless.h"

namespace spl {
namespace {

struct Case {
  const char* id;
  std::vector<uint32_t> marks;  // scene changes in slots 1, 2, ...
  uint32_t length;              // N
  int32_t mode;
  std::vector<uint32_t> expected;  // marks left in slots 1..M
  std::vector<int> cutSlots;       // slots whose flag is 1; every other flag is 0
};

// The plan as the scene-change scan leaves it: end slot 1, flags 0.
CutList PlanWithMarks(const std::vector<uint32_t>& marks) {
  CutList cuts;
  EXPECT_TRUE(GrowMarkSlots(&cuts, static_cast<int>(marks.size())));
  cuts.position.back() = 1;
  for (size_t k = 0; k < marks.size(); ++k) cuts.position[1 + k] = marks[k];
  return cuts;
}

void Check(const Case& c) {
  CutList cuts = PlanWithMarks(c.marks);
  DetectCommercials(&cuts, c.mode, c.length, nullptr);
  std::vector<uint32_t> marks;
  for (int s = 1; s <= LastMarkSlot(cuts); ++s) {
    if (s <= static_cast<int>(c.expected.size())) {
      marks.push_back(cuts.position[s]);
    } else {
      ASSERT_EQ(cuts.position[s], 0u) << c.id << " slot " << s;
    }
  }
  EXPECT_EQ(marks, c.expected) << c.id;
  EXPECT_EQ(cuts.position[0], 0u) << c.id;
  EXPECT_EQ(cuts.position.back(), c.length) << c.id;
  for (int s = 0; s < EndSlot(cuts); ++s) {
    const bool cut = std::find(c.cutSlots.begin(), c.cutSlots.end(), s) != c.cutSlots.end();
    ASSERT_EQ(cuts.cutFlag[s], cut ? 1 : 0) << c.id << " slot " << s;
  }
}

TEST(DetectCommercials, Cases) {
  const std::vector<uint32_t> seven = {1000, 4000, 7000, 10000, 13000, 16000, 19000};
  const Case cases[] = {
      // The segment between the last two marks is never tested and stays kept.
      {"sevenTv", seven, 20000, kModeTvRadio, seven, {0, 1, 2, 3, 4, 5, 7}},
      {"sevenStreaming", seven, 20000, kModeStreaming, seven, {0, 1, 2, 3, 4, 5, 7}},
      // Gaps of exactly 2800, 3300, 5800, 6300 are no spots; one step inside they are.
      {"tvBoundsExclusive",
       {10000, 12800, 16100, 21900, 28200, 40000, 41000},
       50000,
       kModeTvRadio,
       {10000, 12800, 16100, 21900, 28200, 40000, 41000},
       {0, 7}},
      {"tvJustInside",
       {10000, 12801, 16100, 21901, 28200, 40000, 41000},
       50000,
       kModeTvRadio,
       {10000, 12801, 16100, 21901, 28200, 40000, 41000},
       {0, 1, 2, 3, 4, 7}},
      {"streamingBoundsExclusive",
       {10000, 12900, 16500, 22400, 29200, 41200, 54600, 73200, 93200, 96000},
       100000,
       kModeStreaming,
       {10000, 12900, 16500, 22400, 29200, 41200, 54600, 73200, 93200, 96000},
       {0, 10}},
      // 15 s, 62.5 s and 97.5 s: spots for streaming; for TV only the 15 s ones.
      {"longSpotsTv",
       {10000, 13000, 25500, 45000, 48000, 60000},
       70000,
       kModeTvRadio,
       {10000, 13000, 25500, 45000, 48000, 60000},
       {0, 1, 4, 6}},
      {"longSpotsStreaming",
       {10000, 13000, 25500, 45000, 48000, 60000},
       70000,
       kModeStreaming,
       {10000, 13000, 25500, 45000, 48000, 60000},
       {0, 1, 2, 3, 4, 6}},
      // Step 1: the earlier of two marks within 700 steps goes, except for the last pair.
      {"closePair", {1000, 4000, 4600, 8000, 11000}, 14000, kModeTvRadio,
       {1000, 4600, 8000, 11000}, {0, 4}},
      {"closeLastPairStays", {1000, 4000, 7000, 7600}, 10000, kModeTvRadio,
       {1000, 4000, 7000, 7600}, {0, 1, 2, 4}},
      {"closeChain", {1000, 1500, 2000, 2500, 9000, 12000}, 15000, kModeTvRadio,
       {2500, 9000, 12000}, {0, 3}},
      {"closePairBeforeLastPair", {1000, 4000, 7000, 7500, 7900}, 12000, kModeTvRadio,
       {1000, 4000, 7500, 7900}, {0, 1, 4}},
      {"closeChainIntoLastPair", {1000, 4000, 4500, 5000, 5400}, 8000, kModeTvRadio,
       {1000, 5000, 5400}, {0, 3}},
      // Step 3: three entries within 2800 steps clear that stretch; the start value 1 takes
      // part, so two marks below 2801 clear every mark there.
      {"crowdedAtStart", {500, 2000, 3500, 6500, 9500}, 12000, kModeTvRadio,
       {3500, 6500, 9500}, {0, 1, 3}},
      {"crowdedLater", {10000, 11000, 12000, 20000, 30000, 40000}, 45000, kModeTvRadio,
       {20000, 30000, 40000}, {0, 3}},
      // 12000 and 12700 are 700 apart, no close pair; the crowd from 10000 clears up to
      // 12799, and the cleared slots after it read as 0 and stay cleared.
      {"crowdedMiddleTv", {3000, 10000, 11000, 12000, 12700, 13500, 20000, 26000}, 30000,
       kModeTvRadio, {3000, 13500, 20000, 26000}, {0, 4}},
      {"crowdedMiddleStreaming", {3000, 10000, 11000, 12000, 12700, 13500, 20000, 26000},
       30000, kModeStreaming, {3000, 13500, 20000, 26000}, {0, 2, 4}},
      {"crowdedToTheLastEntry", {5000, 20000, 20800, 21600, 22400}, 30000, kModeTvRadio, {5000},
       {0, 1}},
      // Step 5: 33000 after its predecessor and 40000 before its successor.
      {"isolated",
       {1000, 4000, 7000, 40000, 80000, 83000, 86000, 89000, 92000},
       100000,
       kModeTvRadio,
       {1000, 4000, 7000, 80000, 83000, 86000, 89000, 92000},
       {0, 1, 2, 4, 5, 6, 8}},
      // The first mark's predecessor is the start, 0.
      {"isolatedFirstMark", {30001, 50000, 53000, 56000}, 60000, kModeTvRadio,
       {50000, 53000, 56000}, {0, 1, 3}},
      {"notIsolatedFirstMark", {30000, 50000, 53000, 56000}, 60000, kModeTvRadio,
       {30000, 50000, 53000, 56000}, {0, 2, 4}},
      // 50000 lies 44000 after its predecessor and 20000 before its successor, but it is
      // one of the last three marks.
      {"lastThreeNeverIsolated", {3000, 6000, 50000, 70000, 73000}, 80000, kModeTvRadio,
       {3000, 6000, 50000, 70000, 73000}, {0, 1, 5}},
      // A cleared mark reads as 0, so the next mark's prev runs from the start: 65000 goes
      // with 20000 after it, though only 25000 lie after 40000.
      {"clearedMarkMeasuresFromStart", {1000, 40000, 65000, 85000, 88000, 91000}, 95000,
       kModeTvRadio, {1000, 85000, 88000, 91000}, {0, 2, 4}},
      // Exactly 18000 or 30000 is not beyond the limit; one step more is.
      {"isolatedAtBounds", {18001, 48001, 51000, 54000, 57000}, 60000, kModeTvRadio,
       {18001, 48001, 51000, 54000, 57000}, {0, 2, 3, 5}},
      {"isolatedPastBounds", {18001, 48002, 51000, 54000, 57000}, 60000, kModeTvRadio,
       {48002, 51000, 54000, 57000}, {0, 1, 2, 4}},
      {"isolatedPrevAt18000", {18000, 48001, 51000, 54000, 57000}, 60000, kModeTvRadio,
       {18000, 48001, 51000, 54000, 57000}, {0, 2, 3, 5}},
      {"isolatedFarBefore", {30001, 48002, 51000, 54000, 57000}, 60000, kModeTvRadio,
       {48002, 51000, 54000, 57000}, {0, 1, 2, 4}},
      {"isolatedFarBeforeNextAt18000", {30001, 48001, 51000, 54000, 57000}, 60000,
       kModeTvRadio, {30001, 48001, 51000, 54000, 57000}, {0, 2, 3, 5}},
      {"noMarks", {}, 5000, kModeTvRadio, {}, {0}},
      {"oneMark", {3000}, 8000, kModeTvRadio, {3000}, {0, 1}},
      {"twoMarks", {1000, 4000}, 8000, kModeTvRadio, {1000, 4000}, {0, 2}},
      // A scene change at 0 reads as an empty slot 1: step 1 sees no marks, so the close
      // pair stays, and the compactions drop the 0.
      {"sceneChangeAtZero", {0, 5000, 5300, 9000, 12000}, 15000, kModeTvRadio,
       {5000, 5300, 9000, 12000}, {0, 4}},
  };
  for (const Case& c : cases) Check(c);
}

// n marks 3000 steps apart: no mark is thinned, every gap is a TV spot but the one between
// the last two marks, and the last segment is cut. The compactions keep every mark whatever
// their number: the start value and 255 marks take one slot more than a fresh table holds.
TEST(DetectCommercials, EveryMarkKeptPastTheFirst255Slots) {
  for (uint32_t n : {254u, 255u, 256u, 600u}) {
    const std::string id = "marks" + std::to_string(n);
    Case c{id.c_str(), {}, 3000 * n + 5000, kModeTvRadio, {}, {0}};
    for (uint32_t k = 1; k <= n; ++k) c.marks.push_back(3000 * k);
    c.expected = c.marks;
    for (int s = 1; s <= static_cast<int>(n) - 2; ++s) c.cutSlots.push_back(s);
    c.cutSlots.push_back(static_cast<int>(n));
    Check(c);
  }
}

TEST(DetectCommercials, StaleFlagsAndEndSlotDoNotLeakIn) {
  CutList cuts = PlanWithMarks({1000, 4000});
  cuts.cutFlag[1] = 1;
  cuts.cutFlag[200] = 1;
  cuts.position.back() = 8000;  // not the start value 1 the detection expects
  DetectCommercials(&cuts, kModeTvRadio, 8000, nullptr);
  EXPECT_EQ(cuts.position[1], 1000u);
  EXPECT_EQ(cuts.position[2], 4000u);
  EXPECT_EQ(cuts.position[3], 0u);
  EXPECT_EQ(cuts.cutFlag[1], 0);
  EXPECT_EQ(cuts.cutFlag[200], 0);
  EXPECT_EQ(cuts.cutFlag[0], 1);
  EXPECT_EQ(cuts.cutFlag[2], 1);
}

TEST(DetectCommercials, DrawsItsTwoProgressLines) {
  HeadlessUi ui;
  CutList cuts = PlanWithMarks({1000, 4000});
  DetectCommercials(&cuts, kModeStreaming, 8000, &ui);
  ASSERT_EQ(ui.surface.texts.size(), 2u);
  EXPECT_EQ(ui.surface.texts[0].x, 336);
  EXPECT_EQ(ui.surface.texts[0].y, 300);
  EXPECT_EQ(ui.surface.texts[0].bytes, std::string("\x8e\xa9\x93\xae" "CM" "\x8c\x9f\x8f\x6f\x8f\x88\x97\x9d\x92\x86"));
  EXPECT_EQ(ui.surface.texts[1].x, 336);
  EXPECT_EQ(ui.surface.texts[1].y, 320);
  EXPECT_EQ(ui.surface.texts[1].bytes, std::string("\x8a\xae\x97\xb9"));
  EXPECT_EQ(ui.updates, 2);
}

}  // namespace
}  // namespace spl
