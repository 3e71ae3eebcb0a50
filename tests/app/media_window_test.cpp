// The window with a compressed recording: it opens through the media road, the output
// commands write by stream copy or, with 設定 → 出力形式 → WAV, decoded WAV, and the output
// format group keeps one check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/open_command.h"
#include "app/settings_menu.h"
#include "output/output.h"
#include "platform/headless/headless.h"
#include "tests/support/media_builder.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::WindowFixture;

std::string MakeMp3(const test::TempDir& dir) {
  test::MediaFixture mp3;
  mp3.container = "mp3";
  mp3.audioCodec = "libmp3lame";
  std::string path = dir.File("show.mp3");
  std::string error;
  EXPECT_TRUE(test::EncodeMediaFile(path, mp3, test::ProgrammeSamples(44100, 2, 150, {5, 25, 40, 55, 80}, 1.0), 2, 44100, &error))
      << error;
  return path;
}

struct OutputCase {
  const char* id;
  std::vector<uint32_t> settingsCommands;  // run before the output command
  uint32_t outputCommand;
  std::vector<std::string> written;        // names in the recording's folder
};

TEST(MediaWindow, OpensARecordingAndWritesInTheChosenFormat) {
  const OutputCase cases[] = {
      {"joined_source_format", {}, kCmdJoinedOutput, {"show_cutted.mp3"}},
      {"split_source_format", {}, kCmdSplitOutput, {"show_01.mp3", "show_02.mp3"}},
      {"joined_wav", {kCmdOutputWav}, kCmdJoinedOutput, {"show_cutted.wav"}},
      {"back_to_source_format", {kCmdOutputWav, kCmdOutputSourceFormat}, kCmdJoinedOutput, {"show_cutted.mp3"}},
  };
  for (const OutputCase& c : cases) {
    WindowFixture f;
    ASSERT_EQ(f.Create(), kCreated) << c.id;
    std::string folder = f.temp.File("rec");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    test::TempDir scratch;
    std::string path = folder + "/show.mp3";
    ASSERT_TRUE(test::WriteBytes(path, test::ReadBytes(MakeMp3(scratch))));
    ASSERT_EQ(OpenSourcePath(f.app.get(), f.hp.platform, path), kHeaderAccepted) << c.id;
    EXPECT_TRUE(f.app->source.media) << c.id;
    EXPECT_EQ(f.hp.ui.menuStates[kCmdJoinedOutput], kMenuEnabled) << c.id;
    for (uint32_t command : c.settingsCommands) f.Command(command);
    bool wav = f.app->settings.outputFormat == kOutputWav;
    EXPECT_EQ(f.hp.ui.menuStates[kCmdOutputWav], wav ? kMenuChecked : kMenuEnabled) << c.id;
    EXPECT_EQ(f.hp.ui.menuStates[kCmdOutputSourceFormat], wav ? kMenuEnabled : kMenuChecked) << c.id;
    f.Command(c.outputCommand);
    EXPECT_TRUE(f.hp.ui.boxes.empty()) << c.id << ": " << (f.hp.ui.boxes.empty() ? "" : f.hp.ui.boxes[0].text);
    std::vector<std::string> names = test::ListDir(folder);
    for (const std::string& name : c.written) {
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << c.id << " " << name;
    }
    for (const std::string& name : names) EXPECT_EQ(name.find(".part"), std::string::npos) << c.id << " " << name;
  }
}

}  // namespace
}  // namespace spl

