// hxPhysicsEngine: the engine's physics system: the physics heap on which every allocation of the
// physics library lands, through allocation hooks that name one heap for the whole process.
// startup lays the heap over its region and installs the hooks; shutdown (after every physics
// world is gone) clears the library's shared state that still points into the heap, unhooks the
// heap and destroys it. Only one engine runs at a time; another may start after shutdown. The
// game object holds it by value; the thread that runs the game update uses it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/heap.h"

struct hxJobSystem;
struct hxFileSystem;

struct hxPhysicsEngine {
  hxHeap heap;
  hxJobSystem* jobSystem;
  hxFileSystem* fileSystem;
  uint32_t loadedCount;  // physics definitions loaded

  // False (logged) when another physics engine is running or the heap cannot be made over
  // [base, base + size); nothing is then installed.
  bool startup(void* base, uint64_t size, hxJobSystem* jobs, hxFileSystem* files);
  // Undoes startup; every physics world and library object must be gone.
  void shutdown();
};

// The library's allocation hooks. An alignment above 16 gets an aligned block, the rest plain
// 16-byte aligned ones. Free ignores null and does nothing while no heap is installed; an
// allocation while none is installed is logged and ends the program, since the library never
// tests an allocation.
void* hxBulletAlignedAlloc(size_t size, int alignment);
void* hxBulletAlloc(size_t size);
void hxBulletFree(void* p);
// The heap the hooks allocate from; null while no physics engine runs.
hxHeap* hxBulletHookHeap();
