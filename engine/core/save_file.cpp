#include "engine/core/save_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "platform/os/failure_memo.h"
#include "platform/os/file.h"
#include "platform/os/system.h"

namespace {
typedef char SavePath[hxFolderCapacity];

// The lines of the failed writes said since a write last went through, so that a save failing as
// one before it (the same file, the same reason: a full disk on every save) says nothing more.
// Any write that goes through makes the next failure news: the disk took a save.
hxOsFailureMemo gSaidFailures;
bool gLastFailureSaid = true;  // whether the last failed write was said

// Says a failed write's line unless it repeats a failure said; false, the write's result.
bool fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool fail(const char* format, ...) {
  char line[2 * hxOsFailureMemo::kWords];  // a longer line than the memo holds is always said
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  gLastFailureSaid = gSaidFailures.isNew(line);
  if (gLastFailureSaid) hxLogStub("%s", line);
  return false;
}

// Save folder + name + suffix; false when it does not fit.
bool savePath(SavePath out, const char* name, const char* suffix) {
  const char* folder = hxSaveFolder();
  size_t a = strlen(folder), b = strlen(name), c = strlen(suffix);
  if (a + b + c >= sizeof(SavePath)) {
    hxLogStub("save file: path too long: '%s%s'\n", name, suffix);
    return false;
  }
  memcpy(out, folder, a);
  memcpy(out + a, name, b);
  memcpy(out + a + b, suffix, c + 1);
  return true;
}

bool isFile(const char* path) {
  uint32_t attributes = hxOsGetFileAttributes(path);
  return attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory);
}

bool writeAll(hxOsFile file, const void* bytes, uint32_t count) {
  uint32_t written = 0;
  return hxOsWriteFile(file, bytes, count, &written) && written == count;
}

// Writes the framed payload into a file just made and syncs it to disk, leaving it open. Null
// when done, else the system's reason for the first step that failed (no space, an I/O error).
const char* writeFramedInto(hxOsFile file, uint32_t byteCount, const void* payload) {
  const uint32_t head[2] = {hxSaveFileHead, hxSaveFileVersion};
  const uint32_t end = hxSaveFileEnd;
  const bool ok = writeAll(file, &head[0], 4) && writeAll(file, &head[1], 4) && writeAll(file, payload, byteCount) &&
                  writeAll(file, &end, 4) && hxOsFlushFile(file);
  return ok ? nullptr : hxOsGetLastErrorText();
}

// Closes a file written by writeFramedInto; the reason of its write, else the close's (a
// network file system may report a failed write only then).
const char* closeWritten(hxOsFile file, const char* reason) {
  if (!hxOsCloseFile(file) && !reason) reason = hxOsGetLastErrorText();
  return reason;
}

// Creates path holding the framed payload and syncs it to disk. Null when done, else the
// system's reason for the first step that failed (read-only, no space, not a folder).
const char* writeFramed(const char* path, uint32_t byteCount, const void* payload) {
  hxOsFile file = hxOsOpenFile(path, hxOsAccessWrite, hxOsCreateAlways);
  if (file == hxOsInvalidFile) return hxOsGetLastErrorText();
  return closeWritten(file, writeFramedInto(file, byteCount, payload));
}

// The save folder's check file: ".hx-write-probe-<process id>-<1..kProbeNames>".
constexpr char kProbePrefix[] = ".hx-write-probe-";
constexpr int kProbeNames = 8;

// Whether name is one a check of the save folder gives its file, by any process.
bool isProbeName(const char* name) {
  if (strncmp(name, kProbePrefix, sizeof(kProbePrefix) - 1) != 0) return false;
  const char* at = name + sizeof(kProbePrefix) - 1;
  const char* digits = at;
  while (*at >= '0' && *at <= '9') ++at;
  return at > digits && at[0] == '-' && at[1] >= '1' && at[1] <= '0' + kProbeNames && at[2] == '\0';
}

// Removes the check files that starts killed during their check left in folder: their names hold
// a process id no later start has (and an id cannot tell whether its owner still runs: ids are
// reused, and sandboxes sharing the folder see different ones), so the lock a check holds on its
// file while the file exists tells a running check's from one left behind. Only a plain file of
// at most a save's size whose lock is free goes; nothing of it is said.
void removeLeftProbes(const char* folder) {
  hxOsListFolder(
      folder,
      [](const char* name, void* user) {
        SavePath path;
        const int length = std::snprintf(path, sizeof(path), "%s%s", static_cast<const char*>(user), name);
        if (isProbeName(name) && length > 0 && size_t(length) < sizeof(path))
          hxOsDeleteUnlockedFile(path, hxSaveFileLargest);
        return true;
      },
      const_cast<char*>(folder));
}

bool readAll(hxOsFile file, void* bytes, uint32_t count) {
  uint32_t read = 0;
  return hxOsReadFile(file, bytes, count, &read) && read == count;
}

