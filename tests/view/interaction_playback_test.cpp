// Playback preview driven by clicks in the volume graph, on the headless media device whose
// position runs with the virtual clock: Follow with the view following and a click stopping
// it, Before and After with the position restored, the device missing, and playbacks that
// lose the device to a nested handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/view/interaction_rig.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::InteractionRig;

constexpr int kGraphX = 300;
constexpr int kGraphY = 100;
constexpr int kStripY = 500;

void ClickGraph(InteractionRig& rig, uint32_t shift) {
  rig.Send(kMsgLButtonDown, kMkLButton | shift, kGraphX, kGraphY);
  rig.Send(kMsgLButtonUp, shift, kGraphX, kGraphY);
}

void ShiftRightClickGraph(InteractionRig& rig) {
  rig.Send(kMsgRButtonDown, kMkRButton | kMkShift, kGraphX, kGraphY);
  rig.Send(kMsgRButtonUp, kMkShift, kGraphX, kGraphY);
}

int32_t LowestPosition(const InteractionRig& rig) {
  int32_t lowest = INT32_MAX;
  for (const auto& entry : rig.queue.timeline) lowest = std::min(lowest, entry.second);
  return lowest;
}

TEST(InteractionPlayback, FollowPlaysToTheEndWithTheViewFollowing) {
  InteractionRig rig;
  rig.LoadSteps(1000);  // 5 s

  ClickGraph(rig, 0);

  EXPECT_EQ(rig.media.log, (std::vector<std::string>{"open", "seek 0", "play", "stop", "close"}));
  EXPECT_EQ(rig.app.playback.playEndMs, 5000u);
  EXPECT_EQ(rig.app.view.position, 1000);  // the last position reported stays
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.system.nowMs, 5001u);  // the pass that saw 5000 ms, with its 1 ms wait
  // One redraw per pass, the position moving with the sound: step 400 at 2 s.
  EXPECT_EQ(rig.ui.updates, 5001);
  EXPECT_EQ(rig.FirstTimeAt(400), 2000);
  EXPECT_FALSE(rig.media.isOpen);
}

TEST(InteractionPlayback, FollowFromTheMiddleStartsAtTheCurrentPosition) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 600;

  ClickGraph(rig, 0);

  EXPECT_EQ(rig.media.log.at(1), "seek 3000");
  EXPECT_EQ(rig.FirstTimeAt(600), 0);
  EXPECT_EQ(rig.app.view.position, 1000);
  EXPECT_EQ(rig.system.nowMs, 2001u);
}

TEST(InteractionPlayback, ClickInTheGraphStopsFollowAndItsReleasePlaysNothing) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.queue.PostAt(1000, kMsgLButtonDown, kMkLButton, 700, kGraphY);
  rig.queue.PostAt(1080, kMsgLButtonUp, 0, 700, kGraphY);

  ClickGraph(rig, 0);

  // The press was handed to its handler inside the loop; the loop ended on the same pass.
  EXPECT_EQ(rig.system.nowMs, 1001u);
  EXPECT_EQ(rig.app.view.position, 200);  // where the playback stopped
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.app.clicks.clickStoppedPlayback, 1);
  EXPECT_EQ(rig.app.nav.viewDrag, 0);  // the stopping press starts no drag
  EXPECT_EQ(rig.media.log.back(), "close");

  rig.Drain();  // the release, in the main loop
  EXPECT_EQ(rig.Plays(), 1);
  EXPECT_EQ(rig.app.view.position, 200);
  EXPECT_EQ(rig.app.clicks.pointerMoved, 0);
}

TEST(InteractionPlayback, ShiftRightReleaseStopsFollow) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.queue.PostAt(500, kMsgRButtonDown, kMkRButton | kMkShift, kGraphX, kGraphY);
  rig.queue.PostAt(520, kMsgRButtonUp, kMkShift, kGraphX, kGraphY);

  ClickGraph(rig, 0);

  EXPECT_EQ(rig.system.nowMs, 521u);
  EXPECT_EQ(rig.app.view.position, 104);
  EXPECT_EQ(rig.Plays(), 1);  // the release stopped the playback and started no After
}

