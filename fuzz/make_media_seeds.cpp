// Writes the seed corpus of the media fuzz target: a second of generated sound encoded by the
// libraries into each container and codec the road is meant for, one with video.
// Usage: fuzz_make_media_seeds OUTDIR
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/media_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  struct Seed {
    const char* name;
    const char* container;
    const char* codec;
    int rate;
    bool video;
  };
  const Seed seeds[] = {
      {"a.mp3", "mp3", "libmp3lame", 44100, false}, {"a.aac", "adts", "aac", 48000, false},
      {"a.m4a", "ipod", "aac", 44100, false},        {"a.flac", "flac", "flac", 44100, false},
      {"a.ogg", "ogg", "libvorbis", 44100, false},   {"a.opus", "ogg", "libopus", 48000, false},
      {"a.mkv", "matroska", "ac3", 48000, false},    {"a.wav", "wav", "pcm_s24le", 8000, false},
      {"tv.ts", "mpegts", "mp2", 48000, true},
  };
  int failures = 0;
  for (const Seed& s : seeds) {
    spl::test::MediaFixture f;
    f.container = s.container;
    f.audioCodec = s.codec;
    f.video = s.video;
    f.bitRate = 64000;
    std::vector<int16_t> pcm = spl::test::ProgrammeSamples(s.rate, 1, 1.0, {0.4}, 0.2);
    std::string error;
    if (!spl::test::EncodeMediaFile(std::string(argv[1]) + "/" + s.name, f, pcm, 1, s.rate, &error)) {
      std::fprintf(stderr, "%s: %s\n", s.name, error.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
