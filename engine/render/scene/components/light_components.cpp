/*
 * Implements the light-side entity components (dynamic lights, static lights, reflection probes,
 * light probe volumes and visibility cells) along with the overrides that change them and the
 * registration of both. Each component reads its numeric properties in init. addToWorld then hands
 * its light record, texture view or grid block to the world's render-scene light manager,
 * setWorldTransform keeps that registration placed, and removeFromWorld withdraws it. release
 * frees a record, texture or block only when it is not marked registered, since the light manager
 * may still read it. Scene queries go through getQueryCategory, rayTest, frustumTest and
 * getBoundingSphere, with one category per component kind.
 */
#include "engine/render/scene/components/light_components.h"

#include <cmath>
#include <cstring>

#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/framework/probe_grid_file.h"
#include "engine/render/frustum.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/light.h"
#include "engine/render/scene/components/component_properties.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/texture_cache.h"

namespace {

// The largest finite float. It is the starting distance of each arrow test, and rayTest reads it
// only from a test that reported a hit.
constexpr float kNoHit = 3.4028235e38f;
// Applies when property 9 is missing, and is also set before the kind check so a non-registrable
// light has it too.
constexpr float kDefaultBackOff = 20.0f;

// Null when the world or its render scene is missing, so every caller skips registration in that
// case.
hxSceneLightManager* lightsOf(hxGameWorld* world) {
  return world && world->renderScene ? &world->renderScene->lightManager : nullptr;
}

// Row r holds elements 4r to 4r + 2. Row 3 is the translation (elements 12 to 14), and row 2 is
// the light's direction.
Vector3 row(const Matrix4x4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

float length(const Vector3& v) { return std::sqrt(hxDot(v, v)); }

bool finite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// s = the lengths of W's three axis rows, N = W with those rows divided (all four elements) by
// them. False when an axis has zero or non-finite length, or N is not finite.
bool unitAxes(const Matrix4x4& w, float s[3], Matrix4x4* n) {
  *n = w;
  // Example: a row (0, 3, 4, 7) gives s = 5 and becomes (0, 0.6, 0.8, 1.4).
  for (int r = 0; r < 3; ++r) {
    s[r] = length(row(w, r));
    // The negated comparison also rejects NaN, which fails every comparison.
    if (!(s[r] > 0.0f) || !std::isfinite(s[r])) return false;
    for (int c = 0; c < 4; ++c) n->m[4 * r + c] = w.m[4 * r + c] / s[r];
  }
  // Row 3 is copied undivided, so this is where a non-finite translation is caught.
  return hxMatrix4x4IsFinite(*n);
}

// The box of an entity's current transform: its unit axes, half extents its axis lengths.
bool entityBox(const hxGameEntityComponent* component, hxEntityQueryBox* cache, hxOrientedBox* box) {
  // Without an owner or a transform the box test reports a miss.
  const Matrix4x4* xfm = component->owner ? component->owner->getWorldTransform() : nullptr;
  if (!xfm) return false;
  // The box is rebuilt only when the transform's bytes change. A degenerate transform therefore
  // keeps failing from the cache, without being normalised again on each query.
  if (!cache->built || std::memcmp(&cache->from, xfm, sizeof(Matrix4x4)) != 0) {
    cache->from = *xfm;
    cache->built = true;
    cache->usable = unitAxes(*xfm, cache->halfExtents, &cache->axes);
  }
  if (!cache->usable) return false;
  const float* s = cache->halfExtents;
  box->matrix = cache->axes;
  // The box is centred in the frame of the unit axes. A transform with axis lengths 2, 3 and 4
  // gives a box from (-2, -3, -4) to (2, 3, 4), so a unit transform gives a box of side 2.
  box->min = {-s[0], -s[1], -s[2]};
  box->max = {s[0], s[1], s[2]};
  return true;
}

// Returns 0 before any intersection is tried when the transform is missing or unusable. Otherwise
// it returns 1 only when intersectBox reports a hit.
uint32_t boxRayTest(const hxGameEntityComponent* component, hxEntityQueryBox* cache, const hxRay* ray,
                    float* outDistance) {
  hxOrientedBox box;
  if (!entityBox(component, cache, &box)) return 0;
  return ray->intersectBox(box, outDistance) ? 1u : 0u;
}

// Passes the frustum's own result through unchanged.
uint32_t boxFrustumTest(const hxGameEntityComponent* component, hxEntityQueryBox* cache, const hxFrustum* frustum) {
  hxOrientedBox box;
  if (!entityBox(component, cache, &box)) return 0;
  return frustum->intersectsOrientedBox(box);
}

// A radius-1 sphere at the local origin, shared by the probe, volume and cell components. The call
// always returns 1.
uint32_t unitSphere(float* outSphere) {
  outSphere[0] = outSphere[1] = outSphere[2] = 0.0f;
  outSphere[3] = 1.0f;
  return 1;
}

// The two parts of a light's arrow: a shaft of radius 0.1 from p to p + 3d and a tip of base
// radius 0.2 from there to p + 3.75d. False for a direction of zero or non-finite length.
struct Arrow {
  hxCylinder shaft;
  hxCone tip;
};

// The direction's length is used only to reject a zero or non-finite axis. The arrow's size is
// fixed, whatever the light's scale.
bool makeArrow(const hxLight* light, Arrow* out) {
  const Vector3 direction = row(light->world, 2);
  const float size = length(direction);
  const Vector3 p = row(light->world, 3);
  if (!(size > 0.0f) || !std::isfinite(size) || !finite(&p.x, 3)) return false;
  const Vector3 d = direction * (1.0f / size);
  // d becomes the frame's second row, the axis the shaft and tip run along. The other two rows
  // come from hxLightConeAcross and a cross product.
  const Vector3 x = hxLightConeAcross(d);
  const Vector3 z = hxCross(x, d);
  // Example: with p at the origin and d = (0, 0, 1), the shaft centre is (0, 0, 1.5), the tip base
  // is (0, 0, 3) and the apex is (0, 0, 3.75).
  const Vector3 shaft = p + d * 1.5f;
  const Vector3 tip = p + d * 3.0f;
  const Matrix4x4 frame = {{x.x, x.y, x.z, 0.0f, d.x, d.y, d.z, 0.0f, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
  out->shaft.matrix = frame;
  // The centre goes into elements 12 to 14, the same translation slots that row(…, 3) reads.
  out->shaft.matrix.m[12] = shaft.x, out->shaft.matrix.m[13] = shaft.y, out->shaft.matrix.m[14] = shaft.z;
  out->shaft.radius = 0.1f;
  out->shaft.halfHeight = 1.5f;
  out->tip.matrix = frame;
  out->tip.matrix.m[12] = tip.x, out->tip.matrix.m[13] = tip.y, out->tip.matrix.m[14] = tip.z;
  out->tip.radius = 0.2f;
  out->tip.height = 0.75f;
  return true;
}

}  // namespace

// ---- Light ----

void hxGameEntityComponentLight::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                      const uint32_t* kinds, uint32_t count) {
  // Without systems or a graphics engine, light stays null and every method below returns early.
  gfxEngine = systems ? systems->gfxEngine : nullptr;
  // The record comes from heap A, and release gives it back there.
  light = gfxEngine ? static_cast<hxLight*>(hxAlloc(&gfxEngine->heapA, sizeof(hxLight))) : nullptr;
  if (!light) {
    hxLogStub("light component: no room for a light record; the component stays inert\n");
    return;
  }
  // Zeroing first means that world, flags and colour start at 0 on every path, including the early
  // return for a kind other than 0.
  std::memset(light, 0, sizeof(*light));
  light->shadowBackOffDistance = kDefaultBackOff;
  light->tag = 4;
  hxComponentNumbers p{values, kinds, count};
  // A string property 0 would otherwise read as the fallback 0 and look like a registrable kind.
  // All ones keeps such a light unregistered.
  const bool kindIsString = values && count > 0 && kinds && kinds[0] == PropertyString;
  light->kind = kindIsString ? 0xFFFFFFFFu : p.word(0);
  if (kindIsString) hxLogStub("light component: property 0 is a string, not a light kind; the light stays unregistered\n");
  // Only kind 0 reads the remaining properties: 1 to 3 are colour, 4 is the shadow flag, 5 to 7
  // are shadow distance, fade-out and alpha, 8 is described, 9 is back-off and 10 is the
  // description word.
  if (light->kind != 0) return;
  uint16_t flags = 0;
  if (p.word(4) != 0) flags |= hxLightCastsShadow;
  if (p.word(8) != 0) flags |= hxLightDescribed;
  light->flags = flags;
  for (int c = 0; c < 3; ++c) light->color[c] = p.f32(1 + c);
  light->shadowDistance = p.f32(5);
  light->shadowFadeOutDistance = p.f32(6);
  light->shadowAlpha = p.f32(7);
  light->shadowBackOffDistance = p.f32(9, kDefaultBackOff);
  light->descriptionWord = p.word(10);
  // missed accumulates over every read above, so a short or string-laden property list logs a
  // single line per init.
  if (p.missed) hxLogStub("light component: %u properties, not 11 numbers; the missing ones take defaults\n", count);
}

bool hxGameEntityComponentLight::registrable() const { return light && light->kind == 0; }

void hxGameEntityComponentLight::release(hxGameEngineSystems*, hxHeap*) {
  if (!light || (light->flags & hxLightRegistered)) return;  // the scene frees a registered record
  hxFree(&gfxEngine->heapA, light);
  light = nullptr;
}

// The transform is stored for any kind, registered or not.
void hxGameEntityComponentLight::setWorldTransform(const Matrix4x4& world) {
  if (light) light->world = world;
}

// A light that is not registrable, or a world without a render scene, still gets its transform
// stored below.
void hxGameEntityComponentLight::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!light) return;
  if (registrable()) {
    hxSceneLightManager* lights = lightsOf(world);
    if (lights) {
      lights->addLight(light);
    } else {
      hxLogStub("light component: the world has no render scene; the light is not registered\n");
    }
  }
  light->world = transform;
}

