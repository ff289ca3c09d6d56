/*
 * Makes a physics object from a shared definition by the definition's kind, building trigger
 * regions and collision shapes here and handing the other kinds to their own makers. Ghost objects
 * keep an offset from their entity: positions go in as entity times offset and come back out
 * through the offset's inverse. For a ghost's overlapping pair it gathers the contact points of
 * each manifold that penetrate into heap blocks, dropping manifolds that have none.
 */
#include "engine/physics/physics_object.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_vehicle.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"

#include <new>

namespace {

template <typename T>
T* makeObject(hxHeap* heap) {
  // Objects made here are later destroyed in place and returned with hxFree on the same heap, so
  // this allocation must come from that heap.
  void* block = hxAlloc(heap, sizeof(T));
  if (!block) {
    hxLogStub("physics: out of memory for a physics object\n");
    return nullptr;
  }
  return ::new (block) T();
}

hxPhysicsObject* createTriggerRegion(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition) {
  auto* region = makeObject<hxPhysicsTriggerRegion>(&engine->heap);
  if (!region) return nullptr;
  region->kind = hxPhysicsObjectTriggerRegion;
  region->init(&engine->heap);
  // The region's ghost is built from the definition's ghost record; its shape and the ghost are
  // freed again in release.
  region->ghost = hxCreateGhostObject(definition->ghost);
  return region;
}

hxPhysicsObject* createCollisionShape(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition) {
  auto* object = makeObject<hxPhysicsCollisionShape>(&engine->heap);
  if (!object) return nullptr;
  object->kind = hxPhysicsObjectCollisionShape;
  const hxPhysicsShapeList& shapes = definition->shapes;
  object->shape = hxCreateShapeFromList(shapes.records, shapes.transforms, shapes.count);
  // A list without shapes has no transform to take.
  object->offset = shapes.count == 1 ? shapes.transforms[0] : hxMatrix4x4Identity();
  object->group = definition->group;
  object->mask = definition->mask;
  return object;
}

}  // namespace

hxPhysicsObject* hxCreatePhysicsObject(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition) {
  // The switch compares the definition's kind with the object-kind constants; any other value is
  // logged and gives null, and createObject then drops the definition reference.
  switch (definition->kind) {
    case hxPhysicsObjectRigidBody: return hxPhysicsRigidBody::create(engine, definition);
    case hxPhysicsObjectTriggerRegion: return createTriggerRegion(engine, definition);
    case hxPhysicsObjectCharacter: return hxCreatePhysicsCharacter(engine, definition);
    case hxPhysicsObjectCollisionShape: return createCollisionShape(engine, definition);
    case hxPhysicsObjectVehicle: return hxCreatePhysicsVehicle(engine, definition);
    default:
      hxLogStub("physics: objects of kind %u are not made yet\n", definition->kind);
      return nullptr;
  }
}

hxPhysicsGhostObject* hxCreateGhostObject(const hxPhysicsGhostDefinition& definition) {
  btCollisionShape* shape =
      hxCreateShapeFromList(definition.shapes.records, definition.shapes.transforms, definition.shapes.count);
  auto* ghost = new hxPhysicsGhostObject();
  ghost->offset = hxToBtTransform(definition.offset);
  ghost->setCollisionShape(shape);
  ghost->group = definition.group;
  ghost->mask = definition.mask;
  // The file's flags are set last, so they replace the flags the ghost had on construction.
  ghost->setCollisionFlags(int(definition.collisionFlags));
  return ghost;
}

void hxPhysicsGhostObject::setTransform(hxPhysicsGhostObject* ghost, const Matrix4x4& entity) {
  // World transform is entity times offset: an offset moving up by 1 with the entity at x 5 puts
  // the ghost at (5, 1, 0).
  ghost->setWorldTransform(hxToBtTransform(entity) * ghost->offset);
}

void hxPhysicsGhostObject::getTransform(Matrix4x4* out, const hxPhysicsGhostObject* ghost) {
  *out = hxFromBtTransform(ghost->getWorldTransform() * ghost->offset.inverse());
}

void hxPhysicsGhostObject::getOffsetInverse(Matrix4x4* out, const hxPhysicsGhostObject* ghost) {
  *out = hxFromBtTransform(ghost->offset.inverse());
}

void hxPhysicsTriggerRegion::init(hxHeap* physicsHeap) { heap = physicsHeap; }

void hxPhysicsTriggerRegion::release(hxHeap* physicsHeap) {
  // A null ghost makes a second release do nothing.
  if (!ghost) return;
  // The shape pointer is taken before the ghost is deleted, since afterwards it cannot be read
  // from the ghost.
  btCollisionShape* shape = ghost->getCollisionShape();
  hxPhysicsDelete(physicsHeap, ghost);
  hxDeleteCollisionShape(physicsHeap, shape);
  ghost = nullptr;
}

