// The animation components' world with a started graphics engine and a render scene, over a
// "body" model on the same file system: one skeleton "root" <- "arm" <- "hand" (each one unit
// along x from its parent, inverse bind poses to match, joint spheres of radius 0.5), a skinned
// mesh of one triangle per joint and a rigid box carried by "hand". "engine/l/body.lod" holds the body's renderable in LOD
// slots 0 and 1 with thresholds 25 and 400. Bodies are entities with a SkeletalMesh and,
// optionally, an AnimLayers component playing the walk on slot 0 ("root" and "arm").
#pragma once
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "engine/anim/components/anim_layers_component.h"
#include "engine/anim/components/skeletal_mesh_component.h"
#include "engine/framework/entity.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/scene_module.h"
#include "tests/anim/components/anim_components_fixture.h"
#include "tools/content/render_files.h"

class SkeletalMeshFixture : public AnimComponents {
 protected:
  static constexpr uint64_t kHeapABytes = 16u << 20;
  static constexpr uint64_t kHeapBBytes = 2u << 20;
  static constexpr uint64_t kFrameBytes = 8u << 20;

  struct Body {
    hxGameEntity* entity;
    hxGameEntityComponentSkeletalMesh* mesh;
    hxGameEntityComponentAnimLayers* layers;  // null without animation
  };

  void SetUp() override {
    AnimComponents::SetUp();
    if (HasFatalFailure()) return;
    writeContent(bodyModel());
    files.mount(files.createFileDrive((dir.path() + "engine").c_str(), 1, 1));
    regions = {std::aligned_alloc(64, kHeapABytes), std::aligned_alloc(64, kHeapBBytes),
               std::aligned_alloc(64, kFrameBytes)};
    ASSERT_TRUE(gfx.init(nullptr, &files, regions[0], kHeapABytes, regions[1], kHeapBBytes, regions[2], kFrameBytes, 2));
    gfxStarted = true;
    hxRenderSceneModule.registerWorldSystems(&table);
    systems.gfxEngine = &gfx;
    hxGameWorld::destroy(world);  // again, now with a render scene
    world = makeWorld(&engine);
    ASSERT_NE(world->renderScene, nullptr);
  }

