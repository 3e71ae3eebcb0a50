// The one QApplication of the GUI test program, made by whichever suite needs it first.
#pragma once

#include <QApplication>
#include <cstdlib>

namespace spl::test {

inline void EnsureQtApplication() {
  if (QApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace spl::test
