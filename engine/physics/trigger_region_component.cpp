/*
 * Runs the trigger-region components: a ghost physics object made at init, placed through the
 * transform hooks and, after each physics step, read for its penetrating contacts. updateTouches
 * asks collectTouches for the present contacts. collectTouches walks the ghost's own overlapping
 * pairs, finds the matching world pairs and turns each manifold into one touch; ownTouches then
 * attaches the owning entity. Contacts missing from the new list stay in touching and get
 * "SV_unTouch"; new ones get "SV_touch"; then touching is replaced by the new list. The scalable
 * type records the ghost's offset and compound layout once adding ends, then moves the entity
 * transform's scale into the shape on each placement.
 */
#include "engine/physics/trigger_region_component.h"

#include <cstring>

#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/event_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/physics/shape_query.h"

// sendTouchEvents compares event names by pointer, so callers must pass these constants
// themselves, not equal strings.
const char* const hxTouchEventName = "SV_touch";
const char* const hxUnTouchEventName = "SV_unTouch";

namespace {

bool sameContact(const hxTriggerTouch& a, const hxTriggerTouch& b) {
  // The same object under a different entity handle counts as a different contact.
  return a.entityHandle == b.entityHandle && a.object == b.object;
}

// The dynamics world of the world the component's entity is in; null without physics.
hxPhysicsDynamicsWorld* currentDynamicsWorld(const hxGameEntityComponent* component) {
  hxGameWorld* world = component->owner ? component->owner->getWorld() : nullptr;
  // Null at any missing link: no owner, no world, or a world without physics.
  return world && world->physicsWorld ? world->physicsWorld->dynamicsWorld : nullptr;
}

}  // namespace

hxGameEntityComponent* hxFindPhysicsComponent(hxGameEntityManager* manager, uint32_t handle,
                                              const btCollisionObject* object) {
  hxGameEntity* entity = manager ? manager->getEntity(handle) : nullptr;
  // object is only compared by address below and is never dereferenced, so a stale pointer is
  // allowed.
  if (!entity || !object) return nullptr;
  for (hxGameEntityComponent* c : entity->components) {
    switch (c->type) {
      case TypePhysicsRigidBody:
      case TypePhysicsRigidBodyScalable: {
        const hxPhysicsRigidBody* set = static_cast<hxGameEntityComponentPhysicsRigidBody*>(c)->rigidBody;
        if (!set) break;
        for (const hxPhysicsImplRigidBody* body : set->bodies)
          if (static_cast<const btCollisionObject*>(body) == object) return c;
        break;
      }
      case TypePhysicsTriggerRegion:
      case TypePhysicsTriggerRegionScalable:
      case TypeMovingPhysicsPlatform: {
        const hxPhysicsGhostObject* g = static_cast<hxGameEntityComponentPhysicsTriggerRegion*>(c)->ghost();
        if (g && static_cast<const btCollisionObject*>(g) == object) return c;
        break;
      }
      case TypePhysicsCharacter:
      case TypePhysicsVehicle: {
        const hxPhysicsGhostObject* g = static_cast<hxPhysicsControlledComponent*>(c)->ghost();
        if (g && static_cast<const btCollisionObject*>(g) == object) return c;
        break;
      }
      default: break;
    }
  }
  return nullptr;
}

// ---- the trigger region ----

void hxGameEntityComponentPhysicsTriggerRegion::initTrigger(hxGameEngineSystems* systems, hxHeap* h,
                                                            const uint64_t* values, const uint32_t* kinds,
                                                            uint32_t count) {
  // The fields are reset before the physics object is created, so any early return leaves the
  // component inert with touching bound to h.
  heap = h;
  touching.heap = h;
  triggerRegion = nullptr;
  physics = nullptr;
  priority = PriorityHigh;
  hxPhysicsObject* object =
      hxCreateComponentPhysicsObject(systems, this, values, kinds, count, hxPhysicsObjectTriggerRegion);
  if (!object) return;
  triggerRegion = static_cast<hxPhysicsTriggerRegion*>(object);
  physics = systems->physicsEngine;
  if (!triggerRegion->ghost) {
    // A trigger object without a ghost is destroyed right away, so release never sees it.
    hxLogStub("trigger region: the object has no ghost; the component stays inert\n");
    physics->destroyObject(triggerRegion);
    triggerRegion = nullptr;
  }
}

void hxGameEntityComponentPhysicsTriggerRegion::init(hxGameEngineSystems* systems, hxHeap* h, const uint64_t* values,
                                                     const uint32_t* kinds, uint32_t count) {
  initTrigger(systems, h, values, kinds, count);
}

