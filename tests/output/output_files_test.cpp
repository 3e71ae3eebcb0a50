// Joined and split output written to real files and read back, from disk and from memory:
// bytes and headers, names, the refusals, injected failures, short sources, silence past
// the data, and a stop request.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "doc/settings.h"
#include "output/output.h"
#include "output/segments.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::Sjis;

// A sample value that differs from frame to frame and channel to channel.
int Ramp(uint32_t frame, uint16_t channel) {
  return static_cast<int>((frame * 37u + channel * 5003u) % 60000u) - 30000;
}

// A recording on disk and the SourceWave an Open would have made of it.
struct Recording {
  test::TempDir dir;
  std::string path;
  std::vector<uint8_t> data;       // the sample bytes the file holds
  std::vector<uint8_t> fileBytes;  // the whole file
  SourceWave source;

  Recording() = default;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() { CloseSource(); }
  // Closes the source file the SourceWave holds open, as the next Open would.
  void CloseSource() {
    if (source.fileHandle >= 0) ::close(source.fileHandle);
    source.fileHandle = -1;
  }
  std::string File(const std::string& name) const { return dir.File(name); }
  std::vector<std::string> Folder() const { return test::ListDir(dir.path()); }
};

// Writes name into the recording's folder with frames of Ramp (plus extraBytes more data
// bytes) and fills the SourceWave by hand; inMemory also builds the image: the data bytes,
// then silence to dataSize and kImageSpareBytes more.
void MakeRecording(Recording* r, const test::WavLayout& layout, uint32_t frames, bool inMemory,
                   size_t extraBytes = 0, const std::string& name = "show.wav") {
  r->data = test::MakeSamples(layout, frames, Ramp);
  for (size_t i = 0; i < extraBytes; ++i) r->data.push_back(static_cast<uint8_t>(0x30 + i));
  r->fileBytes = test::BuildWav(layout, r->data);
  r->path = r->File(name);
  ASSERT_TRUE(test::WriteBytes(r->path, r->fileBytes));
  size_t at = 12;
  while (at + 8 <= r->fileBytes.size() && std::memcmp(&r->fileBytes[at], "data", 4) != 0) {
    at += 8 + test::U32At(r->fileBytes, at + 4);
  }
  SourceWave& s = r->source;
  s.path = r->path;
  s.extensionOffset = static_cast<uint32_t>(r->path.rfind('.') + 1);
  s.format = WaveFormat{layout.channels, layout.bitsPerSample, layout.sampleRate};
  s.dataOffset = at + 8;
  s.dataSize = test::U32At(r->fileBytes, at + 4);
  s.frameCount = s.dataSize / BytesPerFrame(s.format);
  s.heldBytes = std::min<uint64_t>(r->data.size(), s.dataSize);
  s.image.reset();
  s.imageBytes = 0;
  // The Open road keeps the file open with its stamp taken at the load.
  r->CloseSource();
  PosixFileOps posix;
  s.fileHandle = posix.OpenRead(r->path);
  ASSERT_GE(s.fileHandle, 0);
  ASSERT_TRUE(posix.StampOf(s.fileHandle, &s.loadedStamp));
  if (inMemory) {
    uint8_t silence = layout.bitsPerSample == 8 ? 128 : 0;
    s.imageBytes = s.dataSize + kImageSpareBytes;
    s.image.reset(new uint8_t[s.imageBytes]);
    std::memset(s.image.get(), silence, s.imageBytes);
    std::memcpy(s.image.get(), r->data.data(), std::min<size_t>(r->data.size(), s.dataSize));
  }
}

// A plan: the end position, then (position, flag) marks; startFlag for slot 0.
CutList Plan(uint32_t end, const std::vector<std::pair<uint32_t, uint8_t>>& marks,
             uint8_t startFlag = 0) {
  CutList cuts;
  cuts.position.back() = end;
  cuts.cutFlag[0] = startFlag;
  int slot = kFirstMarkSlot;
  for (const auto& [position, flag] : marks) {
    cuts.position[slot] = position;
    cuts.cutFlag[slot] = flag;
    ++slot;
  }
  return cuts;
}

// Sample bytes of a segment that lies inside the data.
std::vector<uint8_t> Bytes(const Recording& r, uint32_t from, uint32_t to) {
  ByteRange64 range = SegmentBytes64(Segment{from, to, false}, r.source.format);
  return std::vector<uint8_t>(r.data.begin() + range.start,
                              r.data.begin() + range.start + range.length);
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The file is a whole 44-byte-header WAV of the source's format holding exactly data.
void ExpectWav(const std::string& path, const WaveFormat& format,
               const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = test::ReadBytes(path);
  ASSERT_EQ(b.size(), kOutputHeaderBytes + data.size()) << path;
  uint8_t header[kOutputHeaderBytes];
  BuildOutputHeader(format, static_cast<uint32_t>(data.size()), header);
  EXPECT_TRUE(std::equal(header, header + kOutputHeaderBytes, b.begin())) << path;
  EXPECT_EQ(test::U32At(b, 4), data.size() + 36) << path;
  EXPECT_EQ(test::U32At(b, 40), data.size()) << path;
  EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + kOutputHeaderBytes)) << path;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

