// The output-name window on Qt 6 Widgets: a dialog with a caption only, its line edits and
// button at the given pixel places over a panel that shows the system's drawing.
#pragma once

#include <memory>

#include "platform/name_window_host.h"

class QWidget;

namespace spl {

// The dialog is named "SetFileName" (its controls by their ids, "1000" ...), so a test can
// find it among the top-level widgets while it is open. mainWindow owns it on the desktop
// (it stays above it); it may be nullptr. The dialog is no Qt child of mainWindow, so that
// disabling the main window does not disable the dialog too.
std::unique_ptr<NameWindowHost> MakeQtNameWindow(QWidget* mainWindow);

}  // namespace spl
