// Little-endian byte writer for fabricating binary fixtures (content files, save files).
// Strings follow the formats' convention: a u32 byte count, then the bytes, the last a NUL.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteWriter {
 public:
  ByteWriter& u8(uint8_t v) { return raw(&v, 1); }
  ByteWriter& u16(uint16_t v) { return little(v, 2); }
  ByteWriter& u32(uint32_t v) { return little(v, 4); }
  ByteWriter& i32(int32_t v) { return little(uint32_t(v), 4); }
  ByteWriter& u64(uint64_t v) { return little(v, 8); }
  ByteWriter& f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  // A 64-byte row-major 4x4 matrix.
  ByteWriter& matrix(const float (&m)[16]) {
    for (float v : m) f32(v);
    return *this;
  }
  ByteWriter& identity() {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return matrix(m);
  }
  // u32 count (including the terminating NUL), the characters, the NUL.
  ByteWriter& str(const std::string& s) {
    u32(uint32_t(s.size() + 1));
    raw(s.data(), s.size());
    return u8(0);
  }
  // The characters padded with NULs to exactly width bytes (fixed-size name fields).
  ByteWriter& fixed(const std::string& s, size_t width) {
    size_t n = s.size() < width ? s.size() : width;
    raw(s.data(), n);
    return zeros(width - n);
  }
  ByteWriter& zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  ByteWriter& raw(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
  }
  ByteWriter& alignTo(size_t multiple) { return zeros((multiple - bytes_.size() % multiple) % multiple); }
  // Overwrites a u32 already written (lengths and offsets known only later).
  ByteWriter& patchU32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = uint8_t(v >> (8 * i));
    return *this;
  }

  size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }
  // Writes the bytes to a file; false on failure.
  bool writeTo(const std::string& path) const;

 private:
  ByteWriter& little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  std::vector<uint8_t> bytes_;
};
