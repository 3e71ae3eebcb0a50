// A fresh App.
#include "app/app_state.h"

namespace spl {

void InitApp(App* app) {
  *app = App{};
  app->settings = DefaultSettings();
  app->cuts.position.back() = 1;
  app->view.length = 1;
}

}  // namespace spl
