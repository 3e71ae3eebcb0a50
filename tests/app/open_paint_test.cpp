// From the command line or the Open command to the painted window: the startup file at the
// first paint, the progress panels cleared, the output items, Undo and Redo through the
// window procedure, output then repaint, a recording shorter than one step, a refused file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "detect/cut_list.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::Sjis;
using test::WindowFixture;

constexpr uint32_t kBg = Rgb(48, 48, 48);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kYellow = Rgb(255, 255, 0);

// 8 kHz mono 16-bit: one step is 40 frames.
test::WavLayout Mono8k() {
  test::WavLayout layout;
  layout.channels = 1;
  layout.sampleRate = 8000;
  return layout;
}

std::string WriteRecording(const WindowFixture& f, const std::string& name, double seconds) {
  std::string path = f.temp.path() + "/" + name;
  test::WavLayout layout = Mono8k();
  EXPECT_TRUE(test::WriteBytes(path, test::BuildWav(layout, test::MakeProgramme(layout, seconds, {5.0, 20.0, 35.0}))));
  return path;
}

bool PleaseOpenShown(const WindowFixture& f) {
  return test::TextShown(f.surface(), 400, 150, Sjis("ファイルを開いてください"), kWhite, kBg, nullptr);
}

bool AnyBar(const Surface& s) {
  for (int x = 201; x < 1000; ++x)
    if (PixelAt(s, x, 319) == Rgb(0, 192, 0)) return true;
  return false;
}

TEST(OpenAtStart, FileOnTheCommandLineOpensAtTheFirstPaintWithoutConfig) {
  WindowFixture f;
  std::string path = WriteRecording(f, "show one.wav", 50.0);
  ASSERT_EQ(f.Create(path), kCreated);
  EXPECT_FALSE(test::FileExists(f.ConfigFile()));
  EXPECT_EQ(f.hp.ui.menuStates[kCmdSplitOutput], kMenuGrayed);
  f.Paint();
  EXPECT_EQ(f.hp.ui.dialogsShown, 0);
  EXPECT_TRUE(f.hp.ui.boxes.empty());
  ASSERT_TRUE(f.app->envelope.present);
  EXPECT_EQ(f.app->source.path, path);
  EXPECT_EQ(f.app->view.length, 10000);
  EXPECT_EQ(f.app->openAtStart, 0);
  EXPECT_EQ(f.app->busyState, kIdle);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdSplitOutput], kMenuEnabled);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdJoinedOutput], kMenuEnabled);
  EXPECT_FALSE(PleaseOpenShown(f));
  EXPECT_TRUE(AnyBar(f.surface()));
  // The loading and analysis panels are gone: another full repaint changes nothing.
  std::vector<uint32_t> first = test::Region(f.surface(), 0, 0, 1000, 580);
  f.Paint();
  EXPECT_EQ(test::Region(f.surface(), 0, 0, 1000, 580), first);
  // Only the first paint opens it.
  EXPECT_EQ(f.hp.files.openReads.load() > 0, true);
  uint64_t reads = f.hp.files.openReads;
  f.Paint();
  EXPECT_EQ(f.hp.files.openReads.load(), reads);
}

TEST(OpenAtStart, MissingStartupFileLeavesTheEmptyView) {
  WindowFixture f;
  ASSERT_EQ(f.Create(f.temp.path() + "/gone.wav"), kCreated);
  f.Paint();
  ASSERT_EQ(f.hp.ui.boxes.size(), 1u);
  EXPECT_FALSE(f.app->envelope.present);
  EXPECT_TRUE(PleaseOpenShown(f));
  EXPECT_EQ(f.hp.ui.menuStates[kCmdJoinedOutput], kMenuGrayed);
}

TEST(OpenCommand, RefusedFileKeepsAskingForOne) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  std::string path = f.temp.path() + "/notes.wav";
  ASSERT_TRUE(test::WriteBytes(path, std::vector<uint8_t>(200, 'n')));
  f.hp.ui.dialogAnswers.push_back(path);
  f.Command(kCmdOpen);
  EXPECT_EQ(f.hp.ui.dialogsShown, 1);
  EXPECT_EQ(f.hp.ui.boxes.size(), 1u);
  EXPECT_TRUE(PleaseOpenShown(f));
  f.hp.ui.dialogAnswers.push_back("");  // cancelled
  f.Command(kCmdOpen);
  EXPECT_EQ(f.hp.ui.boxes.size(), 1u);
  EXPECT_TRUE(PleaseOpenShown(f));
}

