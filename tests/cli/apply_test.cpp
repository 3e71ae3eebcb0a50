// spotlift-cut --apply: the output is cut from a marks file of each format instead of an
// analysis, a plan that does not fit fails the file with its line, and --apply sidecar takes
// each recording's matching sidecar and analyses the others, never writing a sidecar.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/marks_file.h"
#include "platform/posix_files.h"
#include "tests/support/cli_run.h"
#include "tests/support/source_fixtures.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::CliResult;
using test::ReadBytes;
using test::TempDir;
using test::WavLayout;
using test::WriteBytes;

constexpr uint32_t kRate = 8000;  // 40 frames a step, 80 bytes: step times are exact bytes

class ApplyCli : public ::testing::Test {
 protected:
  // A broadcast-like recording of `seconds` at 8 kHz mono 16-bit, with silences.
  std::string Recording(const std::string& name, double seconds, std::vector<double> silences) {
    WavLayout layout;
    layout.sampleRate = kRate;
    layout.channels = 1;
    std::string path = dir_.File(name);
    EXPECT_TRUE(WriteBytes(path, test::BuildWav(layout, test::MakeProgramme(layout, seconds, silences))));
    return path;
  }
  void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
  }
  std::string Text(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  CliResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-q"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunCli(all);
  }
  // The stretches of a --plan json object as (start, end, cut) triples.
  static std::vector<std::vector<int64_t>> Stretches(const nlohmann::json& plan) {
    std::vector<std::vector<int64_t>> out;
    for (const auto& s : plan["segments"]) {
      out.push_back({s["start"].get<int64_t>(), s["end"].get<int64_t>(), s["cut"].get<bool>() ? 1 : 0});
    }
    return out;
  }
  TempDir dir_;
};

// The same marks in each format give the same plan and the same output: kept 2..5 s and
// 7..8.5 s of a 10 s recording.
TEST_F(ApplyCli, EachFormatCutsTheOutputFromItsMarks) {
  std::string show = Recording("show.wav", 10, {2, 5, 7});
  const std::vector<std::vector<int64_t>> expected = {
      {0, 400, 1}, {400, 1000, 0}, {1000, 1400, 1}, {1400, 1700, 0}, {1700, 2000, 1}};
  CliResult probe = Run({"--plan", "json", show});
  ASSERT_EQ(probe.status, 0) << probe.err;
  nlohmann::json plan = nlohmann::json::parse(probe.out);
  ASSERT_EQ(plan["steps"], 2000);
  plan["segments"] = nlohmann::json::array();
  for (const auto& s : expected) {
    plan["segments"].push_back({{"start", s[0]}, {"end", s[1]}, {"cut", s[2] == 1}, {"reason", "checked"}});
  }
  struct Case {
    const char* id;
    const char* name;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"json", "marks.json", plan.dump(), "checked"},
      {"labels", "marks.txt", "2.000000\t5.000000\tkept 1\n7\t8.5\tkept 2\n", kMarksFileReason},
      {"edl", "marks.edl", "0 2 0\n5 7 3\n8.5 10 0\n", kMarksFileReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string marks = dir_.File(c.name);
    WriteText(marks, c.text);
    CliResult printed = Run({"--apply", marks, "--plan", "json", show});
    ASSERT_EQ(printed.status, 0) << printed.err;
    nlohmann::json applied = nlohmann::json::parse(printed.out);
    EXPECT_EQ(Stretches(applied), expected);
    EXPECT_EQ(applied["segments"][1]["reason"], c.reason);

    CliResult written = Run({"--apply", marks, show});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.out.find("kept 0:00:04.50  cut 0:00:05.50"), std::string::npos) << written.out;
    std::vector<uint8_t> output = ReadBytes(dir_.File("show_cutted.wav"));
    EXPECT_EQ(output.size(), 44u + 4.5 * kRate * 2);
    EXPECT_EQ(Text(marks), c.text);  // the plan is only read
  }
}

