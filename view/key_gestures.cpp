// The keys' gestures: clicks at the red line handed to the mouse handlers, and position moves
// drawn as the scroll bar draws its steps.
#include "view/key_gestures.h"

#include <vector>

#include "detect/cut_list.h"
#include "view/mouse_edit.h"
#include "view/navigation.h"
#include "view/playback.h"
#include "view/view.h"

namespace spl {

namespace {

constexpr int kRedLineX = 200;        // the graph's click point: the red line ...
constexpr int kGraphClickY = 160;     // ... halfway down the graph
constexpr int kScrollBandY = 330;     // a press on the scroll bar
constexpr uint32_t kMsPerStep = 5;
constexpr uint32_t kAcrossMs = 2000;  // heard on each side of the cut stretch

// A press on the scroll bar during a playback asks it to stop and does nothing else; the
// release that follows ends the click. True when that is what happened.
bool PressStopsPlayback(Session* app, Platform& platform) {
  if (app->busyState == kIdle) return false;
  BeginLeftPress(app, kRedLineX, kScrollBandY);
  OnLeftButtonUp(app, platform, 0, kRedLineX, kScrollBandY);
  return true;
}

void ShowPosition(Session* app, Platform& platform) {
  DrawVolumeGraph(app, platform);
  DrawScrollBar(app, platform);
}

void RedrawAfterEdit(Session* app, Platform& platform) {
  DrawOverviewStrip(app, platform);
  DrawVolumeGraph(app, platform);
}

uint32_t CurrentPosition(const Session& app) {
  return app.view.position < 0 ? 0 : static_cast<uint32_t>(app.view.position);
}

uint32_t StepsToMs(uint64_t steps) {
  uint64_t ms = steps * kMsPerStep;
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

}  // namespace

void ClickGraphLeft(Session* app, Platform& platform, uint32_t keys) {
  OnLeftButtonDown(app, platform, keys, kRedLineX, kGraphClickY);
  OnLeftButtonUp(app, platform, keys, kRedLineX, kGraphClickY);
}

void ClickGraphShiftRight(Session* app, Platform& platform) {
  OnRightButtonDown(app, platform, kMkShift, kRedLineX, kGraphClickY);
  OnRightButtonUp(app, platform, kMkShift, kRedLineX, kGraphClickY);
}

void ClickGraphRight(Session* app, Platform& platform) {
  OnRightButtonDown(app, platform, 0, kRedLineX, kGraphClickY);
  OnRightButtonUp(app, platform, 0, kRedLineX, kGraphClickY);
}

void StepByScrollBar(Session* app, Platform& platform, int region) {
  if (PressStopsPlayback(app, platform)) return;
  StepScrollRegion(app, platform, region);
  EndScrollGestures(app);  // a key repeats by itself; the bar's own repeat never starts
}

void MovePositionTo(Session* app, Platform& platform, int64_t position) {
  if (PressStopsPlayback(app, platform)) return;
  if (position < 0) position = 0;
  if (position > app->view.length) position = app->view.length;
  app->view.position = static_cast<int32_t>(position);
  ShowPosition(app, platform);
}

void MovePositionBy(Session* app, Platform& platform, int64_t steps) {
  MovePositionTo(app, platform, int64_t{app->view.position} + steps);
}

void JumpToMark(Session* app, Platform& platform, int direction) {
  const uint32_t p = CurrentPosition(*app);
  const std::vector<uint32_t> sorted = SortedPositions(app->cuts);
  const int endSlot = EndSlot(app->cuts);
  int64_t target = -1;
  // Marks are the slots 1 .. end - 1 that hold a position; the start and end are not marks.
  for (int s = 1; s < endSlot; ++s) {
    const uint32_t m = app->cuts.position[static_cast<size_t>(s)];
    if (m == 0) continue;
    if (direction < 0 && m < p && (target < 0 || m > target)) target = m;
    if (direction > 0 && m > p && (target < 0 || m < target)) target = m;
  }
  if (target < 0) return;
  MovePositionTo(app, platform, target);
}

void RemoveMarkNearPosition(Session* app, Platform& platform) {
  RemoveMark(&app->cuts, &app->history, platform.ui, NearestMark(app->cuts, CurrentPosition(*app)));
  RedrawAfterEdit(app, platform);
}

void ToggleSegmentAtPosition(Session* app, Platform& platform) {
  // The stretch that plays from the position: on a mark (after a jump to it, or a click in the
  // list of stretches) that is the one beginning there, not the one ending there.
  ToggleSegment(&app->cuts, &app->history, platform.ui,
                SegmentAt(app->cuts, CurrentPosition(*app) + 1));
  RedrawAfterEdit(app, platform);
}

void PlayAcrossNearestCut(Session* app, Platform& platform) {
  if (PressStopsPlayback(app, platform)) return;
  const CutList& cuts = app->cuts;
  const uint32_t p = CurrentPosition(*app);
  const int endSlot = EndSlot(cuts);
  // The cut stretch nearest the position: distance 0 inside it, else to its nearer end.
  int64_t bestDistance = -1;
  uint32_t cutStart = 0, cutEnd = 0;
  for (int s = 0; s < endSlot; ++s) {
    const uint32_t start = cuts.position[static_cast<size_t>(s)];
    if (cuts.cutFlag[static_cast<size_t>(s)] == 0 || (s != 0 && start == 0)) continue;
    uint32_t end = NextBoundary(cuts, s);
    if (end <= start) continue;
    int64_t distance = p < start ? int64_t{start} - p : p > end ? int64_t{p} - end : 0;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      cutStart = start;
      cutEnd = end;
    }
  }
  if (bestDistance < 0) return;
  PlaybackState& playback = app->playback;
  const uint32_t fromMs = StepsToMs(cutStart);
  const uint32_t toMs = StepsToMs(cutEnd);
  playback.skipFromMs = fromMs;
  playback.skipToMs = toMs;
  playback.playEndMs = toMs > 0xFFFFFFFFu - kAcrossMs ? 0xFFFFFFFFu : toMs + kAcrossMs;
  playback.playMode = kPlayAcross;
  const uint32_t beforeMs = fromMs < kAcrossMs ? 0 : fromMs - kAcrossMs;
  app->view.position = static_cast<int32_t>(beforeMs / kMsPerStep);
  app->busyState = kPlaying;
  PlayPreview(app, platform);
}

void OnMouseWheel(Session* app, Platform& platform, uint32_t wParam, int x, int y) {
  (void)x;
  if (!app->envelope.present || ToSigned16(y) < 0 || ToSigned16(y) >= area::kGraphBottom) return;
  const int notches = static_cast<int16_t>(wParam >> 16);
  const uint32_t keys = wParam & 0xFFFF;
  if (notches == 0) return;
  if ((keys & kMkControl) != 0) {
    ZoomGraph(app, platform, notches > 0 ? -1 : 1);
    return;
  }
  const int64_t perNotch = (keys & kMkShift) != 0 ? 1 : area::kPageSteps;
  MovePositionBy(app, platform, -int64_t{notches} * perNotch);
}

}  // namespace spl
