// The main window as a user meets it: the menu bar, the command line, the required picture,
// the dispatch of commands (settings groups, help, version, unknown ids) and the loop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "doc/settings.h"
#include "detect/cut_list.h"
#include "platform/language.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::Sjis;
using test::WindowFixture;

// Checks the main window against a headless host that records what the window does instead of
// showing it. A test builds a fresh WindowFixture, creates the window, sends commands or messages,
// and then reads the recorded menu states, boxes, opened files and pixels together with the app's
// own fields. Creation has to succeed before anything else is meaningful, so its result is
// asserted first. The menu, the radio groups, the command line and the picture are driven by
// tables of cases, so new behaviour there usually means a new or changed row. The current language
// is shared by the whole process and has to be put back by the test that changes it.
struct MenuLine {
  int depth;
  const char* text;  // UTF-8
  // Zero for popups and separators, which send no command; their state is then not compared.
  uint32_t id;
  uint32_t state;
};

// Rows stand in display order and depth gives the nesting: an entry of depth 2 belongs to the
// nearest depth 1 row above it. An empty text is a separator. State 8 marks the default of each
// group, for example 1013, 1016 and 1018, the same three that the "initial" radio case expects to
// be checked.
const MenuLine kExpectedMenu[] = {
    {0, "ファイル(&F)", 0, 0},
    {1, "開く(&O)", 1005, 0},
    {1, "", 0, 0},
    {1, "分割して出力(&D)", 1006, 3},
    {1, "連結して出力(&C)", 1007, 3},
    {1, "", 0, 0},
    {1, "マークを読み込む(&I)...", 1025, 3},
    {1, "マークを書き出す(&E)...", 1026, 3},
    {1, "自動検出に戻す(&A)", 1027, 3},
    {1, "", 0, 0},
    {1, "&1", 1051, 0},
    {1, "&2", 1052, 0},
    {1, "&3", 1053, 0},
    {1, "&4", 1054, 0},
    {1, "&5", 1055, 0},
    {1, "", 0, 0},
    {1, "終了(&Q)", 1008, 0},
    {0, "編集(&E)", 0, 0},
    {1, "元に戻す(&U)", 1009, 3},
    {1, "やり直し(&R)", 1010, 3},
    {0, "設定(&S)", 0, 0},
    {1, "出力ファイル名(&F)", 1011, 0},
    {1, "ソース指定(&S)", 0, 0},
    {2, "手動カット(&M)", 1012, 0},
    {2, "", 0, 0},
    {2, "TV or ラジオ (&T)", 1013, 8},
    {2, "ストリーミング(&S)", 1014, 0},
    {1, "音量取得サンプル数(&V)", 0, 0},
    {2, "多(&1)", 1015, 0},
    {2, "中(&2)", 1016, 8},
    {2, "少(&3)", 1017, 0},
    {1, "読み込み設定(&R)", 0, 0},
    {2, "メモリを節約（標準）(&S)", 1018, 8},
    {2, "ディスクアクセスを高速化(&F)", 1019, 0},
    {1, "検出方法(&D)", 0, 0},
    {2, "標準(&N)", 1022, 8},
    {2, "高精度(&P)", 1023, 0},
    {1, "出力形式(&O)", 0, 0},
    {2, "元の形式(&S)", 1030, 8},
    {2, "WAV(&W)", 1031, 0},
    {1, "表示(&I)", 0, 0},
    {2, "編集を表示(&E)", 1041, 8},
    {2, "区間一覧(&L)", 1042, 0},
    {1, "言語 / Language(&L)", 0, 0},
    {2, "日本語(&J)", 1060, 8},
    {2, "English(&E)", 1061, 0},
    {0, "ヘルプ(&H)", 0, 0},
    {1, "マニュアル(&M)", 1020, 0},
    {1, "バージョン情報(&V)", 1021, 0},
};

