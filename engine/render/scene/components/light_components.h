// The lighting components of a level and the regions it marks out: Light owns one light record
// and registers it with the world's light manager while its entity is in the world; StaticLight
// only stores a placement; ReflectionProbe registers its cube texture's view with a sphere;
// LightProbeVolume registers a probe-grid block; VisibilityCell is a box that only answers
// queries. Records (light, grid block) come from the graphics engine's heap A, textures from its
// texture cache; a component never frees or releases what the light manager still holds (each
// keeps its own registered mark). In queries a light shows as an arrow along its direction, the
// probe as a sphere, volume and cell as the entity's box. Used by the thread that updates the
// component's world.
#pragma once
#include "engine/framework/component.h"

struct hxGfxEngine;
struct hxLight;
struct hxTexture;
struct hxComponentOverride;
struct hxGameEntityManager;

// The query box of an entity (unit axes, half extents the axis lengths), rebuilt only when the
// entity's transform differs bit for bit from the one it was built from: queries repeat far more
// often than entities move, and the rebuild costs three square roots and twelve divisions.
struct hxEntityQueryBox {
  Matrix4x4 from = {};    // the transform the box was built from
  Matrix4x4 axes = {};    // its rows divided by their lengths
  float halfExtents[3] = {};
  bool built = false;     // from holds a transform
  bool usable = false;    // its axes have finite, non-zero lengths
};

struct hxGameEntityComponentLight : hxGameEntityComponentWithTransform {
  hxLight* light = nullptr;  // owned; null when the component is inert
  hxGfxEngine* gfxEngine = nullptr;

  // Property 0 the light kind: only kind 0 is read further and registered (a string there counts
  // as another kind). Kind 0: 1-3 colour, 4 casts shadows, 5 shadow distance, 6 fade-out
  // distance, 7 shadow alpha, 8 flag, 9 shadow back-off distance (20.0 when absent), 10 the
  // description word.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  // Frees the record unless the light manager holds it (the scene frees it then).
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void setWorldTransform(const Matrix4x4& world) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  uint32_t getQueryCategory() override;  // 1
  // The arrow: a shaft from the position 3 units along the direction, then a tip 0.75 long. A
  // light of another kind, or one whose direction is zero or not finite, answers 0.
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t getBoundingSphere(float* outSphere) override;  // (0, 0, 1.875), 1.875

  // Colour component index (0 red, 1 green, 2 blue) of the record; other indices do nothing.
  void setColorComponent(uint32_t index, float value);
  // True when the record takes part in the light manager (kind 0).
  bool registrable() const;
};

struct hxGameEntityComponentStaticLight : hxGameEntityComponentWithTransform {
  Matrix4x4 transform = hxMatrix4x4Identity();  // properties 4-19, relative to the entity
  uint32_t reservedWord = 0;

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  uint32_t getQueryCategory() override;  // 1
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;  // never hits
  // The placement's position (transform x the entity's matrix) inside all six planes.
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t getBoundingSphere(float* outSphere) override;  // the origin, radius 0

  Matrix4x4 worldMatrix() const;
};

struct hxGameEntityComponentReflectionProbe : hxGameEntityComponentWithTransform {
  float probe[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // world position and influence radius
  hxTexture* texture = nullptr;               // a reference of the texture cache, or null
  hxGfxEngine* gfxEngine = nullptr;
  bool registered = false;  // its view and sphere are in the light manager

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  // Gives the texture back, unless the probe is still registered.
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // The probe follows W (its radius the length of W's X axis) and, when registered, so does the
  // light manager's sphere under the texture's view.
  void setWorldTransform(const Matrix4x4& world) override;
  // Registers only with a texture set by then.
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  uint32_t getQueryCategory() override;  // 8
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;  // radius 0.5
  uint32_t frustumTest(const hxFrustum* frustum) override;  // the probe's own radius
  uint32_t getBoundingSphere(float* outSphere) override;    // (0, 0, 0), 1.0
};

struct hxGameEntityComponentLightProbeVolume : hxGameEntityComponentWithTransform {
  uint8_t* grid = nullptr;  // probe-grid block on heap A, owned, or null
  uint32_t parameters[4] = {};
  hxGfxEngine* gfxEngine = nullptr;
  bool registered = false;  // the block is in the light manager
  hxEntityQueryBox queryBox;

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  // Frees the block, unless the light manager still holds it.
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // The block takes W's unit axes and their lengths as half extents, and the light manager the
  // same when registered. A W with an axis of zero or non-finite length changes nothing (logged).
  void setWorldTransform(const Matrix4x4& world) override;
  // Registers the block (its matrix as it stands) when there is one.
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  uint32_t getQueryCategory() override;  // 16
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;  // entity box
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t getBoundingSphere(float* outSphere) override;  // (0, 0, 0), 1.0

  // Takes a new block (or null) in place of the current one, which is freed; a registered
  // volume leaves the world around the swap and comes back with the new block.
  void replaceGrid(uint8_t* block);
};

struct hxGameEntityComponentVisibilityCell : hxGameEntityComponentWithTransform {
  hxEntityQueryBox queryBox;

  uint32_t getQueryCategory() override;  // 32
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;  // entity box
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t getBoundingSphere(float* outSphere) override;  // (0, 0, 0), 1.0
};

// Level overrides: kind 1 the volume's four words, kind 2 its grid file, kind 3 the probe's
// texture name, kind 4 the light's colour, kind 8 its shadow and fade-out distances. A refused
// payload (missing file, non-finite numbers, an inert light) changes nothing, logged.
void hxApplyProbeVolumeParametersOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                          const hxComponentOverride* override);
void hxApplyProbeGridOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                              const hxComponentOverride* override);
void hxApplyReflectionTextureOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                      const hxComponentOverride* override);
void hxApplyLightColourOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                const hxComponentOverride* override);
void hxApplyLightShadowDistancesOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                         const hxComponentOverride* override);

// The sequence player's light-colour target: setColorComponent of a TypeLight component.
void hxSequenceSetLightColour(hxGameEntityComponent* component, uint32_t index, float value);

// Registers the five types and their overrides (when the engine has a world manager).
void hxRenderSceneRegisterLightComponentTypes(hxGameEntityManager* manager);
