// Loading: disk and memory loading against the plain reference for every format and window,
// the documented parameters, the read-mode choice and its progress lines, the counter, and
// sources that end early, carry chunks after the data or are shorter than one step.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "source/loader.h"
#include "source/wave_header.h"
#include "tests/support/source_fixtures.h"
#include "tests/support/wav_builder.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::ReferenceFormat;
using test::Sjis;
using test::TextsAt;

struct Loaded {
  LoadPath path = kLoadedFromDisk;
  SourceWave source;
  VolumeEnvelope envelope;
};

// Reads the header of path and loads it with the given settings.
Loaded LoadPathWith(const std::string& path, int32_t readMode, int32_t choice, FileOps& files,
                    SystemServices& system, UserInterface* ui) {
  Loaded out;
  int handle = files.OpenRead(path);
  EXPECT_GE(handle, 0) << path;
  WaveHeader header;
  EXPECT_EQ(ReadWaveHeader(files, handle, &header), kHeaderAccepted) << path;
  out.source.path = path;
  out.source.format = header.format;
  out.source.dataOffset = header.dataOffset;
  // The size the data chunk claims: the loader is also handed sources that run past the end
  // of the file (one cut short after its header was read), and must read those as silence.
  out.source.dataSize = header.claimedDataSize;
  out.path = LoadSource(&out.source, readMode, choice, files, system, ui, handle, &out.envelope);
  files.Close(handle);
  return out;
}

struct Rig {
  test::TempDir dir;
  HeadlessPlatform hp;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir.File(name);
    test::WriteBytes(path, bytes);
    return path;
  }
  Loaded Load(const std::string& path, int32_t readMode, int32_t choice = 0) {
    return LoadPathWith(path, readMode, choice, hp.files, hp.system, &hp.ui);
  }
};

uint32_t FramesFor(int32_t choice) { return choice == 1 ? 512 : choice == 3 ? 128 : 256; }

// The parameters the rules give for a format: B / 200 whole bytes and the rest as a 32-bit
// fraction, windows of n frames, frame alignment for more than two channels.
ReferenceFormat RuleParams(const test::WavLayout& l, int32_t choice) {
  ReferenceFormat f;
  f.bytesPerSample = l.bitsPerSample / 8;
  f.stride = l.channels * f.bytesPerSample;
  uint64_t b = uint64_t{l.sampleRate} * f.stride;
  f.stepWhole = static_cast<uint32_t>(b / 200);
  f.stepFraction = static_cast<uint32_t>(((b % 200) << 32) / 200);
  f.window = f.stride * FramesFor(choice);
  f.alignment = l.channels > 2 ? f.stride : 0;
  return f;
}

uint64_t BlockBytes(const test::WavLayout& l) {
  return uint64_t{10} * l.sampleRate * l.channels * (l.bitsPerSample / 8);
}

// ---- disk and memory against the reference ------------------------------------------------

struct FormatCase {
  uint16_t bits;
  uint16_t channels;
  uint32_t rate;
  double seconds;
};

std::string FormatName(const FormatCase& c);
void PrintTo(const FormatCase& c, std::ostream* os) { *os << FormatName(c); }

std::string FormatName(const FormatCase& c) {
  return std::to_string(c.bits) + "bit_" + std::to_string(c.channels) + "ch_" +
         std::to_string(c.rate) + "Hz_" + std::to_string(static_cast<int>(c.seconds * 10)) + "ds";
}

std::vector<FormatCase> FormatCases() {
  std::vector<FormatCase> cases;
  for (uint16_t bits : {8, 16}) {
    for (uint16_t channels : {1, 2, 3}) {
      for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 9999u}) {
        cases.push_back(FormatCase{bits, channels, rate, 12.3});
      }
    }
  }
  cases.push_back(FormatCase{16, 2, 44100, 95.3});  // many blocks, every worker busy
  cases.push_back(FormatCase{8, 1, 11025, 41.7});
  return cases;
}

class LoadFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LoadFormat, DiskAndMemoryGiveTheReferenceEnvelope) {
  const FormatCase& c = GetParam();
  test::WavLayout layout;
  layout.bitsPerSample = c.bits;
  layout.channels = c.channels;
  layout.sampleRate = c.rate;
  uint32_t frames = static_cast<uint32_t>(c.seconds * c.rate);
  std::vector<uint8_t> data = test::MakeNoise(layout, frames, c.rate + c.channels * 7 + c.bits);
  Rig rig;
  std::string path = rig.Write("f.wav", test::BuildWav(layout, data));
  uint32_t dataSize = static_cast<uint32_t>(data.size());
  WaveFormat format{c.channels, c.bits, c.rate};
  uint32_t n = EnvelopeLength(dataSize, format);
  uint64_t b = BlockBytes(layout) / 10;
  bool positionsAgree = (b % 200) % 25 == 0;
  for (int32_t choice : {0, 1, 2, 3}) {
    std::string label = FormatName(c) + " choice " + std::to_string(choice);
    ReferenceFormat rf = RuleParams(layout, choice);
    std::vector<uint16_t> disk = test::ReferenceEnvelopeDisk(data, dataSize, n, BlockBytes(layout), rf);
    std::vector<uint16_t> memory = test::ReferenceEnvelopeMemory(data, dataSize, n, rf);
    if (positionsAgree) {
      EXPECT_EQ(disk, memory) << label << ": the references should agree";
    }

    Loaded d = rig.Load(path, kReadSaveMemory, choice);
    EXPECT_EQ(d.path, kLoadedFromDisk) << label;
    EXPECT_EQ(d.envelope.length, n) << label;
    EXPECT_TRUE(d.envelope.present) << label;
    EXPECT_EQ(d.envelope.buffer, disk) << label << ": disk";
    Loaded m = rig.Load(path, kReadFasterDisk, choice);
    EXPECT_EQ(m.path, kLoadedIntoMemory) << label;
    EXPECT_EQ(m.envelope.buffer, memory) << label << ": memory";
    EXPECT_EQ(m.envelope.peak, d.envelope.peak) << label;
    uint16_t peak = 1;
    for (uint32_t i = 0; i < n; ++i) peak = std::max(peak, disk[kEnvelopeLeadEntries + i]);
    EXPECT_EQ(d.envelope.peak, peak) << label;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, LoadFormat, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return FormatName(info.param);
                         });