TEST(MainWindowMenu, BarInDisplayOrderWithInitialStates) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  const std::vector<MenuEntry>& bar = f.hp.ui.menuBar;
  // Asserted rather than expected, because the loop below indexes the table by the bar's size and
  // would run past its end if the bar were longer.
  ASSERT_EQ(bar.size(), std::size(kExpectedMenu));
  for (size_t i = 0; i < bar.size(); ++i) {
    const MenuLine& want = kExpectedMenu[i];
    EXPECT_EQ(bar[i].depth, want.depth) << i;
    // The window holds its texts in Shift-JIS while the table is UTF-8, so the expected text is
    // converted before the comparison.
    EXPECT_EQ(std::string(bar[i].textSjis), Sjis(want.text)) << i << " " << want.text;
    EXPECT_EQ(bar[i].commandId, want.id) << i << " " << want.text;
    // Popups and separators share id 0, so a lookup by id could not tell them apart.
    if (want.id != 0) {
      EXPECT_EQ(bar[i].initialState, want.state) << want.text;
      // The state is checked twice: as the entry was built, and in the live table by id that later
      // commands change.
      EXPECT_EQ(f.hp.ui.menuStates[want.id], want.state) << want.text;
    }
  }
  EXPECT_EQ(f.hp.ui.title, "Spotlift");
  EXPECT_TRUE(f.hp.ui.boxes.empty());
}

// The eight ids of the three groups and which of them is checked after each command.
constexpr uint32_t kGroupIds[] = {1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019};

struct RadioCase {
  const char* id;
  std::vector<uint32_t> commands;  // run in order on a fresh window
  // The complete set: an id of the groups that is not listed here must be unchecked, so a check
  // left behind by an earlier command fails the case.
  std::vector<uint32_t> checked;   // the items checked afterwards; all others of the groups 0
  int32_t sourceMode, sampleCountChoice, readMode;
};

// GoogleTest finds this by argument-dependent lookup and prints the short id in failure messages
// instead of a dump of the struct's bytes. It has to stay in the namespace of the type.
void PrintTo(const RadioCase& c, std::ostream* os) { *os << c.id; }

class MainWindowRadio : public ::testing::TestWithParam<RadioCase> {};

// Runs the commands in order on a new window, then compares all eight items and the three
// settings, so a command that disturbs another group is caught as well.
TEST_P(MainWindowRadio, OneCheckPerGroupAndTheField) {
  const RadioCase& c = GetParam();
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  for (uint32_t command : c.commands) EXPECT_EQ(f.Command(command), 0u);
  for (uint32_t id : kGroupIds) {
    bool want = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
    EXPECT_EQ(f.hp.ui.menuStates[id], want ? kMenuChecked : kMenuEnabled) << c.id << " item " << id;
  }
  EXPECT_EQ(f.app->settings.sourceMode, c.sourceMode) << c.id;
  EXPECT_EQ(f.app->settings.sampleCountChoice, c.sampleCountChoice) << c.id;
  EXPECT_EQ(f.app->settings.readMode, c.readMode) << c.id;
}

// Sample count choices 0 and 2 both show 1016 as checked: 0 is the value of a new window, and 2 is
// what choosing 1016 stores. In "medium_sets_two", 1015 stores 1 and 1016 then stores 2, while the
// menu looks as it did at the start.
INSTANTIATE_TEST_SUITE_P(
    Groups, MainWindowRadio,
    ::testing::Values(
        RadioCase{"initial", {}, {1013, 1016, 1018}, 1, 0, 0},
        RadioCase{"manual", {1012}, {1012, 1016, 1018}, 0, 0, 0},
        RadioCase{"streaming", {1014}, {1014, 1016, 1018}, 2, 0, 0},
        RadioCase{"streaming_then_tv", {1014, 1013}, {1013, 1016, 1018}, 1, 0, 0},
        RadioCase{"few", {1017}, {1013, 1017, 1018}, 1, 3, 0},
        RadioCase{"many", {1015}, {1013, 1015, 1018}, 1, 1, 0},
        RadioCase{"medium_sets_two", {1015, 1016}, {1013, 1016, 1018}, 1, 2, 0},
        RadioCase{"faster_disk", {1019}, {1013, 1016, 1019}, 1, 0, 1},
        RadioCase{"back_to_memory_saving", {1019, 1018}, {1013, 1016, 1018}, 1, 0, 0},
        RadioCase{"all_groups", {1012, 1017, 1019}, {1012, 1017, 1019}, 0, 3, 1}),
    [](const ::testing::TestParamInfo<RadioCase>& info) { return std::string(info.param.id); });

