// The key table and the handler of the window's keys. Every key runs the menu command or the
// mouse gesture it stands for, so it leaves the same edits, undo records and menu states.
#include "app/keys.h"

#include <iterator>

#include "app/main_window.h"
#include "app/settings_menu.h"
#include "detect/cut_list.h"
#include "view/key_gestures.h"
#include "view/navigation.h"
#include "view/view.h"

namespace spl {

namespace {

// Signed 64-bit, so that RunGesture can negate it for Page Up. 60 * 200 gives 12000 steps, at 200
// steps to the second.
constexpr int64_t kMinuteSteps = 60 * 200;  // Page Up / Page Down move one minute

constexpr uint32_t kNone = 0;
constexpr uint32_t kShift = kKeyModShift;
constexpr uint32_t kCtrl = kKeyModCtrl;

// Row order matters only for commands with several keys: ShowMenuKeys puts the text of the first
// row in the menu, so redo shows Ctrl+Y and not Ctrl+Shift+Z. Rows for gestures carry command 0
// and an empty text, which nothing here reads for them. Modifiers are matched exactly, so a key
// that should work with and without Shift needs two rows, as zooming in has.
constexpr KeyBinding kKeys[] = {
    {kKeySpace, kNone, kKeyActPlay, 0, ""},
    {kKeyBracketOpen, kNone, kKeyActPlayBefore, 0, ""},
    {kKeyBracketClose, kNone, kKeyActPlayAfter, 0, ""},
    {kKeyLeft, kNone, kKeyActSecondBack, 0, ""},
    {kKeyRight, kNone, kKeyActSecondForward, 0, ""},
    {kKeyLeft, kShift, kKeyActStepBack, 0, ""},
    {kKeyRight, kShift, kKeyActStepForward, 0, ""},
    {kKeyLeft, kCtrl, kKeyActMarkBack, 0, ""},
    {kKeyRight, kCtrl, kKeyActMarkForward, 0, ""},
    {kKeyPageUp, kNone, kKeyActMinuteBack, 0, ""},
    {kKeyPageDown, kNone, kKeyActMinuteForward, 0, ""},
    {kKeyHome, kNone, kKeyActHome, 0, ""},
    {kKeyEnd, kNone, kKeyActEnd, 0, ""},
    {'M', kNone, kKeyActAddMark, 0, ""},
    {kKeyDelete, kNone, kKeyActRemoveMark, 0, ""},
    {'C', kNone, kKeyActToggle, 0, ""},
    {'J', kNone, kKeyActPlayAcross, 0, ""},
    {kKeyPlus, kNone, kKeyActZoomIn, 0, ""},
    {kKeyPlus, kShift, kKeyActZoomIn, 0, ""},  // "+" is Shift and "=" on many keyboards
    {kKeyMinus, kNone, kKeyActZoomOut, 0, ""},
    {'Z', kCtrl, kKeyActCommand, kCmdUndo, "Ctrl+Z"},
    {'Y', kCtrl, kKeyActCommand, kCmdRedo, "Ctrl+Y"},
    {'Z', kCtrl | kShift, kKeyActCommand, kCmdRedo, "Ctrl+Shift+Z"},
    {'O', kCtrl, kKeyActCommand, kCmdOpen, "Ctrl+O"},
    {'S', kCtrl, kKeyActCommand, kCmdJoinedOutput, "Ctrl+S"},
    {'S', kCtrl | kShift, kKeyActCommand, kCmdSplitOutput, "Ctrl+Shift+S"},
    {'Q', kCtrl, kKeyActCommand, kCmdQuit, "Ctrl+Q"},
    {kKeyF1, kNone, kKeyActCommand, kCmdManual, "F1"},
    {'L', kNone, kKeyActCommand, kCmdStretchList, "L"},
};

// Each key and modifier pair stands for one thing only.
constexpr bool EachKeyOnce() {
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    // Starting at i + 1 compares each pair once and keeps a row from being matched with itself.
    // The two kKeyPlus rows pass because their modifiers differ.
    for (size_t j = i + 1; j < std::size(kKeys); ++j) {
      if (kKeys[i].key == kKeys[j].key && kKeys[i].modifiers == kKeys[j].modifiers) return false;
    }
  }
  return true;
}
// Checked while compiling: with a repeated pair FindKeyBinding would return the earlier row, and
// the later one could never run.
static_assert(EachKeyOnce());

// OnKeyDown calls this only for gestures and only with a recording present, so the cases don't
// check for one themselves. A new gesture needs a case here as well as a row in kKeys; without the
// case its key falls to the default and does nothing.
void RunGesture(App* app, Platform& platform, uint8_t action) {
  switch (action) {
    case kKeyActPlay: ClickGraphLeft(app, platform, 0); return;
    // The same click as plain play, told apart only by the Shift flag of the mouse message.
    case kKeyActPlayBefore: ClickGraphLeft(app, platform, kMkShift); return;
    case kKeyActPlayAfter: ClickGraphShiftRight(app, platform); return;
    case kKeyActSecondBack: StepByScrollBar(app, platform, kRegionPageBack); return;
    case kKeyActSecondForward: StepByScrollBar(app, platform, kRegionPageForward); return;
    case kKeyActStepBack: StepByScrollBar(app, platform, kRegionLeftArrow); return;
    case kKeyActStepForward: StepByScrollBar(app, platform, kRegionRightArrow); return;
    case kKeyActMarkBack: JumpToMark(app, platform, -1); return;
    case kKeyActMarkForward: JumpToMark(app, platform, 1); return;
    case kKeyActMinuteBack: MovePositionBy(app, platform, -kMinuteSteps); return;
    case kKeyActMinuteForward: MovePositionBy(app, platform, kMinuteSteps); return;
    case kKeyActHome: MovePositionTo(app, platform, 0); return;
    case kKeyActEnd: MovePositionTo(app, platform, app->view.length); return;
    case kKeyActAddMark: ClickGraphRight(app, platform); return;
    case kKeyActRemoveMark: RemoveMarkNearPosition(app, platform); return;
    case kKeyActToggle: ToggleSegmentAtPosition(app, platform); return;
    case kKeyActPlayAcross: PlayAcrossNearestCut(app, platform); return;
    case kKeyActZoomIn: ZoomGraph(app, platform, -1); return;
    case kKeyActZoomOut: ZoomGraph(app, platform, 1); return;
    default: return;
  }
}

}  // namespace

