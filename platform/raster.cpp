// The software raster: drawing primitives over a Surface's 32-bit pixels.
#include "platform/raster.h"

#include <algorithm>
#include <cstdlib>

namespace spl {

// The glyph tables, generated at build time from GNU Unifont's Japanese set.
extern const uint8_t kViewFontSingle[256][16];
// Each entry is one glyph of 32 bytes, two bytes per pixel row; DoubleByteGlyph turns a lead and
// trail byte into the flat index.
extern const uint8_t kViewFontDouble[][32];
extern const int kViewFontLeadFirst;   // first lead byte of the double-byte table
extern const int kViewFontTrailFirst;  // first trail byte
extern const int kViewFontTrailCount;  // trail bytes per lead byte

namespace {

// Large enough for the two-byte rows of a double-width cell as well as the one-byte rows of a
// single one; with no bit set, DrawGlyph paints the cell in bkColor.
const uint8_t kBlankGlyph[32] = {};

// Lines, glyphs and BitBlt clip here pixel by pixel, so their callers may pass coordinates off the
// surface.
void Plot(Surface* s, int x, int y, uint32_t color) {
  if (x < 0 || y < 0 || x >= s->width || y >= s->height) return;
  s->pixels[static_cast<size_t>(y) * s->width + x] = color;
}

// A pen of width 2 or more gets exactly one extra pixel, across the line's main direction: to the
// left of a steep line, above a flat one.
void PlotPen(Surface* s, int x, int y, bool steep) {
  Plot(s, x, y, s->pen.color);
  if (s->pen.width >= 2) {
    if (steep) {
      Plot(s, x - 1, y, s->pen.color);
    } else {
      Plot(s, x, y - 1, s->pen.color);
    }
  }
}

// Opaque: clear bits are painted in bkColor, so text replaces what was under its cell. The highest
// bit is leftmost; in a two-byte row, column 9 is bit 6 of the second byte.
void DrawGlyph(Surface* s, int x, int y, const uint8_t* rows, int bytesPerRow) {
  int w = bytesPerRow * 8;
  for (int r = 0; r < kCellHeight; ++r) {
    for (int c = 0; c < w; ++c) {
      uint8_t bits = rows[r * bytesPerRow + c / 8];
      bool on = (bits >> (7 - (c % 8))) & 1;
      Plot(s, x + c, y + r, on ? s->textColor : s->bkColor);
    }
  }
}

}  // namespace

void InitSurface(Surface* surface, int width, int height, uint32_t fill) {
  surface->width = width;
  surface->height = height;
  surface->pixels.assign(static_cast<size_t>(width) * height, fill);
}

uint32_t PixelAt(const Surface& surface, int x, int y) {
  if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
  return surface.pixels[static_cast<size_t>(y) * surface.width + x];
}

// right and bottom are exclusive. Clamping comes before the row pointer is formed, and an empty or
// inverted rectangle draws nothing.
void FillRect(Surface* surface, int left, int top, int right, int bottom, uint32_t color) {
  left = std::clamp(left, 0, surface->width);
  right = std::clamp(right, 0, surface->width);
  top = std::max(top, 0);
  bottom = std::min(bottom, surface->height);
  if (left >= right) return;
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = &surface->pixels[static_cast<size_t>(y) * surface->width];
    std::fill(row + left, row + right, color);
  }
}

void SelectPen(Surface* surface, Pen pen) { surface->pen = pen; }

void MoveTo(Surface* surface, int x, int y) {
  surface->currentX = x;
  surface->currentY = y;
}

