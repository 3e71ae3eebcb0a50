// The chosen detector over an analysed recording: the classic scene-change rules or the
// precise detector, leaving the marks in the CutList and a note on every stretch.
#pragma once

#include <cstdint>

#include "detect/analysis.h"
#include "detect/detector.h"
#include "detect/precise.h"

namespace spl {

// What the precise detector reads; null pointers mean the features were not measured.
struct DetectorInputs {
  int32_t detector = kDetectorClassic;  // DetectorCode
  int32_t sourceMode = kModeTvRadio;    // SourceModeCode
  const FeatureSignal* signal = nullptr;
  const FrameFeatures* frames = nullptr;
};

// The whole analysis of a freshly loaded envelope with the chosen detector. The classic
// detector runs RunAnalysis exactly; the precise one normalises the envelope the same way
// (for the view) and lays its plan over the marks.
void AnalyseWithDetector(VolumeEnvelope* envelope, const WaveFormat& format, uint32_t dataSize,
                         const DetectorInputs& in, AnalysisState* analysis, CutList* cuts,
                         DetectionNotes* notes, UserInterface* ui);

// Runs the detection again on an envelope AnalyseWithDetector already normalised (after a
// change of detector): the silence level is chosen afresh from the histogram, the marks
// replaced. A classic result equals the one a fresh analysis gives.
void RedetectCommercials(const VolumeEnvelope& envelope, const WaveFormat& format,
                         uint32_t dataSize, const DetectorInputs& in, AnalysisState* analysis,
                         CutList* cuts, DetectionNotes* notes, UserInterface* ui);

}  // namespace spl