const char* VariantName(bool inMemory) { return inMemory ? "memory" : "disk"; }

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override { ResetOutputStop(); }
  void TearDown() override { ResetOutputStop(); }

  HeadlessFileOps files;
  HeadlessUi ui;
  AppSettings settings = DefaultSettings();
};

test::WavLayout Stereo8k() {
  test::WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 2;
  layout.bitsPerSample = 16;
  return layout;
}

// keep [0,300), cut [300,700), keep [700,1234), cut [1234,1500), keep [1500,2000)
CutList FiveSegments() { return Plan(2000, {{300, 1}, {700, 0}, {1234, 1}, {1500, 0}}); }

TEST_F(OutputFiles, JoinedHoldsTheKeptSegmentsInOrder) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(VariantName(inMemory));
    Recording r;
    MakeRecording(&r, Stereo8k(), 80000, inMemory);  // 10 s, 2000 steps
    HeadlessUi ui;
    OutputReport report = WriteJoinedOutput(r.source, true, FiveSegments(), settings, files, &ui);
    ASSERT_EQ(report.status, kOutputWritten);
    std::string name = r.File("show_cutted.wav");
    EXPECT_EQ(report.written, std::vector<std::string>{name});
    EXPECT_EQ(report.keptSteps, 300u + 534u + 500u);
    EXPECT_EQ(report.cutSteps, 400u + 266u);
    ExpectWav(name, r.source.format,
              Concat({Bytes(r, 0, 300), Bytes(r, 700, 1234), Bytes(r, 1500, 2000)}));
    EXPECT_EQ(r.Folder(), (std::vector<std::string>{"show.wav", "show_cutted.wav"}));
    EXPECT_EQ(test::ReadBytes(r.path), r.fileBytes);
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST_F(OutputFiles, SplitWritesOneNumberedFilePerKeptSegment) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(VariantName(inMemory));
    Recording r;
    MakeRecording(&r, Stereo8k(), 80000, inMemory);
    OutputReport report = WriteSplitOutput(r.source, true, FiveSegments(), settings, files, &ui);
    ASSERT_EQ(report.status, kOutputWritten);
    EXPECT_EQ(report.written, (std::vector<std::string>{r.File("show_01.wav"), r.File("show_02.wav"),
                                                        r.File("show_03.wav")}));
    ExpectWav(r.File("show_01.wav"), r.source.format, Bytes(r, 0, 300));
    ExpectWav(r.File("show_02.wav"), r.source.format, Bytes(r, 700, 1234));
    ExpectWav(r.File("show_03.wav"), r.source.format, Bytes(r, 1500, 2000));
    EXPECT_EQ(r.Folder().size(), 4u);
  }
}

// No kept stretch: neither output kind writes a file (an earlier file of the name stays as it
// was), and each says so.
TEST_F(OutputFiles, NothingKeptWritesNoFile) {
  const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  struct Case {
    const char* id;
    CutList cuts;
  };
  const Case cases[] = {{"every segment cut", Plan(2000, {{1000, 1}}, 1)},
                        {"first segment cut, nothing after", Plan(2000, {}, 1)},
                        {"no boundary beyond 0 (N = 0)", Plan(0, {})}};
  for (const Case& c : cases) {
    for (bool inMemory : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + " " + VariantName(inMemory));
      Recording r;
      MakeRecording(&r, Stereo8k(), 80000, inMemory);
      ASSERT_TRUE(test::WriteBytes(r.File("show_cutted.wav"), earlier));
      HeadlessUi ui;
      OutputReport joined = WriteJoinedOutput(r.source, true, c.cuts, settings, files, &ui);
      EXPECT_EQ(joined.status, kOutputNothingKept);
      EXPECT_TRUE(joined.written.empty());
      OutputReport split = WriteSplitOutput(r.source, true, c.cuts, settings, files, &ui);
      EXPECT_EQ(split.status, kOutputNothingKept);
      EXPECT_TRUE(split.written.empty());
      ASSERT_EQ(ui.boxes.size(), 2u);
      for (const MessageBoxRecord& box : ui.boxes) {
        EXPECT_EQ(box.text, Sjis("残す部分がないため、出力しませんでした。"));
        EXPECT_EQ(box.caption, "Message");
      }
      EXPECT_EQ(r.Folder(), (std::vector<std::string>{"show.wav", "show_cutted.wav"}));
      EXPECT_EQ(test::ReadBytes(r.File("show_cutted.wav")), earlier);
      // A refusal shows its box alone: no working panel was drawn behind it.
      EXPECT_EQ(ui.surface.pixels, HeadlessUi().surface.pixels);
    }
  }
}

