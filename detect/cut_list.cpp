// The cut plan's edits (add, remove, toggle), the four-record history behind Undo and Redo,
// and the position queries the view and mouse editing ask of the plan.
#include "detect/cut_list.h"

#include <algorithm>
#include <new>
#include <utility>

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

bool IsMarkSlot(const CutList& cuts, int slot) {
  return slot >= kFirstMarkSlot && slot <= LastMarkSlot(cuts);
}

// Slots that begin a segment and carry a flag: the start and the marks.
bool IsFlagSlot(const CutList& cuts, int slot) { return slot >= 0 && slot <= LastMarkSlot(cuts); }

// True when bytes can be had now: asked without throwing, so that a table too large for the
// memory refuses to grow instead of ending the program.
bool CanAllocate(uint64_t bytes) {
  if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return false;
  void* probe = ::operator new(static_cast<size_t>(bytes), std::nothrow);
  if (probe == nullptr) return false;
  ::operator delete(probe);
  return true;
}

}  // namespace

bool GrowMarkSlots(CutList* cuts, int markSlots) {
  if (markSlots <= LastMarkSlot(*cuts)) return true;
  const size_t slots = static_cast<size_t>(markSlots) + 2;  // with slot 0 and the end slot
  if (slots > cuts->position.capacity()) {
    // Doubling keeps a scan that adds one mark at a time linear; short of memory for that,
    // exactly what is asked.
    size_t capacity = std::max(slots, cuts->position.capacity() * 2);
    const uint64_t perSlot = sizeof(uint32_t) + sizeof(uint8_t);
    if (!CanAllocate(capacity * perSlot)) capacity = slots;
    if (capacity > cuts->position.max_size() || !CanAllocate(capacity * perSlot)) return false;
    cuts->position.reserve(capacity);
    cuts->cutFlag.reserve(capacity);
  }
  const uint32_t end = cuts->position.back();
  cuts->position.back() = 0;
  cuts->position.resize(slots, 0);
  cuts->position.back() = end;
  cuts->cutFlag.resize(slots - 1, 0);
  return true;
}

void ClearMarks(CutList* cuts) {
  const uint32_t end = cuts->position.back();
  // Shrinking keeps the capacity: no allocation, and a grown table of the last source is
  // ready for the next.
  cuts->position.assign(kInitialEndSlot + 1, 0);
  cuts->position.back() = end;
  cuts->cutFlag.assign(kInitialEndSlot, 0);
}

void ResetCutList(CutList* cuts, EditHistory* history) {
  ClearMarks(cuts);
  cuts->position.back() = 1;
  for (EditRecord& record : history->records) record = EditRecord{};
  for (CutList& plan : history->plans) plan = CutList{};
  history->head = 0;
  history->cursor = 0;
}

bool AddMark(CutList* cuts, EditHistory* history, UserInterface* ui, uint32_t position) {
  // Slot 0 and every empty slot hold 0, so a mark at 0 is refused here too. The end slot is
  // not compared: a mark may stand at the end position.
  const int endSlot = EndSlot(*cuts);
  for (int s = 0; s < endSlot; ++s) {
    if (cuts->position[s] == position) return false;
  }
  int slot = 0;
  for (int s = kFirstMarkSlot; s < endSlot; ++s) {
    if (cuts->position[s] == 0) {
      slot = s;
      break;
    }
  }
  if (slot == 0) {
    // Every mark slot in use: one more, in the end slot's place.
    if (!GrowMarkSlots(cuts, LastMarkSlot(*cuts) + 1)) return true;  // no memory: no change
    slot = LastMarkSlot(*cuts);
  }
  RecordEdit(history, ui, kEditAddMark, slot, static_cast<int32_t>(position),
             cuts->cutFlag[slot]);
  cuts->position[slot] = position;
  return true;
}

