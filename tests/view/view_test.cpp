// The main window's drawing, read back from the headless window surface: the graph with its
// grid and bars, the incremental redraw against a full repaint, the overview strip with
// marks, shading and cursor, the scroll bar and the position line, and short recordings.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "doc/settings.h"
#include "tests/support/window_fixture.h"
#include "view/view.h"

namespace spl {
namespace {

using test::Sjis;
using test::TextShown;
using test::WindowFixture;

constexpr uint32_t kBg = Rgb(48, 48, 48);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kMidGrey = Rgb(112, 112, 112);
constexpr uint32_t kLightGrey = Rgb(192, 192, 192);
constexpr uint32_t kGreen = Rgb(0, 192, 0);
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kBlack = Rgb(0, 0, 0);

// N = 2000 steps (10 s) at 8000 Hz: T = 2000, so X(p) = p / 2 and strip column x shows E[2x].
constexpr uint32_t kSteps = 2000;

// A loud, uneven envelope with silent stretches, so bars rise and fall from column to column.
std::vector<uint16_t> Envelope(uint32_t steps = kSteps) {
  std::vector<uint16_t> v(steps);
  uint32_t seed = 12345;
  for (uint32_t k = 0; k < steps; ++k) {
    seed = seed * 1103515245u + 12345u;
    uint16_t value = static_cast<uint16_t>((seed >> 16) % 5120);
    if ((k / 37) % 5 == 3) value = 0;       // silences
    if (k % 97 == 0) value = 5119;          // peaks
    v[k] = value;
  }
  return v;
}

int BarTop(uint16_t value) { return 320 - (value >> 4); }

struct Window {
  WindowFixture f;
  std::vector<uint16_t> values;
  explicit Window(uint32_t steps = kSteps) : values(Envelope(steps)) {
    EXPECT_EQ(f.Create(), kCreated);
    test::SetLoadedSource(f.app.get(), values);
  }
  App* app() { return f.app.get(); }
  Platform& platform() { return f.hp.platform; }
  const Surface& s() { return f.hp.ui.surface; }
  void At(int32_t p) { app()->view.position = p; }
  uint16_t E(int64_t k) const { return k < 0 || k >= static_cast<int64_t>(values.size()) ? 0 : values[k]; }
};

TEST(ViewNoSource, AsksForAFileWithTheThumbAtTheStart) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  const Surface& s = f.surface();
  std::string why;
  const std::string please = Sjis("ファイルを開いてください");
  ASSERT_EQ(please.size(), 24u);
  EXPECT_TRUE(TextShown(s, 400, 150, please, kWhite, kBg, &why)) << why;
  int lit = 0;
  for (int y = 150; y < 166; ++y)
    for (int x = 400; x < 592; ++x) lit += PixelAt(s, x, y) == kWhite;
  EXPECT_GT(lit, 100) << "the glyphs are drawn, not blank cells";
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 1000; ++x)
      if (!(y >= 150 && y < 166 && x >= 400 && x < 592)) {
        ASSERT_EQ(PixelAt(s, x, y), kBg) << x << "," << y;
      }

  // Thumb at t = 24: white outer edge, grey inner edge, dark face, black shadow, then track.
  EXPECT_EQ(PixelAt(s, 24, 330), kWhite);
  EXPECT_EQ(PixelAt(s, 30, 320), kWhite);
  EXPECT_EQ(PixelAt(s, 25, 330), kLightGrey);
  EXPECT_EQ(PixelAt(s, 30, 321), kLightGrey);
  EXPECT_EQ(PixelAt(s, 30, 330), kBg);
  EXPECT_EQ(PixelAt(s, 44, 330), kBlack);
  EXPECT_EQ(PixelAt(s, 45, 330), kBlack);
  EXPECT_EQ(PixelAt(s, 46, 330), kLightGrey);
  EXPECT_EQ(PixelAt(s, 975, 330), kLightGrey);
  EXPECT_EQ(PixelAt(s, 23, 330), kBlack);   // line closing the left button
  EXPECT_EQ(PixelAt(s, 12, 330), kBg);      // button face inside the arrow
  EXPECT_EQ(PixelAt(s, 5, 330), kBg);
  EXPECT_EQ(PixelAt(s, 9, 330), kLightGrey);  // arrow tip
  EXPECT_EQ(PixelAt(s, 990, 330), kLightGrey);
  EXPECT_EQ(PixelAt(s, 500, 321), kBlack);  // frame, two pixels
  EXPECT_EQ(PixelAt(s, 500, 320), kBlack);
  EXPECT_EQ(PixelAt(s, 500, 339), kBlack);