TEST_F(OutputFiles, NothingLoadedDoesNothing) {
  Recording r;
  MakeRecording(&r, Stereo8k(), 8000, false);
  EXPECT_EQ(WriteJoinedOutput(r.source, false, FiveSegments(), settings, files, &ui).status,
            kOutputNothingLoaded);
  EXPECT_EQ(WriteSplitOutput(r.source, false, FiveSegments(), settings, files, &ui).status,
            kOutputNothingLoaded);
  EXPECT_EQ(r.Folder(), std::vector<std::string>{"show.wav"});
  EXPECT_TRUE(ui.surface.texts.empty());
  EXPECT_EQ(ui.updates, 0);
  EXPECT_EQ(files.TotalCalls(), 0u);
}

// 32768 Hz stereo: 8 s are exactly 1 MiB.
test::WavLayout Stereo32k() {
  test::WavLayout layout;
  layout.sampleRate = 32768;
  layout.channels = 2;
  layout.bitsPerSample = 16;
  return layout;
}

std::vector<std::string> SecondsFields(const HeadlessUi& ui) {
  std::vector<std::string> fields;
  for (const TextRecord& t : ui.surface.texts) {
    if (t.x == 556 && t.y == 270) fields.push_back(t.bytes);
  }
  return fields;
}

TEST_F(OutputFiles, ProgressBoxAndSecondsField) {
  // cut [0,1600), keep [1600,3200) = one full 1 MiB block, cut, keep [4000,7300) = two full
  // blocks and a remainder, cut, keep [7400,7800) = a quarter block, cut to the end.
  CutList cuts = Plan(8000, {{1600, 0}, {3200, 1}, {4000, 0}, {7300, 1}, {7400, 0}, {7800, 1}}, 1);
  // A LIST chunk of one second's bytes before the data: the disk variant counts from the
  // file's start, the memory variant from the first sample byte.
  test::WavLayout layout = Stereo32k();
  layout.listChunkBytes = 131072;
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(VariantName(inMemory));
    Recording r;
    MakeRecording(&r, layout, 32768 * 40, inMemory);
    ASSERT_GT(r.source.dataOffset, 131072u);
    HeadlessUi ui;
    ASSERT_EQ(WriteJoinedOutput(r.source, true, cuts, settings, files, &ui).status, kOutputWritten);
    ExpectWav(r.File("show_cutted.wav"), r.source.format,
              Concat({Bytes(r, 1600, 3200), Bytes(r, 4000, 7300), Bytes(r, 7400, 7800)}));

    ASSERT_FALSE(ui.surface.texts.empty());
    const TextRecord& label = ui.surface.texts.front();
    EXPECT_EQ(label.x, 380);
    EXPECT_EQ(label.y, 270);
    EXPECT_EQ(label.bytes, Sjis("出力作業中　ソース位置　　　秒"));
    EXPECT_EQ(label.textColor, Rgb(0, 0, 0));
    EXPECT_EQ(label.bkColor, Rgb(192, 192, 192));
    EXPECT_EQ(PixelAt(ui.surface, 370, 260), Rgb(192, 192, 192));
    EXPECT_EQ(PixelAt(ui.surface, 629, 295), Rgb(192, 192, 192));
    EXPECT_NE(PixelAt(ui.surface, 630, 295), Rgb(192, 192, 192));
    EXPECT_NE(PixelAt(ui.surface, 629, 296), Rgb(192, 192, 192));
    EXPECT_GE(ui.updates, 2);
    if (inMemory) {
      // Once per kept segment, for its start byte: 8 s, 20 s and 37 s.
      EXPECT_EQ(SecondsFields(ui), (std::vector<std::string>{"     8", "    20", "    37"}));
    } else {
      // Before each full block only, for its source file offset (a second later); the
      // remainder and the quarter-block segment show none.
      EXPECT_EQ(SecondsFields(ui), (std::vector<std::string>{"     9", "    21", "    29"}));
    }
  }
}

