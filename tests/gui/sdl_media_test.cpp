// The SDL2 media device on SDL's dummy audio driver: a generated WAV plays in
// real time, seeks and stops; without an audio driver Open fails quietly.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/posix_files.h"
#include "platform/sdl/sdl_media.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

int Tone(uint32_t frame, uint16_t channel) {
  return static_cast<int>((frame * 37 + channel * 11) % 2000) - 1000;
}

struct GeneratedWav {
  test::TempDir dir;
  std::string path;
  MediaSource source;

  GeneratedWav(uint16_t channels, uint16_t bits, uint32_t rate, double seconds) {
    test::WavLayout layout;
    layout.channels = channels;
    layout.bitsPerSample = bits;
    layout.sampleRate = rate;
    layout.listChunkBytes = 26;  // the samples do not start right after the header
    uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> data = test::MakeSamples(layout, frames, Tone);
    std::vector<uint8_t> bytes = test::BuildWav(layout, data);
    path = dir.File("tone.wav");
    EXPECT_TRUE(test::WriteBytes(path, bytes));
    source.path = path;
    source.dataSize = data.size();
    source.dataOffset = bytes.size() - data.size();
    source.channels = channels;
    source.bitsPerSample = bits;
    source.sampleRate = rate;
  }
};

void WaitMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ctest sets the dummy driver; a direct run gets it here, before SDL's audio first starts.
bool DummyDriver() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver != nullptr && std::string(driver) == "dummy";
}

TEST(SdlMedia, PlaysSeeksAndStopsOnTheDummyDriver) {
  if (!DummyDriver()) GTEST_SKIP() << "runs with SDL_AUDIODRIVER=dummy (as ctest sets it)";
  GeneratedWav wav(2, 16, 44100, 2.0);
  PosixFileOps files;
  SdlMediaDevice media(&files);

  ASSERT_TRUE(media.Open(wav.source));
  EXPECT_EQ(media.LengthMs(), 2000u);
  EXPECT_EQ(media.PositionMs(), 0u);
  media.Seek(0);
  media.Play();
  WaitMs(500);
  uint32_t played = media.PositionMs();
  // Real time with a scheduler in between: generous bounds around half a second.
  EXPECT_GE(played, 250u);
  EXPECT_LE(played, 900u);

  media.Stop();
  uint32_t stopped = media.PositionMs();
  WaitMs(100);
  EXPECT_EQ(media.PositionMs(), stopped);  // a stopped device holds its position

  media.Seek(1500);
  EXPECT_EQ(media.PositionMs(), 1500u);
  media.Play();
  WaitMs(900);
  EXPECT_EQ(media.PositionMs(), 2000u);  // played to the end of the media and stays there

  media.Close();
  EXPECT_EQ(media.PositionMs(), 0u);
  EXPECT_EQ(media.LengthMs(), 0u);
}

TEST(SdlMedia, OpensEightBitMonoAndManyChannels) {
  if (!DummyDriver()) GTEST_SKIP() << "runs with SDL_AUDIODRIVER=dummy (as ctest sets it)";
  struct Case {
    const char* id;
    uint16_t channels;
    uint16_t bits;
    uint32_t rate;
  };
  for (const Case& c : {Case{"mono8", 1, 8, 8000}, Case{"surround6", 6, 16, 48000},
                        Case{"channels12", 12, 16, 22050}}) {
    GeneratedWav wav(c.channels, c.bits, c.rate, 1.0);
    PosixFileOps files;
    SdlMediaDevice media(&files);
    ASSERT_TRUE(media.Open(wav.source)) << c.id;
    EXPECT_EQ(media.LengthMs(), 1000u) << c.id;
    media.Seek(900);
    media.Play();
    WaitMs(700);  // 100 ms of sound and one device buffer, with room to spare
    EXPECT_EQ(media.PositionMs(), 1000u) << c.id;
    media.Stop();
    media.Close();
  }
}

// A feed that hands out frame numbers as samples and notes where each read started.
class CountingFeed : public PcmFeed {
 public:
  bool ReadFrames(uint64_t firstFrame, int16_t* out, uint64_t frameCount) override {
    std::lock_guard<std::mutex> hold(mutex);
    starts.push_back(firstFrame);
    frames += frameCount;
    for (uint64_t i = 0; i < frameCount * 2; ++i) out[i] = static_cast<int16_t>(firstFrame + i / 2);
    return true;
  }
  std::mutex mutex;
  std::vector<uint64_t> starts;  // first frame of every read, in order
  uint64_t frames = 0;           // frames handed out
};

// A decoded source plays from its feed, not its file (the path names nothing), read on from
// where the device was sought.
TEST(SdlMedia, ADecodedSourcePlaysFromItsFeed) {
  if (!DummyDriver()) GTEST_SKIP() << "runs with SDL_AUDIODRIVER=dummy (as ctest sets it)";
  PosixFileOps files;
  SdlMediaDevice media(&files);
  auto feed = std::make_shared<CountingFeed>();
  MediaSource source;
  source.path = "/nonexistent/show.mp3";
  source.channels = 2;
  source.bitsPerSample = 16;
  source.sampleRate = 44100;
  source.dataSize = 2 * 44100 * 4;  // two seconds of 16-bit stereo
  source.feed = feed;
  ASSERT_TRUE(media.Open(source));
  EXPECT_EQ(media.LengthMs(), 2000u);
  media.Seek(1000);
  media.Play();
  WaitMs(300);
  media.Stop();
  EXPECT_GE(media.PositionMs(), 1000u);
  media.Close();
  std::lock_guard<std::mutex> hold(feed->mutex);
  ASSERT_FALSE(feed->starts.empty());
  // After the seek the reads start at frame 44100 and stay within the two seconds.
  auto seek = std::find(feed->starts.begin(), feed->starts.end(), 44100u);
  ASSERT_NE(seek, feed->starts.end());
  EXPECT_LE(feed->starts.back(), 88200u);
}

TEST(SdlMedia, RefusesWhatItCannotPlay) {
  if (!DummyDriver()) GTEST_SKIP() << "runs with SDL_AUDIODRIVER=dummy (as ctest sets it)";
  GeneratedWav wav(2, 16, 44100, 0.5);
  PosixFileOps files;
  SdlMediaDevice media(&files);

  MediaSource missing = wav.source;
  missing.path = wav.dir.File("gone.wav");
  EXPECT_FALSE(media.Open(missing));
  MediaSource odd = wav.source;
  odd.bitsPerSample = 24;
  EXPECT_FALSE(media.Open(odd));
  EXPECT_EQ(media.PositionMs(), 0u);
  media.Play();  // on a closed device nothing happens
  media.Stop();
  media.Close();
}

TEST(SdlMediaDeathTest, OpenFailsQuietlyWithoutAnAudioDriver) {
  // A fresh process, so that SDL starts its audio with the driver named here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        GeneratedWav wav(2, 16, 44100, 0.5);
        PosixFileOps files;
        SdlMediaDevice media(&files);
        bool opened = media.Open(wav.source);
        media.Close();
        std::exit(opened ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "^$");  // nothing written to standard error
}

TEST(SdlMediaDeathTest, TerminationSignalsStillEndTheProgram) {
  // SDL's audio would otherwise catch SIGTERM for an event loop the program does not run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        GeneratedWav wav(2, 16, 44100, 0.5);
        PosixFileOps files;
        SdlMediaDevice media(&files);
        if (!media.Open(wav.source)) std::exit(2);
        std::raise(SIGTERM);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace spl
