// spotlift-cut driven as a function on generated recordings: plans against the written files,
// the plan formats, option errors, broken files among good ones, parallel runs, folders,
// split naming, and config.cfg.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/open_command.h"
#include "cli/batch.h"
#include "cli/console_ui.h"
#include "doc/plan_format.h"
#include "doc/settings.h"
#include "output/output.h"
#include "output/segments.h"
#include "platform/headless/headless.h"
#include "tests/support/cli_run.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::CliResult;
using test::RunCli;

using test::BuildWav;
using test::FileExists;
using test::ListDir;
using test::MakeProgramme;
using test::ReadBytes;
using test::Sjis;
using test::TempDir;
using test::U32At;
using test::WavLayout;
using test::WriteBytes;

// The test broadcast: 150 s with 1-second silences at these seconds. TV and streaming find a
// mark in each; 5 s lead-in cut, 20 s kept, two 15 s spots cut, 25 s kept, the rest cut.
const std::vector<double> kSilences = {5, 25, 40, 55, 80};
// The gaps between the marks are 20, 15, 15, 25 and 70 s. Moving one silence changes two
// neighbouring stretches, and with them which ones the tests expect to be kept.
constexpr double kSeconds = 150;
constexpr double kSilenceSeconds = 1.0;

// The same programme is built for whatever layout is asked for, so plans can be compared in
// seconds across sample rates and sample sizes.
std::vector<uint8_t> MakeBroadcast(const WavLayout& layout) {
  return BuildWav(layout, MakeProgramme(layout, kSeconds, kSilences, kSilenceSeconds));
}

// GoogleTest builds a new fixture for every test, so each starts with its own folder. Tests that
// list the folder rely on that: a stray file would break the comparison.
class BatchTest : public ::testing::Test {
 protected:
  // The settings path names a file that is not created here, so runs through this helper do not
  // pick up a config.cfg written by a test. Tests of the configuration call RunCli with their own
  // path instead.
  CliResult Run(const std::vector<std::string>& args, SystemServices* system = nullptr) {
    return RunCli(args, dir_.File("none.cfg"), system);
  }
  // Returns the full path so it can go straight into an argument list. The check is EXPECT rather
  // than ASSERT because fatal assertions need a function that returns void.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.File(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }
  TempDir dir_;
};

// With exceptions switched off, malformed text gives a discarded value, for which is_object() and
// is_array() are both false. Tests can therefore report bad output as an ordinary failure.
nlohmann::json ParseJson(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, false);
}

// The sample data of a file built by BuildWav with a 44-byte header.
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& wav) {
  // Needs at least 44 bytes; a shorter vector would put the start iterator past the end.
  return std::vector<uint8_t>(wav.begin() + 44, wav.end());
}

// Rebuilds the list from the JSON alone, so later checks use what the plan printed and not the
// program's internal state. The plan must hold "segments": operator[] on a const json object
// cannot add a missing key.
SegmentList SegmentsOf(const nlohmann::json& plan) {
  SegmentList list;
  for (const auto& s : plan["segments"]) {
    Segment segment;
    segment.start = s["start"].get<uint32_t>();
    segment.end = s["end"].get<uint32_t>();
    segment.cut = s["cut"].get<bool>();
    list.segments.push_back(segment);
    // The count is a separate member and has to be raised along with each push_back, because the
    // loops below run to count and not to the vector's size.
    list.count += 1;
  }
  return list;
}

// ---- plans against the written files, over formats and modes ------------------------------

struct FormatCase {
  // Also becomes the end of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* id;
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  // Passed to --mode as it stands and also compared with "manual" to choose which expectations
  // apply.
  const char* mode;
};

class FormatsAndModes : public BatchTest, public ::testing::WithParamInterface<FormatCase> {};

