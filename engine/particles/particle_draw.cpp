// The particle draw: the dispatch that offers every emitter to its geometry builder, the two
// command pushers, the command and particle sorts, and the pass that turns the sorted commands
// into render commands.
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/log.h"
#include "engine/particles/particle_builders.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/texture_cache.h"

// Indexed by sort + 2 * level, as buildDrawCommands computes it, so only levels 0 and 3 have mesh
// builders; a depth-sorted emitter at level 3 gets entry 1 + 6 = 7, buildMeshesLitSorted, and one
// at level 1 gets entry 3, which is null and draws nothing.
const hxParticleMeshBuilder hxParticleMeshBuilders[8] = {
    hxParticleSystem::buildMeshesUnlit, hxParticleSystem::buildMeshesUnlitSorted, nullptr, nullptr, nullptr, nullptr,
    hxParticleSystem::buildMeshesLit,   hxParticleSystem::buildMeshesLitSorted,
};

namespace {

// The index format given to every billboard draw, to match the 16-bit values putIndices stores.
constexpr uint32_t kIndexFormatR16 = 57;
// Twelve 16-bit indices per billboard make the 24 bytes that batchRoom reserves per item, or four
// triangles of a triangle list; 100 particles draw 1200 indices.
constexpr uint32_t kIndicesPerBillboard = 12;

// Truncation toward zero as the x86 conversion does it: NaN and values outside the integer's
// range give its "integer indefinite" value (the lowest one).
int64_t truncateToInt64(double value) {
  // The test is negated so that NaN, which fails every comparison, also takes the early return;
  // the upper bound is exclusive because 2^63 itself does not fit.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// z / w of (p, 1) x viewProj.
float clipDepth(const Matrix4x4& viewProj, const float p[3]) {
  const float* m = viewProj.m;
  // Only columns 2 and 3 are needed, with the point taken as a row vector (p, 1) times the matrix.
  const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
  const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  return z / w;
}

hxGpuShaderResourceView* textureView(const hxParticleEmitterDef* def) {
  return def->texture ? def->texture->view : nullptr;
}

// The specified quicksort, descending by key: middle pivot moved to the end, Lomuto partition
// with a strictly-greater test. It recurses into the smaller side and loops on the larger, which
// gives the same order as recursing left and looping right with a bounded stack.
template <typename T, typename KeyOf>
void sortDescending(T* items, int64_t first, int64_t last, KeyOf key) {
  // Keys [3, 1, 2]: the middle 1 moves to the end, giving [3, 2, 1] with pivot 1; both 3 and 2 are
  // greater and stay in front, so i = 2 and the loop continues on [3, 2]. Items with keys equal to
  // the pivot land after it, so the order is not stable.
  while (first < last) {
    const int64_t middle = first + (last - first) / 2;
    std::swap(items[middle], items[last]);
    const uint32_t pivot = key(items[last]);
    int64_t i = first;
    for (int64_t j = first; j < last; ++j) {
      if (key(items[j]) > pivot) {
        std::swap(items[j], items[i]);
        ++i;
      }
    }
    std::swap(items[i], items[last]);
    // Recursing only into the smaller side keeps the recursion depth within about log2 of the item
    // count.
    if (i - first < last - i) {
      sortDescending(items, first, i - 1, key);
      first = i + 1;
    } else {
      sortDescending(items, i + 1, last, key);
      last = i - 1;
    }
  }
}

}  // namespace

namespace hxParticleBuild {

CameraTerms cameraTerms(const hxGfxCamera& camera) {
  CameraTerms c;
  // View then projection, for points multiplied as row vectors, which is the form clipDepth reads.
  c.viewProj = hxMatrix4x4Multiply(camera.view, camera.proj);
  c.eye = camera.eye;
  // The view matrix's columns are the camera's axes in the world; a broken view gives the world's.
  const float* v = camera.view.m;
  if (!unit({v[0], v[4], v[8]}, &c.right)) c.right = {1.0f, 0.0f, 0.0f};
  if (!unit({v[1], v[5], v[9]}, &c.up)) c.up = {0.0f, 1.0f, 0.0f};
  if (!unit({v[2], v[6], v[10]}, &c.back)) c.back = {0.0f, 0.0f, 1.0f};
  c.alignRight = hxNormalised(hxCross(hxNormalised(camera.lookAt - camera.eye), camera.up));
  return c;
}

LightInputs directionalLight(const hxParticleSystem* system) {
  LightInputs in = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
  if (!system->scene) return in;
  const hxSceneLightManager& lights = system->scene->lightManager;
  // Only entry 0 is read when the list is not empty; the default light is used only when it is
  // empty.
  const hxLight* light = lights.lights.size ? lights.lights[0] : &lights.defaultLight;
  for (int i = 0; i < 3; ++i) {
    in.colour[i] = light->color[i];
    // Elements 8 to 10 are the matrix's row 2, the light's direction; negating it makes toLight
    // point from the scene toward the light.
    in.toLight[i] = -light->world.m[8 + i];
  }
  return in;
}

EmitterPlace emitterPlace(const hxParticleEmitter& emitter, const hxDualQuat& effectTransform) {
  EmitterPlace place;
  place.transform = hxParticleEmitterTransform(emitter, effectTransform);
  place.matrix = hxDualQuat::toMatrix(place.transform);
  // Row 3 (elements 12 to 14) is the translation. It is the point that sort keys measure depth at.
  for (int i = 0; i < 3; ++i) place.origin[i] = place.matrix.m[12 + i];
  return place;
}

uint32_t batchRoom(hxParticleSystem* system, uint32_t count, uint32_t vertexBytes, uint32_t cap, const char* what) {
  uint32_t n = count;
  // The cap is applied before the room check, so the cap log reports the full count, and the room
  // log reports a count that is already capped.
  if (n > cap) {
    hxLogStub("particles: an emitter of %u %s draws %u of them (16-bit indices)\n", count, what, cap);
    n = cap;
  }
  const hxDynamicBuffer& vertices = system->gfx->dynamicVertexBuffer;
  const hxDynamicBuffer& indices = system->gfx->dynamicIndexBuffer;
  // A buffer with no CPU copy has no room. Example: size 1000, cursor 400 and 96-byte items give
  // 600 / 96 = 6 items of room.
  const uint32_t vertexRoom = vertices.cpuCopy ? (vertices.size - vertices.writeCursor) / vertexBytes : 0;
  const uint32_t indexRoom = indices.cpuCopy ? (indices.size - indices.writeCursor) / 24 : 0;
  const uint32_t room = vertexRoom < indexRoom ? vertexRoom : indexRoom;
  if (room < n) {
    if (!system->roomLogged) {
      hxLogStub("particles: the dynamic buffers hold %u of %u %s; the rest are not drawn\n", room, n, what);
      system->roomLogged = 1;
    }
    n = room;
  }
  return n;
}

}  // namespace hxParticleBuild

uint32_t hxParticleDrawSortKey(const Matrix4x4& viewProj, const float origin[3], uint8_t layer) {
  const uint32_t depth = hxRenderQueueDepthKey(clipDepth(viewProj, origin));
  // Only the low 16 bits of the depth key survive the shift. The layer fills the low bits, so
  // under the descending sort, commands at equal depth draw in order of falling layer.
  return depth << 16 | layer;
}

uint32_t hxParticleDepthKey(const Matrix4x4& viewProj, const float position[3]) {
  // The clip depth is scaled by 2^32 and only the low 32 bits are kept: 0.25 gives 1073741824 and
  // 0.5 gives 0x80000000. A NaN depth becomes INT64_MIN, whose low 32 bits give 0.
  return uint32_t(uint64_t(truncateToInt64(double(clipDepth(viewProj, position)) * 4294967296.0)));
}

void hxParticleSystem::buildDrawCommands(const hxGfxCamera& camera) {
  // Reset here so batchRoom logs a buffer shortfall at most once per call.
  roomLogged = 0;
  for (uint64_t e = 0; e < effects.size; ++e) {
    hxParticleEffect* effect = effects[e];
    const hxDualQuat transform = effect->transform;
    for (uint32_t i = 0; i < effect->emitterCount; ++i) {
      hxParticleEmitter* emitter = &effect->emitters[i];
      const hxParticleEmitterDef* def = emitter->def;
      const uint32_t sort = (def->flags & hxParticleDepthSort) ? 1 : 0;
      const uint32_t level = def->lightingLevel;
      // Definitions outside the tables draw nothing (the reader refuses them already).
      if (def->type == EmitterBillboard) {
        // These bounds keep the index at 127 or below: 1 + 2 + 4 + 24 + 96.
        if (level > 3 || def->alignment > 3 || def->billboard.localSpace > 1) continue;
        const uint32_t density = def->billboard.opacityDensity > 0.0f ? 1 : 0;
        // Bit fields of a 128-entry table: sort is bit 0, density bit 1, localSpace bit 2,
        // alignment bits 3 to 4 and level bits 5 to 6. A sorted local emitter with alignment 2 at
        // level 1 picks 1 + 4 + 16 + 32 = 53.
        const hxParticleBuilder builder = hxParticleBillboardBuilders[sort + 2 * density + 4 * def->billboard.localSpace +
                                                                      8 * def->alignment + 32 * level];
        if (builder) builder(this, emitter, &transform, &camera);
      } else if (def->type == EmitterTrail) {
        if (level > 3) continue;
        // Trail builders are chosen by lighting level alone.
        if (const hxParticleBuilder builder = hxParticleTrailBuilders[level]) builder(this, emitter, &transform, &camera);
      } else if (def->type == EmitterMesh) {
        if (level > 3) continue;
        if (const hxParticleMeshBuilder builder = hxParticleMeshBuilders[sort + 2 * level])
          builder(this, emitter, &transform, &camera, def->mesh.localSpace);
      }
    }
  }
  // With no commands last is -1, so the sort does nothing.
  sortDrawCommands(&commands, 0, int64_t(commands.size) - 1);
}

void hxParticleSystem::pushBillboardCommand(const Matrix4x4& viewProj, const float origin[3],
                                            const hxParticleEffectManager* shaders, const hxParticleEmitterDef* def,
                                            uint32_t particleCount, uint32_t vertexStart, uint32_t indexStart) {
  // Zero-filled so that the mesh pointer of a billboard command stays null.
  hxParticleDrawCommand command = {};
  // Without shaders the layout and program are null and the command is still pushed.
  command.inputLayout = shaders ? shaders->layouts[ParticleShaderEmissive] : nullptr;
  command.program = shaders ? shaders->programs[ParticleShaderEmissive] : nullptr;
  command.texture = textureView(def);
  command.indexOffset = indexStart;
  command.kind = 0;
  command.vertexOffset = vertexStart;
  // The count is in indices, not particles, because recordDrawPass passes it straight to
  // recordDrawIndexed.
  command.count = particleCount * kIndicesPerBillboard;
  command.sortKey = hxParticleDrawSortKey(viewProj, origin, def->layer);
  command.stride = sizeof(hxParticleVertex);
  if (!commands.pushBack(command)) hxLogStub("particles: no room for a draw command; the batch is not drawn\n");
}

void hxParticleSystem::pushMeshCommand(const Matrix4x4& viewProj, const float origin[3], uint32_t lightingLevel,
                                       const hxParticleEffectManager* shaders, const hxParticleEmitterDef* def,
                                       const hxMesh* node, uint32_t count, uint32_t start) {
  static constexpr uint32_t kStrides[4] = {sizeof(hxParticleMeshInstance), sizeof(hxParticleMeshInstanceSkinned),
                                           sizeof(hxParticleMeshInstanceLit),
                                           sizeof(hxParticleMeshInstanceLitSkinned)};
  const uint32_t skinned = (node->flags & hxMeshSkinned) ? 1 : 0;
  // Only bent-normal lighting takes the lit instance layout; every other level uses the unlit one.
  const uint32_t lit = lightingLevel == ParticleLightingBentNormals ? 1 : 0;
  // The shader variant and the stride table share the order 2 * lit + skinned; a skinned node with
  // bent normals takes variant ParticleShaderEmissiveMesh + 3 and the LitSkinned stride.
  const uint32_t variant = ParticleShaderEmissiveMesh + 2 * lit + skinned;
  hxParticleDrawCommand command = {};
  command.inputLayout = shaders ? shaders->layouts[variant] : nullptr;
  command.program = shaders ? shaders->programs[variant] : nullptr;
  command.texture = textureView(def);
  command.mesh = node;
  command.kind = 1;
  // For meshes, vertexOffset is the offset of the instance records and count is the number of
  // instances; recordDrawPass binds them as the extra stream.
  command.vertexOffset = start;
  command.count = count;
  command.sortKey = hxParticleDrawSortKey(viewProj, origin, def->layer);
  command.stride = kStrides[2 * lit + skinned];
  if (!commands.pushBack(command)) hxLogStub("particles: no room for a draw command; the batch is not drawn\n");
}

void hxParticleSystem::sortDrawCommands(hxInlineArray<hxParticleDrawCommand, 1>* list, int64_t first, int64_t last) {
  sortDescending(list->data, first, last, [](const hxParticleDrawCommand& c) { return c.sortKey; });
}

void hxParticleSystem::sortParticlesByDepth(hxParticleSortPair* pairs, int64_t first, int64_t last) {
  sortDescending(pairs, first, last, [](const hxParticleSortPair& p) { return p.key; });
}

void hxParticleSystem::recordDrawPass() {
  hxGfxEngine* engine = gfx;
  if (!engine) {
    commands.clear();
    return;
  }
  // The slot the frame's builders wrote, taken from the buffer pair's current index.
  hxGpuBuffer* vertices = engine->dynamicVertexBuffer.buffers[engine->dynamicVertexBuffer.current];
  hxGpuBuffer* indices = engine->dynamicIndexBuffer.buffers[engine->dynamicIndexBuffer.current];
  engine->recordSetRasterizerState();
  // Tracks the rasterizer state so it is set again only where billboards and meshes alternate:
  // billboards use the default state, meshes use back-face culling.
  bool defaultState = true;
  for (const hxParticleDrawCommand& command : commands) {
    engine->recordSetShaderProgram(command.program);
    engine->recordSetShaderResource(command.texture);
    if (command.kind == 0) {
      if (!defaultState) {
        engine->recordSetRasterizerState();
        defaultState = true;
      }
      // One stream and the shared index buffer, starting at the command's own offsets, so the draw
      // itself starts at 0.
      engine->recordSetInputAssembler(&vertices, &command.stride, &command.vertexOffset, 1, indices, kIndexFormatR16,
                                      uint32_t(command.indexOffset), command.inputLayout, hxGpuTopologyTriangleList);
      engine->recordDrawIndexed(command.count, 0, 0);
    } else if (command.kind == 1) {
      if (defaultState) {
        engine->recordSetCullBackRasterizerState();
        defaultState = false;
      }
      const hxMesh* node = command.mesh;
      const uint32_t streams = node->streamCount;
      // The instance records ride in the stream after the node's own.
      if (streams + 1 > hxMeshMaxStreams) {
        hxLogStub("particles: a mesh node of %u streams leaves no stream for its instances; it is not drawn\n",
                  streams);
        continue;
      }
      hxGpuBuffer* buffers[hxMeshMaxStreams];
      uint32_t strides[hxMeshMaxStreams];
      uint32_t offsets[hxMeshMaxStreams];
      for (uint32_t s = 0; s < streams; ++s) {
        buffers[s] = node->vertexBuffers[s];
        strides[s] = node->strides[s];
      }
      buffers[streams] = vertices;
      strides[streams] = command.stride;
      offsets[streams] = command.vertexOffset;
      const hxMeshPart* parts = node->parts();
      for (uint32_t p = 0; p < node->partCount; ++p) {
        // Each part has its own offsets into the node's streams, while the offset of the instance
        // stream stays the same across parts.
        for (uint32_t s = 0; s < streams; ++s) offsets[s] = parts[p].vertexOffsets[s];
        engine->recordSetInputAssembler(buffers, strides, offsets, streams + 1, node->indexBuffer, node->indexFormat,
                                        parts[p].indexOffset, command.inputLayout, node->topology);
        engine->recordDrawIndexedInstanced(parts[p].indexCount, command.count, 0, 0, 0);
      }
    }
  }
  // Cleared after recording, and on the early return, so the next frame starts with an empty list.
  commands.clear();
}
