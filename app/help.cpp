// The Help menu commands.
#include "app/help.h"

#include "platform/language.h"
#include "platform/program_files.h"
#include "platform/text_encoding.h"

namespace spl {

namespace {

// The manual of each language, beside the program or in its installed files.
const char* const kManualNames[kLanguageCount] = {"manual.htm", "manual-en.htm"};

constexpr LocalText kNoManual = {"マニュアルが見つかりません。\n", "The manual cannot be found.\n"};
constexpr LocalText kNoBrowser = {"マニュアルを開くプログラムが見つかりません。\n",
                                  "No program was found to open the manual.\n"};

}  // namespace

void ShowManual(App* app, Platform& platform) {
  // Built from the program's directory (or its install prefix), so the working directory
  // does not matter. The manual of the current language, else the other one.
  const int32_t language = CurrentLanguage();
  const std::string own = ProgramFilePath(app->programDir, kManualNames[language]);
  const int32_t otherLanguage =
      language == kLanguageJapanese ? kLanguageEnglish : kLanguageJapanese;
  const std::string other = ProgramFilePath(app->programDir, kManualNames[otherLanguage]);
  FileIdentity identity;
  std::string path = own;
  bool present = platform.files->Identify(own, &identity);
  if (!present && platform.files->Identify(other, &identity)) {
    path = other;
    present = true;
  }
  if (present && platform.ui->ShellOpen(path)) return;
  // A manual that is missing, or no program to show it: say so, with where it should be.
  platform.ui->MessageBox(Utf8ToSjis(Localized(present ? kNoBrowser : kNoManual) + path),
                          "Error");
}

void ShowVersion(App* app, Platform& platform) {
  if (app->busyState != kIdle) return;
  platform.ui->MessageBox("Spotlift 1.05 basic", "Version");
}

}  // namespace spl
