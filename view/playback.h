// Playback preview: Follow, Before, After, with the view following the sound. A preview is a
// state of the window that its timer advances, one pass per millisecond.
#pragma once

#include "view/session.h"
#include "platform/platform.h"

namespace spl {

// Starts a preview in playMode from the current position (a running one ends first, its
// position left where it was); with no device, or nothing to play, it ends at once.
void PlayPreview(Session* app, Platform& platform);
// The preview timer's tick: ends the preview when its pass found the end, else makes the
// next pass.
void AdvancePreview(Session* app, Platform& platform);
// Ends a running preview where it stands, for an Open or the quit path: the device is
// stopped and closed, the position and BusyState are left to the caller.
void CancelPreview(Session* app, Platform& platform);

}  // namespace spl
