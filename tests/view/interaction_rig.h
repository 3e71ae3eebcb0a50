// A headless rig for driving the scroll bar, playback and mouse editing as a user would:
// messages that arrive at set times of the virtual clock, the gestures' timers on the same
// clock, a left button held until a set time, and a record of the position at every timer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/headless/headless.h"
#include "source/source_wave.h"

namespace spl::test {

// A queue whose messages arrive at given virtual times, with the virtual timers: Get takes
// whichever comes first (a timer before a message due at the same time) and moves the clock
// to it. Every timer set is recorded with the position P at that moment.
class TimedQueue : public MessageQueue {
 public:
  explicit TimedQueue(HeadlessSystem* clock) : clock_(clock) {}

  const App* app = nullptr;
  std::vector<std::pair<uint64_t, int32_t>> timeline;  // (ms, P) at each timer set
  std::vector<uint32_t> waits;                         // the delay of each timer set, ms

  void PostAt(uint64_t atMs, uint32_t id, uint32_t keys, int x, int y) {
    entries_.push_back({atMs, Message{id, keys, MakeMouseParam(x, y)}, nullptr});
  }
  // Runs action at the first look at the queue from atMs on, in place of a message.
  void ActAt(uint64_t atMs, std::function<void()> action) {
    entries_.push_back({atMs, Message{}, std::move(action)});
  }
  void Post(const Message& message) override { entries_.push_back({0, message, nullptr}); }
  bool Get(Message* message) override {
    while (!quit_) {
      if (TakeWorkerPost(message)) return true;
      uint64_t dueMs = 0;
      uint32_t timerId = 0;
      bool timer = timers_.Next(&dueMs, &timerId);
      if (timer && (entries_.empty() || dueMs <= entries_.front().atMs)) {
        timers_.Kill(timerId);
        if (dueMs > clock_->nowMs) clock_->nowMs = dueMs;
        *message = Message{kMsgTimer, timerId, 0};
        return true;
      }
      if (entries_.empty()) {
        if (!WaitForWorker()) return false;
        continue;
      }
      if (entries_.front().atMs > clock_->nowMs) clock_->nowMs = entries_.front().atMs;
      if (TakeDue(message)) return true;
    }
    return false;
  }
  void PostQuit() override { quit_ = true; }
  void SetTimer(uint32_t timerId, uint32_t delayMs) override {
    timeline.emplace_back(clock_->nowMs, app ? app->view.position : 0);
    waits.push_back(delayMs);
    timers_.Set(timerId, clock_->nowMs + delayMs);
  }
  void KillTimer(uint32_t timerId) override { timers_.Kill(timerId); }
  // A worker's messages are due at once, whatever the clock says.
  void ExpectWorker() override {
    std::lock_guard<std::mutex> lock(workerMutex_);
    ++workers_;
  }
  void PostFromWorker(const Message& message, bool last) override {
    {
      std::lock_guard<std::mutex> lock(workerMutex_);
      workerPosts_.push_back(message);
      if (last && workers_ > 0) --workers_;
    }
    workerPosted_.notify_all();
  }

  size_t Waiting() const { return entries_.size(); }
  bool TimerSet() const { return timers_.Any(); }
  // A message (or action) is due at the clock's time.
  bool MessageDue() const { return !entries_.empty() && entries_.front().atMs <= clock_->nowMs; }
  bool Quit() const { return quit_; }

 private:
  // The first entry due by now; actions run on the way.
  bool TakeDue(Message* message) {
    while (!entries_.empty() && entries_.front().atMs <= clock_->nowMs) {
      Entry entry = std::move(entries_.front());
      entries_.pop_front();
      if (entry.action) {
        entry.action();
        continue;
      }
      *message = entry.message;
      return true;
    }
    return false;
  }

  bool TakeWorkerPost(Message* message) {
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (workerPosts_.empty()) return false;
    *message = workerPosts_.front();
    workerPosts_.pop_front();
    return true;
  }
  // Waits for a post of an announced worker; false when none is announced.
  bool WaitForWorker() {
    std::unique_lock<std::mutex> lock(workerMutex_);
    workerPosted_.wait(lock, [this] { return !workerPosts_.empty() || workers_ == 0; });
    return !workerPosts_.empty();
  }

