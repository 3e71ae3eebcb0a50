// One software raster over 32-bit pixels, with the drawing semantics the view relies on:
// a line from a to b leaves out b, rectangles exclude right and bottom, pens are 1 or 2
// pixels wide (a 2-pixel pen also covers the pixel on the left or top side of the line),
// text is drawn opaque in 8x16 cells, one Shift-JIS byte per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace spl {

// Colour as 0x00RRGGBB.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

constexpr int kCellWidth = 8;    // pixels per Shift-JIS byte
constexpr int kCellHeight = 16;  // pixels per text line

struct Pen {
  uint32_t color = 0;
  int width = 1;  // 1 or 2 pixels
};

// One TextOut call, kept when the surface records texts (tests and the console backend).
struct TextRecord {
  int x = 0;
  int y = 0;
  std::string bytes;  // Shift-JIS, as drawn
  uint32_t textColor = 0;
  uint32_t bkColor = 0;
};

// A drawing surface and the drawing state selected into it (pen, colours, current point).
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row-major, width * height
  Pen pen;
  uint32_t textColor = 0;
  uint32_t bkColor = Rgb(255, 255, 255);
  int currentX = 0;  // MoveTo/LineTo current point
  int currentY = 0;
  bool recordTexts = false;        // keep every TextOut in texts
  std::vector<TextRecord> texts;
};

void InitSurface(Surface* surface, int width, int height, uint32_t fill);
uint32_t PixelAt(const Surface& surface, int x, int y);  // 0 outside

void FillRect(Surface* surface, int left, int top, int right, int bottom, uint32_t color);
void SelectPen(Surface* surface, Pen pen);
void MoveTo(Surface* surface, int x, int y);
// Draws from the current point to (x, y) without (x, y) itself; (x, y) becomes current.
void LineTo(Surface* surface, int x, int y);
// MoveTo the first point, LineTo each following one; points are x, y pairs.
void Polyline(Surface* surface, const int* points, int pointCount);
void SetTextColor(Surface* surface, uint32_t color);
void SetBkColor(Surface* surface, uint32_t color);
// Draws Shift-JIS bytes opaquely from (x, y): single bytes one cell, double-byte characters
// two cells.
void TextOut(Surface* surface, int x, int y, const char* sjis, size_t byteCount);
void TextOut(Surface* surface, int x, int y, const std::string& sjis);
// Copies a width x height block from source (sx, sy) to destination (dx, dy), clipped.
void BitBlt(Surface* destination, int dx, int dy, int width, int height, const Surface& source,
            int sx, int sy);

// True when b is the lead byte of a double-byte Shift-JIS character.
bool IsSjisLeadByte(uint8_t b);

// Glyph bitmaps of the view font: 16 rows, one byte per row (bit 7 leftmost) for single
// bytes; 16 rows of two bytes for double-byte characters. Unknown codes give a blank glyph.
const uint8_t* SingleByteGlyph(uint8_t code);
const uint8_t* DoubleByteGlyph(uint8_t lead, uint8_t trail);

}  // namespace spl
