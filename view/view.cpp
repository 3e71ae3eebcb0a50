// Drawing of the main window: the volume graph (incremental, against the column cache), the
// overview strip with its marks and shading, the scroll bar with the position text, and the
// source-mode label. Everything goes to the platform's window surface.
#include "view/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <iterator>
#include <vector>

#include "detect/cut_list.h"
#include "platform/window_text.h"
#include "view/layout.h"

namespace spl {

using area::kGraphBottom;
using area::kRightArrowLeft;
using area::kStripTop;
using area::kThumbTravel;
using area::kTrackLeft;

namespace {

// ---- layout (the bands shared with the mouse: view/layout.h) -------------------------------

constexpr int kViewWidth = 1000;      // client width, columns of graph and strip
constexpr int kGraphColumns = 1000;   // VolumeGraph columns, one step each
constexpr int kCursorColumn = 200;    // the red line: one second before P, four after
constexpr int kGridSpacing = 20;      // a grid line every 20 steps (0.1 s)
constexpr int kGridLines = 50;        // 1000 columns / 20
constexpr int kSecondSteps = 200;     // steps of a whole second (white grid lines)
constexpr int kBarShift = 4;          // graph bar height: value >> 4 (5119 -> 319 pixels)
constexpr int kStripBase = 580;       // strip bars stand on this y
constexpr int kStripBarShift = 5;     // strip bar height: value >> 5 (5119 -> 159 pixels)
constexpr int kBorderUpper = 418;     // the two light grey lines above the strip
constexpr int kBorderLower = 419;
constexpr int kCursorTop = 425;       // overview cursor rows 425..574
constexpr int kCursorRows = 150;      // the column saved under the cursor
constexpr int kTextY = 370;           // position line
constexpr int kPositionField = 8;     // cells of the seconds field at x = 144..207
constexpr int kWidePositionField = 10;  // from 100,000 s: 144..223, 秒 moved to x = 234
constexpr int kPositionX = 144;
constexpr int kSecondsX = 218;
constexpr int kWideSecondsX = 234;
constexpr int kClockX = 488;          // the position and the length as h:mm:ss.cc
constexpr int kNoteY = 394;           // what the last output wrote, below the position line
constexpr int kLineHeight = 16;
constexpr int kPositionBufferBytes = 36;

// ---- drawing objects: the nine pens and two brushes ----------------------------------------

enum PenId : int {
  kPenLightGrey,  // thumb inner edge; border lines
  kPenWhite,      // thumb outer edge; grid lines at whole seconds
  kPenArrow,      // scroll button arrows
  kPenMidGrey,    // grid lines every 20 steps
  kPenErase,      // erasing in the graph
  kPenFrame,      // scroll bar frame and thumb shadow
  kPenMark,       // cut marks in the strip
  kPenBar,        // volume bars
  kPenCursor,     // current-position line and overview cursor
  kPenCount
};

constexpr Pen kPens[] = {
    {Rgb(192, 192, 192), 1}, {Rgb(255, 255, 255), 1}, {Rgb(192, 192, 192), 2},
    {Rgb(112, 112, 112), 1}, {Rgb(48, 48, 48), 1},    {Rgb(0, 0, 0), 2},
    {Rgb(255, 255, 0), 1},   {Rgb(0, 192, 0), 1},     {Rgb(255, 0, 0), 1},
};
static_assert(std::size(kPens) == kPenCount);

enum BrushId : int { kBrushDark, kBrushLightGrey, kBrushCount };
constexpr uint32_t kBrushes[] = {Rgb(48, 48, 48), Rgb(192, 192, 192)};
static_assert(std::size(kBrushes) == kBrushCount);

constexpr uint32_t kTextWhite = Rgb(255, 255, 255);
constexpr uint32_t kTextBackground = Rgb(48, 48, 48);

// ---- texts ---------------------------------------------------------------------------------

constexpr WindowText kPleaseOpen = {  // ファイルを開いてください
    "\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x8AJ\x82\xA2\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2",
    "Please open a recording"};
constexpr WindowText kCurrentPosition = {"\x8C\xBB\x8D\xDD\x88\xCA\x92u", "Position"};  // 現在位置
// Two cells in both languages, so either covers the other.
constexpr WindowText kSeconds = {"\x95" "b", "s "};  // 秒

constexpr size_t kModeLabelBytes = 22;  // each label covers the previous one completely
constexpr WindowText kModeLabels[] = {
    {"\x8E\xE8\x93\xAE\x83J\x83\x62\x83g\x90\xDD\x92\xE8\x81@\x81@\x81@\x81@",  // 手動カット設定　　　　
     "Manual cutting        "},
    {"\x83\x5C\x81[\x83X\x81@TV or \x83\x89\x83W\x83I\x81@",  // ソース　TV or ラジオ　
     "Source: TV or radio   "},
    {"\x83\x5C\x81[\x83X\x81@\x83X\x83g\x83\x8A\x81[\x83~\x83\x93\x83O",  // ソース　ストリーミング
     "Source: streaming     "},
};
constexpr bool LabelsCoverEachOther() {
  for (const WindowText& label : kModeLabels) {
    if (std::char_traits<char>::length(label.japaneseSjis) != kModeLabelBytes ||
        std::char_traits<char>::length(label.english) != kModeLabelBytes) {
      return false;
    }
  }
  return true;
}
static_assert(LabelsCoverEachOther());
static_assert(std::size(kModeLabels) == 3);

// ---- helpers -------------------------------------------------------------------------------

Surface& Window(Platform& platform) { return platform.ui->WindowSurface(); }

void Line(Surface* s, int x0, int y0, int x1, int y1) {
  MoveTo(s, x0, y0);
  LineTo(s, x1, y1);
}

// Envelope entry k; 0 outside the buffer, so no position can read past the margins.
uint16_t EntryAt(const VolumeEnvelope& envelope, int64_t k) {
  int64_t index = k + kEnvelopeLeadEntries;
  if (index < 0 || index >= static_cast<int64_t>(envelope.buffer.size())) return 0;
  return envelope.buffer[static_cast<size_t>(index)];
}

// Non-negative remainder.
int64_t Mod(int64_t value, int64_t divisor) {
  int64_t r = value % divisor;
  return r < 0 ? r + divisor : r;
}

// A double (or float) pixel coordinate as an int, guarded against NaN and huge values.
int ToPixel(double value) {
  if (!(value > -1.0e6)) return value != value ? 0 : -1000000;
  if (value > 1.0e6) return 1000000;
  return static_cast<int>(value);
}

// Duration of the recording in seconds, F / R; 0 when there is no sample.
double DurationSeconds(const SourceWave& source) {
  if (source.format.sampleRate == 0) return 0.0;
  return static_cast<double>(source.frameCount) / source.format.sampleRate;
}

// X(p) = p / T * 1000 with T = 200 * F / R steps, 200 * F divided by R: a mark on a half
// pixel (F = 8960 at 8000 Hz, step 14: X = 62.5) then rounds as it should. A recording
// shorter than one step has T < 1 and all its positions at 0; with no frame at all T is 0
// and X is 0.
double StripX(const SourceWave& source, uint32_t position) {
  if (source.format.sampleRate == 0) return 0.0;
  double t = 200.0 * source.frameCount / source.format.sampleRate;
  if (t <= 0.0) return 0.0;
  return position / t * 1000.0;
}

// The overview cursor's x for P: the quotient F / R, 200 times it, P divided by that and the
// product with 1000 are each rounded to single precision (F itself is not: past 2^24 frames
// that would move the cursor by a pixel); the 0.5 is added in double precision.
int OverviewCursorFor(const SourceWave& source, int32_t position) {
  if (source.format.sampleRate == 0 || source.frameCount == 0) return 0;
  float seconds =
      static_cast<float>(static_cast<double>(source.frameCount) / source.format.sampleRate);
  float steps = 200.0f * seconds;
  float fraction = static_cast<float>(position) / steps;
  float x = fraction * 1000.0f;
  return ToPixel(static_cast<double>(x) + 0.5);
}

// The first column at or after 0 whose step P - 200 + x is a multiple of period.
int FirstColumnOnMultiple(int32_t position, int period) {
  return static_cast<int>(period - (Mod(int64_t{position} + period - 1, period) + 1));
}

int BarTop(uint16_t value) { return kGraphBottom - (value >> kBarShift); }

}  // namespace

int32_t ThumbLeft(int32_t position, int32_t length) {
  if (length <= 0) return kTrackLeft;  // a recording shorter than one step has L = 0
  // The product needs 64 bits for recordings over 3 h 12 min (P * 930 > 2^31).
  int64_t offset = int64_t{position} * kThumbTravel / length;
  return static_cast<int32_t>(kTrackLeft + offset);
}

int FormatFixedPoint(char* b, uint32_t v, int n) {
  constexpr int kLast = 11;  // the text always ends at b[11]
  if (n < 0) n = 0;
  if (n > kLast - 1) n = kLast - 1;
  b[kLast] = '0';
  b[kLast + 1] = 0;
  int k = kLast;
  for (int i = 0; i < n; ++i) {
    b[k] = static_cast<char>('0' + v % 10);
    --k;
    v /= 10;
  }
  b[k] = '.';
  --k;
  if (v == 0) {
    b[k] = '0';
    return k;
  }
  // Leading digits that do not fit before b[0] are dropped.
  while (v > 0 && k >= 0) {
    b[k] = static_cast<char>('0' + v % 10);
    --k;
    v /= 10;
  }
  return k + 1;
}

namespace {

// A boundary of the cut plan in position order: the start (slot 0) and every mark.
struct Boundary {
  int64_t position;  // steps
  int slot;          // its slot; 0 is the start
  uint8_t cut;       // the stretch from here to the next boundary is cut
};

// The boundaries from lo up to (not including) hi, after the last one before lo (which
// begins the stretch the range starts in); only these are sorted, so a plan of many marks
// costs one pass per drawing.
std::vector<Boundary> BoundariesOf(const CutList& cuts, int64_t lo, int64_t hi) {
  std::vector<Boundary> out;
  Boundary before{-1, -1, 0};
  const int endSlot = EndSlot(cuts);
  for (int slot = 0; slot < endSlot; ++slot) {
    uint32_t p = cuts.position[static_cast<size_t>(slot)];
    if (slot != 0 && p == 0) continue;  // an empty slot
    Boundary b{p, slot, cuts.cutFlag[static_cast<size_t>(slot)]};
    if (p < lo) {
      if (p > before.position || (p == before.position && slot > before.slot)) before = b;
    } else if (p < hi) {
      out.push_back(b);
    }
  }
  if (before.slot >= 0) out.push_back(before);
  std::stable_sort(out.begin(), out.end(),
                   [](const Boundary& a, const Boundary& b) { return a.position < b.position; });
  return out;
}

bool MarkAt(const CutList& cuts, int32_t position) {
  if (position <= 0) return false;
  const int endSlot = EndSlot(cuts);
  for (int slot = 1; slot < endSlot; ++slot) {
    if (cuts.position[static_cast<size_t>(slot)] == static_cast<uint32_t>(position)) return true;
  }
  return false;
}

// The first step (counted from the graph's first step) of column x at a span, and the column
// a step k lies in: at 5 s one step a column, wider spans span / 5 steps a column, narrower
// ones 5 / span columns a step.
int64_t FirstStepOfColumn(int x, int32_t span) { return int64_t{x} * span / kDefaultSpanSeconds; }
int ColumnOfStep(int64_t k, int32_t span) {
  if (span >= kDefaultSpanSeconds) return static_cast<int>(k / (span / kDefaultSpanSeconds));
  return static_cast<int>((k * kDefaultSpanSeconds + span - 1) / span);
}

uint16_t ColumnValue(const VolumeEnvelope& e, int64_t first, int32_t span, int x) {
  const int64_t lo = FirstStepOfColumn(x, span);
  int64_t hi = FirstStepOfColumn(x + 1, span);
  if (hi <= lo) hi = lo + 1;
  uint16_t v = 0;
  for (int64_t k = lo; k < hi; ++k) v = std::max(v, EntryAt(e, first + k));
  return v;
}

// The columns whose first step lies in a cut stretch of the recording, in the strip's grey.
void ShadeCutColumns(Session* app, Surface* s, const std::vector<Boundary>& boundaries,
                     int64_t first, int32_t span) {
  const int64_t length = app->view.length;
  size_t next = 0;
  uint8_t cut = 0;
  for (int x = 0; x < kGraphColumns; ++x) {
    const int64_t step = first + FirstStepOfColumn(x, span);
    if (step < 0 || step >= length) continue;
    while (next < boundaries.size() && boundaries[next].position <= step) cut = boundaries[next++].cut;
    if (cut != 0) FillRect(s, x, 0, x + 1, kGraphBottom, kBrushes[kBrushLightGrey]);
  }
}

// The graph at 5 s without the edits: only what changed since the last drawing.
void DrawGraphIncremental(Session* app, Surface* s) {
  const VolumeEnvelope& e = app->envelope;
  ViewDrawState& d = app->draw;
  const int64_t first = int64_t{app->view.position} - kCursorColumn;  // step in column 0

  const int a = FirstColumnOnMultiple(app->view.position, kGridSpacing);
  const int aq = FirstColumnOnMultiple(d.lastDrawnPosition, kGridSpacing);
  const int m = FirstColumnOnMultiple(app->view.position, kSecondSteps);

  auto drawNewGrid = [&]() {
    for (int k = 0; k < kGridLines; ++k) {
      int xn = a + kGridSpacing * k;
      SelectPen(s, kPens[xn % kSecondSteps == m ? kPenWhite : kPenMidGrey]);
      Line(s, xn, 0, xn, BarTop(EntryAt(e, first + xn)));
    }
  };

  // Erase the old grid lines down to the top of the current bar in their columns, then draw
  // the new ones.
  for (int k = 0; k < kGridLines; ++k) {
    int xo = aq + kGridSpacing * k;
    SelectPen(s, kPens[kPenErase]);
    Line(s, xo, 0, xo, BarTop(EntryAt(e, first + xo)));
    int xn = a + kGridSpacing * k;
    SelectPen(s, kPens[xn % kSecondSteps == m ? kPenWhite : kPenMidGrey]);
    Line(s, xn, 0, xn, BarTop(EntryAt(e, first + xn)));
  }

  // Only the columns whose value changed: a taller bar is drawn whole, a shorter one has the
  // part of the old bar above it erased. The old top is the cached value, which is what was
  // drawn there.
  for (int x = 0; x < kGraphColumns; ++x) {
    uint16_t v = EntryAt(e, first + x);
    uint16_t c = d.columnCache[x];
    if (v > c) {
      SelectPen(s, kPens[kPenBar]);
      Line(s, x, BarTop(v), x, kGraphBottom);
    } else if (v < c) {
      SelectPen(s, kPens[kPenErase]);
      Line(s, x, BarTop(c), x, BarTop(v));
    }
    d.columnCache[x] = v;
  }

  // The grid again, over the freshly erased background; then the red line.
  drawNewGrid();
  SelectPen(s, kPens[kPenCursor]);
  Line(s, kCursorColumn, 0, kCursorColumn, kGraphBottom);
  d.lastDrawnPosition = app->view.position;
}

// The graph drawn whole: at any span, each column the largest value of its steps; with the
// edits shown, cut stretches in the strip's grey behind the bars and marks as yellow lines.
void DrawGraphWhole(Session* app, Surface* s) {
  const VolumeEnvelope& e = app->envelope;
  ViewDrawState& d = app->draw;
  const int32_t span = d.spanSeconds;
  const int64_t first = int64_t{app->view.position} - int64_t{kCursorColumn} * span / kDefaultSpanSeconds;
  const int64_t shownSteps = int64_t{kSecondSteps} * span;
  uint16_t values[kGraphColumns];
  for (int x = 0; x < kGraphColumns; ++x) values[x] = ColumnValue(e, first, span, x);

  FillRect(s, 0, 0, kViewWidth, kGraphBottom, kBrushes[kBrushDark]);
  const std::vector<Boundary> boundaries =
      d.showEdits ? BoundariesOf(app->cuts, first, first + shownSteps) : std::vector<Boundary>{};
  if (d.showEdits) ShadeCutColumns(app, s, boundaries, first, span);

  // Grid lines down to the bar tops: every 0.1 s (white on whole seconds) up to 10 s spans,
  // every second (white every 10 s) beyond.
  const int64_t period = span <= 10 ? kGridSpacing : kSecondSteps;
  const int64_t major = span <= 10 ? kSecondSteps : 10 * kSecondSteps;
  for (int64_t g = first + Mod(-first, period); g < first + shownSteps; g += period) {
    int x = ColumnOfStep(g - first, span);
    if (x >= kGraphColumns) break;
    SelectPen(s, kPens[Mod(g, major) == 0 ? kPenWhite : kPenMidGrey]);
    Line(s, x, 0, x, BarTop(values[x]));
  }
  SelectPen(s, kPens[kPenBar]);
  for (int x = 0; x < kGraphColumns; ++x) {
    if (values[x] != 0) Line(s, x, BarTop(values[x]), x, kGraphBottom);
    d.columnCache[x] = values[x];
  }
  if (d.showEdits) {
    SelectPen(s, kPens[kPenMark]);
    for (const Boundary& b : boundaries) {
      if (b.slot == 0 || b.position < first || b.position >= first + shownSteps) continue;
      int x = ColumnOfStep(b.position - first, span);
      Line(s, x, 0, x, kGraphBottom);
    }
  }
  SelectPen(s, kPens[kPenCursor]);
  Line(s, kCursorColumn, 0, kCursorColumn, kGraphBottom);
  d.lastDrawnPosition = app->view.position;
}

// Moves the overview cursor by restoring the saved column and saving the one under it; with
// the edits shown, a mark at the position stands over it, one pixel wider.
void DrawOverviewCursor(Session* app, Surface* s) {
  ViewDrawState& d = app->draw;
  if (d.wideMarkSavedX >= 0) {
    BitBlt(s, d.wideMarkSavedX, kCursorTop, 1, kCursorRows, d.wideMarkSave, 0, 0);
    d.wideMarkSavedX = -1;
  }
  int nx = OverviewCursorFor(app->source, app->view.position);
  if (nx != d.overviewCursorX) {
    BitBlt(s, d.overviewCursorX, kCursorTop, 1, kCursorRows, d.columnSave, 0, 0);
    d.overviewCursorX = nx;
    BitBlt(&d.columnSave, 0, 0, 1, kCursorRows, *s, nx, kCursorTop);
  }
  SelectPen(s, kPens[kPenCursor]);
  Line(s, d.overviewCursorX, kCursorTop, d.overviewCursorX, kCursorTop + kCursorRows);
  if (d.showEdits == 0 || !MarkAt(app->cuts, app->view.position)) return;
  const int x = d.overviewCursorX;
  if (x >= 1) {
    if (d.wideMarkSave.width < 1) InitSurface(&d.wideMarkSave, 1, kCursorRows, 0);
    BitBlt(&d.wideMarkSave, 0, 0, 1, kCursorRows, *s, x - 1, kCursorTop);
    d.wideMarkSavedX = x - 1;
  }
  FillRect(s, x - 1, kCursorTop, x + 1, kCursorTop + kCursorRows, kPens[kPenMark].color);
}

}  // namespace

void DrawVolumeGraph(Session* app, Platform& platform) {
  if (!app->envelope.present) return;
  Surface* s = &Window(platform);
  ViewDrawState& d = app->draw;
  if (d.spanSeconds == kDefaultSpanSeconds && d.showEdits == 0) {
    if (d.graphDrawnWhole != 0) {
      // Back to the drawing against the column cache: it starts from an empty graph.
      FillRect(s, 0, 0, kViewWidth, kGraphBottom, kBrushes[kBrushDark]);
      std::memset(d.columnCache, 0, sizeof d.columnCache);
      d.graphDrawnWhole = 0;
    }
    DrawGraphIncremental(app, s);
  } else {
    DrawGraphWhole(app, s);
    d.graphDrawnWhole = 1;
  }
  DrawOverviewCursor(app, s);
}

uint16_t GraphColumnValue(const Session& app, int32_t spanSeconds, int x) {
  const int64_t first =
      int64_t{app.view.position} - int64_t{kCursorColumn} * spanSeconds / kDefaultSpanSeconds;
  return ColumnValue(app.envelope, first, spanSeconds, x);
}

void ZoomGraph(Session* app, Platform& platform, int direction) {
  int index = 0;
  const int count = static_cast<int>(std::size(kGraphSpans));
  while (index + 1 < count && kGraphSpans[index] < app->draw.spanSeconds) ++index;
  index += direction < 0 ? -1 : 1;
  if (index < 0 || index >= count) return;  // already the narrowest or the widest
  app->draw.spanSeconds = kGraphSpans[index];
  DrawVolumeGraph(app, platform);
}

void SetShowEdits(Session* app, Platform& platform, bool show) {
  app->draw.showEdits = show ? 1 : 0;
  DrawOverviewStrip(app, platform);
  DrawVolumeGraph(app, platform);
}

void DrawOverviewStrip(Session* app, Platform& platform) {
  const VolumeEnvelope& e = app->envelope;
  if (!e.present) return;
  Surface* s = &Window(platform);
  const CutList& cuts = app->cuts;
  FillRect(s, 0, kStripTop, kViewWidth, kStripBase, kBrushes[kBrushDark]);

  // Mark lines and the shading of cut segments, in slot order (the end slot gets no line).
  SelectPen(s, kPens[kPenMark]);
  const std::vector<uint32_t> sorted = SortedPositions(cuts);
  const int endSlot = EndSlot(cuts);
  for (int slot = 0; slot < endSlot; ++slot) {
    uint32_t position = cuts.position[slot];
    if (position != 0) {
      int x = ToPixel(StripX(app->source, position) + 0.5);
      Line(s, x, kStripTop, x, kStripBase);
    }
    // An empty mark slot begins no segment, whatever its flag says.
    if (cuts.cutFlag[slot] != 0 && (slot == 0 || position != 0)) {
      uint32_t next = NextBoundaryIn(sorted, position);
      if (next == 0) continue;  // nothing lies beyond: a mark at the end shades nothing
      int left = ToPixel(StripX(app->source, position) + 1.5) - (slot == 0 ? 2 : 0);
      int right = ToPixel(StripX(app->source, next) + 0.5);
      FillRect(s, left, kStripTop, right, kStripBase, kBrushes[kBrushLightGrey]);
    }
  }

  // The bars, over marks and shading: column x shows entry trunc(x * F / R * 0.2).
  SelectPen(s, kPens[kPenBar]);
  const double stepsPerColumn = DurationSeconds(app->source) * 0.2;
  for (int x = 0; x < kViewWidth; ++x) {
    double k = x * stepsPerColumn;
    uint16_t v = EntryAt(e, k < 4.0e18 ? static_cast<int64_t>(k) : -1);
    Line(s, x, kStripBase - (v >> kStripBarShift), x, kStripBase);
  }

  SelectPen(s, kPens[kPenLightGrey]);
  Line(s, 0, kBorderLower, kViewWidth, kBorderLower);
  Line(s, 0, kBorderUpper, kViewWidth, kBorderUpper);

  BitBlt(&app->draw.columnSave, 0, 0, 1, kCursorRows, *s, app->draw.overviewCursorX, kCursorTop);
  app->draw.wideMarkSavedX = -1;  // the strip is new: nothing of the wide mark is left on it
}

std::string FormatClock(int64_t steps) {
  if (steps < 0) steps = 0;
  const int64_t hundredths = steps / 2;
  const int64_t seconds = hundredths / 100;
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60), static_cast<long long>(hundredths % 100));
  return text;
}

