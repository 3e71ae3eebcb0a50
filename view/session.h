// The Session: the window's state over its Document: what the view shows, the scroll bar and
// drags, the click state, the playback and the busy state. Only view/ and app/ know it.
#pragma once

#include <cstdint>
#include <string>

#include "doc/document.h"
#include "platform/platform.h"
#include "source/wave_header.h"
#include "view/view_state.h"

namespace spl {

struct Session : Document {
  ViewState view;
  ViewDrawState draw;
  NavigationState nav;
  ClickState clicks;
  PlaybackState playback;
  uint8_t busyState = kIdle;  // BusyState
  std::string bandNoteSjis;   // what the last output wrote, shown below the position line
                              // until the next action; "" for nothing
};

// The Session's Open of path: the Document's Open, then Idle again; an accepted source is
// shown from its start over its whole length. Shows nothing of a refusal.
HeaderStatus OpenSessionSource(Session* session, Platform& platform, const std::string& path,
                               bool* drewProgress = nullptr);
// The per-source reset of the Document, and the view at 0 with length 1.
void ResetSource(Session* session);

}  // namespace spl
