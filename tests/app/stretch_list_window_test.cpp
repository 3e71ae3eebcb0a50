// The list of stretches in the window: 区間一覧 and its key, the rows following edits, Undo,
// Redo and an Open, a click moving the position and a double click flipping a stretch as a
// click in the strip does, and the choice kept in settings.json.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "detect/cut_list.h"
#include "platform/stretch_list_host.h"
#include "tests/support/window_fixture.h"
#include "view/key_gestures.h"
#include "view/stretch_list.h"

namespace spl {
namespace {

using test::WindowFixture;

constexpr uint32_t kSteps = test::kMarkedSteps;
constexpr int kStripX = 500;        // the strip's column over 150 s, inside the fourth stretch
constexpr int kStripY = 500;

// A window over a five-minute recording with marks at 10 s, 20 s and 60 s, the stretch from
// 20 s cut; the detection's notes name the four stretches, the second one doubtful.
struct Loaded {
  WindowFixture f;
  HeadlessStretchList& list = f.hp.stretchList;
  Loaded() {
    test::LoadMarkedFiveMinutes(&f);
    f.app->notes.segments = {{0, 2000, false, 1.0f, "before the first boundary"},
                             {2000, 4000, false, 0.5f, "not a spot length"},
                             {4000, 12000, true, 0.9f, "spot length 40 s"},
                             {12000, kSteps, false, 1.0f, "after the last boundary"}};
    f.Paint();
  }
  // The messages the list posted, handed to the window as its loop would.
  void Pump() {
    while (!f.hp.queue.messages.empty()) {
      Message m = f.hp.queue.messages.front();
      f.hp.queue.messages.pop_front();
      f.Send(m.id, m.wParam, m.lParam);
    }
  }
  void StripClick() {
    f.Send(kMsgLButtonDown, 0, MakeMouseParam(kStripX, kStripY));
    f.Send(kMsgLButtonUp, 0, MakeMouseParam(kStripX, kStripY));
  }
  std::string Cell(size_t row, int column) const {
    if (row >= list.content.lines.size()) return "<no row>";
    return list.content.lines[row].cells[static_cast<size_t>(column)];
  }
};

// The plan, hand and doubt columns of every row, joined: "残す,,|残す,,?|...".
std::string Summary(const Loaded& w) {
  std::string text;
  for (size_t r = 0; r < w.list.content.lines.size(); ++r) {
    text += w.Cell(r, kStretchColPlan) + "," + w.Cell(r, kStretchColHand) + "," +
            w.Cell(r, kStretchColDoubt) + (w.list.content.lines[r].tinted ? "t" : "") + "|";
  }
  return text;
}

TEST(StretchListWindow, RowsFollowEditUndoAndRedo) {
  Loaded w;
  w.f.Command(kCmdStretchList);
  ASSERT_TRUE(w.list.shown);
  struct Step {
    const char* id;
    void (*act)(Loaded*);
    const char* rows;
    const char* totals;
  };
  const char* before = "残す,,|残す,,?t|カット,,|残す,,|";
  const char* beforeTotals = "残す 3 区間 0:04:20.00　カット 1 区間 0:00:40.00";
  const char* flipped = "残す,,|残す,,?t|カット,,|カット,手動,|";
  const char* flippedTotals = "残す 2 区間 0:00:20.00　カット 2 区間 0:04:40.00";
  const Step steps[] = {
      {"shown", [](Loaded*) {}, before, beforeTotals},
      {"strip-click", [](Loaded* x) { x->StripClick(); }, flipped, flippedTotals},
      {"undo", [](Loaded* x) { x->f.Command(kCmdUndo); }, before, beforeTotals},
      {"redo", [](Loaded* x) { x->f.Command(kCmdRedo); }, flipped, flippedTotals},
      // The key flips the stretch under the position (15 s): the second, no longer doubtful.
      {"toggle-key", [](Loaded* x) { x->f.Send(kMsgKeyDown, 'C'); },
       "残す,,|カット,手動,|カット,,|カット,手動,|",
       "残す 1 区間 0:00:10.00　カット 3 区間 0:04:50.00"},
  };
  for (const Step& s : steps) {
    s.act(&w);
    EXPECT_EQ(Summary(w), s.rows) << s.id;
    EXPECT_EQ(w.list.content.totals, s.totals) << s.id;
  }
  EXPECT_EQ(w.Cell(3, kStretchColStart), "0:01:00.00");
  EXPECT_EQ(w.Cell(3, kStretchColReason), "手で変更");
  EXPECT_EQ(w.list.content.heads.size(), static_cast<size_t>(kStretchColumnCount));
  EXPECT_EQ(w.list.content.title, "区間一覧");
}

TEST(StretchListWindow, ClickMovesThePositionAsAKeyMoveDoes) {
  Loaded w;
  Loaded moved;
  w.f.Command(kCmdStretchList);
  moved.f.Command(kCmdStretchList);
  w.list.Click(2);
  w.Pump();
  EXPECT_EQ(w.f.app->view.position, 4000);
  MovePositionTo(moved.f.app.get(), moved.f.hp.platform, 4000);
  EXPECT_TRUE(w.f.surface().pixels == moved.f.surface().pixels) << "drawn as the other moves";
  // Enter on the selected row chooses it again, after the position moved elsewhere.
  w.f.Send(kMsgKeyDown, kKeyHome);
  w.list.PressEnter();
  w.Pump();
  EXPECT_EQ(w.f.app->view.position, 4000);
  EXPECT_EQ(w.f.app->cuts.cutFlag, moved.f.app->cuts.cutFlag) << "no edit";
}

TEST(StretchListWindow, DoubleClickFlipsAsTheStripDoesWithItsUndoRecord) {
  Loaded listed;
  Loaded strip;
  listed.f.Command(kCmdStretchList);
  listed.list.DoubleClick(3);
  listed.Pump();
  strip.StripClick();
  const App& a = *listed.f.app;
  const App& b = *strip.f.app;
  EXPECT_EQ(a.cuts.cutFlag, b.cuts.cutFlag);
  EXPECT_EQ(a.history.undoCount, b.history.undoCount);
  EXPECT_EQ(a.history.head, b.history.head);
  EXPECT_EQ(a.history.records[a.history.head].kind, kEditToggle);
  EXPECT_EQ(a.history.records[a.history.head].slot, b.history.records[b.history.head].slot);
  EXPECT_EQ(listed.f.hp.ui.menuStates[kCmdUndo], strip.f.hp.ui.menuStates[kCmdUndo]);
  EXPECT_EQ(listed.Cell(3, kStretchColHand), "手動");
  listed.f.Command(kCmdUndo);
  EXPECT_EQ(listed.f.app->cuts.cutFlag[3], 0);
  EXPECT_EQ(listed.Cell(3, kStretchColPlan), "残す");
}

TEST(StretchListWindow, MessageAboutReplacedRowsDoesNothing) {
  Loaded w;
  w.f.Command(kCmdStretchList);
  const uint32_t oldContent = w.list.content.contentId;
  w.StripClick();  // the rows are made again
  ASSERT_NE(w.list.content.contentId, oldContent);
  std::vector<uint8_t> flags = w.f.app->cuts.cutFlag;
  w.f.Send(kMsgStretchRowFlipped, 1, oldContent);
  w.f.Send(kMsgStretchRowChosen, 1, oldContent);
  w.f.Send(kMsgStretchRowFlipped, 9, w.list.content.contentId);  // past the last row
  EXPECT_EQ(w.f.app->cuts.cutFlag, flags);
  EXPECT_EQ(w.f.app->view.position, 3000);
}

TEST(StretchListWindow, MenuCheckKeyAndClose) {
  Loaded w;
  EXPECT_EQ(w.f.hp.ui.menuKeyTexts[kCmdStretchList], "L");
  struct Step {
    const char* id;
    void (*act)(Loaded*);
    bool shown;
  };
  const Step steps[] = {
      {"key-shows", [](Loaded* x) { x->f.Send(kMsgKeyDown, 'L'); }, true},
      {"key-hides", [](Loaded* x) { x->f.Send(kMsgKeyDown, 'L'); }, false},
      {"menu-shows", [](Loaded* x) { x->f.Command(kCmdStretchList); }, true},
      {"closed-by-user", [](Loaded* x) { x->list.CloseByUser(); x->Pump(); }, false},
      {"key-shows-again", [](Loaded* x) { x->f.Send(kMsgKeyDown, 'L'); }, true},
      {"menu-hides", [](Loaded* x) { x->f.Command(kCmdStretchList); }, false},
  };
  for (const Step& s : steps) {
    s.act(&w);
    EXPECT_EQ(w.list.shown, s.shown) << s.id;
    EXPECT_EQ(w.f.hp.ui.menuStates[kCmdStretchList], s.shown ? kMenuChecked : kMenuEnabled) << s.id;
  }
  // Hidden, the list is not made again by an edit; shown again, it has the edit.
  w.StripClick();
  const int given = w.list.contentsGiven;
  w.StripClick();
  EXPECT_EQ(w.list.contentsGiven, given);
  w.f.Send(kMsgKeyDown, 'L');
  EXPECT_EQ(w.Cell(3, kStretchColPlan), "残す");
}

TEST(StretchListWindow, FollowsAnOpenAndListsNothingBefore) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Paint();
  f.Send(kMsgKeyDown, 'L');
  ASSERT_TRUE(f.hp.stretchList.shown);
  EXPECT_TRUE(f.hp.stretchList.content.lines.empty());
  EXPECT_EQ(f.hp.stretchList.content.totals, "");
  // A recording with three quiet gaps: the new plan is listed once the Open has ended.
  std::string path = f.temp.path() + "/show.wav";
  test::WavLayout layout;
  layout.channels = 1;
  layout.sampleRate = 8000;
  ASSERT_TRUE(test::WriteBytes(path, test::BuildWav(layout, test::MakeProgramme(layout, 60.0, {5.0, 20.0, 35.0}))));
  f.hp.ui.dialogAnswers.push_back(path);
  f.Command(kCmdOpen);
  ASSERT_TRUE(f.app->envelope.present);
  SegmentList segments;
  BuildSegmentList(f.app->cuts, &segments);
  ASSERT_EQ(f.hp.stretchList.content.lines.size(), static_cast<size_t>(segments.count));
  EXPECT_EQ(f.hp.stretchList.content.lines.back().cells[kStretchColEnd],
            FormatClock(static_cast<int64_t>(f.app->envelope.length)));
}

TEST(StretchListWindow, ShownListIsKeptInSettingsJson) {
  WindowFixture first;
  ASSERT_EQ(first.Create(), kCreated);
  first.Paint();
  first.Command(kCmdStretchList);
  first.Send(kMsgClose);
  std::vector<uint8_t> store = test::ReadBytes(first.programDir + "/settings.json");
  EXPECT_NE(std::string(store.begin(), store.end()).find("\"stretchList\": true"), std::string::npos);

  WindowFixture second;
  ASSERT_TRUE(test::WriteBytes(second.programDir + "/settings.json", store));
  ASSERT_EQ(second.Create(), kCreated);
  second.Paint();
  EXPECT_TRUE(second.hp.stretchList.shown);
  EXPECT_EQ(second.hp.ui.menuStates[kCmdStretchList], kMenuChecked);
}

}  // namespace
}  // namespace spl
