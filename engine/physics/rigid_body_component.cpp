/*
 * Implements the two rigid-body components and the scale helpers they share. init loads a
 * rigid-body set from a physics definition and keeps body 0's built pose as offset.
 * addToGameEntity registers the bodies as entity joints, and addToWorld and setWorldTransform
 * place the set at offset x entity. On each fixed step, prePhysicsUpdate drives a kinematic set
 * from the entity's joints, while the post-update calls write a dynamic set's pose back into the
 * entity and its joints. The scalable variant records the built layout in endAddingComponent; on
 * every placement it then splits the scale off the entity transform, re-lays the bodies and
 * resizes their shapes by the ratio to the last scale.
 */
#include "engine/physics/rigid_body_component.h"

#include <cmath>

#include "engine/core/engine_systems.h"
#include "engine/core/geometry_collector.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/collision_shape_component.h"
#include "engine/physics/moving_platform_component.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/shape_query.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Bodies carrying this collision flag are left out of rayTest, but frustumTest and the other
// queries still see them.
constexpr int kDebugDrawOff = btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
// Floor for an axis row's length in hxSplitScale, so a scale is never zero and 1/l stays finite.
constexpr float kShortestRow = 1e-6f;

// The body's library world transform, which is the frame its collision shape sits in, as opposed
// to the graphics frame kept in the motion state; all the queries below work from it.
Matrix4x4 bodyWorld(const hxPhysicsImplRigidBody* body) { return hxFromBtTransform(body->getWorldTransform()); }

// Scales only the translation row (m[12..14]) per axis and leaves the rotation alone: translation
// (1,2,0) with s (2,2,2) becomes (2,4,0).
Matrix4x4 scaledTranslation(Matrix4x4 m, const float s[3]) {
  m.m[12] *= s[0];
  m.m[13] *= s[1];
  m.m[14] *= s[2];
  return m;
}

// Axis row k of a row-major transform: elements 4k to 4k+2; the translation sits at 12 to 14.
Vector3 row(const Matrix4x4& m, int k) { return {m.m[4 * k], m.m[4 * k + 1], m.m[4 * k + 2]}; }

void setRow(Matrix4x4* m, int k, const Vector3& v) {
  m->m[4 * k] = v.x;
  m->m[4 * k + 1] = v.y;
  m->m[4 * k + 2] = v.z;
}

float length(const Vector3& v) { return std::sqrt(hxDot(v, v)); }

// Sizes follow the scale by its ratio to the last one applied.
void resizeShape(btCollisionShape* shape, const float s[3], const float p[3]) {
  // Reads size index 0 of the shape; a ratio of 1 on every axis leaves it unchanged. Example: size
  // x 2 at previous scale 1 becomes 6 at scale 3.
  Vector3 size = hxGetCollisionShapeSize(shape, 0);
  size = {size.x * s[0] / p[0], size.y * s[1] / p[1], size.z * s[2] / p[2]};
  hxSetCollisionShapeSize(shape, 0, size);
}

}  // namespace

void hxResizeScaledShape(btCollisionShape* shape, const Matrix4x4* recordedChildren, const float s[3],
                         const float previous[3]) {
  // A plain shape is just resized; only a compound's children are re-placed.
  if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
    resizeShape(shape, s, previous);
    return;
  }
  auto* compound = static_cast<btCompoundShape*>(shape);
  // Without a recording the loop never runs, so a compound's children are then neither moved nor
  // resized.
  for (int i = 0; recordedChildren && i < compound->getNumChildShapes(); ++i) {
    // Placing the child from the recorded transform, not its current one, keeps repeated rescales
    // from compounding: recorded (1,0,0) at s=2 always gives (2,0,0).
    hxUpdateCompoundChildTransform(uint32_t(i), compound, scaledTranslation(recordedChildren[i], s));
    // A compound child is sized through its own first child.
    resizeShape(compound->getChildShape(i), s, previous);
  }
}

