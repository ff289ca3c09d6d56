/*
 * Reads content files and parses them into arena records. hxReadAssetFile opens the file, queries
 * its size, allocates one heap block, reads into it and closes the stream, freeing the block on
 * any shortfall. hxParseIntoArenaRecord makes an arena whose first block is twice the file size
 * plus slack and places the zeroed record at its start. It runs the parser, and passes the arena
 * out only on success, otherwise releasing it and logging either the reader's error or exhaustion.
 */
#include "engine/core/asset_file.h"

#include "engine/core/byte_reader.h"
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
  // An invalid size skips the allocation and is reported as an unreadable file.
  uint8_t* bytes = length == hxFileInvalidPosition ? nullptr : static_cast<uint8_t*>(hxAlloc(heap, length));
  // A short read counts as failure just like a failed allocation.
  const bool read = bytes && stream->read(bytes, length) == length;
  // The stream is closed on success and failure alike, before the result is checked.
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

const char* hxReadArenaString(hxByteReader& reader, hxArena& arena, const char* what) {
  uint32_t length = 0;
  const char* chars = reader.string(&length, what);
  return chars ? arena.copyString(chars, length) : nullptr;
}

void* hxParseIntoArenaRecord(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path, const char* what,
                             uint64_t slack, uint64_t recordBytes,
                             bool (*parse)(hxByteReader& reader, hxArena& arena, void* record), hxArena* out) {
  hxArena arena;
  arena.init(heap, size * 2 + slack);
  void* record = arena.allocate(recordBytes);
  hxByteReader reader(bytes, size);
  if (!record || !parse(reader, arena, record)) {
    // A reader still marked ok means the parser stopped for lack of memory rather than for a bad
    // file.
    if (!reader.ok()) {
      hxLogStub("%s '%s': bad file (%s at byte %llu)\n", what, path, reader.error,
                static_cast<unsigned long long>(reader.errorAt));
    } else {
      hxLogStub("%s '%s': out of memory\n", what, path);
    }
    arena.release();
    return nullptr;
  }
  *out = arena;
  return record;
}