  EXPECT_TRUE(TextShown(s, 80, 370, Sjis("現在位置"), kWhite, kBg, &why)) << why;
  EXPECT_TRUE(TextShown(s, 144, 370, "    0.00", kWhite, kBg, &why)) << why;
  EXPECT_TRUE(TextShown(s, 218, 370, Sjis("秒"), kWhite, kBg, &why)) << why;
  EXPECT_TRUE(TextShown(s, 300, 370, Sjis("ソース　TV or ラジオ　"), kWhite, kBg, &why)) << why;

  for (int x = 0; x < 1000; ++x) {
    ASSERT_EQ(PixelAt(s, x, 418), kLightGrey) << x;
    ASSERT_EQ(PixelAt(s, x, 419), kLightGrey) << x;
    for (int y = 420; y < 580; y += 7) ASSERT_EQ(PixelAt(s, x, y), kBg) << x << "," << y;
  }
}

TEST(ViewGraph, AtTheStartShowsTheMarginGridBarsAndRedLine) {
  Window w;
  w.f.Paint();
  const Surface& s = w.s();
  // Columns 0..199 lie in the zero margin before the recording: no bars.
  for (int x = 1; x < 200; ++x) {
    if (x % 20 == 0) continue;
    for (int y = 0; y < 320; ++y) ASSERT_EQ(PixelAt(s, x, y), kBg) << x << "," << y;
  }
  for (int y = 0; y < 320; ++y) ASSERT_EQ(PixelAt(s, 200, y), kRed) << y;
  EXPECT_NE(PixelAt(s, 200, 320), kRed);
  // White grid lines at whole seconds, mid grey at the other multiples of 20 steps; each
  // stops at the top of the bar in its column.
  for (int x : {0, 400, 600, 800}) {
    int top = BarTop(w.E(x - 200));
    EXPECT_EQ(PixelAt(s, x, 0), kWhite) << x;
    if (top > 0) {
      EXPECT_EQ(PixelAt(s, x, top - 1), kWhite) << x;
    }
    if (top < 320) {
      EXPECT_EQ(PixelAt(s, x, top), kGreen) << x;
    }
  }
  for (int x = 20; x < 1000; x += 20) {
    if (x % 200 == 0) continue;
    int top = BarTop(w.E(x - 200));
    if (top > 0) {
      EXPECT_EQ(PixelAt(s, x, 0), kMidGrey) << x;
    }
    if (top < 320) {
      EXPECT_EQ(PixelAt(s, x, top), kGreen) << x;
    }
  }
  // Bars stand on y = 320: column x shows E[x - 200] >> 4 pixels.
  for (int x = 201; x < 1000; ++x) {
    if (x % 20 == 0) continue;
    int top = BarTop(w.E(x - 200));
    for (int y = 0; y < 320; ++y)
      ASSERT_EQ(PixelAt(s, x, y), y >= top ? kGreen : kBg) << x << "," << y;
  }
  EXPECT_TRUE(TextShown(s, 144, 370, "    0.00", kWhite, kBg, nullptr));
}

TEST(ViewGraph, OneStepMovesEveryGridLineOnePixelLeft) {
  Window w;
  w.f.Paint();
  w.At(1);
  DrawVolumeGraph(w.app(), w.platform());
  const Surface& s = w.s();
  for (int x : {399, 599, 799}) EXPECT_EQ(PixelAt(s, x, 0), w.E(x - 199) >> 4 >= 320 ? kGreen : kWhite) << x;
  for (int x : {19, 39, 419, 979}) EXPECT_EQ(PixelAt(s, x, 0), kMidGrey) << x;
  for (int x : {400, 420, 600, 980}) {
    int top = BarTop(w.E(x - 199));
    EXPECT_EQ(PixelAt(s, x, 0), top == 0 ? kGreen : kBg) << x;
  }
}

