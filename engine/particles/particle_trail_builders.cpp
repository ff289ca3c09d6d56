// The trail builders: one algorithm, one function per lighting level. Each live point becomes
// three vertices across the ribbon and twelve indices joining it to the next point; the command
// draws the segments between consecutive points.
#include <cmath>
#include <cstring>

#include "engine/particles/particle_builders.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"

using namespace hxParticleBuild;

namespace {

// Three vertices per point: the ribbon's left edge, its centre and its right edge.
constexpr uint32_t kTrailVertexBytes = 3 * sizeof(hxParticleVertex);
// 16-bit indices count from the batch's first vertex: 21,845 points address 65,535 vertices.
constexpr uint32_t kMaxPoints = 21845;

}  // namespace

template <uint32_t Level>
void hxParticleSystem::buildTrails(hxParticleSystem* system, hxParticleEmitter* emitter,
                                   const hxDualQuat* effectTransform, const hxGfxCamera* camera) {
  if (!system->gfx) return;
  const EmitterPlace place = emitterPlace(*emitter, *effectTransform);
  // The points are in world space, but the transform places the command and lights the ribbon.
  if (!Space<false>::drawable(place)) {
    hxLogStub("particles: a trail emitter's transform is not finite; it is not drawn\n");
    return;
  }
  const hxSphere bounds = {{emitter->bounds[0], emitter->bounds[1], emitter->bounds[2]}, emitter->bounds[3]};
  // The bounds sphere is already in world space, so it is tested with the identity matrix.
  if (!camera->isSphereVisible(hxMatrix4x4Identity(), bounds)) return;
  const uint32_t count = emitter->count;
  if (count == 0) return;

  const hxParticleEmitterDef* def = emitter->def;
  const LightInputs light = Level >= 1 ? directionalLight(system) : LightInputs{};
  hxDynamicBuffer* vertices = &system->gfx->dynamicVertexBuffer;
  hxDynamicBuffer& indexBuffer = system->gfx->dynamicIndexBuffer;
  const uint32_t vertexStart = vertices->writeCursor;
  uint32_t indexStart = indexBuffer.writeCursor;
  const uint32_t n = batchRoom(system, count, kTrailVertexBytes, kMaxPoints, "trail points");
  // Twelve 16-bit indices, 24 bytes, per point. A failed allocation leaves indexOut null, which
  // stops the loop and draws nothing.
  uint8_t* indexOut = indexBuffer.allocate(n * 24, &indexStart);
  // Point k's vertices 0..2 and the next point's 3..5 form two quads of two triangles each. The
  // last point's indices reach past the batch, but they fall outside the n - 1 segments drawn.
  uint16_t indices[12] = {0, 3, 1, 3, 4, 1, 1, 4, 2, 4, 5, 2};
  const float columns = float(def->atlasColumns);
  // The atlas column of the current frame: with 4 columns and frame 6.7, floor gives 6 and 6 mod 4
  // gives 2, so u0 = 0.5, uHalf = 0.625 and uFull = 0.75.
  const float u0 = std::fmod(std::floor(emitter->trail.frame), columns) / columns;
  const float uHalf = u0 + 0.5f / columns;
  const float uFull = u0 + 1.0f / columns;

  const CameraTerms terms = cameraTerms(*camera);
  float litColour[3] = {};
  if constexpr (Level == 1) {
    const float eye[3] = {terms.eye.x, terms.eye.y, terms.eye.z};
    // Level 1 lights the whole ribbon once, at the emitter's origin. Levels 2 and 3 light each
    // point with its own Y axis.
    system->evalLighting(litColour, place.origin, eye, light.colour, light.toLight);
  }

  const hxParticleTrailState& st = emitter->trail;
  const hxParticleTrailCurves& curves = emitter->curves.trail;
  const float pointLife = curves.pointLife;
  const float vStep = def->trail.uvRepeat * def->trail.minDistance;
  const float translucency = def->trail.translucency;
  const float bend = def->normalBend;
  // The oldest point's running number; signed, as a fresh trail's first point is not counted.
  const uint32_t oldest = st.added - count;
  for (uint32_t k = 0; indexOut && k < n; ++k) {
    const uint32_t s = st.first + k;
    const float t = hxParticleNormalisedAge(st.ages[s], pointLife);
    const float colour[3] = {curves.head.colour.value(t, 0), curves.head.colour.value(t, 1),
                             curves.head.colour.value(t, 2)};
    const float alpha = curves.head.alpha.value(t, 0);
    const float value1 = curves.head.param0.value(t, 0);
    const float value2 = curves.head.param1.value(t, 0);
    const float w = curves.width.value(t, 0);
    const float* p = st.positions + 3 * uint64_t(s);
    const float* x = st.axisX + 3 * uint64_t(s);
    // The ribbon spans w on each side of the point along its X axis, so its full width is 2w.
    const float positions[9] = {p[0] - w * x[0], p[1] - w * x[1], p[2] - w * x[2], p[0], p[1], p[2],
                                p[0] + w * x[0], p[1] + w * x[1], p[2] + w * x[2]};
    // v follows the point's running number, so the texture stays on a point as newer ones are
    // added. With added 10 and count 4, the points get 6 to 9 times vStep; with added 3 and count
    // 4, the wrapped difference becomes -1 under the signed cast.
    const float v = vStep * float(int32_t(oldest + k));
    const float uvs[6] = {u0, v, uHalf, v, uFull, v};
    if constexpr (Level == 0) {
      writeUnlitVertices(vertices, positions, uvs, 3, colour, alpha, value1, value2);
    } else if constexpr (Level == 1) {
      writeVertices(vertices, positions, uvs, 3, colour, alpha, value1, value2, litColour);
    } else if constexpr (Level == 2) {
      system->writeLitVertices(vertices, positions, uvs, 3, colour, alpha, value1, value2, translucency, p,
                               st.axisY + 3 * uint64_t(s), light.colour, light.toLight);
    } else {
      system->writeLitVerticesBent(vertices, positions, uvs, 3, colour, alpha, value1, value2, bend, translucency,
                                   st.axisY + 3 * uint64_t(s), light.colour, light.toLight);
    }
    indexOut = putIndices(indexOut, indices, 3);
  }
  (void)bend, (void)translucency;
  // n points give n - 1 segments; zero or one point, or a failed index allocation, give none.
  const uint32_t drawn = indexOut && n > 0 ? n - 1 : 0;
  system->pushBillboardCommand(terms.viewProj, place.origin, system->drawResources, def, drawn, vertexStart,
                               indexStart);
}

// Indexed by lighting level, from 0 (unlit) to 3 (bent lighting).
const hxParticleBuilder hxParticleTrailBuilders[4] = {
    hxParticleSystem::buildTrails<0>, hxParticleSystem::buildTrails<1>, hxParticleSystem::buildTrails<2>,
    hxParticleSystem::buildTrails<3>};
