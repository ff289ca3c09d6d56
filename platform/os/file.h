// File stand-in with the semantics the engine relies on: an invalid handle (not 0) on failure,
// short reads at the end of a file, a flush that reaches the disk, a move that fails when the
// target exists, and a lock a handle holds until it is closed. Paths use '/'. A sharing violation
// is never produced here. Open, attributes, delete and move find a file named in another case as
// Windows does (file.cpp says how).
#pragma once
#include <cstdint>

typedef intptr_t hxOsFile;
constexpr hxOsFile hxOsInvalidFile = -1;

enum hxOsFileAccess : uint32_t {
  hxOsAccessRead = 1,
  hxOsAccessWrite = 2,
  hxOsAccessReadWrite = 3,
};

enum hxOsFileDisposition : uint32_t {
  hxOsCreateNew = 1,     // only where nothing stands at the name (in any case, a link included):
                         // else hxOsErrorFileExists, and nothing there is touched
  hxOsCreateAlways = 2,
  hxOsOpenExisting = 3,
};

enum hxOsSeekOrigin : uint32_t {
  hxOsSeekBegin = 0,
  hxOsSeekCurrent = 1,
  hxOsSeekEnd = 2,
};

constexpr uint32_t hxOsInvalidAttributes = 0xFFFFFFFFu;
constexpr uint32_t hxOsAttributeDirectory = 0x10;
constexpr uint32_t hxOsAttributeNormal = 0x80;

// Last error codes kept per thread, with the numbers the engine compares against.
enum hxOsError : uint32_t {
  hxOsErrorNone = 0,
  hxOsErrorFileNotFound = 2,
  hxOsErrorPathNotFound = 3,
  hxOsErrorAccessDenied = 5,
  hxOsErrorWriteFault = 29,
  hxOsErrorSharingViolation = 32,
  hxOsErrorLockViolation = 33,
  hxOsErrorFileExists = 80,
  hxOsErrorAlreadyExists = 183,
  hxOsErrorInjected = 1117,  // an injected failure (reported like an I/O device error)
};

struct hxOsFileInfo {
  uint32_t attributes;
  uint64_t creationTime;    // 100 ns units since 1601-01-01, as the engine's records hold them
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
  uint64_t size;
};

hxOsFile hxOsOpenFile(const char* path, uint32_t access, uint32_t disposition);
// Reads up to size bytes; *bytesRead is short at the end of the file. False on error.
bool hxOsReadFile(hxOsFile file, void* buffer, uint32_t size, uint32_t* bytesRead);
bool hxOsWriteFile(hxOsFile file, const void* buffer, uint32_t size, uint32_t* bytesWritten);
bool hxOsFlushFile(hxOsFile file);
// Moves the file pointer; returns the new position, or -1 on error.
int64_t hxOsSeekFile(hxOsFile file, int64_t offset, uint32_t origin);
// Size in bytes, or -1 on error.
int64_t hxOsFileSize(hxOsFile file);
bool hxOsCloseFile(hxOsFile file);

// Takes an exclusive lock on the file for this handle without waiting. While it is held, every
// other handle's lock on the file is refused (hxOsErrorLockViolation), this process's own included;
// closing the handle releases it, and so does the end of the process, however it ends (a kill
// included), so a lock never outlives its holder. A lock claims a file that has a name: one removed
// since it was opened is not locked (hxOsErrorFileNotFound).
bool hxOsLockFile(hxOsFile file);

uint32_t hxOsGetFileAttributes(const char* path);
bool hxOsGetFileAttributesEx(const char* path, hxOsFileInfo* info);
bool hxOsDeleteFile(const char* path);
// Deletes the file at path (its exact name, never folded) only when it is a plain file, not a
// link, of at most maxBytes, whose lock (hxOsLockFile) it takes at once: the lock is held until the
// name is gone, and the name is checked to lead to that file still, so a file its holder's lock
// guards, or one made at the name meanwhile, is left. Nothing but a plain file is opened (a pipe
// there is never waited on). False, with the last error, when nothing was deleted:
// hxOsErrorLockViolation while another handle holds the lock, hxOsErrorAccessDenied for anything
// but such a file.
bool hxOsDeleteUnlockedFile(const char* path, uint64_t maxBytes);
// Fails (hxOsErrorAlreadyExists) when the target exists, in any case; both files are left as
// they were.
bool hxOsMoveFile(const char* from, const char* to);
// Fails (hxOsErrorAlreadyExists) when the path exists; its reason is "Not a directory" when a
// file stands there.
bool hxOsCreateDirectory(const char* path);
// Calls visit with the name of each entry in the folder ("." and ".." left out), in no set order,
// until it returns false; an entry visit deletes is not visited again. False, with the last error,
// when the folder cannot be read.
typedef bool (*hxOsFolderVisit)(const char* name, void* user);
bool hxOsListFolder(const char* path, hxOsFolderVisit visit, void* user);
// Brings the folder's own entries (files created, deleted or renamed in it) to the disk, so a
// power cut cannot undo a rename that has returned. False when the folder cannot be opened or synced.
bool hxOsFlushFolder(const char* path);
// Whether this process may make files in the folder (root may whatever its mode). False, with
// the last error, when the path is no folder, cannot be looked at, or may not be written in.
bool hxOsCanWriteInFolder(const char* path);
uint32_t hxOsGetLastError();
// The system's own words for the thread's last error ("No space left on device", "Read-only file
// system"; an injected failure reads as "Input/output error"), for a log line to give the reason
// a call failed. Set together with the code; empty after a successful open. Never null.
const char* hxOsGetLastErrorText();