void hxGameEntityComponentPhysicsTriggerRegion::release(hxGameEngineSystems*, hxHeap*) {
  // Clears touching before the object goes, so no touch outlives the ghost.
  touching.clear();
  if (triggerRegion) physics->destroyObject(triggerRegion);
  triggerRegion = nullptr;
}

hxPhysicsGhostObject* hxGameEntityComponentPhysicsTriggerRegion::ghost() const {
  return triggerRegion ? triggerRegion->ghost : nullptr;
}

void hxGameEntityComponentPhysicsTriggerRegion::addToGameEntity(hxGameEntity* entity, hxHeap* h) {
  // The user pointer stays set after removal: the ghost is out of every world by then.
  if (hxPhysicsGhostObject* g = ghost()) g->setUserPointer(this);
  hxGameEntityComponentWithTransform::addToGameEntity(entity, h);
}

void hxGameEntityComponentPhysicsTriggerRegion::setWorldTransform(const Matrix4x4& world) {
  // For the scalable type, placement also resizes the shape.
  if (hxPhysicsGhostObject* g = ghost()) hxPhysicsGhostObject::setTransform(g, placement(world));
}

void hxGameEntityComponentPhysicsTriggerRegion::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!triggerRegion || !world || !world->physicsWorld) return;
  hxPhysicsWorld::addObject(world->physicsWorld, triggerRegion, placement(transform));
}

void hxGameEntityComponentPhysicsTriggerRegion::removeFromWorld(hxGameWorld* world) {
  if (!triggerRegion || !world || !world->physicsWorld) return;
  hxPhysicsWorld::removeObject(world->physicsWorld, triggerRegion);
}

void hxGameEntityComponentPhysicsTriggerRegion::postPhysicsUpdate(hxTimer*, hxGfxCamera*) {
  hxPhysicsGhostObject* g = ghost();
  hxGameEntity* entity = owner;
  // Without world physics the ghost was never placed: it must not move the entity.
  if (!g || !entity || !currentDynamicsWorld(this)) return;
  Matrix4x4 t;
  // The ghost's pose is read back because the physics step may have moved it.
  hxPhysicsGhostObject::getTransform(&t, g);
  // The handle is saved first because setWorldTransform can destroy or reuse the entity; the check
  // after the call detects either case.
  const uint32_t handle = entity->handle;
  entity->setWorldTransform(entityTransform(t));
  if (entity->handle != handle || owner != entity) return;  // destroyed from inside the call
  updateTouches();
}

// With touching empty, the next updateTouches treats every present contact as started.
void hxGameEntityComponentPhysicsTriggerRegion::loadState(hxGameWorldSaveLoaderEntry*, float) { touching.clear(); }

uint32_t hxGameEntityComponentPhysicsTriggerRegion::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  return hxGhostRayTest(ghost(), ray, outDistance);
}

uint32_t hxGameEntityComponentPhysicsTriggerRegion::frustumTest(const hxFrustum* frustum) {
  return hxGhostFrustumTest(ghost(), frustum);
}

void hxGameEntityComponentPhysicsTriggerRegion::collectGeometry(hxGeometryCollector* collector) {
  hxGhostCollectGeometry(ghost(), this, collector);
}

uint32_t hxGameEntityComponentPhysicsTriggerRegion::getBoundingSphere(float* outSphere) {
  hxPhysicsGhostObject* g = ghost();
  // outSphere takes four floats: centre x, y, z, then radius.
  if (!g || !outSphere) return 0;
  hxSphere sphere;
  hxCollisionShapeBoundingSphere(g->getCollisionShape(), &sphere);
  outSphere[0] = sphere.center.x;
  outSphere[1] = sphere.center.y;
  outSphere[2] = sphere.center.z;
  outSphere[3] = sphere.radius;
  return 1;
}

bool hxGameEntityComponentPhysicsTriggerRegion::isTouchingEntity(uint32_t id) const {
  // Linear scan of the last step's contacts; the object pointers are not consulted.
  for (const hxTriggerTouch& t : touching)
    if (t.entityHandle == id) return true;
  return false;
}

