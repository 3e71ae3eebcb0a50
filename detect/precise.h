// The precise detector: candidate boundaries from an adaptive silence level and from the ends
// of repeated stretches, a bounded content score, a bounded likeness to the recording's own
// repeated spots, and a dynamic programme that labels the stretches between boundaries kept or
// cut from spot lengths, boundary scores, repetition and contrast. Nothing is cut for being
// first or last.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/detector.h"
#include "detect/precise_features.h"
#include "source/feature_pass.h"

namespace spl {

// The detector's weights and limits (fitted on a tuning set; see bench/accuracy).
struct PreciseParams {
  // Silence level: floor F = floorPercentile of the 5 ms levels (dB), median A,
  // level F + clamp(levelShare * (A - F), levelMinDb, levelMaxDb).
  double floorPercentile = 0.3;
  double levelShare = 0.3;
  double levelMinDb = 6.0;
  double levelMaxDb = 20.0;
  uint32_t mergeGapSteps = 4;   // silent runs closer than 20 ms are one run
  uint32_t minRunSteps = 24;    // runs shorter than 120 ms are dropped
  // A stretch's length may also be measured from inside the silent runs at its ends: its
  // start up to 2 x reachMaxSeconds before the end of its run, its end as far after the start
  // of its run (where a spot's sound starts and stops), for reachShare of the length score of
  // an exact spot length so met (0: from the runs' middles only).
  double reachMaxSeconds = 0.25;
  double reachShare = 0.6;
  // Where the label changes at a run longer than 2 x reachMaxSeconds, the plan's edge moves
  // from the run's middle this share of the way to reachMaxSeconds short of its inner end.
  double edgePlaceShare = 1.0;
  // Boundary score: logistic of bias + weights of log run length, depth, level change, timbre change.
  double boundaryBias = -6.5;
  double boundaryLength = 0.45;  // per natural log of (run seconds / 0.1 s)
  double boundaryDepth = 0.03;   // per dB the run lies below the loudness around it
  double boundaryLevel = 0.23;   // per dB of level change across the run
  double boundaryTimbre = 0.45;  // per dB of mean band change across the run
  double boundaryFloor = -0.35;  // per dB the run lies above the recording's floor (clamped to +-20)
  // Base rate: a recording holds about edgesPerMinute spot edges however many pauses its
  // programme has, so where silences are few each is likelier an edge: the log-odds rise by
  // priorWeight times the change of log-odds of the share edgesPerMinute / (silences per
  // minute) from its value at refSilencesPerMinute, at most 2, and less in recordings under
  // 10 minutes. The weights above were fitted on recordings with many silences, so a
  // recording with more is never lowered.
  double edgesPerMinute = 1.0;
  double refSilencesPerMinute = 8.0;
  double priorWeight = 1.0;
  double repeatEndScore = 0.5;   // score of a boundary at the end of a repeated stretch
  double edgeScore = 0.3;        // score of the recording's start and end as a boundary
  // Repetition.
  double minLagSeconds = 60.0;
  double blockSeconds = 0.5;
  double maxBitErrorRate = 0.30;
  double minRepeatSeconds = 3.0;
  uint32_t minVotes = 6;
  // Cut stretch score.
  double lengthWeight = 3.0;     // a stretch right on a spot length
  double lengthSigma = 0.25;     // s: width of a spot-length window
  double lengthSigmaShare = 0.005;  // and its growth with the length
  double minLengthScore = 0.1;   // a cut stretch needs at least this length score (or to be a truncated spot)
  double cutCost = 1.6;          // every cut stretch pays this
  double cutCostPerMinute = 0.0; // and this per minute of its length
  double boundaryWeight = 0.2;   // per unit of the log-odds of the weaker end's score
  double repeatWeight = 2.0;     // a stretch repeated elsewhere as a whole
  double repeatShareFloor = 0.25;// a repeated share up to this earns nothing, 1 earns repeatWeight
  double contentWeight = 1.7;    // per unit of mean content score
  double contentBound = 0.9;     // |content term| of one stretch at most this
  // Likeness to this recording's own repeated spots (see SpotLikeness): a cut stretch earns
  // spotLikeWeight per unit of its mean likeness, at most spotLikeBound either way.
  double spotLikeWeight = 0.5;
  double spotLikeBound = 0.6;
  double spotLikeRepeatSeconds = 10.0;  // the repeats learnt from are at least this long
  double spotLikeMinSeconds = 30.0;     // and cover at least this many seconds, as do the others
  double spotLikeMinSeparation = 0.5;   // squared distance of the two centres (z) needed to say
  // The content score per second: weights of robust z-scores against this recording's own
  // seconds (Apart: by the size of the deviation, either way).
  double contentLevel = 0.35;      // louder
  double contentLevelApart = 0.1;  // louder or softer
  double contentShape = 0.0;       // band shape away from the recording's median shape
  double contentFlatness = -0.2;   // flatness apart
  double contentFlux = 0.0;        // flux apart
  double contentVariation = -0.4;  // level variation within the second
  double contentLowShare = -0.5;   // share of low-energy steps
  double switchCost = 0.72;      // every change between kept and cut
  double edgeRepeatShare = 0.6;  // a truncated stretch at the start or end is cut only this repeated
  // Confidence: logistic of the stretch's margin.
  double confidenceScale = 1.0;
  double confidenceBias = 0.6;
};

PreciseParams DefaultPreciseParams();

// ---- silences and boundaries --------------------------------------------------------------

// 5 ms levels in dB (power 0 reads as kSilenceFloorDb).
constexpr double kSilenceFloorDb = -120.0;
std::vector<float> StepLevelsDb(const std::vector<float>& stepPower);

// The adaptive silence level of the levels (dB).
double AdaptiveSilenceLevel(const std::vector<float>& levelsDb, const PreciseParams& p);

struct SilenceRun {
  uint32_t start = 0;  // first silent step
  uint32_t end = 0;    // one past the last
};
// Runs of steps below level, gaps under mergeGapSteps merged, runs under minRunSteps dropped.
std::vector<SilenceRun> FindSilenceRuns(const std::vector<float>& levelsDb, double level,
                                        const PreciseParams& p);

struct Boundary {
  uint32_t position = 0;  // EnvelopeSteps
  double score = 0;       // 0..1: how likely a spot boundary lies here
  bool fromRepeat = false;  // found at the end of a repeated stretch, not at a silence
  // What the score of a silence is made of.
  double seconds = 0;     // length of the silent run
  double floorDb = 0;     // the run's mean level above the recording's floor (negative: below it)
  double depthDb = 0;     // how far the run lies below the loudness around it
  double changeDb = 0;    // level change across the run
  double timbreDb = 0;    // mean change of the band shape across the run
  // The silent run's extent around position, steps (0 for a boundary not at a silence): a
  // spot's own silent head or tail, or a pause of the programme, makes the run longer than
  // the joint, and the spot's edge lies inside it.
  uint32_t reachBefore = 0;
  uint32_t reachAfter = 0;
};

// The score of a silence boundary from its measures, its log-odds moved by priorLogOdds.
double SilenceBoundaryScore(const Boundary& b, const PreciseParams& p, double priorLogOdds = 0.0);
// The move of the log-odds for a recording of the given minutes with silences runs.
double SilencePriorLogOdds(size_t silences, double minutes, const PreciseParams& p);

// ---- repetition ------------------------------------------------------------------------

struct RepeatMatch {
  uint32_t first = 0;   // first frame of the earlier copy
  uint32_t second = 0;  // first frame of the later copy
  uint32_t length = 0;  // frames
};
// Repeated stretches at lags of at least minLagSeconds, verified by the bit error rate of
// blocks, grown both ways and refined to the frame.
std::vector<RepeatMatch> FindRepeats(const FrameFeatures& frames, const PreciseParams& p);
// Bit error rate of count frames of prints at a and b.
double BitErrorRate(const std::vector<uint16_t>& print, uint32_t a, uint32_t b, uint32_t count);

// ---- content ----------------------------------------------------------------------------

// The measures of each second, each in robust z against this recording's own seconds.
enum SecondMeasure {
  kMeasureLevel,      // mean level of the loud steps
  kMeasureVariation,  // level variation within the second
  kMeasureLowShare,   // share of low-energy steps
  kMeasureShape,      // distance of the band shape from the recording's median shape
  kMeasureFlatness,   // spectral flatness
  kMeasureFlux,       // spectral flux
  kSecondMeasures
};
struct SecondMeasures {
  std::vector<float> z[kSecondMeasures];  // per second, robust z
};

// Per second (one more entry, 0, past the last): how like this recording's own repeated spots
// it sounds against its other seconds. The seconds of which spotShare is at least 0.95 and
// those of which it is 0 give a centre each in the measures; each second is placed on the
// line between them, +0.5 at the spots' centre and -0.5 at the others' (held within +-1.5).
// All 0 where either holds fewer than spotLikeMinSeconds seconds or the centres lie closer
// than spotLikeMinSeparation.
std::vector<float> SpotLikeness(const SecondMeasures& measures, const std::vector<float>& spotShare,
                                const PreciseParams& p);

// ---- the plan ----------------------------------------------------------------------------

// Everything the labelling reads, per EnvelopeStep or per second.
struct PreciseEvidence {
  uint32_t length = 0;                 // N
  std::vector<Boundary> boundaries;    // ascending, without 0 and N
  std::vector<float> repeatedShare;    // per second: share of the second inside a repeat
  std::vector<float> content;          // per second: bounded content score (spot-like > 0)
  std::vector<float> spotLike;         // per second: likeness to this recording's repeated spots
                                       // (empty: not measured)
};

// Labels the stretches between evidence.boundaries for sourceMode (kModeTvRadio or
// kModeStreaming) and writes the plan, covering 0..length, into *plan.
void LabelStretches(const PreciseEvidence& evidence, int32_t sourceMode, const PreciseParams& p,
                    std::vector<SegmentNote>* plan);

// The length score of a cut stretch of the given seconds, 0..1 (1 on a spot length).
double SpotLengthScore(double seconds, int32_t sourceMode, const PreciseParams& p, double* matched);
// The same for a stretch whose length may be anything from shortest to longest seconds: the
// best of the lengths between for an exact spot length, the middle one for a window of them.
double SpotLengthScoreWithin(double shortest, double longest, int32_t sourceMode,
                             const PreciseParams& p, double* matched);

// The whole detector: evidence from the signal and frames, then the labels. Manual mode and a
// recording without features give one kept stretch.
void DetectPrecise(const FeatureSignal& signal, const FrameFeatures& frames, uint32_t length,
                   int32_t sourceMode, const PreciseParams& p, DetectionNotes* notes);

// The evidence alone (for tests and the accuracy bench).
void GatherEvidence(const FeatureSignal& signal, const FrameFeatures& frames, uint32_t length,
                    const PreciseParams& p, PreciseEvidence* evidence);

}  // namespace spl
