/*
 * Reads and writes 8-bit RGBA PNG files through libpng. readPng loads the whole file into memory,
 * points a PngStream at it, and decode feeds libpng from that buffer through readBytes. Every
 * libpng error goes to onError, which copies the message into the stream and jumps back to the
 * setjmp in decode or encode, where the libpng structs are destroyed. writePng checks the texel
 * count, encodes into a ".part" file beside the target, and renames it over the path only after
 * encoding and closing succeed.
 */
#include "tools/content/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/log.h"

namespace {

// libpng reports an error by longjmp back into the function that called setjmp: the frames in
// between (libpng's and the callbacks below) hold nothing with a destructor, and the vectors
// the decoder fills belong to its caller.
struct PngStream {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t at = 0;
  // Longer messages are cut to fit by snprintf, so the reason is always terminated.
  char error[160] = {};
};

void onError(png_structp png, png_const_charp message) {
  PngStream* stream = static_cast<PngStream*>(png_get_error_ptr(png));
  snprintf(stream->error, sizeof stream->error, "%s", message);
  // Does not return: control resumes in the setjmp branch of decode or encode, which frees the
  // libpng structs.
  png_longjmp(png, 1);
}

// Ancillary chunks with a bad CRC and similar are dropped by libpng with a warning: the image is
// still whole.
void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, size_t count) {
  PngStream* stream = static_cast<PngStream*>(png_get_io_ptr(png));
  // Written as count > size - at because at never passes size, so the subtraction cannot wrap:
  // with size 100 and at 96, a request for 8 bytes is refused.
  if (count > stream->size - stream->at) png_error(png, "truncated file");
  memcpy(out, stream->bytes + stream->at, count);
  stream->at += count;
}

// Decodes stream into *texels; false with the reason in stream->error.
bool decode(PngStream* stream, uint32_t* width, uint32_t* height, std::vector<uint8_t>* texels) {
  // Checked before libpng is involved, so a file shorter than 8 bytes gets the signature reason
  // rather than a truncation.
  if (stream->size < 8 || png_sig_cmp(stream->bytes, 0, 8) != 0) {
    snprintf(stream->error, sizeof stream->error, "not a PNG file (bad signature)");
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, stream, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    snprintf(stream->error, sizeof stream->error, "out of memory");
    return false;
  }
  // Placed after both structs exist, so the error branch can destroy both.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, stream, readBytes);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
  // png_error hands this buffer to onError, which copies it into the stream before the jump, so
  // its stack lifetime is enough.
  char refusal[96];
  if (w > kPngMaxSide || h > kPngMaxSide) {
    snprintf(refusal, sizeof refusal, "size %u x %u beyond %u x %u", unsigned(w), unsigned(h), kPngMaxSide, kPngMaxSide);
    png_error(png, refusal);
  }
  if (depth != 8 || colourType != PNG_COLOR_TYPE_RGBA) {
    snprintf(refusal, sizeof refusal, "bit depth %d, colour type %d: only 8-bit RGBA (6) is read", depth, colourType);
    png_error(png, refusal);
  }
  // Returns 1 for a non-interlaced file and 7 for Adam7; each pass reads every row again into the
  // same place, so the last pass leaves the whole image.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = size_t(w) * 4;
  // After the header checks the row must be exactly 4 bytes per texel: a width of 3 gives 12.
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");
  texels->assign(rowBytes * h, 0);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, texels->data() + rowBytes * y, nullptr);
  // The chunks after the image up to IEND, so a file cut after its pixels is refused too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *width = w;
  *height = h;
  return true;
}

bool encode(FILE* file, const Image& image, PngStream* status) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, status, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    snprintf(status->error, sizeof status->error, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = size_t(image.width()) * 4;
  // The texel count was checked by writePng, so every row of width * 4 bytes lies inside the
  // image.
  for (uint32_t y = 0; y < image.height(); ++y) png_write_row(png, image.texels().data() + rowBytes * y);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(const std::string& path, const Image& image) {
  if (image.texels().size() != size_t(image.width()) * image.height() * 4) {
    hxLogStub("png: %s: the image holds %zu bytes, not %u x %u x 4\n", path.c_str(), image.texels().size(),
              image.width(), image.height());
    return false;
  }
  // Encoding goes to this side file so the file at path stays whole until the rename.
  const std::string part = path + ".part";
  FILE* file = fopen(part.c_str(), "wb");
  if (!file) {
    hxLogStub("png: %s: cannot be created\n", part.c_str());
    return false;
  }
  PngStream status;
  bool ok = encode(file, image, &status);
  // A close failure replaces the reason only if encoding had succeeded, so encode's own message is
  // kept.
  if (fclose(file) != 0 && ok) {
    snprintf(status.error, sizeof status.error, "the write failed");
    ok = false;
  }
  if (ok && rename(part.c_str(), path.c_str()) != 0) {
    snprintf(status.error, sizeof status.error, "cannot replace the file");
    ok = false;
  }
  if (!ok) {
    // The side file is removed on every failure, so no partial ".part" file is left behind.
    remove(part.c_str());
    hxLogStub("png: %s: %s\n", path.c_str(), status.error);
  }
  return ok;
}

bool readPng(const std::string& path, Image* out, std::string* reason) {
  auto refuse = [&](const char* why) {
    hxLogStub("png: %s: %s\n", path.c_str(), why);
    if (reason) *reason = why;
    return false;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse("cannot be opened");
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngStream stream;
  stream.bytes = bytes.data();
  stream.size = bytes.size();
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> texels;
  // On failure *out is left untouched, because texels is only moved into it after decode succeeds.
  if (!decode(&stream, &width, &height, &texels)) return refuse(stream.error);
  *out = Image(width, height, std::move(texels));
  return true;
}
