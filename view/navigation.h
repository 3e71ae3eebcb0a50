// Scroll bar and drags: left press, hold-to-repeat, thumb and graph drags.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

void OnLeftButtonDown(App* app, Platform& platform, uint32_t keys, int x, int y);
void ScrollRepeat(App* app, Platform& platform);
void RunDrags(App* app, Platform& platform, int x, int y);

}  // namespace spl
