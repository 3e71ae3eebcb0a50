// The window's marks: the sidecar beside the recording after edits and outputs, taken back at
// the next Open (and a stale or malformed one left alone), 自動検出に戻す, the import and
// export of marks files, and the analysis run again after a change of mode or samples.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/marks_commands.h"
#include "app/settings_menu.h"
#include "detect/cut_list.h"
#include "doc/marks_file.h"
#include "doc/plan_format.h"
#include "output/output.h"
#include "output/segments.h"
#include "tests/support/source_fixtures.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::WindowFixture;

constexpr uint32_t kRate = test::kSmallBroadcastRate;
constexpr uint32_t kSeconds = test::kSmallBroadcastSeconds;

// A folder of its own holding the recording, so the sidecar and exports lie beside it alone.
struct Recording {
  test::TempDir dir;
  std::string path = dir.File("show.wav");
  std::string sidecar = path + ".spotlift.json";
  Recording() {
    test::WavLayout layout;
    layout.channels = 1;
    layout.sampleRate = kRate;
    EXPECT_TRUE(test::WriteBytes(path, test::BuildWav(layout, test::MakeSamples(layout, kRate * kSeconds, test::SmallBroadcastSample))));
  }
};

// A window that opened the recording as a user does (named on the command line).
struct Window {
  WindowFixture f;
  // Settings items chosen before the Open (0: the defaults).
  explicit Window(const std::string& path, uint32_t settingsCommand = 0, uint32_t otherCommand = 0) {
    EXPECT_EQ(f.Create(path), kCreated);
    if (settingsCommand) f.Command(settingsCommand);
    if (otherCommand) f.Command(otherCommand);
    f.Paint();
    EXPECT_TRUE(f.app->envelope.present);
  }
  App& app() { return *f.app; }
  // The stretch at the second flipped by the key, as a user does.
  void FlipAt(double seconds) {
    f.app->view.position = static_cast<int32_t>(seconds * kStepsPerSecond);
    f.Send(kMsgKeyDown, 'C');
  }
  bool CutAt(double seconds) const {
    int slot = SegmentAt(f.app->cuts, static_cast<uint32_t>(seconds * kStepsPerSecond));
    return slot >= 0 && f.app->cuts.cutFlag[slot] != 0;
  }
};

struct PlanShot {
  std::vector<uint32_t> positions;
  std::vector<uint8_t> flags;
  bool operator==(const PlanShot&) const = default;
};
PlanShot Shot(const App& app) { return {app.cuts.position, app.cuts.cutFlag}; }

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(test::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
}
nlohmann::json ReadJson(const std::string& path) {
  return nlohmann::json::parse(ReadText(path), nullptr, false);
}

// A sidecar's stamp moved by a second: written for the recording as it was before.
void MakeStale(const std::string& sidecar) {
  nlohmann::json saved = ReadJson(sidecar);
  ASSERT_TRUE(saved.contains("sourceModified"));
  saved["sourceModified"] = saved["sourceModified"].get<int64_t>() - 1000000000;
  WriteText(sidecar, saved.dump(2));
}

const std::string kNoteTaken = test::Sjis("保存したマークを読み込みました");

TEST(WindowMarks, EditsAndOutputsAreKeptBesideTheRecordingAndTakenBackAtTheNextOpen) {
  Recording rec;
  Window w(rec.path);
  const PlanShot detected = Shot(w.app());
  EXPECT_FALSE(test::FileExists(rec.sidecar));  // a plain Open writes nothing
  for (uint32_t id : {kCmdImportMarks, kCmdExportMarks, kCmdRedetect}) {
    EXPECT_EQ(w.f.hp.ui.menuStates[id], kMenuEnabled) << id;
  }

  const bool wasCut = w.CutAt(30);
  w.FlipAt(30);
  ASSERT_NE(w.CutAt(30), wasCut);
  nlohmann::json saved = ReadJson(rec.sidecar);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["edited"], true);
  EXPECT_FALSE(test::FileExists(rec.sidecar + ".tmp"));

  // Undo brings the detected plan back, and so does the sidecar; an output writes it again.
  w.f.Command(kCmdUndo);
  EXPECT_EQ(Shot(w.app()), detected);
  EXPECT_EQ(ReadJson(rec.sidecar)["edited"], false);
  w.f.Command(kCmdRedo);
  EXPECT_EQ(ReadJson(rec.sidecar)["edited"], true);
  ASSERT_TRUE(test::WriteBytes(rec.sidecar, {}));
  w.f.Command(kCmdJoinedOutput);
  ASSERT_TRUE(test::FileExists(rec.dir.File("show_cutted.wav")));
  EXPECT_EQ(ReadJson(rec.sidecar)["edited"], true);

  // The next Open takes the marks, flags and hand-changed stretches instead of analysing.
  const PlanShot edited = Shot(w.app());
  Window again(rec.path);
  EXPECT_EQ(Shot(again.app()), edited);
  EXPECT_EQ(again.app().bandNoteSjis, kNoteTaken);
  EXPECT_TRUE(PlanHasHandChanges(again.app()));
  FilePlan plan = CapturePlan(again.app(), rec.path);
  bool handNoted = false;
  for (int r = 0; r < plan.segments.count; ++r) {
    if (plan.segments.segments[r].start <= 30 * kStepsPerSecond &&
        plan.segments.segments[r].end > 30 * kStepsPerSecond) {
      handNoted = plan.reasons[r] == kChangedByHandReason;
    }
  }
  EXPECT_TRUE(handNoted);
  EXPECT_EQ(again.f.hp.ui.menuStates[kCmdUndo], kMenuGrayed);
}

