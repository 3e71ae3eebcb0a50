// The search for the program's own files: beside the program, or in the install prefix.
#include "platform/program_files.h"

#include <unistd.h>

// The install folders the build was configured with (GNUInstallDirs); a build made without
// them finds its files beside the program only.
#ifndef SPOTLIFT_INSTALL_BINDIR
#define SPOTLIFT_INSTALL_BINDIR "bin"
#endif
#ifndef SPOTLIFT_INSTALL_DATADIR
#define SPOTLIFT_INSTALL_DATADIR "share/spotlift"
#endif
#ifndef SPOTLIFT_INSTALL_FULL_DATADIR
#define SPOTLIFT_INSTALL_FULL_DATADIR ""
#endif

namespace spl {

namespace {

constexpr const char* kPictureName = "/img/01.bmp";  // the file every start needs

bool HoldsPicture(const std::string& dir) {
  return !dir.empty() && ::access((dir + kPictureName).c_str(), R_OK) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

ProgramFiles LocateProgramFilesIn(const std::string& programDir, const std::string& binDir,
                                  const std::string& dataDir, const std::string& fullDataDir) {
  ProgramFiles found;
  found.dataDir = programDir;
  if (HoldsPicture(programDir)) return found;
  // A prefix moved as a whole (cmake --install --prefix, a package unpacked elsewhere) keeps
  // the relation between its bin and share folders.
  if (!binDir.empty() && binDir[0] != '/' && EndsWith(programDir, "/" + binDir)) {
    std::string prefix = programDir.substr(0, programDir.size() - binDir.size() - 1);
    std::string candidate = prefix + "/" + dataDir;
    if (HoldsPicture(candidate)) return ProgramFiles{candidate, true};
  }
  if (HoldsPicture(fullDataDir)) return ProgramFiles{fullDataDir, true};
  return found;
}

ProgramFiles LocateProgramFiles(const std::string& programDir) {
  return LocateProgramFilesIn(programDir, SPOTLIFT_INSTALL_BINDIR, SPOTLIFT_INSTALL_DATADIR,
                              SPOTLIFT_INSTALL_FULL_DATADIR);
}

std::string ProgramFilePath(const std::string& programDir, const std::string& name) {
  return LocateProgramFiles(programDir).dataDir + "/" + name;
}

}  // namespace spl
