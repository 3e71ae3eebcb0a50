// Loading the media libraries: the built sonames, every function of the table resolved, a
// library that is missing or lacks the functions named, and the batch command's message
// when the program cannot load them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "source/media_library.h"
#include "tests/support/cli_run.h"
#include "tests/support/media_builder.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

constexpr char kNoSuchLibrary[] = "libspotlift-no-such-library.so.0";

// Whether every pointer of the table is set (all: true) or every one is null (all: false).
bool EveryFunction(const MediaLibrary& t, bool set) {
  bool every = true;
#define SPL_CHECK(name) every = every && ((t.name != nullptr) == set);
  SPL_AVUTIL_FUNCTIONS(SPL_CHECK)
  SPL_SWRESAMPLE_FUNCTIONS(SPL_CHECK)
  SPL_AVCODEC_FUNCTIONS(SPL_CHECK)
  SPL_AVFORMAT_FUNCTIONS(SPL_CHECK)
#undef SPL_CHECK
  return every;
}

TEST(MediaLibrary, BuiltLibrariesLoadWithEveryFunctionAtTheirHeadersVersion) {
  MediaLibraryNames names = BuiltMediaLibraryNames();
  EXPECT_EQ(std::string(names.names[kLibraryAvformat]), "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
  EXPECT_EQ(std::string(names.names[kLibraryAvcodec]), "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
  EXPECT_EQ(std::string(names.names[kLibraryAvutil]), "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
  EXPECT_EQ(std::string(names.names[kLibrarySwresample]),
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
  MediaLibrary table;
  std::string failed = "stale";
  ASSERT_EQ(LoadMediaLibrariesFrom(names, &table, &failed), kMediaLibraryLoaded) << failed;
  EXPECT_EQ(failed, "");
  EXPECT_TRUE(EveryFunction(table, true));
  EXPECT_EQ(AV_VERSION_MAJOR(table.avformat_version()), static_cast<unsigned>(LIBAVFORMAT_VERSION_MAJOR));
  EXPECT_EQ(AV_VERSION_MAJOR(table.swresample_version()), static_cast<unsigned>(LIBSWRESAMPLE_VERSION_MAJOR));
}

// Each library in turn replaced by one that is not there, or by one that loads but lacks the
// functions of its place: the load stops there, names it and leaves no half-filled table.
TEST(MediaLibrary, AFailedLoadNamesTheLibraryAndLeavesTheTableEmpty) {
  const MediaLibraryNames built = BuiltMediaLibraryNames();
  struct Case {
    const char* id;
    int role;                  // the place replaced
    const char* name;          // by this file
    MediaLibraryStatus want;
  };
  const Case cases[] = {
      {"avutil_missing", kLibraryAvutil, kNoSuchLibrary, kMediaLibraryMissing},
      {"swresample_missing", kLibrarySwresample, kNoSuchLibrary, kMediaLibraryMissing},
      {"avcodec_missing", kLibraryAvcodec, kNoSuchLibrary, kMediaLibraryMissing},
      {"avformat_missing", kLibraryAvformat, kNoSuchLibrary, kMediaLibraryMissing},
      {"avformat_is_avutil", kLibraryAvformat, built.names[kLibraryAvutil], kMediaLibraryLacksFunction},
      {"avcodec_is_swresample", kLibraryAvcodec, built.names[kLibrarySwresample], kMediaLibraryLacksFunction},
  };
  for (const Case& c : cases) {
    MediaLibraryNames names = built;
    names.names[c.role] = c.name;
    MediaLibrary table;
    table.av_read_frame = Av().av_read_frame;  // a table filled before stays not half-filled
    std::string failed;
    EXPECT_EQ(LoadMediaLibrariesFrom(names, &table, &failed), c.want) << c.id;
    EXPECT_EQ(failed, c.name) << c.id;
    EXPECT_TRUE(EveryFunction(table, false)) << c.id;
  }
}

// The program told to load a library that is not there: a FLAC file and a compressed WAV
// are refused with the fixed message and the library's name, in Japanese and in English,
// nothing is written, and a PCM WAV is planned as ever. True when all holds (what did not
// is told on standard error).
bool BatchRefusesMediaWithoutALibrary() {
  MediaLibraryNames names = BuiltMediaLibraryNames();
  names.names[kLibraryAvcodec] = kNoSuchLibrary;
  bool ok = UseMediaLibraryNames(names);
  test::TempDir dir;
  std::string error;
  std::string flac = dir.File("show.flac");
  std::string alaw = dir.File("alaw.wav");
  std::string pcmWav = dir.File("pcm.wav");
  test::MediaFixture f;
  std::vector<int16_t> pcm = test::ProgrammeSamples(8000, 1, 20, {5}, 1);
  ok = ok && test::EncodeMediaFile(flac, f, pcm, 1, 8000, &error);
  f.container = "wav";
  f.audioCodec = "pcm_alaw";
  ok = ok && test::EncodeMediaFile(alaw, f, pcm, 1, 8000, &error);
  test::WavLayout layout = test::PcmLayout(8000, 1, 16);
  ok = ok && test::WriteBytes(pcmWav, test::BuildWav(layout, test::MakeProgramme(layout, 20, {5})));
  std::vector<std::string> before = test::ListDir(dir.path());
  const char* japanese = "このファイルを読むためのメディアライブラリ (FFmpeg) がないか、版が合わないため読み込めません。";
  const char* english = "The file cannot be read: a media library (FFmpeg) it needs is missing or of another version.";
  struct Case {
    const char* id;
    const char* lang;   // LANG of the run
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"flac_ja", "C", flac, japanese},
      {"alaw_ja", "C", alaw, japanese},
      {"flac_en", "en_GB.UTF-8", flac, english},
  };
  for (const Case& c : cases) {
    LocaleVariables locale;
    locale.lang = c.lang;
    test::CliResult r = test::RunCliInLocale({c.file}, locale);
    std::string want = c.file + ": " + c.message + " (" + kNoSuchLibrary + ")";
    if (r.status != 1 || r.err.find(want) == std::string::npos) {
      std::fprintf(stderr, "%s: status %d: %s\n", c.id, r.status, r.err.c_str());
      ok = false;
    }
  }
  test::CliResult plain = test::RunCli({"--plan", "json", pcmWav});
  if (plain.status != 0) {
    std::fprintf(stderr, "pcm: status %d: %s\n", plain.status, plain.err.c_str());
    ok = false;
  }
  if (test::ListDir(dir.path()) != before) {
    std::fprintf(stderr, "something was written\n");
    ok = false;
  }
  if (!error.empty()) std::fprintf(stderr, "encoding: %s\n", error.c_str());
  return ok && !MediaLibrariesReady();
}

// In a process of its own, since the program loads its libraries once.
TEST(MediaLibrary, WithoutTheLibrariesTheBatchCommandRefusesMediaWithTheFixedMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(BatchRefusesMediaWithoutALibrary() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace spl
