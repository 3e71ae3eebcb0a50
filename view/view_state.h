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
};

// Scroll bar and drags.
struct NavigationState {
  uint8_t leftArrow = 0, rightArrow = 0, pageBack = 0, pageForward = 0;  // region of the press
  uint8_t repeatActive = 0;  // ScrollRepeat is running
  uint8_t thumbDrag = 0;
  int32_t grabOffset = 0;    // pointer x minus the thumb's left edge at the press
  uint8_t viewDrag = 0;
  int32_t dragStartX = 0;
  int32_t dragStartPosition = 0;
};

// Click state of mouse editing.
struct ClickState {
  uint8_t pointerMoved = 0;
  uint8_t clickStoppedPlayback = 0;
  uint8_t pressAboveStrip = 0;
};

enum BusyStateCode : uint8_t { kIdle = 0, kPlaying = 1, kBusy = 2 };
enum PlayModeCode : uint32_t { kPlayFollow = 0, kPlayBefore = 1, kPlayAfter = 2 };

struct PlaybackState {
  uint32_t playMode = kPlayFollow;
  uint32_t playEndMs = 0;  // Follow stops when the device position reaches it
};

}  // namespace spl