// Whether size bytes whose first and last words are head and end make a framed file. The
// version word is written and never checked.
bool framingHolds(int64_t size, uint32_t head, uint32_t end) {
  return size >= hxSaveFileFraming && head == hxSaveFileHead && end == hxSaveFileEnd;
}

// The whole framed file at path, or null when it cannot be read, is not framed, or its payload
// fails the check.
void* readFramed(hxLockedHeap* heap, const char* path, hxSavePayloadCheck check) {
  hxOsFile file = hxOsOpenFile(path, hxOsAccessRead, hxOsOpenExisting);
  if (file == hxOsInvalidFile) return nullptr;
  int64_t size = hxOsFileSize(file);
  uint8_t* block = nullptr;
  if (size >= hxSaveFileFraming && size <= int64_t(UINT32_MAX)) {
    block = static_cast<uint8_t*>(hxLockedAlloc(heap, uint64_t(size)));
    if (!block) hxLogStub("save file: no memory for the %lld bytes of '%s'\n", (long long)size, path);
  }
  if (block) {
    uint32_t head = 0, end = 0;
    const bool whole = readAll(file, block, uint32_t(size));
    if (whole) {
      memcpy(&head, block, 4);
      memcpy(&end, block + size - 4, 4);
    }
    const uint32_t payloadSize = uint32_t(size) - hxSaveFileFraming;
    if (whole && framingHolds(size, head, end) && (!check || check(block + 8, payloadSize))) {
      memcpy(block, &payloadSize, 4);
    } else {
      hxLockedFree(heap, block);
      block = nullptr;
    }
  }
  hxOsCloseFile(file);
  return block;
}

enum class ReadBack { Whole, Damaged, Unreadable };

// Whether readFramed would take the copy at path, read without a heap: the framing words alone,
// or with a check the whole file on the stack. A copy that cannot be opened or read is not
// judged: that may pass, and a good copy must not be dropped for it.
ReadBack readBack(const char* path, hxSavePayloadCheck check) {
  hxOsFile file = hxOsOpenFile(path, hxOsAccessRead, hxOsOpenExisting);
  if (file == hxOsInvalidFile) return ReadBack::Unreadable;
  const int64_t size = hxOsFileSize(file);
  uint32_t head = 0, end = 0;
  ReadBack result = ReadBack::Damaged;
  if (size < 0) {
    result = ReadBack::Unreadable;
  } else if (check) {
    uint8_t bytes[hxSaveFileCheckedMax + hxSaveFileFraming];
    if (size >= hxSaveFileFraming && size <= int64_t(sizeof(bytes))) {
      if (!readAll(file, bytes, uint32_t(size))) {
        result = ReadBack::Unreadable;
      } else {
        memcpy(&head, bytes, 4);
        memcpy(&end, bytes + size - 4, 4);
        if (framingHolds(size, head, end) && check(bytes + 8, uint32_t(size) - hxSaveFileFraming))
          result = ReadBack::Whole;
      }
    }
  } else if (size >= hxSaveFileFraming && size <= int64_t(UINT32_MAX)) {
    if (!readAll(file, &head, 4) || hxOsSeekFile(file, size - 4, hxOsSeekBegin) != size - 4 || !readAll(file, &end, 4))
      result = ReadBack::Unreadable;
    else if (framingHolds(size, head, end))
      result = ReadBack::Whole;
  }
  hxOsCloseFile(file);
  return result;
}

// Moves the current copy that does not read back whole to name + ".unreadable", replacing the
// copy an earlier write set there: it may be a later version's save, which this program cannot
// read but must not destroy. One copy is kept, so the player is told when an earlier one goes.
// Null when moved, else why not.
const char* setAside(const char* current, const char* name) {
  SavePath unreadable;
  if (!savePath(unreadable, name, hxSaveFileUnreadableSuffix)) return "cannot name a place to keep it";
  const bool replacing = isFile(unreadable);
  if (replacing && !hxOsDeleteFile(unreadable)) return "cannot move it aside; it is kept as it is";
  if (!hxOsMoveFile(current, unreadable)) {
    if (replacing)
      hxLogStub("save file: the copy kept as '%s' before is deleted, but '%s' cannot take its place\n", unreadable,
                current);
    return "cannot move it aside; it is kept as it is";
  }
  hxLogStub("save file: '%s' does not read back whole; it is kept as '%s'%s\n", current, unreadable,
            replacing ? ", replacing the copy kept there before" : "");
  return nullptr;
}
}  // namespace

