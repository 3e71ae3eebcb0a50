// The header rule: which files are accepted, where their samples lie, the refusals with their
// texts, and the extension offset of a path.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "source/wave_header.h"
#include "tests/support/source_fixtures.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::BuildRiff;
using test::Chunk;
using test::FmtBody;

// The tests assemble WAV files chunk by chunk in memory, write them to a temporary directory and
// check what ReadWaveHeader makes of them. Cases() supplies the table of layouts, and ReadFile
// takes each one through disk, open, read and close. Separate tests cover the format fields,
// injected read failures and a data chunk past 4 GiB, which is written to disk directly. The last
// two check the refusal texts and the place of a path's extension.
std::vector<uint8_t> Bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// A LIST chunk as ffmpeg writes it before the data: INFO with the encoder's name.
Chunk FfmpegList() {
  // The length field holds NUL bytes, so it needs the explicit count of 4. It says 14: the 13
  // characters of the name and the NUL added below. The body is then 8 + 4 + 14 = 26 bytes, the 26
  // in the expected offsets of the cases that use this chunk.
  std::string body = std::string("INFOISFT") + std::string("\x0e\x00\x00\x00", 4) + "Lavf59.27.100";
  body.push_back('\0');
  return Chunk{"LIST", std::vector<uint8_t>(body.begin(), body.end())};
}

// One file and the outcome expected for it. The offset and size are compared only for accepted
// files, so refusals leave them at 0.
struct HeaderCase {
  const char* id;
  std::vector<uint8_t> file;
  HeaderStatus status;
  uint64_t dataOffset = 0;  // when accepted
  uint64_t dataSize = 0;
};

