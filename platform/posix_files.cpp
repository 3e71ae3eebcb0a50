// POSIX file access, free memory and time.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <algorithm>

#include "platform/system_services.h"

namespace spl {

namespace {
constexpr size_t kPathBytes = 4096;  // PATH_MAX of Linux: the longest path readlink gives
}  // namespace

int PosixFileOps::OpenRead(const std::string& path) {
  // Looked at before it is opened, and opened without blocking, so that a FIFO or a device
  // (or one put in the file's place meanwhile) never holds the open or a read.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return kOpenNotRegularFile;
  // O_NOCTTY keeps a terman device from becoming the process's controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  // The path may lead to another file since the first look, so the type is checked again on the
  // descriptor, which can no longer change.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return kOpenNotRegularFile;
  }
  // O_NONBLOCK was for the open alone; it is cleared and the other status flags are kept. A
  // failure here does not fail the open.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int PosixFileOps::CreateWrite(const std::string& path) {
  // The process's umask takes its bits away from 0666.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? -1 : fd;
}

// Loops because pread may return less than asked. It takes its own offset and leaves the
// descriptor's position alone, so threads can share a handle. An error after some bytes returns
// those bytes; with none read it is -1.
int64_t PosixFileOps::ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) {
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < byteCount) {
    ssize_t n = ::pread(handle, p + done, byteCount - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    // End of the file: asking 100 bytes where 60 remain returns 60.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// Goes on after a partial write until all is written. On false, some of the bytes may already be
// in the file.
bool PosixFileOps::WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) {
  size_t done = 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (done < byteCount) {
    ssize_t n = ::pwrite(handle, p + done, byteCount - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress counts as failure; otherwise the loop would never end.
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Tries the kernel's copy first and falls to the buffer only when that is refused before the first
// byte. A later error returns -1, though part of the data is already copied.
int64_t PosixFileOps::CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                                size_t byteCount) {
  size_t done = 0;
  while (done < byteCount) {
    // Both offsets are worked out anew from done on each pass; passing them in leaves the
    // positions of both descriptors untouched.
    loff_t in = static_cast<loff_t>(fromOffset + done);
    loff_t out = static_cast<loff_t>(toOffset + done);
    ssize_t n = ::copy_file_range(from, &in, to, &out, byteCount - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                        errno == EOPNOTSUPP || errno == EBADF)) {
        break;  // not between these files: copy through a buffer below
      }
      return -1;
    }
    if (n == 0) return static_cast<int64_t>(done);
    done += static_cast<size_t>(n);
  }
  // Also returns 0 for a byteCount of 0, so below this line the buffer has at least one byte.
  if (done == byteCount) return static_cast<int64_t>(done);
  // Fallback: through a buffer.
  std::vector<uint8_t> buffer(std::min<size_t>(byteCount - done, 1 << 20));
  while (done < byteCount) {
    // At most 1 MiB a pass: 3,000,000 bytes go as 1,048,576 twice and then 902,848.
    size_t want = std::min(buffer.size(), byteCount - done);
    int64_t got = ReadAt(from, fromOffset + done, buffer.data(), want);
    if (got < 0) return -1;
    if (got == 0) break;
    if (!WriteAt(to, toOffset + done, buffer.data(), static_cast<size_t>(got))) return -1;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t PosixFileOps::SizeOf(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Tried once even on EINTR: Linux has released the descriptor by then, and a second close could
// hit a file another thread just opened.
bool PosixFileOps::Close(int handle) { return ::close(handle) == 0; }

bool PosixFileOps::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// rename works within one filesystem only; across two it fails and both names stay as they were.
bool PosixFileOps::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// stat follows symbolic links, so a link and its target give the same identity. On false, identity
// is not written.
bool PosixFileOps::Identify(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool PosixFileOps::StampOf(int handle, FileStamp* stamp) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return false;
  stamp->device = static_cast<uint64_t>(st.st_dev);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  stamp->sizeBytes = static_cast<uint64_t>(st.st_size);
  stamp->modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return true;
}

bool PosixFileOps::Sync(int handle) {
  // A signal may interrupt the flush, so EINTR starts it again; other errors are final.
  while (::fsync(handle) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool PosixFileOps::SyncFolder(const std::string& folder) {
  // A folder can only be opened for reading, and that is enough for fsync.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // EINVAL: this filesystem does not flush folders; there is nothing more to do.
    ok = errno == EINVAL;
    break;
  }
  ::close(fd);
  return ok;
}

int PosixFileOps::CreateUnnamed(const std::string& folder) {
  // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid LinkUnnamed from naming
  // the file later.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  // EOPNOTSUPP: the filesystem has no unnamed files; EISDIR and EINVAL: the kernel or the
  // C library does not know O_TMPFILE.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kUnnamedUnsupported;
  return -1;
}

bool PosixFileOps::LinkUnnamed(int handle, const std::string& path) {
  // The entry in /proc is a symbolic link to the open file, and AT_SYMLINK_FOLLOW makes linkat
  // name that file instead of the link.
  std::string self = "/proc/self/fd/" + std::to_string(handle);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  // linkat never replaces an existing name, so the second way would fail too.
  if (errno == EEXIST) return false;
  // Without /proc: linking the descriptor itself needs CAP_DAC_READ_SEARCH.
  return ::linkat(handle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

std::string ExecutablePath() {
  char buffer[kPathBytes];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminator and cuts a long path silently. A full buffer may hold a cut path,
  // so it counts as failure and gives an empty string.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

uint64_t ReadAvailablePhysicalMemory() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      // Gives 1 only on the line with this label. The kernel counts in units of 1024 bytes, so
      // 2048 kB returns 2,097,152.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        std::fclose(f);
        return static_cast<uint64_t>(kb) * 1024;
      }
    }
    std::fclose(f);
  }
  // Without a MemAvailable line the free memory stands in. It leaves out cache the kernel could
  // give back, so it tends to be lower. If this fails too, the answer is 0.
  struct sysinfo info;
  if (::sysinfo(&info) == 0) return static_cast<uint64_t>(info.freeram) * info.mem_unit;
  return 0;
}

// What the machine has free, and no more than the cgroup's limit leaves.
uint64_t RealSystemServices::AvailablePhysicalMemory() {
  return std::min(ReadAvailablePhysicalMemory(), CgroupMemoryRoom());
}

// Opens the path again to learn the reason from errno, so it tells the state now, not that of an
// earlier failure.
std::string ReadFailureReason(const std::string& path) {
  // O_NONBLOCK: a FIFO is never waited on here.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    // Empty means that the path opens now. A folder or FIFO ends here too, although OpenRead turns
    // them down with kOpenNotRegularFile.
    return "";
  }
  return std::strerror(errno);
}

}  // namespace spl