  HeadlessSystem* clock_;
  std::mutex workerMutex_;  // guards workerPosts_ and workers_
  std::condition_variable workerPosted_;
  std::deque<Message> workerPosts_;
  int workers_ = 0;
  struct Entry {
    uint64_t atMs;
    Message message;
    std::function<void()> action;
  };
  std::deque<Entry> entries_;
  VirtualTimers timers_;
  bool quit_ = false;
};

// The left button is held until releaseAtMs of the virtual clock.
class TimedUi : public HeadlessUi {
 public:
  explicit TimedUi(HeadlessSystem* clock) : clock_(clock) {}
  uint64_t releaseAtMs = 0;  // the button reads as down while the clock is before this

  bool LeftButtonState() override { return clock_->nowMs < releaseAtMs; }

 private:
  HeadlessSystem* clock_;
};

struct InteractionRig {
  App app;
  HeadlessFileOps files;
  HeadlessSystem system;
  TimedQueue queue{&system};
  TimedUi ui{&system};
  HeadlessMedia media{&system};
  Platform platform;

  InteractionRig() {
    InitApp(&app);
    queue.app = &app;
    platform.files = &files;
    platform.system = &system;
    platform.queue = &queue;
    platform.ui = &ui;
    platform.media = &media;
    ui.menuStates[1009] = kMenuGrayed;
    ui.menuStates[1010] = kMenuGrayed;
  }
  InteractionRig(const InteractionRig&) = delete;
  InteractionRig& operator=(const InteractionRig&) = delete;

  // A source as the end of an Open leaves it, without an envelope: 8 kHz mono 16-bit, so
  // that one step is 40 frames, the strip's column x is step x * steps / 1000 and the
  // media is steps * 5 ms long.
  void LoadSteps(int32_t steps) {
    app.source.path = "/nonexistent/show.wav";
    app.source.format.channels = 1;
    app.source.format.bitsPerSample = 16;
    app.source.format.sampleRate = 8000;
    app.source.dataOffset = 44;
    app.source.frameCount = static_cast<uint32_t>(steps) * 40u;
    app.source.dataSize = app.source.frameCount * 2u;
    app.view.length = steps;
    app.view.position = 0;
    app.cuts.position.back() = static_cast<uint32_t>(steps);
  }

  // Gives the loaded source a flat envelope of the given value, so that the view draws.
  void GiveEnvelope(uint16_t value) {
    const uint32_t steps = static_cast<uint32_t>(app.view.length);
    app.envelope.buffer.assign(kEnvelopeLeadEntries + steps + kEnvelopeTrailEntries, 0);
    for (uint32_t k = 0; k < steps; ++k) app.envelope.entries()[k] = value;
    app.envelope.length = steps;
    app.envelope.present = true;
  }

  // Hands one message to the window procedure, as the main loop does, then runs the loop
  // for as long as a gesture it started lasts (a timer is set), with the messages that
  // arrive meanwhile and those due when it ends.
  void Send(uint32_t id, uint32_t keys, int x, int y) {
    MainWindowProc(&app, platform, Message{id, keys, MakeMouseParam(x, y)});
    Message message;
    while (!app.quitRequested &&
           (queue.TimerSet() || queue.MessageDue() || app.work != nullptr) &&
           NextMessage(&app, platform, &message)) {
      MainWindowProc(&app, platform, message);
    }
  }
  // Runs the main loop over every message still queued.
  void Drain() {
    Message message;
    while (NextMessage(&app, platform, &message)) MainWindowProc(&app, platform, message);
  }

  // Virtual time of the first timer set while P had the given value; -1 if never.
  int64_t FirstTimeAt(int32_t position) const {
    for (const auto& [ms, p] : queue.timeline) {
      if (p == position) return static_cast<int64_t>(ms);
    }
    return -1;
  }
  int Plays() const {
    int n = 0;
    for (const std::string& entry : media.log) n += entry == "play";
    return n;
  }
};

}  // namespace spl::test