namespace {

// One touch per manifold with a penetrating point: the mean of those points on the other
// object and of their normals, the normal pointing toward the trigger. Read straight from the
// manifold; the owner is filled in later (ownTouches).
void addManifoldTouch(const btCollisionObject* ghost, const btPersistentManifold* manifold,
                      hxTriggerTouchList* found) {
  const bool ghostIsA = manifold->getBody0() == ghost;
  // Bullet's m_normalWorldOnB points from B toward A. When the ghost is A it already points toward
  // the trigger; otherwise the sign flips it.
  const float sign = ghostIsA ? 1.0f : -1.0f;
  hxTriggerTouch touch{};
  uint32_t n = 0;
  const int points = manifold->getNumContacts();
  for (int p = 0; p < points; ++p) {
    const btManifoldPoint& point = manifold->getContactPoint(p);
    // Points at zero or positive distance are skipped, and so is a NaN distance, because the test
    // is written as !(d < 0).
    if (!(point.getDistance() < 0)) continue;
    const btVector3& on = ghostIsA ? point.m_positionWorldOnB : point.m_positionWorldOnA;
    for (int k = 0; k < 3; ++k) {
      // For example, two penetrating points at (0, 0, 0) and (2, 0, 0) average to (1, 0, 0). The
      // averaged normal is not renormalized.
      touch.position[k] += on[k];
      touch.normal[k] += sign * point.m_normalWorldOnB[k];
    }
    ++n;
  }
  // A manifold with no penetrating point adds no touch.
  if (!n) return;
  for (int k = 0; k < 3; ++k) {
    touch.position[k] /= float(n);
    touch.normal[k] /= float(n);
  }
  touch.object = ghostIsA ? manifold->getBody1() : manifold->getBody0();
  found->pushBack(touch);
}

// Keeps the touches from first on whose object belongs to an entity's component, with that
// entity's handle, in order. One pass after the manifolds, so the lookups of several touches
// overlap instead of each waiting inside the manifold walk.
void ownTouches(hxTriggerTouchList* found, uint64_t first) {
  uint64_t kept = first;
  // Compacts in place: kept never passes i, and entries before first are left alone.
  for (uint64_t i = first; i < found->size; ++i) {
    hxTriggerTouch& t = (*found)[i];
    const auto* component = static_cast<const hxGameEntityComponent*>(t.object->getUserPointer());
    const hxGameEntity* entity = component ? component->owner : nullptr;
    // Objects without a user pointer, or whose component has no owner, are dropped.
    if (!entity) continue;
    t.entityHandle = entity->handle;
    (*found)[kept++] = t;
  }
  found->size = kept;
}

}  // namespace

void hxReplaceTriggerTouches(hxTriggerTouchArray* to, const hxTriggerTouch* from, uint64_t count) {
  // The block is kept while it fits and is not more than twice too large: a trigger whose
  // contacts hold steady reallocates nothing from step to step.
  to->size = 0;
  // For count 3, a capacity from 3 to 7 is kept and 10 shrinks to 3. For count 0, any capacity
  // above 1 shrinks to 0.
  if (to->capacity < count || to->capacity > 2 * count + 1) to->setCapacity(count);
  // Checked again because setCapacity may not have granted the room; in that case the fallback
  // loop fills what fits.
  if (to->capacity >= count) {
    if (count) std::memcpy(to->data, from, count * sizeof(hxTriggerTouch));
    to->size = count;
    return;
  }
  for (uint64_t i = 0; i < count; ++i) to->pushBack(from[i]);  // no room made: as many as fit
}

void hxGameEntityComponentPhysicsTriggerRegion::collectTouches(hxTriggerTouchList* found,
                                                               hxTriggerTouchList* started) {
  hxPhysicsGhostObject* g = ghost();
  hxPhysicsDynamicsWorld* dynamics = currentDynamicsWorld(this);
  // Leaves both lists untouched, so updateTouches reports every contact in touching as ended.
  if (!g || !dynamics) return;  // no world physics: no contacts
  btOverlappingPairCache* worldPairs = dynamics->getBroadphase()->getOverlappingPairCache();
  btBroadphasePairArray& worldArray = worldPairs->getOverlappingPairArray();
  // The ghost's own cache lists its pairs, but the contact algorithm lives in the world
  // broadphase's matching pair, which is what gets looked up.
  const btBroadphasePairArray& own = g->getOverlappingPairCache()->getOverlappingPairArray();
  btManifoldArray& manifolds = dynamics->manifoldScratch;
  // Contacts are appended from here on, so ownTouches compacts only the new ones.
  const uint64_t first = found->size;
  for (int i = 0; i < own.size(); ++i) {
    // Only the first kPairHints pairs get a per-index hint slot for hxFindWorldPair; later pairs
    // get a null hint.
    int32_t* hint = i < hxPhysicsTriggerRegion::kPairHints ? &triggerRegion->pairHints[i] : nullptr;
    btBroadphasePair* pair = hxFindWorldPair(worldPairs, worldArray, own[i], hint);
    if (!pair || !pair->m_algorithm) continue;
    // The scratch array is shared through the dynamics world, and getAllContactManifolds appends
    // to it, so it is emptied for each pair.
    manifolds.resize(0);
    pair->m_algorithm->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m) addManifoldTouch(g, manifolds[m], found);
  }
  ownTouches(found, first);
  // What is found again leaves touching, so touching ends with the contacts that ended.
  for (const hxTriggerTouch& k : *found) {
    uint64_t j = 0;
    while (j < touching.size && !sameContact(touching[j], k)) ++j;
    if (j < touching.size) {
      // Swapped out by hand: removeSwap would shrink the block the next replace grows again.
      touching[j] = touching[touching.size - 1];
      --touching.size;
    } else if (started) {
      started->pushBack(k);
    }
  }
}