// Data sizes at and around a block boundary, and an odd number of bytes.
TEST(Load, SizesAroundABlockBoundary) {
  test::WavLayout layout;  // 16-bit stereo 44,100 Hz
  const uint32_t block = 1764000;
  for (uint32_t size : {block, block - 4, block + 4, 2 * block, 2 * block + 882, 2 * block + 3}) {
    std::vector<uint8_t> data = test::MakeNoise(layout, size / 4 + 1, size);
    data.resize(size);
    Rig rig;
    std::string path = rig.Write("b.wav", test::BuildWav(layout, data));
    uint32_t n = EnvelopeLength(size, WaveFormat{2, 16, 44100});
    ReferenceFormat rf = RuleParams(layout, 1);
    std::vector<uint16_t> expected = test::ReferenceEnvelopeMemory(data, size, n, rf);
    EXPECT_EQ(rig.Load(path, kReadSaveMemory, 1).envelope.buffer, expected) << size;
    EXPECT_EQ(rig.Load(path, kReadFasterDisk, 1).envelope.buffer, expected) << size;
  }
}

// ---- the documented parameters -------------------------------------------------------------

struct ParamCase {
  const char* id;
  uint16_t bits, channels;
  uint32_t rate;
  int32_t choice;
  uint32_t stepWhole, stepFraction, window;
};

void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.id; }

class LoadParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(LoadParams, EnvelopeOfTheDocumentedStepAndWindow) {
  const ParamCase& c = GetParam();
  test::WavLayout layout;
  layout.bitsPerSample = c.bits;
  layout.channels = c.channels;
  layout.sampleRate = c.rate;
  std::vector<uint8_t> data = test::MakeNoise(layout, c.rate * 13 / 2, 99);
  Rig rig;
  std::string path = rig.Write("p.wav", test::BuildWav(layout, data));
  ReferenceFormat rf;
  rf.bytesPerSample = c.bits / 8;
  rf.stride = c.channels * rf.bytesPerSample;
  rf.stepWhole = c.stepWhole;
  rf.stepFraction = c.stepFraction;
  rf.window = c.window;
  uint32_t size = static_cast<uint32_t>(data.size());
  uint32_t n = EnvelopeLength(size, WaveFormat{c.channels, c.bits, c.rate});
  std::vector<uint16_t> expected = test::ReferenceEnvelopeMemory(data, size, n, rf);
  EXPECT_EQ(rig.Load(path, kReadSaveMemory, c.choice).envelope.buffer, expected) << c.id;
  EXPECT_EQ(rig.Load(path, kReadFasterDisk, c.choice).envelope.buffer, expected) << c.id;
}

INSTANTIATE_TEST_SUITE_P(
    Documented, LoadParams,
    ::testing::Values(ParamCase{"stereo16_44100", 16, 2, 44100, 2, 882, 0, 1024},
                      ParamCase{"mono16_22050", 16, 1, 22050, 2, 220, 2147483648u, 512},
                      ParamCase{"mono8_11025", 8, 1, 11025, 2, 55, 536870912u, 256},
                      ParamCase{"mono8_11025_as_medium", 8, 1, 11025, 0, 55, 536870912u, 256},
                      ParamCase{"stereo16_many", 16, 2, 44100, 1, 882, 0, 2048},
                      ParamCase{"stereo8_many", 8, 2, 44100, 1, 441, 0, 1024},
                      ParamCase{"stereo16_few", 16, 2, 48000, 3, 960, 0, 512}),
    [](const ::testing::TestParamInfo<ParamCase>& info) { return std::string(info.param.id); });

// ---- cases worked by hand ------------------------------------------------------------------

// Silent sources with a few single loud first-channel samples; the entries whose windows hold
// them were worked out by hand from the step, the window and the alignment. A lone 16-bit
// sample of 16,000 gives root(16,000^2 >> 8) = 1,000, one of 8,000 gives 500; a lone 8-bit
// byte 0 gives 128, two give 181, a byte 255 gives 127.
struct Impulse {
  uint32_t at;  // byte offset in the data
  int value;    // 16-bit sample, or 8-bit byte
};

struct Entry {
  uint32_t index;
  uint16_t value;
};

