// Placeholder so every target links; replaced by the real implementation.
#include "app/main_window.h"

namespace spl {

CreateResult CreateMainWindow(App*, Platform&) { return kCreated; }
uint32_t MainWindowProc(App*, Platform&, const Message&) { return 0; }
int RunMessageLoop(App*, Platform&) { return 0; }

}  // namespace spl