TEST(WindowMarks, AStaleOrMalformedSidecarIsIgnoredAndLeftAsItIsUntilANewEdit) {
  struct Case {
    const char* id;
    bool stale;             // a sidecar of the recording before it was touched; else the text
    const char* text;
    const char* note;       // the band note at the Open
  };
  const Case cases[] = {
      {"stale", true, nullptr, "保存したマークは録音と合わないため使いません"},
      {"not json", false, "{\"segments\": [", "保存したマークが読めないため使いません"},
      {"no stamp", false, "{\"steps\": 40000, \"segments\": []}", "保存したマークが読めないため使いません"},
  };
  for (const Case& c : cases) {
    Recording rec;
    PlanShot detected;
    if (c.stale) {
      Window first(rec.path, kCmdDetectorPrecise);  // a plan that keeps something to output
      detected = Shot(first.app());
      first.FlipAt(30);
      MakeStale(rec.sidecar);
    } else {
      WriteText(rec.sidecar, c.text);
    }
    const std::string before = ReadText(rec.sidecar);

    Window w(rec.path, kCmdDetectorPrecise);
    if (!c.stale) detected = Shot(w.app());
    EXPECT_EQ(Shot(w.app()), detected) << c.id;  // analysed, not taken
    EXPECT_EQ(w.app().bandNoteSjis, test::Sjis(c.note)) << c.id;
    EXPECT_FALSE(PlanHasHandChanges(w.app())) << c.id;
    w.f.Command(kCmdJoinedOutput);
    ASSERT_TRUE(test::FileExists(rec.dir.File("show_cutted.wav"))) << c.id;
    EXPECT_EQ(ReadText(rec.sidecar), before) << c.id;
    // Nor does a new analysis, by a change of mode or detector, 自動検出に戻す or new
    // samples per value: none is a change of the user's own.
    const uint32_t analyses[] = {kCmdModeStreaming, kCmdDetectorClassic, kCmdRedetect,
                                 kCmdSamplesFew,    kCmdDetectorPrecise, kCmdModeTvRadio};
    for (uint32_t command : analyses) {
      w.f.Command(command);
      EXPECT_EQ(ReadText(rec.sidecar), before) << c.id << " after command " << command;
    }

    // A new edit replaces it with one the next Open takes.
    w.FlipAt(30);
    EXPECT_NE(ReadText(rec.sidecar), before) << c.id;
    Window again(rec.path, kCmdDetectorPrecise);
    EXPECT_EQ(Shot(again.app()), Shot(w.app())) << c.id;
    EXPECT_EQ(again.app().bandNoteSjis, kNoteTaken) << c.id;
  }
}

TEST(WindowMarks, ASidecarThatCannotBeWrittenIsOneNoteAndTheEditStands) {
  Recording rec;
  ASSERT_EQ(::mkdir(rec.sidecar.c_str(), 0755), 0);  // a folder in its place
  Window w(rec.path);
  const bool wasCut = w.CutAt(30);
  w.FlipAt(30);
  EXPECT_NE(w.CutAt(30), wasCut);
  EXPECT_EQ(w.app().bandNoteSjis, test::Sjis("マークを録音の横に保存できませんでした"));
  EXPECT_TRUE(w.f.hp.ui.boxes.empty());
  EXPECT_EQ(w.f.hp.ui.menuStates[kCmdUndo], kMenuEnabled);
}