// Plans first, then cuts the same file, and rebuilds the expected audio from the plan's segments
// and the source bytes. A plan and a cut that disagree by a single step or byte fail here.
TEST_P(FormatsAndModes, PlanMatchesTheJoinedFile) {
  const FormatCase& c = GetParam();
  WavLayout layout = test::PcmLayout(c.rate, c.channels, c.bits);
  std::vector<uint8_t> wav = MakeBroadcast(layout);
  std::string path = Write("show.wav", wav);
  std::vector<uint8_t> data = DataOf(wav);

  CliResult plan = Run({"--plan", "json", "--mode", c.mode, path});
  ASSERT_EQ(plan.status, 0) << c.id << plan.err;
  EXPECT_FALSE(FileExists(dir_.File("show_cutted.wav"))) << c.id << ": a plan writes no audio";
  nlohmann::json j = ParseJson(plan.out);
  ASSERT_TRUE(j.is_object()) << c.id << plan.out;
  // The members go in as channels, bits, rate, which is not the order of FormatCase. Channels and
  // bits have the same type, so swapping them would still compile.
  WaveFormat format{c.channels, c.bits, c.rate};
  EXPECT_EQ(j["file"], path);
  EXPECT_EQ(j["sampleRate"], c.rate);
  EXPECT_EQ(j["channels"], c.channels);
  EXPECT_EQ(j["bitsPerSample"], c.bits);
  EXPECT_EQ(j["dataOffset"], 44);
  EXPECT_EQ(j["dataSize"], data.size());
  // The cast loses nothing for these cases: the largest, 48000 Hz stereo 16-bit, has 150 x 48000 x
  // 4 = 28,800,000 data bytes.
  uint32_t steps = EnvelopeLength(static_cast<uint32_t>(data.size()), format);
  EXPECT_EQ(j["steps"], steps);
  EXPECT_GE(j["envelopePeak"].get<int>(), 1);

  // The segments tile the recording.
  SegmentList segments = SegmentsOf(j);
  // Fatal, because the next two lines index the first and last segments.
  ASSERT_GT(segments.count, 0) << c.id;
  EXPECT_EQ(segments.segments[0].start, 0u);
  EXPECT_EQ(segments.segments[segments.count - 1].end, steps);
  // Ends are exclusive, so a segment must start on the very step where the one before it ends.
  // With the checks on the first start and last end, this rules out gaps and overlaps.
  for (int r = 1; r < segments.count; ++r)
    EXPECT_EQ(segments.segments[r].start, segments.segments[r - 1].end) << c.id << " r=" << r;

  // Manual keeps everything; TV and streaming keep the 20 s and 25 s programme stretches.
  std::vector<double> kept;
  for (int r = 0; r < segments.count; ++r) {
    const Segment& s = segments.segments[r];
    // There are 200 steps in a second, so 4000 steps are 20 s.
    if (!s.cut) kept.push_back((s.end - s.start) / 200.0);
  }
  if (std::string(c.mode) == "manual") {
    ASSERT_EQ(segments.count, 1) << c.id;
    EXPECT_FALSE(segments.segments[0].cut);
  } else {
    // Fatal, as both entries are read next. The tolerance of 0.5 s accepts 3900 to 4100 steps for
    // the first stretch, leaving room for where in a silence the mark is put.
    ASSERT_EQ(kept.size(), 2u) << c.id << plan.out;
    EXPECT_NEAR(kept[0], 20.0, 0.5) << c.id;
    EXPECT_NEAR(kept[1], 25.0, 0.5) << c.id;
  }

  // The joined file holds exactly the kept byte ranges, in order.
  CliResult cut = Run({"--mode", c.mode, path});
  // This run leaves out --plan, which is what makes it write audio. It uses the same mode as the
  // plan, otherwise the segments would not describe the file.
  ASSERT_EQ(cut.status, 0) << c.id << cut.err;
  std::vector<uint8_t> written = ReadBytes(dir_.File("show_cutted.wav"));
  // Fatal, since the header fields at offsets 4 and 40 and the comparison from byte 44 need a
  // complete header.
  ASSERT_GE(written.size(), 44u) << c.id;
  std::vector<uint8_t> expected;
  for (int r = 0; r < segments.count; ++r) {
    if (segments.segments[r].cut) continue;
    // Converts steps to bytes with the program's own helper, so the rounding at rates without a
    // whole number of frames per step is the same on both sides.
    ByteRange64 range = SegmentBytes64(segments.segments[r], format);
    // A range may reach past the end of the data. The missing bytes are expected as silence, which
    // is 128 for unsigned 8-bit samples and 0 for signed 16-bit ones.
    for (uint64_t b = range.start; b < uint64_t{range.start} + range.length; ++b)
      expected.push_back(b < data.size() ? data[b] : (c.bits == 8 ? 128 : 0));
  }
  // Offset 40 holds the size of the sample data. The size at offset 4 leaves out the first 8 bytes
  // of the file, hence 44 - 8 = 36 more than the data.
  EXPECT_EQ(U32At(written, 40), expected.size()) << c.id;
  EXPECT_EQ(U32At(written, 4), expected.size() + 36) << c.id;
  EXPECT_TRUE(std::vector<uint8_t>(written.begin() + 44, written.end()) == expected) << c.id;
  // The whole of standard output is compared, so an additional line or a change in spacing fails.
  // The two times come from the plan's segments, tying the summary to the plan as well.
  EXPECT_EQ(cut.out, dir_.File("show_cutted.wav") + "  kept " +
                         FormatClock(SegmentSteps(segments, false)) + "  cut " +
                         FormatClock(SegmentSteps(segments, true)) + "\n")
      << c.id;
}

// The rates include some that do not divide by 200 steps per second: 11025 Hz gives 55.125 frames
// per step and 44100 Hz gives 220.5, while 8000 Hz gives exactly 40. A new row should keep that
// mix along with both sample sizes and channel counts.
const FormatCase kFormatCases[] = {
    {"8k_mono_8bit_tv", 8000, 1, 8, "tv"},
    {"11k_stereo_8bit_streaming", 11025, 2, 8, "streaming"},
    {"16k_mono_16bit_manual", 16000, 1, 16, "manual"},
    {"22k_mono_16bit_tv", 22050, 1, 16, "tv"},
    {"44k_stereo_16bit_tv", 44100, 2, 16, "tv"},
    {"48k_stereo_16bit_streaming", 48000, 2, 16, "streaming"},
};
// The lambda replaces the default numeric suffix, giving names such as
// Cli/FormatsAndModes.PlanMatchesTheJoinedFile/8k_mono_8bit_tv that can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Cli, FormatsAndModes, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.id); });

// ---- the text forms of the plan ----------------------------------------------------------

TEST_F(BatchTest, LabelsEdlAndTextFollowTheSegments) {
  // No --mode is passed in this test, so it also depends on the default mode finding the silences
  // and keeping two stretches.
  std::string path = Write("show.wav", MakeBroadcast(test::PcmLayout(8000, 1, 16)));
  CliResult json = Run({"--plan", "json", path});
  ASSERT_EQ(json.status, 0) << json.err;
  // The JSON plan serves as the reference from which the other three forms are worked out.
  SegmentList segments = SegmentsOf(ParseJson(json.out));

  std::string labels, edl;
  int kept = 0;
  for (int r = 0; r < segments.count; ++r) {
    const Segment& s = segments.segments[r];
    char line[128];
    if (s.cut) {
      // The edl form lists the cut ranges and the labels form the kept ones, so every segment
      // lands in exactly one of the two strings. Step 1000 is written as 5.000000.
      std::snprintf(line, sizeof line, "%.6f %.6f 0\n", s.start / 200.0, s.end / 200.0);
      edl += line;
    } else {
      // The counter rises only for kept segments, so the labels run "kept 1", "kept 2" whatever
      // cuts lie between them.
      std::snprintf(line, sizeof line, "%.6f\t%.6f\tkept %d\n", s.start / 200.0, s.end / 200.0,
                    ++kept);
      labels += line;
    }
  }
  // Makes sure both strings were really filled before they are compared; two empty strings would
  // match for the wrong reason.
  ASSERT_EQ(kept, 2);
  EXPECT_EQ(Run({"--plan", "labels", path}).out, labels);
  EXPECT_EQ(Run({"--plan", "edl", path}).out, edl);

  // --split changes nothing about a plan and writes nothing.
  CliResult text = Run({"--plan", "text", "--split", path});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"show.wav"});
  int rows = 0, cutRows = 0;
  std::istringstream lines(text.out);
  for (std::string line; std::getline(lines, line);) {
    // The spaces are part of the match: both words fill a column of the same width, so "cut" is
    // followed by three spaces and "kept" by two. Changing the column width means changing both
    // searches.
    if (line.find("  kept  ") != std::string::npos) ++rows;
    // The comma joins both increments into one statement under the if, so a cut row counts in both
    // totals.
    if (line.find("  cut   ") != std::string::npos) ++rows, ++cutRows;
  }
  EXPECT_EQ(rows, segments.count) << text.out;
  EXPECT_EQ(cutRows, segments.count - kept);
}

