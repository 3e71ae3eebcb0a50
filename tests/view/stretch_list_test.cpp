// The rows and totals of the list of stretches for a plan worked out by hand, in both
// languages, and the slot a row flips against the segments of the plan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/cut_list.h"
#include "doc/plan_format.h"
#include "output/segments.h"
#include "platform/language.h"
#include "view/stretch_list.h"

namespace spl {
namespace {

// Restores the language a test changed.
struct LanguageScope {
  // This initialiser runs before the constructor body, so it captures the language that was active
  // before the switch. The destructor then puts it back even when a failed ASSERT leaves the test
  // early.
  int32_t saved = CurrentLanguage();
  explicit LanguageScope(int32_t language) { SetCurrentLanguage(language); }
  ~LanguageScope() { SetCurrentLanguage(saved); }
};

// One stretch as a test writes it down. Bounds are in steps, and in the tables below each stretch
// starts where the previous one ends.
struct PlannedStretch {
  uint32_t start, end;
  bool cut;
  const char* reason;
  float confidence;
};

// Builds the plan as parallel arrays: entry i of the reasons and of the confidences belongs to
// segment i, so all three must grow together.
FilePlan MakePlan(const std::vector<PlannedStretch>& stretches) {
  FilePlan plan;
  for (const PlannedStretch& s : stretches) {
    plan.segments.segments.push_back(Segment{s.start, s.end, s.cut});
    plan.reasons.push_back(s.reason);
    plan.confidences.push_back(s.confidence);
  }
  // The segment list carries its own count beside the vector, so it has to be set by hand after
  // the pushes.
  plan.segments.count = static_cast<int>(stretches.size());
  return plan;
}

// Five stretches of a recording of 732001 steps (a step is 5 ms; times are truncated to the
// hundredth): the third changed by hand, the fourth exactly at the doubt limit, the fifth
// just under it and the second well under it.
const std::vector<PlannedStretch> kStretches = {
    {0, 2000, false, "before the first boundary", 1.0f},
    {2000, 8000, true, "not a spot length", 0.55f},
    {8000, 12000, false, kChangedByHandReason, 1.0f},
    {12000, 12600, true, "spot length 15 s", 0.7f},
    {12600, 732001, false, "after the last boundary", 0.69f},
};

// What one row must show: the cell texts in column order, then the flags that the row carries
// beside its text.
struct RowCase {
  const char* id;
  const char* cells[kStretchColumnCount];
  bool cut, byHand, doubtful;
};

// Row 5 shows the truncation: 732001 steps are 3660.005 s, shown as 1:01:00.00, and its length of
// 719401 steps is 3597.005 s, shown as 0:59:57.00.
TEST(StretchListRows, HandWorkedPlan) {
  LanguageScope japanese(kLanguageJapanese);
  const RowCase cases[] = {
      {"r1", {"1", "0:00:00.00", "0:00:10.00", "0:00:10.00", "残す", "1.00", "", "",
              "最初の区切りの前"}, false, false, false},
      {"r2", {"2", "0:00:10.00", "0:00:40.00", "0:00:30.00", "カット", "0.55", "?", "",
              "CMの長さではない"}, true, false, true},
      {"r3", {"3", "0:00:40.00", "0:01:00.00", "0:00:20.00", "残す", "1.00", "", "手動",
              "手で変更"}, false, true, false},
      {"r4", {"4", "0:01:00.00", "0:01:03.00", "0:00:03.00", "カット", "0.70", "", "",
              "CMの長さ 15 s"}, true, false, false},
      {"r5", {"5", "0:01:03.00", "1:01:00.00", "0:59:57.00", "残す", "0.69", "?", "",
              "最後の区切りの後"}, false, false, true},
  };
  // The row count is asserted, not just expected, because the loop below indexes the rows by case
  // number.
  StretchListing listing = BuildStretchListing(MakePlan(kStretches));
  ASSERT_EQ(listing.rows.size(), std::size(cases));
  for (size_t r = 0; r < std::size(cases); ++r) {
    const RowCase& c = cases[r];
    const StretchRow& row = listing.rows[r];
    for (int col = 0; col < kStretchColumnCount; ++col) {
      EXPECT_EQ(row.cells[col], c.cells[col]) << c.id << " column " << col;
    }
    // The row keeps its start in whole steps, not as the truncated time in its cell, so it can be
    // matched with a segment again.
    EXPECT_EQ(row.startSteps, kStretches[r].start) << c.id;
    EXPECT_EQ(row.cut, c.cut) << c.id;
    EXPECT_EQ(row.byHand, c.byHand) << c.id;
    EXPECT_EQ(row.doubtful, c.doubtful) << c.id;
  }
  // The kept steps add up to 725401, or 3627.005 s, which the text truncates to 1:00:27.00. The
  // cut stretches are 6000 + 600 steps, exactly 33 s.
  EXPECT_EQ(listing.totals.keptSteps, 2000u + 4000u + 719401u);
  EXPECT_EQ(listing.totals.cutSteps, 6600u);
  EXPECT_EQ(listing.totals.keptCount, 3);
  EXPECT_EQ(listing.totals.cutCount, 2);
  EXPECT_EQ(listing.totals.text, "残す 3 区間 1:00:27.00　カット 2 区間 0:00:33.00");
}

// The one-stretch cases cover the wording of counts: English takes the singular for 1 and the
// plural for 0, and a kind with no stretches is still listed with a zero time. Their 200 steps
// make 1 s.
TEST(StretchListRows, TextsOfEachLanguage) {
  struct Case {
    const char* id;
    int32_t language;
    std::vector<PlannedStretch> stretches;
    const char* plan2;   // the second row's plan column ("" without one)
    const char* hand3;   // the third row's hand column
    const char* totals;
  };
  const Case cases[] = {
      {"en-five", kLanguageEnglish, kStretches, "Cut", "by hand",
       "Kept: 3 stretches, 1:00:27.00   Cut: 2 stretches, 0:00:33.00"},
      {"en-one", kLanguageEnglish, {{0, 200, false, kChangedByHandReason, 1.0f}}, "", "",
       "Kept: 1 stretch, 0:00:01.00   Cut: 0 stretches, 0:00:00.00"},
      {"ja-one", kLanguageJapanese, {{0, 200, true, "not a spot length", 0.2f}}, "", "",
       "残す 0 区間 0:00:00.00　カット 1 区間 0:00:01.00"},
  };
  for (const Case& c : cases) {
    LanguageScope language(c.language);
    StretchListing listing = BuildStretchListing(MakePlan(c.stretches));
    EXPECT_EQ(listing.totals.text, c.totals) << c.id;
    // Only the five-stretch case has a second and third row. It is in English, which is why the
    // reason can be compared with a fixed English text.
    if (listing.rows.size() >= 3) {
      EXPECT_EQ(listing.rows[1].cells[kStretchColPlan], c.plan2) << c.id;
      EXPECT_EQ(listing.rows[2].cells[kStretchColHand], c.hand3) << c.id;
      EXPECT_EQ(listing.rows[2].cells[kStretchColReason], "changed by hand") << c.id;
    }
    // The headings are looked up in the current language, so this loop has to stay inside the
    // language scope of its case.
    for (int col = 0; col < kStretchColumnCount; ++col) {
      EXPECT_STRNE(Localized(kStretchColumnHeads[col]), "") << c.id << " head " << col;
    }
  }
}

// The Japanese list shows the detectors' phrases in Japanese and keeps their numbers; the
// English list shows the plan's own text.
TEST(StretchListRows, ReasonsInEachLanguage) {
  struct Case {
    const char* id;
    const char* reason;
    const char* japanese;
  };
  // Phrases are translated piece by piece around the numbers: in the second case "45 s" stays
  // while the text before and after it changes. A reason with no known phrase comes through
  // unchanged, even in Japanese.
  const Case cases[] = {
      {"classic_window", "spot length 14-16.5 s", "CMの長さ 14-16.5 s"},
      {"joined_repeated", "spot lengths 45 s (spots joined by a missed gap), repeated",
       "CMの長さ 45 s（切れ目を見落として続いたCM）、繰り返しあり"},
      {"inside_silences", "spot length 15 s within the silences at its ends, repeated",
       "CMの長さ 15 s（両端の無音の内側で）、繰り返しあり"},
      {"weak", "spot evidence too weak to change label (best 0.42)", "CMの根拠が弱い（最大 0.42）"},
      {"none", "no stretch with spot evidence (best -1.30)", "CMらしい区間がない（最大 -1.30）"},
      {"never_cut", "between the last two boundaries, never cut",
       "最後の2つの区切りの間（カットしない）"},
      {"truncated", "part of a repeated spot at the start", "先頭で切れた繰り返しCM"},
      {"imported", "from a marks file", "マークファイルから"},
      {"unknown_phrase", "a reason of tomorrow's detector", "a reason of tomorrow's detector"},
  };
  for (const Case& c : cases) {
    // A single stretch is enough, since only the reason column of row 0 is read.
    std::vector<PlannedStretch> one = {{0, 200, true, c.reason, 1.0f}};
    {
      LanguageScope japanese(kLanguageJapanese);
      EXPECT_EQ(BuildStretchListing(MakePlan(one)).rows[0].cells[kStretchColReason], c.japanese)
          << c.id;
    }
    // The Japanese scope has already ended with its block, so this one saves and restores the
    // language the test started with.
    LanguageScope english(kLanguageEnglish);
    EXPECT_EQ(BuildStretchListing(MakePlan(one)).rows[0].cells[kStretchColReason], c.reason)
        << c.id;
  }
}

// Four reasons for five segments no longer pair up, and the result is an empty list, not a list of
// the four rows that still have a reason.
TEST(StretchListRows, PlanWithoutNotesListsNothing) {
  FilePlan plan = MakePlan(kStretches);
  plan.reasons.pop_back();
  EXPECT_TRUE(BuildStretchListing(plan).rows.empty());
}

// Flipping a row's slot flips exactly its own stretch, whatever order and duplicates the mark
// slots hold.
TEST(StretchListRows, RowSlotFlipsItsOwnStretch) {
  struct Case {
    const char* id;
    std::vector<uint32_t> marks;  // slots 1.. in table order, 0 empty
    std::vector<uint8_t> flags;   // slot 0.. flags
  };
  // In "shuffled" the stretch from 2000 belongs to slot 2 and the one from 6000 to slot 1. In
  // "duplicate" slots 1 and 3 both hold 4000, so the row must get the slot whose flag the segment
  // list really reads, or the flip would not show.
  const Case cases[] = {
      {"ascending", {2000, 4000, 6000}, {0, 1, 0, 1}},
      {"shuffled", {6000, 2000, 4000}, {1, 0, 0, 0}},
      {"duplicate", {4000, 2000, 4000, 0, 3000}, {0, 0, 1, 0, 0, 1}},
      {"one-mark", {2000}, {1, 1}},
  };
  for (const Case& c : cases) {
    CutList cuts;
    // Marks are filled from the first mark slot but flags from slot 0, because slot 0's flag
    // governs the stretch before the first mark.
    for (size_t i = 0; i < c.marks.size(); ++i) cuts.position[kFirstMarkSlot + i] = c.marks[i];
    for (size_t i = 0; i < c.flags.size(); ++i) cuts.cutFlag[i] = c.flags[i];
    // The end position closes the last stretch; with the single mark at 2000 the stretches are 0
    // to 2000 and 2000 to 10000.
    cuts.position[EndSlot(cuts)] = 10000;
    SegmentList before;
    BuildSegmentList(cuts, &before);
    for (int r = 0; r < before.count; ++r) {
      // Each row flips a fresh copy, so earlier flips do not add up and every result can be
      // compared with the same starting list.
      CutList flipped = cuts;
      EditHistory history;
      ToggleSegment(&flipped, &history, nullptr, StretchSlot(flipped, before.segments[r].start));
      SegmentList after;
      BuildSegmentList(flipped, &after);
      // A flip changes a flag and no boundary, so the count must hold; the loop below also relies
      // on it when it indexes both lists.
      ASSERT_EQ(after.count, before.count) << c.id;
      for (int k = 0; k < before.count; ++k) {
        bool expected = k == r ? !before.segments[k].cut : before.segments[k].cut;
        EXPECT_EQ(after.segments[k].cut, expected) << c.id << " row " << r << " stretch " << k;
      }
    }
  }
}

}  // namespace
}  // namespace spl
