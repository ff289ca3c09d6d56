// The animation script classes against a real script host and a real world whose animation
// instance list runs one layer stack: the state machine by name and index, the tree instances
// and their nodes, the joint queries, and notify callbacks delivered by hxGameWorld::update.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/fourcc.h"
#include "engine/scriptbind/binding.h"
#include "tools/content/layer_writer.h"
#include "tools/content/tree_writer.h"
#include "tests/framework/world_anim_fixture.h"
#include "tests/support/script_host.h"

namespace {

// An id of fewer than four characters; the notify test reads it back as 'ab'.
constexpr uint32_t kAb = 0x61620000u;  // "ab" and two zero bytes

// Joins the animation world fixture with a script host. SetUp writes the clip, tree, state and
// layer files and puts one layers instance on the world's animation list. It then gives Lua the
// global L for that instance, along with helpers. TearDown undoes these steps in reverse.
class AnimClasses : public WorldAnim, protected TestScriptHost {
 protected:
  void SetUp() override {
    WorldAnim::SetUp();
    // "notify.clip": 1 s, "step" at 0.5 and 0.7, "ab" at 0.9. "two.clip": 2 s. "zero.clip": 0 s.
    writeClip("notify.clip", 1.0f, {{0.5f, hxFourCC("step")}, {0.7f, hxFourCC("step")}, {0.9f, kAb}});
    // two.clip, 2 s long, is clip 0 of the blend tree, so its clip players wrap or clamp play time
    // at 2 s. zero.clip is clip 1, played only by node 8.
    writeClip("two.clip", 2.0f, {});
    writeClip("zero.clip", 0.0f, {});
    TreeWriter notify;
    notify.clips = {"anim/notify.clip"};
    // A single clip player, node 0, on the notify clip.
    notify.clip("player", 0);
    write("notify.tree", notify.bytes());
    // Node 0 blends the additive 1 and the directional blend 2; 3 loops, 4 plays once, 8 is 0 s long.
    TreeWriter blend;
    blend.clips = {"anim/two.clip", "anim/zero.clip"};
    // Node indices follow the order of the calls: root 0, add 1, dir 2, loop 3, once 4, c5 to c7
    // at 5 to 7 and zero at 8, so index 9 is past the end.
    blend.blend("root", hxAnimTreeNodeTypeLerp, 1, 2, 0.5f)
        .blend("add", hxAnimTreeNodeTypeAdditive, 3, 4, 0.0f)
        .directional("dir", hxAnimTreeNodeTypeDirectionalBlend, {3, 4, 5, 6, 7}, 0.0f, 0.0f)
        .clip("loop", 0)
        .clip("once", 0, false)
        .clip("c5", 0)
        .clip("c6", 0)
        .clip("c7", 0)
        .clip("zero", 1);
    write("blend.tree", blend.bytes());
    StateWriter states;
    // N is state 0 and B is state 1. The states instance starts in N, as the unknown-name case
    // checks.
    states.state("N", "anim/notify.tree", 0.0f).state("B", "anim/blend.tree", 0.0f);
    write("main.states", states.bytes());
    LayerWriter layers;
    // A single layer, so 0 is the only valid layer index.
    layers.layer("anim/main.states", 1.0f);
    write("main.layers", layers.bytes());

    world = makeWorld(&engine);
    startWorld(world);
    // The definition is held from here until TearDown releases it, which happens after the
    // instance built from it is destroyed.
    definition = hxAnimEngine::getAnimLayers(&engine.layersCache, "anim/main.layers");
    ASSERT_NE(definition, nullptr);
    // The instance's memory comes from the engine heap and goes back there in TearDown, once the
    // instance is destroyed.
    instance = static_cast<hxAnimLayersInstance*>(hxAlloc(&engine.heap, sizeof(hxAnimLayersInstance)));
    ASSERT_TRUE(hxAnimLayersInstance::create(&engine.layersCache, definition, instance));
    // Once on the world's list, the instance is stepped by each world update, and its notifies are
    // delivered then.
    ASSERT_TRUE(hxAnimInstanceList::add(world->animInstances, instance));

    ASSERT_TRUE(startHost());
    lua_pushlightuserdata(host.L, instance);
    lua_setglobal(host.L, "L");
    // Defines S, the states instance of layer 0, and B, the tree instance of state B. node and
    // data find a node of B and its instance data by name. note appends self.name, the time and
    // the id to calls, separated by spaces. The chunk returns nothing, so run answers "".
    ASSERT_EQ(run("S = AnimLayersInstance.getLayer(L, 0) "
                  "B = AnimStatesInstance.getAnimTree(S, 'B') "
                  "function node(name) return AnimTreeInstance.getNode(B, AnimTreeInstance.getNodeIdx(B, name)) end "
                  "function data(name) return AnimTreeInstance.getNodeInstance(B, AnimTreeInstance.getNodeIdx(B, name)) end "
                  "calls = '' "
                  "function note(self, clip, time, id) "
                  "  calls = calls .. (calls == '' and '' or ' ') .. self.name .. ':' .. time .. ':' .. id "
                  "end"),
              "");
  }
  void TearDown() override {
    // The instance leaves the world's list before it is destroyed and freed, and its definition is
    // released only after that; the world goes before the host stops.
    hxAnimInstanceList::remove(world->animInstances, instance);
    hxAnimLayersInstance::destroy(&engine.layersCache, instance);
    hxFree(&engine.heap, instance);
    hxAnimEngine::releaseAnimLayers(&engine.layersCache, definition);
    hxGameWorld::destroy(world);
    stopHost();
    WorldAnim::TearDown();
  }

