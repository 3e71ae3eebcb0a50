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

// The language the desktop asks for, from the values of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG (null for one not set): the locale is the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; "C", "POSIX" or none keeps Japanese. Otherwise the first entry of the
// colon-separated LANGUAGE list that names English or Japanese decides, and without one the
// locale does: English when it names English ("en", "en_GB.UTF-8", "en@quot"), else Japanese.
int32_t LanguageFromEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                                const char* lang);

// LanguageFromEnvironment over this process's environment.
int32_t DesktopLanguage();

// The language of a run: the saved choice when it is a LanguageCode, else the desktop's.
int32_t StartupLanguage(int32_t savedLanguage, int32_t desktopLanguage);

// The current language's text of the pair.
const char* Localized(const LocalText& text);

}  // namespace spl
