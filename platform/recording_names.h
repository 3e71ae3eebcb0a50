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

}  // namespace spl
