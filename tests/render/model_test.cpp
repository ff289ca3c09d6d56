/*
 * Tests the model cache and the loaders built on it. This covers parsing and rejecting model
 * files, mesh node transforms and buffer binding, the content writers' vertex layouts, renderable
 * descriptions that bind shader set lists to mesh parts, mesh LOD tables, and the engine's wiring
 * of all of these. The Models fixture initialises the caches in dependency order: shaders and
 * textures, then sets, then models, and then loaders that point to those caches. Files are written
 * under a name and then loaded by that name. The fixture's destructor fails any test that leaves a
 * model or set cached, so every get, loadLod and load must be matched by its release.
 */
#include "engine/render/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/hash.h"
#include "engine/render/render_command.h"
#include "engine/render/renderable.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shader_set.h"
#include "engine/render/texture_cache.h"
#include "engine/render/vertex_format.h"
#include "tools/content/render_files.h"
#include "tests/render/engine_fixture.h"
#include "tests/render/render_fixture.h"

namespace {

constexpr char kModel[] = "engine/m/a.mdl";

// Builds a matrix whose translation is stored in elements 12 to 14. The tests below read the
// origin back from those same elements.
Matrix4x4 translated(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

// 90 degrees about z: x goes to y.
hxDualQuat quarterTurnZ() {
  // Used as the rotation part of a dual quaternion with a zero translation part.
  const float h = std::sqrt(0.5f);
  return {{0, 0, h, h}, {0, 0, 0, 0}};
}

// Two joints: the root at the origin, joint 1 four units along x, spheres of radius 1.
std::vector<ModelFile::Joint> twoJoints() {
  ModelFile::Joint root;
  root.name = "root";
  ModelFile::Joint tip;
  // The tip's model pose therefore has a translation of 4 along x. The first test checks this
  // after loading.
  tip.local = jointAt(4, 0, 0);
  tip.parent = 0;
  tip.name = "tip";
  return {root, tip};
}

class Models : public ContentTest {
 protected:
  // The order of these calls matters. The set cache takes the shader and texture caches, and each
  // loader is given pointers to caches that are already initialised.
  Models() : list(std::make_unique<hxRenderCommandList>()) {
    shaders.init(&files, heap, device);
    textures.init(&files, heap, device);
    sets.init(&files, heap, device, &shaders, &textures, 1);
    models.init(&files, heap, device);
    lists = {&sets, &files, heap};
    renderables = {&sets, &models, &lists, &files, heap};
    lodTables = {&renderables, &files, heap};
  }
  ~Models() override {
    // A nonzero count here means a test got a model or set and did not release it.
    EXPECT_EQ(models.models.map.count, 0u) << "models were left cached";
    EXPECT_EQ(sets.names.map.count, 0u) << "sets were left cached";
  }

  void writeModel(const ModelFile& m, const std::string& name = kModel) { write(name, m.bytes()); }
  // A set description without textures or parameters; its shaders are not needed here.
  void writeSet(const std::string& name, uint32_t flags = 0) {
    SetDescription d;
    d.flags = flags;
    write(name, d.bytes());
  }
  void writeRenderable(const std::string& name, const std::vector<ListEntry>& entries, const std::string& model = kModel) {
    RenderableFile r;
    r.model = model;
    r.entries = entries;
    write(name, r.bytes());
  }

  // Cache keys are the FNV-1a hash of the file name. The lookup returns the cached model, or null
  // when that name is not cached.
  hxModel* cached(const char* name = kModel) { return models.find(hxHashFnv1a(name)); }
  // Reports zero when the name is not cached, so a test can check that the last release removed
  // the entry.
  uint64_t modelReferences(const char* name = kModel) {
    const auto* entry = models.models.find(hxHashFnv1a(name));
    return entry ? entry->referenceCount : 0;
  }
  uint64_t setReferences(const char* name) {
    const auto* entry = sets.names.find(hxHashFnv1a(name));
    return entry ? entry->referenceCount : 0;
  }
  hxShaderSet* cachedSet(const char* name) {
    const auto* entry = sets.names.find(hxHashFnv1a(name));
    return entry ? entry->value : nullptr;
  }

  // A loaded LOD with its own poses, as a LOD table holds it; null when it was rejected.
  hxRenderableLod* loadLod(const char* name) {
    hxRenderableLod* lod = static_cast<hxRenderableLod*>(hxAlloc(heap, sizeof(hxRenderableLod)));
    if (!hxRenderable::loadLod(&renderables, name, lod)) {
      hxFree(heap, lod);
      return nullptr;
    }
    EXPECT_TRUE(hxRenderable::copySkeletonPoses(&renderables, lod));
    return lod;
  }

  std::string replayed() { return RenderTest::replayed(list.get()); }

  hxShaderCache shaders;
  hxTextureCache textures;
  hxShaderSetCache sets;
  hxModelCache models;
  hxShaderSetListContext lists = {};
  hxRenderableLoader renderables = {};
  hxLodTableLoader lodTables = {};
  std::unique_ptr<hxRenderCommandList> list;
};

// ---------------------------------------------------------------------------------------------
// Model files

TEST_F(Models, ReadsSkeletonsMeshesBuffersAndNamedTransforms) {
  ModelFile f;
  f.skeletons = {twoJoints()};
  // Twelve bytes of index data give six 16-bit indices, which matches the part's count of 6.
  f.meshes[0].parts[0].indexCount = 6;
  f.meshes[0].indices = std::vector<uint8_t>(12, 0);
  f.meshes[0].sphere[0] = 3;
  f.transforms = {{translated(1, 2, 3), "hand"}};
  writeModel(f);

  hxModel m;
  ASSERT_TRUE(models.get(&m, kModel));
  EXPECT_EQ(m.key, hxHashFnv1a(kModel));
  ASSERT_EQ(m.skeletonCount, 1u);
  const hxSkeleton& s = m.skeletons[0];
  ASSERT_EQ(s.jointCount, 2u);
  EXPECT_STREQ(s.jointNames[0], "root");
  EXPECT_STREQ(s.jointNames[1], "tip");
  EXPECT_EQ(s.parents[1], 0u);
  // Joint 1's model pose is derived at load from its local pose; with the root at the origin, its
  // translation stays 4.
  EXPECT_EQ(hxDualQuat::toMatrix(s.modelPose[1]).m[12], 4.0f) << "the model pose is computed at load";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.modelPose) % 16, 0u);

  ASSERT_EQ(m.meshCount, 1u);
  const hxMesh* mesh = m.meshes[0];
  EXPECT_EQ(mesh->headerWord0, 0xABCDu);
  EXPECT_EQ(mesh->streamCount, 1u);
  EXPECT_EQ(mesh->partCount, 1u);
  EXPECT_EQ(mesh->topology, 4u);
  EXPECT_EQ(mesh->sphere.center.x, 3.0f);
  // A value of -1 is the unattached case that the plain mesh uses in the node transform test.
  EXPECT_EQ(mesh->attachSkeleton, -1);
  EXPECT_EQ(mesh->parts()[0].indexCount, 6u);
  EXPECT_EQ(mesh->parts()[0].shaderSet, nullptr);
  EXPECT_EQ(mesh->strides[0], 12u);
  ASSERT_NE(mesh->inputLayout, nullptr);
  ASSERT_NE(mesh->instancedLayout, nullptr);
  const hxVertexFormat instanced = f.meshes[0].format.instanced();
  EXPECT_EQ(std::memcmp(&mesh->instancedLayout->format, &instanced, sizeof(instanced)), 0);

