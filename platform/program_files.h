// Where the program's own files lie: beside it (a build or an unpacked folder) or, for an
// installed program in <prefix>/bin, under <prefix>/share/spotlift.
#pragma once

#include <string>

namespace spl {

// The folder of img/01.bmp, manual.htm and the icon, and whether the program is installed.
struct ProgramFiles {
  std::string dataDir;     // no trailing '/'; the program's folder unless installed
  bool installed = false;  // true when the files were found under share/spotlift
};

// Looks beside the program first (img/01.bmp there), then at <prefix>/share/spotlift where
// programDir is <prefix>/bin, then at the share/spotlift of the prefix the build was made
// for. When none holds the picture, the program's folder stands (and the start reports the
// missing picture as before).
ProgramFiles LocateProgramFiles(const std::string& programDir);

// The same search with the install folders given, for tests: binDir and dataDir relative
// to the prefix (e.g. "bin", "share/spotlift"), fullDataDir absolute.
ProgramFiles LocateProgramFilesIn(const std::string& programDir, const std::string& binDir,
                                  const std::string& dataDir, const std::string& fullDataDir);

// programDir/name, or dataDir/name of the installed program's files.
std::string ProgramFilePath(const std::string& programDir, const std::string& name);

}  // namespace spl