Matrix4x4* hxRecordCompoundChildren(hxHeap* heap, const btCollisionShape* shape, bool* ok) {
  *ok = true;
  // ok stays true for non-compound shapes and empty compounds, so null alone does not mean
  // failure.
  if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return nullptr;
  auto* compound = static_cast<const btCompoundShape*>(shape);
  const int childCount = compound->getNumChildShapes();
  if (childCount <= 0) return nullptr;
  // The caller owns the block and must free it on the same heap, as clearRecordings does.
  auto* children = static_cast<Matrix4x4*>(hxAlloc(heap, uint64_t(childCount) * sizeof(Matrix4x4)));
  *ok = children != nullptr;
  for (int i = 0; children && i < childCount; ++i) children[i] = hxFromBtTransform(compound->getChildTransform(i));
  return children;
}

// Example: rows of lengths 2, 3 and 4 give outScale (2,3,4) and each row divided by its length;
// the translation row is copied unchanged.
Matrix4x4 hxSplitScale(const Matrix4x4& world, float outScale[3]) {
  Matrix4x4 out = world;
  Vector3 rows[3];
  bool shortRow[3];
  int shortCount = 0;
  for (int k = 0; k < 3; ++k) {
    const Vector3 r = row(world, k);
    const float l = length(r);
    shortRow[k] = !(l >= kShortestRow);  // NaN counts as short too
    outScale[k] = shortRow[k] ? kShortestRow : l;
    rows[k] = shortRow[k] ? Vector3{0, 0, 0} : r * (1.0f / l);
    shortCount += shortRow[k];
  }
  // With exactly one short row, taking the cross product in cyclic order (k+1, k+2) rebuilds it
  // with the handedness the other two imply; a zero z row becomes x cross y.
  if (shortCount == 1) {
    const int k = shortRow[0] ? 0 : shortRow[1] ? 1 : 2;
    const Vector3 c = hxCross(rows[(k + 1) % 3], rows[(k + 2) % 3]);
    const float l = length(c);
    if (l >= kShortestRow) {
      rows[k] = c * (1.0f / l);
    } else {
      shortCount = 3;  // the other two are parallel: no rotation can be kept
    }
  }
  // Two or more short rows leave too little to rebuild a rotation from, so the rotation falls back
  // to identity while the scales keep their floor values.
  if (shortCount >= 2) rows[0] = {1, 0, 0}, rows[1] = {0, 1, 0}, rows[2] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) setRow(&out, k, rows[k]);
  return out;
}

// The negated comparison also reports a NaN row length as scaled.
bool hxHasScale(const Matrix4x4& world) {
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(length(row(world, k)) - 1.0f) <= 1e-4f)) return true;
  return false;
}

// Multiplies each axis row k by s[k], which undoes hxSplitScale for any row that was not floored.
Matrix4x4 hxJoinScale(const Matrix4x4& unscaled, const float s[3]) {
  Matrix4x4 out = unscaled;
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) out.m[4 * k + c] *= s[k];
  return out;
}

// ---- the rigid-body component ----

void hxGameEntityComponentPhysicsRigidBody::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                                 const uint32_t* kinds, uint32_t count) {
  // Every field is reset first, so each early return below leaves an inert component with no set,
  // no engine and identity offsets.
  rigidBody = nullptr;
  physics = nullptr;
  jointIndices = nullptr;
  jointHeap = nullptr;
  writingTransform = 0;
  kinematic = 0;
  jointLod = 0;
  offset = inverseOffset = hxMatrix4x4Identity();

  const char* path = stringProperty(values, kinds, count, 0);
  uint32_t lod = 0;
  // A missing joint column is tolerated and defaults to column 0; a string or a value above LODLow
  // makes the component inert.
  if (count < 2) {
    hxLogStub("rigid body: no joint column given; column 0 is used\n");
  } else if (kinds[1] == PropertyString || uint32_t(values[1]) > LODLow) {
    hxLogStub("rigid body: joint column must be a number 0..3; the component is inert\n");
    return;
  } else {
    lod = uint32_t(values[1]);
  }
  // A missing path leaves the component inert without logging.
  if (!path) return;
  hxPhysicsEngine* engine = systems ? systems->physicsEngine : nullptr;
  if (!engine) {
    hxLogStub("rigid body '%s': no physics engine is running; the component is inert\n", path);
    return;
  }
  hxPhysicsObject* object = engine->createObject(path);
  if (!object) return;
  // An object of another kind, or a set with no bodies, is destroyed again; from here on a
  // non-null rigidBody always has a body 0.
  if (object->kind != hxPhysicsObjectRigidBody || static_cast<hxPhysicsRigidBody*>(object)->bodies.size == 0) {
    hxLogStub("rigid body '%s': the file holds no rigid body; the component is inert\n", path);
    engine->destroyObject(object);
    return;
  }
  rigidBody = static_cast<hxPhysicsRigidBody*>(object);
  physics = engine;
  // offset is body 0's graphics transform as built in the set's own frame, so placing the set at
  // offset x entity puts the set frame on the entity.
  hxPhysicsRigidBody::getTransform(rigidBody, &offset);
  inverseOffset = hxMatrix4x4Inverse(offset);
  jointLod = lod;
  // The flag bit itself is kept, not 1, which fixes the mode for the whole life of the component.
  kinematic = uint32_t(rigidBody->bodies[0]->getCollisionFlags()) & btCollisionObject::CF_KINEMATIC_OBJECT;
  priority = kinematic ? PriorityVeryLow : PriorityHigh;
}

