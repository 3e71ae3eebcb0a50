// What the keys of the window do to the view: each runs the mouse gesture it stands for
// (a click at the red line, a scroll-bar step) or moves the position as a gesture would.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "view/session.h"

namespace spl {

// The graph's click gestures at the red line: a left click (keys kMkShift: Before), a
// Shift + right click (After), a right press (a mark at the position).
void ClickGraphLeft(Session* app, Platform& platform, uint32_t keys);
void ClickGraphShiftRight(Session* app, Platform& platform);
void ClickGraphRight(Session* app, Platform& platform);

// A scroll-bar step (a region of ScrollRegionCode) as one press and release: during a
// playback the press only asks it to stop, as a press on the bar does.
void StepByScrollBar(Session* app, Platform& platform, int region);
// Moves the position by steps (clamped to 0..L) or to a position, as a drag would: the
// graph and the scroll bar follow. During a playback only the stop request, as above.
void MovePositionBy(Session* app, Platform& platform, int64_t steps);
void MovePositionTo(Session* app, Platform& platform, int64_t position);
// The previous (direction < 0) or next mark from the position; nothing when there is none.
void JumpToMark(Session* app, Platform& platform, int direction);

// Removes the mark nearest the position, as a right click in the strip does nearest the
// pointer's position.
void RemoveMarkNearPosition(Session* app, Platform& platform);
// Flips the stretch under the position, as a left click in the strip does under the pointer.
void ToggleSegmentAtPosition(Session* app, Platform& platform);
// Plays across the cut stretch nearest the position as the output will sound: the 2 s before
// it, then the 2 s after it, the view following. Nothing without a cut stretch; during a
// playback only the stop request.
void PlayAcrossNearestCut(Session* app, Platform& platform);

// The wheel (wParam of kMsgMouseWheel) over the graph: one second a notch back for a turn
// away from the user, forward towards; with Shift one step; with Ctrl the graph's span
// (away: narrower). Elsewhere nothing.
void OnMouseWheel(Session* app, Platform& platform, uint32_t wParam, int x, int y);

}  // namespace spl
