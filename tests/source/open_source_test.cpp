// The Open road through the headless platform: an accepted file becomes the source; every
// refusal, a cancelled dialog and a failed read leave the loaded source as it was; the
// startup path is used once.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/open_source.h"
#include "platform/headless/headless.h"
#include "source/loader.h"
#include "tests/support/source_fixtures.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::Sjis;

struct Road {
  test::TempDir dir;
  HeadlessPlatform hp;
  App app;

  Road() {
    InitApp(&app);
    hp.ui.menuStates[kCmdSplitOutput] = kMenuGrayed;
    hp.ui.menuStates[kCmdJoinedOutput] = kMenuGrayed;
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir.File(name);
    test::WriteBytes(path, bytes);
    return path;
  }
  std::string Programme(const std::string& name, double seconds, uint32_t rate = 44100) {
    test::WavLayout layout;
    layout.sampleRate = rate;
    return Write(name, test::BuildWav(layout, test::MakeProgramme(layout, seconds, {5.0, 20.0})));
  }
};

// Everything of the loaded source that a refused Open must leave alone.
struct Snapshot {
  std::string path;
  uint32_t extensionOffset = 0;
  uint64_t dataSize = 0;
  uint64_t dataOffset = 0;
  const uint8_t* image = nullptr;
  std::vector<uint16_t> envelope;
  uint32_t length = 0;
  uint16_t peak = 0;
  CutList cuts;
  EditHistory history;
  ViewState view;
  uint16_t silenceLevel = 0;
  std::map<uint32_t, uint32_t> menus;
};

Snapshot Take(const Road& r) {
  Snapshot s;
  s.path = r.app.source.path;
  s.extensionOffset = r.app.source.extensionOffset;
  s.dataSize = r.app.source.dataSize;
  s.dataOffset = r.app.source.dataOffset;
  s.image = r.app.source.image.get();
  s.envelope = r.app.envelope.buffer;
  s.length = r.app.envelope.length;
  s.peak = r.app.envelope.peak;
  s.cuts = r.app.cuts;
  s.history = r.app.history;
  s.view = r.app.view;
  s.silenceLevel = r.app.analysis.silenceLevel;
  s.menus = r.hp.ui.menuStates;
  return s;
}

void ExpectUnchanged(const Snapshot& before, const Road& r, const std::string& label,
                     bool imageKept = true) {
  Snapshot now = Take(r);
  EXPECT_EQ(now.path, before.path) << label;
  EXPECT_EQ(now.extensionOffset, before.extensionOffset) << label;
  EXPECT_EQ(now.dataSize, before.dataSize) << label;
  EXPECT_EQ(now.dataOffset, before.dataOffset) << label;
  if (imageKept) {
    EXPECT_EQ(now.image, before.image) << label;
  }
  EXPECT_EQ(now.envelope, before.envelope) << label;
  EXPECT_EQ(now.length, before.length) << label;
  EXPECT_EQ(now.peak, before.peak) << label;
  EXPECT_EQ(now.cuts.position, before.cuts.position) << label;
  EXPECT_EQ(now.cuts.cutFlag, before.cuts.cutFlag) << label;
  EXPECT_EQ(std::memcmp(&now.history, &before.history, sizeof(EditHistory)), 0) << label;
  EXPECT_EQ(now.view.position, before.view.position) << label;
  EXPECT_EQ(now.view.length, before.view.length) << label;
  EXPECT_EQ(now.silenceLevel, before.silenceLevel) << label;
  EXPECT_EQ(now.menus, before.menus) << label;
  EXPECT_EQ(r.app.busyState, kIdle) << label;
}

