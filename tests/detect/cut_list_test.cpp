// The cut plan's edits, the four-record Undo/Redo ring with its menu states, and the
// position queries.
#include "detect/cut_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.h"

namespace spl {
namespace {

// Runs the cut plan's edits on one plan, history and headless UI, and checks what the table holds,
// what was recorded and which menu states were set. Slot 0 stands for the start and the last slot
// for the end; the mark slots between them are in no order, and a position of 0 means an empty
// slot. An edit leaves its record at the ring's head, Undo and Redo walk over these records, and
// the two menu items follow. The query tests use no history: they build a small plan from a table
// row and ask it one question.
class CutListTest : public ::testing::Test {
 protected:
  // The reset clears the plan and the records but not undoCount, so the zero counts a test starts
  // from come from the new fixture object that gtest makes for it.
  void SetUp() override { ResetCutList(&cuts, &history); }

  // Returns the last state set for a menu item, or 0xFFFFFFFF if none was set. Comparing with
  // kMenuGrayed therefore tells an item that was grayed from one that was never touched, which a
  // false UndoEnabled() or RedoEnabled() does not.
  uint32_t Menu(uint32_t id) {
    auto it = ui.menuStates.find(id);
    return it == ui.menuStates.end() ? 0xFFFFFFFFu : it->second;
  }
  bool UndoEnabled() { return Menu(kCmdUndo) == kMenuEnabled; }
  bool RedoEnabled() { return Menu(kCmdRedo) == kMenuEnabled; }

