// The Open road through the headless platform: an accepted file becomes the source; every
// refusal, a cancelled dialog and a failed read leave the loaded source as it was; the
// startup path is used once.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/open_command.h"
#include "platform/headless/headless.h"
#include "source/loader.h"
#include "source/media_open.h"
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

// Every field of the history, the tables of its whole-plan records too.
bool SameHistory(const EditHistory& a, const EditHistory& b) {
  for (int i = 0; i < 4; ++i) {
    const EditRecord& x = a.records[i];
    const EditRecord& y = b.records[i];
    if (x.kind != y.kind || x.slot != y.slot || x.value != y.value || x.flag != y.flag) return false;
    if (a.plans[i].position != b.plans[i].position || a.plans[i].cutFlag != b.plans[i].cutFlag) return false;
  }
  return a.head == b.head && a.cursor == b.cursor && a.undoCount == b.undoCount &&
         a.afterUndoRedo == b.afterUndoRedo;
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
  EXPECT_TRUE(SameHistory(now.history, before.history)) << label;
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
  c.push_back({"not_riff", notRiff, false, "ファイルを読み込めません。", "Message"});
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
      // The message, the file it is about, and for a file that cannot be opened the reason.
      const std::string named = Sjis(c.textUtf8) + "\n" + path;
      EXPECT_EQ(r.hp.ui.boxes[0].text.substr(0, named.size()), named) << label;
      const std::string reason = c.missing ? "\n(No such file or directory)"
                                 : std::string(c.id) == "not_riff" ? "\n(Invalid data found when processing input)"
                                                                   : "";
      EXPECT_EQ(r.hp.ui.boxes[0].text.substr(named.size()), reason) << label;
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
    EXPECT_EQ(r.hp.ui.boxes[0].text,
              Sjis("ファイルが開けません。他のプログラムで使用されている可能性があります。") + "\n" + next);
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

// ---- headers as recorders write them ------------------------------------------------------

// An fmt body of WAVE_FORMAT_EXTENSIBLE: 40 bytes with container and valid bits and the
// sub-format GUID whose first field is subFormat (1 PCM, 3 float).
std::vector<uint8_t> ExtensibleBody(uint16_t channels, uint32_t rate, uint16_t bits,
                                    uint16_t validBits, uint32_t subFormat) {
  static const uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  std::vector<uint8_t> b = test::FmtBody(0xFFFE, channels, rate, bits, 16);
  test::PutU16(&b, 22);  // cbSize
  test::PutU16(&b, validBits);
  test::PutU32(&b, channels == 2 ? 3 : 0);  // channel mask
  test::PutU32(&b, subFormat);
  b.insert(b.end(), kGuidTail, kGuidTail + 12);
  return b;
}

// A ds64 body: RIFF size, data size, sample count (64-bit each) and an empty table.
std::vector<uint8_t> Ds64Body(uint64_t dataSize) {
  std::vector<uint8_t> b;
  for (uint64_t v : {dataSize + 72, dataSize, dataSize / 4}) {
    test::PutU32(&b, static_cast<uint32_t>(v));
    test::PutU32(&b, static_cast<uint32_t>(v >> 32));
  }
  test::PutU32(&b, 0);
  return b;
}

// The file's first four bytes (and the RIFF size) replaced: "RF64" or "BW64" with 0xFFFFFFFF.
std::vector<uint8_t> Form64(const char* form, std::vector<uint8_t> file) {
  std::memcpy(file.data(), form, 4);
  std::memset(file.data() + 4, 0xFF, 4);
  return file;
}

struct LayoutCase {
  const char* id;
  std::vector<uint8_t> head;  // the file's bytes
  uint64_t fileBytes = 0;     // > head.size(): extended to this length by a hole (sparse)
  HeaderStatus status = kHeaderAccepted;
  uint64_t dataOffset = 0;    // when accepted
  uint64_t dataSize = 0;
  uint64_t claimed = 0;       // the size the data chunk stands for
  uint32_t steps = 0;         // the plan's length, N
};

std::vector<LayoutCase> LayoutCases() {
  using test::BuildRiff;
  using test::Chunk;
  using test::FmtBody;
  test::WavLayout stereo;
  stereo.sampleRate = 8000;
  const std::vector<uint8_t> data = test::MakeNoise(stereo, 24000, 3);  // 96,000 bytes, 3 s
  std::vector<uint8_t> dataHalfFrame = data;
  dataHalfFrame.resize(data.size() + 2, 7);
  const Chunk fmt{"fmt ", FmtBody(1, 2, 8000, 16)};
  const Chunk dataChunk{"data", data};
  const Chunk list{"LIST", std::vector<uint8_t>(26, 'x')};
  const uint64_t wrapped = (uint64_t{1} << 32) + 192000;  // 16-bit stereo 48 kHz
  const uint64_t wide = uint64_t{65535} * 80;             // 80 frames of 65,535 channels
  std::vector<uint8_t> notWave = BuildRiff({fmt, dataChunk});
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  const HeaderStatus ok = kHeaderAccepted;
  return {
      {"bext_first", BuildRiff({Chunk{"bext", std::vector<uint8_t>(602, 'b')}, fmt, dataChunk}), 0,
       ok, 654, 96000, 96000, 600},
      {"junk_first", BuildRiff({Chunk{"JUNK", std::vector<uint8_t>(28, 0)}, fmt, dataChunk}), 0, ok, 80,
       96000, 96000, 600},
      {"odd_junk_first_without_pad",
       BuildRiff({Chunk{"JUNK", std::vector<uint8_t>(5, 0), -1, false}, fmt, dataChunk}), 0, ok, 57,
       96000, 96000, 600},
      {"pad_and_list_first", BuildRiff({Chunk{"PAD ", std::vector<uint8_t>(3, 0)}, list, fmt, dataChunk}),
       0, ok, 90, 96000, 96000, 600},
      {"extensible_pcm16", BuildRiff({Chunk{"fmt ", ExtensibleBody(2, 8000, 16, 16, 1)}, dataChunk}), 0,
       ok, 68, 96000, 96000, 600},
      {"extensible_pcm8", BuildRiff({Chunk{"fmt ", ExtensibleBody(2, 8000, 8, 8, 1)}, dataChunk}), 0,
       ok, 68, 96000, 96000, 1200},
      // Float sub-formats are read through the media libraries now; one no decoder knows
      // keeps the refusal.
      {"extensible_unknown", BuildRiff({Chunk{"fmt ", ExtensibleBody(2, 8000, 32, 32, 0x7777)}, dataChunk}),
       0, kHeaderCompressed},
      // 24-bit PCM is decoded by the media libraries: the source is the 16-bit PCM of its
      // 16,000 frames, from byte 0.
      {"extensible_pcm24", BuildRiff({Chunk{"fmt ", ExtensibleBody(2, 8000, 24, 24, 1)}, dataChunk}),
       0, ok, 0, 64000, 64000, 400},
      {"extensible_pcm_12_of_16",
       BuildRiff({Chunk{"fmt ", ExtensibleBody(2, 8000, 16, 12, 1)}, dataChunk}), 0, ok, 0, 96000, 96000, 600},
      {"extensible_body_18", BuildRiff({Chunk{"fmt ", FmtBody(0xFFFE, 2, 8000, 16, 18)}, dataChunk}), 0,
       kHeaderCompressed},
      // The ds64 size replaces 0xFFFFFFFF; the chunk after the data is not read as audio.
      {"rf64", Form64("RF64", BuildRiff({Chunk{"ds64", Ds64Body(96000)}, fmt,
                                         Chunk{"data", data, 0xFFFFFFFF}, list})),
       0, ok, 80, 96000, 96000, 600},
      {"bw64", Form64("BW64", BuildRiff({Chunk{"ds64", Ds64Body(96000)}, fmt,
                                         Chunk{"data", data, 0xFFFFFFFF}, list})),
       0, ok, 80, 96000, 96000, 600},
      {"rf64_ds64_past_end", Form64("RF64", BuildRiff({Chunk{"ds64", Ds64Body(10000000000)}, fmt,
                                                       Chunk{"data", data, 0xFFFFFFFF}})),
       0, ok, 80, 96000, 10000000000, 600},
      {"rf64_size_as_it_stands", Form64("RF64", BuildRiff({Chunk{"ds64", Ds64Body(96000)}, fmt,
                                                           Chunk{"data", data, 48000}})),
       0, ok, 80, 48000, 48000, 300},
      // A size left unwritten runs to the end in whole frames.
      {"size_ffff", BuildRiff({fmt, Chunk{"data", dataHalfFrame, 0xFFFFFFFF, false}}), 0, ok, 44, 96000,
       96000, 600},
      {"claimed_past_end", BuildRiff({fmt, Chunk{"data", dataHalfFrame, 200000, false}}), 0, ok, 44, 96000,
       200000, 600},
      {"claimed_past_end_no_whole_frame", BuildRiff({fmt, Chunk{"data", {1, 2, 3}, 1000, false}}), 0,
       kHeaderEmpty},
      // 4 GiB and 192,000 bytes of data whose size field kept only the low 32 bits.
      {"wrapped_over_4GiB", BuildRiff({Chunk{"fmt ", FmtBody(1, 2, 48000, 16)}, Chunk{"data", {}, 192000}}),
       44 + wrapped, ok, 44, wrapped, wrapped, 4474124},
      {"channels_65535_16_bit", BuildRiff({Chunk{"fmt ", FmtBody(1, 65535, 8000, 16)}, dataChunk}), 0,
       kHeaderUnsupported},
      {"channels_32768_16_bit", BuildRiff({Chunk{"fmt ", FmtBody(1, 32768, 8000, 16)}, dataChunk}), 0,
       kHeaderUnsupported},
      {"channels_65535_8_bit", BuildRiff({Chunk{"fmt ", FmtBody(1, 65535, 8000, 8)}, Chunk{"data", {}, wide}}),
       44 + wide, ok, 44, wide, wide, 2},
      {"byte_rate_over_32_bits",
       BuildRiff({Chunk{"fmt ", FmtBody(1, 65535, 65538, 8)}, Chunk{"data", {}, wide}}), 44 + wide,
       kHeaderUnsupported},
      {"form_type_not_wave", notWave, 0, kHeaderNotRiff},
      {"no_fmt_chunk", BuildRiff({list, dataChunk}), 0, kHeaderUnsupported},
  };
}

// Writes head, then extends the file to fileBytes with a hole; false where that cannot be.
bool WriteSparse(const std::string& path, const std::vector<uint8_t>& head, uint64_t fileBytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  ok = ok && ::ftruncate(fd, static_cast<off_t>(fileBytes)) == 0;
  return ::close(fd) == 0 && ok;
}

TEST(OpenRoad, HeadersAsRecordersWriteThem) {
  for (const LayoutCase& c : LayoutCases()) {
    Road r;
    std::string path = r.dir.File("layout.wav");
    if (c.fileBytes > c.head.size()) {
      if (!WriteSparse(path, c.head, c.fileBytes)) {
        ADD_FAILURE() << c.id << ": cannot make a sparse file here";
        continue;
      }
    } else {
      ASSERT_TRUE(test::WriteBytes(path, c.head)) << c.id;
    }
    EXPECT_EQ(OpenSourcePath(&r.app, r.hp.platform, path), c.status) << c.id;
    if (c.status != kHeaderAccepted) {
      ASSERT_EQ(r.hp.ui.boxes.size(), 1u) << c.id;
      EXPECT_EQ(r.hp.ui.boxes[0].text, std::string(HeaderStatusMessage(c.status)) + "\n" + path) << c.id;
      EXPECT_TRUE(r.app.source.path.empty()) << c.id;
      continue;
    }
    EXPECT_TRUE(r.hp.ui.boxes.empty()) << c.id;
    EXPECT_EQ(r.app.source.dataOffset, c.dataOffset) << c.id;
    EXPECT_EQ(r.app.source.dataSize, c.dataSize) << c.id;
    EXPECT_EQ(r.app.source.claimedDataSize, c.claimed) << c.id;
    EXPECT_EQ(r.app.envelope.length, c.steps) << c.id;
  }
}

// A FIFO, a device, a socket or a folder named as the source is refused at once with the
// reason; nothing waits for a writer. The alarm ends the test binary if an open blocks.
TEST(OpenRoad, APathThatIsNotARegularFileIsRefusedAtOnce) {
  Road r;
  std::string fifo = r.dir.File("fifo.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string socketPath = r.dir.File("socket.wav");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string folder = r.dir.File("folder.wav");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(OpenSourcePath(&r.app, r.hp.platform, r.Programme("prev.wav", 30.0)), kHeaderAccepted);
  Snapshot before = Take(r);
  for (const std::string& path : {fifo, std::string("/dev/zero"), socketPath, folder}) {
    r.hp.ui.boxes.clear();
    ::alarm(10);
    EXPECT_EQ(OpenSourcePath(&r.app, r.hp.platform, path), kHeaderNotRegularFile) << path;
    ::alarm(0);
    ASSERT_EQ(r.hp.ui.boxes.size(), 1u) << path;
    EXPECT_EQ(r.hp.ui.boxes[0].text, Sjis("ファイルが開けません。通常のファイルではありません。") + "\n" + path)
        << path;
    EXPECT_EQ(r.hp.ui.boxes[0].caption, "Error") << path;
    ExpectUnchanged(before, r, path);
  }
  ::close(listener);
}

}  // namespace
}  // namespace spl
