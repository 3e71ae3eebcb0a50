// The output-name window through the headless host: what it creates, the checks of the
// texts and numbers as the user types, the samples on the panel, and closing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/name_window.h"
#include "platform/headless/headless.h"
#include "platform/raster.h"

namespace spl {
namespace {

constexpr uint32_t kSeparatorEdit = 1000;
constexpr uint32_t kDigitsEdit = 1001;
constexpr uint32_t kFirstNumberEdit = 1002;
constexpr uint32_t kSuffixEdit = 1003;
constexpr uint32_t kOkButton = 1004;

constexpr uint32_t kFace = HeadlessNameWindow::kButtonFace;
constexpr uint32_t kBlack = Rgb(0, 0, 0);

// "サンプル　FileName"
const std::string kStem = "\x83\x54\x83\x93\x83\x76\x83\x8B\x81\x40\x46\x69\x6C\x65\x4E\x61\x6D\x65";
constexpr int kSampleX = 30;
constexpr int kSplitY = 80;
constexpr int kJoinY = 180;
constexpr int kFieldWidth = 40 * kCellWidth;

// The pixels of a 40-cell field on the panel.
std::vector<uint32_t> PanelField(const Surface& panel, int y) {
  std::vector<uint32_t> pixels;
  for (int r = 0; r < kCellHeight; ++r)
    for (int c = 0; c < kFieldWidth; ++c) pixels.push_back(PixelAt(panel, kSampleX + c, y + r));
  return pixels;
}

// The same field drawn apart: black text on the button face, blank cells after the text.
std::vector<uint32_t> ExpectedField(const std::string& text) {
  Surface s;
  InitSurface(&s, kFieldWidth, kCellHeight, Rgb(255, 0, 255));
  SetTextColor(&s, kBlack);
  SetBkColor(&s, kFace);
  std::string field = text;
  field.resize(40, ' ');
  TextOut(&s, 0, 0, field);
  return s.pixels;
}

void ExpectSamples(const Surface& panel, const std::string& split, const std::string& joined) {
  EXPECT_TRUE(PanelField(panel, kSplitY) == ExpectedField(kStem + split)) << "split sample " << split;
  EXPECT_TRUE(PanelField(panel, kJoinY) == ExpectedField(kStem + joined)) << "joined sample " << joined;
}

// One run of the program's state with the window on the headless platform.
struct Session {
  Session() { InitApp(&app); }
  void Script(NameWindowAction action) { win.script.push_back(std::move(action)); }
  void Type(uint32_t id, const std::string& text) { Script(NameWindowAction::Type(id, text)); }
  void During(std::function<void()> call) { Script(NameWindowAction::Call(std::move(call))); }
  void Open() { RunNameWindow(&app, hp.platform); }
  void ExpectSamples(const std::string& split, const std::string& joined) const {
    spl::ExpectSamples(win.panel, split, joined);
  }