TEST_F(OutputFiles, SplitNamesTable) {
  struct Case {
    const char* id;
    std::vector<uint8_t> flags;  // slot 0, then marks at 20, 40, ...
    std::string separatorSjis;
    int32_t digits;
    uint32_t first;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"defaults, three kept", {0, 0, 0}, "_", 2, 1, {"show_01.wav", "show_02.wav", "show_03.wav"}},
      {"cut kept cut kept", {1, 0, 1, 0}, "_", 2, 5, {"show_05.wav", "show_06.wav"}},
      {"nine digits", {0}, "_", 9, 1, {"show_000000001.wav"}},
      {"three digits from 1000", {0, 0}, "_", 3, 1000, {"show_000.wav", "show_001.wav"}},
      {"empty separator", {0, 0}, "", 2, 1, {"show01.wav", "show02.wav"}},
      {"digits above 9", {0}, "_", 12, 1, {"show_000000001.wav"}},
      {"first 2^31", {0, 0}, "_", 9, 2147483648u, {"show_147483648.wav", "show_147483649.wav"}},
      {"largest first", {0, 0}, "_", 9, 4294967295u, {"show_294967295.wav", "show_294967296.wav"}},
      {"wrap at 10^9", {0, 0}, "_", 9, 999999999, {"show_999999999.wav", "show_000000000.wav"}},
      {"two digits wrap", {0, 0}, "_", 2, 99, {"show_99.wav", "show_00.wav"}},
      {"one kept, no digits", {0}, "_", 0, 1, {"show_.wav"}},
      {"Japanese separator", {0}, Sjis("－"), 2, 1, {"show－01.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Recording r;
    MakeRecording(&r, Stereo8k(), 8000, false);  // 1 s, 200 steps
    std::vector<std::pair<uint32_t, uint8_t>> marks;
    for (size_t i = 1; i < c.flags.size(); ++i) marks.push_back({20u * static_cast<uint32_t>(i), c.flags[i]});
    AppSettings s = DefaultSettings();
    std::memset(s.numberSeparator, 0, sizeof s.numberSeparator);
    std::memcpy(s.numberSeparator, c.separatorSjis.data(), c.separatorSjis.size());
    s.numberDigits = c.digits;
    s.firstNumber = c.first;
    OutputReport report = WriteSplitOutput(r.source, true, Plan(200, marks, c.flags[0]), s, files, &ui);
    ASSERT_EQ(report.status, kOutputWritten);
    std::vector<std::string> written;
    for (const std::string& path : report.written) written.push_back(path.substr(r.dir.path().size() + 1));
    EXPECT_EQ(written, c.names);  // in the order of the recording
    std::vector<std::string> folder = c.names;
    folder.push_back("show.wav");
    EXPECT_EQ(r.Folder(), Sorted(folder));
  }
}

// Each refusal shows its message and writes nothing: the folder holds what it held.
TEST_F(OutputFiles, RefusalsWriteNothing) {
  const std::string kSame = Sjis("出力ファイル名が入力ファイルと同じです。");
  const std::string kRepeat = Sjis("出力ファイル名が重複します。");
  struct Case {
    const char* id;
    bool split;
    const char* suffix;
    const char* separator;
    int32_t digits;
    uint32_t first;
    int keptCount;
    const char* link;  // a link to the source made beforehand ("" none; "=" prefix hard link)
    OutputStatus status;
    const std::string* message;
  };
  const Case cases[] = {
      {"joined, empty suffix", false, "", "_", 2, 1, 1, "", kOutputSameAsSource, &kSame},
      {"joined, hard link of the source", false, "_cutted", "_", 2, 1, 1, "=show_cutted.wav",
       kOutputSameAsSource, &kSame},
      {"joined, symbolic link of the source", false, "_cutted", "_", 2, 1, 1, "show_cutted.wav",
       kOutputSameAsSource, &kSame},
      {"split, the one name is the source", true, "_cutted", "", 0, 1, 1, "", kOutputSameAsSource,
       &kSame},
      {"split, no digits", true, "_cutted", "_", 0, 1, 2, "", kOutputNamesRepeat, &kRepeat},
      {"split, one digit for eleven", true, "_cutted", "_", 1, 5, 11, "", kOutputNamesRepeat,
       &kRepeat},
      {"split, two digits for 101", true, "_cutted", "_", 2, 50, 101, "",
       kOutputNamesRepeat, &kRepeat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Recording r;
    MakeRecording(&r, Stereo8k(), 8000 * 3, false);  // 600 steps
    if (c.link[0] == '=') {
      ASSERT_EQ(::link(r.path.c_str(), r.File(c.link + 1).c_str()), 0);
    } else if (c.link[0] != 0) {
      ASSERT_EQ(::symlink(r.path.c_str(), r.File(c.link).c_str()), 0);
    }
    std::vector<std::string> before = r.Folder();
    std::vector<std::pair<uint32_t, uint8_t>> marks;
    for (int i = 1; i < c.keptCount; ++i) marks.push_back({5u * static_cast<uint32_t>(i), 0});
    AppSettings s = DefaultSettings();
    std::memset(s.outputSuffix, 0, sizeof s.outputSuffix);
    std::strcpy(s.outputSuffix, c.suffix);
    std::memset(s.numberSeparator, 0, sizeof s.numberSeparator);
    std::strcpy(s.numberSeparator, c.separator);
    s.numberDigits = c.digits;
    s.firstNumber = c.first;
    HeadlessUi ui;
    CutList cuts = Plan(600, marks);
    OutputReport report = c.split ? WriteSplitOutput(r.source, true, cuts, s, files, &ui)
                                  : WriteJoinedOutput(r.source, true, cuts, s, files, &ui);
    EXPECT_EQ(report.status, c.status);
    EXPECT_TRUE(report.written.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, *c.message);
    EXPECT_EQ(ui.boxes[0].caption, "Message");
    EXPECT_EQ(r.Folder(), before);
    EXPECT_EQ(test::ReadBytes(r.path), r.fileBytes);
  }
}

TEST_F(OutputFiles, NameSpelledDifferentlyThatIsTheSourceIsRefused) {
  // The source is show.WAV; with an empty suffix the name is show.wav, a link to it.
  Recording r;
  MakeRecording(&r, Stereo8k(), 8000, false, 0, "show.WAV");
  ASSERT_EQ(::symlink("show.WAV", r.File("show.wav").c_str()), 0);
  std::memset(settings.outputSuffix, 0, sizeof settings.outputSuffix);
  OutputReport report = WriteJoinedOutput(r.source, true, Plan(200, {}), settings, files, &ui);
  EXPECT_EQ(report.status, kOutputSameAsSource);
  EXPECT_EQ(r.Folder(), (std::vector<std::string>{"show.WAV", "show.wav"}));
  EXPECT_EQ(test::ReadBytes(r.path), r.fileBytes);
}

TEST_F(OutputFiles, TenNumbersFitOneDigit) {
  Recording r;
  MakeRecording(&r, Stereo8k(), 8000, false);
  std::vector<std::pair<uint32_t, uint8_t>> marks;
  for (uint32_t i = 1; i < 10; ++i) marks.push_back({10 * i, 0});
  settings.numberDigits = 1;
  settings.firstNumber = 5;
  OutputReport report = WriteSplitOutput(r.source, true, Plan(200, marks), settings, files, &ui);
  ASSERT_EQ(report.status, kOutputWritten);
  ASSERT_EQ(report.written.size(), 10u);
  EXPECT_EQ(report.written.front(), r.File("show_5.wav"));
  EXPECT_EQ(report.written.back(), r.File("show_4.wav"));
}

FaultPlan Fault(uint64_t FaultPlan::*field, uint64_t n) {
  FaultPlan plan;
  plan.*field = n;
  return plan;
}

// The n-th output file cannot be made, unnamed or by its temporary name.
FaultPlan CreateFault(uint64_t n) {
  FaultPlan plan;
  plan.failCreate = n;
  plan.failCreateUnnamed = n;
  return plan;
}

// Output files are unnamed where the filesystem allows, else named temporary files.
const char* CreationName(bool unnamed) { return unnamed ? "unnamed" : "named"; }

TEST_F(OutputFiles, FailureInTheSecondSplitFileKeepsTheFirst) {
  // Each file: a header write, then one data write (every segment is below 1 MiB); the
  // disk variant reads once per file.
  struct Case {
    const char* id;
    FaultPlan faults;
    bool diskOnly;
    bool unnamedOnly;
  };
  const Case cases[] = {
      {"create", CreateFault(2), false, false},
      {"header write", Fault(&FaultPlan::failWrite, 3), false, false},
      {"data write", Fault(&FaultPlan::failWrite, 4), false, false},
      {"sync", Fault(&FaultPlan::failSync, 2), false, false},
      {"link", Fault(&FaultPlan::failLink, 2), false, true},
      {"close", Fault(&FaultPlan::failClose, 2), false, false},
      {"rename", Fault(&FaultPlan::failRename, 2), false, false},
      {"read", Fault(&FaultPlan::failRead, 2), true, false},
      {"short read", Fault(&FaultPlan::shortRead, 2), true, false},
  };
  for (const Case& c : cases) {
    for (bool inMemory : {false, true}) {
      for (bool unnamed : {true, false}) {
        if ((inMemory && c.diskOnly) || (!unnamed && c.unnamedOnly)) continue;
        SCOPED_TRACE(std::string(c.id) + " " + VariantName(inMemory) + " " + CreationName(unnamed));
        Recording r;
        MakeRecording(&r, Stereo8k(), 80000, inMemory);
        HeadlessFileOps faulty;
        faulty.faults = c.faults;
        faulty.faults.unnamedUnsupported = !unnamed;
        HeadlessUi ui;
        OutputReport report =
            WriteSplitOutput(r.source, true, FiveSegments(), settings, faulty, &ui);
        EXPECT_EQ(report.status, kOutputWriteFailed);
        EXPECT_EQ(report.written, std::vector<std::string>{r.File("show_01.wav")});
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, Sjis("ファイルの書き込みに失敗しました。"));
        EXPECT_EQ(ui.boxes[0].caption, "Error");
        EXPECT_EQ(r.Folder(), (std::vector<std::string>{"show.wav", "show_01.wav"}));
        ExpectWav(r.File("show_01.wav"), r.source.format, Bytes(r, 0, 300));
      }
    }
  }
}

TEST_F(OutputFiles, FailureLeavesAnEarlierFileOfTheNameUntouched) {
  const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  struct Case {
    const char* id;
    FaultPlan faults;
    bool diskOnly;
    bool unnamedOnly;
  };
  // Joined: data writes first, the header last, then the flush, the link of an unnamed file,
  // its close and the rename. The source stays open: the output closes only its own file.
  const Case cases[] = {
      {"create", CreateFault(1), false, false},
      {"first data write", Fault(&FaultPlan::failWrite, 1), false, false},
      {"header write", Fault(&FaultPlan::failWrite, 4), false, false},
      {"sync", Fault(&FaultPlan::failSync, 1), false, false},
      {"link", Fault(&FaultPlan::failLink, 1), false, true},
      {"rename", Fault(&FaultPlan::failRename, 1), false, false},
      {"close", Fault(&FaultPlan::failClose, 1), false, false},
      {"source state, disk", Fault(&FaultPlan::failStamp, 1), true, false},
      {"read", Fault(&FaultPlan::failRead, 3), true, false},
  };
  for (const Case& c : cases) {
    for (bool inMemory : {false, true}) {
      for (bool unnamed : {true, false}) {
        if ((inMemory && c.diskOnly) || (!unnamed && c.unnamedOnly)) continue;
        SCOPED_TRACE(std::string(c.id) + " " + VariantName(inMemory) + " " + CreationName(unnamed));
        Recording r;
        MakeRecording(&r, Stereo8k(), 80000, inMemory);
        ASSERT_TRUE(test::WriteBytes(r.File("show_cutted.wav"), earlier));
        HeadlessFileOps faulty;
        faulty.faults = c.faults;
        faulty.faults.unnamedUnsupported = !unnamed;
        HeadlessUi ui;
        OutputReport report =
            WriteJoinedOutput(r.source, true, FiveSegments(), settings, faulty, &ui);
        EXPECT_EQ(report.status, kOutputWriteFailed);
        EXPECT_TRUE(report.written.empty());
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, "Error");
        EXPECT_EQ(test::ReadBytes(r.File("show_cutted.wav")), earlier);
        EXPECT_EQ(r.Folder(), (std::vector<std::string>{"show.wav", "show_cutted.wav"}));
      }
    }
  }
}

