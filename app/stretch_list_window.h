// The window's list of stretches: 区間一覧 (and its key) shows and hides it, the list follows
// every change of the plan, and its clicks move the position or flip a stretch.
#pragma once

#include <cstdint>
#include <vector>

#include "app/app_state.h"
#include "detect/detector.h"
#include "platform/platform.h"

namespace spl {

// What the list shows and what it was made from.
struct StretchListWindow {
  bool open = false;         // shown (the menu item is checked)
  bool restoreChecked = false;  // the settings' choice was looked at, at the first paint
  bool made = false;         // the content below was given to the host at least once
  uint32_t contentId = 0;    // of the content given last; row messages carry it back
  std::vector<uint32_t> rowStarts;  // EnvelopeSteps of each row's start, in the rows' order
  // The plan the rows were made from; a difference in any of them makes them again.
  bool present = false;      // a recording was loaded
  uint32_t length = 0;       // its EnvelopeSteps
  std::vector<uint32_t> positions;  // CutList::position
  std::vector<uint8_t> flags;       // CutList::cutFlag
  DetectionNotes notes;
  int32_t language = 0;      // LanguageCode of the texts
};

// 区間一覧: shows the list (checked) or hides it again.
void ToggleStretchList(App* app, Platform& platform);
// At the first paint (the main window is on the screen): shows the list when the settings
// say it was shown. Later calls do nothing.
void RestoreStretchList(App* app, Platform& platform);
// Gives the list the plan's rows again when the plan changed since they were made; nothing
// while the list is hidden or a long operation runs. Called after every message.
void RefreshStretchList(App* app, Platform& platform);
// The list's own messages (kMsgStretchRow...); false for any other message.
bool OnStretchListMessage(App* app, Platform& platform, const Message& message);

}  // namespace spl
