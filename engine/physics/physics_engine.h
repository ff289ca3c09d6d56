// hxPhysicsEngine: the engine's physics system: the physics heap on which every allocation of the
// physics library lands, through allocation hooks that name one heap for the whole process.
// startup lays the heap over its region and installs the hooks; shutdown (after every physics
// world is gone) clears the library's shared state that still points into the heap, unhooks the
// heap and destroys it. Only one engine runs at a time; another may start after shutdown. The
// game object holds it by value; the thread that runs the game update uses it.
// It also owns the cache of physics definitions: each file is read once and shared by every
// object made from it, counted by reference; the last object destroyed frees the definition.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/asset_cache.h"
#include "engine/core/heap.h"

struct hxJobSystem;
struct hxFileSystem;
struct hxPhysicsDefinition;
struct hxPhysicsShapeList;
class hxPhysicsObject;

struct hxPhysicsEngine {
  hxAssetCache<1, hxPhysicsDefinition> definitions;  // by the file name's hash alone, on the heap
  hxHeap heap;
  hxJobSystem* jobSystem;
  hxFileSystem* fileSystem;
  uint32_t loadedCount;  // physics definitions loaded

  // False (logged) when another physics engine is running or the heap cannot be made over
  // [base, base + size); nothing is then installed.
  bool startup(void* base, uint64_t size, hxJobSystem* jobs, hxFileSystem* files);
  // Undoes startup; every physics world and library object must be gone. Cache entries are
  // dropped without freeing the definitions still referenced: they go with the heap.
  void shutdown();

  hxPhysicsEngine();
  hxPhysicsEngine(const hxPhysicsEngine&) = delete;
  hxPhysicsEngine& operator=(const hxPhysicsEngine&) = delete;

  // An object of the definition in the file, which is read on first use and then shared; the
  // object holds one reference to it. Null (logged) when the file is missing or refused, or the
  // kind's objects are not made: the reference is then dropped again.
  hxPhysicsObject* createObject(const char* fileName);
  // Releases the object's library objects, drops its definition reference (the last frees the
  // definition) and frees the object.
  void destroyObject(hxPhysicsObject* object);
  // Reads one definition file; null (logged) when it is missing or refused.
  hxPhysicsDefinition* loadDefinition(const char* fileName);
  void freeShapeList(hxPhysicsShapeList* list);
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
