// The scroll bar and the drags driven through the window procedure: arrow and page presses
// with the hold-to-repeat on the virtual clock, thumb drags (also past 3 h 12 min), graph
// drags, and presses during playback.
#include <gtest/gtest.h>

#include <vector>

#include "tests/view/interaction_rig.h"
#include "view/navigation.h"
#include "view/view.h"

namespace spl {
namespace {

using test::InteractionRig;

constexpr int kBandY = 330;    // a row of the scroll band
constexpr int kGraphY = 100;   // a row of the volume graph
constexpr uint64_t kHeld = 1000000;  // the button stays down for the whole test

TEST(InteractionScrollRepeat, HeldRightArrowStepsAtOnceThenAfter350MsThenEvery30Ms) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.ui.releaseAtMs = 1000;

  rig.Send(kMsgLButtonDown, kMkLButton, 990, kBandY);

  EXPECT_EQ(rig.FirstTimeAt(1), 0);    // the press's own step
  EXPECT_EQ(rig.FirstTimeAt(2), 350);  // seven waits of 50 ms
  EXPECT_EQ(rig.FirstTimeAt(3), 380);  // then one step per 30 ms pass
  EXPECT_EQ(rig.FirstTimeAt(23), 980);
  // The pass at 1010 finds the button released.
  EXPECT_EQ(rig.app.view.position, 23);
  EXPECT_EQ(rig.system.nowMs, 1010u);
  EXPECT_EQ(rig.app.nav.repeatActive, 0);
  EXPECT_GT(rig.ui.updates, 0);

  // The release that follows reaches the release handler and ends the gesture.
  rig.Send(kMsgLButtonUp, 0, 990, kBandY);
  EXPECT_EQ(rig.app.nav.rightArrow, 0);
  EXPECT_EQ(rig.app.view.position, 23);
  EXPECT_EQ(rig.Plays(), 0);
}

TEST(InteractionScrollRepeat, QuickClickIsOneStepAndTheReleaseReachesItsHandler) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.ui.releaseAtMs = 100;
  rig.queue.PostAt(100, kMsgLButtonUp, 0, 990, kBandY);

  rig.Send(kMsgLButtonDown, kMkLButton, 990, kBandY);

  EXPECT_EQ(rig.app.view.position, 1);
  EXPECT_EQ(rig.system.nowMs, 100u);  // the repeat took the release at its second wait
  EXPECT_EQ(rig.queue.Waiting(), 0u);
  EXPECT_EQ(rig.app.nav.rightArrow, 0);
  EXPECT_EQ(rig.app.clicks.pressAboveStrip, 0);  // cleared by the release handler
  EXPECT_EQ(rig.app.nav.repeatActive, 0);
  EXPECT_EQ(rig.Plays(), 0);
}

TEST(InteractionScrollRepeat, MouseMovesDuringTheDelayAreDropped) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.ui.releaseAtMs = 400;
  rig.queue.PostAt(60, kMsgMouseMove, kMkLButton, 991, kBandY);
  rig.queue.PostAt(120, kMsgMouseMove, kMkLButton, 992, kBandY);

  rig.Send(kMsgLButtonDown, kMkLButton, 990, kBandY);

  // Moves neither end the delay nor reach the move handler.
  EXPECT_EQ(rig.FirstTimeAt(2), 350);
  EXPECT_EQ(rig.app.view.position, 3);  // passes at 350 and 380; 410 finds the button up
  EXPECT_EQ(rig.app.clicks.pointerMoved, 0);
}

TEST(InteractionScrollRepeat, HeldPageForwardRunsToTheEndAndStopsThereWhileHeld) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.ui.releaseAtMs = kHeld;

  rig.Send(kMsgLButtonDown, kMkLButton, 970, kBandY);

  EXPECT_EQ(rig.FirstTimeAt(200), 0);
  EXPECT_EQ(rig.FirstTimeAt(400), 350);
  EXPECT_EQ(rig.FirstTimeAt(600), 380);
  EXPECT_EQ(rig.FirstTimeAt(800), 410);
  EXPECT_EQ(rig.FirstTimeAt(1000), 440);
  EXPECT_EQ(rig.app.view.position, 1000);
  EXPECT_EQ(rig.system.nowMs, 470u);  // the pass at 470 finds P = L and ends the repeat
  EXPECT_EQ(rig.app.nav.repeatActive, 0);
}

