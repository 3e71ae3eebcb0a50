// Commands 1012..1019, 1030 and 1031: the radio groups of the Settings menu.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// True for the ids of the source-mode, sample-count, read-mode and output-format groups.
bool IsSettingsCommand(uint32_t commandId);

// Sets the group's field, redraws the mode label at once for a source-mode command, and
// moves the group's check mark to the chosen item. Takes effect at the next Open.
void RunSettingsCommand(App* app, Platform& platform, uint32_t commandId);

}  // namespace spl
