// spotlift-cut on compressed and non-WAV recordings encoded at test time: plans against the
// WAV of the same programme, stream copy read back packet by packet, a TS with video cut at
// keyframes, decoded WAV output, and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/batch.h"
#include "tests/support/cli_run.h"
#include "tests/support/media_builder.h"
#include "tests/support/wav_builder.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace spl {
namespace {

using test::CliResult;
using test::RunCli;

using test::FileInfo;
using test::MediaFixture;
using test::TempDir;

const std::vector<double> kSilences = {5, 25, 40, 55, 80};
constexpr double kSeconds = 150;

MediaFixture Fixture(const char* container, const char* codec) {
  MediaFixture f;
  f.container = container;
  f.audioCodec = codec;
  return f;
}

// The programme as a 16-bit WAV and encoded by the fixture, in their own folders.
struct Pair {
  std::string wav;
  std::string media;
};

Pair MakePair(const TempDir& dir, const std::string& name, const MediaFixture& f, int rate, int channels) {
  test::WavLayout layout;
  layout.sampleRate = static_cast<uint32_t>(rate);
  layout.channels = static_cast<uint16_t>(channels);
  std::vector<uint8_t> data = test::MakeProgramme(layout, kSeconds, kSilences, 1.0);
  Pair p;
  ::mkdir(dir.File("wav").c_str(), 0755);
  ::mkdir(dir.File("media").c_str(), 0755);
  p.wav = dir.File("wav/" + name.substr(0, name.rfind('.')) + ".wav");
  p.media = dir.File("media/" + name);
  EXPECT_TRUE(test::WriteBytes(p.wav, test::BuildWav(layout, data)));
  std::string error;
  EXPECT_TRUE(test::EncodeMediaFile(p.media, f, test::ProgrammeSamples(rate, channels, kSeconds, kSilences, 1.0), channels,
                                    rate, &error))
      << name << ": " << error;
  return p;
}

nlohmann::json Plan(const std::string& path, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"--plan", "json"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path);
  CliResult r = RunCli(args);
  EXPECT_EQ(r.status, 0) << path << ": " << r.err;
  return nlohmann::json::parse(r.out, nullptr, false);
}

// ---- plans ---------------------------------------------------------------------------------

struct ExactCase {
  const char* id;
  const char* file;
  MediaFixture fixture;
  int rate;
  int channels;
};

// Lossless recordings decode to the WAV's very samples, so the whole plan is the WAV's.
TEST(MediaBatch, LosslessRecordingsPlanExactlyAsTheirWav) {
  const ExactCase cases[] = {
      {"flac_mono_8000", "a.flac", Fixture("flac", "flac"), 8000, 1},
      {"flac_stereo_44100", "b.flac", Fixture("flac", "flac"), 44100, 2},
      {"flac_in_mkv_48000", "c.mkv", Fixture("matroska", "flac"), 48000, 2},
      {"wav_24_bit", "d.wav", Fixture("wav", "pcm_s24le"), 44100, 2},
      {"wav_float", "e.wav", Fixture("wav", "pcm_f32le"), 22050, 1},
  };
  for (const ExactCase& c : cases) {
    TempDir dir;
    Pair p = MakePair(dir, c.file, c.fixture, c.rate, c.channels);
    nlohmann::json w = Plan(p.wav);
    nlohmann::json m = Plan(p.media);
    ASSERT_TRUE(w.is_object() && m.is_object()) << c.id;
    for (const char* key : {"sampleRate", "channels", "dataSize", "steps", "envelopePeak", "silenceLevel"}) {
      EXPECT_EQ(m[key], w[key]) << c.id << " " << key;
    }
    ASSERT_EQ(m["segments"].size(), w["segments"].size()) << c.id;
    for (size_t i = 0; i < w["segments"].size(); ++i) {
      for (const char* key : {"start", "end", "cut"}) {
        EXPECT_EQ(m["segments"][i][key], w["segments"][i][key]) << c.id << " segment " << i << " " << key;
      }
    }
    EXPECT_EQ(m["corruptPackets"], 0) << c.id;
    EXPECT_EQ(m["stream"], 0) << c.id;
  }
}

