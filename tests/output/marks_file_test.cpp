// Marks files and sidecars: every format gives back the plan it was written from, times
// round to the nearest step, bad lines are refused with their line, and a sidecar is taken
// only when it matches its recording, never written by reading it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/marks_file.h"
#include "platform/language.h"
#include "platform/posix_files.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A stretch in steps of 1/200 second, with end exclusive: the next stretch starts at the number
// where this one ends. It holds only what all three formats can carry, without reason or
// confidence.
struct Stretch {
  uint32_t start;
  uint32_t end;
  bool cut;
};

// A FilePlan of steps steps with the given stretches (reasons "r<n>", confidences n/10).
FilePlan PlanOf(uint32_t steps, const std::vector<Stretch>& stretches) {
  FilePlan plan;
  plan.file = "show.wav";
  plan.format.sampleRate = 8000;
  plan.format.channels = 1;
  plan.format.bitsPerSample = 16;
  plan.steps = steps;
  // Segments, reasons and confidences are parallel lists: entry i of each describes stretch i.
  for (size_t i = 0; i < stretches.size(); ++i) {
    plan.segments.segments.push_back({stretches[i].start, stretches[i].end, stretches[i].cut});
    plan.reasons.push_back("r" + std::to_string(i));
    // The remainder keeps the confidence between 0.0 and 0.9, so it never equals the 1.0 that
    // labels and EDL files give back.
    plan.confidences.push_back(static_cast<float>(i % 10) / 10.0f);
  }
  // The count is stored beside the vector and has to be set to match it.
  plan.segments.count = static_cast<int>(stretches.size());
  return plan;
}

// Drops reasons and confidences, so that plans read from any format can be compared by bounds and
// cut flag alone.
std::vector<Stretch> StretchesOf(const std::vector<SegmentNote>& notes) {
  std::vector<Stretch> out;
  for (const SegmentNote& n : notes) out.push_back({n.start, n.end, n.cut});
  return out;
}

// Comparing two vectors of Stretch in EXPECT_EQ needs this operator.
bool operator==(const Stretch& a, const Stretch& b) {
  return a.start == b.start && a.end == b.end && a.cut == b.cut;
}

// Makes failures readable, since the test library has no printer for Stretch. A kept stretch from
// 0 to 200 becomes "[0,200 kept] ".
std::string Describe(const std::vector<Stretch>& stretches) {
  std::string text;
  for (const Stretch& s : stretches) {
    text += "[" + std::to_string(s.start) + "," + std::to_string(s.end) + (s.cut ? " cut] " : " kept] ");
  }
  return text;
}

// Writes each plan in each format and parses the text with the same step count. Bounds and cut
// flags must survive everywhere; reasons and confidences only in JSON.
TEST(MarksFile, EveryFormatGivesBackThePlanItWasWrittenFrom) {
  struct Case {
    const char* id;
    uint32_t steps;
    std::vector<Stretch> stretches;
  };
  // Labels list the kept stretches and an EDL the cut ones, so an all-cut plan has nothing to list
  // as labels and an all-kept plan nothing as EDL. The rest must then be filled from the step
  // count. The plan of 200003 steps ends at 1000.015 s, so the written times have to keep 5 ms
  // apart even at four digits of seconds.
  const Case cases[] = {
      {"cut_first", 36000, {{0, 4075, true}, {4075, 15685, false}, {15685, 21674, true}, {21674, 36000, false}}},
      {"kept_first_and_last", 1001, {{0, 1, false}, {1, 1000, true}, {1000, 1001, false}}},
      {"one_kept", 777, {{0, 777, false}}},
      {"one_cut", 777, {{0, 777, true}}},
      {"odd_steps", 200003, {{0, 199999, false}, {199999, 200001, true}, {200001, 200003, false}}},
  };
  // Indexed by the format constant, so the order must follow the constants and a new format needs
  // a name here.
  const char* formatNames[] = {"json", "labels", "edl"};
  for (const Case& c : cases) {
    FilePlan plan = PlanOf(c.steps, c.stretches);
    for (int32_t format = kMarksJson; format < kMarksFormatCount; ++format) {
      SCOPED_TRACE(std::string(c.id) + " " + formatNames[format]);
      std::string text = FormatMarks(plan, format);
      std::vector<SegmentNote> back;
      MarksError error;
      ASSERT_TRUE(ParseMarks(text, format, c.steps, &back, &error)) << MarksErrorText(error) << "\n" << text;
      EXPECT_EQ(StretchesOf(back), c.stretches) << Describe(StretchesOf(back)) << "\n" << text;
      // A wrong number of stretches does not stop the test above, so the loop stays within both
      // lists.
      for (size_t i = 0; i < back.size() && i < c.stretches.size(); ++i) {
        if (format == kMarksJson) {
          EXPECT_EQ(back[i].reason, plan.reasons[i]);
          EXPECT_FLOAT_EQ(back[i].confidence, plan.confidences[i]);
        } else {
          // Labels and EDL have no place for these two values, so the reader fills in a fixed
          // reason and full confidence.
          EXPECT_EQ(back[i].reason, kMarksFileReason);
          EXPECT_FLOAT_EQ(back[i].confidence, 1.0f);
        }
      }
    }
  }
}

