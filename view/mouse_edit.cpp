// Mouse editing: the left and right releases, the left double click, the right press and
// the click part of mouse moves. Edits go through the cut list's own operations.
#include "view/mouse_edit.h"

#include <cstdint>

#include "detect/cut_list.h"
#include "view/key_gestures.h"
#include "view/navigation.h"
#include "view/playback.h"
#include "view/view.h"

namespace spl {

using area::kGraphBottom;
using area::kStripTop;

namespace {

constexpr uint32_t kMsPerStep = 5;        // one EnvelopeStep is 5 ms

// The position under column x of the strip: trunc(x * 0.2 * frameCount / sampleRate) in
// double precision. With no source (rate 0) every column is position 0.
uint32_t StripPosition(const Session& app, int x) {
  if (app.source.format.sampleRate == 0 || x <= 0) return 0;
  double p = static_cast<double>(x) * 0.2 * static_cast<double>(app.source.frameCount) /
             static_cast<double>(app.source.format.sampleRate);
  if (p >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(p);
}

void RedrawAfterEdit(Session* app, Platform& platform) {
  DrawOverviewStrip(app, platform);
  DrawVolumeGraph(app, platform);
}

void EndClick(Session* app) {
  EndScrollGestures(app);
  app->clicks.pointerMoved = 0;
}

}  // namespace

void OnLeftButtonUp(Session* app, Platform& platform, uint32_t keys, int x, int y) {
  x = ToSigned16(x);
  y = ToSigned16(y);
  const bool shift = (keys & kMkShift) != 0;
  ClickState& clicks = app->clicks;

  if (y < kStripTop || clicks.pressAboveStrip == 1) {
    // Upper release: ends the click or drag that began above the strip.
    clicks.pressAboveStrip = 0;
    if (y < kGraphBottom && clicks.pointerMoved != 1 && clicks.clickStoppedPlayback != 1) {
      if (!shift) {
        app->playback.playEndMs =
            static_cast<uint32_t>(static_cast<uint64_t>(app->view.length) * kMsPerStep);
        app->busyState = kPlaying;
        app->playback.playMode = kPlayFollow;
      } else {
        app->busyState = kPlaying;
        app->playback.playMode = kPlayBefore;
      }
      PlayPreview(app, platform);
    }
    EndClick(app);
    return;
  }

  // A click in the strip: flip the segment under the pointer, or play it with Shift.
  int s = SegmentAt(app->cuts, StripPosition(*app, x));
  if (!shift) {
    ToggleSegment(&app->cuts, &app->history, platform.ui, s);
    RedrawAfterEdit(app, platform);
  } else {
    app->view.position = static_cast<int32_t>(app->cuts.position[s]);
    app->playback.playEndMs =
        static_cast<uint32_t>(static_cast<uint64_t>(NextBoundary(app->cuts, s)) * kMsPerStep);
    app->playback.playMode = kPlayFollow;
    PlayPreview(app, platform);
  }
}

void OnLeftDoubleClick(Session* app, Platform& platform, uint32_t keys, int x, int y) {
  (void)keys;
  x = ToSigned16(x);
  y = ToSigned16(y);
  if (BeginLeftPress(app, x, y)) return;

  EndScrollGestures(app);
  BeginDoubleClickSteps(app, platform, x);
}

void OnRightButtonDown(Session* app, Platform& platform, uint32_t keys, int x, int y) {
  (void)x;
  y = ToSigned16(y);
  app->clicks.pointerMoved = 0;
  if (y >= kGraphBottom || (keys & kMkShift) != 0) return;
  // A mark at the red line, wherever the pointer is.
  if (app->view.position < 0) return;
  if (AddMark(&app->cuts, &app->history, platform.ui,
              static_cast<uint32_t>(app->view.position))) {
    RedrawAfterEdit(app, platform);
  }
}

void OnRightButtonUp(Session* app, Platform& platform, uint32_t keys, int x, int y) {
  x = ToSigned16(x);
  y = ToSigned16(y);
  const bool shift = (keys & kMkShift) != 0;
  app->clicks.clickStoppedPlayback = 0;
  if (y >= kStripTop) {
    RemoveMark(&app->cuts, &app->history, platform.ui,
               NearestMark(app->cuts, StripPosition(*app, x)));
    RedrawAfterEdit(app, platform);
  }
  if (y < kGraphBottom && shift) {
    if (app->busyState == kIdle && app->clicks.pointerMoved == 0) {
      app->busyState = kPlaying;
      app->playback.playMode = kPlayAfter;
      PlayPreview(app, platform);
    } else if (app->busyState == kPlaying) {
      app->busyState = kBusy;  // asks the running playback to stop
    }
  }
  EndClick(app);
}

void OnMiddleButtonDown(Session* app, Platform& platform, uint32_t keys, int x, int y) {
  (void)keys;
  x = ToSigned16(x);
  y = ToSigned16(y);
  if (!app->envelope.present || y < kStripTop || x < 0) return;
  MovePositionTo(app, platform, StripPosition(*app, x));
}

void OnMouseMove(Session* app, Platform& platform, uint32_t keys, int x, int y) {
  (void)keys;
  if (app->busyState == kPlaying) return;
  app->clicks.pointerMoved = 1;
  if (DragMoveWaits(app, x, y)) return;
  RunDrags(app, platform, x, y);
}

}  // namespace spl