// The incremental graph (with the scroll bar, as navigation redraws) must leave exactly the
// pixels a full repaint gives at the same position, over the whole window.
struct MoveCase {
  const char* id;
  int32_t start;
  std::vector<int32_t> moves;  // each added to P, then the view redrawn incrementally
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.id; }

class ViewIncremental : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ViewIncremental, EqualsAFullRepaint) {
  const MoveCase& c = GetParam();
  Window a;
  Window b;
  a.At(c.start);
  a.f.Paint();
  int32_t p = c.start;
  for (size_t i = 0; i < c.moves.size(); ++i) {
    p += c.moves[i];
    ASSERT_GE(p, 0);
    ASSERT_LE(p, static_cast<int32_t>(kSteps));
    a.At(p);
    DrawVolumeGraph(a.app(), a.platform());
    DrawScrollBar(a.app(), a.platform());
    b.At(p);
    b.f.Paint();
    const Surface& sa = a.s();
    const Surface& sb = b.s();
    for (int y = 0; y < 580; ++y)
      for (int x = 0; x < 1000; ++x)
        ASSERT_EQ(PixelAt(sa, x, y), PixelAt(sb, x, y))
            << c.id << ": move " << i << " to P = " << p << ", pixel (" << x << "," << y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ViewIncremental,
    ::testing::Values(MoveCase{"right_by_one", 0, {1, 1, 1, 1, 1}},
                      MoveCase{"left_by_one", 700, {-1, -1, -1, -1}},
                      MoveCase{"small_both_ways", 500, {3, -7, 13, 19, -2, 1}},
                      MoveCase{"grid_period", 300, {20, -20, 40, 200, -200}},
                      MoveCase{"large_right", 0, {250, 600, 999}},
                      MoveCase{"large_left", 2000, {-1000, -450, -550}},
                      MoveCase{"to_both_ends", 1000, {1000, -2000, 2000}},
                      MoveCase{"same_place", 800, {0, 0}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.id); });

TEST(ViewGraph, RepaintClearsAProgressPanel) {
  Window a;
  Window b;
  a.At(900);
  b.At(900);
  a.f.Paint();
  Surface& s = a.f.hp.ui.surface;
  FillRect(&s, 316, 196, 684, 340, kLightGrey);
  SetTextColor(&s, kBlack);
  SetBkColor(&s, kLightGrey);
  TextOut(&s, 330, 210, "progress");
  a.f.Paint();
  b.f.Paint();
  EXPECT_EQ(test::Region(a.s(), 0, 0, 1000, 580), test::Region(b.s(), 0, 0, 1000, 580));
  std::string why;
  EXPECT_TRUE(TextShown(a.s(), 300, 370, Sjis("ソース　TV or ラジオ　"), kWhite, kBg, &why)) << why;
}

// Where the strip draws position p: trunc(p / T * 1000 + 0.5) in double precision, T = 2000.
int StripLine(uint32_t p) { return static_cast<int>(p / 2000.0 * 1000.0 + 0.5); }
int StripShadeLeft(uint32_t p) { return static_cast<int>(p / 2000.0 * 1000.0 + 1.5); }

TEST(ViewStrip, MarksShadingBarsAndCursor) {
  // The same plan in the first slots and in slots of a table grown past 255 marks.
  struct Case {
    const char* id;
    int markSlots;                // the table's mark slots
    int early, late, atEnd;       // slots of the marks at 401, 1001 and 2000
  };
  const Case cases[] = {{"firstSlots", kInitialMarkSlots, 2, 5, 9},
                        {"slotsPast255", 300, 260, 300, 280}};
  for (const Case& c : cases) {
    Window w;
    CutList& cuts = w.app()->cuts;
    ASSERT_TRUE(GrowMarkSlots(&cuts, c.markSlots)) << c.id;
    cuts.position[c.late] = 1001;
    cuts.position[c.early] = 401;
    cuts.position[c.atEnd] = 2000;  // a mark at the end: its line falls outside, it shades nothing
    cuts.cutFlag[0] = 1;            // the first segment: shaded from the left edge
    cuts.cutFlag[c.early] = 1;      // 401..1001: shaded from one right of its line to before the next
    cuts.cutFlag[c.atEnd] = 1;
    w.At(600);
    w.f.Paint();
    const Surface& s = w.s();
    const int first = StripLine(401), second = StripLine(1001);
    ASSERT_EQ(first, 201);
    ASSERT_GE(second, 500);
    ASSERT_LE(second, 501);
    auto colourAbove = [&](int x) {
      if (x == first || x == second) return kYellow;
      if (x < first) return kLightGrey;
      if (x >= StripShadeLeft(401) && x < second) return kLightGrey;
      return kBg;
    };
    EXPECT_EQ(StripShadeLeft(401), first + 1);
    for (int x = 0; x < 1000; ++x) ASSERT_EQ(PixelAt(s, x, 420), colourAbove(x)) << c.id << " " << x;

    // Bars stand on y = 580, E[2x] >> 5 pixels, drawn over marks and shading; the cursor at
    // x = P / 2 runs from y = 425 to 574.
    for (int x = 0; x < 1000; ++x) {
      if (x == 300) continue;
      int top = 580 - (w.E(2 * x) >> 5);
      for (int y = 421; y < 580; ++y)
        ASSERT_EQ(PixelAt(s, x, y), y >= top ? kGreen : colourAbove(x))
            << c.id << " " << x << "," << y;
    }
    for (int y = 425; y < 575; ++y) ASSERT_EQ(PixelAt(s, 300, y), kRed) << c.id << " " << y;
    EXPECT_NE(PixelAt(s, 300, 424), kRed) << c.id;
    EXPECT_NE(PixelAt(s, 300, 575), kRed) << c.id;
    EXPECT_EQ(PixelAt(s, 500, 418), kLightGrey) << c.id;
    EXPECT_EQ(PixelAt(s, 500, 419), kLightGrey) << c.id;
  }
}

// A strip column of the default window with a mark line at x = 300 and no shading: dark, or
// yellow in the mark's column, above the bar of E[2x] >> 5 pixels standing on y = 580.
uint32_t StripPixel(const Window& w, int x, int y) {
  if (y >= 580 - (w.E(2 * x) >> 5)) return kGreen;
  return x == 300 ? kYellow : kBg;
}

TEST(ViewStrip, CursorRestoresTheColumnItLeaves) {
  Window w;
  w.app()->draw.showEdits = 0;  // the strip as drawn without the edits in view
  w.app()->cuts.position[1] = 600;  // X = 300
  w.At(600);                        // cursor at 600 / 2000 * 1000 = 300, on the mark
  w.f.Paint();
  const Surface& s = w.s();
  for (int y = 420; y < 580; ++y) {
    uint32_t want = y >= 425 && y < 575 ? kRed : StripPixel(w, 300, y);
    ASSERT_EQ(PixelAt(s, 300, y), want) << y;
  }

  // To x = 600: column 300 gets its mark and bar back, the cursor covers 425..574 of column
  // 600, and the saved column holds what lies under it.
  w.At(1200);
  DrawVolumeGraph(w.app(), w.platform());
  for (int x = 0; x < 1000; ++x)
    for (int y = 420; y < 580; ++y) {
      uint32_t want = x == 600 && y >= 425 && y < 575 ? kRed : StripPixel(w, x, y);
      ASSERT_EQ(PixelAt(s, x, y), want) << x << "," << y;
    }
  for (int r = 0; r < 150; ++r)
    ASSERT_EQ(PixelAt(w.app()->draw.columnSave, 0, r), StripPixel(w, 600, 425 + r)) << r;

  // And back: column 600 is the strip again, the cursor stands on the mark.
  w.At(600);
  DrawVolumeGraph(w.app(), w.platform());
  for (int y = 420; y < 580; ++y) {
    ASSERT_EQ(PixelAt(s, 600, y), StripPixel(w, 600, y)) << y;
    ASSERT_EQ(PixelAt(s, 300, y), y >= 425 && y < 575 ? kRed : StripPixel(w, 300, y)) << y;
  }
}

// 224 steps at 8000 Hz (F = 8960): T = 200 * 8960 / 8000 = 224 exactly, so a mark at step 14
// lies on a half pixel, X = 14 / 224 * 1000 = 62.5: its line is at 63, the shading of the
// segment before it ends at 62 and that of its own segment starts at 64. A mark at 112 lies
// at X = 500.
TEST(ViewStrip, MarkOnAHalfPixel) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  test::SetLoadedSource(f.app.get(), std::vector<uint16_t>(224, 0), 8000, 8960);
  f.app->cuts.position[1] = 14;
  f.app->cuts.position[2] = 112;
  f.app->cuts.cutFlag[0] = 1;
  f.app->cuts.cutFlag[1] = 1;
  f.Paint();
  auto want = [](int x) {
    if (x == 63 || x == 500) return kYellow;
    return x < 500 ? kLightGrey : kBg;
  };
  for (int x = 0; x < 1000; ++x)
    for (int y = 420; y < 580; ++y) {
      if (x == 0 && y >= 425 && y < 575) continue;  // the cursor at P = 0
      ASSERT_EQ(PixelAt(f.surface(), x, y), want(x)) << x << "," << y;
    }
}