TEST(OpenRoad, AcceptedFileBecomesTheSource) {
  Road r;
  std::string path = r.Programme("show.wav", 30.0);
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, path), kHeaderAccepted);
  const SourceWave& s = r.app.source;
  EXPECT_EQ(s.path, path);
  EXPECT_EQ(s.extensionOffset, path.size() - 3);
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.format.bitsPerSample, 16);
  EXPECT_EQ(s.format.sampleRate, 44100u);
  EXPECT_EQ(s.dataOffset, 44u);
  EXPECT_EQ(s.dataSize, 44100u * 4 * 30);
  EXPECT_EQ(s.frameCount, 44100u * 30);
  EXPECT_EQ(s.heldBytes, s.dataSize);
  EXPECT_TRUE(r.app.envelope.present);
  EXPECT_EQ(r.app.envelope.length, 6000u);
  EXPECT_EQ(r.app.view.position, 0);
  EXPECT_EQ(r.app.view.length, 6000);
  EXPECT_EQ(r.app.cuts.position.back(), 6000u);
  EXPECT_EQ(r.app.busyState, kIdle);
  EXPECT_EQ(r.hp.ui.menuStates[kCmdSplitOutput], kMenuEnabled);
  EXPECT_EQ(r.hp.ui.menuStates[kCmdJoinedOutput], kMenuEnabled);
  EXPECT_TRUE(r.hp.ui.boxes.empty());
  EXPECT_FALSE(s.image) << "ReadMode 0 reads from disk";
}

TEST(OpenRoad, MemoryModeKeepsTheImage) {
  Road r;
  r.app.settings.readMode = kReadFasterDisk;
  std::string path = r.Programme("m.wav", 12.0);
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, path), kHeaderAccepted);
  ASSERT_TRUE(r.app.source.image);
  std::vector<uint8_t> file = test::ReadBytes(path);
  EXPECT_EQ(std::memcmp(r.app.source.image.get(), file.data() + 44, r.app.source.dataSize), 0);
}

TEST(OpenRoad, ANewSourceReplacesThePlanAndView) {
  Road r;
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Programme("a.wav", 30.0)), kHeaderAccepted);
  r.app.view.position = 1234;
  r.app.cuts.position[17] = 999;
  r.app.cuts.cutFlag[17] = 1;
  r.app.history.head = 3;
  r.app.settings.sourceMode = kModeManual;
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Programme("b.wav", 12.0, 22050)), kHeaderAccepted);
  EXPECT_EQ(r.app.view.position, 0);
  EXPECT_EQ(r.app.view.length, 2400);
  EXPECT_EQ(r.app.cuts.position[17], 0u);
  EXPECT_EQ(r.app.cuts.cutFlag[17], 0);
  EXPECT_EQ(r.app.history.head, 0);
  EXPECT_EQ(r.app.cuts.position.back(), 2400u);
  EXPECT_EQ(r.app.source.format.sampleRate, 22050u);
}

TEST(OpenRoad, ResetSourceEmptiesThePerSourceState) {
  Road r;
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Programme("a.wav", 30.0)), kHeaderAccepted);
  r.app.view.position = 50;
  r.app.cuts.position[3] = 77;
  r.app.analysis.histogram[12] = 5;
  ResetSource(&r.app);
  EXPECT_FALSE(r.app.envelope.present);
  EXPECT_TRUE(r.app.envelope.buffer.empty());
  EXPECT_EQ(r.app.view.position, 0);
  EXPECT_EQ(r.app.view.length, 1);
  EXPECT_EQ(r.app.cuts.position[3], 0u);
  EXPECT_EQ(r.app.cuts.position.back(), 1u);
  EXPECT_EQ(r.app.analysis.histogram[12], 0u);
  EXPECT_EQ(r.app.analysis.silenceLevel, 0);
}

struct RefusalCase {
  const char* id;
  std::vector<uint8_t> file;  // empty with missing: no file at all
  bool missing;
  const char* textUtf8;
  const char* caption;
};

