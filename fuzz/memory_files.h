// FileOps over byte buffers in memory, so the fuzz targets run the whole open path without
// touching the disk. Path "source.wav" is the input; everything else fails to open.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace spl::fuzz {

// Keeps each file as a byte vector under its path and gives out handles that are indexes into a
// list of opened paths. Operations on a handle go through At, which looks the path up in the map
// again, so a handle follows its path and not the bytes it was opened on. Once that path is
// removed or renamed away, the handle stops working. A target puts its input into the map before
// the run and can inspect the map afterwards.
class MemoryFileOps : public FileOps {
 public:
  std::map<std::string, std::vector<uint8_t>> files;

  int OpenRead(const std::string& path) override { return Find(path); }
  int CreateWrite(const std::string& path) override {
    files[path].clear();
    return Find(path);
  }
  int64_t ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) override {
    std::vector<uint8_t>* f = At(handle);
    if (!f) return -1;
    // Reading at or past the end gives 0 bytes, and the subtraction below cannot wrap.
    if (offset >= f->size()) return 0;
    size_t n = std::min<uint64_t>(byteCount, f->size() - offset);
    std::memcpy(buffer, f->data() + offset, n);
    return static_cast<int64_t>(n);
  }
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override {
    std::vector<uint8_t>* f = At(handle);
    // A write may end exactly at byte 67108864; one byte more is refused before the buffer grows.
    if (!f || offset + byteCount > (64u << 20)) return false;  // outputs stay small here
    // A gap before offset is filled with zeros, which lets a joined output write its data first
    // and its header last.
    if (f->size() < offset + byteCount) f->resize(offset + byteCount);
    std::memcpy(f->data() + offset, buffer, byteCount);
    return true;
  }
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override {
    std::vector<uint8_t> buffer(byteCount);
    int64_t got = ReadAt(from, fromOffset, buffer.data(), byteCount);
    if (got < 0) return -1;
    // A source that ends early yields a short count, which the caller must compare with byteCount.
    return WriteAt(to, toOffset, buffer.data(), static_cast<size_t>(got)) ? got : -1;
  }
  int64_t SizeOf(int handle) override {
    std::vector<uint8_t>* f = At(handle);
    return f ? static_cast<int64_t>(f->size()) : -1;
  }
  bool Close(int handle) override { return At(handle) != nullptr; }
  bool Remove(const std::string& path) override { return files.erase(path) > 0; }
  bool Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    std::vector<uint8_t> bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
    return true;
  }
  bool Identify(const std::string& path, FileIdentity* identity) override {
    int h = Find(path);
    if (h < 0) return false;
    identity->device = 1;
    identity->inode = static_cast<uint64_t>(std::hash<std::string>{}(path));
    return true;
  }
  bool StampOf(int handle, FileStamp* stamp) override {
    std::vector<uint8_t>* f = At(handle);
    if (!f) return false;
    *stamp = FileStamp{};
    // Only the size is filled in, so two stamps of one file differ only when its size has changed.
    stamp->sizeBytes = f->size();
    return true;
  }
  bool Sync(int handle) override { return At(handle) != nullptr; }
  bool SyncFolder(const std::string&) override { return true; }
  // Sends OpenOutputTarget down its other route: CreateWrite under a temporary name, then Rename.
  int CreateUnnamed(const std::string&) override { return kUnnamedUnsupported; }
  bool LinkUnnamed(int, const std::string&) override { return false; }

 private:
  std::vector<std::string> handles_;
  int Find(const std::string& path) {
    if (files.find(path) == files.end()) return -1;
    // Entries are never removed, so handle numbers are not reused: opening one path twice gives 0,
    // then 1.
    handles_.push_back(path);
    return static_cast<int>(handles_.size() - 1);
  }
  std::vector<uint8_t>* At(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= handles_.size()) return nullptr;
    auto it = files.find(handles_[handle]);
    return it == files.end() ? nullptr : &it->second;
  }
};

}  // namespace spl::fuzz