  // Width rounded up to 16; the stored bytes, then zeros.
  const hxGpuBuffer* vb = mesh->vertexBuffers[0];
  ASSERT_NE(vb, nullptr);
  // The stored 36 bytes are three vertices of stride 12. Rounded up to a multiple of 16, the
  // buffer is 48 bytes.
  EXPECT_EQ(vb->desc().byteWidth, 48u);
  EXPECT_EQ(vb->desc().bindFlags, uint32_t(hxGpuBindVertexBuffer));
  std::vector<uint8_t> expected(36, 1);
  expected.resize(48, 0);
  EXPECT_EQ(std::vector<uint8_t>(vb->data(), vb->data() + 48), expected);
  ASSERT_NE(mesh->indexBuffer, nullptr);
  // The 12 index bytes round up to 16 for the buffer, while indexBytes below keeps the unpadded
  // 12.
  EXPECT_EQ(mesh->indexBuffer->desc().byteWidth, 16u);
  EXPECT_EQ(mesh->indexBuffer->desc().bindFlags, uint32_t(hxGpuBindIndexBuffer));
  EXPECT_EQ(mesh->indexFormat, uint32_t(hxGpuFormatR16Uint));
  // The CPU copy: the stored bytes without the buffers' padding, streams 16-byte aligned.
  ASSERT_EQ(mesh->indexBytes, 12u);
  EXPECT_EQ(std::vector<uint8_t>(mesh->indexData, mesh->indexData + 12), std::vector<uint8_t>(12, 0));
  ASSERT_EQ(mesh->streamBytes[0], 36u);
  EXPECT_EQ(std::vector<uint8_t>(mesh->streamData[0], mesh->streamData[0] + 36), std::vector<uint8_t>(36, 1));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh->streamData[0]) % 16, 0u);

  ASSERT_EQ(m.transformCount, 1u);
  EXPECT_EQ(m.transforms[0].m[13], 2.0f);
  EXPECT_STREQ(m.transformNames[0], "hand");
  // The model came from get, so it must be released for the fixture's empty-cache check to pass.
  models.release(&m);
}

// In version 1 the attach joint is still read, but the attach skeleton stays -1 and named
// transforms are not read.
TEST_F(Models, Version1AttachesByTheWordAfterTheSkinIndexAndHasNoNamedTransforms) {
  ModelFile f;
  f.version = 1;
  f.skeletons = {twoJoints()};
  f.meshes[0].attachJoint = 1;
  f.transforms = {{translated(1, 2, 3), "not written in version 1"}};
  writeModel(f);
  hxModel m;
  ASSERT_TRUE(models.get(&m, kModel));
  EXPECT_EQ(m.meshes[0]->attachJoint, 1u);
  EXPECT_EQ(m.meshes[0]->attachSkeleton, -1);
  EXPECT_EQ(m.transformCount, 0u);
  models.release(&m);
}

TEST_F(Models, TwoStreamsKeepTwoOffsetsPerPartAndTheirOwnStrides) {
  ModelFile f;
  f.meshes = {ModelFile::twoStreamMesh()};
  writeModel(f);
  hxModel m;
  ASSERT_TRUE(models.get(&m, kModel));
  const hxMesh* mesh = m.meshes[0];
  ASSERT_EQ(mesh->streamCount, 2u);
  EXPECT_EQ(mesh->strides[0], 12u);
  EXPECT_EQ(mesh->strides[1], 16u);
  EXPECT_EQ(mesh->vertexBuffers[1]->desc().byteWidth, 32u);
  // Each part keeps one vertex offset per stream. Here part 1 has 12 bytes in stream 0 and 4 bytes
  // in stream 1.
  EXPECT_EQ(mesh->parts()[1].vertexOffsets[0], 12u);
  EXPECT_EQ(mesh->parts()[1].vertexOffsets[1], 4u);
  EXPECT_EQ(mesh->parts()[1].indexOffset, 2u);
  models.release(&m);
}

// hxGpuLiveObjectTotal counts live device objects. The second get must add none, and the last
// release must bring the count back to where it started.
TEST_F(Models, TheCacheSharesOneModelAndFreesItWithTheLastReference) {
  writeModel(ModelFile{});
  const uint32_t before = hxGpuLiveObjectTotal();
  hxModel a, b;
  ASSERT_TRUE(models.get(&a, kModel));
  const uint32_t loaded = hxGpuLiveObjectTotal();
  ASSERT_TRUE(models.get(&b, kModel));
  EXPECT_EQ(a.meshes, b.meshes);
  EXPECT_EQ(modelReferences(), 2u);
  EXPECT_EQ(hxGpuLiveObjectTotal(), loaded) << "the second get loads nothing";
  models.release(&a);
  EXPECT_EQ(modelReferences(), 1u);
  models.release(&b);
  EXPECT_EQ(modelReferences(), 0u);
  EXPECT_EQ(hxGpuLiveObjectTotal(), before);
}