TEST_F(OutputFiles, FailedCloseOfTheMemoryVariantOutput) {
  Recording r;
  MakeRecording(&r, Stereo8k(), 8000, true);
  files.faults.failClose = 1;  // the output's close: the source is never opened
  OutputReport report = WriteJoinedOutput(r.source, true, Plan(200, {}), settings, files, &ui);
  EXPECT_EQ(report.status, kOutputWriteFailed);
  EXPECT_EQ(r.Folder(), std::vector<std::string>{"show.wav"});
}

TEST_F(OutputFiles, MemoryVariantNeedsNoSourceFile) {
  Recording r;
  MakeRecording(&r, Stereo8k(), 80000, true);
  files.faults.failOpenRead = 1;
  OutputReport report = WriteJoinedOutput(r.source, true, FiveSegments(), settings, files, &ui);
  ASSERT_EQ(report.status, kOutputWritten);
  ExpectWav(r.File("show_cutted.wav"), r.source.format,
            Concat({Bytes(r, 0, 300), Bytes(r, 700, 1234), Bytes(r, 1500, 2000)}));
}

TEST_F(OutputFiles, MemoryVariantWritesTheImageAndNeverOpensTheSource) {
  // The file is cut short after loading: the image still holds what loading read.
  Recording r;
  MakeRecording(&r, Stereo8k(), 80000, true);
  std::vector<uint8_t> cutShort(r.fileBytes.begin(), r.fileBytes.begin() + 1000);
  ASSERT_TRUE(test::WriteBytes(r.path, cutShort));
  std::vector<uint8_t> kept = Concat({Bytes(r, 0, 300), Bytes(r, 700, 1234), Bytes(r, 1500, 2000)});

  ASSERT_EQ(WriteJoinedOutput(r.source, true, FiveSegments(), settings, files, &ui).status,
            kOutputWritten);
  ExpectWav(r.File("show_cutted.wav"), r.source.format, kept);
  ASSERT_EQ(WriteSplitOutput(r.source, true, FiveSegments(), settings, files, &ui).status,
            kOutputWritten);
  ExpectWav(r.File("show_02.wav"), r.source.format, Bytes(r, 700, 1234));
  EXPECT_EQ(files.openReads, 0u);
}

