// All state of one run of the window, gathered in one record that app/ owns and a test can
// make afresh: the Session with its Document, and the shell's own values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "view/session.h"

namespace spl {

struct BackgroundWork;  // app/background_work.cpp: the worker of a long operation
struct StretchListWindow;  // app/stretch_list_window.h: the list of stretches

// The window's whole state: its Session (and through it the Document) and the shell's own.
struct App : Session {
  std::string programDir;       // directory of the program, no trailing '/'
  std::string startupFilePath;  // file named on the command line, until the first Open
  uint8_t openAtStart = 0;      // OpenAtStartFlag
  bool quitRequested = false;   // the quit path ran
  std::shared_ptr<BackgroundWork> work;  // the long operation running, if any
  std::shared_ptr<StretchListWindow> stretchList;  // made when the list is first shown
};

// Makes a fresh App with the defaults (end slot 1, view length 1).
void InitApp(App* app);

}  // namespace spl
