/*
 * Tests layer sets, which stack state sets into one pose through a shared joint table. Each case
 * writes layer and state files through the fixture, and loads them with layers(). An Owner then
 * creates an instance on the engine's layer cache and, on scope exit, destroys it before releasing
 * the definition. Stepping always runs update and then evaluate at the same time. The cases cover
 * blend modes and weights, cache and heap balance, rejected files, the per-world instance list,
 * notify delivery while callbacks change the instance, and the remap from the set's joints onto
 * skeleton bones.
 */
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/joint_remap.h"
#include "engine/anim/skeleton.h"
#include "platform/os/fault.h"
#include "tests/anim/layers_fixture.h"

namespace {

// An instance of a layer set with its record, made and released as an owner does.
struct Owner {
  // Engine whose layer cache owns the instance's resources and whose scratch evaluation uses.
  hxAnimEngine* engine;
  // Null when the layer file failed to load; the constructor and destructor then do nothing, so a
  // failed load can be asserted after construction.
  hxAnimLayersDefinition* set;
  // Value-initialized so that a create which fails, or is never called, leaves a zeroed record.
  hxAnimLayersInstance instance{};

  // create is checked with EXPECT rather than ASSERT, so a failure is reported without ending the
  // test from inside a constructor.
  Owner(hxAnimEngine* e, hxAnimLayersDefinition* definition) : engine(e), set(definition) {
    if (set) {
      EXPECT_TRUE(hxAnimLayersInstance::create(&engine->layersCache, set, &instance));
    }
  }
  // The instance is destroyed before its definition is released, the reverse of the order in which
  // they were taken.
  ~Owner() {
    if (!set) return;
    hxAnimLayersInstance::destroy(&engine->layersCache, &instance);
    hxAnimEngine::releaseAnimLayers(&engine->layersCache, set);
  }
  // update runs before evaluate at the same t, so the output pose shows the records as of this
  // step.
  void step(float t) {
    hxAnimLayersInstance::update(&instance, t);
    hxAnimLayersInstance::evaluate(&instance, &engine->scratch, t);
  }
  // A missing name fails the expectation and falls back to entry 0, so the lookup never reads
  // outputPose[-1].
  const hxDualQuat& joint(const char* name) const {
    const int32_t j = hxAnimLayersDefinition::findJoint(set, name);
    EXPECT_GE(j, 0) << name;
    return instance.outputPose[j < 0 ? 0 : j];
  }
};

// Every case can use b.states: one state named B that plays anim/b.tree with fade time 0.5.
class AnimLayers : public AnimLayersTest {
 protected:
  AnimLayers() {
    StateWriter b;
    b.state("B", "anim/b.tree", 0.5f);
    write("b.states", b.bytes());
  }
  // Layer 0 is always abc.states at weight0; layer 1 is anim/<second> at weight1 with the given
  // blend mode. The writer is returned unwritten for layers() to store.
  LayerWriter two(const std::string& second, float weight1, uint32_t mode, float weight0 = 1.0f) {
    LayerWriter file;
    file.layer("anim/abc.states", weight0).layer("anim/" + second, weight1, mode);
    return file;
  }
};

// abc.states and arm.states name different joints. The set merges them into one table, joint0 to
// joint3 in order, and each layer writes only its own entries.
TEST_F(AnimLayers, DisjointLayersShareOneJointTableAndWriteOnlyTheirJoints) {
  Owner owner(&engine, layers("two.layers", two("arm.states", 1.0f, 0)));
  ASSERT_NE(owner.set, nullptr);
  const hxAnimLayersDefinition* set = owner.set;
  ASSERT_EQ(set->jointCount, 4u);
  for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(std::string(set->jointNames[j]), "joint" + std::to_string(j));
  EXPECT_EQ(std::string(hxAnimLayersInstance::getTransformName(&owner.instance, 3)), "joint3");
  owner.step(0.5f);
  EXPECT_FLOAT_EQ(mix(owner.joint("joint1")), 1.0f);
  EXPECT_FLOAT_EQ(mix(owner.joint("joint2")), 4.0f);
  EXPECT_FLOAT_EQ(time(owner.joint("joint3")), 0.5f);
}

// After a first step at 0.5, layer 1 goes to weight 0 and the set steps again at 1.5. joint0 from
// layer 0 moves to 1.5, while joint2, written only by layer 1, keeps the 0.5 of the earlier step.
TEST_F(AnimLayers, AnUntouchedJointOfAWeightZeroLayerKeepsItsValue) {
  Owner owner(&engine, layers("two.layers", two("arm.states", 1.0f, 0)));
  ASSERT_NE(owner.set, nullptr);
  owner.step(0.5f);
  hxAnimLayersInstance::setLayerWeight(&owner.instance, 1, 0.0f);
  owner.step(1.5f);
  EXPECT_FLOAT_EQ(time(owner.joint("joint0")), 1.5f);
  EXPECT_FLOAT_EQ(time(owner.joint("joint2")), 0.5f);
}

// Each row loads abc.states under b.states and checks joint0 at 0.5 s. At weight 0.5, mode 0 gives
// 1 + 0.5 × (2 − 1) = 1.5. Additive mode gives 1 + 2 = 3 and 0.5 + 0.5 = 1.0. With layer 0 at
// weight 0, layer 1 becomes the first layer evaluated, so its weight of 0.5 is ignored and it
// shows 2.0.
TEST_F(AnimLayers, BlendModesTable) {
  struct Case {
    const char* name;
    float weight0, weight1;
    uint32_t mode;
    float mix, time;  // of joint0 at 0.5 s
  };
  const Case cases[] = {
      {"layer 1 over layer 0 at weight 1 replaces it", 1.0f, 1.0f, 0, 2.0f, 0.5f},
      {"layer 1 over layer 0 at weight 0.5 blends halfway", 1.0f, 0.5f, 0, 1.5f, 0.5f},
      {"layer 1 additive adds its move on top", 1.0f, 1.0f, 1, 3.0f, 1.0f},
      {"the first evaluated layer is never weighted", 0.0f, 0.5f, 0, 2.0f, 0.5f},
      {"a later layer at weight 0 is not evaluated", 1.0f, 0.0f, 1, 1.0f, 0.5f},
  };
  // Each row's Owner is destroyed before the next row rewrites blend.layers, so the cache never
  // holds the previous row's set under that name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owner owner(&engine, layers("blend.layers", two("b.states", c.weight1, c.mode, c.weight0)));
    ASSERT_NE(owner.set, nullptr);
    owner.step(0.5f);
    EXPECT_NEAR(mix(owner.joint("joint0")), c.mix, 1e-5f);
    EXPECT_NEAR(time(owner.joint("joint0")), c.time, 1e-5f);
  }
}

