// The 検出方法 group of the Settings menu: one check in the group, a change with a file loaded
// detects again on what is in memory (and back to the classic plan exactly), and the choice
// kept in settings.json beside config.cfg with the keys it does not know.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/settings_menu.h"
#include "doc/settings.h"
#include "detect/cut_list.h"
#include "tests/support/source_fixtures.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::WindowFixture;

// Drives a whole window through WindowFixture: menu commands go in, and the checks read the app's
// settings, notes and cut list, the menu states the headless UI recorded, and the files left on
// disk. The first test runs on a synthetic recording and compares copies of the cut list taken
// between commands. The last one works on settings.json instead, which has to be in place before
// Create and is read back after the close message.
constexpr uint32_t kRate = test::kSmallBroadcastRate;

// Writes 200 seconds of mono sound into the fixture's own temporary folder. EXPECT is used because
// ASSERT needs a function returning void.
std::string WriteBroadcast(const WindowFixture& f) {
  test::WavLayout layout;
  layout.channels = 1;
  layout.sampleRate = kRate;
  std::string path = f.temp.path() + "/show.wav";
  EXPECT_TRUE(test::WriteBytes(path, test::BuildWav(layout, test::MakeSamples(layout, kRate * 200, test::SmallBroadcastSample))));
  return path;
}

// The time is truncated to a whole step before the lookup. A negative slot means no segment holds
// that step; it counts as not cut and is never used as an index.
bool CutAtSecond(const App& app, double seconds) {
  uint32_t step = static_cast<uint32_t>(seconds * kStepsPerSecond);
  int slot = SegmentAt(app.cuts, step);
  return slot >= 0 && app.cuts.cutFlag[slot] != 0;
}

// A failed ASSERT here leaves only this helper; the calling test carries on.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(test::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// With exceptions turned off, text that does not parse gives a discarded value, which the caller's
// is_object check then reports.
nlohmann::json ReadJson(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadBytes(path);
  return nlohmann::json::parse(std::string(bytes.begin(), bytes.end()), nullptr, false);
}

TEST(DetectorMenu, AChangeDetectsAgainOnTheLoadedSourceAndBackGivesTheClassicPlan) {
  WindowFixture f;
  ASSERT_EQ(f.Create(WriteBroadcast(f)), kCreated);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdDetectorClassic], kMenuChecked);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdDetectorPrecise], kMenuEnabled);
  f.Paint();
  ASSERT_TRUE(f.app->envelope.present);
  // A copy, since the commands below change the app's own list.
  const CutList classic = f.app->cuts;
  EXPECT_EQ(f.app->notes.detector, kDetectorClassic);
  // Taken once the recording is loaded, so an equal count after the command shows that detecting
  // again opened no file for reading.
  uint64_t reads = f.hp.files.openReads;

  EXPECT_EQ(f.Command(kCmdDetectorPrecise), 0u);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdDetectorClassic], kMenuEnabled);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdDetectorPrecise], kMenuChecked);
  EXPECT_EQ(f.app->settings.detector, kDetectorPrecise);
  EXPECT_EQ(f.app->notes.detector, kDetectorPrecise);
  EXPECT_EQ(f.hp.files.openReads.load(), reads);  // nothing read again
  EXPECT_FALSE(CutAtSecond(*f.app, 30));
  EXPECT_TRUE(CutAtSecond(*f.app, 67));
  EXPECT_TRUE(CutAtSecond(*f.app, 90));
  EXPECT_TRUE(CutAtSecond(*f.app, 112));
  EXPECT_FALSE(CutAtSecond(*f.app, 160));
  // The new plan starts with nothing to undo.
  EXPECT_EQ(f.hp.ui.menuStates[kCmdUndo], kMenuGrayed);

  // The same item again changes nothing; the other one brings the classic plan back exactly.
  const CutList precise = f.app->cuts;
  f.Command(kCmdDetectorPrecise);
  EXPECT_EQ(f.app->cuts.position, precise.position);
  EXPECT_EQ(f.app->cuts.cutFlag, precise.cutFlag);
  f.Command(kCmdDetectorClassic);
  EXPECT_EQ(f.app->notes.detector, kDetectorClassic);
  EXPECT_EQ(f.app->cuts.position, classic.position);
  EXPECT_EQ(f.app->cuts.cutFlag, classic.cutFlag);
}

TEST(DetectorMenu, WithoutASourceTheChoiceWaitsForTheNextOpen) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Command(kCmdDetectorPrecise);
  EXPECT_EQ(f.app->settings.detector, kDetectorPrecise);
  EXPECT_FALSE(f.app->envelope.present);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdDetectorPrecise], kMenuChecked);
}

TEST(DetectorMenu, ChoiceIsKeptInSettingsJsonWithTheKeysItDoesNotKnow) {
  struct Case {
    const char* id;
    const char* before;      // settings.json before the start; null: none
    uint32_t checkedAtStart; // the detector item checked after the creation work
    uint32_t command;        // chosen before quitting; 0: none
    const char* written;     // "detector" in the file after the quit
  };
  // The last two cases send no command yet expect "classic" in the file: "clever" is replaced by
  // the fallback in use, and the broken array gives way to a proper object.
  const Case cases[] = {
      {"no file", nullptr, kCmdDetectorClassic, kCmdDetectorPrecise, "precise"},
      {"precise kept", "{\"detector\": \"precise\", \"recent\": [\"a.wav\"]}", kCmdDetectorPrecise, 0, "precise"},
      {"back to classic", "{\"detector\": \"precise\", \"recent\": [\"a.wav\"]}", kCmdDetectorPrecise,
       kCmdDetectorClassic, "classic"},
      {"unknown value", "{\"detector\": \"clever\", \"recent\": [\"a.wav\"]}", kCmdDetectorClassic, 0, "classic"},
      {"not an object", "[1, 2", kCmdDetectorClassic, 0, "classic"},
  };
  for (const Case& c : cases) {
    WindowFixture f;
    std::string store = f.programDir + "/settings.json";
    // Must come before Create, as the check mark tested right after it already depends on the
    // stored choice.
    if (c.before) WriteText(store, c.before);
    ASSERT_EQ(f.Create(), kCreated) << c.id;
    EXPECT_EQ(f.hp.ui.menuStates[c.checkedAtStart], kMenuChecked) << c.id;
    if (c.command) f.Command(c.command);
    f.Send(kMsgClose);
    nlohmann::json written = ReadJson(store);
    ASSERT_TRUE(written.is_object()) << c.id;
    EXPECT_EQ(written["detector"], c.written) << c.id;
    // The null test comes first because a std::string cannot be built from null. "precise kept"
    // gives true here, "no file" and "[1, 2" give false.
    bool hadRecent = c.before && std::string(c.before).find("recent") != std::string::npos;
    EXPECT_EQ(written.contains("recent"), hadRecent) << c.id;
    if (hadRecent) {
      EXPECT_EQ(written["recent"], nlohmann::json::array({"a.wav"})) << c.id;
    }
    // No temporary file may stay beside the store after the quit.
    EXPECT_FALSE(test::FileExists(store + ".tmp")) << c.id;
    EXPECT_TRUE(test::FileExists(f.ConfigFile())) << c.id;
  }
}

}  // namespace
}  // namespace spl
