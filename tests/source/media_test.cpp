// The media road below the Open: opening and its refusals, the parallel decode against one
// thread, damaged packets, and the PCM reader at any position. Fixtures are encoded at test
// time by the libraries' own encoders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "source/media_decode.h"
#include "source/media_source.h"
#include "tests/support/media_builder.h"
#include "tests/support/wav_builder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace spl {
namespace {

using test::EncodeMediaFile;
using test::MediaFixture;
using test::ProgrammeSamples;
using test::TempDir;

const std::vector<double> kSilences = {5, 25, 40, 55, 80};

struct Encoded {
  std::string path;
  std::vector<int16_t> pcm;
  int channels = 2;
  int rate = 44100;
};

Encoded Encode(const TempDir& dir, const char* name, MediaFixture fixture, int rate, int channels, double seconds) {
  Encoded e;
  e.path = dir.File(name);
  e.rate = rate;
  e.channels = channels;
  e.pcm = ProgrammeSamples(rate, channels, seconds, kSilences, 1.0);
  std::string error;
  EXPECT_TRUE(EncodeMediaFile(e.path, fixture, e.pcm, channels, rate, &error)) << name << ": " << error;
  return e;
}

std::shared_ptr<MediaRecording> Open(const std::string& path, int stream = kBestAudioStream) {
  PosixFileOps files;
  std::shared_ptr<MediaRecording> rec;
  std::string reason;
  MediaStatus status = OpenMedia(files, path, stream, &rec, &reason);
  EXPECT_EQ(status, kMediaOpened) << path << ": " << reason;
  return rec;
}

struct CodecCase {
  const char* id;
  const char* file;
  MediaFixture fixture;
  int rate;
  bool runningNoise;  // the decoder's noise state runs through the stream
};

std::vector<CodecCase> CodecCases() {
  auto f = [](const char* container, const char* codec) {
    MediaFixture m;
    m.container = container;
    m.audioCodec = codec;
    return m;
  };
  return {
      {"flac", "a.flac", f("flac", "flac"), 44100, false},
      {"mp3", "a.mp3", f("mp3", "libmp3lame"), 44100, false},
      {"aac_adts", "a.aac", f("adts", "aac"), 48000, true},
      {"aac_m4a", "a.m4a", f("ipod", "aac"), 44100, true},
      {"opus_ogg", "a.opus", f("ogg", "libopus"), 48000, false},
      {"vorbis_ogg", "a.ogg", f("ogg", "libvorbis"), 44100, false},
      {"mp2_ts", "a.ts", f("mpegts", "mp2"), 48000, false},
      {"ac3_mkv", "a.mkv", f("matroska", "ac3"), 48000, true},
  };
}

// Every stretch decoded from a little before its start joins into exactly what one
// continuous decode gives, for each codec's priming and reservoir; the stretches really ran
// apart; and the number of threads changes nothing. AAC and AC-3 draw noise from a state that
// runs through the whole stream, so there only the thread count is held to.
TEST(MediaDecode, StretchesOnSeveralThreadsEqualOneContinuousDecode) {
  TempDir dir;
  for (const CodecCase& c : CodecCases()) {
    Encoded e = Encode(dir, c.file, c.fixture, c.rate, 2, 100);
    std::shared_ptr<MediaRecording> whole = Open(e.path);
    std::shared_ptr<MediaRecording> oneThread = Open(e.path);
    std::shared_ptr<MediaRecording> fourThreads = Open(e.path);
    ASSERT_TRUE(whole && oneThread && fourThreads) << c.id;
    VolumeEnvelope w, a, b;
    ASSERT_EQ(DecodeMediaEnvelope(whole.get(), 2, 1, &w, /*oneStretch=*/true), kMediaOpened) << c.id;
    ASSERT_EQ(DecodeMediaEnvelope(oneThread.get(), 2, 1, &a), kMediaOpened) << c.id;
    ASSERT_EQ(DecodeMediaEnvelope(fourThreads.get(), 2, 4, &b), kMediaOpened) << c.id;
    EXPECT_EQ(whole->decodeStretches, 1u) << c.id;
    EXPECT_GT(fourThreads->decodeStretches, 1u) << c.id << ": the joins failed and one pass decoded it";
    EXPECT_EQ(oneThread->packetFrames, fourThreads->packetFrames) << c.id;
    EXPECT_TRUE(a.buffer == b.buffer) << c.id;
    EXPECT_EQ(whole->frameCount, fourThreads->frameCount) << c.id;
    EXPECT_EQ(whole->packetFrames, fourThreads->packetFrames) << c.id;
    if (!c.runningNoise) {
      EXPECT_EQ(w.peak, b.peak) << c.id;
      EXPECT_TRUE(w.buffer == b.buffer) << c.id;
    }
    // The decoded length is the programme's, give or take the codec's padding.
    int64_t frames = static_cast<int64_t>(e.pcm.size() / 2);
    EXPECT_NEAR(static_cast<double>(whole->frameCount), static_cast<double>(frames), 2048.0) << c.id;
  }
}

// A packet the decoder refuses is counted and measured as silence of its own length, so
// everything after it stays where it was.
TEST(MediaDecode, RefusedPacketsAreCountedAndSilent) {
  TempDir dir;
  MediaFixture flac;
  Encoded e = Encode(dir, "a.flac", flac, 44100, 2, 150);
  std::shared_ptr<MediaRecording> clean = Open(e.path);
  std::shared_ptr<MediaRecording> damaged = Open(e.path);
  ASSERT_TRUE(clean && damaged);
  const size_t bad[] = {3, 400, 401, 1000};
  for (size_t j : bad) {
    ASSERT_LT(j, damaged->packets.size());
    AVPacket* p = damaged->packets[j].packet;
    ASSERT_EQ(av_packet_make_writable(p), 0);
    std::memset(p->data, 0xFF, static_cast<size_t>(p->size));
  }
  VolumeEnvelope a, b;
  ASSERT_EQ(DecodeMediaEnvelope(clean.get(), 2, 4, &a), kMediaOpened);
  ASSERT_EQ(DecodeMediaEnvelope(damaged.get(), 2, 4, &b), kMediaOpened);
  EXPECT_EQ(clean->corruptPackets, 0u);
  EXPECT_EQ(damaged->corruptPackets, std::size(bad));
  EXPECT_EQ(damaged->frameCount, clean->frameCount);
  EXPECT_EQ(damaged->packetFrames, clean->packetFrames);
  for (size_t j : bad) {
    // Entries whose windows lie inside the damaged packet read silence.
    uint64_t first = static_cast<uint64_t>(damaged->packetFrames[j]) * 200 / 44100 + 2;
    uint64_t end = static_cast<uint64_t>(damaged->packetFrames[j + 1]) * 200 / 44100;
    for (uint64_t k = first; k + 2 < end; ++k) EXPECT_EQ(b.entries()[k], 0) << "packet " << j << " entry " << k;
    EXPECT_GT(a.entries()[(first + end) / 2], 0) << "packet " << j << " is loud when whole";
  }
  // Away from the damage the envelopes agree.
  ASSERT_GT(clean->packets.size(), 1200u);
  uint64_t far = static_cast<uint64_t>(clean->packetFrames[1200]) * 200 / 44100;
  EXPECT_EQ(a.entries()[far], b.entries()[far]);
}

// The reader hands out exactly the decoded frames from wherever it is asked, sequentially or
// after a jump either way (lossless, so they are the programme's samples).
TEST(MediaPcm, ReaderGivesTheProgrammeFromAnyFrame) {
  TempDir dir;
  MediaFixture flac;
  Encoded e = Encode(dir, "a.flac", flac, 44100, 2, 60);
  std::shared_ptr<MediaRecording> rec = Open(e.path);
  ASSERT_TRUE(rec);
  VolumeEnvelope env;
  ASSERT_EQ(DecodeMediaEnvelope(rec.get(), 2, 4, &env), kMediaOpened);
  ASSERT_EQ(rec->frameCount, e.pcm.size() / 2);
  MediaPcmReader reader;
  ASSERT_TRUE(OpenPcmReader(*rec, &reader));
  struct Read {
    const char* id;
    uint64_t first;
    uint64_t count;
  };
  const uint64_t total = rec->frameCount;
  const Read reads[] = {
      {"start", 0, 5000},         {"follows_on", 5000, 70000},   {"jump_ahead", 1000000, 3},
      {"jump_back", 4607, 4610},  {"packet_edge", 4608 * 9, 1},  {"near_end", total - 10, 10},
      {"past_end", total - 5, 20}, {"far_past_end", total + 100, 7},
  };
  for (const Read& r : reads) {
    std::vector<int16_t> got(r.count * 2, 123);
    ASSERT_TRUE(ReadPcmFrames(&reader, r.first, got.data(), r.count)) << r.id;
    for (uint64_t i = 0; i < r.count * 2; ++i) {
      uint64_t at = r.first * 2 + i;
      int16_t want = at < e.pcm.size() ? e.pcm[at] : 0;
      ASSERT_EQ(got[i], want) << r.id << " sample " << i;
    }
  }
  ClosePcmReader(&reader);
}

struct RefusalCase {
  const char* id;
  std::vector<uint8_t> bytes;  // written as the file, unless fixture is set
  bool useFixture;
  MediaFixture fixture;
  int stream;
  MediaStatus want;
};

TEST(MediaOpen, FilesWithoutAMeasurableStreamAreRefused) {
  TempDir dir;
  MediaFixture videoOnly;
  videoOnly.container = "mpegts";
  videoOnly.audioStreams = 0;
  videoOnly.video = true;
  MediaFixture flac;
  test::WavLayout unknown;
  unknown.formatTag = 0x7777;
  std::vector<uint8_t> noise(20000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  const RefusalCase cases[] = {
      {"garbage", noise, false, {}, kBestAudioStream, kMediaCannotOpen},
      {"empty_file", {}, false, {}, kBestAudioStream, kMediaCannotOpen},
      {"video_only", {}, true, videoOnly, kBestAudioStream, kMediaNoAudio},
      {"stream_past_the_last", {}, true, flac, 1, kMediaNoAudio},
      {"unknown_codec", test::BuildWav(unknown, std::vector<uint8_t>(8000, 1)), false, {}, kBestAudioStream, kMediaUnknownCodec},
  };
  for (const RefusalCase& c : cases) {
    std::string path = dir.File(std::string(c.id) + (c.useFixture ? ".ts" : ".bin"));
    if (c.useFixture) {
      std::string error;
      ASSERT_TRUE(EncodeMediaFile(path, c.fixture, ProgrammeSamples(44100, 2, 3, {}, 0), 2, 44100, &error)) << c.id << error;
    } else {
      ASSERT_TRUE(test::WriteBytes(path, c.bytes)) << c.id;
    }
    PosixFileOps files;
    std::shared_ptr<MediaRecording> rec;
    std::string reason;
    EXPECT_EQ(OpenMedia(files, path, c.stream, &rec, &reason), c.want) << c.id << ": " << reason;
    EXPECT_FALSE(rec) << c.id;
    if (c.want == kMediaCannotOpen || c.want == kMediaUnknownCodec) {
      EXPECT_FALSE(reason.empty()) << c.id;
    }
  }
}

// --stream counts the audio streams from 0; the measured stream is the one asked for.
TEST(MediaOpen, StreamOptionPicksTheNthAudioStream) {
  TempDir dir;
  MediaFixture two;
  two.container = "matroska";
  two.audioCodec = "flac";
  two.audioStreams = 2;
  two.video = true;
  std::string path = dir.File("two.mkv");
  std::string error;
  ASSERT_TRUE(EncodeMediaFile(path, two, ProgrammeSamples(44100, 2, 3, {}, 0), 2, 44100, &error)) << error;
  std::shared_ptr<MediaRecording> second = Open(path, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->audioStreamOrdinal, 1);
  EXPECT_EQ(second->streamIndex, 1);  // audio 0, audio 1, then the video
  EXPECT_TRUE(second->hasVideo);
  EXPECT_FALSE(second->videoKeyframeSeconds.empty());
}

}  // namespace
}  // namespace spl
