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

namespace {

// The fields of the file and information headers that decoding needs.
struct BmpInfo {
  uint32_t pixelOffset = 0;        // file offset of the first pixel row
  uint32_t headerBytes = 0;        // size of the information header
  int64_t width = 0;               // pixels
  int64_t height = 0;              // pixels, made positive
  bool topDown = false;            // rows stored from the top (a negative height)
  uint32_t bitsPerPixel = 0;
  uint32_t compression = kCompressionNone;
  uint32_t coloursUsed = 0;        // palette entries stored; 0: all of the depth
  uint32_t paletteEntryBytes = 4;  // 3 in the core header's palette
  uint64_t afterHeader = 0;        // file offset just after the header (and bit fields)
};

// Reads and checks the headers; false for a file that is not a picture of a known layout.
bool ReadBmpInfo(const uint8_t* bytes, uint64_t fileBytes, BmpInfo* info) {
  if (fileBytes < kFileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  info->pixelOffset = ReadU32Le(bytes + 10);
  info->headerBytes = ReadU32Le(bytes + 14);
  if (info->headerBytes != kCoreHeaderBytes && info->headerBytes < kInfoHeaderBytes) return false;
  if (kFileHeaderBytes + uint64_t{info->headerBytes} > fileBytes) return false;
  const uint8_t* h = bytes + kFileHeaderBytes;
  uint32_t planes = 0;
  info->afterHeader = kFileHeaderBytes + uint64_t{info->headerBytes};
  if (info->headerBytes == kCoreHeaderBytes) {
    info->width = ReadU16Le(h + 4);
    info->height = ReadU16Le(h + 6);
    planes = ReadU16Le(h + 8);
    info->bitsPerPixel = ReadU16Le(h + 10);
    info->paletteEntryBytes = 3;
  } else {
    info->width = static_cast<int32_t>(ReadU32Le(h + 4));
    info->height = static_cast<int32_t>(ReadU32Le(h + 8));
    planes = ReadU16Le(h + 12);
    info->bitsPerPixel = ReadU16Le(h + 14);
    info->compression = ReadU32Le(h + 16);
    info->coloursUsed = ReadU32Le(h + 32);
  }
  info->topDown = info->height < 0;
  if (info->topDown) info->height = -info->height;
  return planes == 1 && info->width > 0 && info->height > 0 && info->width <= kBmpMaxSide &&
         info->height <= kBmpMaxSide;
}

// Channel masks: the defaults of each depth, or the bit fields; false for a compression
// that is not read (run-length, embedded JPEG or PNG) or bit fields of another depth.
bool ReadChannels(const uint8_t* bytes, uint64_t fileBytes, BmpInfo* info, Channel* red,
                  Channel* green, Channel* blue) {
  if (info->compression == kCompressionBitFields) {
    if (info->bitsPerPixel != 16 && info->bitsPerPixel != 32) return false;
    uint64_t maskAt = kFileHeaderBytes + 40;  // the masks follow the 40-byte fields
    if (maskAt + 12 > fileBytes) return false;
    *red = MakeChannel(ReadU32Le(bytes + maskAt));
    *green = MakeChannel(ReadU32Le(bytes + maskAt + 4));
    *blue = MakeChannel(ReadU32Le(bytes + maskAt + 8));
    if (info->headerBytes == kInfoHeaderBytes) info->afterHeader += 12;
  } else if (info->compression != kCompressionNone) {
    return false;
  } else if (info->bitsPerPixel == 16) {
    *red = MakeChannel(0x7C00);
    *green = MakeChannel(0x03E0);
    *blue = MakeChannel(0x001F);
  } else if (info->bitsPerPixel == 32) {
    *red = MakeChannel(0x00FF0000);
    *green = MakeChannel(0x0000FF00);
    *blue = MakeChannel(0x000000FF);
  }
  return true;
}

// The palette of the indexed depths (empty for the others); false for a depth not read or
// a palette past the end of the file.
bool ReadPalette(const uint8_t* bytes, uint64_t fileBytes, const BmpInfo& info,
                 std::vector<uint32_t>* palette) {
  const uint32_t bits = info.bitsPerPixel;
  if (bits == 16 || bits == 24 || bits == 32) return true;
  if (bits != 1 && bits != 4 && bits != 8) return false;
  const uint32_t full = 1u << bits;
  const uint32_t used = info.coloursUsed;
  const uint32_t count = (used == 0 || used > full) ? full : used;
  if (info.afterHeader + uint64_t{count} * info.paletteEntryBytes > fileBytes) return false;
  palette->assign(full, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* q = bytes + info.afterHeader + uint64_t{i} * info.paletteEntryBytes;
    (*palette)[i] = Rgb(q[2], q[1], q[0]);
  }
  return true;
}

// One row of pixels in the file's depth into out.
void DecodeRow(const uint8_t* line, const BmpInfo& info, const std::vector<uint32_t>& palette,
               const Channel& red, const Channel& green, const Channel& blue, uint32_t* out) {
  for (int64_t x = 0; x < info.width; ++x) {
    uint32_t colour = 0;
    switch (info.bitsPerPixel) {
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

}  // namespace

bool DecodeBmp(const uint8_t* bytes, size_t byteCount, Surface* picture) {
  const uint64_t fileBytes = byteCount;
  BmpInfo info;
  if (!ReadBmpInfo(bytes, fileBytes, &info)) return false;
  Channel red, green, blue;
  if (!ReadChannels(bytes, fileBytes, &info, &red, &green, &blue)) return false;
  std::vector<uint32_t> palette;
  if (!ReadPalette(bytes, fileBytes, info, &palette)) return false;

  const uint64_t rowBits = static_cast<uint64_t>(info.width) * info.bitsPerPixel;
  const uint64_t rowBytes = ((rowBits + 31) / 32) * 4;  // rows are padded to 4 bytes
  if (uint64_t{info.pixelOffset} + rowBytes * static_cast<uint64_t>(info.height) > fileBytes) {
    return false;
  }
  Surface result;
  InitSurface(&result, static_cast<int>(info.width), static_cast<int>(info.height), 0);
  for (int64_t row = 0; row < info.height; ++row) {
    const int64_t y = info.topDown ? row : info.height - 1 - row;
    const uint8_t* line = bytes + info.pixelOffset + static_cast<uint64_t>(row) * rowBytes;
    uint32_t* out = &result.pixels[static_cast<size_t>(y * info.width)];
    DecodeRow(line, info, palette, red, green, blue, out);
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