TEST_F(ApplyCli, APlanThatDoesNotFitFailsTheFileWithItsLineAndWritesNothing) {
  std::string show = Recording("show.wav", 10, {2, 5});
  struct Case {
    const char* id;
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"labels_past_end", "bad.txt", "1\t2\n3\t10.01\n", "2 行目: 時刻が録音の長さを超えています。"},
      {"edl_overlap", "bad.edl", "1 3 0\n2 4 0\n", "2 行目: 区間が前の区間と重なっているか、順番が違います。"},
      {"json_other", "bad.json", R"({"steps": 5, "segments": []})", "長さの違う別の録音のマークです。"},
      {"missing", "none.txt", nullptr, "マークのファイルを読み込めません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string marks = dir_.File(c.name);
    if (c.text) WriteText(marks, c.text);
    CliResult r = Run({"--apply", marks, show});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(test::FileExists(dir_.File("show_cutted.wav")));
  }
}

TEST_F(ApplyCli, APlanFileTakesOneRecording) {
  std::string a = Recording("a.wav", 3, {1});
  std::string b = Recording("b.wav", 3, {1});
  std::string marks = dir_.File("marks.txt");
  WriteText(marks, "0\t1\n");
  EXPECT_EQ(Run({"--apply", marks, a, b}).status, 2);
  EXPECT_EQ(Run({"--apply", marks, dir_.path()}).status, 2);
  EXPECT_EQ(test::ListDir(dir_.path()), (std::vector<std::string>{"a.wav", "b.wav", "marks.txt"}));
}

// A folder of three: one with a matching sidecar, one whose sidecar was written for another
// modification time, one without. The first is cut as its sidecar says, the other two as a
// fresh analysis does; only the stale one is warned about; no sidecar is written or changed.
TEST_F(ApplyCli, SidecarFolderTakesMatchingSidecarsAndAnalysesTheRest) {
  std::string matched = Recording("a.wav", 150, {5, 25, 40, 55, 80});
  std::string stale = Recording("b.wav", 150, {5, 25, 40, 55, 80});
  std::string bare = Recording("c.wav", 150, {10, 30, 45, 60, 90});
  CliResult detected = Run({"--plan", "json", dir_.path()});
  ASSERT_EQ(detected.status, 0) << detected.err;
  nlohmann::json analysed = nlohmann::json::parse(detected.out);
  ASSERT_EQ(analysed.size(), 3u);
  for (const auto& p : analysed) ASSERT_GT(p["segments"].size(), 1u) << "a recording the detector cuts";

  PosixFileOps files;
  FilePlan plan;
  plan.steps = analysed[0]["steps"].get<uint32_t>();
  plan.segments.segments = {{0, 200, true}, {200, 3000, false}, {3000, plan.steps, true}};
  plan.segments.count = 3;
  plan.reasons = {"by hand", "by hand", "by hand"};
  plan.confidences = {1, 1, 1};
  for (const std::string& path : {matched, stale}) {
    int handle = files.OpenRead(path);
    ASSERT_GE(handle, 0);
    FileStamp stamp;
    ASSERT_TRUE(files.StampOf(handle, &stamp));
    files.Close(handle);
    if (path == stale) stamp.modifiedSeconds -= 60;
    ASSERT_TRUE(WriteSidecar(files, path, plan, stamp, true));
  }
  std::string matchedSidecar = Text(SidecarPath(matched));
  std::string staleSidecar = Text(SidecarPath(stale));

  CliResult printed = Run({"--apply", "sidecar", "--plan", "json", dir_.path()});
  ASSERT_EQ(printed.status, 0) << printed.err;
  nlohmann::json applied = nlohmann::json::parse(printed.out);
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(Stretches(applied[0]), (std::vector<std::vector<int64_t>>{{0, 200, 1}, {200, 3000, 0}, {3000, plan.steps, 1}}));
  EXPECT_EQ(applied[0]["segments"][1]["reason"], "by hand");
  EXPECT_EQ(Stretches(applied[1]), Stretches(analysed[1]));
  EXPECT_EQ(Stretches(applied[2]), Stretches(analysed[2]));
  EXPECT_EQ(printed.err.find("a.wav"), std::string::npos) << printed.err;
  EXPECT_NE(printed.err.find("b.wav: 警告: 保存されたマークは録音が変わる前のもの"), std::string::npos) << printed.err;
  EXPECT_EQ(printed.err.find("c.wav"), std::string::npos) << printed.err;

  CliResult written = Run({"--apply", "sidecar", dir_.path()});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(ReadBytes(dir_.File("a_cutted.wav")).size(), 44u + 14 * kRate * 2);
  EXPECT_EQ(Text(SidecarPath(matched)), matchedSidecar);
  EXPECT_EQ(Text(SidecarPath(stale)), staleSidecar);
  EXPECT_FALSE(test::FileExists(SidecarPath(bare)));
  EXPECT_EQ(test::ListDir(dir_.path()),
            (std::vector<std::string>{"a.wav", "a.wav.spotlift.json", "a_cutted.wav", "b.wav",
                                      "b.wav.spotlift.json", "b_cutted.wav", "c.wav", "c_cutted.wav"}));
}