TEST(InteractionPlayback, MouseMovesDuringPlaybackAreIgnored) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.ui.releaseAtMs = 1000000;  // held: a move that got through would drag the graph
  rig.queue.PostAt(100, kMsgMouseMove, kMkLButton, 400, kGraphY);

  ClickGraph(rig, 0);

  EXPECT_EQ(std::count(rig.queue.waits.begin(), rig.queue.waits.end(), 10u), 0);
  EXPECT_EQ(rig.system.nowMs, 5001u);
  EXPECT_EQ(rig.app.view.position, 1000);
}

struct PreviewCase {
  const char* id;
  bool after;        // Shift + right click; else Shift + left click (Before)
  int32_t length;
  int32_t position;
  const char* seek;  // the media log's seek entry
  uint64_t playedMs; // virtual time the preview ran, without the last pass's 1 ms wait
  int32_t lowest;    // lowest position seen while it played
};

class InteractionPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(InteractionPreview, PlaysOneSecondAndRestoresThePosition) {
  const PreviewCase& c = GetParam();
  InteractionRig rig;
  rig.LoadSteps(c.length);
  rig.app.view.position = c.position;

  if (c.after) {
    ShiftRightClickGraph(rig);
  } else {
    ClickGraph(rig, kMkShift);
  }

  EXPECT_EQ(rig.media.log,
            (std::vector<std::string>{"open", c.seek, "play", "stop", "close"}))
      << c.id;
  EXPECT_EQ(rig.system.nowMs, c.playedMs + 1) << c.id;
  EXPECT_EQ(LowestPosition(rig), c.lowest) << c.id;
  EXPECT_EQ(rig.app.view.position, c.position) << c.id;  // back at S
  EXPECT_EQ(rig.ui.updates, 0) << c.id;  // the view never moves
  EXPECT_EQ(rig.app.busyState, kIdle) << c.id;
  EXPECT_EQ(rig.app.cuts.position[1], 0u) << c.id;  // a Shift + right press adds no mark
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InteractionPreview,
    ::testing::Values(
        PreviewCase{"beforeAt5s", false, 4000, 1000, "seek 4000", 1000, 800},
        PreviewCase{"beforeAtHalfSecond", false, 4000, 100, "seek 0", 500, 0},
        PreviewCase{"beforeAtOneSecond", false, 4000, 200, "seek 0", 1000, 0},
        PreviewCase{"beforeAtZero", false, 4000, 0, "seek 0", 0, 0},
        PreviewCase{"afterAt5s", true, 4000, 1000, "seek 5000", 1000, 1000},
        PreviewCase{"afterInTheLastSecond", true, 1000, 900, "seek 4500", 500, 900},
        PreviewCase{"afterAtTheEnd", true, 1000, 1000, "seek 5000", 0, 1000}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.id); });

TEST(InteractionPlayback, StopRequestsDuringBeforeAreIgnored) {
  InteractionRig rig;
  rig.LoadSteps(4000);
  rig.app.view.position = 1000;
  rig.queue.PostAt(300, kMsgRButtonDown, kMkRButton | kMkShift, kGraphX, kGraphY);
  rig.queue.PostAt(301, kMsgRButtonUp, kMkShift, kGraphX, kGraphY);
  rig.queue.PostAt(500, kMsgLButtonDown, kMkLButton, kGraphX, kGraphY);

  ClickGraph(rig, kMkShift);

  EXPECT_EQ(rig.system.nowMs, 1001u);  // the whole second was played
  EXPECT_EQ(rig.app.view.position, 1000);
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.Plays(), 1);
  // It ended by itself: the stopping press no longer counts.
  EXPECT_EQ(rig.app.clicks.clickStoppedPlayback, 0);
}

TEST(InteractionPlayback, RightPressDuringFollowAddsAMarkAtTheMovingPosition) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.queue.PostAt(1500, kMsgRButtonDown, kMkRButton, kGraphX, kGraphY);
  rig.queue.PostAt(1510, kMsgRButtonUp, 0, kGraphX, kGraphY);

  ClickGraph(rig, 0);

  EXPECT_EQ(rig.app.cuts.position[1], 300u);
  EXPECT_EQ(rig.ui.menuStates[1009], kMenuEnabled);
  EXPECT_EQ(rig.app.view.position, 1000);  // the playback went on to the end
}

TEST(InteractionPlayback, NoAudioDeviceEndsAtOnce) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.app.view.position = 500;
  rig.media.available = false;

  ClickGraph(rig, 0);

  EXPECT_EQ(rig.media.log, (std::vector<std::string>{"open"}));
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.app.view.position, 500);
  EXPECT_TRUE(rig.queue.timeline.empty());

  ShiftRightClickGraph(rig);  // After, the same
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.app.view.position, 500);
}