// Removal is skipped silently when the world has no render scene.
void hxGameEntityComponentLight::removeFromWorld(hxGameWorld* world) {
  if (!registrable()) return;
  if (hxSceneLightManager* lights = lightsOf(world)) lights->removeLight(light);
}

uint32_t hxGameEntityComponentLight::getQueryCategory() { return 1; }

uint32_t hxGameEntityComponentLight::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  Arrow arrow;
  if (!registrable() || !makeArrow(light, &arrow)) return 0;
  // Example: a shaft hit at 4 and a tip hit at 6 report 4. A tip-only hit reports t2.
  float t1 = kNoHit, t2 = kNoHit;
  const bool shaft = ray->intersectCylinder(arrow.shaft, &t1);
  const bool tip = ray->intersectCone(arrow.tip, &t2);
  if (!shaft && !tip) return 0;
  // Only a test that hit gives a distance.
  *outDistance = !tip ? t1 : !shaft ? t2 : (t1 < t2 ? t1 : t2);
  return 1;
}

// The shaft is tested as a capsule with the same frame, radius and half height. Either part
// intersecting counts as a hit.
uint32_t hxGameEntityComponentLight::frustumTest(const hxFrustum* frustum) {
  Arrow arrow;
  if (!registrable() || !makeArrow(light, &arrow)) return 0;
  const hxCapsule shaft = {arrow.shaft.matrix, arrow.shaft.radius, arrow.shaft.halfHeight};
  const uint32_t a = frustum->intersectsCapsule(shaft);
  const uint32_t b = frustum->intersectsCone(arrow.tip);
  return (a || b) ? 1u : 0u;
}

