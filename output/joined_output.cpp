// Placeholder so every target links; replaced by the real implementation.
#include "output/output.h"

namespace spl {

OutputReport WriteJoinedOutput(const SourceWave&, bool, const CutList&, const AppSettings&, FileOps&,
                               UserInterface*) { return {}; }
void RequestOutputStop() {}
bool OutputStopRequested() { return false; }

}  // namespace spl
