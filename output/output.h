// Joined and split output of the kept segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "detect/cut_list.h"
#include "output/output_naming.h"
#include "platform/platform.h"
#include "platform/results.h"
#include "source/source_wave.h"

namespace spl {

// Menu command ids of the two outputs (the menu table of app/ lists them); an accepted
// source enables them.
enum : uint32_t { kCmdSplitOutput = 1006, kCmdJoinedOutput = 1007 };

// What an output gives: the results of the one table, under the names the writers use.
using OutputStatus = Result;
constexpr Result kOutputWritten = kResultOk;
constexpr Result kOutputNothingLoaded = kResultNothingLoaded;  // nothing done, nothing drawn
constexpr Result kOutputSameAsSource = kResultSameAsSource;
constexpr Result kOutputNamesRepeat = kResultNamesRepeat;
constexpr Result kOutputWriteFailed = kResultWriteFailed;
constexpr Result kOutputInterrupted = kResultInterrupted;  // SIGINT/SIGTERM of the batch command
constexpr Result kOutputNothingKept = kResultNothingKept;
constexpr Result kOutputSourceChanged = kResultSourceChanged;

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
                               const OutputNaming& settings, FileOps& files, UserInterface* ui);
OutputReport WriteSplitOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                              const OutputNaming& settings, FileOps& files, UserInterface* ui);

// Set from a signal handler to make a running output stop, remove its temporary file and
// return kOutputInterrupted.
// The flag is async-signal-safe to set and stays set until ResetOutputStop.
void RequestOutputStop();
bool OutputStopRequested();
void ResetOutputStop();

}  // namespace spl