// Times between steps go to the nearest one, a tie up; the last step's end is reachable.
TEST(MarksFile, TimesRoundToTheNearestStep) {
  // A time is multiplied by 200 and rounded. 1.0024 s is 200.48 steps and becomes 200, while
  // 1.0075 s is 201.5 and goes up to 202. In long_fraction the two times differ from 0.0025 s only
  // in the last digits, yet must land on steps 0 and 1, so no digit may be dropped before
  // rounding.
  struct Case {
    const char* id;
    int32_t format;
    const char* text;
    std::vector<Stretch> expected;  // of a recording of 1000 steps (5 s)
  };
  // Labels name what is kept and the gaps become cut; an EDL names what is cut and the gaps become
  // kept. That is why empty labels cut the whole recording and an empty EDL keeps it. EDL actions
  // 0 and 3 and a missing action cut, while 1 and 2 are passed over even where they overlap other
  // lines. Touching labels stay two stretches and are not merged.
  const Case cases[] = {
      {"below_half", kMarksLabels, "0.0024\t1.0024\n", {{0, 200, false}, {200, 1000, true}}},
      {"tie_up", kMarksLabels, "0.0025\t1.0075\n", {{0, 1, true}, {1, 202, false}, {202, 1000, true}}},
      {"long_fraction", kMarksLabels, "0.00249999999999\t0.00250000000001\n",
       {{0, 1, false}, {1, 1000, true}}},
      {"end_rounds_to_length", kMarksLabels, "4\t5.0024 tail text\n", {{0, 800, true}, {800, 1000, false}}},
      {"comma_spaces_crlf_bom", kMarksLabels, "\xEF\xBB\xBF 1,5  2,5  a b\r\n\r\n", {{0, 300, true}, {300, 500, false}, {500, 1000, true}}},
      {"frequency_line", kMarksLabels, "1\t2\tx\n\\\t100.0\t2000.0\n", {{0, 200, true}, {200, 400, false}, {400, 1000, true}}},
      {"touching_labels", kMarksLabels, "0\t1\ta\n1\t2\tb\n", {{0, 200, false}, {200, 400, false}, {400, 1000, true}}},
      {"empty_labels", kMarksLabels, "", {{0, 1000, true}}},
      {"edl_clock", kMarksEdl, "0:01.5 0:02 0\n", {{0, 300, false}, {300, 400, true}, {400, 1000, false}}},
      {"edl_hours", kMarksEdl, "0:00:00 0:00:01.000 3\n", {{0, 200, true}, {200, 1000, false}}},
      {"edl_no_action", kMarksEdl, "4.5\t5\n", {{0, 900, false}, {900, 1000, true}}},
      {"edl_mute_and_scene_skipped", kMarksEdl, "1 2 1\n0 3 2\n3 4 0\n", {{0, 600, false}, {600, 800, true}, {800, 1000, false}}},
      {"empty_edl", kMarksEdl, "\n\n", {{0, 1000, false}}},
  };
  for (const Case& c : cases) {
    std::vector<SegmentNote> plan;
    MarksError error;
    ASSERT_TRUE(ParseMarks(c.text, c.format, 1000, &plan, &error)) << c.id << ": " << MarksErrorText(error);
    EXPECT_EQ(StretchesOf(plan), c.expected) << c.id << ": " << Describe(StretchesOf(plan));
  }
}

