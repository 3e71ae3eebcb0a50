// The headless list of stretches: records what it was given and whether it is shown, and lets
// a test click, double click, press Enter and close it as a user would, each posted on the
// queue it was made with.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/stretch_list_host.h"

namespace spl {

class HeadlessStretchList : public StretchListHost {
 public:
  explicit HeadlessStretchList(MessageQueue* queue) : queue_(queue) {}

  StretchListContent content;  // what was given last
  int contentsGiven = 0;       // SetContent calls
  bool shown = false;
  int shows = 0;               // Show calls
  int selectedRow = -1;        // the row a click or the keyboard selected; -1 none

  // The user's side.
  void Click(int row);        // selects the row, posts kMsgStretchRowChosen
  void DoubleClick(int row);  // a click, then kMsgStretchRowFlipped, as the desktop sends them
  void PressEnter();          // kMsgStretchRowChosen for the selected row, if any
  void CloseByUser();         // hides the window, posts kMsgStretchListClosed

  void SetContent(const StretchListContent& given) override;
  void Show() override;
  void Hide() override { shown = false; }

 private:
  void PostRow(uint32_t id, int row);
  MessageQueue* queue_;
};

}  // namespace spl
