// One frame of a world's camera blender, beside its baseline in this binary: the player's zone
// position, `update` and `computeCamera` over two corner zones and a rail zone blending (a
// 32-point tracking path, a one-clip camera path), two camera sources, two shakes and two zooms.
// The baseline does the same arithmetic in one plain function on local values (the same
// inversions, conversions, slerps, rail evaluation and blends; no lists, no records). An item is
// a frame.
#include "bench/bench_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "engine/render/camera.h"
#include "tests/anim/clip_writer.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kLong = 1.0e9f;  // blend times and durations that never run out during a run
constexpr uint32_t kTrackPoints = 32;

hxGfxCamera cameraAt(Vector3 position, float fov, float turn) {
  hxGfxCamera camera;
  camera.aspect = 16.0f / 9.0f;
  const hxCameraState state = {{0.0f, std::sin(turn), 0.0f, std::cos(turn)}, position, fov, 0.1f, 500.0f,
                               1.0f, 0.1f, 2.0f};
  hxCameraState::applyToGfxCamera(&camera, state);
  return camera;
}

hxGfxCamera* sourceCamera(void* user) { return static_cast<hxGfxCamera*>(user); }

// An animation engine over a temporary folder holding one camera-path clip, a tracking path, the
// placed cameras and a blender; removes the folder when done.
struct Scene {
  std::string root;
  std::vector<uint8_t> filesRegion = std::vector<uint8_t>(1u << 20);
  void* animRegion = std::aligned_alloc(64, 2u << 20);
  void* scratchRegion = std::aligned_alloc(64, 64u << 10);
  std::vector<uint8_t> heapRegion = std::vector<uint8_t>(1u << 20);
  hxFileSystem files;
  hxAnimEngine engine;
  hxHeap heap = {nullptr};
  hxAnimLayersInstance* path = nullptr;
  std::vector<Vector3> trackPoints;
  hxPointList track = {};
  hxGfxCamera cameras[8];
  Matrix4x4 rail = hxMatrix4x4Identity();
  bool ready = false;
  bool started = false;

  Scene() {
    char pattern[] = "/tmp/hx_camera_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    mkdir((root + "/anim").c_str(), 0700);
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
    ready = path != nullptr;
  }

  ~Scene() {
    if (path) {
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
    if (!root.empty()) {
      std::remove((root + "/anim/path.clip").c_str());
      rmdir((root + "/anim").c_str());
      rmdir(root.c_str());
    }
  }

  // The player at frame i, walking along the track.
  Vector3 player(uint32_t i) const {
    const float s = float(i % 600) * (62.0f / 600.0f);
    return {s + 5.0f, 0.0f, 3.0f * std::sin(0.05f * s) - 3.0f};
  }
};

void BlenderFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the camera path could not be made");
    return;
  }
  hxGameCameraBlender* blender = hxGameCameraBlender::create(&scene.heap, &scene.engine);
  const float weights[4] = {1, 1, 1, 1};
  hxGfxCamera* corners[4] = {&scene.cameras[0], &scene.cameras[1], &scene.cameras[2], &scene.cameras[3]};
  Matrix4x4 box = hxMatrix4x4Identity();
  box.m[12] = 10.0f;
  blender->enterZone(kLong, {box, {-20, -5, -20}, {20, 5, 20}}, corners, weights, 4, scene.player(0));
  blender->enterZone(kLong, {box, {-20, -5, -20}, {20, 5, 20}}, corners + 2, weights, 2, scene.player(0));
  hxGfxCamera* railCameras[2] = {&scene.cameras[4], &scene.cameras[5]};
  blender->enterZoneRail(kLong, scene.rail, railCameras, weights, &scene.track, scene.path, scene.player(0));
  blender->addCameraSource(kLong, sourceCamera, &scene.cameras[6]);
  blender->addCameraSource(kLong, sourceCamera, &scene.cameras[7]);
  blender->addShake(0.2f, kLong, 1.5f);
  blender->addShake(0.1f, kLong, 4.0f);
  blender->addZoom(10.0f, kLong);
  blender->addZoom(-4.0f, kLong);
  hxGfxCamera free = cameraAt({0, 3, 8}, 1.0f, 0.1f);
  uint32_t i = 0;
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

