// One frame of a world's camera blender, beside its baseline in this binary: the player's zone
// position, `update` and `computeCamera` over two corner zones and a rail zone blending (a
// 32-point tracking path, a one-clip camera path), two camera sources, two shakes and two zooms.
// The baseline does the same arithmetic in one plain function on local values (the same
// inversions, conversions, slerps, rail evaluation and blends; no lists, no records). The combat
// pair adds 16 combat targets reported every frame and the boss camera with its four obstruction
// rays and its pull-in against a physics world of one static box; its baseline adds the same
// target sort, framing arithmetic and five ray queries, called directly. An item is a frame.
#include "bench/bench_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_rail.h"
#include "engine/core/file_system.h"
#include "engine/core/heap.h"
#include "engine/framework/line_points_cache.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "tools/content/clip_writer.h"

namespace {

// The step that every blender update and every plain frame advances by; the plain frame adds it to
// its own elapsed time, so both paths see the same clock.
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kLong = 1.0e9f;  // blend times and durations that never run out during a run
// The tracking path has this many points, so the plain rail projection walks 31 segments each
// frame.
constexpr uint32_t kTrackPoints = 32;

// Builds a camera from a camera state with the given position and fov. The yaw quaternion {0,
// sin(turn), 0, cos(turn)} turns by twice `turn` about y, so turn 0.2 gives about 0.4 rad. The
// aspect is 16:9 before the state is applied.
hxGfxCamera cameraAt(Vector3 position, float fov, float turn) {
  hxGfxCamera camera;
  camera.aspect = 16.0f / 9.0f;
  const hxCameraState state = {{0.0f, std::sin(turn), 0.0f, std::cos(turn)}, position, fov, 0.1f, 500.0f,
                               1.0f, 0.1f, 2.0f};
  hxCameraState::applyToGfxCamera(&camera, state);
  return camera;
}

// Camera-source callback: the user pointer is the placed camera itself, so each source hands back
// the same camera whenever it is asked.
hxGfxCamera* sourceCamera(void* user) { return static_cast<hxGfxCamera*>(user); }

// An animation engine over a temporary folder holding one camera-path clip, a tracking path, the
// placed cameras and a blender; removes the folder when done.
struct Scene {
  // Stays empty when mkdtemp fails; the destructor relies on that to skip the file-system shutdown
  // and the removals.
  std::string root;
  std::vector<uint8_t> filesRegion = std::vector<uint8_t>(1u << 20);
  // aligned_alloc needs a size that is a multiple of the alignment; 2 MiB and 64 KiB are both
  // multiples of 64. Both regions are released with std::free.
  void* animRegion = std::aligned_alloc(64, 2u << 20);
  void* scratchRegion = std::aligned_alloc(64, 64u << 10);
  std::vector<uint8_t> heapRegion = std::vector<uint8_t>(1u << 20);
  hxFileSystem files;
  hxAnimEngine engine;
  hxHeap heap = {nullptr};
  hxAnimLayersInstance* path = nullptr;
  std::vector<Vector3> trackPoints;
  // A count and pointer into trackPoints, so the vector must not grow once this is set.
  hxPointList track = {};
  // Cameras 0 to 3 serve the corner zones, 4 and 5 the rail zone, and 6 and 7 the two sources.
  hxGfxCamera cameras[8];
  // The rail zone's frame: no rotation, moved to (5, 0, -3).
  Matrix4x4 rail = hxMatrix4x4Identity();
  bool ready = false;
  bool started = false;

