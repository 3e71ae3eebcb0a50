// Commands 1012..1019, 1022, 1023, 1030 and 1031: the five radio groups of the Settings menu.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "doc/settings.h"
#include "platform/platform.h"

namespace spl {

// Menu command ids of the five Settings groups.
constexpr uint32_t kCmdModeManual = 1012;
constexpr uint32_t kCmdModeTvRadio = 1013;
constexpr uint32_t kCmdModeStreaming = 1014;
constexpr uint32_t kCmdSamplesMany = 1015;
constexpr uint32_t kCmdSamplesMedium = 1016;
constexpr uint32_t kCmdSamplesFew = 1017;
constexpr uint32_t kCmdReadSaveMemory = 1018;
constexpr uint32_t kCmdReadFasterDisk = 1019;
// The detector group (kept in settings.json).
constexpr uint32_t kCmdDetectorClassic = 1022;
constexpr uint32_t kCmdDetectorPrecise = 1023;
// The output format group (設定 → 出力形式, kept in settings.json): for a recording read
// through the media libraries, its own container and codecs, or WAV.
constexpr uint32_t kCmdOutputSourceFormat = 1030;
constexpr uint32_t kCmdOutputWav = 1031;

// Sets the check marks of the five groups from the settings (values outside a group's
// range leave that group as it is).
void ApplySettingsToMenu(const AppSettings& settings, UserInterface* ui);

// True for the twelve ids of the source-mode, sample-count, read-mode, detector and output
// format groups.
bool IsSettingsCommand(uint32_t commandId);

// Sets the group's field, redraws the mode label at once for a source-mode command, and
// moves the group's check mark to the chosen item. Takes effect at the next Open, except with
// a source loaded: a new source mode or detector analyses it again at once and repaints, new
// samples per value load it again; when the plan holds hand changes the user is asked first,
// and No changes nothing.
void RunSettingsCommand(App* app, Platform& platform, uint32_t commandId);

}  // namespace spl
