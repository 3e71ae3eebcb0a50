// What the marks-file fuzz targets hold every accepted plan to: it covers the recording in
// order with stretches of at least one step, and written out again in its format it reads
// back as the same stretches.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc/marks_file.h"

namespace spl::fuzz {

// The recording lengths each input is read against: none, one step, a 10 s plan as the seeds
// have it, and the longest.
inline constexpr uint32_t kFuzzSteps[] = {0, 1, 2000, 4294967295u};

inline FilePlan FilePlanOf(const std::vector<SegmentNote>& notes, uint32_t steps) {
  FilePlan plan;
  plan.steps = steps;
  for (const SegmentNote& n : notes) {
    plan.segments.segments.push_back({n.start, n.end, n.cut});
    plan.reasons.push_back(n.reason);
    plan.confidences.push_back(n.confidence);
  }
  plan.segments.count = static_cast<int>(notes.size());
  return plan;
}

inline void CheckPlan(const std::vector<SegmentNote>& plan, uint32_t steps) {
  uint32_t at = 0;
  for (const SegmentNote& n : plan) {
    if (n.start != at || n.end <= n.start || n.end > steps) std::abort();
    if (!(n.confidence >= 0.0f && n.confidence <= 1.0f)) std::abort();
    at = n.end;
  }
  if (at != steps || plan.size() > steps) std::abort();
}

inline void CheckRoundTrip(const std::vector<SegmentNote>& plan, uint32_t steps, int32_t format) {
  std::string text = FormatMarks(FilePlanOf(plan, steps), format);
  std::vector<SegmentNote> again;
  MarksError error;
  if (!ParseMarks(text, format, steps, &again, &error)) std::abort();
  if (again.size() != plan.size()) std::abort();
  for (size_t i = 0; i < plan.size(); ++i) {
    if (again[i].start != plan[i].start || again[i].end != plan[i].end || again[i].cut != plan[i].cut)
      std::abort();
  }
}

// Reads text in format against every length; every accepted plan is checked, every refusal
// has a message.
inline void CheckReader(const std::string& text, int32_t format) {
  for (uint32_t steps : kFuzzSteps) {
    std::vector<SegmentNote> plan;
    MarksError error;
    if (!ParseMarks(text, format, steps, &plan, &error)) {
      if (error.code <= kMarksOk || error.code >= kMarksErrorCount || MarksErrorText(error).empty())
        std::abort();
      if (!plan.empty()) std::abort();
      continue;
    }
    CheckPlan(plan, steps);
    // The longest recording's plans are checked for cover only: writing one out again may
    // take more than the fuzzer's memory.
    if (steps <= 2000) CheckRoundTrip(plan, steps, format);
  }
}

}  // namespace spl::fuzz
