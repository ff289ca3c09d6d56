/*
 * Holds and evaluates a level's rail camera. Two resources are held and swapped through setters: a
 * point list taken from the engine's point-list cache, and a one-clip animation-layers instance
 * from the animation engine. init and each level override call those setters, which first give
 * back whatever was held. evaluatePathTransform replays the clip from time 0 to t, turns the first
 * joint's dual quaternion into a matrix, and puts it in the owner's world frame. When there is no
 * path, it falls back to that frame and logs the fact once.
 */
#include "engine/camera/camera_rail.h"

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/anim_tree.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/level.h"

namespace {

bool empty(const char* s) { return !s || !s[0]; }

// The local matrix of a joint pose: the rotation of its real part for row vectors (scaled by
// 2 / |r|^2, so an unnormalised real part still gives a rotation) and the translation 2 d r*.
Matrix4x4 poseMatrix(const hxDualQuat& q) {
  const hxQuaternion& r = q.real;
  const hxQuaternion& d = q.dual;
  const float n = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  // A zero real part gives s = 0, so the rotation block becomes the identity. For a unit real
  // part, n = 1 and s = 2, the usual factor. For r = (0, 0, 0, 2), n = 4 and s = 0.5, so the
  // diagonal stays 1 and every off-diagonal term is 0.
  const float s = n > 0.0f ? 2.0f / n : 0.0f;
  const float x = r.x, y = r.y, z = r.z, w = r.w;
  Matrix4x4 m = {{1 - (y * y + z * z) * s, (x * y + w * z) * s, (x * z - w * y) * s, 0,
                  (x * y - w * z) * s, 1 - (x * x + z * z) * s, (w * x + y * z) * s, 0,
                  (w * y + x * z) * s, (y * z - w * x) * s, 1 - (x * x + y * y) * s, 0,
                  0, 0, 0, 1}};
  // The vector part of 2 d r*, with r* = (-x, -y, -z, w).
  m.m[12] = 2.0f * (-d.w * x + d.x * w - d.y * z + d.z * y);
  m.m[13] = 2.0f * (-d.w * y + d.y * w - d.z * x + d.x * z);
  m.m[14] = 2.0f * (-d.w * z + d.z * w - d.x * y + d.y * x);
  return m;
}

hxGameEntityComponentCameraRail* railOf(hxGameEntityComponent* component) {
  return static_cast<hxGameEntityComponentCameraRail*>(component);
}

}  // namespace

void hxGameEntityComponentCameraRail::init(hxGameEngineSystems* engineSystems, hxHeap*, const uint64_t* values,
                                           const uint32_t* kinds, uint32_t count) {
  // Every held field is reset before the setters run, because each setter first releases what the
  // field holds and must not see an uninitialised handle or pointer.
  animEngine = engineSystems ? engineSystems->animEngine : nullptr;
  pointLists = engineSystems ? engineSystems->linePointsCache : nullptr;
  trackingPath = {nullptr, 0};
  cameraPath = nullptr;
  missingPathLogged = false;
  priority = PriorityLow;
  // Properties 0 and 1 are the point-list file and the clip name.
  setTrackingPath(stringProperty(values, kinds, count, 0));
  setCameraPath(stringProperty(values, kinds, count, 1));
}

void hxGameEntityComponentCameraRail::release(hxGameEngineSystems*, hxHeap*) {
  // Passing null through the setters gives back both resources and leaves none held.
  setTrackingPath(nullptr);
  setCameraPath(nullptr);
}

void hxGameEntityComponentCameraRail::setTrackingPath(const char* fileName) {
  // A reference exists only when a cache was there to acquire it, so without a cache nothing is
  // released.
  if (trackingPath.list && pointLists) pointLists->release(&trackingPath);
  trackingPath = {nullptr, 0};
  if (empty(fileName)) return;
  if (!pointLists) {
    hxLogStub("camera rail: no point-list cache for '%s'\n", fileName);
    return;
  }
  pointLists->acquire(&trackingPath, fileName);
}