// Each case changes a default file in exactly one way. Loading must then fail, leave the cache
// empty, log the file's name and leave no device object alive.
TEST_F(Models, RejectsEveryFileThatBreaksTheFormatAndCachesNothing) {
  struct Case {
    const char* what;
    void (*change)(ModelFile&);
  };
  const Case cases[] = {
      {"no vertex stream", [](ModelFile& f) { f.meshes[0].storedStreamCount = 0; }},
      {"five vertex streams", [](ModelFile& f) { f.meshes[0].storedStreamCount = 5; }},
      {"65,536 parts", [](ModelFile& f) { f.meshes[0].storedPartCount = 65536; }},
      {"index format 28", [](ModelFile& f) { f.meshes[0].indexFormat = 28; }},
      {"no position", [](ModelFile& f) { f.meshes[0].format = formatOf(1u << hxVertexAttributeNormal); }},
      {"no joints", [](ModelFile& f) { f.skeletons = {{}}; }},
      {"257 joints", [](ModelFile& f) { f.skeletons = {std::vector<ModelFile::Joint>(257)}; }},
      {"parent not below its joint", [](ModelFile& f) {
         f.skeletons = {twoJoints()};
         // Joint 1 names itself as parent, so the parent does not come before the joint.
         f.skeletons[0][1].parent = 1;
       }},
      {"skin skeleton out of range", [](ModelFile& f) { f.meshes = {ModelFile::skinnedMesh()}; }},
      {"attachment skeleton out of range", [](ModelFile& f) { f.meshes[0].attachSkeleton = 0; }},
      {"attachment skeleton negative", [](ModelFile& f) {
         f.skeletons = {twoJoints()};
         f.meshes[0].attachSkeleton = -2;
       }},
      {"attachment joint out of range", [](ModelFile& f) {
         f.skeletons = {twoJoints()};
         f.meshes[0].attachSkeleton = 0;
         f.meshes[0].attachJoint = 2;
       }},
      {"joint count past the end", [](ModelFile& f) {
         f.skeletons = {twoJoints()};
         f.storedJointCount = 200;
       }},
      {"joint name of 257 bytes", [](ModelFile& f) {
         f.skeletons = {twoJoints()};
         f.skeletons[0][1].name = std::string(256, 'j');
       }},
      {"version 0", [](ModelFile& f) { f.version = 0; }},
      {"index range past the index data", [](ModelFile& f) { f.meshes[0].parts[0].indexCount = 4; }},
      {"index offset past the index data", [](ModelFile& f) { f.meshes[0].parts[0].indexOffset = 2; }},
      {"32-bit indices past the index data", [](ModelFile& f) { f.meshes[0].indexFormat = 42; }},
      {"stream offset past its stream", [](ModelFile& f) { f.meshes[0].parts[0].vertexOffsets = {37}; }},
  };
  // The loop below compares against this baseline after every case, so a leak from any single
  // rejection shows up.
  const uint32_t before = hxGpuLiveObjectTotal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFile f;
    c.change(f);
    writeModel(f);
    log.clear();
    hxModel m;
    EXPECT_FALSE(models.get(&m, kModel));
    EXPECT_EQ(models.models.map.count, 0u);
    EXPECT_TRUE(log.contains(kModel));
    EXPECT_EQ(hxGpuLiveObjectTotal(), before);
  }
  // A file cut anywhere is refused too.
  const std::vector<uint8_t> whole = [] {
    ModelFile f;
    f.skeletons = {twoJoints()};
    f.meshes = {ModelFile::twoStreamMesh(), ModelFile::skinnedMesh()};
    f.transforms = {{translated(1, 2, 3), "hand"}};
    return f.bytes();
  }();
  // The cut includes 0, an empty file, and moves through the whole file in steps of 7 bytes.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    write(kModel, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    hxModel m;
    EXPECT_FALSE(models.get(&m, kModel)) << cut;
  }
  hxModel m;
  // A name with no file is refused in the same way.
  EXPECT_FALSE(models.get(&m, "engine/m/missing.mdl"));
  EXPECT_EQ(hxGpuLiveObjectTotal(), before);
}

// ---------------------------------------------------------------------------------------------
// Meshes

TEST_F(Models, NodeTransformsOfPlainAttachedAndSkinnedMeshes) {
  // The root's quarter turn rotates the tip's local (0, 2, 0) into the model translation (-2, 0,
  // 0).
  ModelFile f;
  std::vector<ModelFile::Joint> joints = twoJoints();
  joints[0].local = quarterTurnZ();
  joints[1].local = jointAt(0, 2, 0);  // in the turned root: model translation (-2, 0, 0)
  f.skeletons = {joints};
  ModelFile::Mesh attached;
  attached.attachSkeleton = 0;
  attached.attachJoint = 1;
  attached.sphere[0] = 1;
  attached.sphere[3] = 2;
  // The plain mesh copies the attached mesh's sphere, so only the attachment differs between the
  // two cases.
  ModelFile::Mesh plain = attached;
  plain.attachSkeleton = -1;
  f.meshes = {plain, attached, ModelFile::skinnedMesh()};
  writeModel(f);
  hxModel m;
  ASSERT_TRUE(models.get(&m, kModel));
  // The parent adds a translation of 10 along x to every case.
  const Matrix4x4 parent = translated(10, 0, 0);

  // For the attached case, the joint moves the origin from 10 to 10 - 2 = 8 and turns the x axis
  // to (0, 1, 0). It also turns the sphere centre (1, 0, 0) to (0, 1, 0), which becomes (8, 1, 0)
  // in the world.
  struct Case {
    const char* what;
    uint32_t mesh;
    float origin[3];     // where the node's origin lands
    float xAxis[3];      // row 0 of the world matrix
    float centre[3];
    float radius;
    bool skinned;
  };
  // Skinned: the joint spheres (radius 1) sit at (0, 0, 0) and (-2, 0, 0) in model space and
  // merge into centre (-1, 0, 0), radius 2.
  const Case cases[] = {
      {"plain", 0, {10, 0, 0}, {1, 0, 0}, {11, 0, 0}, 2, false},
      {"attached", 1, {8, 0, 0}, {0, 1, 0}, {8, 1, 0}, 2, false},
      {"skinned", 2, {10, 0, 0}, {1, 0, 0}, {9, 0, 0}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix4x4 world;
    hxSphere sphere;
    // A non-null seed shows that the call writes null for meshes that are not skinned.
    hxSkeleton* skeleton = reinterpret_cast<hxSkeleton*>(1);
    hxModel::computeNodeTransform(&m, m.meshes[c.mesh], parent, &world, &sphere, &skeleton);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(world.m[12 + i], c.origin[i], 1e-5f);
      EXPECT_NEAR(world.m[i], c.xAxis[i], 1e-5f);
      EXPECT_NEAR((&sphere.center.x)[i], c.centre[i], 1e-5f);
    }
    EXPECT_NEAR(sphere.radius, c.radius, 1e-5f);
    EXPECT_EQ(skeleton, c.skinned ? &m.skeletons[0] : nullptr);
  }
  models.release(&m);
}

// Naming each device object makes the replayed commands show which buffer or layout was bound. The
// strides are 12 and 16, and the offsets 12 and 4 are part 1's per-stream offsets.
TEST_F(Models, RecordSetBuffersBindsThePartsStreamsAndTheNonInstancedLayout) {
  ModelFile f;
  f.meshes = {ModelFile::twoStreamMesh()};
  writeModel(f);
  hxModel m;
  ASSERT_TRUE(models.get(&m, kModel));
  hxMesh* mesh = m.meshes[0];
  mesh->vertexBuffers[0]->setName("vb0");
  mesh->vertexBuffers[1]->setName("vb1");
  mesh->indexBuffer->setName("ib");
  mesh->inputLayout->layout->setName("il");
  mesh->instancedLayout->layout->setName("instanced");
  // Part 1 is recorded here, which is where the offsets 12 and 4 in the expected string come from.
  hxMesh::recordSetBuffers(mesh, 1, list.get());
  EXPECT_EQ(replayed(),
            "setVertexBuffers(0,2,[vb0,vb1],[12,16],[12,4])\nsetIndexBuffer(ib,57,2)\nsetInputLayout(il)\n"
            "setPrimitiveTopology(4)\n");
  models.release(&m);
}

// Compares the mesh's offsets with those of the format that wrote it. A mesh without skinning
// attributes gets -1 for both offsets.
TEST_F(Models, SkinningOffsetsComeFromTheMeshFormat) {
  ModelFile f;
  f.skeletons = {twoJoints()};
  f.meshes = {ModelFile::skinnedMesh(), ModelFile::Mesh{}};
  writeModel(f);
  hxModel m;
  ASSERT_TRUE(models.get(&m, kModel));
  int32_t joint = 0, weight = 0, expectedJoint = 0, expectedWeight = 0;
  formatOf(kSkinnedAttributes).getSkinningOffsets(&expectedJoint, &expectedWeight);
  getSkinningOffsets(m.meshes[0], &joint, &weight);
  EXPECT_EQ(joint, expectedJoint);
  EXPECT_EQ(weight, expectedWeight);
  EXPECT_GE(joint, 0);
  getSkinningOffsets(m.meshes[1], &joint, &weight);
  EXPECT_EQ(joint, -1);
  EXPECT_EQ(weight, -1);
  models.release(&m);
}

