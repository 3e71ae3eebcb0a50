// The main window: the creation work (command line, ProgramDir, menu bar, picture, settings,
// startup file), the window procedure that hands every message to exactly one handler, the
// quit path that saves config.cfg, and the message loop.
#include "app/main_window.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "app/help.h"
#include "app/keys.h"
#include "app/language_menu.h"
#include "app/marks_commands.h"
#include "app/menu_table.h"
#include "app/open_command.h"
#include "doc/settings.h"
#include "app/settings_menu.h"
#include "app/stretch_list_window.h"
#include "doc/settings_store.h"
#include "detect/cut_list.h"
#include "app/name_window.h"
#include "output/output.h"
#include "platform/bmp.h"
#include "platform/language.h"
#include "platform/program_files.h"
#include "platform/stretch_list_host.h"
#include "platform/text_encoding.h"
#include "view/key_gestures.h"
#include "view/mouse_edit.h"
#include "view/navigation.h"
#include "view/playback.h"
#include "view/view.h"

namespace spl {

namespace {

// The picture must hold the 1 by 150 column saved under the overview cursor.
constexpr int kPictureMinWidth = 1;
constexpr int kPictureMinHeight = 150;

const char kTitle[] = "Spotlift";

// The last part of a path: the file's name.
std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An accepted Open: the window's title names the file, which heads the recent files.
void OnSourceOpened(App* app, Platform& platform, const std::string& path) {
  platform.ui->SetTitle(Utf8ToSjis(FileNameOf(path) + " - " + kTitle));
  RememberRecentFile(&app->settings, path);
  ShowRecentFiles(*app, platform.ui);
}

// WM_CLOSE, WM_DESTROY and Quit: save the settings and end the run. Runs once.
void QuitPath(App* app, Platform& platform) {
  if (app->quitRequested) return;
  FinishWorkNow(app, platform);  // an Open ends at once, an output first writes its files
  CancelPreview(app, platform);  // the sound ends with the program
  // A settings file that cannot be written is not reported; the run ends as usual.
  WriteConfigFile(*platform.files, ConfigPath(app->programDir, true), app->settings);
  WriteSettingsStore(*platform.files, SettingsStorePath(app->programDir, true), app->settings);
  ReleaseSourceFile(&app->source, *platform.files);
  app->quitRequested = true;
  platform.queue->PostQuit();
}

// The Open command: the path is chosen here, the file loaded and analysed by a worker.
void StartOpen(App* app, Platform& platform) {
  CancelPreview(app, platform);  // an Open ends any playback first
  const bool reanalyse = app->marks.analyseOnOpen;  // a reload analyses beside any sidecar
  app->marks.analyseOnOpen = false;
  std::string path;
  if (!ChooseSourcePath(app, platform, &path)) return;
  auto accepted = std::make_shared<bool>(false);
  auto sidecar = std::make_shared<int32_t>(0);
  auto edited = std::make_shared<bool>(false);
  StartWork(
      app, platform, true,
      [app, path, accepted, sidecar, edited, reanalyse](Platform& worker) {
        bool drewProgress = false;
        HeaderStatus status = OpenSourcePath(app, worker, path, &drewProgress);
        *accepted = status == kHeaderAccepted;
        if (*accepted) *sidecar = TakeSidecarPlan(app, worker, reanalyse, edited.get());
        return status == kHeaderAccepted || drewProgress;
      },
      [app, path, accepted, sidecar, edited, reanalyse](Platform& window) {
        if (!*accepted) return;
        OnSourceOpened(app, window, path);
        FinishOpenMarks(app, window, *sidecar, *edited, reanalyse);
      });
}

// An Open of a file chosen without the dialog (a recent file, a file dropped on the window):
// the Open road as the command takes it, with the path given.
void StartOpenOf(App* app, Platform& platform, const std::string& path) {
  app->startupFilePath = path;
  StartOpen(app, platform);
}

}  // namespace

void ReloadSource(App* app, Platform& platform) {
  if (app->source.path.empty()) return;
  app->marks.analyseOnOpen = true;
  StartOpenOf(app, platform, app->source.path);
}

namespace {

// The two output commands, written by a worker; the view is repainted after them.
void StartOutput(App* app, Platform& platform, bool split) {
  auto report = std::make_shared<OutputReport>();
  StartWork(
      app, platform, false,
      [app, split, report](Platform& worker) {
        if (split) {
          *report = WriteSplitOutput(app->source, app->envelope.present, app->cuts,
                                     app->settings, *worker.files, worker.ui);
        } else {
          *report = WriteJoinedOutput(app->source, app->envelope.present, app->cuts,
                                      app->settings, *worker.files, worker.ui);
        }
        return true;
      },
      [app, report](Platform& window) {
        std::string text = OutputMessageSjis(*report);
        if (!text.empty() && window.ui) {
          window.ui->MessageBox(text, ResultCaptionSjis(report->status));
        }
        app->bandNoteSjis = OutputNoteSjis(*report);
        if (!report->written.empty()) SaveMarksAfterOutput(app, window);
      });
}

void OnCommand(App* app, Platform& platform, uint32_t commandId) {
  switch (commandId) {
    case kCmdOpen:
      StartOpen(app, platform);
      return;
    case kCmdSplitOutput:
      StartOutput(app, platform, true);
      return;
    case kCmdJoinedOutput:
      StartOutput(app, platform, false);
      return;
    case kCmdQuit:
      QuitPath(app, platform);
      return;
    case kCmdUndo:
      if (Undo(&app->cuts, &app->history, platform.ui)) RepaintView(app, platform);
      return;
    case kCmdRedo:
      if (Redo(&app->cuts, &app->history, platform.ui)) RepaintView(app, platform);
      return;
    case kCmdNameSettings:
      RunNameWindow(app, platform);
      return;
    case kCmdManual:
      ShowManual(app, platform);
      return;
    case kCmdVersion:
      ShowVersion(app, platform);
      return;
    case kCmdStretchList:
      ToggleStretchList(app, platform);
      return;
    case kCmdShowEdits:
      app->settings.showEdits = app->draw.showEdits == 0 ? 1 : 0;
      SetShowEdits(app, platform, app->settings.showEdits != 0);
      platform.ui->SetMenuState(kCmdShowEdits, app->draw.showEdits ? kMenuChecked : kMenuEnabled);
      return;
    default:
      if (commandId >= kCmdRecentFirst && commandId < kCmdRecentFirst + kRecentFileCount) {
        size_t index = commandId - kCmdRecentFirst;
        if (index < app->settings.recentFiles.size()) {
          StartOpenOf(app, platform, app->settings.recentFiles[index]);
        }
        return;
      }
      if (IsSettingsCommand(commandId)) RunSettingsCommand(app, platform, commandId);
      if (IsMarksCommand(commandId)) RunMarksCommand(app, platform, commandId);
      if (IsLanguageCommand(commandId)) RunLanguageCommand(app, platform, commandId);
      return;  // an id outside the table does nothing
  }
}

}  // namespace

void ShowRecentFiles(const App& app, UserInterface* ui) {
  std::string labels[kRecentFileCount];
  for (size_t i = 0; i < kRecentFileCount && i < app.settings.recentFiles.size(); ++i) {
    labels[i] = app.settings.recentFiles[i];
  }
  ui->SetRecentFiles(kCmdRecentFirst, labels, kRecentFileCount);
}

std::string OutputMessageSjis(const OutputReport& report) {
  if (!ResultHasMessage(report.status)) return "";
  std::string text = ResultMessageSjis(report.status);
  if (!report.file.empty()) text += "\n" + Utf8ToSjis(report.file);
  if (report.systemError != 0) text += "\n(" + Utf8ToSjis(std::strerror(report.systemError)) + ")";
  return text;
}

std::string OutputNoteSjis(const OutputReport& report) {
  const std::vector<std::string>& written = report.written;
  if (written.empty()) return "";
  static constexpr LocalText kWritten = {"出力しました: ", "Written: "};
  static constexpr LocalText kThrough = {" ～ ", " to "};
  static constexpr LocalText kFiles = {" ファイル, ", " files, "};
  std::string note = Localized(kWritten) + FileNameOf(written.front());
  if (written.size() == 1) {
    note += " (" + FormatClock(static_cast<int64_t>(report.keptSteps)) + ")";
  } else {
    note += Localized(kThrough) + FileNameOf(written.back()) + " (" +
            std::to_string(written.size()) + Localized(kFiles) +
            FormatClock(static_cast<int64_t>(report.keptSteps)) + ")";
  }
  return Utf8ToSjis(note);
}

void SplitCommandLine(const std::string& commandLine, std::string* programPath,
                      std::string* startupFilePath) {
  programPath->clear();
  startupFilePath->clear();
  bool quoted = false;
  size_t i = 0;
  for (; i < commandLine.size(); ++i) {
    char c = commandLine[i];
    if (c == '\0') return;  // a NUL ends the line: no file part
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      break;
    } else {
      programPath->push_back(c);
    }
  }
  if (i >= commandLine.size()) return;
  // Everything after the separating space, quotes removed and spaces kept, is the file: a
  // path given without quotes may hold spaces, and so may a line with several quoted parts.
  for (++i; i < commandLine.size(); ++i) {
    char c = commandLine[i];
    if (c == '\0') break;
    if (c != '"') startupFilePath->push_back(c);
  }
}

