// What the system services of every backend share: the processors, threads and large
// buffers, and the room the cgroup's memory limit leaves.
#pragma once

#include <cstdint>
#include <string>

namespace spl {

// Room left under the cgroup (v2) memory limits of the process: the least memory.max minus
// memory.current of its cgroup (named by the "0::" line of selfCgroupFile, under
// cgroupRoot) and of each cgroup above it. UINT64_MAX where no limit is set or none can be
// read.
uint64_t CgroupMemoryRoom(const std::string& cgroupRoot = "/sys/fs/cgroup",
                          const std::string& selfCgroupFile = "/proc/self/cgroup");

}  // namespace spl
