// The graph's spans, the edits drawn where they are made (graph overlay and the strip's mark
// over the cursor), the wheel and the middle click in the strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/main_window.h"
#include "detect/cut_list.h"
#include "tests/support/window_fixture.h"
#include "view/view.h"

namespace spl {
namespace {

using test::WindowFixture;

constexpr uint32_t kBg = Rgb(48, 48, 48);
constexpr uint32_t kGrey = Rgb(192, 192, 192);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kGreen = Rgb(0, 192, 0);
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kSteps = 60000;  // five minutes

uint16_t ValueAt(uint32_t k) { return static_cast<uint16_t>((k * 7919u) % 5100u); }

struct Graph {
  WindowFixture f;
  explicit Graph(bool showEdits) {
    EXPECT_EQ(f.Create(), kCreated);
    std::vector<uint16_t> values(kSteps);
    for (uint32_t k = 0; k < kSteps; ++k) values[k] = ValueAt(k);
    test::SetLoadedSource(f.app.get(), values);
    f.app->draw.showEdits = showEdits ? 1 : 0;
    f.app->view.position = 30000;
    f.Paint();
  }
  App* app() { return f.app.get(); }
  const Surface& s() { return f.surface(); }
  std::vector<uint32_t> GraphPixels() { return test::Region(s(), 0, 0, 1000, 320); }
  void Redraw() { DrawVolumeGraph(app(), f.hp.platform); }
};

// Height of the green bar standing on y = 320 in column x.
int BarHeight(const Surface& s, int x) {
  int h = 0;
  while (h < 320 && PixelAt(s, x, 319 - h) == kGreen) ++h;
  return h;
}

TEST(GraphSpan, FiveSecondsDrawnWholeEqualsTheDrawingOfToday) {
  // Without edits in the plan the overlay adds nothing, so the graph drawn whole must match
  // the incremental drawing pixel for pixel, at every position it moves to.
  Graph plain(false), whole(true);
  ASSERT_EQ(plain.GraphPixels(), whole.GraphPixels());
  for (int32_t p : {30001, 29990, 29000, 0, 150, 59999, 60000, 31234}) {
    plain.app()->view.position = p;
    whole.app()->view.position = p;
    plain.Redraw();
    whole.Redraw();
    ASSERT_EQ(plain.GraphPixels(), whole.GraphPixels()) << p;
    ASSERT_EQ(test::Region(plain.s(), 0, 420, 1000, 580), test::Region(whole.s(), 0, 420, 1000, 580))
        << p;
  }
}

TEST(GraphSpan, EachColumnShowsTheLargestValueOfItsSteps) {
  struct Case {
    const char* id;
    int32_t span;
    int stepsPerColumn;  // 0: columns per step given below
    int columnsPerStep;
  };
  const Case cases[] = {
      {"1s", 1, 0, 5}, {"10s", 10, 2, 0}, {"20s", 20, 4, 0}, {"30s", 30, 6, 0}, {"60s", 60, 12, 0},
  };
  for (const Case& c : cases) {
    Graph g(false);
    g.app()->draw.spanSeconds = c.span;
    g.Redraw();
    // The red line stays at x = 200: the position's own column starts at step P.
    const int64_t first = 30000 - 40 * c.span;
    for (int x : {0, 1, 7, 199, 200, 201, 555, 998, 999}) {
      uint16_t want = 0;
      if (c.stepsPerColumn > 0) {
        for (int i = 0; i < c.stepsPerColumn; ++i)
          want = std::max(want, ValueAt(static_cast<uint32_t>(first + int64_t{x} * c.stepsPerColumn + i)));
      } else {
        want = ValueAt(static_cast<uint32_t>(first + x / c.columnsPerStep));
      }
      EXPECT_EQ(GraphColumnValue(*g.app(), c.span, x), want) << c.id << " x " << x;
      if (x != 200) {
        EXPECT_EQ(BarHeight(g.s(), x), want >> 4) << c.id << " x " << x;
      }
    }
    EXPECT_EQ(PixelAt(g.s(), 200, 0), kRed) << c.id;
  }
}

TEST(GraphSpan, ZoomKeysAndCtrlWheelStepThroughTheSpansWithinTheirLimits) {
  Graph g(true);
  struct Step {
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    int32_t span;
  };
  const Step steps[] = {
      {kMsgKeyDown, kKeyPlus, 0, 3},
      {kMsgKeyDown, kKeyPlus, kKeyModShift, 2},
      {kMsgMouseWheel, MakeWheelParam(1, kMkControl), MakeMouseParam(500, 100), 1},
      {kMsgKeyDown, kKeyPlus, 0, 1},  // the narrowest stays
      {kMsgKeyDown, kKeyMinus, 0, 2},
      {kMsgMouseWheel, MakeWheelParam(-1, kMkControl), MakeMouseParam(500, 100), 3},
      {kMsgKeyDown, kKeyMinus, 0, 5},
      {kMsgKeyDown, kKeyMinus, 0, 10},
      {kMsgKeyDown, kKeyMinus, 0, 20},
      {kMsgKeyDown, kKeyMinus, 0, 30},
      {kMsgKeyDown, kKeyMinus, 0, 60},
      {kMsgKeyDown, kKeyMinus, 0, 60},  // the widest stays
  };
  for (const Step& s : steps) {
    g.f.Send(s.message, s.wParam, s.lParam);
    EXPECT_EQ(g.app()->draw.spanSeconds, s.span);
    EXPECT_EQ(g.app()->view.position, 30000) << "zooming keeps the position";
  }
}

TEST(GraphWheel, MovesOverTheGraphOnly) {
  struct Case {
    const char* id;
    int notches;
    uint32_t keys;
    int y;
    int32_t to;
  };
  const Case cases[] = {
      {"away_one_second_back", 1, 0, 100, 29800},
      {"towards_two_seconds_on", -2, 0, 100, 30400},
      {"shift_one_step", 1, kMkShift, 319, 29999},
      {"over_the_scroll_bar", 1, 0, 330, 30000},
      {"over_the_strip", 1, 0, 500, 30000},
  };
  for (const Case& c : cases) {
    Graph g(true);
    g.f.Send(kMsgMouseWheel, MakeWheelParam(c.notches, c.keys), MakeMouseParam(300, c.y));
    EXPECT_EQ(g.app()->view.position, c.to) << c.id;
  }
}

TEST(GraphOverlay, CutStretchesAreGreyBehindTheBarsAndMarksYellow) {
  Graph on(true), off(false);
  for (Graph* g : {&on, &off}) {
    g->app()->cuts.position[1] = 30100;  // x = 300
    g->app()->cuts.cutFlag[1] = 1;       // cut from 30100 to 30400
    g->app()->cuts.position[2] = 30400;  // x = 600
    g->Redraw();
  }
  auto aboveBar = [](const Surface& s, int x) { return PixelAt(s, x, 320 - BarHeight(s, x) - 1); };
  // Above the bars, away from the grid lines: grey within the cut stretch, dark outside.
  EXPECT_EQ(aboveBar(on.s(), 305), kGrey);
  EXPECT_EQ(aboveBar(on.s(), 599), kGrey);
  EXPECT_EQ(aboveBar(on.s(), 295), kBg);
  EXPECT_EQ(aboveBar(on.s(), 605), kBg);
  EXPECT_EQ(PixelAt(on.s(), 300, 0), kYellow);
  EXPECT_EQ(PixelAt(on.s(), 600, 319), kYellow);
  // Off: the plan is not in the graph.
  EXPECT_EQ(aboveBar(off.s(), 305), kBg);
  EXPECT_NE(PixelAt(off.s(), 300, 0), kYellow);

  // The menu item switches it, with its check mark; off again gives the drawing of off.
  on.f.Command(kCmdShowEdits);
  EXPECT_EQ(on.f.hp.ui.menuStates[kCmdShowEdits], kMenuEnabled);
  EXPECT_EQ(on.GraphPixels(), off.GraphPixels());
  on.f.Command(kCmdShowEdits);
  EXPECT_EQ(on.f.hp.ui.menuStates[kCmdShowEdits], kMenuChecked);
  EXPECT_EQ(aboveBar(on.s(), 305), kGrey);
}

TEST(GraphOverlay, AStretchCutFromBeforeTheGraphIsGreyFromItsLeftEdge) {
  struct Case {
    const char* id;
    int32_t span;
    int greyUpTo;  // first column past the cut stretch (its end at 30400)
  };
  const Case cases[] = {{"5s", 5, 600}, {"10s", 10, 400}, {"60s", 60, 233}};
  for (const Case& c : cases) {
    Graph g(true);
    g.app()->cuts.position[1] = 20000;  // cut from 100 s, well before the graph's first step
    g.app()->cuts.cutFlag[1] = 1;
    g.app()->cuts.position[2] = 30400;
    // A kept stretch from an earlier mark in a later slot: the position order decides.
    g.app()->cuts.position[3] = 15000;
    g.app()->cuts.cutFlag[3] = 0;
    g.app()->draw.spanSeconds = c.span;
    g.Redraw();
    auto aboveBar = [&](int x) { return PixelAt(g.s(), x, 320 - BarHeight(g.s(), x) - 1); };
    for (int x : {1, 3, c.greyUpTo - 2}) EXPECT_EQ(aboveBar(x), kGrey) << c.id << " " << x;
    EXPECT_EQ(aboveBar(c.greyUpTo + 3), kBg) << c.id;
  }
}

TEST(GraphOverlay, StripShowsAMarkAtThePositionOverTheCursorOnePixelWider) {
  Graph on(true), off(false);
  for (Graph* g : {&on, &off}) g->f.Send(kMsgKeyDown, 'M', 0);  // a mark at the position
  const int x = 500;  // 30000 of 60000 steps
  for (int y = 425; y < 575; ++y) {
    ASSERT_EQ(PixelAt(on.s(), x, y), kYellow) << y;
    ASSERT_EQ(PixelAt(on.s(), x - 1, y), kYellow) << y;
    ASSERT_EQ(PixelAt(off.s(), x, y), kRed) << y;
  }
  // Moving on puts back both columns as the strip draws them.
  on.f.Send(kMsgKeyDown, kKeyPageDown, 0);
  off.f.Send(kMsgKeyDown, kKeyPageDown, 0);
  for (int cx : {x - 1, x})
    for (int y = 420; y < 580; ++y) ASSERT_EQ(PixelAt(on.s(), cx, y), PixelAt(off.s(), cx, y)) << cx << "," << y;
}

TEST(StripMiddleClick, MovesThePositionWithoutEditing) {
  Graph g(true);
  g.f.Send(kMsgMButtonDown, 0, MakeMouseParam(250, 500));
  EXPECT_EQ(g.app()->view.position, 15000);  // 250 * 0.2 * 300 s
  EXPECT_EQ(g.app()->history.undoCount, 0);
  g.f.Send(kMsgMButtonDown, 0, MakeMouseParam(700, 100));  // in the graph: nothing
  EXPECT_EQ(g.app()->view.position, 15000);
}

}  // namespace
}  // namespace spl
