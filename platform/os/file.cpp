#include "platform/os/file.h"

#include "platform/os/fault.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {
thread_local uint32_t tLastError = hxOsErrorNone;
thread_local const char* tLastErrorText = "";  // the system's words for tLastError

uint32_t errorFromErrno(int e) {
  switch (e) {
    case ENOENT: return hxOsErrorFileNotFound;
    case ENOTDIR: return hxOsErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return hxOsErrorAccessDenied;
    case EEXIST: return hxOsErrorAlreadyExists;
    default: return hxOsErrorWriteFault;
  }
}

// Keeps the thread's last error: its code and the system's own description of errno e.
bool failAs(uint32_t error, int e) {
  tLastError = error;
  const char* text = strerrordesc_np(e);
  tLastErrorText = text ? text : "Unknown error";
  return false;
}

bool failWith(int e) { return failAs(errorFromErrno(e), e); }

// An injected failure stands for an I/O device error.
bool failInjected() { return failAs(hxOsErrorInjected, EIO); }

// Windows file names ignore case, and content written there names files in any case. When a path
// misses, each component that does not exist as named is looked up case-folded (ASCII) in its
// folder; of several matches the first in byte order is taken. A missing last component keeps its
// name when allowNewLeaf (a file about to be created). False when a component cannot be found.
bool foldPath(const char* path, bool allowNewLeaf, std::string* out) {
  std::string resolved = path[0] == '/' ? "/" : "";
  const char* at = path;
  struct stat st;
  while (*at) {
    while (*at == '/') ++at;
    if (!*at) break;
    const char* end = std::strchr(at, '/');
    if (!end) end = at + std::strlen(at);
    const std::string component(at, end);
    at = end;
    const bool last = *at == '\0' || at[std::strspn(at, "/")] == '\0';
    const std::string folder = resolved.empty() ? "." : resolved;
    const std::string prefix = resolved.empty() || resolved.back() == '/' ? resolved : resolved + "/";
    if (component == "." || component == ".." || lstat((prefix + component).c_str(), &st) == 0) {
      resolved = prefix + component;
      continue;
    }
    std::string match;
    if (DIR* d = opendir(folder.c_str())) {
      while (const dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, component.c_str()) == 0 && (match.empty() || std::strcmp(e->d_name, match.c_str()) < 0))
          match = e->d_name;
      }
      closedir(d);
    }
    if (match.empty()) {
      if (!(last && allowNewLeaf)) return false;
      match = component;
    }
    resolved = prefix + match;
  }
  *out = resolved;
  return true;
}

// The path to use: the exact one when it exists, else its case-folded match (kept in folded);
// the exact one again when there is no match, so that the caller reports its error.
const char* resolvedPath(const char* path, bool allowNewLeaf, std::string* folded) {
  struct stat st;
  if (stat(path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return path;
  return foldPath(path, allowNewLeaf, folded) ? folded->c_str() : path;
}

// Seconds and nanoseconds since 1970 to 100 ns units since 1601.
uint64_t fileTime(const timespec& t) {
  constexpr uint64_t kEpochDelta = 116444736000000000ull;
  return kEpochDelta + uint64_t(t.tv_sec) * 10000000ull + uint64_t(t.tv_nsec) / 100ull;
}
}  // namespace

hxOsFile hxOsOpenFile(const char* path, uint32_t access, uint32_t disposition) {
  if (hxOsShouldFail(hxOsFaultOpen)) {
    failInjected();
    return hxOsInvalidFile;
  }
  int flags = O_CLOEXEC;
  switch (access) {
    case hxOsAccessRead: flags |= O_RDONLY; break;
    case hxOsAccessWrite: flags |= O_WRONLY; break;
    case hxOsAccessReadWrite: flags |= O_RDWR; break;
    default: failWith(EACCES); return hxOsInvalidFile;
  }
  // O_EXCL also refuses a link at the name, followed nowhere, dangling or not.
  if (disposition == hxOsCreateAlways) flags |= O_CREAT | O_TRUNC;
  else if (disposition == hxOsCreateNew) flags |= O_CREAT | O_EXCL;
  else if (disposition != hxOsOpenExisting) {
    failWith(EACCES);
    return hxOsInvalidFile;
  }
  // A file created anew overwrites one named in another case, as on Windows; an exclusive
  // creation finds it there and is refused.
  std::string folded;
  int fd = open(resolvedPath(path, disposition != hxOsOpenExisting, &folded), flags, 0644);
  if (fd < 0) {
    if (errno == EEXIST) failAs(hxOsErrorFileExists, errno);
    else failWith(errno);
    return hxOsInvalidFile;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {  // a directory is not a file
    close(fd);
    failWith(EISDIR);
    return hxOsInvalidFile;
  }
  tLastError = hxOsErrorNone;
  tLastErrorText = "";
  return hxOsFile(fd);
}

bool hxOsReadFile(hxOsFile file, void* buffer, uint32_t size, uint32_t* bytesRead) {
  uint32_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = read(int(file), out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesRead) *bytesRead = done;
      return failWith(errno);
    }
    if (n == 0) break;
    done += uint32_t(n);
  }
  if (bytesRead) *bytesRead = done;
  return true;
}

