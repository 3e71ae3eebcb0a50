// The header rule: reads the first 128 bytes of a source, checks them, and finds where the
// samples lie; the refusal texts; the extension offset of a path.
#include "source/wave_header.h"

#include <cstring>
#include <iterator>

#include "platform/byte_order.h"

namespace spl {

namespace {

// Byte offsets of the fields the rule reads from the header block.
constexpr uint64_t kFmtLengthAt = 16;      // length F of the fmt chunk body
constexpr uint64_t kFormatTagAt = 20;
constexpr uint64_t kChannelsAt = 22;
constexpr uint64_t kSampleRateAt = 24;
constexpr uint64_t kBitsPerSampleAt = 34;
constexpr uint64_t kFmtFieldsEnd = 36;     // every fmt field lies before this offset
constexpr uint32_t kFmtMinimumBody = 16;   // a shorter fmt body cannot hold the bits field
constexpr uint64_t kFirstChunkAt = 12;     // after "RIFF", its length and "WAVE"
constexpr uint64_t kChunkHeaderBytes = 8;  // identifier and length
constexpr uint64_t kFactChunkBytes = 12;   // the fact chunk the rule expects: header and 4 bytes
constexpr uint32_t kPcmFormatTag = 1;
constexpr size_t kWalkWindowBytes = 4096;  // bytes fetched at once while walking the chunks

// Fetches header bytes: the first 128 from the block read once, later ones (long fmt bodies,
// chunks walked past) through a small window of the file.
struct HeaderBytes {
  FileOps* files = nullptr;
  int handle = -1;
  uint8_t block[kHeaderBlockBytes] = {};
  uint64_t blockBytes = 0;  // bytes of the block the file really holds
  uint8_t window[kWalkWindowBytes] = {};
  uint64_t windowStart = 0;
  uint64_t windowBytes = 0;
  bool readFailed = false;  // a read reported an error
};

// Copies byteCount bytes at offset to out; false when the file does not hold them all.
bool Fetch(HeaderBytes* h, uint64_t offset, size_t byteCount, uint8_t* out) {
  if (offset + byteCount <= h->blockBytes) {
    std::memcpy(out, h->block + offset, byteCount);
    return true;
  }
  if (offset < kHeaderBlockBytes && h->blockBytes < kHeaderBlockBytes) return false;
  bool inWindow = h->windowBytes > 0 && offset >= h->windowStart &&
                  offset + byteCount <= h->windowStart + h->windowBytes;
  if (!inWindow) {
    int64_t got = h->files->ReadAt(h->handle, offset, h->window, kWalkWindowBytes);
    if (got < 0) {
      h->readFailed = true;
      return false;
    }
    h->windowStart = offset;
    h->windowBytes = static_cast<uint64_t>(got);
    if (offset + byteCount > h->windowStart + h->windowBytes) return false;
  }
  std::memcpy(out, h->window + (offset - h->windowStart), byteCount);
  return true;
}

bool IdIs(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

bool DataChunkAt(HeaderBytes* h, uint64_t offset) {
  uint8_t id[4];
  return Fetch(h, offset, 4, id) && IdIs(id, "data");
}

// Walks the chunks from the first one after "WAVE" to the first "data" chunk. A chunk of odd
// length is followed by its pad byte, unless "data" stands right after it without one.
bool WalkToDataChunk(HeaderBytes* h, uint64_t* dataOffset, uint64_t* dataSize) {
  uint64_t at = kFirstChunkAt;
  uint8_t chunk[kChunkHeaderBytes];
  while (Fetch(h, at, kChunkHeaderBytes, chunk)) {
    uint32_t length = ReadU32Le(chunk + 4);
    if (IdIs(chunk, "data")) {
      *dataOffset = at + kChunkHeaderBytes;
      *dataSize = length;
      return true;
    }
    uint64_t next = at + kChunkHeaderBytes + length;
    if ((length & 1) != 0 && !DataChunkAt(h, next)) next += 1;
    at = next;
  }
  return false;
}

struct StatusText {
  const char* message;
  const char* caption;
};

const StatusText kStatusTexts[] = {
    {"", ""},  // kHeaderAccepted
    // ファイルが開けません。他のプログラムで使用されている可能性があります。
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42"
     "\x91\xbc\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xc5\x8e\x67\x97\x70\x82\xb3"
     "\x82\xea\x82\xc4\x82\xa2\x82\xe9\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc"
     "\x82\xb7\x81\x42",
     "Error"},
    // Waveファイルでないため開けません。
    {"Wave\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x8a\x4a\x82"
     "\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42",
     "Message"},
    // 圧縮されたWavファイルは開けません。
    {"\x88\xb3\x8f\x6b\x82\xb3\x82\xea\x82\xbd" "Wav" "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd"
     "\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42",
     "Message"},
    // 空のwavファイルです。
    {"\x8b\xf3\x82\xcc" "wav" "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7\x81\x42",
     "Message"},
    // 対応していない形式のWavファイルです。
    {"\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x8c\x60\x8e\xae\x82\xcc" "Wav"
     "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7\x81\x42",
     "Message"},
};
static_assert(std::size(kStatusTexts) == kHeaderStatusCount);

}  // namespace

HeaderStatus ReadWaveHeader(FileOps& files, int handle, WaveHeader* header) {
  HeaderBytes h;
  h.files = &files;
  h.handle = handle;
  int64_t got = files.ReadAt(handle, 0, h.block, kHeaderBlockBytes);
  if (got < 0) return kHeaderCannotOpen;
  h.blockBytes = static_cast<uint64_t>(got);

  if (h.blockBytes < 4 || !IdIs(h.block, "RIFF")) return kHeaderNotRiff;
  if (h.blockBytes < kFmtFieldsEnd) return kHeaderUnsupported;
  if (ReadU16Le(h.block + kFormatTagAt) != kPcmFormatTag) return kHeaderCompressed;

  uint32_t fmtLength = ReadU32Le(h.block + kFmtLengthAt);
  WaveFormat format;
  format.channels = ReadU16Le(h.block + kChannelsAt);
  format.sampleRate = ReadU32Le(h.block + kSampleRateAt);
  format.bitsPerSample = ReadU16Le(h.block + kBitsPerSampleAt);
  if (fmtLength < kFmtMinimumBody || format.channels == 0 || format.sampleRate == 0 ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
    return kHeaderUnsupported;
  }

  // The layout rule: fmt first, an optional 12-byte fact chunk, then the data chunk.
  uint64_t nextChunk = kFormatTagAt + uint64_t{fmtLength};
  uint8_t id[4];
  if (!Fetch(&h, nextChunk, 4, id)) {
    return h.readFailed ? kHeaderCannotOpen : kHeaderUnsupported;
  }
  if (IdIs(id, "fact")) nextChunk += kFactChunkBytes;
  uint64_t dataOffset = nextChunk + kChunkHeaderBytes;
  uint64_t dataSize = 0;
  uint8_t dataHeader[kChunkHeaderBytes];
  if (Fetch(&h, nextChunk, kChunkHeaderBytes, dataHeader) && IdIs(dataHeader, "data")) {
    dataSize = ReadU32Le(dataHeader + 4);
  } else if (!WalkToDataChunk(&h, &dataOffset, &dataSize)) {
    // Another chunk stands where the rule expects the data and no data chunk follows.
    return h.readFailed ? kHeaderCannotOpen : kHeaderUnsupported;
  }
  if (dataSize == 0) return kHeaderEmpty;

  // The steps must fit the positions of the plan and the view.
  double steps = ((static_cast<double>(dataSize) * 1600.0 / format.channels) /
                  format.bitsPerSample) / format.sampleRate;
  if (steps >= static_cast<double>(kMaxEnvelopeSteps)) return kHeaderUnsupported;

  header->format = format;
  header->dataOffset = dataOffset;
  header->dataSize = dataSize;
  header->claimedDataSize = dataSize;
  return kHeaderAccepted;
}

const char* HeaderStatusMessage(HeaderStatus status) {
  if (status < 0 || status >= kHeaderStatusCount) return "";
  return kStatusTexts[status].message;
}

const char* HeaderStatusCaption(HeaderStatus status) {
  if (status < 0 || status >= kHeaderStatusCount) return "";
  return kStatusTexts[status].caption;
}

uint32_t ExtensionOffset(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return 0;
  return static_cast<uint32_t>(dot + 1);
}

}  // namespace spl
