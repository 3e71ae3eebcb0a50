// Placeholder so every target links; replaced by the real implementation.
#include "source/loader.h"

namespace spl {

LoadPath LoadSource(SourceWave*, int32_t, int32_t, FileOps&, SystemServices&, UserInterface*, int,
                    VolumeEnvelope*) { return kLoadedFromDisk; }
uint32_t FramesPerValue(int32_t) { return 256; }

}  // namespace spl
