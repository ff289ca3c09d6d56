// The mesh particle builders: one instance record per live particle and mesh node in the frame's
// dynamic vertex buffer, one instanced draw command per node. One template serves the four
// builders (lit or unlit records, storage or depth order).
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/render_scene.h"

namespace {

constexpr float kPaletteRowScale = 0.001953125f;  // 1 / 512: the palette texture's rows

// What every record of one emitter shares.
struct EmitterFrame {
  // An EmitterFrame is filled once per buildMeshes call and read for every record. head and scale
  // point into the emitter's curves. The rotation and translation are used only when localSpace is
  // set.
  const hxParticleCurveHead* head;
  const hxParticleCurve3* scale;
  float rotation[9];     // W's rotation rows, local space only
  float translation[3];  // W's translation, local space only
  float atlasScale[2];
  float columns;
  float rows;
  bool localSpace;
};

// The instance's world position: the particle's position, through W in local space.
void instancePosition(const EmitterFrame& f, const float* p, float* out) {
  if (!f.localSpace) {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    return;
  }
  const float* r = f.rotation;
  // The position is treated as a row vector times the rotation rows, plus the translation: out[c]
  // = Σ p[i]·r[3i+c] + t[c].
  for (int c = 0; c < 3; ++c) out[c] = p[0] * r[c] + p[1] * r[3 + c] + p[2] * r[6 + c] + f.translation[c];
}

// Fills the record's floats in layout order (rows, lighting, atlas, values, probe, palette,
// colour) and returns how many it wrote.
template <bool Lit>
uint32_t fillRecord(const EmitterFrame& f, const hxParticleMesh& particle, const hxParticleLife& life,
                    const float* position, const hxObjectLighting* lighting, bool skinned, float paletteRow,
                    float* out) {
  const float t = hxParticleNormalisedAge(life.age, life.lifetime);
  const hxParticleCurveHead& h = *f.head;
  const float scale[3] = {f.scale->value(t, 0), f.scale->value(t, 1), f.scale->value(t, 2)};

  // Rows of the orientation's rotation (row i the image of axis i), each times its scale.
  const hxQuaternion q = {particle.orientation[0], particle.orientation[1], particle.orientation[2],
                          particle.orientation[3]};
  // Rows are scaled by the per-axis scale, so scale[0] stretches the particle's local X axis
  // wherever it points.
  const Matrix4x4 rotation = hxDualQuat::toMatrix({q, {0.0f, 0.0f, 0.0f, 0.0f}});
  float m[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] = rotation.m[4 * r + c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] *= scale[r];
  float c3[9];
  // In local space the scaled rows are then turned by the emitter's rotation. No translation is
  // needed because position already went through instancePosition.
  if (f.localSpace) {
    const float* q = f.rotation;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) c3[3 * r + c] = m[3 * r] * q[c] + m[3 * r + 1] * q[3 + c] + m[3 * r + 2] * q[6 + c];
  } else {
    std::memcpy(c3, m, sizeof(m));
  }

  uint32_t k = 0;
  // Row i of the record is column i of C with T's component i.
  for (int i = 0; i < 3; ++i) {
    // Three rows of four floats make a 3x4 matrix: column i of c3 followed by position[i]. A
    // shader can then dot each row with (x, y, z, 1).
    out[k++] = c3[i];
    out[k++] = c3[3 + i];
    out[k++] = c3[6 + i];
    out[k++] = position[i];
  }
  if constexpr (Lit) {
    // Counting floats, an unlit unskinned record is 12 + 4 + 2 + 4 = 22. A lit skinned one adds 12
    // + 1 + 1 for 36, the size of the record array.
    for (int i = 0; i < 12; ++i) out[k++] = lighting->sh[i];
  }
  const float frame = std::floor(particle.frame);
  out[k++] = f.atlasScale[0];
  out[k++] = f.atlasScale[1];
  // The atlas offset is (column, row) over the grid size. For example, frame 7 with 4 columns and
  // 2 rows gives column fmod(7,4)/4 = 0.75 and row floor(7/4)/2 = 0.5.
  out[k++] = std::fmod(frame, f.columns) / f.columns;
  out[k++] = std::floor(frame / f.columns) / f.rows;
  out[k++] = h.param0.value(t, 0);
  out[k++] = h.param1.value(t, 0);
  if constexpr (Lit) out[k++] = lighting->shadowTerm;
  if (skinned) out[k++] = paletteRow;
  out[k++] = h.colour.value(t, 0);
  out[k++] = h.colour.value(t, 1);
  out[k++] = h.colour.value(t, 2);
  out[k++] = h.alpha.value(t, 0);
  return k;
}