  HeadlessPlatform hp;
  HeadlessNameWindow& win = hp.nameWindow;
  App app;
};

class NameWindowTest : public ::testing::Test, public Session {};

TEST_F(NameWindowTest, OpensWithTheControlsAndTheStoredValues) {
  bool disabledWhileOpen = false;
  uint32_t focus = 0;
  During([&] {
    disabledWhileOpen = !hp.ui.mainWindowEnabled;
    focus = win.focusId;
  });
  Open();

  // "出力ファイル名の設定", outer 450 x 276
  EXPECT_EQ(win.title, "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x90\xDD\x92\xE8");
  EXPECT_EQ(win.outerWidth, 450);
  EXPECT_EQ(win.outerHeight, 276);

  struct Expected {
    uint32_t id;
    int kind, x, y, width, height;
    bool numbersOnly, rightAligned;
    const char* text;
  };
  const Expected kExpected[] = {
      {kSeparatorEdit, kControlEdit, 270, 28, 30, 21, false, false, "_"},
      {kDigitsEdit, kControlEdit, 254, 53, 16, 21, true, true, "2"},
      {kFirstNumberEdit, kControlEdit, 314, 53, 39, 21, true, true, "1"},
      {kSuffixEdit, kControlEdit, 285, 153, 128, 21, false, false, "_cutted"},
      {kOkButton, kControlButton, 173, 224, 100, 21, false, false, "OK"},
  };
  ASSERT_EQ(win.controls.size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const Expected& e = kExpected[i];
    const HeadlessControl& c = win.controls[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(c.control.id, e.id);
    EXPECT_EQ(c.control.kind, e.kind);
    EXPECT_EQ(c.control.x, e.x);
    EXPECT_EQ(c.control.y, e.y);
    EXPECT_EQ(c.control.width, e.width);
    EXPECT_EQ(c.control.height, e.height);
    EXPECT_EQ(c.control.numbersOnly, e.numbersOnly);
    EXPECT_EQ(c.control.rightAligned, e.rightAligned);
    EXPECT_EQ(c.text, e.text);
  }
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_EQ(focus, kSeparatorEdit);
  EXPECT_EQ(hp.ui.beeps, 0);
  ExpectSamples("_01.wav", "_cutted.wav");
}

TEST_F(NameWindowTest, PanelHasFramesWithTitleGapsAndLabels) {
  Open();
  // 2-pixel pen: a horizontal edge also covers the row above, a vertical one the column left.
  EXPECT_EQ(PixelAt(win.panel, 300, 14), kBlack);
  EXPECT_EQ(PixelAt(win.panel, 300, 13), kBlack);
  EXPECT_EQ(PixelAt(win.panel, 300, 15), kFace);
  EXPECT_EQ(PixelAt(win.panel, 15, 60), kBlack);
  EXPECT_EQ(PixelAt(win.panel, 14, 60), kBlack);
  EXPECT_EQ(PixelAt(win.panel, 428, 160), kBlack);
  EXPECT_EQ(PixelAt(win.panel, 100, 210), kBlack);
  EXPECT_EQ(PixelAt(win.panel, 220, 14), kFace) << "gap for the title";
  EXPECT_EQ(PixelAt(win.panel, 220, 139), kFace) << "gap for the title";
  EXPECT_EQ(PixelAt(win.panel, 15, 211), kFace);

  struct Label {
    int x, y;
    std::string text;
  };
  const Label kLabels[] = {
      {170, 5, "\x95\xAA\x8A\x84\x82\xB5\x82\xC4\x8F\x6F\x97\xCD"},    // 分割して出力
      {200, 55, "\x2B\x20\x94\xD4\x8D\x86"},                           // + 番号
      {278, 55, "\x8C\x85\x81\x69"},                                   // 桁（
      {360, 55, "\x82\xA9\x82\xE7\x81\x6A"},                           // から）
      {170, 130, "\x98\x41\x8C\x8B\x82\xB5\x82\xC4\x8F\x6F\x97\xCD"},  // 連結して出力
  };
  for (const Label& label : kLabels) {
    bool found = false;
    for (const TextRecord& t : win.panel.texts) {
      if (t.x == label.x && t.y == label.y && t.bytes == label.text) {
        found = true;
        EXPECT_EQ(t.textColor, kBlack);
        EXPECT_EQ(t.bkColor, kFace);
      }
    }
    EXPECT_TRUE(found) << label.x << "," << label.y;
  }
}

// A forbidden byte anywhere in what would be stored beeps and gives the edit its stored
// text back; the stored values and the samples stay.
TEST_F(NameWindowTest, ForbiddenCharactersAreRefused) {
  struct Case {
    const char* name;
    uint32_t id;
    std::string typed;
  };
  const Case kCases[] = {
      {"suffix_question", kSuffixEdit, "_cutted?"},
      {"suffix_dbcs_trail_5c", kSuffixEdit, "_\x95\x5C"},  // 表: its second byte is "\"
      {"separator_colon", kSeparatorEdit, "_:"},
      {"separator_dbcs_trail_5c", kSeparatorEdit, "\x83\x5C"},  // ソ
      {"suffix_star_at_limit", kSuffixEdit, "abcdefghijklmn*"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Session t;
    std::vector<uint32_t> splitBefore, joinedBefore, splitAfter, joinedAfter;
    std::string shown;
    int beeps = -1;
    t.During([&] {
      splitBefore = PanelField(t.win.panel, kSplitY);
      joinedBefore = PanelField(t.win.panel, kJoinY);
    });
    t.Type(c.id, c.typed);
    t.During([&] {
      splitAfter = PanelField(t.win.panel, kSplitY);
      joinedAfter = PanelField(t.win.panel, kJoinY);
      shown = t.win.TextOf(c.id);
      beeps = t.hp.ui.beeps;
    });
    t.Open();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shown, c.id == kSuffixEdit ? "_cutted" : "_");
    EXPECT_STREQ(t.app.settings.numberSeparator, "_");
    EXPECT_STREQ(t.app.settings.outputSuffix, "_cutted");
    EXPECT_TRUE(splitBefore == splitAfter);
    EXPECT_TRUE(joinedBefore == joinedAfter);
  }
}

TEST_F(NameWindowTest, EachForbiddenByteIsRefusedInBothTexts) {
  const char kForbidden[] = {'"', '*', '/', ':', '<', '>', '?', '\\', '|'};
  for (char f : kForbidden) {
    Type(kSeparatorEdit, std::string("a") + f);
    Type(kSuffixEdit, std::string("b") + f);
  }
  Open();
  EXPECT_EQ(hp.ui.beeps, 18);
  EXPECT_STREQ(app.settings.numberSeparator, "_");
  EXPECT_STREQ(app.settings.outputSuffix, "_cutted");
}

// What is stored: at most 3 or 15 bytes, whole characters only, and a terminator; the bytes
// after it keep what stood there before.
TEST_F(NameWindowTest, TextsAreStoredWithinTheirFields) {
  // A text longer than its field (3 and 15 Shift-JIS bytes), or with a forbidden character
  // anywhere, even past the limit, beeps and the edit gets its stored text back: the field
  // is limited as typed and nothing is shortened silently.
  struct Case {
    const char* name;
    uint32_t id;
    std::string typed;
    std::string stored;  // what the field holds afterwards
    int beeps;
  };
  const Case kCases[] = {
      {"suffix_15_bytes", kSuffixEdit, "abcdefghijklmno", "abcdefghijklmno", 0},
      {"suffix_20_chars", kSuffixEdit, "abcdefghijklmnopqrst", "_cutted", 1},
      {"suffix_empty", kSuffixEdit, "", "", 0},
      {"suffix_forbidden_past_limit", kSuffixEdit, "abcdefghijklmno?", "_cutted", 1},
      {"separator_three", kSeparatorEdit, "-#-", "-#-", 0},
      {"separator_forbidden_past_limit", kSeparatorEdit, "abc:", "_", 1},
      {"separator_double_byte", kSeparatorEdit, "\x83\x41-", "\x83\x41-", 0},  // ア-
      {"separator_four_bytes", kSeparatorEdit, "ab\x83\x41", "_", 1},           // abア
      {"suffix_sixteen_bytes", kSuffixEdit, "abcdefghijklmn\x83\x41", "_cutted", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Session t;
    t.Type(c.id, c.typed);
    t.Open();
    EXPECT_EQ(t.hp.ui.beeps, c.beeps);
    EXPECT_EQ(t.win.TextOf(c.id), c.beeps == 0 ? c.typed : c.stored)
        << "the edit shows what the field holds";
    bool suffix = c.id == kSuffixEdit;
    const char* field = suffix ? t.app.settings.outputSuffix : t.app.settings.numberSeparator;
    EXPECT_EQ(std::string(field), c.stored);
    // Stored with its terminator; the bytes after it stay as they were.
    size_t fieldBytes = suffix ? kSuffixBytes : kSeparatorBytes;
    std::string want = suffix ? std::string("_cutted", 7) : std::string("_", 1);
    want.resize(fieldBytes, '\0');
    want.replace(0, c.stored.size() + 1, c.stored + std::string(1, '\0'));
    EXPECT_EQ(std::string(field, fieldBytes), want);
    if (suffix) {
      t.ExpectSamples("_01.wav", c.stored + ".wav");
    } else {
      t.ExpectSamples(c.stored + "01.wav", "_cutted.wav");
    }
  }
}

TEST_F(NameWindowTest, SuffixOfTwentyCharactersIsRefusedAndTheSampleKeepsTheStoredOne) {
  Type(kSuffixEdit, "_abcdefghijklmnopqrs");
  Open();
  EXPECT_EQ(hp.ui.beeps, 1);
  EXPECT_STREQ(app.settings.outputSuffix, "_cutted");
  ExpectSamples("_01.wav", "_cutted.wav");
}

TEST_F(NameWindowTest, NumberEditsStoreTheirDecimalValue) {
  struct Case {
    const char* name;
    std::string typed;
    uint32_t value;
  };
  const Case kCases[] = {
      {"empty", "", 0},
      {"seven", "7", 7},
      {"leading_zeros", "007", 7},
      {"largest", "4294967295", 4294967295u},
      {"wraps", "4294967296", 0},
      {"read_14_bytes", "12345678901234567", 1942892530u},  // 12345678901234 mod 2^32
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Session t;
    t.Type(kDigitsEdit, c.typed);
    t.Type(kFirstNumberEdit, c.typed);
    t.Open();
    EXPECT_EQ(static_cast<uint32_t>(t.app.settings.numberDigits), c.value);
    EXPECT_EQ(t.app.settings.firstNumber, c.value);
    EXPECT_EQ(t.hp.ui.beeps, 0);
  }
}

TEST_F(NameWindowTest, DigitsEmptiedShowsNoNumber) {
  Type(kDigitsEdit, "");
  Open();
  EXPECT_EQ(app.settings.numberDigits, 0);
  ExpectSamples("_.wav", "_cutted.wav");
}

TEST_F(NameWindowTest, ThreeDigitsFromSeven) {
  Type(kDigitsEdit, "3");
  Type(kFirstNumberEdit, "7");
  Open();
  EXPECT_EQ(app.settings.numberDigits, 3);
  EXPECT_EQ(app.settings.firstNumber, 7u);
  ExpectSamples("_007.wav", "_cutted.wav");
}

// A shorter sample covers the longer one drawn before it.
TEST_F(NameWindowTest, ShorterSampleCoversTheLongerOne) {
  Type(kSuffixEdit, "_abcdefghijklmn");
  Type(kDigitsEdit, "9");
  Type(kSuffixEdit, "");
  Type(kDigitsEdit, "1");
  Open();
  ExpectSamples("_1.wav", ".wav");
}

// Values the window stores but the names cannot show as they are: digits above nine count
// as nine, digits that wrapped below 0 give no number, the number is taken mod 10^9.
TEST_F(NameWindowTest, UnusualNumbersInTheSample) {
  struct Case {
    const char* name;
    std::string digits;
    std::string first;
    std::string split;
  };
  const Case kCases[] = {
      {"digits_12", "12", "1234567891", "_234567891.wav"},
      {"digits_wrapped_negative", "4294967295", "5", "_.wav"},
      {"first_above_2_31", "2", "3000000012", "_12.wav"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Session t;
    t.Type(kDigitsEdit, c.digits);
    t.Type(kFirstNumberEdit, c.first);
    t.Open();
    t.ExpectSamples(c.split, "_cutted.wav");
  }
}

// Values that came from config.cfg with forbidden characters open as spaces.
TEST_F(NameWindowTest, StoredForbiddenCharactersOpenAsSpaces) {
  std::memcpy(app.settings.numberSeparator, "*", 2);
  std::memcpy(app.settings.outputSuffix, "a*b?", 5);
  std::string separatorShown, suffixShown;
  During([&] {
    separatorShown = win.TextOf(kSeparatorEdit);
    suffixShown = win.TextOf(kSuffixEdit);
  });
  Open();
  EXPECT_EQ(separatorShown, " ");
  EXPECT_EQ(suffixShown, "a b ");
  EXPECT_STREQ(app.settings.numberSeparator, " ");
  EXPECT_STREQ(app.settings.outputSuffix, "a b ");
  EXPECT_EQ(hp.ui.beeps, 0);
  ExpectSamples(" 01.wav", "a b .wav");
}

// Negative digits read back from the edit as the same 32 bits.
TEST_F(NameWindowTest, StoredNumbersOpenAsUnsignedDecimals) {
  app.settings.numberDigits = -1;
  app.settings.firstNumber = 4000000000u;
  Open();
  EXPECT_EQ(win.TextOf(kDigitsEdit), "4294967295");
  EXPECT_EQ(win.TextOf(kFirstNumberEdit), "4000000000");
  EXPECT_EQ(app.settings.numberDigits, -1);
  EXPECT_EQ(app.settings.firstNumber, 4000000000u);
}

TEST_F(NameWindowTest, OkClosesAndEnablesTheMainWindow) {
  Type(kSeparatorEdit, "-");
  Script(NameWindowAction::PressOk());
  Type(kSeparatorEdit, "+");  // never reached: the window is gone
  Open();
  EXPECT_TRUE(win.destroyed);
  EXPECT_FALSE(win.closedAtScriptEnd);
  EXPECT_EQ(win.script.size(), 1u);
  EXPECT_TRUE(hp.ui.mainWindowEnabled);
  EXPECT_STREQ(app.settings.numberSeparator, "-");
  EXPECT_FALSE(hp.queue.quitPosted) << "closing the window does not end the program";
}

TEST_F(NameWindowTest, CloseRequestClosesToo) {
  Script(NameWindowAction::Close());
  Open();
  EXPECT_TRUE(win.destroyed);
  EXPECT_FALSE(win.closedAtScriptEnd);
  EXPECT_TRUE(hp.ui.mainWindowEnabled);
}

// Only the button's click closes: a change code of the button, a click code of an edit,
// the Escape key's IDCANCEL and other messages do nothing.
TEST_F(NameWindowTest, OtherCommandsAreIgnored) {
  bool stillOpen = false;
  During([&] {
    win.Deliver(Message{kMsgCommand, MakeCommandParam(kOkButton, kNotifyEditChange), 0});
    win.Deliver(Message{kMsgCommand, MakeCommandParam(kSuffixEdit, kNotifyButtonClicked), 0});
    win.Deliver(Message{kMsgCommand, MakeCommandParam(2, kNotifyButtonClicked), 0});
    win.Deliver(Message{kMsgLButtonDown, 0, MakeMouseParam(10, 10)});
    stillOpen = win.open;
  });
  Open();
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(win.closedAtScriptEnd);
  EXPECT_TRUE(win.destroyed) << "the script's end pressed OK";
  EXPECT_TRUE(hp.ui.mainWindowEnabled);
}

TEST_F(NameWindowTest, ReopeningShowsTheStoredValues) {
  Type(kSeparatorEdit, "-");
  Type(kDigitsEdit, "3");
  Type(kFirstNumberEdit, "12");
  Type(kSuffixEdit, "_cm");
  Open();
  Open();
  EXPECT_EQ(win.opens, 2);
  EXPECT_EQ(win.TextOf(kSeparatorEdit), "-");
  EXPECT_EQ(win.TextOf(kDigitsEdit), "3");
  EXPECT_EQ(win.TextOf(kFirstNumberEdit), "12");
  EXPECT_EQ(win.TextOf(kSuffixEdit), "_cm");
  ExpectSamples("-012.wav", "_cm.wav");
}

}  // namespace
}  // namespace spl
