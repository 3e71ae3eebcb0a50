// spotlift-cut: open, analyse and cut WAV recordings without a window.
#include <iostream>

#include "cli/batch.h"

int main(int argc, char** argv) {
  spl::InstallStopSignalHandlers();
  return spl::RunBatch(argc, argv, std::cout, std::cerr);
}
