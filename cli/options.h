// The options of spotlift-cut and their parsing (CLI11).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/settings.h"

namespace spl {

enum PlanFormat : int { kPlanNone = 0, kPlanJson, kPlanText, kPlanLabels, kPlanEdl };
// How progress is shown on standard error: a bar on a terminal, JSON Lines, or nothing.
enum ProgressMode : int { kProgressBar = 0, kProgressJson, kProgressNone };

constexpr int kMaxJobs = 1024;              // more parallel sources than any machine has cores
constexpr size_t kMaxSeparatorText = 3;     // Shift-JIS bytes NumberSeparator holds
constexpr size_t kMaxSuffixText = 15;       // Shift-JIS bytes OutputSuffix holds

// What the command line asks for. Settings fields of -1 (and the has... flags false) leave
// the value of config.cfg or the defaults.
struct BatchOptions {
  int32_t sourceMode = -1;         // 0 manual, 1 tv, 2 streaming
  int32_t sampleCountChoice = -1;  // 1 many, 2 medium, 3 few
  int32_t readMode = -1;           // 0 disk, 1 memory
  int32_t detector = -1;           // DetectorCode: 0 classic, 1 precise
  int planFormat = kPlanNone;      // kPlan...: print the plan, write no audio
  bool split = false;              // one numbered file per kept stretch
  bool hasSuffix = false;
  std::string suffixSjis;          // OutputSuffix for this run, Shift-JIS
  bool hasSeparator = false;
  std::string separatorSjis;       // NumberSeparator for this run, Shift-JIS
  int64_t digits = -1;             // NumberDigits for this run
  int64_t firstNumber = -1;        // FirstNumber for this run
  int32_t outputFormat = -1;       // 0 the source's own format, 1 WAV
  int32_t streamOrdinal = -1;      // audio stream of a media source, counted from 0
  int jobs = 0;                    // parallel sources; 0 takes the number of cores
  bool quiet = false;              // no progress bar
  int progressMode = kProgressBar; // --progress; quiet turns the bar off
  std::string reportPath;          // --report: the page of every plan, empty for none
  std::string applyPath;           // --apply: the marks file the plan is taken from, or empty
  bool applySidecar = false;       // --apply sidecar: each recording's own sidecar, if it matches
  std::vector<std::string> inputs; // files and folders, as given
};

// Parses argv. Returns -1 when the run should go on; otherwise the exit status (0 after
// --help or --version, 2 for bad options), with the text to print in *out or *err.
int ParseBatchOptions(int argc, const char* const* argv, BatchOptions* options, std::string* out,
                      std::string* err);

// Checks a name text given in UTF-8 and converts it to Shift-JIS. On failure returns false
// with the reason in *problem (UTF-8).
bool ConvertNameText(const std::string& utf8, size_t maxSjisBytes, std::string* sjis,
                     std::string* problem);

// The settings a plan was made with, as one line ("mode tv, samples medium, read disk").
std::string SettingsSummary(const AppSettings& settings);

// The options' settings over the ones read from config.cfg.
void ApplyOptionsToSettings(const BatchOptions& options, AppSettings* settings);

}  // namespace spl