// No paint message is sent between a command and its check, so the command itself has to draw the
// label.
TEST(MainWindowRadio, SourceModeRedrawsTheLabelAtOnceWithoutASource) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  std::string why;
  f.Command(1014);
  EXPECT_TRUE(test::TextShown(f.surface(), 300, 370, Sjis("ソース　ストリーミング"), Rgb(255, 255, 255),
                              Rgb(48, 48, 48), &why))
      << why;
  f.Command(1012);
  // The trailing full-width spaces matter: 7 characters and 4 spaces make 11, the length of the
  // streaming label drawn before, so the shorter text covers all of the longer one.
  EXPECT_TRUE(test::TextShown(f.surface(), 300, 370, Sjis("手動カット設定　　　　"), Rgb(255, 255, 255),
                              Rgb(48, 48, 48), &why))
      << why;
  // The sample and read groups draw nothing.
  std::vector<uint32_t> before = test::Region(f.surface(), 0, 0, 1000, 580);
  // The snapshot was taken after the label had been drawn, so a difference now could come only
  // from these two commands.
  f.Command(1017);
  f.Command(1019);
  EXPECT_EQ(test::Region(f.surface(), 0, 0, 1000, 580), before);
}

struct LineCase {
  const char* id;
  std::string commandLine;
  std::string programPath;
  std::string startupFile;
  std::string programDir;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.id; }

class MainWindowCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MainWindowCommandLine, SplitsProgramAndFile) {
  const LineCase& c = GetParam();
  // Filled with junk to show that both results are overwritten, even where the expected value is
  // empty.
  std::string program = "junk", file = "junk";
  SplitCommandLine(c.commandLine, &program, &file);
  EXPECT_EQ(program, c.programPath);
  EXPECT_EQ(file, c.startupFile);
  // Takes the program path just split off, so the two functions are checked as a chain.
  EXPECT_EQ(ProgramDirOf(program), c.programDir);
}

// One space separates program and file, and a second one belongs to the file: "/opt/s/spotlift
// x.wav" gives " x.wav". Quotes are dropped but the blank between two quoted paths stays, which
// makes them one name. A program without a slash has the directory ".", while "/spotlift" has "",
// so that appending "/img" still gives a path from the root. The NUL case passes its length, 11 +
// 1 + 6 = 18, because the string would otherwise end at the NUL and the case would test nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, MainWindowCommandLine,
    ::testing::Values(
        LineCase{"bare_program", "/opt/spotlift/spotlift", "/opt/spotlift/spotlift", "", "/opt/spotlift"},
        LineCase{"trailing_space", "/opt/spotlift/spotlift ", "/opt/spotlift/spotlift", "", "/opt/spotlift"},
        LineCase{"quoted_both", "\"/my apps/spot lift/spotlift\" \"/rec/a show.wav\"",
                 "/my apps/spot lift/spotlift", "/rec/a show.wav", "/my apps/spot lift"},
        LineCase{"unquoted_file_with_spaces", "\"/my apps/spot lift/spotlift\" /rec/a show.wav",
                 "/my apps/spot lift/spotlift", "/rec/a show.wav", "/my apps/spot lift"},
        LineCase{"extra_spaces_belong_to_the_file", "/opt/s/spotlift  x.wav", "/opt/s/spotlift", " x.wav",
                 "/opt/s"},
        LineCase{"two_quoted_paths", "/p/spotlift \"/a b.wav\" \"/c d.wav\"", "/p/spotlift", "/a b.wav /c d.wav",
                 "/p"},
        LineCase{"bare_name", "spotlift /rec/x.wav", "spotlift", "/rec/x.wav", "."},
        LineCase{"relative", "build/spotlift x.wav", "build/spotlift", "x.wav", "build"},
        LineCase{"at_the_root", "/spotlift", "/spotlift", "", ""},
        LineCase{"nul_ends_the_line", std::string("/p/spotlift\0 x.wav", 18), "/p/spotlift", "", "/p"},
        LineCase{"empty", "", "", "", "."}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.id); });