TEST_F(OutputFiles, ShortSourceWritesOnlyTheWholeFramesTheFileHolds) {
  // The data chunk claims 3 s; the file holds 2 s and half a frame. 160 bytes per step.
  test::WavLayout layout = Stereo8k();
  layout.dataSizeField = 96000;
  // keep [0,100), cut, keep [200,450) (runs past the 400 steps held), cut, keep [500,600)
  CutList cuts = Plan(600, {{100, 1}, {200, 0}, {450, 1}, {500, 0}});
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(VariantName(inMemory));
    Recording r;
    MakeRecording(&r, layout, 16000, inMemory, 2);
    ASSERT_EQ(r.source.dataSize, 96000u);
    std::vector<uint8_t> first(r.data.begin(), r.data.begin() + 16000);
    std::vector<uint8_t> second(r.data.begin() + 32000, r.data.begin() + 64000);

    OutputReport joined = WriteJoinedOutput(r.source, true, cuts, settings, files, &ui);
    ASSERT_EQ(joined.status, kOutputWritten);
    ExpectWav(r.File("show_cutted.wav"), r.source.format, Concat({first, second}));

    OutputReport split = WriteSplitOutput(r.source, true, cuts, settings, files, &ui);
    ASSERT_EQ(split.status, kOutputWritten);
    ExpectWav(r.File("show_01.wav"), r.source.format, first);
    ExpectWav(r.File("show_02.wav"), r.source.format, second);
    ExpectWav(r.File("show_03.wav"), r.source.format, {});  // wholly past the end of the file
  }
}