std::vector<HeaderCase> Cases() {
  // 400 bytes are 100 whole frames of 16-bit stereo, or 400 frames of 8-bit mono, so no accepted
  // case loses a tail unless it sets out to.
  const std::vector<uint8_t> data = Bytes(400, 0x11);
  std::vector<HeaderCase> c;
  auto add = [&](const char* id, std::vector<uint8_t> file, HeaderStatus status,
                 uint64_t offset = 0, uint64_t size = 0) {
    c.push_back(HeaderCase{id, std::move(file), status, offset, size});
  };
  // The plain layout puts the samples at 12 (RIFF header) + 8 + 16 (fmt chunk) + 8 (data header) =
  // 44. The other expected offsets add to this: 2 for the longer fmt body, 8 + 4 = 12 for the fact
  // chunk.
  Chunk fmt16{"fmt ", FmtBody(1, 2, 44100, 16)};
  Chunk fmt18{"fmt ", FmtBody(1, 2, 44100, 16, 18)};
  Chunk fact{"fact", Bytes(4, 0)};
  Chunk dataChunk{"data", data};

  // The usual layouts take the rule exactly.
  add("fmt16", BuildRiff({fmt16, dataChunk}), kHeaderAccepted, 44, 400);
  add("fmt18", BuildRiff({fmt18, dataChunk}), kHeaderAccepted, 46, 400);
  add("fmt18_fact", BuildRiff({fmt18, fact, dataChunk}), kHeaderAccepted, 58, 400);
  add("fmt16_fact", BuildRiff({fmt16, fact, dataChunk}), kHeaderAccepted, 56, 400);
  add("fmt40", BuildRiff({Chunk{"fmt ", FmtBody(1, 1, 8000, 8, 40)}, dataChunk}), kHeaderAccepted,
      68, 400);
  add("data_then_list", BuildRiff({fmt16, dataChunk, FfmpegList()}), kHeaderAccepted, 44, 400);
  // A chunk that claims more than the file holds is the whole frames held.
  add("data_longer_than_file", BuildRiff({fmt16, Chunk{"data", data, 100000}}), kHeaderAccepted,
      44, 400);
  // The file holds 402 of the claimed 100000 bytes. At 4 bytes a frame that is 100 frames and a
  // half, and the half is dropped.
  add("data_longer_than_file_half_frame", BuildRiff({fmt16, Chunk{"data", Bytes(402, 1), 100000}}),
      kHeaderAccepted, 44, 400);
  // Another chunk where the rule expects the data: the chunks are walked to "data".
  add("list_before_data", BuildRiff({fmt16, FfmpegList(), dataChunk}), kHeaderAccepted,
      44 + 8 + 26, 400);
  add("fact_of_other_length", BuildRiff({fmt16, Chunk{"fact", Bytes(8, 0)}, dataChunk}),
      kHeaderAccepted, 44 + 16, 400);
  // RIFF pads an odd body to an even length, so the 5-byte body takes 6 bytes here. The next case
  // leaves the pad out, and the data must still be found one byte earlier.
  add("odd_chunk_with_pad", BuildRiff({fmt16, Chunk{"JUNK", Bytes(5, 1)}, dataChunk}),
      kHeaderAccepted, 44 + 8 + 6, 400);
  add("odd_chunk_without_pad",
      BuildRiff({fmt16, Chunk{"JUNK", Bytes(5, 1), -1, false}, dataChunk}), kHeaderAccepted,
      44 + 8 + 5, 400);
  add("fact_and_list", BuildRiff({fmt18, fact, FfmpegList(), dataChunk}), kHeaderAccepted,
      58 + 8 + 26, 400);
  // The 300-byte body pushes the data header far into the file, so it can't be found by looking
  // only at the first bytes.
  add("long_list_past_header_block", BuildRiff({fmt16, Chunk{"LIST", Bytes(300, 2)}, dataChunk}),
      kHeaderAccepted, 44 + 8 + 300, 400);
  // A size of 0xFFFFFFFF, as a writer leaves it when it never returns to fill it in, is cut to the
  // 400 bytes present.
  add("size_left_unwritten", BuildRiff({Chunk{"fmt ", FmtBody(1, 1, 8000, 8)},
                                        Chunk{"data", data, 0xFFFFFFFF}}),
      kHeaderAccepted, 44, 400);
  // The longest source the positions take: 2^28 steps at one frame per second.
  add("just_short_enough_for_positions", BuildRiff({Chunk{"fmt ", FmtBody(1, 1, 1, 8)},
                                                    Chunk{"data", Bytes(1342177, 0x80)}}),
      kHeaderAccepted, 44, 1342177);

  // Refusals.
  add("empty_file", {}, kHeaderNotRiff);
  add("three_bytes", {'R', 'I', 'F'}, kHeaderNotRiff);
  // Only the fourth letter changes, so the whole signature has to be compared.
  std::vector<uint8_t> rifx = BuildRiff({fmt16, dataChunk});
  rifx[3] = 'X';
  add("rifx", rifx, kHeaderNotRiff);
  // The 32 bits would be refused as unsupported too; expecting the compressed status fixes that
  // the format tag is judged before the sample width.
  add("float_tag", BuildRiff({Chunk{"fmt ", FmtBody(3, 2, 44100, 32)}, dataChunk}), kHeaderCompressed);
  add("extensible_tag", BuildRiff({Chunk{"fmt ", FmtBody(0xFFFE, 2, 44100, 16, 40)}, dataChunk}),
      kHeaderCompressed);
  add("data_size_zero", BuildRiff({fmt16, Chunk{"data", {}}}), kHeaderEmpty);
  // The claimed size decides, not the 400 bytes that follow: a chunk that says 0 is empty.
  add("data_size_zero_with_bytes", BuildRiff({fmt16, Chunk{"data", data, 0}}), kHeaderEmpty);
  std::vector<uint8_t> full = BuildRiff({fmt16, dataChunk});
  // The fmt body spans bytes 20 to 35, with the bits per sample in the last two. Keeping 30 bytes
  // cuts the body before that field, and keeping 35 leaves only half of it. Keeping 42 leaves 6 of
  // the 8 bytes of the data header.
  add("truncated_in_fmt", std::vector<uint8_t>(full.begin(), full.begin() + 30), kHeaderUnsupported);
  add("truncated_before_bits", std::vector<uint8_t>(full.begin(), full.begin() + 35), kHeaderUnsupported);
  add("truncated_in_data_header", std::vector<uint8_t>(full.begin(), full.begin() + 42),
      kHeaderUnsupported);
  add("channels_0", BuildRiff({Chunk{"fmt ", FmtBody(1, 0, 44100, 16)}, dataChunk}), kHeaderUnsupported);
  add("rate_0", BuildRiff({Chunk{"fmt ", FmtBody(1, 2, 0, 16)}, dataChunk}), kHeaderUnsupported);
  add("bits_24", BuildRiff({Chunk{"fmt ", FmtBody(1, 2, 44100, 24)}, dataChunk}), kHeaderUnsupported);
  add("bits_0", BuildRiff({Chunk{"fmt ", FmtBody(1, 2, 44100, 0)}, dataChunk}), kHeaderUnsupported);
  add("bits_4", BuildRiff({Chunk{"fmt ", FmtBody(1, 1, 8000, 4)}, dataChunk}), kHeaderUnsupported);
  // A 14-byte body ends before the bits per sample, so the sample width can't be known.
  add("fmt_body_14", BuildRiff({Chunk{"fmt ", FmtBody(1, 1, 8000, 8, 14)}, dataChunk}),
      kHeaderUnsupported);
  add("no_data_chunk", BuildRiff({fmt16, FfmpegList()}), kHeaderUnsupported);
  add("fmt_length_past_file", BuildRiff({Chunk{"fmt ", FmtBody(1, 2, 44100, 16), 0xFFFFFF00}, dataChunk}),
      kHeaderUnsupported);
  // One byte more than the longest accepted source. With 200 steps of 5 ms to a second, 1342177
  // seconds make 268435400 steps, under 2^28 = 268435456, while 1342178 make 268435600.
  add("too_long_for_positions", BuildRiff({Chunk{"fmt ", FmtBody(1, 1, 1, 8)},
                                           Chunk{"data", Bytes(1342178, 0x80)}}),
      kHeaderUnsupported);
  return c;
}

