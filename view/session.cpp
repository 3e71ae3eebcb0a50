// The window's side of an Open: Idle again, the view over the accepted source.
#include "view/session.h"

#include "detect/cut_list.h"
#include "doc/open_source.h"

namespace spl {

void ResetSource(Session* session) {
  ResetDocumentSource(session);
  session->view.position = 0;
  session->view.length = 1;
}

HeaderStatus OpenSessionSource(Session* session, Platform& platform, const std::string& path,
                               bool* drewProgress) {
  HeaderStatus status = OpenDocumentSource(session, platform, path, drewProgress);
  if (status == kHeaderAccepted) {
    // The history of the file before can no longer act: its counts go and Undo and Redo
    // are grayed, so they do not look available.
    session->history.undoCount = 0;
    session->history.afterUndoRedo = 0;
    if (platform.ui != nullptr) {
      platform.ui->SetMenuState(kCmdUndo, kMenuGrayed);
      platform.ui->SetMenuState(kCmdRedo, kMenuGrayed);
    }
    session->bandNoteSjis.clear();
    session->view.position = 0;
    session->view.length = static_cast<int32_t>(session->envelope.length);
  }
  session->busyState = kIdle;
  return status;
}

}  // namespace spl
