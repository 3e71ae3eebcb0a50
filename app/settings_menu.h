// Commands 1012..1019, 1022, 1023, 1030 and 1031: the five radio groups of the Settings menu.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// True for the twelve ids of the source-mode, sample-count, read-mode, detector and output
// format groups.
bool IsSettingsCommand(uint32_t commandId);

// Sets the group's field, redraws the mode label at once for a source-mode command, and
// moves the group's check mark to the chosen item. Takes effect at the next Open, except the
// detector: a new choice with a source loaded detects again at once and repaints.
void RunSettingsCommand(App* app, Platform& platform, uint32_t commandId);

}  // namespace spl
