// hxGameEntityComponentPhysicsCollisionShape: gives an entity a collision shape from the physics
// definition file in property 0 (a collision-shape object, kind 3) for scripts' own queries,
// without putting anything into a physics world. It answers no ray or frustum query; its bounding
// sphere is the shape's in the shape's own space. Inert (logged) when the file gives no such
// object. Made by the entity manager; the shape lives on the physics heap. Game-update thread.
#pragma once
#include "engine/framework/component.h"

class hxPhysicsCollisionShape;
struct hxPhysicsEngine;

struct hxGameEntityComponentPhysicsCollisionShape : hxGameEntityComponentWithTransform {
  hxPhysicsCollisionShape* collisionShape = nullptr;  // owned; null while inert
  hxPhysicsEngine* physics = nullptr;                 // that made collisionShape

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  uint32_t getQueryCategory() override { return 2; }
  uint32_t queryFlag() override { return 0; }
  uint32_t getBoundingSphere(float* outSphere) override;
};
