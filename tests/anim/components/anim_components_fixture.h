// A real game world with the animation instance lists, a running animation engine and the
// animation components registered, over a small library on the engine's drive: "walk.clip",
// whose root moves 2 units per second along x while its arm turns about z (2 s, a "step"
// notify at 0.5 s), "still.clip" with a root that stays put, a looping tree over each, a
// state file playing the walk tree and a layer file over it. Components are made as a
// template would make them, from property values and kinds.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/components/anim_components_module.h"
#include "engine/core/fourcc.h"
#include "tools/content/layer_writer.h"
#include "tools/content/tree_writer.h"
#include "tests/framework/world_anim_fixture.h"

// One property of a component's list: a string or a number.
struct Property {
  Property(const char* text) : value(reinterpret_cast<uint64_t>(text)), kind(PropertyString) {}
  Property(uint64_t number) : value(number), kind(0) {}
  uint64_t value;
  uint32_t kind;
};

class AnimComponents : public WorldAnim {
 protected:
  static constexpr float kTurn = 0.5f;  // radians of the arm at the end of the walk

  void SetUp() override {
    WorldAnim::SetUp();
    writeClip("walk.clip", 2.0f, {{0.5f, hxFourCC("step")}});
    writeClip("still.clip", 0.0f, {});
    for (const char* name : {"walk", "still"}) {
      TreeWriter tree;
      tree.clips = {std::string("anim/") + name + ".clip"};
      tree.clip("player", 0);
      write(std::string(name) + ".tree", tree.bytes());
    }
    StateWriter states;
    states.state("walk", "anim/walk.tree", 0.0f);
    write("body.states", states.bytes());
    LayerWriter layers;
    layers.layer("anim/body.states", 1.0f);
    write("body.layers", layers.bytes());
    hxAnimComponentsModule.registerComponents(manager.get());
    animFreeAtStart = freeAnimBytes();
    world = makeWorld(&engine);
    ASSERT_NE(world, nullptr);
  }
  void TearDown() override {
    hxGameWorld::destroy(world);
    EXPECT_EQ(freeAnimBytes(), animFreeAtStart) << "released components keep animation memory";
    WorldAnim::TearDown();
  }

  // Keys at 0 and 2 s: the root at x = speed * t, the arm turned by kTurn * t / 2 about z.
  void writeClip(const std::string& name, float speed, std::vector<std::pair<float, uint32_t>> notifies) {
    ClipWriter clip = ClipWriter::laidOut({{0.0f, 2.0f}, {0.0f, 2.0f}});
    clip.length = 2.0f;
    clip.names = {"root", "arm"};
    clip.notifies = std::move(notifies);
    for (ClipKey& key : clip.keys) {
      const float half = 0.5f * kTurn * key.keyTime / 2.0f;
      key.value = key.track == 0 ? hxDualQuat{{0, 0, 0, 1}, {0.5f * speed * key.keyTime, 0, 0, 0}}
                                 : hxDualQuat{{0, 0, std::sin(half), std::cos(half)}, {0, 0, 0, 0}};
    }
    write(name, clip.bytes());
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dir.write("anim/" + name, bytes));
  }

  // A component of type made from properties, not yet on an entity.
  template <typename T>
  T* component(uint32_t type, const std::vector<Property>& properties, uint32_t tag = 0) {
    auto* made = static_cast<T*>(manager->createComponent(type, tag));
    EXPECT_NE(made, nullptr);
    std::vector<uint64_t> values;
    std::vector<uint32_t> kinds;
    for (const Property& p : properties) values.push_back(p.value), kinds.push_back(p.kind);
    made->init(&systems, heap.get(), values.data(), kinds.data(), uint32_t(values.size()));
    return made;
  }
  // A dynamic entity holding component, in the world.
  hxGameEntity* place(hxGameEntityComponent* held, const char* name = "hero") {
    hxGameEntity* entity = make(name);
    entity->addComponent(held);
    entity->endAddingComponents();
    EXPECT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    return entity;
  }

  void startWorld() { WorldAnim::startWorld(world); }
  uint32_t frame(double raw) { return WorldAnim::frame(world, raw); }
  uint32_t listed() const { return uint32_t(world->animInstances->instances.size); }

  hxGameWorld* world = nullptr;
  uint64_t animFreeAtStart = 0;
};
