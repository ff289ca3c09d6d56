// hxGameEntityComponentAnimLayers (TypeAnimLayers): an entity's running layered animation. Its
// layer file's set is run by one instance on the animation heap; the set's joints become the
// joints of one of the entity's detail levels (its joint LOD, 0-3), the instance goes on its
// world's animation instance list while enabled, and after each animation pass (fixed and
// interpolated) the evaluated pose, parent-relative, is copied into those joints for the
// skeletal mesh. A disabled component leaves the joints at the last copied pose. Properties: 0
// the layer file (string), 1 the joint LOD (a number 0-3); without both, or without the layer
// set, the component stays inert (logged) and every operation answers 0, null or nothing. Used
// by the thread that updates its world.
#pragma once
#include "engine/framework/component.h"

struct hxAnimEngine;
struct hxAnimLayersInstance;

struct hxGameEntityComponentAnimLayers : hxGameEntityComponent {
  hxAnimLayersInstance* instance = nullptr;  // null: inert
  uint16_t* jointMap = nullptr;              // animation joint -> entity joint of the joint LOD
  uint32_t jointLod = 0;
  uint32_t enabled = 1;
  hxAnimEngine* animEngine = nullptr;

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  void postAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  // The layer set's joints, for the component's own joint LOD.
  uint32_t getSubObjectCount() override;
  void* getSubObject(uint32_t index) override;  // the joint's name; null past the count

  // The layer set's joint count for the component's joint LOD, 0 for another.
  uint32_t getJointCount(uint32_t lod) const;
  // The joint's name for the component's joint LOD; null for another or past the count.
  const char* getJointName(uint32_t lod, uint32_t index) const;

  // What scripts call.
  hxAnimLayersInstance* getLayers() const { return instance; }
  // On a change only: stores the flag and, while the entity is in a world, lists or unlists the
  // instance there.
  void setIsEnable(bool enable);
  // Every layer's state instance and its tree instances play at speed.
  void setPlaySpeed(float speed);

 private:
  void writePose();
};
