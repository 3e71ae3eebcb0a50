// The headless window fixture.
#include "tests/support/window_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/bmp_builder.h"

namespace spl::test {

// Runs an App headlessly in a throwaway program directory and compares what it draws. The
// constructor lays out the directories and the environment before InitApp, Create then makes the
// window, and Send passes messages to MainWindowProc. SetLoadedSource and LoadMarkedFiveMinutes
// write a recording straight into the App's state, so no WAV file is read. TextShown and Region
// only read pixels back.
WindowFixture::WindowFixture(bool withPicture) {
  programDir = temp.path() + "/prog";
  ::mkdir(programDir.c_str(), 0755);
  ::mkdir((programDir + "/img").c_str(), 0755);
  std::string xdg = temp.path() + "/xdg";
  ::mkdir(xdg.c_str(), 0755);
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (withPicture) WriteBytes(programDir + "/img/01.bmp", BuildBmp(BmpLayout{}));
  app = std::make_unique<App>();
  InitApp(app.get());
}

CreateResult WindowFixture::Create(const std::string& arguments) {
  hp.platform.commandLine = programDir + "/spotlift";
  if (!arguments.empty()) hp.platform.commandLine += " " + arguments;
  return CreateMainWindow(app.get(), hp.platform);
}

uint32_t WindowFixture::Send(uint32_t id, uint32_t wParam, uint32_t lParam) {
  uint32_t result = MainWindowProc(app.get(), hp.platform, Message{id, wParam, lParam});
  // A long operation it started runs to its end, with its own messages and the input kept
  // meanwhile, as the main loop would take them.
  Message message;
  // Stops when the work is finished, a quit is requested or NextMessage returns false; the value
  // returned is still that of the first message.
  while (app->work != nullptr && !app->quitRequested && NextMessage(app.get(), hp.platform, &message)) {
    MainWindowProc(app.get(), hp.platform, message);
  }
  return result;
}

void SetLoadedSource(App* app, const std::vector<uint16_t>& values, uint32_t sampleRate,
                     uint32_t frameCount) {
  const uint32_t n = static_cast<uint32_t>(values.size());
  app->source.path = "/nowhere/recording.wav";
  app->source.format.channels = 1;
  app->source.format.bitsPerSample = 16;
  app->source.format.sampleRate = sampleRate;
  // 0xFFFFFFFF means derive the count from the steps: at 200 steps a second, 8000 Hz gives 40
  // frames a step, so 60000 steps make 2400000 frames. The division truncates, so 44100 Hz gives
  // 220.
  app->source.frameCount = frameCount != 0xFFFFFFFFu ? frameCount : n * (sampleRate / kStepsPerSecond);
  app->source.dataSize = app->source.frameCount * 2;
  // Assigning zeroes both margins and drops any earlier envelope.
  app->envelope.buffer.assign(kEnvelopeLeadEntries + n + kEnvelopeTrailEntries, 0);
  for (uint32_t k = 0; k < n; ++k) app->envelope.buffer[kEnvelopeLeadEntries + k] = values[k];
  app->envelope.length = n;
  app->envelope.present = true;
  app->view.length = static_cast<int32_t>(n);
  app->cuts.position.back() = n;
}

bool TextShown(const Surface& surface, int x, int y, const std::string& sjis, uint32_t fg,
               uint32_t bg, std::string* why) {
  Surface scratch;
  // Counts bytes, so a double-byte character takes two cells.
  const int width = static_cast<int>(sjis.size()) * kCellWidth;
  // Pixels the text leaves unpainted keep this fill and so count as differences unless the surface
  // has the same colour there.
  InitSurface(&scratch, width, kCellHeight, 0x123456);
  SetTextColor(&scratch, fg);
  SetBkColor(&scratch, bg);
  TextOut(&scratch, 0, 0, sjis);
  for (int r = 0; r < kCellHeight; ++r) {
    for (int c = 0; c < width; ++c) {
      uint32_t want = PixelAt(scratch, c, r);
      uint32_t got = PixelAt(surface, x + c, y + r);
      if (want != got) {
        if (why) {
          char text[128];
          std::snprintf(text, sizeof text, "pixel (%d,%d) is %06X, the text gives %06X", x + c,
                        y + r, got, want);
          *why = text;
        }
        return false;
      }
    }
  }
  return true;
}

std::vector<uint32_t> Region(const Surface& surface, int left, int top, int right, int bottom) {
  std::vector<uint32_t> out;
  // Row by row, with right and bottom excluded.
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) out.push_back(PixelAt(surface, x, y));
  return out;
}

void LoadMarkedFiveMinutes(WindowFixture* f) {
  EXPECT_EQ(f->Create(), kCreated);
  std::vector<uint16_t> values(kMarkedSteps);
  // Climbs by 37 and wraps below 5000: step 135 gives 4995, step 136 gives 32.
  for (uint32_t k = 0; k < kMarkedSteps; ++k) values[k] = static_cast<uint16_t>((k * 37) % 5000);
  SetLoadedSource(f->app.get(), values);
  f->app->cuts.position[1] = 2000;
  f->app->cuts.position[2] = 4000;
  f->app->cuts.position[3] = 12000;
  // Slot 2 starts at 4000, so the cut runs to the next mark at 12000.
  f->app->cuts.cutFlag[2] = 1;
  f->app->view.position = 3000;
}

}  // namespace spl::test
