// A small reader of uncompressed BMP files (1, 4, 8, 16, 24 and 32 bits per pixel), for the
// picture the view keeps beside the program. Every field is checked against the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/raster.h"

namespace spl {

// Largest picture taken, in pixels per side: a bitmap beyond it is not our picture.
constexpr int32_t kBmpMaxSide = 8192;

// Decodes a whole BMP file image into *picture (top row first). False, with *picture
// unchanged, for anything that is not a well-formed uncompressed bitmap.
bool DecodeBmp(const uint8_t* bytes, size_t byteCount, Surface* picture);

// Reads path through files and decodes it. False when missing, unreadable or not a bitmap.
bool LoadBmpFile(FileOps& files, const std::string& path, Surface* picture);

}  // namespace spl
