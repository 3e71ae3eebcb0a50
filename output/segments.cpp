// What the output commands share: the segment list taken from the cut plan, positions turned
// into byte ranges of the sample data, the 44-byte PCM header, and the output names.
#include "output/segments.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace spl {

namespace {

constexpr uint32_t kNumberModulus = 1000000000;  // the number text holds nine digits
constexpr int32_t kNumberTextDigits = 9;
constexpr uint32_t kRiffSizeOverData = 36;  // RIFF size = data bytes + the 36 header bytes after it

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

ByteRange SegmentBytes(const Segment& segment, const WaveFormat& format) {
  ByteRange64 wide = SegmentBytes64(segment, format);
  ByteRange range;
  range.start = static_cast<uint32_t>(wide.start);
  range.length = static_cast<uint32_t>(wide.length);
  return range;
}

void BuildOutputHeader(const WaveFormat& format, uint32_t dataBytes,
                       uint8_t out[kOutputHeaderBytes]) {
  uint32_t bits = format.bitsPerSample;
  uint32_t channels = format.channels;
  std::memcpy(out + 0, "RIFF", 4);
  WriteU32Le(out + 4, dataBytes + kRiffSizeOverData);
  std::memcpy(out + 8, "WAVE", 4);
  std::memcpy(out + 12, "fmt ", 4);
  WriteU32Le(out + 16, 16);
  WriteU16Le(out + 20, 1);  // PCM
  WriteU16Le(out + 22, channels);
  WriteU32Le(out + 24, format.sampleRate);
  WriteU32Le(out + 28, (format.sampleRate * bits * channels) >> 3);
  WriteU16Le(out + 32, (bits * channels) >> 3);
  WriteU16Le(out + 34, bits);
  std::memcpy(out + 36, "data", 4);
  WriteU32Le(out + 40, dataBytes);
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
