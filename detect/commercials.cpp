// Automatic commercial detection: thins the scene-change marks to likely spot boundaries and
// cuts every stretch whose length matches a spot length of the source mode, plus the stretch
// before the first mark and the one after the last.
#include "detect/analysis.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "detect/detector.h"

namespace spl {

namespace {

// A spot length in steps; both bounds exclusive.
struct SpotWindow {
  uint32_t above;  // the gap must be greater than this
  uint32_t below;  // and less than this
};

// TV or radio: 14 to 16.5 s and 29 to 31.5 s.
constexpr SpotWindow kTvRadioWindows[] = {{2800, 3300}, {5800, 6300}};
static_assert(std::size(kTvRadioWindows) == 2, "two spot lengths for TV and radio");

// Streaming: 14.5 to 18 s, 29.5 to 34 s, 60 to 67 s and 93 to 100 s.
constexpr SpotWindow kStreamingWindows[] = {
    {2900, 3600}, {5900, 6800}, {12000, 13400}, {18600, 20000}};
static_assert(std::size(kStreamingWindows) == 4, "four spot lengths for streaming");

constexpr uint32_t kClosePairSteps = 700;     // 3.5 s: the earlier of two closer marks goes
constexpr uint32_t kCrowdedSteps = 2800;      // 14 s: three entries within it are crowded
constexpr uint32_t kIsolatedFarSteps = 30000;   // 150 s on one side
constexpr uint32_t kIsolatedNearSteps = 18000;  // and 90 s on the other make a mark isolated
constexpr uint32_t kStartValue = 1;  // the end slot's value until the analysis ends

// Marks ascending with the empty slots (0) after all of them: in unsigned arithmetic 0 - 1 is
// the largest value.
bool MarkBefore(uint32_t a, uint32_t b) { return a - 1 < b - 1; }

// Puts the end slot's value among the mark slots for a compaction: into an empty slot, or one
// that holds it already, or one more slot when all are in use. Without memory for that the
// largest value goes, as a table that cannot grow must lose one.
void TakeInEndValue(CutList* cuts, uint32_t value) {
  std::vector<uint32_t>& position = cuts->position;
  const int lastMarkSlot = LastMarkSlot(*cuts);
  for (int s = kFirstMarkSlot; s <= lastMarkSlot; ++s) {
    if (position[s] == 0 || position[s] == value) {
      position[s] = value;
      return;
    }
  }
  if (GrowMarkSlots(cuts, lastMarkSlot + 1)) {
    position[lastMarkSlot + 1] = value;
    return;
  }
  auto largest = std::max_element(position.begin() + kFirstMarkSlot, position.end() - 1);
  if (value < *largest) *largest = value;
}

// Collects the distinct non-zero positions of the mark slots and the end slot, leaves out the
// smallest when dropFirst, and writes the rest ascending into slots 1, 2, ..., emptying every
// later mark slot; the table grows when they need more slots. Returns how many slots it
// filled.
int Compact(CutList* cuts, bool dropFirst) {
  if (cuts->position.back() != 0) TakeInEndValue(cuts, cuts->position.back());
  std::vector<uint32_t>& position = cuts->position;
  const auto first = position.begin() + kFirstMarkSlot;
  const auto last = position.end() - 1;  // the end slot stays as it is
  std::sort(first, last, MarkBefore);
  auto stored = std::unique(first, std::find(first, last, 0u));
  if (dropFirst && stored != first) stored = std::move(first + 1, stored, first);
  std::fill(stored, last, 0u);
  return static_cast<int>(stored - first);
}

bool InSpotWindow(uint32_t gap, const SpotWindow* windows, size_t windowCount) {
  for (size_t w = 0; w < windowCount; ++w) {
    if (gap > windows[w].above && gap < windows[w].below) return true;
  }
  return false;
}

}  // namespace

void DetectCommercials(CutList* cuts, int32_t sourceMode, uint32_t length, UserInterface* ui) {
  // Compactions may grow the table: the vector, not its storage, is held on to.
  std::vector<uint32_t>& position = cuts->position;
  // The detection works on the scene changes alone: flags start kept, and the end slot holds
  // the start value that compaction 1 takes in.
  std::fill(cuts->cutFlag.begin(), cuts->cutFlag.end(), 0);
  position[0] = 0;
  position.back() = kStartValue;

  // Step 1, close pairs: the earlier mark of two within 3.5 s goes; the last pair stays.
  int m0 = 0;
  while (m0 < LastMarkSlot(*cuts) && position[kFirstMarkSlot + m0] != 0) ++m0;
  if (m0 >= 3) {
    for (int j = 1; j <= m0 - 2; ++j) {
      if (position[j + 1] - position[j] < kClosePairSteps) position[j] = 0;
    }
  }

  // Step 2: slot 1 now holds the start value, then the marks.
  const int k = Compact(cuts, false);

  // Step 3, crowded stretches: three entries within 14 s clear every entry of that 14 s.
  if (k >= 3) {
    for (int j = 1; j <= k - 3; ++j) {
      const uint32_t a = position[j];
      if (position[j + 2] - a < kCrowdedSteps) {
        const uint64_t end = static_cast<uint64_t>(a) + kCrowdedSteps;
        position[j] = 0;
        for (int s = j + 1; s <= k && position[s] < end; ++s) position[s] = 0;
      }
    }
  }

  // Step 4: the start value is left out.
  const int m2 = Compact(cuts, true);

  // Step 5, isolated marks: far from one neighbour and farther from the other. The last
  // three marks are never examined.
  if (m2 >= 3) {
    for (int j = 1; j <= m2 - 3; ++j) {
      const uint32_t next = position[j + 1] - position[j];
      const uint32_t prev = position[j] - position[j - 1];
      if ((next > kIsolatedFarSteps && prev > kIsolatedNearSteps) ||
          (next > kIsolatedNearSteps && prev > kIsolatedFarSteps)) {
        position[j] = 0;
      }
    }
  }

  // Step 6.
  const int m = Compact(cuts, true);

  // Step 7, flagging: the first and the last segment are cut, and every segment between
  // neighbouring marks whose length is a spot length. The segment between the last two
  // marks is kept.
  DrawProgressLine(ui, kProgressCommercialsY, kTextCommercials);
  const SpotWindow* windows = kTvRadioWindows;
  size_t windowCount = std::size(kTvRadioWindows);
  if (sourceMode == kModeStreaming) {
    windows = kStreamingWindows;
    windowCount = std::size(kStreamingWindows);
  }
  cuts->cutFlag[m] = 1;
  cuts->cutFlag[0] = 1;
  if (m >= 3) {
    for (int j = 1; j <= m - 2; ++j) {
      if (InSpotWindow(position[j + 1] - position[j], windows, windowCount)) {
        cuts->cutFlag[j] = 1;
      }
    }
  }
  DrawProgressLine(ui, kProgressDoneY, kTextDone);
  position.back() = length;
}

// The window of the mode a stretch of gap steps falls in, as text ("14-16.5 s"), or "".
std::string SpotWindowText(uint32_t gap, int32_t sourceMode) {
  const SpotWindow* windows = sourceMode == kModeStreaming ? kStreamingWindows : kTvRadioWindows;
  size_t count = sourceMode == kModeStreaming ? std::size(kStreamingWindows) : std::size(kTvRadioWindows);
  for (size_t w = 0; w < count; ++w) {
    if (gap > windows[w].above && gap < windows[w].below) {
      char text[48];
      std::snprintf(text, sizeof text, "%g-%g s", windows[w].above / 200.0, windows[w].below / 200.0);
      return text;
    }
  }
  return "";
}

void ClassicNotes(const CutList& cuts, int32_t sourceMode, DetectionNotes* notes) {
  notes->detector = kDetectorClassic;
  notes->segments.clear();
  // Boundaries as the segment list orders them: distinct nonzero positions, lowest slot first.
  std::vector<std::pair<uint32_t, int>> marks;
  for (int s = kFirstMarkSlot; s <= EndSlot(cuts); ++s) {
    if (cuts.position[s] != 0) marks.push_back({cuts.position[s], s});
  }
  std::sort(marks.begin(), marks.end());
  std::vector<std::pair<uint32_t, int>> bounds = {{0, 0}};
  for (const auto& m : marks) {
    if (m.first > bounds.back().first) bounds.push_back(m);
  }
  bool detecting = sourceMode == kModeTvRadio || sourceMode == kModeStreaming;
  int markCount = 0;
  for (int s = kFirstMarkSlot; s <= LastMarkSlot(cuts); ++s) markCount += cuts.position[s] != 0;
  for (size_t r = 0; r + 1 < bounds.size(); ++r) {
    SegmentNote note;
    note.start = bounds[r].first;
    note.end = bounds[r + 1].first;
    int slot = bounds[r].second;
    note.cut = slot < EndSlot(cuts) && cuts.cutFlag[slot] != 0;
    uint32_t gap = note.end - note.start;
    if (!detecting) {
      note.reason = "manual cut: nothing is detected";
    } else if (slot == 0 && note.cut) {
      note.reason = "before the first boundary";
    } else if (slot == markCount && note.cut) {
      note.reason = "after the last boundary";
    } else if (note.cut) {
      note.reason = "spot length " + SpotWindowText(gap, sourceMode);
    } else if (slot == markCount - 1) {
      note.reason = "between the last two boundaries, never cut";
    } else {
      note.reason = "not a spot length";
    }
    notes->segments.push_back(note);
  }
}

}  // namespace spl
