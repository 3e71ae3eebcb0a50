// config.cfg through the shell: read at window creation with its menu checks and label,
// written whole by every way of quitting, and read back by the next start.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "doc/settings.h"
#include "platform/headless/name_window_headless.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::Sjis;
using test::WindowFixture;

// Stores v with its lowest byte first, as the record's numbers lie in the file: 0x00010002 becomes
// 02 00 01 00. Nothing checks the range, so the vector must already hold offset + 4 bytes.
void PutU32(std::vector<uint8_t>* b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The record the first quit writes with the defaults.
std::vector<uint8_t> DefaultRecord() {
  // Forty bytes in file order: source mode at 0, sample choice at 4, read mode at 8, separator at
  // 12 (4 bytes), suffix at 16 (16 bytes), digits at 32, first number at 36. Both texts are padded
  // with zeros to their full width. The other tests patch this record by these offsets, so a
  // change in the layout has to be carried through to them.
  std::vector<uint8_t> b = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0, 0, 0,
                            '_',  'c', 'u', 't', 't', 'e', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x02, 0, 0, 0, 0x01, 0, 0, 0};
  return b;
}

// One way of quitting. Only the message's id and wParam are sent; its third value is not used by
// the test.
struct QuitCase {
  const char* id;
  Message message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// QuitCase. Failures then print the id instead of the raw bytes of the struct.
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.id; }

// The parameterised runs are registered as Ways/ShellQuit, while the plain tests below are
// registered as ShellQuit. A test filter therefore has to cover both names to run them all.
class ShellQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(ShellQuit, FirstQuitWritesTheDefaultRecord) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  EXPECT_EQ(f.Send(GetParam().message.id, GetParam().message.wParam), 0u);
  EXPECT_TRUE(f.app->quitRequested);
  EXPECT_TRUE(f.hp.queue.quitPosted);
  // No config.cfg was put in place beforehand, so these bytes come from the defaults alone.
  EXPECT_EQ(test::ReadBytes(f.ConfigFile()), DefaultRecord());
  EXPECT_FALSE(test::FileExists(f.ConfigFile() + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellQuit,
                         ::testing::Values(QuitCase{"close", Message{kMsgClose, 0, 0}},
                                           QuitCase{"destroy", Message{kMsgDestroy, 0, 0}},
                                           QuitCase{"quit_command", Message{kMsgCommand, kCmdQuit, 0}}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                           // The id becomes part of the test's name, so it must be unique here and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.id);
                         });

// All seven values, changed through the menu and the output-name window, travel through
// the quit command and the next start's creation work.
TEST(ShellQuit, ChangedSettingsComeBackAtTheNextStart) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  // These three items choose source mode 2, sample choice 3 and read mode 1. All differ from the
  // defaults 1, 0 and 0, so a value that was not saved would show up below.
  f.Command(1014);
  f.Command(1017);
  f.Command(1019);
  // The script is queued before command 1011 opens the name window, which plays it. Control 1000
  // takes the separator, 1001 the digits, 1002 the first number and 1003 the suffix.
  f.hp.nameWindow.script.push_back(NameWindowAction::Type(1000, "-#"));
  f.hp.nameWindow.script.push_back(NameWindowAction::Type(1001, "3"));
  f.hp.nameWindow.script.push_back(NameWindowAction::Type(1002, "0"));
  f.hp.nameWindow.script.push_back(NameWindowAction::Type(1003, Sjis("_カット")));
  f.hp.nameWindow.script.push_back(NameWindowAction::PressOk());
  EXPECT_EQ(f.Command(1011), 0u);
  EXPECT_EQ(f.Command(kCmdQuit), 0u);
  // Closing the window afterwards runs no second quit.
  f.Send(kMsgDestroy);
  std::vector<uint8_t> written = test::ReadBytes(f.ConfigFile());
  ASSERT_EQ(written.size(), 40u);

  // The second start uses a fresh platform and App and shares only the program folder with the
  // first, so the values checked below can reach it only through the file.
  HeadlessPlatform next;
  App app;
  InitApp(&app);
  next.platform.commandLine = f.programDir + "/spotlift";
  ASSERT_EQ(CreateMainWindow(&app, next.platform), kCreated);
  EXPECT_EQ(app.settings.sourceMode, 2);
  EXPECT_EQ(app.settings.sampleCountChoice, 3);
  EXPECT_EQ(app.settings.readMode, 1);
  EXPECT_EQ(std::string(app.settings.numberSeparator), "-#");
  EXPECT_EQ(std::string(app.settings.outputSuffix), Sjis("_カット"));
  EXPECT_EQ(app.settings.numberDigits, 3);
  EXPECT_EQ(app.settings.firstNumber, 0u);
  // In each group the check must have left the default item (1013, 1016, 1018) as well as reached
  // the chosen one.
  EXPECT_EQ(next.ui.menuStates[1014], kMenuChecked);
  EXPECT_EQ(next.ui.menuStates[1013], kMenuEnabled);
  EXPECT_EQ(next.ui.menuStates[1017], kMenuChecked);
  EXPECT_EQ(next.ui.menuStates[1016], kMenuEnabled);
  EXPECT_EQ(next.ui.menuStates[1019], kMenuChecked);
  EXPECT_EQ(next.ui.menuStates[1018], kMenuEnabled);
}