// Mode 2 fails the load as a whole, and the reason is logged.
TEST_F(AnimLayers, RejectsBlendModesOtherThanZeroOrOne) {
  EXPECT_EQ(layers("bad.layers", two("b.states", 1.0f, 2)), nullptr);
  EXPECT_TRUE(log.contains("blend mode"));
}

// The set's joint table holds one name, while the pose it evaluates in holds three entries. The
// second layer's clip repeats a name, and its result still reaches joint0 as 6.0.
TEST_F(AnimLayers, ALayerWhoseClipRepeatsANameEvaluatesInsideItsPose) {
  LayerWriter file;
  file.layer("anim/root.states", 1.0f).layer("anim/same.states", 1.0f, 0);
  Owner owner(&engine, layers("same.layers", file));
  ASSERT_NE(owner.set, nullptr);
  EXPECT_EQ(owner.set->jointCount, 1u);
  EXPECT_EQ(owner.set->poseJointCount, 3u);
  owner.step(0.5f);
  EXPECT_FLOAT_EQ(mix(owner.joint("joint0")), 6.0f);
}

// abc.states is layer 1 in one set and layer 0 in the other, yet both sets hold the same cached
// state-set pointer. The joints it writes read the same values in each set.
TEST_F(AnimLayers, ASharedStateSetKeepsItsPlaceInEachLayerSet) {
  LayerWriter armFirst;
  armFirst.layer("anim/arm.states", 1.0f).layer("anim/abc.states", 1.0f, 0);
  LayerWriter abcOnly;
  abcOnly.layer("anim/abc.states", 1.0f);
  Owner first(&engine, layers("arm-first.layers", armFirst));
  Owner second(&engine, layers("abc-only.layers", abcOnly));
  ASSERT_NE(first.set, nullptr);
  ASSERT_NE(second.set, nullptr);
  EXPECT_EQ(first.set->stateSets[1], second.set->stateSets[0]);
  first.step(0.5f);
  second.step(0.5f);
  EXPECT_FLOAT_EQ(mix(first.joint("joint0")), 1.0f);
  EXPECT_FLOAT_EQ(mix(first.joint("joint2")), 4.0f);
  EXPECT_FLOAT_EQ(mix(second.joint("joint0")), 1.0f);
  EXPECT_FLOAT_EQ(mix(second.joint("joint1")), 1.0f);
}

