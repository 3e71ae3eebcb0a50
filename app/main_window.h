// The main window: its creation work, the window procedure that dispatches every message
// to one handler, the command table and the quit path.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "output/output.h"
#include "platform/platform.h"
#include "platform/results.h"

namespace spl {

// Command ids of the menu bar.
enum CommandId : uint32_t {
  kCmdOpen = 1005,
  // 1006 split output and 1007 joined output: output/output.h
  kCmdQuit = 1008,
  // 1009 Undo and 1010 Redo: detect/cut_list.h
  kCmdNameSettings = 1011,
  // 1012..1019: app/settings_menu.h
  kCmdManual = 1020,
  kCmdVersion = 1021,
  // 1022, 1023 the detector group and 1030, 1031 the output format: app/settings_menu.h
  kCmdImportMarks = 1025,   // ファイル → マークを読み込む: marks from a plan, label track or EDL
  kCmdExportMarks = 1026,   // ファイル → マークを書き出す
  kCmdRedetect = 1027,      // ファイル → 自動検出に戻す: the analysis again, edits let go
  kCmdShowEdits = 1041,     // 設定 → 表示 → 編集を表示: marks and cut stretches in the graph
  kCmdStretchList = 1042,   // 設定 → 表示 → 区間一覧: the list of stretches beside the window
  kCmdRecentFirst = 1051,   // 1051..1055: the files opened last, newest first
  kCmdLanguageJapanese = 1060,  // 設定 → 言語 / Language
  kCmdLanguageEnglish = 1061,
};

// What the creation work gives: a result of the one table.
using CreateResult = Result;
constexpr Result kCreated = kResultOk;
constexpr Result kPictureMissing = kResultPictureMissing;

// The creation work: command line, ProgramDir, picture, defaults, config.cfg, startup path.
// kPictureMissing after showing its message: the program ends without writing config.cfg.
CreateResult CreateMainWindow(App* app, Platform& platform);

// The window procedure: one handler per message (a timer's tick to its gesture), after the
// gestures in flight have seen the message. Returns the message's result.
uint32_t MainWindowProc(App* app, Platform& platform, const Message& message);

// Opens the loaded recording again, analysing it afresh even beside a matching sidecar (after
// a change of the samples per value); the new plan is written beside it.
void ReloadSource(App* app, Platform& platform);

// The information band's note after an output: "出力しました: NAME_cutted.wav (h:mm:ss.cc)",
// for several files the first and last names with their count; "" when nothing was written.
std::string OutputNoteSjis(const OutputReport& report);

// The message box text of an output that did not write everything: the result's message,
// then the file it concerns and, where the system gave one, its reason in parentheses; ""
// for a result that shows nothing.
std::string OutputMessageSjis(const OutputReport& report);

// Shows the files opened last in the File menu.
void ShowRecentFiles(const App& app, UserInterface* ui);

// Splits the command line: the program path up to the first space outside double quotes,
// then the rest of the line as the startup file; quotes are removed, spaces kept.
void SplitCommandLine(const std::string& commandLine, std::string* programPath,
                      std::string* startupFilePath);
// The program's directory without a trailing '/'; "." for a program path without any '/'.
std::string ProgramDirOf(const std::string& programPath);

// The next message for the window: input kept during a long operation first, then the
// queue's. False when the queue ends.
bool NextMessage(App* app, Platform& platform, Message* message);
// The main message loop; returns when the queue ends or the quit path ran.
int RunMessageLoop(App* app, Platform& platform);

}  // namespace spl
