// Test fixtures made by the media libraries' own encoders from generated PCM: compressed
// recordings in any container, optionally with a generated video stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spl::test {

struct MediaFixture {
  const char* container = "flac";   // muxer name: "flac", "mp3", "adts", "ipod", "ogg", "mpegts", "matroska", "wav"
  const char* audioCodec = "flac";  // encoder name: "flac", "libmp3lame", "aac", "libopus", "pcm_s24le", ...
  int64_t bitRate = 128000;         // audio bits per second (ignored by lossless codecs)
  bool video = false;               // add a generated video stream
  const char* videoCodec = "mpeg2video";
  int keyframeInterval = 25;        // video frames from one keyframe to the next (25 per second)
  int audioStreams = 1;             // the same audio written this many times
  const char* title = "fixture";    // the container's "title" metadata
};

// A broadcast-like programme (tone and noise, digital silence at silenceStarts, each
// silenceSeconds long) as interleaved 16-bit samples.
std::vector<int16_t> ProgrammeSamples(int rate, int channels, double seconds,
                                      const std::vector<double>& silenceStarts, double silenceSeconds);

// Encodes interleaved 16-bit PCM (channels, rate) into path. False with *error on failure.
bool EncodeMediaFile(const std::string& path, const MediaFixture& fixture,
                     const std::vector<int16_t>& interleaved, int channels, int rate,
                     std::string* error);

// Every packet of every stream of a file as the demuxer gives them.
struct PacketInfo {
  int stream = 0;
  int64_t pts = 0;        // in the stream's time base (dts when pts is missing)
  int64_t duration = 0;   // in the stream's time base
  bool key = false;
  std::vector<uint8_t> data;
};
struct StreamInfo {
  std::string codec;      // codec name
  int type = 0;           // AVMediaType
  int timeBaseNum = 1, timeBaseDen = 1;
};
struct FileInfo {
  std::string container;
  std::vector<StreamInfo> streams;
  std::vector<PacketInfo> packets;
  std::string title;      // the "title" metadata of the container (or of its first stream)
};
bool ReadMediaFile(const std::string& path, FileInfo* info, std::string* error);

// Decodes the first audio stream of path to interleaved 16-bit samples.
bool DecodeMediaFile(const std::string& path, std::vector<int16_t>* interleaved, int* channels,
                     int* rate, std::string* error);

}  // namespace spl::test