std::vector<RefusalCase> RefusalCases() {
  test::WavLayout good;
  std::vector<uint8_t> data(4000, 1);
  std::vector<RefusalCase> c;
  c.push_back({"missing_file", {}, true, "ファイルが開けません。他のプログラムで使用されている可能性があります。", "Error"});
  std::vector<uint8_t> notRiff = test::BuildWav(good, data);
  notRiff[0] = 'X';
  // Neither a WAV file nor anything the media libraries read: their reason is given.
  c.push_back({"not_riff", notRiff, false, "ファイルを読み込めません。 (Invalid data found when processing input)",
               "Message"});
  // A WAV format no decoder knows keeps the WAV rule's words.
  test::WavLayout unknownTag = good;
  unknownTag.formatTag = 0x7777;
  c.push_back({"unknown_tag", test::BuildWav(unknownTag, data), false, "圧縮されたWavファイルは開けません。", "Message"});
  test::WavLayout empty = good;
  empty.dataSizeField = 0;
  c.push_back({"empty", test::BuildWav(empty, data), false, "空のwavファイルです。", "Message"});
  test::WavLayout noChannels = good;
  noChannels.channels = 0;
  c.push_back({"channels_0", test::BuildWav(noChannels, data), false, "対応していない形式のWavファイルです。", "Message"});
  // 24-bit PCM is read through the media libraries now; no sample size at all is still refused.
  test::WavLayout bits0 = good;
  bits0.bitsPerSample = 0;
  c.push_back({"bits_0", test::BuildWav(bits0, data), false, "対応していない形式のWavファイルです。", "Message"});
  c.push_back({"no_data", test::BuildRiff({test::Chunk{"fmt ", test::FmtBody(1, 2, 44100, 16)}}), false,
               "対応していない形式のWavファイルです。", "Message"});
  std::vector<uint8_t> cut = test::BuildWav(good, data);
  cut.resize(30);
  c.push_back({"truncated_fmt", cut, false, "対応していない形式のWavファイルです。", "Message"});
  test::WavLayout absurd = good;
  absurd.channels = 1;
  absurd.bitsPerSample = 8;
  absurd.sampleRate = 1;
  c.push_back({"rate_1_huge_data", test::BuildWav(absurd, std::vector<uint8_t>(1400000, 0x80)), false,
               "対応していない形式のWavファイルです。", "Message"});
  return c;
}

TEST(OpenRoad, ARefusedFileLeavesThePreviousSource) {
  for (int32_t readMode : {kReadSaveMemory, kReadFasterDisk}) {
    for (const RefusalCase& c : RefusalCases()) {
      Road r;
      r.app.settings.readMode = readMode;
      ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Programme("prev.wav", 30.0)), kHeaderAccepted);
      r.app.view.position = 321;
      r.hp.ui.boxes.clear();
      Snapshot before = Take(r);
      std::string path = c.missing ? r.dir.File("nothing.wav") : r.Write("new.wav", c.file);
      std::string label = std::string(c.id) + " readMode " + std::to_string(readMode);
      EXPECT_NE(OpenSourcePath(&r.app, r.hp.platform, path), kHeaderAccepted) << label;
      ASSERT_EQ(r.hp.ui.boxes.size(), 1u) << label;
      EXPECT_EQ(r.hp.ui.boxes[0].text, Sjis(c.textUtf8)) << label;
      EXPECT_EQ(r.hp.ui.boxes[0].caption, c.caption) << label;
      ExpectUnchanged(before, r, label);
    }
  }
}

// A read that fails while loading refuses the file with the Error message; the previous
// source stays, without its memory image (released before the read mode was chosen).
TEST(OpenRoad, AFailedReadWhileLoadingKeepsThePreviousSource) {
  for (int32_t readMode : {kReadSaveMemory, kReadFasterDisk}) {
    Road r;
    r.app.settings.readMode = readMode;
    ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Programme("prev.wav", 30.0)), kHeaderAccepted);
    std::string next = r.Programme("next.wav", 25.0);
    Snapshot before = Take(r);
    r.hp.files.ResetCounts();
    r.hp.files.faults.failRead = 2;  // the header is read 1st, the data from the 2nd read on
    r.hp.ui.dialogAnswers.push_back(next);
    EXPECT_TRUE(OpenSource(&r.app, r.hp.platform)) << "the panel was drawn: repaint";
    ASSERT_EQ(r.hp.ui.boxes.size(), 1u);
    EXPECT_EQ(r.hp.ui.boxes[0].text, Sjis("ファイルが開けません。他のプログラムで使用されている可能性があります。"));
    EXPECT_EQ(r.hp.ui.boxes[0].caption, "Error");
    ExpectUnchanged(before, r, "readMode " + std::to_string(readMode), false);
    EXPECT_FALSE(r.app.source.image);
    EXPECT_EQ(r.hp.files.openReads, r.hp.files.closes) << "the file is closed";
  }
}

