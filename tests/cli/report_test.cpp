// The page of --report: timelines of hand-worked plans read back element by element, the
// volume outline, escaping, and whole runs with broken files, odd names and refused paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "cli/report.h"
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
using test::TempDir;
using test::WavLayout;
using test::WriteBytes;

// One element of the SVG with its attributes.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
};

// The attributes name="value" of a start tag's body.
std::map<std::string, std::string> AttributesOf(const std::string& body) {
  // Works outward from each =" pair: back to the nearest space for the name, on to the next quote
  // for the value. The body must therefore start with a space, or the first name is not found.
  // Entities stay undecoded, and a repeated name keeps its last value.
  std::map<std::string, std::string> attributes;
  for (size_t at = 0;;) {
    size_t equals = body.find("=\"", at);
    if (equals == std::string::npos) return attributes;
    size_t name = body.rfind(' ', equals);
    size_t close = body.find('"', equals + 2);
    if (name == std::string::npos || close == std::string::npos) return attributes;
    attributes[body.substr(name + 1, equals - name - 1)] = body.substr(equals + 2, close - equals - 2);
    // Going on after the closing quote keeps spaces inside a value from being taken for the start
    // of a name.
    at = close + 1;
  }
}

// The rect, line and path elements of a text, in order.
std::vector<Element> ElementsOf(const std::string& svg) {
  std::vector<Element> elements;
  for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    size_t space = svg.find(' ', at);
    size_t end = svg.find('>', at);
    // A tag without attributes, such as a closing tag, has its next space beyond its end and is
    // skipped. A > inside an attribute value would end the tag too early, so this reader suits
    // only markup without one.
    if (space == std::string::npos || end == std::string::npos || space > end) continue;
    std::string name = svg.substr(at + 1, space - at - 1);
    if (name != "rect" && name != "line" && name != "path") continue;
    elements.push_back({name, AttributesOf(svg.substr(space, end - space))});
  }
  return elements;
}

// Compares the whole class attribute, so an element with two class names would not be found under
// either.
std::vector<Element> OfClass(const std::vector<Element>& all, const std::string& cls) {
  std::vector<Element> found;
  for (const Element& e : all) {
    auto c = e.attributes.find("class");
    if (c != e.attributes.end() && c->second == cls) found.push_back(e);
  }
  return found;
}

// A missing attribute or a value that is no number throws, which fails the test rather than
// passing as 0.
double Attr(const Element& e, const char* name) { return std::stod(e.attributes.at(name)); }

// A stretch on the timeline: from x over width, in SVG units.
struct Span {
  double x;
  double width;
};

struct TimelineCase {
  const char* id;
  uint32_t steps;
  std::vector<ReportSegment> segments;
  // Neighbouring cut segments stay separate rectangles, as 625 over 125 and 750 over 250 show in
  // the rated row.
  std::vector<Span> cuts;       // rect.cut, in order
  // Inner boundaries only, also between two kept segments: step 1000 of 2000 gives the mark at
  // 500. Neither end of the recording gets one.
  std::vector<double> marks;    // line.mark x
  std::vector<Span> doubtful;   // rect.doubtful
};