// Builds a second program directory with a space in its name, holding the picture the start
// requires, and points the command line at it.
TEST(MainWindowCreate, ProgramDirWithSpacesFindsThePictureAndKeepsTheFile) {
  WindowFixture f;
  std::string dir = f.temp.path() + "/spot lift";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir + "/img").c_str(), 0755), 0);
  ASSERT_TRUE(test::WriteBytes(dir + "/img/01.bmp", test::BuildBmp(test::BmpLayout{})));
  // The program has to be quoted because its directory contains a space; the file is left unquoted
  // and must still arrive whole.
  f.hp.platform.commandLine = "\"" + dir + "/spotlift\" /rec/a show.wav";
  ASSERT_EQ(CreateMainWindow(f.app.get(), f.hp.platform), kCreated);
  EXPECT_EQ(f.app->programDir, dir);
  EXPECT_EQ(f.app->startupFilePath, "/rec/a show.wav");
  // Opened at the first repaint even without config.cfg.
  EXPECT_EQ(f.app->openAtStart, 1);
  // Creating the window reads the configuration if there is one but must not write one.
  EXPECT_FALSE(test::FileExists(dir + "/config.cfg"));
}

TEST(MainWindowCreate, NoFileNoOpenAtStart) {
  WindowFixture f;
  ASSERT_EQ(f.Create(""), kCreated);
  EXPECT_EQ(f.app->openAtStart, 0);
  // Without a recording the view is 1 long, not 0, and the last cut position agrees with it.
  EXPECT_EQ(f.app->view.length, 1);
  EXPECT_EQ(f.app->cuts.position.back(), 1u);
}

struct PictureCase {
  const char* id;
  std::vector<uint8_t> bytes;  // empty: no file
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.id; }

class MainWindowPicture : public ::testing::TestWithParam<PictureCase> {};

// Each unusable picture must end the same way as a missing one: the same result, one box, and no
// configuration file left behind.
TEST_P(MainWindowPicture, MissingOrUnusableEndsTheStart) {
  const PictureCase& c = GetParam();
  // With false the fixture supplies no picture, which the "missing" case depends on; the other
  // cases write their own bytes.
  WindowFixture f(false);
  if (!c.bytes.empty()) {
    ASSERT_TRUE(test::WriteBytes(f.programDir + "/img/01.bmp", c.bytes));
  }
  EXPECT_EQ(f.Create(), kPictureMissing);
  ASSERT_EQ(f.hp.ui.boxes.size(), 1u);
  EXPECT_EQ(f.hp.ui.boxes[0].text, Sjis("必要なファイルが足りません"));
  EXPECT_EQ(f.hp.ui.boxes[0].caption, "Spotlift");
  EXPECT_FALSE(test::FileExists(f.ConfigFile()));
}

std::vector<uint8_t> Picture(int width, int height) {
  test::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  return test::BuildBmp(layout);
}

std::vector<uint8_t> TextFile() {
  std::string text = "not a picture at all";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Starts from height 150, not the 149 of the "too_short" case, so that the missing bytes are what
// is tested. Bitmap rows are padded to 4 bytes, so at width 1 the 4 bytes removed are the size of
// one row.
std::vector<uint8_t> Truncated() {
  std::vector<uint8_t> b = Picture(1, 150);
  b.resize(b.size() - 4);
  return b;
}

INSTANTIATE_TEST_SUITE_P(Pictures, MainWindowPicture,
                         ::testing::Values(PictureCase{"missing", {}}, PictureCase{"not_a_bitmap", TextFile()},
                                           PictureCase{"too_short", Picture(1, 149)},
                                           PictureCase{"truncated", Truncated()}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the ids of the cases must keep to them and be unique.
                           return std::string(info.param.id);
                         });

TEST(MainWindowPicture, AnyWellFormedBitmapOfTheSizeLoads) {
  for (int bits : {8, 24, 32}) {
    WindowFixture f(false);
    test::BmpLayout layout;
    layout.width = 3;
    layout.height = 160;
    layout.bitsPerPixel = bits;
    ASSERT_TRUE(test::WriteBytes(f.programDir + "/img/01.bmp", test::BuildBmp(layout)));
    EXPECT_EQ(f.Create(), kCreated) << bits;
    EXPECT_TRUE(f.hp.ui.boxes.empty()) << bits;
    // The saved column takes its size from the picture, here 3 by 160, and not from a fixed value.
    EXPECT_EQ(f.app->draw.columnSave.width, 3);
    EXPECT_EQ(f.app->draw.columnSave.height, 160);
  }
}

TEST(MainWindowHelp, ManualBesideTheProgram) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  ASSERT_TRUE(test::WriteBytes(f.programDir + "/manual.htm", {'<', 'p', '>'}));
  EXPECT_EQ(f.Command(1020), 0u);
  ASSERT_EQ(f.hp.ui.shellOpened.size(), 1u);
  EXPECT_EQ(f.hp.ui.shellOpened[0], f.programDir + "/manual.htm");
  EXPECT_TRUE(f.hp.ui.boxes.empty());
}