void hxGameEntityComponentPhysicsRigidBody::release(hxGameEngineSystems*, hxHeap*) {
  // physics is set together with rigidBody, so it is non-null here.
  if (rigidBody) physics->destroyObject(rigidBody);
  rigidBody = nullptr;
  if (jointIndices) hxFree(jointHeap, jointIndices);
  jointIndices = nullptr;
}

void hxGameEntityComponentPhysicsRigidBody::addToGameEntity(hxGameEntity* entity, hxHeap* heap) {
  if (!rigidBody) return;
  const uint64_t n = rigidBody->bodies.size;
  // Each body's user pointer becomes this component; removeFromGameEntity clears it again.
  for (hxPhysicsImplRigidBody* body : rigidBody->bodies) body->setUserPointer(this);
  if (n > 1 || kinematic) {
    // Joint indices are 16-bit, hence the 0xFFFF limit on n below. The dual-quaternion array only
    // carries the initial poses into addJoints and is freed straight after.
    jointIndices = static_cast<uint16_t*>(hxAlloc(heap, n * sizeof(uint16_t)));
    auto* transforms = static_cast<hxDualQuat*>(hxAlloc(heap, n * sizeof(hxDualQuat)));
    jointHeap = heap;
    bool registered = false;
    if (jointIndices && transforms) {
      for (uint64_t j = 0; j < n; ++j) hxPhysicsRigidBody::getBodyDualQuaternion(rigidBody, &transforms[j], j);
      registered = n <= 0xFFFF && entity->addJoints(jointLod, uint32_t(n), rigidBody->names, transforms, jointIndices);
    }
    if (transforms) hxFree(heap, transforms);
    // On failure jointIndices is null, so prePhysicsUpdate and writeJoints do nothing for this set
    // afterwards.
    if (!registered) {
      hxLogStub("entity '%s': the rigid body's %llu bodies are not registered as joints\n", entity->getName(),
                static_cast<unsigned long long>(n));
      if (jointIndices) hxFree(heap, jointIndices);
      jointIndices = nullptr;
    }
  }
  entity->addTransform();
}

void hxGameEntityComponentPhysicsRigidBody::removeFromGameEntity(hxGameEntity* entity, hxHeap*) {
  if (!rigidBody) return;
  entity->removeTransform();
  // Joints are released here only for sets of several bodies; a single kinematic body's indices
  // are freed in release instead.
  if (rigidBody->bodies.size > 1) {
    entity->releaseJoints();
    if (jointIndices) hxFree(jointHeap, jointIndices);
    jointIndices = nullptr;
  }
  for (hxPhysicsImplRigidBody* body : rigidBody->bodies) body->setUserPointer(nullptr);
}

void hxGameEntityComponentPhysicsRigidBody::setWorldTransform(const Matrix4x4& world) {
  // The guard skips calls that arrive while writeBack is setting the entity's transform from the
  // bodies.
  if (!rigidBody || writingTransform) return;
  hxPhysicsRigidBody::setTransform(rigidBody, hxMatrix4x4Multiply(offset, world));
}

void hxGameEntityComponentPhysicsRigidBody::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!rigidBody || !world || !world->physicsWorld) return;
  // The world places the set so that body 0 lands on offset x transform.
  hxPhysicsWorld::addObject(world->physicsWorld, rigidBody, hxMatrix4x4Multiply(offset, transform));
}

