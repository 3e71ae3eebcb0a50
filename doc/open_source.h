// The road of an Open of a Document: accept the header, reset the per-source state, load,
// analyse. The window and the batch command both open files through it.
#pragma once

#include <string>

#include "detect/detection.h"
#include "doc/document.h"
#include "platform/platform.h"
#include "source/wave_header.h"

namespace spl {

// Closes the file the loaded source holds open (when another replaces it, on quit, or when
// the batch command is done with it). The rest of the source stays as it is.
void ReleaseSourceFile(SourceWave* source, FileOps& files);

// The per-source reset: envelope released, plan and history emptied, histogram and silence
// level cleared.
void ResetDocumentSource(Document* doc);

// What the chosen detector reads of the loaded source and the settings.
DetectorInputs DetectorInputsOf(const Document& doc);

// Opens path (extension offset from ExtensionOffset), checks it, and on acceptance replaces
// the loaded source, loads and analyses it. On refusal returns the result (the caller shows
// its message) and leaves the loaded source as it was (a failed read while loading also
// refuses the file; the previous source then keeps no memory image and reads its file).
// An accepted source enables the two output commands. Does not repaint; the caller does.
// *drewProgress (may be null) tells whether the progress panel was drawn over the view.
// Returns kHeaderAccepted or the refusal.
HeaderStatus OpenDocumentSource(Document* doc, Platform& platform, const std::string& path,
                                bool* drewProgress = nullptr);

}  // namespace spl