// A step is 5 ms, and the clock drops what lies under a hundredth instead of rounding. Step 11999
// is 59.995 s and prints as 59.99; rounding would carry it to a full minute. FormatSeconds keeps
// the half hundredth: 12345 / 200 = 61.725.
TEST(PlanFormat, ClockAndSecondsAtTheirBoundaries) {
  EXPECT_EQ(FormatClock(0), "0:00:00.00");
  EXPECT_EQ(FormatClock(1), "0:00:00.00");  // 5 ms is under a hundredth
  EXPECT_EQ(FormatClock(2), "0:00:00.01");
  EXPECT_EQ(FormatClock(11999), "0:00:59.99");
  EXPECT_EQ(FormatClock(720000), "1:00:00.00");
  EXPECT_EQ(FormatClock(7200000), "10:00:00.00");
  EXPECT_EQ(FormatSeconds(1), "0.005000");
  EXPECT_EQ(FormatSeconds(12345), "61.725000");
}

// ---- option errors -----------------------------------------------------------------------

struct OptionCase {
  const char* id;
  std::vector<std::string> args;  // the file is added at the end
  const char* message;            // part of the message on standard error
};

// The recording handed to these runs is a valid one, so the option is the sole reason for an
// error.
class OptionErrors : public BatchTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionErrors, ExitTwoAndWriteNothing) {
  const OptionCase& c = GetParam();
  std::string path = Write("show.wav", MakeBroadcast(test::PcmLayout(8000, 1, 8)));
  std::vector<std::string> args = c.args;
  // The path goes last, after any option value, so an option that takes a value cannot swallow it.
  args.push_back(path);
  CliResult r = Run(args);
  // Status 2 is for a command line that cannot be used, as opposed to 1, which the tests below
  // expect when a file fails.
  EXPECT_EQ(r.status, 2) << c.id;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << c.id << ": " << r.err;
  EXPECT_TRUE(r.out.empty()) << c.id;
  // The listing shows that the bad option stopped the run before any output was made.
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"show.wav"}) << c.id;
}

// Length limits count Shift-JIS bytes and not the UTF-8 bytes of the argument. Eight kana are 8 x
// 2 = 16 bytes, one over what a suffix may hold, though they take 24 in UTF-8. Two kana are 4
// bytes, one over the separator's limit of 3.
const OptionCase kOptionCases[] = {
    {"bad_mode", {"--mode", "radio"}, "--mode"},
    {"bad_plan", {"--plan", "xml"}, "--plan"},
    {"separator_colon", {"--separator", ":"}, "\" * / : < > ? \\ |"},
    {"suffix_question_mark", {"--suffix", "_a?"}, "\" * / : < > ? \\ |"},
    // ソ is 83 5C in Shift-JIS: its second byte is the code of "\".
    {"suffix_trail_backslash", {"--suffix", "_ソ"}, "ソ"},
    {"suffix_16_sjis_bytes", {"--suffix", "あいうえおかきく"}, "16 bytes"},
    {"separator_4_sjis_bytes", {"--separator", "あい"}, "at most 3"},
    {"suffix_not_in_sjis", {"--suffix", "\xF0\x9F\x98\x80"}, "Shift-JIS cannot hold"},
    {"digits_negative", {"--digits", "-1"}, "--digits"},
    {"jobs_zero", {"-j", "0"}, "-j"},
    {"unknown_option", {"--colour"}, "--colour"},
    {"apply_nothing", {"--apply", ""}, "--apply"},
};
INSTANTIATE_TEST_SUITE_P(Cli, OptionErrors, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.id); });

// Having no file is a usage error, yet --version and --help need none and must still end with 0.
TEST_F(BatchTest, NoFileIsAUsageErrorAndHelpAndVersionSucceed) {
  EXPECT_EQ(Run({}).status, 2);
  CliResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Compares the complete output, so this line has to change together with the version or edition
  // text.
  EXPECT_EQ(version.out, "Spotlift 1.05 basic\n");
  CliResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--mode", "--samples", "--read", "--plan", "--split", "--suffix",
                             "--separator", "--digits", "--first", "--jobs", "--quiet"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// The longest suffix accepted; the 16-byte row in the table above is the other side of the limit.
TEST_F(BatchTest, SuffixOfFifteenShiftJisBytesIsTaken) {
  std::string path = Write("show.wav", MakeBroadcast(test::PcmLayout(8000, 1, 8)));
  CliResult r = Run({"--suffix", "_あいうえおかき", path});  // 1 + 7 x 2 = 15 bytes
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(FileExists(dir_.File("show_あいうえおかき.wav")));
}

// ---- broken files among good ones --------------------------------------------------------

TEST_F(BatchTest, BrokenFilesFailAloneAndTheOthersAreCut) {
  std::vector<uint8_t> good = MakeBroadcast(test::PcmLayout(8000, 1, 8));
  WavLayout floatLayout = test::PcmLayout(8000, 1, 16);
  // Tag 3 marks IEEE float samples, where PCM has tag 1. The file is well formed otherwise, so it
  // reaches the format check and gets a different message from the junk file.
  floatLayout.formatTag = 3;
  std::string a = Write("a.wav", good);
  std::string b = Write("b.wav", BuildWav(floatLayout, std::vector<uint8_t>(16000, 0)));
  std::string c = Write("c.wav", std::vector<uint8_t>{'J', 'U', 'N', 'K'});
  std::string d = Write("d.wav", good);
  // Only the path is made; nothing is written there, which gives the third kind of failure.
  std::string missing = dir_.File("missing.wav");

  // The second pass finds a_cutted.wav and d_cutted.wav from the first still in place. Outputs
  // left by an earlier run must not stop the good files.
  for (const char* jobs : {"1", "3"}) {
    CliResult r = Run({"-j", jobs, a, b, c, missing, d});
    // One failed file is enough for status 1, even though two others were cut.
    EXPECT_EQ(r.status, 1) << jobs;
    EXPECT_NE(r.err.find(b + ": 圧縮されたWavファイルは開けません。\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c + ": ファイルを読み込めません。 (Invalid data found when processing input)\n"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find(missing + ": ファイルが開けません。"), std::string::npos) << r.err;
    // Lines of the good files, in the order given.
    size_t atA = r.out.find(dir_.File("a_cutted.wav") + "  kept ");
    size_t atD = r.out.find(dir_.File("d_cutted.wav") + "  kept ");
    EXPECT_NE(atA, std::string::npos) << r.out;
    EXPECT_NE(atD, std::string::npos) << r.out;
    // With three jobs d.wav may finish before a.wav, yet the lines must keep the order of the
    // arguments.
    EXPECT_LT(atA, atD);
    EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a.wav", "a_cutted.wav", "b.wav",
                                                              "c.wav", "d.wav", "d_cutted.wav"}));
  }
}

