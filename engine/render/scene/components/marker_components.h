// Marker components that draw nothing and carry placement data for other systems: a Locator is a
// fixed transform relative to its entity (in queries a small cross of three rods along its
// axes); a Line holds one point list of the engine's line points cache. Used by the thread that
// updates the component's world.
#pragma once
#include "engine/framework/component.h"
#include "engine/framework/line_points_cache.h"

struct hxComponentOverride;
struct hxGameEntityManager;
struct hxCylinder;

struct hxGameEntityComponentLocator : hxGameEntityComponentWithTransform {
  Matrix4x4 transform = hxMatrix4x4Identity();  // relative to the entity

  // Properties 0-15: the transform's elements row by row (f32 bits); a missing one takes the
  // identity's value. Priority low.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  uint32_t getQueryCategory() override;  // 1
  // The rods along X, Y and Z in that order (radius 0.01, from the origin to 0.5 along each
  // axis): the first one hit answers, with its own distance, even when a later one is nearer.
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  // Centre the transform's translation (the entity's space), radius 0.5.
  uint32_t getBoundingSphere(float* outSphere) override;

  // The three rods (X, Y, Z) of transform x the entity's matrix.
  void rods(hxCylinder out[3]) const;
};

struct hxGameEntityComponentLine : hxGameEntityComponentWithTransform {
  hxLinePointsHandle points = {nullptr, 0};
  hxLinePointsCache* cache = nullptr;

  // Property 0: the point-list file name (a string); empty holds no list. Priority low.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  uint32_t getQueryCategory() override;  // 1

  // Gives the current list back and takes the one of fileName (none when empty).
  void setPoints(const char* fileName);
};

// Level override kind 12 on a Line: the named point list in place of the current one.
void hxApplyLinePointListOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                  const hxComponentOverride* override);

// Registers both types and the Line's override (when the engine has a world manager).
void hxRenderSceneRegisterMarkerComponentTypes(hxGameEntityManager* manager);
