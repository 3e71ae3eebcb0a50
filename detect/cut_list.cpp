// The cut plan's edits (add, remove, toggle), the four-record history behind Undo and Redo,
// and the position queries the view and mouse editing ask of the plan.
#include "detect/cut_list.h"

namespace spl {

namespace {

constexpr int32_t kRingMask = 3;  // four history records: ring indices wrap with & 3

void SetMenu(UserInterface* ui, uint32_t commandId, uint32_t state) {
  if (ui != nullptr) ui->SetMenuState(commandId, state);
}

// The common part of every edit: a new record after the head, Undo enabled, Redo grayed.
// An edit after an Undo or Redo starts a new history.
void RecordEdit(EditHistory* history, UserInterface* ui, int32_t kind, int32_t slot,
                int32_t value, int32_t flag) {
  if (history->afterUndoRedo == 1) history->undoCount = 0;
  history->head = (history->head + 1) & kRingMask;
  history->cursor = history->head;
  EditRecord& record = history->records[history->head];
  record.kind = kind;
  record.slot = slot;
  record.value = value;
  record.flag = flag;
  history->afterUndoRedo = 0;
  history->undoCount += 1;
  SetMenu(ui, kCmdUndo, kMenuEnabled);
  SetMenu(ui, kCmdRedo, kMenuGrayed);
}

bool IsMarkSlot(int slot) { return slot >= kFirstMarkSlot && slot <= kLastMarkSlot; }

// Slots that begin a segment and carry a flag: the start and the marks.
bool IsFlagSlot(int slot) { return slot >= 0 && slot <= kLastMarkSlot; }

}  // namespace

void ResetCutList(CutList* cuts, EditHistory* history) {
  for (int s = 0; s < kEndSlot; ++s) {
    cuts->position[s] = 0;
    cuts->cutFlag[s] = 0;
  }
  cuts->position[kEndSlot] = 1;
  for (EditRecord& record : history->records) record = EditRecord{};
  history->head = 0;
  history->cursor = 0;
}

bool AddMark(CutList* cuts, EditHistory* history, UserInterface* ui, uint32_t position) {
  // Slot 0 and every empty slot hold 0, so a mark at 0 is refused here too. The end slot is
  // not compared: a mark may stand at the end position.
  for (int s = 0; s < kEndSlot; ++s) {
    if (cuts->position[s] == position) return false;
  }
  int slot = 0;
  for (int s = kFirstMarkSlot; s <= kLastMarkSlot; ++s) {
    if (cuts->position[s] == 0) {
      slot = s;
      break;
    }
  }
  if (slot == 0) return true;  // all 255 mark slots in use: nothing changes
  RecordEdit(history, ui, kEditAddMark, slot, static_cast<int32_t>(position),
             cuts->cutFlag[slot]);
  cuts->position[slot] = position;
  return true;
}

void RemoveMark(CutList* cuts, EditHistory* history, UserInterface* ui, int slot) {
  if (!IsMarkSlot(slot)) return;
  RecordEdit(history, ui, kEditRemoveMark, slot, static_cast<int32_t>(cuts->position[slot]),
             cuts->cutFlag[slot]);
  cuts->position[slot] = 0;
  cuts->cutFlag[slot] = 0;
}

void ToggleSegment(CutList* cuts, EditHistory* history, UserInterface* ui, int slot) {
  if (!IsFlagSlot(slot)) return;
  uint8_t flag = cuts->cutFlag[slot] != 0 ? 0 : 1;
  cuts->cutFlag[slot] = flag;
  RecordEdit(history, ui, kEditToggle, slot, flag, 0);
}

bool Undo(CutList* cuts, EditHistory* history, UserInterface* ui) {
  const EditRecord& record = history->records[history->cursor];
  if (record.kind != kEditAddMark && record.kind != kEditRemoveMark &&
      record.kind != kEditToggle) {
    history->afterUndoRedo = 1;
    return true;
  }
  switch (record.kind) {
    case kEditAddMark:
      cuts->position[record.slot] = 0;
      cuts->cutFlag[record.slot] = 0;
      break;
    case kEditRemoveMark:
      cuts->position[record.slot] = static_cast<uint32_t>(record.value);
      cuts->cutFlag[record.slot] = static_cast<uint8_t>(record.flag);
      break;
    default:  // kEditToggle
      cuts->cutFlag[record.slot] = static_cast<uint8_t>(~record.value & 1);
      break;
  }
  history->cursor = (history->cursor - 1) & kRingMask;
  history->undoCount -= 1;
  SetMenu(ui, kCmdRedo, kMenuEnabled);
  // Three edits undone in a row: the record four back is the one the next edit overwrites.
  if (((history->cursor - 1) & kRingMask) == history->head || history->undoCount == 0) {
    SetMenu(ui, kCmdUndo, kMenuGrayed);
  }
  history->afterUndoRedo = 1;
  return true;
}

bool Redo(CutList* cuts, EditHistory* history, UserInterface* ui) {
  if (history->cursor == history->head) return false;
  history->cursor = (history->cursor + 1) & kRingMask;
  const EditRecord& record = history->records[history->cursor];
  switch (record.kind) {
    case kEditAddMark:
      cuts->position[record.slot] = static_cast<uint32_t>(record.value);
      cuts->cutFlag[record.slot] = static_cast<uint8_t>(record.flag);
      break;
    case kEditRemoveMark:
      cuts->position[record.slot] = 0;
      cuts->cutFlag[record.slot] = 0;
      break;
    case kEditToggle:
      cuts->cutFlag[record.slot] = static_cast<uint8_t>(record.value);
      break;
    default:
      break;
  }
  history->undoCount += 1;
  history->afterUndoRedo = 1;
  SetMenu(ui, kCmdUndo, kMenuEnabled);
  if (history->cursor == history->head) SetMenu(ui, kCmdRedo, kMenuGrayed);
  return true;
}

uint32_t NextBoundary(const CutList& cuts, int slot) {
  if (slot < 0 || slot >= kCutSlots) return 0;
  const uint32_t from = cuts.position[slot];
  bool found = false;
  uint32_t best = 0;
  for (int s = 0; s < kCutSlots; ++s) {
    uint32_t p = cuts.position[s];
    if (p > from && (!found || p < best)) {
      best = p;
      found = true;
    }
  }
  return best;
}

int SegmentAt(const CutList& cuts, uint32_t position) {
  int best = 0;
  uint32_t bestPosition = 0;
  for (int s = 0; s < kCutSlots; ++s) {
    uint32_t p = cuts.position[s];
    if (p != 0 && p < position && p > bestPosition) {  // strict: of equals the lowest slot
      best = s;
      bestPosition = p;
    }
  }
  return best;
}

int NearestMark(const CutList& cuts, uint32_t position) {
  int best = kFirstMarkSlot;
  uint32_t bestDistance = 0;
  for (int s = kFirstMarkSlot; s <= kLastMarkSlot; ++s) {
    uint32_t p = cuts.position[s];
    uint32_t distance = p > position ? p - position : position - p;
    if (s == kFirstMarkSlot || distance < bestDistance) {
      best = s;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace spl
