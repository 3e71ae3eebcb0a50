// Decoding a MediaRecording: the volume envelope on several threads (equal to one thread's
// decode, bit for bit), and 16-bit PCM of any stretch for playback and WAV output.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "source/media_source.h"
#include "source/source_wave.h"

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

namespace spl {

// The format the recording is measured and written in: its channels, 16 bits, its rate. A
// media source is treated as this PCM of frameCount frames, from sample byte 0.
WaveFormat MediaPcmFormat(const MediaRecording& recording);

// Decodes the whole measured stream, takes its first channel as 16-bit samples and builds
// *envelope with the volume kernels, as the PCM road does for a 16-bit WAV of the same
// channels and rate. Fills packetFrames, frameCount and corruptPackets (a packet the
// decoder refuses is measured as silence of its length). The stream is decoded in stretches
// fixed by the recording, each from a little before its start, on workers threads (0: the
// machine's cores); the result does not depend on the number. Where a decoder carries no
// running noise state the result is also that of one continuous decode (the joins are
// checked; a join that differs makes the stream be decoded in one pass). Memory: the envelope and a small buffer per
// worker. oneStretch decodes the stream in one continuous pass on one thread. Returns
// kMediaOpened, kMediaEmpty, kMediaTooLarge or kMediaNoMemory.
MediaStatus DecodeMediaEnvelope(MediaRecording* recording, int32_t sampleCountChoice,
                                uint32_t workers, VolumeEnvelope* envelope, bool oneStretch = false);

// Sequential reader of decoded 16-bit interleaved frames with seeking, over a decoded
// recording (packetFrames filled).
struct MediaPcmReader {
  const MediaRecording* recording = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  SwrContext* convert = nullptr;
  int convertFormat = -1;            // sample format the converter was made for
  size_t nextPacket = 0;             // packet decoded next
  std::vector<int16_t> pending;      // decoded interleaved samples not yet handed out
  size_t pendingUsed = 0;            // of them, frames already handed out x channels
  int64_t pendingFrame = 0;          // timeline frame of pending[pendingUsed]
  bool positioned = false;           // pendingFrame is where the decoder stands
};

// False when the decoder cannot be opened.
bool OpenPcmReader(const MediaRecording& recording, MediaPcmReader* reader);
// count frames from timeline frame first into out (count x channels samples); frames past
// the end are silence. False when decoding cannot go on (memory).
bool ReadPcmFrames(MediaPcmReader* reader, uint64_t first, int16_t* out, uint64_t count);
void ClosePcmReader(MediaPcmReader* reader);

// The reader as the media device's feed (decodes on the device's feeder thread).
class MediaPcmFeed : public PcmFeed {
 public:
  explicit MediaPcmFeed(std::shared_ptr<const MediaRecording> recording);
  ~MediaPcmFeed() override;
  MediaPcmFeed(const MediaPcmFeed&) = delete;
  MediaPcmFeed& operator=(const MediaPcmFeed&) = delete;
  bool ReadFrames(uint64_t firstFrame, int16_t* out, uint64_t frameCount) override;

 private:
  std::shared_ptr<const MediaRecording> recording_;
  std::mutex mutex_;
  MediaPcmReader reader_;
  bool opened_ = false;
};

}  // namespace spl