  // One track named "joint0" keyed at 0 and at its length (at least 1 s).
  void writeClip(const std::string& name, float length, std::vector<std::pair<float, uint32_t>> notifies) {
    // The track's last key is at least 1 s, so the zero-length clip still has two keys, at 0 and
    // 1.
    ClipWriter clip = ClipWriter::laidOut({{0.0f, length > 1.0f ? length : 1.0f}});
    // The length is set after the layout, so a clip's own length can differ from its last key: 0
    // for zero.clip, 2 for two.clip.
    clip.length = length;
    clip.notifies = std::move(notifies);
    write(name, clip.bytes());
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dir.write("anim/" + name, bytes));
  }

  // Runs frames of the most fixed steps a frame takes until the world's clock reaches t.
  void advanceTo(float t) {
    while (world->timer.scaledTotalF32 < t) frame(world, world->maxSteps * double(world->fixedStep));
  }
  // The world clock in seconds. run publishes it to Lua as now, and advanceTo waits on it.
  float now() const { return world->timer.scaledTotalF32; }

  // A second instance of the layer file at path, on the world's list and in the script global
  // named global; dropInstance takes it out and releases it.
  hxAnimLayersInstance* addInstance(const char* path, const char* global) {
    // Each call takes a hold on a definition. dropInstance releases it through the instance's
    // definition pointer, after destroying the instance.
    hxAnimLayersDefinition* set = hxAnimEngine::getAnimLayers(&engine.layersCache, path);
    EXPECT_NE(set, nullptr);
    if (!set) return nullptr;
    auto* added = static_cast<hxAnimLayersInstance*>(hxAlloc(&engine.heap, sizeof(hxAnimLayersInstance)));
    EXPECT_TRUE(hxAnimLayersInstance::create(&engine.layersCache, set, added));
    EXPECT_TRUE(hxAnimInstanceList::add(world->animInstances, added));
    lua_pushlightuserdata(host.L, added);
    lua_setglobal(host.L, global);
    return added;
  }
  void dropInstance(hxAnimLayersInstance* added) {
    // The instance keeps its definition as const, but releasing it takes a non-const pointer.
    auto* set = const_cast<hxAnimLayersDefinition*>(added->definition);
    hxAnimInstanceList::remove(world->animInstances, added);
    hxAnimLayersInstance::destroy(&engine.layersCache, added);
    hxFree(&engine.heap, added);
    hxAnimEngine::releaseAnimLayers(&engine.layersCache, set);
  }

  // The values a chunk returns, as the host's run gives them; the global `now` holds the world's
  // clock.
  std::string run(const std::string& chunk) {
    // Sets the global now to the world clock before each chunk, so chunks can pass the current
    // time to state changes.
    lua_pushnumber(host.L, now());
    lua_setglobal(host.L, "now");
    return TestScriptHost::run(chunk);
  }
  struct Case {
    const char* chunk;
    const char* expected;
  };
  void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.chunk;
  }

  // Counts the registry's non-number values. A set notify callback adds two, and a reset takes
  // them away again.
  int registryEntries() { return luaRegistryEntries(host.L); }

  template <typename T>
  T* nodeData(const char* name) {
    // Always reads from the tree of state B on layer 0. T must be the data type of the named node,
    // because nothing here checks it.
    hxAnimTreeInstance* tree = hxAnimStatesInstance::getAnimTree(instance->states[0], "B");
    return static_cast<T*>(hxAnimTreeInstance::getNodeInstance(tree, hxAnimTreeInstance::getNodeIdx(tree, name)));
  }

  hxGameWorld* world = nullptr;
  hxAnimLayersDefinition* definition = nullptr;
  hxAnimLayersInstance* instance = nullptr;
};

