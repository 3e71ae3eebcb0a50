// Placeholder so every target links; replaced by the real implementation.
#include "app/open_source.h"

namespace spl {

void ResetSource(App*) {}
HeaderStatus OpenSourcePath(App*, Platform&, const std::string&) { return kHeaderUnsupported; }
bool OpenSource(App*, Platform&) { return false; }

}  // namespace spl
