// The page of a batch run (--report FILE.html): one self-contained HTML page, a row per
// recording with its facts and an SVG timeline of its plan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/plan_format.h"

namespace spl {

constexpr int kOutlineColumns = 500;           // volume outline values per timeline
constexpr double kDoubtfulConfidence = 0.5;    // a rated stretch below this is marked doubtful
constexpr double kTimelineWidth = 1000;        // SVG user units across the whole recording
constexpr double kTimelineHeight = 64;         // SVG user units from the top to the base line
constexpr double kDoubtfulBandHeight = 8;      // the band above a doubtful stretch

// One stretch of a plan as the page shows it.
struct ReportSegment {
  uint32_t startSteps = 0;  // EnvelopeSteps
  uint32_t endSteps = 0;    // EnvelopeSteps, excluded
  bool cut = false;
  double confidence = -1;   // 0 (doubtful) .. 1 (sure); below 0 where the detector rates none
};

// One recording's row.
struct ReportRow {
  std::string file;                   // the path as given
  bool ok = false;                    // opened and analysed; else only message is shown
  std::string message;                // the file's messages (UTF-8 lines), e.g. why it failed
  uint32_t steps = 0;                 // the recording's length in EnvelopeSteps
  std::string detector;               // the detection that made the plan
  std::string settings;               // the settings it ran with, as a line of text
  std::vector<ReportSegment> segments;
  std::vector<uint16_t> outline;      // loudest normalised volume (0..5119) per column
  std::vector<std::string> written;   // the output files, none for a plan
};

// The row of an analysed file: its plan's stretches (rated where the precise detector made the
// plan) and the outline of its normalised envelope entries 0..length-1.
ReportRow ReportRowOf(const FilePlan& plan, const uint16_t* entries, uint32_t length,
                      const std::string& detector, const std::string& settings);

// The loudest entry of each of `columns` equal parts of entries 0..length-1 (fewer columns
// when the recording has fewer steps).
std::vector<uint16_t> EnvelopeOutline(const uint16_t* entries, uint32_t length, int columns);

// The timeline of one row: rect.cut per cut stretch, rect.doubtful per rated stretch below
// kDoubtfulConfidence, line.mark per boundary inside the recording, path.volume the outline.
std::string TimelineSvg(const ReportRow& row);
// The whole page.
std::string ReportHtml(const std::vector<ReportRow>& rows);

// Text for HTML: & < > " ' escaped, invalid UTF-8 bytes replaced by U+FFFD.
std::string EscapeHtml(const std::string& text);

// Whether a page can be written at path: its folder exists and takes files, and it is none
// of the given files (compared by device and inode). On failure the reason is in *problem.
bool CheckReportPath(const std::string& path, const std::vector<std::string>& inputs,
                     std::string* problem);
// Writes the page under a temporary name in the same folder and renames it over path only
// when whole; on failure nothing is left and the reason is in *problem.
bool WriteReportFile(const std::string& path, const std::string& html, std::string* problem);

}  // namespace spl