// Where the overview cursor stands, each step of P / (200 * F / R) * 1000 rounded to single
// precision and 0.5 added in double precision.
struct CursorCase {
  const char* id;
  uint32_t sampleRate;
  uint32_t frames;
  uint32_t steps;
  int32_t position;
  int x;  // 1000: beyond the strip, no cursor is seen
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.id; }

class ViewCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(ViewCursor, StandsAtItsColumn) {
  const CursorCase& c = GetParam();
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  test::SetLoadedSource(f.app.get(), std::vector<uint16_t>(c.steps, 0), c.sampleRate, c.frames);
  f.app->view.position = c.position;
  f.Paint();
  for (int x = 0; x < 1000; ++x)
    for (int y = 420; y < 580; ++y) {
      uint32_t want = x == c.x && y >= 425 && y < 575 ? kRed : kBg;
      ASSERT_EQ(PixelAt(f.surface(), x, y), want) << c.id << ": " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cursor, ViewCursor,
    ::testing::Values(
        CursorCase{"start", 8000, 80000, 2000, 0, 0},
        CursorCase{"whole_numbers", 8000, 80000, 2000, 600, 300},
        // F / R = 349.5253541..., rounded once to 349.52536; T = 69905.07, and
        // 43446 / T * 1000 = 621.49994 (exactly 621.49998). Rounding F alone to single
        // precision first (16777216) would give 621.50006 and x = 622.
        CursorCase{"quotient_rounded_once", 48000, 16777217, 69905, 43446, 621},
        // F / R rounds to 10.000001, T to 2000.0002, 1 / T to 0.00049999997 and the product
        // to 0.49999997; plus 0.5 in double precision that stays below 1. A single-precision
        // sum would round up to 1.
        CursorCase{"half_added_in_double", 1000000, 10000001, 2000, 1, 0},
        CursorCase{"end", 8000, 80000, 2000, 2000, 1000}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.id); });