TEST(InteractionScrollRepeat, HeldPageBackFromP150ClampsAtZeroAndChangesNothingMore) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 150;
  rig.ui.releaseAtMs = kHeld;

  rig.Send(kMsgLButtonDown, kMkLButton, 30, kBandY);

  EXPECT_EQ(rig.FirstTimeAt(0), 0);
  EXPECT_EQ(rig.app.view.position, 0);
  EXPECT_EQ(rig.system.nowMs, 350u);  // the first pass clamps again and ends
}

TEST(InteractionScrollRepeat, HeldLeftArrowStopsAtZero) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 3;
  rig.ui.releaseAtMs = kHeld;

  rig.Send(kMsgLButtonDown, kMkLButton, 5, kBandY);

  EXPECT_EQ(rig.app.view.position, 0);
  EXPECT_EQ(rig.FirstTimeAt(0), 380);
  EXPECT_EQ(rig.system.nowMs, 410u);
  EXPECT_EQ(rig.app.nav.leftArrow, 0);
}

struct PressCase {
  const char* id;
  int32_t length;
  int32_t position;
  int x;
  int32_t expectedPosition;
  int expectedRegion;  // -1: the thumb was grabbed
};

class InteractionBandPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(InteractionBandPress, MovesByTheRegionAndClamps) {
  const PressCase& c = GetParam();
  InteractionRig rig;
  rig.LoadSteps(c.length);
  rig.app.view.position = c.position;
  rig.ui.releaseAtMs = 0;  // released at once: the repeat ends at its first wait

  rig.Send(kMsgLButtonDown, kMkLButton, c.x, kBandY);

  EXPECT_EQ(rig.app.view.position, c.expectedPosition) << c.id;
  const NavigationState& nav = rig.app.nav;
  if (c.expectedRegion < 0) {
    EXPECT_EQ(nav.thumbDrag, 1) << c.id;
    EXPECT_EQ(nav.grabOffset, c.x - ThumbLeft(c.position, c.length)) << c.id;
    EXPECT_TRUE(rig.queue.timeline.empty()) << c.id;  // no repeat for the thumb
  } else {
    EXPECT_EQ(nav.thumbDrag, 0) << c.id;
    EXPECT_EQ(rig.queue.timeline.size(), 1u) << c.id;  // one delay wait, then released
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InteractionBandPress,
    ::testing::Values(
        PressCase{"pageBackFrom150ClampsAt0", 1000, 150, 30, 0, kRegionPageBack},
        PressCase{"pageBack", 1000, 500, 30, 300, kRegionPageBack},
        PressCase{"pageBackJustLeftOfThumb", 1000, 500, 488, 300, kRegionPageBack},
        PressCase{"thumbLeftEdge", 1000, 500, 489, 500, -1},
        PressCase{"thumbLastGrabbedPixel", 1000, 500, 508, 500, -1},
        PressCase{"pageForwardRightOfThumb", 1000, 500, 509, 700, kRegionPageForward},
        PressCase{"pageForwardClampsAtL", 1000, 900, 970, 1000, kRegionPageForward},
        PressCase{"pageForwardPixel974AtL", 1000, 1000, 974, 1000, kRegionPageForward},
        PressCase{"pageForwardPixel975AtL", 1000, 1000, 975, 1000, kRegionPageForward},
        PressCase{"thumbAtLAtPixel954", 1000, 1000, 954, 1000, -1},
        PressCase{"leftArrowAt0", 1000, 0, 5, 0, kRegionLeftArrow},
        PressCase{"leftArrowLastPixel", 1000, 10, 23, 9, kRegionLeftArrow},
        PressCase{"rightArrowFirstPixel", 1000, 10, 976, 11, kRegionRightArrow},
        PressCase{"rightArrowAtL", 1000, 1000, 990, 1000, kRegionRightArrow},
        PressCase{"noSourceRightArrow", 1, 0, 990, 1, kRegionRightArrow},
        PressCase{"noSourceLeftArrow", 1, 1, 5, 0, kRegionLeftArrow},
        // Past 3 h 12 min the thumb's product needs 64 bits: t = 24 + 697 = 721.
        PressCase{"longRecordingThumb", 4000000, 3000000, 725, 3000000, -1},
        PressCase{"longRecordingPageBack", 4000000, 3000000, 720, 2999800, kRegionPageBack}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.id); });

