// Long work of the window (an Open's load and analysis, an output) on a worker thread. The
// worker draws its panel on a copy of the window surface and reports through the queue; the
// window shows that copy, answers paints and its close box meanwhile, and keeps other input
// for when the work has ended, as input waited in the queue while the work ran.
#pragma once

#include <cstdint>
#include <functional>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

// Messages of a worker (the application's own range).
enum : uint32_t {
  kMsgWorkProgress = 0x8001,  // the worker's panel changed
  kMsgWorkDone = 0x8002,      // the worker has ended
};

// What the worker runs, with a platform whose user interface draws on the surface copy and
// records the rest, and whose files fail once the work is cancelled. Returns whether the
// view is to be repainted when the work has ended.
using WorkBody = std::function<bool(Platform& workerPlatform)>;
// What the window does on its own thread once the work has ended and its calls are shown,
// before the repaint.
using WorkEnd = std::function<void(Platform& platform)>;

// Starts the work; cancellable work (an Open) ends early when the window closes, the rest
// runs to its end first. Without a thread to run on, the body runs here and now.
void StartWork(App* app, Platform& platform, bool cancellable, WorkBody body,
               WorkEnd onEnd = WorkEnd());
bool WorkRunning(const App& app);

// What the main window does with a message while work runs or as it ends: the worker's own
// messages, a paint (the panel is shown again) and a close (the work ends first) are handled
// here; every other message is kept. True when the message was dealt with.
bool WorkTakesMessage(App* app, Platform& platform, const Message& message);

// The messages kept during the work, in order, once it has ended; for the main loop.
bool TakeKeptMessage(App* app, Message* message);

// Ends running work and waits for its worker: cancellable work is cancelled (its files fail),
// other work runs to its end. What it would show is dropped.
void FinishWorkNow(App* app, Platform& platform);

}  // namespace spl
