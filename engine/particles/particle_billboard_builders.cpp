// The billboard builders: one template over the five properties that pick a row of
// hxParticleBillboardBuilders (lighting level, alignment mode, local space, opacity density,
// depth sort). Each property is a small policy: alignment builds a quad's axes, space carries
// particles into the world, order picks the visit order, lighting gathers a level's inputs once
// per call and calls its writer per particle. The per-particle loop tests none of them; every
// row of the table is an instantiation of the one algorithm below.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/core/log.h"
#include "engine/particles/particle_builders.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"

using namespace hxParticleBuild;

namespace {

constexpr uint32_t kVerticesPerQuad = 5;
constexpr uint32_t kQuadVertexBytes = kVerticesPerQuad * sizeof(hxParticleVertex);
// 16-bit indices count from the batch's first vertex: 13,107 quads address 65,535 vertices.
constexpr uint32_t kMaxQuads = 13107;

// A turned right-handedly by the angle of (cs, sn) about the unit axis f (A perpendicular to f).
inline Vector3 turn(const Vector3& a, const Vector3& f, float cs, float sn) { return a * cs + hxCross(f, a) * sn; }

// Alignment: the side axis S and up axis R of a particle at p. False when an axis degenerates
// (no finite, non-zero length); the caller then uses the camera's own axes.
template <uint32_t Mode>
struct Alignment;

// Upright: faces the eye about the world vertical, then spins in its plane.
template <>
struct Alignment<AlignCameraVertical> {
  static bool axes(const CameraTerms& c, const Vector3& p, const Vector3&, float rotation, Vector3* s, Vector3* r) {
    Vector3 d, f;
    if (!unit(c.eye - p, &d) || !unit({d.x, 0.0f, d.z}, &f)) return false;
    *r = turn({0.0f, 1.0f, 0.0f}, f, std::cos(rotation), std::sin(rotation));
    return unit(hxCross(*r, f), s);
  }
};

// Faces the eye fully, up along the camera's up before the spin.
template <>
struct Alignment<AlignCamera> {
  static bool axes(const CameraTerms& c, const Vector3& p, const Vector3&, float rotation, Vector3* s, Vector3* r) {
    Vector3 f, up;
    if (!unit(c.eye - p, &f) || !unit(hxCross(f, c.alignRight), &up)) return false;
    *r = turn(up, f, std::cos(rotation), std::sin(rotation));
    return unit(hxCross(*r, f), s);
  }
};

// Stretched along the motion, turned toward the eye as far as the motion allows; no spin.
template <>
struct Alignment<AlignVelocity> {
  static bool axes(const CameraTerms& c, const Vector3& p, const Vector3& v, float, Vector3* s, Vector3* r) {
    Vector3 f;
    if (!unit(c.eye - p, &f) || !unit(v, r)) return false;
    return unit(hxCross(*r, f), s);
  }
};

// Flat in the world's x-z plane, spinning about +y.
template <>
struct Alignment<AlignFixed> {
  static bool axes(const CameraTerms&, const Vector3&, const Vector3&, float rotation, Vector3* s, Vector3* r) {
    const float cs = std::cos(rotation), sn = std::sin(rotation);
    *r = {sn, 0.0f, cs};
    *s = {cs, 0.0f, -sn};
    return true;
  }
};

// Order: the visit order of the particles. Storage order needs nothing; the sorted order keeps
// the {key, slot} pairs in a scratch array on the system's heap (one pair inline).
template <bool Sorted>
struct Order {
  explicit Order(hxHeap*) {}
  template <typename SpaceT>
  bool sort(const CameraTerms&, const SpaceT&, const hxParticleBillboard*, uint32_t) { return false; }
  void release() {}
  const hxParticleSortPair* pairs() const { return nullptr; }
};
template <>
struct Order<true> {
  explicit Order(hxHeap* heap) : scratch(heap) {}
  // Keys every particle and sorts them farthest first. False, logged, when the scratch array
  // cannot hold them: the particles are then drawn in storage order.
  template <typename SpaceT>
  bool sort(const CameraTerms& c, const SpaceT& space, const hxParticleBillboard* particles, uint32_t count) {
    scratch.setCapacity(count);
    if (scratch.capacity < count) {
      hxLogStub("particles: no memory to sort %u billboards; they are drawn in storage order\n", count);
      return false;
    }
    scratch.size = count;
    for (uint32_t i = 0; i < count; ++i) {
      const Vector3 p = space.position(particles[i].position);
      const float position[3] = {p.x, p.y, p.z};
      scratch.data[i] = {hxParticleDepthKey(c.viewProj, position), i};
    }
    hxParticleSystem::sortParticlesByDepth(scratch.data, 0, int64_t(count) - 1);
    return true;
  }
  void release() { scratch.clear(); }
  const hxParticleSortPair* pairs() const { return scratch.data; }
  hxInlineArray<hxParticleSortPair, 1> scratch;
};

// Lighting: what a level gathers once per call and the writer it calls per particle. The
// opacity map is rebuilt only where a writer reads it: at levels 2 and 3, when the emitter has one.
template <uint32_t Level, bool Dense>
struct Lighting {
  static void rebuildMap(hxParticleSystem* system, hxParticleEmitter* emitter, const hxDualQuat* effectTransform) {
    if constexpr (Level >= 2) {
      if (emitter->billboard.opacityGrid) system->buildOpacityMap(emitter, effectTransform);
    }
    (void)system, (void)emitter, (void)effectTransform;
  }

