// config.cfg through the shell: read at window creation with its menu checks and label,
// written whole by every way of quitting, and read back by the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/settings.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::Sjis;
using test::WindowFixture;

void PutU32(std::vector<uint8_t>* b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The record the first quit writes with the defaults.
std::vector<uint8_t> DefaultRecord() {
  std::vector<uint8_t> b = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0, 0, 0,
                            '_',  'c', 'u', 't', 't', 'e', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x02, 0, 0, 0, 0x01, 0, 0, 0};
  return b;
}

struct QuitCase {
  const char* id;
  Message message;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.id; }

class ShellQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(ShellQuit, FirstQuitWritesTheDefaultRecord) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  EXPECT_EQ(f.Send(GetParam().message.id, GetParam().message.wParam), 0u);
  EXPECT_TRUE(f.app->quitRequested);
  EXPECT_TRUE(f.hp.queue.quitPosted);
  EXPECT_EQ(test::ReadBytes(f.ConfigFile()), DefaultRecord());
  EXPECT_FALSE(test::FileExists(f.ConfigFile() + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellQuit,
                         ::testing::Values(QuitCase{"close", Message{kMsgClose, 0, 0}},
                                           QuitCase{"destroy", Message{kMsgDestroy, 0, 0}},
                                           QuitCase{"quit_command", Message{kMsgCommand, kCmdQuit, 0}}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                           return std::string(info.param.id);
                         });

TEST(ShellQuit, ChangedSettingsComeBackAtTheNextStart) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Command(1014);
  f.Command(1017);
  f.Command(1019);
  std::strcpy(f.app->settings.outputSuffix, "_cm");
  f.app->settings.numberDigits = 3;
  f.app->settings.firstNumber = 0;
  f.Send(kMsgClose);
  // Closing also destroys the window; the second pass of the quit path writes nothing new.
  f.Send(kMsgDestroy);
  std::vector<uint8_t> written = test::ReadBytes(f.ConfigFile());
  ASSERT_EQ(written.size(), 40u);

  HeadlessPlatform next;
  App app;
  InitApp(&app);
  next.platform.commandLine = f.programDir + "/spotlift";
  ASSERT_EQ(CreateMainWindow(&app, next.platform), kCreated);
  EXPECT_EQ(app.settings.sourceMode, 2);
  EXPECT_EQ(app.settings.sampleCountChoice, 3);
  EXPECT_EQ(app.settings.readMode, 1);
  EXPECT_STREQ(app.settings.outputSuffix, "_cm");
  EXPECT_EQ(app.settings.numberDigits, 3);
  EXPECT_EQ(app.settings.firstNumber, 0u);
  EXPECT_EQ(next.ui.menuStates[1014], kMenuChecked);
  EXPECT_EQ(next.ui.menuStates[1013], kMenuEnabled);
  EXPECT_EQ(next.ui.menuStates[1017], kMenuChecked);
  EXPECT_EQ(next.ui.menuStates[1016], kMenuEnabled);
  EXPECT_EQ(next.ui.menuStates[1019], kMenuChecked);
  EXPECT_EQ(next.ui.menuStates[1018], kMenuEnabled);
}

struct ReadCase {
  const char* id;
  std::vector<uint8_t> file;
  int32_t sourceMode, sampleCountChoice, readMode, numberDigits;
  uint32_t firstNumber;
  std::vector<uint32_t> checked;  // of 1012..1019
  const char* label;              // UTF-8, drawn at the first paint
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.id; }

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
  for (uint32_t id = 1012; id <= 1019; ++id) {
    bool want = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
    EXPECT_EQ(f.hp.ui.menuStates[id], want ? kMenuChecked : kMenuEnabled) << "item " << id;
  }
  f.Paint();
  std::string why;
  EXPECT_TRUE(test::TextShown(f.surface(), 300, 370, Sjis(c.label), Rgb(255, 255, 255), Rgb(48, 48, 48), &why))
      << why;
}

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

}  // namespace
}  // namespace spl
