// Drawing of the main window: the volume graph (incremental, against the column cache), the
// overview strip with its marks and shading, the scroll bar with the position text, and the
// source-mode label. Everything goes to the platform's window surface.
#include "view/view.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "detect/cut_list.h"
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

const char kPleaseOpen[] =  // ファイルを開いてください
    "\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x8AJ\x82\xA2\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
const char kCurrentPosition[] = "\x8C\xBB\x8D\xDD\x88\xCA\x92u";  // 現在位置
const char kSeconds[] = "\x95" "b";                                // 秒

constexpr size_t kModeLabelBytes = 22;  // each label covers the previous one completely
const char* const kModeLabels[] = {
    "\x8E\xE8\x93\xAE\x83J\x83\x62\x83g\x90\xDD\x92\xE8\x81@\x81@\x81@\x81@",  // 手動カット設定　　　　
    "\x83\x5C\x81[\x83X\x81@TV or \x83\x89\x83W\x83I\x81@",                    // ソース　TV or ラジオ　
    "\x83\x5C\x81[\x83X\x81@\x83X\x83g\x83\x8A\x81[\x83~\x83\x93\x83O",        // ソース　ストリーミング
};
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

void DrawVolumeGraph(Session* app, Platform& platform) {
  const VolumeEnvelope& e = app->envelope;
  if (!e.present) return;
  Surface* s = &Window(platform);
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

  // Move the overview cursor by restoring the saved column and saving the one under it.
  int nx = OverviewCursorFor(app->source, app->view.position);
  if (nx != d.overviewCursorX) {
    BitBlt(s, d.overviewCursorX, kCursorTop, 1, kCursorRows, d.columnSave, 0, 0);
    d.overviewCursorX = nx;
    BitBlt(&d.columnSave, 0, 0, 1, kCursorRows, *s, nx, kCursorTop);
  }
  Line(s, d.overviewCursorX, kCursorTop, d.overviewCursorX, kCursorTop + kCursorRows);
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
}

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
  FormatFixedPoint(buffer, hundredths, 2);
  TextOut(s, 80, kTextY, kCurrentPosition, std::strlen(kCurrentPosition));
  TextOut(s, 144, kTextY, buffer + 4, kPositionField);
  TextOut(s, 218, kTextY, kSeconds, std::strlen(kSeconds));
}

void DrawModeLabel(Session* app, Platform& platform) {
  int32_t mode = app->settings.sourceMode;
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kModeLabels))) return;
  Surface* s = &Window(platform);
  // The colours of the position line, set again: a progress panel may have changed them.
  SetTextColor(s, kTextWhite);
  SetBkColor(s, kTextBackground);
  TextOut(s, 300, kTextY, kModeLabels[mode], kModeLabelBytes);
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
    TextOut(s, 400, 150, kPleaseOpen, std::strlen(kPleaseOpen));
    SelectPen(s, kPens[kPenLightGrey]);
    Line(s, 0, kBorderLower, kViewWidth, kBorderLower);
    Line(s, 0, kBorderUpper, kViewWidth, kBorderUpper);
  }
}

}  // namespace spl
