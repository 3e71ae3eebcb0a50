// The menu bar as one fixed table in display order, handed to the platform's SetMenuBar.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace spl {

// Lines of the table: 4 menus, 7 submenu headings, 33 commands (5 of them the recent files)
// and 5 separators.
constexpr size_t kMenuBarEntryCount = 49;

// The table: depth 0 the menus of the bar, depth 1 their items, depth 2 the submenu items.
const MenuEntry* MenuBarEntries();

}  // namespace spl