// A fixed local sphere: 1.875 is half of the arrow's 3.75 length. Centred at that height along the
// third axis, it spans the arrow from 0 to 3.75.
uint32_t hxGameEntityComponentLight::getBoundingSphere(float* outSphere) {
  outSphere[0] = 0.0f;
  outSphere[1] = 0.0f;
  outSphere[2] = 1.875f;
  outSphere[3] = 1.875f;
  return 1;
}

// An index outside 0 to 2 is ignored. Unlike the colour override, values are not checked for
// finiteness here.
void hxGameEntityComponentLight::setColorComponent(uint32_t index, float value) {
  if (light && index < 3) light->color[index] = value;
}

// Checks the type before casting, so a null component or another component kind is ignored.
void hxSequenceSetLightColour(hxGameEntityComponent* component, uint32_t index, float value) {
  if (component && component->type == TypeLight)
    static_cast<hxGameEntityComponentLight*>(component)->setColorComponent(index, value);
}

// ---- StaticLight ----

void hxGameEntityComponentStaticLight::init(hxGameEngineSystems*, hxHeap*, const uint64_t* values,
                                            const uint32_t* kinds, uint32_t count) {
  // Properties 4 to 19 form the matrix, and 0 to 3 are not read. Example: with count 12, elements
  // 8 to 15 are missing and take the identity's rows (0, 0, 1, 0) and (0, 0, 0, 1).
  hxComponentNumbers p{values, kinds, count};
  transform = p.matrix(4);
  reservedWord = 0;
  if (p.missed)
    hxLogStub("static light component: %u properties, not 20 numbers; missing elements take the identity's\n", count);
}

