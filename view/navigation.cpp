// Scroll bar and drags: the left press with its scroll-band regions, the hold-to-repeat and
// a double click's steps as timer-driven states, and the graph and thumb drags.
#include "view/navigation.h"

#include <cstdint>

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
constexpr uint32_t kDragWaitMs = 10;    // pause after each drag step
constexpr uint32_t kDoubleClickWaitMs = 50;  // pause after a double click's step
constexpr int kLeftArrowLastX = 23;       // double click: x <= 23 is the left arrow
constexpr int kPageForwardLastX = 975;    // double click: PageForward up to x = 975
constexpr int kViewDragMaxY = 380;      // a graph drag ends below this line
constexpr int kThumbDragMinY = 240;     // a thumb drag ends outside 240 <= y <= 420
constexpr int kThumbDragMaxY = 420;
constexpr int kThumbDragMinX = 10;      // ... or outside 10 <= x <= 989
constexpr int kThumbDragMaxX = 989;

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

// The position of a thumb whose left edge the pointer puts at thumbX.
int32_t ThumbDragPosition(int thumbX, int32_t length) {
  if (length <= 0) return 0;
  // Single precision as the thumb's scale is kept: pixels per step first, the quotient
  // rounded once (over 2^24 steps L itself has no single-precision value), then the
  // pointer's offset in the track divided by it; the rounding half in double.
  const double travel = area::kThumbTravel;
  float pixelsPerStep = static_cast<float>(travel / static_cast<double>(length));
  float f = static_cast<float>(thumbX - kTrackLeft) / pixelsPerStep;
  double rounded = static_cast<double>(f) + 0.5;
  if (rounded < 0.0) return 0;
  if (rounded >= static_cast<double>(length)) return length;
  return ClampPosition(static_cast<int64_t>(rounded), length);
}

void RedrawAfterRepeatStep(Session* app, Platform& platform) {
  DrawScrollBar(app, platform);
  DrawVolumeGraph(app, platform);
}

// Ends the repeat in whatever phase it is; the region flags go only when asked (the delay
// ends with them cleared, the passes leave them to the release).
void EndRepeat(Session* app, Platform& platform, bool clearFlags) {
  NavigationState& nav = app->nav;
  if (clearFlags) ClearRegionFlags(&nav);
  nav.repeatActive = 0;
  nav.repeatPhase = kRepeatNone;
  platform.queue->KillTimer(kTimerScroll);
}

void BeginRepeatDelay(Session* app, Platform& platform) {
  app->nav.repeatActive = 1;
  app->nav.repeatPhase = kRepeatDelay;
  app->nav.repeatDelayWaits = 0;
  platform.queue->SetTimer(kTimerScroll, kRepeatDelayMs);
}

// One repeated step: P moves by the region still held; false when the repeat is over.
bool RepeatStep(Session* app, Platform& platform) {
  NavigationState& nav = app->nav;
  ViewState& view = app->view;
  if (nav.pageForward) {
    if (view.position > view.length - kPageSteps) {
      view.position = view.length;
      RedrawAfterRepeatStep(app, platform);
      return false;
    }
    view.position += kPageSteps;
  } else if (nav.pageBack) {
    if (view.position < kPageSteps) {
      view.position = 0;
      RedrawAfterRepeatStep(app, platform);
      return false;
    }
    view.position -= kPageSteps;
  } else if (nav.rightArrow) {
    if (view.position >= view.length) return false;
    view.position += 1;
  } else if (nav.leftArrow) {
    if (view.position == 0) {
      nav.leftArrow = 0;
      return false;
    }
    view.position -= 1;
  } else {
    return false;  // no region: nothing to repeat
  }
  return true;
}

// A pass of the repeat: the button still held, one step, the drawing shown, the next pass.
void RepeatPass(Session* app, Platform& platform) {
  if (!platform.ui->LeftButtonState() || !RepeatStep(app, platform)) {
    EndRepeat(app, platform, false);
    ContinueDoubleClick(app, platform);
    return;
  }
  RedrawAfterRepeatStep(app, platform);
  platform.ui->UpdateWindow();
  platform.queue->SetTimer(kTimerScroll, kRepeatPassMs);
}

// A drag moved P: the graph and the bar follow, and the next step waits for the pause.
void ShowDragStep(Session* app, Platform& platform) {
  DrawScrollBar(app, platform);
  DrawVolumeGraph(app, platform);
  platform.ui->UpdateWindow();
  app->nav.dragPausing = 1;
  platform.queue->SetTimer(kTimerDrag, kDragWaitMs);
}

}  // namespace

void EndScrollGestures(Session* app) {
  ClearRegionFlags(&app->nav);
  app->nav.thumbDrag = 0;
  app->nav.viewDrag = 0;
}

void BeginViewDrag(Session* app, int x) {
  app->nav.viewDrag = 1;
  app->nav.dragStartX = x;
  app->nav.dragStartPosition = app->view.position;
}