TEST(OpenRoad, CancelledDialogChangesNothing) {
  Road r;
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Programme("a.wav", 30.0)), kHeaderAccepted);
  r.app.view.position = 700;
  Snapshot before = Take(r);
  r.hp.media.log.clear();
  r.hp.ui.dialogAnswers.push_back("");
  EXPECT_FALSE(OpenSource(&r.app, r.hp.platform));
  EXPECT_EQ(r.hp.ui.dialogsShown, 1);
  EXPECT_EQ(r.hp.media.log, (std::vector<std::string>{"stop", "close"}));
  EXPECT_TRUE(r.hp.ui.boxes.empty());
  ExpectUnchanged(before, r, "cancel");
}

TEST(OpenRoad, StartupPathIsUsedOnce) {
  Road r;
  std::string first = r.Programme("first.wav", 12.0);
  std::string second = r.Programme("second.wav", 12.0, 22050);
  r.app.startupFilePath = first;
  EXPECT_TRUE(OpenSource(&r.app, r.hp.platform));
  EXPECT_EQ(r.hp.ui.dialogsShown, 0);
  EXPECT_EQ(r.app.source.path, first);
  EXPECT_TRUE(r.app.startupFilePath.empty());
  r.hp.ui.dialogAnswers.push_back(second);
  EXPECT_TRUE(OpenSource(&r.app, r.hp.platform));
  EXPECT_EQ(r.hp.ui.dialogsShown, 1);
  EXPECT_EQ(r.app.source.path, second);
}

TEST(OpenRoad, ARefusedStartupPathIsNotTriedAgain) {
  Road r;
  r.app.startupFilePath = r.dir.File("missing.wav");
  EXPECT_FALSE(OpenSource(&r.app, r.hp.platform));
  EXPECT_EQ(r.hp.ui.boxes.size(), 1u);
  EXPECT_TRUE(r.app.startupFilePath.empty());
  EXPECT_TRUE(r.app.source.path.empty());
  EXPECT_EQ(r.app.busyState, kIdle);
}

// Busy from the start of the command until its end.
class BusyWatch : public HeadlessUi {
 public:
  App* app = nullptr;
  std::vector<uint8_t> seen;
  void ReportProgress(uint64_t, uint64_t) override { seen.push_back(app->busyState); }
};

TEST(OpenRoad, BusyWhileLoading) {
  Road r;
  BusyWatch ui;
  ui.app = &r.app;
  r.hp.platform.ui = &ui;
  r.app.startupFilePath = r.Programme("b.wav", 25.0);
  EXPECT_TRUE(OpenSource(&r.app, r.hp.platform));
  ASSERT_FALSE(ui.seen.empty());
  for (uint8_t b : ui.seen) EXPECT_EQ(b, kBusy);
  EXPECT_EQ(r.app.busyState, kIdle);
}

TEST(OpenRoad, ShorterThanOneStepLoads) {
  Road r;
  test::WavLayout layout;
  std::string path = r.Write("tiny.wav", test::BuildWav(layout, std::vector<uint8_t>(400, 9)));
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, path), kHeaderAccepted);
  EXPECT_TRUE(r.app.envelope.present);
  EXPECT_EQ(r.app.envelope.length, 0u);
  EXPECT_EQ(r.app.view.length, 0);
  EXPECT_EQ(r.app.view.position, 0);
  EXPECT_EQ(r.hp.ui.menuStates[kCmdJoinedOutput], kMenuEnabled);
}

TEST(OpenRoad, DirectoryDotIsNoExtension) {
  Road r;
  test::WavLayout layout;
  std::string dir = r.dir.File("rec.2007");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  std::string path = dir + "/show";
  test::WriteBytes(path, test::BuildWav(layout, test::MakeNoise(layout, 44100, 1)));
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, path), kHeaderAccepted);
  EXPECT_EQ(r.app.source.extensionOffset, 0u);
}

TEST(OpenRoad, ListBeforeDataIsNotMeasuredAsAudio) {
  Road r;
  test::WavLayout layout;
  layout.listChunkBytes = 4000;  // metadata bytes 'x' that would measure loud as audio
  std::vector<uint8_t> silent(44100 * 4 * 2, 0);
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Write("l.wav", test::BuildWav(layout, silent))),
            kHeaderAccepted);
  EXPECT_EQ(r.app.source.dataOffset, 44u + 8 + 4000);
  EXPECT_EQ(r.app.source.dataSize, silent.size());
  EXPECT_EQ(r.app.envelope.peak, 1);
}

}  // namespace
}  // namespace spl