void RemoveMark(CutList* cuts, EditHistory* history, UserInterface* ui, int slot) {
  if (!IsMarkSlot(*cuts, slot)) return;
  RecordEdit(history, ui, kEditRemoveMark, slot, static_cast<int32_t>(cuts->position[slot]),
             cuts->cutFlag[slot]);
  cuts->position[slot] = 0;
  cuts->cutFlag[slot] = 0;
}

void ToggleSegment(CutList* cuts, EditHistory* history, UserInterface* ui, int slot) {
  if (!IsFlagSlot(*cuts, slot)) return;
  uint8_t flag = cuts->cutFlag[slot] != 0 ? 0 : 1;
  cuts->cutFlag[slot] = flag;
  RecordEdit(history, ui, kEditToggle, slot, flag, 0);
}

void ReplacePlan(CutList* cuts, EditHistory* history, UserInterface* ui, CutList next) {
  RecordEdit(history, ui, kEditWholePlan, 0, 0, 0);
  history->plans[history->head] = std::move(*cuts);
  *cuts = std::move(next);
}

bool Undo(CutList* cuts, EditHistory* history, UserInterface* ui) {
  const EditRecord& record = history->records[history->cursor];
  if (record.kind != kEditAddMark && record.kind != kEditRemoveMark &&
      record.kind != kEditToggle && record.kind != kEditWholePlan) {
    history->afterUndoRedo = 1;
    return true;
  }
  // Records name slots of the table they were made on (a table never shrinks while a history
  // lasts, and a whole-plan record puts the earlier table back before older records are
  // reached); a slot outside it changes nothing.
  switch (IsFlagSlot(*cuts, record.slot) ? record.kind : kEditNone) {
    case kEditAddMark:
      cuts->position[record.slot] = 0;
      cuts->cutFlag[record.slot] = 0;
      break;
    case kEditRemoveMark:
      cuts->position[record.slot] = static_cast<uint32_t>(record.value);
      cuts->cutFlag[record.slot] = static_cast<uint8_t>(record.flag);
      break;
    case kEditToggle:
      cuts->cutFlag[record.slot] = static_cast<uint8_t>(~record.value & 1);
      break;
    case kEditWholePlan:
      std::swap(*cuts, history->plans[history->cursor]);
      break;
    default:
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
  switch (IsFlagSlot(*cuts, record.slot) ? record.kind : kEditNone) {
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
    case kEditWholePlan:
      std::swap(*cuts, history->plans[history->cursor]);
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
  const int endSlot = EndSlot(cuts);
  if (slot < 0 || slot > endSlot) return 0;
  const uint32_t from = cuts.position[slot];
  bool found = false;
  uint32_t best = 0;
  for (int s = 0; s <= endSlot; ++s) {
    uint32_t p = cuts.position[s];
    if (p > from && (!found || p < best)) {
      best = p;
      found = true;
    }
  }
  return best;
}

int SegmentAt(const CutList& cuts, uint32_t position) {
  const int endSlot = EndSlot(cuts);
  int best = 0;
  uint32_t bestPosition = 0;
  for (int s = 0; s <= endSlot; ++s) {
    uint32_t p = cuts.position[s];
    if (p != 0 && p < position && p > bestPosition) {  // strict: of equals the lowest slot
      best = s;
      bestPosition = p;
    }
  }
  return best;
}

int NearestMark(const CutList& cuts, uint32_t position) {
  const int lastMarkSlot = LastMarkSlot(cuts);
  int best = kFirstMarkSlot;
  uint32_t bestDistance = 0;
  for (int s = kFirstMarkSlot; s <= lastMarkSlot; ++s) {
    uint32_t p = cuts.position[s];
    uint32_t distance = p > position ? p - position : position - p;
    if (s == kFirstMarkSlot || distance < bestDistance) {
      best = s;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<uint32_t> SortedPositions(const CutList& cuts) {
  std::vector<uint32_t> sorted(cuts.position);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

uint32_t NextBoundaryIn(const std::vector<uint32_t>& sorted, uint32_t from) {
  auto next = std::upper_bound(sorted.begin(), sorted.end(), from);
  return next != sorted.end() ? *next : 0;
}

}  // namespace spl
