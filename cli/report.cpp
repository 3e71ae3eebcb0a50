// The page of a batch run: rows of facts, SVG timelines, and its safe writing.
#include "cli/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace spl {

namespace {

// The selectors name classes that RowHtml, ReportHtml and TimelineSvg write into the markup, so
// both sides have to change together. The timeline is 48 px high for 64 user units, which makes
// one unit 0.75 px.
const char* const kPageStyle =
    "body{font:14px/1.35 sans-serif;margin:1.2em;color:#222;background:#fafafa}"
    "h1{font-size:1.3em;margin:0 0 .3em}"
    "table{border-collapse:collapse;width:100%}"
    "td,th{padding:.35em .5em;border-bottom:1px solid #ddd;vertical-align:top;text-align:left}"
    "th{font-weight:600;background:#eee}"
    "td.num{white-space:nowrap;font-variant-numeric:tabular-nums}"
    "td.name{word-break:break-all;width:22%}"
    "td.line{width:50%;min-width:300px}"
    "svg.timeline{display:block;width:100%;height:48px;background:#303030}"
    ".failed{color:#b00020}"
    ".small{color:#666;font-size:.85em}"
    ".key{display:inline-block;width:1.2em;height:.8em;margin:0 .3em 0 1em;"
    "vertical-align:middle}";

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Step 300 of 1200 lies at x = 250. A recording of no steps puts everything at 0 instead of
// dividing by zero.
double XOf(uint32_t step, uint32_t steps) {
  return steps == 0 ? 0 : static_cast<double>(step) * kTimelineWidth / steps;
}

// Length of one UTF-8 sequence at text[i], or 0 when it is not valid there.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  unsigned char b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return 1;
  size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  unsigned char second = static_cast<unsigned char>(text[i + 1]);
  if (b == 0xE0 && second < 0xA0) return 0;   // overlong
  if (b == 0xED && second >= 0xA0) return 0;  // surrogates
  if (b == 0xF0 && second < 0x90) return 0;   // overlong
  if (b == 0xF4 && second >= 0x90) return 0;  // past U+10FFFF
  return length;
}

std::string Clock(uint64_t steps) { return FormatClock(steps); }

std::string StretchTitle(const ReportSegment& s) {
  std::string title = (s.cut ? "cut " : "kept ") + Clock(s.startSteps) + " - " + Clock(s.endSteps);
  // The text is cut off, not rounded: 0.497 shows as 0.49, so it does not read as 0.50 while the
  // stretch is marked doubtful.
  if (s.confidence >= 0) title += ", confidence " + Number(s.confidence).substr(0, 4);
  return "<title>" + title + "</title>";
}

uint64_t StepsOf(const ReportRow& row, bool cut) {
  uint64_t total = 0;
  for (const ReportSegment& s : row.segments) {
    // The steps are unsigned, so a stretch whose end lies before its start would wrap to a huge
    // length; it counts as nothing.
    if (s.cut == cut && s.endSteps > s.startSteps) total += s.endSteps - s.startSteps;
  }
  return total;
}

// Coordinates of the outline to a tenth of a unit: a column is 2 units wide.
std::string Tenth(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The outline as steps: up or down to each column's value, then across it.
std::string VolumePath(const ReportRow& row) {
  size_t columns = row.outline.size();
  if (columns == 0) return "";
  // The outline keeps to the lower 56 of the 64 units, which leaves the top 8 free for the
  // doubtful band.
  double usable = kTimelineHeight - kDoubtfulBandHeight;
  std::string d = "M0," + Tenth(kTimelineHeight);
  for (size_t c = 0; c < columns; ++c) {
    // SVG's y grows downwards: volume 5119 gives 64 - 56 = 8.0, and volume 0 stays on the base
    // line at 64.0.
    d += "V" + Tenth(kTimelineHeight - usable * row.outline[c] / 5119.0);
    // With 500 columns the right edges are 2.0, 4.0 and so on up to 1000.0. Scaling c + 1 afresh
    // for each column keeps rounding errors from adding up.
    d += "H" + Tenth(kTimelineWidth * (c + 1) / columns);
  }
  d += "V" + Tenth(kTimelineHeight) + "Z";
  return "<path class=\"volume\" fill=\"#2ea043\" d=\"" + d + "\"/>";
}

std::string RowHtml(const ReportRow& row) {
  std::string html = "<tr><td class=\"name\">" + EscapeHtml(row.file);
  for (const std::string& name : row.written) {
    html += "<br><span class=\"small\">&rarr; " + EscapeHtml(name) + "</span>";
  }
  // Escaping has to come before the newlines turn into br tags, or the tags themselves would be
  // escaped and show as text. Trailing newlines are dropped so that the cell does not end in empty
  // lines.
  std::string message = EscapeHtml(row.message);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // After a replacement the search starts again at the inserted tag, which holds no newline, so it
  // moves on to the next one.
  for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at))
    message.replace(at, 1, "<br>");
  // A failed recording has no plan to show, so its message takes the four columns after the name.
  // For an analysed one the message goes under the name and the other cells follow.
  if (!row.ok) return html + "</td><td colspan=\"4\" class=\"failed\">" + message + "</td></tr>\n";
  if (!message.empty()) html += "<br><span class=\"failed\">" + message + "</span>";
  html += "</td>";
  html += "<td class=\"num\">" + Clock(row.steps) + "</td>";
  html += "<td class=\"num\">kept " + Clock(StepsOf(row, false)) + "<br>cut " +
          Clock(StepsOf(row, true)) + "</td>";
  html += "<td>" + EscapeHtml(row.detector) + "<br><span class=\"small\">" +
          EscapeHtml(row.settings) + "</span></td>";
  return html + "<td class=\"line\">" + TimelineSvg(row) + "</td></tr>\n";
}

}  // namespace

