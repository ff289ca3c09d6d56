/*
 * Builds the library dynamics world behind a physics world, runs it and answers its queries.
 * hxCreatePhysicsWorld puts the collision configuration, ghost-pair callback, broadphase and
 * custom dispatcher on the heap, then adds a solver and the dynamics world. create wraps that
 * world with the object list, and destroy takes out leftover objects and deletes the library's
 * parts. step runs one library step through the overridden stepSimulation, and interpolate places
 * bodies between steps. The three queries filter by 16-bit group and mask and copy their hits into
 * heap arrays that the caller frees.
 */
#include "engine/physics/physics_world.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_object.h"

#include <cmath>
#include <new>

namespace {

// Placement on the physics heap for the parts the engine allocates itself.
template <typename T, typename... Args>
T* heapNew(hxHeap* heap, Args&&... args) {
  void* block = hxAlloc(heap, sizeof(T));
  // When the allocation fails no constructor runs and null is returned, so every caller tests each
  // result.
  return block ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// Groups and masks are 16 bits here and int in the library: zero-extended.
void filterRay(btCollisionWorld::RayResultCallback* callback, uint16_t group, uint16_t mask) {
  // For example, group 0x8000 becomes 32768 and never a negative int.
  callback->m_collisionFilterGroup = int(group);
  callback->m_collisionFilterMask = int(mask);
  callback->m_flags = 0;
}

}  // namespace

// A static/kinematic or kinematic/kinematic pair always gets a collision algorithm and contact
// points, whatever the library's own test would decide; every other pair goes to that test.
bool hxPhysicsCollisionDispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) {
  const bool s0 = (body0->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) != 0;
  const bool s1 = (body1->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) != 0;
  const bool k0 = (body0->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
  const bool k1 = (body1->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
  if ((s0 && k1) || (k0 && s1) || (k0 && k1)) return true;
  return btCollisionDispatcher::needsCollision(body0, body1);
}

int hxPhysicsDynamicsWorld::stepSimulation(btScalar dt, int, btScalar) {
  // With a debug drawer, its no-deactivation mode bit sets the library's global switch on every
  // step.
  if (getDebugDrawer()) gDisableDeactivation = (getDebugDrawer()->getDebugMode() & btIDebugDraw::DBG_NoDeactivation) != 0;
  // Exactly one internal step of dt runs, and the sub-step count and fixed step are ignored. The
  // caller's dt is therefore the library step, and 1 is returned as the number of steps taken.
  saveKinematicState(dt);
  applyGravity();
  internalSingleStepSimulation(dt);
  synchronizeMotionStates();
  // Forces are cleared after the step, so an applied force lasts for one step.
  clearForces();
  return 1;
}

hxPhysicsDynamicsWorld* hxCreatePhysicsWorld(hxHeap* heap) {
  btDefaultCollisionConstructionInfo info;
  // Null pool pointers make the configuration create its own pools, sized here for 512 manifolds
  // and 512 algorithms.
  info.m_persistentManifoldPool = nullptr;
  info.m_collisionAlgorithmPool = nullptr;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  info.m_customCollisionAlgorithmMaxElementSize = 0;
  info.m_useEpaPenetrationAlgorithm = true;
  auto* configuration = heapNew<btDefaultCollisionConfiguration>(heap, info);
  auto* ghostPairCallback = heapNew<btGhostPairCallback>(heap);
  auto* broadphase = heapNew<btDbvtBroadphase>(heap);
  // The dispatcher needs the configuration, so it is only attempted when the configuration exists.
  auto* dispatcher = configuration ? heapNew<hxPhysicsCollisionDispatcher>(heap, configuration) : nullptr;
  if (!configuration || !ghostPairCallback || !broadphase || !dispatcher) {
    hxLogStub("physics: out of memory for a dynamics world\n");
    // Any failure deletes the parts in the reverse of their creation order; the nulls of failed
    // allocations are passed too.
    hxPhysicsDelete(heap, dispatcher);
    hxPhysicsDelete(heap, broadphase);
    hxPhysicsDelete(heap, ghostPairCallback);
    hxPhysicsDelete(heap, configuration);
    return nullptr;
  }
  // The ghost-pair callback keeps ghost objects' own pair lists in step with the broadphase's pair
  // cache, where hxFindGhostPair looks pairs up.
  broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback);
  // With no filter callback, the pair cache uses its default group-and-mask overlap test.
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(nullptr);
  auto* solver = new btSequentialImpulseConstraintSolver;
  auto* world = new hxPhysicsDynamicsWorld(dispatcher, broadphase, solver, configuration, ghostPairCallback);
  // Motion states are synchronised by the local time the interpolation pass sets, never by the
  // library's latency mode.
  world->setLatencyMotionStateInterpolation(false);
  return world;
}

hxPhysicsWorld* hxPhysicsWorld::create(hxHeap* heap, float fixedStep, uint32_t maxSubSteps) {
  void* block = hxAlloc(heap, sizeof(hxPhysicsWorld));
  if (!block) {
    hxLogStub("physics: out of memory for a physics world\n");
    return nullptr;
  }
  hxPhysicsWorld* world = ::new (block) hxPhysicsWorld();
  // The object list gets the heap before anything can be appended to it.
  world->objects.heap = heap;
  world->heap = heap;
  world->fixedStep = fixedStep;
  world->maxSubSteps = maxSubSteps;
  world->dynamicsWorld = hxCreatePhysicsWorld(heap);
  // hxCreatePhysicsWorld has already logged the failure; the half-built world is destructed and
  // freed, so nothing is left behind.
  if (!world->dynamicsWorld) {
    world->~hxPhysicsWorld();
    hxFree(heap, world);
    return nullptr;
  }
  return world;
}

void hxPhysicsWorld::destroy(hxPhysicsWorld* world) {
  if (!world) return;
  // Its component still owns each object and destroys it in its release.
  while (world->objects.size > 0) {
    // Taking from the end means removeSwap moves nothing, and each leftover object is logged once.
    hxPhysicsObject* object = world->objects[world->objects.size - 1];
    hxLogStub("physics: a physics world destroyed with an object still in it; taking it out\n");
    object->removeFromWorld(world);
    world->objects.removeSwap(world->objects.size - 1);
  }
  world->objects.clear();
  // The heap is read out first because the world is freed on it at the very end.
  hxHeap* heap = world->heap;
  hxPhysicsDynamicsWorld* dynamics = world->dynamicsWorld;
  btConstraintSolver* solver = dynamics->getConstraintSolver();
  btBroadphaseInterface* broadphase = dynamics->getBroadphase();
  // The dynamics world's parts are fetched before any deletion, and the dynamics world itself is
  // deleted after them.
  hxPhysicsDelete(heap, static_cast<hxPhysicsCollisionDispatcher*>(dynamics->getDispatcher()));
  hxPhysicsDelete(heap, broadphase);
  hxPhysicsDelete(heap, dynamics->configuration);
  hxPhysicsDelete(heap, solver);
  hxPhysicsDelete(heap, dynamics->ghostPairCallback);
  hxPhysicsDelete(heap, dynamics);
  world->~hxPhysicsWorld();
  hxFree(heap, world);
}

void hxPhysicsWorld::addObject(hxPhysicsWorld* world, hxPhysicsObject* object, const Matrix4x4& matrix) {
  object->addToWorld(world, matrix);
  // The object is already in the dynamics world even when the list cannot grow; destroy will then
  // not take it out.
  if (!world->objects.pushBack(object)) hxLogStub("physics: the object list could not grow; the object is not listed\n");
}

void hxPhysicsWorld::removeObject(hxPhysicsWorld* world, hxPhysicsObject* object) {
  // Removal from the dynamics world comes first, so an unlisted object is still taken out. Only
  // the first match is removed from the list, and list order is not kept.
  object->removeFromWorld(world);
  for (uint64_t i = 0; i < world->objects.size; ++i) {
    if (world->objects[i] == object) {
      world->objects.removeSwap(i);
      return;
    }
  }
}

uint32_t hxPhysicsWorld::step(hxPhysicsWorld* world, float dt) {
  // The solver divides by the step: a zero or non-finite one would make resting bodies NaN.
  if (!(dt > 0.0f) || !std::isfinite(dt)) {
    if (!world->skippedStepLogged) {
      hxLogStub("physics: a step of %g seconds runs no simulation step\n", double(dt));
      world->skippedStepLogged = 1;
    }
    return 1;
  }
  // The sub-step count and fixed step are passed, but the override above takes a single step of
  // dt.
  world->dynamicsWorld->stepSimulation(dt, int(world->maxSubSteps), world->fixedStep);
  return 1;
}

void hxPhysicsWorld::interpolate(hxPhysicsWorld* world, float remainder) {
  hxPhysicsDynamicsWorld* dynamics = world->dynamicsWorld;
  // The local time is set before the motion states are synchronised, so that pass places bodies
  // remainder seconds after the last step.
  dynamics->setLocalTime(remainder);
  dynamics->synchronizeMotionStates();
  for (int i = 0; i < dynamics->actionCount(); ++i) {
    // Only actions that are hxPhysicsAction get the interpolated update; any other action is
    // skipped.
    if (auto* action = dynamic_cast<hxPhysicsAction*>(dynamics->action(i))) action->updateInterpolated(dynamics, remainder);
  }
}

bool hxPhysicsWorld::rayQuery(hxPhysicsWorld* world, const Vector3& from, const Vector3& to, uint16_t group,
                              uint16_t mask, hxPhysicsRayHit* out) {
  const btVector3 start = hxToBtVector(from);
  const btVector3 end = hxToBtVector(to);
  btCollisionWorld::ClosestRayResultCallback callback(start, end);
  filterRay(&callback, group, mask);
  world->dynamicsWorld->rayTest(start, end, callback);
  if (!callback.hasHit()) {
    out->object = nullptr;
    return false;
  }
  out->point = hxFromBtVector(callback.m_hitPointWorld);
  out->normal = hxFromBtVector(callback.m_hitNormalWorld);
  out->object = const_cast<btCollisionObject*>(callback.m_collisionObject);
  // The fraction runs from 0 at from to 1 at to, so a hit halfway along gives 0.5.
  out->fraction = callback.m_closestHitFraction;
  return true;
}

namespace {

hxPhysicsRayHit* allocateHits(hxHeap* heap, int count) {
  // Both callers pass a positive count, and the byte size is computed in 64 bits.
  auto* hits = static_cast<hxPhysicsRayHit*>(hxAlloc(heap, sizeof(hxPhysicsRayHit) * uint64_t(count)));
  if (!hits) hxLogStub("physics: out of memory for %d query results\n", count);
  return hits;
}

}  // namespace

void hxPhysicsWorld::rayQueryAllHits(hxHeap* heap, hxPhysicsDynamicsWorld* dynamicsWorld, const Vector3& from,
                                     const Vector3& to, uint16_t group, uint16_t mask, hxPhysicsRayHit** hits,
                                     uint32_t* count) {
  const btVector3 start = hxToBtVector(from);
  const btVector3 end = hxToBtVector(to);
  btCollisionWorld::AllHitsRayResultCallback callback(start, end);
  filterRay(&callback, group, mask);
  dynamicsWorld->rayTest(start, end, callback);
  *count = 0;
  const int n = callback.m_collisionObjects.size();
  if (n == 0) return;
  hxPhysicsRayHit* out = allocateHits(heap, n);
  if (!out) return;
  for (int i = 0; i < n; ++i) {
    // Fields follow rayQuery's order: point, normal, object, fraction.
    out[i] = {hxFromBtVector(callback.m_hitPointWorld[i]), hxFromBtVector(callback.m_hitNormalWorld[i]),
              const_cast<btCollisionObject*>(callback.m_collisionObjects[i]), callback.m_hitFractions[i]};
  }
  *hits = out;
  *count = uint32_t(n);
}

// Keeps only penetrating points and one contact per other object, the deepest. With distance -0.1,
// normal (0,1,0) and the query's point at the origin, the stored point is (0,0.1,0) on the other
// object.
btScalar hxPhysicsContactCollector::addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0,
                                                    int, int, const btCollisionObjectWrapper* wrapper1, int, int) {
  const btScalar distance = point.getDistance();
  if (distance > 0) return 0;
  const btCollisionObject* object0 = wrapper0->getCollisionObject();
  hxPhysicsContact contact;
  // Either way the point lies on the other object and the normal points towards the query.
  if (object0 == queryObject) {
    contact.normal = point.m_normalWorldOnB;
    contact.point = point.m_positionWorldOnA - contact.normal * distance;
    contact.object = wrapper1->getCollisionObject();
  } else {
    // The query is object B here; negating the normal makes it point towards the query, as in the
    // first branch.
    contact.normal = -point.m_normalWorldOnB;
    contact.point = point.m_positionWorldOnB - contact.normal * distance;
    contact.object = object0;
  }
  contact.point.setW(0);
  contact.distance = distance;
  // The search is linear over the contacts kept so far, once for every reported point.
  for (int i = 0; i < contacts.size(); ++i) {
    if (contacts[i].object != contact.object) continue;
    if (distance < contacts[i].distance) contacts[i] = contact;  // equal depth keeps the first
    return 0;
  }
  contacts.push_back(contact);
  return 0;
}

