// Framed save files in the save folder (hxSaveFolder): {u32 head, u32 version, payload, u32 end},
// little-endian. A write goes to name + "_tmp", is synced to disk, and only then replaces the
// current copy, whose previous version is kept as name + "_bk"; a read falls back to that
// backup when the current copy is missing or torn. Whatever point a write stops at, a reader
// finds the previous data or the new data. Called on the thread that runs game code; the
// files are the operating system's own, not the mounted drives'.
#pragma once
#include <cstdint>

#include "engine/core/heap.h"

constexpr uint32_t hxSaveFileHead = 0x7b5e3f1au;
constexpr uint32_t hxSaveFileVersion = 1;  // written, never checked
constexpr uint32_t hxSaveFileEnd = 0xc2a4d6f8u;
constexpr uint32_t hxSaveFileFraming = 12;  // bytes around the payload

// True once the new copy holds the name; false on any failure, with the previous copy readable.
bool hxWriteSaveFile(const char* name, uint32_t byteCount, const void* payload);
// The whole file in one block of heap, its first u32 replaced by the payload size; the payload
// starts at byte 8. Null when neither the current copy nor the backup is a framed file. The
// caller frees the block with hxLockedFree on the same heap.
void* hxReadSaveFile(hxLockedHeap* heap, const char* name);