// Lines that do not fit a recording of 1000 steps are refused with the line they stand on,
// and the plan stays as it was.
TEST(MarksFile, BadLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* id;
    int32_t format;
    const char* text;
    int32_t code;
    int line;
  };
  // The checks work on rounded steps. 5.0025 s is 1000.5 steps, rounds to 1001 and lies past the
  // end, although 5.0024 s was accepted above. 1.001 s and 1.002 s both round to step 200, so that
  // stretch is empty. An end before its own start is reported as an overlap, the same code as a
  // line that starts before the previous one ended.
  const Case cases[] = {
      {"point_label", kMarksLabels, "1\t2\ta\n3\t3\tpoint\n", kMarksEmptyStretch, 2},
      {"past_end", kMarksLabels, "\n\n4\t5.0025\tx\n", kMarksPastEnd, 3},
      {"far_past_end", kMarksLabels, "1\t99999999999\n", kMarksPastEnd, 1},
      {"negative", kMarksLabels, "-1\t2\n", kMarksBadTime, 1},
      {"not_number", kMarksLabels, "1\tabc\n", kMarksBadTime, 1},
      {"one_field", kMarksLabels, "1 2\n3\n", kMarksNotText, 2},
      {"end_before_start", kMarksLabels, "2\t1\n", kMarksOverlap, 1},
      {"overlap", kMarksLabels, "0\t2\n1\t3\n", kMarksOverlap, 2},
      {"unordered", kMarksLabels, "3\t4\n1\t2\n", kMarksOverlap, 2},
      {"shorter_than_a_step", kMarksLabels, "1.001\t1.002\n", kMarksEmptyStretch, 1},
      {"exponent", kMarksLabels, "1e0\t2\n", kMarksBadTime, 1},
      {"labels_clock", kMarksLabels, "0:01\t2\n", kMarksBadTime, 1},
      {"edl_action", kMarksEdl, "1 2 0\n2 3 4\n", kMarksUnknownAction, 2},
      {"edl_extra_field", kMarksEdl, "1 2 0 x\n", kMarksNotText, 1},
      {"edl_overlap", kMarksEdl, "1 3 0\r\n2 4 3\r\n", kMarksOverlap, 2},
      {"edl_past_end", kMarksEdl, "4 6 0\n", kMarksPastEnd, 1},
      {"edl_frames", kMarksEdl, "#25 #50 0\n", kMarksBadTime, 1},
      {"edl_minutes_60", kMarksEdl, "0:60 1:10 0\n", kMarksBadTime, 1},
      {"edl_point", kMarksEdl, "2 2 0\n", kMarksEmptyStretch, 1},
  };
  for (const Case& c : cases) {
    // A marker plan: if a refused text wrote into the output before failing, the size or the
    // reason checked below would change.
    std::vector<SegmentNote> plan = {{0, 1000, false, 0.5f, "before"}};
    MarksError error;
    EXPECT_FALSE(ParseMarks(c.text, c.format, 1000, &plan, &error)) << c.id;
    EXPECT_EQ(error.code, c.code) << c.id << ": " << MarksErrorText(error);
    EXPECT_EQ(error.line, c.line) << c.id;
    // Stops here if the plan was emptied, as the next line reads its first entry.
    ASSERT_EQ(plan.size(), 1u) << c.id;
    EXPECT_EQ(plan[0].reason, "before") << c.id;
  }
}

