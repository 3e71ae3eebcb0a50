// The headless list of stretches.
#include "platform/headless/stretch_list_headless.h"

namespace spl {

// The content id is read at posting time, so the message names the content that was shown when the
// row was used.
void HeadlessStretchList::PostRow(uint32_t id, int row) {
  queue_->Post(Message{id, static_cast<uint32_t>(row), content.contentId});
}

void HeadlessStretchList::Click(int row) {
  selectedRow = row;
  PostRow(kMsgStretchRowChosen, row);
}

void HeadlessStretchList::DoubleClick(int row) {
  // Click selects and posts the choice first, so the flip is queued behind it.
  Click(row);
  PostRow(kMsgStretchRowFlipped, row);
}

void HeadlessStretchList::PressEnter() {
  if (selectedRow >= 0) PostRow(kMsgStretchRowChosen, selectedRow);
}

void HeadlessStretchList::CloseByUser() {
  shown = false;
  queue_->Post(Message{kMsgStretchListClosed, 0, 0});
}

void HeadlessStretchList::SetContent(const StretchListContent& given) {
  content = given;
  ++contentsGiven;
  // The selection stays on its row while the rows hold it.
  if (selectedRow >= static_cast<int>(content.lines.size())) {
    // Row 4 of a list cut to 3 lines becomes 2; an empty list gives -1, no selection.
    selectedRow = static_cast<int>(content.lines.size()) - 1;
  }
}

void HeadlessStretchList::Show() {
  shown = true;
  ++shows;
}

}  // namespace spl
