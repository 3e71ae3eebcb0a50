// The window over the files a user reviews: the title naming the open file, the band with the
// position and the length, the note on what an output wrote, Undo and Redo after another
// Open, a file dropped on the window, the recent files kept in settings.json, the overlay's
// setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "detect/cut_list.h"
#include "doc/settings.h"
#include "tests/support/wav_builder.h"
#include "tests/support/window_fixture.h"
#include "view/view.h"

namespace spl {
namespace {

using test::Sjis;
using test::WindowFixture;

constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kBg = Rgb(48, 48, 48);

std::string WriteRecording(const WindowFixture& f, const std::string& name, double seconds) {
  std::string path = f.temp.path() + "/" + name;
  test::WavLayout layout;
  layout.channels = 1;
  layout.sampleRate = 8000;
  layout.bitsPerSample = 16;
  EXPECT_TRUE(test::WriteBytes(
      path, test::BuildWav(layout, test::MakeProgramme(layout, seconds, {5.0, 20.0, 35.0}))));
  return path;
}

void Open(WindowFixture& f, const std::string& path) {
  f.hp.ui.dialogAnswers.push_back(path);
  f.Command(kCmdOpen);
}

TEST(ReviewClock, FormatsStepsAsHoursMinutesSecondsAndHundredths) {
  struct Case {
    const char* id;
    int64_t steps;
    const char* text;
  };
  const Case cases[] = {
      {"zero", 0, "0:00:00.00"},          {"one_step", 1, "0:00:00.00"},
      {"two_steps", 2, "0:00:00.01"},     {"minute", 12000, "0:01:00.00"},
      {"hour_less_a_step", 719999, "0:59:59.99"}, {"three_hours", 2160000, "3:00:00.00"},
      {"2_pow_28", 268435456, "372:49:37.28"},   {"negative", -5, "0:00:00.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatClock(c.steps), c.text) << c.id;
}

TEST(ReviewWindow, TitleAndBandNameTheFileItsPositionAndLength) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  EXPECT_EQ(f.hp.ui.title, "Spotlift");
  Open(f, WriteRecording(f, "show.wav", 50.0));
  ASSERT_TRUE(f.app->envelope.present);
  EXPECT_EQ(f.hp.ui.title, "show.wav - Spotlift");
  std::string why;
  EXPECT_TRUE(test::TextShown(f.surface(), 488, 370, "  0:00:00.00 /   0:00:50.00", kWhite, kBg, &why)) << why;
  f.Send(kMsgKeyDown, kKeyPageDown, 0);  // one minute on: the end at 50 s
  EXPECT_TRUE(test::TextShown(f.surface(), 488, 370, "  0:00:50.00 /   0:00:50.00", kWhite, kBg, &why)) << why;
  // A refused file leaves the title and the band as they were.
  std::string bad = f.temp.path() + "/notes.wav";
  ASSERT_TRUE(test::WriteBytes(bad, std::vector<uint8_t>(64, 'x')));
  Open(f, bad);
  EXPECT_EQ(f.hp.ui.title, "show.wav - Spotlift");
}

TEST(ReviewWindow, TheOutputNoteStandsUntilTheNextAction) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  Open(f, WriteRecording(f, "show.wav", 50.0));
  f.Command(kCmdJoinedOutput);
  ASSERT_FALSE(f.app->bandNoteSjis.empty());
  std::string why;
  EXPECT_TRUE(test::TextShown(f.surface(), 80, 394, f.app->bandNoteSjis, kWhite, kBg, &why)) << why;
  EXPECT_EQ(f.app->bandNoteSjis.rfind(Sjis("出力しました: show_cutted.wav ("), 0), 0u);
  f.Send(kMsgMouseMove, 0, MakeMouseParam(500, 500));  // a move is no action
  EXPECT_FALSE(f.app->bandNoteSjis.empty());
  f.Send(kMsgKeyDown, kKeyRight, 0);
  EXPECT_TRUE(f.app->bandNoteSjis.empty());
  for (int x = 80; x < 1000; ++x) ASSERT_EQ(PixelAt(f.surface(), x, 400), kBg) << x;
}

TEST(ReviewWindow, OutputNoteNamesTheFilesWritten) {
  OutputReport one;
  one.written = {"/music/show_cutted.wav"};
  one.keptSteps = 2 * 3600 * 200 + 123;
  EXPECT_EQ(OutputNoteSjis(one), Sjis("出力しました: show_cutted.wav (2:00:00.61)"));
  OutputReport split;
  split.written = {"/m/show_01.wav", "/m/show_02.wav", "/m/show_03.wav"};
  split.keptSteps = 12000;
  EXPECT_EQ(OutputNoteSjis(split),
            Sjis("出力しました: show_01.wav ～ show_03.wav (3 ファイル, 0:01:00.00)"));
  EXPECT_EQ(OutputNoteSjis(OutputReport{}), "");
}

TEST(ReviewWindow, AnotherOpenGraysUndoAndRedoAndResetsTheirCounts) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  Open(f, WriteRecording(f, "a.wav", 50.0));
  f.app->view.position = 3000;
  f.Send(kMsgKeyDown, 'M', 0);
  f.Send(kMsgKeyDown, kKeyPageUp, 0);
  f.app->view.position = 4000;
  f.Send(kMsgKeyDown, 'M', 0);
  f.Send(kMsgKeyDown, 'Z', kKeyModCtrl);
  ASSERT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuEnabled);
  ASSERT_EQ(f.hp.ui.menuStates[kCmdRedo], kMenuEnabled);
  Open(f, WriteRecording(f, "b.wav", 50.0));
  EXPECT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuGrayed);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdRedo], kMenuGrayed);
  EXPECT_EQ(f.app->history.undoCount, 0);
  // The first edit on the new file makes Undo available and Undo reverts that edit only.
  f.app->view.position = 1234;
  f.Send(kMsgKeyDown, 'M', 0);
  f.Send(kMsgKeyDown, 'Z', kKeyModCtrl);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuGrayed);
  f.Send(kMsgKeyDown, 'Z', kKeyModCtrl);  // grayed: nothing more is reverted
  for (uint32_t p : f.app->cuts.position) EXPECT_NE(p, 1234u);
}