namespace {

// Right of the mode label: "position / length" as h:mm:ss.cc, each right-aligned in twelve
// cells (372:49:37.28 is 2^28 steps), while a recording is loaded; below the line, what the
// last output wrote.
void DrawClockText(Session* app, Surface* s) {
  constexpr size_t kClockCells = 12;
  std::string text;
  if (app->envelope.present) {
    std::string at = FormatClock(app->view.position);
    std::string total = FormatClock(app->view.length);
    if (at.size() < kClockCells) at.insert(0, kClockCells - at.size(), ' ');
    if (total.size() < kClockCells) total.insert(0, kClockCells - total.size(), ' ');
    text = at + " / " + total;
  }
  FillRect(s, kClockX, kTextY, kViewWidth, kTextY + kLineHeight, kTextBackground);
  if (!text.empty()) TextOut(s, kClockX, kTextY, text);
  FillRect(s, 0, kNoteY, kViewWidth, kNoteY + kLineHeight, kTextBackground);
  if (!app->bandNoteSjis.empty()) {
    const size_t fits = static_cast<size_t>((kViewWidth - 80) / kCellWidth);
    TextOut(s, 80, kNoteY, app->bandNoteSjis.substr(0, fits));
  }
}

}  // namespace

void DrawScrollBar(Session* app, Platform& platform) {
  Surface* s = &Window(platform);
  const int t = ThumbLeft(app->view.position, app->view.length);
  const int u = t + 20;

  // Track on both sides of the thumb, button faces.
  FillRect(s, kTrackLeft, 322, t, 338, kBrushes[kBrushLightGrey]);
  FillRect(s, u + 2, 322, kRightArrowLeft, 338, kBrushes[kBrushLightGrey]);
  FillRect(s, 2, 322, 22, 338, kBrushes[kBrushDark]);
  FillRect(s, 978, 322, 998, 338, kBrushes[kBrushDark]);

  // Frame and the lines that close the buttons.
  SelectPen(s, kPens[kPenFrame]);
  const int frame[] = {1, 321, 999, 321, 999, 339, 1, 339, 1, 321};
  Polyline(s, frame, 5);
  Line(s, 23, 321, 23, 339);
  Line(s, 977, 321, 977, 339);

  // Arrows.
  SelectPen(s, kPens[kPenArrow]);
  const int leftArrow[] = {14, 325, 9, 330, 14, 335};
  const int rightArrow[] = {985, 325, 990, 330, 985, 335};
  Polyline(s, leftArrow, 3);
  Polyline(s, rightArrow, 3);

  // Thumb: shadow, outer and inner edge, face.
  SelectPen(s, kPens[kPenFrame]);
  const int shadow[] = {u + 1, 321, u + 1, 339, t + 1, 339};
  Polyline(s, shadow, 3);
  SelectPen(s, kPens[kPenWhite]);
  const int outer[] = {u + 1, 320, t, 320, t, 339};
  Polyline(s, outer, 3);
  SelectPen(s, kPens[kPenLightGrey]);
  const int inner[] = {u, 321, t + 1, 321, t + 1, 338};
  Polyline(s, inner, 3);
  FillRect(s, t + 2, 322, u, 338, kBrushes[kBrushDark]);

  // The position line: seconds with two decimals, right-aligned in an 8-cell field.
  SetTextColor(s, kTextWhite);
  SetBkColor(s, kTextBackground);
  char buffer[kPositionBufferBytes] = {};
  uint32_t hundredths = static_cast<uint32_t>(app->view.position < 0 ? 0 : app->view.position / 2);
  TextOut(s, 80, kTextY, Localized(kCurrentPosition));
  const int start = FormatFixedPoint(buffer, hundredths, 2);
  // Up to 99,999.99 s the eight cells as ever; a longer number takes ten cells and 秒 moves
  // right, so that no digit is lost or covers the label (2^28 steps are 1,342,177.28 s).
  const bool wide = start < 4;
  const int cells = wide ? kWidePositionField : kPositionField;
  const int secondsX = wide ? kWideSecondsX : kSecondsX;
  const int otherSecondsX = wide ? kSecondsX : kWideSecondsX;
  const int fieldEnd = kPositionX + cells * kCellWidth;
  FillRect(s, fieldEnd, kTextY, secondsX, kTextY + kLineHeight, kTextBackground);
  if (!wide) {
    FillRect(s, otherSecondsX, kTextY, otherSecondsX + 2 * kCellWidth, kTextY + kLineHeight,
             kTextBackground);
  }
  TextOut(s, kPositionX, kTextY, buffer + (12 - cells), static_cast<size_t>(cells));
  TextOut(s, secondsX, kTextY, Localized(kSeconds));
  DrawClockText(app, s);
}