std::string ProgramDirOf(const std::string& programPath) {
  size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return ".";  // started by bare name: the working directory
  return programPath.substr(0, slash);
}

CreateResult CreateMainWindow(App* app, Platform& platform) {
  UserInterface* ui = platform.ui;
  // The desktop's language until the settings are read (a missing picture is told in it).
  SetCurrentLanguage(DesktopLanguage());
  ui->LanguageChanged();
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  ShowMenuKeys(ui);
  ui->SetTitle(kTitle);

  std::string programPath;
  SplitCommandLine(platform.commandLine, &programPath, &app->startupFilePath);
  app->programDir = ProgramDirOf(programPath);

  // The required picture; without it the program ends here and writes nothing.
  Surface picture;
  if (!LoadBmpFile(*platform.files, ProgramFilePath(app->programDir, "img/01.bmp"), &picture) ||
      picture.width < kPictureMinWidth || picture.height < kPictureMinHeight) {
    ui->MessageBox(ResultMessageSjis(kResultPictureMissing),
                   ResultCaptionSjis(kResultPictureMissing));
    return kPictureMissing;
  }
  app->draw.columnSave = std::move(picture);

  // Defaults, then config.cfg over them (a missing or short file keeps the defaults and the
  // menu's initial checks).
  app->view.length = 1;
  app->cuts.position.back() = 1;
  app->settings = DefaultSettings();
  bool configRead = ReadConfigFile(*platform.files, ConfigPath(app->programDir, false), &app->settings);
  bool storeRead = ReadSettingsStore(*platform.files, SettingsStorePath(app->programDir, false), &app->settings);
  if (configRead || storeRead) ApplySettingsToMenu(app->settings, ui);
  ApplyStartupLanguage(app, ui);
  app->draw.showEdits = app->settings.showEdits != 0 ? 1 : 0;
  ui->SetMenuState(kCmdShowEdits, app->draw.showEdits ? kMenuChecked : kMenuEnabled);
  ShowRecentFiles(*app, ui);

  // A file named on the command line is opened at the first repaint, with or without a
  // config.cfg (so also on the very first run).
  app->openAtStart = app->startupFilePath.empty() ? 0 : 1;
  return kCreated;
}