TEST(WindowMarks, DetectAgainAsksOnlyWhenThereAreHandChanges) {
  struct Case {
    const char* id;
    bool edit;        // a stretch flipped first
    bool answer;      // the answer to the question
    size_t questions; // questions asked
    bool detected;    // the plan afterwards is the detected one
  };
  const Case cases[] = {
      {"no edits", false, false, 0, true},
      {"edits, no", true, false, 1, false},
      {"edits, yes", true, true, 1, true},
  };
  for (const Case& c : cases) {
    Recording rec;
    Window w(rec.path);
    const PlanShot detected = Shot(w.app());
    if (c.edit) w.FlipAt(30);
    const PlanShot before = Shot(w.app());
    w.f.hp.ui.questionAnswers.push_back(c.answer);
    w.f.Command(kCmdRedetect);
    EXPECT_EQ(w.f.hp.ui.questions.size(), c.questions) << c.id;
    EXPECT_EQ(Shot(w.app()), c.detected ? detected : before) << c.id;
    if (c.detected) {
      EXPECT_EQ(ReadJson(rec.sidecar)["edited"], false) << c.id;
      EXPECT_EQ(w.f.hp.ui.menuStates[kCmdUndo], kMenuGrayed) << c.id;
    }
  }
}

TEST(WindowMarks, ImportTakesEachFormatAndRefusesAFileThatDoesNotFit) {
  // Kept 0..10, cut 10..20, kept 20..150, cut 150..170, kept to the end.
  struct Case {
    const char* id;
    const char* name;
    const char* text;   // null: the JSON plan of a hand-made plan, exported first
    MarksError error;   // kMarksOk for a file taken
  };
  const Case cases[] = {
      {"labels", "cuts.txt", "0\t10\tA\n20.000000\t150\tB\n170\t200\tC\n", {}},
      {"edl", "cuts.edl", "10 20 0\n150.0 170.0 3\n", {}},
      {"json", "cuts.json", nullptr, {}},
      {"label past the end", "bad.txt", "0\t10\tA\n20\t250\tB\n", {kMarksPastEnd, 2, 0}},
      {"edl not text", "bad.edl", "10 20 0\nhello\n", {kMarksNotText, 2, 0}},
  };
  for (const Case& c : cases) {
    Recording rec;
    Window w(rec.path);
    const std::string file = rec.dir.File(c.name);
    if (c.text) {
      WriteText(file, c.text);
    } else {
      FilePlan plan = CapturePlan(w.app(), rec.path);
      plan.segments.segments = {{0, 2000, false}, {2000, 4000, true}, {4000, 30000, false},
                                {30000, 34000, true}, {34000, kSeconds * kStepsPerSecond, false}};
      plan.segments.count = 5;
      plan.reasons.assign(5, "by hand");
      plan.confidences.assign(5, 1.0f);
      WriteText(file, FormatMarks(plan, kMarksJson));
    }
    const PlanShot before = Shot(w.app());
    w.f.hp.ui.marksOpenAnswers.push_back(file);
    w.f.Command(kCmdImportMarks);
    if (c.error.code != kMarksOk) {
      ASSERT_EQ(w.f.hp.ui.boxes.size(), 1u) << c.id;
      EXPECT_EQ(w.f.hp.ui.boxes[0].text, test::Sjis(MarksErrorText(c.error)) + "\n" + file) << c.id;
      EXPECT_EQ(Shot(w.app()), before) << c.id;
      EXPECT_FALSE(test::FileExists(rec.sidecar)) << c.id;
      continue;
    }
    EXPECT_TRUE(w.f.hp.ui.boxes.empty()) << c.id;
    const std::pair<double, bool> expected[] = {{5, false}, {15, true}, {60, false}, {100, false},
                                                {160, true}, {190, false}};
    for (const auto& [seconds, cut] : expected) EXPECT_EQ(w.CutAt(seconds), cut) << c.id << " at " << seconds;
    EXPECT_TRUE(PlanHasHandChanges(w.app())) << c.id;
    EXPECT_EQ(ReadJson(rec.sidecar)["edited"], true) << c.id;
    const PlanShot imported = Shot(w.app());
    {
      Window again(rec.path);
      EXPECT_EQ(Shot(again.app()), imported) << c.id;
    }
    // One edit: Undo brings the plan before back, Redo the imported one.
    EXPECT_EQ(w.f.hp.ui.menuStates[kCmdUndo], kMenuEnabled) << c.id;
    w.f.Command(kCmdUndo);
    EXPECT_EQ(Shot(w.app()), before) << c.id;
    EXPECT_EQ(ReadJson(rec.sidecar)["edited"], false) << c.id;
    w.f.Command(kCmdRedo);
    EXPECT_EQ(Shot(w.app()), imported) << c.id;
  }
}

