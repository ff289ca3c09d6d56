// The PNG writer and reader of the goldens: what the writer writes reads back exactly, and the
// reader refuses, logged with the path, every file that is not a whole 8-bit RGBA image within
// its size limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tools/content/png.h"

namespace {

// CRC-32 of the PNG chunk format (polynomial 0xEDB88320), over the chunk's type and data.
uint32_t crc32(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The offset of the first chunk of the type (its length field).
size_t chunk(const std::vector<uint8_t>& b, const char* type) {
  for (size_t at = 8; at + 12 <= b.size(); at += 12 + be32(b, at))
    if (std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8) == type) return at;
  ADD_FAILURE() << "no " << type << " chunk";
  return 8;
}

// IHDR (the first chunk) with one byte of its data replaced and the CRC made right again.
std::vector<uint8_t> withHeaderByte(std::vector<uint8_t> b, size_t dataOffset, uint8_t value) {
  b[16 + dataOffset] = value;
  const uint32_t crc = crc32(&b[12], 17);
  for (int i = 0; i < 4; ++i) b[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return b;
}

// Bytes of every value, so a swapped channel or a row off by one shows.
Image pattern(uint32_t width, uint32_t height) {
  std::vector<uint8_t> texels(size_t(width) * height * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 37 + 11);
  return Image(width, height, texels);
}

struct PngFiles : TempDirTest {
  LogCapture log;
  std::vector<uint8_t> fileOf(const Image& image) {
    EXPECT_TRUE(writePng(dir.file("scratch.png"), image));
    return dir.read("scratch.png");
  }
};

}  // namespace

TEST_F(PngFiles, WrittenImagesReadBackExactly) {
  for (const Image& image : {pattern(7, 5), pattern(1, 1), pattern(kPngMaxSide, 1), pattern(1, kPngMaxSide)}) {
    SCOPED_TRACE(std::to_string(image.width()) + " x " + std::to_string(image.height()));
    ASSERT_TRUE(writePng(dir.file("image.png"), image));
    Image read(0, 0);
    ASSERT_TRUE(readPng(dir.file("image.png"), &read));
    EXPECT_EQ(read.width(), image.width());
    EXPECT_EQ(read.height(), image.height());
    EXPECT_EQ(read.texels(), image.texels());
  }
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(PngFiles, TheWriterRefusesWhatItCannotWriteAndKeepsTheOldFile) {
  const std::string kept = dir.file("kept.png");
  ASSERT_TRUE(writePng(kept, pattern(2, 2)));
  const std::vector<uint8_t> before = dir.read("kept.png");
  EXPECT_FALSE(writePng(kept, Image(4, 4, std::vector<uint8_t>(10))));  // fewer bytes than its size
  EXPECT_EQ(dir.read("kept.png"), before);
  EXPECT_FALSE(writePng(kept, Image(0, 0)));  // libpng refuses a zero size
  EXPECT_EQ(dir.read("kept.png"), before);
  EXPECT_FALSE(dir.exists("kept.png.part"));
  EXPECT_FALSE(writePng(dir.file("no/such/folder.png"), pattern(2, 2)));
  EXPECT_TRUE(log.contains(kept + ": the image holds 10 bytes, not 4 x 4 x 4")) << log.messages().size();
  EXPECT_TRUE(log.contains(dir.file("no/such/folder.png.part") + ": cannot be created"));
}

TEST_F(PngFiles, TheReaderRefusesAnythingButAWholeRgba8FileWithinTheLimit) {
  const std::vector<uint8_t> good = fileOf(pattern(4, 4));
  const size_t idat = chunk(good, "IDAT");
  std::vector<uint8_t> badIdatCrc = good;
  badIdatCrc[idat + 8 + be32(good, idat)] ^= 0x01;  // first CRC byte after the data
  std::vector<uint8_t> badSignature = good;
  badSignature[1] = 'X';
  std::vector<uint8_t> badHeaderCrc = good;
  badHeaderCrc[29] ^= 0x01;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty with file false: no file at all
    bool file;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", {}, false, "cannot be opened"},
      {"empty", {}, true, "not a PNG file (bad signature)"},
      {"bad signature", badSignature, true, "not a PNG file (bad signature)"},
      {"cut inside the image data", {good.begin(), good.begin() + long(idat) + 16}, true, "truncated file"},
      {"cut before IEND", {good.begin(), good.end() - 12}, true, "truncated file"},
      {"bad header CRC", badHeaderCrc, true, "IHDR: CRC error"},
      {"bad image data CRC", badIdatCrc, true, "IDAT: CRC error"},
      {"16-bit RGBA", withHeaderByte(good, 8, 16), true, "bit depth 16, colour type 6: only 8-bit RGBA (6) is read"},
      {"8-bit RGB", withHeaderByte(good, 9, 2), true, "bit depth 8, colour type 2: only 8-bit RGBA (6) is read"},
      {"8-bit grey", withHeaderByte(good, 9, 0), true, "bit depth 8, colour type 0: only 8-bit RGBA (6) is read"},
      {"too wide", fileOf(pattern(kPngMaxSide + 1, 1)), true, "size 16385 x 1 beyond 16384 x 16384"},
      {"too tall", fileOf(pattern(1, kPngMaxSide + 1)), true, "size 1 x 16385 beyond 16384 x 16384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".png");
    if (c.file) {
      ASSERT_TRUE(dir.write(std::string(c.name) + ".png", c.bytes));
    }
    log.clear();
    Image out = pattern(1, 1);
    std::string reason;
    EXPECT_FALSE(readPng(path, &out, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_TRUE(log.contains("png: " + path + ": " + c.reason)) << (log.count() ? log.messages()[0] : "no message");
    EXPECT_EQ(out.texels(), pattern(1, 1).texels());
  }
}
