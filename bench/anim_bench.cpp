// The pose operations over one 64-joint pose, each beside its baseline in this binary: a plain
// scalar loop doing the same arithmetic written out in place (the blend with its normalisation;
// the products parent to child; the products with the inverse bind pose). An item is a joint.
#include "bench/bench_support.h"
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/anim/components/sequence.h"
#include "engine/anim/components/sequence_player.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "tests/anim/components/naive_sequence.h"
#include "tools/content/framework_files.h"

#include <cmath>
#include <vector>

#include "engine/anim/skeleton.h"

namespace {

constexpr uint32_t kJoints = 64;

struct Q {
  float x, y, z, w;
};
struct DQ {
  Q r, d;
};

// A pose of turning, moving joints; seed varies the values.
std::vector<hxDualQuat> pose(float seed) {
  std::vector<hxDualQuat> joints(kJoints);
  for (uint32_t i = 0; i < kJoints; ++i) {
    const float a = 0.05f * float(i) + seed;
    const hxQuaternion real = {std::sin(a) * 0.6f, std::sin(a) * 0.0f, std::sin(a) * 0.8f, std::cos(a)};
    joints[i] = {real, hxQuaternionMultiply({0.1f * float(i), seed, 0.2f, 0.0f}, real)};
  }
  return joints;
}

// Each joint's parent: a spine with a few branches.
std::vector<uint8_t> parents() {
  std::vector<uint8_t> p(kJoints, 0);
  for (uint32_t i = 1; i < kJoints; ++i) p[i] = uint8_t(i % 8 == 0 ? i / 2 : i - 1);
  return p;
}

void setJointCounter(benchmark::State& state) { hxBenchPerItem(state, kJoints); }

inline Q mul(const Q& a, const Q& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The dual-quaternion normalisation written out in place, as the baselines do it.
inline void normaliseBaseline(const float* v, float* o) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  const float dot = (v[0] * v[4] + v[1] * v[5] + v[2] * v[6] + v[3] * v[7]) / n;
  const float n2 = n * n;
  for (int k = 0; k < 4; ++k) {
    o[k] = v[k] / n;
    o[4 + k] = (v[4 + k] * n - v[k] * dot) / n2;
  }
}

inline DQ mul(const DQ& a, const DQ& b) {
  const Q rd = mul(a.r, b.d), dr = mul(a.d, b.r);
  return {mul(a.r, b.r), {rd.x + dr.x, rd.y + dr.y, rd.z + dr.z, rd.w + dr.w}};
}

void Blend(benchmark::State& state) {
  const std::vector<hxDualQuat> a = pose(0.1f), b = pose(0.7f);
  std::vector<hxDualQuat> out(kJoints);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kJoints; ++i) out[i] = hxDualQuat::blend(a[i], b[i], 0.3f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(Blend);

void BlendBaseline(benchmark::State& state) {
  const std::vector<hxDualQuat> a = pose(0.1f), b = pose(0.7f);
  std::vector<hxDualQuat> out(kJoints);
  const auto* pa = reinterpret_cast<const float*>(a.data());
  const auto* pb = reinterpret_cast<const float*>(b.data());
  auto* po = reinterpret_cast<float*>(out.data());
  const float w = 0.3f;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kJoints; ++i) {
      const float* x = pa + 8 * i;
      const float* y = pb + 8 * i;
      float* o = po + 8 * i;
      const float s = x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + x[3] * y[3] >= 0.0f ? 1.0f : -1.0f;
      float v[8];
      for (int k = 0; k < 8; ++k) v[k] = x[k] + (s * y[k] - x[k]) * w;
      normaliseBaseline(v, o);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(BlendBaseline);

struct Skeleton {
  std::vector<hxDualQuat> inverseBind = pose(0.3f), model = std::vector<hxDualQuat>(kJoints), local = pose(0.2f);
  std::vector<hxSphere> spheres = std::vector<hxSphere>(kJoints);
  std::vector<uint8_t> parentIndices = parents();
  hxSkeleton record = {inverseBind.data(), spheres.data(), parentIndices.data(), nullptr,
                       model.data(),       local.data(),   kJoints};
};

void ComputeModelPose(benchmark::State& state) {
  Skeleton s;
  for (auto _ : state) {
    hxSkeleton::computeModelPose(&s.record);
    benchmark::DoNotOptimize(s.model.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(ComputeModelPose);

void ModelPoseBaseline(benchmark::State& state) {
  Skeleton s;
  const auto* local = reinterpret_cast<const DQ*>(s.local.data());
  auto* model = reinterpret_cast<DQ*>(s.model.data());
  const uint8_t* parent = s.parentIndices.data();
  for (auto _ : state) {
    model[0] = local[0];
    for (uint32_t i = 1; i < kJoints; ++i) model[i] = mul(model[parent[i]], local[i]);
    benchmark::DoNotOptimize(model);
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(ModelPoseBaseline);

void ComputeSkinningTransforms(benchmark::State& state) {
  Skeleton s;
  hxSkeleton::computeModelPose(&s.record);
  std::vector<hxDualQuat> out(kJoints);
  for (auto _ : state) {
    hxSkeleton::computeSkinningTransforms(&s.record, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(ComputeSkinningTransforms);

void SkinningBaseline(benchmark::State& state) {
  Skeleton s;
  hxSkeleton::computeModelPose(&s.record);
  std::vector<hxDualQuat> out(kJoints);
  const auto* model = reinterpret_cast<const DQ*>(s.model.data());
  const auto* inverseBind = reinterpret_cast<const DQ*>(s.inverseBind.data());
  auto* o = reinterpret_cast<DQ*>(out.data());
  for (auto _ : state) {
    for (uint32_t i = 0; i < kJoints; ++i) o[i] = mul(model[i], inverseBind[i]);
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(SkinningBaseline);

}  // namespace

// Anim-tree playback over clips of 64 tracks keyed every 0.25 s, each beside a plain loop that
// interpolates and normalises between two fixed keys per track of the same clip (no window, no
// cursor, no tree). An item is a joint of the output pose.
#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_scratch_stack.h"
#include "engine/anim/anim_tree_inputs.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/heap.h"
#include "tools/content/clip_writer.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A heap, a scratch stack, clips made by the test writer, and trees built in code over them.
struct Playback {
  std::vector<uint8_t> heapRegion = std::vector<uint8_t>(8u << 20);
  alignas(16) uint8_t scratchRegion[64u << 10];
  hxHeap heap = {nullptr};
  hxAnimScratchStack scratch = {};
  std::vector<hxAnimClip*> clips;
  hxAnimTreeNodeClipPlayer players[5];
  hxAnimTreeNodeLerp lerp;
  hxAnimTreeNodeDirectionalBlend directional;
  hxAnimTreeNode* nodes[6];
  void* data[6] = {};

  Playback() {
    hxHeap::create(&heap, heapRegion.data(), heapRegion.size());
    scratch.init(scratchRegion, sizeof scratchRegion);
    for (uint32_t c = 0; c < 5; ++c) {
      ClipWriter file = ClipWriter::laidOut(std::vector<std::vector<float>>(kJoints, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
      for (ClipKey& key : file.keys) key.value = pose(0.1f * float(c) + key.keyTime)[key.track];
      const std::vector<uint8_t> bytes = file.bytes();
      clips.push_back(hxAnimClip::parse(&heap, bytes.data(), bytes.size(), "bench.clip"));
      players[c] = {};
      players[c].ops = &hxAnimClipPlayerOps;
      players[c].type = hxAnimTreeNodeTypeClipPlayer;
      players[c].clip = clips[c];
      players[c].loop = 1;
      players[c].playSpeed = 1.0f;
    }
  }
  ~Playback() { hxHeap::destroy(&heap); }

  // Node 0 is root over the five players as nodes 1 to 5.
  void build(hxAnimTreeNode* root) {
    nodes[0] = root;
    for (uint32_t c = 0; c < 5; ++c) nodes[1 + c] = &players[c];
    for (uint32_t i = 0; i < 6; ++i) data[i] = nodes[i]->ops->createInstanceData(nodes[i], &heap);
    nodes[0]->ops->start(nodes[0], data[0], 0.0f, nodes, data);
  }
};

// One track's pose between two fixed keys, written out as the baseline does it.
inline void sampleBaseline(const hxAnimClip* clip, float t, hxDualQuat* out) {
  const auto* keys = reinterpret_cast<const float*>(clip->keys);
  auto* o = reinterpret_cast<float*>(out);
  for (uint32_t i = 0; i < kJoints; ++i) {
    const float* a = keys + 16 * i;
    const float* b = a + 8;
    const float ta = clip->keyTimes[2 * i + 1].fetchTime, tb = clip->keyTimes[2 * i + 1].keyTime;
    const float u = (t - ta) / (tb - ta);
    float v[8];
    for (int k = 0; k < 8; ++k) v[k] = a[k] + (b[k] - a[k]) * u;
    normaliseBaseline(v, o + 8 * i);
  }
}

// Advance and evaluate the root each iteration, the time wrapping inside the clip.
void runTree(benchmark::State& state, Playback& p) {
  std::vector<hxDualQuat> out(kJoints);
  const hxAnimInputs root = {p.nodes, p.data};
  float t = 0.0f;
  for (auto _ : state) {
    t += kFrame;
    root.synchronise(0, t);
    root.update(0, t);
    root.evaluate(0, false, &p.scratch, kJoints, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}

void ClipPlayerSample(benchmark::State& state) {
  Playback p;
  p.build(&p.players[0]);  // the player alone as the root
  runTree(state, p);
}
BENCHMARK(ClipPlayerSample);

void ClipSampleBaseline(benchmark::State& state) {
  Playback p;
  std::vector<hxDualQuat> out(kJoints);
  float t = 0.0f;
  for (auto _ : state) {
    t += kFrame;
    if (t >= 0.25f) t -= 0.25f;
    sampleBaseline(p.clips[0], t, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(ClipSampleBaseline);

void LerpTwoPlayers(benchmark::State& state) {
  Playback p;
  p.lerp = {};
  p.lerp.ops = &hxAnimLerpOps;
  p.lerp.type = hxAnimTreeNodeTypeLerp;
  p.lerp.inputs[0] = 1;
  p.lerp.inputs[1] = 2;
  p.lerp.weight = 0.3f;
  p.build(&p.lerp);
  runTree(state, p);
}
BENCHMARK(LerpTwoPlayers);

void LerpBaseline(benchmark::State& state) {
  Playback p;
  std::vector<hxDualQuat> a(kJoints), b(kJoints);
  float t = 0.0f;
  const float w = 0.3f, keep = 1.0f - w;
  for (auto _ : state) {
    t += kFrame;
    if (t >= 0.25f) t -= 0.25f;
    sampleBaseline(p.clips[0], t, a.data());
    sampleBaseline(p.clips[1], t, b.data());
    auto* x = reinterpret_cast<float*>(a.data());
    const auto* y = reinterpret_cast<const float*>(b.data());
    for (uint32_t i = 0; i < kJoints; ++i) {
      float* o = x + 8 * i;
      const float* q = y + 8 * i;
      const float s = (o[0] * q[0] + o[1] * q[1] + o[2] * q[2] + o[3] * q[3] >= 0.0f ? 1.0f : -1.0f) * w;
      float v[8];
      for (int k = 0; k < 8; ++k) v[k] = keep * o[k] + s * q[k];
      normaliseBaseline(v, o);
    }
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(LerpBaseline);

void DirectionalThreeInputs(benchmark::State& state) {
  Playback p;
  p.directional = {};
  p.directional.ops = &hxAnimDirectionalBlendOps;
  p.directional.type = hxAnimTreeNodeTypeDirectionalBlend;
  for (uint32_t i = 0; i < 5; ++i) p.directional.inputs[i] = 1 + i;
  p.directional.initialX = 0.5f;  // right, forward and centre weighted
  p.directional.initialY = 0.5f;
  p.build(&p.directional);
  runTree(state, p);
}
BENCHMARK(DirectionalThreeInputs);

}  // namespace

// The per-world instance list over 200 instances of a two-layer set of 64 joints (layer 0 a
// directional blend of five clip players, layer 1 an additive of one clip onto another, added
// in mode 1), beside a plain loop that steps and evaluates the same 200 instances' two tree roots
// directly and adds the second pose onto the first (no states, layer set or list). An item is
// one instance's fixed step.
#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"

namespace {

constexpr uint32_t kInstances = 200;

struct LayerBench {
  Playback p;
  hxAnimTreeNodeAdditive additive = {};
  hxAnimTreeNode* moveNodes[6];
  hxAnimTreeNode* addNodes[3];
  hxAnimClip* addClips[2];
  hxAnimTree move = {}, add = {};
  std::vector<uint8_t> heapRegion = std::vector<uint8_t>(48u << 20);
  std::vector<uint8_t> scratchRegion = std::vector<uint8_t>(256u << 10);
  hxAnimEngine engine;
  hxAnimStatesDefinition* moveStates = nullptr;
  hxAnimStatesDefinition* addStates = nullptr;
  hxAnimStatesDefinition* stateSets[2];
  float weights[2] = {1.0f, 1.0f};
  uint32_t modes[1] = {hxBlendPoseAdditive};
  uint16_t* maps[2];
  hxAnimLayersDefinition set = {};
  std::vector<hxAnimLayersInstance> instances = std::vector<hxAnimLayersInstance>(kInstances);

  LayerBench() {
    hxAnimEngine::startup(&engine, heapRegion.data(), heapRegion.size(), scratchRegion.data(), scratchRegion.size(),
                          nullptr, nullptr);
    p.directional = {};
    p.directional.ops = &hxAnimDirectionalBlendOps;
    p.directional.type = hxAnimTreeNodeTypeDirectionalBlend;
    for (uint32_t i = 0; i < 5; ++i) p.directional.inputs[i] = 1 + i;
    p.directional.initialX = 0.5f;
    p.directional.initialY = 0.5f;
    moveNodes[0] = &p.directional;
    for (uint32_t c = 0; c < 5; ++c) moveNodes[1 + c] = &p.players[c];
    move = tree(moveNodes, 6, p.clips.data(), 5);
    additive.ops = &hxAnimAdditiveOps;
    additive.type = hxAnimTreeNodeTypeAdditive;
    additive.inputs[0] = 1;
    additive.inputs[1] = 2;
    additive.weight = 1.0f;
    addNodes[0] = &additive;
    addNodes[1] = &p.players[0];
    addNodes[2] = &p.players[1];
    addClips[0] = p.clips[0];
    addClips[1] = p.clips[1];
    add = tree(addNodes, 3, addClips, 2);
    moveStates = hxAnimEngine::createSingleStateSet(&engine.stateSetCache, 0.2f, "move", kJoints);
    addStates = hxAnimEngine::createSingleStateSet(&engine.stateSetCache, 0.2f, "add", kJoints);
    moveStates->trees[0] = &move;
    addStates->trees[0] = &add;
    stateSets[0] = moveStates;
    stateSets[1] = addStates;
    set.stateSets = stateSets;
    set.defaultWeights = weights;
    set.blendModes = modes;
    set.jointMaps = maps;
    set.layerCount = 2;
    set.hash = 1;
    set.arena.init(&engine.heap, 4096);
    hxAnimEngine::buildJointTable(&engine.layersCache, &set);
  }
  ~LayerBench() { set.arena.release(); }

  static hxAnimTree tree(hxAnimTreeNode** nodes, uint8_t nodeCount, hxAnimClip** clips, uint8_t clipCount) {
    hxAnimTree t = {};
    t.hash = 1;
    t.jointCount = kJoints;
    t.clipCount = clipCount;
    t.nodeCount = nodeCount;
    t.clips = clips;
    t.nodes = nodes;
    return t;
  }
};

void LayerSetListUpdate(benchmark::State& state) {
  LayerBench b;
  hxAnimInstanceList* list = hxAnimInstanceList::create(&b.engine.heap, &b.engine.scratch, nullptr);
  for (hxAnimLayersInstance& instance : b.instances) {
    hxAnimLayersInstance::create(&b.engine.layersCache, &b.set, &instance);
    hxAnimInstanceList::add(list, &instance);
  }
  float t = 0.0f;
  for (auto _ : state) {
    hxAnimInstanceList::update(list, t += kFrame);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kInstances);
}
BENCHMARK(LayerSetListUpdate);

void LayerSetBaseline(benchmark::State& state) {
  LayerBench b;
  std::vector<hxAnimTreeInstance*> moves, adds;
  for (uint32_t i = 0; i < kInstances; ++i) {
    moves.push_back(hxAnimTreeInstance::create(&b.engine.treeCache, &b.move));
    adds.push_back(hxAnimTreeInstance::create(&b.engine.treeCache, &b.add));
    hxAnimInputs{b.move.nodes, moves.back()->data}.start(0, 0.0f);
    hxAnimInputs{b.add.nodes, adds.back()->data}.start(0, 0.0f);
  }
  std::vector<hxDualQuat> out(kJoints * kInstances), layer(kJoints);
  float t = 0.0f;
  for (auto _ : state) {
    t += kFrame;
    for (uint32_t i = 0; i < kInstances; ++i) {
      const hxAnimInputs move = {b.move.nodes, moves[i]->data}, add = {b.add.nodes, adds[i]->data};
      move.synchronise(0, t);
      move.update(0, t);
      add.synchronise(0, t);
      add.update(0, t);
      hxDualQuat* pose = out.data() + kJoints * i;
      move.evaluate(0, false, &b.engine.scratch, kJoints, pose);
      add.evaluate(0, false, &b.engine.scratch, kJoints, layer.data());
      for (uint32_t j = 0; j < kJoints; ++j) pose[j] = hxDualQuat::blendAdditive(pose[j], layer[j], 1.0f);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kInstances);
}
BENCHMARK(LayerSetBaseline);

}  // namespace

// One AnimRootMotion post-animation step over a one-clip instance of 64 joints (the update, the
// evaluation and the two root reads), beside the animation core's bare update and evaluation of
// the same instance. Both restart the clip before its end, the component through
// setActiveClipByName and the baseline by changing to its state again.
#include "engine/anim/components/root_motion_component.h"
#include "engine/core/fourcc.h"

namespace {

struct RootMotionBench {
  Playback p;
  hxAnimTreeNode* nodes[1] = {&p.players[0]};
  hxAnimClip* clips[1] = {p.clips[0]};
  hxAnimTree clipTree = LayerBench::tree(nodes, 1, clips, 1);
  std::vector<uint8_t> heapRegion = std::vector<uint8_t>(8u << 20);
  std::vector<uint8_t> scratchRegion = std::vector<uint8_t>(256u << 10);
  hxAnimEngine engine;
  hxAnimLayersInstance* instance = nullptr;
  uint32_t id = hxFourCC("walk");

  RootMotionBench() {
    hxAnimEngine::startup(&engine, heapRegion.data(), heapRegion.size(), scratchRegion.data(), scratchRegion.size(),
                          nullptr, nullptr);
    instance = hxAnimEngine::createTreeLayersInstance(&engine, &clipTree);
  }
  ~RootMotionBench() { hxAnimEngine::shutdown(&engine); }
};

void RootMotionStep(benchmark::State& state) {
  RootMotionBench b;
  hxGameEntityComponentAnimRootMotion motion;
  motion.animEngine = &b.engine;
  motion.instances = &b.instance;
  motion.ids = &b.id;
  motion.count = 1;
  motion.setActiveClipByName("walk");
  for (auto _ : state) {
    if (motion.clock >= 0.9f) motion.setActiveClipByName("walk");
    motion.postAnimUpdate(nullptr, nullptr);
    benchmark::DoNotOptimize(motion.localVelocity);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
  motion.instances = nullptr;
  motion.count = 0;
}
BENCHMARK(RootMotionStep);

void RootMotionBaseline(benchmark::State& state) {
  RootMotionBench b;
  hxAnimLayersInstance* instance = b.instance;
  float t = 0.0f;
  for (auto _ : state) {
    if (t >= 0.9f) {
      t = 0.0f;
      hxAnimStatesInstance::changeToState(instance->states[0], 0, 0.0f);
    }
    t += kFrame;
    hxAnimLayersInstance::update(instance, t);
    hxAnimLayersInstance::evaluate(instance, &b.engine.scratch, t);
    benchmark::DoNotOptimize(instance->outputPose);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(RootMotionBaseline);

}  // namespace

// ---- level sequences ----
// The sequence player's step of 8 playing sequences, each of 40 channels (24 transform channels
// on 3 tracks of real entities, 8 curve channels, 8 step and linear ones) over 400 key records
// and 10 s, stepped at 60 Hz through the whole length. The baseline evaluates the same channels
// at the same times naively: one current segment per channel, no regions, nothing applied.
// "per_item" is the time of one world step of the 8.
namespace {

constexpr uint32_t kSequences = 8, kSequenceSteps = 600;

SeqFile benchSequence(const std::string& prefix) {
  SeqFile f;
  f.length = 10.0f;
  const uint32_t channels = 40;
  for (uint32_t t = 0; t < 3; ++t) {
    f.trackNameIndices.push_back(8 * t);
    const uint32_t offset = uint32_t(f.blob.size());
    f.blob += prefix + std::to_string(t);
    f.blob.push_back('\0');
    for (uint32_t k = 0; k < 8; ++k) {
      f.channelNameOffsets.push_back(offset);
      f.channelTargets.push_back(k);  // scale, rotation and x, y of translation
      f.transformChannelTracks.push_back(t);
    }
  }
  f.blob.push_back('\0');
  for (uint32_t c = 24; c < channels; ++c) {
    f.channelNameOffsets.push_back(uint32_t(f.blob.size() - 1));
    f.channelTargets.push_back(c < 32 ? ChannelSequenceColorR + (c % 4) : ChannelSequenceSpeed);
  }
  // First segments: transform channels linear, then the step-and-linear ones, then the curves.
  auto kindOf = [](uint32_t c, uint32_t k) -> uint32_t {
    if (c < 24) return k % 4 == 3 ? KeyCurve : KeyLinear;
    if (c < 32) return k % 2 ? KeyStep : KeyLinear;
    return KeyCurve;
  };
  std::vector<SeqFile::Key> stream;
  for (uint32_t c = 0; c < channels; ++c) {
    const float span = 10.0f / 9.0f;
    for (uint32_t k = 0; k < 10; ++k) {
      const float time = span * float(k) + 0.01f * float(c);
      const uint32_t kind = k == 0 ? KeyStep : k == 1 ? (c < 32 ? KeyLinear : KeyCurve) : kindOf(c, k);
      const uint32_t offset = uint32_t(f.valuePool.size());
      const bool scale = c < 24 && c % 8 < 3;
      f.valuePool.push_back(std::sin(float(c + k)) * (scale ? 0.2f : 1.0f) + (scale ? 1.0f : 0.0f));
      if (kind == KeyCurve) f.valuePool.insert(f.valuePool.end(), {0.3f, -0.3f, time - 0.66f * span, time - 0.33f * span});
      SeqFile::Key key{c, time, offset, kind, k >= 2 ? time - span : 0.0f};
      (k < 2 ? f.keys : stream).push_back(key);
    }
  }
  std::stable_sort(stream.begin(), stream.end(), [](const auto& a, const auto& b) { return a.fetch < b.fetch; });
  f.keys.insert(f.keys.end(), stream.begin(), stream.end());
  f.curveChannels = 32;  // the 8 curve channels and, in their curve spans, the 24 transform channels
  return f;
}

struct SequenceBench {
  void* region = std::aligned_alloc(64, 64 << 20);
  hxHeap heap{};
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  hxWorldSystemTable table;
  hxGameWorld* world = nullptr;
  std::vector<hxSequenceDefinition*> definitions;
  std::vector<SeqFile> files;

  SequenceBench() {
    hxHeap::create(&heap, region, 64 << 20);
    systems.entityManager = manager.get();
    manager->init(&systems, &heap);
    table.sequences = &hxSequencePlayerWorldOps;
    systems.worldSystems = &table;
    world = hxGameWorld::create(&systems, &heap);
    for (uint32_t s = 0; s < kSequences; ++s) {
      const std::string prefix = "s" + std::to_string(s) + "_";
      for (uint32_t t = 0; t < 3; ++t) {
        hxGameEntity* entity = manager->createEntity((prefix + std::to_string(t)).c_str(), 1);
        entity->addTransform();
        world->addEntityImmediate(entity, hxMatrix4x4Identity());
      }
      files.push_back(benchSequence(prefix));
      const std::vector<uint8_t> bytes = files.back().bytes();
      hxSequenceDefinition* d = hxReadSequenceDefinition(&heap, bytes.data(), bytes.size(), "bench.seq");
      if (!d) std::abort();
      definitions.push_back(d);
      world->sequencePlayer->addSequence(prefix.c_str(), hxCreateSequenceInstance(&heap, d), hxMatrix4x4Identity(),
                                         world, 0.0f);
    }
  }
  ~SequenceBench() {
    for (hxSequence* s : world->sequencePlayer->sequences) hxFree(&heap, s);
    world->sequencePlayer->clear(nullptr);
    hxGameWorld::destroy(world);
    for (hxSequenceDefinition* d : definitions) hxFreeSequenceDefinition(d);
    manager.reset();
    hxHeap::destroy(&heap);
    std::free(region);
  }
};

void SequencePlayerUpdate(benchmark::State& state) {
  SequenceBench bench;
  hxSequencePlayer* player = bench.world->sequencePlayer;
  for (auto _ : state) {
    for (uint32_t i = 0; i < player->names.size; ++i) player->playSequence(player->names[i], bench.world, 0.0f);
    for (uint32_t step = 1; step <= kSequenceSteps; ++step) player->update(bench.world, float(step) / 60.0f);
  }
  hxBenchPerItem(state, kSequenceSteps);
}
BENCHMARK(SequencePlayerUpdate);

void SequenceNaiveBaseline(benchmark::State& state) {
  std::vector<SeqFile> files;
  for (uint32_t s = 0; s < kSequences; ++s) files.push_back(benchSequence("s" + std::to_string(s) + "_"));
  std::vector<NaiveSequence> naive(files.begin(), files.end());
  std::vector<float> out(40);
  for (auto _ : state) {
    for (NaiveSequence& n : naive) n.rewind();
    for (uint32_t step = 1; step <= kSequenceSteps; ++step) {
      const float t = float(step) / 60.0f;
      for (NaiveSequence& n : naive) {
        n.advance(t);
        for (uint32_t ch = 0; ch < 40; ++ch) out[ch] = n.value(ch, t);
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
  hxBenchPerItem(state, kSequenceSteps);
}
BENCHMARK(SequenceNaiveBaseline);

}  // namespace

// ---- skeletal mesh ----
// One fixed step of an entity whose SkeletalMesh (two LODs of 64 joints, mode 2, bind-pose reset)
// follows a 64-joint clip instance on LOD 0: the reset, the instance's step with its pose copied
// into the entity as AnimLayers copies it, the pose from animation, the publishing for physics,
// the post-update and the interpolated pose from animation. The baseline is the animation work
// alone: the same instance step and copy plus both LODs' computeModelPose. An item is one step.
#include "engine/anim/components/skeletal_mesh_component.h"
#include "engine/core/timer.h"
#include "engine/framework/entity.h"
#include "engine/render/camera.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/render_scene.h"

namespace {

struct SkeletalMeshBench {
  RootMotionBench animation;
  void* region = std::aligned_alloc(64, 16 << 20);
  hxHeap heap{};
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  std::vector<std::string> names;
  std::vector<const char*> namePointers;
  std::vector<uint8_t> parentIndices = parents();
  std::vector<hxDualQuat> inverseBind = pose(0.3f);
  std::vector<hxSphere> spheres = std::vector<hxSphere>(kJoints, hxSphere{{0, 0, 0}, 0.5f});
  std::vector<hxDualQuat> poses[2][2];  // per LOD: model, local
  hxSkeleton skeletons[2] = {};
  hxRenderableLod lods[2] = {};
  hxMeshLods table = {};
  hxSceneNode node = {};
  hxGameEntity* entity = nullptr;
  hxGameEntityComponentSkeletalMesh* mesh = nullptr;
  hxGfxCamera camera;
  hxTimer timer;
  float t = 0.0f;

  SkeletalMeshBench() {
    hxHeap::create(&heap, region, 16 << 20);
    systems.entityManager = manager.get();
    manager->init(&systems, &heap);
    manager->registerComponentType(TypeSkeletalMesh, hxConstructComponent<hxGameEntityComponentSkeletalMesh>);
    for (uint32_t j = 0; j < kJoints; ++j) names.push_back("joint" + std::to_string(j));
    for (const std::string& n : names) namePointers.push_back(n.c_str());
    for (uint32_t l = 0; l < 2; ++l) {
      poses[l][0] = poses[l][1] = pose(0.2f);
      skeletons[l] = {inverseBind.data(), spheres.data(), parentIndices.data(), namePointers.data(),
                      poses[l][0].data(), poses[l][1].data(), kJoints};
      lods[l].model.skeletons = &skeletons[l];
      lods[l].model.skeletonCount = 1;
      table.lods[l] = &lods[l];
    }
    table.thresholds[0] = 25.0f;
    table.thresholds[1] = 400.0f;
    table.thresholds[2] = table.thresholds[3] = -1.0f;
    node = {hxMatrix4x4Identity(), &table, hxSceneNodeShown};
    entity = manager->createEntity("bench", 1);
    mesh = static_cast<hxGameEntityComponentSkeletalMesh*>(manager->createComponent(TypeSkeletalMesh, 0));
    mesh->lods = &table;
    mesh->sceneNode = &node;
    mesh->updateMode = UpdateModeFromAnim;
    mesh->reserved |= hxSkeletalMeshResetToBindPose;
    entity->addComponent(mesh);
    entity->endAddingComponents();
    camera.eye = {3, 0, 0};
    timer.init();
  }
  ~SkeletalMeshBench() {
    mesh->lods = nullptr;  // the records are the benchmark's, not the graphics engine's
    mesh->sceneNode = nullptr;
    manager->destroyEntity(entity->handle);
    manager.reset();
    hxHeap::destroy(&heap);
    std::free(region);
  }

  // The instance's step (restarting before the clip's end) and AnimLayers' copy of its pose
  // into LOD 0's joints.
  void animate() {
    hxAnimLayersInstance* instance = animation.instance;
    if (t >= 0.9f) {
      t = 0.0f;
      hxAnimStatesInstance::changeToState(instance->states[0], 0, 0.0f);
    }
    t += kFrame;
    hxAnimLayersInstance::update(instance, t);
    hxAnimLayersInstance::evaluate(instance, &animation.engine.scratch, t);
    hxDualQuat* joints = entity->getJointTransforms(LODExtreme);
    const uint16_t* map = mesh->jointIndices[LODExtreme];
    for (uint32_t j = 0; j < kJoints; ++j) joints[map[j]] = instance->outputPose[j];
  }
};

void SkeletalMeshStep(benchmark::State& state) {
  SkeletalMeshBench b;
  for (auto _ : state) {
    b.mesh->preAnimUpdate(&b.timer, &b.camera);
    b.animate();
    b.mesh->postAnimUpdate(&b.timer, &b.camera);
    b.mesh->prePhysicsUpdate(&b.timer, &b.camera);
    b.mesh->postUpdate(&b.timer, &b.camera);
    b.mesh->postInterpolatedAnimUpdate(&b.timer, &b.camera, kFrame);
    benchmark::DoNotOptimize(b.skeletons[0].modelPose);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(SkeletalMeshStep);

void SkeletalMeshBaseline(benchmark::State& state) {
  SkeletalMeshBench b;
  for (auto _ : state) {
    b.animate();
    for (hxSkeleton& s : b.skeletons) hxSkeleton::computeModelPose(&s);
    benchmark::DoNotOptimize(b.skeletons[0].modelPose);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(SkeletalMeshBaseline);

}  // namespace

// ---- foot and hand IK: one solve each per step on a 14-joint character over one static box ----

#include <cstring>

#include "engine/anim/ik/hand_ik_component.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_module.h"
#include "engine/physics/physics_world.h"

namespace {

constexpr uint32_t kIKJoints = 14;

// A leg (thigh, shin, foot and three toe joints) and an arm (upper arm, forearm, hand and two
// fingers) under a root and a hip, every joint unrotated; a static box whose top is at 0.05
// under the foot, so every foot ray finds ground and the foot is lifted by 0.05.
struct IKBench {
  void* region = std::aligned_alloc(64, 16 << 20);
  void* physicsRegion = std::aligned_alloc(64, 4 << 20);
  hxHeap heap{};
  hxPhysicsEngine physics{};
  hxPhysicsWorld* physicsWorld = nullptr;
  btRigidBody* floor = nullptr;
  hxGameEntityComponent floorOwner;  // the box's owning component, on the character's entity
  hxWorldSystemTable table;
  std::unique_ptr<hxGameWorld> world = std::make_unique<hxGameWorld>();
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  const char* names[kIKJoints] = {"root",   "hip",      "thigh",    "shin",    "foot", "toe1",    "toe2",
                                  "toetip", "shoulder", "upperarm", "forearm", "hand", "finger1", "finger2"};
  uint8_t parentIndices[kIKJoints] = {0, 0, 1, 2, 3, 4, 4, 5, 1, 8, 9, 10, 11, 11};
  Vector3 at[kIKJoints] = {{0, 0, 0},     {0, 0.95f, 0},     {0.1f, 0.9f, 0},      {0.1f, 0.5f, 0.02f},
                           {0.1f, 0.1253f, 0}, {0.1f, 0.02f, 0.12f}, {0.05f, 0.02f, 0.12f}, {0.1f, 0.02f, 0.18f},
                           {0.2f, 1.4f, 0},   {0.25f, 1.4f, 0},  {0.5f, 1.4f, -0.02f}, {0.75f, 1.4f, 0},
                           {0.82f, 1.4f, 0.01f}, {0.82f, 1.4f, -0.01f}};
  std::vector<hxDualQuat> inverseBind, model, local, animatedModel, animatedJoints;
  std::vector<hxSphere> spheres = std::vector<hxSphere>(kIKJoints, hxSphere{{0, 0, 0}, 0.1f});
  hxSkeleton skeleton = {};
  hxRenderableLod lod = {};
  hxMeshLods lods = {};
  hxGameEntity* entity = nullptr;
  hxGameEntityComponentSkeletalMesh* mesh = nullptr;
  hxGameEntityComponentFootIK* foot = nullptr;
  hxGameEntityComponentHandIK* hand = nullptr;
  bool ready = false;

  static hxDualQuat moved(const Vector3& p) { return {{0, 0, 0, 1}, {p.x / 2, p.y / 2, p.z / 2, 0}}; }

  IKBench() {
    hxHeap::create(&heap, region, 16 << 20);
    if (!physics.startup(physicsRegion, 4 << 20, nullptr, nullptr)) return;
    physicsWorld = hxPhysicsWorld::create(&physics.heap, 1.0f / 60.0f, 2);
    if (!physicsWorld) return;
    hxPhysicsModule.registerWorldSystems(&table);
    world->systemTable = &table;
    world->physicsWorld = physicsWorld;
    auto* shape = new btBoxShape(btVector3(20, 0.5f, 20));
    auto* motion = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.45f, 0)));
    floor = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, motion, shape, btVector3(0, 0, 0)));
    floor->setUserPointer(&floorOwner);
    physicsWorld->dynamicsWorld->addRigidBody(floor, 2, 0xFFFF);

    for (uint32_t j = 0; j < kIKJoints; ++j) {
      const Vector3 parent = j ? at[parentIndices[j]] : Vector3{0, 0, 0};
      inverseBind.push_back(moved({-at[j].x, -at[j].y, -at[j].z}));
      model.push_back(moved(at[j]));
      local.push_back(moved(at[j] - parent));
    }
    skeleton = {inverseBind.data(), spheres.data(), parentIndices, names, model.data(), local.data(), kIKJoints};
    lod.model.skeletons = &skeleton;
    lod.model.skeletonCount = 1;
    lods.lods[0] = &lod;
    lods.thresholds[0] = 25.0f;
    lods.thresholds[1] = lods.thresholds[2] = lods.thresholds[3] = -1.0f;

    systems.entityManager = manager.get();
    manager->init(&systems, &heap);
    manager->registerComponentType(TypeSkeletalMesh, hxConstructComponent<hxGameEntityComponentSkeletalMesh>);
    manager->registerComponentType(TypeFootIK, hxConstructComponent<hxGameEntityComponentFootIK>);
    manager->registerComponentType(TypeHandIK, hxConstructComponent<hxGameEntityComponentHandIK>);
    entity = manager->createEntity("bench", 1);
    floorOwner.owner = entity;
    mesh = static_cast<hxGameEntityComponentSkeletalMesh*>(manager->createComponent(TypeSkeletalMesh, 0x4D657368));
    mesh->lods = &lods;
    foot = static_cast<hxGameEntityComponentFootIK*>(manager->createComponent(TypeFootIK, 1));
    hand = static_cast<hxGameEntityComponentHandIK*>(manager->createComponent(TypeHandIK, 2));
    auto bits = [](float f) {
      uint32_t w;
      std::memcpy(&w, &f, sizeof(w));
      return uint64_t(w);
    };
    auto text = [](const char* s) { return uint64_t(reinterpret_cast<uintptr_t>(s)); };
    const uint64_t footValues[] = {0x4D657368, bits(0.5f), bits(1.0f), bits(1.0f), text("thigh"), text("shin"),
                                   text("foot")};
    const uint32_t footKinds[] = {0, 0, 0, 0, PropertyString, PropertyString, PropertyString};
    foot->init(&systems, &heap, footValues, footKinds, 7);
    const uint64_t handValues[] = {0x4D657368, bits(1.0f), text("upperarm"), text("forearm"), text("hand")};
    const uint32_t handKinds[] = {0, 0, PropertyString, PropertyString, PropertyString};
    hand->init(&systems, &heap, handValues, handKinds, 5);
    hand->setEnable(true);
    hand->setTargetPos({0.55f, 1.2f, 0.1f});
    entity->addComponent(mesh);
    entity->addComponent(foot);
    entity->addComponent(hand);
    entity->endAddingComponents();
    entity->setWorld(world.get());
    animatedModel = model;
    const hxDualQuat* joints = entity->getJointTransforms(0);
    animatedJoints.assign(joints, joints + entity->getJointCount(0));
    ready = foot->skeletonIndex[0] == 0 && hand->skeletonIndex[0] == 0;
  }
  ~IKBench() {
    if (entity) {
      entity->setWorld(nullptr);
      mesh->lods = nullptr;  // the records are the benchmark's, not the graphics engine's
      manager->destroyEntity(entity->handle);
    }
    manager.reset();
    if (floor) {
      physicsWorld->dynamicsWorld->removeRigidBody(floor);
      delete floor->getMotionState();
      delete floor->getCollisionShape();
      delete floor;
    }
    world->physicsWorld = nullptr;
    if (physicsWorld) hxPhysicsWorld::destroy(physicsWorld);
    physics.shutdown();
    hxHeap::destroy(&heap);
    std::free(physicsRegion);
    std::free(region);
  }

  // The step's animated pose again, as the skeletal mesh writes it before the IK runs.
  void animate() {
    std::memcpy(model.data(), animatedModel.data(), sizeof(hxDualQuat) * kIKJoints);
    std::memcpy(entity->getJointTransforms(0), animatedJoints.data(), sizeof(hxDualQuat) * animatedJoints.size());
  }
  Vector3 footRayFrom() const { return at[4] + Vector3{0, 0.5f, 0}; }
  Vector3 footRayTo() const { return at[4] - Vector3{0, 1.0f, 0}; }
};

// One solve of the component picked per step, from the animated pose each time.
template <typename T>
void solveEachStep(benchmark::State& state, T* IKBench::*component, const char* failure) {
  IKBench b;
  if (!b.ready) {
    state.SkipWithError("the IK character could not be made");
    return;
  }
  for (auto _ : state) {
    b.animate();
    (b.*component)->solve();
    benchmark::DoNotOptimize(b.model.data());
    benchmark::ClobberMemory();
  }
  if ((b.*component)->hasResult != 1) state.SkipWithError(failure);
  hxBenchPerItem(state, 1);
}

void FootIKSolve(benchmark::State& state) { solveEachStep(state, &IKBench::foot, "the foot found no ground"); }
BENCHMARK(FootIKSolve);

// The baseline: the physics world's ray query of the same ray, and the same pose copy.
void FootIKBaseline(benchmark::State& state) {
  IKBench b;
  const Vector3 from = b.footRayFrom(), to = b.footRayTo();
  for (auto _ : state) {
    b.animate();
    hxPhysicsRayHit hit{};
    benchmark::DoNotOptimize(hxPhysicsWorld::rayQuery(b.physicsWorld, from, to, 0xFFFD, 2, &hit));
    benchmark::DoNotOptimize(hit);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(FootIKBaseline);

void HandIKSolve(benchmark::State& state) { solveEachStep(state, &IKBench::hand, "the hand found no solution"); }
BENCHMARK(HandIKSolve);

// The baseline: a plain two-bone solve on matrices over the same chain: the law of cosines for
// the root, the elbow in the animated bend plane, each bone turned onto its new direction by a
// rotation matrix (Rodrigues), the three model matrices written, the two fingers carried by the
// hand, and the five joints' world matrices (by the entity's), with the same pose copy.
Matrix4x4 turnOnto(const Vector3& from, const Vector3& to) {
  const Vector3 axis = hxCross(from, to);
  const float s = std::sqrt(hxDot(axis, axis)), c = hxDot(from, to);
  Matrix4x4 r = hxMatrix4x4Identity();
  if (s <= 0.0f) return r;
  const Vector3 k = axis * (1.0f / s);
  const float t = 1.0f - c;
  // Row-vector layout: p x r turns p about k by the angle whose sine and cosine are s and c.
  r.m[0] = c + k.x * k.x * t, r.m[1] = k.x * k.y * t + k.z * s, r.m[2] = k.x * k.z * t - k.y * s;
  r.m[4] = k.y * k.x * t - k.z * s, r.m[5] = c + k.y * k.y * t, r.m[6] = k.y * k.z * t + k.x * s;
  r.m[8] = k.z * k.x * t + k.y * s, r.m[9] = k.z * k.y * t - k.x * s, r.m[10] = c + k.z * k.z * t;
  return r;
}

void HandIKBaseline(benchmark::State& state) {
  IKBench b;
  Matrix4x4 chain[3], fingers[2], world[5];
  const Matrix4x4 fingerLocal[2] = {hxDualQuat::toMatrix(b.local[12]), hxDualQuat::toMatrix(b.local[13])};
  const Matrix4x4& entity = *b.entity->getWorldTransform();
  const Vector3 target = {0.55f, 1.2f, 0.1f};
  for (auto _ : state) {
    b.animate();
    for (int i = 0; i < 3; ++i) chain[i] = hxDualQuat::toMatrix(b.model[9 + i]);
    const Vector3 A = {chain[0].m[12], chain[0].m[13], chain[0].m[14]};
    const Vector3 B = {chain[1].m[12], chain[1].m[13], chain[1].m[14]};
    const Vector3 C = {chain[2].m[12], chain[2].m[13], chain[2].m[14]};
    const float upper = std::sqrt(hxDot(B - A, B - A)), lower = std::sqrt(hxDot(C - B, C - B));
    const float dist = std::sqrt(hxDot(target - A, target - A));
    const float cosA = (dist * dist + upper * upper - lower * lower) / (2.0f * upper * dist);
    const float sinA = std::sqrt(1.0f - cosA * cosA);
    const Vector3 d = (target - A) * (1.0f / dist);
    const Vector3 n = hxNormalised(hxCross(C - A, B - A));
    const Vector3 side = hxNormalised(hxCross(n, d));
    const Vector3 elbow = A + (d * cosA + side * sinA) * upper;
    const Matrix4x4 r1 = turnOnto((B - A) * (1.0f / upper), (elbow - A) * (1.0f / upper));
    const Vector3 lowerNow = hxRotateVector((C - B) * (1.0f / lower), r1);
    const Matrix4x4 r2 = turnOnto(lowerNow, hxNormalised(target - elbow));
    chain[0] = hxMatrix4x4Multiply(chain[0], r1);
    chain[0].m[12] = A.x, chain[0].m[13] = A.y, chain[0].m[14] = A.z;
    chain[1] = hxMatrix4x4Multiply(hxMatrix4x4Multiply(chain[1], r1), r2);
    chain[1].m[12] = elbow.x, chain[1].m[13] = elbow.y, chain[1].m[14] = elbow.z;
    chain[2].m[12] = target.x, chain[2].m[13] = target.y, chain[2].m[14] = target.z;
    for (int i = 0; i < 2; ++i) fingers[i] = hxMatrix4x4Multiply(fingerLocal[i], chain[2]);
    for (int i = 0; i < 3; ++i) world[i] = hxMatrix4x4Multiply(chain[i], entity);
    for (int i = 0; i < 2; ++i) world[3 + i] = hxMatrix4x4Multiply(fingers[i], entity);
    benchmark::DoNotOptimize(chain);
    benchmark::DoNotOptimize(world);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(HandIKBaseline);

}  // namespace
