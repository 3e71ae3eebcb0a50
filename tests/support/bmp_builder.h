// BMP files built in code: the picture beside the program, and inputs for the BMP reader.
#pragma once

#include <cstdint>
#include <vector>

namespace spl::test {

struct BmpLayout {
  int width = 1;
  int height = 150;
  int bitsPerPixel = 24;  // 1, 4, 8 (grey palette), 16 (5-5-5), 24 or 32
  bool topDown = false;   // negative height: first row at the top
  bool coreHeader = false;  // 12-byte header with 16-bit sizes and RGB triples (1/4/8/24 bit)
  uint32_t compression = 0;  // written as is; 0 uncompressed
};

// Colour 0x00RRGGBB of pixel (x, y), y counted from the top.
using BmpColour = uint32_t (*)(int x, int y);

// A whole BMP file of the layout. For the indexed depths the palette holds grey levels
// (index i -> grey i * 255 / (entries - 1)) and each pixel takes the index nearest to the
// colour's green channel.
std::vector<uint8_t> BuildBmp(const BmpLayout& layout, BmpColour colour = nullptr);

}  // namespace spl::test
