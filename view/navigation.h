// Scroll bar and drags: left press, hold-to-repeat, thumb and graph drags.
#pragma once

#include <cstdint>

#include "view/session.h"
#include "platform/platform.h"
#include "view/layout.h"

namespace spl {

// The four step regions of the scroll band.
enum ScrollRegionCode : int {
  kRegionLeftArrow = 0,
  kRegionPageBack = 1,
  kRegionPageForward = 2,
  kRegionRightArrow = 3,
};

void OnLeftButtonDown(Session* app, Platform& platform, uint32_t keys, int x, int y);
// Starts the hold-to-repeat after a press's step: seven waits of 50 ms while the button is
// held, then one step per 30 ms pass, all on the scroll timer.
void ScrollRepeat(Session* app, Platform& platform);
// The scroll timer's tick: a double click's pause, a delay wait or a repeat pass.
void OnScrollTimer(Session* app, Platform& platform);
// The drags for a pointer at x, y (as in the message). A step that moves P redraws, shows
// the window and starts the 10 ms pause of the drag timer.
void RunDrags(Session* app, Platform& platform, int x, int y);
// A mouse move during a drag's pause is kept (the last one wins) for the pause's end; true
// when it was kept.
bool DragMoveWaits(Session* app, int x, int y);
// The drag timer's tick: the pause is over, a kept move is made.
void OnDragTimer(Session* app, Platform& platform);
// A double click in the scroll band at signed x: each region test in turn, a matching one
// stepping, pausing 50 ms and repeating before the next test runs; the thumb last.
void BeginDoubleClickSteps(Session* app, Platform& platform, int x);
// The next region tests of a double click whose repeat has ended; nothing without one.
void ContinueDoubleClick(Session* app, Platform& platform);
// What a message does to the gestures in flight before its own handler runs: a held repeat
// drops a mouse move (true: the message goes no further) and ends at any other message
// (*resumeDoubleClick: the double click's next tests run once it is handled); a move kept
// for a drag's pause is made first.
bool GesturesBeforeMessage(Session* app, Platform& platform, const Message& message,
                           bool* resumeDoubleClick);

// One press on a step region: moves P as the region does, marks the region as the one the
// press acted on, and redraws the graph and the scroll bar. No repeat is started.
void StepScrollRegion(Session* app, Platform& platform, int region);
// A pointer coordinate of a mouse message taken as the signed 16-bit value it holds.
inline int ToSigned16(int v) { return static_cast<int16_t>(v & 0xFFFF); }

// What a left press and a double click share: the click flags, the stop request during a
// playback, the graph drag. Returns true when the press is dealt with (all but a press in
// the scroll band); x and y are signed client coordinates.
bool BeginLeftPress(Session* app, int x, int y);
// Starts a graph drag from pointer x at the current position.
void BeginViewDrag(Session* app, int x);
// Starts a thumb drag grabbed at pointer x.
void BeginThumbDrag(Session* app, int x);
// Ends every scroll-bar gesture: the four region flags and both drags.
void EndScrollGestures(Session* app);

}  // namespace spl
