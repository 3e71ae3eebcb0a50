// Sources whose data reaches beyond 2 GiB, close to 4 GiB and past it (RF64), as sparse
// files: the envelope is measured where the samples really lie, at file offsets above 2^31
// and 2^32.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "app/open_command.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBytesPerSecond = kRate * 4;  // 16-bit stereo

struct LargeCase {
  const char* id;
  uint64_t dataSize;     // bytes of the data chunk
  uint64_t toneOffset;   // offset of a 2-second loud stretch in the sample data
  bool rf64 = false;     // an RF64 header whose ds64 chunk gives the size
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.id; }

// The header: 44 bytes, or for RF64 a ds64 chunk of 28 bytes before fmt (80 bytes).
std::vector<uint8_t> Header(const LargeCase& c) {
  test::WavLayout layout;
  layout.sampleRate = kRate;
  std::vector<uint8_t> fmtAndData = test::BuildWav(layout, {});
  fmtAndData.resize(44);
  fmtAndData.erase(fmtAndData.begin(), fmtAndData.begin() + 12);
  std::vector<uint8_t> header = {'R', 'I', 'F', 'F'};
  test::PutU32(&header, c.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(c.dataSize + 36));
  header.insert(header.end(), {'W', 'A', 'V', 'E'});
  if (c.rf64) {
    std::memcpy(header.data(), "RF64", 4);
    header.insert(header.end(), {'d', 's', '6', '4', 28, 0, 0, 0});
    for (uint64_t v : {c.dataSize + 72, c.dataSize, c.dataSize / 4}) {
      test::PutU32(&header, static_cast<uint32_t>(v));
      test::PutU32(&header, static_cast<uint32_t>(v >> 32));
    }
    test::PutU32(&header, 0);
  }
  header.insert(header.end(), fmtAndData.begin(), fmtAndData.end());
  uint32_t sizeField = c.rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(c.dataSize);
  std::memcpy(&header[header.size() - 4], &sizeField, 4);
  return header;
}

// Writes a sparse WAV: the header, holes, and 2 s of constant samples at toneOffset.
bool WriteSparseWav(const std::string& path, const LargeCase& c) {
  std::vector<uint8_t> header = Header(c);
  const uint64_t at = header.size();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  std::vector<uint8_t> tone(2 * kBytesPerSecond);
  for (size_t i = 0; i < tone.size(); i += 4) {
    tone[i] = 0xE8;  // left: 1000
    tone[i + 1] = 0x03;
    tone[i + 2] = 0x00;  // right: 0
    tone[i + 3] = 0x00;
  }
  ok = ok && ::pwrite(fd, tone.data(), tone.size(), static_cast<off_t>(at + c.toneOffset)) ==
                 static_cast<ssize_t>(tone.size());
  ok = ok && ::ftruncate(fd, static_cast<off_t>(at + c.dataSize)) == 0;
  return ::close(fd) == 0 && ok;
}

class LargeSource : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeSource, EnvelopeIsMeasuredAtOffsetsAboveTwoGiB) {
  const LargeCase& c = GetParam();
  test::TempDir dir;
  std::string path = dir.File("large.wav");
  if (!WriteSparseWav(path, c)) GTEST_SKIP() << "cannot make a sparse file here";
  HeadlessPlatform hp;
  App app;
  InitApp(&app);
  app.settings.readMode = 0;   // disk mode: memory mode would hold gigabytes
  app.settings.sourceMode = 0; // no detection needed
  ASSERT_EQ(OpenSourcePath(&app, hp.platform, path), kHeaderAccepted);
  ASSERT_TRUE(app.envelope.present);
  EXPECT_EQ(app.source.dataSize, c.dataSize) << c.id;
  EXPECT_EQ(app.envelope.peak, 1000) << c.id;  // RMS of the constant left channel
  uint32_t toneStep = static_cast<uint32_t>(c.toneOffset / kBytesPerSecond * 200);
  const uint16_t* e = app.envelope.entries();
  // Inside the loud stretch the normalised value is the top of the scale, outside it 0.
  EXPECT_EQ(e[toneStep + 100], 5119) << c.id;
  EXPECT_EQ(e[toneStep + 300], 5119) << c.id;
  EXPECT_EQ(e[toneStep - 100], 0) << c.id;
  EXPECT_EQ(e[toneStep + 500], 0) << c.id;
  EXPECT_EQ(e[1000], 0) << c.id;
}

INSTANTIATE_TEST_SUITE_P(
    SparseFiles, LargeSource,
    ::testing::Values(LargeCase{"beyond_2GiB", 3u << 30, uint64_t{kBytesPerSecond} * 14000},
                      LargeCase{"near_4GiB", 0xFFFFF000u, uint64_t{kBytesPerSecond} * 24300},
                      LargeCase{"rf64_past_4GiB", (uint64_t{9} << 29) + 4, uint64_t{kBytesPerSecond} * 26000,
                                true}),
    [](const ::testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace spl