// Worked by hand: x = step * 1000 / steps.
const TimelineCase kTimelineCases[] = {
    {"lead_and_tail_cut", 2000,
     {{0, 400, true, -1}, {400, 1000, false, -1}, {1000, 1200, false, -1}, {1200, 2000, true, -1}},
     {{0, 200}, {600, 400}}, {200, 500, 600}, {}},
    {"rated_stretches", 8000,
     {{0, 1000, true, 0.9}, {1000, 5000, false, 0.49}, {5000, 6000, true, 0.5}, {6000, 8000, true, 0.1}},
     {{0, 125}, {625, 125}, {750, 250}}, {125, 625, 750}, {{125, 500}, {750, 250}}},
    {"all_kept", 3, {{0, 3, false, -1}}, {}, {}, {}},
    {"odd_length", 3, {{0, 1, true, -1}, {1, 3, false, -1}}, {{0, 333.333}}, {333.333}, {}},
    {"empty_recording", 0, {{0, 0, false, -1}}, {}, {}, {}},
};

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, ShadesMarksAndDoubtsWhereThePlanSays) {
  const TimelineCase& c = GetParam();
  ReportRow row;
  row.file = "show.wav";
  row.ok = true;
  row.steps = c.steps;
  row.segments = c.segments;
  std::vector<Element> all = ElementsOf(TimelineSvg(row));

  std::vector<Element> cuts = OfClass(all, "cut");
  // The counts must match before the loop indexes both lists side by side.
  ASSERT_EQ(cuts.size(), c.cuts.size()) << c.id;
  for (size_t i = 0; i < cuts.size(); ++i) {
    // The tolerance covers rounding in the page and in the table, where 1000 / 3 is written as
    // 333.333.
    EXPECT_NEAR(Attr(cuts[i], "x"), c.cuts[i].x, 0.001) << c.id << " cut " << i;
    EXPECT_NEAR(Attr(cuts[i], "width"), c.cuts[i].width, 0.001) << c.id << " cut " << i;
    EXPECT_NEAR(Attr(cuts[i], "height"), kTimelineHeight, 0.001) << c.id;
  }
  std::vector<Element> marks = OfClass(all, "mark");
  ASSERT_EQ(marks.size(), c.marks.size()) << c.id;
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_NEAR(Attr(marks[i], "x1"), c.marks[i], 0.001) << c.id << " mark " << i;
    // Compared as text, so a mark is exactly vertical and not just nearly so.
    EXPECT_EQ(marks[i].attributes.at("x1"), marks[i].attributes.at("x2")) << c.id;
  }
  std::vector<Element> doubtful = OfClass(all, "doubtful");
  ASSERT_EQ(doubtful.size(), c.doubtful.size()) << c.id;
  for (size_t i = 0; i < doubtful.size(); ++i) {
    EXPECT_NEAR(Attr(doubtful[i], "x"), c.doubtful[i].x, 0.001) << c.id << " doubtful " << i;
    EXPECT_NEAR(Attr(doubtful[i], "width"), c.doubtful[i].width, 0.001) << c.id;
  }
}

// The ids become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Report, Timeline, ::testing::ValuesIn(kTimelineCases),
                         [](const auto& info) { return std::string(info.param.id); });

struct OutlineCase {
  const char* id;
  std::vector<uint16_t> entries;
  // An upper limit: two entries asked for in four columns come back as two, without padding.
  int columns;
  std::vector<uint16_t> expected;
};

// In the even row the six entries fall into the pairs 1 9, 3 4 and 8 2, whose largest values are
// 9, 4 and 8.
const OutlineCase kOutlineCases[] = {
    {"even_parts", {1, 9, 3, 4, 8, 2}, 3, {9, 4, 8}},
    {"uneven_parts", {5, 1, 7, 2, 6}, 2, {5, 7}},  // parts 0..1 and 2..4
    {"fewer_steps_than_columns", {3, 5}, 4, {3, 5}},
    {"no_steps", {}, 4, {}},
};

TEST(ReportOutline, TakesTheLoudestEntryOfEachPart) {
  for (const OutlineCase& c : kOutlineCases) {
    // An empty vector may hand over a null pointer here, so a length of 0 must be answered without
    // reading an entry.
    EXPECT_EQ(EnvelopeOutline(c.entries.data(), static_cast<uint32_t>(c.entries.size()), c.columns),
              c.expected)
        << c.id;
  }
}

TEST(ReportOutline, VolumePathFollowsTheOutline) {
  ReportRow row;
  row.ok = true;
  row.steps = 4;
  // Two outline entries over four steps each take half of the 1000 units. 5119 is the top of the
  // normalised scale and rises 56 units, from 64.0 to 8.0.
  row.outline = {0, 5119};
  Element path = OfClass(ElementsOf(TimelineSvg(row)), "volume").at(0);
  // Base line, silent first half at the base, the loudest second half up to the doubt band.
  EXPECT_EQ(path.attributes.at("d"), "M0,64.0V64.0H500.0V8.0H1000.0V64.0Z");
}

