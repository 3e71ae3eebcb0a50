// Helpers the precise detector's files share: the logistic, percentiles, and the conversion
// between EnvelopeSteps and feature frames.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "detect/precise.h"
#include "platform/platform.h"

namespace spl {

inline double Logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

// The value at percent (0..100) of values (nearest rank below).
double Percentile(const std::vector<float>& values, double percent);

// The threads the precise detector's searches run on (the system's own thread calls).
SystemServices& DetectorThreads();

// The value at index of values in ascending order (index < size): what std::nth_element puts
// there, found through a histogram of the values' leading bits for long inputs.
float ValueAtRank(const std::vector<float>& values, size_t index);
// The same by std::nth_element alone, which it is held to.
float PlainValueAtRank(std::vector<float> values, size_t index);

// The frame whose centre lies nearest the start of step (may be negative or past the end).
inline int64_t FrameAt(const FrameFeatures& frames, int64_t step) {
  double centreOffset = static_cast<double>(kFrameSize / 2) / kFrameHop;  // frames
  return static_cast<int64_t>(std::floor(static_cast<double>(step) * frames.framesPerSecond /
                                             kStepsPerSecond - centreOffset + 0.5));
}

// The step at the centre of frame f.
inline int64_t StepAtFrame(const FrameFeatures& frames, double f) {
  if (frames.framesPerSecond <= 0.0) return 0;
  double centreOffset = static_cast<double>(kFrameSize / 2) / kFrameHop;
  return static_cast<int64_t>(std::floor((f + centreOffset) * kStepsPerSecond / frames.framesPerSecond + 0.5));
}

// The levels' floor (floorPercentile) and median, dB.
struct LevelSpread {
  double floorDb = 0;
  double medianDb = 0;
};
LevelSpread SpreadOf(const std::vector<float>& levelsDb, const PreciseParams& p);
// The silence level of a spread.
double SilenceLevelOf(const LevelSpread& spread, const PreciseParams& p);

// Scores every silent run as a boundary at its middle.
std::vector<Boundary> ScoreSilenceRuns(const std::vector<SilenceRun>& runs,
                                       const std::vector<float>& levelsDb, double level,
                                       const LevelSpread& spread, const FrameFeatures& frames,
                                       const PreciseParams& p);

}  // namespace spl
