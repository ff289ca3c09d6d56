// File drives: a root folder of the operating system that the file system mounts under a name
// (the root's last folder name). Virtual paths are "mount name/rest"; a drive's operations take
// the rest, which is resolved inside the root: "." and ".." steps are folded, and a rest that
// would climb above the root or make a path of hxMaxPath characters or more is refused.
// Drives are made, mounted and destroyed by the file system (hxFileSystem), on its heap.
#pragma once
#include <cstdint>

#include "engine/core/script_registry.h"
#include "platform/os/file.h"

struct hxFileSystem;

constexpr uint32_t hxMaxPath = 1024;      // characters of a full path, terminator included
constexpr uint32_t hxMaxMountName = 256;  // characters of a mount name, terminator included

enum hxDrivePriority : uint32_t {
  DrivePriorityHigh = 0xffff,
  DrivePriorityMid = 0x4000,
  DrivePriorityLow = 0x100,
};

enum hxDriveAccessFlag : uint32_t {
  DriveAccessFlagRead = 1,
  DriveAccessFlagWrite = 2,
};

// Modes of hxFileDrive::open.
enum hxFileOpenMode : uint32_t {
  hxFileOpenRead = 1,       // existing file, others may read too
  hxFileOpenWrite = 2,      // created or truncated, not shared
  hxFileOpenReadWrite = 3,  // created or truncated, not shared
};

// Times are 100 ns units since 1601-01-01.
struct hxFileInfo {
  uint64_t creationTime;
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
  uint64_t size;
};

constexpr uint32_t hxFileInvalidPosition = 0xFFFFFFFFu;  // seek, tell and size on failure

struct hxFileDrive {
  // A drive is registered with scripts from its construction to its destruction.
  hxFileDrive() { hxScriptRegistry::add(this, hxScriptKindFileDrive); }
  hxFileDrive(const hxFileDrive&) = delete;
  hxFileDrive& operator=(const hxFileDrive&) = delete;
  virtual ~hxFileDrive() { hxScriptRegistry::remove(this, hxScriptKindFileDrive); }
  // Copies the root (with its "../" steps collapsed and a trailing '/') and derives the mount
  // name from it. False when the root is too long or the heap is exhausted.
  virtual bool init(hxFileSystem* fileSystem, const char* root, uint32_t accessFlags, uint32_t priority);
  // Frees the root and mount-name copies.
  virtual void release();
  // A file (not a folder) at path.
  virtual bool exists(const char* path) = 0;
  // hxOsInvalidFile when the file cannot be opened in that mode.
  virtual hxOsFile open(const char* path, uint32_t mode) = 0;
  virtual void close(hxOsFile handle) = 0;
  virtual bool stat(const char* path, hxFileInfo* info) = 0;
  // Another holder has the file open without sharing it.
  virtual bool isLocked(const char* path) = 0;
  // Bytes read; fewer at the end of the file.
  virtual uint32_t read(hxOsFile handle, void* buffer, uint32_t bytes) = 0;
  // Bytes written.
  virtual uint32_t write(hxOsFile handle, const void* buffer, uint32_t bytes) = 0;
  // method 0 from the beginning, 1 from the current position, 2 from the end; the new position.
  virtual uint32_t seek(hxOsFile handle, int32_t distance, uint32_t method) = 0;
  virtual uint32_t tell(hxOsFile handle) = 0;
  virtual uint32_t size(hxOsFile handle) = 0;

  hxFileSystem* fileSystem = nullptr;
  char* rootPath = nullptr;   // ends with '/' unless empty
  char* mountName = nullptr;  // the root's last folder name
  uint64_t rootLength = 0;
  uint32_t accessFlags = 0;   // hxDriveAccessFlag bits
  uint32_t priority = 0;      // higher is searched first among drives of one mount name
};

// A drive over a folder of the operating system. Writing through a stream is not offered.
struct hxNativeFileDrive final : hxFileDrive {
  bool exists(const char* path) override;
  hxOsFile open(const char* path, uint32_t mode) override;
  void close(hxOsFile handle) override;
  bool stat(const char* path, hxFileInfo* info) override;
  bool isLocked(const char* path) override;
  uint32_t read(hxOsFile handle, void* buffer, uint32_t bytes) override;
  uint32_t write(hxOsFile handle, const void* buffer, uint32_t bytes) override;
  uint32_t seek(hxOsFile handle, int32_t distance, uint32_t method) override;
  uint32_t tell(hxOsFile handle) override;
  uint32_t size(hxOsFile handle) override;

  // The root followed by path with its "." and ".." steps folded; false (logged) when path
  // climbs above the root or the result would not fit hxMaxPath.
  bool fullPath(const char* path, char* out) const;
};
