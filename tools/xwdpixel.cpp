// Reads pixels of an X window dump (xwd, ZPixmap, TrueColor) for the window smoke test.
//   spotlift-xwdpixel FILE --size                          prints "WIDTH HEIGHT"
//   spotlift-xwdpixel FILE X,Y ...                         prints RRGGBB of each point
//   spotlift-xwdpixel FILE --count RRGGBB L T R B          pixels of that colour in [L,R)x[T,B)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderFields = 25;          // CARD32 fields of XWDFileHeader
constexpr size_t kHeaderBytes = kHeaderFields * 4;
constexpr size_t kColorEntryBytes = 12;       // XWDColor: pixel, r, g, b, flags, pad
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kMaxSide = 1 << 15;        // larger than any screen we dump

// Each value is an index into Dump::header, so field n sits at byte 4 * n of the file: kWidth, 4,
// is read from byte 16.
enum Field : size_t {
  kHeaderSize = 0, kPixmapFormat = 2, kWidth = 4, kHeight = 5, kByteOrder = 7,
  kBitsPerPixel = 11, kBytesPerLine = 12, kRedMask = 14, kGreenMask = 15, kBlueMask = 16,
  kColorCount = 19,
};

// Holds the whole file in bytes; header is the decoded copy of its first 100 bytes. imageOffset
// means something only after Load has returned true.
struct Dump {
  uint32_t header[kHeaderFields] = {};
  std::vector<uint8_t> bytes;
  size_t imageOffset = 0;
};

uint32_t ReadU32Be(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// On false, error holds the reason and dump may be partly filled. RgbAt does no checks of its own
// and relies on the ones made here.
bool Load(const char* path, Dump* dump, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) { *error = "cannot open"; return false; }
  dump->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (dump->bytes.size() < kHeaderBytes) { *error = "shorter than the header"; return false; }
  // The header is decoded as big-endian whatever kByteOrder says; that field matters only for the
  // pixels, in RgbAt.
  for (size_t i = 0; i < kHeaderFields; ++i) dump->header[i] = ReadU32Be(&dump->bytes[i * 4]);
  const uint32_t* h = dump->header;
  if (h[kPixmapFormat] != kZPixmap) { *error = "not a ZPixmap dump"; return false; }
  if (h[kBitsPerPixel] != 32 && h[kBitsPerPixel] != 24) {
    *error = "not 24 or 32 bits per pixel";
    return false;
  }
  if (h[kWidth] == 0 || h[kHeight] == 0 || h[kWidth] > kMaxSide || h[kHeight] > kMaxSide) {
    *error = "bad size";
    return false;
  }
  // The pixels follow the header and the colour table: a header size of 107 with 256 colours gives
  // 107 + 256 * 12 = 3179. The sums are 64-bit so that large header values can't wrap and slip
  // past the size test.
  uint64_t offset = uint64_t{h[kHeaderSize]} + uint64_t{h[kColorCount]} * kColorEntryBytes;
  uint64_t need = offset + uint64_t{h[kBytesPerLine]} * h[kHeight];
  // A row must hold its pixels, though it may be padded: 100 pixels of 24 bits are 2400 bits, so
  // at least 300 bytes per line.
  if (uint64_t{h[kBytesPerLine]} * 8 < uint64_t{h[kWidth]} * h[kBitsPerPixel] ||
      need > dump->bytes.size()) {
    *error = "image data runs past the end";
    return false;
  }
  dump->imageOffset = static_cast<size_t>(offset);
  return true;
}

// The channel under mask scaled to 0..255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // Without this return the loop below would never find a set bit.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  // For mask 0xF800 shift is 11 and max 31, so pixel 0x8000 gives 16 * 255 / 31 = 131, rounded
  // down.
  uint32_t max = mask >> shift;
  return ((pixel & mask) >> shift) * 255 / max;
}

// Needs a loaded dump, x below the width and y below the height. The result is 0xRRGGBB whatever
// the dump's masks.
uint32_t RgbAt(const Dump& dump, uint32_t x, uint32_t y) {
  const uint32_t* h = dump.header;
  uint32_t bytesPerPixel = h[kBitsPerPixel] / 8;
  size_t offset = dump.imageOffset + size_t{y} * h[kBytesPerLine] + size_t{x} * bytesPerPixel;
  const uint8_t* p = &dump.bytes[offset];
  uint32_t pixel = 0;
  for (uint32_t i = 0; i < bytesPerPixel; ++i) {
    // The most significant byte goes in first: stored LSB first, the bytes 56 34 12 become
    // 0x123456.
    uint32_t b = h[kByteOrder] == 0 ? p[bytesPerPixel - 1 - i] : p[i];  // 0: LSB first
    pixel = (pixel << 8) | b;
  }
  return (Channel(pixel, h[kRedMask]) << 16) | (Channel(pixel, h[kGreenMask]) << 8) |
         Channel(pixel, h[kBlueMask]);
}

int Usage() {
  std::fprintf(stderr,
               "usage: spotlift-xwdpixel FILE --size | X,Y ... | --count RRGGBB L T R B\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  Dump dump;
  std::string error;
  if (!Load(argv[1], &dump, &error)) {
    std::fprintf(stderr, "spotlift-xwdpixel: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const uint32_t width = dump.header[kWidth];
  const uint32_t height = dump.header[kHeight];
  std::string first = argv[2];
  if (first == "--size") {
    std::printf("%u %u\n", width, height);
    return 0;
  }
  if (first == "--count") {
    if (argc != 8) return Usage();
    uint32_t colour = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
    long l = std::strtol(argv[4], nullptr, 10), t = std::strtol(argv[5], nullptr, 10);
    long r = std::strtol(argv[6], nullptr, 10), b = std::strtol(argv[7], nullptr, 10);
    // Clamping keeps every point passed to RgbAt inside the image. An empty or reversed rectangle,
    // or one wholly outside, counts 0.
    if (l < 0) l = 0;
    if (t < 0) t = 0;
    if (r > static_cast<long>(width)) r = width;
    if (b > static_cast<long>(height)) b = height;
    unsigned long count = 0;
    for (long y = t; y < b; ++y)
      for (long x = l; x < r; ++x)
        if (RgbAt(dump, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == colour) ++count;
    std::printf("%lu\n", count);
    return 0;
  }
  // One output line per point, in argument order; a malformed point ends the run with 2 after the
  // earlier ones have been printed.
  for (int i = 2; i < argc; ++i) {
    unsigned x = 0, y = 0;
    if (std::sscanf(argv[i], "%u,%u", &x, &y) != 2) return Usage();
    if (x >= width || y >= height) {
      std::printf("outside\n");
      continue;
    }
    std::printf("%06X\n", RgbAt(dump, x, y));
  }
  return 0;
}
