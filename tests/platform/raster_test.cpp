// The software raster's drawing rules the view depends on: line end points, 2-pixel pens,
// rectangle edges and clipping, opaque text cells, block copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/raster.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

constexpr uint32_t kBack = 0x101010;
constexpr uint32_t kInk = 0xFF00FF;

// The set pixels of a small surface as a picture, '#' for ink.
std::string Picture(const Surface& s) {
  std::string out;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) out += PixelAt(s, x, y) == kInk ? '#' : '.';
    out += '\n';
  }
  return out;
}

Surface Blank(int w, int h) {
  Surface s;
  InitSurface(&s, w, h, kBack);
  return s;
}

void Draw(Surface* s, int width, std::vector<int> points) {
  SelectPen(s, Pen{kInk, width});
  Polyline(s, points.data(), static_cast<int>(points.size() / 2));
}

TEST(RasterLines, OnePixelLinesLeaveOutTheEndPoint) {
  Surface s = Blank(6, 5);
  Draw(&s, 1, {1, 1, 4, 1});
  Draw(&s, 1, {0, 4, 0, 2});  // upward
  EXPECT_EQ(Picture(s),
            "......\n"
            ".###..\n"
            "......\n"
            "#.....\n"
            "#.....\n");
}

TEST(RasterLines, TwoPixelPensCoverThePixelOnTheLeftOrTop) {
  Surface s = Blank(8, 8);
  Draw(&s, 2, {2, 2, 6, 2, 6, 6});
  EXPECT_EQ(Picture(s),
            "........\n"
            "..####..\n"
            "..#####.\n"
            ".....##.\n"
            ".....##.\n"
            ".....##.\n"
            "........\n"
            "........\n");
}

TEST(RasterLines, ClosedFrameOfTheScrollBarShape) {
  // A frame drawn as the scroll bar draws its own: 2-pixel sides, the corners closed but
  // for the outer pixels of the first and second corner.
  Surface s = Blank(7, 6);
  Draw(&s, 2, {1, 1, 6, 1, 6, 5, 1, 5, 1, 1});
  EXPECT_EQ(Picture(s),
            ".#####.\n"
            ".######\n"
            "##...##\n"
            "##...##\n"
            "#######\n"
            "#######\n");
}

TEST(RasterLines, DiagonalArrowIsTwoPixelsThick) {
  Surface s = Blank(8, 8);
  Draw(&s, 2, {5, 1, 2, 4, 5, 7});
  EXPECT_EQ(Picture(s),
            ".....#..\n"
            "....##..\n"
            "...##...\n"
            "..##....\n"
            "..##....\n"
            "...##...\n"
            "....#...\n"
            "........\n");
}

TEST(RasterRects, RightAndBottomExcludedAndClipped) {
  Surface s = Blank(5, 4);
  FillRect(&s, 1, 1, 3, 3, kInk);
  EXPECT_EQ(Picture(s),
            ".....\n"
            ".##..\n"
            ".##..\n"
            ".....\n");
  Surface t = Blank(5, 4);
  FillRect(&t, -3, 2, 100, 100, kInk);
  FillRect(&t, 7, 0, 9, 1, kInk);   // entirely right of the surface
  FillRect(&t, 3, 0, 2, 1, kInk);   // right before left
  EXPECT_EQ(Picture(t),
            ".....\n"
            ".....\n"
            "#####\n"
            "#####\n");
}

TEST(RasterText, OpaqueCellsOfEightPixels) {
  Surface s;
  InitSurface(&s, 40, 20, kBack);
  SetTextColor(&s, kInk);
  SetBkColor(&s, 0x000000);
  TextOut(&s, 2, 1, std::string("A") + test::Sjis("秒") + " ");
  int ink = 0, back = 0;
  for (int y = 1; y < 17; ++y)
    for (int x = 2; x < 34; ++x) {
      ink += PixelAt(s, x, y) == kInk;
      back += PixelAt(s, x, y) == 0x000000;
    }
  EXPECT_EQ(ink + back, 32 * 16) << "every pixel of the four cells is drawn";
  EXPECT_GT(ink, 30);
  for (int y = 1; y < 17; ++y) EXPECT_NE(PixelAt(s, 26 + 2, y), kInk) << "the space is blank";
  EXPECT_EQ(PixelAt(s, 34, 5), kBack);
  EXPECT_EQ(PixelAt(s, 1, 5), kBack);
  EXPECT_EQ(PixelAt(s, 5, 17), kBack);
  // A NUL byte is a blank cell, like a space.
  Surface a, b;
  InitSurface(&a, 16, 16, kBack);
  InitSurface(&b, 16, 16, kBack);
  TextOut(&a, 0, 0, std::string("\0" "7", 2));
  TextOut(&b, 0, 0, " 7");
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST(RasterBlit, CopiesAColumnAndClips) {
  Surface from = Blank(3, 4);
  FillRect(&from, 1, 0, 2, 4, kInk);
  Surface to = Blank(4, 4);
  BitBlt(&to, 0, 1, 1, 10, from, 1, 0);
  BitBlt(&to, 3, 0, 5, 1, from, 1, 0);
  EXPECT_EQ(Picture(to),
            "...#\n"
            "#...\n"
            "#...\n"
            "#...\n");
}

}  // namespace
}  // namespace spl