std::vector<uint16_t> EnvelopeOutline(const uint16_t* entries, uint32_t length, int columns) {
  std::vector<uint16_t> outline;
  if (length == 0 || columns <= 0) return outline;
  // No more columns than entries, so that each column covers at least one entry.
  uint32_t count = std::min<uint32_t>(length, static_cast<uint32_t>(columns));
  outline.resize(count, 0);
  for (uint32_t c = 0; c < count; ++c) {
    // The ranges join without gap or overlap, as each column ends where the next begins: 1250
    // entries in 500 columns give entries 0..1 to column 0 and 2..4 to column 1. The products are
    // 64-bit because column times length can pass 32 bits.
    uint64_t from = uint64_t{c} * length / count;
    uint64_t to = uint64_t{c + 1} * length / count;
    for (uint64_t k = from; k < to; ++k) outline[c] = std::max(outline[c], entries[k]);
  }
  return outline;
}

// The message and the written names stay empty here. Segments and confidences are matched by
// index, and a stretch without a confidence gets -1, which TimelineSvg takes as unrated.
ReportRow ReportRowOf(const FilePlan& plan, const uint16_t* entries, uint32_t length,
                      const std::string& detector, const std::string& settings) {
  ReportRow row;
  row.file = plan.file;
  row.ok = true;
  row.steps = plan.steps;
  row.detector = detector;
  row.settings = settings;
  for (int r = 0; r < plan.segments.count; ++r) {
    const Segment& s = plan.segments.segments[r];
    // The classic rules rate nothing; the precise detector's confidences are shown.
    double confidence = plan.detector == kDetectorPrecise && r < static_cast<int>(plan.confidences.size())
                            ? static_cast<double>(plan.confidences[r])
                            : -1.0;
    row.segments.push_back({s.start, s.end, s.cut, confidence});
  }
  row.outline = EnvelopeOutline(entries, length, kOutlineColumns);
  return row;
}

// SVG paints later elements over earlier ones, so the order is part of the picture: ground,
// volume, cut stretches, marks, then the doubtful bands on top. The view box is stretched to the
// cell without keeping its proportions, which is why the marks need a stroke that does not scale.
std::string TimelineSvg(const ReportRow& row) {
  std::string svg = "<svg class=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    Number(kTimelineWidth) + " " + Number(kTimelineHeight) +
                    "\" preserveAspectRatio=\"none\" role=\"img\">";
  svg += "<title>" + EscapeHtml(row.file) + ", " + Clock(row.steps) + "</title>";
  svg += "<rect class=\"ground\" fill=\"#303030\" x=\"0\" y=\"0\" width=\"" +
         Number(kTimelineWidth) + "\" height=\"" + Number(kTimelineHeight) + "\"/>";
  svg += VolumePath(row);
  for (const ReportSegment& s : row.segments) {
    // Only cut stretches get a rectangle, and it is translucent so that the volume under it can
    // still be seen.
    if (!s.cut) continue;
    double x = XOf(s.startSteps, row.steps);
    svg += "<rect class=\"cut\" fill=\"#c8c8c8\" fill-opacity=\"0.7\" x=\"" + Number(x) +
           "\" y=\"0\" width=\"" + Number(XOf(s.endSteps, row.steps) - x) + "\" height=\"" + Number(kTimelineHeight) +
           "\" data-start=\"" + std::to_string(s.startSteps) + "\" data-end=\"" +
           std::to_string(s.endSteps) + "\">" + StretchTitle(s) + "</rect>";
  }
  for (const ReportSegment& s : row.segments) {
    // Marks are drawn at the starts of stretches. A start at 0 or at the recording's end is no
    // boundary inside it and gets none.
    if (s.startSteps == 0 || s.startSteps >= row.steps) continue;
    std::string x = Number(XOf(s.startSteps, row.steps));
    svg += "<line class=\"mark\" stroke=\"#ffd800\" vector-effect=\"non-scaling-stroke\" x1=\"" +
           x + "\" x2=\"" + x + "\" y1=\"0\" y2=\"" + Number(kTimelineHeight) +
           "\" data-step=\"" + std::to_string(s.startSteps) + "\"/>";
  }
  for (const ReportSegment& s : row.segments) {
    // A negative confidence means unrated and must not count as low. Kept and cut stretches are
    // both marked when doubtful.
    if (s.confidence < 0 || s.confidence >= kDoubtfulConfidence) continue;
    double x = XOf(s.startSteps, row.steps);
    svg += "<rect class=\"doubtful\" fill=\"#ff6a00\" x=\"" + Number(x) + "\" y=\"0\" width=\"" +
           Number(XOf(s.endSteps, row.steps) - x) + "\" height=\"" +
           Number(kDoubtfulBandHeight) + "\" data-start=\"" + std::to_string(s.startSteps) +
           "\" data-end=\"" + std::to_string(s.endSteps) + "\">" + StretchTitle(s) + "</rect>";
  }
  return svg + "</svg>";
}