// JSON errors are located differently from those of the line formats. Only a syntax error has a
// line; a fault in the plan's content names the stretch instead.
TEST(MarksFile, JsonPlansThatDoNotFitAreRefused) {
  struct Case {
    const char* id;
    const char* text;
    int32_t code;
    int line;
    // Counted from 1, and 0 when the error belongs to no single stretch.
    int stretch;
  };
  // The stretches must cover 0 to steps without a break. In gap the first ends at 5 and the second
  // starts at 6, so stretch 2 is named; in short the last one ends at 5 of 1000 and is itself
  // named. The plan of other_length is complete in itself, but its 999 steps are not the 1000 of
  // the recording.
  const Case cases[] = {
      {"other_length", R"({"steps": 999, "segments": [{"start": 0, "end": 999, "cut": false}]})",
       kMarksOtherRecording, 0, 0},
      {"several", R"([{"steps": 1000}, {"steps": 1000}])", kMarksSeveralPlans, 0, 0},
      {"syntax_line_3", "{\n\"steps\": 1000,\n\"segments\": [}\n", kMarksNotText, 3, 0},
      {"gap", R"({"steps": 1000, "segments": [{"start": 0, "end": 5, "cut": true},
                {"start": 6, "end": 1000, "cut": false}]})", kMarksGap, 0, 2},
      {"overlap", R"({"steps": 1000, "segments": [{"start": 0, "end": 5, "cut": true},
                {"start": 4, "end": 1000, "cut": false}]})", kMarksOverlap, 0, 2},
      {"short", R"({"steps": 1000, "segments": [{"start": 0, "end": 5, "cut": true}]})", kMarksShort, 0, 1},
      {"past_end", R"({"steps": 1000, "segments": [{"start": 0, "end": 1001, "cut": true}]})", kMarksPastEnd, 0, 1},
      {"cut_not_boolean", R"({"steps": 1000, "segments": [{"start": 0, "end": 1000, "cut": 1}]})",
       kMarksNotText, 0, 1},
      {"negative_start", R"({"steps": 1000, "segments": [{"start": -1, "end": 1000, "cut": true}]})",
       kMarksNotText, 0, 1},
      {"no_segments", R"({"steps": 1000})", kMarksNotText, 0, 0},
      {"too_deep", "{\"steps\": 1000, \"x\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
       kMarksNotText, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<SegmentNote> plan;
    MarksError error;
    EXPECT_FALSE(ParseMarks(c.text, kMarksJson, 1000, &plan, &error)) << c.id;
    EXPECT_EQ(error.code, c.code) << c.id << ": " << MarksErrorText(error);
    EXPECT_EQ(error.line, c.line) << c.id;
    EXPECT_EQ(error.stretch, c.stretch) << c.id;
    EXPECT_TRUE(plan.empty()) << c.id;
  }
  // The batch command's array of one plan, with keys this reader does not know.
  std::vector<SegmentNote> plan;
  MarksError error;
  // An array is accepted when it holds exactly one plan. The unknown keys "future" and "extra" are
  // skipped whatever their value, the missing reason gets the fixed one, and the confidence of 7
  // comes back as 1.
  EXPECT_TRUE(ParseMarks(R"([{"steps": 4, "future": {"a": 1}, "segments": [
      {"start": 0, "end": 4, "cut": false, "confidence": 7, "extra": null}]}])",
                         kMarksJson, 4, &plan, &error)) << MarksErrorText(error);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].reason, kMarksFileReason);
  EXPECT_FLOAT_EQ(plan[0].confidence, 1.0f);
}

TEST(MarksFile, MessagesNameTheLineInBothLanguages) {
  // The language is shared by the whole program, so it is saved here and put back at the end;
  // otherwise later tests would get their messages in English.
  int32_t before = CurrentLanguage();
  SetCurrentLanguage(kLanguageJapanese);
  EXPECT_EQ(MarksErrorText({kMarksPastEnd, 3, 0}), "3 行目: 時刻が録音の長さを超えています。");
  SetCurrentLanguage(kLanguageEnglish);
  EXPECT_EQ(MarksErrorText({kMarksPastEnd, 3, 0}), "Line 3: the time is past the end of the recording.");
  EXPECT_EQ(MarksErrorText({kMarksGap, 0, 2}).rfind("Stretch 2: ", 0), 0u);
  SetCurrentLanguage(before);
}

