/*
 * Compares rendered pictures with golden PNGs and leaves evidence on disk. matchGolden reads the
 * golden and compares it texel by texel under a per-channel tolerance. It then succeeds and clears
 * the case's old output folder, or rewrites the golden in update mode, or writes the actual image,
 * the expected image and a diff image into a folder named after the case. The settings come from
 * build-time defaults that environment variables override, read afresh on each fromEnvironment
 * call. readBackImage turns an RGBA8 texture's mip 0 into a tightly packed Image for the
 * comparison.
 */
#include "tests/pixels/golden_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/gfx/format.h"
#include "tools/content/png.h"

namespace fs = std::filesystem;

namespace {

// Subtracts the smaller byte from the larger so the unsigned result never wraps.
uint32_t channelDistance(uint8_t a, uint8_t b) { return a > b ? uint32_t(a - b) : uint32_t(b - a); }

// One channel past the tolerance is enough to count the texel, and alpha counts like the colour
// channels.
bool beyondTolerance(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 4; ++c)
    if (channelDistance(a[c], b[c]) > kGoldenChannelTolerance) return true;
  return false;
}

std::string describe(const Image& image) {
  return std::to_string(image.width()) + " x " + std::to_string(image.height());
}

// Replaces the case's folder with the images given (null ones left out); false when one could
// not be written.
bool writeDiffFolder(const std::string& folder, const Image* actual, const Image* expected, const Image* diff) {
  // Errors are collected in ec and ignored, so the result rests only on the PNG writes.
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  bool ok = true;
  // The call comes before "&& ok" so that each image is still written after an earlier write
  // failed.
  if (actual) ok = writePng(folder + "/actual.png", *actual) && ok;
  if (expected) ok = writePng(folder + "/expected.png", *expected) && ok;
  if (diff) ok = writePng(folder + "/diff.png", *diff) && ok;
  return ok;
}

// Update mode: the picture becomes the golden; the line printed is what the update script lists.
::testing::AssertionResult writeGolden(const std::string& path, const Image& actual) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (!writePng(path, actual)) return ::testing::AssertionFailure() << "golden " << path << " could not be written";
  std::printf("golden updated: %s\n", path.c_str());
  std::fflush(stdout);
  return ::testing::AssertionSuccess();
}

}  // namespace

GoldenComparison compareImages(const Image& actual, const Image& expected) {
  GoldenComparison result;
  // Returns before any counting, so pixels, equal and differing keep their defaults.
  if (actual.width() != expected.width() || actual.height() != expected.height()) return result;
  result.sizesAgree = true;
  result.pixels = uint64_t(actual.width()) * actual.height();
  const uint8_t* a = actual.texels().data();
  const uint8_t* e = expected.texels().data();
  // Walks both buffers as flat arrays four bytes at a time, which the equal sizes checked above
  // make valid for both.
  for (uint64_t i = 0; i < result.pixels; ++i, a += 4, e += 4) {
    // Gives three outcomes: exactly equal, within tolerance (counted in neither total), or beyond
    // it.
    if (std::memcmp(a, e, 4) == 0)
      ++result.equal;
    else if (beyondTolerance(a, e))
      ++result.differing;
  }
  return result;
}

Image diffImage(const Image& actual, const Image& expected) {
  // Sized from expected. matchGolden calls this only after the sizes were found to agree.
  Image diff(expected.width(), expected.height());
  for (uint32_t y = 0; y < expected.height(); ++y)
    for (uint32_t x = 0; x < expected.width(); ++x) {
      const Rgba a = actual.at(x, y), e = expected.at(x, y);
      const uint8_t av[4] = {a.r, a.g, a.b, a.a}, ev[4] = {e.r, e.g, e.b, e.a};
      // Luma with weights summing to 256, rounded.
      const uint32_t grey = (54u * e.r + 183u * e.g + 19u * e.b + 128u) >> 8;
      // Halving dims the golden so the pure red marks stand out against it.
      const uint8_t dim = uint8_t(grey / 2);
      diff.set(x, y, beyondTolerance(av, ev) ? Rgba{255, 0, 0, 255} : Rgba{dim, dim, dim, 255});
    }
  return diff;
}

GoldenSettings GoldenSettings::fromEnvironment() {
  GoldenSettings s;
  s.goldenDir = HX_GOLDEN_DIR;
  const char* out = std::getenv("HX_GOLDEN_OUT");
  // An empty HX_GOLDEN_OUT counts as unset.
  s.outDir = out && *out ? out : HX_GOLDEN_OUT;
  const char* update = std::getenv("HX_GOLDEN_UPDATE");
  // Only the exact string "1" turns update mode on.
  s.update = update && std::strcmp(update, "1") == 0;
  return s;
}