// Multiplies the component's transform by the owner's world transform in that order. Without an
// owner or transform, the local transform is used alone.
Matrix4x4 hxGameEntityComponentStaticLight::worldMatrix() const {
  const Matrix4x4* xfm = owner ? owner->getWorldTransform() : nullptr;
  return xfm ? hxMatrix4x4Multiply(transform, *xfm) : transform;
}

uint32_t hxGameEntityComponentStaticLight::getQueryCategory() { return 1; }

// Static lights are never hit by rays.
uint32_t hxGameEntityComponentStaticLight::rayTest(hxGfxCamera*, const hxRay*, float*) { return 0; }

// Only the translation point is tested, so a static light is seen exactly when its position is
// inside the frustum.
uint32_t hxGameEntityComponentStaticLight::frustumTest(const hxFrustum* frustum) {
  const Matrix4x4 m = worldMatrix();
  return frustum->containsPoint(m.m[12], m.m[13], m.m[14]);
}

uint32_t hxGameEntityComponentStaticLight::getBoundingSphere(float* outSphere) {
  outSphere[0] = outSphere[1] = outSphere[2] = outSphere[3] = 0.0f;
  return 1;
}

// ---- ReflectionProbe ----

namespace {

// The radius is the first axis's length, so a uniform scale of 5 gives radius 5. The scale of the
// other two axes is ignored.
void probeFrom(const Matrix4x4& w, float probe[4]) {
  probe[0] = w.m[12];
  probe[1] = w.m[13];
  probe[2] = w.m[14];
  probe[3] = length(row(w, 0));
}

}  // namespace

// No properties are read. The probe starts as a unit sphere at the origin with no texture until a
// reflection texture override supplies one.
void hxGameEntityComponentReflectionProbe::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t*,
                                                const uint32_t*, uint32_t) {
  gfxEngine = systems ? systems->gfxEngine : nullptr;
  probe[0] = probe[1] = probe[2] = 0.0f;
  probe[3] = 1.0f;
  texture = nullptr;
  registered = false;
}

void hxGameEntityComponentReflectionProbe::release(hxGameEngineSystems*, hxHeap*) {
  if (registered || !texture) return;  // the light manager still knows the view
  gfxEngine->textureCache.release(texture);
  texture = nullptr;
}

// The stored sphere is refreshed even while unregistered. Once registered, the light manager's
// entry is found by matching this texture's view.
void hxGameEntityComponentReflectionProbe::setWorldTransform(const Matrix4x4& world) {
  probeFrom(world, probe);
  if (!registered || !owner) return;
  hxSceneLightManager* lights = lightsOf(owner->getWorld());
  if (!lights) return;
  if (!finite(probe, 4)) {
    hxLogStub("reflection probe: a non-finite placement; the registered sphere stays\n");
    return;
  }
  // A linear scan that updates the first matching key and changes nothing when the view is absent.
  for (uint64_t i = 0; i < lights->probeKeys.size; ++i) {
    if (lights->probeKeys[i] != texture->view) continue;
    lights->probeSpheres[i] = {{probe[0], probe[1], probe[2]}, probe[3]};
    break;
  }
}

