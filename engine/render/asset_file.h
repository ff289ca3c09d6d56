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

