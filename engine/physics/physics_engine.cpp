#include "engine/physics/physics_engine.h"

#include "engine/core/log.h"
#include "engine/physics/physics_bullet.h"

#include <cstdlib>
#include <new>

namespace {

hxHeap* gHookHeap = nullptr;

// The library keeps one static body for every constraint that has a single body. Such a
// constraint added with collisions disabled grows two of the body's arrays on the physics heap,
// and removing it keeps the blocks; after shutdown they would point into freed engine memory
// that the next engine writes to. Rebuilt in place while the heap exists, the body returns its
// blocks, starts empty, and frees nothing at exit. The raycast vehicle's second static body is
// not used here.
void resetFixedBody() {
  btRigidBody& fixed = btTypedConstraint::getFixedBody();
  fixed.~btRigidBody();
  ::new (&fixed) btRigidBody(0, nullptr, nullptr);
}

}  // namespace

void* hxBulletAlignedAlloc(size_t size, int alignment) {
  if (!gHookHeap) {
    hxLogStub("physics: a library allocation of %zu bytes with no physics heap installed\n", size);
    std::abort();
  }
  if (alignment > 16) return hxAllocAligned(gHookHeap, uint64_t(alignment), size);
  return hxAlloc(gHookHeap, size);
}

void* hxBulletAlloc(size_t size) { return hxBulletAlignedAlloc(size, 16); }

void hxBulletFree(void* p) {
  if (!p || !gHookHeap) return;
  hxFree(gHookHeap, p);
}

hxHeap* hxBulletHookHeap() { return gHookHeap; }

bool hxPhysicsEngine::startup(void* base, uint64_t size, hxJobSystem* jobs, hxFileSystem* files) {
  if (gHookHeap) {
    hxLogStub("physics: start-up refused, another physics engine is running\n");
    return false;
  }
  hxHeap::create(&heap, base, size);
  if (!heap.mspace) {
    hxLogStub("physics: the physics heap could not be made; the engine runs without physics\n");
    return false;
  }
  jobSystem = jobs;
  fileSystem = files;
  loadedCount = 0;
  gHookHeap = &heap;
  btAlignedAllocSetCustom(hxBulletAlloc, hxBulletFree);
  btAlignedAllocSetCustomAligned(hxBulletAlignedAlloc, hxBulletFree);
  return true;
}

void hxPhysicsEngine::shutdown() {
  if (gHookHeap != &heap) {
    hxLogStub("physics: shutdown of a physics engine that is not running\n");
    return;
  }
  resetFixedBody();
  gHookHeap = nullptr;
  hxHeap::destroy(&heap);
  heap.mspace = nullptr;
  jobSystem = nullptr;
  fileSystem = nullptr;
}
