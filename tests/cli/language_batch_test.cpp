// The language of spotlift-cut's messages: English under an English locale, the Japanese of
// the original under C, POSIX and ja_JP.UTF-8, and the choice of settings.json over both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "tests/support/cli_run.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::BuildWav;
using test::CliResult;
using test::MakeProgramme;
using test::RunCliInLocale;
using test::TempDir;
using test::WavLayout;
using test::WriteBytes;

// At one byte per frame, a second is 8000 bytes, which keeps the many recordings written by these
// tests small.
WavLayout Layout8k() {
  WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  layout.bitsPerSample = 8;
  return layout;
}

// Sets LANG alone; the other variables keep the defaults of LocaleVariables, as in the case
// without any locale below.
LocaleVariables Lang(const char* lang) {
  LocaleVariables locale;
  locale.lang = lang;
  return locale;
}

// One refused file: how it is made and run, and the line it gets in either language.
struct Refusal {
  const char* id;
  const char* name;                   // the file in the test folder
  std::vector<uint8_t> bytes;         // its contents; empty: not created
  std::vector<std::string> options;   // before the file
  const char* japanese;               // the text after "<file>: "
  const char* english;
};

std::vector<Refusal> Refusals() {
  WavLayout layout = Layout8k();
  // Format tag 3 is WAV's tag for IEEE float samples. With 16 bits a sample, this layout draws the
  // refusal for compressed files.
  WavLayout floatLayout = layout;
  floatLayout.bitsPerSample = 16;
  floatLayout.formatTag = 3;
  // A usable recording, shared by the last two cases: there the options cause the refusal, not the
  // contents.
  std::vector<uint8_t> show =
      BuildWav(layout, MakeProgramme(layout, 150, {5, 25, 40, 55, 80}, 1.0));
  // Each text must match to its last character, including whether it ends in a newline; the one
  // for the missing file has none. The reason in brackets for the junk file is English in both
  // languages. An empty suffix turns the output name back into show.wav, and zero digits leave the
  // split files no number to tell them apart.
  return {
      {"compressed", "float.wav", BuildWav(floatLayout, std::vector<uint8_t>(16000, 0)), {},
       "圧縮されたWavファイルは開けません。\n", "Compressed WAV files cannot be opened.\n"},
      {"missing", "missing.wav", {}, {},
       "ファイルが開けません。他のプログラムで使用されている可能性があります。",
       "The file cannot be opened. Another program may be using it."},
      {"junk", "junk.wav", {'J', 'U', 'N', 'K'}, {},
       "ファイルを読み込めません。 (Invalid data found when processing input)\n",
       "The file cannot be read. (Invalid data found when processing input)\n"},
      {"nothing kept", "flat.wav", BuildWav(layout, MakeProgramme(layout, 60, {})),
       {"--mode", "tv"}, "残す部分がないため、出力しませんでした。\n",
       "Nothing was written: no part of the recording is kept.\n"},
      {"same name", "show.wav", show, {"--suffix", ""},
       "出力ファイル名が入力ファイルと同じです。\n",
       "The output file would have the same name as the input file.\n"},
      {"names repeat", "show.wav", show, {"--split", "--digits", "0"},
       "出力ファイル名が重複します。\n", "Two output files would have the same name.\n"},
  };
}

// Runs every refusal under every locale, 6 * 8 = 48 runs, each in a fresh folder so that no run
// sees another's files.
TEST(BatchLanguage, RefusalsFollowTheLocale) {
  struct Locale {
    const char* id;
    LocaleVariables variables;
    bool english;
  };
  // LANG asks for English but LC_ALL says C, and the expected text is Japanese: LC_ALL outranks
  // LANG.
  LocaleVariables cOverEnglish = Lang("en_US.UTF-8");
  cOverEnglish.lcAll = "C";
  // LANGUAGE is a list in order of preference. There are no French messages, so its second entry,
  // en, decides, ahead of the German LANG.
  LocaleVariables englishList = Lang("de_DE.UTF-8");
  englishList.language = "fr:en";
  const Locale locales[] = {
      {"C", Lang("C"), false},
      {"POSIX", Lang("POSIX"), false},
      {"ja_JP.UTF-8", Lang("ja_JP.UTF-8"), false},
      {"none", LocaleVariables{}, false},
      {"LC_ALL=C", cOverEnglish, false},
      {"en_US.UTF-8", Lang("en_US.UTF-8"), true},
      {"en_GB", Lang("en_GB"), true},
      {"LANGUAGE=fr:en", englishList, true},
  };
  for (const Refusal& refusal : Refusals()) {
    for (const Locale& locale : locales) {
      SCOPED_TRACE(std::string(refusal.id) + " under " + locale.id);
      TempDir dir;
      std::string path = dir.File(refusal.name);
      // Empty contents mean that the file must not exist, which is what the missing case needs.
      if (!refusal.bytes.empty()) {
        ASSERT_TRUE(WriteBytes(path, refusal.bytes));
      }
      std::vector<std::string> args = refusal.options;
      args.push_back(path);
      // Neither none.cfg nor a settings.json exists in the folder, so the locale alone decides the
      // language.
      CliResult r = RunCliInLocale(args, locale.variables, dir.File("none.cfg"));
      EXPECT_EQ(r.status, 1);
      const char* expected = locale.english ? refusal.english : refusal.japanese;
      // Searching for path and text together ties the message to its file, while other output on
      // standard error is allowed.
      EXPECT_NE(r.err.find(path + ": " + expected), std::string::npos) << r.err;
    }
  }
}