TEST_F(AnimClasses, EveryAnimationClassIsPublished) {
  // Each class name resolves to a global table.
  for (const char* name : {"AnimTreeNodeAdditive", "AnimTreeNodeClipPlayer", "AnimTreeNodeDirectionalBlend",
                           "AnimTreeNodeLerp", "AnimLayersInstance", "AnimStatesInstance", "AnimTreeInstance"})
    EXPECT_EQ(run(std::string("return ") + name), "table") << name;
}

TEST_F(AnimClasses, LayersAnswerTheirCountsAndRefuseIndicesOutsideThem) {
  // Layer indices 1 and -1 fall outside the single layer and give a null layer, weight 0 and name
  // nil. A nil instance likewise gives 0, null and nil.
  expectAll({
      {"return AnimLayersInstance.getNumOfLayers(L), AnimLayersInstance.getNumOfTransform(L)", "1,1"},
      {"return AnimLayersInstance.getLayer(L, 0), AnimLayersInstance.getLayer(L, 1), "
       "AnimLayersInstance.getLayer(L, -1)",
       "ptr,null,null"},
      {"return AnimLayersInstance.getLayerWeight(L, 0), AnimLayersInstance.getLayerWeight(L, 1), "
       "AnimLayersInstance.getInterpolatedLayerWeight(L, 0), AnimLayersInstance.getInterpolatedLayerWeight(L, -1)",
       "1,0,1,0"},
      {"return AnimLayersInstance.getTransformName(L, 0), AnimLayersInstance.getTransformName(L, 1), "
       "AnimLayersInstance.getTransformName(L, -1)",
       "joint0,nil,nil"},
      {"return Matrix4x4.getElement(AnimLayersInstance.getTransform(L, 1), 13), "
       "Matrix4x4.getElement(AnimLayersInstance.getTransform(L, -1), 15)",
       "0,1"},
      {"return AnimLayersInstance.getNumOfLayers(nil), AnimLayersInstance.getLayer(nil, 0), "
       "AnimLayersInstance.getTransformName(nil, 0)",
       "0,null,nil"},
  });
  // The refused index is logged with the valid range.
  EXPECT_TRUE(log.contains("AnimLayersInstance.getLayer index 1 is outside 0 .. 1"));
}

TEST_F(AnimClasses, AJointTransformIsItsDualQuaternionAsAMatrix) {
  // The identity joint gives the identity; a joint moved by (1, 2, 3) gives it in row 3.
  instance->outputPose[0] = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  EXPECT_EQ(run("local m, t = AnimLayersInstance.getTransform(L, 0), '' "
                "for i = 0, 15 do t = t .. Matrix4x4.getElement(m, i) .. ' ' end return t"),
            "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ");
  // A unit real part with dual part (0.5, 1, 1.5) is a translation of twice that, (1, 2, 3), which
  // lands in elements 12 to 14.
  instance->outputPose[0] = {{0, 0, 0, 1}, {0.5f, 1.0f, 1.5f, 0}};
  EXPECT_EQ(run("local m, t = AnimLayersInstance.getTransform(L, 0), '' "
                "for i = 0, 15 do t = t .. Matrix4x4.getElement(m, i) .. ' ' end return t"),
            "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1 ");
}

TEST_F(AnimClasses, StatesAreFoundByNameAndIndexAndUnknownOnesAnswerEmpty) {
  // Unknown or nil names give -1, null or 0. getAnimTreeByIdx(S, 1, 0) is the same instance as B,
  // and state N's clip length is the 1 s of the notify clip.
  expectAll({
      {"return AnimStatesInstance.getAnimTreeIdx(S, 'N'), AnimStatesInstance.getAnimTreeIdx(S, 'B'), "
       "AnimStatesInstance.getAnimTreeIdx(S, 'nope'), AnimStatesInstance.getAnimTreeIdx(S, nil)",
       "0,1,-1,-1"},
      {"return AnimStatesInstance.getAnimTree(S, 'N'), AnimStatesInstance.getAnimTree(S, 'nope'), "
       "AnimStatesInstance.getNumAnimTree(S, 'N'), AnimStatesInstance.getNumAnimTree(S, 'nope')",
       "ptr,null,1,0"},
      {"return AnimStatesInstance.getNumAnimTreeByIdx(S, 1), AnimStatesInstance.getNumAnimTreeByIdx(S, 2), "
       "AnimStatesInstance.getNumAnimTreeByIdx(S, -1)",
       "1,0,0"},
      {"return AnimStatesInstance.getAnimTreeByIdx(S, 1, 0) == B, AnimStatesInstance.getAnimTreeByIdx(S, 1, 1), "
       "AnimStatesInstance.getAnimTreeByIdx(S, 2, 0), AnimStatesInstance.getAnimTreeByIdx(S, 0, -1)",
       "true,null,null,null"},
      {"return AnimStatesInstance.getAnimTreeClipLength(S, 'N'), AnimStatesInstance.getAnimTreeClipLength(S, 'nope')",
       "1,0"},
      {"return AnimStatesInstance.getAnimTreeIdx(nil, 'N'), AnimStatesInstance.getAnimTree(nil, 'N'), "
       "AnimStatesInstance.getNumAnimTreeByIdx(nil, 0)",
       "-1,null,0"},
      {"return AnimStatesInstance.addDynamicTreeInstance(S, 'nope', now)", "null"},
  });
  // The operations by an unknown name or index leave the active state as it was.
  run("AnimStatesInstance.changeToState(S, 'nope', now) AnimStatesInstance.changeToStateByIdx(S, 7, now) "
      "AnimStatesInstance.fadeToState(S, 'nope', now, true) AnimStatesInstance.snapToState(S, nil, now, 0.5)");
  // After the refused calls, layer 0 still has one active entry, state N.
  ASSERT_EQ(instance->states[0]->active.size, 1u);
  EXPECT_EQ(instance->states[0]->active[0].state, 0u);
  EXPECT_TRUE(log.contains("AnimStatesInstance.snapToState needs a state name"));
}

