/*
 * Picks the language from a saved choice or the locale variables and keeps it in one atomic that
 * Localized reads on each call. StartupLanguage and DesktopLanguage only return a value, which
 * takes effect once it is handed to SetCurrentLanguage. Text pointers fetched before a change keep
 * the old language.
 */
#include "platform/language.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace spl {

namespace {

std::atomic<int32_t> g_language{kLanguageJapanese};

// "en" or "ja", alone or followed by a territory, code set or modifier.
bool NamesLanguage(std::string_view name, std::string_view code) {
  if (name.substr(0, code.size()) != code) return false;
  // The size test comes first, so the character after the code is read only when there is one:
  // "en_GB" names "en", "eng" does not.
  return name.size() == code.size() || name[code.size()] == '_' || name[code.size()] == '.' ||
         name[code.size()] == '@';
}

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

int32_t LanguageFromEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                                const char* lang) {
  const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
  if (!IsSet(locale)) return kLanguageJapanese;
  std::string_view name(locale);
  if (name == "C" || name == "POSIX" || name.substr(0, 2) == "C.") return kLanguageJapanese;
  if (IsSet(language)) {
    std::string_view list(language);
    while (!list.empty()) {
      size_t colon = list.find(':');
      // For the last entry colon is npos and substr takes the rest. Entries in other languages are
      // passed over, so "fr:ja:en" gives Japanese.
      std::string_view entry = list.substr(0, colon);
      if (NamesLanguage(entry, "en")) return kLanguageEnglish;
      if (NamesLanguage(entry, "ja")) return kLanguageJapanese;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  return NamesLanguage(name, "en") ? kLanguageEnglish : kLanguageJapanese;
}

int32_t CurrentLanguage() { return g_language.load(std::memory_order_relaxed); }

void SetCurrentLanguage(int32_t language) {
  // A value out of range leaves the current language as it was.
  if (language < 0 || language >= kLanguageCount) return;
  g_language.store(language, std::memory_order_relaxed);
}

int32_t DesktopLanguage() {
  return LanguageFromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                 std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

int32_t StartupLanguage(int32_t savedLanguage, int32_t desktopLanguage) {
  if (savedLanguage == kLanguageJapanese || savedLanguage == kLanguageEnglish) {
    return savedLanguage;
  }
  return desktopLanguage;
}

const char* Localized(const LocalText& text) {
  return CurrentLanguage() == kLanguageEnglish ? text.english : text.japanese;
}

}  // namespace spl
