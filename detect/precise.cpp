// The precise detector's evidence: silence boundaries, repeated stretches and their ends, and
// the per-second content score; then the labels.
#include "detect/precise.h"

#include <algorithm>
#include <cmath>

#include "detect/analysis.h"
#include "detect/precise_internal.h"

namespace spl {

namespace {

constexpr uint32_t kRepeatEndClearSteps = 200;  // a repeat end within 1 s of a silence adds nothing
constexpr uint32_t kMergeBoundarySteps = 100;   // boundaries within 0.5 s are one, the stronger
constexpr double kLowEnergyDropDb = 10.0;       // a step this far under its second's level is low
constexpr double kContentClamp = 2.0;           // per-second content score in -1..1 after scaling
constexpr double kMadToSigma = 1.4826;

// Content weights per robust z-score against this recording's own programme (the median of
// its seconds): a spot sounds unlike the programme around it, louder or softer, of another
// timbre, flatness and flux, and is often compressed (little level variation, few low-energy
// steps). Deviations count by size, since a spot may lie on either side; the offset takes
// off what an ordinary second deviates (the mean of a half-normal |z|).
constexpr double kHalfNormalMean = 0.8;  // mean |z| of an ordinary second
constexpr double kLoudFrameBelowMedianDb = 30.0;

struct SecondStats {
  std::vector<float> level, variation, lowShare;
  std::vector<float> shape, flatness, flux;  // from the frames: band-shape distance, means
};

// Per second: the distance of its mean band shape from the recording's median shape, and its
// mean flatness and flux, over the loud frames.
void MeasureFrameSeconds(const FrameFeatures& frames, size_t seconds, SecondStats* st) {
  st->shape.assign(seconds, 0.0f);
  st->flatness.assign(seconds, 0.0f);
  st->flux.assign(seconds, 0.0f);
  if (frames.count == 0) return;
  double median = Percentile(frames.levelDb, 50.0);
  std::vector<float> shapes(seconds * kBandCount, 0.0f);
  std::vector<double> count(seconds, 0.0);
  for (uint32_t f = 0; f < frames.count; ++f) {
    if (frames.levelDb[f] < median - kLoudFrameBelowMedianDb) continue;
    int64_t step = StepAtFrame(frames, f);
    size_t s = step < 0 ? 0 : static_cast<size_t>(step) / kStepsPerSecond;
    if (s >= seconds) break;
    const float* db = &frames.bandDb[uint64_t{f} * kBandCount];
    float mean = 0.0f;
    for (int b = 0; b < kBandCount; ++b) mean += db[b];
    mean /= kBandCount;
    for (int b = 0; b < kBandCount; ++b) shapes[s * kBandCount + b] += db[b] - mean;
    st->flatness[s] += frames.flatness[f];
    st->flux[s] += frames.flux[f];
    count[s] += 1.0;
  }
  std::vector<float> model(kBandCount, 0.0f), column;
  for (size_t s = 0; s < seconds; ++s) {
    if (count[s] == 0) continue;
    for (int b = 0; b < kBandCount; ++b) shapes[s * kBandCount + b] /= static_cast<float>(count[s]);
    st->flatness[s] /= static_cast<float>(count[s]);
    st->flux[s] /= static_cast<float>(count[s]);
  }
  for (int b = 0; b < kBandCount; ++b) {
    column.clear();
    for (size_t s = 0; s < seconds; ++s) {
      if (count[s] > 0) column.push_back(shapes[s * kBandCount + b]);
    }
    model[b] = static_cast<float>(Percentile(column, 50.0));
  }
  for (size_t s = 0; s < seconds; ++s) {
    if (count[s] == 0) continue;
    float d = 0.0f;
    for (int b = 0; b < kBandCount; ++b) d += std::fabs(shapes[s * kBandCount + b] - model[b]);
    st->shape[s] = d / kBandCount;
  }
}

SecondStats MeasureSeconds(const std::vector<float>& levels, double silence) {
  SecondStats st;
  size_t seconds = levels.size() / kStepsPerSecond;
  st.level.resize(seconds);
  st.variation.resize(seconds);
  st.lowShare.resize(seconds);
  for (size_t s = 0; s < seconds; ++s) {
    const float* v = &levels[s * kStepsPerSecond];
    double sum = 0, sq = 0;
    for (uint32_t k = 0; k < kStepsPerSecond; ++k) {
      double x = std::max<double>(v[k], silence);
      sum += x;
      sq += x * x;
    }
    double mean = sum / kStepsPerSecond;
    int low = 0;
    for (uint32_t k = 0; k < kStepsPerSecond; ++k) low += v[k] < mean - kLowEnergyDropDb;
    st.level[s] = static_cast<float>(mean);
    st.variation[s] = static_cast<float>(std::sqrt(std::max(0.0, sq / kStepsPerSecond - mean * mean)));
    st.lowShare[s] = static_cast<float>(low) / kStepsPerSecond;
  }
  return st;
}

// (x - median) / (1.4826 MAD), per value.
std::vector<float> RobustZ(const std::vector<float>& x) {
  std::vector<float> z(x.size(), 0.0f);
  if (x.empty()) return z;
  double median = Percentile(x, 50.0);
  std::vector<float> dev(x.size());
  for (size_t i = 0; i < x.size(); ++i) dev[i] = static_cast<float>(std::fabs(x[i] - median));
  double mad = Percentile(dev, 50.0) * kMadToSigma;
  if (mad < 1e-6) return z;
  for (size_t i = 0; i < x.size(); ++i) z[i] = static_cast<float>((x[i] - median) / mad);
  return z;
}

std::vector<float> ContentScore(const std::vector<float>& levels, double silence,
                                const FrameFeatures& frames, const PreciseParams& p) {
  SecondStats st = MeasureSeconds(levels, silence);
  MeasureFrameSeconds(frames, st.level.size(), &st);
  std::vector<float> zl = RobustZ(st.level), zv = RobustZ(st.variation), zs = RobustZ(st.lowShare);
  std::vector<float> zd = RobustZ(st.shape), zf = RobustZ(st.flatness), zx = RobustZ(st.flux);
  std::vector<float> content(st.level.size() + 1, 0.0f);
  for (size_t s = 0; s < st.level.size(); ++s) {
    double c = p.contentLevel * zl[s] +
               p.contentLevelApart * (std::fabs(zl[s]) - kHalfNormalMean) +
               p.contentShape * zd[s] +
               p.contentFlatness * (std::fabs(zf[s]) - kHalfNormalMean) +
               p.contentFlux * (std::fabs(zx[s]) - kHalfNormalMean) +
               p.contentVariation * zv[s] + p.contentLowShare * zs[s];
    content[s] = static_cast<float>(std::clamp(c, -kContentClamp, kContentClamp) / kContentClamp);
  }
  return content;
}

std::vector<float> RepeatedShare(const FrameFeatures& frames, const std::vector<RepeatMatch>& matches,
                                 uint32_t length) {
  size_t seconds = length / kStepsPerSecond + 1;
  std::vector<float> share(seconds, 0.0f);
  if (frames.count == 0) return share;
  std::vector<int32_t> depth(frames.count + 1, 0);
  for (const RepeatMatch& m : matches) {
    for (uint32_t start : {m.first, m.second}) {
      depth[start] += 1;
      depth[std::min(frames.count, start + m.length)] -= 1;
    }
  }
  std::vector<double> sum(seconds, 0.0), count(seconds, 0.0);
  int32_t d = 0;
  for (uint32_t f = 0; f < frames.count; ++f) {
    d += depth[f];
    int64_t step = StepAtFrame(frames, f);
    if (step < 0) continue;
    size_t s = static_cast<size_t>(step) / kStepsPerSecond;
    if (s >= seconds) break;
    sum[s] += d > 0 ? 1.0 : 0.0;
    count[s] += 1.0;
  }
  for (size_t s = 0; s < seconds; ++s) share[s] = count[s] > 0 ? static_cast<float>(sum[s] / count[s]) : 0.0f;
  return share;
}

// Adds the ends of repeated stretches that lie away from every silence boundary.
void AddRepeatEnds(const FrameFeatures& frames, const std::vector<RepeatMatch>& matches,
                   uint32_t length, const PreciseParams& p, std::vector<Boundary>* boundaries) {
  std::vector<Boundary> extra;
  for (const RepeatMatch& m : matches) {
    for (uint32_t start : {m.first, m.second}) {
      int64_t ends[2] = {StepAtFrame(frames, start - 0.5), StepAtFrame(frames, start + m.length - 0.5)};
      for (int64_t e : ends) {
        if (e <= 0 || e >= static_cast<int64_t>(length)) continue;
        bool near = false;
        for (const Boundary& b : *boundaries) {
          near = near || std::llabs(static_cast<int64_t>(b.position) - e) <= kRepeatEndClearSteps;
        }
        if (near) continue;
        Boundary b;
        b.position = static_cast<uint32_t>(e);
        b.score = p.repeatEndScore;
        b.fromRepeat = true;
        extra.push_back(b);
      }
    }
  }
  boundaries->insert(boundaries->end(), extra.begin(), extra.end());
}

// Sorts and joins boundaries closer than kMergeBoundarySteps, keeping the stronger.
void TidyBoundaries(std::vector<Boundary>* boundaries) {
  std::sort(boundaries->begin(), boundaries->end(),
            [](const Boundary& a, const Boundary& b) { return a.position < b.position; });
  std::vector<Boundary> tidy;
  for (const Boundary& b : *boundaries) {
    if (!tidy.empty() && b.position - tidy.back().position < kMergeBoundarySteps) {
      if (b.score > tidy.back().score) tidy.back() = b;
      continue;
    }
    tidy.push_back(b);
  }
  *boundaries = std::move(tidy);
}

// The repetition search runs on a thread of its own beside the silences and the content.
struct RepeatJob {
  const FrameFeatures* frames = nullptr;
  const PreciseParams* params = nullptr;
  std::vector<RepeatMatch> matches;
};

void* RepeatWorker(void* arg) {
  auto* job = static_cast<RepeatJob*>(arg);
  job->matches = FindRepeats(*job->frames, *job->params);
  return nullptr;
}

}  // namespace

void GatherEvidence(const FeatureSignal& signal, const FrameFeatures& frames, uint32_t length,
                    const PreciseParams& p, PreciseEvidence* evidence) {
  *evidence = PreciseEvidence{};
  evidence->length = length;
  RepeatJob repeat;
  repeat.frames = &frames;
  repeat.params = &p;
  ThreadHandle worker;
  bool threaded = DetectorThreads().StartThread(RepeatWorker, &repeat, &worker);
  // The levels measured during the load where they were (used in place when they cover the
  // envelope as they are), else now.
  bool measured = frames.stepLevelDb.size() == signal.stepPower.size();
  std::vector<float> own;
  if (!measured || frames.stepLevelDb.size() != length) {
    own = measured ? frames.stepLevelDb : StepLevelsDb(signal.stepPower);
    own.resize(length, static_cast<float>(kSilenceFloorDb));
  }
  const std::vector<float>& levels = own.size() == length ? own : frames.stepLevelDb;
  LevelSpread spread = SpreadOf(levels, p);
  double level = levels.empty() ? kSilenceFloorDb : SilenceLevelOf(spread, p);
  std::vector<SilenceRun> runs = FindSilenceRuns(levels, level, p);
  evidence->boundaries = ScoreSilenceRuns(runs, levels, level, spread, frames, p);
  evidence->content = ContentScore(levels, level, frames, p);
  if (threaded) {
    DetectorThreads().JoinThread(worker);
  } else {
    RepeatWorker(&repeat);
  }
  const std::vector<RepeatMatch>& matches = repeat.matches;
  AddRepeatEnds(frames, matches, length, p, &evidence->boundaries);
  TidyBoundaries(&evidence->boundaries);
  evidence->repeatedShare = RepeatedShare(frames, matches, length);
}

void DetectPrecise(const FeatureSignal& signal, const FrameFeatures& frames, uint32_t length,
                   int32_t sourceMode, const PreciseParams& p, DetectionNotes* notes) {
  notes->detector = kDetectorPrecise;
  notes->segments.clear();
  if (length == 0) return;
  if ((sourceMode != kModeTvRadio && sourceMode != kModeStreaming) || !signal.present) {
    SegmentNote whole;
    whole.start = 0;
    whole.end = length;
    whole.reason = sourceMode == kModeManual ? "manual cut: nothing is detected" : "no features measured";
    notes->segments.push_back(whole);
    return;
  }
  PreciseEvidence evidence;
  GatherEvidence(signal, frames, length, p, &evidence);
  LabelStretches(evidence, sourceMode, p, &notes->segments);
}

}  // namespace spl