// ---- parallel runs -----------------------------------------------------------------------

TEST_F(BatchTest, FourJobsGiveWhatOneJobGives) {
  // The layouts differ in size so that files are likely to finish out of order: the first has 150
  // x 8000 = 1,200,000 data bytes, the fourth 150 x 22050 x 4 = 13,230,000.
  const WavLayout layouts[] = {test::PcmLayout(8000, 1, 8), test::PcmLayout(11025, 2, 8), test::PcmLayout(16000, 1, 16),
                               test::PcmLayout(22050, 2, 16), test::PcmLayout(8000, 2, 16), test::PcmLayout(12000, 1, 8)};
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(layouts); ++i)
    files.push_back(Write(std::string(1, static_cast<char>('a' + i)) + ".wav",
                          MakeBroadcast(layouts[i])));

  // Puts the job count and options before the files. Both runs of a pair get the same file list,
  // so the job count is the only difference between them.
  auto runAll = [&](const char* jobs, std::vector<std::string> extra) {
    std::vector<std::string> args = {"-j", jobs};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), files.begin(), files.end());
    return Run(args);
  };
  CliResult plan1 = runAll("1", {"--plan", "json"});
  CliResult plan4 = runAll("4", {"--plan", "json"});
  ASSERT_EQ(plan1.status, 0) << plan1.err;
  EXPECT_EQ(plan4.status, 0);
  EXPECT_EQ(plan1.out, plan4.out);
  nlohmann::json array = ParseJson(plan1.out);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), files.size());
  // Proves that the array follows the arguments; comparing the two plans with each other would not
  // notice an order that was wrong in both.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(array[i]["file"], files[i]);

  // Collects the outputs and deletes them in the same pass. The name filter keeps the sources out
  // of the result and, more importantly, out of the deletion.
  auto joinedOutputs = [&] {
    std::vector<std::vector<uint8_t>> bytes;
    for (const std::string& name : ListDir(dir_.path())) {
      if (name.find("_cutted") == std::string::npos) continue;
      bytes.push_back(ReadBytes(dir_.File(name)));
      std::remove(dir_.File(name).c_str());
    }
    return bytes;
  };
  CliResult joined1 = runAll("1", {});
  // Has to run before the four-job cut. Otherwise files left by the first run could pass for
  // output of the second.
  std::vector<std::vector<uint8_t>> bytes1 = joinedOutputs();
  CliResult joined4 = runAll("4", {});
  std::vector<std::vector<uint8_t>> bytes4 = joinedOutputs();
  ASSERT_EQ(joined1.status, 0) << joined1.err;
  EXPECT_EQ(joined4.status, 0);
  EXPECT_EQ(joined1.out, joined4.out);
  // Without this, two runs that wrote nothing would compare as equal.
  EXPECT_EQ(bytes1.size(), files.size());
  EXPECT_TRUE(bytes1 == bytes4);
}

// ---- folders -----------------------------------------------------------------------------

TEST_F(BatchTest, FolderTakesItsWavFilesInNameOrder) {
  // One recording serves for every .wav file here, since the test looks at which files are taken
  // and in what order, not at their segments.
  std::vector<uint8_t> wav = MakeBroadcast(test::PcmLayout(8000, 1, 8));
  std::string folder = dir_.File("rec");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
  // Written before a.wav so that creation order differs from name order. The capital extension
  // checks that case does not matter when files are picked.
  ASSERT_TRUE(WriteBytes(folder + "/b.WAV", wav));
  ASSERT_TRUE(WriteBytes(folder + "/a.wav", wav));
  ASSERT_TRUE(WriteBytes(folder + "/notes.txt", {'x'}));
  // A valid recording one level down: it would turn up as a third array entry if subfolders were
  // searched.
  ASSERT_TRUE(WriteBytes(folder + "/sub/c.wav", wav));

  CliResult r = Run({"--plan", "json", folder});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json array = ParseJson(r.out);
  ASSERT_TRUE(array.is_array()) << r.out;  // a folder gives an array even for one file
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]["file"], folder + "/a.wav");
  EXPECT_EQ(array[1]["file"], folder + "/b.WAV");

  std::string empty = dir_.File("empty");
  ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
  // A folder without recordings counts as a failure under its own name, not as a run with nothing
  // to do.
  CliResult none = Run({"--plan", "json", empty});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(empty + ": "), std::string::npos);
}

// ---- split naming ------------------------------------------------------------------------

