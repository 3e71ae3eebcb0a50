// Split output: every kept segment in a file of its own, stem + NumberSeparator + number
// text + ".wav", numbered from FirstNumber in the order of the recording.
#include "output/output.h"

#include <set>
#include <vector>

#include "output/output_writer.h"
#include "output/stream_copy.h"

namespace spl {

namespace {

// The name of every kept segment's file, known before anything is written. The number runs
// on modulo 10^9, as its nine-digit text does.
std::vector<std::string> SplitNames(const SourceWave& source, const OutputNaming& settings,
                                    size_t count) {
  std::string separator = SettingsFieldText(settings.numberSeparator, kSeparatorBytes);
  std::vector<std::string> names;
  uint32_t number = settings.firstNumber % kNumberModulus;
  for (size_t i = 0; i < count; ++i) {
    names.push_back(SplitOutputName(source, separator.c_str(), number, settings.numberDigits));
    number = (number + 1) % kNumberModulus;
  }
  return names;
}

// The first name that would replace an earlier one of the run, "" when none does.
std::string RepeatedName(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) return name;
  }
  return "";
}

}  // namespace

OutputReport WriteSplitOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                              const OutputNaming& settings, FileOps& files, UserInterface* ui) {
  if (source.media) return WriteMediaOutput(source, envelopePresent, cuts, settings, files, ui, true);
  OutputReport report;
  SegmentList list;
  if (!PrepareOutput(envelopePresent, cuts, &list, &report)) return report;

  std::vector<int> kept = KeptSegments(list);
  std::vector<std::string> names = SplitNames(source, settings, kept.size());
  for (const std::string& name : names) {
    if (IsSourceFile(files, source, name)) {
      report.status = kOutputSameAsSource;
      report.file = name;
      return report;
    }
  }
  std::string repeated = RepeatedName(names);
  if (!repeated.empty()) {
    report.status = kOutputNamesRepeat;
    report.file = repeated;
    return report;
  }

  OutputRun run;
  std::vector<SegmentPlan> plans;
  if (!StartOutputRun(source, files, ui, list, kept, &run, &plans, &report)) return report;
  for (size_t i = 0; i < plans.size(); ++i) {
    // Each file's header comes before its data.
    Result result = WriteOutputFile(&run, names[i], &plans[i], 1, /*headerFirst=*/true);
    RecordFileResult(run, names[i], result, &report);
    if (result != kResultOk) break;
  }
  return report;
}

}  // namespace spl
