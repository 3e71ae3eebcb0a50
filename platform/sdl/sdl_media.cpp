// SDL2 playback of the source's sample bytes: a feeder thread reading the file into a ring,
// SDL's audio callback draining it, and the position counted from the frames handed out.
#include "platform/sdl/sdl_media.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace spl {

namespace {

constexpr uint16_t kDeviceBufferFrames = 1024;  // about 23 ms at 44.1 kHz: low latency, few wake-ups
constexpr uint32_t kFeedBlockFrames = 4096;     // frames read from the file at a time
constexpr uint32_t kMaxSdlChannels = 8;         // SDL converts up to 7.1 for the output device
constexpr uint32_t kFallbackChannels = 2;       // otherwise the first two channels are played

void AudioCallback(void* userdata, Uint8* stream, int len) {
  static_cast<SdlMediaDevice*>(userdata)->FillAudio(stream, len);
}

// ALSA's library writes its own complaints to standard error when it finds no sound card
// (SDL loads it while probing its drivers). The media device reports nothing, so its error
// handler is replaced by one that stays silent, when the library is there at all.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(ErrorHandler);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  // Kept loaded for the whole run so that the handler stays in place.
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(SilentAlsaError);
}

// Makes sure SDL's audio subsystem runs; false when it cannot start (no audio driver).
bool StartSdlAudio() {
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
  SilenceAlsa();
  // Audio brings up SDL's events, which would catch SIGINT and SIGTERM for an event loop
  // this program does not run: the program could no longer be ended by them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

uint32_t OpenSdlDevice(uint32_t rate, uint16_t bitsPerSample, uint32_t channels, void* userdata,
                       SDL_AudioSpec* obtained) {
  SDL_AudioSpec desired;
  SDL_zero(desired);
  desired.freq = static_cast<int>(rate);
  desired.format = bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  desired.channels = static_cast<Uint8>(channels);
  desired.samples = kDeviceBufferFrames;
  desired.callback = AudioCallback;
  desired.userdata = userdata;
  // No changes allowed: SDL converts our format to whatever the hardware takes.
  return SDL_OpenAudioDevice(nullptr, 0, &desired, obtained, 0);
}

}  // namespace

SdlMediaDevice::SdlMediaDevice(FileOps* files) : files_(files) {}

SdlMediaDevice::~SdlMediaDevice() { Close(); }

bool SdlMediaDevice::Open(const MediaSource& source) {
  Close();
  if (files_ == nullptr) return false;
  if (source.bitsPerSample != 8 && source.bitsPerSample != 16) return false;
  if (source.channels == 0 || source.sampleRate == 0) return false;
  if (source.sampleRate > 0x7FFFFFFFu) return false;
  if (!StartSdlAudio()) return false;

  // A decoded source comes from its feed; the file holds no raw samples to read.
  int file = source.feed ? -1 : files_->OpenRead(source.path);
  if (!source.feed && file < 0) return false;

  sampleBytes_ = source.bitsPerSample / 8u;
  sourceFrameBytes_ = sampleBytes_ * source.channels;
  sampleRate_ = source.sampleRate;
  dataOffset_ = source.dataOffset;
  endFrame_ = source.dataSize / sourceFrameBytes_;
  silenceByte_ = source.bitsPerSample == 8 ? 0x80 : 0x00;

  SDL_AudioSpec obtained;
  SDL_zero(obtained);
  uint32_t channels = source.channels;
  uint32_t device = 0;
  if (channels <= kMaxSdlChannels) {
    device = OpenSdlDevice(sampleRate_, source.bitsPerSample, channels, this, &obtained);
  }
  if (device == 0 && channels > kFallbackChannels) {
    channels = kFallbackChannels;
    device = OpenSdlDevice(sampleRate_, source.bitsPerSample, channels, this, &obtained);
  }
  if (device == 0) {
    if (file >= 0) files_->Close(file);
    return false;
  }
  file_ = file;
  feed_ = source.feed;
  deviceFrameBytes_ = sampleBytes_ * channels;
  deviceBufferFrames_ = obtained.samples;

  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Half a second of sound, and never less than a few device buffers.
    uint64_t ringFrames = std::max<uint64_t>(sampleRate_ / 2, uint64_t{deviceBufferFrames_} * 4);
    ring_.assign(ringFrames * deviceFrameBytes_, silenceByte_);
    quit_ = false;
    generation_ = 0;
    RestartAtLocked(0);
  }
  device_ = device;  // opened paused: no callback runs before Play
  feeder_ = std::thread(&SdlMediaDevice::FeedLoop, this);
  return true;
}

uint32_t SdlMediaDevice::LengthMs() {
  if (device_ == 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(endFrame_ * 1000 / sampleRate_, 0xFFFFFFFFu));
}

