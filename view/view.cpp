// Placeholder so every target links; replaced by the real implementation.
#include "view/view.h"

namespace spl {

void RepaintView(App*, Platform&) {}
void DrawVolumeGraph(App*, Platform&) {}
void DrawOverviewStrip(App*, Platform&) {}
void DrawScrollBar(App*, Platform&) {}
void DrawModeLabel(App*, Platform&) {}
int FormatFixedPoint(char*, uint32_t, int) { return 11; }
int32_t ThumbLeft(int32_t, int32_t) { return 24; }

}  // namespace spl
