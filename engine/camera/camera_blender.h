// hxGameCameraBlender: every world's camera blender. It turns the camera the Camera components
// put into a state's hxGfxCamera into the final one: camera zones (corner zones interpolating
// two or four placed cameras, rail zones riding an animated path) entered and left with blend
// times, stacked and faded as a whole; the player kept inside a screen window; combat targets
// framed as they fade in and out; the boss camera (a sprung point behind the player that probes
// static geometry with the world's ray query); field-of-view zooms; camera sources (the camera
// tracks of playing sequences) blending in over them; shakes. `update` ages it once per world
// update, `computeCamera` writes the final camera. The world creates it on its heap (the lists grow on
// that heap) and destroys it; used by the thread that updates the world, no lock.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"
#include "engine/framework/world_systems.h"

struct hxAnimEngine;
struct hxAnimLayersInstance;
struct hxGfxCamera;
struct hxPointList;
struct hxWorldCameraBlenderOps;

// One camera pose, the unit every blend works on.
struct hxCameraState {
  hxQuaternion rotation;  // of the camera's world matrix (the inverse of its view); any length
  Vector3 position;
  float fov;  // horizontal, radians
  float near;
  float far;
  float exposure;        // tone-map parameters 8, 9 and 10
  float bloomScale;
  float bloomThreshold;

  static hxCameraState fromGfxCamera(const hxGfxCamera& camera);
  // Sets camera's perspective (its own aspect kept), view and three tone-map parameters.
  static void applyToGfxCamera(hxGfxCamera* camera, const hxCameraState& state);
  // a at t = 0, b at t = 1; the rotation by a spherical interpolation.
  static hxCameraState blend(const hxCameraState& a, const hxCameraState& b, float t);
  // Σ wᵢ × valueᵢ (weights not renormalised); the rotation's sum, each turned to the first's
  // side, normalised.
  static hxCameraState blendWeighted(const hxCameraState* cameras, const float* weights, uint32_t count);
};

enum hxCameraZoneKind : uint32_t { CameraZoneCorners = 0, CameraZoneRail = 1 };

// A zone's definition, copied by value.
struct hxCameraZone {
  hxCameraState cameras[4];  // the first cameraCount are set
  float cornerWeights[4];
  union {
    Matrix4x4 worldToZone;  // corner zones: the zone box becomes the unit cube
    hxDualQuat railFrame;   // rail zones: the rail's transform
  };
  const hxPointList* trackingPath;  // rail zones, in rail space; not owned
  hxAnimLayersInstance* cameraPath;  // rail zones: its first joint is the camera; not owned
  uint32_t cameraCount;  // corners: 2 or 4 (else the first camera alone); rails: 2
  uint32_t kind;         // hxCameraZoneKind
};

struct hxCameraStackEntry {
  hxCameraState camera;
  float blendDuration;  // seconds
  float blendElapsed;
};

struct hxCameraZoneSlot {
  hxCameraZone zone;
  float blendTime;  // the one the zone was entered with
  uint32_t handle;  // hxCameraZoneNone when free
};

// A corner zone's box, given in the space of its transform.
struct hxCameraZoneBox {
  Matrix4x4 transform;
  Vector3 min;
  Vector3 max;
};

// A camera that blends in over the others while it plays.
struct hxCameraSource {
  float blendDuration;  // seconds for a full fade
  float weight;         // 0..1
  float direction;      // +1 fading in, -1 fading out
  uint32_t hasCamera;   // 1 when the last evaluation gave a camera
  hxCameraState camera;  // the last camera it gave
  hxCameraSourceFunction evaluate;
  void* userData;  // with evaluate, identifies the source
};

struct hxCameraShake {
  float duration;
  float elapsed;
  float amplitude;
  float frequency;  // cycles per second
};

struct hxCameraZoom {
  float angle;  // radians added to the field of view
  float duration;
  float elapsed;
  uint32_t reset;  // 1: returns the field of view to the camera's own
};

