// Outputs whose sizes outgrow the 44-byte header: the RF64 header against a layout worked out
// by hand, the size at which it takes over, and files read back by ffprobe and sox (one of
// them a whole joined output of more than 4 GiB, written sparse, that ffprobe reads).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "doc/settings.h"
#include "output/output.h"
#include "output/segments.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

TEST(Rf64Header, MatchesTheLayoutWorkedByHand) {
  // 16-bit stereo at 44,100 Hz, 4 GiB + 16 bytes of data: 0x40000004 frames.
  const uint8_t expected[kRf64HeaderBytes] = {
      'R',  'F',  '6',  '4',  0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',  'V',  'E',
      'd',  's',  '6',  '4',  0x1C, 0x00, 0x00, 0x00,                          // ds64, 28 bytes
      0x58, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                          // RIFF size
      0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                          // data size
      0x04, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,                          // frames
      0x00, 0x00, 0x00, 0x00,                                                  // table length
      'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,  // PCM, 2 ch
      0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00,  // 44100, 176400
      'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t header[kRf64HeaderBytes];
  ASSERT_EQ(BuildOutputHeaderFor(WaveFormat{2, 16, 44100}, 0x100000010ull, header),
            kRf64HeaderBytes);
  EXPECT_TRUE(std::equal(header, header + kRf64HeaderBytes, expected));
}

TEST(Rf64Header, TakesOverWhereTheRiffSizeOutgrows32Bits) {
  struct Case {
    const char* id;
    uint64_t dataBytes;
    size_t headerBytes;
  };
  const Case cases[] = {
      {"empty", 0, 44},
      {"RIFF size 0xFFFFFFFF", 0xFFFFFFFFull - 36, 44},
      {"one byte more", 0xFFFFFFFFull - 35, 80},
      {"0xFFFFFFFF", 0xFFFFFFFFull, 80},
      {"1 TiB", 1ull << 40, 80},
  };
  const WaveFormat format{1, 8, 8000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(OutputHeaderBytes(c.dataBytes), c.headerBytes);
    uint8_t header[kRf64HeaderBytes];
    ASSERT_EQ(BuildOutputHeaderFor(format, c.dataBytes, header), c.headerBytes);
    if (c.headerBytes == kOutputHeaderBytes) {
      // The 44-byte header stays byte for byte.
      uint8_t plain[kOutputHeaderBytes];
      BuildOutputHeader(format, static_cast<uint32_t>(c.dataBytes), plain);
      EXPECT_TRUE(std::equal(plain, plain + kOutputHeaderBytes, header));
    } else {
      std::vector<uint8_t> b(header, header + kRf64HeaderBytes);
      EXPECT_EQ(test::U32At(b, 20) | (uint64_t{test::U32At(b, 24)} << 32), c.dataBytes + 72);
      EXPECT_EQ(test::U32At(b, 28) | (uint64_t{test::U32At(b, 32)} << 32), c.dataBytes);
    }
  }
}

// Runs a command and gives its standard output; empty when it cannot run.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

bool ToolsPresent() {
  return RunCommand("command -v ffprobe >/dev/null && command -v sox >/dev/null && echo yes") ==
         "yes\n";
}

// Frames as ffprobe and sox count them.
std::string FfprobeFrames(const std::string& path) {
  return RunCommand(
      "ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts,channels,"
      "sample_rate -of default=nw=1 '" + path + "'");
}
std::string SoxFrames(const std::string& path) { return RunCommand("sox --i -s '" + path + "'"); }

TEST(Rf64ReadBack, SmallFileWithTheRf64Header) {
  if (!ToolsPresent()) GTEST_SKIP() << "ffprobe and sox come with scripts/setup";
  test::TempDir dir;
  const WaveFormat format{2, 16, 8000};
  std::vector<uint8_t> file(kRf64HeaderBytes);
  std::vector<uint8_t> data(8000 * 4 * 3, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  BuildRf64Header(format, data.size(), file.data());
  file.insert(file.end(), data.begin(), data.end());
  std::string path = dir.File("small_rf64.wav");
  ASSERT_TRUE(test::WriteBytes(path, file));
  EXPECT_EQ(FfprobeFrames(path), "sample_rate=8000\nchannels=2\nduration_ts=24000\n");
  EXPECT_EQ(SoxFrames(path), "24000\n");
  // sox decodes the very samples that were written.
  std::string raw = dir.File("back.raw");
  RunCommand("sox '" + path + "' -t raw '" + raw + "'");
  EXPECT_EQ(test::ReadBytes(raw), data);
}

// Real files whose output is kept sparse: a write or copy of only zero bytes is left as a
// hole, and the flush sets the file's length to the end of what was written. The output's
// content is exactly what a plain write would give.
class SparseOutputFiles : public HeadlessFileOps {
 public:
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override {
    uint64_t& end = ends_[handle];
    end = std::max(end, offset + byteCount);
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (std::all_of(p, p + byteCount, [](uint8_t b) { return b == 0; })) return true;
    return HeadlessFileOps::WriteAt(handle, offset, buffer, byteCount);
  }
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override {
    buffer_.resize(byteCount);
    int64_t got = ReadAt(from, fromOffset, buffer_.data(), byteCount);
    if (got < 0) return -1;
    return WriteAt(to, toOffset, buffer_.data(), static_cast<size_t>(got)) ? got : -1;
  }
  bool Sync(int handle) override {
    auto it = ends_.find(handle);
    if (it != ends_.end() && ::ftruncate(handle, static_cast<off_t>(it->second)) != 0) return false;
    return HeadlessFileOps::Sync(handle);
  }

 private:
  std::map<int, uint64_t> ends_;  // output handle -> end of what was written
  std::vector<uint8_t> buffer_;
};

TEST(Rf64ReadBack, JoinedOutputOverFourGiB) {
  if (!ToolsPresent()) GTEST_SKIP() << "ffprobe and sox come with scripts/setup";
  // 8-bit mono at 8,000 Hz with 0xFFFFFFFF data bytes, all of them a hole of the file: the
  // whole recording kept runs a little past the data (single-precision frames), and past
  // the data the output holds silence (128).
  test::TempDir dir;
  std::string path = dir.File("long.wav");
  test::WavLayout layout;
  layout.channels = 1;
  layout.bitsPerSample = 8;
  layout.sampleRate = 8000;
  layout.dataSizeField = 0xFFFFFFFF;
  std::vector<uint8_t> header = test::BuildWav(layout, {});
  ASSERT_EQ(header.size(), 44u);
  ASSERT_TRUE(test::WriteBytes(path, header));
  const uint64_t dataSize = 0xFFFFFFFFull;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(44 + dataSize)), 0);

  SparseOutputFiles files;
  SourceWave source;
  source.path = path;
  source.extensionOffset = static_cast<uint32_t>(path.size() - 3);
  source.format = WaveFormat{1, 8, 8000};
  source.dataOffset = 44;
  source.dataSize = 0xFFFFFFFFu;
  source.frameCount = source.dataSize;
  source.heldBytes = source.dataSize;
  source.fileHandle = files.OpenRead(path);
  ASSERT_GE(source.fileHandle, 0);
  ASSERT_TRUE(files.StampOf(source.fileHandle, &source.loadedStamp));

  uint32_t steps = EnvelopeLength(source.dataSize, source.format);
  CutList cuts;
  cuts.position.back() = steps;
  ByteRange64 range = SegmentBytes64(Segment{0, steps, false}, source.format);
  ASSERT_GT(range.length, kMaxPlainHeaderDataBytes) << "the case must need the RF64 header";

  OutputReport report =
      WriteJoinedOutput(source, true, cuts, DefaultSettings(), files, nullptr);
  files.Close(source.fileHandle);
  ASSERT_EQ(report.status, kOutputWritten);
  std::string out = dir.File("long_cutted.wav");

  int fd = ::open(out.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t got[kRf64HeaderBytes];
  uint8_t want[kRf64HeaderBytes];
  BuildRf64Header(source.format, range.length, want);
  EXPECT_EQ(::pread(fd, got, sizeof got, 0), static_cast<ssize_t>(sizeof got));
  EXPECT_TRUE(std::equal(got, got + kRf64HeaderBytes, want));
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(kRf64HeaderBytes + range.length));
  // The last bytes: the end of the data, then the silence past it.
  uint64_t silence = range.length > dataSize ? range.length - dataSize : 0;
  std::vector<uint8_t> tail(silence + 16);
  EXPECT_EQ(::pread(fd, tail.data(), tail.size(),
                    static_cast<off_t>(kRf64HeaderBytes + range.length - tail.size())),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
  std::vector<uint8_t> wantTail(tail.size(), 128);
  std::fill(wantTail.begin(), wantTail.begin() + 16, 0);
  EXPECT_EQ(tail, wantTail);

  std::string frames = std::to_string(range.length);
  // sox counts the frames of a file this large by reading it all (some 45 s): the small
  // file above has it read the RF64 header.
  EXPECT_EQ(FfprobeFrames(out), "sample_rate=8000\nchannels=1\nduration_ts=" + frames + "\n");
}

}  // namespace
}  // namespace spl
