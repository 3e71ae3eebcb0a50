// settings.json: the settings config.cfg has no field for (so far the detector), kept in the
// same folder as config.cfg, written through a temporary file, unknown keys kept.
#pragma once

#include <string>

#include "doc/settings.h"
#include "platform/platform.h"

namespace spl {

// Where settings.json lives: the folder config.cfg is read from (forWriting: written to).
std::string SettingsStorePath(const std::string& programDir, bool forWriting);

// Takes the known keys of the JSON object at path over *settings; a missing file, a file that
// is not a JSON object, or a key with a value it does not know leaves those settings as
// they are, except the language: "ja" or "en", and any other value or none follows the
// desktop (-1). False when nothing could be read.
bool ReadSettingsStore(FileOps& files, const std::string& path, AppSettings* settings);

// Writes the known keys into the object at path, keeping every other key it holds (a file
// that is not a JSON object is replaced), through path + ".tmp" and a rename. A language
// that follows the desktop leaves no "language" key.
bool WriteSettingsStore(FileOps& files, const std::string& path, const AppSettings& settings);

// The detector's name in settings.json and on the command line ("classic", "precise"), and
// back (-1 for a name it does not know).
const char* DetectorName(int32_t detector);
int32_t DetectorFromName(const std::string& name);

}  // namespace spl