struct hxCameraCombatTarget {
  uint32_t id;
  Vector3 position;
  float radius;
  float rate;       // weight change per second
  float maxWeight;  // also its sort priority
  float weight;
  uint32_t refreshed;  // 1 when reported since the last update
  float scriptValue;   // the fifth number a script reports; kept, read by no step
};

constexpr uint32_t hxCameraZoneNone = 0xFFFFFFFF;  // a free slot's handle, and a refused zone's
constexpr uint16_t hxCameraZoneSlotNone = 0xFFFF;
constexpr uint32_t hxCameraZoneSlotCount = 4;
// Where the boss camera wants to stand from the player, in player radii: this far behind it, away
// from the focus, and this far above it. Scripts that judge whether it has room read them.
constexpr float hxBossCameraBackRadii = 10.5f;
constexpr float hxBossCameraUpRadii = 1.5f;

struct hxGameCameraBlender {
  hxCameraZone currentZone = {};  // the top zone's definition; kept after the last zone is left
  hxInlineArray<hxCameraStackEntry, 2> zoneStack;  // cameras being blended, oldest first
  hxCameraZoneSlot zoneSlots[hxCameraZoneSlotCount] = {};
  uint16_t zoneFreeNext[hxCameraZoneSlotCount] = {1, 2, 3, hxCameraZoneSlotNone};
  uint16_t zoneFreeHead = 0;
  uint16_t zoneGeneration = 0;  // high half of the next handle
  hxInlineArray<uint32_t, 1> zoneHandles;  // the present zones, in the order entered
  hxInlineArray<hxCameraCombatTarget, 16> combatTargets;
  hxInlineArray<hxCameraShake, 4> shakes;
  hxInlineArray<hxCameraZoom, 4> zooms;  // applied in order
  hxInlineArray<hxCameraSource, 1> sources;  // applied in order, oldest first
  float zoneBlendElapsed = 0.0f;  // the global zone weight is elapsed / duration
  float zoneBlendDuration = 0.0f;
  float zoneBlendDirection = -1.0f;
  Vector3 playerPosition = {};  // the last one given to setZonePosition
  float playerRadius = 0.1f;
  hxAnimEngine* animEngine = nullptr;  // rail zones evaluate on its scratch stack
  Vector3 focusPoint = {};
  Vector3 lastCameraPosition = {};
  Vector3 bossPosition = {};
  Vector3 bossVelocity = {};
  Vector3 bossLookTarget = {};
  float bossWeight = 0.0f;
  float bossWeightTarget = 0.0f;
  uint32_t bossValid = 0;
  hxCameraRayQuery rayQuery = nullptr;
  void* rayQueryUser = nullptr;
  uint32_t bossCollisionEnabled = 1;
  Vector3 lastCameraForward = {0.0f, 0.0f, -1.0f};  // of the last final camera
  Vector3 bossHeading = {0.0f, 0.0f, -1.0f};  // the last horizontal view direction the boss camera had

  hxGameCameraBlender();
  hxGameCameraBlender(const hxGameCameraBlender&) = delete;
  hxGameCameraBlender& operator=(const hxGameCameraBlender&) = delete;

  // A blender on heap, its lists on heap, its defaults set; null (logged) when heap is full.
  static hxGameCameraBlender* create(hxHeap* heap, hxAnimEngine* animEngine);
  // Empties the lists and frees the blender; null is ignored.
  static void destroy(hxHeap* heap, hxGameCameraBlender* blender);
  // Back to what create gives, except playerRadius, animEngine and the ray-query hook.
  void reset();

  // Jumps to what the present zones show, without blends: a zone fade-in completed (a fade-out
  // ended, the zones reset), the stack reduced to its top entry with its blend done; combat
  // targets, sources, zooms and shakes dropped; the boss camera out and its collision on. For a
  // player put somewhere else at once.
  void cut();

  // The global zone weight: elapsed / duration, or with duration 0: 1 while the direction is >= 0.
  float zoneWeight() const;
  // blend(a, e.camera, s), s the smoothstep of the entry's progress.
  static hxCameraState blendStackEntry(const hxCameraState& a, const hxCameraStackEntry& e);

