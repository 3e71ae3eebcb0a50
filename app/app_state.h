// All state of one run of the window, gathered in one record that app/ owns and a test can
// make afresh: the Session with its Document, and the shell's own values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "view/session.h"

namespace spl {

struct BackgroundWork;  // app/background_work.cpp: the worker of a long operation
struct StretchListWindow;  // app/stretch_list_window.h: the list of stretches

// The marks kept beside the recording (app/marks_commands.cpp): what the plan was when it was
// last analysed, loaded or saved, so that a change by the user is seen after any message.
struct MarksKeeping {
  bool tracking = false;     // the loaded recording came through the window's Open: its plan is kept
  std::vector<uint32_t> seenPositions;  // CutList::position as last seen
  std::vector<uint8_t> seenFlags;       // CutList::cutFlag as last seen
  bool fromUser = false;     // the plan came from a sidecar that held hand changes
  bool sidecarKept = false;  // a stale or malformed sidecar lies beside the recording: it is left
                             // as it is until the user changes the plan
  bool analyseOnOpen = false;  // the next Open analyses even beside a matching sidecar (a reload)
  int32_t menuShown = -1;    // the state last set for 1025..1027 (kMenu...); -1 before the first
};

// The window's whole state: its Session (and through it the Document) and the shell's own.
struct App : Session {
  std::string programDir;       // directory of the program, no trailing '/'
  std::string startupFilePath;  // file named on the command line, until the first Open
  uint8_t openAtStart = 0;      // OpenAtStartFlag
  bool quitRequested = false;   // the quit path ran
  std::shared_ptr<BackgroundWork> work;  // the long operation running, if any
  MarksKeeping marks;           // the sidecar's side of the plan
  std::shared_ptr<StretchListWindow> stretchList;  // made when the list is first shown
};

// Makes a fresh App with the defaults (end slot 1, view length 1).
void InitApp(App* app);

}  // namespace spl