TEST(InteractionThumbDrag, FollowsThePointerOverALongRecording) {
  InteractionRig rig;
  const int32_t kLength = 4000000;  // 5 h 33 min: P * 930 no longer fits in 32 bits
  rig.LoadSteps(kLength);
  rig.app.view.position = 3000000;
  rig.ui.releaseAtMs = kHeld;

  rig.Send(kMsgLButtonDown, kMkLButton, 725, kBandY);  // grabbed 4 pixels into the thumb
  ASSERT_EQ(rig.app.nav.thumbDrag, 1);
  rig.Send(kMsgMouseMove, kMkLButton, 825, kBandY);

  // 797 track pixels of 930 for 4,000,000 steps.
  EXPECT_NEAR(rig.app.view.position, 3427957, 2);
  EXPECT_EQ(ThumbLeft(rig.app.view.position, kLength), 821);  // the thumb stays under the grip
  EXPECT_EQ(rig.queue.timeline.back().first, 0u);
  EXPECT_EQ(rig.queue.waits.back(), 10u);

  rig.Send(kMsgMouseMove, kMkLButton, 100, kBandY);
  EXPECT_NEAR(rig.app.view.position, 309677, 2);  // 72 of 930 pixels
  rig.Send(kMsgMouseMove, kMkLButton, 989, kBandY);
  EXPECT_EQ(rig.app.view.position, kLength);  // past the end: L
  rig.Send(kMsgMouseMove, kMkLButton, 10, kBandY);
  EXPECT_EQ(rig.app.view.position, 0);  // before the start: 0

  rig.Send(kMsgLButtonUp, 0, 10, kBandY);
  EXPECT_EQ(rig.app.nav.thumbDrag, 0);
  EXPECT_EQ(rig.Plays(), 0);
}

TEST(InteractionThumbDrag, ScaleIsTheQuotientRoundedToSinglePrecision) {
  // Over 2^24 steps (23 h 18 min) L itself has no single-precision value: the scale is
  // 930 / 16777217 = 5.54323163e-5 rounded once, to 5.54323160e-5, never 930 / 16777216.
  InteractionRig rig;
  rig.LoadSteps(16777217);
  rig.ui.releaseAtMs = kHeld;
  rig.Send(kMsgLButtonDown, kMkLButton, 24, kBandY);  // thumb at 24, grabbed at its edge
  ASSERT_EQ(rig.app.nav.thumbDrag, 1);

  rig.Send(kMsgMouseMove, kMkLButton, 924, kBandY);
  EXPECT_EQ(rig.app.view.position, 16236017);  // 900 / 5.54323160e-5 in single precision
  rig.Send(kMsgMouseMove, kMkLButton, 51, kBandY);
  EXPECT_EQ(rig.app.view.position, 487081);  // 487080.5 there, rounded up
}

struct LeaveCase {
  const char* id;
  int x;
  int y;
  bool ends;
};

class InteractionThumbLeave : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(InteractionThumbLeave, EndsOutsideItsBandAndDoesNotResume) {
  const LeaveCase& c = GetParam();
  InteractionRig rig;
  rig.LoadSteps(93000);  // 100 steps per pixel
  rig.ui.releaseAtMs = kHeld;
  rig.Send(kMsgLButtonDown, kMkLButton, 24, kBandY);  // thumb at 24, grabbed at its edge
  rig.Send(kMsgMouseMove, kMkLButton, 524, kBandY);
  ASSERT_EQ(rig.app.view.position, 50000);

