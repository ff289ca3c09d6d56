/*
 * Keeps the mounted drives, opens content files for reading and answers stat, lock and existence
 * queries by virtual path, with everything allocated on the file system's own locked heap. startup
 * must come first: it lays the heap and its lock, points the drive list and hot-reload lists at
 * that heap and may mount the engine package; shutdown undoes it in reverse. Drives are made with
 * createFileDrive and placed in the list with mount, which re-sorts by priority. open, stat,
 * isLocked and exists all find their drive through resolve, and a stream records its drive and
 * handle so that close can free it and close the file.
 */
#include "engine/core/file_system.h"

#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"

bool hxFileSystem::startup(void* regionBase, uint64_t regionSize, hxJobSystem* jobs, const char* enginePackagePath) {
  hxHeap::create(&heap.heap, regionBase, regionSize);
  // A null mspace means the region could not hold a heap; nothing else is set up, and shutdown
  // later returns at once.
  if (!heap.heap.mspace) {
    hxLogStub("file system: a region of %llu bytes cannot hold its heap\n", (unsigned long long)regionSize);
    return false;
  }
  hxOsInitCriticalSection(&heap.lock);
  hxScriptRegistry::add(this, hxScriptKindFileSystem);
  jobSystem = jobs;
  drives.heap = &heap;
  hotReload.watchedFiles.heap = &heap;
  hotReload.callbacks.heap = &heap;
  // The hot-reload service keeps the file system itself, not the heap.
  hotReload.heap = this;
  hotReload.cursor = 0;
  hotReload.tickCounter = 0;
  if (enginePackagePath) {
    // Missing content never stops start-up: without the drive, engine files simply fail to open.
    if (hxFileDrive* drive = createFileDrive(enginePackagePath, DrivePriorityHigh, DriveAccessFlagRead)) mount(drive);
  }
  return true;
}

void hxFileSystem::shutdown() {
  if (!heap.heap.mspace) return;
  hxScriptRegistry::remove(this, hxScriptKindFileSystem);
  hxHotReload::release(&hotReload);
  // A drive mounted twice is listed twice but freed once.
  for (uint64_t i = 0; i < drives.size; ++i) {
    bool seen = false;
    // Only an earlier equal entry marks a repeat, so each drive is released, destroyed and freed
    // at its first entry only.
    for (uint64_t j = 0; j < i && !seen; ++j) seen = drives[j] == drives[i];
    if (seen) continue;
    drives[i]->release();
    drives[i]->~hxFileDrive();
    // Drives are built with placement new on this heap, so the destructor is called explicitly
    // before the memory goes back.
    hxLockedFree(&heap, drives[i]);
  }
  // The list is emptied while the heap it was given at start-up still exists.
  drives.clear();
  hxHeap::destroy(&heap.heap);
  // Cleared so that a second shutdown returns at the check above.
  heap.heap.mspace = nullptr;
  hxOsDeleteCriticalSection(&heap.lock);
}

hxFileDrive* hxFileSystem::createFileDrive(const char* root, uint32_t priority, uint32_t accessFlags) {
  if (!root) return nullptr;
  void* memory = hxLockedAlloc(&heap, sizeof(hxNativeFileDrive));
  if (!memory) {
    hxLogStub("file system: out of memory for a drive over '%s'\n", root);
    return nullptr;
  }
  hxFileDrive* drive = new (memory) hxNativeFileDrive();
  // A failed init is undone in reverse order: first the explicit destructor, then the memory goes
  // back to the heap.
  if (!drive->init(this, root, accessFlags, priority)) {
    drive->~hxFileDrive();
    hxLockedFree(&heap, memory);
    return nullptr;
  }
  return drive;
}

void hxFileSystem::destroyFileDrive(hxFileDrive* drive) {
  if (!drive) return;
  // A freed drive left in the list would be searched by the next open.
  bool mounted = false;
  // The walk runs from the end because removeSwap fills slot i - 1 with the last entry, which has
  // already been checked; this way every entry of a twice-mounted drive is removed.
  for (uint64_t i = drives.size; i > 0; --i) {
    if (drives[i - 1] == drive) {
      mounted = true;
      drives.removeSwap(i - 1);
    }
  }
  if (mounted) hxLogStub("file system: drive '%s' destroyed while mounted; unmounted it\n", drive->mountName);
  drive->release();
  drive->~hxFileDrive();
  hxLockedFree(&heap, drive);
}

