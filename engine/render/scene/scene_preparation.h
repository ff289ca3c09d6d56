// Scene preparation: once per frame, during the game update, addScene turns a render scene into
// draw work for the frame's views. It chooses each mesh's level of detail, finds what each view
// sees (the levels' visibility cells, then the views' frusta), which meshes receive and which
// cast the main light's shadow, the lighting of each mesh, and fits the shadow views' cameras
// around what the main light must cover, snapped to whole shadow-map texels so that shadows do
// not shimmer as the camera moves. Every scratch record comes from the recording frame allocator
// inside one mark; nothing survives the call but the queue items and the shadow cameras. No
// render commands; the game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"
#include "engine/render/camera.h"

struct hxGfxEngine;
struct hxMesh;
struct hxRenderScene;
struct hxRenderView;
struct hxSceneNode;
struct hxSkeleton;

// The shadow fitting of one frame view.
struct hxShadowSplit {
  Matrix4x4 lightView;
  float boundsMin[3];  // light-space box of the shadow-range frustum
  float boundsMax[3];
  float casterRect[4];  // min x, min y, max x, max y of the casters; empty while min > max
  float casterDepth;    // largest light-space depth of a caster's near side
  hxGfxCamera rangeCamera;  // the cull camera with its far plane cut at the shadow distance
};

// What one addScene keeps while it walks a scene (frame-allocator scratch).
struct hxSceneCollection {
  uint32_t viewCount;
  hxRenderView** views;        // the frame views
  hxRenderView** shadowViews;  // their shadow views, in the same order
  Matrix4x4* viewProjections;  // per view: depth keys of drawn items
  Matrix4x4* lightViews;       // per view: depth keys of casters
  Vector3* eyes;               // per view: the cull camera's eye
  Vector3* centres;            // per view: the shadow-range frustum's centre
  hxShadowSplit* splits;       // per view
  Matrix4x4 lightBasis;        // rows: right, the light direction, up
  float shadowDistance;        // -9999 without a main light
  bool shadowsOn;
  bool mainLight;
};

// Collects the scene into the frame's views and fits their shadow cameras. Call between beginAdd
// and endAdd; a second call in one frame adds the scene's items again. A scratch allocation the
// frame allocator refuses ends the collection there (logged).
void addScene(hxGfxEngine* engine, hxRenderScene* scene);

// The record's drawn sub-meshes into the views of viewMask (bit i = frame view i).
void addVisibleObject(hxGfxEngine* engine, const hxSceneCollection* collection, uint32_t viewMask,
                      const hxSceneNode* node);
// The record's casting sub-meshes into the shadow views of viewMask.
void addShadowCaster(hxGfxEngine* engine, hxSceneCollection* collection, uint32_t viewMask, hxSceneNode* node);
// The views of the list (count of them) whose cull camera sees the mesh, into passed with a
// receiver flag each in flags; their number. worldSphere is the mesh's bounding sphere placed by
// world (for a skinned mesh its skeleton's).
uint32_t cullPart(const hxSceneCollection* collection, const Matrix4x4& world, const hxSphere& worldSphere,
                  const hxSkeleton* skeleton, const uint32_t* views, uint32_t count, uint32_t* passed, uint32_t* flags);
// The shadow views of the list whose shadow range the sphere's shadow, swept along the light,
// may fall into; each grows that view's caster rectangle and depth. Flags are all 1.
uint32_t cullCaster(hxSceneCollection* collection, const hxSphere& worldSphere, const uint32_t* views, uint32_t count,
                    uint32_t* passed, uint32_t* flags);