TEST_F(AnimClasses, StateChangesByNameAndIndexSwitchTheActiveState) {
  run("AnimStatesInstance.changeToState(S, 'B', now)");
  EXPECT_EQ(instance->states[0]->active[0].state, 1u);
  run("AnimStatesInstance.changeToStateByIdx(S, 0, now)");
  EXPECT_EQ(instance->states[0]->active[0].state, 0u);
  run("AnimStatesInstance.fadeToState(S, 'B', now, false)");
  EXPECT_EQ(instance->states[0]->active[0].state, 1u);  // a fade time of 0 cuts
  run("AnimStatesInstance.snapToState(S, 'N', now, 0.25)");
  EXPECT_EQ(instance->states[0]->active[0].state, 0u);
  // snapToState's last argument moves the fade start that many seconds before now, 0.25 s here.
  EXPECT_NEAR(instance->states[0]->active[0].fadeStart, now() - 0.25f, 1e-5f);
}

TEST_F(AnimClasses, ADynamicInstanceCountsUntilTheNextStateChange) {
  // The added instance is the one getAnimTree answers afterwards. N counts 2 until changeToState
  // drops it back to 1.
  expectAll({
      {"return AnimStatesInstance.addDynamicTreeInstance(S, 'N', now) == AnimStatesInstance.getAnimTree(S, 'N')",
       "true"},
      {"return AnimStatesInstance.getNumAnimTree(S, 'N'), AnimStatesInstance.getNumAnimTreeByIdx(S, 0)", "2,2"},
      {"AnimStatesInstance.changeToState(S, 'B', now) return AnimStatesInstance.getNumAnimTree(S, 'N')", "1"},
  });
}

TEST_F(AnimClasses, TreeNodesAreFoundByIndexAndNameHash) {
  // Node indices come from names, with 'dir' at 2. Unknown or nil names and a nil tree give -1,
  // and indices 9 and -1 give null.
  expectAll({
      {"return AnimTreeInstance.getNodeIdx(B, 'root'), AnimTreeInstance.getNodeIdx(B, 'dir'), "
       "AnimTreeInstance.getNodeIdx(B, 'nope'), AnimTreeInstance.getNodeIdx(B, nil), AnimTreeInstance.getNodeIdx(nil, 'root')",
       "0,2,-1,-1,-1"},
      {"return AnimTreeInstance.getNode(B, 0), AnimTreeInstance.getNode(B, 8), AnimTreeInstance.getNode(B, 9), "
       "AnimTreeInstance.getNode(B, -1), AnimTreeInstance.getNode(nil, 0)",
       "ptr,ptr,null,null,null"},
      {"return AnimTreeInstance.getNodeInstance(B, 8), AnimTreeInstance.getNodeInstance(B, 9), "
       "AnimTreeInstance.getNodeInstance(B, -1)",
       "ptr,null,null"},
  });
  hxAnimTreeInstance* tree = hxAnimStatesInstance::getAnimTree(instance->states[0], "B");
  EXPECT_EQ(run("return AnimTreeInstance.getNode(B, 3)"), "ptr");
  // Node 3, 'loop', is a clip player.
  EXPECT_EQ(hxAnimTreeInstance::getNode(tree, 3)->type, uint32_t(hxAnimTreeNodeTypeClipPlayer));
}