// The table has no end marker, so a caller must bound its walk with KeyBindingCount.
const KeyBinding* KeyBindings() { return kKeys; }
size_t KeyBindingCount() { return std::size(kKeys); }

const KeyBinding* FindKeyBinding(uint32_t key, uint32_t modifiers) {
  for (const KeyBinding& binding : kKeys) {
    // Equality rather than a bit test: Ctrl+Shift+Z finds redo and not undo, and Ctrl+M finds
    // nothing although M alone adds a mark. The pointer returned is into the static table and
    // stays valid.
    if (binding.key == key && binding.modifiers == modifiers) return &binding;
  }
  return nullptr;
}

void ShowMenuKeys(UserInterface* ui) {
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    const KeyBinding& binding = kKeys[i];
    if (binding.action != kKeyActCommand) continue;
    bool shownBefore = false;
    // Looks back over the earlier rows for the same command, so that a second key doesn't
    // overwrite the text already set.
    for (size_t j = 0; j < i; ++j) shownBefore |= kKeys[j].commandId == binding.commandId;
    if (!shownBefore) ui->SetMenuKeyText(binding.commandId, binding.keyText);
  }
}

void OnKeyDown(App* app, Platform& platform, uint32_t key, uint32_t modifiers,
               void (*runCommand)(App*, Platform&, uint32_t)) {
  // Other modifier bits are dropped first, since the exact match would otherwise fail on them.
  const KeyBinding* binding = FindKeyBinding(key, modifiers & (kKeyModShift | kKeyModCtrl));
  if (binding == nullptr) return;
  // Commands are settled before the check for a recording, so that Ctrl+O can open the first one.
  if (binding->action == kKeyActCommand) {
    // As the menu: a command arrives only while its item is enabled.
    if ((platform.ui->MenuState(binding->commandId) & kMenuGrayed) != 0) return;
    runCommand(app, platform, binding->commandId);
    return;
  }
  // The view's gestures need a recording on screen; before one, keys do nothing.
  if (!app->envelope.present) return;
  RunGesture(app, platform, binding->action);
}

}  // namespace spl
