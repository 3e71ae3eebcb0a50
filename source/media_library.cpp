// Loading the media libraries by the sonames of the headers the program was built with, and
// resolving the functions of MediaLibrary from them, once.
#include "source/media_library.h"

#include <dlfcn.h>

#include <mutex>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
}

namespace spl {

namespace {

#define SPL_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)

constexpr MediaLibraryNames kBuiltNames = {{
    SPL_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    SPL_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    SPL_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    SPL_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
}};

#undef SPL_SONAME

// The major version each library must have.
constexpr unsigned kBuiltMajor[kMediaLibraryCount] = {
    LIBAVUTIL_VERSION_MAJOR, LIBSWRESAMPLE_VERSION_MAJOR, LIBAVCODEC_VERSION_MAJOR,
    LIBAVFORMAT_VERSION_MAJOR};

// Resolves one function from handle into *pointer; false when the library lacks it.
template <typename Function>
bool Resolve(void* handle, const char* name, Function* pointer) {
  void* address = dlsym(handle, name);
  *pointer = reinterpret_cast<Function>(address);
  return address != nullptr;
}

// Resolves the functions of one library; false at the first one missing.
bool ResolveRole(int role, void* handle, MediaLibrary* t) {
  bool ok = true;
#define SPL_RESOLVE(name) ok = ok && Resolve(handle, #name, &t->name);
  switch (role) {
    case kLibraryAvutil: SPL_AVUTIL_FUNCTIONS(SPL_RESOLVE) break;
    case kLibrarySwresample: SPL_SWRESAMPLE_FUNCTIONS(SPL_RESOLVE) break;
    case kLibraryAvcodec: SPL_AVCODEC_FUNCTIONS(SPL_RESOLVE) break;
    default: SPL_AVFORMAT_FUNCTIONS(SPL_RESOLVE) break;
  }
#undef SPL_RESOLVE
  return ok;
}

// The version the loaded library of role reports (AV_VERSION_INT).
unsigned VersionOf(int role, const MediaLibrary& t) {
  switch (role) {
    case kLibraryAvutil: return t.avutil_version();
    case kLibrarySwresample: return t.swresample_version();
    case kLibraryAvcodec: return t.avcodec_version();
    default: return t.avformat_version();
  }
}

// The program's table and how its load ended.
struct LoadedLibraries {
  std::once_flag once;
  std::mutex namesLock;               // guards names and started
  MediaLibraryNames names = kBuiltNames;
  bool started = false;               // the load has begun: the names are fixed
  MediaLibrary table;
  MediaLibraryStatus status = kMediaLibraryMissing;
  std::string failed;
};

LoadedLibraries& Libraries() {
  static LoadedLibraries libraries;
  return libraries;
}

const LoadedLibraries& Loaded() {
  LoadedLibraries& l = Libraries();
  std::call_once(l.once, [&l] {
    MediaLibraryNames names;
    {
      std::lock_guard<std::mutex> hold(l.namesLock);
      l.started = true;
      names = l.names;
    }
    l.status = LoadMediaLibrariesFrom(names, &l.table, &l.failed);
  });
  return l;
}

}  // namespace

MediaLibraryNames BuiltMediaLibraryNames() { return kBuiltNames; }

MediaLibraryStatus LoadMediaLibrariesFrom(const MediaLibraryNames& names, MediaLibrary* table,
                                          std::string* failed) {
  MediaLibrary t;
  failed->clear();
  for (int role = 0; role < kMediaLibraryCount; ++role) {
    MediaLibraryStatus status = kMediaLibraryLoaded;
    void* handle = dlopen(names.names[role], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      status = kMediaLibraryMissing;
    } else if (!ResolveRole(role, handle, &t)) {
      status = kMediaLibraryLacksFunction;
    } else if (AV_VERSION_MAJOR(VersionOf(role, t)) != kBuiltMajor[role]) {
      status = kMediaLibraryOtherVersion;
    }
    if (status != kMediaLibraryLoaded) {
      *table = MediaLibrary{};
      *failed = names.names[role];
      return status;
    }
  }
  *table = t;
  return kMediaLibraryLoaded;
}

bool UseMediaLibraryNames(const MediaLibraryNames& names) {
  LoadedLibraries& l = Libraries();
  std::lock_guard<std::mutex> hold(l.namesLock);
  if (l.started) return false;
  l.names = names;
  return true;
}

bool MediaLibrariesReady(std::string* failed) {
  const LoadedLibraries& l = Loaded();
  if (failed) *failed = l.failed;
  return l.status == kMediaLibraryLoaded;
}

const MediaLibrary& Av() { return Loaded().table; }

}  // namespace spl
