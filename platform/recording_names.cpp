// The extensions of recordings.
#include "platform/recording_names.h"

#include <iterator>

namespace spl {

// Matches the text after a name's last dot against this list, and rewrites control bytes so that a
// name prints on one line.
const char* const kRecordingExtensions[] = {
    "wav", "mp3", "mp2", "aac", "m4a", "mp4", "m4v", "flac", "ogg", "oga", "opus", "ts",
    "m2ts", "mts", "mkv", "mka", "webm", "ac3", "mov", "wma", "aiff", "aif"};
const size_t kRecordingExtensionCount = std::size(kRecordingExtensions);

bool HasRecordingExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // A slash after the last dot means that the dot belongs to a folder: "a.wav/b" has no extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* known : kRecordingExtensions) {
    if (ext == known) return true;
  }
  return false;
}

std::string PrintableName(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    // Unsigned, because where plain char is signed, bytes from 0x80 up would be negative and fail
    // the 0x20 test, turning UTF-8 names into escapes.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      text += c;
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte == '\r') {
      text += "\\r";
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

}  // namespace spl
