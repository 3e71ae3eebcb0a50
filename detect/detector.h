// The choice of detector and what a detection says of each stretch it planned: the reason
// and a confidence, for the plan the batch command prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "detect/cut_list.h"

namespace spl {

enum DetectorCode : int32_t { kDetectorClassic = 0, kDetectorPrecise = 1, kDetectorCount };

// One stretch of a detection's plan.
struct SegmentNote {
  uint32_t start = 0;        // EnvelopeSteps
  uint32_t end = 0;          // EnvelopeSteps, exclusive
  bool cut = false;
  float confidence = 1.0f;   // 0..1: how likely the label is right
  std::string reason;        // why it is cut or kept, in English
};

struct DetectionNotes {
  int32_t detector = kDetectorClassic;  // DetectorCode that made the plan
  std::vector<SegmentNote> segments;    // in order, covering 0..N
};

// The notes of a classic detection, read from the marks and flags DetectCommercials left:
// the rule of each stretch as its reason and confidence 1.
void ClassicNotes(const CutList& cuts, int32_t sourceMode, DetectionNotes* notes);

// Lays a plan of stretches over the mark table: a mark at every stretch start after 0 (the
// table grows as needed), the flags of the stretches; neighbouring kept stretches are joined.
// Where the table cannot grow, neighbouring cut stretches are joined, then the shortest cut
// stretches kept, so what is kept never shrinks.
void PlanToCutList(std::vector<SegmentNote>* plan, uint32_t length, CutList* cuts);

// The same for marks read back from a file (a sidecar, an imported plan, labels or an EDL):
// every stretch keeps its own mark, neighbouring kept ones too, as the window had them.
void MarksToCutList(std::vector<SegmentNote>* plan, uint32_t length, CutList* cuts);

}  // namespace spl
