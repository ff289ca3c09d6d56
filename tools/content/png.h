// PNG files of 8-bit RGBA images over Debian's libpng: the writer serves the goldens and their
// diff images, the reader the goldens (test-side only: it reads the project's own files). The
// reader still refuses, logged with the path, anything but a whole, well-formed 8-bit RGBA file
// of at most kPngMaxSide texels a side, so a damaged golden fails its case instead of crashing.
// Any thread; nothing is shared between calls.
#pragma once
#include <cstdint>
#include <string>

#include "tools/content/image.h"

constexpr uint32_t kPngMaxSide = 16384;

// Writes the image (rows top first, non-interlaced) through a temporary file renamed last, so a
// failed write leaves an earlier file at the path whole. False, logged, on any failure.
bool writePng(const std::string& path, const Image& image);

// Reads an 8-bit RGBA file into *out. False, logged with the path and the reason, on a missing or
// truncated file, a bad signature or CRC, a side beyond kPngMaxSide, and any other bit depth or
// colour type; *out is then unchanged and *reason (when given) holds the logged message.
bool readPng(const std::string& path, Image* out, std::string* reason = nullptr);
