// The language of the run: the choice the locale variables make, and the choice kept in
// settings.json ("ja", "en", or none to follow the desktop).
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "doc/settings_store.h"
#include "platform/language.h"
#include "platform/posix_files.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

// Checks both sources of the language from tables of cases: the environment values, passed as
// plain arguments so the process's own variables play no part, and the settings file, written and
// read back on disk. The environment always yields Japanese or English. The settings can also
// yield -1, which stands for following the desktop and is stored by leaving the key out.
constexpr int32_t kJa = kLanguageJapanese;
constexpr int32_t kEn = kLanguageEnglish;

TEST(Language, TheLocaleVariablesChooseTheLanguage) {
  struct Case {
    const char* id;
    const char* language;  // LANGUAGE; null: not set
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int32_t expected;
  };
  // The locale is the first value of LC_ALL, LC_MESSAGES and LANG that is neither null nor empty.
  // With no locale, or with C or POSIX, the result is Japanese and LANGUAGE is ignored. Otherwise
  // the first Japanese or English entry of LANGUAGE wins, so "fr:ja:en" gives Japanese; without
  // one the locale decides, and a locale in any other language gives Japanese. "en" counts only as
  // the whole language part, hence "eo" and "english" fail.
  const Case cases[] = {
      {"none", nullptr, nullptr, nullptr, nullptr, kJa},
      {"C", nullptr, nullptr, nullptr, "C", kJa},
      {"POSIX", nullptr, nullptr, nullptr, "POSIX", kJa},
      {"C.UTF-8", nullptr, nullptr, nullptr, "C.UTF-8", kJa},
      {"ja_JP.UTF-8", nullptr, nullptr, nullptr, "ja_JP.UTF-8", kJa},
      {"en_US.UTF-8", nullptr, nullptr, nullptr, "en_US.UTF-8", kEn},
      {"en_GB", nullptr, nullptr, nullptr, "en_GB", kEn},
      {"en@quot", nullptr, nullptr, nullptr, "en@quot", kEn},
      {"en alone", nullptr, nullptr, nullptr, "en", kEn},
      {"de_DE", nullptr, nullptr, nullptr, "de_DE.UTF-8", kJa},
      {"eo is not en", nullptr, nullptr, nullptr, "eo", kJa},
      {"english is no locale", nullptr, nullptr, nullptr, "english", kJa},
      {"LANGUAGE list to English", "fr:en", nullptr, nullptr, "de_DE.UTF-8", kEn},
      {"LANGUAGE list to Japanese", "fr:ja:en", nullptr, nullptr, "en_US.UTF-8", kJa},
      {"LANGUAGE en_GB entry", "en_GB:ja", nullptr, nullptr, "ja_JP.UTF-8", kEn},
      {"LANGUAGE without either", "fr:de", nullptr, nullptr, "en_US.UTF-8", kEn},
      {"LANGUAGE empty entry first", ":en", nullptr, nullptr, "de_DE.UTF-8", kEn},
      {"LANGUAGE under C", "en", nullptr, nullptr, "C", kJa},
      {"LANGUAGE under C.UTF-8", "en", nullptr, nullptr, "C.UTF-8", kJa},
      {"LANGUAGE with no locale", "en", nullptr, nullptr, nullptr, kJa},
      {"LANGUAGE empty", "", nullptr, nullptr, "en_US.UTF-8", kEn},
      {"LC_ALL over LANG", nullptr, "en_US.UTF-8", nullptr, "ja_JP.UTF-8", kEn},
      {"LC_ALL=C over LANG", nullptr, "C", nullptr, "en_US.UTF-8", kJa},
      {"LC_ALL over LC_MESSAGES", nullptr, "ja_JP.UTF-8", "en_US.UTF-8", nullptr, kJa},
      {"LC_MESSAGES over LANG", nullptr, nullptr, "en_US.UTF-8", "ja_JP.UTF-8", kEn},
      {"empty LC_ALL falls through", nullptr, "", nullptr, "en_US.UTF-8", kEn},
      {"empty LC_MESSAGES falls through", nullptr, "", "", "en_GB.UTF-8", kEn},
      {"every value empty", "", "", "", "", kJa},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageFromEnvironment(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
        << c.id;
  }
}

TEST(Language, SettingsKeepTheChosenLanguage) {
  struct Case {
    const char* id;
    int32_t written;       // AppSettings::language written
    const char* stored;    // the "language" value in the file; null: no key
  };
  const Case cases[] = {
      {"japanese", kJa, "ja"},
      {"english", kEn, "en"},
      {"desktop", -1, nullptr},
      {"out of range", 7, nullptr},
  };
  PosixFileOps files;
  for (const Case& c : cases) {
    // A fresh folder for each case, so no file from an earlier case is read.
    test::TempDir dir;
    const std::string path = dir.File("settings.json");
    // Another program's key and an older choice stand in the file before.
    const std::string before = R"({"x":1,"language":"en"})";
    ASSERT_TRUE(test::WriteBytes(path, std::vector<uint8_t>(before.begin(), before.end()))) << c.id;
    AppSettings written = DefaultSettings();
    written.language = c.written;
    ASSERT_TRUE(WriteSettingsStore(files, path, written)) << c.id;
    std::vector<uint8_t> bytes = test::ReadBytes(path);
    // With false as the last argument a parse error gives a discarded value instead of an
    // exception, and the is_object check then fails.
    nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    ASSERT_TRUE(object.is_object()) << c.id;
    // The writer has to merge into the existing object; writing a new one would lose this key.
    EXPECT_EQ(object.value("x", 0), 1) << c.id;
    if (c.stored) {
      EXPECT_EQ(object.value("language", ""), c.stored) << c.id;
    } else {
      // The old "en" must be removed, not just left alone, or the next read would bring back
      // English.
      EXPECT_FALSE(object.contains("language")) << c.id;
    }
    AppSettings read = DefaultSettings();
    read.language = kJa;  // the file decides, whatever stood before
    ASSERT_TRUE(ReadSettingsStore(files, path, &read)) << c.id;
    // An out-of-range 7 is not kept either: no key is written, so it reads back as -1.
    EXPECT_EQ(read.language, c.stored ? c.written : -1) << c.id;
  }
}

TEST(Language, AnUnknownLanguageInSettingsFollowsTheDesktop) {
  struct Case {
    const char* id;
    const char* text;  // the whole settings.json
    int32_t expected;
  };
  // Only the exact strings "ja" and "en" count. Capitals, full locale names and a value of the
  // wrong type give -1, and the read as a whole still succeeds.
  const Case cases[] = {
      {"ja", R"({"language":"ja"})", kJa},
      {"en", R"({"language":"en"})", kEn},
      {"absent", R"({"detector":"classic"})", -1},
      {"other language", R"({"language":"fr"})", -1},
      {"capitals", R"({"language":"EN"})", -1},
      {"a locale", R"({"language":"en_US.UTF-8"})", -1},
      {"a number", R"({"language":1})", -1},
      {"empty", R"({"language":""})", -1},
  };
  PosixFileOps files;
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = dir.File("settings.json");
    const std::string text = c.text;
    ASSERT_TRUE(test::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) << c.id;
    AppSettings settings = DefaultSettings();
    // Starts from Japanese so that an expected -1 proves the reader resets the field instead of
    // leaving it untouched.
    settings.language = kJa;
    ASSERT_TRUE(ReadSettingsStore(files, path, &settings)) << c.id;
    EXPECT_EQ(settings.language, c.expected) << c.id;
  }
}

}  // namespace
}  // namespace spl