// A manual that cannot be shown is not a silent nothing: a box says why, with its path.
TEST(MainWindowHelp, ManualThatCannotBeShownGetsABoxWithItsPath) {
  struct Case {
    const char* id;
    bool present;
    // Inverted into shellOpenFails below. It is true in the "missing" case, so the absent file is
    // the sole cause of that box.
    bool programStarts;
    const char* text;  // UTF-8, before the path
  };
  const Case cases[] = {
      {"missing", false, true, "マニュアルが見つかりません。\n"},
      {"no_program", true, false, "マニュアルを開くプログラムが見つかりません。\n"},
  };
  for (const Case& c : cases) {
    WindowFixture f;
    ASSERT_EQ(f.Create(), kCreated);
    if (c.present) {
      ASSERT_TRUE(test::WriteBytes(f.programDir + "/manual.htm", {'<', 'p', '>'}));
    }
    f.hp.ui.shellOpenFails = !c.programStarts;
    f.Command(1020);
    ASSERT_EQ(f.hp.ui.boxes.size(), 1u) << c.id;
    // The whole text is compared: the message, its line break, then the full path.
    EXPECT_EQ(f.hp.ui.boxes[0].text, Sjis(c.text) + f.programDir + "/manual.htm") << c.id;
    EXPECT_EQ(f.hp.ui.boxes[0].caption, "Error") << c.id;
  }
}

// The manual of the window's language opens, the other one when it is missing; with neither,
// the box names the one of the language, in that language.
TEST(MainWindowHelp, ManualOfTheLanguageOrTheOther) {
  struct Case {
    const char* id;
    int32_t language;
    bool japanese;       // manual.htm present
    bool english;        // manual-en.htm present
    const char* opened;  // the file opened; null: a box
    const char* box;     // the box's text before the path (UTF-8)
  };
  const Case cases[] = {
      {"ja both", kLanguageJapanese, true, true, "manual.htm", nullptr},
      {"en both", kLanguageEnglish, true, true, "manual-en.htm", nullptr},
      {"en, only Japanese", kLanguageEnglish, true, false, "manual.htm", nullptr},
      {"ja, only English", kLanguageJapanese, false, true, "manual-en.htm", nullptr},
      {"en, none", kLanguageEnglish, false, false, nullptr, "The manual cannot be found.\n"},
      {"ja, none", kLanguageJapanese, false, false, nullptr, "マニュアルが見つかりません。\n"},
  };
  for (const Case& c : cases) {
    WindowFixture f;
    ASSERT_EQ(f.Create(), kCreated);
    if (c.japanese) {
      ASSERT_TRUE(test::WriteBytes(f.programDir + "/manual.htm", {'<', 'p', '>'}));
    }
    if (c.english) {
      ASSERT_TRUE(test::WriteBytes(f.programDir + "/manual-en.htm", {'<', 'p', '>'}));
    }
    SetCurrentLanguage(c.language);
    f.Command(1020);
    // Restored before the checks, because a failing ASSERT returns from the test at once and would
    // leave English set for the tests that follow.
    SetCurrentLanguage(kLanguageJapanese);
    if (c.opened) {
      ASSERT_EQ(f.hp.ui.shellOpened.size(), 1u) << c.id;
      EXPECT_EQ(f.hp.ui.shellOpened[0], f.programDir + "/" + c.opened) << c.id;
      EXPECT_TRUE(f.hp.ui.boxes.empty()) << c.id;
    } else {
      EXPECT_TRUE(f.hp.ui.shellOpened.empty()) << c.id;
      // Although both files are tried, the box names the one that belongs to the chosen language.
      const char* own = c.language == kLanguageEnglish ? "/manual-en.htm" : "/manual.htm";
      ASSERT_EQ(f.hp.ui.boxes.size(), 1u) << c.id;
      EXPECT_EQ(f.hp.ui.boxes[0].text, Sjis(c.box) + f.programDir + own) << c.id;
    }
  }
}