// With layer 1 at weight 0, the reference pose has joint0 at time 0 and joint2 as identity. Before
// any step, joint3 of the output is identity too.
TEST_F(AnimLayers, TheReferencePoseIsTimeZeroAndIdentityWhereNoLayerWrites) {
  Owner owner(&engine, layers("ref.layers", two("arm.states", 0.0f, 0)));
  ASSERT_NE(owner.set, nullptr);
  const hxDualQuat* reference = owner.set->referencePose;
  EXPECT_FLOAT_EQ(mix(reference[0]), 1.0f);
  EXPECT_FLOAT_EQ(time(reference[0]), 0.0f);
  EXPECT_TRUE(isIdentity(reference[2]));
  EXPECT_TRUE(isIdentity(owner.instance.outputPose[3]));
}

// Two state files that both play a.tree load one chain of trees and clips. A second owner of the
// same layer file shares it, and releasing the last owner empties all four caches.
TEST_F(AnimLayers, CachesKeepTheChainAliveWhileAnyOwnerHoldsIt) {
  StateWriter again;
  again.state("again", "anim/a.tree", 0.5f);
  write("again.states", again.bytes());
  LayerWriter file;
  file.layer("anim/abc.states", 1.0f).layer("anim/again.states", 1.0f, 0);
  write("shared.layers", file.bytes());
  // The heap snapshot is taken after the files are written and before any load, so only the
  // chain's own allocations count.
  hxHeapStats before{};
  hxHeapVerify(&engine.heap, &before);
  {
    Owner first(&engine, layers("shared.layers"));
    ASSERT_NE(first.set, nullptr);
    EXPECT_EQ(engine.treeCache.assets.map.count, 3u);  // a.tree once for both state files
    {
      Owner second(&engine, layers("shared.layers"));
      // The second load returns the same definition. Its release at the end of this scope must
      // leave the first owner's chain in place, which the counts and the step below check.
      EXPECT_EQ(second.set, first.set);
    }
    EXPECT_EQ(engine.layersCache.assets.map.count, 1u);
    EXPECT_EQ(engine.stateSetCache.assets.map.count, 2u);
    EXPECT_EQ(engine.clipCache.assets.map.count, 3u);
    first.step(0.5f);
    EXPECT_FLOAT_EQ(mix(first.joint("joint0")), 1.0f);
  }
  // Once the last owner is gone, no cache keeps an entry, and the free bytes match the earlier
  // snapshot.
  for (uint64_t count : {engine.layersCache.assets.map.count, engine.stateSetCache.assets.map.count,
                         engine.treeCache.assets.map.count, engine.clipCache.assets.map.count})
    EXPECT_EQ(count, 0u);
  hxHeapStats after{};
  EXPECT_TRUE(hxHeapVerify(&engine.heap, &after));
  EXPECT_EQ(after.freeBytes, before.freeBytes);
}

