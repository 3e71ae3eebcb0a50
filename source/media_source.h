// A recording read through the media libraries (libavformat, libavcodec): the container, the
// chosen audio stream with its packets, and the timeline the envelope is measured on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace spl {

enum MediaStatus : int {
  kMediaOpened = 0,
  kMediaCannotOpen,     // the libraries cannot read the file (their reason is given)
  kMediaNoAudio,        // no audio stream, or --stream names none
  kMediaUnknownCodec,   // no decoder for the audio stream
  kMediaUnsupported,    // channels, rate or sizes past what is measured
  kMediaTooLarge,       // past the decoding limits (packets, bytes, length)
  kMediaNoMemory,       // an allocation failed
  kMediaEmpty,          // not one sample could be decoded
  kMediaNoLibrary,      // the media libraries cannot be loaded (the reason names the one)
  kMediaStatusCount
};

constexpr int kBestAudioStream = -1;  // --stream not given: the libraries' best audio stream

// Bounds that keep a hostile file from making the program allocate without end.
constexpr uint64_t kMaxMediaPackets = uint64_t{1} << 24;      // 16.7 M packets: 4 days of MP3 or AAC
constexpr uint64_t kMaxMediaPacketBytes = uint64_t{2} << 30;  // compressed audio held, 2 GiB
constexpr uint32_t kMaxMediaChannels = 64;
constexpr uint32_t kMaxMediaSampleRate = 768000;
constexpr uint32_t kMaxFrameSamples = 1u << 20;  // samples of one decoded frame, per channel

// One packet of the measured stream as the demuxer gave it.
struct MediaPacket {
  AVPacket* packet = nullptr;  // owned by the MediaRecording
  int64_t ptsTicks = 0;        // presentation time in the stream's time base (filled in when missing)
  int64_t durationFrames = 0;  // frames the packet lasts, from the container (0 unknown)
};

// The opened recording. Decoding fills packetFrames and frameCount.
struct MediaRecording {
  std::string path;           // as opened
  std::string containerName;  // the demuxer's short name, e.g. "mp3", "mpegts"
  std::string codecName;      // the audio decoder's name
  int streamIndex = -1;       // container index of the measured stream
  int audioStreamOrdinal = 0; // the measured stream's number among the audio streams
  AVCodecParameters* codecParameters = nullptr;  // owned copy of the stream's parameters
  int timeBaseNum = 1;        // stream time base, seconds = ticks * num / den
  int timeBaseDen = 1;
  uint32_t channels = 0;      // decoded channels
  uint32_t sampleRate = 0;    // decoded frames per second
  std::vector<MediaPacket> packets;  // the measured stream's packets in decoding order
  uint64_t packetBytes = 0;          // bytes held by packets
  // First decoded frame of each packet on the timeline, and the total at the end (size
  // packets + 1); empty until decoded.
  std::vector<int64_t> packetFrames;
  uint64_t frameCount = 0;       // decoded frames of the measured stream
  uint64_t corruptPackets = 0;   // packets the decoder refused, measured as silence
  uint32_t decodeStretches = 0;  // stretches the measuring decode was split into (1: one thread)
  FileStamp loadedStamp;         // the file as it was when it was read; stream copy reads it again
  bool hasVideo = false;         // a video stream (not a cover picture) is present
  std::vector<double> videoKeyframeSeconds;  // its keyframes' times, container seconds, ascending

  MediaRecording() = default;
  MediaRecording(const MediaRecording&) = delete;
  MediaRecording& operator=(const MediaRecording&) = delete;
  ~MediaRecording();
};

// Opens path through files, finds the audio stream (streamOrdinal: the n-th audio stream,
// 0 the first, or kBestAudioStream) and reads every packet of it; also notes the video
// keyframes. On failure *reason holds the library's words (may be empty) and nothing is kept;
// the media libraries are loaded on the first call, and when they cannot be, the result is
// kMediaNoLibrary with the file name of the one that failed in *reason.
MediaStatus OpenMedia(FileOps& files, const std::string& path, int streamOrdinal,
                      std::shared_ptr<MediaRecording>* recording, std::string* reason);

// The libraries' words for an error code.
std::string MediaErrorText(int code);

// Reading a file through FileOps as the libraries' I/O context: each holds its own handle.
struct MediaInput {
  FileOps* files = nullptr;
  int handle = -1;
  uint64_t position = 0;   // next byte read
  int64_t size = -1;       // file size, -1 unknown
  bool readFailed = false; // a read of the file failed (not its end): what was read is not all
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
};

// Opens and probes path into input->format (with stream info); false with *reason on failure,
// everything released (also when the media libraries cannot be loaded).
bool OpenMediaInput(FileOps& files, const std::string& path, MediaInput* input, std::string* reason);
void CloseMediaInput(MediaInput* input);

// Seconds on the container's clock of a stream tick count.
double TicksToSeconds(int64_t ticks, int num, int den);

}  // namespace spl
