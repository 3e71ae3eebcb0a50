// The worker of a long operation: its platform (a user interface over a copy of the window
// surface that records what it would show, files that fail once cancelled), the thread, and
// the main window's side: showing the copy, keeping input, ending the work.
#include "app/background_work.h"


#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "view/view.h"

namespace spl {

namespace {

// The worker's panel is shown at most this often; its last drawing always.
constexpr uint64_t kPublishIntervalMs = 10;

uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Files of a worker: the window's own, failing to open, read or write once cancelled, so
// that the work ends at its next access. Closing and removing still work, so nothing is
// left behind.
class WorkFiles : public FileOps {
 public:
  explicit WorkFiles(FileOps* files) : files_(files) {}
  std::atomic<bool> cancelled{false};

  int OpenRead(const std::string& path) override {
    return cancelled ? -1 : files_->OpenRead(path);
  }
  int CreateWrite(const std::string& path) override {
    return cancelled ? -1 : files_->CreateWrite(path);
  }
  int64_t ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) override {
    return cancelled ? -1 : files_->ReadAt(handle, offset, buffer, byteCount);
  }
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override {
    return !cancelled && files_->WriteAt(handle, offset, buffer, byteCount);
  }
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override {
    return cancelled ? -1 : files_->CopyRange(from, fromOffset, to, toOffset, byteCount);
  }
  int64_t SizeOf(int handle) override { return files_->SizeOf(handle); }
  bool Close(int handle) override { return files_->Close(handle); }
  bool Remove(const std::string& path) override { return files_->Remove(path); }
  bool Rename(const std::string& from, const std::string& to) override {
    return !cancelled && files_->Rename(from, to);
  }
  bool Identify(const std::string& path, FileIdentity* identity) override {
    return files_->Identify(path, identity);
  }
  bool StampOf(int handle, FileStamp* stamp) override { return files_->StampOf(handle, stamp); }
  bool Sync(int handle) override { return !cancelled && files_->Sync(handle); }
  bool SyncFolder(const std::string& folder) override { return files_->SyncFolder(folder); }
  int CreateUnnamed(const std::string& folder) override {
    return cancelled ? -1 : files_->CreateUnnamed(folder);
  }
  bool LinkUnnamed(int handle, const std::string& path) override {
    return !cancelled && files_->LinkUnnamed(handle, path);
  }

 private:
  FileOps* files_;
};

// One call of the user interface that the worker made and the window makes for it.
struct RecordedCall {
  enum Kind : uint8_t { kMenuState, kBox, kBeep } kind = kBeep;
  uint32_t commandId = 0;
  uint32_t state = 0;
  std::string text;     // Shift-JIS
  std::string caption;  // Shift-JIS
};

// The worker's user interface: draws on its own copy of the window surface, hands that copy
// over at UpdateWindow (at the eye's rate) and records the calls that only the window's
// thread may make.
class WorkUi : public UserInterface {
 public:
  WorkUi(const Surface& window, MessageQueue* queue) : surface_(window), queue_(queue) {}

  void SetMenuBar(const MenuEntry*, size_t) override {}
  Surface& WindowSurface() override { return surface_; }
  void UpdateWindow() override {
    uint64_t now = MonotonicMs();
    if (now - lastPublishMs_ < kPublishIntervalMs && publishedOnce_) return;
    lastPublishMs_ = now;
    publishedOnce_ = true;
    Publish();
  }
  void SetTitle(const std::string&) override {}
  void SetMenuState(uint32_t commandId, uint32_t state) override {
    RecordedCall call;
    call.kind = RecordedCall::kMenuState;
    call.commandId = commandId;
    call.state = state;
    Record(std::move(call));
  }
  void MessageBox(const std::string& textSjis, const std::string& captionSjis) override {
    RecordedCall call;
    call.kind = RecordedCall::kBox;
    call.text = textSjis;
    call.caption = captionSjis;
    Record(std::move(call));
  }
  void Beep() override { Record(RecordedCall{}); }
  bool OpenFileDialog(const std::string&, std::string*) override { return false; }
  bool ShellOpen(const std::string&) override { return false; }
  bool LeftButtonState() override { return false; }
  void EnableMainWindow(bool) override {}

  // At the end of the work: everything drawn, shown or not.
  void PublishLast() { Publish(); }
  // The window's side: the newest copy into the window surface; false when none is new.
  bool TakeFrame(Surface* window) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!frameNew_) return false;
    *window = frame_;
    frameNew_ = false;
    return true;
  }
  std::vector<RecordedCall> TakeCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(calls_);
  }

 private:
  void Publish() {
    bool post = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frame_ = surface_;
      post = !frameNew_;  // one progress message per frame the window has not taken yet
      frameNew_ = true;
    }
    if (post) queue_->PostFromWorker(Message{kMsgWorkProgress, 0, 0}, false);
  }
  void Record(RecordedCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }

  Surface surface_;             // the worker draws here
  MessageQueue* queue_;
  uint64_t lastPublishMs_ = 0;  // worker thread only
  bool publishedOnce_ = false;
  std::mutex mutex_;            // guards what follows
  Surface frame_;               // the copy handed over
  bool frameNew_ = false;       // frame_ not yet taken by the window
  std::vector<RecordedCall> calls_;
};

}  // namespace