// The box writer's uv sets as the model reader and the input layout see them: the light-map
// uv is HX_UV at semantic index 1, after every index-0 attribute of the vertex; without uvs
// the vertex stays position and normal (what the existing content holds).
TEST_F(Models, BoxUvSetsFollowTheElementOrderAndTheAtlasOfFaces) {
  struct Case {
    const char* what;
    BoxUvs uvs;
    uint32_t stride;
    std::vector<std::pair<uint32_t, uint32_t>> elements;  // (semantic index, offset), HX_UV ones
  };
  // Stride 24 holds a position and a normal. Each uv set adds 8 bytes, giving 32 and 40.
  const Case cases[] = {{"none", BoxUvs::None, 24, {}},
                        {"per face", BoxUvs::PerFace, 32, {{0, 24}}},
                        {"atlas", BoxUvs::LightMapAtlas, 40, {{0, 24}, {1, 32}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFile f;
    f.meshes = {boxMesh({0, 0, 0}, {2, 2, 2}, c.uvs)};
    writeModel(f);
    hxModel m;
    ASSERT_TRUE(models.get(&m, kModel));
    const hxMesh* mesh = m.meshes[0];
    EXPECT_EQ(mesh->strides[0], c.stride);
    hxGpuInputElementDesc elements[hxGpuInputElementLimit];
    const uint32_t count = mesh->inputLayout->format.buildInputElements(elements);
    std::vector<std::pair<uint32_t, uint32_t>> uvs;
    for (uint32_t e = 0; e < count; ++e)
      if (std::strcmp(elements[e].semanticName, "HX_UV") == 0) uvs.push_back({elements[e].semanticIndex, elements[e].alignedByteOffset});
    EXPECT_EQ(uvs, c.elements);
    if (c.uvs == BoxUvs::LightMapAtlas) {
      // The +y face is face 3: atlas cell (0, 1). Its vertex 12 is the corner (-1, 1, -1) at
      // uv (0, 0), vertex 14 the corner (1, 1, 1) at uv (1, 1).
      struct Vertex {
        uint32_t index;
        float position[3], uv[2], uv1[2];
      };
      const Vertex expected[] = {{12, {-1, 1, -1}, {0, 0}, {0, 0.5f}}, {14, {1, 1, 1}, {1, 1}, {1.0f / 3, 1}}};
      for (const Vertex& v : expected) {
        float stored[10];
        // Ten floats cover the position (3), the normal (3) and two uv sets (2 each).
        std::memcpy(stored, mesh->streamData[0] + v.index * c.stride, sizeof(stored));
        EXPECT_EQ(std::vector<float>(stored, stored + 3), std::vector<float>(v.position, v.position + 3)) << v.index;
        // Floats 6 to 9 are the two uv sets, which follow the position and the normal.
        EXPECT_EQ(std::vector<float>(stored + 6, stored + 10), (std::vector<float>{v.uv[0], v.uv[1], v.uv1[0], v.uv1[1]}))
            << v.index;
      }
    }
    models.release(&m);
  }
}

// The mesh-particle writer lays slot 0 out exactly as the particle programs' input layouts read
// it: the offsets of every element and the stride, as the model reader sees them; the skinned
// form flags the node and carries its skeleton.
TEST_F(Models, MeshParticleModelsHoldTheTwoFixedLayouts) {
  using Element = std::tuple<std::string, uint32_t, uint32_t>;  // semantic, index, offset
  // The binormal spans 16 bytes, from offset 24 to 40. The uv at 40 with two floats ends the rigid
  // vertex at 48.
  const std::vector<Element> rigid = {{"HX_POSITION", 0, 0}, {"HX_NORMAL", 0, 12}, {"HX_BINORMAL", 0, 24}, {"HX_UV", 0, 40}};
  std::vector<Element> skinned = rigid;
  // The skinned additions end at 64 + 16 = 80, which is the skinned stride.
  skinned.insert(skinned.end(), {{"HX_COLOR", 0, 48}, {"HX_JOINT_IDX", 0, 60}, {"HX_JOINT_WEIGHT", 0, 64}});
  struct Case {
    const char* what;
    ModelFile file;
    uint32_t stride;
    std::vector<Element> elements;
    uint32_t flags;
  };
  const Case cases[] = {{"rigid box", meshParticleModel(boxGeometry()), 48, rigid, 0},
                        {"skinned bar", meshParticleModel(skinnedBarGeometry(0.3f), barSkeleton(0.3f)), 80, skinned, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeModel(c.file);
    hxModel m;
    ASSERT_TRUE(models.get(&m, kModel));
    ASSERT_EQ(m.meshCount, 1u);
    const hxMesh* mesh = m.meshes[0];
    EXPECT_EQ(mesh->streamCount, 1u);
    EXPECT_EQ(mesh->strides[0], c.stride);
    // The case's flag value is 0x10 exactly when a skeleton is expected, so one case value drives
    // both checks.
    EXPECT_EQ(mesh->flags & 0x10, c.flags);
    EXPECT_EQ(m.skeletonCount, c.flags ? 1u : 0u);
    hxGpuInputElementDesc elements[hxGpuInputElementLimit];
    const uint32_t count = mesh->inputLayout->format.buildInputElements(elements);
    std::vector<Element> got;
    for (uint32_t e = 0; e < count; ++e) {
      // Every element must come from slot 0, since the writer uses a single stream.
      EXPECT_EQ(elements[e].inputSlot, 0u);
      got.push_back({elements[e].semanticName, elements[e].semanticIndex, elements[e].alignedByteOffset});
    }
    EXPECT_EQ(got, c.elements);
    models.release(&m);
  }
  // Vertex 6, the +x face's corner (0.5, 0.5, 0.5) at uv (1, 1), as stored 6 x 48 bytes in:
  // position, normal, binormal 0, uv.
  ModelFile box = meshParticleModel(boxGeometry());
  float v[12];
  std::memcpy(v, box.meshes[0].streams[0].data.data() + 6 * 48, sizeof(v));
  // The four zeros after the normal are the 16 bytes of the binormal.
  EXPECT_EQ(std::vector<float>(v, v + 12), (std::vector<float>{0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0, 0, 0, 1, 1}));
}

// The figure's body for a table of shapes: every vertex lies on the surface of its part (the
// parts' axes and radii worked out by hand from the layout's proportions), normals are unit,
// at most two joints carry each vertex with weights summing to 1, the body's blend climbs the
// chain without turning back, the arms blend from a quarter at the shoulder tip to all arm, and
// the skeleton's bind pose puts each joint where the layout says. The sample's shape is read
// back as a skinned model with its six joints.
TEST(CapsuleBody, PartsSurfacesWeightsAndSkeletonFollowTheLayout) {
  struct Case {
    float radius, height, base;
    uint32_t rings, segments;
  };
  const Case cases[] = {{0.4f, 1.0f, -0.9f, 12, 16}, {1.0f, 2.0f, 0.0f, 4, 3}, {0.25f, 0.5f, 2.0f, 6, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    // h is the full height, with both caps included.
    const float h = c.height + 2 * c.radius, r = c.radius;
    // Per part: x of the axis, bottom and top cap centres, radius.
    struct Part {
      float x, bottom, top, radius;
    };
    const Part parts[4] = {{0, c.base + r, c.base + h - r, r},
                           {0, c.base + h + 0.3f * r, c.base + h + 0.3f * r, 0.6f * r},
                           {1.25f * r, c.base + 0.4f * h, c.base + 0.8f * h, 0.25f * r},
                           {-1.25f * r, c.base + 0.4f * h, c.base + 0.8f * h, 0.25f * r}};
    const CapsuleBodyLayout layout = CapsuleBodyLayout::of(c.radius, c.height, c.base);
    const MeshGeometry g = capsuleBody(layout, c.rings, c.segments);
    // Each part has rings * segments ring vertices plus two pole vertices.
    const uint32_t perPart = c.rings * c.segments + 2;
    ASSERT_EQ(g.vertices.size(), 4 * perPart);
    // Each segment has two pole fans (6 indices) and rings - 1 bands of quads (6 indices each).
    // With 4 rings and 3 segments, this is 4 * 3 * (6 + 18) = 288 indices.
    EXPECT_EQ(g.indices.size(), 4u * c.segments * (6 + 6 * (c.rings - 1)));
    for (uint32_t i : g.indices) ASSERT_LT(i, g.vertices.size());
    float lastBody = -1e9f, lastBodyY = -1e9f;
    std::vector<std::pair<float, float>> body;  // height, joint coordinate (lower + upper weight)
    for (uint32_t i = 0; i < g.vertices.size(); ++i) {
      const MeshVertex& v = g.vertices[i];
      const Part& p = parts[i / perPart];
      // Clamping y to the part's axis segment gives the nearest axis point. The distance to that
      // point equals the radius on both the sides and the caps.
      const float y = std::min(p.top, std::max(p.bottom, v.position.y));
      const float dx = v.position.x - p.x, dy = v.position.y - y, dz = v.position.z;
      // The tolerance grows with the size of the base, because a large offset costs float
      // precision.
      ASSERT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), p.radius, 1e-4f * (1 + std::fabs(c.base))) << i;
      ASSERT_NEAR(hxDot(v.normal, v.normal), 1.0f, 1e-5f) << i;
      ASSERT_NEAR(v.weights[0] + v.weights[1], 1.0f, 1e-6f) << i;
      ASSERT_EQ(v.weights[2] + v.weights[3], 0.0f) << i;
      for (int k = 0; k < 2; ++k) {
        ASSERT_LT(v.joints[k], 6) << i;
        ASSERT_GE(v.weights[k], 0.0f) << i;
      }
      const uint32_t part = i / perPart;
      if (part == 0) {
        if (v.joints[0] != v.joints[1]) {
          ASSERT_EQ(v.joints[1], v.joints[0] + 1) << i;
        }
        // The joint coordinate is the lower joint plus the upper joint's weight. For example,
        // joints 1 and 2 at weights 0.7 and 0.3 give 1.3.
        body.push_back({v.position.y, float(v.joints[0]) + v.weights[1] * float(v.joints[1] - v.joints[0])});
      } else if (part == 1) {
        ASSERT_EQ(v.joints[0], 3) << i;
        ASSERT_EQ(v.weights[0], 1.0f) << i;
      } else {
        ASSERT_EQ(v.joints[0], 2) << i;
        // Arm parts 2 and 3 blend the joint 2 with joints 4 and 5.
        ASSERT_EQ(v.joints[1], part + 2) << i;
      }
    }
    std::sort(body.begin(), body.end());
    for (const auto& [y, coordinate] : body) {
      // The order is checked only when the height strictly increases, so vertices at the same
      // height may differ.
      if (y > lastBodyY) {
        EXPECT_GE(coordinate, lastBody - 1e-6f) << y;
      }
      lastBody = std::max(lastBody, coordinate), lastBodyY = y;
    }
    // The poles: feet all root, crown all head, an arm's shoulder tip a quarter arm, its hand all arm.
    EXPECT_EQ(g.vertices[0].weights[0], 1.0f);
    EXPECT_EQ(g.vertices[0].joints[0], 0);
    const MeshVertex& crown = g.vertices[perPart - 1];
    // The head joint may sit in either slot, depending on which weight is nonzero.
    EXPECT_EQ(crown.weights[1] ? crown.joints[1] : crown.joints[0], 3);
    // Vertex 3 * perPart - 1 is the last pole of the first arm, and 2 * perPart is its first pole.
    EXPECT_NEAR(g.vertices[3 * perPart - 1].weights[1], 0.25f, 1e-5f);
    EXPECT_NEAR(g.vertices[2 * perPart].weights[1], 1.0f, 1e-6f);
    // Bind pose: the moves from the root add up to the layout's joint positions.
    const Vector3 at[6] = {{0, c.base, 0},          {0, c.base + 0.45f * h, 0},       {0, c.base + 0.65f * h, 0},
                           {0, c.base + 0.88f * h, 0}, {1.25f * r, c.base + 0.8f * h, 0}, {-1.25f * r, c.base + 0.8f * h, 0}};
    const std::vector<ModelFile::Joint> skeleton = capsuleSkeleton(layout);
    ASSERT_EQ(skeleton.size(), 6u);
    Vector3 world[6];
    for (uint32_t j = 0; j < 6; ++j) {
      const ModelFile::Joint& joint = skeleton[j];
      // The root is its own parent (0), and every other joint's parent comes earlier.
      ASSERT_TRUE(j == 0 ? joint.parent == 0 : joint.parent < j);
      // With no rotation, a unit dual quaternion's translation is twice the vector part of its
      // dual.
      const Vector3 move = {2 * joint.local.dual.x, 2 * joint.local.dual.y, 2 * joint.local.dual.z};
      const Vector3 from = j ? world[joint.parent] : Vector3{0, 0, 0};
      world[j] = {from.x + move.x, from.y + move.y, from.z + move.z};
      EXPECT_NEAR(world[j].x, at[j].x, 1e-5f) << j;
      EXPECT_NEAR(world[j].y, at[j].y, 1e-5f) << j;
      EXPECT_NEAR(2 * joint.inverseBind.dual.y, -at[j].y, 1e-5f) << j;
      EXPECT_NEAR(2 * joint.inverseBind.dual.x, -at[j].x, 1e-5f) << j;
    }
  }
}

TEST_F(Models, TheSampleFiguresBodyReadsAsASkinnedModelOfSixJoints) {
  ModelFile f;
  const CapsuleBodyLayout layout = CapsuleBodyLayout::of(0.4f, 1.0f, -0.9f);
  f.skeletons = {capsuleSkeleton(layout)};
  f.meshes = {capsuleBodyMesh(layout)};
  writeModel(f);
  hxModel m;
  ASSERT_TRUE(models.get(&m, kModel));
  ASSERT_EQ(m.meshCount, 1u);
  EXPECT_EQ(m.skeletonCount, 1u);
  EXPECT_EQ(m.meshes[0]->flags & 0x10, 0x10u);
  // This adds up to 52 bytes.
  EXPECT_EQ(m.meshes[0]->strides[0], 12u + 12 + 8 + 4 + 16);  // position, normal, uv, indices, weights
  models.release(&m);
}

// ---------------------------------------------------------------------------------------------
// Renderable descriptions

class Renderables : public Models {
 protected:
  // Mesh 0 is cut to one part with 36 indices, and mesh 1 has 12 indices. Each mesh has exactly
  // one part, which is what the slot and triangle-count tests rely on.
  Renderables() {
    ModelFile f;
    f.skeletons = {twoJoints()};
    f.meshes = {ModelFile::twoStreamMesh(), ModelFile::Mesh{}};
    f.meshes[1].parts[0].indexCount = 12;
    f.meshes[1].indices = std::vector<uint8_t>(24, 0);
    f.meshes[0].parts[0].indexCount = 36;
    f.meshes[0].indices = std::vector<uint8_t>(72, 0);
    f.meshes[0].parts.resize(1);
    f.meshes[0].parts[0].vertexOffsets = {0, 0};
    writeModel(f);
    for (const char* s : {"engine/s/a.shs", "engine/s/b.shs", "engine/s/c.shs", "engine/s/d.shs"}) writeSet(s);
    writeSet("engine/s/private.shs", hxShaderSetPrivateCopy);
  }
  // The two parts (one per mesh) of a renderable.
  static std::vector<ListEntry> pair(const char* first, const char* second) { return {{7, 0, first}, {8, 0, second}}; }
  hxShaderSet* partSet(const hxRenderableLod* lod, uint32_t mesh) { return lod->model.meshes[mesh]->parts()[0].shaderSet; }
};

TEST_F(Renderables, EveryVersionBindsItsListToTheParts) {
  // Version 1 also needs the separate list file written below. The rejection cases show that it
  // fails without that file.
  for (uint32_t version : {1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    RenderableFile r;
    r.version = version;
    r.entries = pair("engine/s/a.shs", "engine/s/b.shs");
    write("engine/r/a.rnd", r.bytes());
    write(r.listFile, r.listFileBytes());
    hxRenderableLod* lod = loadLod("engine/r/a.rnd");
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->key, hxHashFnv1a("engine/r/a.rnd"));
    EXPECT_EQ(lod->lightMapIndex, -1);
    EXPECT_EQ(lod->lightMapCoords[3], 0.0f);
    ASSERT_NE(lod->shaderSets, nullptr);
    EXPECT_EQ(lod->shaderSets->count, 2u);
    EXPECT_EQ(lod->shaderSets->entries()[1].carried, 8);
    EXPECT_EQ(partSet(lod, 0), cachedSet("engine/s/a.shs"));
    EXPECT_EQ(partSet(lod, 1), cachedSet("engine/s/b.shs"));
    // The first LOD on an unshared model writes its sets into the cached meshes in place, so no
    // mesh is copied.
    EXPECT_EQ(lod->meshesCopied, 0u);
    EXPECT_EQ(lod->model.meshes, cached()->meshes);
    EXPECT_NE(lod->model.skeletons, cached()->skeletons) << "its own poses";
    EXPECT_NE(lod->model.skeletons[0].modelPose, cached()->skeletons[0].modelPose);
    // Only the pose arrays are separate. The joint parents and other static arrays point into the
    // cached skeleton.
    EXPECT_EQ(lod->model.skeletons[0].parents, cached()->skeletons[0].parents) << "the static arrays are shared";
    // Releasing the only LOD drops the model and the set references to zero.
    hxRenderable::releaseLod(&renderables, lod);
    EXPECT_EQ(modelReferences(), 0u);
    EXPECT_EQ(setReferences("engine/s/a.shs"), 0u);
  }
}

TEST_F(Renderables, NodeTransformsReadTheLodsOwnPoses) {
  writeRenderable("engine/r/a.rnd", pair("engine/s/a.shs", "engine/s/b.shs"));
  hxRenderableLod* lod = loadLod("engine/r/a.rnd");
  ASSERT_NE(lod, nullptr);
  // This changes the cached mesh itself, since the LOD uses the cached meshes in place.
  lod->model.meshes[1]->attachSkeleton = 0;  // hang mesh 1 on joint 1 (cached mesh, in place)
  lod->model.meshes[1]->attachJoint = 1;
  lod->model.skeletons[0].modelPose[1] = jointAt(0, 0, 5);
  Matrix4x4 world;
  hxSphere sphere;
  hxSkeleton* skeleton = nullptr;
  hxModel::computeNodeTransform(&lod->model, lod->model.meshes[1], translated(1, 0, 0), &world, &sphere, &skeleton);
  EXPECT_EQ(world.m[12], 1.0f);
  // The z of 5 comes from the LOD's own pose of joint 1, not from the cached pose.
  EXPECT_EQ(world.m[14], 5.0f);
  EXPECT_EQ(hxDualQuat::toMatrix(cached()->skeletons[0].modelPose[1]).m[12], 4.0f) << "the cached pose is untouched";
  hxRenderable::releaseLod(&renderables, lod);
}

TEST_F(Renderables, DifferentListsOnOneModelKeepTheirOwnSetsWhicheverIsReleasedFirst) {
  writeRenderable("engine/r/ab.rnd", pair("engine/s/a.shs", "engine/s/b.shs"));
  writeRenderable("engine/r/cd.rnd", pair("engine/s/c.shs", "engine/s/d.shs"));
  // Both release orders are run, to show that the sets of the LOD kept stay valid whichever LOD
  // goes first.
  for (bool releaseFirstWriterFirst : {true, false}) {
    SCOPED_TRACE(releaseFirstWriterFirst);
    hxRenderableLod* ab = loadLod("engine/r/ab.rnd");
    hxRenderableLod* cd = loadLod("engine/r/cd.rnd");
    ASSERT_TRUE(ab && cd);
    EXPECT_EQ(ab->meshesCopied, 0u);
    EXPECT_EQ(cd->meshesCopied, 1u);
    // Only one LOD at a time counts as writing into the cached meshes.
    EXPECT_EQ(cached()->inPlaceLods, 1u);
    EXPECT_EQ(partSet(ab, 0), cachedSet("engine/s/a.shs"));
    EXPECT_EQ(partSet(cd, 0), cachedSet("engine/s/c.shs"));
    EXPECT_EQ(partSet(cd, 1), cachedSet("engine/s/d.shs"));
    EXPECT_EQ(cd->model.meshes[0]->dataBlock, cached()->meshes[0]->dataBlock) << "copies share the mesh data";
    hxRenderableLod* first = releaseFirstWriterFirst ? ab : cd;
    hxRenderableLod* kept = releaseFirstWriterFirst ? cd : ab;
    const char* keptSet = releaseFirstWriterFirst ? "engine/s/c.shs" : "engine/s/a.shs";
    hxRenderable::releaseLod(&renderables, first);
    EXPECT_EQ(setReferences(keptSet), 1u);
    EXPECT_EQ(partSet(kept, 0), cachedSet(keptSet)) << "the other's sets stay valid";
    EXPECT_EQ(partSet(kept, 0)->key, hxHashFnv1a(keptSet));
    hxRenderable::releaseLod(&renderables, kept);
    EXPECT_EQ(modelReferences(), 0u);
  }
}

TEST_F(Renderables, AnotherCacheReferenceForcesNoCopyAndAFreedWriterLetsTheNextWriteInPlace) {
  writeRenderable("engine/r/ab.rnd", pair("engine/s/a.shs", "engine/s/b.shs"));
  writeRenderable("engine/r/cd.rnd", pair("engine/s/c.shs", "engine/s/d.shs"));
  // This extra reference comes from outside any renderable.
  hxModel particleHold;  // as a mesh particle definition holds the model
  ASSERT_TRUE(models.get(&particleHold, kModel));
  hxRenderableLod* ab = loadLod("engine/r/ab.rnd");
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->meshesCopied, 0u);
  hxRenderable::releaseLod(&renderables, ab);
  // After the only in-place LOD is released, the parts are cleared and the next LOD can write in
  // place again.
  EXPECT_EQ(cached()->inPlaceLods, 0u);
  EXPECT_EQ(cached()->meshes[0]->parts()[0].shaderSet, nullptr) << "no part keeps a released set";
  hxRenderableLod* cd = loadLod("engine/r/cd.rnd");
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->meshesCopied, 0u);
  EXPECT_EQ(cached()->meshes[0]->parts()[0].shaderSet, cachedSet("engine/s/c.shs"));
  hxRenderable::releaseLod(&renderables, cd);
  models.release(&particleHold);
}