void BeginThumbDrag(Session* app, int x) {
  app->nav.thumbDrag = 1;
  app->nav.grabOffset = x - ThumbLeft(app->view.position, app->view.length);
}

void StepScrollRegion(Session* app, Platform& platform, int region) {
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

bool BeginLeftPress(Session* app, int x, int y) {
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

void OnLeftButtonDown(Session* app, Platform& platform, uint32_t keys, int x, int y) {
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

void ScrollRepeat(Session* app, Platform& platform) { BeginRepeatDelay(app, platform); }

void OnScrollTimer(Session* app, Platform& platform) {
  NavigationState& nav = app->nav;
  switch (nav.repeatPhase) {
    case kRepeatPause:
      BeginRepeatDelay(app, platform);
      return;
    case kRepeatDelay:
      if (!platform.ui->LeftButtonState()) {
        EndRepeat(app, platform, true);
        ContinueDoubleClick(app, platform);
        return;
      }
      if (++nav.repeatDelayWaits < kRepeatDelayPolls) {
        platform.queue->SetTimer(kTimerScroll, kRepeatDelayMs);
        return;
      }
      nav.repeatPhase = kRepeatPasses;
      RepeatPass(app, platform);
      return;
    case kRepeatPasses:
      RepeatPass(app, platform);
      return;
    default:
      return;  // a tick left over from a repeat that ended
  }
}

void BeginDoubleClickSteps(Session* app, Platform& platform, int x) {
  app->nav.doubleClickStage = 1;
  app->nav.doubleClickX = x;
  ContinueDoubleClick(app, platform);
}

void ContinueDoubleClick(Session* app, Platform& platform) {
  NavigationState& nav = app->nav;
  const ViewState& view = app->view;
  const int x = nav.doubleClickX;
  // Each region is tested against the thumb as the steps before it left it, so one double
  // click may take a page back and then a page forward.
  while (nav.doubleClickStage != 0) {
    const uint8_t stage = nav.doubleClickStage++;
    const int32_t t = ThumbLeft(view.position, view.length);
    int region = -1;
    if (stage == 1 && x <= kLeftArrowLastX) region = kRegionLeftArrow;
    if (stage == 2 && x >= kTrackLeft && x < t) region = kRegionPageBack;
    if (stage == 3 && x >= t + kThumbGrip && x <= kPageForwardLastX) region = kRegionPageForward;
    if (stage == 4 && x >= kRightArrowLeft) region = kRegionRightArrow;
    if (stage >= 5) {
      nav.doubleClickStage = 0;
      if (x >= t && x < t + kThumbGrip) BeginThumbDrag(app, x);
      return;
    }
    if (region >= 0) {
      // The step, a short pause, then the repeat; the next test when that has ended.
      StepScrollRegion(app, platform, region);
      nav.repeatActive = 1;
      nav.repeatPhase = kRepeatPause;
      platform.queue->SetTimer(kTimerScroll, kDoubleClickWaitMs);
      return;
    }
  }
}

bool GesturesBeforeMessage(Session* app, Platform& platform, const Message& message,
                           bool* resumeDoubleClick) {
  NavigationState& nav = app->nav;
  *resumeDoubleClick = false;
  if (message.id == kMsgTimer) return false;
  if (nav.repeatPhase != kRepeatNone) {
    // A held repeat drops mouse moves; any other message ends it and is then handled.
    if (message.id == kMsgMouseMove) return true;
    EndRepeat(app, platform, nav.repeatPhase != kRepeatPasses);
    *resumeDoubleClick = nav.doubleClickStage != 0;
    return false;
  }
  if (nav.dragMovePending && message.id != kMsgMouseMove) {
    // The move that waited for the drag's pause is made before what came after it.
    nav.dragMovePending = 0;
    RunDrags(app, platform, nav.pendingX, nav.pendingY);
  }
  return false;
}

void OnDragTimer(Session* app, Platform& platform) {
  NavigationState& nav = app->nav;
  nav.dragPausing = 0;
  if (nav.dragMovePending == 0) return;
  nav.dragMovePending = 0;
  RunDrags(app, platform, nav.pendingX, nav.pendingY);
}

bool DragMoveWaits(Session* app, int x, int y) {
  NavigationState& nav = app->nav;
  if (nav.dragPausing == 0) return false;
  nav.dragMovePending = 1;
  nav.pendingX = x;
  nav.pendingY = y;
  return true;
}

void RunDrags(Session* app, Platform& platform, int x, int y) {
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
      ShowDragStep(app, platform);
    }
  }

  if (nav.thumbDrag == 1 && platform.ui->LeftButtonState()) {
    if (y < kThumbDragMinY || y > kThumbDragMaxY || x < kThumbDragMinX || x > kThumbDragMaxX) {
      nav.thumbDrag = 0;  // P stays where the drag left it
      return;
    }
    int32_t p = ThumbDragPosition(x - nav.grabOffset, view.length);
    if (p != view.position) {
      view.position = p;
      ShowDragStep(app, platform);
    }
  }
}

}  // namespace spl