void hxGameEntityComponentPhysicsRigidBody::removeFromWorld(hxGameWorld* world) {
  if (!rigidBody || !world || !world->physicsWorld) return;
  hxPhysicsWorld::removeObject(world->physicsWorld, rigidBody);
}

void hxGameEntityComponentPhysicsRigidBody::prePhysicsUpdate(hxTimer*, hxGfxCamera*) {
  // Runs only for kinematic sets with registered joints and a live owner.
  if (!rigidBody || !kinematic || !jointIndices || !owner) return;
  const hxDualQuat* joints = owner->getJointTransforms(jointLod);
  const uint32_t jointCount = owner->getJointCount(jointLod);
  const Matrix4x4* world = owner->getWorldTransform();
  const uint64_t n = rigidBody->bodies.size;
  if (!joints || !world) return;
  // Every index is checked before any body moves, so the set is never moved only in part.
  for (uint64_t j = 0; j < n; ++j)
    if (jointIndices[j] >= jointCount) return;  // the joints were released under the set
  const Matrix4x4 first = hxDualQuat::toMatrix(joints[jointIndices[0]]);
  // Since body 0 = offset x world, offset is recovered as first x inverse(world); this keeps later
  // placements and write-backs consistent with where the joint put it.
  offset = hxMatrix4x4Multiply(first, hxMatrix4x4Inverse(*world));
  inverseOffset = hxMatrix4x4Inverse(offset);
  // Each body goes straight to its joint's transform, not relative to body 0.
  hxPhysicsImplRigidBody::setTransform(rigidBody->bodies[0], first);
  for (uint64_t j = 1; j < n; ++j)
    hxPhysicsImplRigidBody::setTransform(rigidBody->bodies[j], hxDualQuat::toMatrix(joints[jointIndices[j]]));
}

void hxGameEntityComponentPhysicsRigidBody::writeBack() {
  if (!rigidBody || kinematic || !owner) return;
  hxGameEntity* entity = owner;
  const uint32_t handle = entity->handle;
  const uint64_t n = rigidBody->bodies.size;
  Matrix4x4 first;
  hxPhysicsRigidBody::getTransform(rigidBody, &first);
  writingTransform = 1;
  // A single body is written as it stands; a set of several bodies has the offset taken off body 0
  // first.
  entity->setWorldTransform(n == 1 ? first : hxMatrix4x4Multiply(inverseOffset, first));
  if (entity->handle != handle) return;  // another component destroyed the entity (and this one)
  // The flag is cleared only when the entity survived, because this component may have been
  // destroyed along with it.
  writingTransform = 0;
  if (n > 1) writeJoints(entity);
}

void hxGameEntityComponentPhysicsRigidBody::writeJoints(hxGameEntity* entity) {
  if (!jointIndices) return;
  // Joints are written in place in the entity's joint array of column jointLod.
  hxDualQuat* joints = entity->getJointTransforms(jointLod);
  const uint32_t jointCount = entity->getJointCount(jointLod);
  if (!joints) return;
  for (uint64_t j = 0; j < rigidBody->bodies.size; ++j)
    if (jointIndices[j] < jointCount) hxPhysicsRigidBody::getBodyDualQuaternion(rigidBody, &joints[jointIndices[j]], j);
}

void hxGameEntityComponentPhysicsRigidBody::postPhysicsUpdate(hxTimer*, hxGfxCamera*) { writeBack(); }

void hxGameEntityComponentPhysicsRigidBody::postInterpolatedPhysicsUpdate(hxTimer*, hxGfxCamera*, float) {
  writeBack();
}

// ---- queries ----

uint32_t hxGameEntityComponentPhysicsRigidBody::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  if (!rigidBody || !ray) return 0;
  float best = FLT_MAX;
  bool hit = false;
  for (const hxPhysicsImplRigidBody* body : rigidBody->bodies) {
    // Hits are tested per body; the nearest distance wins, and outDistance is written only when
    // something was hit.
    if (body->getCollisionFlags() & kDebugDrawOff) continue;
    float d = 0;
    if (!hxCollisionShapeRayTest(*ray, bodyWorld(body), body->getCollisionShape(), &d)) continue;
    hit = true;
    if (!(d > best)) best = d;
  }
  if (hit && outDistance) *outDistance = best;
  return hit;
}