  CutList cuts;
  EditHistory history;
  HeadlessUi ui;
};

TEST_F(CutListTest, ResetEmptiesPlanAndRecordsButKeepsCountAndMenus) {
  AddMark(&cuts, &history, &ui, 500);
  ToggleSegment(&cuts, &history, &ui, 1);
  // Gives the end slot a real length, so that the check for 1 below proves the reset wrote the
  // start value.
  cuts.position.back() = 9000;
  ResetCutList(&cuts, &history);
  for (int s = 0; s < EndSlot(cuts); ++s) {
    EXPECT_EQ(cuts.position[s], 0u) << s;
    EXPECT_EQ(cuts.cutFlag[s], 0) << s;
  }
  EXPECT_EQ(cuts.position.back(), 1u);
  for (const EditRecord& r : history.records) EXPECT_EQ(r.kind, kEditNone);
  EXPECT_EQ(history.head, 0);
  EXPECT_EQ(history.cursor, 0);
  EXPECT_EQ(history.undoCount, 2);  // left as it was
  EXPECT_TRUE(UndoEnabled());       // menus untouched

  // After opening another source Undo, though still enabled, changes nothing.
  EXPECT_TRUE(Undo(&cuts, &history, &ui));
  // The record that Undo meets is kEditNone, so it returns true and counts as an undo, yet the
  // plan stays as the reset left it.
  EXPECT_EQ(cuts.position[1], 0u);
  EXPECT_EQ(cuts.cutFlag[1], 0);
  EXPECT_EQ(history.afterUndoRedo, 1);
}

TEST_F(CutListTest, AddMarkRefusesHeldPositionsAndZeroWithoutRecord) {
  ASSERT_TRUE(AddMark(&cuts, &history, &ui, 700));
  // Emptied so that a menu call made by a refused edit would show up as a new entry.
  ui.menuStates.clear();
  const EditHistory before = history;
  EXPECT_FALSE(AddMark(&cuts, &history, &ui, 700));
  EXPECT_FALSE(AddMark(&cuts, &history, &ui, 0));
  EXPECT_EQ(history.head, before.head);
  EXPECT_EQ(history.undoCount, before.undoCount);
  EXPECT_TRUE(ui.menuStates.empty());
  // Slot 2 is where a second mark would have gone, since 700 holds slot 1.
  EXPECT_EQ(cuts.position[2], 0u);
}

TEST_F(CutListTest, AddMarkAtEndPositionAndIntoLowestGap) {
  cuts.position.back() = 5000;
  EXPECT_TRUE(AddMark(&cuts, &history, nullptr, 5000));  // the end slot is not compared
  EXPECT_EQ(cuts.position[1], 5000u);
  // Marks 5000, 100 and 200 fill slots 1, 2 and 3. Removing slot 2 leaves a gap below 200, and 300
  // must take it rather than slot 4. The null UI shows that edits work without menus.
  AddMark(&cuts, &history, nullptr, 100);
  AddMark(&cuts, &history, nullptr, 200);
  RemoveMark(&cuts, &history, nullptr, 2);
  AddMark(&cuts, &history, nullptr, 300);
  EXPECT_EQ(cuts.position[2], 300u);
  EXPECT_EQ(cuts.position[3], 200u);
}

TEST_F(CutListTest, FullTableGrowsForOneMoreMark) {
  // Fills all the mark slots of a fresh table directly, without history, so that the next AddMark
  // finds no empty slot and has to grow the table.
  for (uint32_t s = 1; s <= 255; ++s) cuts.position[s] = s * 10;
  cuts.position.back() = 9000;
  EXPECT_TRUE(AddMark(&cuts, &history, &ui, 5));
  // The new mark takes the end slot's place and the end slot follows it.
  EXPECT_EQ(cuts.position[256], 5u);
  EXPECT_EQ(cuts.cutFlag[256], 0);
  // The end slot moved from 256 to 257. Its index is not fixed, so code must ask EndSlot() again
  // after an edit that may grow the table.
  EXPECT_EQ(EndSlot(cuts), 257);
  EXPECT_EQ(cuts.position.back(), 9000u);
  EXPECT_EQ(history.records[history.head].kind, kEditAddMark);
  EXPECT_EQ(history.records[history.head].slot, 256);
  for (uint32_t s = 1; s <= 255; ++s) ASSERT_EQ(cuts.position[s], s * 10);
  EXPECT_FALSE(AddMark(&cuts, &history, &ui, 5));  // held now, by the grown slot

  EXPECT_TRUE(Undo(&cuts, &history, &ui));
  // Undo empties the slot but does not shrink the table, so the end position stays reachable
  // through back() and Redo finds slot 256 again.
  EXPECT_EQ(cuts.position[256], 0u);
  EXPECT_EQ(cuts.position.back(), 9000u);
  EXPECT_TRUE(Redo(&cuts, &history, &ui));
  EXPECT_EQ(cuts.position[256], 5u);
  // The emptied slot 256 is reused before the table grows again.
  RemoveMark(&cuts, &history, &ui, 256);
  EXPECT_TRUE(AddMark(&cuts, &history, &ui, 7));
  EXPECT_EQ(cuts.position[256], 7u);
  EXPECT_EQ(EndSlot(cuts), 257);
}

// 300 marks, 10 steps apart from 10: the edits, the queries and the history reach the slots
// past 255 as they reach the first ones.
TEST_F(CutListTest, EditsAndUndoBeyond255Marks) {
  ASSERT_TRUE(GrowMarkSlots(&cuts, 300));
  for (uint32_t s = 1; s <= 300; ++s) cuts.position[s] = s * 10;
  cuts.position.back() = 5000;
  EXPECT_EQ(EndSlot(cuts), 301);
  // 3000 in slot 300 is 4 steps away and 2990 in slot 299 is 6 steps away.
  EXPECT_EQ(NearestMark(cuts, 2996), 300);
  // The segment belongs to the greatest mark below the position: 2990 in slot 299, as 3000 already
  // lies beyond 2995.
  EXPECT_EQ(SegmentAt(cuts, 2995), 299);
  EXPECT_EQ(NextBoundary(cuts, 299), 3000u);
  EXPECT_EQ(NextBoundary(cuts, 300), 5000u);

  RemoveMark(&cuts, &history, &ui, NearestMark(cuts, 2996));
  EXPECT_EQ(cuts.position[300], 0u);
  // With 3000 gone, the segment that starts at 2990 runs to the end position.
  EXPECT_EQ(NextBoundary(cuts, 299), 5000u);
  ToggleSegment(&cuts, &history, &ui, SegmentAt(cuts, 2995));
  EXPECT_EQ(cuts.cutFlag[299], 1);
  EXPECT_TRUE(AddMark(&cuts, &history, &ui, 4000));
  EXPECT_EQ(cuts.position[300], 4000u);  // the lowest empty slot
  EXPECT_EQ(EndSlot(cuts), 301);

  // Takes back the added 4000, the toggle and the removal, in that order. That uses up the three
  // steps the history can go back, so Undo turns gray.
  Undo(&cuts, &history, &ui);
  Undo(&cuts, &history, &ui);
  Undo(&cuts, &history, &ui);
  EXPECT_EQ(cuts.position[300], 3000u);
  EXPECT_EQ(cuts.cutFlag[299], 0);
  EXPECT_EQ(Menu(kCmdUndo), kMenuGrayed);
  Redo(&cuts, &history, &ui);
  Redo(&cuts, &history, &ui);
  // Two Redo calls repeat the removal and the toggle, the earliest undone edit first. The 4000
  // would be the third, so slot 300 is empty here.
  EXPECT_EQ(cuts.position[300], 0u);
  EXPECT_EQ(cuts.cutFlag[299], 1);

  // A reset takes the table back to 255 empty mark slots.
  ResetCutList(&cuts, &history);
  EXPECT_EQ(EndSlot(cuts), kInitialEndSlot);
  EXPECT_EQ(cuts.position.back(), 1u);
  for (int s = 0; s < EndSlot(cuts); ++s) ASSERT_EQ(cuts.position[s], 0u) << s;
}

TEST_F(CutListTest, AddUndoRedoRestoresSlotAndFlagWithMenuStates) {
  AddMark(&cuts, &history, &ui, 1234);
  EXPECT_TRUE(UndoEnabled());
  EXPECT_EQ(Menu(kCmdRedo), kMenuGrayed);

  EXPECT_TRUE(Undo(&cuts, &history, &ui));
  EXPECT_EQ(cuts.position[1], 0u);
  EXPECT_EQ(Menu(kCmdUndo), kMenuGrayed);
  EXPECT_TRUE(RedoEnabled());

  EXPECT_TRUE(Redo(&cuts, &history, &ui));
  EXPECT_EQ(cuts.position[1], 1234u);
  EXPECT_EQ(cuts.cutFlag[1], 0);
  EXPECT_EQ(Menu(kCmdRedo), kMenuGrayed);
  EXPECT_TRUE(UndoEnabled());
}

TEST_F(CutListTest, ToggleUndoRedoEndsAsAfterToggle) {
  struct Case {
    const char* id;
    uint8_t initial;
    uint8_t afterToggle;
    uint8_t afterUndo;
  };
  const Case cases[] = {
      {"kept", 0, 1, 0},
      {"cut", 1, 0, 1},
      {"nonzero", 2, 0, 1},  // any non-zero flag reads as cut; the history stores 0 or 1
  };
  for (const Case& c : cases) {
    ResetCutList(&cuts, &history);
    // Needed besides the reset, which would carry undoCount over from the previous case.
    history = EditHistory{};
    cuts.position[3] = 900;
    cuts.cutFlag[3] = c.initial;
    ToggleSegment(&cuts, &history, &ui, 3);
    EXPECT_EQ(cuts.cutFlag[3], c.afterToggle) << c.id;
    Undo(&cuts, &history, &ui);
    EXPECT_EQ(cuts.cutFlag[3], c.afterUndo) << c.id;
    Redo(&cuts, &history, &ui);
    EXPECT_EQ(cuts.cutFlag[3], c.afterToggle) << c.id;
  }
}

// Undo must put the mark back into its old slot, not the lowest empty one, because other records
// name marks by slot number.
TEST_F(CutListTest, RemoveUndoRestoresPositionAndFlagInSameSlot) {
  cuts.position[4] = 8800;
  cuts.cutFlag[4] = 1;
  RemoveMark(&cuts, &history, &ui, 4);
  EXPECT_EQ(cuts.position[4], 0u);
  EXPECT_EQ(cuts.cutFlag[4], 0);
  AddMark(&cuts, &history, &ui, 50);  // takes slot 1, not the emptied slot 4
  Undo(&cuts, &history, &ui);
  Undo(&cuts, &history, &ui);
  EXPECT_EQ(cuts.position[4], 8800u);
  EXPECT_EQ(cuts.cutFlag[4], 1);
  EXPECT_EQ(cuts.position[1], 0u);
}

// Four records give three steps back: the fourth edit puts the first out of reach, and its mark
// 100 stays in the plan.
TEST_F(CutListTest, FourEditsThenThreeUndosLeaveTheFirst) {
  AddMark(&cuts, &history, &ui, 100);  // first: never reverted
  AddMark(&cuts, &history, &ui, 200);
  ToggleSegment(&cuts, &history, &ui, 1);
  RemoveMark(&cuts, &history, &ui, 2);

  Undo(&cuts, &history, &ui);  // the removal
  EXPECT_EQ(cuts.position[2], 200u);
  EXPECT_TRUE(UndoEnabled());
  Undo(&cuts, &history, &ui);  // the toggle
  EXPECT_EQ(cuts.cutFlag[1], 0);
  EXPECT_TRUE(UndoEnabled());
  Undo(&cuts, &history, &ui);  // the second mark
  EXPECT_EQ(cuts.position[2], 0u);
  EXPECT_EQ(Menu(kCmdUndo), kMenuGrayed);
  EXPECT_EQ(cuts.position[1], 100u);

  // All three come back in order, and Redo grays after the last.
  Redo(&cuts, &history, &ui);
  Redo(&cuts, &history, &ui);
  // Two of the three steps are back: 200 is in slot 2 and segment 1 is cut. The removal of slot 2
  // is still to come.
  EXPECT_TRUE(RedoEnabled());
  Redo(&cuts, &history, &ui);
  EXPECT_EQ(Menu(kCmdRedo), kMenuGrayed);
  EXPECT_EQ(cuts.position[1], 100u);
  EXPECT_EQ(cuts.cutFlag[1], 1);
  EXPECT_EQ(cuts.position[2], 0u);
}

TEST_F(CutListTest, RingWrapsOverManyEdits) {
  for (uint32_t k = 1; k <= 10; ++k) AddMark(&cuts, &history, &ui, k * 100);
  // The head moves one record per edit and wraps after 3, so ten edits from 0 leave it at 2.
  EXPECT_EQ(history.head, 10 & 3);
  for (int k = 0; k < 3; ++k) Undo(&cuts, &history, &ui);
  EXPECT_EQ(cuts.position[10], 0u);
  EXPECT_EQ(cuts.position[9], 0u);
  EXPECT_EQ(cuts.position[8], 0u);
  EXPECT_EQ(cuts.position[7], 700u);
  EXPECT_EQ(Menu(kCmdUndo), kMenuGrayed);
}

TEST_F(CutListTest, EditAfterUndoStartsNewHistory) {
  AddMark(&cuts, &history, &ui, 100);
  AddMark(&cuts, &history, &ui, 200);
  Undo(&cuts, &history, &ui);  // 200 goes
  // The undo emptied slot 2, so 300 lands where 200 was. A new edit drops the undone step and also
  // the older steps before it.
  AddMark(&cuts, &history, &ui, 300);
  EXPECT_EQ(cuts.position[2], 300u);
  EXPECT_EQ(Menu(kCmdRedo), kMenuGrayed);
  EXPECT_FALSE(Redo(&cuts, &history, &ui));  // the undone 200 cannot come back

  Undo(&cuts, &history, &ui);  // only the new edit
  EXPECT_EQ(cuts.position[2], 0u);
  EXPECT_EQ(cuts.position[1], 100u);
  // Adding 100 can no longer be undone, though it was within reach before the new edit.
  EXPECT_EQ(Menu(kCmdUndo), kMenuGrayed);

  Redo(&cuts, &history, &ui);  // Redo brings back the new edit, not the old one
  EXPECT_EQ(cuts.position[2], 300u);
}

TEST_F(CutListTest, RedoWithNothingToRedoDoesNothing) {
  AddMark(&cuts, &history, &ui, 100);
  ui.menuStates.clear();
  const EditHistory before = history;
  EXPECT_FALSE(Redo(&cuts, &history, &ui));
  EXPECT_TRUE(ui.menuStates.empty());
  EXPECT_EQ(history.undoCount, before.undoCount);
  EXPECT_EQ(history.afterUndoRedo, before.afterUndoRedo);
  EXPECT_EQ(history.cursor, before.cursor);
}

TEST_F(CutListTest, EditsOutsideTheirSlotsAreIgnored) {
  RemoveMark(&cuts, &history, &ui, 0);
  RemoveMark(&cuts, &history, &ui, EndSlot(cuts));
  ToggleSegment(&cuts, &history, &ui, EndSlot(cuts));
  ToggleSegment(&cuts, &history, &ui, -1);
  // A head still at 0 shows that none of the four calls made a record.
  EXPECT_EQ(history.head, 0);
  EXPECT_EQ(cuts.position.back(), 1u);
}

// ---- queries ------------------------------------------------------------------------------

struct QueryCase {
  const char* id;
  std::vector<std::pair<int, uint32_t>> slots;  // slot, position (the end slot included)
  uint32_t at;                                  // argument: a slot or a position
  // 64 bits wide, so that it holds slot numbers as well as positions from 0x80000000 up without a
  // change of sign.
  int64_t expected;
};

CutList PlanOf(const QueryCase& c) {
  CutList cuts;
  cuts.position.back() = 10000;
  // Writes the slots directly, past AddMark's checks, so a row can hold equal marks or a mark at
  // the end position. The slots must exist in a fresh table, since nothing grows it here.
  for (auto [slot, position] : c.slots) cuts.position[slot] = position;
  return cuts;
}

// A whole table replaced among slot edits, on a table of another size: Undo walks back through
// it to the first table and Redo forward to the last, each edit on the table it was made on.
TEST_F(CutListTest, WholePlanEditUndoesAndRedoesAmongSlotEdits) {
  cuts.position.back() = 10000;
  AddMark(&cuts, &history, &ui, 500);
  const CutList first = cuts;
  CutList next = cuts;
  // Makes the new table larger than the current one, so undoing the replacement has to restore the
  // table's size as well as its contents.
  ASSERT_TRUE(GrowMarkSlots(&next, 400));
  next.position[1] = 0;
  next.position[300] = 7000;
  next.cutFlag[300] = 1;
  ReplacePlan(&cuts, &history, &ui, next);
  EXPECT_EQ(cuts.position, next.position);
  EXPECT_TRUE(UndoEnabled());
  EXPECT_FALSE(RedoEnabled());
  // Slot 300 exists only in the new table. Its flag goes from 1 to 0 here, so the first Undo must
  // bring back the 1 before the second swaps the tables.
  ToggleSegment(&cuts, &history, &ui, 300);
  const CutList last = cuts;

  ASSERT_TRUE(Undo(&cuts, &history, &ui));
  EXPECT_EQ(cuts.position, next.position);
  EXPECT_EQ(cuts.cutFlag, next.cutFlag);
  ASSERT_TRUE(Undo(&cuts, &history, &ui));
  EXPECT_EQ(cuts.position, first.position);
  EXPECT_EQ(cuts.cutFlag, first.cutFlag);
  ASSERT_TRUE(Undo(&cuts, &history, &ui));
  EXPECT_EQ(cuts.position[1], 0u);
  EXPECT_FALSE(UndoEnabled());

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Redo(&cuts, &history, &ui));
  EXPECT_EQ(cuts.position, last.position);
  EXPECT_EQ(cuts.cutFlag, last.cutFlag);
  EXPECT_FALSE(RedoEnabled());
}

// The next boundary is the smallest position strictly above the slot's own, wherever it is stored.
// Slot 2 at 1000 skips its twin in slot 1 and gives 4000; a mark at 10000, level with the end, has
// nothing above it and gives 0.
TEST(CutListQueries, NextBoundary) {
  const QueryCase cases[] = {
      {"startToEnd", {}, 0, 10000},
      {"unordered", {{5, 3000}, {2, 1000}, {9, 2000}}, 0, 1000},
      {"fromMiddle", {{5, 3000}, {2, 1000}, {9, 2000}}, 9, 3000},
      {"lastMark", {{5, 3000}, {2, 1000}}, 5, 10000},
      {"equalMarksSkipped", {{1, 1000}, {2, 1000}, {3, 4000}}, 2, 4000},
      {"endHasNone", {}, kInitialEndSlot, 0},
      {"markAtEnd", {{1, 10000}}, 1, 0},
      {"positionsAbove2To31", {{1, 0x80000000u}}, kInitialEndSlot, 0x80000000u},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(NextBoundary(PlanOf(c), static_cast<int>(c.at)), c.expected) << c.id;
  }
}

// A mark exactly at the position does not count, so 1000 still belongs to the segment from the
// start and 1001 to slot 3. With no mark below, the answer is slot 0.
TEST(CutListQueries, SegmentAt) {
  const QueryCase cases[] = {
      {"empty", {}, 500, 0},
      {"beforeFirst", {{3, 1000}}, 1000, 0},  // strictly less
      {"justAfter", {{3, 1000}}, 1001, 3},
      {"greatestBelow", {{7, 4000}, {3, 1000}, {4, 2000}}, 3999, 4},
      {"equalLowestWins", {{7, 2000}, {4, 2000}}, 2500, 4},
      {"atZero", {{3, 1000}}, 0, 0},
      {"positionsAbove2To31", {{2, 0x80000000u}, {3, 5000}}, 0x90000000u, 2},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(SegmentAt(PlanOf(c), c.at), c.expected) << c.id;
  }
}

// Empty slots take part as position 0: from 100, the empty slot 2 is 100 steps away and beats 5000
// at 4900. Ties go to the lowest slot, so an all-empty plan gives 1; slot 0 is no candidate.
// Callers can thus receive an empty slot.
TEST(CutListQueries, NearestMark) {
  const QueryCase cases[] = {
      {"allEmpty", {}, 900, 1},
      {"emptySlotsCountAsZero", {{1, 5000}}, 100, 2},
      {"nearer", {{1, 5000}, {2, 9000}, {3, 1000}}, 8000, 2},
      {"aboveAndBelow", {{1, 5000}, {2, 9000}, {3, 1000}}, 4000, 1},
      {"tieLowestWins", {{1, 3000}, {2, 5000}}, 4000, 1},
      {"tieBetweenLaterSlots", {{5, 3000}, {2, 5000}}, 4000, 2},
      {"positionsAbove2To31", {{1, 0x10000000u}, {2, 0xF0000000u}}, 0xE0000000u, 2},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(NearestMark(PlanOf(c), c.at), c.expected) << c.id;
  }
}

}  // namespace
}  // namespace spl
