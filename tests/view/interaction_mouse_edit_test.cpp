// Mouse editing through the window procedure: marks added at the red line, segments flipped
// and marks removed in the overview strip, segment playback, clicks that must do nothing,
// the double click in the scroll band, and edits while a playback runs. Checks the cut
// list, the Undo and Redo menu states and a few pixels of the strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/cut_list.h"
#include "tests/view/interaction_rig.h"

namespace spl {
namespace {

using test::InteractionRig;

constexpr int kGraphY = 100;
constexpr int kBandY = 330;
constexpr int kStripY = 500;
constexpr int kShadeRow = 422;  // a strip row above the overview cursor and the bars
constexpr uint32_t kDark = Rgb(48, 48, 48);
constexpr uint32_t kShade = Rgb(192, 192, 192);
constexpr uint32_t kMarkLine = Rgb(255, 255, 0);

// A flat envelope of 4000 steps (20 s) unless said otherwise, so that the strip shows step p
// at column p / 4; marks at the given steps in slots 1, 2, ...
void LoadWithMarks(InteractionRig* rig, std::vector<uint32_t> marks, int32_t steps = 4000) {
  rig->LoadSteps(steps);
  ASSERT_TRUE(GrowMarkSlots(&rig->app.cuts, static_cast<int>(marks.size())));
  for (size_t i = 0; i < marks.size(); ++i) rig->app.cuts.position[1 + i] = marks[i];
  rig->GiveEnvelope(1600);
  rig->Send(kMsgPaint, 0, 0, 0);
}

uint32_t Pixel(const InteractionRig& rig, int x, int y) { return PixelAt(rig.ui.surface, x, y); }

void LeftClick(InteractionRig& rig, uint32_t shift, int x, int y) {
  rig.Send(kMsgLButtonDown, kMkLButton | shift, x, y);
  rig.Send(kMsgLButtonUp, shift, x, y);
}

void RightClick(InteractionRig& rig, uint32_t shift, int x, int y) {
  rig.Send(kMsgRButtonDown, kMkRButton | shift, x, y);
  rig.Send(kMsgRButtonUp, shift, x, y);
}

TEST(InteractionMouseEdit, RightPressAddsOneMarkAtTheRedLine) {
  InteractionRig rig;
  LoadWithMarks(&rig, {});
  rig.app.view.position = 1000;

  rig.Send(kMsgRButtonDown, kMkRButton, 900, kGraphY);  // the pointer's x does not matter

  EXPECT_EQ(rig.app.cuts.position[1], 1000u);
  EXPECT_EQ(Pixel(rig, 250, kShadeRow), kMarkLine);
  EXPECT_EQ(rig.ui.menuStates[kCmdUndo], kMenuEnabled);
  EXPECT_EQ(rig.ui.menuStates[kCmdRedo], kMenuGrayed);

  // Again without scrolling: nothing changes, nothing is recorded.
  rig.Send(kMsgRButtonUp, 0, 900, kGraphY);
  rig.Send(kMsgRButtonDown, kMkRButton, 100, kGraphY);
  EXPECT_EQ(rig.app.cuts.position[2], 0u);
  EXPECT_EQ(rig.app.history.undoCount, 1);
  EXPECT_EQ(rig.Plays(), 0);
}

TEST(InteractionMouseEdit, RightPressAtPositionZeroDoesNothingAtAll) {
  InteractionRig rig;
  LoadWithMarks(&rig, {});
  const std::vector<uint32_t> before = rig.ui.surface.pixels;

  rig.Send(kMsgRButtonDown, kMkRButton, 300, kGraphY);

  EXPECT_EQ(rig.app.cuts.position[1], 0u);
  EXPECT_EQ(rig.app.history.undoCount, 0);
  EXPECT_EQ(rig.ui.menuStates[kCmdUndo], kMenuGrayed);
  EXPECT_TRUE(rig.ui.surface.pixels == before);  // not even a redraw
}

TEST(InteractionMouseEdit, RightPressWithShiftOrBelowTheGraphAddsNoMark) {
  struct Case {
    const char* id;
    uint32_t keys;
    int y;
  };
  for (const Case& c : {Case{"shift", kMkRButton | kMkShift, kGraphY},
                        Case{"scrollBand", kMkRButton, kBandY},
                        Case{"textLine", kMkRButton, 380}}) {
    InteractionRig rig;
    LoadWithMarks(&rig, {});
    rig.app.view.position = 1000;
    rig.Send(kMsgRButtonDown, c.keys, 300, c.y);
    EXPECT_EQ(rig.app.cuts.position[1], 0u) << c.id;
    EXPECT_EQ(rig.app.history.undoCount, 0) << c.id;
  }
}

TEST(InteractionMouseEdit, StripClickFlipsTheSegmentUnderThePointer) {
  InteractionRig rig;
  LoadWithMarks(&rig, {2000, 3000});
  ASSERT_EQ(Pixel(rig, 600, kShadeRow), kDark);

  LeftClick(rig, 0, 625, kStripY);  // step 2500: the segment 2000..3000

  EXPECT_EQ(rig.app.cuts.cutFlag[1], 1);
  EXPECT_EQ(Pixel(rig, 500, kShadeRow), kMarkLine);  // its own mark line stays
  EXPECT_EQ(Pixel(rig, 501, kShadeRow), kShade);
  EXPECT_EQ(Pixel(rig, 749, kShadeRow), kShade);
  EXPECT_EQ(Pixel(rig, 750, kShadeRow), kMarkLine);  // the next mark's line
  EXPECT_EQ(Pixel(rig, 400, kShadeRow), kDark);
  EXPECT_EQ(rig.ui.menuStates[kCmdUndo], kMenuEnabled);
  EXPECT_EQ(rig.Plays(), 0);

  LeftClick(rig, 0, 700, kStripY);  // the same segment again
  EXPECT_EQ(rig.app.cuts.cutFlag[1], 0);
  EXPECT_EQ(Pixel(rig, 600, kShadeRow), kDark);

  // Undo from the menu brings the cut back; Redo is offered.
  rig.Send(kMsgCommand, kCmdUndo, 0, 0);
  EXPECT_EQ(rig.app.cuts.cutFlag[1], 1);
  EXPECT_EQ(Pixel(rig, 600, kShadeRow), kShade);
  EXPECT_EQ(rig.ui.menuStates[kCmdRedo], kMenuEnabled);
}

TEST(InteractionMouseEdit, StripClickBeforeTheFirstMarkShadesFromTheLeftEdge) {
  InteractionRig rig;
  LoadWithMarks(&rig, {2000});

  LeftClick(rig, 0, 100, kStripY);

  EXPECT_EQ(rig.app.cuts.cutFlag[0], 1);
  EXPECT_EQ(Pixel(rig, 0, kShadeRow), kShade);
  EXPECT_EQ(Pixel(rig, 499, kShadeRow), kShade);
  EXPECT_EQ(Pixel(rig, 501, kShadeRow), kDark);
}

TEST(InteractionMouseEdit, StripRightClickRemovesTheNearestMark) {
  InteractionRig rig;
  LoadWithMarks(&rig, {1000, 3000});
  ASSERT_EQ(Pixel(rig, 250, kShadeRow), kMarkLine);

  RightClick(rig, 0, 500, kStripY);  // step 2000, as far from both: the lower slot goes
  EXPECT_EQ(rig.app.cuts.position[1], 0u);
  EXPECT_EQ(rig.app.cuts.position[2], 3000u);
  EXPECT_EQ(Pixel(rig, 250, kShadeRow), kDark);

  RightClick(rig, kMkShift, 990, kStripY);  // with Shift too, 960 steps away
  EXPECT_EQ(rig.app.cuts.position[2], 0u);
  EXPECT_EQ(Pixel(rig, 750, kShadeRow), kDark);
  EXPECT_EQ(rig.Plays(), 0);

  // With no mark left the click still records an edit.
  RightClick(rig, 0, 500, kStripY);
  EXPECT_EQ(rig.app.history.undoCount, 3);
  EXPECT_EQ(rig.ui.menuStates[kCmdUndo], kMenuEnabled);
}

// 300 marks fill a table grown to 300 mark slots: a new mark gets slot 301, the strip's
// clicks reach the slots past 255, and Undo takes all three edits back.
TEST(InteractionMouseEdit, EditsBeyond255Marks) {
  InteractionRig rig;
  std::vector<uint32_t> marks;
  for (uint32_t k = 1; k <= 300; ++k) marks.push_back(100 * k);  // up to step 30000
  LoadWithMarks(&rig, marks, 40000);                             // column = step / 40
  ASSERT_EQ(Pixel(rig, 750, kShadeRow), kMarkLine);

  rig.app.view.position = 35000;
  rig.Send(kMsgRButtonDown, kMkRButton, 500, kGraphY);
  rig.Send(kMsgRButtonUp, 0, 500, kGraphY);
  EXPECT_EQ(rig.app.cuts.position[301], 35000u);
  EXPECT_EQ(rig.app.cuts.position.back(), 40000u);
  EXPECT_EQ(Pixel(rig, 875, kShadeRow), kMarkLine);

  RightClick(rig, 0, 760, kStripY);  // step 30400: the mark at 30000 in slot 300 goes
  EXPECT_EQ(rig.app.cuts.position[300], 0u);
  EXPECT_EQ(Pixel(rig, 750, kShadeRow), kDark);

  LeftClick(rig, 0, 800, kStripY);  // step 32000: the segment 29900..35000 of slot 299
  EXPECT_EQ(rig.app.cuts.cutFlag[299], 1);
  EXPECT_EQ(Pixel(rig, 800, kShadeRow), kShade);
  EXPECT_EQ(Pixel(rig, 874, kShadeRow), kShade);
  EXPECT_EQ(Pixel(rig, 875, kShadeRow), kMarkLine);
  EXPECT_EQ(Pixel(rig, 876, kShadeRow), kDark);

  for (int k = 0; k < 3; ++k) rig.Send(kMsgCommand, kCmdUndo, 0, 0);
  EXPECT_EQ(rig.app.cuts.cutFlag[299], 0);
  EXPECT_EQ(rig.app.cuts.position[300], 30000u);
  EXPECT_EQ(rig.app.cuts.position[301], 0u);
  EXPECT_EQ(Pixel(rig, 750, kShadeRow), kMarkLine);
  EXPECT_EQ(Pixel(rig, 800, kShadeRow), kDark);
  EXPECT_EQ(Pixel(rig, 875, kShadeRow), kDark);
  EXPECT_EQ(rig.ui.menuStates[kCmdUndo], kMenuGrayed);
}

TEST(InteractionMouseEdit, PressInTheGraphReleasedInTheStripDoesNothing) {
  InteractionRig rig;
  LoadWithMarks(&rig, {2000, 3000});

  rig.Send(kMsgLButtonDown, kMkLButton, 300, kGraphY);
  rig.Send(kMsgLButtonUp, 0, 625, kStripY);

  EXPECT_EQ(rig.app.cuts.cutFlag[1], 0);
  EXPECT_EQ(rig.app.history.undoCount, 0);
  EXPECT_EQ(rig.Plays(), 0);
  EXPECT_EQ(rig.app.nav.viewDrag, 0);

  LeftClick(rig, 0, 625, kStripY);  // the next click in the strip acts again
  EXPECT_EQ(rig.app.cuts.cutFlag[1], 1);
}

TEST(InteractionMouseEdit, ReleasesThatPlayNothing) {
  struct Case {
    const char* id;
    int pressY;
    int moveY;  // 0: no move between press and release
    int releaseY;
  };
  for (const Case& c : {Case{"graphToBand", kGraphY, 0, kBandY},
                        Case{"graphToTextLine", kGraphY, 0, 380},
                        Case{"stripDraggedIntoGraph", kStripY, kGraphY, kGraphY},
                        Case{"graphMoved", kGraphY, kGraphY, kGraphY}}) {
    InteractionRig rig;
    LoadWithMarks(&rig, {2000});
    rig.app.view.position = 1000;
    rig.Send(kMsgLButtonDown, kMkLButton, 300, c.pressY);
    if (c.moveY != 0) rig.Send(kMsgMouseMove, 0, 300, c.moveY);
    rig.Send(kMsgLButtonUp, 0, 300, c.releaseY);
    EXPECT_EQ(rig.Plays(), 0) << c.id;
    EXPECT_EQ(rig.app.history.undoCount, 0) << c.id;
    EXPECT_EQ(rig.app.view.position, 1000) << c.id;
  }
}

struct SegmentPlayCase {
  const char* id;
  int x;
  int32_t start;
  uint32_t endMs;
};

class InteractionSegmentPlay : public ::testing::TestWithParam<SegmentPlayCase> {};

TEST_P(InteractionSegmentPlay, ShiftClickInTheStripPlaysTheSegment) {
  const SegmentPlayCase& c = GetParam();
  InteractionRig rig;
  LoadWithMarks(&rig, {300, 200}, 400);  // 2 s, column x is step 0.4 x; slots in any order
  rig.app.view.position = 123;

  LeftClick(rig, kMkShift, c.x, kStripY);

  EXPECT_EQ(rig.media.log.at(1), "seek " + std::to_string(c.start * 5)) << c.id;
  EXPECT_EQ(rig.app.playback.playEndMs, c.endMs) << c.id;
  EXPECT_EQ(rig.FirstTimeAt(c.start), 0) << c.id;
  EXPECT_EQ(rig.app.view.position, static_cast<int32_t>(c.endMs / 5)) << c.id;
  EXPECT_EQ(rig.app.busyState, kIdle) << c.id;
  EXPECT_EQ(rig.app.history.undoCount, 0) << c.id;  // nothing toggled
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InteractionSegmentPlay,
    ::testing::Values(SegmentPlayCase{"first", 100, 0, 1000},
                      SegmentPlayCase{"middle", 625, 200, 1500},
                      SegmentPlayCase{"last", 900, 300, 2000}),
    [](const ::testing::TestParamInfo<SegmentPlayCase>& info) {
      return std::string(info.param.id);
    });

TEST(InteractionMouseEdit, DoubleClickOnPageBackThatPassesTheThumbAlsoPagesForward) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;  // thumb at 489
  rig.ui.releaseAtMs = 0;