TEST_F(OutputFiles, RangePastDataSizeIsSilenceNeverAnotherChunk) {
  struct Case {
    const char* id;
    uint16_t channels;
    uint16_t bits;
    uint32_t frames;
    size_t extraBytes;   // data bytes beyond whole frames (dataSize not a multiple of B)
    uint32_t from;       // the kept segment
    uint32_t end;        // the end slot, past N
    uint8_t silence;
  };
  const Case cases[] = {
      {"8-bit mono", 1, 8, 8000, 0, 150, 203, 128},
      {"16-bit stereo, half a frame", 2, 16, 8000, 2, 100, 201, 0},
  };
  for (const Case& c : cases) {
    for (bool inMemory : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + " " + VariantName(inMemory));
      test::WavLayout layout;
      layout.sampleRate = 8000;
      layout.channels = c.channels;
      layout.bitsPerSample = c.bits;
      layout.trailingChunkBytes = 4000;  // bytes of 0x7F right after the data
      Recording r;
      MakeRecording(&r, layout, c.frames, inMemory, c.extraBytes);
      ASSERT_EQ(r.source.dataSize, r.data.size());
      CutList cuts = Plan(c.end, {{c.from, 0}}, 1);
      ASSERT_EQ(WriteJoinedOutput(r.source, true, cuts, settings, files, &ui).status, kOutputWritten);
      ByteRange64 range = SegmentBytes64(Segment{c.from, c.end, false}, r.source.format);
      ASSERT_GT(range.start + range.length, r.source.dataSize);
      std::vector<uint8_t> expected(r.data.begin() + range.start, r.data.end());
      expected.resize(range.length, c.silence);
      ExpectWav(r.File("show_cutted.wav"), r.source.format, expected);
    }
  }
}

// Frames at a position worked out here with float operations alone: for positions and rates
// below 2^24 the conversions are exact and each operation rounds once.
uint32_t ReferenceFrames(uint32_t position, uint32_t rate) {
  float seconds = static_cast<float>(position) / 200.0f;
  return static_cast<uint32_t>(seconds * static_cast<float>(rate));
}

