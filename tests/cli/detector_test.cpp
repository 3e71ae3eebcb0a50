// spotlift-cut's choice of detector: the plan's detector, reason and confidence fields in
// JSON and text, the default taken from settings.json beside config.cfg (never written), and
// recordings without evidence, where the precise detector cuts nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "tests/support/cli_run.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::CliResult;
using test::RunCli;

using test::BuildWav;
using test::MakeProgramme;
using test::MakeSamples;
using test::ReadBytes;
using test::TempDir;
using test::WavLayout;
using test::WriteBytes;

// Every test gets its own fixture object and so its own temporary folder. Run names config.cfg in
// that folder, which makes the settings.json beside it private to the test.
class DetectorCli : public ::testing::Test {
 protected:
  // Writes a 150-second, 8 kHz mono, 16-bit programme and returns its path. The check is EXPECT
  // rather than ASSERT because a fatal assertion cannot be used in a function that returns a
  // value.
  std::string Broadcast() {
    WavLayout layout = test::PcmLayout(8000, 1, 16);
    std::string path = dir_.File("show.wav");
    EXPECT_TRUE(WriteBytes(path, BuildWav(layout, MakeProgramme(layout, 150, {5, 25, 40, 55, 80}, 1.0))));
    return path;
  }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(args, dir_.File("config.cfg")); }
  TempDir dir_;
};

TEST_F(DetectorCli, ClassicPlanGivesItsRuleAndConfidenceOne) {
  std::string path = Broadcast();
  CliResult r = Run({"--plan", "json", path});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json plan = nlohmann::json::parse(r.out);
  EXPECT_EQ(plan["detector"], "classic");
  const auto& segments = plan["segments"];
  // Three segments give a first, a last and at least one between them. The check is fatal because
  // front() and back() below need a non-empty array.
  ASSERT_GE(segments.size(), 3u);
  EXPECT_EQ(segments.front()["cut"], true);
  EXPECT_EQ(segments.front()["reason"], "before the first boundary");
  EXPECT_EQ(segments.back()["reason"], "after the last boundary");
  for (const auto& s : segments) {
    EXPECT_EQ(s["confidence"], 1.0);
    // The two ends are told apart by address, so both the loop variable and segments must stay
    // references; copies would never match.
    if (s["cut"] == true && &s != &segments.front() && &s != &segments.back()) {
      // rfind with position 0 can match only at the start, so this is a prefix test and whatever
      // follows "spot length " is left open.
      EXPECT_EQ(s["reason"].get<std::string>().rfind("spot length ", 0), 0u) << s;
    }
  }
  // The fields every consumer already reads keep their names.
  for (const char* key : {"file", "sampleRate", "channels", "bitsPerSample", "dataOffset", "dataSize",
                          "steps", "envelopePeak", "silenceLevel", "segments"}) {
    EXPECT_TRUE(plan.contains(key)) << key;
  }
}

TEST_F(DetectorCli, PrecisePlanSaysWhyForEveryStretchInJsonAndText) {
  std::string path = Broadcast();
  CliResult r = Run({"--plan", "json", "--detector", "precise", path});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json plan = nlohmann::json::parse(r.out);
  EXPECT_EQ(plan["detector"], "precise");
  // Holds the end of the previous segment. Each start must equal it, so a stretch ending at 1000
  // obliges the next to start at 1000. Starting from 0 and finishing at steps, the segments cover
  // the recording without gap or overlap.
  uint32_t at = 0;
  for (const auto& s : plan["segments"]) {
    EXPECT_EQ(s["start"], at);
    at = s["end"].get<uint32_t>();
    EXPECT_FALSE(s["reason"].get<std::string>().empty());
    EXPECT_GE(s["confidence"].get<double>(), 0.0);
    EXPECT_LE(s["confidence"].get<double>(), 1.0);
  }
  EXPECT_EQ(at, plan["steps"].get<uint32_t>());

  CliResult text = Run({"--plan", "text", "--detector", "precise", path});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("detector precise"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("confidence  reason"), std::string::npos) << text.out;
  // The reason comes from the JSON plan of the same file, which ties the wording of both formats
  // together. The check above that no reason is empty matters here, as an empty string would be
  // found in any text.
  std::string firstReason = plan["segments"][0]["reason"];
  EXPECT_NE(text.out.find(firstReason), std::string::npos) << text.out;
}

