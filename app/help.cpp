// The Help menu commands.
#include "app/help.h"

namespace spl {

void ShowManual(App* app, Platform& platform) {
  // Built from the program's directory, so the working directory does not matter.
  platform.ui->ShellOpen(app->programDir + "/manual.htm");
}

void ShowVersion(App* app, Platform& platform) {
  if (app->busyState != kIdle) return;
  platform.ui->MessageBox("Spotlift 1.05 basic", "Version");
}

}  // namespace spl
