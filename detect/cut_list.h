// The cut plan: boundary slots with keep/cut flags, and the edit history behind Undo/Redo.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace spl {

constexpr int kCutSlots = 257;   // slot 0 start, 1..255 marks, 256 end
constexpr int kEndSlot = 256;
constexpr int kFirstMarkSlot = 1;
constexpr int kLastMarkSlot = 255;

// Command ids of the Edit menu items whose states the history sets.
constexpr uint32_t kCmdUndo = 1009;
constexpr uint32_t kCmdRedo = 1010;

struct CutList {
  uint32_t position[kCutSlots] = {};  // boundary positions in EnvelopeSteps; 0 = empty mark slot
  uint8_t cutFlag[kCutSlots - 1] = {};  // 1 = the segment beginning at this slot is cut
};

enum EditKind : int32_t { kEditNone = 0, kEditAddMark = 1, kEditRemoveMark = 2, kEditToggle = 3 };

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
};

// Empties the plan (end slot 1) and the history's records, head and cursor.
void ResetCutList(CutList* cuts, EditHistory* history);

// Edits. Each records itself and sets the Undo/Redo menu states through ui (may be null).
// AddMark returns false when nothing changed and nothing should be redrawn (P already held).
bool AddMark(CutList* cuts, EditHistory* history, UserInterface* ui, uint32_t position);
void RemoveMark(CutList* cuts, EditHistory* history, UserInterface* ui, int slot);
void ToggleSegment(CutList* cuts, EditHistory* history, UserInterface* ui, int slot);

// Undo/Redo. Return true when the caller should repaint the view.
bool Undo(CutList* cuts, EditHistory* history, UserInterface* ui);
bool Redo(CutList* cuts, EditHistory* history, UserInterface* ui);

// Queries.
uint32_t NextBoundary(const CutList& cuts, int slot);  // 0 when none lies beyond
int SegmentAt(const CutList& cuts, uint32_t position);
int NearestMark(const CutList& cuts, uint32_t position);

}  // namespace spl
