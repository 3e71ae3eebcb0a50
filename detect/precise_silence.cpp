// The precise detector's silences: 5 ms levels, the silence level from the recording's own
// level distribution, silent runs, and the score of each run as a spot boundary.
#include <algorithm>
#include <cmath>

#include "detect/precise.h"
#include "detect/precise_internal.h"

namespace spl {

namespace {

constexpr uint32_t kAroundSteps = 400;     // 2 s on each side of a run: the loudness around it
// The length term is the log of the run's seconds over this, so a 0.1 s run adds nothing, a 0.2 s
// run adds 0.69 times its weight, and a shorter run counts with the opposite sign.
constexpr double kRunBaseSeconds = 0.1;    // the length term counts from this
constexpr double kMaxDepthDb = 60.0;
constexpr double kMinPriorShare = 0.02;  // the base-rate share of edges is held within these
constexpr double kMaxPriorShare = 0.8;
constexpr double kMaxPriorMove = 2.0;    // and its move of the log-odds
constexpr double kPriorFullMinutes = 10.0;  // a shorter recording's count of silences says less

// Mean of the levels of [from, to) that are not silent, or fallback when all are.
double MeanLoudDb(const std::vector<float>& levels, int64_t from, int64_t to, double level,
                  double fallback) {
  // Callers pass windows that reach past either end of the recording; they are cut to what exists,
  // so a run near an end is judged from fewer steps.
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, static_cast<int64_t>(levels.size()));
  double sum = 0.0;
  int64_t n = 0;
  for (int64_t k = from; k < to; ++k) {
    // A level equal to the threshold counts as loud here and in FindSilenceRuns, so a step is
    // never both.
    if (levels[k] >= level) {
      sum += levels[k];
      ++n;
    }
  }
  return n > 0 ? sum / static_cast<double>(n) : fallback;
}

// Mean band shape (band levels less their mean) of the loud frames of [from, to).
bool MeanShape(const FrameFeatures& frames, int64_t from, int64_t to, float loudDb, float* shape) {
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, frames.count);
  std::fill(shape, shape + kBandCount, 0.0f);
  int n = 0;
  for (int64_t f = from; f < to; ++f) {
    if (frames.levelDb[f] < loudDb) continue;
    const float* db = &frames.bandDb[static_cast<uint64_t>(f) * kBandCount];
    float mean = 0.0f;
    for (int b = 0; b < kBandCount; ++b) mean += db[b];
    mean /= kBandCount;
    // Taking off the frame's own mean leaves only the balance between bands, so a plain change of
    // loudness does not show up as a change of timbre.
    for (int b = 0; b < kBandCount; ++b) shape[b] += db[b] - mean;
    ++n;
  }
  // With no loud frame the shape stays all zeros, which is no measurement; the caller must check
  // the result before using it.
  if (n == 0) return false;
  for (int b = 0; b < kBandCount; ++b) shape[b] /= static_cast<float>(n);
  return true;
}

}  // namespace

double SilencePriorLogOdds(size_t silences, double minutes, const PreciseParams& p) {
  if (minutes <= 0.0 || p.priorWeight == 0.0 || p.refSilencesPerMinute <= 0.0) return 0.0;
  auto logOdds = [](double share) {
    share = std::clamp(share, kMinPriorShare, kMaxPriorShare);
    return std::log(share / (1.0 - share));
  };
  // No silences count as one, which keeps the rate above zero for the division below.
  double perMinute = std::max(static_cast<double>(silences), 1.0) / minutes;
  double move = logOdds(p.edgesPerMinute / perMinute) - logOdds(p.edgesPerMinute / p.refSilencesPerMinute);
  // The lower bound of 0 means that, at a positive weight, many silences never lower a score. The
  // result then shrinks with the duration: 5 minutes give half the move.
  return std::clamp(p.priorWeight * move, 0.0, kMaxPriorMove) * std::min(1.0, minutes / kPriorFullMinutes);
}

double SilenceBoundaryScore(const Boundary& b, const PreciseParams& p, double priorLogOdds) {
  // The terms add up as log-odds. The logarithm needs a run longer than zero seconds.
  double z = priorLogOdds + p.boundaryBias + p.boundaryLength * std::log(b.seconds / kRunBaseSeconds) +
             p.boundaryDepth * b.depthDb + p.boundaryLevel * b.changeDb +
             p.boundaryTimbre * b.timbreDb + p.boundaryFloor * std::clamp(b.floorDb, -20.0, 20.0);
  return Logistic(z);
}

std::vector<float> StepLevelsDb(const std::vector<float>& stepPower) {
  std::vector<float> levels(stepPower.size());
  const double floorPower = std::pow(10.0, kSilenceFloorDb / 10.0);
  for (size_t k = 0; k < stepPower.size(); ++k) {
    // Digital silence has zero power, whose logarithm is minus infinity; the floor keeps every
    // such level finite.
    double p = std::max<double>(stepPower[k], floorPower);
    levels[k] = static_cast<float>(10.0 * std::log10(p));
  }
  return levels;
}

