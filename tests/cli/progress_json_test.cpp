// --progress json: the throttle of the progress lines over given times, and whole runs whose
// standard error is read back as JSON Lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "cli/progress_json.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::BuildWav;
using test::MakeProgramme;
using test::TempDir;
using test::WavLayout;
using test::WriteBytes;
using Clock = std::chrono::steady_clock;

// Plain assignments into the slot of one file, with no bounds check, so file must lie below the
// length of the stages array.
void Set(ProgressBoard* board, int file, int stage, uint64_t done, uint64_t total) {
  board->stages[file].stage = stage;
  board->stages[file].done = done;
  board->stages[file].total = total;
}

// Parses with exceptions turned off, so a bad line becomes a discarded value and a recorded
// failure instead of ending the test. It stays in the result, which keeps the count equal to the
// lines written. A blank line counts as bad; empty text gives no lines.
std::vector<nlohmann::json> Lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_FALSE(lines.back().is_discarded()) << "not JSON: " << line;
  }
  return lines;
}

TEST(JsonProgress, AFileGetsALineOnlyWhenItMovedAndItsLastIsATenthOfASecondOld) {
  ProgressBoard board;
  board.fileCount = 2;
  board.stages = std::make_unique<StageProgress[]>(2);
  std::vector<std::string> files = {"a.wav", "b.wav"};
  // Carried through every pass below, b.wav's included, so each row depends on the rows before it
  // and their order matters.
  JsonProgressState state;
  Clock::time_point t0 = Clock::now();
  // Passes get made-up times counted from t0, so the throttle is tested without sleeping and does
  // not depend on machine speed.
  auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };

  // Lines come at 10, 110 and 215 ms. The pass at 60 is 50 ms after the first line and too soon;
  // 110 is exactly 100 ms after it and enough. The stage change at 150 is only 40 ms after the
  // line at 110, so it waits until 215. At 400 the time has passed but nothing moved.
  const struct {
    const char* id;
    int ms;            // time of the printer's pass
    int stageA;        // a.wav's state before it (b.wav stays idle until row 5)
    uint64_t doneA;
    size_t from;       // first file not yet printed
    size_t expected;   // lines written
  } steps[] = {
      {"nothing_started", 0, kStageNone, 0, 0, 0},
      {"first_line_at_once", 10, kStageLoad, 1, 0, 1},
      {"moved_too_soon", 60, kStageLoad, 2, 0, 0},
      {"moved_after_a_tenth", 110, kStageLoad, 3, 0, 1},
      {"new_stage_too_soon_waits", 150, kStageAnalyse, 0, 0, 0},
      {"new_stage_then", 215, kStageAnalyse, 0, 0, 1},
      {"unchanged", 400, kStageAnalyse, 0, 0, 0},
      {"printed_files_are_left", 900, kStageWrite, 5, 1, 0},
  };
  for (const auto& s : steps) {
    Set(&board, 0, s.stageA, s.doneA, 10);
    std::string text = JsonProgressLines(board, files, s.from, at(s.ms), &state);
    std::vector<nlohmann::json> lines = Lines(text);
    // Stops the test on a wrong count, since later rows build on the state this pass left.
    ASSERT_EQ(lines.size(), s.expected) << s.id << ": " << text;
    if (lines.empty()) continue;
    EXPECT_EQ(lines[0]["file"], "a.wav") << s.id;
    EXPECT_EQ(lines[0]["stage"], StageName(s.stageA)) << s.id;
    EXPECT_EQ(lines[0]["done"], s.doneA) << s.id;
    EXPECT_EQ(lines[0]["total"], 10) << s.id;
  }
  // The first movement of b.wav gets its line at once. Starting from file 1 leaves out a.wav,
  // although its write stage was never printed.
  Set(&board, 1, kStageWrite, 7, 9);
  std::vector<nlohmann::json> lines = Lines(JsonProgressLines(board, files, 1, at(950), &state));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"file":"b.wav","stage":"write","done":7,"total":9})"));
}

TEST(JsonProgress, MessagesLoseTheirFileName) {
  // Only the file's own name with its colon and space is cut off; a line that starts otherwise
  // stays whole, and the last newline adds no empty message.
  EXPECT_EQ(MessagesOf("d/a.wav", "d/a.wav: first\nd/a.wav: second\nother: x\n"),
            (std::vector<std::string>{"first", "second", "other: x"}));
  EXPECT_TRUE(MessagesOf("a.wav", "").empty());
}

TEST(JsonProgress, StandardErrorOfARunIsJsonLinesWithOneResultPerFileInOrder) {
  TempDir dir;
  WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  layout.bitsPerSample = 8;
  std::vector<uint8_t> wav = BuildWav(layout, MakeProgramme(layout, 150, {5, 25, 40, 55, 80}, 1.0));
  ASSERT_TRUE(WriteBytes(dir.File("a.wav"), wav));
  // Four bytes of a header cannot be read as a recording, so the middle file fails between two
  // good ones.
  ASSERT_TRUE(WriteBytes(dir.File("b.wav"), {'R', 'I', 'F', 'F'}));
  ASSERT_TRUE(WriteBytes(dir.File("c.wav"), wav));
  const char* argv[] = {"spotlift-cut", "--progress", "json", "-j", "2", dir.path().c_str()};
  BatchContext context;
  context.programDir = "/nonexistent-program-dir";
  context.configPath = dir.File("none.cfg");
  context.showProgress = true;  // a terminal: the bar still stays away
  std::ostringstream out, err;
  // One failed file makes the status 1 even though the other two are cut.
  ASSERT_EQ(RunBatchIn(context, 6, argv, out, err), 1);

  std::vector<nlohmann::json> results;
  for (const nlohmann::json& line : Lines(err.str())) {
    ASSERT_TRUE(line.is_object());
    // A line with a result closes a file; the others report progress. How many of those appear
    // depends on timing, so only their content is checked.
    if (line.contains("result")) {
      results.push_back(line);
      continue;
    }
    std::string stage = line["stage"];
    EXPECT_TRUE(stage == "load" || stage == "analyse" || stage == "write") << line;
    EXPECT_LE(line["done"].get<uint64_t>(), line["total"].get<uint64_t>()) << line;
  }
  ASSERT_EQ(results.size(), 3u) << err.str();
  EXPECT_EQ(results[0]["file"], dir.File("a.wav"));
  EXPECT_EQ(results[0]["result"], "ok");
  EXPECT_EQ(results[0]["written"], nlohmann::json::array({dir.File("a_cutted.wav")}));
  EXPECT_EQ(results[1]["file"], dir.File("b.wav"));
  EXPECT_EQ(results[1]["result"], "failed");
  ASSERT_EQ(results[1]["messages"].size(), 1u);
  EXPECT_EQ(results[1]["written"], nlohmann::json::array());
  EXPECT_EQ(results[2]["file"], dir.File("c.wav"));
  EXPECT_EQ(results[2]["result"], "ok");
  // Standard output keeps its one line per written file.
  std::string printed = out.str();
  // Two newlines stand for the outputs of a.wav and c.wav; the failed b.wav adds none.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
}

}  // namespace
}  // namespace spl
