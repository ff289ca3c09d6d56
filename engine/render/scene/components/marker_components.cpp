/*
 * Builds query shapes for the marker components and manages the Line's point list. A Locator
 * multiplies its own transform by the entity's world matrix and turns the result into three thin
 * rods on every ray or frustum query, so the rods follow the entity with no cached state. A Line
 * always gives its current list back before it takes the next one from the engine's line points
 * cache, whether the name comes from property 0 at init or from a level override.
 */
#include "engine/render/scene/components/marker_components.h"

#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world_manager.h"
#include "engine/render/frustum.h"
#include "engine/render/scene/components/component_properties.h"

namespace {

constexpr float kRodRadius = 0.01f;
constexpr float kRodHalfLength = 0.25f;

// A rod frame with rows a, b (its axis), c and the translation origin + 0.25 b.
hxCylinder rodOf(const float* a, const float* b, const float* c, const float* origin, bool negateA, bool negateC) {
  hxCylinder rod;
  for (int i = 0; i < 4; ++i) {
    rod.matrix.m[i] = negateA ? -a[i] : a[i];
    rod.matrix.m[4 + i] = b[i];
    rod.matrix.m[8 + i] = negateC ? -c[i] : c[i];
  }
  // Shifting the centre a quarter of the way along b, with half height 0.25, puts one end of the
  // rod at the origin and the other at 0.5 along b.
  for (int i = 0; i < 3; ++i) rod.matrix.m[12 + i] = origin[i] + kRodHalfLength * b[i];
  rod.matrix.m[15] = 1.0f;
  rod.radius = kRodRadius;
  rod.halfHeight = kRodHalfLength;
  return rod;
}

}  // namespace

// ---- Locator ----

void hxGameEntityComponentLocator::init(hxGameEngineSystems*, hxHeap*, const uint64_t* values, const uint32_t* kinds,
                                        uint32_t count) {
  priority = PriorityLow;
  hxComponentNumbers p{values, kinds, count};
  transform = p.matrix(0);
  if (p.missed)
    hxLogStub("locator component: %u properties, not 16 numbers; missing elements take the identity's\n", count);
}

void hxGameEntityComponentLocator::rods(hxCylinder out[3]) const {
  // Without an owner or its transform, the rods sit at the locator's own transform, which is in
  // entity space.
  const Matrix4x4* xfm = owner ? owner->getWorldTransform() : nullptr;
  const Matrix4x4 l = xfm ? hxMatrix4x4Multiply(transform, *xfm) : transform;
  const float* r0 = l.m;
  const float* r1 = l.m + 4;
  const float* r2 = l.m + 8;
  const float* origin = l.m + 12;
  // The quarter turns about local Z and X are exact row permutations.
  out[0] = rodOf(r1, r0, r2, origin, true, false);   // (-L1, L0, L2)
  out[1] = rodOf(r0, r1, r2, origin, false, false);  // L
  out[2] = rodOf(r0, r2, r1, origin, false, true);   // (L0, L2, -L1)
}

uint32_t hxGameEntityComponentLocator::getQueryCategory() { return 1; }

uint32_t hxGameEntityComponentLocator::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  hxCylinder rod[3];
  rods(rod);
  for (const hxCylinder& r : rod)
    if (ray->intersectCylinder(r, outDistance)) return 1;
  return 0;
}

uint32_t hxGameEntityComponentLocator::frustumTest(const hxFrustum* frustum) {
  hxCylinder rod[3];
  rods(rod);
  for (const hxCylinder& r : rod)
    if (frustum->intersectsCapsule({r.matrix, kRodRadius, kRodHalfLength})) return 1;
  return 0;
}

uint32_t hxGameEntityComponentLocator::getBoundingSphere(float* outSphere) {
  // Only the locator's transform is read, not the entity's, so this centre is in entity space
  // while the rods are in world space.
  outSphere[0] = transform.m[12];
  outSphere[1] = transform.m[13];
  outSphere[2] = transform.m[14];
  outSphere[3] = 0.5f;
  return 1;
}

// ---- Line ----

void hxGameEntityComponentLine::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                     const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  // Without a cache, setPoints only logs, and the line holds no points.
  cache = systems ? systems->linePointsCache : nullptr;
  // setPoints releases whatever points holds before acquiring, so points must start empty here.
  points = {nullptr, 0};
  const char* name = stringProperty(values, kinds, count, 0);
  if (name) setPoints(name);
}

void hxGameEntityComponentLine::release(hxGameEngineSystems*, hxHeap*) {
  if (points.list && cache) cache->release(&points);
}

void hxGameEntityComponentLine::setPoints(const char* fileName) {
  if (points.list && cache) cache->release(&points);
  points = {nullptr, 0};
  // A null or empty name stops after the release, and the line ends with no list.
  if (!fileName || !fileName[0]) return;
  if (!cache) {
    hxLogStub("line component: no line points cache for '%s'; the line holds no points\n", fileName);
    return;
  }
  cache->acquire(&points, fileName);
}

uint32_t hxGameEntityComponentLine::getQueryCategory() { return 1; }

void hxApplyLinePointListOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                  const hxComponentOverride* override) {
  // The cast relies on this override being registered for TypeLine only. A null or empty string
  // clears the list.
  static_cast<hxGameEntityComponentLine*>(component)->setPoints(override->value.string);
}

void hxRenderSceneRegisterMarkerComponentTypes(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeLocator, hxConstructComponent<hxGameEntityComponentLocator>);
  manager->registerComponentType(TypeLine, hxConstructComponent<hxGameEntityComponentLine>);
  hxGameWorldManager* worlds = manager->engineSystems ? manager->engineSystems->worldManager : nullptr;
  // Without a world manager both types are still registered, but no point-list override can reach
  // a Line.
  if (worlds) worlds->registerComponentOverride(OverridePointList, TypeLine, hxApplyLinePointListOverride);
}
