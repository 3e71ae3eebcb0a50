// The window's Open command: the path from the command line or the open dialog, then the
// Open road of the window's Session.
#pragma once

#include <string>

#include "app/app_state.h"
#include "doc/open_source.h"
#include "platform/platform.h"

namespace spl {

// The window's Open of path: the Session's Open, and a refusal's message shown through
// platform.ui. Does not repaint; the caller does. Returns kHeaderAccepted or the refusal.
HeaderStatus OpenSourcePath(App* app, Platform& platform, const std::string& path,
                            bool* drewProgress = nullptr);

// The Open command: stops playback, takes the pending startup path or asks with the open
// dialog; returns true when the caller should repaint: a source was accepted, or loading
// drew its progress panel and then failed.
bool OpenSource(App* app, Platform& platform);
// The first half of an Open: ends the playback device, sets Busy and takes the path (the
// startup file once, else the open dialog). False, Idle again, when the dialog is cancelled.
bool ChooseSourcePath(App* app, Platform& platform, std::string* candidate);

}  // namespace spl
