// Placeholder so every target links; replaced by the real implementation.
#include "view/mouse_edit.h"

namespace spl {

void OnLeftButtonUp(App*, Platform&, uint32_t, int, int) {}
void OnLeftDoubleClick(App*, Platform&, uint32_t, int, int) {}
void OnRightButtonDown(App*, Platform&, uint32_t, int, int) {}
void OnRightButtonUp(App*, Platform&, uint32_t, int, int) {}
void OnMouseMove(App*, Platform&, uint32_t, int, int) {}

}  // namespace spl