// Registration needs a texture. registered takes addReflectionProbe's result, so a refused add can
// be retried on a later addToWorld.
void hxGameEntityComponentReflectionProbe::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  probeFrom(transform, probe);
  if (!texture || registered) return;
  hxSceneLightManager* lights = lightsOf(world);
  if (!lights) {
    hxLogStub("reflection probe: the world has no render scene; the probe is not registered\n");
    return;
  }
  if (!finite(probe, 4)) {
    hxLogStub("reflection probe: a non-finite placement; the probe is not registered\n");
    return;
  }
  registered = lights->addReflectionProbe(texture->view, {{probe[0], probe[1], probe[2]}, probe[3]});
}

void hxGameEntityComponentReflectionProbe::removeFromWorld(hxGameWorld* world) {
  if (!registered) return;
  // Removal is keyed by the texture's view, the same key setWorldTransform searches for.
  // registered is cleared whether or not the world had a scene.
  if (hxSceneLightManager* lights = lightsOf(world)) lights->removeReflectionProbe(texture->view);
  registered = false;
}

uint32_t hxGameEntityComponentReflectionProbe::getQueryCategory() { return 8; }

// Picking uses a fixed radius-0.5 sphere at the centre, whatever the probe's radius. The frustum
// test below uses the full radius.
uint32_t hxGameEntityComponentReflectionProbe::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  return ray->intersectSphere({{probe[0], probe[1], probe[2]}, 0.5f}, outDistance) ? 1u : 0u;
}

uint32_t hxGameEntityComponentReflectionProbe::frustumTest(const hxFrustum* frustum) {
  return frustum->intersectsSphere({{probe[0], probe[1], probe[2]}, probe[3]});
}

uint32_t hxGameEntityComponentReflectionProbe::getBoundingSphere(float* outSphere) { return unitSphere(outSphere); }

// ---- LightProbeVolume ----

void hxGameEntityComponentLightProbeVolume::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                                 const uint32_t* kinds, uint32_t count) {
  // Properties 0 to 3 become parameters. A grid arrives only through the probe grid override.
  gfxEngine = systems ? systems->gfxEngine : nullptr;
  grid = nullptr;
  registered = false;
  hxComponentNumbers p{values, kinds, count};
  for (uint32_t i = 0; i < 4; ++i) parameters[i] = p.word(i);
  if (p.missed) hxLogStub("light probe volume: %u properties, not 4 numbers; the missing ones are 0\n", count);
}

void hxGameEntityComponentLightProbeVolume::release(hxGameEngineSystems*, hxHeap*) {
  if (registered || !grid) return;  // the light manager still reads the block
  hxFree(&gfxEngine->heapA, grid);
  grid = nullptr;
}

// The block layout: bytes 0 to 63 hold the normalised matrix, bytes 64 to 75 the three axis
// lengths, and the header starts at byte 80. addToWorld reads the leading bytes back as an
// hxProbeVolume.
void hxGameEntityComponentLightProbeVolume::setWorldTransform(const Matrix4x4& world) {
  float s[3];
  Matrix4x4 n;
  // The check happens before the grid is touched, so a degenerate transform leaves the last valid
  // placement in the block.
  if (!unitAxes(world, s, &n)) {
    hxLogStub("light probe volume: an axis of zero or non-finite length; the volume keeps its placement\n");
    return;
  }
  // Without a grid the transform is not remembered. A block loaded later keeps whatever placement
  // its own leading bytes hold.
  if (!grid) return;
  std::memcpy(grid, &n, sizeof(n));
  std::memcpy(grid + 64, s, sizeof(s));
  if (!registered || !owner) return;
  // The header's address is the key the light manager knows the volume by.
  if (hxSceneLightManager* lights = lightsOf(owner->getWorld()))
    lights->updateProbeVolume(reinterpret_cast<const hxProbeGridHeader*>(grid + 80), n, s);
}

