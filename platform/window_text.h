// A text the window draws or shows in both languages, in Shift-JIS as the raster and the
// menu table take it: the Japanese half as it always was, the English half plain ASCII.
#pragma once

#include "platform/language.h"

namespace spl {

struct WindowText {
  const char* japaneseSjis;  // Shift-JIS
  const char* english;       // ASCII, the same bytes in Shift-JIS and UTF-8
};

// The current language's half of the pair.
inline const char* Localized(const WindowText& text) {
  return CurrentLanguage() == kLanguageEnglish ? text.english : text.japaneseSjis;
}

}  // namespace spl
