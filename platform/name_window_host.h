// The host of the output-name window: creates the small modal window and its controls,
// shows the panel drawn by the raster, and reports edits, the OK button and close requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/raster.h"

namespace spl {

// Messages and notification codes of the output-name window, with their desktop values.
enum : uint32_t {
  kMsgInitDialog = 0x0110,  // sent by the system to its own window right after creation
};
enum : uint32_t {
  kNotifyButtonClicked = 0x0000,  // BN_CLICKED, in the high 16 bits of wParam
  kNotifyEditChange = 0x0300,     // EN_CHANGE
};

// WM_COMMAND's first parameter: control id in the low 16 bits, notification code above.
inline uint32_t MakeCommandParam(uint32_t controlId, uint32_t code) {
  return (code << 16) | (controlId & 0xFFFF);
}

// The client area inside the window's outer size, as the desktop lays out a window with a
// caption only: a 3-pixel fixed frame on every side and a 19-pixel caption.
constexpr int kNameWindowFrameWidth = 6;    // pixels taken from the outer width
constexpr int kNameWindowFrameHeight = 25;  // pixels taken from the outer height

enum ControlKind : int { kControlEdit = 0, kControlButton = 1 };

// One child control of the window.
struct NameControl {
  uint32_t id = 0;            // control id, reported in WM_COMMAND
  int kind = kControlEdit;    // ControlKind
  int x = 0;                  // left edge, client pixels
  int y = 0;                  // top edge, client pixels
  int width = 0;              // pixels
  int height = 0;             // pixels
  bool numbersOnly = false;   // typing is kept to the digits 0..9
  bool rightAligned = false;  // text aligned to the right edge
  const char* textSjis = "";  // initial text (the button's caption)
};

// The system's window procedure: every message of the window goes through it.
using NameWindowProcedure = void (*)(void* context, const Message& message);

class NameWindowHost {
 public:
  virtual ~NameWindowHost() = default;
  // Creates the window, hidden, with a caption and no close box, owned by the main window;
  // outer size in pixels. Every message of the window then goes to procedure. The panel
  // surface covers the client area and starts filled with ButtonFaceColor().
  virtual void Create(const std::string& titleSjis, int outerWidth, int outerHeight,
                      NameWindowProcedure procedure, void* context) = 0;
  // Adds a control; Tab moves between the controls in the order they were created.
  virtual void CreateControl(const NameControl& control) = 0;
  // Replaces a control's text. For an edit this raises EN_CHANGE at once, before it
  // returns, whether or not the text differs, as a user's edit does.
  virtual void SetControlText(uint32_t id, const std::string& sjis) = 0;
  // At most maxBytes bytes of the control's text in CP932; a character CP932 cannot hold
  // reads as "?".
  virtual std::string GetControlText(uint32_t id, size_t maxBytes) = 0;
  virtual void SetFocus(uint32_t id) = 0;
  // The system colour of dialog backgrounds (the button face), 0x00RRGGBB.
  virtual uint32_t ButtonFaceColor() = 0;
  // The client area as drawn by the system; shown under the controls.
  virtual Surface& PanelSurface() = 0;
  // Shows what was drawn on the panel surface.
  virtual void UpdatePanel() = 0;
  virtual void Show() = 0;
  // Runs the window's own loop: user edits become WM_COMMAND with EN_CHANGE, the button
  // BN_CLICKED, a close request WM_CLOSE, and a repaint WM_PAINT, each handed to the
  // procedure. Returns once Destroy has been called.
  virtual void RunModal() = 0;
  // Destroys the window (WM_DESTROY goes to the procedure) and ends the loop.
  virtual void Destroy() = 0;
};

}  // namespace spl
