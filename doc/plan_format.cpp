// The printed forms of a plan.
#include "doc/plan_format.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/recording_names.h"
#include "doc/settings_store.h"

namespace spl {

// Turns an analysed document into a FilePlan and prints that plan as JSON, a text table, labels of
// the kept stretches or an EDL of the cut ones. CapturePlan comes first and needs the finished
// detection, since it joins the current cuts with the detector's notes; the printers take nothing
// but the resulting FilePlan. Reasons and confidences run parallel to the segment list, and the
// printers index them by segment number without a check. Times stay step counts until FormatClock
// or FormatSeconds turns them into text.
FilePlan CapturePlan(const Document& doc, const std::string& file) {
  FilePlan plan;
  plan.file = file;
  plan.format = doc.source.format;
  plan.dataOffset = doc.source.dataOffset;
  plan.dataSize = doc.source.dataSize;
  plan.steps = doc.envelope.length;
  plan.envelopePeak = doc.envelope.peak;
  plan.silenceLevel = doc.analysis.silenceLevel;
  // Has to come before ActualCuts and the sizing of the two note arrays, which both work from the
  // finished list.
  BuildSegmentList(doc.cuts, &plan.segments);
  // Without a media recording the plan keeps media false and actualCuts empty, and PlanToJson then
  // leaves out the container and actual-cut keys.
  if (doc.source.media) {
    const MediaRecording& rec = *doc.source.media;
    plan.media = true;
    plan.container = rec.containerName;
    plan.codec = rec.codecName;
    plan.stream = rec.audioStreamOrdinal;
    plan.corruptPackets = rec.corruptPackets;
    plan.actualCuts = ActualCuts(doc.source, plan.segments, doc.settings.outputFormat);
  }
  plan.detector = doc.notes.detector;
  // One entry per segment, so index r means the same segment in all three lists.
  plan.reasons.assign(static_cast<size_t>(plan.segments.count), "");
  plan.confidences.assign(static_cast<size_t>(plan.segments.count), 1.0f);
  // Each segment takes the note of the detection's stretch that starts where it starts with
  // its label; a segment no note matches was changed after the detection.
  for (int r = 0; r < plan.segments.count; ++r) {
    const Segment& s = plan.segments.segments[r];
    plan.reasons[r] = kChangedByHandReason;
    plan.confidences[r] = 1.0f;
    for (const SegmentNote& note : doc.notes.segments) {
      // The end is not compared: a segment whose end alone moved keeps its note, while one whose
      // start moved from 1000 to 1010 loses it unless another note starts there.
      if (note.start == s.start && note.cut == s.cut) {
        plan.reasons[r] = note.reason;
        plan.confidences[r] = note.confidence;
        break;
      }
    }
  }
  return plan;
}

// Works in whole hundredths, 360000 to the hour and 6000 to the minute; hours are not wrapped.
// 1234567 steps give 617283 hundredths, printed as 1:42:52.83.
std::string FormatClock(uint64_t steps) {
  uint64_t hundredths = steps / 2;  // a step is half a hundredth
  char text[40];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u.%02u", hundredths / 360000,
                static_cast<unsigned>(hundredths / 6000 % 60),
                static_cast<unsigned>(hundredths / 100 % 60),
                static_cast<unsigned>(hundredths % 100));
  return text;
}

// Integer arithmetic throughout, so no rounding creeps in: the remainder times 5 is milliseconds,
// and the last three decimals are literal zeros. 1234 steps print as 6.170000.
std::string FormatSeconds(uint64_t steps) {
  char text[40];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%03u000", steps / kStepsPerSecond,
                static_cast<unsigned>(steps % kStepsPerSecond * 5));
  return text;
}