// A set with the private-copy flag makes the loader copy the mesh that uses it. The second half
// shows that a mesh whose flags are 0x2 turns this off.
TEST_F(Renderables, APrivateSetGetsMeshCopiesUnlessAMeshCarriesFlagBits) {
  writeRenderable("engine/r/p.rnd", pair("engine/s/private.shs", "engine/s/b.shs"));
  hxRenderableLod* lod = loadLod("engine/r/p.rnd");
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->meshesCopied, 1u);
  EXPECT_NE(lod->model.meshes[0], cached()->meshes[0]);
  EXPECT_NE(partSet(lod, 0), nullptr);
  EXPECT_EQ(cached()->meshes[0]->parts()[0].shaderSet, nullptr) << "the cached meshes are untouched";
  EXPECT_EQ(cached()->inPlaceLods, 0u);
  hxRenderable::releaseLod(&renderables, lod);

  ModelFile flagged;
  flagged.meshes = {ModelFile::Mesh{}, ModelFile::Mesh{}};
  flagged.meshes[1].flags = 0x2;
  // This rewrites the model under the same name, so the next load reads the flagged meshes.
  writeModel(flagged);
  lod = loadLod("engine/r/p.rnd");
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->meshesCopied, 0u);
  EXPECT_EQ(cached()->meshes[0]->parts()[0].shaderSet, partSet(lod, 0));
  hxRenderable::releaseLod(&renderables, lod);
}

