// hxGameEntityComponent: the base of every component, the unit of an entity's behaviour. The
// entity, its world and the engine's systems drive a component through its 38 virtual
// operations, in this order: life cycle, world membership, the update phases, events, saved
// state, then queries that only the component types themselves and tools use. Every operation
// does nothing (or gives the documented default) here. The entity manager creates components
// on its heap and frees them after release without running a destructor, so release gives
// back everything a component holds. Used by the thread that updates the component's world.
#pragma once
#include "engine/core/heap.h"
#include "engine/core/math.h"
#include "engine/core/script_registry.h"

#include <cstdint>
#include <new>

struct hxGameEngineSystems;
struct hxGameEntity;
struct hxGameWorld;
struct hxGameLevel;
struct hxGameEventManager;
struct hxGameWorldSaveLoaderEntry;
struct hxTimer;
struct hxGfxCamera;
struct hxRay;
struct hxFrustum;
struct hxGeometryCollector;

// The engine's component types; any other value is a type of the game's factory.
enum hxComponentType : uint32_t {
  TypeMesh = 0,
  TypeLight = 1,
  TypeSkeletalMesh = 2,
  TypeAnimLayers = 3,
  TypePhysicsRigidBody = 4,
  TypePhysicsTriggerRegion = 5,
  TypePhysicsCharacter = 6,
  TypePhysicsCollisionShape = 7,
  TypePhysicsVehicle = 8,
  TypeScript = 9,
  TypeAnimRootMotion = 10,
  TypeCamera = 11,
  TypeFootIK = 12,
  TypeMovingPhysicsPlatform = 13,
  TypeCameraFollowController = 14,
  TypeReflectionProbe = 15,
  TypeLightProbeVolume = 16,
  TypeParticleEffectInfo = 17,
  TypeParticleEffect = 18,
  TypeAudioEmitterInfo = 19,
  TypeAudioEmitter = 20,
  TypeVisibilityCell = 21,
  TypeLocator = 22,
  TypeOffsetedMesh = 23,
  TypeBehaviorTree = 24,
  TypeStaticLight = 25,
  TypeCameraRail = 26,
  TypePhysicsRigidBodyScalable = 27,
  TypeGameEntityInfo = 28,
  TypeAnimTreeRootMotion = 29,
  TypePhysicsTriggerRegionScalable = 30,
  TypeHandIK = 31,
  TypeLine = 32,
  TypeNum = 33,
};

// The kind of a component property. A string property's 8-byte value is a pointer to its
// NUL-terminated characters; every other kind is a plain 8-byte value (a number, never an
// address), so only a string property may be read as a string.
enum hxPropertyKind : uint32_t {
  PropertyString = 6,
};

// Components run highest priority first; any u32 is allowed and compared unsigned.
enum hxComponentPriority : uint32_t {
  PriorityVeryLow = 0x100,
  PriorityLow = 0x1000,
  PriorityDefault = 0xFFFF,
  PriorityHigh = 0x100000,
  PriorityVeryHigh = 0x1000000,
};

// The update phases as bits, for telling which of them a component's type implements: a phase
// a type leaves as the base's empty operation need not be called.
enum hxComponentPhase : uint32_t {
  PhasePreUpdate = 0x1,
  PhasePreAnimUpdate = 0x2,
  PhasePostAnimUpdate = 0x4,
  PhasePrePhysicsUpdate = 0x8,
  PhasePostPhysicsUpdate = 0x10,
  PhasePostUpdate = 0x20,
  PhasePreInterpolatedAnimUpdate = 0x40,
  PhasePostInterpolatedAnimUpdate = 0x80,
  PhasePreInterpolatedPhysicsUpdate = 0x100,
  PhasePostInterpolatedPhysicsUpdate = 0x200,
  PhaseAll = 0xFFFFFFFFu,
};

// Other names of the query slots, by position:
//   getQueryMask                        -> getQueryCategory()
//   rayTest(camera, ray, out distance)  -> rayTest(camera, ray, outDistance)
//   frustumTest(frustum)                -> frustumTest(frustum)
//   the operation after frustumTest     -> queryFlag()
//   collectGeometry(collector)          -> collectGeometry(collector)
//   getJointCount(column)               -> getSubObjectCount(), for the component's own column
//   getJointName(column, index)         -> getSubObject(index), the name, same column
//   getBoundingSphere(out)              -> getBoundingSphere(outSphere): centre x, y, z, radius
//   getTriangleCount() (slot 34)        -> getMeshPart() stays; the Mesh family's count is the
//                                          plain member hxGameEntityComponentMesh::getTriangleCount()
//   collectLodPoints(camera, points)    -> selectLod() stays (slot 35); the Mesh family's points are
//     (slot 35)                            the plain member hxGameEntityComponentMesh::collectLodPoints()
struct hxGameEntityComponent {
  hxGameEntity* owner = nullptr;  // set by hxGameEntity::addComponent, cleared before removal
  uint32_t tag = 0;               // four-character code, unique per entity by convention
  uint32_t reserved = 0;
  uint32_t priority = PriorityDefault;
  uint32_t type = 0;  // hxComponentType or a game type
  uint32_t phases = PhaseAll;  // hxComponentPhase bits the type implements; set as it joins an entity

