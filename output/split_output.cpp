// Split output: every kept segment in a file of its own, stem + NumberSeparator + number
// text + ".wav", numbered from FirstNumber in the order of the recording.
#include "output/output.h"

#include <set>
#include <vector>

#include "output/output_writer.h"
#include "output/stream_copy.h"

namespace spl {

OutputReport WriteSplitOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                              const OutputNaming& settings, FileOps& files, UserInterface* ui) {
  if (source.media) return WriteMediaOutput(source, envelopePresent, cuts, settings, files, ui, true);
  OutputReport report;
  if (!envelopePresent) {
    report.status = kOutputNothingLoaded;
    return report;
  }
  SegmentList list;
  BuildSegmentList(cuts, &list);
  CountSteps(list, &report);
  if (!AnySegmentKept(list)) {
    report.status = kOutputNothingKept;
    ShowOutputStatus(ui, report.status);
    return report;
  }

  // Every name of the run is known before anything is written. The number runs on modulo
  // 10^9, as its nine-digit text does.
  std::string separator = SettingsFieldText(settings.numberSeparator, kSeparatorBytes);
  std::vector<int> kept;
  std::vector<std::string> names;
  uint32_t number = settings.firstNumber % kNumberModulus;
  for (int r = 0; r < list.count; ++r) {
    if (list.segments[r].cut) continue;
    kept.push_back(r);
    names.push_back(SplitOutputName(source, separator.c_str(), number, settings.numberDigits));
    number = (number + 1) % kNumberModulus;
  }
  for (const std::string& name : names) {
    if (IsSourceFile(files, source, name)) {
      report.status = kOutputSameAsSource;
      ShowOutputStatus(ui, report.status);
      return report;
    }
  }
  // A later file of the run would replace an earlier one.
  if (std::set<std::string>(names.begin(), names.end()).size() != names.size()) {
    report.status = kOutputNamesRepeat;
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
  for (int r : kept) {
    SegmentPlan plan = PlanSegment(run, list.segments[r]);
    run.totalBytes += plan.copyBytes + plan.silenceBytes;
    plans.push_back(plan);
  }

  StepResult result = kStepDone;
  for (size_t i = 0; i < plans.size() && result == kStepDone; ++i) {
    // Each file's header comes before its data.
    result = WriteOutputFile(&run, names[i], &plans[i], 1, /*headerFirst=*/true);
    if (result == kStepDone) report.written.push_back(names[i]);
  }
  if (result == kStepFailed) {
    report.status = kOutputWriteFailed;
    ShowOutputStatus(ui, report.status);
  } else if (result == kStepStopped) {
    report.status = kOutputInterrupted;
  }
  return report;
}

}  // namespace spl
