// The in-process run of the batch command for tests.
#include "tests/support/cli_run.h"

#include <sstream>

#include "cli/batch.h"

namespace spl::test {

CliResult RunCli(const std::vector<std::string>& args, const std::string& configPath,
                 SystemServices* system) {
  std::vector<const char*> argv = {"spotlift-cut"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  BatchContext context;
  context.programDir = "/nonexistent-program-dir";
  context.configPath = configPath;
  context.system = system;
  std::ostringstream out, err;
  CliResult result;
  result.status = RunBatchIn(context, static_cast<int>(argv.size()), argv.data(), out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

}  // namespace spl::test
