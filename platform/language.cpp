#include "platform/language.h"

#include <atomic>

namespace spl {

namespace {
std::atomic<int32_t> g_language{kLanguageJapanese};
}  // namespace

int32_t CurrentLanguage() { return g_language.load(std::memory_order_relaxed); }

void SetCurrentLanguage(int32_t language) {
  if (language < 0 || language >= kLanguageCount) return;
  g_language.store(language, std::memory_order_relaxed);
}

const char* Localized(const LocalText& text) {
  return CurrentLanguage() == kLanguageEnglish ? text.english : text.japanese;
}

}  // namespace spl
