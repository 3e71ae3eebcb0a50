// The machinery both output commands share: the progress box and its seconds field, the
// plan of each segment's bytes, and output files written under a temporary name in the same
// folder and renamed over the final name only when they are whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/output.h"
#include "output/segments.h"
#include "platform/platform.h"
#include "source/source_wave.h"

namespace spl {

// The bytes one kept segment puts into an output file: first copyBytes taken from the source
// (file or image), then silenceBytes of silence where its range reaches past dataSize.
struct SegmentPlan {
  uint64_t start = 0;         // first sample byte of the segment in the source's data
  uint64_t copyBytes = 0;     // bytes copied from the source
  uint64_t silenceBytes = 0;  // bytes of silence after them
};

// One output command's hold on the source.
struct OutputRun {
  const SourceWave* source = nullptr;
  FileOps* files = nullptr;
  UserInterface* ui = nullptr;        // may be null: nothing is drawn or shown
  bool fromMemory = false;            // copy from source->image instead of the file
  int sourceHandle = -1;              // disk variant: the loaded source's own open file
  uint64_t presentBytes = 0;          // sample bytes the file holds, at most dataSize
  bool shortSource = false;           // the file ends before dataSize
  uint32_t bytesPerFrame = 0;         // B
  uint8_t silence = 0;                // 128 for 8-bit samples, 0 for 16-bit
  uint64_t totalBytes = 0;            // sample bytes the run writes, for the progress bar
  uint64_t doneBytes = 0;             // of them, written so far
  int systemError = 0;                // errno of the call that failed a file, 0 when none
};

// Fills the progress box and draws its label, then updates the window.
void DrawOutputProgressBox(UserInterface* ui);
// The six cells of the seconds field for a byte offset of the source.
void DrawSourceSeconds(UserInterface* ui, uint64_t offset, const WaveFormat& format);
// The six characters of the seconds field: two blanks, then the last four digits, each place
// above the ones blank while the value is below it.
std::string SecondsFieldText(uint64_t seconds);

// True when name is the source file itself: the same path, or the same device and inode
// (another spelling, a link) as the file at the source's path or the file loaded from it.
bool IsSourceFile(FileOps& files, const SourceWave& source, const std::string& name);

// Segment list totals for the report.
void CountSteps(const SegmentList& list, OutputReport* report);

// True when the list holds a kept segment.
bool AnySegmentKept(const SegmentList& list);

// Takes hold of the source for a run. The disk variant reads through the file the loaded
// source holds open and checks that it is still the file that was loaded (size and
// modification time); the sample bytes it holds come from that size. The memory variant
// copies the image that was analysed and takes the bytes the loader found. Returns
// kOutputWritten when the run may go on, kOutputSourceChanged, or kOutputWriteFailed when
// no file is held or its state cannot be read. Shows no message.
OutputStatus BeginOutputRun(const SourceWave& source, FileOps& files, UserInterface* ui,
                            OutputRun* run);

// The checks both outputs open with: something loaded, and a kept segment. Builds the list
// and the report's totals; false, with report->status set, when the output goes no further.
bool PrepareOutput(bool envelopePresent, const CutList& cuts, SegmentList* list,
                   OutputReport* report);

// Takes hold of the source, draws the working panel and plans the listed kept segments of
// list, adding their bytes to the run's total; false, with report->status set and nothing
// drawn, when the source cannot be held.
bool StartOutputRun(const SourceWave& source, FileOps& files, UserInterface* ui,
                    const SegmentList& list, const std::vector<int>& kept, OutputRun* run,
                    std::vector<SegmentPlan>* plans, OutputReport* report);

// Puts the result of writing name into the report: the file on success, else the status and,
// for a failure, the file and the system's reason.
void RecordFileResult(const OutputRun& run, const std::string& name, Result result,
                      OutputReport* report);

// The indices of the kept segments of list, in order.
std::vector<int> KeptSegments(const SegmentList& list);

// The bytes of a kept segment: within dataSize copied, past it silence; for a short source
// only the whole frames the file holds.
SegmentPlan PlanSegment(const OutputRun& run, const Segment& segment);

// ".<name>.part-<pid>-<n>" in the folder of finalName.
std::string TemporaryName(const std::string& finalName);

// The folder part of a file name ("." when it has none), for the unnamed file and the sync.
std::string FolderOf(const std::string& fileName);

// Where one output file is being written.
struct OutputTarget {
  int handle = -1;         // the open output file
  bool unnamed = false;    // made with CreateUnnamed: it has no name until linked
  bool named = false;      // the temporary name exists and must go on failure
  std::string temporary;   // the temporary name in the final name's folder
};

// An unnamed file in the folder where the filesystem has them, else the temporary name.
bool OpenOutputTarget(FileOps& files, const std::string& finalName, OutputTarget* target);
// The file is whole: flush its data, give it its temporary name (unnamed file), close it,
// rename it over the final name and flush the folder's new entry, so a success means the file
// is on disk. On failure returns false with the temporary name still named in target (when
// it exists and was not renamed) and the handle closed.
bool CommitOutputTarget(FileOps& files, const std::string& finalName, OutputTarget* target);
// Leaves nothing of an output file that will not be committed.
void AbandonOutputTarget(FileOps& files, OutputTarget* target);

// Writes one output file: the header (before the data when headerFirst, else after it, with
// the size of what was written), then the plans' bytes one after the other from the end of
// the header (44 bytes, or 80 for RF64 when the data outgrow 32-bit sizes). Everything goes
// to an unnamed file in finalName's folder (a temporary name where unnamed files are not
// supported), which is flushed to disk, given a temporary name, and renamed over finalName
// only when every write, the flush and the close succeeded; then the folder is flushed. On
// failure or a stop request before the rename nothing of the file is left and any earlier
// file of finalName stays as it was; a failed flush of the folder leaves the new file in
// place and still counts as a failure. Returns kResultOk, kResultWriteFailed (with the
// system's errno, where it gave one, in run->systemError) or kResultInterrupted.
Result WriteOutputFile(OutputRun* run, const std::string& finalName,
                           const SegmentPlan* plans, int planCount, bool headerFirst);

}  // namespace spl