// settings.json's choice stands over the locale, either way round.
TEST(BatchLanguage, SettingsChoiceStandsOverTheLocale) {
  struct Case {
    const char* id;
    const char* store;  // settings.json beside config.cfg
    const char* lang;
    const char* expected;
  };
  // The third case stores a language without messages of its own. It is passed over and the locale
  // decides, hence English under en_US.UTF-8.
  const Case cases[] = {
      {"en over C", R"({"language":"en"})", "C", "Compressed WAV files cannot be opened.\n"},
      {"ja over en", R"({"language":"ja"})", "en_US.UTF-8", "圧縮されたWavファイルは開けません。\n"},
      {"unknown follows en", R"({"language":"de"})", "en_US.UTF-8",
       "Compressed WAV files cannot be opened.\n"},
  };
  WavLayout floatLayout = Layout8k();
  floatLayout.bitsPerSample = 16;
  floatLayout.formatTag = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    std::string store = c.store;
    ASSERT_TRUE(
        WriteBytes(dir.File("settings.json"), std::vector<uint8_t>(store.begin(), store.end())));
    std::string path = dir.File("float.wav");
    ASSERT_TRUE(WriteBytes(path, BuildWav(floatLayout, std::vector<uint8_t>(16000, 0))));
    // config.cfg itself is not created; its path only tells the command in which folder to look
    // for settings.json.
    CliResult r = RunCliInLocale({path}, Lang(c.lang), dir.File("config.cfg"));
    EXPECT_EQ(r.status, 1);
    // Unlike the refusals test, this compares the whole of standard error, so a single additional
    // line fails it.
    EXPECT_EQ(r.err, path + ": " + c.expected);
  }
}

// The messages of --progress json and of the report page are the same texts, keys unchanged;
// the help and usage texts are the same in every locale.
TEST(BatchLanguage, JsonMessagesReportAndHelpInEnglish) {
  TempDir dir;
  WavLayout layout = Layout8k();
  std::string path = dir.File("show.wav");
  ASSERT_TRUE(
      WriteBytes(path, BuildWav(layout, MakeProgramme(layout, 150, {5, 25, 40, 55, 80}, 1.0))));
  // The empty suffix makes the recording fail, and the report is still expected: the same message
  // is looked for in both outputs of one run.
  CliResult r = RunCliInLocale({"--progress", "json", "--suffix", "", "--report",
                                dir.File("r.html"), path},
                               Lang("en_US.UTF-8"), dir.File("none.cfg"));
  ASSERT_EQ(r.status, 1) << r.err;
  // Stays null until a result line is found, so the is_object check after the loop also catches a
  // run that printed none.
  nlohmann::json result;
  size_t start = 0;
  while (start < r.err.size()) {
    size_t end = r.err.find('\n', start);
    // With exceptions off, a line that is not JSON gives a discarded value, which is not an object
    // and is skipped. Without a newline, end is npos; substr then takes the rest of the text and
    // the step below ends the loop.
    nlohmann::json line = nlohmann::json::parse(r.err.substr(start, end - start), nullptr, false);
    if (line.is_object() && line.contains("result")) result = line;
    start = end == std::string::npos ? r.err.size() : end + 1;
  }
  ASSERT_TRUE(result.is_object()) << r.err;
  EXPECT_EQ(result["result"], "failed");
  // Here the message stands alone, without the file name before it or the newline after it that
  // standard error has.
  EXPECT_EQ(result["messages"],
            nlohmann::json::array({"The output file would have the same name as the input file."}));
  std::vector<uint8_t> page = test::ReadBytes(dir.File("r.html"));
  std::string html(page.begin(), page.end());
  EXPECT_NE(html.find("<span class=\"failed\">The output file would have the same name as the "
                      "input file.</span>"),
            std::string::npos);

  // One call that succeeds in printing help and one with an unknown mode, to cover both the help
  // and the usage text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--mode", "radio", path}}) {
    CliResult english = RunCliInLocale(args, Lang("en_US.UTF-8"));
    CliResult japanese = RunCliInLocale(args, Lang("ja_JP.UTF-8"));
    EXPECT_EQ(english.status, japanese.status) << args[0];
    EXPECT_EQ(english.out, japanese.out) << args[0];
    EXPECT_EQ(english.err, japanese.err) << args[0];
    // Two empty outputs would compare equal above, so at least one stream must hold text.
    EXPECT_FALSE(english.out.empty() && english.err.empty()) << args[0];
  }
}

// The language is chosen before the options are read: a usage error of the command's own is
// in the run's language too, settings.json's choice included.
TEST(BatchLanguage, UsageErrorsFollowTheLanguage) {
  struct Case {
    const char* id;
    const char* store;  // settings.json; null: none
    const char* lang;
    const char* expected;  // the start of standard error
  };
  // The third case is the telling one: English under C is possible only if settings.json was read
  // before the usage error was reported.
  const Case cases[] = {
      {"C", nullptr, "C", "--apply: マークのファイルは 1 つの録音の計画です。"},
      {"en_US.UTF-8", nullptr, "en_US.UTF-8", "--apply: a marks file holds the plan of one"},
      {"settings en over C", R"({"language":"en"})", "C",
       "--apply: a marks file holds the plan of one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    if (c.store) {
      std::string store = c.store;
      ASSERT_TRUE(
          WriteBytes(dir.File("settings.json"), std::vector<uint8_t>(store.begin(), store.end())));
    }
    // One marks file with two recordings is the error. None of the three files is created, so the
    // command has to refuse the arguments before it needs any of them.
    CliResult r = RunCliInLocale({"--apply", dir.File("marks.txt"), dir.File("a.wav"),
                                  dir.File("b.wav")},
                                 Lang(c.lang), dir.File("config.cfg"));
    EXPECT_EQ(r.status, 2);
    // Only the start is compared, so expected may stop in the middle of the sentence.
    EXPECT_EQ(r.err.rfind(c.expected, 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace spl