// A text made shorter in the window is stored over the longer one, terminator included; the
// bytes after it stay as they were and are written as they stand.
TEST(ShellQuit, ShortenedTextsKeepTheBytesAfterTheirTerminator) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.hp.nameWindow.script.push_back(NameWindowAction::Type(1000, "-=+"));
  // The second text goes into the same field. The '+' expected below can only be there if the
  // first text had already been stored when this one was typed.
  f.hp.nameWindow.script.push_back(NameWindowAction::Type(1000, "~"));
  f.hp.nameWindow.script.push_back(NameWindowAction::Type(1003, "_ab"));
  f.Command(1011);
  f.Command(kCmdQuit);
  std::vector<uint8_t> written = test::ReadBytes(f.ConfigFile());
  ASSERT_EQ(written.size(), 40u);
  std::vector<uint8_t> separator(written.begin() + 12, written.begin() + 16);
  std::vector<uint8_t> suffix(written.begin() + 16, written.begin() + 32);
  // "-=+" fills the field as '-', '=', '+', 0. Storing "~" with its terminator replaces the first
  // two bytes only, which leaves '+', 0 behind.
  EXPECT_EQ(separator, (std::vector<uint8_t>{'~', 0, '+', 0}));
  // "_ab" and its terminator cover the first four bytes of the default "_cutted", so "ted" remains
  // after them.
  EXPECT_EQ(suffix, (std::vector<uint8_t>{'_', 'a', 'b', 0, 't', 'e', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The text fields of a config.cfg are taken as stored, bytes after the terminator included,
// and written back so; forbidden bytes anywhere in a field become spaces.
TEST(ShellQuit, TextFieldsAreWrittenBackAsStored) {
  struct Case {
    const char* id;
    std::vector<uint8_t> separator;  // 4 bytes in the file
    std::vector<uint8_t> suffix;     // 16 bytes in the file
    std::vector<uint8_t> separatorWritten;
    std::vector<uint8_t> suffixWritten;
  };
  const std::vector<uint8_t> kLeftOver = {'_', 'a', 'b', 0, 't', 'e', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // In the last case neither field has a terminator. The final byte of each gives way to a zero,
  // so "abcd" is written back as "abc" and the suffix loses its 'p'.
  const Case kCases[] = {
      {"left_over_bytes", {'-', 0, 'x', 0}, kLeftOver, {'-', 0, 'x', 0}, kLeftOver},
      {"forbidden_after_the_terminator",
       {'-', 0, '*', 0},
       {'_', 0, '?', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {'-', 0, ' ', 0},
       {'_', 0, ' ', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no_terminator",
       {'a', 'b', 'c', 'd'},
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'},
       {'a', 'b', 'c', 0},
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    WindowFixture f;
    std::vector<uint8_t> file = DefaultRecord();
    // The separator must be exactly 4 bytes and the suffix exactly 16. A longer vector would run
    // into the next field of the record.
    std::copy(c.separator.begin(), c.separator.end(), file.begin() + 12);
    std::copy(c.suffix.begin(), c.suffix.end(), file.begin() + 16);
    // The file has to be there before Create, because the settings are read while the window is
    // being created.
    ASSERT_TRUE(test::WriteBytes(f.ConfigFile(), file));
    ASSERT_EQ(f.Create(), kCreated);
    f.Send(kMsgClose);
    std::vector<uint8_t> written = test::ReadBytes(f.ConfigFile());
    ASSERT_EQ(written.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 12, written.begin() + 16), c.separatorWritten);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 16, written.begin() + 32), c.suffixWritten);
  }
}

// A program folder that cannot be written keeps config.cfg under XDG_CONFIG_HOME in both
// directions, even when an earlier config.cfg lies beside the program.
TEST(ShellConfigPlace, ReadWhereItIsWritten) {
  WindowFixture f;
  ASSERT_TRUE(test::WriteBytes(f.ConfigFile(), DefaultRecord()));
  const std::string xdg = f.temp.path() + "/xdg/spotlift/config.cfg";
  // The second argument says whether the program folder can be written and alone decides the
  // place. The third tells writing from reading and must not change the answer, or a start would
  // miss what the last quit saved.
  EXPECT_EQ(ConfigPathFor(f.programDir, false, true), xdg);
  EXPECT_EQ(ConfigPathFor(f.programDir, false, false), xdg);
  EXPECT_EQ(ConfigPathFor(f.programDir, true, true), f.ConfigFile());
  EXPECT_EQ(ConfigPathFor(f.programDir, true, false), f.ConfigFile());
}

// The folders of XDG_CONFIG_HOME are made as far as needed.
TEST(ShellConfigPlace, DeepConfigHomeIsMade) {
  WindowFixture f;
  const std::string home = f.temp.path() + "/a/b/c";
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  AppSettings settings = DefaultSettings();
  // Four differs from the default of 2, so the value read back cannot be a leftover of
  // DefaultSettings.
  settings.numberDigits = 4;
  EXPECT_TRUE(WriteConfigFile(f.hp.files, ConfigPathFor(f.programDir, false, true), settings));
  AppSettings back = DefaultSettings();
  EXPECT_TRUE(ReadConfigFile(f.hp.files, ConfigPathFor(f.programDir, false, false), &back));
  EXPECT_EQ(back.numberDigits, 4);
  EXPECT_TRUE(test::FileExists(home + "/spotlift/config.cfg"));
}

// A config.cfg and what the window must make of it. The numbers are the settings expected after
// reading, which can differ from the stored ones.
struct ReadCase {
  const char* id;
  std::vector<uint8_t> file;
  int32_t sourceMode, sampleCountChoice, readMode, numberDigits;
  uint32_t firstNumber;
  std::vector<uint32_t> checked;  // of 1012..1019
  const char* label;              // UTF-8, drawn at the first paint
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.id; }

// Builds a record with the given numbers and the default separator and suffix. Digits come before
// the first number, as in the file.
std::vector<uint8_t> Record(uint32_t mode, uint32_t samples, uint32_t read, uint32_t digits = 2,
                            uint32_t first = 1) {
  std::vector<uint8_t> b = DefaultRecord();
  PutU32(&b, 0, mode);
  PutU32(&b, 4, samples);
  PutU32(&b, 8, read);
  PutU32(&b, 32, digits);
  PutU32(&b, 36, first);
  return b;
}

// One byte less than a whole record, the nearest length that must be refused.
std::vector<uint8_t> Shortened(std::vector<uint8_t> b) {
  b.resize(39);
  return b;
}

class ShellConfigRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ShellConfigRead, FieldsChecksAndLabel) {
  const ReadCase& c = GetParam();
  WindowFixture f;
  ASSERT_TRUE(test::WriteBytes(f.ConfigFile(), c.file));
  ASSERT_EQ(f.Create(), kCreated);
  EXPECT_EQ(f.app->settings.sourceMode, c.sourceMode);
  EXPECT_EQ(f.app->settings.sampleCountChoice, c.sampleCountChoice);
  EXPECT_EQ(f.app->settings.readMode, c.readMode);
  EXPECT_EQ(f.app->settings.numberDigits, c.numberDigits);
  EXPECT_EQ(f.app->settings.firstNumber, c.firstNumber);
  // All eight items are looked at, so a second check left in a group fails as well as a missing
  // one.
  for (uint32_t id = 1012; id <= 1019; ++id) {
    bool want = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
    EXPECT_EQ(f.hp.ui.menuStates[id], want ? kMenuChecked : kMenuEnabled) << "item " << id;
  }
  f.Paint();
  std::string why;
  EXPECT_TRUE(test::TextShown(f.surface(), 300, 370, Sjis(c.label), Rgb(255, 255, 255), Rgb(48, 48, 48), &why))
      << why;
}

// Only the low 16 bits of the mode count, so 0x00010002 reads as 2, and mode 3 falls back to 0,
// manual. Sample choices 0, 1 and 3 check items 1016, 1015 and 1017, which is not numeric order.
// The unknown values 9 and 4 stay in the settings while their groups keep the default check. A
// short or empty file changes nothing: none of 2, 3, 1, 4, 9 gets through.
INSTANTIATE_TEST_SUITE_P(
    Files, ShellConfigRead,
    ::testing::Values(
        ReadCase{"defaults", DefaultRecord(), 1, 0, 0, 2, 1, {1013, 1016, 1018}, "ソース　TV or ラジオ　"},
        ReadCase{"low_16_bits_of_the_mode", Record(0x00010002, 0, 0), 2, 0, 0, 2, 1, {1014, 1016, 1018},
                 "ソース　ストリーミング"},
        ReadCase{"mode_3_is_manual", Record(3, 0, 0), 0, 0, 0, 2, 1, {1012, 1016, 1018}, "手動カット設定　　　　"},
        ReadCase{"samples_and_reading", Record(1, 1, 1), 1, 1, 1, 2, 1, {1013, 1015, 1019},
                 "ソース　TV or ラジオ　"},
        ReadCase{"few_samples", Record(1, 3, 0), 1, 3, 0, 2, 1, {1013, 1017, 1018}, "ソース　TV or ラジオ　"},
        ReadCase{"unknown_values_leave_their_groups", Record(0, 9, 4), 0, 9, 4, 2, 1, {1012, 1016, 1018},
                 "手動カット設定　　　　"},
        ReadCase{"digits_before_first_number", Record(1, 0, 0, 5, 7), 1, 0, 0, 5, 7, {1013, 1016, 1018},
                 "ソース　TV or ラジオ　"},
        ReadCase{"short_file_ignored", Shortened(Record(2, 3, 1, 4, 9)), 1, 0, 0, 2, 1, {1013, 1016, 1018},
                 "ソース　TV or ラジオ　"},
        ReadCase{"empty_file_ignored", {}, 1, 0, 0, 2, 1, {1013, 1016, 1018}, "ソース　TV or ラジオ　"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.id); });

// Choice 0 has a menu item of its own, so it must not be taken for a missing value and replaced at
// the next quit. The nonzero neighbours 2 and 1 show that the record really was read.
TEST(ShellConfigRead, SampleChoiceZeroStaysZero) {
  WindowFixture f;
  ASSERT_TRUE(test::WriteBytes(f.ConfigFile(), Record(2, 0, 1)));
  ASSERT_EQ(f.Create(), kCreated);
  f.Send(kMsgClose);
  std::vector<uint8_t> written = test::ReadBytes(f.ConfigFile());
  ASSERT_EQ(written.size(), 40u);
  EXPECT_EQ(test::U32At(written, 0), 2u);
  EXPECT_EQ(test::U32At(written, 4), 0u);
  EXPECT_EQ(test::U32At(written, 8), 1u);
}

// A config.cfg that is a FIFO is ignored without waiting for a writer: the defaults stay.
// The alarm ends the test binary if the read blocks.
TEST(ShellConfigRead, FifoInItsPlaceIsIgnored) {
  WindowFixture f;
  // Opening a FIFO for reading normally blocks until some process opens it for writing, and here
  // none does.
  ASSERT_EQ(::mkfifo(f.ConfigFile().c_str(), 0644), 0);
  ::alarm(10);
  AppSettings settings = DefaultSettings();
  // A value other than the default shows that a failed read leaves the caller's settings untouched
  // instead of resetting them.
  settings.numberDigits = 5;
  EXPECT_FALSE(ReadConfigFile(f.hp.files, f.ConfigFile(), &settings));
  EXPECT_EQ(settings.numberDigits, 5);
  // Creation meets the same FIFO on its own path through the shell, still under the alarm, and
  // must succeed.
  ASSERT_EQ(f.Create(), kCreated);
  ::alarm(0);
  // Comparing the serialised records covers all the stored settings at once, the bytes after the
  // texts' terminators included.
  uint8_t now[kConfigBytes], defaults[kConfigBytes];
  SerializeConfig(f.app->settings, now);
  SerializeConfig(DefaultSettings(), defaults);
  EXPECT_EQ(std::memcmp(now, defaults, kConfigBytes), 0);
}

}  // namespace
}  // namespace spl
