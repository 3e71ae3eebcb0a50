// The header rule: which WAV files are accepted and where their samples lie.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/results.h"
#include "source/source_wave.h"

namespace spl {

constexpr size_t kHeaderBlockBytes = 128;  // the header fields are read from these bytes
// Longest source accepted, in EnvelopeSteps (15.5 days): every real recording of 4 GiB or
// less at 3,200 Hz or more stays below it, and its envelope stays under 512 MiB.
constexpr uint64_t kMaxEnvelopeSteps = uint64_t{1} << 28;

// What the header check and the loading of an Open give: the results of the one table,
// under the names the Open road uses.
using HeaderStatus = Result;
constexpr Result kHeaderAccepted = kResultOk;
constexpr Result kHeaderCannotOpen = kResultCannotOpen;
constexpr Result kHeaderNotRiff = kResultNotRiff;
constexpr Result kHeaderCompressed = kResultCompressed;
constexpr Result kHeaderEmpty = kResultEmpty;
constexpr Result kHeaderUnsupported = kResultUnsupported;
constexpr Result kHeaderNotRegularFile = kResultNotRegularFile;
constexpr Result kHeaderNoMemory = kResultNoMemory;
constexpr int kHeaderStatusCount = kResultNoMemory + 1;  // the results an Open can give

// What the header of an accepted file says.
struct WaveHeader {
  WaveFormat format;
  uint64_t dataOffset = 0;  // D
  uint64_t dataSize = 0;    // bytes of sample data the source is taken to have
  // Bytes the data chunk stands for: its size field, the ds64 size, or the rest of the file
  // where the size was left unwritten or wrapped. Above dataSize when the file was cut short.
  uint64_t claimedDataSize = 0;
};

// Reads and checks the header of an open file. The file is RIFF, RF64 or BW64 of form type
// WAVE; the first "fmt " chunk (walking the chunks from offset 12) gives the format, PCM or
// extensible PCM of 8 or 16 bits. The data chunk follows fmt and an optional 12-byte fact
// chunk; where another chunk stands in its place the chunks are walked to the first "data"
// chunk. Its size is the ds64 size in a 64-bit form, the rest of the file in whole frames
// when left 0xFFFFFFFF or wrapped past 4 GiB, and never more than the whole frames the file
// holds. A read error gives kHeaderCannotOpen. On anything but kHeaderAccepted the header
// record is left unspecified.
HeaderStatus ReadWaveHeader(FileOps& files, int handle, WaveHeader* header);

// Message text and caption of a refusal, as Shift-JIS bytes (from the table of results).
const char* HeaderStatusMessage(HeaderStatus status);
const char* HeaderStatusCaption(HeaderStatus status);

// Index just after the '.' that starts the extension of the file name (the part after the
// last '/'), or 0 when the file name has none.
uint32_t ExtensionOffset(const std::string& path);

}  // namespace spl