// createClipLayersInstance builds a one-layer set straight from a clip, with the built-in hash
// rather than a file hash, and allocates the instance itself. At t = 3 the pose shows 2, not 3, so
// the clip is not looped. A clip that cannot be loaded yields null.
TEST_F(AnimLayers, AOneClipInstancePlaysOnceAndIsReleasedInOneGo) {
  hxHeapStats before{};
  hxHeapVerify(&engine.heap, &before);
  hxAnimLayersInstance* instance = hxAnimEngine::createClipLayersInstance(&engine, "anim/a.clip");
  ASSERT_NE(instance, nullptr);
  const hxAnimLayersDefinition* set = instance->definition;
  EXPECT_EQ(set->jointCount, 2u);
  EXPECT_EQ(set->hash, hxAnimLayersCache::kBuiltInCode);
  EXPECT_TRUE(isIdentity(set->referencePose[1]));
  EXPECT_TRUE(isIdentity(instance->outputPose[0]));
  for (auto [t, shown] : {std::pair{1.0f, 1.0f}, {3.0f, 2.0f}}) {
    hxAnimLayersInstance::update(instance, t);
    hxAnimLayersInstance::evaluate(instance, &engine.scratch, t);
    EXPECT_FLOAT_EQ(time(instance->outputPose[0]), shown);
  }
  // The definition is read out before destroy, because the instance's memory is freed right after.
  hxAnimLayersDefinition* definition = const_cast<hxAnimLayersDefinition*>(instance->definition);
  hxAnimLayersInstance::destroy(&engine.layersCache, instance);
  hxFree(&engine.heap, instance);
  hxAnimEngine::releaseAnimLayers(&engine.layersCache, definition);
  EXPECT_EQ(engine.clipCache.assets.map.count, 0u);
  hxHeapStats after{};
  EXPECT_TRUE(hxHeapVerify(&engine.heap, &after));
  EXPECT_EQ(after.freeBytes, before.freeBytes);
  EXPECT_EQ(hxAnimEngine::createClipLayersInstance(&engine, "anim/missing.clip"), nullptr);
}