uint32_t SdlMediaDevice::PositionMs() {
  if (device_ == 0) return 0;
  uint64_t frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // What SDL still holds of the frames handed to it has not been heard yet.
    uint64_t handed = handedFrames_ + tailFrames_;
    uint64_t played = handed > deviceBufferFrames_ ? handed - deviceBufferFrames_ : 0;
    frame = std::min(seekFrame_ + played, endFrame_);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(frame * 1000 / sampleRate_, 0xFFFFFFFFu));
}

void SdlMediaDevice::Seek(uint32_t milliseconds) {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, 1);  // seeking stops the playing, as Play starts it again
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t frame = uint64_t{milliseconds} * sampleRate_ / 1000;
  RestartAtLocked(std::min(frame, endFrame_));
}

void SdlMediaDevice::Play() {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, 0);
}

void SdlMediaDevice::Stop() {
  if (device_ == 0) return;
  // After the pause returns no callback runs, so the position holds still.
  SDL_PauseAudioDevice(device_, 1);
}

void SdlMediaDevice::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for SDL's audio thread to finish
  device_ = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  feedWake_.notify_all();
  if (feeder_.joinable()) feeder_.join();
  if (file_ >= 0) files_->Close(file_);
  file_ = -1;
  feed_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  ring_.clear();
  ringRead_ = 0;
  ringFill_ = 0;
}

void SdlMediaDevice::RestartAtLocked(uint64_t frame) {
  ringRead_ = 0;
  ringFill_ = 0;
  feedFrame_ = frame;
  seekFrame_ = frame;
  handedFrames_ = 0;
  tailFrames_ = 0;
  ++generation_;
  feedWake_.notify_all();
}

void SdlMediaDevice::FillAudio(uint8_t* stream, int byteCount) {
  size_t wanted = byteCount > 0 ? static_cast<size_t>(byteCount) : 0;
  size_t done = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t take = std::min(wanted, ringFill_);
    take -= take % deviceFrameBytes_;
    while (done < take) {
      size_t run = std::min(take - done, ring_.size() - ringRead_);
      std::memcpy(stream + done, ring_.data() + ringRead_, run);
      done += run;
      ringRead_ = (ringRead_ + run) % ring_.size();
    }
    ringFill_ -= take;
    handedFrames_ += take / deviceFrameBytes_;
    // Once every source frame is out, the silence that follows still counts as playing
    // time, so the position reaches the end when SDL has played the last of them.
    if (feedFrame_ >= endFrame_ && ringFill_ == 0) {
      tailFrames_ += (wanted - done) / deviceFrameBytes_;
    }
  }
  feedWake_.notify_one();
  if (done < wanted) std::memset(stream + done, silenceByte_, wanted - done);
}

void SdlMediaDevice::FeedLoop() {
  std::vector<uint8_t> fileBlock(size_t{kFeedBlockFrames} * sourceFrameBytes_);
  std::vector<uint8_t> deviceBlock(size_t{kFeedBlockFrames} * deviceFrameBytes_);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    size_t roomFrames = (ring_.size() - ringFill_) / deviceFrameBytes_;
    if (feedFrame_ >= endFrame_ || roomFrames == 0) {
      feedWake_.wait(lock);
      continue;
    }
    uint64_t generation = generation_;
    uint64_t frame = feedFrame_;
    uint32_t frames = static_cast<uint32_t>(
        std::min<uint64_t>({roomFrames, kFeedBlockFrames, endFrame_ - frame}));
    lock.unlock();

    // Read (or decode) outside the lock; what the file does not hold plays as silence.
    size_t bytes = size_t{frames} * sourceFrameBytes_;
    size_t got = 0;
    if (feed_ && feed_->ReadFrames(frame, reinterpret_cast<int16_t*>(fileBlock.data()), frames)) got = bytes;
    while (!feed_ && got < bytes) {
      int64_t n = files_->ReadAt(file_, dataOffset_ + frame * sourceFrameBytes_ + got,
                                 fileBlock.data() + got, bytes - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < bytes) std::memset(fileBlock.data() + got, silenceByte_, bytes - got);
    const uint8_t* out = fileBlock.data();
    if (deviceFrameBytes_ != sourceFrameBytes_) {
      // More channels than the device was opened with: keep the first ones of each frame.
      for (uint32_t f = 0; f < frames; ++f) {
        std::memcpy(deviceBlock.data() + size_t{f} * deviceFrameBytes_,
                    fileBlock.data() + size_t{f} * sourceFrameBytes_, deviceFrameBytes_);
      }
      out = deviceBlock.data();
    }

    lock.lock();
    if (quit_ || generation != generation_) continue;  // a seek made this block stale
    size_t outBytes = size_t{frames} * deviceFrameBytes_;
    size_t write = (ringRead_ + ringFill_) % ring_.size();
    size_t copied = 0;
    while (copied < outBytes) {
      size_t run = std::min(outBytes - copied, ring_.size() - write);
      std::memcpy(ring_.data() + write, out + copied, run);
      copied += run;
      write = (write + run) % ring_.size();
    }
    ringFill_ += outBytes;
    feedFrame_ = frame + frames;
  }
}

}  // namespace spl