struct PositionCase {
  const char* id;
  int32_t position;
  const char* cells;  // the 8 cells at x = 144
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.id; }

class ViewPositionText : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ViewPositionText, ShowsHundredthsOfASecond) {
  const PositionCase& c = GetParam();
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  // Drawn first at the widest position, so that what it left must go.
  f.app->view.length = 268435456;
  f.app->view.position = 268435456;
  DrawScrollBar(f.app.get(), f.hp.platform);
  f.app->view.length = c.position > 0 ? c.position : 1;
  f.app->view.position = c.position;
  DrawScrollBar(f.app.get(), f.hp.platform);
  std::string why;
  EXPECT_TRUE(TextShown(f.surface(), 144, 370, c.cells, kWhite, kBg, &why)) << c.id << ": " << why;
  // 秒 right of the field, with a gap of ten pixels; nothing else between it and the label.
  const bool wide = std::strlen(c.cells) > 8;
  EXPECT_TRUE(TextShown(f.surface(), wide ? 234 : 218, 370, Sjis("秒"), kWhite, kBg, &why))
      << c.id << ": " << why;
  for (int x = 144 + 8 * static_cast<int>(std::strlen(c.cells)); x < (wide ? 234 : 218); ++x)
    for (int y = 370; y < 386; ++y) ASSERT_EQ(PixelAt(f.surface(), x, y), kBg) << c.id << " " << x;
  for (int x = wide ? 250 : 234; x < 300; ++x)
    for (int y = 370; y < 386; ++y) ASSERT_EQ(PixelAt(f.surface(), x, y), kBg) << c.id << " " << x;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ViewPositionText,
    ::testing::Values(PositionCase{"zero", 0, "    0.00"}, PositionCase{"one_step", 1, "    0.00"},
                      PositionCase{"three_steps", 3, "    0.01"},
                      PositionCase{"one_second", 200, "    1.00"},
                      PositionCase{"an_hour", 720000, " 3600.00"},
                      PositionCase{"field_full", 19999999, "99999.99"},
                      PositionCase{"wide_from_100000_s", 20000000, " 100000.00"},
                      PositionCase{"wide_at_2_pow_28", 268435456, "1342177.28"}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.id); });