struct HandCase {
  const char* id;
  uint16_t bits, channels;
  uint32_t rate;
  int32_t choice;
  uint32_t dataSize;
  std::vector<Impulse> impulses;
  uint32_t length;                    // N
  std::vector<std::string> counters;  // blocks 0..K
  std::vector<Entry> disk;            // every nonzero entry, disk mode
  std::vector<Entry> memory;          // every nonzero entry, memory mode
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.id; }

std::vector<HandCase> HandCases() {
  std::vector<HandCase> c;
  // 16-bit stereo 32,000 Hz: 640 bytes a step, 1,024-byte windows. The sample at byte 1,920
  // lies in the windows at 1,280 and 1,920; the right channel at 1,922 is not measured; the
  // last frame of block 0 only in entry 1,999 (1,279,360 + 1,024 reaches past the block);
  // the last frame of the data only in entry 5,099. K = ((3,264,000 / 32,000) / 4) / 10 = 2.
  c.push_back({"stereo16_32000",
               16, 2, 32000, 0, 3264000,
               {{1920, 16000}, {1922, 32767}, {1279996, 16000}, {3263996, 16000}},
               5100,
               {"   00", "   10", "   20"},
               {{2, 1000}, {3, 1000}, {1999, 1000}, {5099, 1000}},
               {{2, 1000}, {3, 1000}, {1999, 1000}, {5099, 1000}}});
  // 8-bit stereo 22,050 Hz with many samples: 220.5 bytes a step, starts rounded down to 2
  // (0, 220, 440, 660, 882, 1,102), 1,024-byte windows. Entries 1 to 4 hold bytes 1,100 and
  // 1,102, entry 5 only 1,102 (at 4-byte alignment it would start at 1,100). The last frame
  // of block 0 (440,998) lies in entries 1,996 to 1,999.
  c.push_back({"stereo8_22050_many",
               8, 2, 22050, 1, 529200,
               {{1100, 0}, {1101, 0}, {1102, 0}, {440998, 255}},
               2400,
               {"   00", "   10"},
               {{1, 181}, {2, 181}, {3, 181}, {4, 181}, {5, 128},
                {1996, 127}, {1997, 127}, {1998, 127}, {1999, 127}},
               {{1, 181}, {2, 181}, {3, 181}, {4, 181}, {5, 128},
                {1996, 127}, {1997, 127}, {1998, 127}, {1999, 127}}});
  // 16-bit mono 11,111 Hz: B = 22,222, 111 bytes and a fraction of 472,446,402 a step, which
  // is not exact. Disk restarts the position at every block: entry 2,000 starts at 222,220
  // and holds the sample at 222,728. Memory runs on: 2,000 steps come to 1,120 / 2^32 byte
  // short of 222,220, so entry 2,000 starts at 222,216 and holds the sample there instead;
  // the same at entry 4,000 (444,436 against 444,440). From entry 2,001 on both agree again.
  c.push_back({"mono16_11111_each_mode_its_rule",
               16, 1, 11111, 0, 555550,
               {{222216, 16000}, {222728, 8000}, {444436, 16000}},
               5000,
               {"   00", "   10", "   20"},
               {{1996, 1000}, {1997, 1000}, {1998, 1000}, {1999, 1000}, {2000, 500},
                {2001, 500}, {2002, 500}, {2003, 500}, {2004, 500},
                {3996, 1000}, {3997, 1000}, {3998, 1000}, {3999, 1000}},
               {{1996, 1000}, {1997, 1000}, {1998, 1000}, {1999, 1000}, {2000, 1000},
                {2001, 500}, {2002, 500}, {2003, 500}, {2004, 500},
                {3996, 1000}, {3997, 1000}, {3998, 1000}, {3999, 1000}, {4000, 1000}}});
  // 16-bit stereo 48,000 Hz with many samples: 960 bytes a step, 2,048-byte windows. The
  // last window of block 0 starts at 1,919,040 and reaches 1,088 bytes past the block, so it
  // holds the sample at 1,921,084; the one at 1,921,088 lies only in entries 2,000 and 2,001
  // (root((16,000^2 + 8,000^2) >> 8) = 1,118).
  c.push_back({"stereo16_48000_many_reach",
               16, 2, 48000, 1, 2304000,
               {{1921084, 16000}, {1921088, 8000}},
               2400,
               {"   00", "   10"},
               {{1999, 1000}, {2000, 1118}, {2001, 1118}},
               {{1999, 1000}, {2000, 1118}, {2001, 1118}}});
  // 8-bit mono 11,025 Hz with few samples: 55.125 bytes a step, starts 0, 54, 110, 164 ...,
  // 128-byte windows; bytes 163 and 164 lie in entries 1 and 2, only 164 in entry 3.
  c.push_back({"mono8_11025_few",
               8, 1, 11025, 3, 132300,
               {{163, 0}, {164, 0}},
               2400,
               {"   00", "   10"},
               {{1, 181}, {2, 181}, {3, 128}},
               {{1, 181}, {2, 181}, {3, 128}}});
  return c;
}

std::vector<Entry> NonzeroEntries(const VolumeEnvelope& e) {
  std::vector<Entry> out;
  for (size_t i = 0; i < e.buffer.size(); ++i) {
    if (e.buffer[i] != 0) {
      out.push_back({static_cast<uint32_t>(i - kEnvelopeLeadEntries), e.buffer[i]});
    }
  }
  return out;
}

