// Placeholder so every target links; replaced by the real implementation.
#include "view/navigation.h"

namespace spl {

void OnLeftButtonDown(App*, Platform&, uint32_t, int, int) {}
void ScrollRepeat(App*, Platform&) {}
void RunDrags(App*, Platform&, int, int) {}

}  // namespace spl
