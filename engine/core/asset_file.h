// Content files, for every library that reads them: whole-file reads (one open, one size query,
// one read into one block of the caller's heap, one close) and the one way a file's bytes are
// parsed into a record that lives in an arena of its own. Files are content, so every failure is
// logged and reported as null; the caller frees the block. One thread at a time per heap.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"

struct hxByteReader;
struct hxFileSystem;
struct hxHeap;

// The bytes of the file at the virtual path and their count in *size; null, logged, when the
// file is missing or cannot be read whole.
uint8_t* hxReadAssetFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, uint64_t* size);

void hxLogAssetWithoutFileSystem(const char* what, const char* path);
void hxFreeAssetFile(hxHeap* heap, uint8_t* bytes);

// Reads the whole file and hands its bytes and size to use, which returns the result (a record
// that owns what it built, or a success flag); the file's block is freed afterwards. R{} (null
// or false), logged, when there is no file system or the file cannot be read. `what` names the
// kind of asset in the log line.
template <typename R, typename Use>
R hxUseAssetFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, const char* what, Use use) {
  if (!fileSystem) {
    hxLogAssetWithoutFileSystem(what, path);
    return R{};
  }
  uint64_t size = 0;
  uint8_t* bytes = hxReadAssetFile(fileSystem, heap, path, &size);
  if (!bytes) return R{};
  R result = use(static_cast<const uint8_t*>(bytes), size);
  hxFreeAssetFile(heap, bytes);
  return result;
}

// The same for a parser that builds its own records from the heap: null when the parser
// refuses the file.
template <typename T>
T* hxLoadAssetFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, const char* what,
                   T* (*parse)(hxHeap*, const uint8_t*, uint64_t, const char*)) {
  return hxUseAssetFile<T*>(fileSystem, heap, path, what,
                            [&](const uint8_t* bytes, uint64_t size) { return parse(heap, bytes, size, path); });
}

// A string of the file (its length word, its characters, a NUL) copied into arena; null when the
// reader fails (it then holds the error) or the arena is exhausted.
const char* hxReadArenaString(hxByteReader& reader, hxArena& arena, const char* what);

// The untyped form of hxParseIntoArena: the record is recordBytes of zeroes at the start of the
// arena; *arena receives the arena when the record is returned.
void* hxParseIntoArenaRecord(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path, const char* what,
                             uint64_t slack, uint64_t recordBytes,
                             bool (*parse)(hxByteReader& reader, hxArena& arena, void* record), hxArena* arena);

// Parses a content file into a record T made first in a new arena on heap, whose first block
// holds twice the file plus slack bytes; parse fills the record, its arrays and its strings from
// the arena, and returns false on a bad file or an exhausted arena. The record keeps the arena
// in its member `arena` (copy it out and release it to free the record). Null when parsing
// fails, logged as "<what> '<path>': bad file (<field> at byte <offset>)" or
// "<what> '<path>': out of memory", with the arena released.
template <typename T, bool (*parse)(hxByteReader&, hxArena&, T*)>
T* hxParseIntoArena(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path, const char* what,
                    uint64_t slack) {
  hxArena arena;
  T* record = static_cast<T*>(hxParseIntoArenaRecord(
      heap, bytes, size, path, what, slack, sizeof(T),
      [](hxByteReader& reader, hxArena& into, void* out) { return parse(reader, into, static_cast<T*>(out)); },
      &arena));
  if (record) record->arena = arena;
  return record;
}