bool operator==(const Entry& a, const Entry& b) { return a.index == b.index && a.value == b.value; }
void PrintTo(const Entry& e, std::ostream* os) { *os << e.index << ":" << e.value; }

class LoadByHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(LoadByHand, EntriesCounterAndPeak) {
  const HandCase& c = GetParam();
  test::WavLayout layout;
  layout.bitsPerSample = c.bits;
  layout.channels = c.channels;
  layout.sampleRate = c.rate;
  std::vector<uint8_t> data(c.dataSize, c.bits == 8 ? 128 : 0);
  for (const Impulse& i : c.impulses) {
    if (c.bits == 8) {
      data[i.at] = static_cast<uint8_t>(i.value);
    } else {
      uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(i.value));
      data[i.at] = static_cast<uint8_t>(u);
      data[i.at + 1] = static_cast<uint8_t>(u >> 8);
    }
  }
  Rig rig;
  std::string path = rig.Write("h.wav", test::BuildWav(layout, data));
  Loaded d = rig.Load(path, kReadSaveMemory, c.choice);
  ASSERT_EQ(d.path, kLoadedFromDisk) << c.id;
  EXPECT_EQ(d.envelope.length, c.length) << c.id;
  EXPECT_EQ(TextsAt(rig.hp.ui.surface, 504, 200), c.counters) << c.id;
  EXPECT_EQ(NonzeroEntries(d.envelope), c.disk) << c.id << ": disk";
  rig.hp.ui.surface.texts.clear();
  Loaded m = rig.Load(path, kReadFasterDisk, c.choice);
  ASSERT_EQ(m.path, kLoadedIntoMemory) << c.id;
  EXPECT_EQ(m.envelope.length, c.length) << c.id;
  EXPECT_TRUE(TextsAt(rig.hp.ui.surface, 504, 200).empty()) << c.id;
  EXPECT_EQ(NonzeroEntries(m.envelope), c.memory) << c.id << ": memory";
  uint16_t peak = 1;
  for (const Entry& e : c.disk) peak = std::max(peak, e.value);
  EXPECT_EQ(d.envelope.peak, peak) << c.id;
  EXPECT_EQ(m.envelope.peak, peak) << c.id;
}

INSTANTIATE_TEST_SUITE_P(
    Worked, LoadByHand, ::testing::ValuesIn(HandCases()),
    [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.id); });

TEST(Load, FramesPerValueOfEachChoice) {
  EXPECT_EQ(FramesPerValue(0), 256u);
  EXPECT_EQ(FramesPerValue(1), 512u);
  EXPECT_EQ(FramesPerValue(2), 256u);
  EXPECT_EQ(FramesPerValue(3), 128u);
  EXPECT_EQ(FramesPerValue(7), 256u);  // a damaged settings file
}

// ---- disk blocks, counter and progress -----------------------------------------------------

TEST(Load, SixtySecondsRunsSevenBlocksWithTheirCounter) {
  test::WavLayout layout;
  std::vector<uint8_t> data = test::MakeNoise(layout, 44100 * 60, 3);
  Rig rig;
  test::ProgressUi ui;
  std::string path = rig.Write("s.wav", test::BuildWav(layout, data));
  Loaded d = LoadPathWith(path, kReadSaveMemory, 0, rig.hp.files, rig.hp.system, &ui);
  EXPECT_EQ(d.envelope.length, 12000u);
  const std::vector<std::string> counters = {"   00", "   10", "   20", "   30",
                                             "   40", "   50", "   60"};
  EXPECT_EQ(TextsAt(ui.surface, 504, 200), counters);
  // The counter ends where 秒 begins: the last cell of the line is 秒 still.
  std::string why;
  EXPECT_TRUE(test::TextShown(ui.surface, 544, 200, test::Sjis("秒"), Rgb(0, 0, 0), Rgb(192, 192, 192), &why))
      << why;
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  for (uint64_t b = 0; b <= 7; ++b) reports.emplace_back(b, 7);
  EXPECT_EQ(ui.reports, reports);
  const uint16_t* e = d.envelope.entries();
  EXPECT_GT(*std::max_element(e, e + 12000), 0);
  EXPECT_TRUE(std::all_of(e + 12000, e + 12000 + kEnvelopeTrailEntries, [](uint16_t v) { return v == 0; }));
}

TEST(Load, DiskProgressLinesAndPanel) {
  test::WavLayout layout;
  Rig rig;
  std::string path = rig.Write("l.wav", test::BuildWav(layout, test::MakeNoise(layout, 44100, 1)));
  rig.Load(path, kReadSaveMemory);
  const Surface& s = rig.hp.ui.surface;
  EXPECT_EQ(TextsAt(s, 320, 200), std::vector<std::string>{Sjis("・ファイルを読み込み中　　　秒")});
  EXPECT_EQ(TextsAt(s, 320, 220), std::vector<std::string>{Sjis("　音量取得処理中")});
  for (int y : {240, 280, 300}) EXPECT_EQ(TextsAt(s, 320, y), std::vector<std::string>{Sjis("・")}) << y;
  for (const TextRecord& t : s.texts) {
    EXPECT_EQ(t.textColor, Rgb(0, 0, 0));
    EXPECT_EQ(t.bkColor, Rgb(192, 192, 192));
  }
  EXPECT_EQ(PixelAt(s, 316, 196), Rgb(192, 192, 192));
  EXPECT_EQ(PixelAt(s, 683, 339), Rgb(192, 192, 192));
  EXPECT_EQ(PixelAt(s, 684, 339), Rgb(48, 48, 48));  // right and bottom edges excluded
  EXPECT_EQ(PixelAt(s, 683, 340), Rgb(48, 48, 48));
  EXPECT_GE(rig.hp.ui.updates, 4);
}