std::string goldenCaseName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // "no_case" is used when no test is running. Slashes are replaced because the name becomes a
  // folder name.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no_case";
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

::testing::AssertionResult matchGolden(const GoldenSettings& settings, const std::string& caseName,
                                       const std::string& name, const Image& actual) {
  const std::string path = settings.goldenDir + "/" + name + ".png";
  const std::string folder = settings.outDir + "/" + caseName;
  Image expected(0, 0);
  std::string reason;
  const bool exists = fs::exists(path);
  // False for a missing file as well as an unreadable one; readPng fills reason only in the second
  // case.
  const bool read = exists && readPng(path, &expected, &reason);
  if (!read) {
    if (settings.update) return writeGolden(path, actual);
    writeDiffFolder(folder, &actual, nullptr, nullptr);
    return ::testing::AssertionFailure() << "golden " << path << (exists ? " is unreadable (" + reason + ")" : " is missing")
                                         << "; the actual image is in " << folder << "/";
  }
  const GoldenComparison c = compareImages(actual, expected);
  if (c.sizesAgree)
    std::printf("golden %s: %llu of %llu pixels equal, %llu beyond the tolerance\n", name.c_str(),
                static_cast<unsigned long long>(c.equal), static_cast<unsigned long long>(c.pixels),
                static_cast<unsigned long long>(c.differing));
  // Update mode rewrites the golden unless the picture is identical, even when the picture is
  // within tolerance or a different size.
  if (settings.update && !c.identical()) return writeGolden(path, actual);
  if (c.matches()) {
    std::error_code ec;
    // Runs only on success, so a later passing run removes the old actual and diff images.
    fs::remove_all(folder, ec);  // an earlier failure's images would only mislead
    return ::testing::AssertionSuccess();
  }
  if (!c.sizesAgree) {
    writeDiffFolder(folder, &actual, &expected, nullptr);
    return ::testing::AssertionFailure() << "golden " << path << " is " << describe(expected) << ", the picture "
                                         << describe(actual) << "; both are in " << folder << "/";
  }
  const Image diff = diffImage(actual, expected);
  writeDiffFolder(folder, &actual, &expected, &diff);
  return ::testing::AssertionFailure() << "golden " << name << ": " << c.differing << " of " << c.pixels
                                       << " pixels differ by more than " << kGoldenChannelTolerance
                                       << " (at most " << c.pixels / 1000 << " may); actual, expected and diff images in "
                                       << folder << "/";
}

::testing::AssertionResult matchesGolden(const std::string& name, const Image& actual) {
  return matchGolden(GoldenSettings::fromEnvironment(), goldenCaseName(), name, actual);
}

Image readBackImage(hxGpuContext* context, hxGpuTexture2D* texture) {
  // Any other format gives a 0 x 0 image, which then fails the size check against a golden.
  const uint32_t format = texture->desc().format;
  if (format != hxGpuFormatR8G8B8A8Typeless && format != hxGpuFormatR8G8B8A8Unorm &&
      format != hxGpuFormatR8G8B8A8UnormSrgb)
    return Image(0, 0);
  // Fetches mip 0 back into the texture before its bytes are read through subresourceData.
  context->readBack(texture, 0);
  const uint32_t width = texture->mipWidth(0), height = texture->mipHeight(0);
  const uint32_t pitch = texture->subresourceRowPitch(0);
  const uint8_t* bytes = texture->subresourceData(0);
  std::vector<uint8_t> texels(size_t(width) * height * 4);
  // Copies row by row because the row pitch may exceed width * 4. For example, a width of 256
  // gives 1024 packed bytes per row whatever the pitch is.
  for (uint32_t y = 0; y < height; ++y) std::memcpy(&texels[size_t(y) * width * 4], bytes + size_t(y) * pitch, width * 4);
  return Image(width, height, std::move(texels));
}

std::string writeActualImage(const GoldenSettings& settings, const std::string& caseName, const Image& actual) {
  const std::string folder = settings.outDir + "/" + caseName;
  // Returns an empty string when any write failed, and the folder otherwise.
  return writeDiffFolder(folder, &actual, nullptr, nullptr) ? folder : "";
}

bool pixelsRequired() {
  const char* required = std::getenv("HX_PIXELS_REQUIRED");
  // Uses the same exact "1" rule as HX_GOLDEN_UPDATE.
  return required && std::strcmp(required, "1") == 0;
}