  void prepare(hxParticleSystem* system, const hxParticleEmitter* emitter, const float origin[3],
               const CameraTerms& c) {
    if constexpr (Level >= 1) {
      light = directionalLight(system);
      if constexpr (Level == 1) {
        const float eye[3] = {c.eye.x, c.eye.y, c.eye.z};
        system->evalLighting(litColour, origin, eye, light.colour, light.toLight);
      }
    }
    if constexpr (Level >= 2) {
      const hxParticleEmitterDef* def = emitter->def;
      translucency = def->billboard.translucency;
      bend = def->normalBend;
      grid = emitter->billboard.opacityGrid;
      gridSize = def->billboard.opacityGridSize;
      frame = &emitter->billboard.opacityFrame;
      density = def->billboard.opacityDensity;
    }
    (void)system, (void)emitter, (void)origin, (void)c;
  }

  // Appends the particle's five vertices; p is its world position, toEye the unit direction
  // from it to the eye.
  void write(hxParticleSystem* system, hxDynamicBuffer* buffer, const float* positions, const float* uvs,
             const float colour[3], float alpha, float value1, float value2, const float p[3],
             const float toEye[3]) const {
    // Levels 0 and 1 are writeUnlitVertices and writeVertices, their common store inlined.
    if constexpr (Level == 0) {
      putAll(buffer, positions, uvs, kVerticesPerQuad, value1, value2, colour[0], colour[1], colour[2], alpha);
    } else if constexpr (Level == 1) {
      putAll(buffer, positions, uvs, kVerticesPerQuad, value1, value2, colour[0] * litColour[0],
             colour[1] * litColour[1], colour[2] * litColour[2], alpha);
    } else if constexpr (Level == 2 && !Dense) {
      system->writeLitVertices(buffer, positions, uvs, kVerticesPerQuad, colour, alpha, value1, value2, translucency,
                               p, toEye, light.colour, light.toLight);
    } else if constexpr (Level == 2) {
      system->writeLitVerticesShadowed(buffer, positions, uvs, colour, alpha, value1, value2, translucency, p, toEye,
                                       light.colour, light.toLight, grid, gridSize, frame, density);
    } else if constexpr (!Dense) {
      system->writeLitVerticesBent(buffer, positions, uvs, kVerticesPerQuad, colour, alpha, value1, value2, bend,
                                   translucency, toEye, light.colour, light.toLight);
    } else {
      system->writeLitVerticesBentShadowed(buffer, positions, uvs, colour, alpha, value1, value2, bend, translucency,
                                           toEye, light.colour, light.toLight, grid, gridSize, frame, density);
    }
    (void)system, (void)p, (void)toEye;
  }

  LightInputs light = {};
  float litColour[3] = {};
  float translucency = 0.0f;
  float bend = 0.0f;
  const hxParticleOpacityCell* grid = nullptr;
  uint32_t gridSize = 0;
  const hxParticleOpacityFrame* frame = nullptr;
  float density = 0.0f;
};

// True when all n floats are finite: an integer test of their exponent bits.
inline bool finite(const float* f, uint32_t n) {
  uint32_t bad = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, f + i, 4);
    bad |= uint32_t((bits & 0x7F800000u) == 0x7F800000u);
  }
  return bad == 0;
}

// What every particle of one call reads.
template <uint32_t Level, uint32_t Mode, bool Local, bool Dense>
struct Batch {
  hxParticleSystem* system;
  hxDynamicBuffer* vertices;
  const hxParticleBillboard* particles;
  const hxParticleLife* life;
  const hxParticleBillboardCurves* curves;
  CameraTerms camera;
  Space<Local> space;
  Lighting<Level, Dense> lighting;
  float columns, du, dv;
  float sizeBySpeedX, sizeBySpeedY;
  uint16_t indices[12];
  uint8_t* indexOut;
  // The placement of a block of particles, worked out before any of them is written: the
  // square roots and divisions of one particle's axes do not wait for the previous one's.
  static constexpr uint32_t kBlock = 16;
  Vector3 centres[kBlock], sides[kBlock], ups[kBlock];

