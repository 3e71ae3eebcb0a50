// The headless queue's timers on the virtual clock: queued messages first, then the timer
// due first, the clock moved to it; setting an id again restarts it, killing it cancels it;
// a worker's posts are waited for.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"

namespace spl {
namespace {

// Arranges timers and messages on a headless platform, empties its queue through Get, and compares
// what came out, in what order and at what virtual time. Get itself moves nowMs to the due time of
// the timer it delivers, so the times are exact and do not depend on the machine's speed. Taken is
// one delivery, and its equality lets whole runs be compared as vectors.
struct Taken {
  uint32_t id;
  uint32_t wParam;
  uint64_t atMs;
  bool operator==(const Taken& o) const {
    return id == o.id && wParam == o.wParam && atMs == o.atMs;
  }
};

// Ends only because a timer ticks once per SetTimer: when no message, timer or announced worker is
// left, Get returns false.
std::vector<Taken> DrainAll(HeadlessPlatform& hp) {
  std::vector<Taken> taken;
  Message message;
  while (hp.queue.Get(&message)) taken.push_back({message.id, message.wParam, hp.system.nowMs});
  return taken;
}

TEST(HeadlessTimers, MessagesFirstThenTimersInDueOrder) {
  struct Case {
    const char* id;
    void (*arrange)(HeadlessPlatform&);
    std::vector<Taken> expected;
  };
  const Case cases[] = {
      {"oneTimer",
       [](HeadlessPlatform& hp) { hp.queue.SetTimer(7, 50); },
       {{kMsgTimer, 7, 50}}},
      {"messageBeforeTimer",
       [](HeadlessPlatform& hp) {
         hp.queue.SetTimer(1, 30);
         hp.queue.Post(Message{kMsgPaint, 0, 0});
       },
       {{kMsgPaint, 0, 0}, {kMsgTimer, 1, 30}}},
      {"dueOrder",
       [](HeadlessPlatform& hp) {
         hp.queue.SetTimer(1, 50);
         hp.queue.SetTimer(2, 10);
       },
       {{kMsgTimer, 2, 10}, {kMsgTimer, 1, 50}}},
      {"sameTimeInSettingOrder",
       [](HeadlessPlatform& hp) {
         // The tie goes to the timer set first, not to the lower id.
         hp.queue.SetTimer(2, 10);
         hp.queue.SetTimer(1, 10);
       },
       {{kMsgTimer, 2, 10}, {kMsgTimer, 1, 10}}},
      {"setAgainRestarts",
       [](HeadlessPlatform& hp) {
         // The second call replaces the first, so there is one tick at 40 and none at 10.
         hp.queue.SetTimer(1, 10);
         hp.queue.SetTimer(1, 40);
       },
       {{kMsgTimer, 1, 40}}},
      {"killed",
       [](HeadlessPlatform& hp) {
         hp.queue.SetTimer(1, 10);
         hp.queue.SetTimer(2, 20);
         hp.queue.KillTimer(1);
         hp.queue.KillTimer(9);  // never set: ignored
       },
       {{kMsgTimer, 2, 20}}},
      {"nothing", [](HeadlessPlatform&) {}, {}},
  };
  for (const Case& c : cases) {
    HeadlessPlatform hp;
    c.arrange(hp);
    EXPECT_EQ(DrainAll(hp), c.expected) << c.id;
  }
}

TEST(HeadlessTimers, ATimerSetByItsOwnTickRunsOnFromThatTime) {
  HeadlessPlatform hp;
  hp.system.nowMs = 100;
  hp.queue.SetTimer(3, 30);
  std::vector<uint64_t> ticks;
  Message message;
  while (hp.queue.Get(&message)) {
    ticks.push_back(hp.system.nowMs);
    // Sets the timer again after the first and second ticks only; the third leaves nothing pending
    // and ends the loop.
    if (ticks.size() < 3) hp.queue.SetTimer(3, 30);
  }
  EXPECT_EQ(ticks, (std::vector<uint64_t>{130, 160, 190}));
}

TEST(HeadlessTimers, GetWaitsForAnAnnouncedWorkerUntilItsLastPost) {
  HeadlessPlatform hp;
  // Has to come before the thread starts: otherwise Get could find the queue empty and return
  // false before the first post. The true passed with the second post marks it as the last.
  hp.queue.ExpectWorker();
  std::thread worker([&hp]() {
    hp.queue.PostFromWorker(Message{0x8001, 1, 0}, false);
    hp.queue.PostFromWorker(Message{0x8002, 2, 0}, true);
  });
  std::vector<uint32_t> ids;
  Message message;
  while (hp.queue.Get(&message)) ids.push_back(message.id);
  worker.join();
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x8001, 0x8002}));
}

}  // namespace
}  // namespace spl
