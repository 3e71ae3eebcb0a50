// Joined output: every kept segment, in the order of the recording, in one new WAV file
// named stem + OutputSuffix + ".wav".
#include "output/output.h"

#include <vector>

#include "output/output_writer.h"
#include "output/stream_copy.h"

namespace spl {

// Runs its refusals before creating a file, then writes all kept segments in a single pass. A
// media source goes to WriteMediaOutput instead; otherwise PrepareOutput builds the segment list,
// StartOutputRun turns the kept ones into byte plans, and WriteOutputFile copies those one after
// another.
OutputReport WriteJoinedOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                               const OutputNaming& settings, FileOps& files, UserInterface* ui) {
  if (source.media) return WriteMediaOutput(source, envelopePresent, cuts, settings, files, ui, false);
  OutputReport report;
  SegmentList list;
  if (!PrepareOutput(envelopePresent, cuts, &list, &report)) return report;

  std::string suffix = SettingsFieldText(settings.outputSuffix, kSuffixBytes);
  std::string name = JoinedOutputName(source, suffix.c_str());
  // Must come before the write, whose final rename would otherwise replace the recording.
  if (IsSourceFile(files, source, name)) {
    report.status = kOutputSameAsSource;
    report.file = name;
    return report;
  }

  OutputRun run;
  std::vector<SegmentPlan> plans;
  // On refusal the report already has its status, along with the step counts from PrepareOutput.
  if (!StartOutputRun(source, files, ui, list, KeptSegments(list), &run, &plans, &report)) {
    return report;
  }
  Result result = WriteOutputFile(&run, name, plans.data(), static_cast<int>(plans.size()),
                                  /*headerFirst=*/false);
  RecordFileResult(run, name, result, &report);
  return report;
}

}  // namespace spl
