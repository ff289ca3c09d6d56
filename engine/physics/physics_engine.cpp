#include "engine/physics/physics_engine.h"

#include "engine/core/asset_file.h"
#include "engine/core/log.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_object.h"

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

hxPhysicsDefinition* loadCached(const char* name, uint32_t, void* context) {
  auto* engine = static_cast<hxPhysicsEngine*>(context);
  hxPhysicsDefinition* definition = engine->loadDefinition(name);
  if (definition) ++engine->loadedCount;
  return definition;
}

void destroyCached(hxPhysicsDefinition* definition, void* context) {
  auto* engine = static_cast<hxPhysicsEngine*>(context);
  hxFreePhysicsDefinition(&engine->heap, definition);
  --engine->loadedCount;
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
  definitions.map.setHeap(&heap);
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
  // Definitions still referenced are not freed one by one; their memory goes with the heap.
  definitions.map.clear();
  loadedCount = 0;
  gHookHeap = nullptr;
  hxHeap::destroy(&heap);
  heap.mspace = nullptr;
  jobSystem = nullptr;
  fileSystem = nullptr;
}

hxPhysicsEngine::hxPhysicsEngine()
    : definitions(nullptr, loadCached, destroyCached, this),
      heap{},
      jobSystem(nullptr),
      fileSystem(nullptr),
      loadedCount(0) {}

hxPhysicsDefinition* hxPhysicsEngine::loadDefinition(const char* fileName) {
  return hxLoadAssetFile(fileSystem, &heap, fileName, "physics definition", hxReadPhysicsDefinition);
}

hxPhysicsObject* hxPhysicsEngine::createObject(const char* fileName) {
  const uint32_t hash = hxHashFnv1a(fileName);
  hxPhysicsDefinition* definition = definitions.acquire(fileName, hash);
  if (!definition) return nullptr;
  hxPhysicsObject* object = hxCreatePhysicsObject(this, definition);
  if (!object) {
    definitions.release(hash);
    return nullptr;
  }
  object->nameHash = hash;
  return object;
}

// The object's release runs before its definition may be freed, so nothing it destroys can
// read a freed mesh.
void hxPhysicsEngine::destroyObject(hxPhysicsObject* object) {
  if (!object) return;
  object->release(&heap);
  definitions.release(object->nameHash);
  object->~hxPhysicsObject();
  hxFree(&heap, object);
}

void hxPhysicsEngine::freeShapeList(hxPhysicsShapeList* list) { hxFreeShapeList(&heap, list); }
