// The Help menu commands.
#include "app/help.h"

#include "platform/program_files.h"

namespace spl {

void ShowManual(App* app, Platform& platform) {
  // Built from the program's directory (or its install prefix), so the working directory
  // does not matter.
  platform.ui->ShellOpen(ProgramFilePath(app->programDir, "manual.htm"));
}

void ShowVersion(App* app, Platform& platform) {
  if (app->busyState != kIdle) return;
  platform.ui->MessageBox("Spotlift 1.05 basic", "Version");
}

}  // namespace spl