bool hxOsWriteFile(hxOsFile file, const void* buffer, uint32_t size, uint32_t* bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  if (hxOsShouldFail(hxOsFaultWrite)) return failInjected();
  uint32_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = write(int(file), in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesWritten) *bytesWritten = done;
      return failWith(errno);
    }
    done += uint32_t(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return true;
}

bool hxOsFlushFile(hxOsFile file) {
  if (hxOsShouldFail(hxOsFaultFlush)) return failInjected();
  return fsync(int(file)) == 0 ? true : failWith(errno);
}

int64_t hxOsSeekFile(hxOsFile file, int64_t offset, uint32_t origin) {
  int whence = origin == hxOsSeekBegin ? SEEK_SET : origin == hxOsSeekCurrent ? SEEK_CUR : SEEK_END;
  off_t at = lseek(int(file), off_t(offset), whence);
  if (at < 0) {
    failWith(errno);
    return -1;
  }
  return int64_t(at);
}

int64_t hxOsFileSize(hxOsFile file) {
  struct stat st;
  if (fstat(int(file), &st) != 0) {
    failWith(errno);
    return -1;
  }
  return int64_t(st.st_size);
}

bool hxOsCloseFile(hxOsFile file) {
  if (file == hxOsInvalidFile) return failAs(hxOsErrorAccessDenied, EBADF);
  // An injected close failure still closes the descriptor so nothing leaks.
  bool injected = hxOsShouldFail(hxOsFaultClose);
  int result = close(int(file));
  if (injected) return failInjected();
  return result == 0 ? true : failWith(errno);
}