// A label track made in an audio editor cuts as the same marks placed by hand do.
TEST(WindowMarks, AnImportedLabelTrackCutsAsTheSameMarksPlacedByHand) {
  Recording byHand, byLabels;
  Window a(byHand.path, kCmdModeManual);
  for (double seconds : {10.0, 20.0, 150.0, 170.5}) {
    a.app().view.position = static_cast<int32_t>(seconds * kStepsPerSecond);
    a.f.Send(kMsgKeyDown, 'M');
  }
  a.FlipAt(15);
  a.FlipAt(160);
  a.f.Command(kCmdJoinedOutput);

  Window b(byLabels.path, kCmdModeManual);
  const std::string labels = byLabels.dir.File("edited.txt");
  WriteText(labels, "0.000000\t10.000000\tintro\n20\t150\tshow\n170.5\t200\toutro\n");
  b.f.hp.ui.marksOpenAnswers.push_back(labels);
  b.f.Command(kCmdImportMarks);
  b.f.Command(kCmdJoinedOutput);

  SegmentList handList, importList;
  BuildSegmentList(a.app().cuts, &handList);
  BuildSegmentList(b.app().cuts, &importList);
  ASSERT_EQ(handList.count, 5);
  ASSERT_EQ(importList.count, handList.count);
  for (int r = 0; r < handList.count; ++r) {
    EXPECT_EQ(importList.segments[r].start, handList.segments[r].start) << r;
    EXPECT_EQ(importList.segments[r].cut, handList.segments[r].cut) << r;
  }
  const std::vector<uint8_t> written = test::ReadBytes(byHand.dir.File("show_cutted.wav"));
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(test::ReadBytes(byLabels.dir.File("show_cutted.wav")), written);
}

// A mark put inside a kept stretch leaves two kept stretches side by side: the next Open and
// an import of the exported plan or label track give both back, each with its own mark.
TEST(WindowMarks, NeighbouringKeptStretchesComeBackAsTheyWereMarked) {
  Recording rec;
  std::vector<Segment> edited;
  {
    Window w(rec.path, kCmdModeManual);
    for (double seconds : {50.0, 100.0}) {
      w.app().view.position = static_cast<int32_t>(seconds * kStepsPerSecond);
      w.f.Send(kMsgKeyDown, 'M');
    }
    w.FlipAt(150);
    SegmentList list;
    BuildSegmentList(w.app().cuts, &list);
    edited = list.segments;
    ASSERT_EQ(edited.size(), 3u);
    ASSERT_FALSE(edited[0].cut || edited[1].cut);
    for (const char* name : {"marks.json", "marks.txt"}) {
      w.f.hp.ui.marksSaveAnswers.push_back({rec.dir.File(name), kMarksFilterJson});
      w.f.Command(kCmdExportMarks);
    }
  }
  struct Case {
    const char* id;
    const char* import;  // the marks file imported after the Open; null for none
  };
  const Case cases[] = {{"open", nullptr}, {"json", "marks.json"}, {"labels", "marks.txt"}};
  for (const Case& c : cases) {
    Window w(rec.path);
    EXPECT_EQ(w.app().bandNoteSjis, kNoteTaken) << c.id;
    if (c.import) {
      w.FlipAt(150);
      w.f.hp.ui.marksOpenAnswers.push_back(rec.dir.File(c.import));
      w.f.Command(kCmdImportMarks);
    }
    SegmentList list;
    BuildSegmentList(w.app().cuts, &list);
    ASSERT_EQ(list.segments.size(), edited.size()) << c.id;
    for (size_t r = 0; r < edited.size(); ++r) {
      EXPECT_EQ(list.segments[r].start, edited[r].start) << c.id << r;
      EXPECT_EQ(list.segments[r].cut, edited[r].cut) << c.id << r;
    }
  }
}

