// Whole-file reads for the renderer's asset caches: one open, one size query, one read into one
// block of the caller's heap, one close. Files are content, so every failure is logged and
// reported as null; the caller frees the block. One thread at a time per heap. Also the bounded
// reader that parses such a block in place.
#pragma once
#include <cstdint>

struct hxFileSystem;
struct hxHeap;

// The bytes of the file at the virtual path and their count in *size; null, logged, when the
// file is missing or cannot be read whole.
uint8_t* hxReadAssetFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, uint64_t* size);

// A little-endian u32 at offset; the caller has checked offset + 4 against the size.
inline uint32_t hxReadU32(const uint8_t* bytes, uint64_t offset) {
  const uint8_t* p = bytes + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t hxReadU16(const uint8_t* bytes, uint64_t offset) {
  return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

// A cursor over a content buffer that never reads past its end. A read that would is refused:
// it returns 0 or null and marks the reader failed, and every later read is refused too, so a
// parser checks `failed` once after a group of reads. The buffer stays the caller's.
struct hxAssetReader {
  const uint8_t* at;
  const uint8_t* end;
  bool failed;

  hxAssetReader(const uint8_t* bytes, uint64_t size) : at(bytes), end(bytes + size), failed(false) {}

  uint64_t remaining() const { return uint64_t(end - at); }

  // The next n bytes, the cursor moved past them.
  const uint8_t* bytes(uint64_t n) {
    if (failed || n > remaining()) {
      failed = true;
      return nullptr;
    }
    const uint8_t* p = at;
    at += n;
    return p;
  }
  uint32_t u32() {
    const uint8_t* p = bytes(4);
    return p ? hxReadU32(p, 0) : 0;
  }
  int32_t i32() { return int32_t(u32()); }
  uint16_t u16() {
    const uint8_t* p = bytes(2);
    return p ? hxReadU16(p, 0) : 0;
  }
  // A string as content stores it: a u32 byte count, then that many bytes, the last a NUL. The
  // characters, or null when the count is 0, runs past the end or does not end in a NUL.
  const char* string() {
    const uint32_t count = u32();
    const uint8_t* p = bytes(count);
    if (!p || count == 0 || p[count - 1] != 0) {
      failed = true;
      return nullptr;
    }
    return reinterpret_cast<const char*>(p);
  }
};
