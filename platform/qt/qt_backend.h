// The desktop backend on Qt 6 Widgets: the message queue over Qt's event loop and the main
// window (menu bar, 1000x580 client showing the window surface, dialogs, message boxes).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

class QAction;
class QObject;
class QMainWindow;
class QMessageBox;
class QString;
class QTimer;
class QTranslator;
class QWidget;

namespace spl {

// Shift-JIS (CP932) bytes for Qt; a byte sequence CP932 cannot decode becomes "?".
QString SjisToQString(const std::string& sjis);
// Text of a Qt control to CP932; a character CP932 cannot hold becomes "?".
std::string QStringToSjis(const QString& text);

// The command line as one string: the real executable (/proc/self/exe), quoted when it
// holds a space, then each argument after a space, as given.
std::string QtCommandLine(int argc, char** argv);

class QtUi;

// Loads Qt's own Japanese texts (qtbase_ja of the qt6-translations-l10n package) into
// translator and installs it, whatever the locale; false when they are not installed.
bool LoadJapaneseQtTranslations(QTranslator* translator);

// Logical pixels of the client per pixel of the window surface at a device pixel ratio: on a
// screen of 1.5 or more the surface is shown at twice its size in device pixels, each pixel a
// 2 by 2 block (never blurred); below that pixel for pixel.
double ClientScaleFor(double devicePixelRatio);
// The surface pixel under a pointer coordinate of the client at that scale.
int SurfaceCoordinate(double clientCoordinate, double scale);

// Widens a message box so that its title fits in its title bar with the bar's buttons (a
// window manager cuts a title wider than its box).
void SizeBoxToItsTitle(QMessageBox* box);

// Our own message queue, fed by the Qt event handlers of the main window.
class QtQueue : public MessageQueue {
 public:
  QtQueue();
  ~QtQueue() override;
  QtQueue(const QtQueue&) = delete;
  QtQueue& operator=(const QtQueue&) = delete;

  // Waits in Qt's event loop until a message is queued; false once PostQuit ran. What the
  // handlers drew on the window surface is shown first, as drawing on a window shows at once;
  // while a timer runs a gesture, at most once per kShowIntervalMs.
  bool Get(Message* message) override;
  // Lets Qt deliver what is pending once, then takes a message if there is one, without
  // waiting (for the backend's tests; the program only takes messages through Get).
  bool Peek(Message* message);
  void Post(const Message& message) override;
  void PostQuit() override { quitPosted_ = true; }
  // Single-shot QTimers on Qt's event loop, one per id.
  void SetTimer(uint32_t timerId, uint32_t delayMs) override;
  void KillTimer(uint32_t timerId) override;
  void ExpectWorker() override {}
  // Hands the message to Qt's event loop, which queues it on the main thread.
  void PostFromWorker(const Message& message, bool last) override;

  // A double click arrives right after Qt delivered the press it belongs to: the press
  // queued last is replaced by the double click, so it stands in place of the second press.
  void PostDoubleClick(const Message& message, uint32_t pressId);

  // The window whose surface Get shows; set by QtUi.
  void AttachWindow(QtUi* ui) { ui_ = ui; }

 private:
  std::deque<Message> messages_;
  bool quitPosted_ = false;
  QtUi* ui_ = nullptr;
  uint64_t lastShowMs_ = 0;  // monotonic ms of the last showing from Get
  std::map<uint32_t, QTimer*> timers_;  // by timer id, owned here
  QObject* context_ = nullptr;  // receives worker posts; gone with the queue, and they with it

  void DropQueuedTicks(uint32_t timerId);
  bool AnyTimerActive() const;
};

class QtClientWidget;
class QtMainFrame;

// The main window. Builds the window at construction; Show puts it on the screen.
class QtUi : public UserInterface {
 public:
  explicit QtUi(QtQueue* queue);
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  // Shows the window, 8 pixels from the left edge and centred vertically on its screen.
  void Show();
  QMainWindow* MainWindow();  // the owner of dialogs and message boxes
  QWidget* ClientWidget();    // the 1000x580 area that shows WindowSurface

  void SetMenuBar(const MenuEntry* entries, size_t count) override;
  Surface& WindowSurface() override { return surface_; }
  void UpdateWindow() override;
  void SetTitle(const std::string& titleSjis) override;
  void SetMenuState(uint32_t commandId, uint32_t state) override;
  uint32_t MenuState(uint32_t commandId) override;
  void SetMenuKeyText(uint32_t commandId, const std::string& keyText) override;
  void SetRecentFiles(uint32_t firstCommandId, const std::string* labels, size_t count) override;
  bool TakeDroppedPath(std::string* path) override;
  void MessageBox(const std::string& textSjis, const std::string& captionSjis) override;
  bool AskYesNo(const std::string& textSjis, const std::string& captionSjis) override;
  void Beep() override;
  bool OpenFileDialog(const std::string& initialPath, std::string* path) override;
  bool OpenMarksDialog(const std::string& initialPath, std::string* path) override;
  bool SaveMarksDialog(const std::string& initialPath, std::string* path,
                       int32_t* filter) override;
  bool ShellOpen(const std::string& path) override;
  bool LeftButtonState() override;
  void EnableMainWindow(bool enabled) override;
  // Qt's own texts follow the language: its Japanese translations are installed for
  // Japanese, and English takes Qt's built-in texts.
  void LanguageChanged() override;

  // Shows the rows of the window surface that changed since they were last shown: repaints
  // them at once (now) or lets the event loop repaint them. False when nothing changed.
  bool ShowSurfaceChanges(bool now);

  // Called by the client widget for each mouse event it got: posts the message while the
  // pointer is over the client area (there is no capture: outside, nothing is posted).
  void OnMouse(uint32_t messageId, uint32_t keyState, int x, int y);
  // Called by the client widget for a key press: posts kMsgKeyDown for the keys the system
  // knows (the others go to Qt).
  bool OnKey(int qtKey, bool shift, bool control);
  // A wheel turn of notches over the client area at x, y.
  void OnWheel(int notches, uint32_t keyState, int x, int y);
  // Files dropped on the window: the first local file is kept for TakeDroppedPath.
  void OnDrop(const std::string& path);
  // Called for every left press and release, inside the area or not.
  void OnLeftButton(bool down);
  // The window's close request.
  void OnCloseRequest();

 private:
  QtQueue* queue_;
  Surface surface_;
  std::vector<uint32_t> shown_;           // the surface's pixels as last shown
  QtMainFrame* window_ = nullptr;
  QtClientWidget* client_ = nullptr;
  std::map<uint32_t, QAction*> actions_;  // menu items by command id
  std::map<uint32_t, uint32_t> states_;   // the state last set, by command id
  std::deque<std::string> dropped_;       // dropped paths not yet taken
  bool leftDown_ = false;                 // left button down, from press and release events
  bool leftPressedSinceQuery_ = false;    // a left press since LeftButtonState last ran
  std::unique_ptr<QTranslator> japaneseQt_;  // Qt's Japanese texts while installed

  void ApplyState(QAction* action, uint32_t state);
};

}  // namespace spl
