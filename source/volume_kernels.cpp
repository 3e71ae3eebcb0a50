// Placeholder so every target links; replaced by the real implementation.
#include "source/volume_kernels.h"

namespace spl {

void VolumeKernel16(const KernelParams&) {}
void VolumeKernel8(const KernelParams&) {}
void PlainVolumeKernel16(const KernelParams&) {}
void PlainVolumeKernel8(const KernelParams&) {}
uint32_t KernelReach(const KernelParams&, uint32_t) { return 0; }

}  // namespace spl
