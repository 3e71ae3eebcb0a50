// spotlift-accuracy: runs both detectors over recordings with known commercials and prints,
// per recording and pooled, the per-second MCC, the commercial seconds found, the programme
// seconds kept, the break-edge error (median, share within 1 s) and the precise detector's
// confidence calibration.
//   spotlift-accuracy [--mode tv|streaming] [--set NAME=VALUE]... [--dump] REC.wav TRUTH.json ...
// TRUTH.json: {"seconds": S, "commercials": [[start, end], ...]} (further keys are ignored).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "detect/detection.h"
#include "detect/precise.h"
#include "doc/open_source.h"
#include "platform/posix_files.h"

namespace spl {
namespace {

constexpr double kJoinGapSeconds = 1.0;   // commercials closer than this form one break
constexpr double kEdgeCapSeconds = 60.0;  // an edge with no predicted edge near counts this far
// Five bins over 0 to 1, each 0.2 wide.
constexpr int kCalibrationBins = 5;

// Times are in seconds from the start of the recording. TruthEdges relies on the commercials
// standing in ascending order of start.
struct Truth {
  double seconds = 0;
  std::vector<std::pair<double, double>> commercials;
};

// The four counts are seconds of the recording, with commercial time that is cut as the true
// positive. Pooling adds the counts and joins the edge errors instead of averaging the ratios, so
// a long recording weighs more than a short one.
struct Counts {
  double tp = 0, fp = 0, tn = 0, fn = 0;
  std::vector<double> edgeErrors;
  void Add(const Counts& o) {
    tp += o.tp; fp += o.fp; tn += o.tn; fn += o.fn;
    edgeErrors.insert(edgeErrors.end(), o.edgeErrors.begin(), o.edgeErrors.end());
  }
};

// Holds plain sums per confidence bin, over all recordings; Run divides by count when it prints.
struct Calibration {
  double count[kCalibrationBins] = {}, right[kCalibrationBins] = {}, confidence[kCalibrationBins] = {};
};

bool ReadTruth(const std::string& path, Truth* truth) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, text that does not parse gives a discarded value. A file that
  // cannot be opened leaves the text empty and ends the same way, as false.
  nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("seconds") || !j.contains("commercials")) return false;
  truth->seconds = j["seconds"].get<double>();
  for (const auto& c : j["commercials"]) truth->commercials.push_back({c[0].get<double>(), c[1].get<double>()});
  return true;
}

// The start belongs to the commercial and the end does not, so 75.0 lies outside a spot from 60 to
// 75 and inside one that begins at 75.
bool InCommercial(const Truth& t, double s) {
  for (const auto& c : t.commercials) {
    if (s >= c.first && s < c.second) return true;
  }
  return false;
}

// Turns the second into a step, rounding down, and looks for the stretch that holds it. A step
// that no stretch covers counts as kept.
bool CutAt(const std::vector<SegmentNote>& plan, double s) {
  uint32_t step = static_cast<uint32_t>(s * kStepsPerSecond);
  for (const SegmentNote& n : plan) {
    if (step >= n.start && step < n.end) return n.cut;
  }
  return false;
}

// Edges of the breaks: where commercial time begins or ends, touching commercials joined.
std::vector<double> TruthEdges(const Truth& t) {
  std::vector<std::pair<double, double>> blocks;
  for (const auto& c : t.commercials) {
    // Only the last block is compared, which is enough when the commercials come in order. With
    // spots 60-75, 75.5-90 and 91-106 the first gap of 0.5 s joins and the second of exactly 1.0 s
    // does not, giving blocks 60-90 and 91-106.
    if (!blocks.empty() && c.first - blocks.back().second < kJoinGapSeconds) {
      // The larger end is kept, so a spot lying inside the one before it cannot shorten the block.
      blocks.back().second = std::max(blocks.back().second, c.second);
    } else {
      blocks.push_back(c);
    }
  }
  std::vector<double> edges;
  for (const auto& b : blocks) {
    // Edges within half a second of the recording's start or end are left out, since PlanEdges
    // reports only changes inside the plan. A break from 0 to 90 s therefore has the single edge
    // 90.
    if (b.first > 0.5) edges.push_back(b.first);
    if (b.second < t.seconds - 0.5) edges.push_back(b.second);
  }
  return edges;
}