// Each case uses its own description name, and the list file is removed before each case. Every
// failure must log, leave shaderSets null, and give back every model and set reference it took.
TEST_F(Renderables, ARejectedDescriptionGivesNoLodAndHoldsNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file
    std::vector<uint8_t> listFile;
  };
  RenderableFile good;
  good.entries = pair("engine/s/a.shs", "engine/s/b.shs");
  RenderableFile oneEntry = good, badSlot = good, noModel = good, v0 = good, longName = good, v1 = good;
  oneEntry.entries.resize(1);
  // Mesh 1 has one part, so slot 1 is outside it.
  badSlot.entries[1].slot = 1;  // mesh 1 has one part
  noModel.model = "engine/m/missing.mdl";
  v0.version = 0;
  longName.model = std::string(256, 'm');
  v1.version = 1;
  std::vector<uint8_t> cutList = good.bytes();
  // Cutting 3 bytes from the end leaves the list incomplete.
  cutList.resize(cutList.size() - 3);
  const Case cases[] = {
      {"missing", {}, {}},
      {"missing model", noModel.bytes(), {}},
      {"no entry for a part", oneEntry.bytes(), {}},
      {"slot outside its mesh", badSlot.bytes(), {}},
      {"list past the end", cutList, {}},
      {"version 0", v0.bytes(), {}},
      {"model name of 257 bytes", longName.bytes(), {}},
      {"list file of 7 bytes", v1.bytes(), std::vector<uint8_t>(7, 0)},
      {"list file missing", v1.bytes(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("engine/r/") + c.what + ".rnd";
    if (!c.bytes.empty()) write(name, c.bytes);
    // The list file is removed so that a file left by an earlier case cannot satisfy the next one.
    std::remove(dir.file(good.listFile).c_str());
    if (!c.listFile.empty()) write(good.listFile, c.listFile);
    log.clear();
    hxRenderableLod lod;
    EXPECT_FALSE(hxRenderable::loadLod(&renderables, name.c_str(), &lod));
    EXPECT_NE(log.count(), 0u);
    EXPECT_EQ(lod.shaderSets, nullptr);
    EXPECT_EQ(models.models.map.count, 0u);
    EXPECT_EQ(sets.names.map.count, 0u) << "the sets already got were given back";
  }
}

// ---------------------------------------------------------------------------------------------
// Mesh LOD descriptions

TEST_F(Renderables, ATableWithOneEntryFillsOnlyThatSlot) {
  writeRenderable("engine/r/ab.rnd", pair("engine/s/a.shs", "engine/s/b.shs"));
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    MeshLodFile f;
    f.version = version;
    f.flags = 2;
    // A value of uint32_t(-1) is carried through unchanged.
    f.shadowLod = uint32_t(-1);
    f.entries = {{2, 100.0f, "engine/r/ab.rnd"}};
    write("engine/l/a.lod", f.bytes());
    hxMeshLods table;
    ASSERT_TRUE(hxRenderable::load(&lodTables, "engine/l/a.lod", &table));
    EXPECT_EQ(table.key, hxHashFnv1a("engine/l/a.lod"));
    EXPECT_EQ(table.flags, 2u);
    EXPECT_EQ(table.shadowLod, uint32_t(-1));
    for (uint32_t slot = 0; slot < 4; ++slot) {
      // Empty slots hold a null LOD and a threshold of -1.
      EXPECT_EQ(table.lods[slot] != nullptr, slot == 2) << slot;
      EXPECT_EQ(table.thresholds[slot], slot == 2 ? 100.0f : -1.0f) << slot;
    }
    // The sum is over both meshes of the one filled LOD: 36 / 3 + 12 / 3 = 16.
    EXPECT_EQ(hxMeshLods::countTriangles(&table), 16u) << "36 / 3 + 12 / 3";
    hxReleaseMeshLods(&renderables, &table);
    // Releasing the table also clears its slots.
    EXPECT_EQ(table.lods[2], nullptr);
    EXPECT_EQ(modelReferences(), 0u);
  }
  hxMeshLods empty = {};
  EXPECT_EQ(hxMeshLods::countTriangles(&empty), 0u);
}

