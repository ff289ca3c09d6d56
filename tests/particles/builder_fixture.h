// A bench for the billboard and trail builders: a graphics engine of heaps only, whose two dynamic
// buffers are plain CPU copies (4 MB of vertices, 1 MB of indices); a camera at (0, 0, 10)
// looking at the origin with up +y, a 90-degree view and depths 5 to 15 (the origin lies at
// clip depth 0.75 exactly); a render scene holding one directional light (travelling along -y,
// so toLight is +y) and ambient coefficients; a particle system wired to them; emitter
// definitions read from the shared effect-file writer's bytes; and a decoder of the written
// vertices, indices and commands.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/scene/render_scene.h"
#include "tools/content/effect_writer.h"
#include "tests/render/scene/scene_engine.h"
#include "tests/support/log_capture.h"

namespace buildertest {

constexpr hxDualQuat kIdentity = {{0, 0, 0, 1}, {0, 0, 0, 0}};
inline hxDualQuat at(float x, float y, float z) { return {{0, 0, 0, 1}, {x * 0.5f, y * 0.5f, z * 0.5f, 0}}; }
inline const Matrix4x4 kIdentityMatrix = hxMatrix4x4Identity();

// A curve holding every component at v.
template <uint32_t N>
hxParticleCurve<N> flat(const float (&v)[N]) {
  hxParticleCurve<N> c = {};
  for (uint32_t i = 0; i < N; ++i) c.k0[i] = c.k1[i] = c.k2[i] = v[i];
  c.mid = 0.5f, c.invMid = 2.0f, c.invRest = 2.0f;
  return c;
}

// A billboard (or, with trail(), a trail) of flat curves: colour (0.5, 0.25, 1), alpha 0.5,
// values 3 and 4, size (1, 1) (trail width 1), translucency 0.5, bend 0.75, no size by speed, a
// 1 x 1 atlas, unsorted, world space, unlit, AlignCamera.
inline EffectFile::Emitter quads() {
  EffectFile::Emitter e;
  hxParticleCurveBlock& c = e.curves;
  c.head.colour = flat<3>({0.5f, 0.25f, 1.0f});
  c.head.alpha = flat<1>({0.5f});
  c.head.param0 = flat<1>({3.0f});
  c.head.param1 = flat<1>({4.0f});
  c.billboard.size = flat<2>({1.0f, 1.0f});
  e.sizeBySpeedX = e.sizeBySpeedY = 0;
  e.atlasRows = e.atlasColumns = 1;
  e.flags = 0;
  e.alignment = AlignCamera;
  e.translucency = 0.5f;
  e.normalBend = 0.75f;  // unlike the translucency, so the two cannot trade places unseen
  return e;
}
inline EffectFile::Emitter ribbon() {
  EffectFile::Emitter e = quads();
  e.type = EmitterTrail;
  e.curves.trail.width = flat<1>({1.0f});
  e.curves.trail.pointLife = 2.0f;
  e.minDistance = 1.0f;
  e.uvRepeat = 1.0f;
  return e;
}

class BuilderTest : public LogCaptureTest {
 protected:
  static constexpr uint32_t kVertexBytes = 4u << 20;
  static constexpr uint32_t kIndexBytes = 1u << 20;

  BuilderTest() : vertexBytes(kVertexBytes), indexBytes(kIndexBytes) {
    hxGfxEngine* gfx = engine.get();
    gfx->dynamicVertexBuffer.cpuCopy = vertexBytes.data();
    gfx->dynamicVertexBuffer.size = kVertexBytes;
    gfx->dynamicIndexBuffer.cpuCopy = indexBytes.data();
    gfx->dynamicIndexBuffer.size = kIndexBytes;
    scene = createScene(gfx);
    EXPECT_NE(scene, nullptr);
    light.world = hxMatrix4x4Identity();
    // Rows x, y, z of the light's frame; z, the direction, travels along -y.
    light.world.m[5] = 0.0f, light.world.m[6] = 1.0f;
    light.world.m[9] = -1.0f, light.world.m[10] = 0.0f;
    light.color[0] = 1.0f, light.color[1] = 0.5f, light.color[2] = 0.25f;
    light.flags = 1;
    EXPECT_TRUE(scene->lightManager.addLight(&light));
    const float ambient[12] = {1.0f, 0.1f, 0.2f, 0.3f, 0.8f, -0.1f, 0.1f, 0.0f, 0.6f, 0.0f, -0.2f, 0.1f};
    std::memcpy(scene->lightManager.ambientSh, ambient, sizeof(ambient));
    camera.setLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(1.5707964f, 1.0f, 5.0f, 15.0f);
    system.gfx = gfx;
    system.heap = &gfx->heapA;
    system.commands.heap = &gfx->heapA;
    system.scene = scene;
    for (uint32_t i = 0; i < hxParticleShaderCount; ++i) {
      shaders.layouts[i] = reinterpret_cast<hxInputLayout*>(uintptr_t(0x1000 + 16 * i));
      shaders.programs[i] = reinterpret_cast<hxShaderProgram*>(uintptr_t(0x2000 + 16 * i));
    }
    system.drawResources = &shaders;
    std::memset(static_cast<void*>(&emitter), 0, sizeof(emitter));
  }
  ~BuilderTest() override {
    system.commands.clear();
    for (uint32_t i = 0; i < hxParticleShaderCount; ++i) shaders.layouts[i] = nullptr, shaders.programs[i] = nullptr;
    scene->lightManager.removeLight(&light);
    hxRenderScene::destroy(scene);
  }

