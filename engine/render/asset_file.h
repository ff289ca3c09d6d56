// Whole-file reads for the renderer's asset caches: one open, one size query, one read into one
// block of the caller's heap, one close. Files are content, so every failure is logged and
// reported as null; the caller frees the block. One thread at a time per heap.
#pragma once
#include <cstdint>

struct hxFileSystem;
struct hxHeap;

// The bytes of the file at the virtual path and their count in *size; null, logged, when the
// file is missing or cannot be read whole.
uint8_t* hxReadAssetFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, uint64_t* size);

void hxLogAssetWithoutFileSystem(const char* what, const char* path);
void hxFreeAssetFile(hxHeap* heap, uint8_t* bytes);

// Reads the whole file and hands its bytes to the parser, which builds its own records; the
// file's block is freed afterwards. Null (logged) when there is no file system, the file cannot
// be read or the parser refuses it. `what` names the kind of asset in the log line.
template <typename T>
T* hxLoadAssetFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, const char* what,
                   T* (*parse)(hxHeap*, const uint8_t*, uint64_t, const char*)) {
  if (!fileSystem) {
    hxLogAssetWithoutFileSystem(what, path);
    return nullptr;
  }
  uint64_t size = 0;
  uint8_t* bytes = hxReadAssetFile(fileSystem, heap, path, &size);
  if (!bytes) return nullptr;
  T* parsed = parse(heap, bytes, size, path);
  hxFreeAssetFile(heap, bytes);
  return parsed;
}

// A little-endian u32 at offset; the caller has checked offset + 4 against the size.
inline uint32_t hxReadU32(const uint8_t* bytes, uint64_t offset) {
  const uint8_t* p = bytes + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t hxReadU16(const uint8_t* bytes, uint64_t offset) {
  return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}
