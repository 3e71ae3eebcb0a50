// The cut plan: boundary slots with keep/cut flags, and the edit history behind Undo/Redo.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace spl {

// A fresh table holds slot 0 (the start), 255 mark slots and the end slot. It grows past them
// whenever a scan, the detection or an added mark needs another mark slot; the end slot is
// always the last one, right after the last mark slot.
constexpr int kFirstMarkSlot = 1;
constexpr int kInitialMarkSlots = 255;
constexpr int kInitialEndSlot = kInitialMarkSlots + 1;

// Command ids of the Edit menu items whose states the history sets.
constexpr uint32_t kCmdUndo = 1009;
constexpr uint32_t kCmdRedo = 1010;

struct CutList {
  // Boundary positions in EnvelopeSteps, one per slot: slot 0 the start (0), then the mark
  // slots (0 = empty), then the end slot as the last element.
  std::vector<uint32_t> position = std::vector<uint32_t>(kInitialEndSlot + 1, 0);
  // One per slot but the end slot: 1 = the segment beginning at this slot is cut.
  std::vector<uint8_t> cutFlag = std::vector<uint8_t>(kInitialEndSlot, 0);
};

// The end slot (the last one) and the last mark slot before it.
inline int EndSlot(const CutList& cuts) { return static_cast<int>(cuts.position.size()) - 1; }
inline int LastMarkSlot(const CutList& cuts) { return EndSlot(cuts) - 1; }

// Makes room for at least markSlots mark slots: the new slots are empty with flag 0, and the
// end slot moves behind them with its position. False, with the table unchanged, when the
// memory cannot be had.
bool GrowMarkSlots(CutList* cuts, int markSlots);

// Empties slot 0, every mark slot and every flag, and takes the table back to its 255 mark
// slots; the end slot keeps its position.
void ClearMarks(CutList* cuts);

enum EditKind : int32_t {
  kEditNone = 0,
  kEditAddMark = 1,
  kEditRemoveMark = 2,
  kEditToggle = 3,
  kEditWholePlan = 4,  // the whole table replaced (an import): slot, value and flag unused
};

struct EditRecord {
  int32_t kind = kEditNone;  // EditKind; kEditNone for a record never written
  int32_t slot = 0;          // CutList slot the edit changed
  int32_t value = 0;         // add/remove: the position in EnvelopeSteps; toggle: the new flag
  int32_t flag = 0;          // add/remove: the slot's cutFlag; toggle: unused
};

struct EditHistory {
  EditRecord records[4];
  int32_t head = 0;         // ring index of the newest record
  int32_t cursor = 0;       // ring index of the record the next Undo reverts
  int32_t undoCount = 0;    // edits that Undo may still revert
  int32_t afterUndoRedo = 0;  // 1 when the last history action was Undo or Redo
  // Per record of a whole-plan edit: the table on the other side of it (the one before the
  // edit while it stands, the one after it once undone); empty for the other records.
  CutList plans[4];
};

// Empties the plan (255 empty mark slots, end slot 1) and the history's records, head and
// cursor.
void ResetCutList(CutList* cuts, EditHistory* history);

// Edits. Each records itself and sets the Undo/Redo menu states through ui (may be null).
// AddMark returns false when nothing changed and nothing should be redrawn (P already held);
// with every mark slot in use it adds one, and only when that memory cannot be had does
// nothing change.
bool AddMark(CutList* cuts, EditHistory* history, UserInterface* ui, uint32_t position);
void RemoveMark(CutList* cuts, EditHistory* history, UserInterface* ui, int slot);
void ToggleSegment(CutList* cuts, EditHistory* history, UserInterface* ui, int slot);

// Replaces the whole table by next as one edit, which Undo and Redo take back and forth.
void ReplacePlan(CutList* cuts, EditHistory* history, UserInterface* ui, CutList next);

// Undo/Redo. Return true when the caller should repaint the view.
bool Undo(CutList* cuts, EditHistory* history, UserInterface* ui);
bool Redo(CutList* cuts, EditHistory* history, UserInterface* ui);

// Queries.
uint32_t NextBoundary(const CutList& cuts, int slot);  // 0 when none lies beyond
int SegmentAt(const CutList& cuts, uint32_t position);
int NearestMark(const CutList& cuts, uint32_t position);

// Every slot's position in ascending order, for asking NextBoundary of many slots at once.
std::vector<uint32_t> SortedPositions(const CutList& cuts);
// NextBoundary of a slot holding from, answered from SortedPositions: the smallest position
// greater than from, 0 when none lies beyond.
uint32_t NextBoundaryIn(const std::vector<uint32_t>& sorted, uint32_t from);

}  // namespace spl
