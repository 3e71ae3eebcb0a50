// The Help menu commands.
#include "app/help.h"

#include "platform/program_files.h"
#include "platform/text_encoding.h"

namespace spl {

void ShowManual(App* app, Platform& platform) {
  // Built from the program's directory (or its install prefix), so the working directory
  // does not matter.
  const std::string path = ProgramFilePath(app->programDir, "manual.htm");
  FileIdentity identity;
  const bool present = platform.files->Identify(path, &identity);
  if (present && platform.ui->ShellOpen(path)) return;
  // A manual that is missing, or no program to show it: say so, with where it should be.
  platform.ui->MessageBox(Utf8ToSjis((present ? "マニュアルを開くプログラムが見つかりません。\n"
                                              : "マニュアルが見つかりません。\n") + path),
                          "Error");
}

void ShowVersion(App* app, Platform& platform) {
  if (app->busyState != kIdle) return;
  platform.ui->MessageBox("Spotlift 1.05 basic", "Version");
}

}  // namespace spl