  // Particle i's world position and axes into entry k of the block.
  inline void place(uint32_t i, uint32_t k) {
    const hxParticleBillboard& particle = particles[i];
    const Vector3 p = space.position(particle.position);
    Vector3 velocity = {};
    if constexpr (Mode == AlignVelocity) velocity = space.velocity(particle.velocity);
    Vector3 s, r;
    if (!Alignment<Mode>::axes(camera, p, velocity, particle.rotation, &s, &r)) {
      s = camera.right;
      r = camera.up;
    }
    centres[k] = p;
    sides[k] = s;
    ups[k] = r;
  }

  // One particle, placed as entry k: its state at its age, its quad, its atlas cell, its vertices and indices.
  // False when a vertex came out not finite (a NaN or huge position, size or curve value): the
  // particle's vertices are taken back and it gets no indices.
  inline bool emit(uint32_t i, uint32_t k) {
    const hxParticleBillboard& particle = particles[i];
    const float t = hxParticleNormalisedAge(life[i].age, life[i].lifetime);
    const hxParticleCurveHead& head = curves->head;
    const float colour[3] = {head.colour.value(t, 0), head.colour.value(t, 1), head.colour.value(t, 2)};
    const float alpha = head.alpha.value(t, 0);
    const float value1 = head.param0.value(t, 0);
    const float value2 = head.param1.value(t, 0);
    const float w0 = curves->size.value(t, 0);
    const float h0 = curves->size.value(t, 1);

    const float* v = particle.velocity;
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float w = w0 * (1.0f + speed * sizeBySpeedX);
    const float h = h0 * (1.0f + speed * sizeBySpeedY);

    const Vector3 p = centres[k];
    const Vector3 ws = sides[k] * w, hr = ups[k] * h;
    const Vector3 c0 = p + ws + hr, c1 = p - ws + hr, c3 = p - ws - hr, c4 = p + ws - hr;
    const float positions[15] = {c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, p.x,  p.y,
                                 p.z,  c3.x, c3.y, c3.z, c4.x, c4.y, c4.z};

    const float f = std::floor(particle.frame);
    const float uMin = std::fmod(f, columns) * du;
    const float vMin = std::floor(f / columns) * dv;
    const float uvs[10] = {uMin + du, vMin,      uMin,      vMin,      uMin + 0.5f * du,
                           vMin + 0.5f * dv, uMin, vMin + dv, uMin + du, vMin + dv};

    const float centre[3] = {p.x, p.y, p.z};
    float toEye[3] = {};
    if constexpr (Level >= 2) {
      Vector3 n;
      if (!unit(camera.eye - p, &n)) n = camera.back;
      toEye[0] = n.x, toEye[1] = n.y, toEye[2] = n.z;
    }
    // One sum of everything the vertices take: not finite when any of it is not (or when it
    // is too large to add up, which no drawable particle is).
    const Vector3 all = ((c0 + c1) + (c3 + c4)) + p;
    const float probe = ((all.x + all.y) + (all.z + (uMin + vMin))) + ((colour[0] + colour[1]) + (colour[2] + alpha)) +
                        (value1 + value2);
    if (!std::isfinite(probe)) return false;
    const uint32_t start = vertices->writeCursor;
    lighting.write(system, vertices, positions, uvs, colour, alpha, value1, value2, centre, toEye);
    if constexpr (Level >= 1) {
      // The lit colours, which the light can take out of range too.
      const uint8_t* written = vertices->cpuCopy + start;
      for (uint32_t j = 0; j < kVerticesPerQuad; ++j) {
        float rgb[3];
        std::memcpy(rgb, written + j * sizeof(hxParticleVertex) + offsetof(hxParticleVertex, rgb), sizeof(rgb));
        if (!finite(rgb, 3)) {
          vertices->writeCursor = start;
          return false;
        }
      }
    }
    indexOut = putIndices(indexOut, indices, kVerticesPerQuad);
    return true;
  }
};

}  // namespace

