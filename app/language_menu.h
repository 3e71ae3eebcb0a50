// The language of the window: the choice at startup and the 設定 → 言語 / Language group,
// which rebuilds the menu bar and redraws the window in the language chosen.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// After the settings are read: makes the startup language current, rebuilds the menu bar
// when it was built in the other one, and checks the language's item.
void ApplyStartupLanguage(App* app, UserInterface* ui);

// Builds the menu bar afresh in the current language with every item's state, the keys
// beside the items and the recent files as they were.
void RebuildMenuBar(App* app, UserInterface* ui);

// kCmdLanguageJapanese and kCmdLanguageEnglish.
bool IsLanguageCommand(uint32_t commandId);

// Switches the window to the language of the command at once: the menu bar, the view and
// the platform's own texts; the choice is kept in settings.json.
void RunLanguageCommand(App* app, Platform& platform, uint32_t commandId);

}  // namespace spl