TEST_F(AnimClasses, LerpAndAdditiveWeightsKeepTheirStepAndInterpolatedValuesApart) {
  // The weight read back is the one setInstanceWeight stored, not the interpolated weight set
  // after it.
  expectAll({
      {"AnimTreeNodeLerp.setInstanceWeight(node('root'), data('root'), 0.75) "
       "AnimTreeNodeLerp.setInstanceInterpolatedWeight(node('root'), data('root'), 0.25) "
       "return AnimTreeNodeLerp.getInstanceWeight(data('root'))",
       "0.75"},
      {"AnimTreeNodeLerp.setInstanceWeight(node('root'), data('root'), 0.25) "
       "return AnimTreeNodeLerp.getInstanceWeight(data('root'))",
       "0.25"},
      {"return AnimTreeNodeLerp.getChildNodeIdx0(node('root')), AnimTreeNodeLerp.getChildNodeIdx1(node('root'))",
       "1,2"},
      {"return AnimTreeNodeAdditive.getChildNodeIdx0(node('add')), AnimTreeNodeAdditive.getChildNodeIdx1(node('add'))",
       "3,4"},
  });
  auto* lerp = nodeData<hxAnimLerpData>("root");
  // The interpolated weight is kept apart from the step weight: it still holds the 0.25 from the
  // first chunk.
  EXPECT_EQ(lerp->interpolatedWeight, 0.25f);
  run("AnimTreeNodeAdditive.setInstanceWeight(node('add'), data('add'), 0.5) "
      "AnimTreeNodeAdditive.setInstanceInterpolatedWeight(node('add'), data('add'), 0.125)");
  auto* additive = nodeData<hxAnimAdditiveData>("add");
  EXPECT_EQ(additive->weight, 0.5f);
  EXPECT_EQ(additive->interpolatedWeight, 0.125f);
}

TEST_F(AnimClasses, TheDirectionalBlendKeepsTheDirectionLastSetWhileBlending) {
  // In state B the directional blend runs on every world update.
  run("AnimStatesInstance.changeToState(S, 'B', now)");
  // setInstanceWeight makes (0, 1) both the original and the current weights. blendInstanceWeight
  // toward (1, 0) at speed 2 then leaves the original at (0, 1).
  expectAll({
      {"local n, d = node('dir'), data('dir') AnimTreeNodeDirectionalBlend.setInstanceWeight(n, d, 0, 1) "
       "return AnimTreeNodeDirectionalBlend.getInstanceOriginalX(d), AnimTreeNodeDirectionalBlend.getInstanceOriginalY(d), "
       "AnimTreeNodeDirectionalBlend.getInstanceWeightX(d), AnimTreeNodeDirectionalBlend.getInstanceWeightY(d)",
       "0,1,0,1"},
      {"local n, d = node('dir'), data('dir') AnimTreeNodeDirectionalBlend.blendInstanceWeight(n, d, 1, 0) "
       "AnimTreeNodeDirectionalBlend.setInstanceBlendSpeed(n, d, 2) "
       "return AnimTreeNodeDirectionalBlend.getInstanceOriginalX(d), AnimTreeNodeDirectionalBlend.getInstanceOriginalY(d)",
       "0,1"},
      {"local n = node('dir') return AnimTreeNodeDirectionalBlend.getChildNodeIdxForward(n), "
       "AnimTreeNodeDirectionalBlend.getChildNodeIdxBackward(n), AnimTreeNodeDirectionalBlend.getChildNodeIdxLeft(n), "
       "AnimTreeNodeDirectionalBlend.getChildNodeIdxRight(n), AnimTreeNodeDirectionalBlend.getChildNodeIdxCenter(n)",
       "3,4,5,6,7"},
  });
  auto* blend = nodeData<hxAnimDirectionalBlendData>("dir");
  EXPECT_EQ(blend->blendSpeed, 2.0f);
  // 0.2 s into a blend at speed 2, X has moved off 0 but has not reached 1, while the original
  // direction still reads (0, 1).
  advanceTo(now() + 0.2f);
  EXPECT_GT(blend->currentX, 0.0f);
  EXPECT_LT(blend->currentX, 1.0f);
  EXPECT_EQ(run("local d = data('dir') return AnimTreeNodeDirectionalBlend.getInstanceOriginalX(d), "
                "AnimTreeNodeDirectionalBlend.getInstanceOriginalY(d), AnimTreeNodeDirectionalBlend.getInstanceWeightX(d) > 0"),
            "0,1,true");
}

