/*
 * Tests the particle draw stage: the byte layouts of draw records, the sort key that packs clip
 * depth above the layer, sorting of commands and depth pairs with the largest unsigned key first,
 * normalised age, the command pushers, the recorded draw pass and the mesh builders.
 * ParticleDrawTest starts the engine fixture, gives the system the engine's heap and distinct
 * placeholder shader handles, and uses identity view and projection so that clip depth is just z.
 * Node and MeshEmitter build zeroed mesh records and a mesh emitter to feed the builders, whose
 * records are read back from the dynamic vertex buffer's CPU copy. recorded() returns only the
 * render commands added after the fixture started.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/scene/render_scene.h"
#include "tests/particles/builder_fixture.h"
#include "tests/render/engine_fixture.h"

namespace {

using buildertest::at;
using buildertest::flat;
using buildertest::kIdentity;
using buildertest::kIdentityMatrix;

// A curve rising from a at age 0 through a + 1 at 0.5 to a + 2 at 1.
hxParticleCurve1 ramp(float a) {
  hxParticleCurve1 c = {{a}, {a + 1}, {a + 2}, 0.5f, 2.0f, 2.0f};
  return c;
}

// A mesh node record with its parts, zero but for what is given.
struct Node {
  // The block holds the hxMesh followed by its parts; uint64_t storage keeps both 8-byte aligned.
  explicit Node(uint32_t flags = 0, uint32_t streams = 1, uint32_t parts = 1)
      : block(sizeof(hxMesh) + parts * sizeof(hxMeshPart)) {
    hxMesh* m = mesh();
    m->flags = flags;
    m->streamCount = uint8_t(streams);
    m->partCount = uint16_t(parts);
    m->topology = 4;
    m->indexFormat = 57;
  }
  hxMesh* mesh() { return reinterpret_cast<hxMesh*>(block.data()); }
  std::vector<uint64_t> block;  // 8-byte aligned
};

// One mesh emitter of `count` particles over the given nodes, under an identity local transform.
struct MeshEmitter {
  // Every particle sits at (0, 0, 0.5) with the identity rotation (0, 0, 0, 1) at age 0.5 of a
  // lifetime of 1, so param0 reads 11 and param1 reads 21. bounds[3] = 100 keeps the emitter in
  // view.
  MeshEmitter(std::vector<hxMesh*> nodes, uint32_t count)
      : nodes(std::move(nodes)), life(count), particles(count) {
    std::memset(&def, 0, sizeof(def));
    def.localTransform = kIdentity;
    def.type = EmitterMesh;
    def.atlasRows = def.atlasColumns = 1;
    def.layer = 9;
    // this->nodes is required because the parameter was moved from and is now empty; the
    // definition points at the member's storage.
    def.mesh.model.meshes = this->nodes.data();
    def.mesh.model.meshCount = uint32_t(this->nodes.size());
    std::memset(&emitter, 0, sizeof(emitter));
    emitter.def = &def;
    emitter.count = count;
    emitter.bounds[3] = 100.0f;  // everything in view
    const float one3[3] = {1, 1, 1}, one[1] = {1};
    emitter.curves.head.colour = flat(one3);
    emitter.curves.head.alpha = flat(one);
    emitter.curves.head.param0 = ramp(10);
    emitter.curves.head.param1 = ramp(20);
    emitter.curves.mesh.scale = flat(one3);
    for (uint32_t i = 0; i < count; ++i) {
      life[i] = {0.5f, 1.0f};
      particles[i] = {{0.0f, 0.0f, 0.5f}, 0.0f, {0, 0, 0, 1}};
    }
    emitter.mesh.life = life.data();
    emitter.mesh.particles = particles.data();
  }
  std::vector<hxMesh*> nodes;
  std::vector<hxParticleLife> life;
  std::vector<hxParticleMesh> particles;
  hxParticleEmitterDef def;
  hxParticleEmitter emitter;
};

class ParticleDrawTest : public EngineTest {
 protected:
  // The handles are distinct addresses per shader variant, so a test can tell which variant a
  // command picked. firstRecorded skips whatever start() recorded.
  ParticleDrawTest() {
    EXPECT_TRUE(start());
    system.gfx = engine.get();
    system.heap = &engine->heapA;
    system.commands.heap = &engine->heapA;
    for (uint32_t i = 0; i < hxParticleShaderCount; ++i) {
      shaders.layouts[i] = reinterpret_cast<hxInputLayout*>(uintptr_t(0x1000 + 16 * i));
      shaders.programs[i] = reinterpret_cast<hxShaderProgram*>(uintptr_t(0x2000 + 16 * i));
    }
    system.drawResources = &shaders;
    // viewProj is the identity: clip depth is z, the frustum 0 <= z <= 1, |x|, |y| <= 1.
    camera.view = camera.proj = hxMatrix4x4Identity();
    camera.updateFrustum();
    firstRecorded = engine->recordingList->size;
  }
  ~ParticleDrawTest() override {
    // The commands and handles are cleared before the engine fixture is torn down.
    system.commands.clear();
    for (uint32_t i = 0; i < hxParticleShaderCount; ++i) shaders.layouts[i] = nullptr, shaders.programs[i] = nullptr;
  }

  // The commands the pass recorded, from the first after the fixture's start.
  std::vector<const hxRenderCommand*> recorded() const {
    std::vector<const hxRenderCommand*> out;
    for (uint64_t i = firstRecorded; i < engine->recordingList->size; ++i) out.push_back(&engine->recordingList->data[i]);
    return out;
  }
  // A prepared command with count 7 and vertex offset 128. Stride is 44 for billboards (kind 0)
  // and 88 for meshes. A mesh command carries its mesh instead of the index offset 64, and program
  // and texture are offset by the key so that each command's are distinct.
  hxParticleDrawCommand command(uint32_t kind, uint32_t key, const hxMesh* mesh = nullptr) {
    hxParticleDrawCommand c = {};
    c.kind = kind;
    c.sortKey = key;
    c.count = 7;
    c.stride = kind == 0 ? 44 : 88;
    c.vertexOffset = 128;
    if (mesh) c.mesh = mesh; else c.indexOffset = 64;
    c.program = reinterpret_cast<hxShaderProgram*>(uintptr_t(0x3000 + key));
    c.texture = reinterpret_cast<hxGpuShaderResourceView*>(uintptr_t(0x4000 + key));
    return c;
  }
  // Reads floats at a byte offset in the vertex buffer's CPU copy.
  const float* record(uint32_t offset) const {
    return reinterpret_cast<const float*>(engine->dynamicVertexBuffer.cpuCopy + offset);
  }

  hxParticleSystem system;
  hxParticleEffectManager shaders;
  hxGfxCamera camera;
  uint64_t firstRecorded = 0;
};

}  // namespace

TEST(ParticleDrawRecords, LayoutsAreTheSpecifiedBytes) {
  EXPECT_EQ(offsetof(hxParticleDrawCommand, indexOffset), 24u);
  EXPECT_EQ(offsetof(hxParticleDrawCommand, kind), 32u);
  EXPECT_EQ(offsetof(hxParticleDrawCommand, stride), 48u);
  EXPECT_EQ(offsetof(hxParticleVertex, uv), 12u);
  EXPECT_EQ(offsetof(hxParticleVertex, value2), 24u);
  EXPECT_EQ(offsetof(hxParticleVertex, alpha), 40u);
  EXPECT_EQ(offsetof(hxParticleMeshInstance, atlas), 48u);
  EXPECT_EQ(offsetof(hxParticleMeshInstance, values), 64u);
  EXPECT_EQ(offsetof(hxParticleMeshInstance, colour), 72u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceSkinned, palette), 72u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceSkinned, colour), 76u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceLit, lighting), 48u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceLit, atlas), 96u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceLit, probe), 120u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceLit, colour), 124u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceLitSkinned, palette), 124u);
  EXPECT_EQ(offsetof(hxParticleMeshInstanceLitSkinned, colour), 128u);
}

// The key is depth16 << 16 | layer, with depth16 = z x 65535 truncated: 0.5 gives 32767.5, so
// 32767, and 32767 x 65536 + 3 = 2147418115. At z 2 the product 131070 keeps only its low 16 bits,
// and at -0.5 the two's-complement low bits of -32767 are kept.
TEST(ParticleDrawKeys, DepthAndLayerFoldIntoTheKeyWithX86Conversions) {
  struct Case {
    float origin[3];
    uint8_t layer;
    uint32_t key;
  };
  const Case cases[] = {
      {{0, 0, 0.5f}, 3, 2147418115u},         // depth16 32767
      {{0, 0, 1.0f}, 0, 0xFFFF0000u},         // 65535
      {{0, 0, 2.0f}, 1, (131070u & 0xFFFF) << 16 | 1},  // out of range: the low bits
      {{0, 0, -0.5f}, 2, uint32_t(uint32_t(-32767) & 0xFFFF) << 16 | 2},
  };
  for (const Case& c : cases) EXPECT_EQ(hxParticleDrawSortKey(kIdentityMatrix, c.origin, c.layer), c.key) << c.origin[2];
  // w = 0 gives NaN: the conversion's indefinite value, whose low bits are 0.
  Matrix4x4 noW = kIdentityMatrix;
  noW.m[15] = 0.0f;
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(hxParticleDrawSortKey(noW, origin, 4), 4u);
  const float half[3] = {0, 0, 0.5f}, quarter[3] = {0, 0, 0.25f};
  // The depth key scales z by 2^32: 0.5 gives 2^31 and 0.25 gives 2^30.
  EXPECT_EQ(hxParticleDepthKey(kIdentityMatrix, half), 2147483648u);
  EXPECT_EQ(hxParticleDepthKey(kIdentityMatrix, quarter), 1073741824u);
  EXPECT_EQ(hxParticleDepthKey(noW, origin), 0u);
}

TEST(ParticleDrawSorts, CommandsAndParticlesComeLargestKeyFirstComparedUnsigned) {
  hxHeap* none = nullptr;
  // A one-slot inline array with no heap. Its data is borrowed below and restored before
  // destruction, so the array never owns the vector.
  hxInlineArray<hxParticleDrawCommand, 1> list(none);
  hxParticleSystem::sortDrawCommands(&list, 0, -1);  // empty: nothing to do
  EXPECT_EQ(list.size, 0u);
  std::vector<hxParticleDrawCommand> items(3);
  // Two keys share depth 4096, and layer 7 sorts ahead of layer 5 because the whole key is
  // compared.
  const uint32_t keys[3] = {4096u << 16 | 5, 8192u << 16 | 1, 4096u << 16 | 7};
  for (int i = 0; i < 3; ++i) items[i].sortKey = keys[i];
  hxParticleDrawCommand* saved = list.data;
  list.data = items.data();
  list.size = 3;
  hxParticleSystem::sortDrawCommands(&list, 0, 2);
  list.data = saved;
  list.size = 0;
  EXPECT_EQ(items[0].sortKey, keys[1]);
  EXPECT_EQ(items[1].sortKey, keys[2]);
  EXPECT_EQ(items[2].sortKey, keys[0]);

  // 4294967280 would be negative as a signed number but sorts first as unsigned.
  hxParticleSortPair pairs[3] = {{5, 0}, {4294967280u, 1}, {9, 2}};
  hxParticleSystem::sortParticlesByDepth(pairs, 0, 2);
  EXPECT_EQ(pairs[0].key, 4294967280u);
  EXPECT_EQ(pairs[1].key, 9u);
  EXPECT_EQ(pairs[2].key, 5u);
  EXPECT_EQ(pairs[0].index, 1u);

  // A long descending run and many equal keys stay sorted.
  std::vector<hxParticleSortPair> many(1000);
  // Every seventh key is the same value 3, and the rest are scattered by multiplication with
  // 32-bit wrap-around.
  for (uint32_t i = 0; i < 1000; ++i) many[i] = {i % 7 == 0 ? 3u : i * 2654435761u, i};
  hxParticleSystem::sortParticlesByDepth(many.data(), 0, 999);
  for (uint32_t i = 1; i < 1000; ++i) ASSERT_GE(many[i - 1].key, many[i].key) << i;
}

// Age divided by lifetime: 0/0 is NaN and becomes 1, 0.5/2 gives 0.25, 0/-2 stays -0, 1/-2 gives
// -0.5, and 1/0 gives infinity.
TEST(ParticleDrawAge, NaNAloneGivesOneAndNegativeLifetimesKeepTheirValue) {
  EXPECT_EQ(hxParticleNormalisedAge(0.0f, 0.0f), 1.0f);
  EXPECT_EQ(hxParticleNormalisedAge(0.5f, 2.0f), 0.25f);
  const float negative = hxParticleNormalisedAge(0.0f, -2.0f);
  EXPECT_EQ(negative, 0.0f);
  EXPECT_TRUE(std::signbit(negative));
  EXPECT_EQ(hxParticleNormalisedAge(1.0f, -2.0f), -0.5f);
  EXPECT_TRUE(std::isinf(hxParticleNormalisedAge(1.0f, 0.0f)));
}

TEST_F(ParticleDrawTest, PushersFillKindStrideVariantAndCount) {
  hxParticleEmitterDef def;
  std::memset(&def, 0, sizeof(def));
  def.layer = 3;
  const float origin[3] = {0, 0, 0.5f};
  // Three quads of 12 indices give 36. The key equals the z 0.5 and layer 3 case of the key test.
  system.pushBillboardCommand(kIdentityMatrix, origin, &shaders, &def, 3, 440, 96);
  system.pushBillboardCommand(kIdentityMatrix, origin, &shaders, &def, 2, 0, 0);  // a trail of 3 points
  ASSERT_EQ(system.commands.size, 2u);
  const hxParticleDrawCommand& b = system.commands[0];
  EXPECT_EQ(b.kind, 0u);
  EXPECT_EQ(b.count, 36u);
  EXPECT_EQ(b.stride, 44u);
  EXPECT_EQ(b.indexOffset, 96u);
  EXPECT_EQ(b.vertexOffset, 440u);
  EXPECT_EQ(b.sortKey, 2147418115u);
  EXPECT_EQ(b.inputLayout, shaders.layouts[ParticleShaderEmissive]);
  EXPECT_EQ(b.program, shaders.programs[ParticleShaderEmissive]);
  EXPECT_EQ(system.commands[1].count, 24u);

  struct Case {
    uint32_t level, flags, variant, stride;
  };
  // Mesh strides: unlit 88 and lit 140, with skinned records 4 bytes longer (92 and 144) for the
  // palette float placed before the colour.
  const Case cases[] = {{3, hxMeshSkinned, ParticleShaderLitMeshSkinned, 144},
                        {0, 0, ParticleShaderEmissiveMesh, 88},
                        {0, hxMeshSkinned, ParticleShaderEmissiveMeshSkinned, 92},
                        {3, 0, ParticleShaderLitMesh, 140}};
  for (const Case& c : cases) {
    Node node(c.flags);
    system.commands.clear();
    system.pushMeshCommand(kIdentityMatrix, origin, c.level, &shaders, &def, node.mesh(), 5, 176);
    ASSERT_EQ(system.commands.size, 1u);
    const hxParticleDrawCommand& m = system.commands[0];
    EXPECT_EQ(m.kind, 1u);
    EXPECT_EQ(m.mesh, node.mesh());
    EXPECT_EQ(m.count, 5u);
    EXPECT_EQ(m.vertexOffset, 176u);
    EXPECT_EQ(m.stride, c.stride);
    EXPECT_EQ(m.inputLayout, shaders.layouts[c.variant]);
    EXPECT_EQ(m.program, shaders.programs[c.variant]);
  }
}

// Even with no commands the pass records the default rasterizer state 0.
TEST_F(ParticleDrawTest, AnEmptyPassRecordsTheDefaultStateAlone) {
  system.recordDrawPass();
  const std::vector<const hxRenderCommand*> r = recorded();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->executor, execSetRasterizerState);
  EXPECT_EQ(r[0]->payload.rasterizer.state, engine->shared.rasterizerStates[0]);
}

// States change only when the kind changes. A mesh batch sets rasterizer state 1 and then one
// input assembly and instanced draw for each of the node's 3 parts; the following billboard
// restores state 0. The pass consumes the list, leaving it empty and back in inline storage.
TEST_F(ParticleDrawTest, ThePassSwitchesStatesByKindAndDrawsEverySubMeshInstanced) {
  Node node(0, 2, 3);
  hxMesh* m = node.mesh();
  m->vertexBuffers[0] = reinterpret_cast<hxGpuBuffer*>(uintptr_t(0x5000));
  m->vertexBuffers[1] = reinterpret_cast<hxGpuBuffer*>(uintptr_t(0x5010));
  m->strides[0] = 12, m->strides[1] = 16;
  m->indexBuffer = reinterpret_cast<hxGpuBuffer*>(uintptr_t(0x6000));
  for (uint32_t p = 0; p < 3; ++p) m->parts()[p] = {{4 * p, 8 * p, 0, 0}, nullptr, 6 * p, 3 + p};
  ASSERT_TRUE(system.commands.pushBack(command(0, 1)));
  ASSERT_TRUE(system.commands.pushBack(command(1, 2, m)));
  ASSERT_TRUE(system.commands.pushBack(command(0, 3)));
  system.recordDrawPass();
  EXPECT_EQ(system.commands.size, 0u);
  EXPECT_TRUE(system.commands.isInline());

  hxGpuBuffer* vertices = engine->dynamicVertexBuffer.buffers[engine->dynamicVertexBuffer.current];
  hxGpuBuffer* indices = engine->dynamicIndexBuffer.buffers[engine->dynamicIndexBuffer.current];
  const std::vector<const hxRenderCommand*> r = recorded();
  const hxRenderExecutor expected[] = {
      execSetRasterizerState, execSetShaderProgram, execSetPSShaderResources, execSetInputAssembler, execDrawIndexed,
      execSetShaderProgram, execSetPSShaderResources, execSetRasterizerState,
      execSetInputAssembler, execDrawIndexedInstanced, execSetInputAssembler, execDrawIndexedInstanced,
      execSetInputAssembler, execDrawIndexedInstanced,
      execSetShaderProgram, execSetPSShaderResources, execSetRasterizerState, execSetInputAssembler, execDrawIndexed};
  ASSERT_EQ(r.size(), std::size(expected));
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i]->executor, expected[i]) << i;
  EXPECT_EQ(r[7]->payload.rasterizer.state, engine->shared.rasterizerStates[1]) << "back faces culled";
  EXPECT_EQ(r[16]->payload.rasterizer.state, engine->shared.rasterizerStates[0]);
  // Textures bind at pixel-shader slot 15.
  EXPECT_EQ(r[2]->payload.shaderResources.startSlot, 15u);
  EXPECT_EQ(r[2]->payload.shaderResources.views[0], command(0, 1).texture);

  const hxInputAssemblerPayload& flat = r[3]->payload.inputAssembler;
  EXPECT_EQ(flat.bufferCount, 1u);
  EXPECT_EQ(flat.vertexBuffers[0], vertices);
  EXPECT_EQ(flat.strides[0], 44u);
  EXPECT_EQ(flat.offsets[0], 128u);
  EXPECT_EQ(flat.indexBuffer, indices);
  EXPECT_EQ(flat.indexFormat, 57u);
  EXPECT_EQ(flat.indexOffset, 64u);
  EXPECT_EQ(flat.topology, 4u);
  EXPECT_EQ(r[4]->payload.drawIndexed.indexCount, 7u);
  EXPECT_EQ(r[4]->payload.drawIndexed.startIndex, 0u);
  EXPECT_EQ(r[4]->payload.drawIndexed.baseVertex, 0);

  // Each part binds the node's two streams with that part's offsets, then the instance records as
  // the third stream at the command's stride and offset, and draws 7 instances of the part's index
  // count.
  for (uint32_t p = 0; p < 3; ++p) {
    const hxInputAssemblerPayload& ia = r[8 + 2 * p]->payload.inputAssembler;
    EXPECT_EQ(ia.bufferCount, 3u);
    EXPECT_EQ(ia.vertexBuffers[0], m->vertexBuffers[0]);
    EXPECT_EQ(ia.vertexBuffers[1], m->vertexBuffers[1]);
    EXPECT_EQ(ia.vertexBuffers[2], vertices) << "the instances last";
    EXPECT_EQ(ia.strides[1], 16u);
    EXPECT_EQ(ia.strides[2], 88u);
    EXPECT_EQ(ia.offsets[0], 4 * p);
    EXPECT_EQ(ia.offsets[1], 8 * p);
    EXPECT_EQ(ia.offsets[2], 128u);
    EXPECT_EQ(ia.indexBuffer, m->indexBuffer);
    EXPECT_EQ(ia.indexOffset, 6 * p);
    const hxDrawIndexedInstancedPayload& d = r[9 + 2 * p]->payload.drawIndexedInstanced;
    EXPECT_EQ(d.indexCountPerInstance, 3 + p);
    EXPECT_EQ(d.instanceCount, 7u);
    EXPECT_EQ(d.startIndex + uint32_t(d.baseVertex) + d.startInstance, 0u);
  }
}

TEST_F(ParticleDrawTest, ANodeWithNoStreamLeftForItsInstancesIsNotDrawn) {
  Node node(0, 4, 2);
  ASSERT_TRUE(system.commands.pushBack(command(1, 2, node.mesh())));
  log.clear();
  system.recordDrawPass();
  const std::vector<const hxRenderCommand*> r = recorded();
  // Four streams leave no input slot for the instances, so the node draws nothing and only state
  // commands are recorded.
  ASSERT_EQ(r.size(), 4u);  // default state, program, texture, culling state
  EXPECT_EQ(log.count(), 1u) << "one line for the node";
}

TEST_F(ParticleDrawTest, MeshBuildersWriteOneRecordPerParticleAndNodeAndSortPerNode) {
  Node a, b, c;
  MeshEmitter e({a.mesh(), b.mesh(), c.mesh()}, 5);
  // Sorted farthest first the depths run 0.75, 0.5, 0.3, 0.25, 0.1, which are particles 3, 1, 4, 0
  // and 2.
  const float depths[5] = {0.25f, 0.5f, 0.1f, 0.75f, 0.3f};
  for (uint32_t i = 0; i < 5; ++i) e.particles[i].position[2] = depths[i];
  // Three nodes times five particles give 15 records of 88 bytes, one command per node, each
  // node's records laid out in turn.
  hxParticleSystem::buildMeshesUnlitSorted(&system, &e.emitter, &kIdentity, &camera, 0);
  ASSERT_EQ(system.commands.size, 3u);
  EXPECT_EQ(engine->dynamicVertexBuffer.writeCursor, 15u * 88u);
  const uint32_t order[5] = {3, 1, 4, 0, 2};
  for (uint32_t n = 0; n < 3; ++n) {
    const hxParticleDrawCommand& cmd = system.commands[n];
    EXPECT_EQ(cmd.mesh, e.nodes[n]);
    EXPECT_EQ(cmd.count, 5u);
    EXPECT_EQ(cmd.vertexOffset, n * 5u * 88u);
    EXPECT_EQ(cmd.sortKey, 9u) << "the origin at depth 0, layer 9";
    // Float 11 is the translation's z, the last entry of the third matrix row.
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(record(cmd.vertexOffset + 88 * k)[11], depths[order[k]]) << n << k;
  }

  // Nothing for an emitter without particles or out of view.
  system.commands.clear();
  const uint32_t cursor = engine->dynamicVertexBuffer.writeCursor;
  e.emitter.count = 0;
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &kIdentity, &camera, 0);
  e.emitter.count = 5;
  // A sphere of radius 1 at x 50 lies outside the identity frustum |x| <= 1.
  e.emitter.bounds[0] = 50.0f, e.emitter.bounds[3] = 1.0f;
  hxParticleSystem::buildMeshesLit(&system, &e.emitter, &kIdentity, &camera, 0);
  EXPECT_EQ(system.commands.size, 0u);
  EXPECT_EQ(engine->dynamicVertexBuffer.writeCursor, cursor);
}

TEST_F(ParticleDrawTest, AnUnlitRigidRecordHoldsTransformAtlasValuesAndColour) {
  Node node;
  MeshEmitter e({node.mesh()}, 1);
  e.def.atlasColumns = 4, e.def.atlasRows = 2;
  e.particles[0] = {{0.1f, 0.2f, 0.3f}, 5.7f, {0, 0, 0.70710677f, 0.70710677f}};  // a quarter turn about z
  const float scale[3] = {2, 3, 4}, colour[3] = {0.1f, 0.2f, 0.3f}, alpha[1] = {0.4f};
  e.emitter.curves.mesh.scale = flat(scale);
  e.emitter.curves.head.colour = flat(colour);
  e.emitter.curves.head.alpha = flat(alpha);
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &kIdentity, &camera, 0);
  ASSERT_EQ(system.commands.size, 1u);
  const float* r = record(0);
  const Matrix4x4 turn = hxDualQuat::toMatrix({{0, 0, 0.70710677f, 0.70710677f}, {0, 0, 0, 0}});
  // Row i of the record: column i of C (rotation rows times scale), then T's component i.
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r[4 * i + k], turn.m[4 * k + i] * scale[k]) << i << k;
  }
  EXPECT_EQ(r[3], 0.1f);
  EXPECT_EQ(r[7], 0.2f);
  EXPECT_EQ(r[11], 0.3f);
  // Four columns by two rows give cell size 0.25 by 0.5. Frame 5.7 floors to 5, which is column 1
  // and row 1, so the offset is (0.25, 0.5).
  const float atlas[4] = {0.25f, 0.5f, 0.25f, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[12 + i], atlas[i]) << i;
  EXPECT_EQ(r[16], 11.0f) << "param0 at age 0.5";
  EXPECT_EQ(r[17], 21.0f);
  const float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[18 + i], rgba[i]) << i;
}

TEST_F(ParticleDrawTest, LitRecordsCarryTheSampleAndSkinnedOnesTheirPaletteRow) {
  hxRenderScene* scene = hxRenderScene::create(&engine->heapA);
  ASSERT_NE(scene, nullptr);
  // Ambient values 1 to 12 make the sampled spherical harmonics non-zero.
  for (int i = 0; i < 12; ++i) scene->lightManager.ambientSh[i] = float(i + 1);
  system.scene = scene;
  hxSkeleton skeleton = {};
  hxDualQuat pose[1] = {kIdentity};
  skeleton.modelPose = skeleton.inverseBindPose = skeleton.localPose = pose;
  skeleton.jointCount = 1;
  hxSkeleton* sets[2] = {&skeleton, &skeleton};
  Node rigid, skinned(hxMeshSkinned);
  MeshEmitter e({rigid.mesh(), skinned.mesh()}, 2);
  e.def.mesh.model.skeletonCount = 1;
  e.emitter.mesh.skeletonSets = sets;
  e.particles[1].position[0] = 0.5f;
  const uint32_t rowsBefore = engine->paletteSlotCount;
  hxParticleSystem::buildMeshesLit(&system, &e.emitter, &kIdentity, &camera, 0);
  ASSERT_EQ(system.commands.size, 2u);
  EXPECT_EQ(system.commands[0].stride, 140u);
  EXPECT_EQ(system.commands[1].stride, 144u);
  // Each skinned instance takes one palette row; the rigid node takes none.
  EXPECT_EQ(engine->paletteSlotCount, rowsBefore + 2);
  for (uint32_t k = 0; k < 2; ++k) {
    hxObjectLighting sample;
    scene->lightManager.sampleLighting(&sample, {{e.particles[k].position[0], 0, 0.5f}, 0.0f});
    const float* lit = record(140 * k);
    // The rigid node's two 140-byte records come first, so the skinned records start at byte 280.
    const float* litSkinned = record(2 * 140 + 144 * k);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(lit[12 + i], sample.sh[i]) << i;
      EXPECT_EQ(litSkinned[12 + i], sample.sh[i]) << i;
    }
    EXPECT_EQ(lit[30], sample.shadowTerm);
    EXPECT_EQ(litSkinned[30], sample.shadowTerm);
    // Float 31 is the instance's palette row times 1/512.
    EXPECT_EQ(litSkinned[31], float(rowsBefore + k) * 0.001953125f);
    EXPECT_EQ(litSkinned[35], 1.0f) << "alpha last";
  }
  system.scene = nullptr;
  hxRenderScene::destroy(scene);
}

TEST_F(ParticleDrawTest, PaletteRowsRunOutWithoutCountingTheUnposedInstances) {
  hxSkeleton skeleton = {};
  hxDualQuat pose[1] = {kIdentity};
  skeleton.modelPose = skeleton.inverseBindPose = skeleton.localPose = pose;
  skeleton.jointCount = 1;
  std::vector<hxSkeleton*> sets(40, &skeleton);
  Node a(hxMeshSkinned), b(hxMeshSkinned);
  MeshEmitter e({a.mesh(), b.mesh()}, 40);
  e.def.mesh.model.skeletonCount = 1;
  e.emitter.mesh.skeletonSets = sets.data();
  const uint32_t before = engine->paletteSlotCount;
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &kIdentity, &camera, 0);
  // Forty particles on two skinned nodes take 80 rows.
  EXPECT_EQ(engine->paletteSlotCount, before + 80);
  system.commands.clear();

  // With 3 rows left the first node draws 3 instances. The second node gets no command, and the
  // instances without a row are neither written nor counted.
  engine->paletteSlotCount = hxSkinPaletteRows - 3;
  const uint32_t cursor = engine->dynamicVertexBuffer.writeCursor;
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &kIdentity, &camera, 0);
  ASSERT_EQ(system.commands.size, 1u) << "the second node finds no row";
  EXPECT_EQ(system.commands[0].count, 3u);
  EXPECT_EQ(engine->dynamicVertexBuffer.writeCursor, cursor + 3 * 92);
}

TEST_F(ParticleDrawTest, ABatchTheBufferCannotHoldIsCutToWholeRecordsLoggedOnce) {
  Node a, b;
  MeshEmitter e({a.mesh(), b.mesh()}, 5);
  hxDynamicBuffer& buffer = engine->dynamicVertexBuffer;
  // There is room for 3 records of 88 bytes plus 10 spare bytes.
  buffer.writeCursor = buffer.size - 3 * 88 - 10;  // another writer took the rest
  system.buildDrawCommands(camera);                 // no effects: resets the frame's log mark
  log.clear();
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &kIdentity, &camera, 0);
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_EQ(system.commands[0].count, 3u);
  // The cursor stops 10 bytes short of the end, and the second node gets no command.
  EXPECT_EQ(buffer.writeCursor, buffer.size - 10);
  EXPECT_EQ(log.count(), 1u);
  // Restores the cursor for the rest of the fixture.
  buffer.writeCursor = 0;
}

TEST_F(ParticleDrawTest, UnagedAndNegativeLifetimesGiveFiniteValues) {
  Node node;
  MeshEmitter e({node.mesh()}, 2);
  e.life[0] = {0.0f, 0.0f};   // t = 1
  e.life[1] = {0.0f, -2.0f};  // t = -0
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &kIdentity, &camera, 0);
  ASSERT_EQ(system.commands.size, 1u);
  for (int i = 0; i < 22; ++i) EXPECT_TRUE(std::isfinite(record(0)[i])) << i;
  // Age 0 over lifetime 0 gives t = 1, so param0 is 12; age 0 over lifetime -2 gives -0, so param0
  // is 10.
  EXPECT_EQ(record(0)[16], 12.0f);
  EXPECT_EQ(record(88)[16], 10.0f);
}

TEST_F(ParticleDrawTest, LocalSpaceInstancesMoveWithTheEffect) {
  Node node;
  MeshEmitter e({node.mesh()}, 2);
  e.particles[1].position[0] = 0.25f;
  e.emitter.bounds[3] = 1.0f;
  const hxDualQuat moved = at(0.5f, 0, 0);
  // The last argument 1 places particles with the effect's transform (x + 0.5), while 0 leaves
  // them where they are stored.
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &moved, &camera, 1);
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &moved, &camera, 0);
  ASSERT_EQ(system.commands.size, 2u);
  EXPECT_EQ(record(0)[3], 0.5f);
  EXPECT_EQ(record(88)[3], 0.75f);
  EXPECT_EQ(record(176)[3], 0.0f) << "world space: where the update left it";
  EXPECT_EQ(record(264)[3], 0.25f);
  EXPECT_EQ(system.commands[0].sortKey, system.commands[1].sortKey) << "the origin in both";
  // Bounds in emitter space are placed by the effect: out of view once it moves far enough.
  system.commands.clear();
  const hxDualQuat far = at(5, 0, 0);
  // With its bounds moved out to x 5 the emitter leaves the view and draws nothing.
  hxParticleSystem::buildMeshesUnlit(&system, &e.emitter, &far, &camera, 1);
  EXPECT_EQ(system.commands.size, 0u);
}

TEST_F(ParticleDrawTest, TheDispatchOffersEveryMeshEmitterAndKeepsUndrawnCommands) {
  Node node;
  // Only the level 3 sorted mesh emitter produces a command. Level 1 has no mesh builder, type 3
  // none, and the billboard emitter has no particles.
  MeshEmitter lit({node.mesh()}, 1), level1({node.mesh()}, 1), other({node.mesh()}, 1), billboard({node.mesh()}, 1);
  lit.def.lightingLevel = 3;
  lit.def.flags = hxParticleDepthSort;
  lit.def.layer = 1;
  level1.def.lightingLevel = 1;  // no builder
  other.def.type = 3;
  billboard.def.type = EmitterBillboard;
  billboard.def.billboard = {};
  billboard.emitter.count = 0;  // offered to its builder, which has nothing to draw
  hxParticleEmitter emitters[4] = {lit.emitter, level1.emitter, other.emitter, billboard.emitter};
  hxParticleEffect effect = {};
  effect.transform = at(0, 0, 0.5f);
  effect.emitters = emitters;
  effect.emitterCount = 4;
  effect.flags = ParticleEffectEnded | ParticleEffectEmissionDisabled;  // still offered
  ASSERT_TRUE(system.effects.pushBack(&effect));
  ASSERT_TRUE(system.commands.pushBack(command(0, 5)));  // prepared last frame, not yet drawn
  system.buildDrawCommands(camera);
  ASSERT_EQ(system.commands.size, 2u);
  EXPECT_EQ(system.commands[0].kind, 1u);
  // The effect's origin is at z 0.5, giving depth 32767, under layer 1.
  EXPECT_EQ(system.commands[0].sortKey, 32767u << 16 | 1);
  EXPECT_EQ(system.commands[0].stride, 140u);
  // The command left over from before is kept, listed after the new one whose key is larger.
  EXPECT_EQ(system.commands[1].sortKey, 5u);
  system.effects.clear();
}