// The last extension decides, in either case of letters. It is looked for in the file name only:
// the ".edl" of the folder in "x.edl/labels" does not count. An unknown or missing extension means
// labels.
TEST(MarksFile, FormatFollowsTheExtension) {
  struct Case {
    const char* path;
    int32_t format;
  };
  const Case cases[] = {{"a.json", kMarksJson}, {"dir/A.JSON", kMarksJson}, {"a.wav.spotlift.json", kMarksJson},
                        {"a.edl", kMarksEdl},   {"a.txt", kMarksLabels},    {"x.edl/labels", kMarksLabels},
                        {"labels", kMarksLabels}};
  for (const Case& c : cases) EXPECT_EQ(MarksFormatOfPath(c.path), c.format) << c.path;
}

// Gives each test its own folder with a recording and the stamp of that file. The recording is
// 1234 equal bytes and no real WAV, which is enough because sidecars are matched by stamp and step
// count, not by sound.
class Sidecar : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_ = dir_.File("show.wav");
    ASSERT_TRUE(WriteBytes(recording_, std::vector<uint8_t>(1234, 7)));
    int handle = files_.OpenRead(recording_);
    ASSERT_GE(handle, 0);
    // The stamp is taken after the bytes are written, since it has to describe the finished file.
    ASSERT_TRUE(files_.StampOf(handle, &stamp_));
    files_.Close(handle);
  }
  // The sidecar's bytes as they are on disk, for checking that they did not change.
  std::string Text() {
    std::vector<uint8_t> bytes = ReadBytes(SidecarPath(recording_));
    return std::string(bytes.begin(), bytes.end());
  }
  TempDir dir_;
  PosixFileOps files_;
  std::string recording_;
  FileStamp stamp_;
  // Covers 100 steps without a gap, so tests that pass 100 as the step count get a fitting plan.
  const std::vector<Stretch> stretches_ = {{0, 10, true}, {10, 90, false}, {90, 100, true}};
};

TEST_F(Sidecar, WrittenSidecarMatchesItsRecordingAndGivesItsPlanBack) {
  std::vector<SegmentNote> plan;
  bool edited = false;
  // Before anything is written the answer is "none", which is a state of its own and not a
  // malformed sidecar.
  EXPECT_EQ(ReadSidecar(files_, recording_, stamp_, 100, &plan, &edited), kSidecarNone);
  ASSERT_TRUE(WriteSidecar(files_, recording_, PlanOf(100, stretches_), stamp_, true));
  EXPECT_EQ(SidecarPath(recording_), recording_ + ".spotlift.json");
  // The exact listing also shows that writing left no temporary file behind.
  EXPECT_EQ(test::ListDir(dir_.path()), (std::vector<std::string>{"show.wav", "show.wav.spotlift.json"}));
  ASSERT_EQ(ReadSidecar(files_, recording_, stamp_, 100, &plan, &edited), kSidecarMatched);
  // The flag started as false, so the true given to WriteSidecar really came back through the
  // file.
  EXPECT_TRUE(edited);
  EXPECT_EQ(StretchesOf(plan), stretches_);
  EXPECT_EQ(plan[1].reason, "r1");
  // The same file is a plan for --apply as well.
  std::vector<SegmentNote> applied;
  MarksError error;
  // Read as a marks file, the sidecar needs no stamp: its additional keys are passed over like
  // other unknown ones.
  EXPECT_TRUE(ReadMarksFile(files_, SidecarPath(recording_), kMarksJson, 100, &applied, &error));
  EXPECT_EQ(StretchesOf(applied), stretches_);
}