// Each malformed state or layer file must fail to load, log the given reason, and leave every
// cache empty. A failure part way through therefore releases what it had already taken.
TEST_F(AnimLayers, RejectedFilesTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* log;
  };
  // The base state file holds two states, A and B; each row edits the writer before the bytes are
  // produced.
  auto states = [](std::function<void(StateWriter&)> edit) {
    StateWriter file;
    file.state("A", "anim/a.tree", 1.0f).state("B", "anim/b.tree", 1.0f);
    edit(file);
    return file.bytes();
  };
  auto layerFile = [](std::function<void(LayerWriter&)> edit) {
    LayerWriter file;
    file.layer("anim/abc.states", 1.0f).layer("anim/b.states", 1.0f, 0);
    edit(file);
    return file.bytes();
  };
  // bytes is taken by value, so resize truncates a copy; keeping 40 bytes cuts the file inside a
  // tree name.
  auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  const Case stateCases[] = {
      {"no states", states([](StateWriter& f) { f.states.clear(); }), "state count 0"},
      {"more than 255 states", states([](StateWriter& f) { f.stateCount = 256; }), "state count above 255"},
      {"a default state past the states", states([](StateWriter& f) { f.defaultState = 2; }), "default state"},
      {"a count past the file", states([](StateWriter& f) { f.stateCount = 200; }), "fade times"},
      {"a cut name", cut(states([](StateWriter&) {}), 40), "tree name"},
      {"a missing tree", states([](StateWriter& f) { f.states[1].tree = "anim/none.tree"; }), "cannot be loaded"},
  };
  for (const Case& c : stateCases) {
    SCOPED_TRACE(c.name);
    log.clear();
    write("bad.states", c.bytes);
    EXPECT_EQ(hxAnimEngine::getAnimStates(&engine.stateSetCache, "anim/bad.states"), nullptr);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(engine.stateSetCache.assets.map.count, 0u);
    EXPECT_EQ(engine.treeCache.assets.map.count, 0u);
  }
  const Case layerCases[] = {
      {"no layers", layerFile([](LayerWriter& f) { f.layers.clear(); }), "layer count 0"},
      {"more than 65,535 layers", layerFile([](LayerWriter& f) { f.layerCount = 65536; }), "layer count above"},
      {"a count past the file", layerFile([](LayerWriter& f) { f.layerCount = 3000; }), "blend modes and weights"},
      {"blend mode 2", layerFile([](LayerWriter& f) { f.layers[1].mode = 2; }), "blend mode other than 0 or 1"},
      {"a missing state set", layerFile([](LayerWriter& f) { f.layers[1].states = "anim/none.states"; }),
       "cannot be loaded"},
      {"a state set whose first clip names too few joints",
       layerFile([](LayerWriter& f) { f.layers[1].states = "anim/short.states"; }), "names 1 joints of its 2"},
  };
  // short.states: state 0 plays root (one track), state 1 plays b (two tracks).
  StateWriter shortSet;
  shortSet.state("S", "anim/root.tree", 0.5f).state("B", "anim/b.tree", 0.5f);
  write("short.states", shortSet.bytes());
  // short.states is written before this loop, so the last row finds it when bad.layers is loaded.
  for (const Case& c : layerCases) {
    SCOPED_TRACE(c.name);
    log.clear();
    write("bad.layers", c.bytes);
    EXPECT_EQ(layers("bad.layers"), nullptr);
    EXPECT_TRUE(log.contains(c.log));
    for (uint64_t count : {engine.layersCache.assets.map.count, engine.stateSetCache.assets.map.count,
                           engine.treeCache.assets.map.count, engine.clipCache.assets.map.count})
      EXPECT_EQ(count, 0u);
  }
}

// A record of weight 0 is skipped by the interpolated pass, but the other layer still writes its
// joints.
TEST_F(AnimLayers, AnInterpolatedLayerWithNoRecordAboveWeightZeroLeavesTheOutputAlone) {
  Owner owner(&engine, layers("two.layers", two("arm.states", 1.0f, 0)));
  ASSERT_NE(owner.set, nullptr);
  owner.step(0.5f);
  // Layer 0's only record is a fade-in at its first instant: nothing of it shows yet.
  hxAnimLayersInstance::getLayer(&owner.instance, 0)->active[0] = {1, 1.0f, 1.5f, 1.0f};
  // joint0 keeps 0.5 from the plain step above, while joint2 from layer 1 shows the new time of
  // 1.0.
  hxAnimLayersInstance::updateInterpolated(&owner.instance, 1.0f);
  hxAnimLayersInstance::evaluateInterpolated(&owner.instance, &engine.scratch, 1.0f);
  EXPECT_FLOAT_EQ(mix(owner.joint("joint0")), 1.0f);
  EXPECT_FLOAT_EQ(time(owner.joint("joint0")), 0.5f);
  EXPECT_FLOAT_EQ(time(owner.joint("joint2")), 1.0f);  // layer 1 still lays itself down
}

// ---- the per-world list

struct Recorder {
  std::vector<std::string> lines;
  std::vector<Owner*> owners;
};

