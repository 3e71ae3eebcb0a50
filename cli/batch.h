// The batch command: every named file (or every *.wav of a named folder) is opened, analysed
// and cut, or its plan printed, several files at once, results printed in the order given.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "doc/settings.h"
#include "cli/options.h"
#include "platform/platform.h"

namespace spl {

// The values of the locale variables (null for one not set), as LanguageFromEnvironment
// takes them.
struct LocaleVariables {
  const char* language = nullptr;    // LANGUAGE
  const char* lcAll = nullptr;       // LC_ALL
  const char* lcMessages = nullptr;  // LC_MESSAGES
  const char* lang = nullptr;        // LANG
};

// Where the run finds its settings and how it reports.
struct BatchContext {
  std::string programDir;     // config.cfg is looked for as the desktop program looks for it
  std::string configPath;     // when not empty, read this file instead
  bool showProgress = false;  // draw a progress bar on err (it is a terminal)
  SystemServices* system = nullptr;  // threads, memory and processors; null: the real ones
  // A stop while files are analysed ends the process shortly after, without waiting for a
  // long analysis to finish (nothing is written in that pass). Only the program sets it.
  bool abandonOnStop = false;
  // The locale the messages follow when settings.json names no language; null: the
  // process environment's.
  const LocaleVariables* locale = nullptr;
};

// The whole command with the real program directory and a progress bar when standard error
// is a terminal. Returns the exit status: 0 every file done, 1 one failed, 2 bad options,
// 128 + the signal after SIGINT or SIGTERM. The messages are in the language settings.json
// names, else in the desktop's (the context's locale, or the environment's).
// A run that writes goes in two passes: every file is opened and analysed first, then every
// output name of the run is checked against every input (by device and inode) and every
// other output, and only then are the outputs written. A file whose output would replace an
// input of the run, or a name an earlier file of the run writes, is refused; the lines are
// the same for every number of jobs.
int RunBatch(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int RunBatchIn(const BatchContext& context, int argc, const char* const* argv, std::ostream& out,
               std::ostream& err);

// One input of the run: a file to process, or a folder that gave nothing (error set).
struct BatchItem {
  std::string path;   // as given, or folder + "/" + name
  std::string error;  // UTF-8 message when the argument itself failed
};

// Files named and the recordings (by extension, any case, not recursive) of folders named,
// in name order.
std::vector<BatchItem> ExpandInputs(const std::vector<std::string>& inputs);

// The directory of the running executable (/proc/self/exe), without a trailing '/'.
std::string ProgramDirectory();

// SIGINT and SIGTERM make running outputs stop and remove their temporary files; the run
// then ends with 128 + the signal. A second signal ends the process at once.
void InstallStopSignalHandlers();
int StopSignalReceived();  // 0 while none arrived

}  // namespace spl
