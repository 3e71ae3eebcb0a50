// Drawing of the main window: the volume graph, scroll bar, position text, mode label and
// the overview strip. Everything is drawn on the window surface of the platform.
#pragma once

#include <cstdint>

#include "view/session.h"
#include "platform/platform.h"

namespace spl {

// Full repaint. Runs OpenSource when the startup flag is set.
void RepaintView(Session* app, Platform& platform);
// Incremental graph at the current position, with the overview cursor.
void DrawVolumeGraph(Session* app, Platform& platform);
void DrawOverviewStrip(Session* app, Platform& platform);
void DrawScrollBar(Session* app, Platform& platform);
void DrawModeLabel(Session* app, Platform& platform);

// Writes v with n decimals right-aligned to end at b[11] (b at least 13 zeroed bytes);
// returns the index where the text starts.
int FormatFixedPoint(char* b, uint32_t v, int n);

// Thumb's left edge for position and length (64-bit product).
int32_t ThumbLeft(int32_t position, int32_t length);

}  // namespace spl
