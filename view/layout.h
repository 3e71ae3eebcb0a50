// The layout of the main window's client area, one set for the drawing and the mouse.
#pragma once

#include <cstdint>

namespace spl {

// Client-area bands of the window (pixels), which the drawing draws and the mouse handlers
// hit-test against.
namespace area {
constexpr int kGraphBottom = 320;      // VolumeGraph: y < 320
constexpr int kScrollBandBottom = 340; // ScrollBand: 320 <= y < 340
constexpr int kStripTop = 420;         // OverviewStrip: y >= 420
constexpr int kTrackLeft = 24;         // left arrow button: x < 24
constexpr int kRightArrowLeft = 976;   // right arrow button: x >= 976
constexpr int kThumbGrip = 20;         // the thumb is grabbed within t .. t + 19
constexpr int kThumbTravel = 930;      // the thumb's left edge runs 24..954 for P = 0..L
constexpr int32_t kPageSteps = 200;    // a page is one second of EnvelopeSteps
}  // namespace area

}  // namespace spl
