// The physics library's side of engine/physics: the one header that includes Bullet. It holds
// the engine's subclasses of the library's dynamics world and dispatcher, the base of the
// controllers, the contact query's collector and the conversions between engine matrices and
// library transforms. Only engine/physics sources (and the physics tests and benchmark, which
// build library objects) include it.
#pragma once
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <LinearMath/btAlignedAllocator.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/math.h"
#include "engine/core/script_registry.h"

// Engine matrices are row-vector (p x M, translation in row 3); library transforms have a
// column-vector basis and an origin, so the basis is the transpose of the upper 3x3.
inline btTransform hxToBtTransform(const Matrix4x4& m) {
  const float* e = m.m;
  btMatrix3x3 basis(e[0], e[4], e[8], e[1], e[5], e[9], e[2], e[6], e[10]);
  return btTransform(basis, btVector3(e[12], e[13], e[14]));
}

inline Matrix4x4 hxFromBtTransform(const btTransform& t) {
  Matrix4x4 out{};
  const btMatrix3x3& b = t.getBasis();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[4 * j + i] = b[i][j];
  out.m[12] = t.getOrigin().x();
  out.m[13] = t.getOrigin().y();
  out.m[14] = t.getOrigin().z();
  out.m[15] = 1.0f;
  return out;
}

inline Vector3 hxFromBtVector(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btVector3 hxToBtVector(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

// The corners of one triangle of a mesh, scaled by the mesh's scaling as the library reads
// them; false for a part, triangle or vertex the mesh does not have.
bool hxReadMeshTriangle(const btStridingMeshInterface* mesh, int part, int triangle, btVector3 corners[3]);

// On clears, off sets, the library's do-not-visualise flag of object; its other flags stay.
inline void hxSetDebugDrawFlag(btCollisionObject* object, bool on) {
  const int flags = object->getCollisionFlags();
  constexpr int kDoNotVisualise = btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
  object->setCollisionFlags(on ? flags & ~kDoNotVisualise : flags | kDoNotVisualise);
}

// Kinematic objects always get narrow-phase contacts against static objects and against each
// other, asleep or linked by a constraint; every other pair gets the library's answer.
class hxPhysicsCollisionDispatcher : public btCollisionDispatcher {
 public:
  explicit hxPhysicsCollisionDispatcher(btCollisionConfiguration* configuration)
      : btCollisionDispatcher(configuration) {}
  ~hxPhysicsCollisionDispatcher() override {}
  bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override;
};

// The dynamics world: one library step per call, stepped by the game world's fixed stepping. It
// owns nothing of its own but the two records made with it (destroyed with it by
// hxPhysicsWorld::destroy).
class hxPhysicsDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  hxPhysicsDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                         btDefaultCollisionConfiguration* configuration, btGhostPairCallback* ghostPairCallback)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration),
        configuration(configuration),
        ghostPairCallback(ghostPairCallback) {}
  ~hxPhysicsDynamicsWorld() override {}
  void debugDrawWorld() override {}
  // Exactly one step of dt; the other two arguments are ignored. Motion states are written
  // extrapolated by the local time the last interpolation pass set.
  int stepSimulation(btScalar dt, int maxSubSteps, btScalar fixedStep) override;
  // Manifold list for reading contacts after a step; kept with its storage, so reading every
  // step allocates nothing once it has grown, and freed with the world's allocator.
  btManifoldArray manifoldScratch;

  void setLocalTime(btScalar time) { m_localTime = time; }
  btScalar localTime() const { return m_localTime; }
  int actionCount() const { return m_actions.size(); }
  btActionInterface* action(int i) const { return m_actions[i]; }

  btDefaultCollisionConfiguration* configuration;
  btGhostPairCallback* ghostPairCallback;
};

// The base of the engine's controllers: a library action that the world's interpolation pass
// also places between two steps.
class hxPhysicsAction : public btActionInterface {
 public:
  // remainder: seconds since the last step.
  virtual void updateInterpolated(btCollisionWorld* world, btScalar remainder) = 0;
};

// One contact of the contact query, kept per other object.
struct hxPhysicsContact {
  btVector3 point;   // on the other object's surface (w = 0)
  btVector3 normal;  // from the other object towards the query shape
  const btCollisionObject* object;
  btScalar distance;
};

// Collects the deepest contact of each object the query object touches, in first-seen order.
struct hxPhysicsContactCollector : public btCollisionWorld::ContactResultCallback {
  const btCollisionObject* queryObject = nullptr;
  btAlignedObjectArray<hxPhysicsContact> contacts;

  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int partId0, int index0,
                           const btCollisionObjectWrapper* wrapper1, int partId1, int index1) override;
};

// The ghost object of trigger regions, characters and vehicles: the library's pair-caching ghost
// (its pairs kept by the world's ghost pair callback) with its placement relative to its entity
// and the filter it enters a world with.
class hxPhysicsGhostObject : public btPairCachingGhostObject {
 public:
  // Registered with scripts (as a collision object) from construction to destruction.
  hxPhysicsGhostObject() { hxScriptRegistry::add(static_cast<btCollisionObject*>(this), hxScriptKindCollisionObject); }
  ~hxPhysicsGhostObject() override {
    hxScriptRegistry::remove(static_cast<btCollisionObject*>(this), hxScriptKindCollisionObject);
  }

