// Text from scripts and content as any byte string (up to its first NUL), laid out and measured
// in every alignment into a small vertex buffer that holds only a few glyphs: nothing is read
// outside the glyph table or written past the buffer, a batch stays within what was written, and
// the measured size is the laid-out one.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/render/dynamic_buffer.h"
#include "engine/ui/font_manager.h"

namespace {

constexpr uint32_t kBufferBytes = 4 * 6 * sizeof(hxUIVertex) + 100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[kBufferBytes]);
  hxDynamicBuffer buffer{};
  buffer.cpuCopy = bytes.get();
  buffer.size = kBufferBytes;
  static hxFontManager fonts;
  hxFontManager::init(&fonts, nullptr);
  fonts.vertexBuffer = &buffer;
  const float colour[4] = {1, 1, 1, 1};
  for (int32_t alignment : {int32_t(AlignmentLeft), int32_t(AlignmentRight), int32_t(AlignmentCenter), 7}) {
    buffer.writeCursor = 36;
    hxFontManager::beginAdd(&fonts);
    hxUIPoint laid = {};
    hxFontManager::addText(&fonts, text.get(), 10, 20, 0, 16, colour, alignment, &laid);
    const hxTextBatchHandle batch = hxFontManager::endAdd(&fonts);
    if (uint64_t(hxTextBatchStart(batch)) + uint64_t(hxTextBatchCount(batch)) * sizeof(hxUIVertex) != buffer.writeCursor)
      std::abort();
    hxUIPoint measured = {};
    hxFontManager::queryTextDrawSize(&fonts, &measured, text.get(), 16);
    if (std::memcmp(&laid, &measured, sizeof(laid)) != 0) std::abort();
    (void)hxFontManager::measureLine(&fonts, text.get(), alignment);
  }
  return 0;
}