// An edge is where the cut flag flips between neighbours; two cut stretches in a row are one break
// here. The plan's own start and end give no edge, and an empty plan gives none.
std::vector<double> PlanEdges(const std::vector<SegmentNote>& plan) {
  std::vector<double> edges;
  for (size_t i = 1; i < plan.size(); ++i) {
    if (plan[i].cut != plan[i - 1].cut) edges.push_back(plan[i].start / static_cast<double>(kStepsPerSecond));
  }
  return edges;
}

// Judges the plan at the middle of each second and then measures each true break edge. A recording
// of 10.2 s has ten samples, 0.5 to 9.5; one of 10.7 s has an eleventh at 10.5.
Counts Score(const Truth& t, const std::vector<SegmentNote>& plan) {
  Counts c;
  for (double s = 0.5; s < t.seconds; s += 1.0) {
    bool truth = InCommercial(t, s), cut = CutAt(plan, s);
    (truth ? (cut ? c.tp : c.fn) : (cut ? c.fp : c.tn)) += 1;
  }
  std::vector<double> predicted = PlanEdges(plan);
  for (double e : TruthEdges(t)) {
    // Starting from the cap gives an edge without a prediction the error 60, and limits those
    // farther off to the same. Two true edges may share one predicted edge, and a surplus
    // predicted edge costs nothing here; it shows in the false positives.
    double best = kEdgeCapSeconds;
    for (double p : predicted) best = std::min(best, std::fabs(p - e));
    c.edgeErrors.push_back(best);
  }
  return c;
}

// Puts each stretch of the plan in the bin of its confidence and notes whether its cut or keep was
// right. A null out skips the line per stretch and still fills the sums.
void Calibrate(const Truth& t, const std::vector<SegmentNote>& plan, Calibration* cal, FILE* out) {
  for (const SegmentNote& n : plan) {
    double a = n.start / static_cast<double>(kStepsPerSecond), b = n.end / static_cast<double>(kStepsPerSecond);
    double commercial = 0, total = 0;
    // Samples the middle of each half second: a stretch from 0 to 1 s is tested at 0.25 and 0.75.
    // One of 0.25 s or less has no sample and is left out, which also avoids dividing by zero.
    for (double s = a + 0.25; s < b; s += 0.5) {
      commercial += InCommercial(t, s);
      total += 1;
    }
    if (total == 0) continue;
    // The majority decides. At exactly half commercial time a cut stretch is right and a kept one
    // wrong.
    bool right = n.cut ? commercial / total >= 0.5 : commercial / total < 0.5;
    if (out) std::fprintf(out, "%.6f\t%d\n", n.confidence, right ? 1 : 0);
    // Confidence 0.5 gives 2.5 and so bin 2. Confidence 1.0 gives 5, which the minimum brings back
    // to the last bin, 4.
    int bin = std::min(kCalibrationBins - 1, static_cast<int>(n.confidence * kCalibrationBins));
    cal->count[bin] += 1;
    cal->right[bin] += right;
    cal->confidence[bin] += n.confidence;
  }
}

// Matthews correlation of the four counts. With tp 8, fn 2, fp 2 and tn 88 the root is 900 and the
// result (704 - 4) / 900, about 0.778. When one of the sums is zero, as in a recording without
// commercials, the result is 0.
double Mcc(const Counts& c) {
  double d = std::sqrt((c.tp + c.fp) * (c.tp + c.fn) * (c.tn + c.fp) * (c.tn + c.fn));
  return d > 0 ? (c.tp * c.tn - c.fp * c.fn) / d : 0.0;
}