struct BackgroundWork {
  BackgroundWork(Platform& platform, bool canCancel)
      : files(platform.files), ui(platform.ui->WindowSurface(), platform.queue),
        cancellable(canCancel) {
    workerPlatform.files = &files;
    workerPlatform.system = platform.system;
    workerPlatform.queue = nullptr;  // the worker takes no messages
    workerPlatform.ui = &ui;
    workerPlatform.commandLine = platform.commandLine;
  }

  WorkFiles files;
  WorkUi ui;
  Platform workerPlatform;
  WorkBody body;
  WorkEnd onEnd;               // run by the window when the work has ended
  MessageQueue* queue = nullptr;
  bool cancellable = false;
  bool repaint = false;        // the body's answer, read once the worker has ended
  SystemServices* threads = nullptr;  // what started the worker thread and joins it
  ThreadHandle thread;
  bool threadStarted = false;
  bool done = false;           // kMsgWorkDone was taken
  std::deque<Message> kept;    // input that arrived meanwhile
};

namespace {

// Threads for a window whose platform has no system services (the base services start them).
class ThreadsOnlyServices : public SystemServices {
 public:
  uint64_t AvailablePhysicalMemory() override { return 0; }
};

SystemServices& ThreadServices(Platform& platform) {
  static ThreadsOnlyServices fallback;
  return platform.system != nullptr ? *platform.system : fallback;
}

void RunBody(BackgroundWork* work) {
  work->repaint = work->body(work->workerPlatform);
  work->ui.PublishLast();
  work->queue->PostFromWorker(Message{kMsgWorkDone, 0, 0}, true);
}

void* WorkerMain(void* context) {
  RunBody(static_cast<BackgroundWork*>(context));
  return nullptr;
}

void ShowFrame(BackgroundWork* work, Platform& platform) {
  if (work->ui.TakeFrame(&platform.ui->WindowSurface())) platform.ui->UpdateWindow();
}

// The worker has ended: its last drawing and its calls are shown, then the view repainted
// when the body asked for it. Kept input follows from the main loop.
void EndWork(App* app, Platform& platform, bool show) {
  BackgroundWork* work = app->work.get();
  if (work->threadStarted) work->threads->JoinThread(work->thread);
  work->threadStarted = false;
  work->done = true;
  if (!show) return;
  ShowFrame(work, platform);
  for (const RecordedCall& call : work->ui.TakeCalls()) {
    switch (call.kind) {
      case RecordedCall::kMenuState:
        platform.ui->SetMenuState(call.commandId, call.state);
        break;
      case RecordedCall::kBox:
        platform.ui->MessageBox(call.text, call.caption);
        break;
      default:
        platform.ui->Beep();
        break;
    }
  }
  if (work->onEnd) work->onEnd(platform);
  if (work->repaint) RepaintView(app, platform);
}

}  // namespace

void StartWork(App* app, Platform& platform, bool cancellable, WorkBody body, WorkEnd onEnd) {
  auto work = std::make_shared<BackgroundWork>(platform, cancellable);
  work->body = std::move(body);
  work->onEnd = std::move(onEnd);
  work->queue = platform.queue;
  // Started by input kept during the work before: what was kept after it waits for this one.
  if (app->work != nullptr) work->kept = std::move(app->work->kept);
  app->work = work;
  platform.queue->ExpectWorker();
  work->threads = &ThreadServices(platform);
  if (work->threads->StartThread(WorkerMain, work.get(), &work->thread)) {
    work->threadStarted = true;
    return;
  }
  RunBody(work.get());  // no thread to be had: the work runs on the window's thread
}

bool WorkRunning(const App& app) { return app.work != nullptr && !app.work->done; }

bool WorkTakesMessage(App* app, Platform& platform, const Message& message) {
  if (app->work == nullptr) return false;
  BackgroundWork* work = app->work.get();
  if (message.id == kMsgWorkProgress) {
    if (!work->done) ShowFrame(work, platform);
    return true;
  }
  if (message.id == kMsgWorkDone) {
    if (!work->done) EndWork(app, platform, true);
    if (work->kept.empty()) app->work.reset();
    return true;
  }
  if (work->done) return false;
  if (message.id == kMsgPaint) {
    platform.ui->UpdateWindow();  // the panel stays what the window shows
    return true;
  }
  if (message.id == kMsgClose || message.id == kMsgDestroy) return false;  // the quit path
  work->kept.push_back(message);
  return true;
}

bool TakeKeptMessage(App* app, Message* message) {
  if (app->work == nullptr || !app->work->done) return false;
  if (app->work->kept.empty()) {
    app->work.reset();
    return false;
  }
  *message = app->work->kept.front();
  app->work->kept.pop_front();
  return true;
}

void FinishWorkNow(App* app, Platform& platform) {
  if (!WorkRunning(*app)) return;
  // An Open is abandoned; an output is finished, with what it has to say.
  const bool cancel = app->work->cancellable;
  if (cancel) app->work->files.cancelled = true;
  EndWork(app, platform, !cancel);
}

}  // namespace spl