// The precise detector measures its features from the decoded sound: a FLAC of a WAV gets the
// WAV's precise plan, reasons and confidences too.
TEST(MediaBatch, PreciseDetectorPlansALosslessRecordingAsItsWav) {
  TempDir dir;
  Pair p = MakePair(dir, "show.flac", Fixture("flac", "flac"), 44100, 2);
  nlohmann::json w = Plan(p.wav, {"--detector", "precise"});
  nlohmann::json m = Plan(p.media, {"--detector", "precise"});
  ASSERT_TRUE(w.is_object() && m.is_object());
  EXPECT_EQ(m["detector"], "precise");
  EXPECT_EQ(m["steps"], w["steps"]);
  ASSERT_EQ(m["segments"].size(), w["segments"].size()) << m.dump();
  for (size_t i = 0; i < w["segments"].size(); ++i) {
    for (const char* key : {"start", "end", "cut", "reason", "confidence"}) {
      EXPECT_EQ(m["segments"][i][key], w["segments"][i][key]) << "segment " << i << " " << key;
    }
  }
}

// Lossy codecs change the samples a little: the same stretches, every boundary within 0.1 s.
TEST(MediaBatch, LossyRecordingsPlanTheWavsStretchesWithinATenthOfASecond) {
  const ExactCase cases[] = {
      {"mp3", "a.mp3", Fixture("mp3", "libmp3lame"), 44100, 2},
      {"aac_m4a", "b.m4a", Fixture("ipod", "aac"), 44100, 2},
      {"aac_adts", "c.aac", Fixture("adts", "aac"), 48000, 1},
      {"opus", "d.opus", Fixture("ogg", "libopus"), 48000, 2},
      {"vorbis", "e.ogg", Fixture("ogg", "libvorbis"), 44100, 2},
      {"mp2_ts", "f.ts", Fixture("mpegts", "mp2"), 48000, 2},
  };
  for (const ExactCase& c : cases) {
    TempDir dir;
    Pair p = MakePair(dir, c.file, c.fixture, c.rate, c.channels);
    nlohmann::json w = Plan(p.wav);
    nlohmann::json m = Plan(p.media);
    ASSERT_TRUE(w.is_object() && m.is_object()) << c.id;
    ASSERT_EQ(m["segments"].size(), w["segments"].size()) << c.id << "\n" << m.dump();
    for (size_t i = 0; i < w["segments"].size(); ++i) {
      EXPECT_EQ(m["segments"][i]["cut"], w["segments"][i]["cut"]) << c.id << " segment " << i;
      EXPECT_NEAR(m["segments"][i]["start"].get<double>(), w["segments"][i]["start"].get<double>(), 20) << c.id << " " << i;
      EXPECT_NEAR(m["segments"][i]["end"].get<double>(), w["segments"][i]["end"].get<double>(), 20) << c.id << " " << i;
    }
  }
}

// ---- stream copy ---------------------------------------------------------------------------

// Positions in the source of the output's packets of one stream (-1: not a source packet),
// each run of consecutive output packets matched to the longest run of equal source packets
// (silence encodes to many equal packets).
std::vector<int> SourceIndices(const FileInfo& source, const FileInfo& output, int sourceStream, int outputStream) {
  std::vector<const std::vector<uint8_t>*> from, to;
  for (const test::PacketInfo& p : source.packets) {
    if (p.stream == sourceStream) from.push_back(&p.data);
  }
  for (const test::PacketInfo& p : output.packets) {
    if (p.stream == outputStream) to.push_back(&p.data);
  }
  std::vector<int> indices;
  int previous = -1;
  for (size_t i = 0; i < to.size(); ++i) {
    size_t next = static_cast<size_t>(previous + 1);
    if (previous >= 0 && next < from.size() && *from[next] == *to[i]) {
      indices.push_back(previous = static_cast<int>(next));
      continue;
    }
    int best = -1;
    size_t bestLength = 0;
    for (size_t k = next; k < from.size(); ++k) {
      size_t length = 0;
      while (i + length < to.size() && k + length < from.size() && *from[k + length] == *to[i + length]) ++length;
      if (length > bestLength) {
        best = static_cast<int>(k);
        bestLength = length;
      }
    }
    indices.push_back(best);
    if (best >= 0) previous = best;
  }
  return indices;
}