  rig.Send(kMsgMouseMove, kMkLButton, c.x, c.y);
  EXPECT_EQ(rig.app.nav.thumbDrag, c.ends ? 0 : 1) << c.id;
  if (c.ends) {
    EXPECT_EQ(rig.app.view.position, 50000) << c.id;  // P stays where the drag left it
    rig.Send(kMsgMouseMove, kMkLButton, 624, kBandY);
    EXPECT_EQ(rig.app.view.position, 50000) << c.id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InteractionThumbLeave,
    ::testing::Values(LeaveCase{"above240", 524, 239, true}, LeaveCase{"at240", 524, 240, false},
                      LeaveCase{"below420", 524, 421, true}, LeaveCase{"at420", 524, 420, false},
                      LeaveCase{"left10", 9, kBandY, true}, LeaveCase{"at10", 10, kBandY, false},
                      LeaveCase{"right989", 990, kBandY, true},
                      LeaveCase{"at989", 989, kBandY, false}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.id); });

TEST(InteractionThumbDrag, ReleasedButtonFreezesTheDrag) {
  InteractionRig rig;
  rig.LoadSteps(93000);
  rig.ui.releaseAtMs = kHeld;
  rig.Send(kMsgLButtonDown, kMkLButton, 24, kBandY);
  rig.ui.releaseAtMs = 0;  // released outside the window: no release message
  rig.Send(kMsgMouseMove, 0, 524, kBandY);
  EXPECT_EQ(rig.app.view.position, 0);
}

TEST(InteractionViewDrag, GraphFollowsThePointerAndStopsAtZero) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;
  rig.ui.releaseAtMs = kHeld;

  rig.Send(kMsgLButtonDown, kMkLButton, 300, kGraphY);
  rig.Send(kMsgMouseMove, kMkLButton, 400, kGraphY);
  EXPECT_EQ(rig.app.view.position, 400);  // 100 pixels right: half a second earlier
  rig.Send(kMsgMouseMove, kMkLButton, 250, kGraphY);
  EXPECT_EQ(rig.app.view.position, 550);
  rig.Send(kMsgMouseMove, kMkLButton, 999, kGraphY);
  EXPECT_EQ(rig.app.view.position, 0);  // dragging past the start stops at 0
  rig.Send(kMsgMouseMove, kMkLButton, 0, 380);  // still in its band at y = 380
  EXPECT_EQ(rig.app.view.position, 800);

  rig.Send(kMsgLButtonUp, 0, 0, 380);
  EXPECT_EQ(rig.app.nav.viewDrag, 0);
  EXPECT_EQ(rig.Plays(), 0);  // the release after a drag plays nothing
}

TEST(InteractionViewDrag, EndsBelowRow380) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;
  rig.ui.releaseAtMs = kHeld;
  rig.Send(kMsgLButtonDown, kMkLButton, 300, kGraphY);
  rig.Send(kMsgMouseMove, kMkLButton, 350, 381);
  EXPECT_EQ(rig.app.nav.viewDrag, 0);
  EXPECT_EQ(rig.app.view.position, 500);
  rig.Send(kMsgMouseMove, kMkLButton, 400, kGraphY);
  EXPECT_EQ(rig.app.view.position, 500);
}

TEST(InteractionViewDrag, MovesDuringTheStepPauseAreMadeAsOneAtItsEnd) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;
  rig.ui.releaseAtMs = kHeld;
  rig.Send(kMsgLButtonDown, kMkLButton, 300, kGraphY);
  rig.queue.PostAt(3, kMsgMouseMove, kMkLButton, 350, kGraphY);
  rig.queue.PostAt(6, kMsgMouseMove, kMkLButton, 360, kGraphY);

  rig.Send(kMsgMouseMove, kMkLButton, 310, kGraphY);

  // The step at 0 pauses 10 ms; the last move of the pause is made when it ends.
  EXPECT_EQ(rig.FirstTimeAt(490), 0);
  EXPECT_EQ(rig.FirstTimeAt(440), 10);
  EXPECT_EQ(rig.FirstTimeAt(450), -1);  // the move it replaced is never made
  EXPECT_EQ(rig.app.view.position, 440);
  EXPECT_EQ(rig.queue.waits, (std::vector<uint32_t>{10, 10}));
  EXPECT_EQ(rig.system.nowMs, 20u);
}