bool hxOsLockFile(hxOsFile file) {
  // flock, not fcntl's record locks: those belong to the process, so a second handle of the same
  // process would take them again and closing any of its handles would drop them.
  if (flock(int(file), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? failAs(hxOsErrorLockViolation, errno) : failWith(errno);
  struct stat st;
  if (fstat(int(file), &st) != 0 || st.st_nlink == 0) {
    flock(int(file), LOCK_UN);
    return failAs(hxOsErrorFileNotFound, ENOENT);
  }
  return true;
}

uint32_t hxOsGetFileAttributes(const char* path) {
  struct stat st;
  std::string folded;
  if (stat(resolvedPath(path, false, &folded), &st) != 0) {
    failWith(errno);
    return hxOsInvalidAttributes;
  }
  return S_ISDIR(st.st_mode) ? hxOsAttributeDirectory : hxOsAttributeNormal;
}

bool hxOsGetFileAttributesEx(const char* path, hxOsFileInfo* info) {
  struct stat st;
  std::string folded;
  if (stat(resolvedPath(path, false, &folded), &st) != 0) return failWith(errno);
  info->attributes = S_ISDIR(st.st_mode) ? hxOsAttributeDirectory : hxOsAttributeNormal;
  info->creationTime = fileTime(st.st_ctim);
  info->lastAccessTime = fileTime(st.st_atim);
  info->lastWriteTime = fileTime(st.st_mtim);
  info->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  return true;
}

// Delete and move find their files as open does: what a caller saw by a case-folded open or
// attribute call is what it removes or renames, and a target named in another case exists.
bool hxOsDeleteFile(const char* path) {
  if (hxOsShouldFail(hxOsFaultDelete)) return failInjected();
  std::string folded;
  return unlink(resolvedPath(path, false, &folded)) == 0 ? true : failWith(errno);
}

bool hxOsDeleteUnlockedFile(const char* path, uint64_t maxBytes) {
  if (hxOsShouldFail(hxOsFaultDelete)) return failInjected();
  struct stat named;
  if (lstat(path, &named) != 0) return failWith(errno);
  if (!S_ISREG(named.st_mode)) return failAs(hxOsErrorAccessDenied, EPERM);
  // Opened for the lock alone: never through a link, and without waiting should a pipe have taken
  // the name since it was looked at. Then it must be the file looked at, and still at the name
  // once locked (its lock's holder may have removed it and another file taken the name). Opened
  // for writing where it may be: NFS gives an exclusive lock only to a handle that may write.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(path, O_RDWR | flags);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path, O_RDONLY | flags);
  if (fd < 0) return failWith(errno == ELOOP ? EPERM : errno);
  struct stat opened;
  bool ok = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino;
  if (!ok) failAs(hxOsErrorAccessDenied, EPERM);
  else if (uint64_t(opened.st_size) > maxBytes) ok = failAs(hxOsErrorAccessDenied, EFBIG);
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    ok = errno == EWOULDBLOCK ? failAs(hxOsErrorLockViolation, errno) : failWith(errno);
  else if (lstat(path, &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
    ok = failAs(hxOsErrorFileNotFound, ENOENT);
  else if (unlink(path) != 0)
    ok = failWith(errno);
  close(fd);  // the lock goes only now, with the name
  return ok;
}

bool hxOsMoveFile(const char* fromPath, const char* toPath) {
  if (hxOsShouldFail(hxOsFaultMove)) return failInjected();
  std::string foldedFrom, foldedTo;
  const char* from = resolvedPath(fromPath, false, &foldedFrom);
  const char* to = resolvedPath(toPath, true, &foldedTo);
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return failWith(errno);
  // File systems without RENAME_NOREPLACE: a hard link refuses an existing target too.
  if (link(from, to) != 0) return failWith(errno);
  if (unlink(from) != 0) {
    const int error = errno;  // the undo below must not change the reason
    unlink(to);
    return failWith(error);
  }
  return true;
}

bool hxOsCreateDirectory(const char* path) {
  if (mkdir(path, 0755) == 0) return true;
  const int error = errno;
  // A file where the folder should be: what stops the folder is that the path is no folder.
  struct stat st;
  if (error == EEXIST && stat(path, &st) == 0 && !S_ISDIR(st.st_mode)) return failAs(hxOsErrorAlreadyExists, ENOTDIR);
  return failWith(error);
}

bool hxOsListFolder(const char* path, hxOsFolderVisit visit, void* user) {
  DIR* folder = opendir(path && *path ? path : ".");
  if (!folder) return failWith(errno);
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!visit(entry->d_name, user)) break;
  }
  closedir(folder);
  return true;
}

bool hxOsFlushFolder(const char* path) {
  const int folder = open(path && *path ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return failWith(errno);
  const bool synced = fsync(folder) == 0;
  const int error = errno;
  close(folder);
  return synced ? true : failWith(error);
}

bool hxOsCanWriteInFolder(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return failWith(errno);
  if (!S_ISDIR(st.st_mode)) return failWith(ENOTDIR);
  // The effective ids decide, as they do for the files made in it (root writes whatever the mode).
  if (faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) != 0) return failWith(errno);
  return true;
}

uint32_t hxOsGetLastError() { return tLastError; }
const char* hxOsGetLastErrorText() { return tLastErrorText; }