uint32_t hxGameEntityComponentPhysicsRigidBody::frustumTest(const hxFrustum* frustum) {
  if (!rigidBody || !frustum) return 0;
  // Any one body touching the frustum is enough to answer 1.
  for (const hxPhysicsImplRigidBody* body : rigidBody->bodies)
    if (hxCollisionShapeFrustumTest(*frustum, bodyWorld(body), body->getCollisionShape())) return 1;
  return 0;
}

uint32_t hxGameEntityComponentPhysicsRigidBody::getSubObjectCount() {
  return rigidBody && rigidBody->bodies.size > 1 ? uint32_t(rigidBody->bodies.size) : 0;
}

void* hxGameEntityComponentPhysicsRigidBody::getSubObject(uint32_t index) {
  // Sub-objects exist only for sets of several bodies, and index is not checked against the body
  // count.
  return getSubObjectCount() ? const_cast<char*>(rigidBody->names[index]) : nullptr;
}

uint32_t hxGameEntityComponentPhysicsRigidBody::getBoundingSphere(float* outSphere) {
  if (!rigidBody || !outSphere) return 0;
  const Matrix4x4* world = owner ? owner->getWorldTransform() : nullptr;
  // Without an owner transform the body poses are used in world space.
  const Matrix4x4 inverseWorld = world ? hxMatrix4x4Inverse(*world) : hxMatrix4x4Identity();
  Vector3 centre{0, 0, 0};
  float radius = 0;
  for (uint64_t j = 0; j < rigidBody->bodies.size; ++j) {
    const hxPhysicsImplRigidBody* body = rigidBody->bodies[j];
    hxSphere s;
    hxCollisionShapeBoundingSphere(body->getCollisionShape(), &s);
    // Each body's sphere centre is brought into entity space; its radius is used as the shape
    // reports it.
    const Vector3 c = hxTransformPoint(s.center, hxMatrix4x4Multiply(bodyWorld(body), inverseWorld));
    const float r = s.radius;
    if (j == 0) {
      centre = c;
      radius = r;
      continue;
    }
    // Grows the sphere to hold each next sphere. Example: centre 0 radius 1 merged with centre
    // (4,0,0) radius 1 gives d=4, merged=(1+1+4)/2=3 and centre (2,0,0).
    const float d = length(c - centre);
    // Concentric spheres keep the larger radius; an already enclosed sphere changes nothing; an
    // enclosing one replaces the running sphere.
    if (d == 0) {
      radius = radius > r ? radius : r;
    } else if (radius >= r + d) {
    } else if (r >= radius + d) {
      centre = c;
      radius = r;
    } else {
      const float merged = (radius + r + d) / 2;
      centre = centre + (c - centre) * (1.0f / d) * (merged - radius);
      radius = merged;
    }
  }
  outSphere[0] = centre.x;
  outSphere[1] = centre.y;
  outSphere[2] = centre.z;
  outSphere[3] = radius;
  return 1;
}

void hxGameEntityComponentPhysicsRigidBody::collectGeometry(hxGeometryCollector* collector) {
  if (!rigidBody || !collector) return;
  // The four bytes of tag, most significant first, become the tag text in each batch name.
  const char tagText[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), '\0'};
  const char* entityName = owner ? owner->getName() : "";
  const Matrix4x4* world = owner ? owner->getWorldTransform() : nullptr;
  const Matrix4x4 inverseWorld = world ? hxMatrix4x4Inverse(*world) : hxMatrix4x4Identity();
  for (uint64_t j = 0; j < rigidBody->bodies.size; ++j) {
    const hxPhysicsImplRigidBody* body = rigidBody->bodies[j];
    char name[256];
    // snprintf cuts names at 255 characters, so very long entity names may give clashing batch
    // names.
    std::snprintf(name, sizeof(name), "%s_%s_%i", entityName, tagText, int(j));
    hxGeometryBatch* batch = collector->createBatch(name);
    hxCollisionShapeCollectGeometry(batch, hxMatrix4x4Multiply(bodyWorld(body), inverseWorld),
                                    body->getCollisionShape());
  }
}

// ---- the scalable rigid-body component ----

