// The window in both languages: the language at startup (saved choice, else the locale
// variables), the language menu rebuilding the bar with every state kept, the shape of the
// menus in each language, and every English text the window draws fitting its box.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/language_menu.h"
#include "app/main_window.h"
#include "app/menu_table.h"
#include "app/name_window.h"
#include "app/settings_menu.h"
#include "doc/settings_store.h"
#include "platform/language.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::WindowFixture;

constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kDark = Rgb(48, 48, 48);
const char* const kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four locale variables (null unsets one) for one case; the test's own values and
// the Japanese of the run come back afterwards.
class LocaleScope {
 public:
  LocaleScope(const char* language, const char* lcAll, const char* lcMessages,
              const char* lang) {
    const char* values[] = {language, lcAll, lcMessages, lang};
    for (int i = 0; i < 4; ++i) {
      const char* old = std::getenv(kLocaleVariables[i]);
      saved_[i] = old ? old : "";
      had_[i] = old != nullptr;
      if (values[i]) {
        ::setenv(kLocaleVariables[i], values[i], 1);
      } else {
        ::unsetenv(kLocaleVariables[i]);
      }
    }
  }
  ~LocaleScope() {
    for (int i = 0; i < 4; ++i) {
      if (had_[i]) {
        ::setenv(kLocaleVariables[i], saved_[i].c_str(), 1);
      } else {
        ::unsetenv(kLocaleVariables[i]);
      }
    }
    SetCurrentLanguage(kLanguageJapanese);
  }

 private:
  std::string saved_[4];
  bool had_[4] = {};
};

// 60 s at 8 kHz, mono: a soft tone with a louder 15 s spot between two short silences, so
// the analysis draws every line and finds a spot to cut.
int ToneSample(uint32_t frame, uint16_t) {
  const double t = frame / 8000.0;
  if (std::fabs(t - 15.0) < 0.2 || std::fabs(t - 30.0) < 0.2) return 0;
  const double amplitude = t >= 15.0 && t < 30.0 ? 12000.0 : 3000.0;
  return static_cast<int>(amplitude * std::sin(2 * M_PI * 440.0 * t));
}

std::string WriteRecording(const WindowFixture& f) {
  test::WavLayout layout;
  layout.channels = 1;
  layout.sampleRate = 8000;
  std::string path = f.temp.path() + "/show.wav";
  EXPECT_TRUE(test::WriteBytes(
      path, test::BuildWav(layout, test::MakeSamples(layout, 8000 * 60, ToneSample))));
  return path;
}

std::string MenuText(const HeadlessUi& ui, size_t index) {
  return index < ui.menuBar.size() ? ui.menuBar[index].textSjis : "";
}

// Each menu of the bar as the texts of its items: the bar itself, every menu and every
// submenu, separators left out.
std::vector<std::vector<std::string>> MenuGroups(const MenuEntry* entries, size_t count) {
  std::vector<std::vector<std::string>> groups(1);
  size_t menu = 0, submenu = 0;
  for (size_t i = 0; i < count; ++i) {
    const MenuEntry& e = entries[i];
    const std::string text = e.textSjis;
    if (e.depth == 0) {
      groups[0].push_back(text);
      groups.emplace_back();
      menu = groups.size() - 1;
      continue;
    }
    if (text.empty()) continue;
    groups[e.depth == 1 ? menu : submenu].push_back(text);
    if (e.depth == 1 && e.commandId == 0) {
      groups.emplace_back();
      submenu = groups.size() - 1;
    }
  }
  return groups;
}

