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
  kOutputNothingKept,    // "残す部分がないため、出力しませんでした。" caption "Message"
  kOutputSourceChanged,  // "入力ファイルが読み込み後に変更されたため、出力しませんでした。" caption "Error"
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
// Nothing is written when no segment is kept, a name is the source itself, split names would
// repeat, or (reading the file, not a memory image) the source file's size or modification
// time changed since it was loaded; the file is read through the handle the loaded source
// holds. Every file is written unnamed (or under a temporary name where the filesystem has no
// unnamed files), flushed to disk, and replaces its final name only when whole; the folder is
// flushed after the rename. The run stops at the first failure. Outputs on different threads
// each use their own transfer buffer; ui, when given, belongs to the calling thread.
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