TEST_F(DetectorCli, DefaultComesFromSettingsJsonWhichIsNeverWritten) {
  std::string path = Broadcast();
  std::string store = dir_.File("settings.json");
  // The recent list has no part in choosing a detector. It is there with its exact spacing so that
  // a rewrite of the store would show in the byte comparison below.
  const std::string text = "{\"detector\": \"precise\", \"recent\": [\"a.wav\"]}";
  ASSERT_TRUE(WriteBytes(store, std::vector<uint8_t>(text.begin(), text.end())));
  CliResult fromStore = Run({"--plan", "json", path});
  ASSERT_EQ(fromStore.status, 0) << fromStore.err;
  EXPECT_EQ(nlohmann::json::parse(fromStore.out)["detector"], "precise");
  // The store still says precise, so a classic plan shows that the option outranks the stored
  // default.
  CliResult option = Run({"--plan", "json", "--detector", "classic", path});
  EXPECT_EQ(nlohmann::json::parse(option.out)["detector"], "classic");
  std::vector<uint8_t> after = ReadBytes(store);
  EXPECT_EQ(std::string(after.begin(), after.end()), text);
  // An unknown detector name is a usage error and gives status 2, not the 1 of a recording that
  // fails.
  EXPECT_EQ(Run({"--detector", "clever", path}).status, 2);
}

// Recordings with nothing to find: the precise plan keeps everything.
TEST_F(DetectorCli, PreciseCutsNothingWithoutEvidence) {
  struct Case {
    const char* id;
    WavLayout layout;
    uint32_t seconds;
    // A plain function pointer, so the generators below must be lambdas without captures.
    int (*value)(uint32_t frame, uint16_t channel);
  };
  auto tone = [](uint32_t frame, uint16_t) { return static_cast<int>(8000 * std::sin(frame * 0.05)); };
  auto silence = [](uint32_t, uint16_t) { return 0; };
  auto toneWithHoles = [](uint32_t frame, uint16_t) {
    // The division by 8000 makes whole seconds only at 8 kHz, the rate of both cases that use it.
    // Seconds 3, 10, 17 and so on up to 143 are zero, with six seconds of tone between one hole
    // and the next.
    return (frame / 8000) % 7 == 3 ? 0 : static_cast<int>(8000 * std::sin(frame * 0.05));
  };
  const Case cases[] = {
      {"shorter than a spot", test::PcmLayout(44100, 2, 16), 6, tone},
      {"all silence", test::PcmLayout(22050, 1, 16), 120, silence},
      {"no silence", test::PcmLayout(16000, 2, 16), 150, tone},
      {"8-bit with digital silence", test::PcmLayout(8000, 1, 8), 150, toneWithHoles},
      {"8 kHz mono, one-second holes", test::PcmLayout(8000, 1, 16), 150, toneWithHoles},
  };
  for (const Case& c : cases) {
    // The pointer difference is the case's index, giving bad0.wav to bad4.wav. It needs c to be a
    // reference into the array.
    std::string path = dir_.File(std::string("bad") + std::to_string(&c - cases) + ".wav");
    // The length is given in frames, not bytes: 44100 * 6 = 264600 for the first case, whatever
    // its channels.
    ASSERT_TRUE(WriteBytes(path, BuildWav(c.layout, MakeSamples(c.layout, c.layout.sampleRate * c.seconds, c.value))));
    for (const char* mode : {"tv", "streaming"}) {
      CliResult r = Run({"--plan", "json", "--detector", "precise", "--mode", mode, path});
      ASSERT_EQ(r.status, 0) << c.id << r.err;
      nlohmann::json plan = nlohmann::json::parse(r.out);
      for (const auto& s : plan["segments"]) {
        EXPECT_EQ(s["cut"], false) << c.id << " " << mode << " " << s;
      }
    }
  }
}

}  // namespace
}  // namespace spl