bool hxWriteSaveFile(const char* name, uint32_t byteCount, const void* payload, hxSavePayloadCheck check) {
  gLastFailureSaid = true;  // a failure said outside fail() is always said
  SavePath current, temporary, backup;
  if (!savePath(current, name, "") || !savePath(temporary, name, "_tmp") || !savePath(backup, name, "_bk"))
    return false;
  if (!payload && byteCount) return fail("save file: no payload for '%s'\n", name);
  if (check && byteCount > hxSaveFileCheckedMax)
    return fail("save file: a checked payload of %u bytes for '%s' is above %u\n", byteCount, name,
                hxSaveFileCheckedMax);
  // A folder removed while the game runs is made again, or every later save would fail; when it
  // cannot be made, the line gives the system's reason for that.
  const char* reason = hxMakeSaveFolder();
  if (!reason && isFile(temporary)) hxOsDeleteFile(temporary);  // creation truncates it anyway
  if (!reason) reason = writeFramed(temporary, byteCount, payload);
  if (reason) {
    fail("save file: cannot write '%s': %s\n", temporary, reason);
    hxOsDeleteFile(temporary);
    return false;
  }
  // The backup is replaced only by a current copy that reads back whole; without one (missing,
  // or damaged, which is why the last start-up may have read the backup) the backup is the
  // newest good data and stays until the new copy holds the name.
  bool rotated = false;
  const char* refusal = nullptr;
  if (isFile(current)) {
    switch (readBack(current, check)) {
      case ReadBack::Whole:
        if ((isFile(backup) && !hxOsDeleteFile(backup)) || !hxOsMoveFile(current, backup))
          refusal = "cannot keep it as the backup";
        rotated = true;
        break;
      case ReadBack::Damaged:
        refusal = setAside(current, name);
        break;
      case ReadBack::Unreadable:
        refusal = "cannot read it back; it is kept as it is";
        break;
    }
  }
  if (refusal) {
    fail("save file: '%s': %s\n", current, refusal);
    hxOsDeleteFile(temporary);
    return false;
  }
  if (!hxOsMoveFile(temporary, current)) {
    fail("save file: cannot rename '%s': %s\n", temporary, hxOsGetLastErrorText());
    if (rotated) hxOsMoveFile(backup, current);  // a reader would find it as the backup as well
    hxOsDeleteFile(temporary);
    return false;
  }
  // The renames themselves reach the disk: a power cut now cannot bring the old names back.
  if (!hxOsFlushFolder(hxSaveFolder()))
    hxLogStub("save file: cannot sync the save folder after writing '%s': %s\n", name, hxOsGetLastErrorText());
  gSaidFailures.forget();
  return true;
}

bool hxSaveFailureSaid() { return gLastFailureSaid; }

const char* hxProbeSaveFolder(const char* folder) {
  removeLeftProbes(folder);
  // A name of this process's own, made only where nothing stands: a user's file, a link (which
  // must never be written through) or a folder of the name is someone else's and left alone.
  static const uint8_t kZeros[hxSaveFileLargest - hxSaveFileFraming] = {};
  SavePath path;
  for (int n = 1; n <= kProbeNames; ++n) {
    const int length = std::snprintf(path, sizeof(path), "%s%s%u-%d", folder, kProbePrefix,
                                     unsigned(hxOsGetCurrentProcessId()), n);
    if (length < 0 || size_t(length) >= sizeof(path)) return "the path is too long";
    const hxOsFile file = hxOsOpenFile(path, hxOsAccessWrite, hxOsCreateNew);
    if (file == hxOsInvalidFile) {
      if (hxOsGetLastError() == hxOsErrorFileExists) continue;
      return hxOsGetLastErrorText();
    }
    // The file's lock, held until the file is gone, keeps another start from taking it for one a
    // killed check left. Another start may have taken it in the moment before the lock (it is
    // gone, or going, then): the next name is tried. A file system without locks is checked all
    // the same.
    if (!hxOsLockFile(file) &&
        (hxOsGetLastError() == hxOsErrorLockViolation || hxOsGetLastError() == hxOsErrorFileNotFound)) {
      hxOsCloseFile(file);
      continue;
    }
    const char* reason = writeFramedInto(file, sizeof(kZeros), kZeros);
    // The file made here is removed whatever happened, a failed write's half file included, and
    // before its close gives up the lock.
    if (!hxOsDeleteFile(path) && hxOsGetLastError() != hxOsErrorFileNotFound)
      hxLogStub("save folder: cannot remove the probe file '%s': %s\n", path, hxOsGetLastErrorText());
    return closeWritten(file, reason);
  }
  hxLogStub("save folder: '%s' is not checked: every name for its check's file is taken\n", folder);
  return nullptr;
}

void* hxReadSaveFile(hxLockedHeap* heap, const char* name, hxSavePayloadCheck check, hxSaveReadReport* report) {
  hxSaveReadReport found;
  void* block = nullptr;
  SavePath current, backup;
  if (savePath(current, name, "") && savePath(backup, name, "_bk")) {
    if (isFile(current)) {
      block = readFramed(heap, current, check);
      found.current = block ? hxSaveCopy::Taken : hxSaveCopy::Damaged;
    }
    if (!block && isFile(backup)) {
      block = readFramed(heap, backup, check);
      found.backup = block ? hxSaveCopy::Taken : hxSaveCopy::Damaged;
    }
  }
  if (report) *report = found;
  return block;
}
