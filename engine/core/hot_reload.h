// Hot reload: watches files by virtual path and, when one's last-write time changes and no
// writer still holds it, calls every callback registered for its extension. The services job
// ticks it once a frame; a tick looks at no more than hxHotReloadFilesPerTick files, going round
// the list. Part of the file system, whose locked heap holds the lists and the path copies.
// The engine registers nothing, so it stays idle unless a tool or test registers files.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"

struct hxFileSystem;

constexpr uint32_t hxHotReloadFilesPerTick = 10;

typedef void (*hxHotReloadFunction)(const char* path, void* user);

struct hxHotReloadFile {
  char* path;              // virtual path, a copy on the file system's heap
  uint64_t lastWriteTime;  // as last seen by stat
};

struct hxHotReloadCallback {
  hxHotReloadFunction function;
  void* user;
  uint32_t extensionCode;  // hxExtensionCode of the paths it takes
  uint32_t priority;       // higher runs first once sorted
};

struct hxHotReload {
  hxLockedInlineArray<hxHotReloadFile, 1> watchedFiles;
  hxLockedInlineArray<hxHotReloadCallback, 1> callbacks;
  hxFileSystem* heap = nullptr;  // the file system whose heap the lists use
  uint64_t cursor = 0;           // index of the next watched file
  uint32_t tickCounter = 0;

  // One frame's look at the watched files.
  static void update(hxHotReload* hotReload, hxFileSystem* fileSystem);
  // Descending priority; callbacks of equal priority keep their registration order.
  static void sortCallbacksByPriority(hxHotReload* hotReload);
  // Watches a virtual path from its current last-write time (0 when it cannot be stat'ed).
  static bool watch(hxHotReload* hotReload, const char* path);
  static bool addCallback(hxHotReload* hotReload, hxHotReloadFunction function, void* user, uint32_t extensionCode,
                          uint32_t priority);
  // Frees the path copies and empties both lists.
  static void release(hxHotReload* hotReload);
};
