// The list of stretches on Qt 6 Widgets: a tool window with a read-only table of fixed
// columns and a line of totals, placed beside the main window.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/stretch_list_host.h"

class QWidget;

namespace spl {

// A key pressed in the list that the table does not move by (all but the arrows up and down,
// Page Up and Down, Home, End, Enter and Tab), as the main window takes its keys: true when
// it was taken.
using ListKeyForward = std::function<bool(int qtKey, bool shift, bool control)>;

// The window is named "StretchList", its table "rows" and the totals "totals", so a test can
// find them. It is a tool window of mainWindow (it stays above it); its clicks, double
// clicks, Enter and close are posted on queue, its other keys handed to forwardKey (may be
// empty).
std::unique_ptr<StretchListHost> MakeQtStretchList(QWidget* mainWindow, MessageQueue* queue,
                                                   ListKeyForward forwardKey = ListKeyForward());

}  // namespace spl
