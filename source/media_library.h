// The media libraries (libavutil, libswresample, libavcodec, libavformat) loaded when a
// recording first needs them, and the one table of their functions the program calls.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace spl {

// The functions of each library, in the order the libraries are loaded (each needs the
// ones before it). The first of each list tells the library's version.
#define SPL_AVUTIL_FUNCTIONS(X)                                                              \
  X(avutil_version) X(av_log_set_level) X(av_strerror) X(av_malloc) X(av_free) X(av_freep)  \
  X(av_rescale_q) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)                        \
  X(av_get_packed_sample_fmt) X(av_sample_fmt_is_planar) X(av_channel_layout_default)         \
  X(av_dict_copy)
#define SPL_SWRESAMPLE_FUNCTIONS(X) \
  X(swresample_version) X(swr_alloc_set_opts2) X(swr_init) X(swr_convert) X(swr_free)
#define SPL_AVCODEC_FUNCTIONS(X)                                                              \
  X(avcodec_version) X(av_packet_alloc) X(av_packet_free) X(av_packet_move_ref)               \
  X(av_packet_unref) X(av_packet_get_side_data) X(avcodec_find_decoder) X(avcodec_get_name)   \
  X(avcodec_parameters_alloc) X(avcodec_parameters_copy) X(avcodec_parameters_free)           \
  X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_parameters_to_context)          \
  X(avcodec_open2) X(avcodec_flush_buffers) X(avcodec_send_packet) X(avcodec_receive_frame)
#define SPL_AVFORMAT_FUNCTIONS(X)                                                             \
  X(avformat_version) X(avformat_alloc_context) X(avformat_open_input)                        \
  X(avformat_find_stream_info) X(avformat_close_input) X(av_find_best_stream) X(av_read_frame) \
  X(avio_alloc_context) X(avio_context_free) X(avio_flush) X(avio_seek) X(av_guess_format)     \
  X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_query_codec)            \
  X(avformat_write_header) X(av_interleaved_write_frame) X(av_write_trailer)                  \
  X(avformat_free_context)

// One pointer per function, named as the function; all null until loaded.
struct MediaLibrary {
#define SPL_MEDIA_POINTER(name) decltype(&::name) name = nullptr;
  SPL_AVUTIL_FUNCTIONS(SPL_MEDIA_POINTER)
  SPL_SWRESAMPLE_FUNCTIONS(SPL_MEDIA_POINTER)
  SPL_AVCODEC_FUNCTIONS(SPL_MEDIA_POINTER)
  SPL_AVFORMAT_FUNCTIONS(SPL_MEDIA_POINTER)
#undef SPL_MEDIA_POINTER
};

enum MediaLibraryRole : int {
  kLibraryAvutil = 0,
  kLibrarySwresample,
  kLibraryAvcodec,
  kLibraryAvformat,
  kMediaLibraryCount
};

enum MediaLibraryStatus : int {
  kMediaLibraryLoaded = 0,
  kMediaLibraryMissing,        // the library cannot be loaded
  kMediaLibraryLacksFunction,  // it loads but lacks a function the program calls
  kMediaLibraryOtherVersion,   // its major version is not the one the program was built for
};

// The file names of the four libraries, by MediaLibraryRole.
struct MediaLibraryNames {
  const char* names[kMediaLibraryCount];
};

// The sonames of the libraries whose headers the program was built with,
// e.g. "libavformat.so.59".
MediaLibraryNames BuiltMediaLibraryNames();

// Loads the libraries of names in role order into *table, stopping at the first that fails;
// on failure *failed is its file name and *table is left all null. A library once loaded stays
// in the process.
MediaLibraryStatus LoadMediaLibrariesFrom(const MediaLibraryNames& names, MediaLibrary* table,
                                          std::string* failed);

// Makes the program load the libraries of names in place of the built ones (e.g. a copy kept
// beside the program; the strings must last the run). False, and nothing changed, once the
// load has begun.
bool UseMediaLibraryNames(const MediaLibraryNames& names);

// Loads the program's libraries once for the whole program (the first call of any thread does
// it; the others wait for it). False when they cannot be had, with the failing library's
// file name in *failed (if not null).
bool MediaLibrariesReady(std::string* failed = nullptr);

// The program's table: filled once MediaLibrariesReady has returned true.
const MediaLibrary& Av();

}  // namespace spl