TEST(Load, MemoryProgressLines) {
  test::WavLayout layout;
  Rig rig;
  test::ProgressUi ui;
  std::string path = rig.Write("m.wav", test::BuildWav(layout, test::MakeNoise(layout, 44100, 1)));
  Loaded m = LoadPathWith(path, kReadFasterDisk, 0, rig.hp.files, rig.hp.system, &ui);
  ASSERT_EQ(m.path, kLoadedIntoMemory);
  EXPECT_EQ(TextsAt(ui.surface, 320, 200), std::vector<std::string>{Sjis("・ファイルを読み込み中")});
  EXPECT_EQ(TextsAt(ui.surface, 320, 220), (std::vector<std::string>{Sjis("・"), Sjis("・音量取得処理中")}));
  EXPECT_TRUE(TextsAt(ui.surface, 508, 200).empty());
  EXPECT_EQ(ui.reports, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 2}, {1, 2}, {2, 2}}));
  ASSERT_TRUE(m.source.image);
  EXPECT_GE(m.source.imageBytes, m.source.dataSize + kImageSpareBytes);
}

// A block number of five digits widens the counter to the left instead of cutting it.
TEST(Load, CounterOfFiveDigitBlocks) {
  test::WavLayout layout;
  layout.channels = 1;
  layout.bitsPerSample = 8;
  layout.sampleRate = 8000;
  layout.dataSizeField = 8000 * 10 * 10001;  // the file holds only a little of it
  Rig rig;
  std::string path = rig.Write("c.wav", test::BuildWav(layout, test::MakeNoise(layout, 800, 5)));
  Loaded d = rig.Load(path, kReadSaveMemory);
  std::vector<std::string> at504 = TextsAt(rig.hp.ui.surface, 504, 200);
  ASSERT_EQ(at504.size(), 10000u);  // blocks 0..9,999 fit the five cells
  EXPECT_EQ(at504[999], " 9990");
  EXPECT_EQ(at504.back(), "99990");
  EXPECT_EQ(TextsAt(rig.hp.ui.surface, 496, 200), (std::vector<std::string>{"100000", "100010"}));
  EXPECT_TRUE(TextsAt(rig.hp.ui.surface, 544, 200).empty()) << "秒 stays where the line put it";
  EXPECT_EQ(d.source.heldBytes, 800u);
}

// ---- the read mode -----------------------------------------------------------------------

TEST(Load, FreeMemoryDecidesTheReadMode) {
  test::WavLayout layout;
  Rig rig;
  // One second of stereo: 176,400 bytes; 1.1 times that and 16 MiB is 16,971,256 exactly.
  std::string path = rig.Write("r.wav", test::BuildWav(layout, test::MakeNoise(layout, 44100, 2)));
  rig.hp.system.availableMemory = 16971256;
  EXPECT_EQ(rig.Load(path, kReadFasterDisk).path, kLoadedFromDisk) << "equality is not enough";
  rig.hp.system.availableMemory = 16971257;
  EXPECT_EQ(rig.Load(path, kReadFasterDisk).path, kLoadedIntoMemory);
  rig.hp.system.availableMemory = 0;
  rig.hp.ui.surface.texts.clear();
  EXPECT_EQ(rig.Load(path, kReadFasterDisk).path, kLoadedFromDisk);
  EXPECT_EQ(TextsAt(rig.hp.ui.surface, 320, 200),
            std::vector<std::string>{Sjis("・ファイルを読み込み中　　　秒")});
  EXPECT_EQ(TextsAt(rig.hp.ui.surface, 504, 200), std::vector<std::string>{"   00"});
  rig.hp.system.availableMemory = 8ull << 30;
  EXPECT_EQ(rig.Load(path, kReadSaveMemory).path, kLoadedFromDisk);
  EXPECT_EQ(rig.Load(path, 5).path, kLoadedFromDisk) << "a damaged ReadMode reads from disk";
}

TEST(Load, DataOfTwoBillionBytesIsReadFromDisk) {
  test::WavLayout layout;
  Rig rig;
  rig.hp.system.availableMemory = 64ull << 30;
  layout.dataSizeField = 2000000000;
  std::string big = rig.Write("big.wav", test::BuildWav(layout, test::MakeNoise(layout, 4410, 2)));
  Loaded d = rig.Load(big, kReadFasterDisk);
  EXPECT_EQ(d.path, kLoadedFromDisk);
  EXPECT_FALSE(d.source.image);
  EXPECT_EQ(d.envelope.length, EnvelopeLength(2000000000u, WaveFormat{2, 16, 44100}));
}