std::string Line(const char* name, const char* detector, const Counts& c) {
  std::vector<double> e = c.edgeErrors;
  std::sort(e.begin(), e.end());
  // For an even count this is the upper of the two middle values. Errors 0.1, 0.2, 0.8 and 60 give
  // the median 0.8 and a share within 1 s of 0.75.
  double median = e.empty() ? 0 : e[e.size() / 2];
  double within = 0;
  for (double x : e) within += x <= 1.0;
  char text[256];
  // A share with nothing to measure prints as 1: found without commercials, kept without
  // programme, and the edge share without edges.
  std::snprintf(text, sizeof text, "%-24s %-8s MCC %6.3f  found %5.3f  kept %5.3f  edges %3zu  median %6.2f s  within 1 s %5.3f\n",
                name, detector, Mcc(c), c.tp + c.fn > 0 ? c.tp / (c.tp + c.fn) : 1.0,
                c.tn + c.fp > 0 ? c.tn / (c.tn + c.fp) : 1.0, e.size(), median,
                e.empty() ? 1.0 : within / e.size());
  return text;
}

struct ParamField {
  const char* name;
  double* value;
};

// The pointers lead into *p, so writing through a row changes the parameters themselves, and the
// table is good only as long as p is. A double parameter needs a row here before --set can reach
// it or --params prints it.
std::vector<ParamField> ParamFields(PreciseParams* p) {
  return {
      {"floorPercentile", &p->floorPercentile}, {"levelShare", &p->levelShare},
      {"reachMaxSeconds", &p->reachMaxSeconds}, {"reachShare", &p->reachShare}, {"edgePlaceShare", &p->edgePlaceShare},
      {"levelMinDb", &p->levelMinDb}, {"levelMaxDb", &p->levelMaxDb},
      {"boundaryBias", &p->boundaryBias}, {"boundaryLength", &p->boundaryLength},
      {"boundaryDepth", &p->boundaryDepth}, {"boundaryLevel", &p->boundaryLevel},
      {"boundaryTimbre", &p->boundaryTimbre}, {"boundaryFloor", &p->boundaryFloor},
      {"edgesPerMinute", &p->edgesPerMinute}, {"refSilencesPerMinute", &p->refSilencesPerMinute},
      {"priorWeight", &p->priorWeight}, {"repeatEndScore", &p->repeatEndScore}, {"edgeScore", &p->edgeScore},
      {"maxBitErrorRate", &p->maxBitErrorRate}, {"minRepeatSeconds", &p->minRepeatSeconds},
      {"lengthWeight", &p->lengthWeight}, {"lengthSigma", &p->lengthSigma},
      {"lengthSigmaShare", &p->lengthSigmaShare}, {"minLengthScore", &p->minLengthScore},
      {"cutCost", &p->cutCost}, {"cutCostPerMinute", &p->cutCostPerMinute}, {"boundaryWeight", &p->boundaryWeight},
      {"repeatWeight", &p->repeatWeight}, {"repeatShareFloor", &p->repeatShareFloor}, {"contentWeight", &p->contentWeight},
      {"spotLikeWeight", &p->spotLikeWeight}, {"spotLikeBound", &p->spotLikeBound},
      {"spotLikeRepeatSeconds", &p->spotLikeRepeatSeconds}, {"spotLikeMinSeconds", &p->spotLikeMinSeconds},
      {"spotLikeMinSeparation", &p->spotLikeMinSeparation},
      {"contentBound", &p->contentBound}, {"contentLevel", &p->contentLevel},
      {"contentLevelApart", &p->contentLevelApart}, {"contentShape", &p->contentShape},
      {"contentFlatness", &p->contentFlatness}, {"contentFlux", &p->contentFlux},
      {"contentVariation", &p->contentVariation}, {"contentLowShare", &p->contentLowShare}, {"switchCost", &p->switchCost},
      {"edgeRepeatShare", &p->edgeRepeatShare}, {"confidenceScale", &p->confidenceScale},
      {"confidenceBias", &p->confidenceBias},
  };
}

// NAME=VALUE over the parameter of that name; false for an unknown name.
bool SetParam(PreciseParams* p, const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  std::string name = assignment.substr(0, eq);
  double v = std::atof(assignment.c_str() + eq + 1);
  for (ParamField& f : ParamFields(p)) {
    if (name == f.name) {
      *f.value = v;
      return true;
    }
  }
  // These two are uint32_t and cannot stand in the table of doubles. The fraction is dropped, so
  // minVotes=3.9 sets 3, and --params does not list them.
  if (name == "minVotes" || name == "minRunSteps") {
    (name == "minVotes" ? p->minVotes : p->minRunSteps) = static_cast<uint32_t>(v);
    return true;
  }
  return false;
}

