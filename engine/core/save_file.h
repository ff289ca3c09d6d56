// Framed save files in the save folder (hxSaveFolder): {u32 head, u32 version, payload, u32 end},
// little-endian. A write goes to name + "_tmp", is synced to disk, and only then replaces the
// current copy, whose previous version is kept as name + "_bk"; a read falls back to that
// backup when the current copy is missing, torn, or refused by the caller's payload check.
// Only a current copy that reads back whole becomes the backup: a damaged one (a later version's
// save, say) is moved to name + ".unreadable", replacing the one kept there before, and the backup
// stays until a good current copy exists. Whatever point a write stops at, a reader finds
// the previous good data or the new data; the folder is synced after the renames. Called on the
// thread that runs game code; the files are the operating system's own, not the mounted drives'.
#pragma once
#include <cstdint>

#include "engine/core/heap.h"

constexpr uint32_t hxSaveFileHead = 0x7b5e3f1au;
constexpr uint32_t hxSaveFileVersion = 1;  // written, never checked
constexpr uint32_t hxSaveFileEnd = 0xc2a4d6f8u;
constexpr uint32_t hxSaveFileFraming = 12;  // bytes around the payload

constexpr uint32_t hxSaveFileCheckedMax = 16 * 1024;  // largest payload a check is given
// Bytes of the largest file the game saves (game.sav's 2,244 payload bytes, framed): start-up's
// check of the save folder writes that much, so that a disk without room for one save is named.
constexpr uint32_t hxSaveFileLargest = 2244 + hxSaveFileFraming;
constexpr char hxSaveFileUnreadableSuffix[] = ".unreadable";

// What a read found of each copy: no file of that name (or, for the backup, not looked at
// because the current copy was taken), a file it could not use, or the copy it returned.
enum class hxSaveCopy : uint8_t { Absent, Damaged, Taken };
struct hxSaveReadReport {
  hxSaveCopy current = hxSaveCopy::Absent;
  hxSaveCopy backup = hxSaveCopy::Absent;
};

// Whether a framed payload is one its caller can use (its size and every value in range); a
// refused payload counts as damaged, like a torn frame.
typedef bool (*hxSavePayloadCheck)(const void* payload, uint32_t size);

// True once the new copy holds the name; false on any failure, with the previous good copy
// readable. A save folder gone since start-up is made again first. With a check the current
// copy is read back through it before it may become the backup; a checked payload is at most
// hxSaveFileCheckedMax bytes (the read-back sits on the stack), so a larger write is refused and
// a larger current copy counts as damaged.
bool hxWriteSaveFile(const char* name, uint32_t byteCount, const void* payload, hxSavePayloadCheck check = nullptr);
// A failed write is said once per cause: one failing with a line said already (the same file,
// the same reason), no write having gone through since, adds nothing to the log. Whether the
// last failed write was said, for a caller that adds a line of its own about it.
bool hxSaveFailureSaid();
// Whether folder (ending with '/') takes a save now: a file of hxSaveFileLargest bytes is written
// there as a save is and synced to disk, then removed whatever happened. The file is made anew
// under a name of this process's own (".hx-write-probe-<process id>-1", the next number while a
// name is taken, up to 8), never over or through whatever stands at a name, and locked
// (hxOsLockFile) until it is removed; with every name taken the folder is not checked (said) and
// counts as taking saves. First the files of checks killed before removing theirs go, unsaid:
// each plain file named ".hx-write-probe-<digits>-<1..8>" of at most hxSaveFileLargest bytes whose
// lock is free (never a running check's, never anything else). Null when it was written, else the
// system's reason ("No space left on device": permission to write is not room).
const char* hxProbeSaveFolder(const char* folder);
// The whole file in one block of heap, its first u32 replaced by the payload size; the payload
// starts at byte 8. The current copy when it is framed and passes the check, else the backup
// under the same rules; null when neither does. The caller frees the block with hxLockedFree on
// the same heap. With a report, what was found of each copy, so that the caller can say what
// happened to a file that existed (the reader itself logs only what its check logs).
void* hxReadSaveFile(hxLockedHeap* heap, const char* name, hxSavePayloadCheck check = nullptr,
                     hxSaveReadReport* report = nullptr);
