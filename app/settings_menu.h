// Commands 1012..1019: the three radio groups of the Settings menu.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "doc/settings.h"
#include "platform/platform.h"

namespace spl {

// Menu command ids of the three Settings groups.
constexpr uint32_t kCmdModeManual = 1012;
constexpr uint32_t kCmdModeTvRadio = 1013;
constexpr uint32_t kCmdModeStreaming = 1014;
constexpr uint32_t kCmdSamplesMany = 1015;
constexpr uint32_t kCmdSamplesMedium = 1016;
constexpr uint32_t kCmdSamplesFew = 1017;
constexpr uint32_t kCmdReadSaveMemory = 1018;
constexpr uint32_t kCmdReadFasterDisk = 1019;

// Sets the check marks of the three groups from the settings (values outside a group's
// range leave that group as it is).
void ApplySettingsToMenu(const AppSettings& settings, UserInterface* ui);

// True for the eight ids of the source-mode, sample-count and read-mode groups.
bool IsSettingsCommand(uint32_t commandId);

// Sets the group's field, redraws the mode label at once for a source-mode command, and
// moves the group's check mark to the chosen item. Takes effect at the next Open.
void RunSettingsCommand(App* app, Platform& platform, uint32_t commandId);

}  // namespace spl