// Draws from the current position up to but not including the end point, which becomes the new
// current position; joined segments therefore plot each joint once.
void LineTo(Surface* surface, int x1, int y1) {
  int x0 = surface->currentX;
  int y0 = surface->currentY;
  int dx = std::abs(x1 - x0);
  int dy = std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1;
  int sy = y0 < y1 ? 1 : -1;
  bool steep = dy > dx;
  if (dx == 0 && dy == 0) {
    MoveTo(surface, x1, y1);
    return;
  }
  if (dx == 0) {
    // Vertical lines are by far the most common: clip the run first.
    int top = sy > 0 ? y0 : y1 + 1;
    // Upwards the run is shifted by one to keep the start and drop the end: from y 5 to 2 it
    // covers rows 3 to 5.
    int bottom = sy > 0 ? y1 : y0 + 1;
    top = std::max(top, 0);
    bottom = std::min(bottom, surface->height);
    for (int y = top; y < bottom; ++y) PlotPen(surface, x0, y, true);
    MoveTo(surface, x1, y1);
    return;
  }
  // Bresenham's error term. From (0,0) to (3,1) it starts at 2 and plots (0,0), (1,0) and (2,1).
  int err = dx - dy;
  int x = x0;
  int y = y0;
  while (!(x == x1 && y == y1)) {
    PlotPen(surface, x, y, steep);
    // Taken once per step so that both tests see the same error; when both pass, the step is
    // diagonal.
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  MoveTo(surface, x1, y1);
}

// points holds x, y pairs and pointCount counts pairs. The last point stays unplotted, and a
// single point only moves the position.
void Polyline(Surface* surface, const int* points, int pointCount) {
  if (pointCount <= 0) return;
  MoveTo(surface, points[0], points[1]);
  for (int i = 1; i < pointCount; ++i) LineTo(surface, points[2 * i], points[2 * i + 1]);
}

void SetTextColor(Surface* surface, uint32_t color) { surface->textColor = color; }
void SetBkColor(Surface* surface, uint32_t color) { surface->bkColor = color; }

bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

const uint8_t* SingleByteGlyph(uint8_t code) { return kViewFontSingle[code]; }

const uint8_t* DoubleByteGlyph(uint8_t lead, uint8_t trail) {
  if (!IsSjisLeadByte(lead)) return kBlankGlyph;
  int t = trail - kViewFontTrailFirst;
  if (t < 0 || t >= kViewFontTrailCount) return kBlankGlyph;
  // Closes the gap between the two lead ranges: if the first lead is 0x81, 0x9F gives row 30 and
  // 0xE0 row 31.
  int l = lead <= 0x9F ? lead - kViewFontLeadFirst : lead - 0xE0 + (0xA0 - kViewFontLeadFirst);
  return kViewFontDouble[l * kViewFontTrailCount + t];
}

void TextOut(Surface* surface, int x, int y, const char* sjis, size_t byteCount) {
  if (surface->recordTexts) {
    surface->texts.push_back(
        TextRecord{x, y, std::string(sjis, byteCount), surface->textColor, surface->bkColor});
  }
  // Checked after the recording, so a surface without pixels still collects its texts.
  if (surface->pixels.empty()) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(sjis);
  size_t i = 0;
  int cx = x;
  while (i < byteCount) {
    // A lead byte takes the next byte with it even when that is no valid trail; the pair then
    // shows as one blank double cell.
    if (IsSjisLeadByte(b[i]) && i + 1 < byteCount) {
      DrawGlyph(surface, cx, y, DoubleByteGlyph(b[i], b[i + 1]), 2);
      i += 2;
      cx += 2 * kCellWidth;
    } else if (IsSjisLeadByte(b[i])) {
      DrawGlyph(surface, cx, y, kBlankGlyph, 1);  // a lead byte cut off at the end
      i += 1;
      cx += kCellWidth;
    } else {
      DrawGlyph(surface, cx, y, SingleByteGlyph(b[i]), 1);
      i += 1;
      cx += kCellWidth;
    }
  }
}

void TextOut(Surface* surface, int x, int y, const std::string& sjis) {
  TextOut(surface, x, y, sjis.data(), sjis.size());
}

// Pixels that fall outside the source are skipped, leaving the destination there as it was.
void BitBlt(Surface* destination, int dx, int dy, int width, int height, const Surface& source,
            int sx, int sy) {
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      int xs = sx + c, ys = sy + r;
      if (xs < 0 || ys < 0 || xs >= source.width || ys >= source.height) continue;
      Plot(destination, dx + c, dy + r, source.pixels[static_cast<size_t>(ys) * source.width + xs]);
    }
  }
}

}  // namespace spl