// The caller owns the file operations, so it can set read faults before the call. The open is
// checked with EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value.
HeaderStatus ReadFile(const std::vector<uint8_t>& bytes, WaveHeader* header, HeadlessFileOps* files) {
  test::TempDir dir;
  std::string path = dir.File("h.wav");
  test::WriteBytes(path, bytes);
  int handle = files->OpenRead(path);
  EXPECT_GE(handle, 0);
  HeaderStatus status = ReadWaveHeader(*files, handle, header);
  files->Close(handle);
  return status;
}

TEST(WaveHeaderRule, AcceptsAndRefusesByLayout) {
  for (const HeaderCase& c : Cases()) {
    HeadlessFileOps files;
    WaveHeader header;
    HeaderStatus status = ReadFile(c.file, &header, &files);
    EXPECT_EQ(status, c.status) << c.id;
    // When the status is wrong the line above has already failed, so the offsets are compared only
    // if both sides say accepted.
    if (status == kHeaderAccepted && c.status == kHeaderAccepted) {
      EXPECT_EQ(header.dataOffset, c.dataOffset) << c.id;
      EXPECT_EQ(header.dataSize, c.dataSize) << c.id;
    }
  }
}

// The LIST chunk makes the reader walk on after the fmt chunk, so this also shows that the fields
// survive the walk. The 30 data bytes are 10 frames of three 8-bit channels.
TEST(WaveHeaderRule, TakesTheFormatFields) {
  HeadlessFileOps files;
  WaveHeader header;
  std::vector<uint8_t> file =
      BuildRiff({Chunk{"fmt ", FmtBody(1, 3, 22050, 8)}, FfmpegList(), Chunk{"data", Bytes(30, 1)}});
  ASSERT_EQ(ReadFile(file, &header, &files), kHeaderAccepted);
  EXPECT_EQ(header.format.channels, 3);
  EXPECT_EQ(header.format.sampleRate, 22050u);
  EXPECT_EQ(header.format.bitsPerSample, 8);
}

TEST(WaveHeaderRule, AFailedReadCannotOpen) {
  HeadlessFileOps files;
  files.faults.failRead = 1;
  WaveHeader header;
  EXPECT_EQ(ReadFile(test::BuildWav(test::WavLayout{}, Bytes(64, 0)), &header, &files),
            kHeaderCannotOpen);
  // A failed read while walking the chunks too.
  HeadlessFileOps walking;
  // The long LIST chunk keeps the data header out of the first read, so the failure has to strike
  // a later one.
  walking.faults.failRead = 2;
  EXPECT_EQ(ReadFile(BuildRiff({Chunk{"fmt ", FmtBody(1, 2, 44100, 16)},
                                Chunk{"LIST", Bytes(300, 2)}, Chunk{"data", Bytes(8, 0)}}),
                     &header, &walking),
            kHeaderCannotOpen);
}