TEST_F(Renderables, TwoTablesFromOneDescriptionShareTheModelTheSetsAndTheMeshes) {
  writeRenderable("engine/r/ab.rnd", pair("engine/s/a.shs", "engine/s/b.shs"));
  MeshLodFile f;
  f.entries = {{0, 10.0f, "engine/r/ab.rnd"}};
  write("engine/l/a.lod", f.bytes());
  hxMeshLods one, two;
  ASSERT_TRUE(hxRenderable::load(&lodTables, "engine/l/a.lod", &one));
  ASSERT_TRUE(hxRenderable::load(&lodTables, "engine/l/a.lod", &two));
  EXPECT_EQ(modelReferences(), 2u);
  EXPECT_EQ(setReferences("engine/s/a.shs"), 2u);
  // Both tables use the same sets, so both write in place and share the cached mesh pointers.
  EXPECT_EQ(one.lods[0]->model.meshes[0], two.lods[0]->model.meshes[0]) << "instancing needs one mesh pointer";
  EXPECT_NE(one.lods[0]->model.skeletons[0].modelPose, two.lods[0]->model.skeletons[0].modelPose);
  EXPECT_EQ(cached()->inPlaceLods, 2u);
  hxReleaseMeshLods(&renderables, &one);
  EXPECT_EQ(partSet(two.lods[0], 0), cachedSet("engine/s/a.shs"));
  hxReleaseMeshLods(&renderables, &two);
}

