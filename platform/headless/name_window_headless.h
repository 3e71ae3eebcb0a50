// The headless output-name window: records what the system created, lets a test type into
// the edits and press the button, and runs a scripted list of user actions as its loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/name_window_host.h"

namespace spl {

struct HeadlessControl {
  NameControl control;  // as created; control.textSjis is not kept, see text
  std::string text;     // what the control shows now, Shift-JIS
};

enum NameWindowActionKind : int {
  kActionType = 0,     // the user replaces the text of edit id with text (EN_CHANGE)
  kActionPressOk = 1,  // the user clicks the button 1004
  kActionClose = 2,    // the desktop asks the window to close (WM_CLOSE)
  kActionCall = 3,     // the test looks at the state in the middle of the run
};

struct NameWindowAction {
  int kind = kActionType;  // NameWindowActionKind
  uint32_t id = 0;         // edit of kActionType
  std::string textSjis;    // text of kActionType
  std::function<void()> call;  // kActionCall

  static NameWindowAction Type(uint32_t id, std::string textSjis);
  static NameWindowAction PressOk();
  static NameWindowAction Close();
  static NameWindowAction Call(std::function<void()> call);
};

class HeadlessNameWindow : public NameWindowHost {
 public:
  static constexpr uint32_t kButtonFace = Rgb(240, 240, 240);  // the desktop's usual face
  static constexpr uint32_t kOkButtonId = 1004;                // pressed when a script ends

  // What the system made. Create resets everything of the previous window.
  int opens = 0;                    // Create calls in the life of this host
  bool open = false;                // created and not yet destroyed
  bool shown = false;
  bool destroyed = false;           // Destroy was called for the current window
  std::string title;                // Shift-JIS
  int outerWidth = 0;               // pixels
  int outerHeight = 0;
  std::vector<HeadlessControl> controls;  // in creation order
  uint32_t focusId = 0;             // control with the keyboard focus, 0 none
  int panelUpdates = 0;             // UpdatePanel calls
  std::vector<uint32_t> messages;   // ids of every message handed to the procedure
  bool closedAtScriptEnd = false;   // the script ran out and the button was pressed for it
  Surface panel;

  // Actions RunModal performs, in order, until the window is destroyed.
  std::deque<NameWindowAction> script;

  // The user's side: each hands its message to the procedure at once.
  void SetTextByUser(uint32_t id, const std::string& sjis);
  void PressButton(uint32_t id);
  void RequestClose();
  // Any message, as the desktop might send it.
  void Deliver(const Message& message) { Send(message); }

  // The control of that id, or nullptr.
  const HeadlessControl* Control(uint32_t id) const;
  // The text the control shows ("" for an unknown id).
  std::string TextOf(uint32_t id) const;

  void Create(const std::string& titleSjis, int outerWidth, int outerHeight,
              NameWindowProcedure procedure, void* context) override;
  void CreateControl(const NameControl& control) override;
  void SetControlText(uint32_t id, const std::string& sjis) override;
  std::string GetControlText(uint32_t id, size_t maxBytes) override;
  void SetFocus(uint32_t id) override { focusId = id; }
  uint32_t ButtonFaceColor() override { return kButtonFace; }
  Surface& PanelSurface() override { return panel; }
  void UpdatePanel() override { ++panelUpdates; }
  void Show() override { shown = true; }
  void RunModal() override;
  void Destroy() override;

 private:
  HeadlessControl* FindControl(uint32_t id);
  void Send(const Message& message);

  NameWindowProcedure procedure_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace spl
