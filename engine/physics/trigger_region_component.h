// The trigger-region components: hxGameEntityComponentPhysicsTriggerRegion owns a trigger physics
// object (a ghost made from the definition file in property 0) that follows its entity and, after
// every physics step, lists the objects of other components that penetrate it. Each contact that
// began sends "SV_touch" and each that ended "SV_unTouch" to both entities through the world's
// event manager. hxGameEntityComponentPhysicsTriggerRegionScalable also takes the per-axis scale
// of its entity's world matrix into its shape. A file that is missing, refused or not a trigger
// leaves a component inert: no world registration, no contacts, queries 0. Made by the entity
// manager; touch lists live on the heap handed to init. Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"
#include "engine/framework/component.h"

class btCollisionObject;
class btCollisionShape;
class hxPhysicsGhostObject;
class hxPhysicsTriggerRegion;
struct hxPhysicsEngine;
struct hxComponentOverride;
struct hxGameEntityManager;

// One contact between a trigger and another collision object.
struct hxTriggerTouch {
  float position[3];  // mean of the penetrating points on the other object, world space
  float normal[3];    // mean normal pointing from the other object toward the trigger
  const btCollisionObject* object;  // the other object; compared, never followed once stale
  uint32_t entityHandle;            // of the entity whose component owns object
};

typedef hxInlineArray<hxTriggerTouch, 1> hxTriggerTouchArray;
// A step's working list: room for the usual number of contacts without a heap block.
typedef hxInlineArray<hxTriggerTouch, 16> hxTriggerTouchList;

// to holds the count touches of from afterwards, in order.
void hxReplaceTriggerTouches(hxTriggerTouchArray* to, const hxTriggerTouch* from, uint64_t count);

// The names and value keys of touch events.
extern const char* const hxTouchEventName;    // "SV_touch"
extern const char* const hxUnTouchEventName;  // "SV_unTouch"
constexpr uint32_t hxEventKeyTouchPosition = 0x74506F73;   // "tPos"
constexpr uint32_t hxEventKeyTouchNormal = 0x744E6F72;     // "tNor"
constexpr uint32_t hxEventKeyTouchObject = 0x744F626A;     // "tObj"
constexpr uint32_t hxEventKeyTouchEntity = 0x74456E74;     // "tEnt"
constexpr uint32_t hxEventKeyTouchComponent = 0x74436D70;  // "tCmp"

struct hxGameEntityComponentPhysicsTriggerRegion : hxGameEntityComponentWithTransform {
  hxTriggerTouchArray touching;  // the contacts found after the last physics step
  hxHeap* heap = nullptr;        // of the touch lists
  hxPhysicsTriggerRegion* triggerRegion = nullptr;  // owned; null while inert
  hxPhysicsEngine* physics = nullptr;               // that made triggerRegion

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Marks the ghost as this component's and takes a use of the entity's transform.
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  // Places the ghost (the scalable type: unscaled, the scale taken into the shape).
  void setWorldTransform(const Matrix4x4& world) override;
  // Nothing in a world without physics.
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  // The entity takes the ghost's pose; then updateTouches.
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  // Forgets the contacts, so every present one is reported again after the next step.
  void loadState(hxGameWorldSaveLoaderEntry* record, float value) override;
  uint32_t canSaveLoadState() override { return 1; }
  uint32_t getQueryCategory() override { return 2; }
  // 0 while the ghost is hidden from debug drawing (collision flag 0x20).
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t queryFlag() override { return 0; }
  // One batch "<entity name>_<tag>" of the ghost's triangles in the entity's space.
  void collectGeometry(hxGeometryCollector* collector) override;
  // The shape's sphere in the shape's own space.
  uint32_t getBoundingSphere(float* outSphere) override;

  hxPhysicsGhostObject* ghost() const;  // null while inert
  // True when a contact of the last step is with the entity of handle id.
  bool isTouchingEntity(uint32_t id) const;
  // Lists the present contacts, sends "SV_unTouch" for those that ended and "SV_touch" for those
  // that began, and keeps the present ones.
  void updateTouches();
  // The present contacts into found; those of touching that found does not hold are left in
  // touching, and those that touching did not hold go to started (when given).
  void collectTouches(hxTriggerTouchList* found, hxTriggerTouchList* started);
  // The event name to the trigger's entity and to t's, each with the other party's values.
  void sendTouchEvents(const char* name, const hxTriggerTouch& t);

 protected:
  void initTrigger(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
                   uint32_t count);
  // What addToWorld places the ghost at and what the entity takes after a step.
  virtual Matrix4x4 placement(const Matrix4x4& world) { return world; }
  virtual Matrix4x4 entityTransform(const Matrix4x4& ghostTransform) { return ghostTransform; }
};

struct hxGameEntityComponentPhysicsTriggerRegionScalable : hxGameEntityComponentPhysicsTriggerRegion {
  Matrix4x4 recordedOffset{};                        // the ghost's offset as adding ended
  float scale[3] = {1, 1, 1};                        // the per-axis scale the shape carries; never 0
  Matrix4x4* recordedChildTransforms = nullptr;      // a compound's child transforms then, or null
  uint32_t layoutRecorded = 0;                       // 1 once endAddingComponent recorded the layout

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Records the ghost's offset and a compound's child layout as the definition built them.
  void endAddingComponent(hxHeap* heap) override;
  uint32_t queryFlag() override { return 1; }

  void clearRecordings();
  void recordLayout();
  // Takes the scale out of world into the shape (sizes by its ratio to the last scale) and
  // returns the unscaled transform.
  Matrix4x4 applyScale(const Matrix4x4& world);

 protected:
  Matrix4x4 placement(const Matrix4x4& world) override { return applyScale(world); }
  Matrix4x4 entityTransform(const Matrix4x4& ghostTransform) override;
};

// The component of the live entity of handle whose physics object owns object (a body of a
// rigid-body set, or the ghost of a trigger, platform, character or vehicle); null when the
// entity is gone or no component of it owns object. Never follows object itself.
hxGameEntityComponent* hxFindPhysicsComponent(hxGameEntityManager* manager, uint32_t handle,
                                              const btCollisionObject* object);

// Level override kind 9 on the trigger types and the platform: u32 child, f32 x 3 size of the
// trigger's shape (or of that child of a compound).
void hxApplyTriggerShapeSizeOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                     const hxComponentOverride* override);
