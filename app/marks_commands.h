// The window's marks: the sidecar kept beside the recording after each change of the plan and
// each output, taken back at the next Open; ファイル → マークを読み込む / マークを書き出す /
// 自動検出に戻す (1025..1027), and the analysis run again on what is in memory.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// True for kCmdImportMarks, kCmdExportMarks and kCmdRedetect.
bool IsMarksCommand(uint32_t commandId);
// Runs one of them; with no recording loaded or a long operation running it does nothing.
void RunMarksCommand(App* app, Platform& platform, uint32_t commandId);

// True when the plan holds changes made by hand: a stretch the analysis (or the sidecar it
// came from) does not have, imported ones included, or a plan taken from a sidecar that had
// them.
bool PlanHasHandChanges(const App& app);
// Before the hand changes are let go (a re-analysis): one Yes/No question when there are
// any. True to go on.
bool ConfirmDroppingHandChanges(App* app, Platform& platform);

// The analysis again on the envelope in memory with the current source mode and detector:
// plan and history replaced, the view repainted, the sidecar written.
void ReanalyseLoaded(App* app, Platform& platform);

// On the Open's worker, once the recording was accepted: its sidecar read and, when it
// matches, its plan laid over the marks and taken as the notes. reanalyse skips the sidecar
// (a reload). Returns the SidecarState; *edited tells whether a matching sidecar held hand
// changes.
int32_t TakeSidecarPlan(App* app, Platform& worker, bool reanalyse, bool* edited);
// On the window's thread after an accepted Open: the band note of the sidecar, the plan taken
// as seen; after a reload (reanalyse) the new analysis is written beside the recording.
void FinishOpenMarks(App* app, Platform& platform, int32_t sidecarState, bool edited,
                     bool reanalyse);

// After an output that wrote files: the plan written beside the recording (not over a stale or
// malformed sidecar that no change has replaced yet).
void SaveMarksAfterOutput(App* app, Platform& platform);

// After every message of the window: a plan the user changed since it was last seen is written
// beside the recording, and the states of 1025..1027 follow the loaded recording and the long
// operations.
void AfterWindowMessage(App* app, Platform& platform);

}  // namespace spl