TEST_F(BatchTest, SplitNamesAndBytesAreTheOutputModules) {
  // Writes the split files twice, first through the command line and then through the calls the
  // window uses, and requires the same names and bytes from both.
  std::string path = Write("show.wav", MakeBroadcast(test::PcmLayout(11025, 2, 16)));
  CliResult r = Run({"--split", "--separator", "-", "--digits", "3", "--first", "7", path});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> cliFiles = ListDir(dir_.path());
  // Numbers are given to kept stretches only. The two of them become 007 and 008 from --first 7,
  // and the cut parts between leave no hole in the numbering.
  ASSERT_EQ(cliFiles, (std::vector<std::string>{"show-007.wav", "show-008.wav", "show.wav"}));
  std::vector<uint8_t> first = ReadBytes(dir_.File("show-007.wav"));
  std::vector<uint8_t> second = ReadBytes(dir_.File("show-008.wav"));
  EXPECT_EQ(r.out.find(dir_.File("show-007.wav") + "  kept 0:00:"), 0u) << r.out;
  // Both files have been read into memory, so they can go. The second road then has to create them
  // itself for the comparison to mean anything.
  std::remove(dir_.File("show-007.wav").c_str());
  std::remove(dir_.File("show-008.wav").c_str());

  // The same source through the open road and the split output of the window.
  App app;
  InitApp(&app);
  // Replaces the first character and leaves the rest of the buffer as InitApp set it, so the names
  // match only while the default separator is a single character. These three settings repeat the
  // options given above.
  app.settings.numberSeparator[0] = '-';
  app.settings.numberDigits = 3;
  app.settings.firstNumber = 7;
  HeadlessFileOps files;
  HeadlessSystem system;
  HeadlessUi ui;
  HeadlessQueue queue;
  HeadlessMedia media(&system);
  // Platform holds plain pointers to the headless objects, which must therefore outlive its use.
  // The system object is declared before the media object that takes its address.
  Platform platform;
  platform.files = &files;
  platform.system = &system;
  platform.ui = &ui;
  platform.queue = &queue;
  platform.media = &media;
  // Must succeed first, because it fills the source, envelope and cuts that WriteSplitOutput
  // reads.
  ASSERT_EQ(OpenSourcePath(&app, platform, path), kHeaderAccepted);
  OutputReport report = WriteSplitOutput(app.source, app.envelope.present, app.cuts, app.settings,
                                         files, &ui);
  ASSERT_EQ(report.status, kOutputWritten);
  EXPECT_EQ(ListDir(dir_.path()), cliFiles);
  EXPECT_TRUE(ReadBytes(dir_.File("show-007.wav")) == first);
  EXPECT_TRUE(ReadBytes(dir_.File("show-008.wav")) == second);
}

// Without digits the two kept stretches would get the same name. The value 0 is a valid option,
// unlike -1, so the clash is reported against the file with status 1 and not as a usage error with
// 2.
TEST_F(BatchTest, SplitWithoutDigitsIsRefusedBeforeWriting) {
  std::string path = Write("show.wav", MakeBroadcast(test::PcmLayout(8000, 1, 8)));
  CliResult r = Run({"--split", "--digits", "0", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path + ": 出力ファイル名が重複します。"), std::string::npos) << r.err;
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"show.wav"});
}

TEST_F(BatchTest, EmptySuffixWouldOverwriteTheSourceAndIsRefused) {
  std::vector<uint8_t> wav = MakeBroadcast(test::PcmLayout(8000, 1, 8));
  std::string path = Write("show.wav", wav);
  // The joined name is the source's stem, the suffix and the extension, so an empty suffix gives
  // show.wav again.
  CliResult r = Run({"--suffix", "", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path + ": 出力ファイル名が入力ファイルと同じです。"), std::string::npos) << r.err;
  // The refusal must come before the output is opened for writing; a message alone would not show
  // that the recording survived.
  EXPECT_TRUE(ReadBytes(path) == wav);
}

TEST_F(BatchTest, NothingKeptWritesNoFileAndFails) {
  struct Case {
    const char* id;
    std::vector<uint8_t> wav;
    bool split;
  };
  WavLayout layout = test::PcmLayout(8000, 1, 8);
  // Sixty seconds without a silence give tv mode no marks, and so no stretch to keep.
  std::vector<uint8_t> noSilence = BuildWav(layout, MakeProgramme(layout, 60, {}));
  // At 8000 Hz mono 8-bit a step is 40 bytes, so these 20 bytes are half a step and the envelope
  // has length 0.
  std::vector<uint8_t> belowOneStep = BuildWav(layout, std::vector<uint8_t>(20, 0x40));
  const Case cases[] = {{"no silence, joined", noSilence, false},
                        {"no silence, split", noSilence, true},
                        {"N = 0, joined", belowOneStep, false},
                        {"N = 0, split", belowOneStep, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A folder for each case keeps files from one out of the listing of the next.
    TempDir dir;
    std::string path = dir.File("show.wav");
    ASSERT_TRUE(WriteBytes(path, c.wav));
    std::vector<std::string> args = {"--mode", "tv", path};
    // Goes in front so that --mode and its value stay together and the path stays last.
    if (c.split) args.insert(args.begin(), "--split");
    CliResult r = RunCli(args, dir.File("none.cfg"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path + ": 残す部分がないため、出力しませんでした。"), std::string::npos) << r.err;
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"show.wav"});
  }
}

// ---- config.cfg --------------------------------------------------------------------------