TEST(InteractionPlayback, EmptyMediaEndsAtOnce) {
  InteractionRig rig;
  rig.LoadSteps(0);
  rig.app.view.length = 0;

  ClickGraph(rig, 0);

  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.app.view.position, 0);
  EXPECT_TRUE(rig.queue.timeline.empty());
  EXPECT_FALSE(rig.media.isOpen);
}

TEST(InteractionPlayback, CancelledOpenDuringFollowEndsTheLoop) {
  InteractionRig rig;
  rig.LoadSteps(1000);
  rig.queue.PostAt(500, kMsgCommand, 1005, 0, 0);  // the open dialog is cancelled

  ClickGraph(rig, 0);

  EXPECT_EQ(rig.ui.dialogsShown, 1);
  EXPECT_EQ(rig.system.nowMs, 500u);  // no pass after the Open
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.app.view.position, 100);
  EXPECT_FALSE(rig.media.isOpen);
  EXPECT_EQ(rig.Plays(), 1);
}

TEST(InteractionPlayback, OpenDuringBeforeEndsTheLoopAtTheNewSource) {
  // Before ignores stop requests, but a device closed under it could never reach S.
  test::TempDir dir;
  test::WavLayout layout;
  layout.channels = 1;
  layout.sampleRate = 8000;
  std::vector<uint8_t> data = test::MakeProgramme(layout, 10.0, {4.0});
  std::string path = dir.File("next.wav");
  ASSERT_TRUE(test::WriteBytes(path, test::BuildWav(layout, data)));

  InteractionRig rig;
  rig.LoadSteps(4000);
  rig.app.view.position = 1000;
  rig.ui.dialogAnswers.push_back(path);
  rig.queue.PostAt(300, kMsgCommand, 1005, 0, 0);

  ClickGraph(rig, kMkShift);

  EXPECT_EQ(rig.app.source.path, path);
  EXPECT_EQ(rig.app.view.length, 2000);
  EXPECT_EQ(rig.app.view.position, 0);  // the new source's start, not the old S
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_FALSE(rig.media.isOpen);
  EXPECT_EQ(rig.Plays(), 1);
}

TEST(InteractionPlayback, SegmentPlaybackStartedDuringBeforeTakesOver) {
  InteractionRig rig;
  rig.LoadSteps(4000);
  rig.app.cuts.position[1] = 2000;
  rig.app.cuts.position[2] = 3000;
  rig.app.view.position = 1000;
  // Shift + left click in the strip at column 625: step 2500, the segment 2000..3000.
  rig.queue.PostAt(200, kMsgLButtonDown, kMkLButton | kMkShift, 625, kStripY);
  rig.queue.PostAt(200, kMsgLButtonUp, kMkShift, 625, kStripY);

  ClickGraph(rig, kMkShift);

  // The Before ends where it stands and the segment playback takes the device over.
  EXPECT_EQ(rig.media.log,
            (std::vector<std::string>{"open", "seek 4000", "play", "stop", "close", "open",
                                      "seek 10000", "play", "stop", "close"}));
  EXPECT_EQ(rig.app.view.position, 3000);  // where the segment playback ended
  EXPECT_EQ(rig.app.busyState, kIdle);
  EXPECT_EQ(rig.system.nowMs, 200u + 5001u);  // its five seconds and the pass that saw the end
}

}  // namespace
}  // namespace spl

namespace spl {
namespace {

TEST(InteractionPlayback, ClosingTheWindowDuringFollowEndsThePlaybackAndQuits) {
  test::InteractionRig rig;
  rig.LoadSteps(1000);
  rig.queue.PostAt(700, kMsgClose, 0, 0, 0);

  rig.Send(kMsgLButtonDown, kMkLButton, 300, 100);
  rig.Send(kMsgLButtonUp, 0, 300, 100);

  EXPECT_TRUE(rig.app.quitRequested);
  EXPECT_EQ(rig.system.nowMs, 700u);  // the close ends the playback at once
  EXPECT_FALSE(rig.media.isOpen);
  EXPECT_EQ(rig.media.log.back(), "close");
}

}  // namespace
}  // namespace spl