void hxFileSystem::mount(hxFileDrive* drive) {
  if (!drive) return;
  if (!drives.pushBack(drive)) {
    hxLogStub("file system: cannot mount '%s'\n", drive->mountName);
    return;
  }
  // The whole list is re-sorted on each mount; equal priorities may come out in any order, because
  // the partition is not stable.
  sortMountedDrives(0, int64_t(drives.size) - 1);
}

void hxFileSystem::unmount(hxFileDrive* drive) {
  for (uint64_t i = 0; i < drives.size; ++i) {
    if (drives[i] == drive) {
      // Only the first entry goes. The moved last entry can leave the list out of priority order,
      // and resolve searches the list as it stands until the next mount re-sorts it.
      drives.removeSwap(i);
      return;
    }
  }
}

void hxFileSystem::sortMountedDrives(int64_t first, int64_t last) {
  hxFileDrive** d = drives.data;
  while (first < last) {
    // The middle element is swapped to the end and used as pivot; entries of strictly higher
    // priority are gathered in front of store, and the pivot is then swapped into store, its final
    // place.
    int64_t middle = first + (last - first) / 2;
    hxFileDrive* swap = d[middle];
    d[middle] = d[last];
    d[last] = swap;
    const uint32_t pivot = d[last]->priority;
    int64_t store = first;
    for (int64_t i = first; i < last; ++i) {
      if (d[i]->priority > pivot) {
        swap = d[i];
        d[i] = d[store];
        d[store++] = swap;
      }
    }
    swap = d[store];
    d[store] = d[last];
    d[last] = swap;
    // Recurses on the higher-priority part and loops on the rest. Example: priorities 0x100,
    // 0xffff, 0x4000 first move 0xffff to the front, then the other two come out as 0x4000, 0x100.
    sortMountedDrives(first, store - 1);
    first = store + 1;
  }
}

hxFileDrive* hxFileSystem::resolve(const char* path, bool forReading, const char** rest) {
  const char* slash = path ? strchr(path, '/') : nullptr;
  // A path with no '/' has no mount name and matches no drive; in that case *rest is left
  // untouched.
  if (!slash) return nullptr;
  size_t nameLength = size_t(slash - path);
  if (nameLength >= hxMaxMountName) {
    hxLogStub("file system: mount name too long in '%s'\n", path);
    return nullptr;
  }
  *rest = slash + 1;
  // The first drive in list order that matches and holds the file wins, so a higher-priority drive
  // shadows the same file on lower ones.
  for (hxFileDrive* drive : drives) {
    if (forReading && !(drive->accessFlags & DriveAccessFlagRead)) continue;
    // The length compare plus the terminator check make the match exact: "eng/x" does not match a
    // drive named "engine".
    if (strncmp(drive->mountName, path, nameLength) == 0 && drive->mountName[nameLength] == '\0' &&
        drive->exists(*rest))
      return drive;
  }
  return nullptr;
}

hxFileStream* hxFileSystem::open(const char* path) {
  const char* rest = nullptr;
  hxFileDrive* drive = resolve(path, true, &rest);
  if (!drive) return nullptr;
  hxOsFile handle = drive->open(rest, hxFileOpenRead);
  if (handle == hxOsInvalidFile) return nullptr;
  // The stream is plain data on the heap and is not constructed; its two fields are set below.
  hxFileStream* stream = static_cast<hxFileStream*>(hxLockedAlloc(&heap, sizeof(hxFileStream)));
  if (!stream) {
    hxLogStub("file system: out of memory for a stream on '%s'\n", path);
    // The file is closed again so that a failed allocation leaves no handle open.
    drive->close(handle);
    return nullptr;
  }
  stream->drive = drive;
  stream->handle = handle;
  return stream;
}

void hxFileSystem::close(hxFileStream* stream) {
  if (!stream) return;
  // Drive and handle are read out before the stream's memory is freed.
  hxFileDrive* drive = stream->drive;
  hxOsFile handle = stream->handle;
  hxLockedFree(&heap, stream);
  drive->close(handle);
}

bool hxFileSystem::stat(const char* path, hxFileInfo* info) {
  const char* rest = nullptr;
  hxFileDrive* drive = resolve(path, false, &rest);
  // stat, isLocked and exists pass forReading as false, so drives without the read flag are
  // searched too.
  return drive && drive->stat(rest, info);
}

bool hxFileSystem::isLocked(const char* path) {
  const char* rest = nullptr;
  hxFileDrive* drive = resolve(path, false, &rest);
  return drive && drive->isLocked(rest);
}

bool hxFileSystem::exists(const char* path) {
  const char* rest = nullptr;
  // Existence is whatever resolve found: a drive of that name that holds a file, not a folder.
  return resolve(path, false, &rest) != nullptr;
}
