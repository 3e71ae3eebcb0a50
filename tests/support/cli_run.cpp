// The in-process run of the batch command for tests.
#include "tests/support/cli_run.h"

#include <sstream>

#include "cli/batch.h"
#include "platform/language.h"

namespace spl::test {

namespace {

CliResult RunIn(const std::vector<std::string>& args, const std::string& configPath,
                SystemServices* system, const LocaleVariables& locale) {
  std::vector<const char*> argv = {"spotlift-cut"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  BatchContext context;
  context.programDir = "/nonexistent-program-dir";
  context.configPath = configPath;
  context.system = system;
  context.locale = &locale;
  std::ostringstream out, err;
  CliResult result;
  result.status = RunBatchIn(context, static_cast<int>(argv.size()), argv.data(), out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& configPath,
                 SystemServices* system) {
  return RunIn(args, configPath, system, LocaleVariables{});
}

CliResult RunCliInLocale(const std::vector<std::string>& args, const LocaleVariables& locale,
                         const std::string& configPath) {
  CliResult result = RunIn(args, configPath, nullptr, locale);
  SetCurrentLanguage(kLanguageJapanese);
  return result;
}

}  // namespace spl::test