void hxPhysicsWorld::contactQuery(hxHeap* heap, hxPhysicsDynamicsWorld* dynamicsWorld, btCollisionShape* shape,
                                  const Matrix4x4& transform, uint16_t group, uint16_t mask, hxPhysicsRayHit** hits,
                                  uint32_t* count) {
  // Not in the world, so it never reports itself.
  btCollisionObject query;
  // The shape stays the caller's; the stack object only refers to it for this call.
  query.setCollisionShape(shape);
  query.setWorldTransform(hxToBtTransform(transform));
  hxPhysicsContactCollector collector;
  // Group and mask are zero-extended as they are for rays.
  collector.m_collisionFilterGroup = int(group);
  collector.m_collisionFilterMask = int(mask);
  collector.queryObject = &query;
  dynamicsWorld->contactTest(&query, collector);
  *count = 0;
  const int n = collector.contacts.size();
  if (n == 0) return;
  hxPhysicsRayHit* out = allocateHits(heap, n);
  if (!out) return;
  for (int i = 0; i < n; ++i) {
    const hxPhysicsContact& c = collector.contacts[i];
    // The fraction slot carries the contact's distance, so it is 0 or below.
    out[i] = {hxFromBtVector(c.point), hxFromBtVector(c.normal), const_cast<btCollisionObject*>(c.object), c.distance};
  }
  *hits = out;
  *count = uint32_t(n);
}