void DrawModeLabel(Session* app, Platform& platform) {
  int32_t mode = app->settings.sourceMode;
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kModeLabels))) return;
  Surface* s = &Window(platform);
  // The colours of the position line, set again: a progress panel may have changed them.
  SetTextColor(s, kTextWhite);
  SetBkColor(s, kTextBackground);
  TextOut(s, 300, kTextY, Localized(kModeLabels[mode]), kModeLabelBytes);
}

void RepaintView(Session* app, Platform& platform) {
  Surface* s = &Window(platform);
  FillRect(s, 0, 0, kViewWidth, kGraphBottom, kBrushes[kBrushDark]);
  std::memset(app->draw.columnCache, 0, sizeof app->draw.columnCache);
  DrawScrollBar(app, platform);
  DrawOverviewStrip(app, platform);
  DrawVolumeGraph(app, platform);
  DrawModeLabel(app, platform);

  if (!app->envelope.present) {
    SetTextColor(s, kTextWhite);
    SetBkColor(s, kTextBackground);
    TextOut(s, 400, 150, Localized(kPleaseOpen));
    SelectPen(s, kPens[kPenLightGrey]);
    Line(s, 0, kBorderLower, kViewWidth, kBorderLower);
    Line(s, 0, kBorderUpper, kViewWidth, kBorderUpper);
  }
}

}  // namespace spl
