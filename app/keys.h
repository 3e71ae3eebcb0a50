// The window's keys: one table of key, modifiers and what each stands for (a menu command or
// a gesture), and the handler of kMsgKeyDown that runs it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// What a key stands for.
enum KeyActionCode : uint8_t {
  kKeyActCommand = 0,    // the menu command commandId, when its item is enabled
  kKeyActPlay,           // a left click in the graph: play from the position, or stop
  kKeyActPlayBefore,     // a Shift + left click in the graph
  kKeyActPlayAfter,      // a Shift + right click in the graph
  kKeyActSecondBack,     // the scroll bar's page back
  kKeyActSecondForward,  // the scroll bar's page forward
  kKeyActStepBack,       // the scroll bar's left arrow
  kKeyActStepForward,    // the scroll bar's right arrow
  kKeyActMarkBack,       // to the previous mark
  kKeyActMarkForward,    // to the next mark
  kKeyActMinuteBack,     // one minute back
  kKeyActMinuteForward,  // one minute forward
  kKeyActHome,           // the start
  kKeyActEnd,            // the end
  kKeyActAddMark,        // a right press in the graph
  kKeyActRemoveMark,     // a right click in the strip, at the position
  kKeyActToggle,         // a left click in the strip, at the position
  kKeyActPlayAcross,     // the nearest cut as the output sounds
  kKeyActZoomIn,         // the graph's span one step narrower
  kKeyActZoomOut,        // one step wider
  kKeyActCount
};

// One key of the table.
struct KeyBinding {
  uint32_t key;        // kKey... of kMsgKeyDown
  uint32_t modifiers;  // kKeyMod... bits that must be held (and no others)
  uint8_t action;      // KeyActionCode
  uint32_t commandId;  // kKeyActCommand: the command; 0 otherwise
  const char* keyText; // how a menu shows the key (ASCII); the first binding of a command wins
};

const KeyBinding* KeyBindings();
size_t KeyBindingCount();

// The binding of a key with its modifiers; null for a key the window does not take.
const KeyBinding* FindKeyBinding(uint32_t key, uint32_t modifiers);

// Shows each command's key beside its menu item.
void ShowMenuKeys(UserInterface* ui);

// kMsgKeyDown: runs what the key stands for; runCommand runs a menu command as the menu
// would send it (only while its item is enabled).
void OnKeyDown(App* app, Platform& platform, uint32_t key, uint32_t modifiers,
               void (*runCommand)(App*, Platform&, uint32_t));

}  // namespace spl