// Culls the emitter's sphere, then writes each mesh node's instance records into the dynamic
// vertex buffer from its write cursor. Records go in storage or depth order, up to the room left.
// The bytes are then allocated and one instanced command is pushed with the count and start.
template <bool Lit, bool Sorted>
void buildMeshes(hxParticleSystem* system, hxParticleEmitter* emitter, const hxDualQuat* effectTransform,
                 const hxGfxCamera* camera, uint32_t localSpace) {
  const hxParticleEmitterDef* def = emitter->def;
  const hxModel& model = def->mesh.model;
  const hxParticleMeshState& st = emitter->mesh;
  hxGfxEngine* gfx = system->gfx;
  if (!gfx) return;

  // Always the full chain, whatever space the particles live in: its translation is the
  // batches' origin.
  const Matrix4x4 world = hxDualQuat::toMatrix(hxParticleEmitterTransform(*emitter, *effectTransform));
  // Local-space bounds are carried by the world matrix for culling. World-space bounds are tested
  // as they are.
  const Matrix4x4 placement = localSpace ? world : hxMatrix4x4Identity();
  const hxSphere bounds = {{emitter->bounds[0], emitter->bounds[1], emitter->bounds[2]}, emitter->bounds[3]};
  if (!camera->isSphereVisible(placement, bounds)) return;
  const Matrix4x4 viewProj = hxMatrix4x4Multiply(camera->view, camera->proj);
  // The world translation is passed to every command as the batch origin.
  const float origin[3] = {world.m[12], world.m[13], world.m[14]};

  EmitterFrame f;
  f.head = &emitter->curves.head;
  f.scale = &emitter->curves.mesh.scale;
  f.localSpace = localSpace != 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) f.rotation[3 * r + c] = world.m[4 * r + c];
  f.translation[0] = origin[0], f.translation[1] = origin[1], f.translation[2] = origin[2];
  f.columns = float(def->atlasColumns);
  f.rows = float(def->atlasRows);
  f.atlasScale[0] = 1.0f / f.columns;
  f.atlasScale[1] = 1.0f / f.rows;

  const uint32_t count = emitter->count;
  const uint32_t level = Lit ? ParticleLightingBentNormals : ParticleLightingUnlit;
  hxSceneLightManager* lights = system->scene ? &system->scene->lightManager : nullptr;
  hxDynamicBuffer& buffer = gfx->dynamicVertexBuffer;

  for (uint32_t node = 0; node < model.meshCount; ++node) {
    const hxMesh* mesh = model.meshes[node];
    if (count == 0) break;
    const bool skinned = (mesh->flags & hxMeshSkinned) != 0;
    // The stride is chosen per node. Lighting adds coefficients and shadow, and skinning adds the
    // palette row, so one emitter can mix layouts across nodes.
    const uint32_t stride = Lit ? (skinned ? sizeof(hxParticleMeshInstanceLitSkinned) : sizeof(hxParticleMeshInstanceLit))
                                : (skinned ? sizeof(hxParticleMeshInstanceSkinned) : sizeof(hxParticleMeshInstance));
    const uint32_t start = buffer.writeCursor;
    // Room is the number of whole records after the cursor. For example, size 1000, start 800 and
    // stride 88 give 2. Without a CPU copy, room is 0 and nothing is drawn.
    const uint32_t room = buffer.cpuCopy ? (buffer.size - start) / stride : 0;
    // roomLogged limits the message to once per system.
    if (room < count && !system->roomLogged) {
      hxLogStub("particles: the dynamic vertex buffer holds %u of %u mesh instances; the rest are not drawn\n", room,
                count);
      system->roomLogged = 1;
    }

    hxInlineArray<hxParticleSortPair, 1> pairs(system->heap);
    if constexpr (Sorted) {
      // setCapacity can fall short, so the capacity is checked and the node is skipped rather than
      // sorting into too little memory.
      pairs.setCapacity(count);
      if (pairs.capacity < count) {
        hxLogStub("particles: no memory to sort %u mesh instances; the node is not drawn\n", count);
        continue;
      }
      pairs.size = count;
      for (uint32_t j = 0; j < count; ++j) {
        float position[3];
        instancePosition(f, st.particles[j].position, position);
        pairs.data[j] = {hxParticleDepthKey(viewProj, position), j};
      }
      hxParticleSystem::sortParticlesByDepth(pairs.data, 0, int64_t(count) - 1);
    }

    uint8_t* out = buffer.cpuCopy + start;
    uint32_t written = 0;
    // The loop stops once room records are written. When sorted, the instances left undrawn are
    // those that sort last.
    for (uint32_t k = 0; k < count && written < room; ++k) {
      const uint32_t j = Sorted ? pairs.data[k].index : k;
      const hxParticleMesh& particle = st.particles[j];
      float position[3];
      instancePosition(f, particle.position, position);
      float paletteRow = 0.0f;
      if (skinned) {
        const hxSkeleton* skeleton =
            st.skeletonSets && st.skeletonSets[j] && mesh->skinSkeleton < model.skeletonCount
                ? &st.skeletonSets[j][mesh->skinSkeleton]
                : nullptr;
        const uint32_t slot = skeleton ? gfx->addSkinPalette(skeleton) : hxNoPalette;
        // A skipped instance does not advance written, so the records written stay packed.
        if (slot == hxNoPalette) continue;  // no row: the instance cannot be posed
        paletteRow = float(slot) * kPaletteRowScale;
      }
      hxObjectLighting lighting;
      if constexpr (Lit) {
        if (lights) {
          lights->sampleLighting(&lighting, {{position[0], position[1], position[2]}, 0.0f});
        } else {
          // The lit path without a scene gets zero coefficients and shadowTerm 1, as sampleAt
          // gives in the lighting file.
          std::memset(&lighting, 0, sizeof(lighting));
          lighting.shadowTerm = 1.0f;
        }
      }
      float record[36];
      fillRecord<Lit>(f, particle, st.life[j], position, &lighting, skinned, paletteRow, record);
      // Only stride bytes are copied. fillRecord writes in layout order, so a smaller layout is a
      // prefix of the 36-float array.
      std::memcpy(out + size_t(written) * stride, record, stride);
      ++written;
    }
    if (written == 0) continue;
    uint32_t offset = 0;
    // The bytes are reserved only after they are written into cpuCopy at start. The command then
    // locates them by that same start.
    buffer.allocate(written * stride, &offset);
    system->pushMeshCommand(viewProj, origin, level, system->drawResources, def, mesh, written, start);
  }
}

}  // namespace