  // Enter a corner zone over count (2 or 4) cameras; the handle, or hxCameraZoneNone (logged)
  // when the four slots are taken.
  uint32_t enterZone(float blendTime, const hxCameraZoneBox& box, hxGfxCamera* const* cameras, const float* weights,
                     uint32_t count, const Vector3& position);
  // Enter a rail zone over two cameras; the same results.
  uint32_t enterZoneRail(float blendTime, const Matrix4x4& railTransform, hxGfxCamera* const* cameras,
                         const float* weights, const hxPointList* trackingPath, hxAnimLayersInstance* cameraPath,
                         const Vector3& position);
  // What both enter operations share.
  uint32_t pushZone(const hxCameraZone& zone, float blendTime, hxGfxCamera* const* cameras, const float* weights,
                    uint32_t count, const Vector3& position);
  // Leaves a present zone; any other handle is ignored.
  void leaveZone(uint32_t handle, const Vector3& position);
  // Re-evaluates the top stack camera at position and keeps position.
  void setZonePosition(const Vector3& position);
  // currentZone's camera at position.
  hxCameraState evaluateZoneCamera(const Vector3& position);

  // Appends a source fading in over blendTime (at once when 0); a source already present with
  // this evaluate and userData is restarted in its place instead.
  void addCameraSource(float blendTime, hxCameraSourceFunction evaluate, void* userData);
  void removeCameraSource(float blendTime, hxCameraSourceFunction evaluate, void* userData);
  void addShake(float amplitude, float duration, float frequency);
  void addZoom(float degrees, float duration);
  void clearZoom(float duration);
  // Reports a target for this update: every target with id gets position and maxWeight (its
  // radius, rate and scriptValue stay as first given); an unknown id is appended at weight 0.
  // A target must be reported every update to keep its weight. A rate <= 0 never raises it.
  void addCombatTarget(uint32_t id, const Vector3& position, float radius, float maxWeight, float scriptValue,
                       float rate);
  // The boss camera's share moves towards weight at one unit per second.
  void setBossCameraWeight(float weight) { bossWeightTarget = weight; }
  // The share last set, not the current one.
  float getBossCameraWeight() const { return bossWeightTarget; }
  // Whether the boss camera is pulled in front of static geometry it moves through.
  void setIsEnableBossCameraCollision(bool enabled) { bossCollisionEnabled = enabled ? 1 : 0; }

  // Ages the zones, combat targets, boss camera, sources, zooms and shakes by dt seconds.
  void update(float dt);
  // The final camera from camera's own, written back into it.
  void computeCamera(hxGfxCamera* camera);

  // Ascending by (bit pattern of maxWeight << 32) | id, compared unsigned.
  void sortCombatTargets();
  // The player and the targets' positions weighted by their weights; kept when there is none.
  void updateFocusPoint();
  // a moved (position only) so the player's sphere lies in the screen window x in [-0.5, 0.5],
  // y in [-0.85, 0.55] of a camera of aspect; a unchanged when a has no usable projection.
  hxCameraState keepInFrame(const hxCameraState& a, float aspect) const;
  // a moved towards the focus point and turned to look at it by the combat targets' weight, so
  // their spheres stay in the same window.
  hxCameraState frameCombatTargets(const hxCameraState& a, float aspect) const;
  // a blended towards the boss camera by bossWeight.
  hxCameraState applyBossCamera(const hxCameraState& a) const;

 private:
  void resetZones();
  void updateCombatTargets(float dt);
  void updateBossCamera(float dt);
  void moveBossCamera(float dt);
  // True when the ray query finds static geometry between from and to, its point in hitPoint;
  // false without a hook or a hit.
  bool castRay(const Vector3& from, const Vector3& to, Vector3* hitPoint) const;
};

// Where a rail zone's tracking path has brought point, in [0, 1]: the projection onto the
// segment for two points, else the arc length to the nearest point of the polyline over the
// whole length; 0 for fewer than two points or a path of no length.
float hxCameraTrackingProgress(const hxPointList* path, const Vector3& point);

// The camera module's per-world operations.
extern const hxWorldCameraBlenderOps hxCameraBlenderWorldOps;