void hxGameEntityComponentPhysicsRigidBodyScalable::init(hxGameEngineSystems* systems, hxHeap* h,
                                                         const uint64_t* values, const uint32_t* kinds,
                                                         uint32_t count) {
  // The base init runs first; the arrays only get their heap here and are filled later in
  // endAddingComponent.
  hxGameEntityComponentPhysicsRigidBody::init(systems, h, values, kinds, count);
  heap = h;
  recordedTransforms.heap = h;
  recordedMassOffsets.heap = h;
  recordedChildTransforms.heap = h;
  scale[0] = scale[1] = scale[2] = 1;
}

void hxGameEntityComponentPhysicsRigidBodyScalable::release(hxGameEngineSystems* systems, hxHeap* h) {
  hxGameEntityComponentPhysicsRigidBody::release(systems, h);
  clearRecordings();
}

void hxGameEntityComponentPhysicsRigidBodyScalable::clearRecordings() {
  // The arrays hold only the child blocks' pointers, so each block is freed before the arrays are
  // cleared.
  for (Matrix4x4* block : recordedChildTransforms)
    if (block) hxFree(heap, block);
  recordedTransforms.clear();
  recordedMassOffsets.clear();
  recordedChildTransforms.clear();
}

void hxGameEntityComponentPhysicsRigidBodyScalable::endAddingComponent(hxHeap*) {
  // Recording again replaces any earlier recording.
  clearRecordings();
  if (!rigidBody) return;
  for (const hxPhysicsImplRigidBody* body : rigidBody->bodies) {
    const hxPhysicsMotionState* state = hxPhysicsImplRigidBody::motionState(body);
    bool ok = true;
    Matrix4x4* children = hxRecordCompoundChildren(heap, body->getCollisionShape(), &ok);
    // Per body this records its graphics transform, its centre-of-mass offset and its compound
    // child block, all in the built layout.
    ok = ok && recordedTransforms.pushBack(hxFromBtTransform(state->graphics)) &&
         recordedMassOffsets.pushBack(hxFromBtTransform(state->offset)) && recordedChildTransforms.pushBack(children);
    if (!ok) {
      if (children) hxFree(heap, children);
      hxLogStub("scalable rigid body: no room to record the set's layout; it is not scaled\n");
      // A failed recording is dropped as a whole; the size mismatch then makes applyScale skip
      // re-laying and resizing.
      clearRecordings();
      return;
    }
  }
}

// Every call resets each body to its recorded pose at the new scale, even when the scale has not
// changed; the caller then moves the set so that body 0 sits at offset x unscaled.
Matrix4x4 hxGameEntityComponentPhysicsRigidBodyScalable::applyScale(const Matrix4x4& world) {
  float s[3];
  const Matrix4x4 unscaled = hxSplitScale(world, s);
  if (recordedTransforms.size != rigidBody->bodies.size) return unscaled;  // no layout to scale
  for (uint64_t j = 0; j < rigidBody->bodies.size; ++j) {
    hxPhysicsImplRigidBody* body = rigidBody->bodies[j];
    hxPhysicsImplRigidBody::setTransform(body, scaledTranslation(recordedTransforms[j], s));
    hxPhysicsImplRigidBody::setCenterOfMassOffset(body, scaledTranslation(recordedMassOffsets[j], s));
    // The shape is resized by s over the stored scale, so scale has to be updated only after this
    // loop.
    hxResizeScaledShape(body->getCollisionShape(), recordedChildTransforms[j], s, scale);
  }
  for (int k = 0; k < 3; ++k) scale[k] = s[k];
  return unscaled;
}

void hxGameEntityComponentPhysicsRigidBodyScalable::setWorldTransform(const Matrix4x4& world) {
  if (!rigidBody) return;
  // The scale is applied before the base placement, because that placement moves the other bodies
  // relative to body 0's freshly re-laid pose.
  hxGameEntityComponentPhysicsRigidBody::setWorldTransform(applyScale(world));
}

void hxGameEntityComponentPhysicsRigidBodyScalable::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!rigidBody || !world || !world->physicsWorld) return;
  // The recorded layout is rescaled before the set enters the world.
  hxGameEntityComponentPhysicsRigidBody::addToWorld(world, applyScale(transform));
}

