// The Settings menu's radio groups: one table row per command, with its group and value. A
// change of source mode or detector with a source loaded runs the analysis again on what is in
// memory, a change of the samples per value loads the file again; with hand changes the user
// is asked first.
#include "app/settings_menu.h"

#include <iterator>

#include "app/main_window.h"
#include "app/marks_commands.h"
#include "app/open_command.h"
#include "detect/detection.h"
#include "doc/settings.h"
#include "source/loader.h"
#include "view/view.h"

namespace spl {

namespace {

enum SettingsGroup : int {
  kGroupSourceMode = 0,
  kGroupSampleCount = 1,
  kGroupReadMode = 2,
  kGroupDetector = 3,
  kGroupOutputFormat = 4,
};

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
    {kCmdDetectorClassic, kGroupDetector, kDetectorClassic},
    {kCmdDetectorPrecise, kGroupDetector, kDetectorPrecise},
    {kCmdOutputSourceFormat, kGroupOutputFormat, kOutputSourceFormat},
    {kCmdOutputWav, kGroupOutputFormat, kOutputWav},
};
static_assert(std::size(kSettingsItems) ==
              kCmdReadFasterDisk - kCmdModeManual + 1 + kDetectorCount + kOutputFormatCount);

const SettingsItem* FindItem(uint32_t commandId) {
  for (const SettingsItem& item : kSettingsItems) {
    if (item.commandId == commandId) return &item;
  }
  return nullptr;
}

// What a choice does to the loaded source's plan.
enum SettingsEffect : int { kEffectNone = 0, kEffectReanalyse = 1, kEffectReload = 2 };

// A choice of another source mode or detector analyses the loaded source again, one of
// another samples per value loads it again; the rest waits for the next Open.
int EffectOf(const App& app, const SettingsItem& chosen) {
  if (!app.envelope.present || app.busyState == kBusy) return kEffectNone;
  switch (chosen.group) {
    case kGroupSourceMode:
      return chosen.value != app.settings.sourceMode ? kEffectReanalyse : kEffectNone;
    case kGroupDetector:
      return chosen.value != app.settings.detector ? kEffectReanalyse : kEffectNone;
    case kGroupSampleCount:
      return chosen.value != SampleCountItem(app.settings.sampleCountChoice) ? kEffectReload
                                                                             : kEffectNone;
    default:
      return kEffectNone;
  }
}

}  // namespace

bool IsSettingsCommand(uint32_t commandId) { return FindItem(commandId) != nullptr; }

void RunSettingsCommand(App* app, Platform& platform, uint32_t commandId) {
  const SettingsItem* chosen = FindItem(commandId);
  if (!chosen) return;
  const int effect = EffectOf(*app, *chosen);
  // No to the question keeps the old choice, its check mark and the plan.
  if (effect != kEffectNone && !ConfirmDroppingHandChanges(app, platform)) return;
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
    case kGroupReadMode:
      app->settings.readMode = chosen->value;
      break;
    default:
      break;
  }
  for (const SettingsItem& item : kSettingsItems) {
    if (item.group == chosen->group && item.commandId != commandId) {
      platform.ui->SetMenuState(item.commandId, kMenuEnabled);
    }
  }
  platform.ui->SetMenuState(commandId, kMenuChecked);
  if (chosen->group == kGroupDetector) app->settings.detector = chosen->value;
  if (effect == kEffectReanalyse) ReanalyseLoaded(app, platform);
  if (effect == kEffectReload) ReloadSource(app, platform);
}

void ApplySettingsToMenu(const AppSettings& settings, UserInterface* ui) {
  if (!ui) return;
  static const uint32_t kModeItems[3] = {kCmdModeManual, kCmdModeTvRadio, kCmdModeStreaming};
  if (settings.sourceMode >= 0 && settings.sourceMode <= 2) {
    for (int i = 0; i < 3; ++i)
      ui->SetMenuState(kModeItems[i], i == settings.sourceMode ? kMenuChecked : kMenuEnabled);
  }
  static const uint32_t kSampleItems[3] = {kCmdSamplesMany, kCmdSamplesMedium, kCmdSamplesFew};
  const int sampleIndex = SampleCountItem(settings.sampleCountChoice) - 1;
  if (sampleIndex >= 0 && sampleIndex < 3) {
    for (int i = 0; i < 3; ++i)
      ui->SetMenuState(kSampleItems[i], i == sampleIndex ? kMenuChecked : kMenuEnabled);
  }
  if (settings.readMode == 0 || settings.readMode == 1) {
    ui->SetMenuState(kCmdReadSaveMemory, settings.readMode == 0 ? kMenuChecked : kMenuEnabled);
    ui->SetMenuState(kCmdReadFasterDisk, settings.readMode == 1 ? kMenuChecked : kMenuEnabled);
  }
  if (settings.detector == 0 || settings.detector == 1) {
    ui->SetMenuState(kCmdDetectorClassic, settings.detector == 0 ? kMenuChecked : kMenuEnabled);
    ui->SetMenuState(kCmdDetectorPrecise, settings.detector == 1 ? kMenuChecked : kMenuEnabled);
  }
  if (settings.outputFormat == kOutputSourceFormat || settings.outputFormat == kOutputWav) {
    ui->SetMenuState(kCmdOutputSourceFormat, settings.outputFormat == kOutputSourceFormat ? kMenuChecked : kMenuEnabled);
    ui->SetMenuState(kCmdOutputWav, settings.outputFormat == kOutputWav ? kMenuChecked : kMenuEnabled);
  }
}

}  // namespace spl