  // The definition the effect reader makes of e (its names dropped).
  void define(const EffectFile::Emitter& e) {
    EffectFile file;
    file.emitters = {e};
    const std::vector<uint8_t> bytes = file.bytes();
    hxParticleEffectFile parsed;
    ASSERT_TRUE(hxParseParticleEffectFile(&engine.get()->heapA, bytes.data(), bytes.size(), "fx", 1u << 20, &parsed));
    def = parsed.emitters[0];
    def.attachJointName = nullptr;
    hxFreeParticleEffectFile(&engine.get()->heapA, &parsed);
  }

  // A billboard emitter of e over the given particles, each of age 0.5 and lifetime 1, with
  // bounds wide enough to be seen and, when e has a density and a grid size, an opacity grid.
  void billboards(const EffectFile::Emitter& e, const std::vector<hxParticleBillboard>& list) {
    define(e);
    particles = list;
    life.assign(list.size(), {0.5f, 1.0f});
    std::memset(static_cast<void*>(&emitter), 0, sizeof(emitter));
    emitter.def = &def;
    emitter.curves = def.curves;
    emitter.bounds[3] = 4.0f;
    emitter.count = uint32_t(list.size());
    emitter.billboard.particles = particles.data();
    emitter.billboard.life = life.data();
    const uint32_t n = def.billboard.opacityGridSize;
    grid.assign(size_t(n) * n, hxParticleOpacityCell{});
    if (def.billboard.opacityDensity > 0.0f && n > 0) emitter.billboard.opacityGrid = grid.data();
  }
  static hxParticleBillboard particle(float x, float y, float z, float rotation = 0, float vx = 0, float vy = 0,
                                      float vz = 0, float frame = 0) {
    return {{x, y, z}, rotation, {vx, vy, vz}, frame};
  }

  // A trail emitter of e whose points lie at the given positions, oldest first, each of age
  // 0.5, with x axis (1, 0, 0) and y axis (0, 1, 0); added counts them all.
  void trail(const EffectFile::Emitter& e, const std::vector<std::array<float, 3>>& points, uint32_t first = 0) {
    define(e);
    const size_t slots = first + points.size();
    ages.assign(slots, 0.5f);
    positions.assign(3 * slots, 0.0f);
    axisX.assign(3 * slots, 0.0f);
    axisY.assign(3 * slots, 0.0f);
    for (size_t k = 0; k < points.size(); ++k) {
      for (int c = 0; c < 3; ++c) positions[3 * (first + k) + c] = points[k][c];
      axisX[3 * (first + k)] = 1.0f;
      axisY[3 * (first + k) + 1] = 1.0f;
    }
    std::memset(static_cast<void*>(&emitter), 0, sizeof(emitter));
    emitter.def = &def;
    emitter.curves = def.curves;
    emitter.bounds[3] = 4.0f;
    emitter.count = uint32_t(points.size());
    emitter.trail.ages = ages.data();
    emitter.trail.positions = positions.data();
    emitter.trail.axisX = axisX.data();
    emitter.trail.axisY = axisY.data();
    emitter.trail.first = first;
    emitter.trail.added = uint32_t(points.size());
  }

  // The table row of the definition, as the dispatch picks it.
  uint32_t row() const {
    const uint32_t sort = (def.flags & hxParticleDepthSort) ? 1 : 0;
    const uint32_t dense = def.billboard.opacityDensity > 0.0f ? 1 : 0;
    return sort + 2 * dense + 4 * def.billboard.localSpace + 8 * def.alignment + 32 * def.lightingLevel;
  }
  void build(const hxDualQuat& transform = kIdentity) {
    if (def.type == EmitterTrail) {
      hxParticleTrailBuilders[def.lightingLevel](&system, &emitter, &transform, &camera);
    } else {
      hxParticleBillboardBuilders[row()](&system, &emitter, &transform, &camera);
    }
  }
  // Both buffers empty and no command.
  void reset() {
    engine.get()->dynamicVertexBuffer.writeCursor = 0;
    engine.get()->dynamicIndexBuffer.writeCursor = 0;
    system.commands.clear();
  }

  // The decoder: vertex i and index i of command c's batch, and the two write cursors.
  hxParticleVertex vertex(uint32_t i, uint32_t c = 0) const {
    hxParticleVertex v;
    std::memcpy(&v, vertexBytes.data() + system.commands[c].vertexOffset + sizeof(v) * i, sizeof(v));
    return v;
  }
  uint16_t index(uint32_t i, uint32_t c = 0) const {
    uint16_t v;
    std::memcpy(&v, indexBytes.data() + system.commands[c].indexOffset + 2 * i, 2);
    return v;
  }
  uint32_t vertexCursor() { return engine.get()->dynamicVertexBuffer.writeCursor; }
  uint32_t indexCursor() { return engine.get()->dynamicIndexBuffer.writeCursor; }
  Matrix4x4 viewProj() const { return hxMatrix4x4Multiply(camera.view, camera.proj); }

  SceneEngine engine;
  std::vector<uint8_t> vertexBytes;
  std::vector<uint8_t> indexBytes;
  hxRenderScene* scene = nullptr;
  hxLight light = {};
  hxGfxCamera camera;
  hxParticleSystem system;
  hxParticleEffectManager shaders;
  hxParticleEmitterDef def = {};
  hxParticleEmitter emitter;
  std::vector<hxParticleLife> life;
  std::vector<hxParticleBillboard> particles;
  std::vector<hxParticleOpacityCell> grid;
  std::vector<float> ages, positions, axisX, axisY;
};

}  // namespace buildertest
