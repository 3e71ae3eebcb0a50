// The window's keys against the mouse gestures and menu commands they stand for: the same
// edits, undo records, menu states, position and playback; the keys of their own (a minute,
// the ends, the marks, Across), and the keys shown beside the menu items.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "detect/cut_list.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::WindowFixture;

constexpr uint32_t kSteps = test::kMarkedSteps;

// A window over a loaded five-minute recording with marks at 10 s, 20 s and 60 s, the
// stretch from 20 s cut, the position at 15 s.
struct Loaded {
  WindowFixture f;
  Loaded() {
    test::LoadMarkedFiveMinutes(&f);
    f.hp.ui.SetMenuState(kCmdJoinedOutput, kMenuEnabled);
    f.hp.ui.SetMenuState(kCmdSplitOutput, kMenuEnabled);
    f.Paint();
  }
  void Key(uint32_t key, uint32_t mods = 0) { f.Send(kMsgKeyDown, key, mods); }
  void Click(uint32_t down, uint32_t up, uint32_t keys, int x, int y) {
    f.Send(down, keys, MakeMouseParam(x, y));
    f.Send(up, keys, MakeMouseParam(x, y));
  }
};

// What a key and its gesture must leave alike.
void ExpectSameModel(const Loaded& a, const Loaded& b, const char* id) {
  const App& x = *a.f.app;
  const App& y = *b.f.app;
  EXPECT_EQ(x.view.position, y.view.position) << id;
  EXPECT_EQ(x.cuts.position, y.cuts.position) << id;
  EXPECT_EQ(x.cuts.cutFlag, y.cuts.cutFlag) << id;
  EXPECT_EQ(x.history.head, y.history.head) << id;
  EXPECT_EQ(x.history.cursor, y.history.cursor) << id;
  EXPECT_EQ(x.history.undoCount, y.history.undoCount) << id;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(x.history.records[i].kind, y.history.records[i].kind) << id << " record " << i;
    EXPECT_EQ(x.history.records[i].slot, y.history.records[i].slot) << id << " record " << i;
    EXPECT_EQ(x.history.records[i].value, y.history.records[i].value) << id << " record " << i;
  }
  EXPECT_EQ(a.f.hp.ui.menuStates, b.f.hp.ui.menuStates) << id;
  EXPECT_EQ(x.busyState, y.busyState) << id;
  EXPECT_EQ(x.playback.playMode, y.playback.playMode) << id;
  EXPECT_EQ(x.playback.playEndMs, y.playback.playEndMs) << id;
  EXPECT_EQ(a.f.hp.media.log, b.f.hp.media.log) << id;
  EXPECT_EQ(a.f.surface().pixels == b.f.surface().pixels, true) << id << ": the same pixels";
}

struct GestureCase {
  const char* id;
  uint32_t key;
  uint32_t mods;
  void (*prepare)(Loaded*);   // run on both windows first; may be null
  void (*gesture)(Loaded*);   // the mouse gesture or menu command the key stands for
};

// The strip column over 15 s of five minutes: 15 / 300 * 1000 = 50.
constexpr int kStripColumnOfPosition = 50;

void Edit(Loaded* w) { w->f.Send(kMsgRButtonDown, 0, MakeMouseParam(500, 100)); }
void EditUndo(Loaded* w) {
  Edit(w);
  w->f.Command(kCmdUndo);
}
void StartPlaying(Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 200, 100); }

const GestureCase kGestureCases[] = {
    {"space_plays", kKeySpace, 0, nullptr,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 200, 100); }},
    {"space_stops", kKeySpace, 0, StartPlaying,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 200, 100); }},
    {"bracket_before", kKeyBracketOpen, 0, nullptr,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, kMkShift, 200, 100); }},
    {"bracket_after", kKeyBracketClose, 0, nullptr,
     [](Loaded* w) { w->Click(kMsgRButtonDown, kMsgRButtonUp, kMkShift, 200, 100); }},
    {"left_second", kKeyLeft, 0, nullptr,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 30, 330); }},
    {"right_second", kKeyRight, 0, nullptr,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 900, 330); }},
    {"shift_left_step", kKeyLeft, kKeyModShift, nullptr,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 10, 330); }},
    {"shift_right_step", kKeyRight, kKeyModShift, nullptr,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 990, 330); }},
    {"right_second_stops", kKeyRight, 0, StartPlaying,
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 900, 330); }},
    {"m_adds_mark", 'M', 0, nullptr,
     [](Loaded* w) { w->Click(kMsgRButtonDown, kMsgRButtonUp, 0, 700, 50); }},
    {"delete_removes_nearest", kKeyDelete, 0, nullptr,
     [](Loaded* w) {
       w->Click(kMsgRButtonDown, kMsgRButtonUp, 0, kStripColumnOfPosition, 500);
     }},
    {"c_flips", 'C', 0, nullptr,
     [](Loaded* w) {
       w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, kStripColumnOfPosition, 500);
     }},
    // On a mark (after a jump to it) C flips the stretch beginning there: the strip column
    // over 30 s lies inside the stretch from the mark at 20 s.
    {"c_on_a_mark_flips_the_stretch_after_it", 'C', 0,
     [](Loaded* w) { w->f.app->view.position = 4000; },
     [](Loaded* w) { w->Click(kMsgLButtonDown, kMsgLButtonUp, 0, 100, 500); }},
    {"ctrl_z_undo", 'Z', kKeyModCtrl, Edit, [](Loaded* w) { w->f.Command(kCmdUndo); }},
    {"ctrl_y_redo", 'Y', kKeyModCtrl, EditUndo, [](Loaded* w) { w->f.Command(kCmdRedo); }},
    {"ctrl_shift_z_redo", 'Z', kKeyModCtrl | kKeyModShift, EditUndo,
     [](Loaded* w) { w->f.Command(kCmdRedo); }},
    {"ctrl_z_grayed", 'Z', kKeyModCtrl, nullptr, [](Loaded*) {}},
    {"f1_manual", kKeyF1, 0, nullptr, [](Loaded* w) { w->f.Command(kCmdManual); }},
};

