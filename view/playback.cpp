// Placeholder so every target links; replaced by the real implementation.
#include "view/playback.h"

namespace spl {

void PlayPreview(App*, Platform&) {}
void StopPlaybackDevice(Platform&) {}

}  // namespace spl
