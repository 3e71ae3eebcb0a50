// Scroll bar and drags: the left press with its scroll-band regions, the hold-to-repeat
// loop that pumps the main window's messages, and the graph and thumb drags.
#include "view/navigation.h"

#include <cstdint>

#include "app/main_window.h"
#include "view/view.h"

namespace spl {

using area::kGraphBottom;
using area::kScrollBandBottom;
using area::kStripTop;
using area::kTrackLeft;
using area::kRightArrowLeft;
using area::kThumbGrip;
using area::kPageSteps;

namespace {

constexpr int kRepeatDelayPolls = 7;   // 7 waits of 50 ms before the repeat begins
constexpr uint32_t kRepeatDelayMs = 50;
constexpr uint32_t kRepeatPassMs = 30;  // wait after each repeated step, so drawing keeps up
constexpr uint32_t kDragWaitMs = 10;    // wait after each drag step
constexpr int kViewDragMaxY = 380;      // a graph drag ends below this line
constexpr int kThumbDragMinY = 240;     // a thumb drag ends outside 240 <= y <= 420
constexpr int kThumbDragMaxY = 420;
constexpr int kThumbDragMinX = 10;      // ... or outside 10 <= x <= 989
constexpr int kThumbDragMaxX = 989;
constexpr double kTrackPixels = 930.0;  // thumb travel from P = 0 to P = L

int32_t ClampPosition(int64_t p, int32_t length) {
  if (p < 0) return 0;
  if (p > length) return length;
  return static_cast<int32_t>(p);
}

void ClearRegionFlags(NavigationState* nav) {
  nav->leftArrow = 0;
  nav->rightArrow = 0;
  nav->pageBack = 0;
  nav->pageForward = 0;
}

// One poll of the repeat loop: takes a waiting message and tests the button. True when the
// repeat must end; *taken then tells whether *message is to be handed on. A mouse move is
// dropped.
bool RepeatShouldEnd(Platform& platform, Message* message, bool* taken) {
  *taken = false;
  if (platform.queue->Peek(message)) {
    if (message->id != kMsgMouseMove) {
      *taken = true;
      return true;
    }
  }
  return !platform.ui->LeftButtonState();
}

void RedrawAfterRepeatStep(App* app, Platform& platform) {
  DrawScrollBar(app, platform);
  DrawVolumeGraph(app, platform);
}

}  // namespace

void EndScrollGestures(App* app) {
  ClearRegionFlags(&app->nav);
  app->nav.thumbDrag = 0;
  app->nav.viewDrag = 0;
}

void BeginViewDrag(App* app, int x) {
  app->nav.viewDrag = 1;
  app->nav.dragStartX = x;
  app->nav.dragStartPosition = app->view.position;
}

void BeginThumbDrag(App* app, int x) {
  app->nav.thumbDrag = 1;
  app->nav.grabOffset = x - ThumbLeft(app->view.position, app->view.length);
}

void StepScrollRegion(App* app, Platform& platform, int region) {
  ViewState& view = app->view;
  NavigationState& nav = app->nav;
  // A press acts on one region only; a flag left over from a release that never reached
  // the window must not steer this press's repeat.
  ClearRegionFlags(&nav);
  switch (region) {
    case kRegionLeftArrow:
      if (view.position > 0) view.position -= 1;
      nav.leftArrow = 1;
      break;
    case kRegionPageBack:
      view.position = ClampPosition(int64_t{view.position} - kPageSteps, view.length);
      nav.pageBack = 1;
      break;
    case kRegionPageForward:
      view.position = ClampPosition(int64_t{view.position} + kPageSteps, view.length);
      nav.pageForward = 1;
      break;
    default:
      if (view.position < view.length) view.position += 1;
      nav.rightArrow = 1;
      break;
  }
  DrawVolumeGraph(app, platform);
  DrawScrollBar(app, platform);
}

bool BeginLeftPress(App* app, int x, int y) {
  ClickState& clicks = app->clicks;
  clicks.clickStoppedPlayback = 0;
  if (y < kStripTop) clicks.pressAboveStrip = 1;
  if (y < kStripTop && app->busyState != kIdle) {
    // A press during playback only asks the playback loop to stop.
    clicks.pointerMoved = 1;
    app->busyState = kBusy;
    clicks.clickStoppedPlayback = 1;
    return true;
  }
  if (y < kGraphBottom) {
    EndScrollGestures(app);
    clicks.pointerMoved = 0;
    BeginViewDrag(app, x);
    return true;
  }
  return y >= kScrollBandBottom;  // the strip acts on the release
}

void OnLeftButtonDown(App* app, Platform& platform, uint32_t keys, int x, int y) {
  (void)keys;
  x = ToSigned16(x);
  y = ToSigned16(y);
  if (BeginLeftPress(app, x, y)) return;

  EndScrollGestures(app);
  int32_t t = ThumbLeft(app->view.position, app->view.length);
  int region;
  if (x < kTrackLeft) {
    region = kRegionLeftArrow;
  } else if (x < t) {
    region = kRegionPageBack;
  } else if (x >= kRightArrowLeft) {
    region = kRegionRightArrow;
  } else if (x >= t + kThumbGrip) {
    region = kRegionPageForward;
  } else {
    BeginThumbDrag(app, x);
    return;
  }
  StepScrollRegion(app, platform, region);
  if (app->nav.repeatActive != 1) ScrollRepeat(app, platform);
}

void ScrollRepeat(App* app, Platform& platform) {
  NavigationState& nav = app->nav;
  ViewState& view = app->view;
  nav.repeatActive = 1;

  Message message;
  bool taken = false;
  for (int i = 0; i < kRepeatDelayPolls; ++i) {
    platform.system->SleepMs(kRepeatDelayMs);
    if (RepeatShouldEnd(platform, &message, &taken)) {
      if (taken) DispatchToMainWindow(app, platform, message);
      ClearRegionFlags(&nav);
      nav.repeatActive = 0;
      return;
    }
  }

  for (;;) {
    if (RepeatShouldEnd(platform, &message, &taken)) {
      // A WM_LBUTTONUP handed on here reaches the release handler, which clears the flags.
      if (taken) DispatchToMainWindow(app, platform, message);
      break;
    }
    if (nav.pageForward) {
      if (view.position > view.length - kPageSteps) {
        view.position = view.length;
        RedrawAfterRepeatStep(app, platform);
        break;
      }
      view.position += kPageSteps;
    } else if (nav.pageBack) {
      if (view.position < kPageSteps) {
        view.position = 0;
        RedrawAfterRepeatStep(app, platform);
        break;
      }
      view.position -= kPageSteps;
    } else if (nav.rightArrow) {
      if (view.position >= view.length) break;
      view.position += 1;
    } else if (nav.leftArrow) {
      if (view.position == 0) {
        nav.leftArrow = 0;
        break;
      }
      view.position -= 1;
    } else {
      break;  // no region: nothing to repeat
    }
    RedrawAfterRepeatStep(app, platform);
    platform.ui->UpdateWindow();
    platform.system->SleepMs(kRepeatPassMs);
  }
  nav.repeatActive = 0;
}

void RunDrags(App* app, Platform& platform, int x, int y) {
  x = ToSigned16(x);
  y = ToSigned16(y);
  NavigationState& nav = app->nav;
  ViewState& view = app->view;

  if (nav.viewDrag == 1) {
    if (y > kViewDragMaxY || !platform.ui->LeftButtonState()) {
      nav.viewDrag = 0;
      return;
    }
    // Moving the pointer right by one pixel shows one step earlier: the graph follows it.
    int32_t p = ClampPosition(int64_t{nav.dragStartPosition} - (int64_t{x} - nav.dragStartX),
                              view.length);
    if (p != view.position) {
      view.position = p;
      DrawScrollBar(app, platform);
      DrawVolumeGraph(app, platform);
      platform.ui->UpdateWindow();
      platform.system->SleepMs(kDragWaitMs);
    }
  }

  if (nav.thumbDrag == 1 && platform.ui->LeftButtonState()) {
    if (y < kThumbDragMinY || y > kThumbDragMaxY || x < kThumbDragMinX || x > kThumbDragMaxX) {
      nav.thumbDrag = 0;  // P stays where the drag left it
      return;
    }
    int32_t p = 0;
    if (view.length > 0) {
      // Single precision as the thumb's scale is kept: pixels per step first, the quotient
      // rounded once (over 2^24 steps L itself has no single-precision value), then the
      // pointer's offset in the track divided by it; the rounding half in double.
      float pixelsPerStep = static_cast<float>(kTrackPixels / static_cast<double>(view.length));
      float f = static_cast<float>(x - nav.grabOffset - kTrackLeft) / pixelsPerStep;
      double rounded = static_cast<double>(f) + 0.5;
      if (rounded < 0.0) {
        p = 0;
      } else if (rounded >= static_cast<double>(view.length)) {
        p = view.length;
      } else {
        p = ClampPosition(static_cast<int64_t>(rounded), view.length);
      }
    }
    if (p != view.position) {
      view.position = p;
      DrawScrollBar(app, platform);
      DrawVolumeGraph(app, platform);
      platform.ui->UpdateWindow();
      platform.system->SleepMs(kDragWaitMs);
    }
  }
}

}  // namespace spl
