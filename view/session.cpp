// The window's side of an Open: Idle again, the view over the accepted source.
#include "view/session.h"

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
    session->view.position = 0;
    session->view.length = static_cast<int32_t>(session->envelope.length);
  }
  session->busyState = kIdle;
  return status;
}

}  // namespace spl