// Runs of consecutive source packets.
int Runs(const std::vector<int>& indices) {
  int runs = 0;
  for (size_t i = 0; i < indices.size(); ++i) runs += i == 0 || indices[i] != indices[i - 1] + 1;
  return runs;
}

double KeptSeconds(const nlohmann::json& plan) {
  double s = 0;
  for (const auto& seg : plan["segments"]) {
    if (!seg["cut"].get<bool>()) s += (seg["end"].get<double>() - seg["start"].get<double>()) / 200.0;
  }
  return s;
}

// The packets' durations added up, or where a container leaves some out, from the first
// packet's start to the last one's end; in seconds.
double StreamSeconds(const FileInfo& info, int stream) {
  int64_t first = INT64_MAX, end = INT64_MIN, sum = 0;
  bool durations = true;
  for (const test::PacketInfo& p : info.packets) {
    if (p.stream != stream) continue;
    first = std::min(first, p.pts);
    end = std::max(end, p.pts + p.duration);
    sum += p.duration;
    durations = durations && p.duration > 0;
  }
  if (first > end) return 0;
  int64_t ticks = durations ? sum : end - first;
  return static_cast<double>(ticks) * info.streams[stream].timeBaseNum / info.streams[stream].timeBaseDen;
}

struct CopyCase {
  const char* id;
  const char* file;
  MediaFixture fixture;
  int rate;
  double packetSeconds;  // one packet of the codec
};

// The joined file holds the source's own packets of each kept stretch, unchanged, in the
// source's container and codec, with its metadata, and lasts the plan's kept time within a
// packet per cut; so does every split file for its stretch.
TEST(MediaBatch, StreamCopyWritesTheSourcesOwnPackets) {
  const CopyCase cases[] = {
      {"mp3", "show.mp3", Fixture("mp3", "libmp3lame"), 44100, 1152.0 / 44100},
      {"aac_m4a", "show.m4a", Fixture("ipod", "aac"), 44100, 1024.0 / 44100},
      {"flac", "show.flac", Fixture("flac", "flac"), 44100, 4608.0 / 44100},
      {"opus", "show.opus", Fixture("ogg", "libopus"), 48000, 0.02},
      {"aac_mkv", "show.mkv", Fixture("matroska", "aac"), 48000, 1024.0 / 48000},
  };
  for (const CopyCase& c : cases) {
    TempDir dir;
    Pair p = MakePair(dir, c.file, c.fixture, c.rate, 2);
    nlohmann::json plan = Plan(p.media);
    CliResult joined = RunCli({p.media});
    ASSERT_EQ(joined.status, 0) << c.id << joined.err;
    std::string stem = p.media.substr(0, p.media.rfind('.'));
    std::string ext = p.media.substr(p.media.rfind('.'));
    std::string out = stem + "_cutted" + ext;
    ASSERT_TRUE(test::FileExists(out)) << c.id << joined.out;
    FileInfo source, result;
    std::string error;
    ASSERT_TRUE(test::ReadMediaFile(p.media, &source, &error)) << error;
    ASSERT_TRUE(test::ReadMediaFile(out, &result, &error)) << c.id << error;
    EXPECT_EQ(result.container, source.container) << c.id;
    ASSERT_EQ(result.streams.size(), 1u) << c.id;
    EXPECT_EQ(result.streams[0].codec, source.streams[0].codec) << c.id;
    EXPECT_EQ(result.title, "fixture") << c.id << ": the metadata was not kept";
    std::vector<int> indices = SourceIndices(source, result, 0, 0);
    ASSERT_FALSE(indices.empty()) << c.id;
    for (size_t i = 0; i < indices.size(); ++i) ASSERT_GE(indices[i], 0) << c.id << " packet " << i << " is not the source's";
    int kept = 0;
    for (const auto& seg : plan["segments"]) kept += !seg["cut"].get<bool>();
    EXPECT_EQ(Runs(indices), kept) << c.id;
    EXPECT_NEAR(StreamSeconds(result, 0), KeptSeconds(plan), c.packetSeconds * kept) << c.id;

    // Split: one file per kept stretch, each its own run, as long as its stretch.
    CliResult split = RunCli({"--split", p.media});
    ASSERT_EQ(split.status, 0) << c.id << split.err;
    int n = 0;
    for (const auto& seg : plan["segments"]) {
      if (seg["cut"].get<bool>()) continue;
      ++n;
      std::string name = stem + (n < 10 ? "_0" : "_") + std::to_string(n) + ext;
      FileInfo piece;
      ASSERT_TRUE(test::ReadMediaFile(name, &piece, &error)) << c.id << " " << name << error;
      std::vector<int> own = SourceIndices(source, piece, 0, 0);
      EXPECT_EQ(Runs(own), 1) << c.id << " " << name;
      double want = (seg["end"].get<double>() - seg["start"].get<double>()) / 200.0;
      EXPECT_NEAR(StreamSeconds(piece, 0), want, c.packetSeconds) << c.id << " " << name;
      EXPECT_NEAR(seg["actualEnd"].get<double>() - seg["actualStart"].get<double>(), StreamSeconds(piece, 0),
                  c.packetSeconds * 0.5 + 1e-6)
          << c.id << " " << name;
    }
  }
}