  // Any early return leaves `ready` false, and each benchmark then skips with an error.
  Scene() {
    char pattern[] = "/tmp/hx_camera_bench_XXXXXX";
    // mkdtemp rewrites the X's in place with a fresh directory name.
    if (!mkdtemp(pattern)) return;
    root = pattern;
    mkdir((root + "/anim").c_str(), 0700);
    // A 2-second clip whose single joint "root" goes from the identity at its first key to a
    // quarter turn about y at its second.
    ClipWriter clip = ClipWriter::laidOut({{0.0f, 2.0f}});
    clip.length = 2.0f;
    clip.names = {"root"};
    clip.keys[0].value = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    clip.keys[1].value = {{0, 0.70710678f, 0, 0.70710678f}, {1.41421356f, 0, 1.41421356f, 0}};
    const std::vector<uint8_t> bytes = clip.bytes();
    if (FILE* f = std::fopen((root + "/anim/path.clip").c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    files.startup(filesRegion.data(), filesRegion.size(), nullptr, (root + "/anim/").c_str());
    // On failure `started` stays false, so the destructor neither shuts the animation engine down
    // nor destroys the heap.
    if (!hxAnimEngine::startup(&engine, animRegion, 2u << 20, scratchRegion, 64u << 10, &files, nullptr)) return;
    started = true;
    hxHeap::create(&heap, heapRegion.data(), heapRegion.size());
    path = hxAnimEngine::createClipLayersInstance(&engine, "anim/path.clip");
    for (uint32_t i = 0; i < kTrackPoints; ++i) {
      const float a = 0.1f * float(i);
      trackPoints.push_back({2.0f * float(i), 0.0f, 3.0f * std::sin(a)});
    }
    track = {kTrackPoints, trackPoints.data()};
    for (uint32_t i = 0; i < 8; ++i)
      cameras[i] = cameraAt({float(i), 2.0f, -float(i)}, 0.9f + 0.05f * float(i), 0.2f * float(i));
    rail.m[12] = 5.0f;
    rail.m[14] = -3.0f;
    // Only a clip instance that was actually made marks the scene usable; a failed write or load
    // leaves `path` null.
    ready = path != nullptr;
  }

  ~Scene() {
    if (path) {
      // The definition is read before the instance is destroyed and freed, because `path` cannot
      // be touched after hxFree.
      auto* definition = const_cast<hxAnimLayersDefinition*>(path->definition);
      hxAnimLayersInstance::destroy(&engine.layersCache, path);
      hxFree(&engine.heap, path);
      hxAnimEngine::releaseAnimLayers(&engine.layersCache, definition);
    }
    if (started) {
      hxAnimEngine::shutdown(&engine);
      hxHeap::destroy(&heap);
    }
    if (!root.empty()) files.shutdown();
    std::free(animRegion);
    std::free(scratchRegion);
    // The file goes first, then the directories innermost first, because rmdir only removes empty
    // directories.
    if (!root.empty()) {
      std::remove((root + "/anim/path.clip").c_str());
      rmdir((root + "/anim").c_str());
      rmdir(root.c_str());
    }
  }

  // The player at frame i, walking along the track.
  Vector3 player(uint32_t i) const {
    // s runs from 0 to 61.9 and wraps every 600 frames. Relative to the rail origin (5, 0, -3) the
    // player sits at (s, 0, 3 sin(0.05 s)), which is exactly the track's curve, since point i is
    // at x = 2i with z = 3 sin(0.1 i). For example, i = 300 gives s = 31 and the player at about
    // (36, 0, 0).
    const float s = float(i % 600) * (62.0f / 600.0f);
    return {s + 5.0f, 0.0f, 3.0f * std::sin(0.05f * s) - 3.0f};
  }
};

// The previous frame's zones, sources, shakes and zooms on a new blender.
hxGameCameraBlender* makeBlender(Scene& scene) {
  // Every call builds the same stack: two box zones at x = 10, the rail zone, two sources, two
  // shakes and two zooms, all with kLong times. The plain frame mirrors this stack with its shake
  // amplitudes 0.2 and 0.1 and its zooms of +10 and -4.
  hxGameCameraBlender* blender = hxGameCameraBlender::create(&scene.heap, &scene.engine);
  const float weights[4] = {1, 1, 1, 1};
  hxGfxCamera* corners[4] = {&scene.cameras[0], &scene.cameras[1], &scene.cameras[2], &scene.cameras[3]};
  Matrix4x4 box = hxMatrix4x4Identity();
  box.m[12] = 10.0f;
  blender->enterZone(kLong, {box, {-20, -5, -20}, {20, 5, 20}}, corners, weights, 4, scene.player(0));
  // The second zone reuses the last two corner cameras (2 and 3) with the first two weights.
  blender->enterZone(kLong, {box, {-20, -5, -20}, {20, 5, 20}}, corners + 2, weights, 2, scene.player(0));
  hxGfxCamera* railCameras[2] = {&scene.cameras[4], &scene.cameras[5]};
  blender->enterZoneRail(kLong, scene.rail, railCameras, weights, &scene.track, scene.path, scene.player(0));
  blender->addCameraSource(kLong, sourceCamera, &scene.cameras[6]);
  blender->addCameraSource(kLong, sourceCamera, &scene.cameras[7]);
  blender->addShake(0.2f, kLong, 1.5f);
  blender->addShake(0.1f, kLong, 4.0f);
  blender->addZoom(10.0f, kLong);
  blender->addZoom(-4.0f, kLong);
  return blender;
}

void BlenderFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the camera path could not be made");
    return;
  }
  hxGameCameraBlender* blender = makeBlender(scene);
  hxGfxCamera free = cameraAt({0, 3, 8}, 1.0f, 0.1f);
  uint32_t i = 0;
  // ++i makes the first timed frame 1, matching the baseline. A fresh copy of the free camera each
  // frame gives computeCamera the same input every time.
  for (auto _ : state) {
    blender->setZonePosition(scene.player(++i));
    blender->update(kFrame);
    hxGfxCamera camera = free;
    blender->computeCamera(&camera);
    benchmark::DoNotOptimize(camera.view);
  }
  hxGameCameraBlender::destroy(&scene.heap, blender);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BlenderFrame);

// ---- the baseline: the same arithmetic on local values ----

struct Pose {
  float q[4];
  float p[3];
  float v[6];  // fov, near, far and the three tone values
};

// Inverting the view gives the camera's world transform: its rotation becomes the quaternion and
// m[12..14] become the position. fov, near, far and tone values 7 to 9 fill v in that order.
Pose poseOf(const hxGfxCamera& camera) {
  const Matrix4x4 w = hxMatrix4x4Inverse(camera.view);
  const hxQuaternion q = hxQuaternionFromMatrix(w);
  return {{q.x, q.y, q.z, q.w},
          {w.m[12], w.m[13], w.m[14]},
          {camera.fov, camera.near, camera.far, camera.toneMap[7], camera.toneMap[8], camera.toneMap[9]}};
}

// Lerps position and values and slerps the rotation along the shorter arc: theta is at most pi/2,
// and b is flipped when the dot product is negative. For example, identity to a quarter turn about
// y at t = 0.5 gives c = s = 0.7071 and theta = pi/4, so ka = kb = 0.5412 and q = (0, 0.3827, 0,
// 0.9239), an eighth turn.
Pose slerp(const Pose& a, const Pose& b, float t) {
  Pose out;
  for (int k = 0; k < 3; ++k) out.p[k] = a.p[k] + (b.p[k] - a.p[k]) * t;
  for (int k = 0; k < 6; ++k) out.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
  float c = a.q[0] * b.q[0] + a.q[1] * b.q[1] + a.q[2] * b.q[2] + a.q[3] * b.q[3];
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  const float s = std::sqrt(1.0f - c * c);
  // s is zero only for equal or opposite rotations, where dividing by it would fail, so a plain
  // lerp is used there.
  if (s == 0.0f) {
    for (int k = 0; k < 4; ++k) out.q[k] = a.q[k] * (1.0f - t) + b.q[k] * t;
    return out;
  }
  const float theta = std::atan2(s, std::fabs(c));
  const float sign = c < 0.0f ? -1.0f : 1.0f;
  const float ka = std::sin((1.0f - t) * theta) / s, kb = sign * std::sin(t * theta) / s;
  for (int k = 0; k < 4; ++k) out.q[k] = a.q[k] * ka + b.q[k] * kb;
  return out;
}

// Smoothstep, 3p² - 2p³: 0 at 0, 0.5 at 0.5 and 1 at 1.
float smooth(float p) { return (3.0f - 2.0f * p) * p * p; }

// The plain frame's fixed values, made once.
struct PlainScene {
  // Each zone is represented by the pose of its first camera.
  Pose corner, pair, rail0;
  hxDualQuat frame;
  float length;
  hxGfxCamera free;
  float elapsed = 0.0f;