TEST(ReviewKeys, EachKeyDoesWhatItsGestureOrItemDoes) {
  for (const GestureCase& c : kGestureCases) {
    Loaded byKey, byGesture;
    if (c.prepare) {
      c.prepare(&byKey);
      c.prepare(&byGesture);
    }
    byKey.Key(c.key, c.mods);
    c.gesture(&byGesture);
    ExpectSameModel(byKey, byGesture, c.id);
    // The manual opened, named from each window's own program folder.
    ASSERT_EQ(byKey.f.hp.ui.shellOpened.size(), byGesture.f.hp.ui.shellOpened.size()) << c.id;
    for (size_t i = 0; i < byKey.f.hp.ui.shellOpened.size(); ++i) {
      EXPECT_EQ(byKey.f.hp.ui.shellOpened[i].substr(byKey.f.programDir.size()),
                byGesture.f.hp.ui.shellOpened[i].substr(byGesture.f.programDir.size()))
          << c.id;
    }
  }
}

TEST(ReviewKeys, OutputKeysRunTheirItemsOnlyWhileEnabled) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Send(kMsgKeyDown, 'S', kKeyModCtrl);  // no recording: the item is grayed
  f.Send(kMsgKeyDown, 'S', kKeyModCtrl | kKeyModShift);
  EXPECT_TRUE(f.hp.ui.boxes.empty());
  EXPECT_EQ(f.app->quitRequested, false);
  f.Send(kMsgKeyDown, 'Q', kKeyModCtrl);
  EXPECT_TRUE(f.app->quitRequested);
}

TEST(ReviewKeys, PositionKeys) {
  struct Case {
    const char* id;
    int32_t from;
    uint32_t key;
    uint32_t mods;
    int32_t to;
  };
  const Case cases[] = {
      {"page_down_minute", 3000, kKeyPageDown, 0, 15000},
      {"page_up_minute", 15000, kKeyPageUp, 0, 3000},
      {"page_up_clamps_at_start", 3000, kKeyPageUp, 0, 0},
      {"page_down_clamps_at_end", 55000, kKeyPageDown, 0, 60000},
      {"home", 3000, kKeyHome, 0, 0},
      {"end", 3000, kKeyEnd, 0, 60000},
      {"next_mark", 3000, kKeyRight, kKeyModCtrl, 4000},
      {"next_mark_from_a_mark", 4000, kKeyRight, kKeyModCtrl, 12000},
      {"no_next_mark", 13000, kKeyRight, kKeyModCtrl, 13000},
      {"previous_mark", 3000, kKeyLeft, kKeyModCtrl, 2000},
      {"no_previous_mark", 1000, kKeyLeft, kKeyModCtrl, 1000},
      {"unbound_key", 3000, 'X', 0, 3000},
  };
  for (const Case& c : cases) {
    Loaded w;
    w.f.app->view.position = c.from;
    w.Key(c.key, c.mods);
    EXPECT_EQ(w.f.app->view.position, c.to) << c.id;
    EXPECT_EQ(w.f.app->history.undoCount, 0) << c.id << ": moving records no edit";
  }
}

TEST(ReviewKeys, AcrossPlaysBothSidesOfTheNearestCutAndSkipsIt) {
  Loaded w;
  // The cut stretch is 20 s .. 60 s; from 15 s it is the nearest (the first stretch is kept).
  w.Key('J');
  EXPECT_EQ(w.f.app->busyState, kPlaying);
  EXPECT_EQ(w.f.app->playback.playMode, kPlayAcross);
  RunMessageLoop(w.f.app.get(), w.f.hp.platform);
  const std::vector<std::string> want = {"open", "seek 18000", "play", "seek 60000",
                                         "play", "stop", "close"};
  EXPECT_EQ(w.f.hp.media.log, want);
  EXPECT_EQ(w.f.app->busyState, kIdle);
  // The position followed the sound and stays where it stopped, 2 s after the stretch.
  EXPECT_GE(w.f.app->view.position, 12400);
  EXPECT_LE(w.f.app->view.position, 12401);
}

TEST(ReviewKeys, AcrossWithoutACutStretchPlaysNothing) {
  Loaded w;
  w.f.app->cuts.cutFlag[2] = 0;
  w.Key('J');
  EXPECT_TRUE(w.f.hp.media.log.empty());
  EXPECT_EQ(w.f.app->busyState, kIdle);
}

TEST(ReviewKeys, MenusShowTheirKeys) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  const std::map<uint32_t, std::string> want = {
      {kCmdOpen, "Ctrl+O"},         {kCmdJoinedOutput, "Ctrl+S"}, {kCmdSplitOutput, "Ctrl+Shift+S"},
      {kCmdQuit, "Ctrl+Q"},         {kCmdUndo, "Ctrl+Z"},         {kCmdRedo, "Ctrl+Y"},
      {kCmdManual, "F1"},           {kCmdStretchList, "L"},
  };
  EXPECT_EQ(f.hp.ui.menuKeyTexts, want);
}

}  // namespace
}  // namespace spl