// Three instances share one set, and the third is paused. One list update must update and evaluate
// every running instance before any notify is delivered. The pause must also keep the paused
// instance at time 0.
TEST_F(AnimLayers, TheListUpdatesThenEvaluatesThenNotifiesAndSkipsPausedInstances) {
  write("a.layers", [] {
    LayerWriter f;
    f.layer("anim/abc.states", 1.0f);
    return f.bytes();
  }());
  Owner first(&engine, layers("a.layers"));
  Owner second(&engine, layers("a.layers"));
  Owner paused(&engine, layers("a.layers"));
  ASSERT_NE(first.set, nullptr);
  hxAnimInstanceList* list = hxAnimInstanceList::create(&engine.heap, &engine.scratch, nullptr);
  ASSERT_NE(list, nullptr);
  Recorder recorder;
  recorder.owners = {&first, &second, &paused};
  // Each notify notes which owners already show the step's time.
  auto notify = [](const hxAnimClip*, float, uint32_t id, void* user) {
    auto* r = static_cast<Recorder*>(user);
    // Only the id "half" is expected from abc.states at 0.75; any other id would show up as
    // "other:".
    std::string line = id == hxFourCC("half") ? "half:" : "other:";
    for (Owner* o : r->owners) line += " " + std::to_string(time(o->instance.outputPose[0]));
    r->lines.push_back(line);
  };
  for (Owner* o : recorder.owners) {
    hxAnimLayersInstance::setNotifyCallback(&o->instance, notify, &recorder);
    ASSERT_TRUE(hxAnimInstanceList::add(list, &o->instance));
  }
  hxAnimLayersInstance::setIsPause(&paused.instance, true);
  hxAnimInstanceList::update(list, 0.75f);
  // Two lines, one for each running owner, and both already show 0.75 for the first two owners, so
  // every evaluation came before the notifies.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"half: 0.750000 0.750000 0.000000",
                                                      "half: 0.750000 0.750000 0.000000"}));
  EXPECT_FLOAT_EQ(list->lastUpdateTime, 0.75f);
  // The interpolated pass moves the running instances to 1.0 and leaves the paused one at 0.
  hxAnimInstanceList::updateInterpolated(list, 1.0f);
  EXPECT_FLOAT_EQ(time(first.instance.outputPose[0]), 1.0f);
  EXPECT_FLOAT_EQ(time(paused.instance.outputPose[0]), 0.0f);
  EXPECT_EQ(recorder.lines.size(), 2u);  // the interpolated pass reports nothing

  // Removal moves the last instance into the gap.
  EXPECT_TRUE(hxAnimInstanceList::remove(list, &first.instance));
  // first sat at index 0; paused, the last entry, now fills it, and second stays at index 1.
  ASSERT_EQ(list->instances.size, 2u);
  EXPECT_EQ(list->instances[0], &paused.instance);
  EXPECT_EQ(list->instances[1], &second.instance);
  // A second removal of the same instance finds nothing and returns false.
  EXPECT_FALSE(hxAnimInstanceList::remove(list, &first.instance));
  hxAnimInstanceList::remove(list, &second.instance);
  hxAnimInstanceList::remove(list, &paused.instance);
  hxAnimInstanceList::destroy(list);
}

