// A started graphics engine with a render scene and a frame view over content written by the
// model, renderable and LOD-table writers: one-part box models whose set decides the queue, a
// skinned model and tables that name them. Nodes and lights are added by the tests; frame()
// runs a whole collection (cameras, beginAdd, addScene, endAdd) and endFrame ends it.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/renderable.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/scene/scene_preparation.h"
#include "tools/content/render_files.h"
#include "tests/render/engine_fixture.h"

class SceneFrame : public EngineTest {
 protected:
  // Sets by name: the flags decide queue, casting and depth sorting.
  struct Set {
    const char* name;
    uint32_t flags;
  };
  static constexpr Set kSets[] = {
      {"opaque", 0x1}, {"twosided", 0x41}, {"group", 0x4001}, {"both", 0x4041}, {"sorted", 0x21}, {"nocast", 0x0},
  };

  void SetUp() override {
    for (const Set& s : kSets) {
      SetDescription d;
      d.flags = s.flags;
      write(std::string("engine/s/") + s.name + ".shs", d.bytes());
      ModelFile box;
      writeContent(s.name, box, {{0, 0, std::string("engine/s/") + s.name + ".shs"}});
    }
    ModelFile skin;
    std::vector<ModelFile::Joint> joints(kSkinJoints);
    for (uint32_t j = 1; j < kSkinJoints; ++j) joints[j].local = jointAt(0.1f, 0, 0), joints[j].parent = uint8_t(j - 1);
    skin.skeletons = {joints};
    skin.meshes = {ModelFile::skinnedMesh()};
    writeContent("skin", skin, {{0, 0, "engine/s/opaque.shs"}});
    ASSERT_TRUE(start());
    scene = createScene(engine.get());
    view = createRenderView(engine.get());
    ASSERT_TRUE(scene && view);
    camera.setLookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    camera.setPerspectiveProjection(1.2f, 1.5f, 0.1f, 1000.0f);
  }

  void TearDown() override {
    endRender(engine.get());
    destroyRenderView(engine.get(), view);
    hxRenderScene::destroy(scene);
    for (auto& table : tables) hxReleaseMeshLods(&engine->renderables, table.get());
  }

  // A model, its renderable and a one-LOD table (threshold far) named after name.
  void writeContent(const std::string& name, const ModelFile& model, const std::vector<ListEntry>& entries) {
    writeContent(name, model.bytes(), entries);
  }
  // The same over a model file's bytes.
  void writeContent(const std::string& name, const std::vector<uint8_t>& model, const std::vector<ListEntry>& entries) {
    write("engine/m/" + name + ".mdl", model);
    RenderableFile r;
    r.model = "engine/m/" + name + ".mdl";
    r.entries = entries;
    write("engine/r/" + name + ".rnd", r.bytes());
    MeshLodFile lods;
    lods.flags = 0;
    lods.entries = {{0, 1e6f, "engine/r/" + name + ".rnd"}};
    write("engine/l/" + name + ".lod", lods.bytes());
  }

  // The table of name's content, loaded once per call (each node may hold its own).
  hxMeshLods* table(const std::string& name) {
    tables.emplace_back(new hxMeshLods{});
    EXPECT_TRUE(hxRenderable::load(&engine->lodTables, ("engine/l/" + name + ".lod").c_str(), tables.back().get()));
    return tables.back().get();
  }

  hxSceneNode* node(hxMeshLods* lods, float x, float y, float z, bool dynamic = false, uint32_t flags = hxSceneNodeShown) {
    nodes.emplace_back(new hxSceneNode{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}, lods, flags});
    (dynamic ? scene->dynamicObjects : scene->staticObjects).pushBack(nodes.back().get());
    return nodes.back().get();
  }

  // A registered main light (freed with the scene) along direction, casting to distance.
  hxLight* mainLight(Vector3 direction = {0.3f, -1.0f, 0.2f}, float distance = 50.0f, uint16_t flags = hxLightCastsShadow) {
    auto* light = static_cast<hxLight*>(hxAlloc(&engine->heapA, sizeof(hxLight)));
    *light = hxLight{};
    light->world = hxMatrix4x4Identity();
    light->world.m[8] = direction.x;
    light->world.m[9] = direction.y;
    light->world.m[10] = direction.z;
    light->shadowDistance = distance;
    light->flags = flags;
    EXPECT_TRUE(scene->lightManager.addLight(light));
    return light;
  }

  void collect() {
    setRenderView(engine.get(), view, camera, camera);
    hxRenderView* views[1] = {view};
    beginAdd(engine.get(), views);
    addScene(engine.get(), scene);
  }
  void frame() {
    collect();
    endAdd(engine.get());
  }
  hxRenderView* shadow() { return engine->shadowViews; }

  // Items over all nine queues of v.
  static uint64_t items(const hxRenderView* v) {
    uint64_t n = 0;
    for (const hxRenderQueue& q : v->queues) n += q.size;
    return n;
  }
  static std::vector<uint64_t> sizes(const hxRenderView* v) {
    std::vector<uint64_t> s;
    for (const hxRenderQueue& q : v->queues) s.push_back(q.size);
    return s;
  }

  static constexpr uint32_t kSkinJoints = 4;
  hxRenderScene* scene = nullptr;
  hxRenderView* view = nullptr;
  hxGfxCamera camera;
  std::vector<std::unique_ptr<hxMeshLods>> tables;
  std::vector<std::unique_ptr<hxSceneNode>> nodes;
};
