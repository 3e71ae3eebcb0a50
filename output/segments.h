// What the output commands share: the segment list of a plan, the byte range of a segment,
// the 44-byte output header, output names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "detect/cut_list.h"
#include "platform/text_encoding.h"
#include "source/source_wave.h"

namespace spl {

constexpr size_t kOutputHeaderBytes = 44;
constexpr uint32_t kTransferBlockBytes = 1048576;  // the disk copy moves 1 MiB at a time

struct Segment {
  uint32_t start = 0;  // boundary r, in EnvelopeSteps
  uint32_t end = 0;    // boundary r + 1
  bool cut = false;
};

// The ordered boundaries of the plan: boundary 0 = 0 with slot 0's flag (cut only when it is
// exactly 1), then the distinct nonzero positions of the mark slots and the end slot
// ascending, each with the flag of its lowest slot. Segment r runs from boundary r to r + 1.
struct SegmentList {
  std::vector<Segment> segments;  // in order; count of them
  int count = 0;                  // segments.size()
};

void BuildSegmentList(const CutList& cuts, SegmentList* list);

// EnvelopeSteps of the cut segments (cut true) or of the kept ones.
uint64_t SegmentSteps(const SegmentList& list, bool cut);

// Frames at a position, in single precision as the output computes it; past 2^32 frames for
// the longest recordings (a day at 48 kHz).
uint64_t FramesAt(uint32_t position, uint32_t sampleRate);

// A segment's bytes in 64 bits: near the 4 GiB limit frames x bytes per frame pass 32 bits.
struct ByteRange64 {
  uint64_t start = 0;   // from the first sample byte
  uint64_t length = 0;  // whole frames
};
ByteRange64 SegmentBytes64(const Segment& segment, const WaveFormat& format);

// B: (bitsPerSample / 8) x channels.
uint32_t BytesPerFrame(const WaveFormat& format);

// The 44-byte PCM header for dataBytes of sample data.
void BuildOutputHeader(const WaveFormat& format, uint32_t dataBytes, uint8_t out[kOutputHeaderBytes]);

// Outputs whose sizes a 44-byte header cannot state (RIFF size = data + 36 past 32 bits) get
// the 80-byte RF64 header of EBU Tech 3306 instead.
constexpr size_t kRf64HeaderBytes = 80;
constexpr uint64_t kMaxPlainHeaderDataBytes = 0xFFFFFFFFull - 36;

// The header length an output of dataBytes gets: 44, or 80 above kMaxPlainHeaderDataBytes.
size_t OutputHeaderBytes(uint64_t dataBytes);

// The RF64 header: "RF64", 0xFFFFFFFF, "WAVE", a 28-byte "ds64" chunk (RIFF size, data size
// and frame count as 64-bit values, table length 0), the 24-byte "fmt " chunk, then "data"
// with size 0xFFFFFFFF.
void BuildRf64Header(const WaveFormat& format, uint64_t dataBytes, uint8_t out[kRf64HeaderBytes]);

// The header an output of dataBytes gets, into out (room for kRf64HeaderBytes); returns its
// length, OutputHeaderBytes(dataBytes).
size_t BuildOutputHeaderFor(const WaveFormat& format, uint64_t dataBytes,
                            uint8_t out[kRf64HeaderBytes]);

// The source path cut before the '.' of its extension (the whole path when it has none).
std::string NameStem(const SourceWave& source);

// stem + suffix + ".wav", the suffix given in Shift-JIS.
std::string JoinedOutputName(const SourceWave& source, const char* suffixSjis);

// Split file numbers count modulo this: the number text holds nine digits.
constexpr uint32_t kNumberModulus = 1000000000;

// Nine-digit number text cut to digits (0..9; above 9 counts as 9).
std::string NumberText(uint32_t number, int32_t digits);

// stem + separator + number text + ".wav".
std::string SplitOutputName(const SourceWave& source, const char* separatorSjis,
                            uint32_t number, int32_t digits);

}  // namespace spl
