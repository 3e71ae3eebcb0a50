// Placeholder so every target links; replaced by the real implementation.
#include "source/wave_header.h"

namespace spl {

HeaderStatus ReadWaveHeader(FileOps&, int, WaveHeader*) { return kHeaderUnsupported; }
const char* HeaderStatusMessage(HeaderStatus) { return ""; }
const char* HeaderStatusCaption(HeaderStatus) { return ""; }
uint32_t ExtensionOffset(const std::string&) { return 0; }

}  // namespace spl