TEST_F(AnimClasses, ClipPlayTimeWrapsWhenLoopingAndIsClampedOtherwise) {
  // Play time is current time minus start time, times the play speed. A looping player wraps it by
  // the 2 s length, and a one-shot player clamps it to 0 .. 2. So (5 - 0) wraps to 1 or clamps to
  // 2, and (4 - 5) clamps to 0. (-2.5 - 0) wraps to -0.5, keeping its sign, and at speed 0.5 the
  // same span gives -1.25.
  expectAll({
      {"AnimTreeNodeClipPlayer.setInstanceDataStartTime(node('loop'), data('loop'), 0, 5) "
       "return AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime(node('loop'), data('loop'))",
       "1"},
      {"AnimTreeNodeClipPlayer.setInstanceDataStartTime(node('once'), data('once'), 0, 5) "
       "return AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime(node('once'), data('once'))",
       "2"},
      {"AnimTreeNodeClipPlayer.setInstanceDataStartTime(node('once'), data('once'), 5, 4) "
       "return AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime(node('once'), data('once'))",
       "0"},
      {"AnimTreeNodeClipPlayer.setInstanceDataStartTime(node('loop'), data('loop'), 0, -2.5) "
       "return AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime(node('loop'), data('loop'))",
       "-0.5"},
      {"AnimTreeNodeClipPlayer.setInstanceDataClipPlaySpeed(node('loop'), data('loop'), 0.5) "
       "return AnimTreeNodeClipPlayer.getInstanceDataClipPlaySpeed(data('loop')), "
       "AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime(node('loop'), data('loop'))",
       "0.5,-1.25"},
      // A clip of length 0 plays at 0.
      {"AnimTreeNodeClipPlayer.setInstanceDataStartTime(node('zero'), data('zero'), 0, 5) "
       "return AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime(node('zero'), data('zero'))",
       "0"},
  });
  auto* loop = nodeData<hxAnimClipPlayerData>("loop");
  // The start and current times are stored as given, without wrapping.
  EXPECT_EQ(loop->startTime, 0.0f);
  EXPECT_EQ(loop->currentTime, -2.5f);
}

TEST_F(AnimClasses, NotifyTimesAreTheFirstOfTheirIdAndTheNameIsTheThirdArgument) {
  const std::string node = "N = AnimTreeInstance.getNode(AnimStatesInstance.getAnimTree(S, 'N'), 0) ";
  // The second argument plays no part, and the third is the notify name. The first 'step' is at
  // 0.5, not 0.7, and 'ab' is 0.9 as a float. An unknown name, or a name given in second place,
  // answers 0.
  expectAll({
      {(node + "return AnimTreeNodeClipPlayer.getNotifyTime(N, nil, 'step')").c_str(), "0.5"},
      {(node + "return AnimTreeNodeClipPlayer.getNotifyTime(N, 'x', 'ab')").c_str(), "0.899999976"},
      {(node + "return AnimTreeNodeClipPlayer.getNotifyTime(N, nil, 'nope')").c_str(), "0"},
      {(node + "return AnimTreeNodeClipPlayer.getNotifyTime(N, 'step')").c_str(), "0"},
  });
}

TEST_F(AnimClasses, NodeFunctionsRefuseNodesOfAnotherKindAndDataOfAnotherNode) {
  auto* clip = nodeData<hxAnimClipPlayerData>("loop");
  auto* lerp = nodeData<hxAnimLerpData>("root");
  const float speed = clip->playSpeed;
  const float weight = lerp->weight;
  // A function of one node kind changes nothing and answers 0 when given a node of another kind,
  // data of another node, or nil.
  expectAll({
      {"AnimTreeNodeLerp.setInstanceWeight(node('loop'), data('loop'), 0.3) "
       "return AnimTreeNodeLerp.getChildNodeIdx0(node('loop')), AnimTreeNodeAdditive.getChildNodeIdx1(node('root'))",
       "0,0"},
      {"AnimTreeNodeLerp.setInstanceWeight(node('root'), data('add'), 0.3) "
       "AnimTreeNodeClipPlayer.setInstanceDataClipPlaySpeed(node('root'), data('root'), 9) "
       "AnimTreeNodeClipPlayer.setInstanceDataClipPlaySpeed(node('once'), data('loop'), 9) "
       "AnimTreeNodeDirectionalBlend.setInstanceWeight(node('root'), data('root'), 1, 1) "
       "return AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime(node('root'), data('root')), "
       "AnimTreeNodeClipPlayer.getNotifyTime(node('root'), nil, 'step'), "
       "AnimTreeNodeDirectionalBlend.getChildNodeIdxCenter(node('add'))",
       "0,0,0"},
      {"return AnimTreeNodeLerp.getInstanceWeight(nil), AnimTreeNodeClipPlayer.getInstanceDataClipPlaySpeed(nil), "
       "AnimTreeNodeDirectionalBlend.getInstanceWeightY(nil), AnimTreeNodeDirectionalBlend.getInstanceOriginalX(nil)",
       "0,0,0,0"},
      {"AnimTreeNodeAdditive.setInstanceWeight(nil, nil, 1) return AnimTreeNodeLerp.getChildNodeIdx1(nil)", "0"},
  });
  // Neither the clip's speed nor the lerp weight has moved.
  EXPECT_EQ(clip->playSpeed, speed);
  EXPECT_EQ(lerp->weight, weight);
  EXPECT_TRUE(log.contains("AnimTreeNodeLerp.setInstanceWeight of a node of type 0"));
  EXPECT_TRUE(log.contains("AnimTreeNodeLerp.setInstanceWeight of instance data that is not the node's"));
}