// The language of the window: the choice kept in settings.json when it is one of the two,
// else the desktop's.
TEST(LanguageStartup, SavedChoiceElseTheLocaleVariables) {
  struct Case {
    const char* id;
    const char* store;  // settings.json; null: none
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int32_t expected;
  };
  const Case cases[] = {
      {"saved English, C locale", R"({"language": "en"})", nullptr, nullptr, nullptr, "C",
       kLanguageEnglish},
      {"saved Japanese, English desktop", R"({"language": "ja"})", nullptr, nullptr, nullptr,
       "en_US.UTF-8", kLanguageJapanese},
      {"unknown choice follows the desktop", R"({"language": "fr"})", nullptr, nullptr,
       nullptr, "en_GB.UTF-8", kLanguageEnglish},
      {"no choice, English LANG", "{}", nullptr, nullptr, nullptr, "en_US.UTF-8",
       kLanguageEnglish},
      {"no file, LC_ALL Japanese over English LANG", nullptr, nullptr, "ja_JP.UTF-8", nullptr,
       "en_US.UTF-8", kLanguageJapanese},
      {"no file, LC_MESSAGES English", nullptr, nullptr, nullptr, "en_AU.UTF-8", "ja_JP.UTF-8",
       kLanguageEnglish},
      {"no file, LANGUAGE English over a Japanese locale", nullptr, "en:ja", nullptr, nullptr,
       "ja_JP.UTF-8", kLanguageEnglish},
      {"no file, POSIX", nullptr, "en", nullptr, nullptr, "POSIX", kLanguageJapanese},
      {"no file, nothing set", nullptr, nullptr, nullptr, nullptr, nullptr, kLanguageJapanese},
  };
  for (const Case& c : cases) {
    LocaleScope locale(c.language, c.lcAll, c.lcMessages, c.lang);
    WindowFixture f;
    if (c.store) {
      const std::string text = c.store;
      ASSERT_TRUE(test::WriteBytes(SettingsStorePath(f.programDir, false),
                                   std::vector<uint8_t>(text.begin(), text.end())));
    }
    ASSERT_EQ(f.Create(), kCreated) << c.id;
    const bool english = c.expected == kLanguageEnglish;
    EXPECT_EQ(CurrentLanguage(), c.expected) << c.id;
    EXPECT_EQ(MenuText(f.hp.ui, 0), english ? "&File" : "\x83t\x83@\x83" "C\x83\x8B(&F)")
        << c.id;
    EXPECT_EQ(f.hp.ui.menuStates[kCmdLanguageEnglish], english ? kMenuChecked : kMenuEnabled)
        << c.id;
    EXPECT_EQ(f.hp.ui.menuStates[kCmdLanguageJapanese], english ? kMenuEnabled : kMenuChecked)
        << c.id;
    EXPECT_EQ(f.hp.ui.menuKeyTexts[kCmdOpen], "Ctrl+O") << c.id;
    f.Paint();
    std::string why;
    EXPECT_TRUE(test::TextShown(f.surface(), 400, 150,
                                english ? "Please open a recording" : test::Sjis("ファイルを開いてください"),
                                kWhite, kDark, &why))
        << c.id << ": " << why;
  }
}