TEST(OpenCommand, EditsUndoAndRedoRepaintTheStrip) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Command(1012);  // manual cut: no marks of the analysis
  f.Paint();
  f.hp.ui.dialogAnswers.push_back(WriteRecording(f, "show.wav", 60.0));
  f.Command(kCmdOpen);
  ASSERT_TRUE(f.app->envelope.present);
  ASSERT_EQ(f.app->view.length, 12000);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuGrayed);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdRedo], kMenuGrayed);

  // A mark at P = 3000 lies at x = 250 of the strip.
  f.app->view.position = 3000;
  f.Send(kMsgRButtonDown, kMkRButton, MakeMouseParam(600, 100));
  ASSERT_EQ(f.app->cuts.position[1], 3000u);
  EXPECT_EQ(PixelAt(f.surface(), 250, 420), kYellow);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuEnabled);

  f.Command(kCmdUndo);
  EXPECT_EQ(f.app->cuts.position[1], 0u);
  EXPECT_EQ(PixelAt(f.surface(), 250, 420), kBg);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuGrayed);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdRedo], kMenuEnabled);

  f.Command(kCmdRedo);
  EXPECT_EQ(f.app->cuts.position[1], 3000u);
  EXPECT_EQ(PixelAt(f.surface(), 250, 420), kYellow);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuEnabled);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdRedo], kMenuGrayed);
}

TEST(OpenCommand, OutputThenRepaint) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  std::string path = WriteRecording(f, "show.wav", 40.0);
  f.hp.ui.dialogAnswers.push_back(path);
  f.Command(kCmdOpen);
  ASSERT_TRUE(f.app->envelope.present);
  f.app->view.position = 2500;
  f.Paint();
  // Everything but the note row below the position line, which names what was written.
  auto aboveNote = [&] { return test::Region(f.surface(), 0, 0, 1000, 394); };
  auto belowNote = [&] { return test::Region(f.surface(), 0, 410, 1000, 580); };
  std::vector<uint32_t> above = aboveNote(), below = belowNote();
  f.Command(kCmdJoinedOutput);
  EXPECT_TRUE(test::FileExists(f.temp.path() + "/show_cutted.wav"));
  EXPECT_EQ(aboveNote(), above) << "the output box is cleared";
  EXPECT_EQ(belowNote(), below);
  EXPECT_EQ(f.app->bandNoteSjis.rfind(test::Sjis("出力しました: show_cutted.wav ("), 0), 0u);
  f.Command(kCmdSplitOutput);
  EXPECT_EQ(aboveNote(), above);
  EXPECT_EQ(belowNote(), below);
}

TEST(OpenAtStart, RecordingShorterThanOneStep) {
  WindowFixture f;
  std::string path = f.temp.path() + "/blip.wav";
  test::WavLayout layout = Mono8k();
  ASSERT_TRUE(test::WriteBytes(path, test::BuildWav(layout, std::vector<uint8_t>(20, 0x40))));
  ASSERT_EQ(f.Create(path), kCreated);
  f.Paint();
  ASSERT_TRUE(f.app->envelope.present);
  EXPECT_EQ(f.app->view.length, 0);
  EXPECT_FALSE(PleaseOpenShown(f));
  EXPECT_EQ(PixelAt(f.surface(), 24, 330), kWhite);  // the thumb at the start
  EXPECT_TRUE(test::TextShown(f.surface(), 144, 370, "    0.00", kWhite, kBg, nullptr));
  EXPECT_FALSE(AnyBar(f.surface()));
  f.Paint();
  // Nothing to keep: no file, and a message says so.
  f.Command(kCmdJoinedOutput);
  EXPECT_FALSE(test::FileExists(f.temp.path() + "/blip_cutted.wav"));
  ASSERT_FALSE(f.hp.ui.boxes.empty());
  EXPECT_EQ(f.hp.ui.boxes.back().text, test::Sjis("残す部分がないため、出力しませんでした。"));
  EXPECT_EQ(f.hp.ui.boxes.back().caption, "Message");
}

}  // namespace
}  // namespace spl