// A mark put inside a kept stretch leaves two kept stretches side by side; read back from a
// sidecar, a JSON plan or a label track they stay two, so the split output writes the same
// files the window would (two kept files, then one after the cut).
TEST_F(ApplyCli, NeighbouringKeptStretchesStayApartAndSplitApart) {
  std::string show = Recording("show.wav", 10, {2, 5, 7});
  const std::vector<std::vector<int64_t>> expected = {{0, 400, 0}, {400, 1000, 0}, {1000, 1400, 1}, {1400, 2000, 0}};
  PosixFileOps files;
  FilePlan plan;
  plan.steps = 2000;
  for (const auto& s : expected) {
    plan.segments.segments.push_back({static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[1]), s[2] == 1});
    ++plan.segments.count;
    plan.reasons.push_back("changed by hand");
    plan.confidences.push_back(1);
  }
  int handle = files.OpenRead(show);
  ASSERT_GE(handle, 0);
  FileStamp stamp;
  ASSERT_TRUE(files.StampOf(handle, &stamp));
  files.Close(handle);
  ASSERT_TRUE(WriteSidecar(files, show, plan, stamp, true));
  WriteText(dir_.File("marks.json"), FormatMarks(plan, kMarksJson));
  WriteText(dir_.File("marks.txt"), "0\t2\tkept 1\n2\t5\tkept 2\n7\t10\tkept 3\n");
  struct Case {
    const char* id;
    std::string apply;
  };
  const Case cases[] = {{"sidecar", "sidecar"}, {"json", dir_.File("marks.json")}, {"labels", dir_.File("marks.txt")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CliResult printed = Run({"--apply", c.apply, "--plan", "json", show});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(Stretches(nlohmann::json::parse(printed.out)), expected);
    CliResult written = Run({"--apply", c.apply, "--split", show});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(ReadBytes(dir_.File("show_01.wav")).size(), 44u + 2 * kRate * 2);
    EXPECT_EQ(ReadBytes(dir_.File("show_02.wav")).size(), 44u + 3 * kRate * 2);
    EXPECT_EQ(ReadBytes(dir_.File("show_03.wav")).size(), 44u + 3 * kRate * 2);
    EXPECT_FALSE(test::FileExists(dir_.File("show_04.wav")));
  }
}

