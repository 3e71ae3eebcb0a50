// Loading: reads the sample data from disk in 10-second blocks or into memory, and builds
// the VolumeEnvelope with the volume kernels, drawing progress lines on the way.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "source/source_wave.h"

namespace spl {

enum ReadModeCode : int32_t { kReadSaveMemory = 0, kReadFasterDisk = 1 };

// Which loader ran, or why loading failed.
enum LoadPath : int {
  kLoadedFromDisk = 0,
  kLoadedIntoMemory = 1,
  kLoadFailedRead = 2,    // a read of the source failed or came up short of what the file holds
  kLoadFailedMemory = 3,  // the envelope or a read buffer could not be allocated
  kLoadStopped = 4,       // system.StopRequested() became true; nothing is kept
};

// An optional reader of the raw sample bytes, called once per 10-second block from the
// loader's threads (in any order, several at once). bytes holds the block from dataStart
// (bytes from the first sample byte); ownedBytes of it belong to the block and
// availableBytes >= ownedBytes may be read, silence past the data. In disk mode the loader
// reads at least reachBytes past the block's end where the data goes on.
struct BlockConsumer {
  void (*consume)(void* context, const uint8_t* bytes, uint64_t dataStart, uint64_t ownedBytes,
                  uint64_t availableBytes) = nullptr;
  void* context = nullptr;
  uint64_t reachBytes = 0;  // look-ahead past the block's end the consumer reads
};

// Sizes a fresh envelope for the source (N entries and both margins, all zero) without
// throwing; false when the memory cannot be had. Lets the Open road refuse a file before it
// resets anything.
bool PrepareEnvelope(const SourceWave& source, VolumeEnvelope* envelope);

// Fills the progress panel, releases source->image, chooses the read mode from readMode and
// the free memory, and builds *envelope (and, in memory mode, source->image). handle is the
// open source file; the caller closes it. ui may be null (nothing is drawn). Bytes past
// dataSize or past the end of the file read as silence. Worker threads, large buffers, the
// memory for memory mode and the stop request come from system; threads that cannot be
// started mean fewer of them. On failure the envelope is empty and source->image released.
// consumer (may be null) sees every block of the data the file holds.
LoadPath LoadSource(SourceWave* source, int32_t readMode, int32_t sampleCountChoice,
                    FileOps& files, SystemServices& system, UserInterface* ui, int handle,
                    VolumeEnvelope* envelope, const BlockConsumer* consumer = nullptr);

// The item of the sample-count group a SampleCountChoice stands for: 1 many, 2 medium, 3 few;
// 0, the value of a config.cfg that never chose, counts as medium. Other values stay as
// they are (the menu then checks no item).
constexpr int32_t SampleCountItem(int32_t sampleCountChoice) {
  return sampleCountChoice == 0 ? 2 : sampleCountChoice;
}

// Frames measured per envelope value for a SampleCountChoice (many: 512, few: 128, else 256).
uint32_t FramesPerValue(int32_t sampleCountChoice);

}  // namespace spl
