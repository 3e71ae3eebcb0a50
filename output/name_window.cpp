// Placeholder so every target links; replaced by the real implementation.
#include "output/name_window.h"

namespace spl {

void RunNameWindow(App*, Platform&) {}

}  // namespace spl
