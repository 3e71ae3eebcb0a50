// BMP reader: file header, core or info header (with optional bit-field masks), palette and
// bottom-up or top-down rows, all bounds checked before a byte is read.
#include "platform/bmp.h"

#include <vector>

#include "platform/byte_order.h"

namespace spl {

namespace {

constexpr size_t kFileHeaderBytes = 14;   // "BM", file size, reserved, pixel offset
constexpr uint32_t kCoreHeaderBytes = 12;  // BITMAPCOREHEADER: 16-bit sizes, RGB triples
constexpr uint32_t kInfoHeaderBytes = 40;  // BITMAPINFOHEADER and its longer versions
constexpr uint32_t kCompressionNone = 0;      // BI_RGB
constexpr uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS: masks give the channels
// The picture file may not exceed this: 4 bytes a pixel of the largest side squared.
constexpr uint64_t kBmpMaxFileBytes = uint64_t{kBmpMaxSide} * kBmpMaxSide * 4 + (1u << 20);

// One colour channel given by a bit mask, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;  // position of the mask's lowest bit
  int bits = 0;   // width of the mask
};

Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1u) == 0) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1u) != 0) ++c.bits;
  return c;
}

uint32_t Extract(const Channel& c, uint32_t value) {
  if (c.bits == 0) return 0;
  uint32_t v = (value & c.mask) >> c.shift;
  if (c.bits >= 8) return v >> (c.bits - 8);
  uint32_t max = (1u << c.bits) - 1;
  return (v * 255 + max / 2) / max;
}

}  // namespace

bool DecodeBmp(const uint8_t* bytes, size_t byteCount, Surface* picture) {
  if (byteCount < kFileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint64_t fileBytes = byteCount;
  const uint32_t pixelOffset = ReadU32Le(bytes + 10);
  const uint32_t headerBytes = ReadU32Le(bytes + 14);
  if (headerBytes != kCoreHeaderBytes && headerBytes < kInfoHeaderBytes) return false;
  if (kFileHeaderBytes + uint64_t{headerBytes} > fileBytes) return false;
  const uint8_t* h = bytes + kFileHeaderBytes;

  int64_t width = 0;
  int64_t height = 0;
  uint32_t planes = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t compression = kCompressionNone;
  uint32_t coloursUsed = 0;
  uint32_t paletteEntryBytes = 4;
  uint64_t afterHeader = kFileHeaderBytes + uint64_t{headerBytes};
  if (headerBytes == kCoreHeaderBytes) {
    width = ReadU16Le(h + 4);
    height = ReadU16Le(h + 6);
    planes = ReadU16Le(h + 8);
    bitsPerPixel = ReadU16Le(h + 10);
    paletteEntryBytes = 3;
  } else {
    width = static_cast<int32_t>(ReadU32Le(h + 4));
    height = static_cast<int32_t>(ReadU32Le(h + 8));
    planes = ReadU16Le(h + 12);
    bitsPerPixel = ReadU16Le(h + 14);
    compression = ReadU32Le(h + 16);
    coloursUsed = ReadU32Le(h + 32);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (planes != 1 || width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide) {
    return false;
  }

  // Channel masks: the defaults of each depth, or the bit fields.
  Channel red, green, blue;
  if (compression == kCompressionBitFields) {
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    uint64_t maskAt = kFileHeaderBytes + 40;  // the masks follow the 40-byte fields
    if (maskAt + 12 > fileBytes) return false;
    red = MakeChannel(ReadU32Le(bytes + maskAt));
    green = MakeChannel(ReadU32Le(bytes + maskAt + 4));
    blue = MakeChannel(ReadU32Le(bytes + maskAt + 8));
    if (headerBytes == kInfoHeaderBytes) afterHeader += 12;
  } else if (compression != kCompressionNone) {
    return false;  // run-length and embedded JPEG/PNG pictures are not read
  } else if (bitsPerPixel == 16) {
    red = MakeChannel(0x7C00);
    green = MakeChannel(0x03E0);
    blue = MakeChannel(0x001F);
  } else if (bitsPerPixel == 32) {
    red = MakeChannel(0x00FF0000);
    green = MakeChannel(0x0000FF00);
    blue = MakeChannel(0x000000FF);
  }

  // Palette of the indexed depths.
  std::vector<uint32_t> palette;
  if (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8) {
    const uint32_t full = 1u << bitsPerPixel;
    const uint32_t count = (coloursUsed == 0 || coloursUsed > full) ? full : coloursUsed;
    if (afterHeader + uint64_t{count} * paletteEntryBytes > fileBytes) return false;
    palette.resize(full, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* q = bytes + afterHeader + uint64_t{i} * paletteEntryBytes;
      palette[i] = Rgb(q[2], q[1], q[0]);
    }
  } else if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    return false;
  }

  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  if (uint64_t{pixelOffset} + rowBytes * static_cast<uint64_t>(height) > fileBytes) return false;

  Surface result;
  InitSurface(&result, static_cast<int>(width), static_cast<int>(height), 0);
  for (int64_t row = 0; row < height; ++row) {
    const int64_t y = topDown ? row : height - 1 - row;
    const uint8_t* line = bytes + pixelOffset + static_cast<uint64_t>(row) * rowBytes;
    uint32_t* out = &result.pixels[static_cast<size_t>(y * width)];
    for (int64_t x = 0; x < width; ++x) {
      uint32_t colour = 0;
      switch (bitsPerPixel) {
        case 1: colour = palette[(line[x / 8] >> (7 - x % 8)) & 1u]; break;
        case 4: colour = palette[(line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu]; break;
        case 8: colour = palette[line[x]]; break;
        case 16: {
          uint32_t v = ReadU16Le(line + 2 * x);
          colour = Rgb(Extract(red, v), Extract(green, v), Extract(blue, v));
          break;
        }
        case 24: colour = Rgb(line[3 * x + 2], line[3 * x + 1], line[3 * x]); break;
        default: {
          uint32_t v = ReadU32Le(line + 4 * x);
          colour = Rgb(Extract(red, v), Extract(green, v), Extract(blue, v));
          break;
        }
      }
      out[x] = colour;
    }
  }
  *picture = std::move(result);
  return true;
}

bool LoadBmpFile(FileOps& files, const std::string& path, Surface* picture) {
  int handle = files.OpenRead(path);
  if (handle < 0) return false;
  int64_t size = files.SizeOf(handle);
  bool ok = size > 0 && static_cast<uint64_t>(size) <= kBmpMaxFileBytes;
  std::vector<uint8_t> bytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = files.ReadAt(handle, 0, bytes.data(), bytes.size()) == size;
  }
  files.Close(handle);
  return ok && DecodeBmp(bytes.data(), bytes.size(), picture);
}

}  // namespace spl