  explicit PlainScene(Scene& scene)
      : corner(poseOf(scene.cameras[0])), pair(poseOf(scene.cameras[2])), rail0(poseOf(scene.cameras[4])) {
    const hxQuaternion real = hxQuaternionFromMatrix(scene.rail);
    const hxQuaternion tr = hxQuaternionMultiply({scene.rail.m[12], scene.rail.m[13], scene.rail.m[14], 0.0f}, real);
    // A dual quaternion: the rotation as the real part, and half of the translation times that
    // rotation as the dual part.
    frame = {real, {0.5f * tr.x, 0.5f * tr.y, 0.5f * tr.z, 0.5f * tr.w}};
    length = hxCameraPathLength(scene.path);
    free = cameraAt({0, 3, 8}, 1.0f, 0.1f);
  }
};

// One plain frame; combat (when given) runs on the pose after the zones, before the zooms.
template <typename Combat>
void plainFrame(Scene& scene, PlainScene& plain, uint32_t i, Combat&& combat) {
  // The rail camera at the player's position.
  const Vector3 player = scene.player(i);
  // Takes the player into rail space, where the track's points live.
  const Vector3 local = hxTransformPoint(player, hxDualQuat::toMatrix(hxDualQuat::inverse(plain.frame)));
  float total = 0.0f, best = INFINITY, arc = 0.0f;
  // Finds the nearest point on the polyline. Each segment's projection u is clamped to [0, 1], and
  // the closest offset keeps its arc length. The strict < keeps the earlier segment on ties. No
  // segment has zero length, since x steps by 2 between points.
  for (uint32_t k = 0; k + 1 < kTrackPoints; ++k) {
    const Vector3 d = scene.trackPoints[k + 1] - scene.trackPoints[k];
    const float l2 = hxDot(d, d), l = std::sqrt(l2);
    float u = hxDot(local - scene.trackPoints[k], d) / l2;
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    const Vector3 off = local - (scene.trackPoints[k] + d * u);
    if (hxDot(off, off) < best) {
      best = hxDot(off, off);
      arc = total + u * l;
    }
    total += l;
  }
  hxDualQuat joint;
  // Maps the arc fraction onto the camera path's length before evaluating the joint, which then
  // goes through the rail frame.
  hxCameraPathEvaluate(scene.path, &scene.engine, arc / total * plain.length, &joint);
  const hxDualQuat placed = hxDualQuat::multiply(plain.frame, joint);
  const Matrix4x4 placedMatrix = hxDualQuat::toMatrix(placed);
  Pose rail = plain.rail0;
  rail.q[0] = placed.real.x, rail.q[1] = placed.real.y, rail.q[2] = placed.real.z, rail.q[3] = placed.real.w;
  rail.p[0] = placedMatrix.m[12], rail.p[1] = placedMatrix.m[13], rail.p[2] = placedMatrix.m[14];

  // The sources' cameras, the zone stack, the zooms, the sources and the shakes.
  plain.elapsed += kFrame;
  const float elapsed = plain.elapsed;
  const Pose source0 = poseOf(scene.cameras[6]), source1 = poseOf(scene.cameras[7]);
  hxGfxCamera camera = plain.free;
  Pose a = poseOf(camera);
  // With kLong as the denominator, the blends barely move: after 60 frames elapsed/kLong is 1e-9
  // and smooth gives about 3e-18. They are still computed every frame.
  const float progress = smooth(elapsed / kLong);
  // Blends corner into pair into rail, all by the same progress.
  Pose z = slerp(slerp(plain.corner, plain.pair, progress), rail, progress);
  a = slerp(a, z, smooth(elapsed / kLong));
  combat(a, player, camera.aspect);
  const float k = progress;
  // Zooms are in degrees; 0.017453292 converts them to radians before they are added to the fov.
  a.v[0] += k * 10.0f * 0.017453292f + k * -4.0f * 0.017453292f;
  a = slerp(slerp(a, source0, smooth(elapsed / kLong)), source1, smooth(elapsed / kLong));
  // A zero dual part yields a matrix holding the rotation only.
  const Matrix4x4 turn = hxDualQuat::toMatrix({{a.q[0], a.q[1], a.q[2], a.q[3]}, {0, 0, 0, 0}});
  for (float amplitude : {0.2f, 0.1f}) {
    // Each shake fades linearly over kLong. v moves the position along the rotation's second row
    // and h along its first.
    const float g = 1.0f - elapsed / kLong, w = 18.849556f * amplitude;
    const float v = amplitude * g * (0.65f * std::sin(w * (elapsed + 0.3f)) + std::sin(w * elapsed));
    const float h = amplitude * g * 0.27f * (0.85f * std::sin(w * (elapsed + 0.17f)) + std::sin(w * (elapsed + 1.25f)));
    for (int c = 0; c < 3; ++c) a.p[c] += turn.m[4 + c] * v + turn.m[c] * h;
  }
  Matrix4x4 world = turn;
  world.m[12] = a.p[0], world.m[13] = a.p[1], world.m[14] = a.p[2];
  camera.setPerspectiveProjection(a.v[0], camera.aspect, a.v[1], a.v[2]);
  camera.setView(hxMatrix4x4Inverse(world));
  camera.toneMap[7] = a.v[3], camera.toneMap[8] = a.v[4], camera.toneMap[9] = a.v[5];
  benchmark::DoNotOptimize(camera.view);
}

void BlenderFrameBaseline(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the camera path could not be made");
    return;
  }
  PlainScene plain(scene);
  uint32_t i = 0;
  // The empty combat hook leaves the pose after the zones untouched.
  for (auto _ : state) plainFrame(scene, plain, ++i, [](Pose&, const Vector3&, float) {});
  hxBenchPerItem(state, 1);
}
BENCHMARK(BlenderFrameBaseline);