// The marks taken from a sidecar keep the detector that made them: the plan and the sidecar
// written after the next edit name it, not the detector chosen in the settings.
TEST(WindowMarks, TakenMarksKeepTheDetectorThatMadeThem) {
  Recording rec;
  {
    Window w(rec.path, kCmdDetectorPrecise);
    ASSERT_EQ(CapturePlan(w.app(), rec.path).detector, kDetectorPrecise);
    w.FlipAt(30);
  }
  ASSERT_EQ(ReadJson(rec.sidecar)["detector"], "precise");
  Window again(rec.path, kCmdDetectorClassic);
  EXPECT_EQ(again.app().bandNoteSjis, kNoteTaken);
  EXPECT_EQ(CapturePlan(again.app(), rec.path).detector, kDetectorPrecise);
  again.FlipAt(150);
  EXPECT_EQ(ReadJson(rec.sidecar)["detector"], "precise");
}

// The next Open shows the confidences the plan was made with, so the list rates the same
// stretches doubtful before and after.
TEST(WindowMarks, TakenMarksShowTheConfidencesTheyWereMadeWith) {
  Recording rec;
  FilePlan made;
  {
    Window w(rec.path, kCmdDetectorPrecise);
    w.f.Command(kCmdJoinedOutput);  // keeps the marks beside the recording
    made = CapturePlan(w.app(), rec.path);
  }
  ASSERT_TRUE(std::any_of(made.confidences.begin(), made.confidences.end(), [](float c) { return c < 1; }))
      << "a plan the precise detector is unsure of somewhere";
  Window again(rec.path, kCmdDetectorPrecise);
  ASSERT_EQ(again.app().bandNoteSjis, kNoteTaken);
  FilePlan taken = CapturePlan(again.app(), rec.path);
  EXPECT_EQ(taken.confidences, made.confidences);
  EXPECT_EQ(FormatPlanText(taken), FormatPlanText(made));
}

TEST(WindowMarks, ExportWritesTheFormatOfTheNameOrElseOfTheFilter) {
  struct Case {
    const char* id;
    const char* typed;    // the name typed in the save dialog
    int32_t filter;       // the filter chosen
    const char* written;  // the file written
    int32_t format;       // MarksFormat of its text
  };
  const Case cases[] = {
      {"json by name", "a.json", kMarksFilterEdl, "a.json", kMarksJson},
      {"edl by name, any case", "b.EDL", kMarksFilterJson, "b.EDL", kMarksEdl},
      {"labels by filter", "c", kMarksFilterLabels, "c.txt", kMarksLabels},
      {"edl by filter", "d.marks", kMarksFilterEdl, "d.marks.edl", kMarksEdl},
  };
  Recording rec;
  Window w(rec.path);
  w.FlipAt(30);
  for (const Case& c : cases) {
    w.f.hp.ui.marksSaveAnswers.push_back({rec.dir.File(c.typed), c.filter});
    w.f.Command(kCmdExportMarks);
    EXPECT_EQ(ReadText(rec.dir.File(c.written)), FormatMarks(CapturePlan(w.app(), rec.path), c.format)) << c.id;
  }
  EXPECT_TRUE(w.f.hp.ui.boxes.empty());
  EXPECT_EQ(w.f.hp.ui.marksDialogStarts.back(), rec.dir.File("show.json"));

  // Exported and imported again: the same plan.
  const PlanShot exported = Shot(w.app());
  w.FlipAt(30);
  w.f.hp.ui.marksOpenAnswers.push_back(rec.dir.File("a.json"));
  w.f.Command(kCmdImportMarks);
  EXPECT_EQ(Shot(w.app()), exported);

  // A folder that is not there: a message naming the file, nothing written.
  const std::string nowhere = rec.dir.File("missing/e.json");
  w.f.hp.ui.marksSaveAnswers.push_back({nowhere, kMarksFilterJson});
  w.f.Command(kCmdExportMarks);
  ASSERT_EQ(w.f.hp.ui.boxes.size(), 1u);
  EXPECT_EQ(w.f.hp.ui.boxes[0].text, test::Sjis("マークを書き出せませんでした。") + "\n" + nowhere);
}

TEST(WindowMarks, MarksItemsAreGrayedWithoutARecording) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  for (uint32_t id : {kCmdImportMarks, kCmdExportMarks, kCmdRedetect}) {
    EXPECT_EQ(f.hp.ui.menuStates[id], kMenuGrayed) << id;
    f.Command(id);
  }
  EXPECT_EQ(f.hp.ui.marksDialogStarts.size(), 0u);
  EXPECT_TRUE(f.hp.ui.questions.empty());
}

