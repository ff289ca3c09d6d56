// Physics definitions from their file image, read inside a running physics engine. A definition
// read makes its object, and every triangle mesh it holds makes a shape whose stored tree is
// walked over the whole mesh.
#include "engine/core/heap.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_object.h"
#include "fuzz/support.h"

namespace {

void countTriangle(const float*, void* user, int32_t, int32_t) { ++*static_cast<uint64_t*>(user); }

void walkMeshes(hxHeap* heap, const hxPhysicsShapeList& list) {
  for (uint32_t i = 0; i < list.count; ++i) {
    if (list.records[i].type != hxShapeTriangleMesh) continue;
    btCollisionShape* shape = hxCreateShape(list.records[i]);
    if (!shape) continue;
    uint64_t triangles = 0;
    hxProcessAllTriangles(static_cast<btConcaveShape*>(shape), countTriangle, &triangles);
    hxDeleteCollisionShape(heap, shape);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxPhysicsEngine* engine = fuzzPhysics();
  hxPhysicsDefinition* definition = hxReadPhysicsDefinition(&engine->heap, data, size, "fuzz.phy");
  if (!definition) return 0;
  for (uint32_t b = 0; b < definition->bodyCount; ++b) walkMeshes(&engine->heap, definition->bodies[b].shapes);
  walkMeshes(&engine->heap, definition->ghost.shapes);
  walkMeshes(&engine->heap, definition->shapes);
  if (hxPhysicsObject* object = hxCreatePhysicsObject(engine, definition)) {
    object->release(&engine->heap);
    object->~hxPhysicsObject();
    hxFree(&engine->heap, object);
  }
  hxFreePhysicsDefinition(&engine->heap, definition);
  return 0;
}
