// The list of stretches on Qt 6 Widgets: a tool window with a read-only table of fixed
// columns and a line of totals, placed beside the main window.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/stretch_list_host.h"

class QWidget;

namespace spl {

// The window is named "StretchList", its table "rows" and the totals "totals", so a test can
// find them. It is a tool window of mainWindow (it stays above it); its clicks, double
// clicks, Enter and close are posted on queue.
std::unique_ptr<StretchListHost> MakeQtStretchList(QWidget* mainWindow, MessageQueue* queue);

}  // namespace spl
