// The menu bar as one fixed table in display order, handed to the platform's SetMenuBar.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace spl {

// Lines of the table: 4 menus, 7 submenu headings, 33 commands (5 of them the recent files)
// and 5 separators.
constexpr size_t kMenuBarEntryCount = 49;

// The table in a language (LanguageCode): depth 0 the menus of the bar, depth 1 their items,
// depth 2 the submenu items. Both languages have the same lines, ids and initial states.
const MenuEntry* MenuBarEntriesIn(int32_t language);
// The table in the current language.
const MenuEntry* MenuBarEntries();

}  // namespace spl
