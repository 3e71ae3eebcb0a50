// The language of the texts users meet: Japanese (the original) or English. Every text a
// user reads is written as a pair and the one of the current language is taken.
#pragma once

#include <cstdint>

namespace spl {

enum LanguageCode : int32_t { kLanguageJapanese = 0, kLanguageEnglish = 1, kLanguageCount };

// One text in both languages, UTF-8.
struct LocalText {
  const char* japanese;
  const char* english;
};

// The language of the run (Japanese until set).
int32_t CurrentLanguage();
void SetCurrentLanguage(int32_t language);

// The current language's text of the pair.
const char* Localized(const LocalText& text);

}  // namespace spl
