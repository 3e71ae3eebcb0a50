// Runs the batch command in this process, as a test sees it: its exit status and what it
// printed on standard output and standard error.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"
#include "platform/platform.h"

namespace spl::test {

struct CliResult {
  int status = -1;  // the exit status
  std::string out;  // standard output
  std::string err;  // standard error
};

// A config.cfg path that is never there: the run takes the built-in settings.
inline constexpr char kNoConfigPath[] = "/nonexistent-program-dir/config.cfg";

// Runs spotlift-cut with args (without the program name) from a program folder that does not
// exist, reading config.cfg at configPath (absent unless the test wrote it), on the given
// system services (null: the real ones). The run's locale is C (its messages Japanese unless
// settings.json names a language), whatever the test's environment holds.
CliResult RunCli(const std::vector<std::string>& args, const std::string& configPath = kNoConfigPath,
                 SystemServices* system = nullptr);
// The same under the given locale variables; the language is Japanese again afterwards.
CliResult RunCliInLocale(const std::vector<std::string>& args, const LocaleVariables& locale,
                         const std::string& configPath = kNoConfigPath);

}  // namespace spl::test