// One line per silence boundary: its measures and whether a spot edge lies within 0.5 s.
void WriteCandidates(FILE* out, const std::string& name, const Document& app, const Truth& t,
                     const PreciseParams& p) {
  PreciseEvidence ev;
  GatherEvidence(app.features, app.frames, app.envelope.length, p, &ev);
  for (const Boundary& b : ev.boundaries) {
    // Boundaries that come from a repeat are skipped, so the output holds the silences alone.
    if (b.fromRepeat) continue;
    // The start value is far beyond the 0.5 s limit, so a recording without commercials writes 0
    // in the last column. Each edge of each spot counts here, also those inside a break that
    // TruthEdges joins away.
    double s = b.position / 200.0, nearest = 1e9;
    for (const auto& c : t.commercials) nearest = std::min({nearest, std::fabs(c.first - s), std::fabs(c.second - s)});
    std::fprintf(out, "%s\t%.2f\t%.3f\t%.1f\t%.1f\t%.1f\t%.2f\t%d\n", name.c_str(), s, b.seconds, b.floorDb,
                 b.depthDb, b.changeDb, b.timbreDb, nearest <= 0.5 ? 1 : 0);
  }
}

// Prints the evidence behind the precise plan. It is gathered afresh from the same features,
// frames and parameters that Run gave the detector.
void Dump(const Document& app, const Truth& t, const PreciseParams& p) {
  PreciseEvidence ev;
  GatherEvidence(app.features, app.frames, app.envelope.length, p, &ev);
  // Index 0 is programme and 1 commercials. The content values are one per second, each assigned
  // by the truth at the middle of its second.
  double sum[2] = {}, n[2] = {};
  for (size_t s = 0; s < ev.content.size(); ++s) {
    int k = InCommercial(t, s + 0.5) ? 1 : 0;
    sum[k] += ev.content[s];
    n[k] += 1;
  }
  std::printf("  mean content: programme %.3f, commercials %.3f\n", n[0] ? sum[0] / n[0] : 0.0,
              n[1] ? sum[1] / n[1] : 0.0);
  for (const Boundary& b : ev.boundaries) {
    // The run is the stretch around the boundary, from reachBefore steps before it to reachAfter
    // steps after it, shown in seconds.
    std::printf("  boundary %9.2f s  score %.2f  run %.2f-%.2f%s\n", b.position / 200.0, b.score,
                (b.position - b.reachBefore) / 200.0, (b.position + b.reachAfter) / 200.0,
                b.fromRepeat ? "  (repeat end)" : "");
  }
  for (size_t s = 0; s < ev.repeatedShare.size(); ++s) {
    if (ev.repeatedShare[s] > 0) std::printf("  repeated %6zu s  %.2f  content %.2f\n", s, ev.repeatedShare[s], ev.content[s]);
  }
}