  rig.Send(kMsgLButtonDblClk, kMkLButton, 480, kBandY);

  // The page back puts the thumb at 303, so x = 480 then lies right of it.
  EXPECT_EQ(rig.FirstTimeAt(300), 0);
  EXPECT_EQ(rig.app.view.position, 500);
  // Each step waits 50 ms and then its repeat one delay wait of 50 ms.
  EXPECT_EQ(rig.queue.waits, (std::vector<uint32_t>{50, 50, 50, 50}));
  EXPECT_EQ(rig.app.nav.thumbDrag, 0);
}

TEST(InteractionMouseEdit, DoubleClickStepsLikeAPress) {
  struct Case {
    const char* id;
    int x;
    int32_t expected;
  };
  for (const Case& c : {Case{"leftArrow", 10, 499}, Case{"rightArrow", 990, 501},
                        Case{"pageForward", 700, 700}, Case{"pageBackOnce", 30, 300}}) {
    InteractionRig rig;
    rig.LoadSteps(1000);
    rig.app.view.position = 500;
    rig.ui.releaseAtMs = 0;
    rig.Send(kMsgLButtonDblClk, kMkLButton, c.x, kBandY);
    EXPECT_EQ(rig.app.view.position, c.expected) << c.id;
  }
}

TEST(InteractionMouseEdit, DoubleClickOnTheThumbStartsADrag) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;
  rig.ui.releaseAtMs = 1000000;