// These four entry points fix the template's two choices: lit or unlit records, and storage or
// depth order.
void hxParticleSystem::buildMeshesUnlit(hxParticleSystem* system, hxParticleEmitter* emitter,
                                        const hxDualQuat* effectTransform, const hxGfxCamera* camera,
                                        uint32_t localSpace) {
  buildMeshes<false, false>(system, emitter, effectTransform, camera, localSpace);
}

void hxParticleSystem::buildMeshesUnlitSorted(hxParticleSystem* system, hxParticleEmitter* emitter,
                                              const hxDualQuat* effectTransform, const hxGfxCamera* camera,
                                              uint32_t localSpace) {
  buildMeshes<false, true>(system, emitter, effectTransform, camera, localSpace);
}

void hxParticleSystem::buildMeshesLit(hxParticleSystem* system, hxParticleEmitter* emitter,
                                      const hxDualQuat* effectTransform, const hxGfxCamera* camera,
                                      uint32_t localSpace) {
  buildMeshes<true, false>(system, emitter, effectTransform, camera, localSpace);
}

void hxParticleSystem::buildMeshesLitSorted(hxParticleSystem* system, hxParticleEmitter* emitter,
                                            const hxDualQuat* effectTransform, const hxGfxCamera* camera,
                                            uint32_t localSpace) {
  buildMeshes<true, true>(system, emitter, effectTransform, camera, localSpace);
}
