// The list of stretches beside the window: one row per stretch of the plan with its times,
// kept or cut, the reason and confidence, and the totals of kept and cut; and the flip of a
// stretch chosen in the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/plan_format.h"
#include "platform/language.h"
#include "view/session.h"

namespace spl {

// Columns of the list, in order.
enum StretchColumnCode : int {
  kStretchColNumber = 0,  // 1-based number of the stretch
  kStretchColStart,       // h:mm:ss.cc
  kStretchColEnd,
  kStretchColLength,
  kStretchColPlan,        // 残す / カット
  kStretchColConfidence,  // two decimals
  kStretchColDoubt,       // "?" for a doubtful stretch
  kStretchColHand,        // 手動 for a stretch changed by hand
  kStretchColReason,      // the plan's reason, its known phrases in the current language
  kStretchColumnCount
};

// A stretch whose confidence is under this is doubtful, and marked in the list.
constexpr float kDoubtfulConfidence = 0.7f;

// The column heads.
extern const LocalText kStretchColumnHeads[kStretchColumnCount];

// One row of the list.
struct StretchRow {
  uint32_t startSteps = 0;  // EnvelopeSteps
  uint32_t endSteps = 0;    // EnvelopeSteps, exclusive
  bool cut = false;
  bool byHand = false;      // the plan's reason says it was changed after the detection
  bool doubtful = false;    // confidence under kDoubtfulConfidence
  float confidence = 1.0f;  // 0..1, from the plan
  std::string reason;       // from the plan, English
  std::string cells[kStretchColumnCount];  // the texts shown, UTF-8, in the current language
};

// The sums at the bottom of the list.
struct StretchTotals {
  uint64_t keptSteps = 0;  // EnvelopeSteps of the kept stretches
  uint64_t cutSteps = 0;
  int keptCount = 0;       // stretches kept
  int cutCount = 0;
  std::string text;        // the line shown, UTF-8, in the current language
};

struct StretchListing {
  std::vector<StretchRow> rows;  // in order of their start
  StretchTotals totals;
};

// The rows and totals of a plan, texts in the current language.
StretchListing BuildStretchListing(const FilePlan& plan);

// The cut slot of the stretch starting at startSteps: the one a click in the strip anywhere
// inside it flips.
int StretchSlot(const CutList& cuts, uint32_t startSteps);

// Flips the stretch starting at startSteps with its undo record, as a left click in the
// strip over it does, and redraws the strip and the graph.
void FlipStretch(Session* app, Platform& platform, uint32_t startSteps);

}  // namespace spl