void hxGameEntityComponentPhysicsTriggerRegion::updateTouches() {
  if (!ghost()) return;
  // Both working lists draw on the component's heap only if more than 16 touches are found.
  hxTriggerTouchList found(heap);
  hxTriggerTouchList started(heap);
  collectTouches(&found, &started);
  // The leavers go out before touching is overwritten, and unTouch events are queued before touch
  // events.
  for (const hxTriggerTouch& t : touching) sendTouchEvents(hxUnTouchEventName, t);
  for (const hxTriggerTouch& t : started) sendTouchEvents(hxTouchEventName, t);
  // touching now holds exactly this step's contacts, ready for the next comparison.
  hxReplaceTriggerTouches(&touching, found.data, found.size);
}

void hxGameEntityComponentPhysicsTriggerRegion::sendTouchEvents(const char* name, const hxTriggerTouch& t) {
  hxGameWorld* world = owner ? owner->getWorld() : nullptr;
  hxGameEntityManager* manager = world && world->engineSystems ? world->engineSystems->entityManager : nullptr;
  if (!manager) return;
  hxGameEventManager& events = world->events;
  // Read only after the manager check, which already ensures owner is set.
  const uint32_t self = owner->handle;
  const Vector3 position{t.position[0], t.position[1], t.position[2]};
  const Vector3 normal{t.normal[0], t.normal[1], t.normal[2]};
  // A leaver whose entity or component is gone is still reported, without its freed object.
  const btCollisionObject* other = t.object;
  // Touches from this step name live objects, so only leavers are checked against the entity
  // manager.
  if (name == hxUnTouchEventName && !hxFindPhysicsComponent(manager, t.entityHandle, other)) other = nullptr;

  // Refused events queue no dispatch; values that do not fit are dropped (the store logs both).
  const uint32_t mine = events.createEvent(name);
  // Each of the two events is created and queued on its own, so a refusal of one still lets the
  // other go.
  if (mine != hxGameEventRefused) {
    events.addEventValueVector3(mine, hxEventKeyTouchPosition, position);
    events.addEventValueVector3(mine, hxEventKeyTouchNormal, normal);
    events.addEventValuePointer(mine, hxEventKeyTouchObject, const_cast<btCollisionObject*>(other));
    events.addEventValueS32(mine, hxEventKeyTouchEntity, int32_t(t.entityHandle));
    // Both events carry this trigger component, whichever entity receives them.
    events.addEventValuePointer(mine, hxEventKeyTouchComponent, this);
    events.queueNativeCall(hxGameEntityManager::gameEntityEventDispatcherFunc, manager, self, mine);
  }
  const uint32_t theirs = events.createEvent(name);
  if (theirs != hxGameEventRefused) {
    events.addEventValueVector3(theirs, hxEventKeyTouchPosition, position);
    // The other entity sees the normal reversed, pointing from the trigger toward itself, and
    // receives the ghost as its object.
    events.addEventValueVector3(theirs, hxEventKeyTouchNormal, normal * -1.0f);
    events.addEventValuePointer(theirs, hxEventKeyTouchObject, static_cast<btCollisionObject*>(ghost()));
    events.addEventValueS32(theirs, hxEventKeyTouchEntity, int32_t(self));
    events.addEventValuePointer(theirs, hxEventKeyTouchComponent, this);
    events.queueNativeCall(hxGameEntityManager::gameEntityEventDispatcherFunc, manager, t.entityHandle, theirs);
  }
}