// Anything but a match leaves the plan alone, and reading never changes the sidecar.
TEST_F(Sidecar, StaleAndMalformedSidecarsAreNeverTrusted) {
  FileStamp larger = stamp_;
  larger.sizeBytes += 1;
  FileStamp touched = stamp_;
  // One nanosecond later, kept below a full second: 999999999 wraps to 0, and the next line then
  // carries 1 into the seconds.
  touched.modifiedNanoseconds = (touched.modifiedNanoseconds + 1) % 1000000000;
  touched.modifiedSeconds += touched.modifiedNanoseconds == 0;
  std::string good = FormatSidecar(PlanOf(100, stretches_), stamp_, false);
  struct Case {
    const char* id;
    std::string text;
    FileStamp stamp;
    uint32_t steps;
    int32_t state;
  };
  std::string noStamp = FormatSidecar(PlanOf(100, stretches_), stamp_, false);
  // 12 is the length of the quoted key being replaced. If the writer's spelling changed, find
  // would return npos and replace would throw, so the case cannot quietly test an unaltered text.
  noStamp.replace(noStamp.find("\"sourceSize\""), 12, "\"sizeOfSource\"");
  std::string badEdited = good;
  // 15 characters cover the key, the colon, one space and the value, so this depends on the
  // writer's exact spacing.
  badEdited.replace(badEdited.find("\"edited\": false"), 15, "\"edited\": \"no\"");
  // Stale means a sound sidecar whose size or time differs from the recording's. A step count that
  // differs under a matching stamp is malformed instead, as in other_steps. The array case differs
  // from ParseMarks, which accepts a plan wrapped in an array.
  const Case cases[] = {
      {"matched", good, stamp_, 100, kSidecarMatched},
      {"other_size", good, larger, 100, kSidecarStale},
      {"other_time", good, touched, 100, kSidecarStale},
      {"other_steps", good, stamp_, 101, kSidecarMalformed},
      {"truncated", good.substr(0, good.size() / 2), stamp_, 100, kSidecarMalformed},
      {"no_stamp", noStamp, stamp_, 100, kSidecarMalformed},
      {"edited_not_boolean", badEdited, stamp_, 100, kSidecarMalformed},
      {"array", "[" + good + "]", stamp_, 100, kSidecarMalformed},
      {"empty", "", stamp_, 100, kSidecarMalformed},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteBytes(SidecarPath(recording_), std::vector<uint8_t>(c.text.begin(), c.text.end())));
    std::vector<SegmentNote> plan = {{0, 100, false, 0.5f, "before"}};
    // Starts as true while every text here was written with false, so a refused sidecar that still
    // set the flag would show.
    bool edited = true;
    EXPECT_EQ(ReadSidecar(files_, recording_, c.stamp, c.steps, &plan, &edited), c.state) << c.id;
    if (c.state != kSidecarMatched) {
      ASSERT_EQ(plan.size(), 1u) << c.id;
      EXPECT_EQ(plan[0].reason, "before") << c.id;
      EXPECT_TRUE(edited) << c.id;
    }
    // Holds for the matched and the refused texts alike: reading neither repairs nor removes a
    // sidecar.
    EXPECT_EQ(Text(), c.text) << c.id;
  }
}

// File operations whose writes or renames fail, as a full disk or a read-only folder has them.
class FailingFiles : public PosixFileOps {
 public:
  // With both flags false the class behaves as PosixFileOps.
  bool failWrite = false;
  bool failRename = false;
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override {
    // A failing write never reaches the real call, so no bytes of it land on disk.
    return !failWrite && PosixFileOps::WriteAt(handle, offset, buffer, byteCount);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    // A failing rename leaves both names as they were, and the writer has to clean up the file it
    // had prepared.
    return !failRename && PosixFileOps::Rename(from, to);
  }
};

TEST_F(Sidecar, AFailedWriteLeavesTheEarlierFileAsItWasAndNothingElse) {
  ASSERT_TRUE(WriteSidecar(files_, recording_, PlanOf(100, stretches_), stamp_, false));
  std::string before = Text();
  // Fault 0 fails the writes and fault 1 the rename, the two points where a replacement can break
  // off.
  for (int fault = 0; fault < 2; ++fault) {
    FailingFiles failing;
    failing.failWrite = fault == 0;
    failing.failRename = fault == 1;
    // This plan and edited flag differ from those of the earlier sidecar, so even a partly
    // successful replacement would change the text compared next.
    EXPECT_FALSE(WriteSidecar(failing, recording_, PlanOf(100, {{0, 100, true}}), stamp_, true)) << fault;
    EXPECT_EQ(Text(), before) << fault;
    // The listing proves that the temporary file is removed after either failure.
    EXPECT_EQ(test::ListDir(dir_.path()), (std::vector<std::string>{"show.wav", "show.wav.spotlift.json"}))
        << fault;
  }
}

}  // namespace
}  // namespace spl