// The transform argument is ignored, and the placement comes from the block itself.
void hxGameEntityComponentLightProbeVolume::addToWorld(hxGameWorld* world, const Matrix4x4&) {
  if (!grid || registered) return;
  hxSceneLightManager* lights = lightsOf(world);
  if (!lights) {
    hxLogStub("light probe volume: the world has no render scene; the volume is not registered\n");
    return;
  }
  hxProbeVolume volume;
  std::memcpy(&volume, grid, sizeof(volume));
  if (!hxMatrix4x4IsFinite(volume.world) || !finite(volume.halfExtents, 4)) {
    hxLogStub("light probe volume: the grid's placement is not finite; the volume is not registered\n");
    return;
  }
  registered = lights->addProbeVolume(volume, reinterpret_cast<const hxProbeGridHeader*>(grid + 80));
}

void hxGameEntityComponentLightProbeVolume::removeFromWorld(hxGameWorld* world) {
  if (!registered) return;
  if (hxSceneLightManager* lights = lightsOf(world))
    lights->removeProbeVolume(reinterpret_cast<const hxProbeGridHeader*>(grid + 80));
  registered = false;
}

// Removal comes before the old block is freed, so the light manager never holds a freed header.
// removeFromWorld clears registered, which lets the free below run and the re-add proceed.
void hxGameEntityComponentLightProbeVolume::replaceGrid(uint8_t* block) {
  hxGameWorld* world = registered && owner ? owner->getWorld() : nullptr;
  const Matrix4x4* xfm = owner ? owner->getWorldTransform() : nullptr;
  if (world) removeFromWorld(world);
  if (grid && !registered) hxFree(&gfxEngine->heapA, grid);
  grid = block;
  if (world) addToWorld(world, xfm ? *xfm : hxMatrix4x4Identity());
}

uint32_t hxGameEntityComponentLightProbeVolume::getQueryCategory() { return 16; }

// The box comes from the owner's transform cached in queryBox, not from the grid's own placement.
uint32_t hxGameEntityComponentLightProbeVolume::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  return boxRayTest(this, &queryBox, ray, outDistance);
}

uint32_t hxGameEntityComponentLightProbeVolume::frustumTest(const hxFrustum* frustum) {
  return boxFrustumTest(this, &queryBox, frustum);
}

uint32_t hxGameEntityComponentLightProbeVolume::getBoundingSphere(float* outSphere) { return unitSphere(outSphere); }

// ---- VisibilityCell ----

uint32_t hxGameEntityComponentVisibilityCell::getQueryCategory() { return 32; }

uint32_t hxGameEntityComponentVisibilityCell::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  return boxRayTest(this, &queryBox, ray, outDistance);
}

uint32_t hxGameEntityComponentVisibilityCell::frustumTest(const hxFrustum* frustum) {
  return boxFrustumTest(this, &queryBox, frustum);
}

uint32_t hxGameEntityComponentVisibilityCell::getBoundingSphere(float* outSphere) { return unitSphere(outSphere); }

// ---- overrides and registration ----

void hxApplyProbeVolumeParametersOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                          const hxComponentOverride* override) {
  // This handler is registered only for TypeLightProbeVolume below, which is what makes the cast
  // hold. The four words are copied without checks.
  auto* volume = static_cast<hxGameEntityComponentLightProbeVolume*>(component);
  for (int i = 0; i < 4; ++i) volume->parameters[i] = override->value.words[i];
}

void hxApplyProbeGridOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                              const hxComponentOverride* override) {
  auto* volume = static_cast<hxGameEntityComponentLightProbeVolume*>(component);
  if (!volume->gfxEngine || !systems || !systems->fileSystem) {
    hxLogStub("probe grid override: no graphics engine or file system; skipped\n");
    return;
  }
  uint64_t bytes = 0;
  // The block is read into heap A, the heap release and replaceGrid free it back to. On failure
  // the current grid stays.
  uint8_t* block = hxReadProbeGridFile(systems->fileSystem, &volume->gfxEngine->heapA, override->value.string, &bytes);
  if (!block) {
    hxLogStub("probe grid override: no grid from '%s'; the volume keeps its grid\n", override->value.string);
    return;
  }
  volume->replaceGrid(block);
}

void hxApplyReflectionTextureOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                      const hxComponentOverride* override) {
  auto* probe = static_cast<hxGameEntityComponentReflectionProbe*>(component);
  if (!probe->gfxEngine) {
    hxLogStub("reflection texture override: no graphics engine; skipped\n");
    return;
  }
  // The new texture is fetched before anything changes, so a failed get leaves the probe as it
  // was.
  hxTexture* texture = probe->gfxEngine->textureCache.get(override->value.string);
  if (!texture) {
    hxLogStub("reflection texture override: no room for '%s'; the probe keeps its texture\n", override->value.string);
    return;
  }
  // The old view leaves the light manager before its reference goes.
  hxGameWorld* world = probe->registered && probe->owner ? probe->owner->getWorld() : nullptr;
  const Matrix4x4* xfm = probe->owner ? probe->owner->getWorldTransform() : nullptr;
  if (world) probe->removeFromWorld(world);
  if (probe->texture) probe->gfxEngine->textureCache.release(probe->texture);
  probe->texture = texture;
  if (world) probe->addToWorld(world, xfm ? *xfm : hxMatrix4x4Identity());
}

void hxApplyLightColourOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                const hxComponentOverride* override) {
  // Registered only for TypeLight, which makes the cast hold.
  auto* light = static_cast<hxGameEntityComponentLight*>(component);
  if (!light->light) {
    hxLogStub("light colour override: the light is inert; skipped\n");
    return;
  }
  // Non-finite colours are rejected here, although setColorComponent accepts them.
  if (!finite(override->value.floats, 3)) {
    hxLogStub("light colour override: a non-finite colour; skipped\n");
    return;
  }
  for (int c = 0; c < 3; ++c) light->light->color[c] = override->value.floats[c];
}

void hxApplyLightShadowDistancesOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                         const hxComponentOverride* override) {
  auto* light = static_cast<hxGameEntityComponentLight*>(component);
  if (!light->light) {
    hxLogStub("light shadow override: the light is inert; skipped\n");
    return;
  }
  // Two floats: the shadow distance, then the fade-out distance.
  if (!finite(override->value.floats, 2)) {
    hxLogStub("light shadow override: non-finite distances; skipped\n");
    return;
  }
  light->light->shadowDistance = override->value.floats[0];
  light->light->shadowFadeOutDistance = override->value.floats[1];
}

// The five component types are always registered. The overrides are added only when the engine
// systems provide a world manager.
void hxRenderSceneRegisterLightComponentTypes(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeLight, hxConstructComponent<hxGameEntityComponentLight>);
  manager->registerComponentType(TypeStaticLight, hxConstructComponent<hxGameEntityComponentStaticLight>);
  manager->registerComponentType(TypeReflectionProbe, hxConstructComponent<hxGameEntityComponentReflectionProbe>);
  manager->registerComponentType(TypeLightProbeVolume, hxConstructComponent<hxGameEntityComponentLightProbeVolume>);
  manager->registerComponentType(TypeVisibilityCell, hxConstructComponent<hxGameEntityComponentVisibilityCell>);
  hxGameWorldManager* worlds = manager->engineSystems ? manager->engineSystems->worldManager : nullptr;
  if (!worlds) return;
  worlds->registerComponentOverride(OverrideProbeVolumeParameters, TypeLightProbeVolume,
                                    hxApplyProbeVolumeParametersOverride);
  worlds->registerComponentOverride(OverrideProbeGrid, TypeLightProbeVolume, hxApplyProbeGridOverride);
  worlds->registerComponentOverride(OverrideReflectionTexture, TypeReflectionProbe, hxApplyReflectionTextureOverride);
  worlds->registerComponentOverride(OverrideLightColour, TypeLight, hxApplyLightColourOverride);
  worlds->registerComponentOverride(OverrideLightShadowDistances, TypeLight, hxApplyLightShadowDistancesOverride);
}
