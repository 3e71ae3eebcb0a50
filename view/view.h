// Drawing of the main window: the volume graph, scroll bar, position text, mode label and
// the overview strip. Everything is drawn on the window surface of the platform.
#pragma once

#include <cstdint>
#include <string>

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

// The graph's spans in seconds, narrowest first; the default is 5 s, one step per column.
constexpr int32_t kGraphSpans[] = {1, 2, 3, 5, 10, 20, 30, 60};
constexpr int32_t kDefaultSpanSeconds = 5;
// One span narrower (direction < 0) or wider, within 1..60 s; the graph is drawn again.
void ZoomGraph(Session* app, Platform& platform, int direction);
// 編集を表示 on or off; the graph is drawn again.
void SetShowEdits(Session* app, Platform& platform, bool show);
// The value column x of the graph shows at span seconds around position P: the largest
// envelope value of the steps under it (one step per column at 5 s).
uint16_t GraphColumnValue(const Session& app, int32_t spanSeconds, int x);

// A position in steps as h:mm:ss.cc ("0:00:05.00"); hours grow as they need.
std::string FormatClock(int64_t steps);

// Writes v with n decimals right-aligned to end at b[11] (b at least 13 zeroed bytes);
// returns the index where the text starts.
int FormatFixedPoint(char* b, uint32_t v, int n);

// Thumb's left edge for position and length (64-bit product).
int32_t ThumbLeft(int32_t position, int32_t length);

}  // namespace spl
