// What the output commands share: the segment list taken from the cut plan, positions turned
// into byte ranges of the sample data, the 44-byte PCM header, and the output names.
#include "output/segments.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace spl {

namespace {

constexpr int32_t kNumberTextDigits = 9;
constexpr uint32_t kRiffSizeOverData = 36;  // RIFF size = data bytes + the 36 header bytes after it

constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;  // an RF64 size field whose value is in ds64
constexpr uint32_t kDs64BodyBytes = 28;       // three 64-bit sizes and the table length

void WriteU64Le(uint8_t* p, uint64_t v) {
  WriteU32Le(p, static_cast<uint32_t>(v));
  WriteU32Le(p + 4, static_cast<uint32_t>(v >> 32));
}

// The 24-byte "fmt " chunk of PCM. Byte rate and block align are computed in 64 bits; the
// header reader refuses formats whose values would not fit their fields.
void WriteFmtChunk(const WaveFormat& format, uint8_t* out) {
  uint64_t bits = format.bitsPerSample;
  uint64_t channels = format.channels;
  std::memcpy(out + 0, "fmt ", 4);
  WriteU32Le(out + 4, 16);
  WriteU16Le(out + 8, 1);  // PCM
  WriteU16Le(out + 10, format.channels);
  WriteU32Le(out + 12, format.sampleRate);
  WriteU32Le(out + 16, static_cast<uint32_t>((format.sampleRate * bits * channels) >> 3));
  WriteU16Le(out + 20, static_cast<uint32_t>((bits * channels) >> 3));
  WriteU16Le(out + 22, format.bitsPerSample);
}

// Flag of the slot that holds a boundary. The end slot carries none: only a mark beyond the
// end makes it begin a segment, and what lies after the recording's end is never written.
bool SlotIsCut(const CutList& cuts, int slot) {
  if (slot >= EndSlot(cuts)) return true;
  return cuts.cutFlag[slot] != 0;
}

// A name text from the settings as UTF-8; a '/' would leave the source's folder and becomes a
// space, as the settings reader cleans the forbidden characters.
std::string NameText(const char* sjis) {
  std::string text = SjisToUtf8(sjis != nullptr ? sjis : "");
  for (char& c : text) {
    if (c == '/') c = ' ';
  }
  return text;
}

}  // namespace

void BuildSegmentList(const CutList& cuts, SegmentList* list) {
  // The occupied slots by position; of equal positions the lowest slot comes first and
  // gives the boundary its flag.
  struct Holder {
    uint32_t position;  // EnvelopeSteps, non-zero
    int slot;
  };
  std::vector<Holder> holders;
  holders.reserve(cuts.position.size());
  const int endSlot = EndSlot(cuts);
  for (int s = kFirstMarkSlot; s <= endSlot; ++s) {
    if (cuts.position[s] != 0) holders.push_back({cuts.position[s], s});
  }
  std::sort(holders.begin(), holders.end(), [](const Holder& a, const Holder& b) {
    return a.position != b.position ? a.position < b.position : a.slot < b.slot;
  });
  list->segments.clear();
  list->segments.reserve(holders.size());
  Segment segment;
  segment.cut = cuts.cutFlag[0] == 1;  // the start segment is cut only by a flag of exactly 1
  for (const Holder& h : holders) {
    if (h.position == segment.start) continue;  // a later slot at the same boundary
    segment.end = h.position;
    list->segments.push_back(segment);
    segment.start = h.position;
    segment.cut = SlotIsCut(cuts, h.slot);
  }
  list->count = static_cast<int>(list->segments.size());
}

uint64_t SegmentSteps(const SegmentList& list, bool cut) {
  uint64_t steps = 0;
  for (int r = 0; r < list.count; ++r) {
    const Segment& s = list.segments[r];
    if (s.cut == cut && s.end > s.start) steps += s.end - s.start;
  }
  return steps;
}

uint64_t FramesAt(uint32_t position, uint32_t sampleRate) {
  // Two single-precision roundings: the seconds, then the product. Double holds each exact
  // value closely enough that its conversion is the one rounding: the quotient of a 32-bit
  // position (a float position would be rounded first past 2^24 steps, 23 h), and the product
  // of a 24-bit float and a rate below 2^29, which is exact.
  float seconds = static_cast<float>(static_cast<double>(position) / kStepsPerSecond);
  float frames = static_cast<float>(static_cast<double>(seconds) * sampleRate);
  if (!(frames > 0.0f)) return 0;
  return static_cast<uint64_t>(frames);  // below 2^46: positions < 2^32, rates < 2^32
}

