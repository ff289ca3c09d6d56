// The Mesh and OffsetedMesh components: what makes an entity appear on screen. A mesh owns one
// LOD table (up to four renderables, loaded from a mesh LOD description) and one scene node
// that carries the renderable's world matrix and visibility. While its entity is in a world the
// node sits in one of the world's render-scene lists: staticObjects (whose order the level
// cells index) or, when the description's flag bit 1 is set, dynamicObjects. The table comes
// from the graphics engine's LOD-table loader heap, the node from heap A. A mesh whose table or
// node could not be made is inert: it joins no world and its queries answer 0. Derived
// components (OffsetedMesh, SkeletalMesh) reuse these operations. Used by the thread that
// updates the mesh's world.
#pragma once
#include "engine/core/inline_array.h"
#include "engine/framework/component.h"

struct hxGfxEngine;
struct hxMeshLods;
struct hxRenderableLod;
struct hxSceneNode;
struct hxComponentOverride;
struct hxGameEntityManager;

// Aligned to a cache line: the per-step copy reads the operation table, the owner, the held
// transform and the node, which then share one line.
constexpr uint32_t hxMeshNoLodSlot = 0xFFFFFFFFu;  // the camera is beyond every threshold

struct alignas(64) hxGameEntityComponentMesh : hxGameEntityComponentWithTransform {
  hxSceneNode* sceneNode = nullptr;  // owned; null when the component is inert
  hxMeshLods* lods = nullptr;        // owned; null when the component is inert
  hxGfxEngine* gfxEngine = nullptr;  // where both records came from

  // Property 0: the mesh LOD description's name (a string). The node exists, shown and not in
  // a scene, even when the description is missing or names no LOD 0.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  // Frees both records and the renderables, unless the node is still in a scene.
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void setWorldTransform(const Matrix4x4& world) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  // The node takes the entity's "_xfm".
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  uint32_t getQueryCategory() override;  // 1: a render component

  // The queries read the LOD table's renderables and the node as they are at the call, with
  // each mesh's real triangles (hxMeshCornerReader). A mesh hangs on its attachment joint's
  // model pose in the LOD's own skeletons. An inert mesh answers 0 and collects nothing.
  // The smallest hit distance over the meshes of the camera's LOD; a mesh whose matrix has no
  // finite inverse is skipped.
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  // 1 when some mesh of any present LOD has its world sphere inside or across the frustum.
  uint32_t frustumTest(const hxFrustum* frustum) override;
  // One batch per mesh of the first present LOD, named "<entity>_<tag>_<i>", in entity space;
  // normals through the inverse transpose, (0, 0, 0) when the mesh's matrix has no finite inverse.
  void collectGeometry(hxGeometryCollector* collector) override;
  // Centre x, y, z and radius in the node's space over every present LOD, always enclosing
  // the origin; 0 when the radius is 0.
  uint32_t getBoundingSphere(float* outSphere) override;
  // Not the slots after getBoundingSphere (their landed signatures differ): plain members.
  // Triangles of the first present LOD.
  uint32_t getTriangleCount();
  // Appends the three world-space corners of every triangle of the camera's LOD.
  void collectLodPoints(const hxGfxCamera* camera, hxInlineArray<Vector3, 1>* points);
  // The LOD for a camera: the first slot whose threshold holds the squared distance from the
  // eye to the node's translation; null when none does or that slot is empty.
  const hxRenderableLod* chooseLod(const hxGfxCamera* camera) const;
  // That slot, or hxMeshNoLodSlot when none holds the distance (or there is no camera).
  uint32_t chooseLodSlot(const hxGfxCamera* camera) const;

  bool inert() const { return !sceneNode || !lods; }

 protected:
  // Stamps the table's light maps with the scene's base, appends the node to the list its
  // table selects and marks it as in the scene. Nothing (logged) without a scene.
  void enterScene(hxGameWorld* world);
};

// A mesh placed at a fixed offset from its entity: its node holds offset x the entity's matrix.
// Properties 1-16 are the offset's rows (f32 bits in the low 32 bits of each value).
struct hxGameEntityComponentOffsetedMesh : hxGameEntityComponentMesh {
  Matrix4x4 offset = hxMatrix4x4Identity();

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void setWorldTransform(const Matrix4x4& world) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  // The Mesh sphere moved by the offset (hxTransformSphere); 0 passed on untouched.
  uint32_t getBoundingSphere(float* outSphere) override;

  // Replaces the offset, moving the node from the old offset to the new one without consulting
  // the entity. When the old offset has no finite inverse the node becomes the new offset x the
  // entity's "_xfm" (the new offset alone without one), logged.
  void setOffset(const Matrix4x4& newOffset);
};

// Level override kind 0 on a Mesh: words[0] LOD slot, ints[1] light-map index, floats[2..5] the
// two coordinate pairs, written into that LOD. A bad or empty slot, or an inert mesh, is
// refused (logged).
void hxApplyMeshLightMapOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                 const hxComponentOverride* override);

// Registers both component types and the light-map override (when the engine has a world manager).
void hxRenderSceneRegisterComponentTypes(hxGameEntityManager* manager);
