/*
 * Reads a whole file through the virtual file system into one block of the caller's heap, logging
 * and returning null on any failure; hxFreeAssetFile releases the block.
 */
#include "engine/render/asset_file.h"

#include "engine/core/file_system.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"

uint8_t* hxReadAssetFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, uint64_t* size) {
  *size = 0;
  hxFileStream* stream = fileSystem->open(path);
  if (!stream) {
    hxLogStub("asset: cannot open '%s'\n", path);
    return nullptr;
  }
  const uint32_t length = stream->size();
  // A size equal to hxFileInvalidPosition is unknown, so no block is allocated and the read counts
  // as failed.
  uint8_t* bytes = length == hxFileInvalidPosition ? nullptr : static_cast<uint8_t*>(hxAlloc(heap, length));
  const bool read = bytes && stream->read(bytes, length) == length;
  fileSystem->close(stream);
  if (!read) {
    hxLogStub("asset: cannot read '%s' whole\n", path);
    hxFree(heap, bytes);
    return nullptr;
  }
  *size = length;
  return bytes;
}

void hxLogAssetWithoutFileSystem(const char* what, const char* path) {
  hxLogStub("%s '%s': no file system\n", what, path);
}

void hxFreeAssetFile(hxHeap* heap, uint8_t* bytes) { hxFree(heap, bytes); }