// Two commands are refused while playing and while busy. The single box at the end also shows that
// they were dropped and not kept for later.
TEST(MainWindowHelp, VersionBoxOnlyWhileIdle) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.app->busyState = kPlaying;
  f.Command(1021);
  f.app->busyState = kBusy;
  f.Command(1021);
  EXPECT_TRUE(f.hp.ui.boxes.empty());
  f.app->busyState = kIdle;
  f.Command(1021);
  ASSERT_EQ(f.hp.ui.boxes.size(), 1u);
  EXPECT_EQ(f.hp.ui.boxes[0].text, "Spotlift 1.05 basic");
  EXPECT_EQ(f.hp.ui.boxes[0].caption, "Version");
}

TEST(MainWindowDispatch, UnknownCommandsAndMessagesDoNothing) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  // Painted first, so that the pixels compared later are those of a drawn window.
  f.Paint();
  std::vector<uint32_t> pixels = test::Region(f.surface(), 0, 0, 1000, 580);
  std::map<uint32_t, uint32_t> states = f.hp.ui.menuStates;
  AppSettings settings = f.app->settings;
  // 1022 is a real menu item, but its detector is already the checked one in a new window, so
  // choosing it must change nothing. 0 is the id of popups and separators, and 0xFFFF is the
  // largest value the low word can hold.
  for (uint32_t id : {0u, 1000u, 1004u, 1022u, 2000u, 0xFFFFu}) EXPECT_EQ(f.Command(id), 0u) << id;
  EXPECT_EQ(f.Send(0x0113), 0u);  // a timer message nobody handles
  EXPECT_EQ(test::Region(f.surface(), 0, 0, 1000, 580), pixels);
  EXPECT_EQ(f.hp.ui.menuStates, states);
  EXPECT_TRUE(f.hp.ui.boxes.empty());
  EXPECT_TRUE(f.hp.ui.shellOpened.empty());
  EXPECT_EQ(f.hp.ui.dialogsShown, 0);
  EXPECT_EQ(f.app->settings.sourceMode, settings.sourceMode);
  EXPECT_FALSE(f.app->quitRequested);
  EXPECT_FALSE(test::FileExists(f.ConfigFile()));
}

TEST(MainWindowDispatch, CommandIdIsTheLowWordOfWParam) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  // The parameter is 65536 + 1014 = 66550; taken whole it would match no command, while its low 16
  // bits give 1014 and set source mode 2.
  f.Command((1u << 16) | 1014u);  // a notification code in the high word
  EXPECT_EQ(f.app->settings.sourceMode, 2);
}

// All four messages are queued before the loop starts. The last asks for the version box, which an
// idle window would show, so the absence of a box proves that the loop stopped at the quit.
TEST(MainWindowLoop, RunsUntilTheQuitPathAndNoFurther) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.hp.queue.Post(Message{kMsgPaint, 0, 0});
  f.hp.queue.Post(Message{kMsgCommand, 1014, 0});
  f.hp.queue.Post(Message{kMsgCommand, kCmdQuit, 0});
  f.hp.queue.Post(Message{kMsgCommand, 1021, 0});
  EXPECT_EQ(RunMessageLoop(f.app.get(), f.hp.platform), 0);
  EXPECT_TRUE(f.app->quitRequested);
  EXPECT_TRUE(f.hp.queue.quitPosted);
  EXPECT_TRUE(f.hp.ui.boxes.empty()) << "nothing after the quit is handled";
  std::vector<uint8_t> config = test::ReadBytes(f.ConfigFile());
  ASSERT_EQ(config.size(), 40u);
  // The quit path saved the settings: the first byte is the source mode 2 that command 1014 set
  // earlier in the same queue.
  EXPECT_EQ(config[0], 2);
}

// The loop returns 0 here just as it does after a quit, so quitRequested is what tells the two
// apart. Without the quit path no configuration is written.
TEST(MainWindowLoop, EndsWhenTheQueueEnds) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.hp.queue.Post(Message{kMsgPaint, 0, 0});
  EXPECT_EQ(RunMessageLoop(f.app.get(), f.hp.platform), 0);
  EXPECT_FALSE(f.app->quitRequested);
  EXPECT_FALSE(test::FileExists(f.ConfigFile()));
}

}  // namespace
}  // namespace spl