std::string ReportHtml(const std::vector<ReportRow>& rows) {
  uint64_t length = 0, kept = 0, cut = 0;
  size_t failed = 0;
  for (const ReportRow& row : rows) {
    // A failed row is counted but adds no time; the number of recordings in the heading still
    // includes it.
    if (!row.ok) {
      ++failed;
      continue;
    }
    length += row.steps;
    kept += StepsOf(row, false);
    cut += StepsOf(row, true);
  }
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>Spotlift plans</title><style>";
  html += kPageStyle;
  html += "</style></head><body>\n<h1>Spotlift plans</h1>\n<p>" + std::to_string(rows.size()) +
          " recordings, " + Clock(length) + " in all: kept " + Clock(kept) + ", cut " +
          Clock(cut) + (failed ? ", " + std::to_string(failed) + " failed" : std::string()) +
          ".<span class=\"key\" style=\"background:#c8c8c8\"></span>cut"
          "<span class=\"key\" style=\"background:#ffd800;width:3px\"></span>mark"
          "<span class=\"key\" style=\"background:#2ea043\"></span>volume"
          "<span class=\"key\" style=\"background:#ff6a00\"></span>doubtful</p>\n"
          "<table><tr><th>Recording</th><th>Length</th><th>Totals</th><th>Detector</th>"
          "<th>Timeline</th></tr>\n";
  for (const ReportRow& row : rows) html += RowHtml(row);
  return html + "</table>\n</body></html>\n";
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceAt(text, i);
    // Only one byte is given up, so a good character right after it survives: the bytes C3 41
    // become U+FFFD and then A.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // The first byte is enough to decide, as the escaped characters are all ASCII and longer
    // sequences start at 0x80 or above.
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.append(text, i, length); break;
    }
    i += length;
  }
  return out;
}

bool CheckReportPath(const std::string& path, const std::vector<std::string>& inputs,
                     std::string* problem) {
  size_t slash = path.rfind('/');
  // "out.html" gives ".", "/out.html" gives "/" and "a/b.html" gives "a".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  // Write and search permission on the folder is what creating the temporary file and renaming it
  // there require.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::access(dir.c_str(), W_OK | X_OK) != 0) {
    *problem = "the folder " + dir + " does not take new files";
    return false;
  }
  // A path that cannot be looked up is taken as not there yet, so there is nothing to compare with
  // the inputs.
  if (::stat(path.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    *problem = path + " is a folder";
    return false;
  }
  for (const std::string& input : inputs) {
    struct stat in;
    // Device and inode also match when the same file is reached through a link or another spelling
    // of its path.
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
      *problem = path + " is one of the recordings";
      return false;
    }
  }
  return true;
}

bool WriteReportFile(const std::string& path, const std::string& html, std::string* problem) {
  // The temporary name lies beside the target because rename cannot move a file to another file
  // system. mkstemp puts the chosen name into this string, which the rename and the unlink use
  // later.
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    *problem = std::strerror(errno);
    return false;
  }
  // mkstemp creates the file for its owner alone; this lets others read the page.
  bool ok = ::fchmod(fd, 0644) == 0;
  // A write may take only part of the data, so the loop goes on from the bytes already taken and
  // repeats a call that a signal interrupted.
  for (size_t written = 0; ok && written < html.size();) {
    ssize_t n = ::write(fd, html.data() + written, html.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so that a crash does not leave the final name on a page
  // that never reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // The error is saved now, since close can change errno.
  int error = ok ? 0 : errno;
  // close stands first in the condition so that it runs after a failure too and the descriptor is
  // not leaked.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    // Still 0 here means that close or rename failed, so errno is theirs; it is read before unlink
    // can change it.
    if (error == 0) error = errno;
    ::unlink(temporary.c_str());
    *problem = std::strerror(error);
  }
  return ok;
}

}  // namespace spl