void hxGameEntityComponentCameraRail::setCameraPath(const char* clipName) {
  if (cameraPath && animEngine) {
    // The definition is read first because the instance is destroyed and its memory freed before
    // that definition's cache reference is dropped.
    auto* definition = const_cast<hxAnimLayersDefinition*>(cameraPath->definition);
    hxAnimLayersInstance::destroy(&animEngine->layersCache, cameraPath);
    hxFree(&animEngine->heap, cameraPath);
    hxAnimEngine::releaseAnimLayers(&animEngine->layersCache, definition);
  }
  cameraPath = nullptr;
  // Resetting the flag lets a new missing path be logged again.
  missingPathLogged = false;
  if (empty(clipName)) return;
  if (!animEngine) {
    hxLogStub("camera rail: no animation engine for clip '%s'\n", clipName);
    return;
  }
  cameraPath = hxAnimEngine::createClipLayersInstance(animEngine, clipName);
}

void hxGameEntityComponentCameraRail::addToGameEntity(hxGameEntity* entity, hxHeap*) { entity->addTransform(); }

void hxGameEntityComponentCameraRail::removeFromGameEntity(hxGameEntity* entity, hxHeap*) {
  entity->removeTransform();
}

uint32_t hxGameEntityComponentCameraRail::getQueryCategory() { return 1; }

uint32_t hxGameEntityComponentCameraRail::queryFlag() { return 0; }

Matrix4x4* hxGameEntityComponentCameraRail::evaluatePathTransform(Matrix4x4* out, float t) {
  // Without an owner or its world transform, the identity stands in as the rail's frame.
  const Matrix4x4* ownerWorld = owner ? owner->getWorldTransform() : nullptr;
  const Matrix4x4 w = ownerWorld ? *ownerWorld : hxMatrix4x4Identity();
  hxDualQuat pose;
  if (!hxCameraPathEvaluate(cameraPath, animEngine, t, &pose)) {
    if (!missingPathLogged) hxLogStub("camera rail: no camera path; the rail answers its entity's transform\n");
    missingPathLogged = true;
    *out = w;
    return out;
  }
  *out = hxMatrix4x4Multiply(poseMatrix(pose), w);
  return out;
}

float hxGameEntityComponentCameraRail::cameraPathLength() const { return hxCameraPathLength(cameraPath); }

float hxCameraPathLength(const hxAnimLayersInstance* path) {
  if (!path) return 0.0f;
  // The length is that of the first clip in the first tree of the first state set; any missing
  // link gives 0. The definition itself is read unchecked.
  const hxAnimStatesDefinition* states = path->definition->stateSets[0];
  const hxAnimTree* tree = states ? states->trees[0] : nullptr;
  return tree && tree->clipCount > 0 && tree->clips[0] ? tree->clips[0]->length : 0.0f;
}

bool hxCameraPathEvaluate(hxAnimLayersInstance* path, hxAnimEngine* engine, float t, hxDualQuat* out) {
  if (!path || !engine || path->definition->jointCount == 0) return false;
  // State 0 is re-entered at time 0 on every call, so a query for t = 2 made after one for t = 5
  // still gives the pose 2 s into the clip.
  hxAnimStatesInstance::changeToState(path->states[0], 0, 0.0f);
  hxAnimLayersInstance::update(path, t);
  hxAnimLayersInstance::evaluate(path, &engine->scratch, t);
  *out = path->outputPose[0];
  return true;
}

Matrix4x4 hxGameEntityComponentCameraRail::evaluateCameraPathTransformAtStart() {
  Matrix4x4 m;
  evaluatePathTransform(&m, 0.0f);
  return m;
}

Matrix4x4 hxGameEntityComponentCameraRail::evaluateCameraPathTransformAtEnd() {
  Matrix4x4 m;
  // Without a path the length is 0, so the end pose equals the start pose.
  evaluatePathTransform(&m, cameraPathLength());
  return m;
}

void hxCameraRailOverridePointList(hxGameEngineSystems*, hxGameEntityComponent* component,
                                   const hxComponentOverride* override) {
  // An empty or null override string clears the held point list.
  railOf(component)->setTrackingPath(override->value.string);
}

void hxCameraRailOverrideClip(hxGameEngineSystems*, hxGameEntityComponent* component,
                              const hxComponentOverride* override) {
  railOf(component)->setCameraPath(override->value.string);
}