namespace spl {
namespace {

// Stream copy reads the recording again: one changed since it was analysed is not copied,
// while WAV output decodes what was read then.
TEST(MediaWindow, ARecordingChangedSinceItsOpenIsNotCopied) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  std::string folder = f.temp.File("rec");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  test::TempDir scratch;
  std::string path = folder + "/show.mp3";
  std::vector<uint8_t> bytes = test::ReadBytes(MakeMp3(scratch));
  ASSERT_TRUE(test::WriteBytes(path, bytes));
  ASSERT_EQ(OpenSourcePath(f.app.get(), f.hp.platform, path), kHeaderAccepted);
  bytes.push_back(0);
  ASSERT_TRUE(test::WriteBytes(path, bytes));
  f.Command(kCmdJoinedOutput);
  ASSERT_EQ(f.hp.ui.boxes.size(), 1u);
  // The box names the file it is about.
  EXPECT_EQ(f.hp.ui.boxes[0].text,
            test::Sjis("入力ファイルが読み込み後に変更されたため、出力しませんでした。") + "\n" + path);
  EXPECT_EQ(test::ListDir(folder), std::vector<std::string>{"show.mp3"});
  f.Command(kCmdOutputWav);
  f.Command(kCmdJoinedOutput);
  EXPECT_EQ(f.hp.ui.boxes.size(), 1u);
  EXPECT_EQ(test::ListDir(folder), (std::vector<std::string>{"show.mp3", "show_cutted.wav"}));
}

// The output format is kept in settings.json across runs, beside the keys of others.
TEST(MediaWindow, OutputFormatIsKeptInSettingsJson) {
  WindowFixture first;
  ASSERT_EQ(first.Create(), kCreated);
  EXPECT_EQ(first.hp.ui.menuStates[kCmdOutputSourceFormat], kMenuChecked);
  first.Command(kCmdOutputWav);
  first.Send(kMsgClose);
  std::vector<uint8_t> store = test::ReadBytes(first.programDir + "/settings.json");
  std::string text(store.begin(), store.end());
  EXPECT_NE(text.find("\"outputFormat\": \"wav\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"detector\""), std::string::npos) << text;

  WindowFixture second;
  ASSERT_TRUE(test::WriteBytes(second.programDir + "/settings.json", store));
  ASSERT_EQ(second.Create(), kCreated);
  EXPECT_EQ(second.app->settings.outputFormat, kOutputWav);
  EXPECT_EQ(second.hp.ui.menuStates[kCmdOutputWav], kMenuChecked);
  EXPECT_EQ(second.hp.ui.menuStates[kCmdOutputSourceFormat], kMenuEnabled);
}

}  // namespace
}  // namespace spl

namespace spl {
namespace {

// The window measures the precise detector's features of a decoded recording at its Open, as it
// does for a WAV file, so a change of detector afterwards finds the same plan as an Open made
// with that detector chosen.
TEST(MediaWindow, AChangeToThePreciseDetectorAfterTheOpenGivesThePlanOfAnOpenWithIt) {
  test::TempDir scratch;
  std::string path = MakeMp3(scratch);
  WindowFixture before;
  ASSERT_EQ(before.Create(), kCreated);
  before.Command(kCmdDetectorPrecise);
  ASSERT_EQ(OpenSourcePath(before.app.get(), before.hp.platform, path), kHeaderAccepted);
  WindowFixture after;
  ASSERT_EQ(after.Create(), kCreated);
  ASSERT_EQ(OpenSourcePath(after.app.get(), after.hp.platform, path), kHeaderAccepted);
  after.Command(kCmdDetectorPrecise);
  EXPECT_TRUE(after.app->features.present);
  EXPECT_EQ(after.app->notes.detector, kDetectorPrecise);
  EXPECT_EQ(after.app->cuts.position, before.app->cuts.position);
  EXPECT_EQ(after.app->cuts.cutFlag, before.app->cuts.cutFlag);
}

}  // namespace
}  // namespace spl

namespace spl {
namespace {

// A refused output of a compressed recording draws no working panel behind its message, in
// both output kinds, as the WAV outputs do.
TEST(MediaWindow, ARefusedOutputDrawsNoWorkingPanel) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  test::TempDir scratch;
  ASSERT_EQ(OpenSourcePath(f.app.get(), f.hp.platform, MakeMp3(scratch)), kHeaderAccepted);
  CutList allCut = f.app->cuts;
  std::fill(allCut.cutFlag.begin(), allCut.cutFlag.end(), uint8_t{1});
  for (bool split : {false, true}) {
    HeadlessUi ui;
    OutputReport r = split ? WriteSplitOutput(f.app->source, true, allCut, f.app->settings, *f.hp.platform.files, &ui)
                           : WriteJoinedOutput(f.app->source, true, allCut, f.app->settings, *f.hp.platform.files, &ui);
    EXPECT_EQ(r.status, kOutputNothingKept) << split;
    EXPECT_EQ(ui.surface.pixels, HeadlessUi().surface.pixels) << split;
  }
}

}  // namespace
}  // namespace spl