void hxPhysicsTriggerRegion::addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) {
  hxPhysicsGhostObject::setTransform(ghost, entity);
  world->dynamicsWorld->addCollisionObject(ghost, ghost->group, ghost->mask);
  dynamicsWorld = world->dynamicsWorld;
}

void hxPhysicsTriggerRegion::removeFromWorld(hxPhysicsWorld* world) {
  world->dynamicsWorld->removeCollisionObject(ghost);
}

void hxPhysicsTriggerRegion::setDebugDraw(bool on) { hxSetDebugDrawFlag(ghost, on); }

void hxPhysicsCollisionShape::release(hxHeap* physicsHeap) {
  hxDeleteCollisionShape(physicsHeap, shape);
  shape = nullptr;
}

btBroadphasePair* hxFindGhostPair(hxPhysicsGhostObject* ghost, uint32_t index, btDynamicsWorld* dynamicsWorld) {
  // The ghost's own pair cache lists only the overlaps; an index at or past its count gives null.
  btBroadphasePairArray& pairs = ghost->getOverlappingPairCache()->getOverlappingPairArray();
  if (index >= uint32_t(pairs.size())) return nullptr;
  btOverlappingPairCache* worldPairs = dynamicsWorld->getBroadphase()->getOverlappingPairCache();
  btBroadphasePair* pair =
      hxFindWorldPair(worldPairs, worldPairs->getOverlappingPairArray(), pairs[int(index)], nullptr);
  // Only a world pair with a collision algorithm is returned, the one case in which pairManifolds
  // can read manifolds.
  return pair && pair->m_algorithm ? pair : nullptr;
}

namespace {

// The pair's manifolds into manifolds (emptied first); false (logged) without a collision algorithm.
bool pairManifolds(btBroadphasePair* pair, btManifoldArray* manifolds) {
  if (!pair->m_algorithm) {
    hxLogStub("physics: contacts of a pair without a collision algorithm\n");
    return false;
  }
  manifolds->resize(0);
  pair->m_algorithm->getAllContactManifolds(*manifolds);
  return true;
}

// The points of manifold closer than 0, in order, into out (room for every point a manifold holds).
uint32_t penetratingPoints(const btPersistentManifold* manifold, hxPhysicsContactPoint* out) {
  uint32_t count = 0;
  for (int p = 0; p < manifold->getNumContacts(); ++p) {
    const btManifoldPoint& point = manifold->getContactPoint(p);
    // Written as a negation so a NaN distance, which fails every comparison, is skipped too.
    if (!(point.getDistance() < 0)) continue;
    hxPhysicsContactPoint& o = out[count++];
    const btVector3* vectors[] = {&point.getPositionWorldOnA(), &point.getPositionWorldOnB(),
                                  &point.m_normalWorldOnB};
    float* targets[] = {o.positionOnA, o.positionOnB, o.normalOnB};
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) targets[v][k] = (*vectors[v])[k];
  }
  return count;
}

}  // namespace

hxPhysicsContactCollection* hxCollectPairContacts(hxHeap* heap, btBroadphasePair* pair) {
  btManifoldArray manifolds;
  if (!pairManifolds(pair, &manifolds)) return nullptr;
  auto* result = static_cast<hxPhysicsContactCollection*>(hxAlloc(heap, sizeof(hxPhysicsContactCollection)));
  auto** entries = static_cast<hxPhysicsPairContacts**>(
      hxAlloc(heap, uint64_t(manifolds.size() ? manifolds.size() : 1) * sizeof(hxPhysicsPairContacts*)));
  if (!result || !entries) {
    hxFree(heap, result);
    hxFree(heap, entries);
    hxLogStub("physics: out of memory for a pair's contacts\n");
    return nullptr;
  }
  *result = {entries, 0};
  // The header is rounded up to a multiple of 16 so the points that follow it keep that alignment:
  // a 24-byte header takes 32.
  constexpr uint64_t kHeader = (sizeof(hxPhysicsPairContacts) + 15) & ~uint64_t(15);
  for (int m = 0; m < manifolds.size(); ++m) {
    const btPersistentManifold* manifold = manifolds[m];
    const int points = manifold->getNumContacts();
    auto* entry = static_cast<hxPhysicsPairContacts*>(
        hxAlloc(heap, kHeader + uint64_t(points) * sizeof(hxPhysicsContactPoint)));
    if (!entry) {
      hxLogStub("physics: out of memory for a manifold's contacts; it is left out\n");
      continue;
    }
    *entry = {manifold->getBody0(), manifold->getBody1(), 0,
              reinterpret_cast<hxPhysicsContactPoint*>(reinterpret_cast<uint8_t*>(entry) + kHeader)};
    entry->pointCount = penetratingPoints(manifold, entry->points);
    // A manifold with no penetrating point is freed and not counted, so count can be below the
    // manifold count while entries keeps room for all.
    if (entry->pointCount) {
      entries[result->count++] = entry;
    } else {
      hxFree(heap, entry);
    }
  }
  return result;
}