// Two layers report "half" in one step. The first call clears the callback of one owner and
// drops the dynamic tree instances of the other's states while their walk would still be under
// way: every notify was gathered first, and each goes to the pair installed at its call.
TEST_F(AnimLayers, ACallbackMayClearItselfOrChangeStatesWhileItsNotifiesAreDelivered) {
  write("two.layers", [] {
    LayerWriter f;
    f.layer("anim/abc.states", 1.0f).layer("anim/abc.states", 1.0f);
    return f.bytes();
  }());
  // With clear set, the callback removes itself on its first call, so only one of the two notifies
  // reaches it. Without clear, both reach it.
  for (const bool clear : {true, false}) {
    Owner owner(&engine, layers("two.layers"));
    ASSERT_NE(owner.set, nullptr);
    // Each layer gets a second, dynamic instance of tree A, which the callback's change to B then
    // drops while notifies are still pending.
    for (uint32_t layer = 0; layer < 2; ++layer)
      ASSERT_NE(hxAnimStatesInstance::addDynamicTreeInstance(owner.instance.states[layer], "A", 0.0f), nullptr);
    struct Seen {
      Owner* owner;
      bool clear;
      int calls = 0;
    } seen{&owner, clear};
    hxAnimLayersInstance::setNotifyCallback(
        &owner.instance,
        [](const hxAnimClip*, float, uint32_t, void* user) {
          auto* s = static_cast<Seen*>(user);
          // Only the first call acts; later calls just count.
          if (s->calls++) return;
          if (s->clear) hxAnimLayersInstance::setNotifyCallback(&s->owner->instance, nullptr, nullptr);
          for (uint32_t layer = 0; layer < 2; ++layer)
            hxAnimStatesInstance::changeToState(s->owner->instance.states[layer], "B", 0.6f);
        },
        &seen);
    // update gathers the step's notifies, and dispatchNotifies delivers them afterwards, using the
    // heap it is given for any batch that outgrows the inline one.
    hxAnimLayersInstance::update(&owner.instance, 0.6f);
    hxAnimLayersInstance::dispatchNotifies(&owner.instance, &engine.heap);
    EXPECT_EQ(seen.calls, clear ? 1 : 2) << clear;
    EXPECT_EQ(hxAnimStatesInstance::getNumAnimTree(owner.instance.states[1], "A"), 1u);
  }
}