TEST_F(AnimClasses, ALoopingNotifyReachesTheCallbackOncePerLoop) {
  // note concatenates the time, so Lua writes the float times near 0.7 and 0.9 with fourteen
  // significant digits.
  run("AnimLayersInstance.setNotifyCallback(L, note, {name = 'o'})");
  advanceTo(2.95f);  // the clip started at 0: three loops pass 0.5, 0.7 and 0.9
  // The time is the notify's place in the clip, not the world clock, and each loop delivers all
  // three notifies again.
  EXPECT_EQ(run("return calls"),
            "o:0.5:step o:0.69999998807907:step o:0.89999997615814:ab o:0.5:step o:0.69999998807907:step o:0.89999997615814:ab "
            "o:0.5:step o:0.69999998807907:step o:0.89999997615814:ab");
  // The clip argument is the clip whose notify fired.
  const hxAnimClip* clip =
      static_cast<const hxAnimTreeNodeClipPlayer*>(hxAnimStatesInstance::getAnimTree(instance->states[0], "N")->tree->nodes[0])->clip;
  // The second callback keeps only its clip argument. The 0.5 notify of the fourth loop, before
  // 3.55, calls it.
  run("AnimLayersInstance.setNotifyCallback(L, function(self, clip) seen = clip end, {})");
  advanceTo(3.55f);
  lua_getglobal(host.L, "seen");
  // The clip arrives as light userdata pointing at the node's clip.
  EXPECT_EQ(lua_touserdata(host.L, -1), clip);
  lua_pop(host.L, 1);
}

TEST_F(AnimClasses, APausedInstanceNeitherNotifiesNorMovesUntilResumed) {
  run("AnimLayersInstance.setNotifyCallback(L, note, {name = 'o'}) AnimLayersInstance.setIsPause(L, true)");
  const hxDualQuat before = instance->outputPose[0];
  advanceTo(1.0f);
  EXPECT_EQ(run("return calls"), "");
  // While paused, the joint's pose does not move.
  EXPECT_EQ(instance->outputPose[0].dual.y, before.dual.y);
  run("AnimLayersInstance.setIsPause(L, false)");
  advanceTo(1.6f);
  // The clip goes on from where it paused. From 1.0 to 1.6 it plays about 0.6 s, so it passes only
  // the notify at 0.5.
  EXPECT_EQ(run("return calls"), "o:0.5:step");
}

TEST_F(AnimClasses, ResetStopsTheCallsAndLetsTheFunctionBeCollected) {
  const int entries = registryEntries();
  run("weak = setmetatable({}, {__mode = 'k'}) "
      "local f = function(self, clip, time, id) note(self, clip, time, id) end weak[f] = true "
      "AnimLayersInstance.setNotifyCallback(L, f, {name = 'o'})");
  // The set callback holds two registry entries: the function and its self table.
  EXPECT_EQ(registryEntries(), entries + 2);
  advanceTo(0.6f);
  EXPECT_EQ(run("return calls"), "o:0.5:step");
  // The second reset finds nothing to release.
  run("AnimLayersInstance.resetNotifyCallback(L) AnimLayersInstance.resetNotifyCallback(L)");
  EXPECT_EQ(instance->callback, nullptr);
  EXPECT_EQ(instance->user, nullptr);
  EXPECT_EQ(registryEntries(), entries);
  advanceTo(1.6f);
  EXPECT_EQ(run("return calls"), "o:0.5:step");
  lua_gc(host.L, LUA_GCCOLLECT, 0);
  // With its registry references gone, the function is collected and drops out of the weak-keyed
  // table.
  EXPECT_EQ(run("local n = 0 for k in pairs(weak) do n = n + 1 end return n"), "0");
}

TEST_F(AnimClasses, SettingTwiceReleasesTheFirstCallback) {
  const int entries = registryEntries();
  run("AnimLayersInstance.setNotifyCallback(L, note, {name = 'first'}) "
      "AnimLayersInstance.setNotifyCallback(L, note, {name = 'second'})");
  // Still two entries, because the second set released the first callback's two.
  EXPECT_EQ(registryEntries(), entries + 2);
  advanceTo(0.6f);
  EXPECT_EQ(run("return calls"), "second:0.5:step");
  // A refused function leaves the callback as it was.
  run("AnimLayersInstance.setNotifyCallback(L, 'no function', {})");
  // The refusal is logged, and 'second' stays in place to take the 0.7 notify.
  EXPECT_TRUE(log.contains("setNotifyCallback needs a function"));
  advanceTo(0.75f);
  EXPECT_EQ(run("return calls"), "second:0.5:step second:0.69999998807907:step");
}

