// The Settings menu's radio groups: one table row per command, with its group and value.
#include "app/settings_menu.h"

#include <iterator>

#include "app/settings.h"
#include "view/view.h"

namespace spl {

namespace {

enum SettingsGroup : int { kGroupSourceMode = 0, kGroupSampleCount = 1, kGroupReadMode = 2, kGroupOutputFormat = 3 };

struct SettingsItem {
  uint32_t commandId;  // menu command
  int group;           // SettingsGroup
  int32_t value;       // the field's new value
};

constexpr SettingsItem kSettingsItems[] = {
    {kCmdModeManual, kGroupSourceMode, 0},
    {kCmdModeTvRadio, kGroupSourceMode, 1},
    {kCmdModeStreaming, kGroupSourceMode, 2},
    {kCmdSamplesMany, kGroupSampleCount, 1},
    {kCmdSamplesMedium, kGroupSampleCount, 2},
    {kCmdSamplesFew, kGroupSampleCount, 3},
    {kCmdReadSaveMemory, kGroupReadMode, 0},
    {kCmdReadFasterDisk, kGroupReadMode, 1},
    {kCmdOutputSourceFormat, kGroupOutputFormat, kOutputSourceFormat},
    {kCmdOutputWav, kGroupOutputFormat, kOutputWav},
};
static_assert(std::size(kSettingsItems) == kCmdReadFasterDisk - kCmdModeManual + 1 + kOutputFormatCount);

const SettingsItem* FindItem(uint32_t commandId) {
  for (const SettingsItem& item : kSettingsItems) {
    if (item.commandId == commandId) return &item;
  }
  return nullptr;
}

}  // namespace

bool IsSettingsCommand(uint32_t commandId) { return FindItem(commandId) != nullptr; }

void RunSettingsCommand(App* app, Platform& platform, uint32_t commandId) {
  const SettingsItem* chosen = FindItem(commandId);
  if (!chosen) return;
  switch (chosen->group) {
    case kGroupSourceMode:
      app->settings.sourceMode = chosen->value;
      DrawModeLabel(app, platform);
      break;
    case kGroupSampleCount:
      app->settings.sampleCountChoice = chosen->value;
      break;
    case kGroupOutputFormat:
      app->settings.outputFormat = chosen->value;
      break;
    default:
      app->settings.readMode = chosen->value;
      break;
  }
  for (const SettingsItem& item : kSettingsItems) {
    if (item.group == chosen->group && item.commandId != commandId) {
      platform.ui->SetMenuState(item.commandId, kMenuEnabled);
    }
  }
  platform.ui->SetMenuState(commandId, kMenuChecked);
}

}  // namespace spl
