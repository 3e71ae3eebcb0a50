// A headless main window over a program directory in a temporary folder, as a user starts
// it: command line, picture beside the program, config.cfg read from there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl::test {

class WindowFixture {
 public:
  // Makes the program directory (with img/01.bmp when withPicture) and points
  // XDG_CONFIG_HOME into the temporary folder, so no config of the user is read.
  explicit WindowFixture(bool withPicture = true);

  TempDir temp;
  std::string programDir;  // temp/prog: holds img/01.bmp and config.cfg
  HeadlessPlatform hp;
  std::unique_ptr<App> app;

  // Sets the command line to the program path, a space and arguments (none when empty)
  // and runs the creation work.
  CreateResult Create(const std::string& arguments = "");
  uint32_t Send(uint32_t id, uint32_t wParam = 0, uint32_t lParam = 0);
  uint32_t Command(uint32_t commandId) { return Send(kMsgCommand, commandId); }
  void Paint() { Send(kMsgPaint); }
  const Surface& surface() const { return hp.ui.surface; }
  std::string ConfigFile() const { return programDir + "/config.cfg"; }
};

// Puts a source into app as the open would leave it: format, frames for the given length
// of steps, the envelope values (entries 0..N-1) with their margins, view length N and the
// end slot N. The cut marks stay as they are.
void SetLoadedSource(App* app, const std::vector<uint16_t>& values, uint32_t sampleRate = 8000,
                     uint32_t frameCount = 0xFFFFFFFFu);

// A created window over a loaded five-minute recording (kMarkedSteps steps of a sawtooth
// envelope) with marks at 10 s, 20 s and 60 s, the stretch from 20 s cut, the position at 15 s.
// Nothing is painted yet.
constexpr uint32_t kMarkedSteps = 60000;
void LoadMarkedFiveMinutes(WindowFixture* f);

// True when the cells at (x, y) show exactly sjis drawn in text colour fg on bg, compared
// with the same text drawn on a scratch surface; otherwise describes the first difference.
bool TextShown(const Surface& surface, int x, int y, const std::string& sjis, uint32_t fg,
               uint32_t bg, std::string* why);

// Pixels of the rectangle, for comparing regions of two surfaces.
std::vector<uint32_t> Region(const Surface& surface, int left, int top, int right, int bottom);

}  // namespace spl::test