TEST(Load, MemoryLoadReleasesThePreviousImage) {
  test::WavLayout layout;
  Rig rig;
  std::string path = rig.Write("i.wav", test::BuildWav(layout, test::MakeNoise(layout, 4410, 2)));
  Loaded m = rig.Load(path, kReadFasterDisk);
  ASSERT_TRUE(m.source.image);
  int handle = rig.hp.files.OpenRead(path);
  EXPECT_EQ(LoadSource(&m.source, kReadSaveMemory, 0, rig.hp.files, rig.hp.system, nullptr, handle,
                       &m.envelope),
            kLoadedFromDisk);
  rig.hp.files.Close(handle);
  EXPECT_FALSE(m.source.image);
  EXPECT_EQ(m.source.imageBytes, 0u);
}

// ---- sources that end early, chunks after the data, very short sources ---------------------

TEST(Load, ShortFileReadsAsSilence) {
  for (uint16_t bits : {8, 16}) {
    test::WavLayout layout;
    layout.bitsPerSample = bits;
    std::vector<uint8_t> held = test::MakeNoise(layout, 44100 * 3 / 2, bits);
    uint32_t claimed = static_cast<uint32_t>(held.size()) * 3;
    layout.dataSizeField = claimed;
    Rig rig;
    std::string path = rig.Write("short.wav", test::BuildWav(layout, held));
    ReferenceFormat rf = RuleParams(layout, 1);
    uint32_t n = EnvelopeLength(claimed, WaveFormat{2, bits, 44100});
    std::vector<uint16_t> expected = test::ReferenceEnvelopeMemory(held, claimed, n, rf);
    Loaded d = rig.Load(path, kReadSaveMemory, 1);
    Loaded m = rig.Load(path, kReadFasterDisk, 1);
    EXPECT_EQ(d.envelope.buffer, expected) << bits;
    EXPECT_EQ(m.envelope.buffer, expected) << bits;
    EXPECT_EQ(d.source.heldBytes, held.size());
    ASSERT_TRUE(m.source.image);
    uint8_t silence = bits == 8 ? 128 : 0;
    EXPECT_TRUE(std::all_of(m.source.image.get() + held.size(), m.source.image.get() + m.source.imageBytes,
                            [&](uint8_t b) { return b == silence; }));
    // Past the bytes the file holds everything measures 0.
    const uint16_t* e = d.envelope.entries();
    uint32_t heldSteps = static_cast<uint32_t>(held.size() / (441 * (bits / 8)));
    EXPECT_TRUE(std::all_of(e + heldSteps + 3, e + n, [](uint16_t v) { return v == 0; })) << bits;
  }
}

TEST(Load, BytesAfterTheDataAreNeverMeasured) {
  for (uint16_t bits : {8, 16}) {
    test::WavLayout layout;
    layout.bitsPerSample = bits;
    layout.trailingChunkBytes = 8192;  // loud bytes 0x7F right after the data
    std::vector<uint8_t> silent(44100 * 2 * (bits / 8) * 2, bits == 8 ? 128 : 0);
    Rig rig;
    std::string path = rig.Write("t.wav", test::BuildWav(layout, silent));
    for (int32_t mode : {kReadSaveMemory, kReadFasterDisk}) {
      Loaded l = rig.Load(path, mode, 1);
      EXPECT_TRUE(std::all_of(l.envelope.buffer.begin(), l.envelope.buffer.end(),
                              [](uint16_t v) { return v == 0; }))
          << bits << " mode " << mode;
      EXPECT_EQ(l.envelope.peak, 1);
    }
  }
}

// The last windows of a disk block reach into the next block: with 512-frame windows of
// 16-bit stereo, entry 1,999 reads 1,164 bytes past the block.
TEST(Load, LastWindowOfABlockSeesTheNextBlock) {
  test::WavLayout layout;
  std::vector<uint8_t> data(1764000 * 2, 0);
  for (size_t at = 1764000 + 1024; at < 1764000 + 1160; at += 4) {
    data[at] = 0x00;
    data[at + 1] = 0x40;  // left channel 16,384
  }
  Rig rig;
  std::string path = rig.Write("k.wav", test::BuildWav(layout, data));
  Loaded d = rig.Load(path, kReadSaveMemory, 1);
  Loaded m = rig.Load(path, kReadFasterDisk, 1);
  EXPECT_GT(d.envelope.entries()[1999], 0);
  EXPECT_EQ(d.envelope.buffer, m.envelope.buffer);
}

