// The menu bar as one fixed table in display order, handed to the platform's SetMenuBar.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace spl {

// Lines of the table: 4 menus, 5 submenu headings, 21 commands and 3 separators.
constexpr size_t kMenuBarEntryCount = 33;

// The table: depth 0 the menus of the bar, depth 1 their items, depth 2 the submenu items.
const MenuEntry* MenuBarEntries();

}  // namespace spl
