// The view's state records: what the window shows and the state of the mouse gestures.
#pragma once

#include <cstdint>

#include "platform/raster.h"

namespace spl {

// The current position and the length of the recording, in EnvelopeSteps.
struct ViewState {
  int32_t position = 0;  // P: the step at the red line x = 200; 0 <= P <= L
  int32_t length = 1;    // L: 1 while no source is analysed, N afterwards
};

// What the incremental drawing remembers between calls.
struct ViewDrawState {
  int32_t lastDrawnPosition = 0;   // P of the previous DrawVolumeGraph
  uint16_t columnCache[1000] = {}; // envelope value drawn in each graph column last time
  int32_t overviewCursorX = 0;     // x of the overview cursor
  Surface columnSave;              // ColumnSaveSurface: img/01.bmp; column 0 holds the saved pixels
  int32_t spanSeconds = 5;         // the graph's width in seconds, one of the zoom spans (1..60)
  uint8_t showEdits = 1;           // marks and cut stretches drawn in the graph (編集を表示)
  uint8_t graphDrawnWhole = 0;     // the graph was last drawn whole (a span or the edits shown)
  int32_t wideMarkSavedX = -1;     // strip column under the wide mark's left pixel; -1: none
  Surface wideMarkSave;            // 1 by 150: that column as it was before the wide mark
};

// Timers of the gestures that last; each is one-shot and re-armed by its own tick.
enum TimerIdCode : uint32_t {
  kTimerPlayback = 1,  // a preview's pass
  kTimerScroll = 2,    // the scroll repeat's waits and passes, and a double click's pause
  kTimerDrag = 3,      // the pause after a drag step
};

// Where the scroll repeat stands.
enum RepeatPhaseCode : uint8_t {
  kRepeatNone = 0,
  kRepeatPause = 1,   // a double click's pause after its step, before the repeat's delay
  kRepeatDelay = 2,   // the delay waits before the first repeated step
  kRepeatPasses = 3,  // one repeated step per pass
};

// Scroll bar and drags.
struct NavigationState {
  uint8_t leftArrow = 0, rightArrow = 0, pageBack = 0, pageForward = 0;  // region of the press
  uint8_t repeatActive = 0;  // ScrollRepeat is running (any phase but kRepeatNone)
  uint8_t repeatPhase = kRepeatNone;  // RepeatPhaseCode
  int repeatDelayWaits = 0;  // delay waits of 50 ms done
  uint8_t doubleClickStage = 0;  // next region test of a double click (1..5); 0: none
  int32_t doubleClickX = 0;      // signed pointer x of that double click
  uint8_t thumbDrag = 0;
  int32_t grabOffset = 0;    // pointer x minus the thumb's left edge at the press
  uint8_t viewDrag = 0;
  int32_t dragStartX = 0;
  int32_t dragStartPosition = 0;
  uint8_t dragPausing = 0;   // the pause after a drag step runs; moves meanwhile wait
  uint8_t dragMovePending = 0;  // a move came during the pause; made when it ends
  int32_t pendingX = 0, pendingY = 0;  // that move's client coordinates, as in the message
};

// Click state of mouse editing.
struct ClickState {
  uint8_t pointerMoved = 0;
  uint8_t clickStoppedPlayback = 0;
  uint8_t pressAboveStrip = 0;
};

enum BusyStateCode : uint8_t { kIdle = 0, kPlaying = 1, kBusy = 2 };
// kPlayAcross plays as Follow does and jumps once over a cut stretch, as the output sounds.
enum PlayModeCode : uint32_t { kPlayFollow = 0, kPlayBefore = 1, kPlayAfter = 2, kPlayAcross = 3 };

struct PlaybackState {
  uint32_t playMode = kPlayFollow;
  uint32_t playEndMs = 0;  // Follow stops when the device position reaches it
  uint8_t running = 0;         // a preview plays: its timer runs the passes
  int32_t startPosition = 0;   // S: the position the preview began at, steps
  uint32_t lengthMs = 0;       // M: the device's media length, ms
  uint32_t lastDeviceMs = 0;   // q: the device position read at the last pass, ms
  uint32_t skipFromMs = 0;     // kPlayAcross: where the cut stretch begins, ms
  uint32_t skipToMs = 0;       // kPlayAcross: where it ends and the sound goes on, ms
  uint8_t skipped = 0;         // kPlayAcross: the jump over the stretch was made
};

}  // namespace spl
