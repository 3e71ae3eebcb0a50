// The plan of one analysed file and its printed forms: JSON, a text table, an Audacity label
// track of the kept stretches, and an EDL of the cut stretches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "output/segments.h"
#include "output/stream_copy.h"

namespace spl {

// What the batch command reports of one file after its analysis.
struct FilePlan {
  std::string file;          // the path as given on the command line
  WaveFormat format;
  uint64_t dataOffset = 0;   // file offset of the first sample byte
  uint64_t dataSize = 0;     // bytes of sample data
  uint32_t steps = 0;        // N, in EnvelopeSteps
  uint16_t envelopePeak = 0; // largest raw envelope value, before normalisation
  uint16_t silenceLevel = 0; // after the scene-change scans
  SegmentList segments;      // the output's segment list, in order
  int32_t detector = 0;      // DetectorCode that made the plan
  // Per segment of the list: why it is cut or kept and how sure the detector is (0..1).
  std::vector<std::string> reasons;
  std::vector<float> confidences;
  // A source read through the media libraries: what it is and where each kept segment is
  // really cut (seconds), in the order of the kept segments.
  bool media = false;
  std::string container;     // demuxer name
  std::string codec;         // decoder of the measured stream
  int stream = 0;            // the measured stream's number among the audio streams
  uint64_t corruptPackets = 0;
  std::vector<ActualCut> actualCuts;
};

// The reason of a segment no note of the detection matches: it was changed after it.
constexpr const char kChangedByHandReason[] = "changed by hand";

// Takes the plan of an analysed source out of its Document.
FilePlan CapturePlan(const Document& doc, const std::string& file);

// h:mm:ss.ss of a number of EnvelopeSteps (hundredths truncated).
std::string FormatClock(uint64_t steps);
// Seconds with six decimals of a number of EnvelopeSteps (exact: a step is 5 ms).
std::string FormatSeconds(uint64_t steps);

nlohmann::json PlanToJson(const FilePlan& plan);
// JSON text, invalid UTF-8 in file names replaced rather than refused.
std::string DumpJson(const nlohmann::json& value);

std::string FormatPlanText(const FilePlan& plan);
// start<TAB>end<TAB>kept n, one line per kept segment.
std::string FormatPlanLabels(const FilePlan& plan);
// "start end 0", one line per cut segment.
std::string FormatPlanEdl(const FilePlan& plan);

}  // namespace spl