// A TS recording with video: each kept stretch starts at a video keyframe, its audio starts
// at the same moment (within one audio packet), and both streams keep their own packets.
TEST(MediaBatch, TsWithVideoIsCutAtKeyframesWithTheAudioInStep) {
  TempDir dir;
  MediaFixture f = Fixture("mpegts", "mp2");
  f.video = true;
  f.keyframeInterval = 25;  // a keyframe every second
  Pair p = MakePair(dir, "tv.ts", f, 48000, 2);
  nlohmann::json plan = Plan(p.media);
  ASSERT_TRUE(plan.is_object());
  CliResult r = RunCli({p.media});
  ASSERT_EQ(r.status, 0) << r.err;
  FileInfo source, result;
  std::string error;
  ASSERT_TRUE(test::ReadMediaFile(p.media, &source, &error)) << error;
  ASSERT_TRUE(test::ReadMediaFile(dir.File("media/tv_cutted.ts"), &result, &error)) << error;
  ASSERT_EQ(result.streams.size(), 2u);
  int audio = result.streams[0].type == AVMEDIA_TYPE_AUDIO ? 0 : 1;
  int video = 1 - audio;
  EXPECT_EQ(result.streams[video].codec, "mpeg2video");
  EXPECT_EQ(result.streams[audio].codec, "mp2");

  std::vector<int> a = SourceIndices(source, result, audio, audio);
  std::vector<int> v = SourceIndices(source, result, video, video);
  for (int i : a) ASSERT_GE(i, 0) << "an audio packet that is not the source's";
  for (int i : v) ASSERT_GE(i, 0) << "a video packet that is not the source's";
  int kept = 0;
  for (const auto& seg : plan["segments"]) kept += !seg["cut"].get<bool>();
  EXPECT_EQ(Runs(a), kept);
  EXPECT_EQ(Runs(v), kept);

  // Every run of video starts at a keyframe; in the output each run of video and audio
  // begins at the same time.
  std::vector<const test::PacketInfo*> outAudio, outVideo;
  for (const test::PacketInfo& pk : result.packets) (pk.stream == audio ? outAudio : outVideo).push_back(&pk);
  auto seconds = [&](const test::PacketInfo* pk, int s) {
    return static_cast<double>(pk->pts) * result.streams[s].timeBaseNum / result.streams[s].timeBaseDen;
  };
  std::vector<double> videoRunStarts, audioRunStarts;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0 && v[i] == v[i - 1] + 1) continue;
    EXPECT_TRUE(outVideo[i]->key) << "video run at packet " << i << " does not start at a keyframe";
    videoRunStarts.push_back(seconds(outVideo[i], video));
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 0 || a[i] != a[i - 1] + 1) audioRunStarts.push_back(seconds(outAudio[i], audio));
  }
  ASSERT_EQ(videoRunStarts.size(), audioRunStarts.size());
  for (size_t r2 = 0; r2 < videoRunStarts.size(); ++r2) {
    EXPECT_NEAR(videoRunStarts[r2], audioRunStarts[r2], 1152.0 / 48000 + 1e-3) << "run " << r2;
  }
  // The reported cuts lie on keyframes: whole seconds of the source's video (within an audio packet).
  for (const auto& seg : plan["segments"]) {
    if (seg["cut"].get<bool>()) continue;
    double start = seg["actualStart"].get<double>();
    EXPECT_NEAR(start, std::round(start), 0.03) << seg.dump();
  }
}