// Unlike writeBack, this runs for kinematic sets too and does not set writingTransform.
void hxGameEntityComponentPhysicsRigidBodyScalable::scaledWriteBack() {
  if (!rigidBody || !owner) return;
  hxGameEntity* entity = owner;
  const uint32_t handle = entity->handle;
  Matrix4x4 m;
  hxPhysicsRigidBody::getTransform(rigidBody, &m);
  // A dynamic set's own placement puts body 0 at offset x the entity again, so the entity is
  // written without the offset or the set would climb by it at every write-back. A kinematic
  // set's offset is taken against the scaled entity each step and stays out of it.
  if (!kinematic) m = hxMatrix4x4Multiply(inverseOffset, m);
  // The stored scale is joined back on so the entity keeps its scale.
  entity->setWorldTransform(hxJoinScale(m, scale));
  // The entity may have been destroyed during setWorldTransform along with this component, so
  // nothing more is touched.
  if (entity->handle != handle) return;
  if (rigidBody->bodies.size > 1) writeJoints(entity);
}

void hxGameEntityComponentPhysicsRigidBodyScalable::postPhysicsUpdate(hxTimer*, hxGfxCamera*) { scaledWriteBack(); }

void hxGameEntityComponentPhysicsRigidBodyScalable::postInterpolatedPhysicsUpdate(hxTimer*, hxGfxCamera*, float) {
  scaledWriteBack();
}

// ---- registration and level override ----

void hxApplyBodyShapeSizeOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                  const hxComponentOverride* override) {
  // Both rigid-body types are registered for this override; the scalable one derives from the
  // base, so this cast serves both.
  auto* rigid = static_cast<hxGameEntityComponentPhysicsRigidBody*>(component);
  if (!rigid->rigidBody) {
    hxLogStub("rigid body override: the component is inert; skipped\n");
    return;
  }
  // Value layout: words[0] is the body, words[1] the child shape index passed on to
  // hxSetCollisionShapeSize, and floats[2..4] the size.
  const uint32_t body = override->value.words[0];
  if (body >= rigid->rigidBody->bodies.size) {
    hxLogStub("rigid body override: body %u of a set of %llu; skipped\n", body,
              static_cast<unsigned long long>(rigid->rigidBody->bodies.size));
    return;
  }
  const Vector3 size{override->value.floats[2], override->value.floats[3], override->value.floats[4]};
  hxSetCollisionShapeSize(rigid->rigidBody->bodies[body]->getCollisionShape(), int32_t(override->value.words[1]), size);
}

void hxPhysicsRegisterComponentTypes(hxGameEntityManager* manager) {
  manager->registerComponentType(TypePhysicsRigidBody, hxConstructComponent<hxGameEntityComponentPhysicsRigidBody>);
  manager->registerComponentType(TypePhysicsRigidBodyScalable,
                                 hxConstructComponent<hxGameEntityComponentPhysicsRigidBodyScalable>);
  manager->registerComponentType(TypePhysicsCharacter, hxConstructComponent<hxGameEntityComponentPhysicsCharacter>);
  manager->registerComponentType(TypePhysicsVehicle, hxConstructComponent<hxGameEntityComponentPhysicsVehicle>);
  manager->registerComponentType(TypePhysicsTriggerRegion,
                                 hxConstructComponent<hxGameEntityComponentPhysicsTriggerRegion>);
  manager->registerComponentType(TypePhysicsTriggerRegionScalable,
                                 hxConstructComponent<hxGameEntityComponentPhysicsTriggerRegionScalable>);
  manager->registerComponentType(TypeMovingPhysicsPlatform,
                                 hxConstructComponent<hxGameEntityComponentMovingPhysicsPlatform>);
  manager->registerComponentType(TypePhysicsCollisionShape,
                                 hxConstructComponent<hxGameEntityComponentPhysicsCollisionShape>);
  // Overrides are registered only when the manager's systems hold a world manager; the component
  // types are registered either way.
  hxGameWorldManager* worlds = manager->engineSystems ? manager->engineSystems->worldManager : nullptr;
  if (!worlds) return;
  worlds->registerComponentOverride(OverrideBodyShapeSize, TypePhysicsRigidBody, hxApplyBodyShapeSizeOverride);
  worlds->registerComponentOverride(OverrideBodyShapeSize, TypePhysicsRigidBodyScalable, hxApplyBodyShapeSizeOverride);
  for (uint32_t type : {TypePhysicsTriggerRegion, TypePhysicsTriggerRegionScalable, TypeMovingPhysicsPlatform})
    worlds->registerComponentOverride(OverrideTriggerShapeSize, type, hxApplyTriggerShapeSizeOverride);
}
