// The virtual file system: every content file is read through it by a virtual path, "mount
// name/rest", resolved on the first mounted drive of that name (highest priority first) that
// holds the file. It owns its drives, its open streams and the hot-reload service, all on its
// own locked heap; that heap's critical section is its only lock. Drives are mounted and
// unmounted on the game-code thread while nobody opens files; a stream is used by one thread
// at a time. Engine start-up and shutdown each call it once (startup/shutdown).
#pragma once
#include <cstdint>

#include "engine/core/file_drive.h"
#include "engine/core/heap.h"
#include "engine/core/hot_reload.h"
#include "engine/core/inline_array.h"

struct hxJobSystem;

// An open file; every operation goes to its drive. Closed with hxFileSystem::close.
struct hxFileStream {
  hxFileDrive* drive;
  hxOsFile handle;

  uint32_t read(void* buffer, uint32_t bytes) { return drive->read(handle, buffer, bytes); }
  uint32_t write(const void* buffer, uint32_t bytes) { return drive->write(handle, buffer, bytes); }
  uint32_t seek(int32_t distance, uint32_t method) { return drive->seek(handle, distance, method); }
  uint32_t tell() { return drive->tell(handle); }
  uint32_t size() { return drive->size(handle); }
};

struct hxFileSystem {
  hxLockedHeap heap{};
  hxLockedInlineArray<hxFileDrive*, 2, true> drives;  // mounted, highest priority first after a mount
  hxJobSystem* jobSystem = nullptr;                    // kept for its users, not used here
  hxHotReload hotReload;

  // Lays the heap over its region and, when enginePackagePath is given, mounts a readable
  // high-priority drive over it. False when the region cannot hold a heap.
  bool startup(void* regionBase, uint64_t regionSize, hxJobSystem* jobs, const char* enginePackagePath);
  // Releases the hot-reload lists and every mounted drive, then the heap and its lock.
  void shutdown();

  // A native drive over the folder root, not yet mounted; null when it cannot be made.
  hxFileDrive* createFileDrive(const char* root, uint32_t priority, uint32_t accessFlags);
  // Releases and frees a drive; one still mounted is unmounted first.
  void destroyFileDrive(hxFileDrive* drive);
  // Adds the drive to the mounted list (twice mounted, twice listed) and sorts the list.
  void mount(hxFileDrive* drive);
  // Removes the first entry of the drive; the last entry takes its place, no sorting.
  void unmount(hxFileDrive* drive);
  // Quicksort of drives[first..last] into descending priority (middle element as pivot).
  void sortMountedDrives(int64_t first, int64_t last);

  // A stream on the first readable drive that holds the file, or null.
  hxFileStream* open(const char* path);
  // Frees the stream, then closes its file. Null is ignored.
  void close(hxFileStream* stream);
  // Look on the first drive of the mount name that holds the file, readable or not.
  bool stat(const char* path, hxFileInfo* info);
  bool isLocked(const char* path);
  bool exists(const char* path);

 private:
  // The drive that holds path and the rest of path inside it, or null.
  hxFileDrive* resolve(const char* path, bool forReading, const char** rest);
};
