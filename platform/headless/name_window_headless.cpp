// The headless output-name window.
#include "platform/headless/name_window_headless.h"

#include <utility>

namespace spl {

// Plays the output-name window without a desktop, driving the real window procedure from a script.
// Create resets the window state and stores the procedure, CreateControl fills the control list,
// and RunModal turns scripted actions into messages. Send hands each message over at once, so the
// procedure may change texts or destroy the window before the action returns. The open flag gates
// all delivery: once it is false, nothing more reaches the procedure.
NameWindowAction NameWindowAction::Type(uint32_t id, std::string textSjis) {
  NameWindowAction action;
  action.kind = kActionType;
  action.id = id;
  action.textSjis = std::move(textSjis);
  return action;
}

NameWindowAction NameWindowAction::PressOk() {
  NameWindowAction action;
  action.kind = kActionPressOk;
  return action;
}

NameWindowAction NameWindowAction::Close() {
  NameWindowAction action;
  action.kind = kActionClose;
  return action;
}

NameWindowAction NameWindowAction::Call(std::function<void()> call) {
  NameWindowAction action;
  action.kind = kActionCall;
  action.call = std::move(call);
  return action;
}

HeadlessControl* HeadlessNameWindow::FindControl(uint32_t id) {
  for (HeadlessControl& c : controls) {
    if (c.control.id == id) return &c;
  }
  return nullptr;
}

const HeadlessControl* HeadlessNameWindow::Control(uint32_t id) const {
  for (const HeadlessControl& c : controls) {
    if (c.control.id == id) return &c;
  }
  return nullptr;
}

std::string HeadlessNameWindow::TextOf(uint32_t id) const {
  const HeadlessControl* c = Control(id);
  return c ? c->text : std::string();
}

void HeadlessNameWindow::Send(const Message& message) {
  if (!open || !procedure_) return;
  // Recorded before the call, so messages caused by the procedure itself are listed after the one
  // that led to them. Dropped messages are not listed.
  messages.push_back(message.id);
  procedure_(context_, message);
}

void HeadlessNameWindow::Create(const std::string& titleSjis, int width, int height,
                                NameWindowProcedure procedure, void* context) {
  // The script is not among the things reset, so it can be filled before the window exists.
  ++opens;
  open = true;
  shown = false;
  destroyed = false;
  title = titleSjis;
  outerWidth = width;
  outerHeight = height;
  controls.clear();
  focusId = 0;
  panelUpdates = 0;
  messages.clear();
  closedAtScriptEnd = false;
  procedure_ = procedure;
  context_ = context;
  panel = Surface{};
  InitSurface(&panel, width - kNameWindowFrameWidth, height - kNameWindowFrameHeight,
              kButtonFace);
  panel.recordTexts = true;
}

void HeadlessNameWindow::CreateControl(const NameControl& control) {
  HeadlessControl c;
  c.control = control;
  // The text is copied into the record's own string and the pointer then set to a literal, so the
  // record does not depend on the caller's buffer.
  c.text = control.textSjis ? control.textSjis : "";
  c.control.textSjis = "";
  controls.push_back(c);
}

void HeadlessNameWindow::SetControlText(uint32_t id, const std::string& sjis) {
  HeadlessControl* c = FindControl(id);
  if (!c) return;
  c->text = sjis;
  // Setting an edit from the program notifies the procedure just as typing does. A procedure that
  // always answers by setting the same edit would recurse without end.
  if (c->control.kind == kControlEdit) {
    Send(Message{kMsgCommand, MakeCommandParam(id, kNotifyEditChange), 0});
  }
}

std::string HeadlessNameWindow::GetControlText(uint32_t id, size_t maxBytes) {
  std::string text = TextOf(id);
  // The limit counts bytes, not characters.
  if (text.size() > maxBytes) text.resize(maxBytes);
  return text;
}

void HeadlessNameWindow::SetTextByUser(uint32_t id, const std::string& sjis) {
  HeadlessControl* c = FindControl(id);
  if (!open || !c || c->control.kind != kControlEdit) return;
  c->text = sjis;
  Send(Message{kMsgCommand, MakeCommandParam(id, kNotifyEditChange), 0});
}

void HeadlessNameWindow::PressButton(uint32_t id) {
  HeadlessControl* c = FindControl(id);
  if (!open || !c || c->control.kind != kControlButton) return;
  Send(Message{kMsgCommand, MakeCommandParam(id, kNotifyButtonClicked), 0});
}

void HeadlessNameWindow::RequestClose() { Send(Message{kMsgClose, 0, 0}); }

void HeadlessNameWindow::RunModal() {
  // The first message after showing the window is its paint.
  Send(Message{kMsgPaint, 0, 0});
  // Checked before each action, so actions left after an early close stay in the script.
  while (open && !script.empty()) {
    // Taken out of the queue before it runs, so a kActionCall may add to or clear the script
    // without disturbing itself.
    NameWindowAction action = std::move(script.front());
    script.pop_front();
    switch (action.kind) {
      case kActionType: SetTextByUser(action.id, action.textSjis); break;
      case kActionPressOk: PressButton(kOkButtonId); break;
      case kActionClose: RequestClose(); break;
      case kActionCall: if (action.call) action.call(); break;
      default: break;
    }
  }
  // A script that leaves the window open ends with the button press, so the procedure still goes
  // through its OK path.
  if (open) {
    closedAtScriptEnd = true;
    PressButton(kOkButtonId);
  }
  // A procedure that does not close on OK still ends the run here.
  open = false;
}

void HeadlessNameWindow::Destroy() {
  if (!open) return;
  // Sent while open is still true, since Send would otherwise drop it. The procedure must not call
  // Destroy again while handling this message.
  Send(Message{kMsgDestroy, 0, 0});
  destroyed = true;
  open = false;
}

}  // namespace spl
