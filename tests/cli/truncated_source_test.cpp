// A recording cut short (its data chunk claims more than the file holds): the batch command
// warns with the file and both sizes, exits 0, and plans and cuts the whole frames held
// exactly as it does the same recording with a truthful header.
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

TEST(TruncatedSource, WarnsAndCutsTheFramesHeld) {
  test::TempDir whole, cut;
  test::WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  std::vector<uint8_t> data =
      test::MakeProgramme(layout, 150, {5, 25, 40, 55, 80}, 1.0);  // 2,400,000 bytes
  std::string intact = whole.File("show.wav");
  ASSERT_TRUE(test::WriteBytes(intact, test::BuildWav(layout, data)));
  // The same recording whose header claims twice the data, with half a frame after it.
  test::WavLayout claiming = layout;
  claiming.dataSizeField = static_cast<int64_t>(data.size() * 2);
  std::vector<uint8_t> held = data;
  held.push_back(0x55);
  std::string truncated = cut.File("show.wav");
  ASSERT_TRUE(test::WriteBytes(truncated, test::BuildWav(claiming, held)));
  const std::string config = whole.File("none.cfg");

  CliResult intactPlan = RunCli({"--plan", "json", intact}, config);
  CliResult truncatedPlan = RunCli({"--plan", "json", truncated}, config);
  ASSERT_EQ(intactPlan.status, 0) << intactPlan.err;
  ASSERT_EQ(truncatedPlan.status, 0) << truncatedPlan.err;
  nlohmann::json a = nlohmann::json::parse(intactPlan.out, nullptr, false);
  nlohmann::json b = nlohmann::json::parse(truncatedPlan.out, nullptr, false);
  ASSERT_TRUE(a.is_object() && b.is_object()) << intactPlan.out << truncatedPlan.out;
  EXPECT_EQ(b["dataSize"], data.size());
  EXPECT_EQ(b["steps"], a["steps"]);
  EXPECT_EQ(b["segments"], a["segments"]);
  EXPECT_GE(a["segments"].size(), 3u);
  const std::string warning = truncated + ": warning: the data chunk claims " +
                              std::to_string(data.size() * 2) + " bytes, the file holds " +
                              std::to_string(data.size());
  EXPECT_NE(truncatedPlan.err.find(warning), std::string::npos) << truncatedPlan.err;
  EXPECT_EQ(intactPlan.err.find("warning"), std::string::npos) << intactPlan.err;

  CliResult intactCut = RunCli({intact}, config);
  CliResult truncatedCut = RunCli({truncated}, config);
  ASSERT_EQ(intactCut.status, 0) << intactCut.err;
  ASSERT_EQ(truncatedCut.status, 0) << truncatedCut.err;
  EXPECT_NE(truncatedCut.err.find(warning), std::string::npos) << truncatedCut.err;
  std::vector<uint8_t> expected = test::ReadBytes(whole.File("show_cutted.wav"));
  ASSERT_GT(expected.size(), 44u);
  EXPECT_TRUE(test::ReadBytes(cut.File("show_cutted.wav")) == expected);
}

}  // namespace
}  // namespace spl
