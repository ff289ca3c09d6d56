/*
 * Keeps a list of watched virtual paths with their last seen write times, and a list of callbacks
 * keyed by extension code. Each update visits at most hxHotReloadFilesPerTick entries, resuming at
 * cursor and wrapping round. When a path's stat time has changed and the file is not locked,
 * update calls every callback whose extension code matches, then stores the new time. watch and
 * release own the path copies on the file system's locked heap. sortCallbacksByPriority reorders
 * the callback list in place.
 */
#include "engine/core/hot_reload.h"

#include <cstring>

#include "engine/core/file_system.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"

void hxHotReload::update(hxHotReload* hotReload, hxFileSystem* fileSystem) {
  if (++hotReload->tickCounter < 1) return;
  auto& files = hotReload->watchedFiles;
  // visits is min(size, hxHotReloadFilesPerTick). With 25 files the third tick visits 20 to 24 and
  // then wraps to visit 0 to 4.
  uint64_t visits = files.size < hxHotReloadFilesPerTick ? files.size : hxHotReloadFilesPerTick;
  for (uint64_t visit = 0; visit < visits && files.size > 0; ++visit) {
    // Callbacks may shrink the list, so both the cursor and the size are checked again on each
    // visit.
    if (hotReload->cursor >= files.size) hotReload->cursor = 0;
    const uint64_t at = hotReload->cursor;
    hxFileInfo info;
    // A locked file keeps its old time, so it is looked at again on a later pass.
    if (fileSystem->stat(files[at].path, &info) && info.lastWriteTime != files[at].lastWriteTime &&
        !fileSystem->isLocked(files[at].path)) {
      // A callback may change either list, so neither the entry nor its path is held across one.
      char path[hxMaxPath];
      strcpy(path, files[at].path);  // watch() keeps paths shorter than hxMaxPath
      hxLogInfo("reload file '%s'\n", path);
      const uint32_t code = hxExtensionCode(path);
      for (uint64_t i = 0; i < hotReload->callbacks.size; ++i) {
        // Copied out, since a callback may append to the list and so move its block.
        const hxHotReloadCallback callback = hotReload->callbacks[i];
        // Callbacks run in list order, which is priority order only after sortCallbacksByPriority.
        if (callback.extensionCode == code) callback.function(path, callback.user);
      }
      // The entry is found again by its path, first at its old index. If a callback removed it, no
      // time is stored.
      hxHotReloadFile* entry = nullptr;
      if (at < files.size && strcmp(files[at].path, path) == 0) entry = &files[at];
      for (uint64_t i = 0; !entry && i < files.size; ++i)
        if (strcmp(files[i].path, path) == 0) entry = &files[i];
      if (entry) entry->lastWriteTime = info.lastWriteTime;
    }
    // Advances from the index just visited and wraps to 0 past the end.
    hotReload->cursor = at + 1 < files.size ? at + 1 : 0;
  }
  hotReload->tickCounter = 0;
}

void hxHotReload::sortCallbacksByPriority(hxHotReload* hotReload) {
  hxHotReloadCallback* items = hotReload->callbacks.data;
  for (uint64_t i = 1; i < hotReload->callbacks.size; ++i) {
    const hxHotReloadCallback item = items[i];
    uint64_t j = i;
    // An insertion sort. The strict < stops at an equal priority, so [1, 3a, 3b] becomes [3a, 3b,
    // 1].
    for (; j > 0 && items[j - 1].priority < item.priority; --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

bool hxHotReload::watch(hxHotReload* hotReload, const char* path) {
  // The owning file system, whose locked heap holds the path copies.
  hxFileSystem* fileSystem = hotReload->heap;
  size_t length = strlen(path);
  if (length >= hxMaxPath) {
    hxLogStub("hot reload: path too long: '%s'\n", path);
    return false;
  }
  hxHotReloadFile file{static_cast<char*>(hxLockedAlloc(&fileSystem->heap, length + 1)), 0};
  if (!file.path) {
    hxLogStub("hot reload: out of memory to watch '%s'\n", path);
    return false;
  }
  memcpy(file.path, path, length + 1);
  hxFileInfo info;
  // When stat fails the time stays 0, so the first successful stat that reports another time
  // triggers a reload. A path that is already watched is added again.
  if (fileSystem->stat(path, &info)) file.lastWriteTime = info.lastWriteTime;
  if (!hotReload->watchedFiles.pushBack(file)) {
    hxLockedFree(&fileSystem->heap, file.path);
    return false;
  }
  return true;
}

bool hxHotReload::addCallback(hxHotReload* hotReload, hxHotReloadFunction function, void* user,
                              uint32_t extensionCode, uint32_t priority) {
  if (!function) return false;
  return hotReload->callbacks.pushBack(hxHotReloadCallback{function, user, extensionCode, priority});
}

void hxHotReload::release(hxHotReload* hotReload) {
  // Each path copy is freed before the arrays drop their entries.
  for (hxHotReloadFile& file : hotReload->watchedFiles) hxLockedFree(&hotReload->heap->heap, file.path);
  hotReload->watchedFiles.clear();
  hotReload->callbacks.clear();
  hotReload->cursor = 0;
}