// Valid UTF-8 passes through, while each byte that belongs to no valid sequence becomes its own
// replacement character, EF BF BD. The lone E9 gives one; the unfinished E3 81 and the overlong C0
// AF give two each.
TEST(ReportEscape, NamesCannotBreakThePage) {
  const struct {
    const char* id;
    std::string in;
    std::string out;
  } cases[] = {
      {"markup", "<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
      {"utf8_kept", "録音.wav", "録音.wav"},
      {"latin1_byte", "caf\xE9.wav", "caf\xEF\xBF\xBD.wav"},
      {"cut_sequence", "a\xE3\x81", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out) << c.id;
}

// ---- whole runs ---------------------------------------------------------------------------

// 150 s with silences at 5, 25, 40, 55 and 80 s: the programme stretches are 20 s and 25 s.
std::vector<uint8_t> Broadcast() {
  WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  // One byte per sample keeps the recording at 1,200,000 bytes of samples.
  layout.bitsPerSample = 8;
  return BuildWav(layout, MakeProgramme(layout, 150, {5, 25, 40, 55, 80}, 1.0));
}

// Copies byte for byte, so UTF-8 messages can be searched for as they stand in the page.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The timelines of a page, in row order.
std::vector<std::string> TimelinesOf(const std::string& page) {
  // Each piece runs from the opening tag up to its closing tag, so elements of one row cannot be
  // counted for another. A failed recording without a timeline adds nothing, so positions here are
  // not row numbers.
  std::vector<std::string> svgs;
  for (size_t at = page.find("<svg class=\"timeline\""); at != std::string::npos;
       at = page.find("<svg class=\"timeline\"", at + 1))
    svgs.push_back(page.substr(at, page.find("</svg>", at) - at));
  return svgs;
}

TEST(ReportRun, PageShowsThePlanOfEveryRecording) {
  TempDir dir;
  // The name holds the characters that HTML reserves, so the page has to escape it while the file
  // on disk keeps it.
  std::string show = dir.File("a<&>.wav");
  ASSERT_TRUE(WriteBytes(show, Broadcast()));
  ASSERT_TRUE(WriteBytes(dir.File("b.wav"), {'n', 'o', 't'}));
  std::string page = dir.File("plans.html");
  CliResult plan = RunCli({"--plan", "json", "--report", page, dir.path()});
  // The unreadable b.wav sets the status to 1, yet the page must still be written.
  EXPECT_EQ(plan.status, 1) << plan.err;
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"a<&>.wav", "b.wav", "plans.html"}))
      << "with --plan only the page is written";
  std::string html = Text(ReadBytes(page));
  EXPECT_NE(html.find("a&lt;&amp;&gt;.wav"), std::string::npos);
  EXPECT_EQ(html.find("a<&>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  for (const char* fetch : {"src=", "href=", "url(", "@import"})
    EXPECT_EQ(html.find(fetch), std::string::npos) << fetch << ": the page must need nothing else";
  EXPECT_NE(html.find("b.wav</td><td colspan=\"4\" class=\"failed\">"), std::string::npos) << html;
  EXPECT_NE(html.find("mode tv, samples medium, read disk"), std::string::npos);

  // The one timeline shades exactly the plan's cut stretches and marks its inner boundaries.
  nlohmann::json j = nlohmann::json::parse(plan.out);
  // Only the readable recording has a plan, so the array holds one entry and j[0] below is the
  // plan of the first file.
  ASSERT_TRUE(j.is_array() && j.size() == 1) << plan.out;
  std::vector<std::string> timelines = TimelinesOf(html);
  ASSERT_EQ(timelines.size(), 1u);
  std::vector<Element> all = ElementsOf(timelines[0]);
  std::vector<Element> cuts = OfClass(all, "cut"), marks = OfClass(all, "mark");
  std::vector<std::pair<uint32_t, uint32_t>> planCuts, pageCuts;
  std::vector<uint32_t> planMarks, pageMarks;
  for (const auto& s : j[0]["segments"]) {
    if (s["cut"]) planCuts.push_back({s["start"], s["end"]});
    // A segment starting at 0 begins the recording and is no inner boundary, so it has no mark to
    // match.
    if (s["start"] != 0) planMarks.push_back(s["start"]);
  }
  for (const Element& e : cuts)
    pageCuts.push_back({std::stoul(e.attributes.at("data-start")), std::stoul(e.attributes.at("data-end"))});
  // The data attributes hold whole steps, so they can be compared with the plan exactly, unlike
  // the scaled x values.
  for (const Element& e : marks) pageMarks.push_back(std::stoul(e.attributes.at("data-step")));
  EXPECT_EQ(pageCuts, planCuts);
  EXPECT_EQ(pageMarks, planMarks);
  // The lead-in of 5 s, the two 15 s spots from 25 s and the tail after 80 s are cut.
  const double kCutSeconds[][2] = {{0, 5}, {25, 40}, {40, 55}, {80, 150}};
  ASSERT_EQ(pageCuts.size(), std::size(kCutSeconds));
  for (size_t i = 0; i < pageCuts.size(); ++i) {
    // There are 200 steps to a second, so a cut starting at step 5000 starts at 25 s. The second
    // of tolerance leaves room for where within a silence the boundary falls.
    EXPECT_NEAR(pageCuts[i].first / 200.0, kCutSeconds[i][0], 1) << "cut " << i;
    EXPECT_NEAR(pageCuts[i].second / 200.0, kCutSeconds[i][1], 1) << "cut " << i;
  }
  EXPECT_EQ(OfClass(all, "volume").size(), 1u);
}

TEST(ReportRun, PageNamesTheWrittenFiles) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("show.wav"), Broadcast()));
  CliResult run = RunCli({"--split", "--report", dir.File("r.html"), dir.File("show.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string html = Text(ReadBytes(dir.File("r.html")));
  // The kept stretches, 5 to 25 s and 55 to 80 s, become two numbered files, and the page must
  // name both.
  EXPECT_NE(html.find("&rarr; " + dir.File("show_01.wav")), std::string::npos);
  EXPECT_NE(html.find("&rarr; " + dir.File("show_02.wav")), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(dir.File("r.html").c_str(), &st), 0);
  // The mask leaves only the permission bits: the owner may write the page and everyone may read
  // it.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A file analysed whose output is refused keeps its timeline, with the message beside it.
TEST(ReportRun, RefusedOutputShowsItsMessageWithThePlan) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("show.wav"), Broadcast()));
  // The message looked for below says that the output name equals the input name. That refusal
  // comes after the analysis, so the plan is there to be drawn.
  CliResult run = RunCli({"--suffix", "", "--report", dir.File("r.html"), dir.File("show.wav")});
  ASSERT_EQ(run.status, 1) << run.err;
  std::string html = Text(ReadBytes(dir.File("r.html")));
  EXPECT_EQ(TimelinesOf(html).size(), 1u);
  EXPECT_NE(html.find("<span class=\"failed\">出力ファイル名が入力ファイルと同じです。</span>"),
            std::string::npos)
      << html;
}

TEST(ReportRun, RefusedPathsLeaveEverythingAsItWas) {
  TempDir dir;
  std::vector<uint8_t> wav = Broadcast();
  ASSERT_TRUE(WriteBytes(dir.File("show.wav"), wav));
  // One folder serves all three cases, so each relies on the one before having left nothing
  // behind.
  const struct {
    const char* id;
    std::string page;
  } cases[] = {
      {"a_source", dir.File("show.wav")},
      {"a_folder", dir.path()},
      {"missing_folder", dir.File("nothere/r.html")},
  };
  for (const auto& c : cases) {
    CliResult run = RunCli({"--report", c.page, dir.File("show.wav")});
    // Status 2 sets a refused command line apart from the 1 given when a recording fails.
    EXPECT_EQ(run.status, 2) << c.id;
    EXPECT_NE(run.err.find("--report"), std::string::npos) << c.id << run.err;
    // No page and no cut recording may appear, so the path has to be refused before any output is
    // written.
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"show.wav"}) << c.id;
    // Matters most when the page path names the source, which writing the page would overwrite.
    EXPECT_EQ(ReadBytes(dir.File("show.wav")), wav) << c.id;
  }
}

}  // namespace
}  // namespace spl
