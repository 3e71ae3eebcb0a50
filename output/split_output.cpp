// Placeholder so every target links; replaced by the real implementation.
#include "output/output.h"

namespace spl {

OutputReport WriteSplitOutput(const SourceWave&, bool, const CutList&, const AppSettings&, FileOps&,
                              UserInterface*) { return {}; }

}  // namespace spl