namespace {

// The timers of the gestures that last.
void OnTimer(App* app, Platform& platform, uint32_t timerId) {
  switch (timerId) {
    case kTimerPlayback:
      AdvancePreview(app, platform);
      return;
    case kTimerScroll:
      OnScrollTimer(app, platform);
      return;
    case kTimerDrag:
      OnDragTimer(app, platform);
      return;
    default:
      return;
  }
}

// A message by which the user does something (not a move, a paint or a timer).
bool IsUserAction(uint32_t id) {
  switch (id) {
    case kMsgCommand:
    case kMsgKeyDown:
    case kMsgLButtonDown:
    case kMsgLButtonDblClk:
    case kMsgRButtonDown:
    case kMsgMButtonDown:
    case kMsgMouseWheel:
    case kMsgDropFiles:
    case kMsgStretchRowChosen:
    case kMsgStretchRowFlipped:
      return true;
    default:
      return false;
  }
}

uint32_t HandleMessage(App* app, Platform& platform, const Message& message) {
  const uint32_t keys = message.wParam;
  const int x = static_cast<int>(message.lParam & 0xFFFF);  // client coordinates, unsigned
  const int y = static_cast<int>(message.lParam >> 16);
  switch (message.id) {
    case kMsgCreate:
      return CreateMainWindow(app, platform) == kCreated ? 0 : 0xFFFFFFFFu;
    case kMsgDestroy:
    case kMsgClose:
      QuitPath(app, platform);
      return 0;
    case kMsgPaint:
      RepaintView(app, platform);
      RestoreStretchList(app, platform);
      // The file named on the command line is opened at the first paint.
      if (app->openAtStart != 0) {
        app->openAtStart = 0;
        StartOpen(app, platform);
      }
      return 0;
    case kMsgCommand:
      OnCommand(app, platform, message.wParam & 0xFFFF);
      return 0;
    case kMsgTimer:
      OnTimer(app, platform, message.wParam);
      return 0;
    case kMsgMouseMove:
      // The click state, then (inside the handler, and not during playback) the drags.
      OnMouseMove(app, platform, keys, x, y);
      return 0;
    case kMsgLButtonDown:
      OnLeftButtonDown(app, platform, keys, x, y);
      return 0;
    case kMsgLButtonUp:
      OnLeftButtonUp(app, platform, keys, x, y);
      return 0;
    case kMsgLButtonDblClk:
      OnLeftDoubleClick(app, platform, keys, x, y);
      return 0;
    case kMsgRButtonDown:
      OnRightButtonDown(app, platform, keys, x, y);
      return 0;
    case kMsgRButtonUp:
      OnRightButtonUp(app, platform, keys, x, y);
      return 0;
    case kMsgMButtonDown:
      OnMiddleButtonDown(app, platform, keys, x, y);
      return 0;
    case kMsgMouseWheel:
      OnMouseWheel(app, platform, message.wParam, x, y);
      return 0;
    case kMsgDropFiles: {
      std::string path;
      if (platform.ui->TakeDroppedPath(&path)) StartOpenOf(app, platform, path);
      return 0;
    }
    case kMsgKeyDown:
      OnKeyDown(app, platform, message.wParam, message.lParam, OnCommand);
      return 0;
    default:
      OnStretchListMessage(app, platform, message);
      return 0;  // what the default window procedure gives for the messages we receive
  }
}

// The message's one handler, after what long work and the gestures in flight take first.
uint32_t DispatchMessage(App* app, Platform& platform, const Message& message) {
  if (WorkTakesMessage(app, platform, message)) return 0;
  if (!app->bandNoteSjis.empty() && IsUserAction(message.id)) {
    // The note on the last output stands until the next action.
    app->bandNoteSjis.clear();
    DrawScrollBar(app, platform);
  }
  bool resumeDoubleClick = false;
  if (GesturesBeforeMessage(app, platform, message, &resumeDoubleClick)) return 0;
  uint32_t result = HandleMessage(app, platform, message);
  if (resumeDoubleClick && !app->quitRequested) ContinueDoubleClick(app, platform);
  return result;
}

}  // namespace

uint32_t MainWindowProc(App* app, Platform& platform, const Message& message) {
  uint32_t result = DispatchMessage(app, platform, message);
  AfterWindowMessage(app, platform);  // a changed plan is kept beside the recording
  // Every change of the plan (an edit, Undo, Redo, an Open, a new analysis) is made by one
  // message: the list follows it here.
  RefreshStretchList(app, platform);
  return result;
}

bool NextMessage(App* app, Platform& platform, Message* message) {
  return TakeKeptMessage(app, message) || platform.queue->Get(message);
}

int RunMessageLoop(App* app, Platform& platform) {
  Message message;
  while (!app->quitRequested && NextMessage(app, platform, &message)) {
    MainWindowProc(app, platform, message);
  }
  return 0;
}

}  // namespace spl
