// Joined and split output of the kept segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"
#include "detect/cut_list.h"
#include "platform/platform.h"
#include "source/source_wave.h"

namespace spl {

enum OutputStatus : int {
  kOutputWritten = 0,
  kOutputNothingLoaded,  // no envelope: nothing done, nothing drawn
  kOutputSameAsSource,   // "出力ファイル名が入力ファイルと同じです。"
  kOutputNamesRepeat,    // "出力ファイル名が重複します。"
  kOutputWriteFailed,    // "ファイルの書き込みに失敗しました。" caption "Error"
  kOutputInterrupted,    // the run was asked to stop (SIGINT/SIGTERM of the batch command)
};

struct OutputReport {
  OutputStatus status = kOutputWritten;
  std::vector<std::string> written;  // the files written completely, in order
  uint64_t keptSteps = 0;            // EnvelopeSteps of kept segments
  uint64_t cutSteps = 0;
};

// Writes the kept segments into stem + OutputSuffix + ".wav" (and, split, one numbered file
// per kept segment). Shows the failure messages through ui and draws the progress box; the
// caller repaints afterwards. envelopePresent false returns kOutputNothingLoaded.
// Nothing is written when a name is the source itself or split names would repeat; every
// file is written under a temporary name and replaces its final name only when whole, and
// the run stops at the first failure. Outputs on different threads each use their own
// transfer buffer; ui, when given, belongs to the calling thread.
OutputReport WriteJoinedOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                               const AppSettings& settings, FileOps& files, UserInterface* ui);
OutputReport WriteSplitOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                              const AppSettings& settings, FileOps& files, UserInterface* ui);

// Set from a signal handler to make a running output stop, remove its temporary file and
// return kOutputInterrupted.
// The flag is async-signal-safe to set and stays set until ResetOutputStop.
void RequestOutputStop();
bool OutputStopRequested();
void ResetOutputStop();

}  // namespace spl