TEST(ViewFormat, FixedPointEndsAtEleven) {
  struct Case {
    uint32_t value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {{0, 2, "0.00"},         {5, 2, "0.05"},   {250, 2, "2.50"},
                        {123456, 2, "1234.56"}, {7, 0, "7."},     {0, 0, "0."},
                        {4294967295u, 2, "42949672.95"}};
  for (const Case& c : cases) {
    char b[36] = {};
    int start = FormatFixedPoint(b, c.value, c.decimals);
    EXPECT_STREQ(b + start, c.text) << c.value;
    EXPECT_EQ(b[12], 0);
  }
}

TEST(ViewScrollBar, ThumbLeftEdge) {
  struct Case {
    int32_t position, length, left;
  };
  // 2,400,000 steps are 3 h 20 min: P * 930 no longer fits in 32 bits.
  const Case cases[] = {{0, 1, 24},           {1, 1, 954},          {0, 0, 24},
                        {5, 0, 24},           {1000, 2000, 489},    {2400000, 2400000, 954},
                        {1200000, 2400000, 489}, {2147483647, 2147483647, 954}};
  for (const Case& c : cases) EXPECT_EQ(ThumbLeft(c.position, c.length), c.left) << c.position << "/" << c.length;
}

TEST(ViewScrollBar, ThumbAtTheEndOfALongRecording) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.app->view.length = 2400000;
  f.app->view.position = 2400000;
  DrawScrollBar(f.app.get(), f.hp.platform);
  const Surface& s = f.surface();
  EXPECT_EQ(PixelAt(s, 954, 330), kWhite);
  EXPECT_EQ(PixelAt(s, 953, 330), kLightGrey);
  EXPECT_EQ(PixelAt(s, 975, 330), kBlack);
  EXPECT_EQ(PixelAt(s, 30, 330), kLightGrey);
}

// The scroll band y = 320..339 as it must look with the thumb's left edge at t (u = t + 20),
// worked out from the steps that draw it: a frame and two button lines of the 2-pixel black
// pen (each covering the pixel left of or above its line, the corners at (0,320), (0,321)
// and (999,320) left out), the dark button faces with light grey 2-pixel arrows, the track,
// and the thumb: white outer edge at x = t and y = 320, grey inner edge at x = t + 1 and
// y = 321, dark face, black shadow at x = u, u + 1 and y = 338, 339.
const char* const kLeftArrow[] = {  // x = 8..15, y = 324..334; the right arrow mirrors it
    "......#.", ".....##.", "....##..", "...##...", "..##....", ".##.....",
    ".##.....", "..##....", "...##...", "....##..", ".....#.."};

bool ArrowPixel(int x, int y) {
  if (x >= 500) x = 999 - x;
  if (y < 324 || y > 334 || x < 8 || x > 15) return false;
  return kLeftArrow[y - 324][x - 8] == '#';
}

uint32_t ScrollBandPixel(int x, int y, int t) {
  const int u = t + 20;
  if (y == 320) {
    if (x == 0 || x == 999) return kBg;
    return x >= t && x <= u + 1 ? kWhite : kBlack;
  }
  if (y == 321) {
    if (x == 0) return kBg;
    if (x == t) return kWhite;
    return x > t && x <= u ? kLightGrey : kBlack;
  }
  if (y == 339) return kBlack;
  if (x == t) return kWhite;
  if (y == 338) return kBlack;
  if (x <= 1 || x == 22 || x == 23 || x == 976 || x == 977 || x >= 998) return kBlack;
  if (x < 22 || x > 977) return ArrowPixel(x, y) ? kLightGrey : kBg;
  if (x == t + 1) return kLightGrey;
  if (x > t + 1 && x < u) return kBg;
  if (x == u || x == u + 1) return kBlack;
  return kLightGrey;
}

