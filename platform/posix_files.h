// FileOps over POSIX open/pread/pwrite, shared by every backend.
#pragma once

#include "platform/platform.h"

namespace spl {

class PosixFileOps : public FileOps {
 public:
  int OpenRead(const std::string& path) override;
  int CreateWrite(const std::string& path) override;
  int64_t ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) override;
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override;
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override;
  int64_t SizeOf(int handle) override;
  bool Close(int handle) override;
  bool Remove(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Identify(const std::string& path, FileIdentity* identity) override;
  bool StampOf(int handle, FileStamp* stamp) override;
  bool Sync(int handle) override;
  bool SyncFolder(const std::string& folder) override;
  int CreateUnnamed(const std::string& folder) override;
  bool LinkUnnamed(int handle, const std::string& path) override;
};

// Why a path cannot be opened for reading, in the system's words (strerror, UTF-8); "" when
// it can be opened, or the system gives no reason.
std::string ReadFailureReason(const std::string& path);

// The running program's own file (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// Free physical memory from MemAvailable of /proc/meminfo (sysinfo as a fallback).
uint64_t ReadAvailablePhysicalMemory();

// The machine's own memory figure.
class RealSystemServices : public SystemServices {
 public:
  uint64_t AvailablePhysicalMemory() override;
};

}  // namespace spl
