// The host of the list of stretches: a tool window beside the main window with a table of
// fixed columns and a line of totals. What the user does in it is posted on the main queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spl {

// Messages the list posts on the main window's queue. wParam: the row (0-based) of the
// content last given; lParam: that content's contentId, so a message about rows that have
// since been replaced can be told apart.
enum : uint32_t {
  kMsgStretchRowChosen = 0x8011,   // a click on a row, or Enter on the selected one
  kMsgStretchRowFlipped = 0x8012,  // a double click on a row
  kMsgStretchListClosed = 0x8013,  // the user closed the window (wParam and lParam 0)
};

// One line of the table.
struct StretchListLine {
  std::vector<std::string> cells;  // one text per column, UTF-8
  bool tinted = false;             // drawn on a marked background (a doubtful stretch)
};

// What the window shows.
struct StretchListContent {
  std::string title;               // the window's caption, UTF-8
  std::vector<std::string> heads;  // the column heads, UTF-8
  std::vector<StretchListLine> lines;
  std::string totals;              // the line under the table, UTF-8
  uint32_t contentId = 0;          // posted back with each row message
};

class StretchListHost {
 public:
  virtual ~StretchListHost() = default;
  // Replaces what the window shows, shown or hidden; the selected row (kept within the new
  // rows) and the scroll position stay where they were.
  virtual void SetContent(const StretchListContent& content) = 0;
  // Shows the window beside the main window (to its right where the screen has room), or
  // hides it. Hiding posts nothing.
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

}  // namespace spl
