// The language choice: the desktop's or the saved one at startup, and the two items of
// 設定 → 言語 / Language that switch the whole window at once.
#include "app/language_menu.h"

#include "app/keys.h"
#include "app/main_window.h"
#include "app/menu_table.h"
#include "doc/settings_store.h"
#include "platform/language.h"
#include "view/view.h"

namespace spl {

namespace {

void ShowLanguageChecks(UserInterface* ui) {
  const bool english = CurrentLanguage() == kLanguageEnglish;
  ui->SetMenuState(kCmdLanguageJapanese, english ? kMenuEnabled : kMenuChecked);
  ui->SetMenuState(kCmdLanguageEnglish, english ? kMenuChecked : kMenuEnabled);
}

}  // namespace

void ApplyStartupLanguage(App* app, UserInterface* ui) {
  const int32_t chosen = StartupLanguage(app->settings.language, DesktopLanguage());
  if (chosen != CurrentLanguage()) {
    SetCurrentLanguage(chosen);
    RebuildMenuBar(app, ui);
  }
  ui->LanguageChanged();
  ShowLanguageChecks(ui);
}

void RebuildMenuBar(App* app, UserInterface* ui) {
  const MenuEntry* entries = MenuBarEntries();
  uint32_t states[kMenuBarEntryCount] = {};
  for (size_t i = 0; i < kMenuBarEntryCount; ++i) {
    if (entries[i].commandId != 0) states[i] = ui->MenuState(entries[i].commandId);
  }
  ui->SetMenuBar(entries, kMenuBarEntryCount);
  for (size_t i = 0; i < kMenuBarEntryCount; ++i) {
    if (entries[i].commandId != 0) ui->SetMenuState(entries[i].commandId, states[i]);
  }
  ShowMenuKeys(ui);
  ShowRecentFiles(*app, ui);
}

bool IsLanguageCommand(uint32_t commandId) {
  return commandId == kCmdLanguageJapanese || commandId == kCmdLanguageEnglish;
}

void RunLanguageCommand(App* app, Platform& platform, uint32_t commandId) {
  if (!IsLanguageCommand(commandId) || !platform.ui) return;
  const int32_t language =
      commandId == kCmdLanguageEnglish ? kLanguageEnglish : kLanguageJapanese;
  app->settings.language = language;
  if (language != CurrentLanguage()) {
    SetCurrentLanguage(language);
    platform.ui->LanguageChanged();
    RebuildMenuBar(app, platform.ui);
    // The progress panel of a long operation stays as it is; the view follows when it ends.
    if (app->busyState == kIdle) RepaintView(app, platform);
  }
  ShowLanguageChecks(platform.ui);
  // Kept at once, so that the next run starts in it even if this one does not end well.
  WriteSettingsStore(*platform.files, SettingsStorePath(app->programDir, true), app->settings);
}

}  // namespace spl