// ---- the combat frame: 16 targets and the boss camera against one static box ----

constexpr uint32_t kTargets = 16;
// Shared by the blender's playerRadius and every plain combat distance (10.5r, 1.5r and the fit).
constexpr float kPlayerRadius = 0.5f;

// A running physics engine with a world holding one static slab whose top is at y = 1: the
// targets stand above it and the boss camera's desired points lie inside it, so every
// obstruction ray hits.
struct Physics {
  void* region = std::aligned_alloc(64, 4u << 20);
  hxPhysicsEngine engine{};
  hxPhysicsWorld* world = nullptr;
  btRigidBody* body = nullptr;
  bool ready = false;

  Physics() {
    if (!engine.startup(region, 4u << 20, nullptr, nullptr)) return;
    world = hxPhysicsWorld::create(&engine.heap, 1.0f / 60.0f, 2);
    if (!world) return;
    // Half height 50 centred at y = -49 puts the top at y = 1.
    auto* shape = new btBoxShape(btVector3(200, 50, 200));
    auto* motion = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, -49, 0)));
    // Mass 0 makes the Bullet body static.
    body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, motion, shape, btVector3(0, 0, 0)));
    world->dynamicsWorld->addRigidBody(body, 2, 0xFFFF);
    ready = true;
  }
  // The body is removed from the world before deletion. Its motion state and shape are deleted
  // separately, because the Bullet body does not own them.
  ~Physics() {
    if (body) {
      world->dynamicsWorld->removeRigidBody(body);
      delete body->getMotionState();
      delete body->getCollisionShape();
      delete body;
    }
    if (world) hxPhysicsWorld::destroy(world);
    if (ready || world) engine.shutdown();
    std::free(region);
  }

  // The world's camera ray query: static geometry only.
  static void query(hxCameraRayResult* out, const Vector3& from, const Vector3& to, void* user) {
    *out = {};
    hxPhysicsRayHit hit{};
    if (!hxPhysicsWorld::rayQuery(static_cast<Physics*>(user)->world, from, to, 1, 2, &hit)) return;
    out->point = hit.point;
    out->normal = hit.normal;
    out->hit = hit.object ? 1 : 0;
  }
};

