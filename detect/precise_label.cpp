// The labelling of the precise detector: a dynamic programme over the candidate boundaries
// with two labels; a cut stretch earns its spot-length, boundary, repetition and bounded
// content terms, and every change of label costs a fixed penalty.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include "detect/analysis.h"
#include "detect/precise.h"
#include "detect/precise_internal.h"

namespace spl {

namespace {

// A spot length (or a run of lengths from low to high) and the score of a stretch on it.
struct SpotLength {
  double low;    // s
  double high;   // s
  double bonus;  // 0..1
};

// TV and radio: 15 and 30 s spots; two or three merged by a missed gap score less, and so
// does the rarer 20 s spot, which is cut only beside other spots or when repeated.
constexpr SpotLength kTvLengths[] = {{15, 15, 1.0}, {20, 20, 0.5},  {30, 30, 1.0}, {45, 45, 0.75},
                                     {60, 60, 0.8}, {75, 75, 0.55}, {90, 90, 0.55}};
// Streaming adds 60 s, 93 to 100 s and 120 s. A wide window is met by chance more often
// than an exact length, so it earns less.
constexpr SpotLength kStreamingLengths[] = {
    {15, 15, 1.0}, {30, 30, 1.0}, {45, 45, 0.75}, {60, 60, 0.9}, {75, 75, 0.55},
    {90, 90, 0.55}, {93, 100, 0.7}, {120, 120, 0.7}};

constexpr double kNone = -std::numeric_limits<double>::infinity();
constexpr double kTruncatedLengthShare = 0.6;  // a truncated spot's length term, of the full one
constexpr double kMaxKeptMargin = 4.0;

constexpr double kMinOdds = 1e-4;  // scores are held within this of 0 and 1

double LogOdds(double p) {
  p = std::clamp(p, kMinOdds, 1.0 - kMinOdds);
  return std::log(p / (1.0 - p));
}

struct Node {
  uint32_t position;
  double score;
  uint32_t reachBefore = 0;  // its silent run starts this far before position, steps
  uint32_t reachAfter = 0;   // and ends this far after
};

struct Labeller {
  const PreciseEvidence* ev = nullptr;
  const PreciseParams* p = nullptr;
  int32_t mode = kModeTvRadio;
  std::vector<Node> nodes;        // 0, the boundaries, N
  std::vector<double> repeatSum;  // prefix sums per second
  std::vector<double> contentSum;
  std::vector<double> likeSum;    // of the likeness to the recording's repeated spots
  double maxSeconds = 0;          // longest cut stretch
  double reachSteps = 0;          // PreciseParams::reachMaxSeconds in steps
};

double MaxSpotSeconds(int32_t mode, const PreciseParams& p) {
  double longest = 0;
  if (mode == kModeStreaming) {
    for (const SpotLength& s : kStreamingLengths) longest = std::max(longest, s.high);
  } else {
    for (const SpotLength& s : kTvLengths) longest = std::max(longest, s.high);
  }
  return longest + 4.0 * (p.lengthSigma + p.lengthSigmaShare * longest) + 2.0 * std::max(0.0, p.reachMaxSeconds);
}

// Mean of a per-second series over steps [a, b), from its prefix sums.
double MeanOver(const std::vector<double>& prefix, uint32_t a, uint32_t b) {
  if (prefix.size() < 2 || b <= a) return 0.0;
  double sa = static_cast<double>(a) / kStepsPerSecond, sb = static_cast<double>(b) / kStepsPerSecond;
  auto at = [&](double s) {
    size_t last = prefix.size() - 1;
    double c = std::clamp(s, 0.0, static_cast<double>(last));
    size_t i = static_cast<size_t>(c);
    if (i >= last) return prefix[last];
    return prefix[i] + (prefix[i + 1] - prefix[i]) * (c - static_cast<double>(i));
  };
  return (at(sb) - at(sa)) / (sb - sa);
}

std::vector<double> PrefixOf(const std::vector<float>& perSecond) {
  std::vector<double> prefix(perSecond.size() + 1, 0.0);
  for (size_t i = 0; i < perSecond.size(); ++i) prefix[i + 1] = prefix[i] + perSecond[i];
  return prefix;
}

struct CutScore {
  double score = kNone;   // the stretch's net score as a cut
  double matched = 0;     // the spot length it matched, s (0 for a truncated spot)
  double repeated = 0;    // share repeated
  bool truncated = false;
  bool insideRuns = false;  // the length was met from inside the silent runs at its ends
};

CutScore ScoreCut(const Labeller& l, size_t i, size_t j) {
  CutScore c;
  const PreciseParams& p = *l.p;
  uint32_t a = l.nodes[i].position, b = l.nodes[j].position;
  double seconds = static_cast<double>(b - a) / kStepsPerSecond;
  if (seconds > l.maxSeconds || seconds <= 0) return c;
  bool edge = i == 0 || j + 1 == l.nodes.size();
  double matched = 0;
  const Node& from = l.nodes[i];
  const Node& to = l.nodes[j];
  // A spot's sound fills the stretch between the two runs, with at most its own silent head
  // and tail inside them: its edges lie near the runs' inner ends.
  double fromLow = std::max(-static_cast<double>(from.reachBefore), from.reachAfter - 2.0 * l.reachSteps);
  double toHigh = std::min(static_cast<double>(to.reachAfter), 2.0 * l.reachSteps - to.reachBefore);
  double shortest = (b - a - static_cast<double>(to.reachBefore) - from.reachAfter) / kStepsPerSecond;
  double longest = (b - a + toHigh - fromLow) / kStepsPerSecond;
  double length = SpotLengthScore(seconds, l.mode, p, &matched);
  double reachMatched = 0;
  double reachLength = p.reachShare * SpotLengthScoreWithin(shortest, longest, l.mode, p, &reachMatched);
  bool insideRuns = reachLength > length;
  if (insideRuns) {
    length = reachLength;
    matched = reachMatched;
  }
  c.repeated = MeanOver(l.repeatSum, a, b);
  double content = std::clamp(p.contentWeight * MeanOver(l.contentSum, a, b), -p.contentBound, p.contentBound);
  // A spot needs both its ends: the weaker one counts, so that a clear silence at a break's
  // edge cannot carry an ordinary pause a spot length beyond it into the programme.
  double ends = p.boundaryWeight * std::min(LogOdds(l.nodes[i].score), LogOdds(l.nodes[j].score));
  // Only a stretch repeated for the most part is evidence: a short repeat inside the
  // programme (a sting after every break) earns nothing.
  double repeatedPart = std::clamp((c.repeated - p.repeatShareFloor) / (1.0 - p.repeatShareFloor), 0.0, 1.0);
  // A stretch that sounds like the spots this recording repeats is likelier one of its spots;
  // bounded, so that it cannot veto a well-matched chain on its own.
  double like = std::clamp(p.spotLikeWeight * MeanOver(l.likeSum, a, b), -p.spotLikeBound, p.spotLikeBound);
  double base = -p.cutCost - p.cutCostPerMinute * seconds / 60.0 + ends +
                p.repeatWeight * repeatedPart + content + like;
  if (!edge && length >= p.minLengthScore) {
    c.score = p.lengthWeight * length + base;
    c.matched = matched;
    c.insideRuns = insideRuns;
  }
  // The recording's start and end are where the recorder happened to start and stop, so the
  // length of a stretch touching them says nothing: it may be a spot the recording holds only
  // part of, and its own repetition is the evidence.
  if (edge && c.repeated >= p.edgeRepeatShare) {
    c.score = p.lengthWeight * kTruncatedLengthShare + base;
    c.truncated = true;
  }
  return c;
}

// Lengths of 45 to 90 s in TV are spots joined by a missed gap.
constexpr double kJoinedSpotsFrom = 44.0, kJoinedSpotsTo = 91.0;

std::string CutReason(const CutScore& c, int32_t mode, bool atStart) {
  char text[96];
  if (c.truncated) {
    std::snprintf(text, sizeof text, "part of a repeated spot at the %s", atStart ? "start" : "end");
    return text;
  }
  bool joined = c.matched >= kJoinedSpotsFrom && c.matched <= kJoinedSpotsTo &&
                std::fmod(c.matched, 15.0) == 0.0 && !(mode == kModeStreaming && c.matched == 60.0);
  if (joined) {
    std::snprintf(text, sizeof text, "spot lengths %.0f s (spots joined by a missed gap)", c.matched);
  } else {
    std::snprintf(text, sizeof text, "spot length %.0f s", c.matched);
  }
  std::string reason = text;
  if (c.insideRuns) reason += " within the silences at its ends";
  if (c.repeated >= 0.5) reason += ", repeated";
  return reason;
}

}  // namespace

PreciseParams DefaultPreciseParams() { return PreciseParams{}; }

double SpotLengthScore(double seconds, int32_t sourceMode, const PreciseParams& p, double* matched) {
  return SpotLengthScoreWithin(seconds, seconds, sourceMode, p, matched);
}

double SpotLengthScoreWithin(double shortest, double longest, int32_t sourceMode,
                             const PreciseParams& p, double* matched) {
  const SpotLength* table = kTvLengths;
  size_t count = std::size(kTvLengths);
  if (sourceMode == kModeStreaming) {
    table = kStreamingLengths;
    count = std::size(kStreamingLengths);
  }
  double best = 0;
  *matched = 0;
  for (size_t w = 0; w < count; ++w) {
    // A window of lengths already allows for where the edges lie: only an exact length is
    // met anywhere from shortest to longest.
    double from = shortest, to = longest;
    if (table[w].low < table[w].high) from = to = 0.5 * (shortest + longest);
    double distance = std::max({0.0, table[w].low - to, from - table[w].high});
    double sigma = p.lengthSigma + p.lengthSigmaShare * table[w].low;
    double score = table[w].bonus * std::exp(-0.5 * (distance / sigma) * (distance / sigma));
    if (score > best) {
      best = score;
      *matched = std::clamp(0.5 * (shortest + longest), table[w].low, table[w].high);
      if (table[w].low == table[w].high) *matched = table[w].low;
    }
  }
  return best;
}

void LabelStretches(const PreciseEvidence& evidence, int32_t sourceMode, const PreciseParams& p,
                    std::vector<SegmentNote>* plan) {
  plan->clear();
  const uint32_t n = evidence.length;
  if (n == 0) return;
  Labeller l;
  l.ev = &evidence;
  l.p = &p;
  l.mode = sourceMode;
  l.maxSeconds = MaxSpotSeconds(sourceMode, p);
  l.reachSteps = std::max(0.0, p.reachMaxSeconds) * kStepsPerSecond;
  l.repeatSum = PrefixOf(evidence.repeatedShare);
  l.contentSum = PrefixOf(evidence.content);
  l.likeSum = PrefixOf(evidence.spotLike);
  l.nodes.push_back({0, p.edgeScore});
  for (const Boundary& b : evidence.boundaries) {
    if (b.position > l.nodes.back().position && b.position < n) {
      l.nodes.push_back({b.position, b.score, b.reachBefore, b.reachAfter});
    }
  }
  l.nodes.push_back({n, p.edgeScore});
  const size_t m = l.nodes.size();

  // best[j][0]: kept up to node j with a kept stretch ending there; best[j][1]: cut.
  std::vector<double> bestKept(m, kNone), bestCut(m, kNone);
  std::vector<size_t> fromKept(m, 0), fromCut(m, 0);
  std::vector<uint8_t> prevOfKept(m, 0), prevOfCut(m, 0);  // label before the stretch
  bestKept[0] = 0;
  bestCut[0] = 0;
  double runBest = kNone;  // best over i < j of max(kept, cut - switch) with i > 0; 0 at i = 0
  size_t runFrom = 0;
  uint8_t runPrev = 0;
  for (size_t j = 1; j < m; ++j) {
    // A kept stretch from the best earlier node.
    double start = 0;  // from node 0: no switch
    if (runBest > start) {
      bestKept[j] = runBest;
      fromKept[j] = runFrom;
      prevOfKept[j] = runPrev;
    } else {
      bestKept[j] = start;
      fromKept[j] = 0;
      prevOfKept[j] = 0;
    }
    // A cut stretch from a node within the longest spot.
    for (size_t i = j; i-- > 0;) {
      double seconds = static_cast<double>(l.nodes[j].position - l.nodes[i].position) / kStepsPerSecond;
      if (seconds > l.maxSeconds) break;
      CutScore c = ScoreCut(l, i, j);
      if (c.score == kNone) continue;
      double before = i == 0 ? 0.0 : std::max(bestCut[i], bestKept[i] - p.switchCost);
      uint8_t prev = i == 0 ? 1 : (bestCut[i] >= bestKept[i] - p.switchCost ? 1 : 0);
      if (before + c.score > bestCut[j]) {
        bestCut[j] = before + c.score;
        fromCut[j] = i;
        prevOfCut[j] = prev;
      }
    }
    double kept = bestKept[j], cut = bestCut[j] - p.switchCost;
    if (kept >= runBest || cut >= runBest) {
      if (kept >= cut) {
        runBest = kept;
        runFrom = j;
        runPrev = 0;
      } else {
        runBest = cut;
        runFrom = j;
        runPrev = 1;
      }
    }
  }

  // Trace back the stretches.
  struct Piece {
    size_t from, to;
    bool cut;
  };
  std::vector<Piece> pieces;
  size_t j = m - 1;
  uint8_t label = bestCut[j] > bestKept[j] ? 1 : 0;
  while (j > 0) {
    size_t i = label ? fromCut[j] : fromKept[j];
    uint8_t prev = label ? prevOfCut[j] : prevOfKept[j];
    pieces.push_back({i, j, label == 1});
    j = i;
    label = prev;
  }
  std::reverse(pieces.begin(), pieces.end());

  // Where the label changes at a long silent run, the spot's sound starts or stops near the
  // run's inner end: the plan's edge moves there from the middle, reachMaxSeconds short of it.
  std::vector<uint32_t> place(m);
  for (size_t k = 0; k < m; ++k) place[k] = l.nodes[k].position;
  for (size_t k = 0; k + 1 < pieces.size(); ++k) {
    if (pieces[k].cut == pieces[k + 1].cut || p.edgePlaceShare <= 0) continue;
    const Node& n = l.nodes[pieces[k].to];
    double slack = std::max(0.0, 0.5 * (n.reachBefore + n.reachAfter) - l.reachSteps);
    double move = p.edgePlaceShare * slack;
    place[pieces[k].to] = static_cast<uint32_t>(std::lround(pieces[k + 1].cut ? n.position + move : n.position - move));
  }

  // Notes: cut pieces one by one, neighbouring kept pieces joined.
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& pc = pieces[k];
    uint32_t a = place[pc.from], b = place[pc.to];
    if (pc.cut) {
      CutScore c = ScoreCut(l, pc.from, pc.to);
      SegmentNote note;
      note.start = a;
      note.end = b;
      note.cut = true;
      note.confidence = static_cast<float>(Logistic(p.confidenceScale * c.score + p.confidenceBias));
      note.reason = CutReason(c, l.mode, pc.from == 0);
      plan->push_back(note);
      continue;
    }
    size_t last = pc.to;
    while (k + 1 < pieces.size() && !pieces[k + 1].cut) last = pieces[++k].to;
    // The strongest cut the evidence offered inside this kept stretch.
    double strongest = kNone;
    for (size_t i = pc.from; i < last; ++i) {
      for (size_t t = i + 1; t <= last; ++t) {
        double seconds = static_cast<double>(l.nodes[t].position - l.nodes[i].position) / kStepsPerSecond;
        if (seconds > l.maxSeconds) break;
        strongest = std::max(strongest, ScoreCut(l, i, t).score);
      }
    }
    SegmentNote note;
    note.start = a;
    note.end = place[last];
    note.cut = false;
    double margin = strongest == kNone ? kMaxKeptMargin
                                       : std::min(kMaxKeptMargin, 2.0 * p.switchCost - strongest);
    note.confidence = static_cast<float>(Logistic(p.confidenceScale * margin + p.confidenceBias));
    char text[96];
    if (strongest == kNone) {
      note.reason = "no boundaries a spot length apart";
    } else if (strongest <= 0) {
      std::snprintf(text, sizeof text, "no stretch with spot evidence (best %.2f)", strongest);
      note.reason = text;
    } else {
      std::snprintf(text, sizeof text, "spot evidence too weak to change label (best %.2f)", strongest);
      note.reason = text;
    }
    plan->push_back(note);
  }
}

}  // namespace spl