  // World transform = the entity's transform after the offset (offset x entity in engine
  // matrices); the library's revision counter moves on.
  static void setTransform(hxPhysicsGhostObject* ghost, const Matrix4x4& entity);
  // The entity transform setTransform was given: world transform before the inverse offset.
  static void getTransform(Matrix4x4* out, const hxPhysicsGhostObject* ghost);
  static void getOffsetInverse(Matrix4x4* out, const hxPhysicsGhostObject* ghost);

  btTransform offset;
  uint16_t group = 0;
  uint16_t mask = 0;
};

// The dynamics world's entry for a pair of a ghost's own pair cache (worldArray is worldPairs'
// pair array), or null when the world holds none. hint, when given, is where the entry was
// found last time: it is used only when that slot holds the same two proxies (any value is
// safe) and is updated after a search, so a ghost whose pairs hold steady finds them without
// hashing.
inline btBroadphasePair* hxFindWorldPair(btOverlappingPairCache* worldPairs, btBroadphasePairArray& worldArray,
                                         const btBroadphasePair& own, int32_t* hint) {
  if (hint && *hint >= 0 && *hint < worldArray.size()) {
    btBroadphasePair& slot = worldArray[*hint];
    if ((slot.m_pProxy0 == own.m_pProxy0 && slot.m_pProxy1 == own.m_pProxy1) ||
        (slot.m_pProxy0 == own.m_pProxy1 && slot.m_pProxy1 == own.m_pProxy0))
      return &slot;
  }
  btBroadphasePair* pair = worldPairs->findPair(own.m_pProxy0, own.m_pProxy1);
  if (hint) {
    const bool inArray = pair && worldArray.size() && pair >= &worldArray[0] && pair < &worldArray[0] + worldArray.size();
    *hint = inArray ? int32_t(pair - &worldArray[0]) : -1;
  }
  return pair;
}

struct hxPhysicsGhostDefinition;
// A ghost of the definition's shape, offset, filter and collision flags (as they stand).
hxPhysicsGhostObject* hxCreateGhostObject(const hxPhysicsGhostDefinition& definition);

// The motion state of every body of a rigid-body set: where the body's graphics frame is, and
// where its centre of mass sits relative to that frame. The library reads the centre-of-mass
// transform from it and writes it back after each step, so the graphics transform follows.
class hxPhysicsMotionState : public btMotionState {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  ~hxPhysicsMotionState() override {}
  // graphics after the inverse offset: the centre of mass in the world.
  void getWorldTransform(btTransform& centreOfMass) const override;
  void setWorldTransform(const btTransform& centreOfMass) override;

  btTransform graphics = btTransform::getIdentity();
  btTransform offset = btTransform::getIdentity();  // the centre of mass in the graphics frame
};

// One body of a rigid-body set, with the filter it enters a world with. Its motion state is an
// hxPhysicsMotionState.
class hxPhysicsImplRigidBody : public btRigidBody {
 public:
  // Registered with scripts (as a collision object) from construction to destruction.
  explicit hxPhysicsImplRigidBody(const btRigidBodyConstructionInfo& info) : btRigidBody(info) {
    hxScriptRegistry::add(static_cast<btCollisionObject*>(this), hxScriptKindCollisionObject);
  }
  ~hxPhysicsImplRigidBody() override {
    hxScriptRegistry::remove(static_cast<btCollisionObject*>(this), hxScriptKindCollisionObject);
  }

  // The graphics transform from an engine matrix, through setGraphicsTransform.
  static void setTransform(hxPhysicsImplRigidBody* body, const Matrix4x4& matrix);
  // Graphics = transform; the body's world and interpolation transforms = transform after the
  // inverse offset. Drives kinematic bodies.
  static void setGraphicsTransform(hxPhysicsImplRigidBody* body, const btTransform& transform);
  // A new centre-of-mass offset; the graphics transform stays and the body moves to match it.
  static void setCenterOfMassOffset(hxPhysicsImplRigidBody* body, const Matrix4x4& offset);
  static hxPhysicsMotionState* motionState(const hxPhysicsImplRigidBody* body) {
    return static_cast<hxPhysicsMotionState*>(const_cast<hxPhysicsImplRigidBody*>(body)->getMotionState());
  }

  uint16_t group = 0;
  uint16_t mask = 0;
};

struct hxHeap;

// A complete dynamics world on heap: its configuration (pools of 512), ghost pair callback,
// broadphase, dispatcher and solver. hxPhysicsWorld::destroy takes it apart.
hxPhysicsDynamicsWorld* hxCreatePhysicsWorld(hxHeap* heap);

// Runs the destructor of a library object on the physics heap and frees its block there.
template <typename T>
void hxPhysicsDelete(hxHeap* heap, T* object) {
  if (!object) return;
  object->~T();
  hxFree(heap, object);
}