struct BandCase {
  const char* id;
  bool withSource;   // else the window before any Open: P = 0, L = 1
  int32_t position;  // of 2000 steps
  int thumbLeft;
  const char* cells;  // the position field at x = 144
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.id; }

class ViewScrollBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(ViewScrollBand, EveryPixel) {
  const BandCase& c = GetParam();
  Window w;
  if (!c.withSource) {
    w.app()->envelope.present = false;
    w.app()->view.length = 1;
  }
  w.At(c.position);
  w.f.Paint();
  for (int y = 320; y < 340; ++y)
    for (int x = 0; x < 1000; ++x)
      ASSERT_EQ(PixelAt(w.s(), x, y), ScrollBandPixel(x, y, c.thumbLeft))
          << c.id << ": " << x << "," << y;
  std::string why;
  EXPECT_TRUE(TextShown(w.s(), 144, 370, c.cells, kWhite, kBg, &why)) << c.id << ": " << why;
}

INSTANTIATE_TEST_SUITE_P(
    Band, ViewScrollBand,
    ::testing::Values(BandCase{"no_source", false, 0, 24, "    0.00"},
                      BandCase{"start", true, 0, 24, "    0.00"},
                      BandCase{"middle", true, 1001, 24 + 465, "    5.00"},
                      BandCase{"end", true, 2000, 954, "   10.00"}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.id); });

struct ShortCase {
  const char* id;
  uint32_t frames;  // at 8000 Hz: 0 frames gives T = 0, 20 frames T = 0.5
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.id; }

class ViewShortRecording : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ViewShortRecording, PaintsAnEmptyView) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  test::SetLoadedSource(f.app.get(), {}, 8000, GetParam().frames);
  f.app->cuts.cutFlag[0] = 1;
  f.Paint();
  DrawVolumeGraph(f.app.get(), f.hp.platform);
  const Surface& s = f.surface();
  EXPECT_EQ(PixelAt(s, 24, 330), kWhite);  // thumb at the start
  std::string why;
  EXPECT_TRUE(TextShown(s, 144, 370, "    0.00", kWhite, kBg, &why)) << why;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 1000; ++x) ASSERT_NE(PixelAt(s, x, y), kGreen);
  EXPECT_EQ(PixelAt(s, 400, 100), kWhite);
  EXPECT_EQ(PixelAt(s, 200, 100), kRed);
  // Nothing to shade, no bars; the cursor at the left edge.
  for (int x = 1; x < 1000; ++x)
    for (int y = 420; y < 580; y += 5) ASSERT_EQ(PixelAt(s, x, y), kBg) << x << "," << y;
  EXPECT_EQ(PixelAt(s, 0, 500), kRed);
}

INSTANTIATE_TEST_SUITE_P(Short, ViewShortRecording,
                         ::testing::Values(ShortCase{"no_frame", 0}, ShortCase{"under_a_step", 20}),
                         [](const ::testing::TestParamInfo<ShortCase>& info) {
                           return std::string(info.param.id);
                         });

TEST(ViewModeLabel, EachModeCoversTheLastAndOthersDrawNothing) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  const char* labels[] = {"手動カット設定　　　　", "ソース　TV or ラジオ　", "ソース　ストリーミング"};
  std::string why;
  for (int mode : {2, 0, 1, 2}) {
    f.app->settings.sourceMode = mode;
    DrawModeLabel(f.app.get(), f.hp.platform);
    EXPECT_TRUE(TextShown(f.surface(), 300, 370, Sjis(labels[mode]), kWhite, kBg, &why)) << mode << why;
  }
  std::vector<uint32_t> before = test::Region(f.surface(), 300, 370, 476, 386);
  f.app->settings.sourceMode = 3;
  DrawModeLabel(f.app.get(), f.hp.platform);
  f.app->settings.sourceMode = -1;
  DrawModeLabel(f.app.get(), f.hp.platform);
  EXPECT_EQ(test::Region(f.surface(), 300, 370, 476, 386), before);
}

}  // namespace
}  // namespace spl
