/*
 * Keeps a drive's root and mount name as copies on the file system's locked heap and turns a path
 * inside the root into a full operating-system path, then passes each file operation to the
 * platform's file calls. init copies and normalises the root before deriving the mount name from
 * it, and release frees both copies. Every native operation first builds its full path with
 * fullPath, so a path that climbs above the root or is too long fails before the system is asked.
 */
#include "engine/core/file_drive.h"

#include <cstring>

#include "engine/core/file_system.h"
#include "engine/core/log.h"

namespace {
// Folds "../" steps into the folder before them, first step first: "a/b/../c/" becomes "a/c/".
// Only whole steps count ("b../" is a folder name). Once a step has no folder before it, it and
// every later step stay as they are; the operating system resolves them.
void collapseParentSteps(char* path) {
  // Each pass removes one folder-and-step pair and then searches again from the start, so
  // "a/b/c/../../d/" becomes "a/b/d/" and then "a/d/".
  for (;;) {
    char* step = strstr(path, "../");
    while (step && step != path && step[-1] != '/') step = strstr(step + 1, "../");
    if (!step) return;
    // Look for the '/' that ends the folder before the step's own '/': i is one past it.
    size_t i = step - path >= 2 ? size_t(step - path) - 1 : 0;
    while (i > 0 && path[i - 1] != '/') --i;
    if (i == 0) return;
    // Shifts the text after the step, terminator included, over the folder: with "a/b/../c/", i is
    // 2 and step + 3 is "c/", which leaves "a/c/".
    memmove(path + i, step + 3, strlen(step + 3) + 1);
  }
}

// room must be at least length + 1; a caller may ask for more so that it can extend the copy in
// place.
char* copyString(hxFileSystem* fileSystem, const char* text, size_t length, size_t room) {
  char* copy = static_cast<char*>(hxLockedAlloc(&fileSystem->heap, room));
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}
}  // namespace

bool hxFileDrive::init(hxFileSystem* owner, const char* root, uint32_t flags, uint32_t order) {
  fileSystem = owner;
  accessFlags = flags;
  priority = order;
  size_t length = strlen(root);
  // A root of hxMaxPath - 1 characters or more is refused, so the copy plus an added '/' stays
  // within hxMaxPath.
  if (length + 1 >= hxMaxPath) {
    hxLogStub("file drive: root too long: '%s'\n", root);
    return false;
  }
  rootPath = copyString(owner, root, length, length + 2);  // room for a missing '/'
  if (!rootPath) {
    hxLogStub("file drive: out of memory for the root '%s'\n", root);
    return false;
  }
  // Collapsing can only shorten the root, so the '/' appended below still fits in the room
  // allocated above.
  collapseParentSteps(rootPath);
  rootLength = strlen(rootPath);
  if (rootLength > 0 && rootPath[rootLength - 1] != '/') {
    rootPath[rootLength++] = '/';
    rootPath[rootLength] = '\0';
  }
  // The mount name lies between the last two '/' of the root.
  const char* end = rootPath + (rootLength > 0 ? rootLength - 1 : 0);
  const char* begin = end;
  while (begin > rootPath && begin[-1] != '/') --begin;
  mountName = copyString(owner, begin, size_t(end - begin), size_t(end - begin) + 1);
  if (!mountName) {
    hxLogStub("file drive: out of memory for the mount name of '%s'\n", root);
    // Frees the root copy made above.
    release();
    return false;
  }
  return true;
}

void hxFileDrive::release() {
  hxLockedFree(&fileSystem->heap, rootPath);
  hxLockedFree(&fileSystem->heap, mountName);
  rootPath = mountName = nullptr;
  rootLength = 0;
}

