// Which files are recordings by name: the extensions the open dialog offers and a folder given
// to the batch command stands for (WAV, and what the media libraries read).
#pragma once

#include <cstddef>
#include <string>

namespace spl {

// Lower case, without the dot; "wav" first.
extern const char* const kRecordingExtensions[];
extern const size_t kRecordingExtensionCount;

// True when the file name ends in one of them, in any case.
bool HasRecordingExtension(const std::string& name);

// A file name as the batch command prints it: control characters (bytes below 0x20, and
// 0x7f) become \n, \t, \r or \xHH, so a name cannot move the cursor or recolour the
// terminal; every other byte stays as it is.
std::string PrintableName(const std::string& name);

}  // namespace spl