TEST_F(BatchTest, SettingsComeFromConfigAndOptionsWinWithoutWritingIt) {
  std::string path = Write("show.wav", MakeBroadcast(test::PcmLayout(8000, 1, 8)));
  AppSettings settings = DefaultSettings();
  // Differs from the mode the other tests get by default, so a plan with a single segment shows
  // that the file was really read.
  settings.sourceMode = 0;  // manual cut
  // Six bytes are the five characters and the terminating zero, which ends the string whatever the
  // default suffix left behind it.
  std::memcpy(settings.outputSuffix, "_mine", 6);
  uint8_t record[kConfigBytes];
  SerializeConfig(settings, record);
  std::string config = dir_.File("config.cfg");
  std::vector<uint8_t> recordBytes(record, record + kConfigBytes);
  ASSERT_TRUE(WriteBytes(config, recordBytes));

  CliResult manual = RunCli({"--plan", "json", path}, config);
  ASSERT_EQ(manual.status, 0) << manual.err;
  EXPECT_EQ(ParseJson(manual.out)["segments"].size(), 1u);
  // The same configuration with --mode added: several segments show that the option beats the
  // stored mode.
  CliResult tv = RunCli({"--plan", "json", "--mode", "tv", path}, config);
  EXPECT_GT(ParseJson(tv.out)["segments"].size(), 1u);
  CliResult cut = RunCli({path}, config);
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_TRUE(FileExists(dir_.File("show_mine.wav")));
  // Compared after all three runs, so neither reading the settings nor overriding one may have
  // rewritten the file.
  EXPECT_TRUE(ReadBytes(config) == recordBytes);
}

// ---- a run never writes over its own inputs -------------------------------------------------

// The files of a folder, name to bytes.
std::map<std::string, std::vector<uint8_t>> FolderBytes(const std::string& folder) {
  // Keyed by name, so comparing two of these maps catches a missing or additional file as well as
  // changed bytes.
  std::map<std::string, std::vector<uint8_t>> bytes;
  for (const std::string& name : ListDir(folder)) bytes[name] = ReadBytes(folder + "/" + name);
  return bytes;
}

struct CollisionCase {
  const char* id;
  std::vector<std::string> sources;   // recordings written into the folder, each different
  std::vector<std::string> args;      // "@" + name stands for that file, "@" for the folder
  std::vector<std::string> after;     // the folder's names after the run
  std::vector<std::string> errLines;  // standard error, "@" standing for the folder
  std::vector<std::pair<std::string, std::string>> madeFrom;  // output and its source
};

// GoogleTest finds this through the type's namespace, so it must stay in the same one. Failures
// then show the id instead of a dump of the struct.
void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.id; }

// Replaces every "@", since an error line can name two paths in the folder. Arguments are handled
// apart in the test, where only a leading "@" counts.
std::string Expand(const std::string& text, const std::string& folder) {
  std::string out;
  for (char ch : text) out += ch == '@' ? folder : std::string(1, ch);
  return out;
}

class RunCollisions : public BatchTest, public ::testing::WithParamInterface<CollisionCase> {};

// Runs each case with one job and with four. Both must refuse the same file with the same words,
// leave the inputs alone and write the same outputs, which are then compared with cuts made in
// isolation.
TEST_P(RunCollisions, RefusedFilesNameBothAndTheOthersAreCutAlike) {
  const CollisionCase& c = GetParam();
  std::string folder = dir_.File("rec");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::vector<double> silences = kSilences;
  std::map<std::string, std::vector<uint8_t>> inputs;
  for (const std::string& name : c.sources) {
    WavLayout layout = test::PcmLayout(8000, 1, 8);
    inputs[name] = BuildWav(layout, MakeProgramme(layout, kSeconds, silences, kSilenceSeconds));
    ASSERT_TRUE(WriteBytes(folder + "/" + name, inputs[name]));
    // The second source has its mark at 28 s instead of 25, so the stretch after it lasts 12 s and
    // not 15. That is why the split cases expect three outputs from it where show.wav would give
    // two.
    silences[1] += 3;  // another recording: other stretches, other bytes
  }
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    // A bare "@" is tested first; otherwise it would become the folder with a trailing slash.
    // "@./show.wav" gives another spelling of the same file's path.
    args.push_back(a == "@" ? folder : a[0] == '@' ? folder + "/" + a.substr(1) : a);
  }
  std::string err;
  // Joined into the complete expected text, so any further message on standard error fails the
  // comparison.
  for (const std::string& line : c.errLines) err += Expand(line, folder) + "\n";

  CliResult first;
  std::map<std::string, std::vector<uint8_t>> firstFiles;
  // Counts this process's open descriptors before the runs. Any that the listing itself opens are
  // there in each count, so a higher number later means a run did not close something.
  size_t openFiles = ListDir("/proc/self/fd").size();
  for (const char* jobs : {"1", "4"}) {
    // Clears what the previous pass wrote but keeps the inputs, so both job counts start from the
    // same folder.
    for (const std::string& name : ListDir(folder)) {
      if (!inputs.count(name)) std::remove((folder + "/" + name).c_str());
    }
    std::vector<std::string> run = {"-j", jobs};
    run.insert(run.end(), args.begin(), args.end());
    CliResult r = Run(run);
    EXPECT_EQ(r.status, 1) << c.id << " -j " << jobs;
    EXPECT_EQ(r.err, err) << c.id << " -j " << jobs;
    EXPECT_EQ(ListDir(folder), c.after) << c.id << " -j " << jobs;
    EXPECT_EQ(ListDir("/proc/self/fd").size(), openFiles) << c.id << ": a source left open";
    std::map<std::string, std::vector<uint8_t>> files = FolderBytes(folder);
    for (const auto& [name, bytes] : inputs) {
      // A vanished input fails too: the lookup then yields an empty vector, which does not match.
      EXPECT_TRUE(files[name] == bytes) << c.id << ": input " << name << " changed";
    }
    if (std::string(jobs) == "1") {
      first = r;
      firstFiles = files;
    } else {
      EXPECT_EQ(r.out, first.out) << c.id;
      EXPECT_TRUE(files == firstFiles) << c.id << ": -j 4 wrote other files than -j 1";
    }
    // The solo comparison below relies on firstFiles being right, so a failure up to here ends the
    // test instead of adding misleading ones.
    if (HasFailure()) return;
  }
  // Each output is what its own source, cut alone, gives.
  std::vector<std::string> options;
  // Keeps arguments that begin with "--" and drops the paths. This works for switches such as
  // --split; an option with a separate value would lose the value here.
  for (const std::string& a : c.args) {
    if (a.rfind("--", 0) == 0) options.push_back(a);
  }
  for (const auto& [output, source] : c.madeFrom) {
    // The source keeps its name in a folder of its own, so the output name is the same but there
    // is nothing to collide with.
    TempDir alone;
    ASSERT_TRUE(WriteBytes(alone.File(source), inputs[source]));
    std::vector<std::string> run = options;
    run.push_back(alone.File(source));
    ASSERT_EQ(RunCli(run, alone.File("none.cfg")).status, 0) << c.id;
    EXPECT_TRUE(ReadBytes(alone.File(output)) == firstFiles[output]) << c.id << ": " << output;
  }
}

