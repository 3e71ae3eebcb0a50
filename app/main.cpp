// The desktop program: the Qt application, the platform record of the real backends, the
// main window and the message loop.
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <cstdlib>
#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/platform.h"
#include "platform/posix_files.h"
#include "platform/program_files.h"
#include "platform/qt/name_window_qt.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/stretch_list_qt.h"
#include "platform/sdl/sdl_media.h"

namespace {

// Japanese faces tried after the desktop's own font for the menus, titles and boxes.
const char* const kJapaneseFaces[] = {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic",
                                      "IPAPGothic", "VL Gothic", "TakaoGothic"};

}  // namespace

int main(int argc, char** argv) {
  // SDL would otherwise catch SIGINT and SIGTERM for an event loop we do not run, and the
  // program could no longer be ended by them.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  QApplication qtApp(argc, argv);
  // Menus and boxes use the desktop's font; Japanese glyphs come from a CJK face, and the
  // Japanese one is preferred over the Chinese forms a plain fallback may pick.
  QFont font = QApplication::font();
  QStringList families{font.family()};
  for (const char* face : kJapaneseFaces) families << QString::fromLatin1(face);
  font.setFamilies(families);
  QApplication::setFont(font);
  // Qt's own dialogs (open file, message box buttons) take the window's language: the window
  // installs Qt's Japanese texts for Japanese once it knows the language (QtUi::LanguageChanged).

  spl::PosixFileOps files;
  spl::RealSystemServices system;
  spl::QtQueue queue;
  spl::QtUi ui(&queue);
  spl::SdlMediaDevice media(&files);

  spl::Platform platform;
  platform.files = &files;
  platform.system = &system;
  platform.queue = &queue;
  platform.ui = &ui;
  platform.media = &media;
  std::unique_ptr<spl::NameWindowHost> nameWindow = spl::MakeQtNameWindow(ui.MainWindow());
  platform.nameWindow = nameWindow.get();
  // Keys pressed in the list (Space, the letters, ...) do what they do in the main window.
  std::unique_ptr<spl::StretchListHost> stretchList = spl::MakeQtStretchList(
      ui.MainWindow(), &queue,
      [&ui](int key, bool shift, bool control) { return ui.OnKey(key, shift, control); });
  platform.stretchList = stretchList.get();
  // Taken after Qt removed its own options (-platform, -style ...) from the arguments.
  platform.commandLine = spl::QtCommandLine(argc, argv);

  // The theme's icon of an installed program, else the one among the program's files.
  QString iconFile = QString::fromStdString(spl::ProgramFilePath(
      QCoreApplication::applicationDirPath().toStdString(), "spotlift.png"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("spotlift"), QIcon(iconFile)));

  auto app = std::make_unique<spl::App>();
  spl::InitApp(app.get());
  if (spl::CreateMainWindow(app.get(), platform) == spl::kPictureMissing) return 0;

  ui.Show();
  // The first full repaint draws the view and opens the file named on the command line.
  queue.Post(spl::Message{spl::kMsgPaint, 0, 0});
  spl::RunMessageLoop(app.get(), platform);
  return 0;
}