// Offsets are 64-bit: a data chunk that lies past 4 GiB (behind a chunk of almost 4 GiB,
// written as a sparse file) is measured where it is, in both modes.
TEST(Load, DataBeyondFourGiB) {
  test::TempDir dir;
  std::string path = dir.File("far.wav");
  std::vector<uint8_t> head = test::BuildRiff({test::Chunk{"fmt ", test::FmtBody(1, 2, 44100, 16)}});
  const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> data(176400 * 2, 0);
  for (size_t at = 176400; at < data.size(); at += 4) {
    data[at] = 0xE8;  // left channel 1,000 in the second second
    data[at + 1] = 0x03;
  }
  std::vector<uint8_t> chunk = {'d', 'a', 't', 'a', 0, 0, 0, 0};
  uint32_t size = static_cast<uint32_t>(data.size());
  std::memcpy(&chunk[4], &size, 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  uint64_t chunkAt = head.size() + list.size() + 0xFFFFFFF0ull;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  bool ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
            ::pwrite(fd, list.data(), list.size(), static_cast<off_t>(head.size())) == 8 &&
            ::pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(chunkAt)) ==
                static_cast<ssize_t>(chunk.size());
  ::close(fd);
  if (!ok) GTEST_SKIP() << "cannot make a sparse file here";
  HeadlessPlatform hp;
  Loaded d = LoadPathWith(path, kReadSaveMemory, 0, hp.files, hp.system, nullptr);
  Loaded m = LoadPathWith(path, kReadFasterDisk, 0, hp.files, hp.system, nullptr);
  EXPECT_EQ(d.source.dataOffset, chunkAt + 8);
  ASSERT_EQ(d.envelope.length, 400u);
  EXPECT_EQ(d.envelope.entries()[100], 0);
  EXPECT_EQ(d.envelope.entries()[300], 1000);
  EXPECT_EQ(d.envelope.peak, 1000);
  EXPECT_EQ(m.path, kLoadedIntoMemory);
  EXPECT_EQ(m.envelope.buffer, d.envelope.buffer);
}

TEST(Load, ShorterThanOneStep) {
  for (int32_t mode : {kReadSaveMemory, kReadFasterDisk}) {
    test::WavLayout layout;
    Rig rig;
    std::string path = rig.Write("tiny.wav", test::BuildWav(layout, std::vector<uint8_t>(100, 0x7F)));
    Loaded l = rig.Load(path, mode);
    EXPECT_EQ(l.envelope.length, 0u);
    EXPECT_TRUE(l.envelope.present);
    EXPECT_EQ(l.envelope.peak, 1);
    EXPECT_EQ(l.envelope.buffer.size(), size_t{kEnvelopeLeadEntries} + kEnvelopeTrailEntries);
    EXPECT_TRUE(std::all_of(l.envelope.buffer.begin(), l.envelope.buffer.end(),
                            [](uint16_t v) { return v == 0; }));
  }
}

TEST(Load, ReloadIntoTheSameEnvelopeClearsOldValues) {
  test::WavLayout layout;
  Rig rig;
  std::vector<uint8_t> loud = test::MakeNoise(layout, 44100 * 2, 4);
  std::string full = rig.Write("full.wav", test::BuildWav(layout, loud));
  layout.dataSizeField = static_cast<int64_t>(loud.size());
  std::string cut = rig.Write("cut.wav", test::BuildWav(layout, std::vector<uint8_t>(loud.begin(), loud.begin() + 1000)));
  Loaded l = rig.Load(full, kReadSaveMemory);
  int handle = rig.hp.files.OpenRead(cut);
  ASSERT_EQ(LoadSource(&l.source, kReadSaveMemory, 0, rig.hp.files, rig.hp.system, nullptr, handle,
                       &l.envelope),
            kLoadedFromDisk);
  rig.hp.files.Close(handle);
  const uint16_t* e = l.envelope.entries();
  EXPECT_TRUE(std::all_of(e + 10, e + l.envelope.length, [](uint16_t v) { return v == 0; }));
}

// ---- failures ------------------------------------------------------------------------------

TEST(Load, FailedOrShortReadsFailTheLoad) {
  test::WavLayout layout;
  Rig rig;
  std::string path = rig.Write("f.wav", test::BuildWav(layout, test::MakeNoise(layout, 44100 * 25, 8)));
  for (int32_t mode : {kReadSaveMemory, kReadFasterDisk}) {
    for (bool shortRead : {false, true}) {
      for (uint64_t nth : {1, 2, 3}) {
        HeadlessPlatform hp;
        int handle = hp.files.OpenRead(path);
        WaveHeader header;
        ASSERT_EQ(ReadWaveHeader(hp.files, handle, &header), kHeaderAccepted);
        SourceWave source;
        source.format = header.format;
        source.dataOffset = header.dataOffset;
        source.dataSize = header.dataSize;
        hp.files.ResetCounts();
        (shortRead ? hp.files.faults.shortRead : hp.files.faults.failRead) = nth;
        VolumeEnvelope envelope;
        LoadPath r = LoadSource(&source, mode, 0, hp.files, hp.system, &hp.ui, handle, &envelope);
        hp.files.Close(handle);
        uint64_t reads = hp.files.reads;
        if (reads < nth) continue;  // memory mode may read in fewer parts
        EXPECT_EQ(r, kLoadFailedRead) << "mode " << mode << " short " << shortRead << " #" << nth;
        EXPECT_FALSE(envelope.present);
        EXPECT_TRUE(envelope.buffer.empty());
        EXPECT_FALSE(source.image);
      }
    }
  }
}

TEST(Load, PrepareEnvelopeSizesBothMargins) {
  SourceWave source;
  source.format = WaveFormat{2, 16, 44100};
  source.dataSize = 176400 * 3;
  VolumeEnvelope envelope;
  ASSERT_TRUE(PrepareEnvelope(source, &envelope));
  EXPECT_EQ(envelope.length, 600u);
  EXPECT_EQ(envelope.buffer.size(), size_t{kEnvelopeLeadEntries} + 600 + kEnvelopeTrailEntries);
  EXPECT_FALSE(envelope.present);
}

