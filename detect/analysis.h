// The analysis pipeline: normalisation of the envelope, the silence level, the scene-change
// scans, then the commercial detection.
#pragma once

#include <cstdint>

#include "detect/cut_list.h"
#include "platform/platform.h"
#include "platform/window_text.h"
#include "source/source_wave.h"

namespace spl {

constexpr uint32_t kVolumeLevels = 5120;  // normalised values 0..5119

enum SourceModeCode : int32_t { kModeManual = 0, kModeTvRadio = 1, kModeStreaming = 2, kModeCount };

struct AnalysisState {
  uint32_t histogram[kVolumeLevels] = {};  // VolumeHistogram: count of each normalised value
  uint16_t silenceLevel = 0;               // SilenceLevel: values strictly below are silent
  uint32_t sceneChangesFound = 0;          // marks found by the last scan
};

void ResetAnalysis(AnalysisState* analysis);

// Runs the whole pipeline on a loaded envelope for sourceMode, drawing its progress lines
// through ui (may be null). Leaves the marks and flags in cuts and sets its end slot to N;
// the caller sets the view length and repaints.
void RunAnalysis(VolumeEnvelope* envelope, const WaveFormat& format, uint64_t dataSize,
                 int32_t sourceMode, AnalysisState* analysis, CutList* cuts, UserInterface* ui);

// The stages, for tests and benchmarks.
// Scales entries 0..N-1 so that the peak becomes 5119 and counts each scaled value in the
// histogram. An entry above the peak (which the loader never leaves) is taken as the peak.
void NormalizeEnvelope(VolumeEnvelope* envelope, AnalysisState* analysis);
void ChooseSilenceLevel(uint32_t length, AnalysisState* analysis);
// Up to three scans, adjusting the silence level by 2 between them towards 0.72 to 1.2 marks
// per minute. Every mark found is stored, the table growing as needed; the level never goes
// below 0.
void DetectSceneChanges(const VolumeEnvelope& envelope, uint32_t durationSeconds,
                        AnalysisState* analysis, CutList* cuts, UserInterface* ui);
// One scan at silenceLevel: empties slot 0, the mark slots and the flags (ClearMarks), stores
// the scene changes in slots 1, 2, ... and returns how many were found. Only when the table
// cannot grow for lack of memory are the later ones counted and not stored.
uint32_t ScanSceneChanges(const VolumeEnvelope& envelope, uint16_t silenceLevel, CutList* cuts);

// The silence tests by their plain definitions (the scan computes the same sums
// incrementally). Entries outside 0..N-1 read as 0.
// True when the count entries from start average at most silenceLevel.
bool IsQuietStretch(const VolumeEnvelope& envelope, int64_t start, uint32_t count,
                    uint16_t silenceLevel);
// True when index is at least 300 and the 500 entries before it and the 300 after it each
// average at most 400.
bool IsQuietNeighbourhood(const VolumeEnvelope& envelope, int64_t index);
// Entry k of the envelope, 0 outside 0..N-1.
uint16_t EnvelopeEntry(const VolumeEnvelope& envelope, int64_t k);

// Progress lines of the analysis, drawn at x = kProgressTextX on the progress panel.
constexpr int kProgressTextX = 336;
constexpr int kProgressNormalizeY = 240;
constexpr int kProgressSilenceY = 260;
constexpr int kProgressSceneY = 280;
constexpr int kProgressCommercialsY = 300;
constexpr int kProgressDoneY = 320;
inline constexpr WindowText kTextNormalize = {  // 音量表示を最適化中
    "\x89\xb9\x97\xca\x95\x5c\x8e\xa6\x82\xf0\x8d\xc5\x93\x4b\x89\xbb\x92\x86",
    "Scaling the volume graph"};
inline constexpr WindowText kTextSilence = {  // 空白の音量を検出中
    "\x8b\xf3\x94\x92\x82\xcc\x89\xb9\x97\xca\x82\xf0\x8c\x9f\x8f\x6f\x92\x86",
    "Finding the level of silence"};
inline constexpr WindowText kTextScene = {  // シーンチェンジを検出中
    "\x83\x56\x81\x5b\x83\x93\x83\x60\x83\x46\x83\x93"
    "\x83\x57\x82\xf0\x8c\x9f\x8f\x6f\x92\x86",
    "Finding scene changes"};
inline constexpr WindowText kTextCommercials = {  // 自動CM検出処理中
    "\x8e\xa9\x93\xae\x43\x4d\x8c\x9f\x8f\x6f\x8f\x88\x97\x9d\x92\x86",
    "Finding the commercials"};
inline constexpr WindowText kTextDone = {"\x8a\xae\x97\xb9", "Done"};  // 完了

// Draws one progress line at (kProgressTextX, y) in the surface's text colours and shows it
// at once, in the current language. Nothing happens when ui is null.
void DrawProgressLine(UserInterface* ui, int y, const WindowText& text);

// Thins the scene-change marks and sets the cut flags with the window table of the mode
// (kModeTvRadio or kModeStreaming). Keeps every mark its thinning leaves, growing the table
// when a compaction needs one slot more. Sets the end slot to length.
void DetectCommercials(CutList* cuts, int32_t sourceMode, uint32_t length, UserInterface* ui);

}  // namespace spl