TEST(LanguageMenu, SwitchRebuildsTheBarKeepingStatesKeysAndRecentFiles) {
  LocaleScope locale(nullptr, nullptr, nullptr, "C");
  WindowFixture f;
  ASSERT_EQ(f.Create(WriteRecording(f)), kCreated);
  f.Paint();
  ASSERT_TRUE(f.app->envelope.present);
  f.Command(kCmdModeStreaming);
  f.Command(kCmdReadFasterDisk);
  f.Command(kCmdShowEdits);
  f.Command(kCmdStretchList);
  ASSERT_TRUE(f.hp.stretchList.shown);
  ASSERT_EQ(f.hp.ui.menuStates[kCmdSplitOutput], kMenuEnabled);  // a file is loaded
  const std::map<uint32_t, uint32_t> states = f.hp.ui.menuStates;
  const std::map<uint32_t, std::string> keys = f.hp.ui.menuKeyTexts;
  const std::map<uint32_t, std::string> recent = f.hp.ui.recentLabels;
  ASSERT_FALSE(keys.empty());
  ASSERT_EQ(recent.at(kCmdRecentFirst), f.temp.path() + "/show.wav");

  struct Step {
    uint32_t command;
    int32_t language;
    const char* file;       // the first menu's text
    const char* modeLabel;  // drawn at (300, 370)
    const char* listTitle;  // of the list of stretches, UTF-8
  };
  const Step steps[] = {
      {kCmdLanguageEnglish, kLanguageEnglish, "&File", "Source: streaming     ", "Stretches"},
      {kCmdLanguageJapanese, kLanguageJapanese, "\x83t\x83@\x83" "C\x83\x8B(&F)",
       "\x83\x5C\x81[\x83X\x81@\x83X\x83g\x83\x8A\x81[\x83~\x83\x93\x83O", "区間一覧"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.file);
    f.hp.ui.menuKeyTexts.clear();
    f.hp.ui.recentLabels.clear();
    f.Command(step.command);
    EXPECT_EQ(CurrentLanguage(), step.language);
    EXPECT_EQ(f.app->settings.language, step.language);
    ASSERT_EQ(f.hp.ui.menuBar.size(), kMenuBarEntryCount);
    EXPECT_EQ(MenuText(f.hp.ui, 0), step.file);
    const MenuEntry* table = MenuBarEntriesIn(step.language);
    for (size_t i = 0; i < kMenuBarEntryCount; ++i) {
      EXPECT_EQ(MenuText(f.hp.ui, i), table[i].textSjis) << i;
    }
    std::map<uint32_t, uint32_t> expected = states;
    const bool english = step.language == kLanguageEnglish;
    expected[kCmdLanguageJapanese] = english ? kMenuEnabled : kMenuChecked;
    expected[kCmdLanguageEnglish] = english ? kMenuChecked : kMenuEnabled;
    EXPECT_EQ(f.hp.ui.menuStates, expected);
    EXPECT_EQ(f.hp.ui.menuKeyTexts, keys);
    EXPECT_EQ(f.hp.ui.recentLabels, recent);
    std::string why;
    EXPECT_TRUE(test::TextShown(f.surface(), 300, 370, step.modeLabel, kWhite, kDark, &why))
        << why;
    // The open list of stretches follows.
    EXPECT_EQ(f.hp.stretchList.content.title, step.listTitle);
    // The choice is kept at once, before the run ends.
    const std::string store = SettingsStorePath(f.programDir, false);
    AppSettings kept;
    EXPECT_TRUE(ReadSettingsStore(f.hp.files, store, &kept)) << store;
    EXPECT_EQ(kept.language, step.language);
    ASSERT_EQ(std::remove(store.c_str()), 0);
  }
}

// Every item has one mnemonic and no two items of a menu share one, in both languages; the
// English bar is English apart from the language menu, which names both.
TEST(LanguageMenu, MnemonicsAreUniqueInEveryMenu) {
  const int32_t languages[] = {kLanguageJapanese, kLanguageEnglish};
  for (int32_t language : languages) {
    SCOPED_TRACE(language);
    const MenuEntry* entries = MenuBarEntriesIn(language);
    for (const std::vector<std::string>& group : MenuGroups(entries, kMenuBarEntryCount)) {
      std::set<int> seen;
      for (const std::string& text : group) {
        const size_t amp = text.find('&');
        ASSERT_NE(amp, std::string::npos) << text;
        ASSERT_LT(amp + 1, text.size()) << text;
        EXPECT_EQ(text.find('&', amp + 1), std::string::npos) << text;
        const int key = std::toupper(static_cast<unsigned char>(text[amp + 1]));
        EXPECT_TRUE(std::isalnum(key)) << text;
        EXPECT_TRUE(seen.insert(key).second) << "mnemonic of " << text << " used twice";
      }
    }
    if (language != kLanguageEnglish) continue;
    for (size_t i = 0; i < kMenuBarEntryCount; ++i) {
      const MenuEntry& e = entries[i];
      const bool languageMenu = e.commandId == kCmdLanguageJapanese ||
                                (i + 1 < kMenuBarEntryCount &&
                                 entries[i + 1].commandId == kCmdLanguageJapanese);
      if (languageMenu) continue;
      for (const char* p = e.textSjis; *p; ++p) {
        EXPECT_LT(static_cast<unsigned char>(*p), 0x80) << e.textSjis;
      }
    }
  }
}

// A box of the fixed layout: texts starting on line y between fromX and toX end by right.
struct TextBox {
  const char* id;
  int y;
  int fromX;
  int toX;
  int right;
};

