// Lengths of a source in steps and seconds.
#include "source/source_wave.h"

namespace spl {

// Turns a PCM byte count into 5 ms steps or whole seconds, dropping the fraction; a zero format
// field gives 0. For 16-bit stereo at 44100 Hz, 176400 bytes are 200 steps or 1 second.
uint32_t EnvelopeLength(uint64_t dataSize, const WaveFormat& format) {
  if (format.channels == 0 || format.bitsPerSample == 0 || format.sampleRate == 0) return 0;
  double n = ((static_cast<double>(dataSize) * 1600.0 / format.channels) / format.bitsPerSample) /
             format.sampleRate;
  return static_cast<uint32_t>(n);
}

uint32_t DurationSeconds(uint64_t dataSize, const WaveFormat& format) {
  if (format.channels == 0 || format.bitsPerSample == 0 || format.sampleRate == 0) return 0;
  double d = ((static_cast<double>(dataSize) * 8.0 / format.channels) / format.bitsPerSample) /
             format.sampleRate;
  return static_cast<uint32_t>(d);
}

}  // namespace spl