TEST_F(AnimClasses, AnErroringCallbackIsLoggedAndTheWorldGoesOn) {
  run("AnimLayersInstance.setNotifyCallback(L, function(self, clip, time, id) "
      "  note(self, clip, time, id) explode() end, {name = 'o'})");
  advanceTo(0.75f);
  // The first call raises an error, yet the 0.7 notify still reaches the callback in a later step.
  EXPECT_EQ(run("return calls"), "o:0.5:step o:0.69999998807907:step");
  EXPECT_TRUE(log.contains("script error"));
  EXPECT_TRUE(log.contains("stack traceback"));
}

// Two layers play the same state and report the same notify in one step. Every notify of the
// step is gathered before the first call, and each call goes to the callback installed at that
// moment: a callback may reset or replace itself, change states or add tree instances.
TEST_F(AnimClasses, ACallbackMayChangeItselfAndItsStatesDuringADelivery) {
  LayerWriter file;
  // Both layers play main.states, so one step passes the same 0.5 notify on each layer.
  file.layer("anim/main.states", 1.0f).layer("anim/main.states", 1.0f);
  write("two.layers", file.bytes());
  hxAnimLayersInstance* both = addInstance("anim/two.layers", "L2");
  ASSERT_NE(both, nullptr);
  const Case cases[] = {
      {"", "o:0.5:step o:0.5:step"},
      {"AnimLayersInstance.resetNotifyCallback(L2)", "o:0.5:step"},
      {"AnimLayersInstance.setNotifyCallback(L2, note, {name = 'next'})", "o:0.5:step next:0.5:step"},
      {"for layer = 0, 1 do local s = AnimLayersInstance.getLayer(L2, layer) "
       "  AnimStatesInstance.addDynamicTreeInstance(s, 'N', now) AnimStatesInstance.changeToState(s, 'B', now) end",
       "o:0.5:step o:0.5:step"},
  };
  for (const Case& c : cases) {
    // Each case first puts both layers in state N at now, which starts the notify clip again. It
    // then installs a callback whose body notes the call and runs the case's chunk.
    run(std::string("calls = '' "
                    "for layer = 0, 1 do AnimStatesInstance.changeToState(AnimLayersInstance.getLayer(L2, layer), 'N', now) end "
                    "AnimLayersInstance.setNotifyCallback(L2, function(self, clip, time, id) "
                    "  note(self, clip, time, id) ") +
        c.chunk + " end, {name = 'o'})");
    // 0.55 s after the change passes the 0.5 notify once on each layer.
    advanceTo(now() + 0.55f);
    EXPECT_EQ(run("return calls"), c.expected) << c.chunk;
    EXPECT_FALSE(log.contains("script error")) << c.chunk;
    // Removes the callback so the next case starts with none.
    run("AnimLayersInstance.resetNotifyCallback(L2)");
  }
  dropInstance(both);
}

// A step that passes more notifies than the gathering holds inline delivers every one of them,
// in clip order: 1,000 notifies at 0.01 ms apart all fall inside the next fixed step.
TEST_F(AnimClasses, EveryNotifyOfAStepReachesTheCallbackInOrder) {
  std::vector<std::pair<float, uint32_t>> notifies;
  // Notifies 0.01 ms apart, the last at 0.01 s.
  for (int i = 1; i <= 1000; ++i) notifies.push_back({float(i) * 1e-5f, hxFourCC("many")});
  writeClip("many.clip", 1.0f, notifies);
  // Writes the files that oneClipLayerFiles gives for many.clip under anim/many, among them the
  // anim/many.layers that addInstance loads.
  for (const OneClipLayerFile& f : oneClipLayerFiles("anim/many", "anim/many.clip", "M")) {
    ASSERT_TRUE(dir.write(f.path, f.bytes));
  }
  hxAnimLayersInstance* busy = addInstance("anim/many.layers", "M");
  ASSERT_NE(busy, nullptr);
  run("count, ordered, last = 0, true, 0 "
      "AnimLayersInstance.setNotifyCallback(M, function(self, clip, time, id) "
      "  count = count + 1 if time <= last or id ~= 'many' then ordered = false end last = time end, {})");
  // A frame of exactly one fixed step runs one step.
  EXPECT_EQ(frame(world, double(world->fixedStep)), 1u);
  // All 1,000 calls arrive with strictly rising times and the id 'many', the last at 0.01 s as a
  // float.
  EXPECT_EQ(run("return count, ordered, last"), "1000,true,0.00999999978");
  EXPECT_FALSE(log.contains("not reported"));
  dropInstance(busy);
}

}  // namespace
