// hxByteReader: a cursor over a little-endian file image already in memory that never reads
// past its end. Content files are untrusted, so every count and length goes through it: the
// first read that does not fit marks the reader failed, remembering what was being read and
// where, and every later read gives zeros or null. A parser checks ok() where it must act on a
// value and reports error/errorAt once. Plain data; one thread at a time.
#pragma once
#include <cstdint>
#include <cstring>

// A little-endian u32 at offset; the caller has checked offset + 4 against the size.
inline uint32_t hxReadU32(const uint8_t* bytes, uint64_t offset) {
  const uint8_t* p = bytes + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t hxReadU16(const uint8_t* bytes, uint64_t offset) {
  return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

constexpr uint32_t hxContentStringMax = 256;  // bytes of a content-file string, its NUL included

struct hxByteReader {
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
  uint64_t at = 0;
  const char* error = nullptr;  // what the first failed read was reading
  uint64_t errorAt = 0;         // and its byte offset

  hxByteReader(const uint8_t* image, uint64_t length) : bytes(image), size(length) {}

  bool ok() const { return error == nullptr; }
  uint64_t remaining() const { return size - at; }
  // Marks the reader failed (the first failure is kept) and returns false.
  bool fail(const char* what) {
    if (!error) {
      error = what;
      errorAt = at;
    }
    return false;
  }

  // count elements of elementSize bytes each: their first byte, the cursor moved past them; null
  // (failed) when they do not fit. A count of 0 gives the cursor's address.
  const uint8_t* take(uint64_t count, uint64_t elementSize, const char* what) {
    if (error) return nullptr;
    if (elementSize && count > remaining() / elementSize) {
      fail(what);
      return nullptr;
    }
    const uint8_t* p = bytes + at;
    at += count * elementSize;
    return p;
  }
  // True when count items of at least minBytes each could still follow; a count read from the
  // file is checked so before anything is sized by it.
  bool fits(uint64_t count, uint64_t minBytes, const char* what) {
    if (error) return false;
    if (minBytes && count > remaining() / minBytes) return fail(what);
    return true;
  }
  uint32_t u32(const char* what) {
    const uint8_t* p = take(1, 4, what);
    return p ? hxReadU32(p, 0) : 0;
  }
  uint16_t u16(const char* what) {
    const uint8_t* p = take(1, 2, what);
    return p ? hxReadU16(p, 0) : 0;
  }
  float f32(const char* what) {
    const uint32_t bits = u32(what);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  // Copies count bytes to out; zeros (failed) when they do not fit.
  void copy(void* out, uint64_t count, const char* what) {
    const uint8_t* p = take(count, 1, what);
    if (!count) return;
    if (p) {
      std::memcpy(out, p, count);
    } else {
      std::memset(out, 0, count);
    }
  }
  int32_t i32(const char* what) { return int32_t(u32(what)); }
  // A string {u32 L, L bytes} whose last byte is a NUL, used in place: the characters, or null
  // (failed) when L is 0, runs past the end or the last byte is not a NUL.
  const char* cString(const char* what) {
    const uint32_t total = u32(what);
    if (error) return nullptr;
    const uint8_t* p = take(total, 1, what);
    if (!p) return nullptr;
    if (total == 0 || p[total - 1] != 0) {
      fail(what);
      return nullptr;
    }
    return reinterpret_cast<const char*>(p);
  }
  // A string {u32 L, L bytes}, 1 <= L <= 256: its first L - 1 bytes (the file's last byte is not
  // trusted to be a NUL) and that count in *length; null (failed) otherwise.
  const char* string(uint32_t* length, const char* what) {
    *length = 0;
    const uint32_t total = u32(what);
    if (error) return nullptr;
    if (total < 1 || total > hxContentStringMax) {
      fail(what);
      return nullptr;
    }
    const uint8_t* p = take(total, 1, what);
    if (!p) return nullptr;
    *length = total - 1;
    return reinterpret_cast<const char*>(p);
  }
};
