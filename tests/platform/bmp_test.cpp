// The BMP reader: every depth and layout it takes, pixel for pixel, and the files it refuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/headless/headless.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

// Builds pictures in memory from a colour formula, decodes them, and compares each pixel with the
// same formula reduced to what the depth can hold. Colourful feeds the builder and also gives the
// expected values; its green steps by 31 from row to row, so shifted or flipped rows show. The
// refusals damage one field or the length of a well-formed file and check that the caller's
// surface survives. The last tests cover channel masks and loading through file operations.
uint32_t Colourful(int x, int y) {
  return (static_cast<uint32_t>((x * 53 + y * 7) % 256) << 16) |
         (static_cast<uint32_t>((y * 31 + 11) % 256) << 8) | static_cast<uint32_t>((x * y + 3) % 256);
}

// What the indexed depths keep of a colour: the grey palette entry nearest to its green.
uint32_t Indexed(uint32_t colour, int bits) {
  uint32_t entries = 1u << bits;
  uint32_t g = (colour >> 8) & 0xFF;
  // Adding 127 rounds to the nearest entry. At 4 bits, green 11 gives (11 * 15 + 127) / 255 = 1,
  // which is grey 1 * 255 / 15 = 17; at 1 bit, 127 turns black and 128 white.
  uint32_t index = (g * (entries - 1) + 127) / 255;
  uint32_t grey = index * 255 / (entries - 1);
  return Rgb(grey, grey, grey);
}

uint32_t FiveBits(uint32_t colour) {
  // Stretches 0..31 back over 0..255, with 15 added to round: 11 becomes 1, then 270 / 31 = 8. A
  // plain shift back would turn 255 into 248 instead of 255.
  auto scale = [](uint32_t c) { return ((c >> 3) * 255 + 15) / 31; };
  return Rgb(scale(colour >> 16 & 0xFF), scale(colour >> 8 & 0xFF), scale(colour & 0xFF));
}

struct DepthCase {
  const char* id;
  test::BmpLayout layout;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.id; }

class BmpDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BmpDepths, DecodesEveryPixel) {
  const test::BmpLayout& layout = GetParam().layout;
  std::vector<uint8_t> file = test::BuildBmp(layout, Colourful);
  Surface picture;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &picture));
  // The sizes must match before the loops ask for pixels by the layout's coordinates.
  ASSERT_EQ(picture.width, layout.width);
  ASSERT_EQ(picture.height, layout.height);
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      uint32_t c = Colourful(x, y);
      uint32_t want = layout.bitsPerPixel <= 8 ? Indexed(c, layout.bitsPerPixel)
                      : layout.bitsPerPixel == 16 ? FiveBits(c)
                                                  : c;
      ASSERT_EQ(PixelAt(picture, x, y), want) << x << "," << y;
    }
  }
}

test::BmpLayout Layout(int width, int height, int bits, bool topDown = false, bool core = false) {
  test::BmpLayout l;
  l.width = width;
  l.height = height;
  l.bitsPerPixel = bits;
  l.topDown = topDown;
  l.coreHeader = core;
  return l;
}

// BMP rows are padded to four bytes, so the width sets how much the decoder must skip: 7 pixels at
// 24 bits are 21 bytes in a row of 24, and 3 pixels at 4 bits use two bytes of 4.
INSTANTIATE_TEST_SUITE_P(
    Depths, BmpDepths,
    ::testing::Values(DepthCase{"rgb24_column", Layout(1, 150, 24)},
                      DepthCase{"rgb24_odd_width", Layout(7, 151, 24)},
                      DepthCase{"rgb24_top_down", Layout(5, 150, 24, true)},
                      DepthCase{"rgb32", Layout(3, 150, 32)},
                      DepthCase{"rgb16", Layout(9, 150, 16)},
                      DepthCase{"grey8", Layout(5, 150, 8)},
                      DepthCase{"grey4_odd_width", Layout(3, 150, 4)},
                      DepthCase{"mono1", Layout(13, 150, 1)},
                      DepthCase{"core_header_24", Layout(2, 150, 24, false, true)},
                      DepthCase{"core_header_8", Layout(6, 150, 8, false, true)}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.id); });

// Overwrites without a range check, so offset plus the byte count must stay inside the file.
// Taking b by value leaves the shared good file unchanged.
std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t offset, std::vector<uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) b[offset + i] = bytes[i];
  return b;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t size) {
  b.resize(size);
  return b;
}

struct RefuseCase {
  const char* id;
  std::vector<uint8_t> file;
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.id; }

class BmpRefused : public ::testing::TestWithParam<RefuseCase> {};

// The surface gets a size and colour first, so a decoder that resizes or fills it before refusing
// the file is caught.
TEST_P(BmpRefused, LeavesThePictureAlone) {
  const std::vector<uint8_t>& file = GetParam().file;
  Surface picture;
  InitSurface(&picture, 2, 2, 0xABCDEF);
  EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &picture));
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(PixelAt(picture, 1, 1), 0xABCDEFu);
}