// Target j at frame i: circling ahead of the player, above the slab.
Vector3 targetAt(const Vector3& player, uint32_t j, uint32_t i) {
  // Each target circles at radius 4 in x and 3 in z around a point 6 ahead of the player in -z, at
  // y = 2 just above the slab. All the angles drift 0.01 rad per frame.
  const float a = 0.3926991f * float(j) + 0.01f * float(i);
  return {player.x + 4.0f * std::cos(a), 2.0f, player.z - 6.0f + 3.0f * std::sin(a)};
}
// Targets 0, 3, 6, 9, 12 and 15 get 0.5 and the other ten get 1.
float targetPriority(uint32_t j) { return j % 3 ? 1.0f : 0.5f; }

void BlenderCombatFrame(benchmark::State& state) {
  Scene scene;
  Physics physics;
  if (!scene.ready || !physics.ready) {
    state.SkipWithError("the camera path or the physics world could not be made");
    return;
  }
  hxGameCameraBlender* blender = makeBlender(scene);
  blender->rayQuery = Physics::query;
  blender->rayQueryUser = &physics;
  blender->playerRadius = kPlayerRadius;
  blender->setBossCameraWeight(1.0f);
  hxGfxCamera free = cameraAt({0, 3, 8}, 1.0f, 0.1f);
  uint32_t i = 0;
  for (auto _ : state) {
    const Vector3 player = scene.player(++i);
    blender->setZonePosition(player);
    // Every target is re-reported each frame under the same id. The baseline uses 0.5 as each
    // target's fit radius and 2 per second as the weight rise.
    for (uint32_t j = 0; j < kTargets; ++j)
      blender->addCombatTarget(j, targetAt(player, j, i), 0.5f, targetPriority(j), 0.0f, 2.0f);
    blender->update(kFrame);
    hxGfxCamera camera = free;
    blender->computeCamera(&camera);
    benchmark::DoNotOptimize(camera.view);
  }
  hxGameCameraBlender::destroy(&scene.heap, blender);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BlenderCombatFrame);

// ---- its baseline: the same arithmetic and rays on local values ----

struct PlainTarget {
  uint32_t id;
  Vector3 position;
  float maxWeight;
  float weight;
};

// For non-negative floats the bit pattern orders like the value, so the keys sort by maxWeight and
// then by id: 0.5 before 1.0. The ids make every key distinct.
uint64_t keyOf(const PlainTarget& t) {
  uint32_t bits;
  std::memcpy(&bits, &t.maxWeight, 4);
  return (uint64_t(bits) << 32) | t.id;
}

