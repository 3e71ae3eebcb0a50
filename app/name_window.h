// The output-name settings window: separator, digits, first number and suffix, with live
// samples, run modally over the main window.
#pragma once

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// Command 1011: opens the window and returns when it is closed.
void RunNameWindow(App* app, Platform& platform);

}  // namespace spl