TEST(WindowMarks, AChangeOfModeAnalysesAgainAsAFreshOpenInThatMode) {
  struct Case {
    const char* id;
    uint32_t detector;  // detector item chosen first (0: the classic default)
    uint32_t from, to;  // mode items before the Open and after it
  };
  const Case cases[] = {
      {"tv to streaming", 0, kCmdModeTvRadio, kCmdModeStreaming},
      {"tv to manual", 0, kCmdModeTvRadio, kCmdModeManual},
      {"manual to tv", 0, kCmdModeManual, kCmdModeTvRadio},
      {"precise, tv to streaming", kCmdDetectorPrecise, kCmdModeTvRadio, kCmdModeStreaming},
      {"precise, streaming to tv", kCmdDetectorPrecise, kCmdModeStreaming, kCmdModeTvRadio},
  };
  for (const Case& c : cases) {
    Recording rec;
    Window w(rec.path, c.detector, c.from);
    const uint64_t reads = w.f.hp.files.openReads;
    w.f.Command(c.to);
    EXPECT_EQ(w.f.hp.files.openReads.load(), reads) << c.id;  // the envelope in memory
    EXPECT_EQ(w.f.hp.ui.menuStates[c.to], kMenuChecked) << c.id;
    EXPECT_EQ(w.f.hp.ui.questions.size(), 0u) << c.id;

    ASSERT_EQ(::unlink(rec.sidecar.c_str()), 0) << c.id;  // the fresh Open analyses
    Window fresh(rec.path, c.detector, c.to);
    EXPECT_EQ(Shot(w.app()), Shot(fresh.app())) << c.id;
    EXPECT_EQ(w.app().analysis.silenceLevel, fresh.app().analysis.silenceLevel) << c.id;
    ASSERT_EQ(w.app().notes.segments.size(), fresh.app().notes.segments.size()) << c.id;
    for (size_t i = 0; i < w.app().notes.segments.size(); ++i) {
      EXPECT_EQ(w.app().notes.segments[i].reason, fresh.app().notes.segments[i].reason) << c.id;
    }
  }
}

TEST(WindowMarks, WithHandChangesAChangeOfModeAsksAndNoKeepsTheOldChoice) {
  Recording rec;
  Window w(rec.path, kCmdModeTvRadio);
  w.FlipAt(30);
  const PlanShot edited = Shot(w.app());
  w.f.Command(kCmdModeManual);  // no answer given: No
  ASSERT_EQ(w.f.hp.ui.questions.size(), 1u);
  EXPECT_EQ(Shot(w.app()), edited);
  EXPECT_EQ(w.app().settings.sourceMode, 1);
  EXPECT_EQ(w.f.hp.ui.menuStates[kCmdModeTvRadio], kMenuChecked);
  EXPECT_EQ(w.f.hp.ui.menuStates[kCmdModeManual], kMenuEnabled);

  w.f.hp.ui.questionAnswers.push_back(true);
  w.f.Command(kCmdModeManual);
  EXPECT_EQ(w.app().settings.sourceMode, 0);
  EXPECT_EQ(w.f.hp.ui.menuStates[kCmdModeManual], kMenuChecked);
  EXPECT_FALSE(PlanHasHandChanges(w.app()));
  EXPECT_EQ(ReadJson(rec.sidecar)["edited"], false);
}

TEST(WindowMarks, AChangeOfSamplesPerValueLoadsTheFileAgainPastItsSidecar) {
  Recording rec;
  Window w(rec.path);
  w.FlipAt(30);  // a sidecar that matches
  const uint64_t reads = w.f.hp.files.openReads;

  w.f.Command(kCmdSamplesFew);  // no answer: No
  EXPECT_EQ(w.f.hp.ui.questions.size(), 1u);
  EXPECT_EQ(w.f.hp.files.openReads.load(), reads);
  EXPECT_EQ(w.f.hp.ui.menuStates[kCmdSamplesFew], kMenuEnabled);

  w.f.hp.ui.questionAnswers.push_back(true);
  w.f.Command(kCmdSamplesFew);
  EXPECT_GT(w.f.hp.files.openReads.load(), reads);
  EXPECT_EQ(w.f.hp.ui.menuStates[kCmdSamplesFew], kMenuChecked);
  EXPECT_FALSE(PlanHasHandChanges(w.app()));
  EXPECT_EQ(ReadJson(rec.sidecar)["edited"], false);

  ASSERT_EQ(::unlink(rec.sidecar.c_str()), 0);
  Window fresh(rec.path, 0, kCmdSamplesFew);
  EXPECT_EQ(Shot(w.app()), Shot(fresh.app()));
  EXPECT_EQ(w.app().envelope.buffer, fresh.app().envelope.buffer);
}

}  // namespace
}  // namespace spl