// The texts drawn, each checked against the boxes: it stands in one, ends inside it, and is
// English (ASCII; a progress line may start with its bullet). Returns the boxes used.
std::set<std::string> CheckTexts(const std::vector<TextRecord>& texts,
                                 const std::vector<TextBox>& boxes, const char* where) {
  std::set<std::string> used;
  for (const TextRecord& t : texts) {
    const TextBox* box = nullptr;
    for (const TextBox& b : boxes) {
      if (t.y == b.y && t.x >= b.fromX && t.x <= b.toX) box = &b;
    }
    const std::string shown = where + std::string(" (") + std::to_string(t.x) + ", " +
                              std::to_string(t.y) + ") \"" + t.bytes + "\"";
    if (box == nullptr) {
      ADD_FAILURE() << "outside every box: " << shown;
      continue;
    }
    used.insert(box->id);
    EXPECT_LE(t.x + static_cast<int>(t.bytes.size()) * kCellWidth, box->right)
        << box->id << ": " << shown;
    std::string body = t.bytes.rfind("\x81\x45", 0) == 0 ? t.bytes.substr(2) : t.bytes;
    for (char c : body) {
      EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "not English: " << shown;
    }
  }
  return used;
}

TEST(LanguageLayout, EnglishTextsFitTheirBoxes) {
  LocaleScope locale(nullptr, nullptr, nullptr, "en_US.UTF-8");
  WindowFixture f;
  const std::string path = WriteRecording(f);
  ASSERT_EQ(f.Create(), kCreated);
  ASSERT_EQ(CurrentLanguage(), kLanguageEnglish);
  f.Paint();
  for (uint32_t mode : {kCmdModeManual, kCmdModeStreaming, kCmdModeTvRadio}) f.Command(mode);
  // Opened once read from the disk and once into memory, then written.
  f.app->startupFilePath = path;
  f.Command(kCmdOpen);
  ASSERT_TRUE(f.app->envelope.present);
  f.Command(kCmdReadFasterDisk);
  f.app->startupFilePath = path;
  f.Command(kCmdOpen);
  for (auto& flag : f.app->cuts.cutFlag) flag = 0;  // all kept, so there is something to write
  f.Command(kCmdJoinedOutput);
  ASSERT_FALSE(f.app->bandNoteSjis.empty());
  f.Send(kMsgPaint);

  const std::vector<TextBox> window = {
      {"please open", 150, 400, 400, 1000},
      {"position label", 370, 80, 80, 144},
      {"position digits", 370, 144, 144, 224},
      {"seconds unit", 370, 218, 234, 250},
      {"mode label", 370, 300, 300, 476},
      {"clock", 370, 488, 488, 1000},
      {"output note", 394, 80, 80, 1000},
      {"reading line", 200, 320, 320, 496 + 6 * kCellWidth + 2 * kCellWidth},
      {"reading counter", 200, 321, 543, 544},
      {"measuring line", 220, 320, 320, 684},
      {"later bullets", 240, 320, 320, 336},
      {"later bullets", 280, 320, 320, 336},
      {"later bullets", 300, 320, 320, 336},
      {"analysis", 240, 336, 336, 684},
      {"analysis", 260, 336, 336, 684},
      {"analysis", 280, 336, 336, 684},
      {"analysis", 300, 336, 336, 684},
      {"analysis", 320, 336, 336, 684},
      {"output label", 270, 380, 380, 630},
      {"output seconds", 270, 556, 556, 604},
  };
  std::set<std::string> used = CheckTexts(f.surface().texts, window, "window");
  for (const TextBox& b : window) EXPECT_EQ(used.count(b.id), 1u) << "never drawn: " << b.id;

  // The name window: labels before their edits and inside the frames, the group titles in
  // the gaps of the frames' top edges, the samples in their 40 cells.
  RunNameWindow(f.app.get(), f.hp.platform);
  const std::vector<TextBox> panel = {
      {"split title", 5, 170, 170, 276},
      {"joined title", 130, 170, 170, 276},
      {"separator label", 30, 30, 30, 270},
      {"digits label", 55, 30, 200, 254},
      {"first number label", 55, 278, 278, 314},
      {"after the first number", 55, 360, 360, 428},
      {"suffix label", 155, 30, 30, 285},
      {"split sample", 80, 30, 30, 30 + 40 * kCellWidth},
      {"joined sample", 180, 30, 30, 30 + 40 * kCellWidth},
  };
  used = CheckTexts(f.hp.nameWindow.panel.texts, panel, "name window");
  for (const TextBox& b : panel) EXPECT_EQ(used.count(b.id), 1u) << "never drawn: " << b.id;
  EXPECT_EQ(f.hp.nameWindow.title, "Output file names");
}

}  // namespace
}  // namespace spl
