// Placeholder so every target links; replaced by the real implementation.
#include "detect/analysis.h"

namespace spl {

void DetectCommercials(CutList*, int32_t, uint32_t, UserInterface*) {}

}  // namespace spl
