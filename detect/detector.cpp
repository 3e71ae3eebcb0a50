// A plan of stretches laid over the mark table, so either detector leaves the same kind of
// CutList for the view, the edits and the output.
#include "detect/detector.h"

#include <algorithm>

namespace spl {

namespace {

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

// Lays the plan over the table, kept neighbours joined first when joinKept.
void LayPlan(std::vector<SegmentNote>* plan, uint32_t length, bool joinKept, CutList* cuts) {
  ClearMarks(cuts);
  if (joinKept) JoinAlike(plan, false);
  const int marks = static_cast<int>(plan->size()) - 1;
  if (marks > LastMarkSlot(*cuts) && !GrowMarkSlots(cuts, marks)) {
    // The table cannot grow: neighbouring cut stretches are joined, then the shortest cut
    // stretches kept, until the marks fit.
    JoinAlike(plan, true);
    while (static_cast<int>(plan->size()) - 1 > LastMarkSlot(*cuts)) {
      size_t shortest = plan->size();
      for (size_t i = 0; i < plan->size(); ++i) {
        const SegmentNote& s = (*plan)[i];
        if (s.cut && (shortest == plan->size() ||
                      s.end - s.start < (*plan)[shortest].end - (*plan)[shortest].start)) {
          shortest = i;
        }
      }
      if (shortest == plan->size()) break;
      (*plan)[shortest].cut = false;
      (*plan)[shortest].reason = "kept: no memory for more marks";
      JoinAlike(plan, true);
    }
  }
  int slot = 0;
  for (const SegmentNote& s : *plan) {
    if (slot > LastMarkSlot(*cuts)) break;
    if (slot > 0) cuts->position[slot] = s.start;
    cuts->cutFlag[slot] = s.cut ? 1 : 0;
    ++slot;
  }
  cuts->position.back() = length;
}

}  // namespace

void PlanToCutList(std::vector<SegmentNote>* plan, uint32_t length, CutList* cuts) {
  LayPlan(plan, length, true, cuts);
}

void MarksToCutList(std::vector<SegmentNote>* plan, uint32_t length, CutList* cuts) {
  LayPlan(plan, length, false, cuts);
}

}  // namespace spl