// ---- the scalable trigger region ----

void hxGameEntityComponentPhysicsTriggerRegionScalable::init(hxGameEngineSystems* systems, hxHeap* h,
                                                             const uint64_t* values, const uint32_t* kinds,
                                                             uint32_t count) {
  initTrigger(systems, h, values, kinds, count);
  // Starts with no recorded layout, so applyScale keeps the definition's offset until
  // endAddingComponent runs.
  recordedOffset = hxMatrix4x4Identity();
  scale[0] = scale[1] = scale[2] = 1;
  recordedChildTransforms = nullptr;
  layoutRecorded = 0;
}

void hxGameEntityComponentPhysicsTriggerRegionScalable::release(hxGameEngineSystems* systems, hxHeap* h) {
  hxGameEntityComponentPhysicsTriggerRegion::release(systems, h);
  // The base release runs first and the recordings are freed afterward; the buffer comes from the
  // same heap.
  clearRecordings();
}

void hxGameEntityComponentPhysicsTriggerRegionScalable::clearRecordings() {
  // Frees the previous recording, so recording again does not leak it.
  if (recordedChildTransforms) hxFree(heap, recordedChildTransforms);
  recordedChildTransforms = nullptr;
  recordedOffset = hxMatrix4x4Identity();
  layoutRecorded = 0;
}

void hxGameEntityComponentPhysicsTriggerRegionScalable::recordLayout() {
  hxPhysicsGhostObject* g = ghost();
  if (!g) return;
  recordedOffset = hxFromBtTransform(g->offset);
  bool ok = true;
  // Records the child transforms, or returns null if the shape has none; ok reports whether a
  // needed buffer could not be obtained.
  recordedChildTransforms = hxRecordCompoundChildren(heap, g->getCollisionShape(), &ok);
  if (!ok) hxLogStub("scalable trigger region: no room to record the compound's layout; its children stay put\n");
  // Set even when recording failed, so the offset is still restored from then on.
  layoutRecorded = 1;
}

void hxGameEntityComponentPhysicsTriggerRegionScalable::endAddingComponent(hxHeap*) {
  clearRecordings();
  // Recording anew each time keeps only the layout from the last end of adding.
  recordLayout();
}

Matrix4x4 hxGameEntityComponentPhysicsTriggerRegionScalable::applyScale(const Matrix4x4& world) {
  float s[3];
  // hxSplitScale returns world without its per-axis scale and writes that scale to s.
  const Matrix4x4 unscaled = hxSplitScale(world, s);
  hxPhysicsGhostObject* g = ghost();
  if (!g) return unscaled;
  // Before the layout is recorded the definition's own offset is the one to keep.
  if (layoutRecorded) g->offset.setBasis(hxToBtTransform(recordedOffset).getBasis());
  // Passes both the new and the previous scale so the shape can be resized by their ratio: for
  // example, going from 1 to 2 doubles it.
  hxResizeScaledShape(g->getCollisionShape(), recordedChildTransforms, s, scale);
  for (int k = 0; k < 3; ++k) scale[k] = s[k];
  return unscaled;
}

Matrix4x4 hxGameEntityComponentPhysicsTriggerRegionScalable::entityTransform(const Matrix4x4& ghostTransform) {
  Matrix4x4 t = ghostTransform;
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 4; ++c) t.m[4 * k + c] *= scale[k];
  return t;
}

// ---- level override kind 9 ----

void hxApplyTriggerShapeSizeOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                     const hxComponentOverride* override) {
  // The cast assumes one of the component types this override is defined for.
  hxPhysicsGhostObject* g = static_cast<hxGameEntityComponentPhysicsTriggerRegion*>(component)->ghost();
  if (!g) {
    hxLogStub("trigger override: the component is inert; skipped\n");
    return;
  }
  const uint32_t child = override->value.words[0];
  btCollisionShape* shape = g->getCollisionShape();
  // A shape that is not a compound counts as a single child, so only index 0 is accepted for it.
  const uint32_t children = shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE
                                ? uint32_t(static_cast<btCompoundShape*>(shape)->getNumChildShapes())
                                : 1u;
  if (child >= children) {
    hxLogStub("trigger override: child %u of a shape of %u; skipped\n", child, children);
    return;
  }
  // words[0] and floats[1..3] are read from the same value record: the child index first, then the
  // three sizes.
  const Vector3 size{override->value.floats[1], override->value.floats[2], override->value.floats[3]};
  hxSetCollisionShapeSize(shape, int32_t(child), size);
}
