// hxPhysicsObject: the base of what a physics component owns, the engine-side instance of one
// physics definition with the library objects it puts into a physics world. The kinds derive
// from it; the base operations do nothing. A physics world calls addToWorld and removeFromWorld
// when the object enters and leaves it. Memory: the physics heap. Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/script_registry.h"

struct hxHeap;
struct hxPhysicsWorld;

enum hxPhysicsObjectKind : uint32_t {
  hxPhysicsObjectRigidBody,
  hxPhysicsObjectTriggerRegion,
  hxPhysicsObjectCharacter,
  hxPhysicsObjectCollisionShape,
  hxPhysicsObjectVehicle,
};

class hxPhysicsObject {
 public:
  // An object is registered with scripts from its construction to its destruction.
  hxPhysicsObject() { hxScriptRegistry::add(this, hxScriptKindPhysicsObject); }
  hxPhysicsObject(const hxPhysicsObject&) = delete;
  hxPhysicsObject& operator=(const hxPhysicsObject&) = delete;
  virtual ~hxPhysicsObject() { hxScriptRegistry::remove(this, hxScriptKindPhysicsObject); }
  // Stores the kind's heap.
  virtual void init(hxHeap*) {}
  // Destroys and frees the object's library objects on heap.
  virtual void release(hxHeap*) {}
  // Places the object at the entity's transform and puts it into the world's dynamics world.
  virtual void addToWorld(hxPhysicsWorld*, const Matrix4x4&) {}
  virtual void removeFromWorld(hxPhysicsWorld*) {}
  // On clears, off sets, the library's do-not-visualise flag of its collision objects.
  virtual void setDebugDraw(bool) {}

  uint32_t kind = 0;      // hxPhysicsObjectKind
  uint32_t nameHash = 0;  // of the definition's file name
};

struct btBroadphasePair;
class btCollisionObject;
class btCollisionShape;
class btDynamicsWorld;
class btPersistentManifold;
template <typename T>
class btAlignedObjectArray;
typedef btAlignedObjectArray<btPersistentManifold*> btManifoldArray;
class hxPhysicsGhostObject;
struct hxPhysicsDefinition;
struct hxPhysicsEngine;

// Kind 1: a ghost object that reports what overlaps it; it is placed at its entity's transform
// after its offset.
class hxPhysicsTriggerRegion : public hxPhysicsObject {
 public:
  ~hxPhysicsTriggerRegion() override {}
  void init(hxHeap* physicsHeap) override;
  void release(hxHeap* physicsHeap) override;
  void addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) override;
  void removeFromWorld(hxPhysicsWorld* world) override;
  void setDebugDraw(bool on) override;

  hxHeap* heap = nullptr;
  hxPhysicsGhostObject* ghost = nullptr;
  btDynamicsWorld* dynamicsWorld = nullptr;  // of the last addToWorld
  // Where the dynamics world's pair cache held the ghost's first pairs at the last look-up
  // (hxFindWorldPair's hints); checked before every use.
  static constexpr int kPairHints = 8;
  int32_t pairHints[kPairHints] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Kind 3: a shape that never enters a dynamics world; it serves queries and the components.
class hxPhysicsCollisionShape : public hxPhysicsObject {
 public:
  ~hxPhysicsCollisionShape() override {}
  void release(hxHeap* physicsHeap) override;

  Matrix4x4 offset{};  // the one shape's transform; the identity for a compound or an empty list
  btCollisionShape* shape = nullptr;
  uint16_t group = 0;
  uint16_t mask = 0;
};

// The kind factory: the object of a definition on the physics heap, or null (logged) for a
// kind whose objects are not built here or when the object cannot be allocated.
hxPhysicsObject* hxCreatePhysicsObject(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition);

// One contact point of a trigger's pair, world space.
struct hxPhysicsContactPoint {
  float positionOnA[3];
  float positionOnB[3];
  float normalOnB[3];
};

// The penetrating points of one contact manifold, in one block with its points.
struct hxPhysicsPairContacts {
  const btCollisionObject* body0;  // the manifold's order: either may be the ghost
  const btCollisionObject* body1;
  uint32_t pointCount;
  hxPhysicsContactPoint* points;  // in the same block
};

struct hxPhysicsContactCollection {
  hxPhysicsPairContacts** entries;
  uint32_t count;
};

// Entry index of the ghost's own pair array as the dynamics world's pair cache holds it; null
// when the index is outside the ghost's pairs, or the world's pair is missing or has no
// collision algorithm.
btBroadphasePair* hxFindGhostPair(hxPhysicsGhostObject* ghost, uint32_t index, btDynamicsWorld* dynamicsWorld);
// One entry per manifold of the pair with at least one point closer than 0; the caller frees
// every entry, the entries array and the collection with hxFree on heap. Null (logged) when the
// pair has no algorithm or memory runs out.
hxPhysicsContactCollection* hxCollectPairContacts(hxHeap* heap, btBroadphasePair* pair);