const std::vector<uint8_t> kGood = test::BuildBmp(Layout(4, 150, 24));
const std::vector<uint8_t> kGood8 = test::BuildBmp(Layout(4, 150, 8));

// Patches hit little-endian header fields: pixel offset at 10, header size at 14, width at 18,
// height at 22, planes at 26, depth at 28, compression at 30. The huge height, 0x80000000, is the
// lowest signed 32-bit value, whose negation does not fit. The last case leaves 25 four-byte
// palette entries.
INSTANTIATE_TEST_SUITE_P(
    Files, BmpRefused,
    ::testing::Values(RefuseCase{"empty", {}}, RefuseCase{"file_header_only", Cut(kGood, 14)},
                      RefuseCase{"wrong_magic", Patched(kGood, 0, {'P', 'K'})},
                      RefuseCase{"header_past_the_end", Cut(kGood, 40)},
                      RefuseCase{"rows_past_the_end", Cut(kGood, kGood.size() - 1)},
                      RefuseCase{"pixel_offset_past_the_end", Patched(kGood, 10, {0xFF, 0xFF, 0xFF, 0x7F})},
                      RefuseCase{"zero_width", Patched(kGood, 18, {0, 0, 0, 0})},
                      RefuseCase{"zero_height", Patched(kGood, 22, {0, 0, 0, 0})},
                      RefuseCase{"negative_width", Patched(kGood, 18, {0xFF, 0xFF, 0xFF, 0xFF})},
                      RefuseCase{"huge_height", Patched(kGood, 22, {0x00, 0x00, 0x00, 0x80})},
                      RefuseCase{"two_planes", Patched(kGood, 26, {2, 0})},
                      RefuseCase{"depth_7", Patched(kGood, 28, {7, 0})},
                      RefuseCase{"run_length", Patched(kGood8, 30, {1, 0, 0, 0})},
                      RefuseCase{"jpeg_inside", Patched(kGood, 30, {4, 0, 0, 0})},
                      RefuseCase{"unknown_header_size", Patched(kGood, 14, {20, 0, 0, 0})},
                      RefuseCase{"palette_past_the_end", Cut(kGood8, 54 + 100)}),
    [](const ::testing::TestParamInfo<RefuseCase>& info) { return std::string(info.param.id); });

TEST(BmpBitFields, MasksGiveTheChannels) {
  // 32-bit with bit fields: blue in the top byte, green, red, nothing in the low byte.
  std::vector<uint8_t> b = test::BuildBmp(Layout(2, 150, 32));
  b[30] = 3;  // BI_BITFIELDS
  std::vector<uint8_t> masks = {0x00, 0xFF, 0x00, 0x00,   // red   0x0000FF00
                                0x00, 0x00, 0xFF, 0x00,   // green 0x00FF0000
                                0x00, 0x00, 0x00, 0xFF};  // blue  0xFF000000
  // The masks go right after the 14-byte file header and the 40-byte info header, moving the
  // pixels 12 bytes on.
  b.insert(b.begin() + 54, masks.begin(), masks.end());
  uint32_t offset = 54 + 12;
  // Stores the new pixel offset, 66, low byte first; with the old 54 the masks would be taken for
  // pixels.
  for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  // Pixel (0, 149) is the first stored: bytes 11 22 33 44 -> red 0x22, green 0x33, blue 0x44.
  b[offset + 0] = 0x11;
  b[offset + 1] = 0x22;
  b[offset + 2] = 0x33;
  b[offset + 3] = 0x44;
  Surface picture;
  ASSERT_TRUE(DecodeBmp(b.data(), b.size(), &picture));
  // The stored pixel reads as 0x44332211, so the red mask 0xFF00 picks out 0x22; 0x11 lies under
  // no mask.
  EXPECT_EQ(PixelAt(picture, 0, 149), Rgb(0x22, 0x33, 0x44));
}

TEST(BmpFile, ReadThroughThePlatformFiles) {
  test::TempDir dir;
  HeadlessFileOps files;
  Surface picture;
  EXPECT_FALSE(LoadBmpFile(files, dir.File("none.bmp"), &picture));
  ASSERT_TRUE(test::WriteBytes(dir.File("a.bmp"), kGood));
  ASSERT_TRUE(LoadBmpFile(files, dir.File("a.bmp"), &picture));
  EXPECT_EQ(picture.width, 4);
  EXPECT_EQ(picture.height, 150);
  // The fault is given as the number of a read counted since files was made, so one past the count
  // so far hits the next load's first read.
  files.faults.shortRead = files.reads + 1;
  EXPECT_FALSE(LoadBmpFile(files, dir.File("a.bmp"), &picture));
}

}  // namespace
}  // namespace spl
