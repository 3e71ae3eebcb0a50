// The media device of the desktop program: plays the sample bytes of the source through
// SDL2 audio, in the source's own format, with its position counted from what was played.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace spl {

// Plays exactly the bytes dataOffset .. dataOffset + dataSize of the source file (of a decoded
// source: the frames its feed decodes, on the feeder thread). A feeder
// thread reads the file in blocks into a ring; SDL's audio thread takes from the ring; the
// user's thread only seeks, starts, stops and asks the position, and never waits for disk.
// Without an audio device Open returns false and prints nothing.
class SdlMediaDevice : public MediaDevice {
 public:
  explicit SdlMediaDevice(FileOps* files);
  ~SdlMediaDevice() override;
  SdlMediaDevice(const SdlMediaDevice&) = delete;
  SdlMediaDevice& operator=(const SdlMediaDevice&) = delete;

  bool Open(const MediaSource& source) override;
  uint32_t LengthMs() override;
  uint32_t PositionMs() override;
  void Seek(uint32_t milliseconds) override;
  void Play() override;
  void Stop() override;
  void Close() override;

  // Called on SDL's audio thread: fills byteCount bytes of stream with the next sound.
  void FillAudio(uint8_t* stream, int byteCount);

 private:
  void FeedLoop();
  void RestartAtLocked(uint64_t frame);

  FileOps* files_;

  // Set by Open, constant while the device is open.
  uint32_t device_ = 0;            // SDL audio device id; 0 when closed
  int file_ = -1;                  // handle of the source file; -1 for a decoded source
  std::shared_ptr<PcmFeed> feed_;  // the decoded source's 16-bit frames, else null
  uint64_t dataOffset_ = 0;        // file offset of the first sample byte
  uint64_t endFrame_ = 0;          // whole frames in dataSize
  uint32_t sampleRate_ = 0;        // frames per second
  uint32_t sourceFrameBytes_ = 0;  // bytes of one frame in the file
  uint32_t deviceFrameBytes_ = 0;  // bytes of one frame handed to SDL
  uint32_t sampleBytes_ = 0;       // 1 or 2
  uint32_t deviceBufferFrames_ = 0;  // frames SDL holds between callbacks
  uint8_t silenceByte_ = 0;        // 0x80 for 8-bit unsigned, 0 for 16-bit signed

  // Shared between the three threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable feedWake_;  // the ring has room, a seek happened, or quit
  std::vector<uint8_t> ring_;         // device frames waiting to be played
  size_t ringRead_ = 0;               // byte index of the oldest waiting byte
  size_t ringFill_ = 0;               // bytes waiting
  uint64_t feedFrame_ = 0;            // next frame the feeder reads from the file
  uint64_t seekFrame_ = 0;            // frame the current run of playing started at
  uint64_t handedFrames_ = 0;         // source frames handed to SDL since seekFrame_
  uint64_t tailFrames_ = 0;           // silent frames handed after the last source frame
  uint64_t generation_ = 0;           // advances at every seek; a read of an older one is dropped
  bool quit_ = false;                 // the feeder ends
  std::thread feeder_;
};

}  // namespace spl