  void TearDown() override {
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone) {
        if (hxGameWorld* w = entity.getWorld()) w->removeEntityImmediate(&entity);
        manager->destroyEntity(entity.handle);
      }
    hxGameWorld::destroy(world);
    world = nullptr;
    if (gfxStarted) gfx.shutdown();
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u) << "device objects were left alive";
    for (void* region : regions) std::free(region);
    AnimComponents::TearDown();
  }

  // The skinned mesh: per joint j one triangle in the plane x = j around (j, 0, 0), bound to
  // joint j alone (vertices 3j..3j+2). The rigid mesh: a unit box one unit beyond the hand.
  static ModelFile bodyModel() {
    ModelFile model;
    std::vector<ModelFile::Joint> joints(3);
    const char* names[] = {"root", "arm", "hand"};
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    for (uint32_t j = 0; j < 3; ++j) {
      joints[j].name = names[j];
      joints[j].parent = uint8_t(j == 0 ? 255 : j - 1);
      joints[j].local = j == 0 ? kIdentityJoint : jointAt(1, 0, 0);
      joints[j].inverseBind = jointAt(-float(j), 0, 0);
      joints[j].sphere[3] = 0.5f;
      const float x = float(j);
      for (Vector3 p : {Vector3{x, -0.3f, -0.3f}, Vector3{x, 0.3f, -0.3f}, Vector3{x, 0, 0.3f}}) {
        MeshVertex v;
        v.position = p;
        v.joints[0] = uint8_t(j);
        indices.push_back(uint32_t(vertices.size()));
        vertices.push_back(v);
      }
    }
    model.skeletons = {joints};
    ModelFile::Mesh skin = triangleMesh(vertices, indices, kSkinnedAttributes);
    skin.flags = 0x10;
    ModelFile::Mesh rigid = boxMesh({1, 0, 0});
    rigid.attachSkeleton = 0;
    rigid.attachJoint = 2;
    model.meshes = {skin, rigid};
    return model;
  }
  // Vertex's first joint index in the skinned mesh (after its 12 position bytes).
  static void setJoint(ModelFile* model, uint32_t vertex, uint8_t joint) {
    ModelFile::Stream& s = model->meshes[0].streams[0];
    s.data[vertex * s.stride + 12] = joint;
  }
  // One more triangle in the skinned mesh's part.
  static void appendTriangle(ModelFile* model, std::vector<uint16_t> triangle) {
    ModelFile::Mesh& m = model->meshes[0];
    for (uint16_t i : triangle) m.indices.push_back(uint8_t(i)), m.indices.push_back(uint8_t(i >> 8));
    m.parts[0].indexCount += uint32_t(triangle.size());
  }

  // The model, its renderable and "engine/l/<name>.lod" with the body's two LODs.
  void writeContent(const ModelFile& model, const std::string& name = "body") {
    SetDescription set;
    set.flags = 1;
    ASSERT_TRUE(dir.write("engine/s/opaque.shs", set.bytes()));
    ASSERT_TRUE(dir.write("engine/m/" + name + ".mdl", model.bytes()));
    RenderableFile renderable;
    renderable.model = "engine/m/" + name + ".mdl";
    for (size_t m = 0; m < model.meshes.size(); ++m) renderable.entries.push_back({0, 0, "engine/s/opaque.shs"});
    ASSERT_TRUE(dir.write("engine/r/" + name + ".rnd", renderable.bytes()));
    MeshLodFile lods;
    lods.flags = 2;
    lods.entries = {{0, 25.0f, "engine/r/" + name + ".rnd"}, {1, 400.0f, "engine/r/" + name + ".rnd"}};
    ASSERT_TRUE(dir.write("engine/l/" + name + ".lod", lods.bytes()));
  }

  hxGameEntityComponentSkeletalMesh* skeletalMesh(uint64_t mode, bool reset, uint32_t tag = 0,
                                                  const std::string& name = "body") {
    lodPaths.push_back("engine/l/" + name + ".lod");
    return component<hxGameEntityComponentSkeletalMesh>(TypeSkeletalMesh,
                                                        {lodPaths.back().c_str(), mode, uint64_t(reset)}, tag);
  }

  // A dynamic entity with a SkeletalMesh (and the walk on slot 0 when animated), placed at `at`
  // unless it should stay out of the world.
  Body body(uint64_t mode, bool reset, bool animated, const Matrix4x4& at, const char* name = "hero",
            bool inWorld = true) {
    Body b{make(name), nullptr, nullptr};
    if (animated) {
      b.layers = component<hxGameEntityComponentAnimLayers>(TypeAnimLayers, {"anim/body.layers", uint64_t(LODExtreme)});
      b.entity->addComponent(b.layers);
    }
    b.mesh = skeletalMesh(mode, reset);
    b.entity->addComponent(b.mesh);
    b.entity->endAddingComponents();
    if (inWorld) {
      EXPECT_TRUE(world->addEntityImmediate(b.entity, at));
    }
    return b;
  }

  // The skeleton of slot's LOD record.
  static hxSkeleton* skeleton(const Body& b, uint32_t slot) { return &b.mesh->lods->lods[slot]->model.skeletons[0]; }
  // The entity joint of slot that joint k of the slot's skeletons registered.
  static hxDualQuat& joint(const Body& b, uint32_t slot, uint32_t k) {
    return b.entity->getJointTransforms(slot)[b.mesh->jointIndices[slot][k]];
  }
  static uint32_t word(const hxGameEntity* e, uint32_t tag) { return e->getAttribute(tag)->data.words[0]; }

  // A rigid placement: a quarter turn about y, then a move.
  static Matrix4x4 placement() {
    const float h = std::sqrt(0.5f);
    return hxDualQuat::toMatrix(hxDualQuat::multiply(jointAt(1, 2, 3), {{0, h, 0, h}, {0, 0, 0, 0}}));
  }

  static void expectNear(const hxDualQuat& a, const hxDualQuat& b, const std::string& what, float tolerance = 1e-5f) {
    const float* x = &a.real.x;
    const float* y = &b.real.x;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << what << " element " << i;
  }

  hxGfxEngine gfx;
  std::deque<std::string> lodPaths;  // kept alive for the property values
  std::vector<void*> regions;
  bool gfxStarted = false;
};
