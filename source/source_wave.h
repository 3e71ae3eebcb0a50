// The accepted source recording and its volume envelope: the records that the loaders fill
// and every later stage reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace spl {

struct MediaRecording;

constexpr uint32_t kStepsPerSecond = 200;      // one EnvelopeStep is 5 ms
constexpr uint32_t kEnvelopeLeadEntries = 200;  // zero entries before entry 0
// Zero entries kept after entry N-1. The view reads up to 800 past the position and the
// scene-change scan up to about 820 past the end; 2048 leaves room for both.
constexpr uint32_t kEnvelopeTrailEntries = 2048;
constexpr uint32_t kImageSpareBytes = 4096;  // silence after the data in the in-memory image

// The three header fields the system uses.
struct WaveFormat {
  uint16_t channels = 0;       // interleaved channels; the first one is measured
  uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed little-endian)
  uint32_t sampleRate = 0;     // frames per second
};

// The loaded source. Empty (path empty, no image) before the first accepted Open.
struct SourceWave {
  std::string path;              // full path as opened (operating-system bytes)
  uint32_t extensionOffset = 0;  // index in path just after the extension's '.', 0 when none
  WaveFormat format;
  uint64_t dataOffset = 0;  // file offset of the first sample byte
  // Bytes of sample data: the data chunk's size, or the whole frames the file holds where
  // the chunk claims more than that (see claimedDataSize).
  uint64_t dataSize = 0;
  uint64_t frameCount = 0;  // dataSize / channels / (bitsPerSample / 8)
  uint64_t claimedDataSize = 0;  // bytes the data chunk stands for; above dataSize when cut short
  // The whole sample data in memory (memory read mode), followed by kImageSpareBytes of
  // silence; null when the data is read from disk.
  std::unique_ptr<uint8_t[]> image;
  uint64_t imageBytes = 0;  // dataSize bytes are valid, then silence up to imageBytes
  // Bytes of the data chunk the file really holds (at most dataSize), as the loader found
  // them; the rest of the data reads as silence.
  uint64_t heldBytes = 0;
  // The source file, held open from its accepted Open until another source replaces it or
  // the program ends, so output copies the file that was analysed; -1 when none is held.
  int fileHandle = -1;
  FileStamp loadedStamp;  // the file as it was when loading began
  // Set when the file was read through the media libraries: the fields above then describe
  // the 16-bit PCM it decodes to, and the samples come from decoding, not from the file.
  std::shared_ptr<MediaRecording> media;
};

// One u16 loudness value per EnvelopeStep, with zero margins on both sides.
struct VolumeEnvelope {
  std::vector<uint16_t> buffer;  // kEnvelopeLeadEntries zeros, N entries, trailing zeros
  uint32_t length = 0;           // N, the source length in steps
  uint16_t peak = 1;             // EnvelopePeak: largest raw entry of 0..N-1, at least 1
  bool present = false;          // false while no source is loaded

  // Entry k for k in [-kEnvelopeLeadEntries, N + kEnvelopeTrailEntries).
  uint16_t* entries() { return buffer.data() + kEnvelopeLeadEntries; }
  const uint16_t* entries() const { return buffer.data() + kEnvelopeLeadEntries; }
};

// N: whole steps of a source of dataSize bytes, in double precision in the order
// ((dataSize * 1600 / channels) / bitsPerSample) / sampleRate, truncated.
uint32_t EnvelopeLength(uint64_t dataSize, const WaveFormat& format);

// D: whole seconds, ((dataSize * 8 / channels) / bitsPerSample) / sampleRate, truncated.
uint32_t DurationSeconds(uint64_t dataSize, const WaveFormat& format);

}  // namespace spl
