// hxGameEntityComponentCameraRail: a rail camera placed in a level. It holds a tracking path (a
// point list the followed subject is expected to move along) and a camera path (a one-clip
// animation instance whose first joint moves and turns the camera), both in its owner's frame,
// and evaluates the camera path on demand; the camera blender's rail zone does the riding. It
// owns its reference on the point list and the animation instance. Used by the thread that
// updates its world; an evaluation uses the animation engine's scratch stack for its duration.
#pragma once
#include "engine/framework/component.h"
#include "engine/framework/line_points_cache.h"

struct hxAnimEngine;
struct hxAnimLayersInstance;
struct hxComponentOverride;

struct hxGameEntityComponentCameraRail : hxGameEntityComponent {
  hxLinePointsHandle trackingPath = {nullptr, 0};  // list null: none
  hxAnimLayersInstance* cameraPath = nullptr;       // null: none
  hxAnimEngine* animEngine = nullptr;
  hxLinePointsCache* pointLists = nullptr;
  bool missingPathLogged = false;

  // Properties: the tracking path's point-list file and the camera path's clip name, both
  // strings, empty for none.
  void init(hxGameEngineSystems* engineSystems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* engineSystems, hxHeap* heap) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  uint32_t getQueryCategory() override;
  uint32_t queryFlag() override;

  const hxPointList* getTrackingPath() const { return trackingPath.list; }
  hxAnimLayersInstance* getCameraPath() const { return cameraPath; }
  // The camera pose on the rail at time t in world space, from the clip restarted at 0 each
  // call so the answer depends on t alone. Without a camera path: the owner's world transform
  // (logged once).
  Matrix4x4* evaluatePathTransform(Matrix4x4* out, float t);
  // The camera path's length in seconds; 0 without one.
  float cameraPathLength() const;
  Matrix4x4 evaluateCameraPathTransformAtStart();
  Matrix4x4 evaluateCameraPathTransformAtEnd();

  // Swaps the held resources; an empty or null name leaves none.
  void setTrackingPath(const char* fileName);
  void setCameraPath(const char* clipName);
};

// The length in seconds of a camera path (the clip its first state plays); 0 without one.
float hxCameraPathLength(const hxAnimLayersInstance* path);
// A camera path's first joint at time t: the path's first layer restarted in state 0 at time 0,
// advanced to t and evaluated on engine's scratch stack, so the answer depends on t alone. False
// (out untouched) without a path, an engine or a joint.
bool hxCameraPathEvaluate(hxAnimLayersInstance* path, hxAnimEngine* engine, float t, hxDualQuat* out);

// Level overrides of a CameraRail component: its point list and its camera-path clip.
void hxCameraRailOverridePointList(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                   const hxComponentOverride* override);
void hxCameraRailOverrideClip(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                              const hxComponentOverride* override);