  // A component is registered with scripts while it exists: the entity manager removes it
  // before freeing its block (release and hxFree run no destructor); one that is destroyed
  // in place leaves here.
  hxGameEntityComponent() { hxScriptRegistry::add(this, hxScriptKindComponent); }
  hxGameEntityComponent(const hxGameEntityComponent& other)
      : owner(other.owner), tag(other.tag), reserved(other.reserved), priority(other.priority), type(other.type),
        phases(other.phases) {
    hxScriptRegistry::add(this, hxScriptKindComponent);
  }
  hxGameEntityComponent& operator=(const hxGameEntityComponent&) = default;
  ~hxGameEntityComponent() { hxScriptRegistry::remove(this, hxScriptKindComponent); }

  // values[i] is property i's 8-byte value (strings as pointers the caller keeps alive for the
  // call); kinds[i] is its property kind, so a component can tell a string from a number.
  virtual void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
                    uint32_t count);
  virtual void release(hxGameEngineSystems* systems, hxHeap* heap);
  virtual void addToGameEntity(hxGameEntity* entity, hxHeap* heap);
  virtual void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap);
  virtual void endAddingComponent(hxHeap* heap);
  virtual void setWorldTransform(const Matrix4x4& world);
  virtual void addToWorld(hxGameWorld* world, const Matrix4x4& transform);
  virtual void removeFromWorld(hxGameWorld* world);
  virtual void levelLoaded(hxGameLevel* level);
  virtual void preUpdate(hxTimer* timer, hxGfxCamera* camera);
  virtual void preAnimUpdate(hxTimer* timer, hxGfxCamera* camera);
  virtual void postAnimUpdate(hxTimer* timer, hxGfxCamera* camera);
  virtual void prePhysicsUpdate(hxTimer* timer, hxGfxCamera* camera);
  virtual void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera);
  virtual void postUpdate(hxTimer* timer, hxGfxCamera* camera);
  virtual void preInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step);
  virtual void postInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step);
  virtual void preInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step);
  virtual void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step);
  virtual void onEvent(hxGameEventManager* events, uint32_t eventIndex);
  virtual void viewportResized(uint32_t width, uint32_t height, float aspect);
  virtual void saveState(hxGameWorldSaveLoaderEntry* record);
  virtual void loadState(hxGameWorldSaveLoaderEntry* record, float value);
  virtual uint32_t canSaveLoadState();  // 0: the entity saves nothing for this component
  virtual void reservedOperation();     // no type overrides it
  virtual void debugDraw();
  virtual uint32_t getQueryCategory();  // 0
  virtual uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance);  // 0
  virtual uint32_t frustumTest(const hxFrustum* frustum);                              // 0
  virtual uint32_t queryFlag();                                                         // 1
  virtual void collectGeometry(hxGeometryCollector* collector);
  virtual uint32_t getSubObjectCount();               // 0
  virtual void* getSubObject(uint32_t index);         // null
  virtual uint32_t getBoundingSphere(float* outSphere);  // 0; else writes centre x, y, z, radius
  virtual void* getMeshPart();                        // null
  virtual void selectLod();
  virtual void reset();
  virtual void componentOverrideChanged();

  // The characters of property index when it is a string property; otherwise (no such
  // property, or one of another kind, whose value is never taken for an address) null, logged
  // with this component's type and tag. A component given null keeps nothing of that property.
  const char* stringProperty(const uint64_t* values, const uint32_t* kinds, uint32_t count, uint32_t index) const;
};

// The shared default entity operations of the component types that only need their entity's
// world transform: adding takes one use of the entity's "_xfm" block, removing drops one.
// While the use is held the block cannot go, so the component keeps its matrix at hand for
// the per-step copies instead of searching the entity's blocks each time.
struct hxGameEntityComponentWithTransform : hxGameEntityComponent {
  Matrix4x4* heldTransform = nullptr;  // the "_xfm" matrix this component holds a use of, or null

  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  // The owner's "_xfm" matrix, or null without an owner or a transform.
  Matrix4x4* ownerTransform() const { return owner && heldTransform ? heldTransform : askOwnerTransform(); }

 private:
  Matrix4x4* askOwnerTransform() const;
};

// The hxComponentPhase bits whose operation component's type overrides.
uint32_t hxComponentPhases(hxGameEntityComponent* component);

// The constructor a component type registers with the entity manager: a default-constructed
// record on heap, or null when the heap is exhausted.
typedef hxGameEntityComponent* (*hxComponentConstructor)(hxHeap* heap);

template <typename T>
hxGameEntityComponent* hxConstructComponent(hxHeap* heap) {
  void* memory = alignof(T) > 16 ? hxAllocAligned(heap, alignof(T), sizeof(T)) : hxAlloc(heap, sizeof(T));
  return memory ? new (memory) T() : nullptr;
}