bool hxNativeFileDrive::fullPath(const char* path, char* out) const {
  size_t restLength = strlen(path);
  // Judged on the path before folding, so a long path that would fold to a short one is still
  // refused.
  if (rootLength + restLength >= hxMaxPath) {
    hxLogStub("file drive: path too long: '%s%s'\n", rootPath, path);
    return false;
  }
  memcpy(out, rootPath, rootLength);
  size_t n = rootLength;
  // Every kept step is followed by '/'; the one after the last step goes again below.
  for (const char* step = path; *step;) {
    const char* stop = strchr(step, '/');
    if (!stop) stop = step + strlen(step);
    size_t length = size_t(stop - step);
    // A ".." step drops the last kept step: n first steps back over that step's '/', then walks
    // back to just after the previous '/', never below the root. With root "r/" and path "a/../b",
    // out goes to "r/a/", back to "r/", then to "r/b/".
    if (length == 2 && step[0] == '.' && step[1] == '.') {
      // n at the root means there is no kept step left to drop.
      if (n == rootLength) {
        hxLogStub("file drive: the path '%s' climbs above the root '%s'\n", path, rootPath);
        return false;
      }
      --n;
      while (n > rootLength && out[n - 1] != '/') --n;
    } else if (length > 0 && !(length == 1 && step[0] == '.')) {
      memcpy(out + n, step, length);
      n += length;
      out[n++] = '/';
    }
    // Moves past the '/', or stays on the terminator so that the loop ends.
    step = *stop ? stop + 1 : stop;
  }
  // Takes back the '/' written after the last step unless path itself ended in '/': "a/b" gives
  // "r/a/b", while "a/b/" gives "r/a/b/".
  if (n > rootLength && restLength > 0 && path[restLength - 1] != '/') --n;
  out[n] = '\0';
  return true;
}

bool hxNativeFileDrive::exists(const char* path) {
  char full[hxMaxPath];
  if (!fullPath(path, full)) return false;
  uint32_t attributes = hxOsGetFileAttributes(full);
  // A folder counts as absent, so the file system's resolve never picks a drive for a folder path.
  return attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory);
}

hxOsFile hxNativeFileDrive::open(const char* path, uint32_t mode) {
  char full[hxMaxPath];
  if (!fullPath(path, full)) return hxOsInvalidFile;
  // Any mode outside the three gives an invalid handle without calling the system.
  switch (mode) {
    case hxFileOpenRead: return hxOsOpenFile(full, hxOsAccessRead, hxOsOpenExisting);
    case hxFileOpenWrite: return hxOsOpenFile(full, hxOsAccessWrite, hxOsCreateAlways);
    case hxFileOpenReadWrite: return hxOsOpenFile(full, hxOsAccessReadWrite, hxOsCreateAlways);
    default: return hxOsInvalidFile;
  }
}

void hxNativeFileDrive::close(hxOsFile handle) { hxOsCloseFile(handle); }

bool hxNativeFileDrive::stat(const char* path, hxFileInfo* info) {
  char full[hxMaxPath];
  hxOsFileInfo os;
  if (!fullPath(path, full) || !hxOsGetFileAttributesEx(full, &os)) return false;
  info->creationTime = os.creationTime;
  info->lastAccessTime = os.lastAccessTime;
  info->lastWriteTime = os.lastWriteTime;
  info->size = os.size;
  return true;
}

bool hxNativeFileDrive::isLocked(const char* path) {
  char full[hxMaxPath];
  if (!fullPath(path, full)) return false;
  hxOsFile probe = hxOsOpenFile(full, hxOsAccessRead, hxOsOpenExisting);
  // Only a refusal because another holder has the file open without sharing counts as locked; a
  // missing file or any other failure gives false.
  if (probe == hxOsInvalidFile) return hxOsGetLastError() == hxOsErrorSharingViolation;
  hxOsCloseFile(probe);
  return false;
}

uint32_t hxNativeFileDrive::read(hxOsFile handle, void* buffer, uint32_t bytes) {
  uint32_t done = 0;
  hxOsReadFile(handle, buffer, bytes, &done);
  return done;
}

// Always 0: nothing is written through this drive's streams.
uint32_t hxNativeFileDrive::write(hxOsFile, const void*, uint32_t) { return 0; }

uint32_t hxNativeFileDrive::seek(hxOsFile handle, int32_t distance, uint32_t method) {
  // Origins past the end-relative one are refused before reaching the system, and a negative
  // result from the system also maps to hxFileInvalidPosition.
  if (method > hxOsSeekEnd) return hxFileInvalidPosition;
  int64_t at = hxOsSeekFile(handle, distance, method);
  return at < 0 ? hxFileInvalidPosition : uint32_t(at);
}

// Seeking 0 from the current position returns the position without moving it.
uint32_t hxNativeFileDrive::tell(hxOsFile handle) { return seek(handle, 0, hxOsSeekCurrent); }

uint32_t hxNativeFileDrive::size(hxOsFile handle) {
  int64_t bytes = hxOsFileSize(handle);
  return bytes < 0 ? hxFileInvalidPosition : uint32_t(bytes);
}
