// The shared parts of SystemServices: processors from the affinity mask, threads through
// pthread_create (which reports failure instead of throwing), large buffers without
// exceptions, and the cgroup's memory room.
#include "platform/system_services.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace spl {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "a thread id fits the handle");

// The first unsigned number of a small file, or false ("max", missing, unreadable).
bool ReadNumberFile(const std::string& path, uint64_t* value) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  unsigned long long n = 0;
  bool ok = std::fscanf(f, "%llu", &n) == 1;
  std::fclose(f);
  if (ok) *value = n;
  return ok;
}

// The path of the process's cgroup v2 ("/user.slice/..."), empty when there is none.
std::string SelfCgroupPath(const std::string& selfCgroupFile) {
  std::FILE* f = std::fopen(selfCgroupFile.c_str(), "r");
  if (!f) return std::string();
  std::string path;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    std::string text = line;
    if (text.compare(0, 3, "0::") != 0) continue;
    path = text.substr(3);
    while (!path.empty() && (path.back() == '\n' || path.back() == '/')) path.pop_back();
    break;
  }
  std::fclose(f);
  return path;
}

}  // namespace

uint64_t CgroupMemoryRoom(const std::string& cgroupRoot, const std::string& selfCgroupFile) {
  uint64_t room = UINT64_MAX;
  std::string path = SelfCgroupPath(selfCgroupFile);
  for (;;) {
    std::string dir = cgroupRoot + path;
    uint64_t max = 0, current = 0;
    if (ReadNumberFile(dir + "/memory.max", &max)) {
      if (!ReadNumberFile(dir + "/memory.current", &current)) current = 0;
      room = std::min(room, max > current ? max - current : 0);
    }
    if (path.empty()) break;
    size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash);
  }
  return room;
}

uint32_t SystemServices::WorkerThreadCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<uint32_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool SystemServices::StartThread(ThreadBody body, void* context, ThreadHandle* thread) {
  pthread_t id;
  if (pthread_create(&id, nullptr, body, context) != 0) return false;
  thread->id = static_cast<uint64_t>(id);
  return true;
}

void SystemServices::JoinThread(const ThreadHandle& thread) {
  pthread_join(static_cast<pthread_t>(thread.id), nullptr);
}

uint8_t* SystemServices::AllocateBytes(uint64_t bytes) {
  if (bytes > SIZE_MAX) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
}

}  // namespace spl