// A collision refuses the whole source, not just one of its outputs: in the split cases the other
// number of show.wav is missing from the folder as well. When two sources lead to one name, the
// one given first is cut, so the order of the arguments matters in the last two cases.
const CollisionCase kCollisionCases[] = {
    {"joined_output_is_another_input",
     {"show.wav", "show_cutted.wav"},
     {"@"},
     {"show.wav", "show_cutted.wav", "show_cutted_cutted.wav"},
     {"@/show.wav: not written, its output would replace @/show_cutted.wav, another input of this run"},
     {{"show_cutted_cutted.wav", "show_cutted.wav"}}},
    {"split_output_is_another_input",
     {"show.wav", "show_01.wav"},
     {"--split", "@"},
     {"show.wav", "show_01.wav", "show_01_01.wav", "show_01_02.wav", "show_01_03.wav"},
     {"@/show.wav: not written, its output would replace @/show_01.wav, another input of this run"},
     {{"show_01_01.wav", "show_01.wav"}, {"show_01_03.wav", "show_01.wav"}}},
    {"split_output_is_a_named_input",
     {"show.wav", "show_02.wav"},
     {"--split", "@show_02.wav", "@show.wav"},
     {"show.wav", "show_02.wav", "show_02_01.wav", "show_02_02.wav", "show_02_03.wav"},
     {"@/show.wav: not written, its output would replace @/show_02.wav, another input of this run"},
     {{"show_02_02.wav", "show_02.wav"}}},
    {"two_sources_one_joined_name",
     {"a.WAV", "a.wav"},
     {"@a.wav", "@a.WAV"},
     {"a.WAV", "a.wav", "a_cutted.wav"},
     {"@/a.WAV: not written, its output @/a_cutted.wav is also the output of @/a.wav"},
     {{"a_cutted.wav", "a.wav"}}},
    {"one_source_named_twice",
     {"show.wav"},
     {"@show.wav", "@./show.wav"},
     {"show.wav", "show_cutted.wav"},
     {"@/./show.wav: not written, its output @/./show_cutted.wav is also the output of @/show.wav"},
     {{"show_cutted.wav", "show.wav"}}},
};
INSTANTIATE_TEST_SUITE_P(Cli, RunCollisions, ::testing::ValuesIn(kCollisionCases),
                         [](const auto& info) { return std::string(info.param.id); });

// ---- threads and memory from the system services ------------------------------------------

struct ThreadCase {
  // The id names the case by how many threads can run.
  const char* id;
  uint32_t workers;              // the system's worker count: the loaders' threads
  uint64_t failThreadStartFrom;  // 0: every thread starts; else this and every later start fails
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.id; }

class BatchThreads : public BatchTest, public ::testing::WithParamInterface<ThreadCase> {};

// Threads the system cannot start mean fewer workers (none: the calling thread does the
// work), never an abort, and the same lines and files.
TEST_P(BatchThreads, FewerThreadsGiveTheSameRun) {
  const ThreadCase& c = GetParam();
  std::vector<std::string> files;
  const WavLayout layouts[] = {test::PcmLayout(8000, 1, 8), test::PcmLayout(8000, 2, 16), test::PcmLayout(11025, 1, 8)};
  for (size_t i = 0; i < std::size(layouts); ++i) {
    files.push_back(Write(std::string(1, static_cast<char>('a' + i)) + ".wav",
                          MakeBroadcast(layouts[i])));
  }
  // Takes the folder's contents before deleting the outputs, so the result holds sources and
  // outputs while the next run starts clean. The sources a.wav to c.wav have no underscore, which
  // is what tells them apart from the split files.
  auto run = [&](SystemServices* system, const char* read) {
    std::vector<std::string> args = {"-j", "4", "--split", "--read", read};
    args.insert(args.end(), files.begin(), files.end());
    CliResult r = Run(args, system);
    std::map<std::string, std::vector<uint8_t>> written = FolderBytes(dir_.path());
    for (const auto& entry : written) {
      if (entry.first.find('_') != std::string::npos) std::remove(dir_.File(entry.first).c_str());
    }
    return std::make_pair(r, written);
  };
  auto reference = run(nullptr, "disk");
  ASSERT_EQ(reference.first.status, 0) << reference.first.err;
  for (const char* read : {"disk", "memory"}) {
    // New for each read mode, so the count of thread starts begins again and the chosen start
    // fails in both.
    HeadlessSystem system;
    system.workerThreads = c.workers;
    system.failThreadStartFrom = c.failThreadStartFrom;
    auto got = run(&system, read);
    EXPECT_EQ(got.first.status, 0) << c.id << " " << read << got.first.err;
    EXPECT_EQ(got.first.out, reference.first.out) << c.id << " " << read;
    // Threads that fail to start are not reported to the user.
    EXPECT_EQ(got.first.err, "") << c.id << " " << read;
    EXPECT_TRUE(got.second == reference.second) << c.id << " " << read;
    // Holds even when no thread can start, so threadStarts has to include failed attempts.
    EXPECT_GE(system.threadStarts, 1u) << c.id << ": the file workers come from the system";
  }
}

// The last number is the first start that fails: 1 leaves no threads at all, 2 leaves one, 4
// leaves three.
INSTANTIATE_TEST_SUITE_P(
    Cli, BatchThreads,
    ::testing::Values(ThreadCase{"one", 1, 0}, ThreadCase{"two", 2, 0}, ThreadCase{"eight", 8, 0},
                      ThreadCase{"none_start", 8, 1}, ThreadCase{"one_starts", 2, 2},
                      ThreadCase{"three_start", 8, 4}),
    [](const auto& info) { return std::string(info.param.id); });

