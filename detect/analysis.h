// The analysis pipeline: normalisation of the envelope, the silence level, the scene-change
// scans, then the commercial detection.
#pragma once

#include <cstdint>

#include "detect/cut_list.h"
#include "platform/platform.h"
#include "source/source_wave.h"

namespace spl {

constexpr uint32_t kVolumeLevels = 5120;  // normalised values 0..5119

enum SourceModeCode : int32_t { kModeManual = 0, kModeTvRadio = 1, kModeStreaming = 2, kModeCount };

struct AnalysisState {
  uint32_t histogram[kVolumeLevels] = {};  // VolumeHistogram: count of each normalised value
  uint16_t silenceLevel = 0;               // SilenceLevel: values strictly below are silent
  uint32_t sceneChangesFound = 0;          // marks found by the last scan, stored or not
};

void ResetAnalysis(AnalysisState* analysis);

// Runs the whole pipeline on a loaded envelope for sourceMode, drawing its progress lines
// through ui (may be null). Leaves the marks and flags in cuts and sets cuts->position[256]
// to N; the caller sets the view length and repaints.
void RunAnalysis(VolumeEnvelope* envelope, const WaveFormat& format, uint32_t dataSize,
                 int32_t sourceMode, AnalysisState* analysis, CutList* cuts, UserInterface* ui);

// The stages, for tests and benchmarks.
void NormalizeEnvelope(VolumeEnvelope* envelope, AnalysisState* analysis);
void ChooseSilenceLevel(uint32_t length, AnalysisState* analysis);
void DetectSceneChanges(const VolumeEnvelope& envelope, uint32_t durationSeconds,
                        AnalysisState* analysis, CutList* cuts, UserInterface* ui);

// Thins the scene-change marks and sets the cut flags with the window table of the mode
// (kModeTvRadio or kModeStreaming). Sets position[256] to length.
void DetectCommercials(CutList* cuts, int32_t sourceMode, uint32_t length, UserInterface* ui);

}  // namespace spl