template <uint32_t Level, uint32_t Mode, uint32_t Local, uint32_t Dense, uint32_t Sorted>
void hxParticleSystem::buildBillboards(hxParticleSystem* system, hxParticleEmitter* emitter,
                                       const hxDualQuat* effectTransform, const hxGfxCamera* camera) {
  if (!system->gfx) return;
  const hxParticleEmitterDef* def = emitter->def;
  const EmitterPlace place = emitterPlace(*emitter, *effectTransform);
  if (!Space<Local != 0>::drawable(place)) {
    hxLogStub("particles: a billboard emitter's transform cannot place its particles; it is not drawn\n");
    return;
  }
  Batch<Level, Mode, Local != 0, Dense != 0> b = {system, &system->gfx->dynamicVertexBuffer, nullptr, nullptr, nullptr,
                                                  {}, Space<Local != 0>(place), {}, 0, 0, 0, 0, 0, {}, nullptr,
                                                  {}, {}, {}};
  const hxSphere bounds = {{emitter->bounds[0], emitter->bounds[1], emitter->bounds[2]}, emitter->bounds[3]};
  if (!camera->isSphereVisible(b.space.cullMatrix(), bounds)) return;
  Lighting<Level, Dense != 0>::rebuildMap(system, emitter, effectTransform);

  b.camera = cameraTerms(*camera);
  const uint32_t count = emitter->count;
  hxDynamicBuffer& indexBuffer = system->gfx->dynamicIndexBuffer;
  const uint32_t vertexStart = b.vertices->writeCursor;
  uint32_t indexStart = indexBuffer.writeCursor;
  b.lighting.prepare(system, emitter, place.origin, b.camera);
  if (count == 0) return;

  const hxParticleBillboardState& st = emitter->billboard;
  Order<Sorted != 0> order(system->heap);
  const bool sorted = order.sort(b.camera, b.space, st.particles, count);

  const uint32_t n = batchRoom(system, count, kQuadVertexBytes, kMaxQuads, "billboards");
  b.indexOut = indexBuffer.allocate(n * 24, &indexStart);
  b.particles = st.particles;
  b.life = st.life;
  b.curves = &emitter->curves.billboard;
  b.columns = float(def->atlasColumns);
  b.du = 1.0f / b.columns;
  b.dv = 1.0f / float(def->atlasRows);
  b.sizeBySpeedX = def->billboard.sizeBySpeedX;
  b.sizeBySpeedY = def->billboard.sizeBySpeedY;
  const uint16_t pattern[12] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 2, 4, 0};
  std::memcpy(b.indices, pattern, sizeof(pattern));
  uint32_t drawn = 0;
  if (b.indexOut) {
    // A cut sorted batch keeps the nearest particles, still drawn farthest first.
    const hxParticleSortPair* pairs = sorted ? order.pairs() + (count - n) : nullptr;
    for (uint32_t first = 0; first < n; first += b.kBlock) {
      const uint32_t m = n - first < b.kBlock ? n - first : b.kBlock;
      for (uint32_t k = 0; k < m; ++k) b.place(pairs ? pairs[first + k].index : first + k, k);
      for (uint32_t k = 0; k < m; ++k) drawn += b.emit(pairs ? pairs[first + k].index : first + k, k);
    }
    if (drawn < n) {
      hxLogStub("particles: %u billboards of an emitter have no finite vertices; they are not drawn\n", n - drawn);
      indexBuffer.writeCursor -= 24 * (n - drawn);  // the room taken for them goes back
    }
  }
  order.release();
  system->pushBillboardCommand(b.camera.viewProj, place.origin, system->drawResources, def, drawn, vertexStart,
                               indexStart);
}

namespace {

template <uint32_t Index>
constexpr hxParticleBuilder billboardRow() {
  constexpr hxParticleBillboardRow row = hxParticleBillboardRowOf(Index);
  return &hxParticleSystem::buildBillboards<row.lightingLevel, row.alignment, row.localSpace, row.dense, row.sorted>;
}

#define HX_ROW(i) billboardRow<i>()
#define HX_ROWS4(i) HX_ROW(i), HX_ROW(i + 1), HX_ROW(i + 2), HX_ROW(i + 3)
#define HX_ROWS16(i) HX_ROWS4(i), HX_ROWS4(i + 4), HX_ROWS4(i + 8), HX_ROWS4(i + 12)
#define HX_ROWS64(i) HX_ROWS16(i), HX_ROWS16(i + 16), HX_ROWS16(i + 32), HX_ROWS16(i + 48)

}  // namespace

constexpr hxParticleBuilder hxParticleBillboardBuilders[128] = {HX_ROWS64(0), HX_ROWS64(64)};

#undef HX_ROWS64
#undef HX_ROWS16
#undef HX_ROWS4
#undef HX_ROW

namespace {

// Levels 0 and 1 have no shadowed writer: their density bit selects the same builder.
constexpr bool densityShared() {
  for (uint32_t i = 0; i < 64; ++i)
    if ((i & 2) == 0 && hxParticleBillboardBuilders[i] != hxParticleBillboardBuilders[i + 2]) return false;
  return true;
}
static_assert(densityShared(), "levels 0 and 1 share a builder across the density bit");

}  // namespace