// A step's notifies past the 128 the gathering holds inline grow on the heap given; only a heap
// that can get no more memory cuts them, in order and logged.
TEST_F(AnimLayers, NotifiesPastTheInlineBatchGrowOnTheHeapAndAreCutOnlyWithoutMemory) {
  std::vector<std::pair<float, uint32_t>> notifies;
  for (uint32_t i = 1; i <= 200; ++i) notifies.push_back({float(i) * 1e-3f, i});
  writeClip("many.clip", {"joint0", "joint1"}, 1.0f, notifies);
  writeTree("many");
  StateWriter states;
  states.state("M", "anim/many.tree", 0.5f);
  write("many.states", states.bytes());
  write("many.layers", [] {
    LayerWriter f;
    f.layer("anim/many.states", 1.0f);
    return f.bytes();
  }());
  // A heap over 2 KB whose next system mapping fails holds no batch past the inline 128.
  std::vector<uint8_t> small(2048);
  hxHeap tight{};
  // The tight heap lives inside the 2048-byte vector, which must outlive it until destroy at the
  // end.
  hxHeap::create(&tight, small.data(), small.size());
  ASSERT_NE(tight.mspace, nullptr);
  struct Case {
    const char* name;
    hxHeap* heap;
    uint32_t delivered;
  } cases[] = {{"a heap with room", &engine.heap, 200}, {"a heap without memory", &tight, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Owner owner(&engine, layers("many.layers"));
    ASSERT_NE(owner.set, nullptr);
    std::vector<uint32_t> ids;
    hxAnimLayersInstance::setNotifyCallback(
        &owner.instance,
        [](const hxAnimClip*, float, uint32_t id, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(id); },
        &ids);
    hxAnimLayersInstance::update(&owner.instance, 0.5f);
    // The fault is injected only for the tight heap and just before dispatch, and it is cleared
    // right after so later allocations in the test succeed.
    if (c.heap == &tight) hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    hxAnimLayersInstance::dispatchNotifies(&owner.instance, c.heap);
    hxOsClearFaults();
    ASSERT_EQ(ids.size(), c.delivered);
    // Delivered ids arrive in order, so a cut keeps the first 128 and drops the last 200 − 128 =
    // 72, as the log line states.
    for (uint32_t i = 0; i < c.delivered; ++i) EXPECT_EQ(ids[i], i + 1) << i;
    EXPECT_EQ(log.contains("72 of one step are not reported"), c.delivered == 128);
  }
  hxHeap::destroy(&tight);
}

// Destroying a list that still holds an instance logs it and leaves that instance usable by its
// owner.
TEST_F(AnimLayers, AListReleasedWithAnInstanceStillListedLogsAndLeavesIt) {
  write("a.layers", [] {
    LayerWriter f;
    f.layer("anim/abc.states", 1.0f);
    return f.bytes();
  }());
  Owner owner(&engine, layers("a.layers"));
  hxAnimInstanceList* list = hxAnimInstanceList::create(&engine.heap, &engine.scratch, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(hxAnimInstanceList::add(list, &owner.instance));
  hxAnimInstanceList::destroy(list);
  EXPECT_TRUE(log.contains("still listed"));
  owner.step(0.5f);  // the owner still holds a working instance
  EXPECT_FLOAT_EQ(time(owner.instance.outputPose[0]), 0.5f);
}

// ---- the joint remap

TEST_F(AnimLayers, TheJointRemapDrivesSkeletonsByName) {
  Owner owner(&engine, layers("two.layers", two("arm.states", 1.0f, 0)));
  ASSERT_NE(owner.set, nullptr);
  // Every bone starts at a marker with dual z of 50, so any bone the remap does not touch keeps
  // that value. All parents are 0.
  struct Bones {
    std::vector<const char*> names;
    std::vector<uint8_t> parents;
    std::vector<hxDualQuat> local, model;
    hxSkeleton skeleton{};
    explicit Bones(std::vector<const char*> n) : names(std::move(n)), parents(names.size(), 0) {
      const hxDualQuat marker = {{0, 0, 0, 1}, {0, 0, 50, 0}};
      local.assign(names.size(), marker);
      model.assign(names.size(), marker);
      skeleton.parents = parents.data();
      skeleton.jointNames = names.data();
      skeleton.localPose = local.data();
      skeleton.modelPose = model.data();
      skeleton.jointCount = uint32_t(names.size());
    }
  };
  Bones matching({"joint2", "other", "joint0"});
  Bones foreign({"x", "y"});
  Bones sharing({"joint0"});
  hxSkeleton* skeletons[] = {&matching.skeleton, &foreign.skeleton, &sharing.skeleton};
  hxJointRemap remap{};
  hxBuildJointRemap(&remap, &engine.heap, owner.set, skeletons, 3);
  ASSERT_NE(remap.entries, nullptr);
  // One entry for each matched bone. The expected entries fit a layout with the set's joint in the
  // top byte, the bone in bits 16 to 23 and the skeleton in the low 16 bits. For example, entry 1
  // is set joint 0 on bone 2 of skeleton 0.
  ASSERT_EQ(remap.count, 3u);
  EXPECT_EQ(remap.entries[0], (2u << 24) | (0u << 16) | 0u);
  EXPECT_EQ(remap.entries[1], (0u << 24) | (2u << 16) | 0u);
  EXPECT_EQ(remap.entries[2], (0u << 24) | (0u << 16) | 2u);
  // Building the remap already writes the reference pose into matched bones: bone 0, joint2, shows
  // 4. Unmatched bones keep the marker.
  EXPECT_FLOAT_EQ(mix(matching.local[0]), 4.0f);  // the reference pose
  EXPECT_FLOAT_EQ(matching.local[1].dual.z, 50.0f);
  EXPECT_FLOAT_EQ(foreign.local[0].dual.z, 50.0f);
  owner.step(0.5f);
  // After a step, applying the remap copies set joint 0's time of 0.5 into both skeletons that
  // name joint0.
  hxApplyJointRemap(remap.entries, remap.count, &owner.instance, skeletons, 3);
  EXPECT_FLOAT_EQ(time(matching.local[2]), 0.5f);
  EXPECT_FLOAT_EQ(time(sharing.local[0]), 0.5f);
  EXPECT_FLOAT_EQ(time(matching.model[0]), 0.5f);  // the root: model = local
  // The entries were allocated on the engine heap by hxBuildJointRemap, and the caller frees them.
  hxFree(&engine.heap, remap.entries);
}

}  // namespace
