// The Help menu: the manual beside the program and the version box.
#pragma once

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// Command 1020: opens the manual of the current language, manual.htm (Japanese) or
// manual-en.htm (English), or the other one when it is missing (beside the program, or in
// share/spotlift when installed) with the desktop's program for it.
void ShowManual(App* app, Platform& platform);
// Command 1021: the version box, only while nothing is playing or busy.
void ShowVersion(App* app, Platform& platform);

}  // namespace spl
