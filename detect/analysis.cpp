// Placeholder so every target links; replaced by the real implementation.
#include "detect/analysis.h"

namespace spl {

void ResetAnalysis(AnalysisState*) {}
void RunAnalysis(VolumeEnvelope*, const WaveFormat&, uint32_t, int32_t, AnalysisState*, CutList*,
                 UserInterface*) {}
void NormalizeEnvelope(VolumeEnvelope*, AnalysisState*) {}
void ChooseSilenceLevel(uint32_t, AnalysisState*) {}
void DetectSceneChanges(const VolumeEnvelope&, uint32_t, AnalysisState*, CutList*, UserInterface*) {}

}  // namespace spl