// A sidecar's plan is printed as made by the detector the sidecar names, whichever detector
// the run would have used.
TEST_F(ApplyCli, ASidecarPlanKeepsTheDetectorThatMadeIt) {
  std::string show = Recording("show.wav", 10, {2, 5});
  PosixFileOps files;
  int handle = files.OpenRead(show);
  ASSERT_GE(handle, 0);
  FileStamp stamp;
  ASSERT_TRUE(files.StampOf(handle, &stamp));
  files.Close(handle);
  struct Case {
    const char* id;
    int32_t made;         // DetectorCode written in the sidecar
    const char* run;      // --detector of the run
    const char* printed;  // "detector" of the printed plan
  };
  const Case cases[] = {{"precise plan, classic run", kDetectorPrecise, "classic", "precise"},
                        {"classic plan, precise run", kDetectorClassic, "precise", "classic"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FilePlan plan;
    plan.steps = 2000;
    plan.detector = c.made;
    plan.segments.segments = {{0, 400, true}, {400, 2000, false}};
    plan.segments.count = 2;
    plan.reasons = {"spot", "programme"};
    plan.confidences = {1, 1};
    ASSERT_TRUE(WriteSidecar(files, show, plan, stamp, false));
    CliResult printed = Run({"--detector", c.run, "--apply", "sidecar", "--plan", "json", show});
    ASSERT_EQ(printed.status, 0) << printed.err;
    nlohmann::json applied = nlohmann::json::parse(printed.out);
    EXPECT_EQ(applied["detector"], c.printed);
    EXPECT_EQ(Stretches(applied), (std::vector<std::vector<int64_t>>{{0, 400, 1}, {400, 2000, 0}}));
  }
}

// A recording without a sidecar gets the very plan a run without --apply gives, for every
// detector and mode, each on a recording it cuts.
TEST_F(ApplyCli, WithoutASidecarThePlanIsTheFreshAnalysis) {
  std::string spots = Recording("spots.wav", 150, {40, 55, 70, 85});
  WavLayout layout;
  layout.sampleRate = kRate;
  layout.channels = 1;
  std::string contrast = dir_.File("break.wav");
  ASSERT_TRUE(WriteBytes(contrast, test::BuildWav(layout, test::MakeSamples(layout, kRate * 200, test::SmallBroadcastSample))));
  struct Case {
    const char* id;
    const char* detector;
    const char* mode;
    const std::string& recording;
    bool cuts;  // the plan cuts something
  };
  const Case cases[] = {
      {"classic_tv", "classic", "tv", spots, true},
      {"classic_streaming", "classic", "streaming", spots, true},
      {"classic_manual", "classic", "manual", spots, false},
      {"precise_tv", "precise", "tv", contrast, true},
      {"precise_streaming", "precise", "streaming", contrast, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CliResult fresh = Run({"--detector", c.detector, "--mode", c.mode, "--plan", "json", c.recording});
    CliResult applied = Run({"--detector", c.detector, "--mode", c.mode, "--apply", "sidecar", "--plan",
                             "json", c.recording});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, fresh.out);
    EXPECT_EQ(applied.err, "");
    EXPECT_EQ(nlohmann::json::parse(fresh.out)["segments"].size() > 1, c.cuts);
  }
}

TEST_F(ApplyCli, MalformedSidecarIsWarnedAboutAndTheRecordingAnalysed) {
  std::string show = Recording("show.wav", 20, {4, 9, 14});
  CliResult detected = Run({"--plan", "json", show});
  ASSERT_EQ(detected.status, 0) << detected.err;
  WriteText(SidecarPath(show), "{\"steps\": 4000, \"segments\": [");
  CliResult r = Run({"--apply", "sidecar", "--plan", "json", show});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("show.wav: 警告: 保存されたマークが読み取れない"), std::string::npos) << r.err;
  EXPECT_EQ(Stretches(nlohmann::json::parse(r.out)), Stretches(nlohmann::json::parse(detected.out)));
  EXPECT_EQ(Text(SidecarPath(show)), "{\"steps\": 4000, \"segments\": [");
}

}  // namespace
}  // namespace spl