nlohmann::json PlanToJson(const FilePlan& plan) {
  nlohmann::json segments = nlohmann::json::array();
  // Index into actualCuts, which holds entries for kept segments only. In a list of cut, kept,
  // cut, kept, the second segment takes entry 0 and the fourth entry 1.
  size_t kept = 0;
  for (int r = 0; r < plan.segments.count; ++r) {
    const Segment& s = plan.segments.segments[r];
    // Confidence to three decimals, so the printed plan does not carry float noise.
    double confidence = std::round(static_cast<double>(plan.confidences[r]) * 1000.0) / 1000.0;
    nlohmann::json segment = {{"start", s.start},
                              {"end", s.end},
                              {"cut", s.cut},
                              {"reason", plan.reasons[r]},
                              {"confidence", confidence}};
    if (!s.cut && kept < plan.actualCuts.size()) {
      segment["actualStart"] = plan.actualCuts[kept].startSeconds;
      segment["actualEnd"] = plan.actualCuts[kept].endSeconds;
    }
    // Advances for each kept segment, even one without an actual cut, to stay in step with the
    // list.
    if (!s.cut) ++kept;
    segments.push_back(segment);
  }
  nlohmann::json json{
      {"file", plan.file},
      {"sampleRate", plan.format.sampleRate},
      {"channels", plan.format.channels},
      {"bitsPerSample", plan.format.bitsPerSample},
      {"dataOffset", plan.dataOffset},
      {"dataSize", plan.dataSize},
      {"steps", plan.steps},
      {"envelopePeak", plan.envelopePeak},
      {"silenceLevel", plan.silenceLevel},
      {"detector", DetectorName(plan.detector)},
      {"segments", segments},
  };
  if (plan.media) {
    json["container"] = plan.container;
    json["codec"] = plan.codec;
    json["stream"] = plan.stream;
    json["corruptPackets"] = plan.corruptPackets;
  }
  return json;
}

std::string DumpJson(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string FormatPlanText(const FilePlan& plan) {
  std::string text = PrintableName(plan.file) + ": " + std::to_string(plan.format.sampleRate) + " Hz, " +
                     std::to_string(plan.format.channels) + " ch, " +
                     std::to_string(plan.format.bitsPerSample) + " bit, " +
                     FormatClock(plan.steps) + ", silence level " +
                     std::to_string(plan.silenceLevel) + ", detector " +
                     DetectorName(plan.detector) + "\n";
  text += "  start         end           plan  length        confidence  reason\n";
  for (int r = 0; r < plan.segments.count; ++r) {
    const Segment& s = plan.segments.segments[r];
    char line[128];
    // The lengths are unsigned, so a segment whose end is not past its start counts as 0 rather
    // than wrapping to a huge number.
    uint32_t length = s.end > s.start ? s.end - s.start : 0;
    std::snprintf(line, sizeof line, "  %-12s  %-12s  %-4s  %-12s  %.2f        ",
                  FormatClock(s.start).c_str(), FormatClock(s.end).c_str(), s.cut ? "cut" : "kept",
                  FormatClock(length).c_str(), static_cast<double>(plan.confidences[r]));
    // The reason is appended outside the fixed buffer, so its length is not bounded by line.
    text += line + plan.reasons[r] + "\n";
  }
  text += "  kept " + FormatClock(SegmentSteps(plan.segments, false)) + ", cut " +
          FormatClock(SegmentSteps(plan.segments, true)) + "\n";
  return text;
}

std::string FormatPlanLabels(const FilePlan& plan) {
  std::string text;
  int kept = 0;
  for (int r = 0; r < plan.segments.count; ++r) {
    const Segment& s = plan.segments.segments[r];
    if (s.cut) continue;
    ++kept;
    text += FormatSeconds(s.start) + "\t" + FormatSeconds(s.end) + "\tkept " +
            std::to_string(kept) + "\n";
  }
  return text;
}

std::string FormatPlanEdl(const FilePlan& plan) {
  std::string text;
  for (int r = 0; r < plan.segments.count; ++r) {
    const Segment& s = plan.segments.segments[r];
    if (!s.cut) continue;
    // The closing 0 is the EDL action for skipping a stretch; steps 200 to 600 give "1.000000
    // 3.000000 0".
    text += FormatSeconds(s.start) + " " + FormatSeconds(s.end) + " 0\n";
  }
  return text;
}

}  // namespace spl