double Percentile(const std::vector<float>& values, double percent) {
  if (values.empty()) return kSilenceFloorDb;
  // The rank is rounded down and nothing is interpolated: the 50th percentile of four values is
  // index 1, the second smallest.
  size_t index = static_cast<size_t>(std::clamp(percent / 100.0, 0.0, 1.0) * (values.size() - 1));
  return ValueAtRank(values, index);
}

LevelSpread SpreadOf(const std::vector<float>& levelsDb, const PreciseParams& p) {
  LevelSpread s;
  s.floorDb = Percentile(levelsDb, p.floorPercentile);
  s.medianDb = Percentile(levelsDb, 50.0);
  return s;
}

double SilenceLevelOf(const LevelSpread& s, const PreciseParams& p) {
  // With a floor of -70 dB, a median of -30 dB and a share of 0.25, the level is -60 dB if the
  // limits allow a rise of 10. levelMinDb must not exceed levelMaxDb, as std::clamp requires.
  double rise = std::clamp(p.levelShare * (s.medianDb - s.floorDb), p.levelMinDb, p.levelMaxDb);
  return s.floorDb + rise;
}

double AdaptiveSilenceLevel(const std::vector<float>& levelsDb, const PreciseParams& p) {
  if (levelsDb.empty()) return kSilenceFloorDb;
  return SilenceLevelOf(SpreadOf(levelsDb, p), p);
}

std::vector<SilenceRun> FindSilenceRuns(const std::vector<float>& levelsDb, double level,
                                        const PreciseParams& p) {
  std::vector<SilenceRun> runs;
  const uint32_t n = static_cast<uint32_t>(levelsDb.size());
  for (uint32_t k = 0; k < n;) {
    if (levelsDb[k] >= level) {
      ++k;
      continue;
    }
    uint32_t start = k;
    while (k < n && levelsDb[k] < level) ++k;
    // Joining comes before the length test, so short pieces can survive together: with a merge gap
    // of 3 and a minimum of 8, [10,14) and [16,20) become [10,20) and are kept, though neither
    // would be alone.
    if (!runs.empty() && start - runs.back().end < p.mergeGapSteps) {
      runs.back().end = k;
    } else {
      runs.push_back({start, k});
    }
  }
  std::vector<SilenceRun> kept;
  for (const SilenceRun& r : runs) {
    if (r.end - r.start >= p.minRunSteps) kept.push_back(r);
  }
  return kept;
}

std::vector<Boundary> ScoreSilenceRuns(const std::vector<SilenceRun>& runs,
                                       const std::vector<float>& levelsDb, double level,
                                       const LevelSpread& spread, const FrameFeatures& frames,
                                       const PreciseParams& p) {
  std::vector<Boundary> boundaries;
  const double median = spread.medianDb;
  const double floorDb = spread.floorDb;
  const float loudFrameDb = static_cast<float>(level);
  const double prior = SilencePriorLogOdds(runs.size(), levelsDb.size() / (60.0 * kStepsPerSecond), p);
  for (const SilenceRun& r : runs) {
    double runSum = 0.0;
    for (uint32_t k = r.start; k < r.end; ++k) runSum += levelsDb[k];
    // A joined run includes the loud steps it bridged, and these raise its mean.
    double runDb = runSum / (r.end - r.start);
    // The start is widened to signed 64 bits before the subtraction, as an unsigned one would wrap
    // for a run in the first 2 s.
    double before = MeanLoudDb(levelsDb, int64_t{r.start} - kAroundSteps, r.start, level, median);
    double after = MeanLoudDb(levelsDb, r.end, int64_t{r.end} + kAroundSteps, level, median);
    // Depth is measured from the quieter side: with -20 dB before, -35 dB after and -70 dB in the
    // run it is 35, while the change is 15.
    double depth = std::clamp(std::min(before, after) - runDb, 0.0, kMaxDepthDb);
    double change = std::fabs(before - after);
    double timbre = 0.0;
    float shapeBefore[kBandCount], shapeAfter[kBandCount];
    bool haveBefore = MeanShape(frames, FrameAt(frames, int64_t{r.start} - kAroundSteps),
                                FrameAt(frames, r.start), loudFrameDb, shapeBefore);
    bool haveAfter = MeanShape(frames, FrameAt(frames, r.end),
                               FrameAt(frames, int64_t{r.end} + kAroundSteps), loudFrameDb, shapeAfter);
    // When either side has no loud frame, timbre stays 0 and so speaks for no change.
    if (haveBefore && haveAfter) {
      for (int b = 0; b < kBandCount; ++b) timbre += std::fabs(shapeBefore[b] - shapeAfter[b]);
      timbre /= kBandCount;
    }
    Boundary b;
    // The halves always add up to the run; an odd one is longer after the middle: [10,15) gives
    // position 12, reach 2 before and 3 after.
    b.position = (r.start + r.end) / 2;
    b.reachBefore = b.position - r.start;
    b.reachAfter = r.end - b.position;
    b.seconds = static_cast<double>(r.end - r.start) / kStepsPerSecond;
    b.floorDb = runDb - floorDb;
    b.depthDb = depth;
    b.changeDb = change;
    b.timbreDb = timbre;
    // Scored last, since the score reads the fields set above.
    b.score = SilenceBoundaryScore(b, p, prior);
    boundaries.push_back(b);
  }
  return boundaries;
}

}  // namespace spl