TEST(InteractionViewDrag, AReleaseDuringTheStepPauseComesAfterTheMoveBeforeIt) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;
  rig.ui.releaseAtMs = kHeld;
  rig.Send(kMsgLButtonDown, kMkLButton, 300, kGraphY);
  rig.queue.PostAt(3, kMsgMouseMove, kMkLButton, 350, kGraphY);
  rig.queue.PostAt(5, kMsgLButtonUp, 0, 350, kGraphY);

  rig.Send(kMsgMouseMove, kMkLButton, 310, kGraphY);

  EXPECT_EQ(rig.app.view.position, 450);  // the move at 3 was made before the release
  EXPECT_EQ(rig.app.nav.viewDrag, 0);
  EXPECT_EQ(rig.Plays(), 0);  // the release after a drag plays nothing
}

TEST(InteractionGestures, LostReleaseDoesNotSteerTheNextPress) {
  InteractionRig rig;
  rig.LoadSteps(93000);
  rig.ui.releaseAtMs = kHeld;
  // A thumb drag whose release happened outside the window.
  rig.Send(kMsgLButtonDown, kMkLButton, 24, kBandY);
  rig.Send(kMsgMouseMove, kMkLButton, 524, kBandY);
  ASSERT_EQ(rig.app.view.position, 50000);

  // The next press drags the graph; the old thumb drag must not move P as well.
  rig.Send(kMsgLButtonDown, kMkLButton, 300, kGraphY);
  rig.Send(kMsgMouseMove, kMkLButton, 310, kGraphY);
  EXPECT_EQ(rig.app.view.position, 49990);
  EXPECT_EQ(rig.app.nav.thumbDrag, 0);
}

struct BusyPressCase {
  const char* id;
  uint32_t message;
  int x;
  int y;
};

class InteractionPressWhilePlaying : public ::testing::TestWithParam<BusyPressCase> {};

TEST_P(InteractionPressWhilePlaying, AsksToStopAndNeitherScrollsNorDrags) {
  const BusyPressCase& c = GetParam();
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;
  rig.app.busyState = kPlaying;
  rig.ui.releaseAtMs = kHeld;

  rig.Send(c.message, kMkLButton, c.x, c.y);

  EXPECT_EQ(rig.app.busyState, kBusy) << c.id;
  EXPECT_EQ(rig.app.clicks.clickStoppedPlayback, 1) << c.id;
  EXPECT_EQ(rig.app.clicks.pointerMoved, 1) << c.id;
  EXPECT_EQ(rig.app.view.position, 500) << c.id;
  EXPECT_EQ(rig.app.nav.viewDrag | rig.app.nav.thumbDrag | rig.app.nav.pageForward |
                rig.app.nav.rightArrow,
            0)
      << c.id;
  EXPECT_TRUE(rig.queue.timeline.empty()) << c.id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InteractionPressWhilePlaying,
    ::testing::Values(BusyPressCase{"graph", kMsgLButtonDown, 300, kGraphY},
                      BusyPressCase{"rightArrow", kMsgLButtonDown, 990, kBandY},
                      BusyPressCase{"thumb", kMsgLButtonDown, 490, kBandY},
                      BusyPressCase{"textLine", kMsgLButtonDown, 300, 400},
                      BusyPressCase{"doubleClickPage", kMsgLButtonDblClk, 970, kBandY}),
    [](const ::testing::TestParamInfo<BusyPressCase>& info) {
      return std::string(info.param.id);
    });

}  // namespace
}  // namespace spl