// Offsets are 64-bit: a data chunk behind a chunk of almost 4 GiB lies past 2^32.
TEST(WaveHeaderRule, DataChunkBeyondFourGiB) {
  test::TempDir dir;
  std::string path = dir.File("far.wav");
  // An even length close to the 32-bit maximum, so no pad byte follows. The four bytes after
  // 'LIST' below spell the same number in little-endian order and must change with it.
  const uint32_t listLength = 0xFFFFFFF0u;
  std::vector<uint8_t> head = BuildRiff({Chunk{"fmt ", FmtBody(1, 2, 44100, 16)}});
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> data = {'d', 'a', 't', 'a', 16, 0, 0, 0};
  data.resize(data.size() + 16, 0);
  // The sum starts from size_t values, so on a 64-bit build it doesn't wrap: 36 + 8 + 4294967280 =
  // 4294967324, already past 2^32 = 4294967296.
  uint64_t dataAt = head.size() + list.size() + listLength;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Only the two ends are written. The gap becomes a hole that takes no disk space where the file
  // system supports sparse files.
  bool ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
            ::pwrite(fd, list.data(), list.size(), static_cast<off_t>(head.size())) == 8 &&
            ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(dataAt)) ==
                static_cast<ssize_t>(data.size());
  ::close(fd);
  // A file system that can't hold so large a file skips the test instead of failing it; the
  // descriptor is already closed by then.
  if (!ok) GTEST_SKIP() << "cannot make a sparse file here";
  HeadlessFileOps files;
  int handle = files.OpenRead(path);
  ASSERT_GE(handle, 0);
  WaveHeader header;
  EXPECT_EQ(ReadWaveHeader(files, handle, &header), kHeaderAccepted);
  EXPECT_EQ(header.dataOffset, dataAt + 8);
  EXPECT_GT(header.dataOffset, uint64_t{1} << 32);
  EXPECT_EQ(header.dataSize, 16u);
  files.Close(handle);
}

struct TextCase {
  HeaderStatus status;
  const char* textUtf8;
  const char* caption;
};

// The messages come back in Shift-JIS, so the UTF-8 text of the table is converted before the
// comparison. The captions are plain ASCII and are compared as they are.
TEST(WaveHeaderRule, RefusalTextsAndCaptions) {
  const TextCase cases[] = {
      {kHeaderCannotOpen, "ファイルが開けません。他のプログラムで使用されている可能性があります。", "Error"},
      {kHeaderNotRiff, "Waveファイルでないため開けません。", "Message"},
      {kHeaderCompressed, "圧縮されたWavファイルは開けません。", "Message"},
      {kHeaderEmpty, "空のwavファイルです。", "Message"},
      {kHeaderUnsupported, "対応していない形式のWavファイルです。", "Message"},
      {kHeaderNotRegularFile, "ファイルが開けません。通常のファイルではありません。", "Error"},
      {kHeaderNoMemory, "メモリが足りません。", "Error"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(std::string(HeaderStatusMessage(c.status)), test::Sjis(c.textUtf8)) << c.status;
    EXPECT_STREQ(HeaderStatusCaption(c.status), c.caption) << c.status;
  }
}

// The offset is that of the first character after the dot, and 0 means no extension. In
// "/home/u/show.wav" the dot is at index 12, so the offset is 13.
struct ExtensionCase {
  const char* path;
  uint32_t offset;
};

// A dot that ends the name gives the path's length, so "a." yields 2 and an empty extension, not
// 0. A name that starts with its only dot, as in "/x/.wav", still has an extension.
TEST(ExtensionOffsetRule, OnlyADotInTheFileName) {
  const ExtensionCase cases[] = {
      {"/home/u/show.wav", 13},
      {"/rec.2007/show", 0},       // the directory's dot does not count
      {"show", 0},
      {"show.tar.wav", 9},         // the last dot wins
      {"/a.b/c.d/e.wav", 11},
      {"/x/.wav", 4},
      {"a.", 2},
      {"", 0},
  };
  for (const ExtensionCase& c : cases) EXPECT_EQ(ExtensionOffset(c.path), c.offset) << c.path;
}

}  // namespace
}  // namespace spl