// ---- worker threads, buffers and the stop request from the system services -----------------

struct WorkerCase {
  const char* id;
  uint32_t workers;              // what the system gives as its worker count
  uint64_t failThreadStartFrom;  // 0: every thread starts
};

void PrintTo(const WorkerCase& c, std::ostream* os) { *os << c.id; }

class LoadWorkers : public ::testing::TestWithParam<WorkerCase> {};

// 200 s: twenty-one disk blocks, and two kernel parts in memory, so every worker count and
// every lost thread changes who measures what.
TEST_P(LoadWorkers, EveryWorkerCountGivesTheReferenceEnvelope) {
  const WorkerCase& c = GetParam();
  test::WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  layout.bitsPerSample = 8;
  std::vector<uint8_t> data = test::MakeNoise(layout, 8000 * 200 + 123, 9);
  Rig rig;
  std::string path = rig.Write("w.wav", test::BuildWav(layout, data));
  uint32_t dataSize = static_cast<uint32_t>(data.size());
  uint32_t n = EnvelopeLength(dataSize, WaveFormat{1, 8, 8000});
  ReferenceFormat rf = RuleParams(layout, 0);
  rig.hp.system.workerThreads = c.workers;
  rig.hp.system.failThreadStartFrom = c.failThreadStartFrom;

  Loaded d = rig.Load(path, kReadSaveMemory);
  EXPECT_EQ(d.path, kLoadedFromDisk) << c.id;
  EXPECT_EQ(d.envelope.buffer, test::ReferenceEnvelopeDisk(data, dataSize, n, BlockBytes(layout), rf))
      << c.id << ": disk";
  Loaded m = rig.Load(path, kReadFasterDisk);
  EXPECT_EQ(m.path, kLoadedIntoMemory) << c.id;
  EXPECT_EQ(m.envelope.buffer, test::ReferenceEnvelopeMemory(data, dataSize, n, rf))
      << c.id << ": memory";
  uint64_t expectedStarts = c.workers > 1 ? 1 : 0;
  EXPECT_GE(rig.hp.system.threadStarts, expectedStarts) << c.id << ": threads come from the system";
}

INSTANTIATE_TEST_SUITE_P(
    Threads, LoadWorkers,
    ::testing::Values(WorkerCase{"one", 1, 0}, WorkerCase{"two", 2, 0}, WorkerCase{"eight", 8, 0},
                      WorkerCase{"eight_none_start", 8, 1}, WorkerCase{"eight_one_starts", 8, 2},
                      WorkerCase{"two_none_start", 2, 1}),
    [](const ::testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.id); });

struct AllocationCase {
  const char* id;
  int32_t readMode;
  uint64_t failAllocation;  // the n-th large buffer the load asks for
  LoadPath expected;
};

// A failed read buffer refuses the load unless another one was had; a failed image means
// reading from disk. Either way nothing throws.
TEST(Load, BuffersThatCannotBeHad) {
  const AllocationCase cases[] = {
      {"first_read_buffer", kReadSaveMemory, 1, kLoadFailedMemory},
      {"second_read_buffer", kReadSaveMemory, 2, kLoadedFromDisk},
      {"image", kReadFasterDisk, 1, kLoadedFromDisk},
  };
  test::WavLayout layout;
  std::vector<uint8_t> data = test::MakeNoise(layout, 44100 * 30, 4);
  uint32_t dataSize = static_cast<uint32_t>(data.size());
  uint32_t n = EnvelopeLength(dataSize, WaveFormat{2, 16, 44100});
  std::vector<uint16_t> disk = test::ReferenceEnvelopeDisk(data, dataSize, n, BlockBytes(layout),
                                                           RuleParams(layout, 0));
  for (const AllocationCase& c : cases) {
    Rig rig;
    std::string path = rig.Write("a.wav", test::BuildWav(layout, data));
    rig.hp.system.workerThreads = 4;
    rig.hp.system.failAllocation = c.failAllocation;
    Loaded l = rig.Load(path, c.readMode);
    EXPECT_EQ(l.path, c.expected) << c.id;
    EXPECT_FALSE(l.source.image) << c.id;
    if (c.expected == kLoadFailedMemory) {
      EXPECT_FALSE(l.envelope.present) << c.id;
      EXPECT_TRUE(l.envelope.buffer.empty()) << c.id;
    } else {
      EXPECT_EQ(l.envelope.buffer, disk) << c.id;
    }
  }
}

TEST(Load, StopRequestEndsTheLoadWithNothingKept) {
  test::WavLayout layout;
  for (int32_t mode : {kReadSaveMemory, kReadFasterDisk}) {
    Rig rig;
    std::string path = rig.Write("s.wav", test::BuildWav(layout, test::MakeNoise(layout, 44100 * 30, 5)));
    rig.hp.system.stop = true;
    Loaded l = rig.Load(path, mode);
    EXPECT_EQ(l.path, kLoadStopped) << mode;
    EXPECT_FALSE(l.envelope.present);
    EXPECT_TRUE(l.envelope.buffer.empty());
    EXPECT_FALSE(l.source.image);
  }
}

}  // namespace
}  // namespace spl