// Quicksort in ascending key order. The middle element becomes the pivot at hi; the left part
// recurses and the right part loops. Signed indices let store - 1 reach lo - 1 without wrapping.
void sortPlain(PlainTarget* t, int64_t lo, int64_t hi) {
  while (lo < hi) {
    std::swap(t[(lo + hi) / 2], t[hi]);
    const uint64_t pivot = keyOf(t[hi]);
    int64_t store = lo;
    for (int64_t i = lo; i < hi; ++i)
      if (keyOf(t[i]) < pivot) std::swap(t[i], t[store++]);
    std::swap(t[store], t[hi]);
    sortPlain(t, lo, store - 1);
    lo = store + 1;
  }
}

Vector3 unit(const Vector3& v) { return v * (1.0f / std::sqrt(hxDot(v, v))); }
float clamp1(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

Matrix4x4 worldOf(const Pose& a) {
  Matrix4x4 m = hxDualQuat::toMatrix({{a.q[0], a.q[1], a.q[2], a.q[3]}, {0, 0, 0, 0}});
  m.m[12] = a.p[0], m.m[13] = a.p[1], m.m[14] = a.p[2];
  return m;
}

// Shifts the camera so the player's disc stays on screen. The player goes into camera space with
// its depth clamped between near and far. It is projected with c = 1/tan(fov/2) and clamped so its
// half-extents hx and hy stay within x in [-0.5, 0.5] and y in [-0.85, 0.55]; the result is
// unprojected, and the camera moves by player minus that point. When no bound is crossed the point
// unprojects to the player itself and the shift is zero.
void keepPlain(Pose& a, const Vector3& player, float aspect) {
  const Matrix4x4 world = worldOf(a);
  Vector3 p = hxTransformPoint(player, hxMatrix4x4Inverse(world));
  p.z = p.z < -a.v[2] ? -a.v[2] : (p.z > -a.v[1] ? -a.v[1] : p.z);
  const float t = std::tan(a.v[0] / 2.0f), depth = -p.z, c = 1.0f / t;
  const float hx = kPlayerRadius / (depth * t), hy = kPlayerRadius / (depth * t / aspect);
  float x = c * p.x / depth, y = aspect * c * p.y / depth;
  if (x - hx < -0.5f) x = hx - 0.5f;
  if (x + hx > 0.5f) x = 0.5f - hx;
  if (y - hy < -0.85f) y = hy - 0.85f;
  if (y + hy > 0.55f) y = 0.55f - hy;
  const Vector3 placed = hxTransformPoint({x * depth / c, y * depth / (aspect * c), p.z}, world);
  for (int k = 0; k < 3; ++k) a.p[k] += (&player.x)[k] - (&placed.x)[k];
}

// The three vectors become the matrix's rows. Only the rotation moves toward them, by t; position
// and values stay as in a.
Pose turnTo(const Pose& a, const Vector3& right, const Vector3& up, const Vector3& back, float t) {
  Matrix4x4 m = hxMatrix4x4Identity();
  const Vector3 rows[3] = {right, up, back};
  for (int r = 0; r < 3; ++r) m.m[4 * r] = rows[r].x, m.m[4 * r + 1] = rows[r].y, m.m[4 * r + 2] = rows[r].z;
  const hxQuaternion q = hxQuaternionFromMatrix(m);
  Pose b = a;
  b.q[0] = q.x, b.q[1] = q.y, b.q[2] = q.z, b.q[3] = q.w;
  Pose out = slerp(a, b, t);
  return out;
}

bool plainRay(Physics& physics, const Vector3& from, const Vector3& to, Vector3* point) {
  hxCameraRayResult out;
  Physics::query(&out, from, to, &physics);
  *point = out.point;
  return out.hit != 0;
}

void BlenderCombatFrameBaseline(benchmark::State& state) {
  Scene scene;
  Physics physics;
  if (!scene.ready || !physics.ready) {
    state.SkipWithError("the camera path or the physics world could not be made");
    return;
  }
  PlainScene plain(scene);
  PlainTarget targets[kTargets];
  for (uint32_t j = 0; j < kTargets; ++j) targets[j] = {j, {0, 0, 0}, targetPriority(j), 0.0f};
  // The boss state persists across frames and starts at the free camera's position.
  Vector3 bossPosition = {0, 3, 8}, bossVelocity = {0, 0, 0}, bossLook = {0, 0, 0};
  uint32_t i = 0;
  for (auto _ : state) {
    ++i;
    plainFrame(scene, plain, i, [&](Pose& a, const Vector3& player, float aspect) {
      // Targets, their order and the focus.
      float W = 1.0f;
      Vector3 focus = player;
      for (PlainTarget& t : targets) {
        t.position = targetAt(player, t.id, i);
        // Weight rises 2 per second up to maxWeight: 0.5 after 15 frames, 1 after 30.
        t.weight = std::fmin(t.weight + 2.0f * kFrame, t.maxWeight);
      }
      sortPlain(targets, 0, kTargets - 1);
      for (const PlainTarget& t : targets) W += t.weight, focus = focus + t.position * t.weight;
      focus = focus * (1.0f / W);

      // The boss camera's motion: four obstruction rays, the spring, the steering, the pull-in.
      const float r = kPlayerRadius;
      const Vector3 C = bossPosition, H = player, F = focus;
      const Vector3 look = unit(bossLook - C);
      const Vector3 h = unit({look.x, 0.0f, look.z});
      bossLook = F;
      // B lies 5.25 behind the player along the previous horizontal look, and A lies opposite the
      // focus. q is 0 while n·h >= 0 and reaches 1 when the focus is straight behind; n·h = -0.5
      // gives q = 0.5 and a blend of 0.125 toward A.
      const Vector3 B = {H.x - 10.5f * r * h.x, H.y, H.z - 10.5f * r * h.z};
      const Vector3 A = {H.x + 10.5f * r * (H.x - F.x), H.y, H.z + 10.5f * r * (H.z - F.z)};
      const Vector3 n = unit({F.x - H.x, 0.0f, F.z - H.z});
      const float q = 1.0f - clamp1(1.0f + hxDot(n, h));
      Vector3 X = B + (A - B) * (q * q * q);
      // 0.75 above the player, which is inside the slab, so this ray hits.
      X.y = H.y + 1.5f * r;
      Vector3 hit;
      if (plainRay(physics, F, X, &hit)) {
        const float d0 = std::sqrt(hxDot(hit - X, hit - X));
        const Vector3 u = {F.x - H.x, 0.0f, F.z - H.z}, uPerp = {u.z, 0.0f, -u.x}, e = X - F;
        const Vector3 L = {F.x + e.z, X.y, F.z - e.x}, R = {F.x - e.z, X.y, F.z + e.x}, K = {F.x - e.x, X.y, F.z - e.z};
        const float dL = plainRay(physics, F, L, &hit) ? std::sqrt(hxDot(hit - L, hit - L)) : 0.0f;
        const float dR = plainRay(physics, F, R, &hit) ? std::sqrt(hxDot(hit - R, hit - R)) : 0.0f;
        const float dK = plainRay(physics, F, K, &hit) ? std::sqrt(hxDot(hit - K, hit - K)) : 0.0f;
        // Each blockage saturates at distance 4/3. A probe's weight counts only as much as the
        // probes before it are blocked, and every candidate is pushed back by its own blocked
        // distance. When all four are fully blocked, S is 0 and X stays.
        const float a0 = clamp1(0.75f * d0), aL = clamp1(0.75f * dL), aR = clamp1(0.75f * dR), aK = clamp1(0.75f * dK);
        const float wX = 1 - a0, wL = (1 - aL) * a0, wR = (1 - aR) * a0 * aL, wK = (1 - aK) * a0 * aL * aR;
        const float S = wX + wL + wR + wK;
        if (S != 0.0f)
          X = ((X + u * d0) * wX + (L + uPerp * dL) * wL + (R - uPerp * dR) * wR + (K - u * dK) * wK) * (1.0f / S);
      }
      // Spring of stiffness 5 with damping 2√5, which is critical damping for unit mass.
      Vector3 acc = (X - C) * 5.0f - bossVelocity * (2.0f * std::sqrt(5.0f));
      for (const PlainTarget& t : targets) {
        const Vector3 delta = {t.position.x - C.x, 0.0f, t.position.z - C.z};
        const float delta2 = hxDot(delta, delta), reach = 3.15f * 0.5f;
        // Only targets within 1.575 horizontally push sideways. The negated test also drops NaN,
        // and zero distance has no direction.
        if (!(delta2 < reach * reach) || delta2 == 0.0f) continue;
        const Vector3 flat = {bossVelocity.x, 0.0f, bossVelocity.z};
        const Vector3 tt = unit(hxDot(flat, flat) > 1e-12f ? flat : delta);
        const float sigma = (delta.x * tt.z - delta.z * tt.x) / std::sqrt(delta2) >= 0.0f ? 1.0f : -1.0f;
        acc = acc + Vector3{-tt.z, 0.0f, tt.x} * (sigma * 3.0f * delta2) - bossVelocity * std::sqrt(3.0f);
      }
      Vector3 v = bossVelocity + acc * kFrame;
      const float speed = std::sqrt(hxDot(v, v));
      // Speed is capped at 20, and the position is kept within 50 of X.
      if (speed > 1e-4f) v = v * (std::fmin(speed, 20.0f) / speed);
      Vector3 P = C + v * kFrame;
      const float away = std::sqrt(hxDot(P - X, P - X));
      if (away > 1e-4f) P = X + (P - X) * (std::fmin(away, 50.0f) / away);
      bossPosition = P, bossVelocity = v;
      const Vector3 D = P - C;
      // Pull-in: a ray cast 1.5 past the new position. On a hit the boss stops 1.5 short of it.
      // The length test keeps the division away from zero.
      if (hxDot(D, D) > 1e-5f) {
        const Vector3 out = D * (1.5f / std::sqrt(hxDot(D, D)));
        if (plainRay(physics, C, P + out, &hit)) bossPosition = hit - out;
      }

      // Keep in frame, frame the targets, blend the boss camera.
      keepPlain(a, player, aspect);
      const Vector3 position = {a.p[0], a.p[1], a.p[2]};
      const Vector3 dir = unit(focus - position), back = dir * -1.0f;
      const Matrix4x4 turn = hxDualQuat::toMatrix({{a.q[0], a.q[1], a.q[2], a.q[3]}, {0, 0, 0, 0}});
      const Vector3 right = unit(hxCross({turn.m[4], turn.m[5], turn.m[6]}, back));
      const Vector3 up = unit(hxCross(back, right));
      const float tanHalf = std::tan(a.v[0] / 2.0f), tanV = tanHalf / aspect;
      const float al = std::atan(0.5f * tanHalf), be = std::atan(0.55f * tanV), ga = std::atan(0.85f * tanV);
      const Vector3 local[5] = {{0, 0, -1}, {std::cos(al), 0, -std::sin(al)}, {-std::cos(al), 0, -std::sin(al)},
                                {0, -std::cos(be), -std::sin(be)}, {0, std::cos(ga), -std::sin(ga)}};
      Vector3 normals[5];
      // Five plane normals: forward, left and right, bottom and top. The factors 0.5, 0.55 and
      // 0.85 match the screen bounds keepPlain clamps to.
      for (int k = 0; k < 5; ++k) normals[k] = right * local[k].x + up * local[k].y + back * local[k].z;
      // The smallest signed move along back, over the five planes, that would bring the sphere
      // inside each of them.
      auto fit = [&](const Vector3& c, float radius) {
        float best = INFINITY;
        for (const Vector3& nn : normals)
          best = std::fmin(best, (hxDot(position + nn * radius, nn) - hxDot(c, nn)) / hxDot(back, nn));
        return best;
      };
      float d = fit(player, r);
      // Each target pulls d toward its own fit by weight/W, and d is only ever lowered.
      for (const PlainTarget& t : targets) d = std::fmin(d, d + (fit(t.position, 0.5f) - d) * t.weight / W);
      // W - 1 is the total target weight: 0.53 after the first frame, so s = 0.53, and above 1
      // from the second frame on. k is smootherstep, with k(0.5) = 0.5.
      const float s = clamp1(W - 1.0f), k = ((6 * s - 15) * s + 10) * s * s * s;
      // The move along the view direction is floored at -3, and the height never drops below the
      // kept position.
      const float m = std::fmax(0.75f * k * d, -3.0f);
      a = turnTo(a, right, up, back, k);
      for (int c = 0; c < 3; ++c) a.p[c] = (&position.x)[c] + (&dir.x)[c] * m;
      a.p[1] = std::fmax(a.p[1], position.y);
      const Vector3 view = bossPosition - bossLook;
      // f ramps from 0 at distance 5 to 1 at 12, so the vertical part of the boss view is scaled
      // by 0.4 at short range and by 0.2 at 12 or more.
      const float length = std::sqrt(hxDot(view, view)), f = clamp1((length - 5.0f) / 7.0f);
      Vector3 bossBack = view * (1.0f / length);
      bossBack.y *= 0.4f - 0.2f * f * f;
      bossBack = unit(bossBack);
      const Vector3 bossRight = unit({bossBack.z, 0.0f, -bossBack.x});
      // The boss basis is taken fully (t = 1), with its right vector kept horizontal.
      a = turnTo(a, bossRight, unit(hxCross(bossBack, bossRight)), bossBack, 1.0f);
      a.p[0] = bossPosition.x, a.p[1] = bossPosition.y, a.p[2] = bossPosition.z;
      // Keeps the player in frame again, then floors the height at 0.25 below the player.
      keepPlain(a, player, aspect);
      a.p[1] = std::fmax(a.p[1], player.y - 0.5f * r);
    });
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BlenderCombatFrameBaseline);

}  // namespace
