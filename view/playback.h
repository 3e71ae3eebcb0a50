// Playback preview: Follow, Before, After, with the view following the sound.
#pragma once

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

void PlayPreview(App* app, Platform& platform);
// Stops and closes the media device (Open does this before loading).
void StopPlaybackDevice(Platform& platform);

}  // namespace spl
