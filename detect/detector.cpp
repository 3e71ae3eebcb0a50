// A plan of stretches laid over the mark table, so either detector leaves the same kind of
// CutList for the view, the edits and the output.
#include "detect/detector.h"

#include <algorithm>

namespace spl {

namespace {

constexpr size_t kMarkCapacity = kLastMarkSlot;  // marks the table holds

// Joins neighbouring stretches of one label into one.
void JoinAlike(std::vector<SegmentNote>* plan, bool joinCuts) {
  std::vector<SegmentNote> joined;
  for (const SegmentNote& s : *plan) {
    if (!joined.empty() && joined.back().cut == s.cut && (!s.cut || joinCuts)) {
      SegmentNote& last = joined.back();
      if (s.cut && last.reason != s.reason) last.reason += "; " + s.reason;
      last.confidence = std::min(last.confidence, s.confidence);
      last.end = s.end;
      continue;
    }
    joined.push_back(s);
  }
  *plan = std::move(joined);
}

}  // namespace

void PlanToCutList(std::vector<SegmentNote>* plan, uint32_t length, CutList* cuts) {
  for (int s = 0; s < kCutSlots; ++s) cuts->position[s] = 0;
  for (int s = 0; s < kEndSlot; ++s) cuts->cutFlag[s] = 0;
  JoinAlike(plan, false);
  if (plan->size() > kMarkCapacity + 1) JoinAlike(plan, true);
  while (plan->size() > kMarkCapacity + 1) {
    // Keep the shortest cut stretch and join it with its kept neighbours.
    size_t shortest = plan->size();
    for (size_t i = 0; i < plan->size(); ++i) {
      const SegmentNote& s = (*plan)[i];
      if (s.cut && (shortest == plan->size() || s.end - s.start < (*plan)[shortest].end - (*plan)[shortest].start)) {
        shortest = i;
      }
    }
    if (shortest == plan->size()) break;
    (*plan)[shortest].cut = false;
    (*plan)[shortest].reason = "kept: too many stretches for the mark table";
    JoinAlike(plan, true);
  }
  int slot = 0;
  for (const SegmentNote& s : *plan) {
    if (slot > kLastMarkSlot) break;
    if (slot > 0) cuts->position[slot] = s.start;
    cuts->cutFlag[slot] = s.cut ? 1 : 0;
    ++slot;
  }
  cuts->position[kEndSlot] = length;
}

}  // namespace spl