TEST(ReviewWindow, DroppedFileOpensAndRecentFilesAreKept) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(WriteRecording(f, "r" + std::to_string(i) + ".wav", 12.0));
  f.hp.ui.droppedPaths.push_back(paths[0]);
  f.Send(kMsgDropFiles);
  ASSERT_TRUE(f.app->envelope.present);
  EXPECT_EQ(f.app->source.path, paths[0]);
  EXPECT_EQ(f.hp.ui.dialogsShown, 0) << "a dropped file opens without the dialog";
  for (int i = 1; i < 6; ++i) Open(f, paths[static_cast<size_t>(i)]);
  Open(f, paths[3]);  // again: it moves to the top, once
  const std::vector<std::string> want = {paths[3], paths[5], paths[4], paths[2], paths[1]};
  EXPECT_EQ(f.app->settings.recentFiles, want);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(f.hp.ui.recentLabels[kCmdRecentFirst + static_cast<uint32_t>(i)], want[i]);
  // The third item opens its file.
  f.Command(kCmdRecentFirst + 2);
  EXPECT_EQ(f.app->source.path, paths[4]);

  // Kept beside config.cfg across runs, with the overlay's choice.
  f.Command(kCmdShowEdits);
  f.Command(kCmdQuit);
  WindowFixture again;
  again.programDir = f.programDir;
  ASSERT_EQ(again.Create(), kCreated);
  const std::vector<std::string> kept = {paths[4], paths[3], paths[5], paths[2], paths[1]};
  EXPECT_EQ(again.app->settings.recentFiles, kept);
  EXPECT_EQ(again.hp.ui.recentLabels.size(), 5u);
  EXPECT_EQ(again.app->draw.showEdits, 0);
  EXPECT_EQ(again.hp.ui.menuStates[kCmdShowEdits], kMenuEnabled);
}

TEST(ReviewWindow, WithoutRecentFilesTheItemsAreHidden) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  EXPECT_TRUE(f.hp.ui.recentLabels.empty());
  f.Command(kCmdRecentFirst);  // an item not in use opens nothing
  EXPECT_FALSE(f.app->envelope.present);
  EXPECT_EQ(f.hp.ui.dialogsShown, 0);
  EXPECT_EQ(f.app->draw.showEdits, 1);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdShowEdits], kMenuChecked);
}

}  // namespace
}  // namespace spl