TEST_F(BatchTest, FailedAllocationIsAMessageAndTheNextFileIsCut) {
  std::vector<uint8_t> wav = MakeBroadcast(test::PcmLayout(8000, 1, 8));
  std::string a = Write("a.wav", wav);
  std::string b = Write("b.wav", wav);
  HeadlessSystem system;
  system.failAllocation = 1;  // the first file's only read buffer
  // One job and one worker keep the order of allocations fixed, so the failing one is known to
  // belong to a.wav.
  system.workerThreads = 1;
  CliResult r = Run({"-j", "1", "--read", "disk", a, b}, &system);
  EXPECT_EQ(r.status, 1);
  // Exactly one line: the second file must neither fail nor add a message.
  EXPECT_EQ(r.err, a + ": メモリが足りません。\n");
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a.wav", "b.wav", "b_cutted.wav"}));
}

// Holds each image until the other file's load has asked for memory as well, so that both
// loads choose their read mode while the first image is held. The wait is bounded only so
// that a fault cannot hang the suite.
class HeldImagesSystem : public HeadlessSystem {
 public:
  // Must be set before the run; at 0 every allocation would count as an image and be held.
  uint64_t imageBytes = 0;  // allocations at least this large are images
  int images = 0;           // image allocations seen

  uint8_t* AllocateBytes(uint64_t bytes) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    // Comes before the wait, so that the second caller wakes the first even if its own request is
    // too small to be an image.
    changed_.notify_all();
    if (bytes >= imageBytes) {
      ++images;
      // Waiting releases the mutex, which lets the other load enter and raise calls_ to 2. The
      // condition is checked again on every wake-up, so a spurious one does not end the wait.
      changed_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_ >= 2; });
    }
    return HeadlessSystem::AllocateBytes(bytes);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

TEST_F(BatchTest, ParallelLoadsShareOneMemoryBudget) {
  std::vector<uint8_t> wav = MakeBroadcast(test::PcmLayout(8000, 1, 8));
  uint64_t dataSize = wav.size() - 44;
  // For 1,200,000 data bytes this is 1,320,000 + 16,777,216 = 18,097,216. It has to follow the
  // loader's own rule for memory reading, because the cases below are placed around it.
  auto need = static_cast<uint64_t>(static_cast<double>(dataSize) * 1.1 + 16777216.0);
  std::string a = Write("a.wav", wav);
  std::string b = Write("b.wav", wav);
  CliResult reference = Run({"-j", "1", "--read", "disk", a, b});
  ASSERT_EQ(reference.status, 0) << reference.err;
  std::remove(dir_.File("a_cutted.wav").c_str());
  std::remove(dir_.File("b_cutted.wav").c_str());

  // With one and a half times the need, 27,145,824 bytes, one image leaves 9,048,608, too little
  // for another. Twice the need and 2 bytes over has room for both. Loads that did not count each
  // other's share would hold two images in the first case too.
  const struct {
    const char* id;
    uint64_t freeBytes;
    int images;
  } cases[] = {{"room_for_one", need + need / 2, 1}, {"room_for_two", 2 * need + 2, 2}};
  for (const auto& c : cases) {
    HeldImagesSystem system;
    // Requests smaller than the sample data, such as buffers for reading from disk, are then not
    // counted as images.
    system.imageBytes = dataSize;
    system.availableMemory = c.freeBytes;
    CliResult r = Run({"-j", "2", "--read", "memory", a, b}, &system);
    // The load without room for an image must still succeed and print the same line, so lack of
    // memory changes how a file is read and not the result.
    EXPECT_EQ(r.status, 0) << c.id << r.err;
    EXPECT_EQ(r.out, reference.out) << c.id;
    EXPECT_EQ(system.images, c.images) << c.id;
    std::remove(dir_.File("a_cutted.wav").c_str());
    std::remove(dir_.File("b_cutted.wav").c_str());
  }
}

// ---- names on a terminal ---------------------------------------------------------------------

TEST(PrintableName, ControlBytesAreEscaped) {
  // Newline, tab and return have short forms, and other bytes below 0x20 and 0x7F become \x with
  // two digits, so the bell prints as \x07. Bytes from 0x80 up pass through, which keeps UTF-8
  // names readable. A backslash is not doubled, so the printed form cannot be turned back into the
  // name with certainty.
  const struct {
    const char* id;
    std::string name;
    std::string printed;
  } cases[] = {
      {"plain", "show 1.wav", "show 1.wav"},
      {"newline_tab_return", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"escape_and_bell", "\x1b[31mred\a", "\\x1b[31mred\\x07"},
      {"first_and_last_control", std::string("\x01\x1f", 2), "\\x01\\x1f"},
      {"space_tilde_delete", " ~\x7f", " ~\\x7f"},
      {"utf8_kept", "番組\xe3\x81\x82.wav", "番組\xe3\x81\x82.wav"},
      {"backslash_kept", "a\\n.wav", "a\\n.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableName(c.name), c.printed) << c.id;
}

TEST_F(BatchTest, NamesWithControlCharactersArePrintedEscaped) {
  // The character after \x1b must not be a hexadecimal digit, or the compiler would take it as
  // part of the escape; the dot here and the underscore below both end it.
  std::string good = Write("new\nline\x1b.wav", MakeBroadcast(test::PcmLayout(8000, 1, 8)));
  std::string bad = Write("tab\there.wav", std::vector<uint8_t>{'J', 'U', 'N', 'K'});
  CliResult r = Run({good, bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find(dir_.path() + "/new\\nline\\x1b_cutted.wav  kept "), 0u) << r.out;
  // The first newline is also the last character, so the one inside the file name did not reach
  // the output raw.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  EXPECT_EQ(r.err, dir_.path() + "/tab\\there.wav: ファイルを読み込めません。 (Invalid data found when processing input)\n");
  EXPECT_TRUE(FileExists(dir_.File("new\nline\x1b_cutted.wav"))) << "the file keeps its own name";
}

}  // namespace
}  // namespace spl