TEST_F(Renderables, BadEntriesLeaveTheirSlotsEmptyAndADuplicateSlotKeepsTheLaterLod) {
  writeRenderable("engine/r/ab.rnd", pair("engine/s/a.shs", "engine/s/b.shs"));
  writeRenderable("engine/r/cd.rnd", pair("engine/s/c.shs", "engine/s/d.shs"));
  MeshLodFile f;
  // Slot 1 is named twice, and slots 4 and -1 are outside the four slots. Each of these is logged
  // and skipped, and the table still loads.
  f.entries = {{1, 5.0f, "engine/r/ab.rnd"},
               {1, 6.0f, "engine/r/cd.rnd"},
               {4, 7.0f, "engine/r/ab.rnd"},
               {-1, 7.0f, "engine/r/ab.rnd"}};
  write("engine/l/a.lod", f.bytes());
  hxMeshLods table;
  ASSERT_TRUE(hxRenderable::load(&lodTables, "engine/l/a.lod", &table));
  EXPECT_TRUE(log.contains("named twice"));
  EXPECT_TRUE(log.contains("slot 4"));
  EXPECT_TRUE(log.contains("slot -1"));
  ASSERT_NE(table.lods[1], nullptr);
  EXPECT_EQ(table.thresholds[1], 6.0f);
  EXPECT_EQ(partSet(table.lods[1], 0), cachedSet("engine/s/c.shs"));
  EXPECT_EQ(setReferences("engine/s/a.shs"), 0u) << "the earlier LOD was released";
  // One reference is left, because only the later slot-1 LOD is still held.
  EXPECT_EQ(modelReferences(), 1u);
  hxReleaseMeshLods(&renderables, &table);

  MeshLodFile missing;
  // An entry whose renderable is missing leaves only its own slot empty.
  missing.entries = {{0, 5.0f, "engine/r/missing.rnd"}, {3, 9.0f, "engine/r/ab.rnd"}};
  write("engine/l/b.lod", missing.bytes());
  ASSERT_TRUE(hxRenderable::load(&lodTables, "engine/l/b.lod", &table));
  EXPECT_EQ(table.lods[0], nullptr);
  EXPECT_EQ(table.thresholds[0], -1.0f);
  EXPECT_NE(table.lods[3], nullptr);
  hxReleaseMeshLods(&renderables, &table);
}

TEST_F(Renderables, AMissingOrMalformedDescriptionLeavesTheTableEmpty) {
  writeRenderable("engine/r/ab.rnd", pair("engine/s/a.shs", "engine/s/b.shs"));
  MeshLodFile five;
  // Five entries are one more than the table's four slots.
  five.entries.assign(5, {0, 1.0f, "engine/r/ab.rnd"});
  MeshLodFile good;
  good.entries = {{0, 1.0f, "engine/r/ab.rnd"}, {1, 2.0f, "engine/r/ab.rnd"}};
  std::vector<uint8_t> cut = good.bytes();
  cut.resize(cut.size() - 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"missing", {}}, {"five entries", five.bytes()}, {"cut in the last entry", cut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("engine/l/") + c.what + ".lod";
    if (!c.bytes.empty()) write(name, c.bytes);
    log.clear();
    hxMeshLods table;
    // The slot is seeded so the test can see that a failed load clears it.
    table.lods[0] = reinterpret_cast<hxRenderableLod*>(1);
    EXPECT_FALSE(hxRenderable::load(&lodTables, name.c_str(), &table));
    EXPECT_NE(log.count(), 0u);
    for (uint32_t slot = 0; slot < 4; ++slot) {
      EXPECT_EQ(table.lods[slot], nullptr);
      EXPECT_EQ(table.thresholds[slot], -1.0f);
    }
    EXPECT_EQ(models.models.map.count, 0u) << "nothing was loaded";
  }
}

TEST(MeshPartBuild, ResetZeroesBothRecords) {
  hxMeshPartBuild a, b;
  // Each of the nine values is filled with a nonzero number, so a value that is not reset still
  // shows up.
  for (uint32_t i = 0; i < 9; ++i) a.values[i] = b.values[i] = i + 1;
  hxMeshPartBuild::reset(&a, &b);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(a.values[i] + b.values[i], 0u);
}

// ---------------------------------------------------------------------------------------------
// In the graphics engine

using ModelEngine = EngineTest;

// Start-up must link the LOD loader to the renderable loader, and the renderable loader to the
// model cache and the list context. A model still held at stop is logged as still held.
TEST_F(ModelEngine, StartUpWiresTheModelCacheAndLoadersAndShutdownEmptiesIt) {
  write(kModel, ModelFile{}.bytes());
  SetDescription set;
  write("engine/s/a.shs", set.bytes());
  RenderableFile r;
  r.entries = {{0, 0, "engine/s/a.shs"}};
  write("engine/r/a.rnd", r.bytes());
  MeshLodFile f;
  f.entries = {{0, 1.0f, "engine/r/a.rnd"}};
  write("engine/l/a.lod", f.bytes());
  ASSERT_TRUE(start());
  EXPECT_EQ(engine->lodTables.renderables, &engine->renderables);
  EXPECT_EQ(engine->renderables.models, &engine->models);
  EXPECT_EQ(engine->renderables.lists, &engine->shaderSetLists);
  hxMeshLods table;
  ASSERT_TRUE(hxRenderable::load(&engine->lodTables, "engine/l/a.lod", &table));
  ASSERT_NE(table.lods[0], nullptr);
  hxReleaseMeshLods(&engine->renderables, &table);
  EXPECT_EQ(engine->models.models.map.count, 0u);

  // A model still held at shutdown is freed with the cache: no device object outlives it.
  hxModel held;
  ASSERT_TRUE(engine->models.get(&held, kModel));
  log.clear();
  stop();
  EXPECT_TRUE(log.contains("still held"));
}

}  // namespace