  rig.Send(kMsgLButtonDblClk, kMkLButton, 495, kBandY);
  rig.Send(kMsgMouseMove, kMkLButton, 588, kBandY);

  EXPECT_EQ(rig.app.view.position, 600);  // 93 pixels: 100 steps
}

TEST(InteractionMouseEdit, EditsWhilePlaying) {
  InteractionRig rig;
  LoadWithMarks(&rig, {2000, 3000});
  rig.app.view.position = 2400;
  // During the Follow playback: a strip click flips the segment 2000..3000, a right press
  // in the graph marks the moving position, a strip right click removes the mark at 3000,
  // and a left press in the graph stops the playback.
  rig.queue.PostAt(100, kMsgLButtonDown, kMkLButton, 625, kStripY);
  rig.queue.PostAt(100, kMsgLButtonUp, 0, 625, kStripY);
  rig.queue.PostAt(200, kMsgRButtonDown, kMkRButton, 300, kGraphY);
  rig.queue.PostAt(200, kMsgRButtonUp, 0, 300, kGraphY);
  rig.queue.PostAt(300, kMsgRButtonDown, kMkRButton, 760, kStripY);
  rig.queue.PostAt(300, kMsgRButtonUp, 0, 760, kStripY);
  rig.queue.PostAt(400, kMsgLButtonDown, kMkLButton, 300, kGraphY);
  rig.queue.PostAt(400, kMsgLButtonUp, 0, 300, kGraphY);

  LeftClick(rig, 0, 300, kGraphY);
  rig.Drain();

  EXPECT_EQ(rig.app.cuts.cutFlag[1], 1);
  EXPECT_EQ(rig.app.cuts.position[3], 2440u);  // P at 200 ms of playing from 2400
  EXPECT_EQ(rig.app.cuts.position[2], 0u);
  EXPECT_EQ(rig.app.history.undoCount, 3);
  EXPECT_EQ(rig.app.view.position, 2480);  // stopped by the press at 400 ms
  EXPECT_EQ(rig.Plays(), 1);               // its release started nothing
  EXPECT_EQ(Pixel(rig, 550, kShadeRow), kShade);      // 2000..2440 is cut
  EXPECT_EQ(Pixel(rig, 610, kShadeRow), kMarkLine);   // the mark at 2440
  EXPECT_EQ(Pixel(rig, 700, kShadeRow), kDark);       // 2440..4000 is kept
  EXPECT_EQ(Pixel(rig, 750, kShadeRow), kDark);       // no line at 3000 any more
}

}  // namespace
}  // namespace spl
