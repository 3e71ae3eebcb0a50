// BMP files built in code.
#include "tests/support/bmp_builder.h"

namespace spl::test {

namespace {

void PutU16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t DefaultColour(int x, int y) {
  return (static_cast<uint32_t>(x * 37 % 256) << 16) | (static_cast<uint32_t>(y % 256) << 8) | 0x40;
}

}  // namespace

std::vector<uint8_t> BuildBmp(const BmpLayout& layout, BmpColour colour) {
  if (!colour) colour = DefaultColour;
  const int bpp = layout.bitsPerPixel;
  const bool indexed = bpp <= 8;
  const uint32_t entries = indexed ? (1u << bpp) : 0;
  const uint32_t headerBytes = layout.coreHeader ? 12 : 40;
  const uint32_t paletteBytes = entries * (layout.coreHeader ? 3 : 4);
  const uint32_t rowBytes = ((static_cast<uint32_t>(layout.width) * bpp + 31) / 32) * 4;
  const uint32_t pixelOffset = 14 + headerBytes + paletteBytes;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(layout.height);

  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  PutU32(&b, pixelOffset + imageBytes);
  PutU32(&b, 0);
  PutU32(&b, pixelOffset);
  PutU32(&b, headerBytes);
  if (layout.coreHeader) {
    PutU16(&b, static_cast<uint32_t>(layout.width));
    PutU16(&b, static_cast<uint32_t>(layout.height));
    PutU16(&b, 1);
    PutU16(&b, static_cast<uint32_t>(bpp));
  } else {
    PutU32(&b, static_cast<uint32_t>(layout.width));
    PutU32(&b, static_cast<uint32_t>(layout.topDown ? -layout.height : layout.height));
    PutU16(&b, 1);
    PutU16(&b, static_cast<uint32_t>(bpp));
    PutU32(&b, layout.compression);
    PutU32(&b, imageBytes);
    PutU32(&b, 2835);
    PutU32(&b, 2835);
    PutU32(&b, 0);
    PutU32(&b, 0);
  }
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t grey = static_cast<uint8_t>(i * 255 / (entries - 1));
    b.push_back(grey);
    b.push_back(grey);
    b.push_back(grey);
    if (!layout.coreHeader) b.push_back(0);
  }
  for (int row = 0; row < layout.height; ++row) {
    const int y = layout.topDown ? row : layout.height - 1 - row;
    std::vector<uint8_t> line(rowBytes, 0);
    for (int x = 0; x < layout.width; ++x) {
      uint32_t c = colour(x, y);
      uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8),
              bl = static_cast<uint8_t>(c);
      if (indexed) {
        uint32_t index = (g * (entries - 1) + 127) / 255;
        int bitPos = x * bpp;
        line[bitPos / 8] |= static_cast<uint8_t>(index << (8 - bpp - bitPos % 8));
      } else if (bpp == 16) {
        uint32_t v = ((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3);
        line[2 * x] = static_cast<uint8_t>(v);
        line[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        int step = bpp / 8;
        line[step * x] = bl;
        line[step * x + 1] = g;
        line[step * x + 2] = r;
        if (step == 4) line[step * x + 3] = 0xFF;
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

}  // namespace spl::test