void PutLe(std::vector<uint8_t>* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A whole output file as the header fields and the kept bytes give it.
std::vector<uint8_t> ReferenceFile(const test::WavLayout& l, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  PutLe(&b, static_cast<uint32_t>(data.size()) + 36, 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  PutLe(&b, 16, 4);
  PutLe(&b, 1, 2);
  PutLe(&b, l.channels, 2);
  PutLe(&b, l.sampleRate, 4);
  PutLe(&b, (l.sampleRate * l.bitsPerSample * l.channels) >> 3, 4);
  PutLe(&b, (l.bitsPerSample * l.channels) >> 3, 2);
  PutLe(&b, l.bitsPerSample, 2);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  PutLe(&b, static_cast<uint32_t>(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(OutputFiles, KeptBytesByTheFormulas) {
  // 20 s recordings; the steps give frame counts with fractions (at 11,025 Hz a step is
  // 55.125 frames) and each kept segment ends a frame before the next boundary's start;
  // [1403,3000) of the 44,100 Hz stereo file is over 1 MiB.
  struct Case {
    const char* id;
    uint16_t channels;
    uint16_t bits;
    uint32_t rate;
  };
  const Case cases[] = {
      {"8-bit mono 11025 Hz", 1, 8, 11025},
      {"16-bit stereo 44100 Hz", 2, 16, 44100},
      {"16-bit mono 22050 Hz", 1, 16, 22050},
  };
  const std::vector<uint32_t> boundary = {0, 101, 264, 1403, 3000, 3333, 3996};
  const std::vector<uint8_t> flag = {1, 0, 1, 0, 1, 0};  // of the segment from boundary r
  CutList cuts = Plan(boundary.back(), {{101, 0}, {264, 1}, {1403, 0}, {3000, 1}, {3333, 0}}, 1);
  for (const Case& c : cases) {
    test::WavLayout layout;
    layout.channels = c.channels;
    layout.bitsPerSample = c.bits;
    layout.sampleRate = c.rate;
    uint32_t b = (c.bits / 8u) * c.channels;
    std::vector<std::vector<uint8_t>> kept;
    bool gapOrOverlap = false;
    for (bool inMemory : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + " " + VariantName(inMemory));
      Recording r;
      MakeRecording(&r, layout, c.rate * 20, inMemory);
      kept.clear();
      for (size_t i = 0; i + 1 < boundary.size(); ++i) {
        uint32_t start = ReferenceFrames(boundary[i], c.rate) * b;
        uint32_t length = ReferenceFrames(boundary[i + 1] - boundary[i], c.rate) * b;
        if (flag[i] != 0) continue;
        if (start + length != ReferenceFrames(boundary[i + 1], c.rate) * b) gapOrOverlap = true;
        ASSERT_LE(start + length, r.data.size());
        kept.emplace_back(r.data.begin() + start, r.data.begin() + start + length);
      }
      ASSERT_EQ(WriteJoinedOutput(r.source, true, cuts, settings, files, &ui).status,
                kOutputWritten);
      EXPECT_EQ(test::ReadBytes(r.File("show_cutted.wav")), ReferenceFile(layout, Concat(kept)));
      ASSERT_EQ(WriteSplitOutput(r.source, true, cuts, settings, files, &ui).status,
                kOutputWritten);
      for (size_t k = 0; k < kept.size(); ++k) {
        std::string name = r.File("show_0" + std::to_string(k + 1) + ".wav");
        EXPECT_EQ(test::ReadBytes(name), ReferenceFile(layout, kept[k])) << name;
      }
      EXPECT_EQ(r.Folder().size(), 2 + kept.size());
    }
    // A kept length from the difference does not reach the next boundary's start.
    EXPECT_TRUE(gapOrOverlap) << c.id;
  }
}

// Asks the output to stop when the n-th write begins, as a signal would.
class StopAtWrite : public HeadlessFileOps {
 public:
  explicit StopAtWrite(uint64_t n) : n_(n) {}
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override {
    if (++count_ == n_) RequestOutputStop();
    return HeadlessFileOps::WriteAt(handle, offset, buffer, byteCount);
  }
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override {
    if (++count_ == n_) RequestOutputStop();
    return HeadlessFileOps::CopyRange(from, fromOffset, to, toOffset, byteCount);
  }

 private:
  uint64_t n_;
  uint64_t count_ = 0;
};

TEST_F(OutputFiles, StopRequestedBeforeTheRunWritesNothing) {
  Recording r;
  MakeRecording(&r, Stereo8k(), 80000, false);
  RequestOutputStop();
  EXPECT_TRUE(OutputStopRequested());
  EXPECT_EQ(WriteJoinedOutput(r.source, true, FiveSegments(), settings, files, &ui).status,
            kOutputInterrupted);
  EXPECT_EQ(WriteSplitOutput(r.source, true, FiveSegments(), settings, files, &ui).status,
            kOutputInterrupted);
  EXPECT_EQ(r.Folder(), std::vector<std::string>{"show.wav"});
  EXPECT_TRUE(ui.boxes.empty());
  ResetOutputStop();
  EXPECT_FALSE(OutputStopRequested());
}

TEST_F(OutputFiles, StopWhileWritingRemovesTheTemporaryFile) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(VariantName(inMemory));
    ResetOutputStop();
    {
      // Joined, 3 MiB kept: the stop arrives during the first block.
      Recording r;
      MakeRecording(&r, Stereo32k(), 32768 * 24, inMemory);
      StopAtWrite stopping(1);
      HeadlessUi ui;
      OutputReport report = WriteJoinedOutput(r.source, true, Plan(4800, {}), settings, stopping, &ui);
      EXPECT_EQ(report.status, kOutputInterrupted);
      EXPECT_TRUE(report.written.empty());
      EXPECT_TRUE(ui.boxes.empty());
      EXPECT_EQ(r.Folder(), std::vector<std::string>{"show.wav"});
    }
    ResetOutputStop();
    {
      // Split: the stop arrives with the second file's header; the first file stays whole.
      Recording r;
      MakeRecording(&r, Stereo8k(), 80000, inMemory);
      StopAtWrite stopping(3);
      HeadlessUi ui;
      OutputReport report = WriteSplitOutput(r.source, true, FiveSegments(), settings, stopping, &ui);
      EXPECT_EQ(report.status, kOutputInterrupted);
      EXPECT_EQ(report.written, std::vector<std::string>{r.File("show_01.wav")});
      EXPECT_TRUE(ui.boxes.empty());
      EXPECT_EQ(r.Folder(), (std::vector<std::string>{"show.wav", "show_01.wav"}));
      ExpectWav(r.File("show_01.wav"), r.source.format, Bytes(r, 0, 300));
    }
  }
}

}  // namespace
}  // namespace spl
