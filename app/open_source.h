// The road of an Open: accept the header, reset the per-source state, load, analyse.
#pragma once

#include <string>

#include "app/app_state.h"
#include "detect/detection.h"
#include "platform/platform.h"
#include "source/wave_header.h"

namespace spl {

// Closes the file the loaded source holds open (when another replaces it, on quit, or when
// the batch command is done with it). The rest of the source stays as it is.
void ReleaseSourceFile(SourceWave* source, FileOps& files);

// The per-source reset: envelope released, view at 0 with length 1, plan and history
// emptied, histogram and silence level cleared.
void ResetSource(App* app);

// What the chosen detector reads of the loaded source and the settings.
DetectorInputs DetectorInputsOf(const App& app);

// Opens path (extension offset from ExtensionOffset), checks it, and on acceptance replaces
// the loaded source, loads and analyses it. On refusal shows the message through
// platform.ui and leaves the loaded source as it was (a failed read while loading also
// refuses the file; the previous source then keeps no memory image and reads its file).
// Does not repaint; the caller does. *drewProgress (may be null) tells whether the progress
// panel was drawn over the view. Returns kHeaderAccepted or the refusal.
HeaderStatus OpenSourcePath(App* app, Platform& platform, const std::string& path,
                            bool* drewProgress = nullptr);

// The Open command: stops playback, takes the pending startup path or asks with the open
// dialog; returns true when the caller should repaint: a source was accepted, or loading
// drew its progress panel and then failed.
bool OpenSource(App* app, Platform& platform);

}  // namespace spl
