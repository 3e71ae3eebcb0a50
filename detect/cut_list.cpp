// Placeholder so every target links; replaced by the real implementation.
#include "detect/cut_list.h"

namespace spl {

void ResetCutList(CutList*, EditHistory*) {}
bool AddMark(CutList*, EditHistory*, UserInterface*, uint32_t) { return false; }
void RemoveMark(CutList*, EditHistory*, UserInterface*, int) {}
void ToggleSegment(CutList*, EditHistory*, UserInterface*, int) {}
bool Undo(CutList*, EditHistory*, UserInterface*) { return false; }
bool Redo(CutList*, EditHistory*, UserInterface*) { return false; }
uint32_t NextBoundary(const CutList&, int) { return 0; }
int SegmentAt(const CutList&, uint32_t) { return 0; }
int NearestMark(const CutList&, uint32_t) { return 1; }

}  // namespace spl
