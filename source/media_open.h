// The media road of an Open: a file the WAV rule refuses is read through the media libraries
// and becomes a source of the 16-bit PCM it decodes to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "source/media_source.h"
#include "source/source_wave.h"

namespace spl {

// Opens, decodes and measures path into *candidate (path, extension, the PCM format of
// MediaPcmFormat, dataOffset 0, dataSize and frameCount of the decoded frames, media set)
// and *envelope. workers 0 takes the machine's cores. On failure nothing is kept and *reason
// holds the libraries' words (may be empty).
MediaStatus LoadMediaSource(FileOps& files, const std::string& path, int streamOrdinal,
                            int32_t sampleCountChoice, uint32_t workers, SourceWave* candidate,
                            VolumeEnvelope* envelope, std::string* reason);

struct FeatureSignal;
struct FeaturePass;

// Measures the precise detector's features of a decoded source into the prepared pass: the
// decoded PCM in parts fixed by the recording, each decoded by its own reader on a thread of
// its own, handed to the feature pass block by block. False when a decoder cannot be had.
bool MeasureMediaFeatures(const SourceWave& source, FeaturePass* pass);

}  // namespace spl