Pose poseOf(const hxGfxCamera& camera) {
  const Matrix4x4 w = hxMatrix4x4Inverse(camera.view);
  const hxQuaternion q = hxQuaternionFromMatrix(w);
  return {{q.x, q.y, q.z, q.w},
          {w.m[12], w.m[13], w.m[14]},
          {camera.fov, camera.near, camera.far, camera.toneMap[7], camera.toneMap[8], camera.toneMap[9]}};
}

Pose slerp(const Pose& a, const Pose& b, float t) {
  Pose out;
  for (int k = 0; k < 3; ++k) out.p[k] = a.p[k] + (b.p[k] - a.p[k]) * t;
  for (int k = 0; k < 6; ++k) out.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
  float c = a.q[0] * b.q[0] + a.q[1] * b.q[1] + a.q[2] * b.q[2] + a.q[3] * b.q[3];
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  const float s = std::sqrt(1.0f - c * c);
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

float smooth(float p) { return (3.0f - 2.0f * p) * p * p; }

void BlenderFrameBaseline(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("the camera path could not be made");
    return;
  }
  const Pose corner = poseOf(scene.cameras[0]);
  const Pose pair = poseOf(scene.cameras[2]);
  const Pose rail0 = poseOf(scene.cameras[4]);
  const hxQuaternion real = hxQuaternionFromMatrix(scene.rail);
  const hxQuaternion tr = hxQuaternionMultiply({scene.rail.m[12], scene.rail.m[13], scene.rail.m[14], 0.0f}, real);
  const hxDualQuat frame = {real, {0.5f * tr.x, 0.5f * tr.y, 0.5f * tr.z, 0.5f * tr.w}};
  const float length = hxCameraPathLength(scene.path);
  hxGfxCamera free = cameraAt({0, 3, 8}, 1.0f, 0.1f);
  float elapsed = 0.0f;
  uint32_t i = 0;
  for (auto _ : state) {
    // The rail camera at the player's position.
    const Vector3 player = scene.player(++i);
    const Vector3 local = hxTransformPoint(player, hxDualQuat::toMatrix(hxDualQuat::inverse(frame)));
    float total = 0.0f, best = INFINITY, arc = 0.0f;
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
    hxCameraPathEvaluate(scene.path, &scene.engine, arc / total * length, &joint);
    const hxDualQuat placed = hxDualQuat::multiply(frame, joint);
    const Matrix4x4 placedMatrix = hxDualQuat::toMatrix(placed);
    Pose rail = rail0;
    rail.q[0] = placed.real.x, rail.q[1] = placed.real.y, rail.q[2] = placed.real.z, rail.q[3] = placed.real.w;
    rail.p[0] = placedMatrix.m[12], rail.p[1] = placedMatrix.m[13], rail.p[2] = placedMatrix.m[14];

    // The sources' cameras, the zone stack, the zooms, the sources and the shakes.
    elapsed += kFrame;
    const Pose source0 = poseOf(scene.cameras[6]), source1 = poseOf(scene.cameras[7]);
    hxGfxCamera camera = free;
    Pose a = poseOf(camera);
    const float progress = smooth(elapsed / kLong);
    Pose z = slerp(slerp(corner, pair, progress), rail, progress);
    a = slerp(a, z, smooth(elapsed / kLong));
    const float k = progress;
    a.v[0] += k * 10.0f * 0.017453292f + k * -4.0f * 0.017453292f;
    a = slerp(slerp(a, source0, smooth(elapsed / kLong)), source1, smooth(elapsed / kLong));
    const Matrix4x4 turn = hxDualQuat::toMatrix({{a.q[0], a.q[1], a.q[2], a.q[3]}, {0, 0, 0, 0}});
    for (float amplitude : {0.2f, 0.1f}) {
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
  hxBenchPerItem(state, 1);
}
BENCHMARK(BlenderFrameBaseline);

}  // namespace