// --output wav writes decoded PCM: for a FLAC of a WAV it is the WAV road's output, byte for byte.
TEST(MediaBatch, WavOutputOfALosslessRecordingIsThePcmRoadsOutput) {
  TempDir dir;
  Pair p = MakePair(dir, "show.flac", Fixture("flac", "flac"), 44100, 2);
  for (bool split : {false, true}) {
    std::vector<std::string> extra = split ? std::vector<std::string>{"--split"} : std::vector<std::string>{};
    std::vector<std::string> wavArgs = extra, mediaArgs = extra;
    wavArgs.push_back(p.wav);
    mediaArgs.insert(mediaArgs.end(), {"--output", "wav", p.media});
    ASSERT_EQ(RunCli(wavArgs).status, 0);
    CliResult m = RunCli(mediaArgs);
    ASSERT_EQ(m.status, 0) << m.err;
    for (const std::string& name : split ? std::vector<std::string>{"show_01.wav", "show_02.wav"}
                                         : std::vector<std::string>{"show_cutted.wav"}) {
      std::vector<uint8_t> a = test::ReadBytes(dir.File("wav/" + name));
      std::vector<uint8_t> b = test::ReadBytes(dir.File("media/" + name));
      ASSERT_FALSE(a.empty()) << name;
      EXPECT_TRUE(a == b) << name << ": " << a.size() << " vs " << b.size() << " bytes";
    }
  }
}

// ---- refusals ------------------------------------------------------------------------------

TEST(MediaBatch, UnreadableRecordingsFailAloneWithTheLibrariesReason) {
  TempDir dir;
  MediaFixture videoOnly = Fixture("mpegts", "mp2");
  videoOnly.audioStreams = 0;
  videoOnly.video = true;
  std::string error;
  std::string silentTv = dir.File("silent.ts");
  ASSERT_TRUE(test::EncodeMediaFile(silentTv, videoOnly, test::ProgrammeSamples(48000, 2, 3, {}, 0), 2, 48000, &error));
  std::string garbage = dir.File("garbage.mp3");
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  ASSERT_TRUE(test::WriteBytes(garbage, bytes));
  std::string good = dir.File("good.flac");
  ASSERT_TRUE(test::EncodeMediaFile(good, Fixture("flac", "flac"), test::ProgrammeSamples(44100, 1, 30, {5, 20}, 1), 1,
                                    44100, &error));
  struct Case {
    const char* id;
    std::vector<std::string> args;
    std::string file;
    std::string message;  // UTF-8, after "FILE: "
  };
  const Case cases[] = {
      {"no_audio", {silentTv}, silentTv, "音声ストリームがありません。"},
      {"garbage", {garbage}, garbage, "ファイルを読み込めません。 ("},
      {"stream_missing", {"--stream", "3", good}, good, "音声ストリームがありません。"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> before = test::ListDir(dir.path());
    CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 1) << c.id;
    EXPECT_NE(r.err.find(c.file + ": " + c.message), std::string::npos) << c.id << ": " << r.err;
    EXPECT_EQ(test::ListDir(dir.path()), before) << c.id << ": something was written";
  }
}

// An output name that is the source itself is refused; the recording stays as it was.
TEST(MediaBatch, AnOutputNamedAsTheSourceIsRefused) {
  TempDir dir;
  std::string path = dir.File("show.mp3");
  std::string error;
  ASSERT_TRUE(test::EncodeMediaFile(path, Fixture("mp3", "libmp3lame"), test::ProgrammeSamples(44100, 2, kSeconds, kSilences, 1),
                                    2, 44100, &error));
  std::vector<uint8_t> before = test::ReadBytes(path);
  CliResult r = RunCli({"--suffix", "", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("出力ファイル名が入力ファイルと同じです。"), std::string::npos) << r.err;
  EXPECT_TRUE(test::ReadBytes(path) == before);
  EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"show.mp3"});
}

}  // namespace
}  // namespace spl
