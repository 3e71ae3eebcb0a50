// Joined output: every kept segment, in the order of the recording, in one new WAV file
// named stem + OutputSuffix + ".wav".
#include "output/output.h"

#include <vector>

#include "output/output_writer.h"
#include "output/stream_copy.h"

namespace spl {

OutputReport WriteJoinedOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                               const OutputNaming& settings, FileOps& files, UserInterface* ui) {
  if (source.media) return WriteMediaOutput(source, envelopePresent, cuts, settings, files, ui, false);
  OutputReport report;
  if (!envelopePresent) {
    report.status = kOutputNothingLoaded;
    return report;
  }
  SegmentList list;
  BuildSegmentList(cuts, &list);
  CountSteps(list, &report);
  // A file of no kept stretch holds nothing worth having: none is written.
  if (!AnySegmentKept(list)) {
    report.status = kOutputNothingKept;
    ShowOutputStatus(ui, report.status);
    return report;
  }

  std::string suffix = SettingsFieldText(settings.outputSuffix, kSuffixBytes);
  std::string name = JoinedOutputName(source, suffix.c_str());
  if (IsSourceFile(files, source, name)) {
    report.status = kOutputSameAsSource;
    ShowOutputStatus(ui, report.status);
    return report;
  }

  OutputRun run;
  report.status = BeginOutputRun(source, files, ui, &run);
  if (report.status != kOutputWritten) {
    ShowOutputStatus(ui, report.status);
    return report;
  }
  // The working panel only for a run that writes: a refusal shows its box alone.
  DrawOutputProgressBox(ui);
  std::vector<SegmentPlan> plans;
  for (int r = 0; r < list.count; ++r) {
    if (list.segments[r].cut) continue;
    SegmentPlan plan = PlanSegment(run, list.segments[r]);
    run.totalBytes += plan.copyBytes + plan.silenceBytes;
    plans.push_back(plan);
  }

  StepResult result = WriteOutputFile(&run, name, plans.data(), static_cast<int>(plans.size()),
                                      /*headerFirst=*/false);
  if (result == kStepFailed) {
    report.status = kOutputWriteFailed;
    ShowOutputStatus(ui, report.status);
  } else if (result == kStepStopped) {
    report.status = kOutputInterrupted;
  } else {
    report.written.push_back(name);
  }
  return report;
}

}  // namespace spl
