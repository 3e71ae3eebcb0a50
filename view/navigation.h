// Scroll bar and drags: left press, hold-to-repeat, thumb and graph drags.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// Client-area bands the mouse handlers hit-test against (pixels), in their own namespace
// so that they never meet the drawing's constants of the same meaning.
namespace area {
constexpr int kGraphBottom = 320;      // VolumeGraph: y < 320
constexpr int kScrollBandBottom = 340; // ScrollBand: 320 <= y < 340
constexpr int kStripTop = 420;         // OverviewStrip: y >= 420
constexpr int kTrackLeft = 24;         // left arrow button: x < 24
constexpr int kRightArrowLeft = 976;   // right arrow button: x >= 976
constexpr int kThumbGrip = 20;         // the thumb is grabbed within t .. t + 19
constexpr int32_t kPageSteps = 200;    // a page is one second of EnvelopeSteps
}  // namespace area

// The four step regions of the scroll band.
enum ScrollRegionCode : int {
  kRegionLeftArrow = 0,
  kRegionPageBack = 1,
  kRegionPageForward = 2,
  kRegionRightArrow = 3,
};

void OnLeftButtonDown(App* app, Platform& platform, uint32_t keys, int x, int y);
void ScrollRepeat(App* app, Platform& platform);
void RunDrags(App* app, Platform& platform, int x, int y);

// One press on a step region: moves P as the region does, marks the region as the one the
// press acted on, and redraws the graph and the scroll bar. No repeat is started.
void StepScrollRegion(App* app, Platform& platform, int region);
// A pointer coordinate of a mouse message taken as the signed 16-bit value it holds.
inline int ToSigned16(int v) { return static_cast<int16_t>(v & 0xFFFF); }

// What a left press and a double click share: the click flags, the stop request during a
// playback, the graph drag. Returns true when the press is dealt with (all but a press in
// the scroll band); x and y are signed client coordinates.
bool BeginLeftPress(App* app, int x, int y);
// Starts a graph drag from pointer x at the current position.
void BeginViewDrag(App* app, int x);
// Starts a thumb drag grabbed at pointer x.
void BeginThumbDrag(App* app, int x);
// Ends every scroll-bar gesture: the four region flags and both drags.
void EndScrollGestures(App* app);

}  // namespace spl