uint32_t BytesPerFrame(const WaveFormat& format) {
  return (static_cast<uint32_t>(format.bitsPerSample) / 8) * format.channels;
}

ByteRange64 SegmentBytes64(const Segment& segment, const WaveFormat& format) {
  uint64_t b = BytesPerFrame(format);
  ByteRange64 range;
  range.start = static_cast<uint64_t>(FramesAt(segment.start, format.sampleRate)) * b;
  uint32_t steps = segment.end > segment.start ? segment.end - segment.start : 0;
  range.length = static_cast<uint64_t>(FramesAt(steps, format.sampleRate)) * b;
  return range;
}

void BuildOutputHeader(const WaveFormat& format, uint32_t dataBytes,
                       uint8_t out[kOutputHeaderBytes]) {
  std::memcpy(out + 0, "RIFF", 4);
  WriteU32Le(out + 4, dataBytes + kRiffSizeOverData);
  std::memcpy(out + 8, "WAVE", 4);
  WriteFmtChunk(format, out + 12);
  std::memcpy(out + 36, "data", 4);
  WriteU32Le(out + 40, dataBytes);
}

size_t OutputHeaderBytes(uint64_t dataBytes) {
  return dataBytes > kMaxPlainHeaderDataBytes ? kRf64HeaderBytes : kOutputHeaderBytes;
}

void BuildRf64Header(const WaveFormat& format, uint64_t dataBytes, uint8_t out[kRf64HeaderBytes]) {
  uint64_t bytesPerFrame = BytesPerFrame(format);
  std::memcpy(out + 0, "RF64", 4);
  WriteU32Le(out + 4, kSizeInDs64);
  std::memcpy(out + 8, "WAVE", 4);
  std::memcpy(out + 12, "ds64", 4);
  WriteU32Le(out + 16, kDs64BodyBytes);
  WriteU64Le(out + 20, dataBytes + (kRf64HeaderBytes - 8));  // RIFF size: the file less 8
  WriteU64Le(out + 28, dataBytes);
  WriteU64Le(out + 36, bytesPerFrame == 0 ? 0 : dataBytes / bytesPerFrame);
  WriteU32Le(out + 44, 0);  // no table of other chunk sizes
  WriteFmtChunk(format, out + 48);
  std::memcpy(out + 72, "data", 4);
  WriteU32Le(out + 76, kSizeInDs64);
}

size_t BuildOutputHeaderFor(const WaveFormat& format, uint64_t dataBytes,
                            uint8_t out[kRf64HeaderBytes]) {
  size_t length = OutputHeaderBytes(dataBytes);
  if (length == kOutputHeaderBytes) {
    BuildOutputHeader(format, static_cast<uint32_t>(dataBytes), out);
  } else {
    BuildRf64Header(format, dataBytes, out);
  }
  return length;
}

std::string NameStem(const SourceWave& source) {
  const std::string& path = source.path;
  size_t offset = source.extensionOffset;
  size_t lastSlash = path.rfind('/');
  size_t nameStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
  // Only a '.' inside the file name starts an extension; otherwise the whole path is the stem.
  if (offset == 0 || offset > path.size() || path[offset - 1] != '.' || offset - 1 < nameStart) {
    return path;
  }
  return path.substr(0, offset - 1);
}

std::string JoinedOutputName(const SourceWave& source, const char* suffixSjis) {
  return NameStem(source) + NameText(suffixSjis) + ".wav";
}

std::string NumberText(uint32_t number, int32_t digits) {
  if (digits <= 0) return "";
  if (digits > kNumberTextDigits) digits = kNumberTextDigits;
  char text[kNumberTextDigits + 1];
  uint32_t rest = number % kNumberModulus;
  for (int i = kNumberTextDigits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  text[kNumberTextDigits] = 0;
  return std::string(text + (kNumberTextDigits - digits));
}

std::string SplitOutputName(const SourceWave& source, const char* separatorSjis,
                            uint32_t number, int32_t digits) {
  return NameStem(source) + NameText(separatorSjis) + NumberText(number, digits) + ".wav";
}

}  // namespace spl
