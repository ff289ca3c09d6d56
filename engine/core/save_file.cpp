#include "engine/core/save_file.h"

#include <cstring>

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "platform/os/file.h"

namespace {
typedef char SavePath[hxFolderCapacity];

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

// Creates path holding the framed payload and syncs it to disk.
bool writeFramed(const char* path, uint32_t byteCount, const void* payload) {
  hxOsFile file = hxOsOpenFile(path, hxOsAccessWrite, hxOsCreateAlways);
  if (file == hxOsInvalidFile) return false;
  const uint32_t head[2] = {hxSaveFileHead, hxSaveFileVersion};
  const uint32_t end = hxSaveFileEnd;
  bool ok = writeAll(file, &head[0], 4) && writeAll(file, &head[1], 4) && writeAll(file, payload, byteCount) &&
            writeAll(file, &end, 4) && hxOsFlushFile(file);
  return hxOsCloseFile(file) && ok;
}

// The whole framed file at path, or null when it cannot be read or is not framed.
void* readFramed(hxLockedHeap* heap, const char* path) {
  hxOsFile file = hxOsOpenFile(path, hxOsAccessRead, hxOsOpenExisting);
  if (file == hxOsInvalidFile) return nullptr;
  int64_t size = hxOsFileSize(file);
  uint8_t* block = nullptr;
  if (size >= hxSaveFileFraming && size <= int64_t(UINT32_MAX)) {
    block = static_cast<uint8_t*>(hxLockedAlloc(heap, uint64_t(size)));
    if (!block) hxLogStub("save file: no memory for the %lld bytes of '%s'\n", (long long)size, path);
  }
  if (block) {
    uint32_t read = 0, head = 0, end = 0;
    bool whole = hxOsReadFile(file, block, uint32_t(size), &read) && read == uint32_t(size);
    if (whole) {
      memcpy(&head, block, 4);
      memcpy(&end, block + size - 4, 4);
    }
    if (whole && head == hxSaveFileHead && end == hxSaveFileEnd) {
      uint32_t payloadSize = uint32_t(size) - hxSaveFileFraming;
      memcpy(block, &payloadSize, 4);
    } else {
      hxLockedFree(heap, block);
      block = nullptr;
    }
  }
  hxOsCloseFile(file);
  return block;
}
}  // namespace

bool hxWriteSaveFile(const char* name, uint32_t byteCount, const void* payload) {
  SavePath current, temporary, backup;
  if (!savePath(current, name, "") || !savePath(temporary, name, "_tmp") || !savePath(backup, name, "_bk"))
    return false;
  if (!payload && byteCount) {
    hxLogStub("save file: no payload for '%s'\n", name);
    return false;
  }
  if (isFile(temporary)) hxOsDeleteFile(temporary);  // creation truncates it anyway
  if (!writeFramed(temporary, byteCount, payload)) {
    hxLogStub("save file: cannot write '%s'\n", temporary);
    hxOsDeleteFile(temporary);
    return false;
  }
  // The backup is replaced only by a current copy; without one it is the newest good data.
  bool rotated = false;
  if (isFile(current)) {
    if ((isFile(backup) && !hxOsDeleteFile(backup)) || !hxOsMoveFile(current, backup)) {
      hxLogStub("save file: cannot keep '%s' as the backup\n", current);
      hxOsDeleteFile(temporary);
      return false;
    }
    rotated = true;
  }
  if (!hxOsMoveFile(temporary, current)) {
    hxLogStub("save file: cannot rename '%s'\n", temporary);
    if (rotated) hxOsMoveFile(backup, current);  // a reader would find it as the backup as well
    hxOsDeleteFile(temporary);
    return false;
  }
  return true;
}

void* hxReadSaveFile(hxLockedHeap* heap, const char* name) {
  SavePath current, backup;
  if (!savePath(current, name, "") || !savePath(backup, name, "_bk")) return nullptr;
  if (isFile(current)) {
    if (void* block = readFramed(heap, current)) return block;
  }
  return isFile(backup) ? readFramed(heap, backup) : nullptr;
}
