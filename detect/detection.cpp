// The chosen detector over an analysed recording.
#include "detect/detection.h"

namespace spl {

namespace {

// Routes a recording to one of two detectors and leaves marks and notes that agree. The classic
// path sets the marks first and ClassicNotes then reads them; the precise path works the other
// way, planning notes that are then laid down as marks. RedetectCommercials takes the envelope as
// const, so AnalyseWithDetector must have normalised it earlier.
void RunPrecise(uint32_t length, const DetectorInputs& in, CutList* cuts, DetectionNotes* notes) {
  FeatureSignal none;
  FrameFeatures noFrames;
  const FeatureSignal& signal = in.signal ? *in.signal : none;
  const FrameFeatures& frames = in.frames ? *in.frames : noFrames;
  DetectPrecise(signal, frames, length, in.sourceMode, DefaultPreciseParams(), notes);
  // This may rewrite the segments too, so the notes match the marks: kept 0..100, kept 100..300
  // and cut 300..500 become kept 0..300 and cut 300..500, with one mark at 300.
  PlanToCutList(&notes->segments, length, cuts);
}

}  // namespace

void AnalyseWithDetector(VolumeEnvelope* envelope, const WaveFormat& format, uint32_t dataSize,
                         const DetectorInputs& in, AnalysisState* analysis, CutList* cuts,
                         DetectionNotes* notes, UserInterface* ui) {
  if (in.detector != kDetectorPrecise) {
    RunAnalysis(envelope, format, dataSize, in.sourceMode, analysis, cuts, ui);
    ClassicNotes(*cuts, in.sourceMode, notes);
    return;
  }
  // Normalisation and the silence level as the classic pipeline has them, no scene changes.
  RunAnalysis(envelope, format, dataSize, kModeManual, analysis, cuts, ui);
  RunPrecise(envelope->length, in, cuts, notes);
}

void RedetectCommercials(const VolumeEnvelope& envelope, const WaveFormat& format,
                         uint32_t dataSize, const DetectorInputs& in, AnalysisState* analysis,
                         CutList* cuts, DetectionNotes* notes, UserInterface* ui) {
  const uint32_t length = envelope.length;
  ClearMarks(cuts);
  // Chosen before the branch, so the analysis state is refreshed for either detector, though
  // RunPrecise never reads it.
  ChooseSilenceLevel(length, analysis);
  if (in.detector == kDetectorPrecise) {
    RunPrecise(length, in, cuts, notes);
    return;
  }
  if (in.sourceMode == kModeTvRadio || in.sourceMode == kModeStreaming) {
    DetectSceneChanges(envelope, DurationSeconds(dataSize, format), analysis, cuts, ui);
    DetectCommercials(cuts, in.sourceMode, length, ui);
  }
  // Manual mode skips both detection steps, so the closing position is set here for every classic
  // result.
  cuts->position.back() = length;
  ClassicNotes(*cuts, in.sourceMode, notes);
}

}  // namespace spl