// Reads all the arguments first and then takes the recordings in turn, so an option applies to
// each of them wherever it stands. Returns 2 for a wrong command line and 1 for a truth file or
// recording that cannot be used; that stops the run before the pooled lines.
int Run(int argc, char** argv) {
  PreciseParams params = DefaultPreciseParams();
  // Below zero means that --mode was not given.
  int32_t mode = -1;
  bool dump = false;
  FILE* candidates = nullptr;
  FILE* stretches = nullptr;  // --stretches FILE: confidence and rightness of every stretch
  std::vector<std::pair<std::string, std::string>> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that needs a value but stands last fails this test and those below, and so ends at
    // the usage text.
    if (a == "--set" && i + 1 < argc) {
      if (!SetParam(&params, argv[++i])) {
        std::fprintf(stderr, "spotlift-accuracy: unknown parameter in %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--mode" && i + 1 < argc) {
      std::string m = argv[++i];
      mode = m == "streaming" ? kModeStreaming : kModeTvRadio;
    } else if (a == "--stretches" && i + 1 < argc) {
      stretches = std::fopen(argv[++i], "w");
    } else if (a == "--candidates" && i + 1 < argc) {
      candidates = std::fopen(argv[++i], "w");
    } else if (a == "--params") {
      // Prints the values as they are at this point, so a --set has to come before --params to
      // show.
      for (ParamField& f : ParamFields(&params)) std::printf("%s=%g\n", f.name, *f.value);
      return 0;
    } else if (a == "--dump") {
      dump = true;
    } else if (i + 1 < argc) {
      // What is no option is taken together with the next argument as a recording and its truth.
      inputs.push_back({a, argv[++i]});
    } else {
      std::fprintf(stderr, "usage: spotlift-accuracy [--mode tv|streaming] [--set NAME=VALUE]... [--dump] REC.wav TRUTH.json ...\n");
      return 2;
    }
  }
  Counts pooled[2];
  Calibration cal;
  for (const auto& [wav, json] : inputs) {
    Truth truth;
    if (!ReadTruth(json, &truth)) {
      std::fprintf(stderr, "spotlift-accuracy: %s: not a truth file\n", json.c_str());
      return 1;
    }
    // The streaming flag of the generator's truth chooses the mode unless --mode was given.
    int32_t fileMode = mode;
    if (fileMode < 0) {
      std::ifstream in(json);
      std::stringstream text;
      text << in.rdbuf();
      // This is a search in the text, not in the parsed JSON: it needs exactly one space after the
      // colon, and without a match the mode is TV or radio.
      fileMode = text.str().find("\"streaming\": true") != std::string::npos ? kModeStreaming : kModeTvRadio;
    }
    // A new document for each recording, so nothing of the one before can reach its plan.
    auto app = std::make_unique<Document>();
    InitDocument(app.get());
    // The settings have to be in place before the open, because the analysis runs within it.
    app->settings.sourceMode = fileMode;
    app->settings.readMode = 1;
    PosixFileOps files;
    RealSystemServices system;
    Platform platform;
    platform.files = &files;
    platform.system = &system;
    if (OpenDocumentSource(app.get(), platform, wav) != kHeaderAccepted) {
      std::fprintf(stderr, "spotlift-accuracy: %s cannot be opened\n", wav.c_str());
      return 1;
    }
    // Keeps what follows the last slash, or the whole path when there is none.
    std::string name = wav.substr(wav.rfind('/') == std::string::npos ? 0 : wav.rfind('/') + 1);
    // Classic: the plan of the analysis that ran at the open.
    Counts classic = Score(truth, app->notes.segments);
    DetectionNotes precise;
    // Runs on the features and frames of the same open, so both detectors are judged on the same
    // measurements. Calling it directly is what lets the --set parameters take effect.
    DetectPrecise(app->features, app->frames, app->envelope.length, fileMode, params, &precise);
    Counts fine = Score(truth, precise.segments);
    // The sums run on over all recordings, and only the precise plan enters them.
    Calibrate(truth, precise.segments, &cal, stretches);
    std::printf("%s%s", Line(name.c_str(), "classic", classic).c_str(), Line(name.c_str(), "precise", fine).c_str());
    if (dump) {
      for (const SegmentNote& n : precise.segments) {
        std::printf("  %9.2f %9.2f %-4s %.2f %s\n", n.start / 200.0, n.end / 200.0, n.cut ? "cut" : "kept",
                    n.confidence, n.reason.c_str());
      }
      Dump(*app, truth, params);
    }
    if (candidates) WriteCandidates(candidates, name, *app, truth, params);
    pooled[0].Add(classic);
    pooled[1].Add(fine);
  }
  std::printf("%s%s", Line("pooled", "classic", pooled[0]).c_str(), Line("pooled", "precise", pooled[1]).c_str());
  if (candidates) std::fclose(candidates);
  if (stretches) std::fclose(stretches);
  std::printf("precise confidence calibration (bin: stretches, mean confidence, share right)\n");
  for (int b = 0; b < kCalibrationBins; ++b) {
    // An empty bin has no mean to print, and dividing by its count would be a division by zero.
    if (cal.count[b] == 0) continue;
    std::printf("  %.1f-%.1f: %4.0f  %.3f  %.3f\n", b / double(kCalibrationBins), (b + 1) / double(kCalibrationBins),
                cal.count[b], cal.confidence[b] / cal.count[b], cal.right[b] / cal.count[b]);
  }
  return 0;
}

}  // namespace
}  // namespace spl

int main(int argc, char** argv) { return spl::Run(argc, argv); }
