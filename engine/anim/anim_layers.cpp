/*
 * Loads layer sets or builds them in code, creates instances of them, and steps a world's
 * instances. A definition lives in one arena. A parsed definition then takes a state set per layer
 * from the state-set cache, plus a joint table that unions the layers' joints, with each layer
 * mapped into it. An instance holds a states instance per layer, its weights and the output pose.
 * Evaluation samples each layer of positive weight into one scratch pose and writes it through
 * that layer's joint map. The instance list runs every update, then every evaluation, then every
 * notify dispatch.
 */
#include "engine/anim/anim_layers.h"

#include <cstring>
#include <new>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_read.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"

namespace {

const hxDualQuat kIdentity = {{0, 0, 0, 1}, {0, 0, 0, 0}};

// After two skipped words the layout is: the layer count, count - 1 blend modes, count default
// weights, then count state-file names.
bool readLayers(hxByteReader& in, hxArena& arena, hxAnimLayersDefinition* set) {
  in.u32("unused word");
  in.u32("unused word");
  const uint32_t count = in.u32("layer count");
  if (!in.ok()) return false;
  if (count == 0) return in.fail("layer count 0");
  if (count > hxAnimLayersDefinition::kMaxCount) return in.fail("layer count above 65535");
  // Modes and weights take 2 x count - 1 words of 4 bytes, so 3 layers need 5.
  if (!in.fits(uint64_t(count) * 2 - 1, 4, "blend modes and weights")) return false;
  set->layerCount = uint16_t(count);
  set->stateSets = arena.allocateArray<hxAnimStatesDefinition*>(count);
  set->defaultWeights = arena.allocateArray<float>(count);
  set->jointMaps = arena.allocateArray<uint16_t*>(count);
  set->stateSetNames = arena.allocateArray<char*>(count);
  set->blendModes = arena.allocateArray<uint32_t>(count - 1);
  // One layer has no blend modes, so only a larger set requires that array.
  if (!set->stateSets || !set->defaultWeights || !set->jointMaps || !set->stateSetNames || (count > 1 && !set->blendModes))
    return false;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    set->blendModes[i] = in.u32("blend mode");
    // Mode i belongs to layer i + 1; layer 0 has none.
    if (set->blendModes[i] > hxBlendPoseAdditive) return in.fail("blend mode other than 0 or 1");
  }
  for (uint32_t i = 0; i < count; ++i) set->defaultWeights[i] = in.f32("default weight");
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t characters = 0;
    const char* name = hxAnimReadName(in, &characters, "state file name");
    if (!name) return false;
    set->stateSetNames[i] = arena.copyString(name, characters);
    if (!set->stateSetNames[i]) return false;
  }
  return in.ok();
}

hxAnimLayersDefinition* parseLayers(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  return hxParseIntoArena<hxAnimLayersDefinition, readLayers>(heap, bytes, size, path, "anim layers",
                                                              sizeof(hxAnimLayersDefinition) + 64);
}

void fillIdentity(hxDualQuat* pose, uint32_t count) {
  for (uint32_t j = 0; j < count; ++j) pose[j] = kIdentity;
}

// Writes a layer pose onto the output pose through the layer's joint map: copied for the first
// layer evaluated, else blended by the layer's mode and weight.
void combine(const hxAnimLayersDefinition* definition, uint32_t layer, bool first, float weight,
             const hxDualQuat* layerPose, hxDualQuat* out) {
  const uint32_t joints = definition->stateSets[layer]->jointCount;
  const uint16_t* map = definition->jointMaps[layer];
  // first marks the first layer evaluated, not layer 0: if layer 0 is skipped, layer 1 is copied
  // rather than blended. blendModes[layer - 1] is this layer's mode, and joints outside the map
  // keep what out held.
  if (first) {
    for (uint32_t j = 0; j < joints; ++j) out[map[j]] = layerPose[j];
  } else if (definition->blendModes[layer - 1] == hxBlendPoseAdditive) {
    for (uint32_t j = 0; j < joints; ++j) out[map[j]] = hxDualQuat::blendAdditive(out[map[j]], layerPose[j], weight);
  } else {
    for (uint32_t j = 0; j < joints; ++j) out[map[j]] = hxDualQuat::blend(out[map[j]], layerPose[j], weight);
  }
}

void evaluateLayers(hxAnimLayersInstance* instance, hxAnimScratchStack* scratch, float t, bool interpolated) {
  const hxAnimLayersDefinition* definition = instance->definition;
  // Picks which of the instance's two weight arrays to read.
  const float* weights = interpolated ? instance->interpolatedWeights : instance->weights;
  scratch->pushFrame();
  // poseJointCount is at least every layer's joint count, so one pose serves each layer in turn.
  hxDualQuat* layerPose = scratch->allocPose(definition->poseJointCount);
  // outputPose is never reset here. A joint that no evaluated layer writes keeps its earlier
  // value, and a failed scratch allocation leaves the whole pose as it was.
  if (layerPose) {
    bool first = true;
    for (uint32_t i = 0; i < definition->layerCount; ++i) {
      // The negated test also skips a NaN weight.
      if (!(weights[i] > 0.0f)) continue;
      hxAnimStatesInstance* states = instance->states[i];
      if (interpolated) {
        // A layer whose interpolated evaluation returns false writes nothing and does not count as
        // first.
        if (!hxAnimStatesInstance::evaluateInterpolated(states, scratch, t, layerPose)) continue;
      } else {
        hxAnimStatesInstance::evaluate(states, scratch, t, layerPose);
      }
      combine(definition, i, first, weights[i], layerPose, instance->outputPose);
      first = false;
    }
  }
  scratch->popFrame();
}

void releaseStateSets(hxAnimLayersCache* cache, hxAnimLayersDefinition* definition) {
  for (uint32_t i = 0; i < definition->layerCount; ++i) {
    hxAnimEngine::releaseAnimStates(cache->stateSetCache, definition->stateSets[i]);
    // Each slot is cleared as it is released.
    definition->stateSets[i] = nullptr;
  }
}

void forgetDefinition(hxAnimLayersDefinition* definition) {
  // The arena is copied out first because the definition itself lives in it.
  hxArena arena = definition->arena;
  arena.release();
}

// The notifies of one instance's step, gathered before any is delivered. The first 128 stay in
// the batch itself; beyond that it grows on the heap given, and only a growth that finds no
// memory drops the rest (counted and logged).
struct NotifyBatch {
  static constexpr uint64_t kInline = 128;
  struct Entry {
    const hxAnimClip* clip;
    float time;
    uint32_t id;
  };
  hxInlineArray<Entry, kInline> entries;
  uint32_t dropped = 0;

  explicit NotifyBatch(hxHeap* heap) : entries(heap) {}

  // Has the notify callback's shape; user is the batch.
  static void add(const hxAnimClip* clip, float time, uint32_t id, void* user) {
    auto* batch = static_cast<NotifyBatch*>(user);
    // After one refused growth the rest are dropped too, so what is delivered stays in order.
    if (batch->dropped || !batch->entries.pushBack({clip, time, id})) ++batch->dropped;
  }
};

void runNotify(hxAnimStatesInstance* states, uint32_t state, NotifyBatch* batch) {
  // Each tree instance of the state reports through its root, node 0, and that node's data.
  for (hxAnimTreeInstance* tree : states->trees[state]) {
    const hxAnimTreeNode* root = tree->tree->nodes[0];
    root->ops->collectNotifies(root, tree->data[0], NotifyBatch::add, batch, tree->tree->nodes, tree->data);
  }
}

}  // namespace

int32_t hxAnimLayersDefinition::findJoint(const hxAnimLayersDefinition* definition, const char* name) {
  // Searches the names in order; returns -1 when no joint has the name.
  for (uint32_t j = 0; j < definition->jointCount; ++j)
    if (std::strcmp(definition->jointNames[j], name) == 0) return int32_t(j);
  return -1;
}

// ---- definitions

bool hxAnimEngine::buildJointTable(hxAnimLayersCache* cache, hxAnimLayersDefinition* definition) {
  // Names are gathered here, 256 inline before growing on the cache's heap, and are copied into
  // the arena at the end.
  hxInlineArray<const char*, 256> table(cache->heap);
  uint32_t largest = 0;
  for (uint32_t i = 0; i < definition->layerCount; ++i) {
    const hxAnimStatesDefinition* set = definition->stateSets[i];
    // A layer without a state set has no clip and fails below.
    const uint32_t joints = set ? set->jointCount : 0;
    const hxAnimTree* tree = set ? set->trees[0] : nullptr;
    const hxAnimClip* clip = tree && tree->clipCount ? tree->clips[0] : nullptr;
    if (!clip) {
      hxLogStub("anim layers: layer %u's first state has no clip to name its joints\n", i);
      return false;
    }
    if (clip->trackCount < joints) {
      hxLogStub("anim layers: layer %u names %u joints of its %u\n", i, clip->trackCount, joints);
      return false;
    }
    if (joints > largest) largest = joints;
    uint16_t* map = definition->arena.allocateArray<uint16_t>(joints);
    // A layer of no joints may have a null map.
    if (joints && !map) return false;
    definition->jointMaps[i] = map;
    for (uint32_t j = 0; j < joints; ++j) {
      const char* name = clip->trackNames[j];
      // Layer 0's names are appended without a search, so each one gets its own entry; later
      // layers search and reuse a match. Layer 0 [hip, spine] and layer 1 [spine, hand] give the
      // table [hip, spine, hand] and the layer 1 map [1, 2].
      uint64_t k = table.size;
      if (i > 0)
        for (k = 0; k < table.size && std::strcmp(table[k], name) != 0; ++k) {}
      if (k == table.size) {
        // kMaxCount bounds the table so indices fit the uint16_t maps.
        if (table.size == hxAnimLayersDefinition::kMaxCount) {
          hxLogStub("anim layers: the joint table passes %u joints\n", hxAnimLayersDefinition::kMaxCount);
          return false;
        }
        if (!table.pushBack(name)) return false;
      }
      map[j] = uint16_t(k);
    }
  }
  const uint32_t count = uint32_t(table.size);
  definition->jointNames = definition->arena.allocateArray<const char*>(count);
  hxDualQuat* reference = definition->arena.allocateArray<hxDualQuat>(count);
  if (count && (!definition->jointNames || !reference)) return false;
  for (uint32_t j = 0; j < count; ++j) definition->jointNames[j] = table[j];
  // The reference pose starts as identity; loadAnimLayers later overwrites it with the evaluated
  // pose.
  fillIdentity(reference, count);
  definition->referencePose = reference;
  definition->jointCount = uint16_t(count);
  // A layer whose track names repeat maps several joints to one entry and can outnumber the table,
  // so the scratch pose size takes the larger count.
  definition->poseJointCount = count > largest ? count : largest;
  return true;
}

hxAnimLayersDefinition* hxAnimEngine::loadAnimLayers(hxAnimLayersCache* cache, const char* fileName) {
  // Every failure below releases the state sets taken so far, then the arena.
  hxAnimLayersDefinition* set = hxLoadAssetFile(cache->fileSystem, cache->heap, fileName, "anim layers", parseLayers);
  if (!set) return nullptr;
  for (uint32_t i = 0; i < set->layerCount; ++i) {
    // Without a state-set cache, every layer fails.
    set->stateSets[i] = cache->stateSetCache ? getAnimStates(cache->stateSetCache, set->stateSetNames[i]) : nullptr;
    if (!set->stateSets[i]) {
      hxLogStub("anim layers '%s': state set '%s' cannot be loaded\n", fileName, set->stateSetNames[i]);
      releaseStateSets(cache, set);
      forgetDefinition(set);
      return nullptr;
    }
  }
  if (!buildJointTable(cache, set)) {
    hxLogStub("anim layers '%s': no joint table\n", fileName);
    releaseStateSets(cache, set);
    forgetDefinition(set);
    return nullptr;
  }
  set->hash = hxHashFnv1a(fileName);
  // The reference pose is what the set shows at time 0.
  auto* instance = static_cast<hxAnimLayersInstance*>(hxAlloc(cache->heap, sizeof(hxAnimLayersInstance)));
  if (!instance || !hxAnimLayersInstance::create(cache, set, instance)) {
    hxLogStub("anim layers '%s': no memory for the reference pose\n", fileName);
    hxFree(cache->heap, instance);
    releaseStateSets(cache, set);
    forgetDefinition(set);
    return nullptr;
  }
  // Evaluated at time 0 without an update. create filled outputPose with the identity reference,
  // so joints no layer writes stay identity.
  hxAnimLayersInstance::evaluate(instance, cache->scratch, 0.0f);
  // jointCount joints are copied from the temporary instance before it is destroyed.
  std::memcpy(static_cast<void*>(set->referencePose), instance->outputPose, sizeof(hxDualQuat) * set->jointCount);
  hxAnimLayersInstance::destroy(cache, instance);
  hxFree(cache->heap, instance);
  return set;
}

hxAnimLayersDefinition* hxAnimEngine::getAnimLayers(hxAnimLayersCache* cache, const char* fileName) {
  return cache->get(fileName);
}

void hxAnimEngine::releaseAnimLayers(hxAnimLayersCache* cache, hxAnimLayersDefinition* definition) {
  if (definition) cache->release(definition, definition->hash);
}

hxAnimLayersDefinition* hxAnimEngine::createSingleLayerSet(hxAnimLayersCache* cache, float weight, uint32_t jointCount) {
  // Joints are clamped to kMaxCount so they fit jointCount's uint16_t.
  const uint32_t joints = jointCount > hxAnimLayersDefinition::kMaxCount ? hxAnimLayersDefinition::kMaxCount : jointCount;
  hxArena arena;
  // The arena is sized for the definition, its one-layer arrays and the reference pose.
  arena.init(cache->heap, sizeof(hxAnimLayersDefinition) + 128 + uint64_t(joints) * sizeof(hxDualQuat));
  auto* set = static_cast<hxAnimLayersDefinition*>(arena.allocate(sizeof(hxAnimLayersDefinition)));
  if (set) {
    set->stateSets = arena.allocateArray<hxAnimStatesDefinition*>(1);
    set->defaultWeights = arena.allocateArray<float>(1);
    set->jointMaps = arena.allocateArray<uint16_t*>(1);
    set->referencePose = arena.allocateArray<hxDualQuat>(joints);
    // A zero-joint set may have a null reference pose. No blend modes or state-set names are made,
    // because a single layer never reads a mode.
    if (set->stateSets && set->defaultWeights && set->jointMaps && (set->referencePose || !joints)) {
      set->defaultWeights[0] = weight;
      fillIdentity(set->referencePose, joints);
      set->layerCount = 1;
      set->jointCount = uint16_t(joints);
      set->poseJointCount = joints;
      // Marks the set as built in code rather than loaded from a file.
      set->hash = hxAnimLayersCache::kBuiltInCode;
      set->arena = arena;
      return set;
    }
  }
  hxLogStub("anim layers: no memory for a set built in code\n");
  arena.release();
  return nullptr;
}

void hxAnimEngine::destroyAnimLayers(hxAnimLayersCache* cache, hxAnimLayersDefinition* definition) {
  // Null is ignored.
  if (!definition) return;
  releaseStateSets(cache, definition);
  forgetDefinition(definition);
}

hxAnimLayersInstance* hxAnimEngine::createClipLayersInstance(hxAnimEngine* engine, const char* clipName) {
  hxAnimClip* clip = getClip(&engine->clipCache, clipName);
  if (!clip) return nullptr;
  hxAnimTreeCache* treeCache = &engine->treeCache;
  const uint32_t tracks = clip->trackCount;
  hxArena arena;
  arena.init(treeCache->heap, sizeof(hxAnimTree) + sizeof(hxAnimTreeNodeClipPlayer) + 128);
  auto* tree = static_cast<hxAnimTree*>(arena.allocate(sizeof(hxAnimTree)));
  auto* node = static_cast<hxAnimTreeNodeClipPlayer*>(arena.allocate(sizeof(hxAnimTreeNodeClipPlayer)));
  hxAnimClip** clips = arena.allocateArray<hxAnimClip*>(1);
  hxAnimTreeNode** nodes = arena.allocateArray<hxAnimTreeNode*>(1);
  if (!tree || !node || !clips || !nodes) {
    hxLogStub("anim layers: no memory for the tree of clip '%s'\n", clipName);
    arena.release();
    releaseClip(&engine->clipCache, clip);
    return nullptr;
  }
  // A clip with one key per track holds a single pose, so the static-pose node plays it.
  const bool still = clip->keyCount == tracks;
  node->ops = still ? &hxAnimStaticPoseOps : &hxAnimClipPlayerOps;
  node->type = still ? hxAnimTreeNodeTypeStaticPose : hxAnimTreeNodeTypeClipPlayer;
  node->nameHash = hxHashFnv1a("clip node");
  node->clip = clip;
  node->clipIndex = 0;
  node->loop = 0;
  node->playSpeed = 1.0f;
  clips[0] = clip;
  nodes[0] = node;
  tree->hash = hxAnimTreeCache::kBuiltInCode;
  tree->jointCount = uint16_t(tracks);
  tree->clipCount = 1;
  tree->nodeCount = 1;
  tree->clips = clips;
  tree->nodes = nodes;
  tree->arena = arena;
  // initNode runs only when the chosen ops replace the base one.
  if (node->ops->initNode != hxAnimTreeNodeBaseOps.initNode) node->ops->initNode(node, treeCache->heap);
  // The tree now holds the clip's reference, so from here every failure releases the clip through
  // the tree.
  return createTreeLayersInstance(engine, tree);
}

hxAnimLayersInstance* hxAnimEngine::createTreeLayersInstance(hxAnimEngine* engine, hxAnimTree* tree) {
  const uint32_t joints = tree->jointCount;
  hxAnimStatesDefinition* states = createSingleStateSet(&engine->stateSetCache, 0.0f, "state01", joints);
  if (!states) {
    // Until the tree is stored in a set, it is released directly.
    releaseAnimTree(&engine->treeCache, tree);
    return nullptr;
  }
  // From here the state set owns the tree, and releasing the set takes the tree with it.
  states->trees[0] = tree;
  hxAnimLayersDefinition* layers = createSingleLayerSet(&engine->layersCache, 1.0f, joints);
  if (!layers) {
    releaseAnimStates(&engine->stateSetCache, states);
    return nullptr;
  }
  // The layer set now owns the state set, so releasing the layers on failure releases all three.
  layers->stateSets[0] = states;
  auto* instance = static_cast<hxAnimLayersInstance*>(hxAlloc(&engine->heap, sizeof(hxAnimLayersInstance)));
  // The joint table is built before the instance is checked and created.
  if (!buildJointTable(&engine->layersCache, layers) || !instance ||
      !hxAnimLayersInstance::create(&engine->layersCache, layers, instance)) {
    hxLogStub("anim layers: no instance of a tree of %u joints\n", joints);
    hxFree(&engine->heap, instance);
    releaseAnimLayers(&engine->layersCache, layers);
    return nullptr;
  }
  return instance;
}

// ---- instances

bool hxAnimLayersInstance::create(hxAnimLayersCache* cache, const hxAnimLayersDefinition* definition,
                                  hxAnimLayersInstance* instance) {
  hxHeap* heap = cache->heap;
  const uint32_t n = definition->layerCount;
  // Zeroed first so that a partly made instance can be freed field by field.
  std::memset(static_cast<void*>(instance), 0, sizeof(*instance));
  instance->definition = definition;
  instance->states = static_cast<hxAnimStatesInstance**>(hxAlloc(heap, n * sizeof(hxAnimStatesInstance*)));
  // One block holds weights and, after n floats, interpolatedWeights; destroy frees the whole
  // block through weights.
  instance->weights = static_cast<float*>(hxAlloc(heap, 2 * n * sizeof(float)));
  instance->outputPose = static_cast<hxDualQuat*>(hxAlloc(heap, (definition->jointCount + 1) * sizeof(hxDualQuat)));
  bool made = instance->states && instance->weights && instance->outputPose;
  // When a layer fails, every earlier states instance is destroyed and freed, and the loop ends.
  for (uint32_t i = 0; made && i < n; ++i) {
    auto* states = static_cast<hxAnimStatesInstance*>(hxAlloc(heap, sizeof(hxAnimStatesInstance)));
    if (states && hxAnimStatesInstance::init(cache->stateSetCache, definition->stateSets[i], states)) {
      instance->states[i] = states;
    } else {
      hxFree(heap, states);
      for (uint32_t k = 0; k < i; ++k) {
        hxAnimStatesInstance::destroy(instance->states[k]);
        hxFree(heap, instance->states[k]);
      }
      made = false;
    }
  }
  if (!made) {
    hxLogStub("anim layers: no memory for an instance\n");
    hxFree(heap, instance->states);
    hxFree(heap, instance->weights);
    hxFree(heap, instance->outputPose);
    // Zeroed so that destroy treats the failed instance as never made.
    std::memset(static_cast<void*>(instance), 0, sizeof(*instance));
    return false;
  }
  instance->interpolatedWeights = instance->weights + n;
  // Both weight arrays start at the definition's default weights.
  for (uint32_t i = 0; i < n; ++i) instance->weights[i] = instance->interpolatedWeights[i] = definition->defaultWeights[i];
  std::memcpy(static_cast<void*>(instance->outputPose), definition->referencePose,
              sizeof(hxDualQuat) * definition->jointCount);
  // Registered for scripts; destroy removes it.
  hxScriptRegistry::add(instance, hxScriptKindAnimLayers);
  return true;
}

// Null until set; destroy calls it only when it is set.
hxAnimNotifyReleaseHook hxAnimNotifyRelease = nullptr;

void hxAnimLayersInstance::destroy(hxAnimLayersCache* cache, hxAnimLayersInstance* instance) {
  // A null or zeroed instance is ignored.
  if (!instance || !instance->definition) return;
  hxScriptRegistry::remove(instance, hxScriptKindAnimLayers);
  // When set, the release hook is told that the callback and user are being dropped.
  if (instance->callback && hxAnimNotifyRelease) hxAnimNotifyRelease(instance->callback, instance->user);
  hxHeap* heap = cache->heap;
  hxFree(heap, instance->outputPose);
  hxFree(heap, instance->weights);
  for (uint32_t i = 0; i < instance->definition->layerCount; ++i) {
    hxAnimStatesInstance::destroy(instance->states[i]);
    hxFree(heap, instance->states[i]);
  }
  hxFree(heap, instance->states);
  // Zeroed so that a second destroy does nothing.
  std::memset(static_cast<void*>(instance), 0, sizeof(*instance));
}

void hxAnimLayersInstance::update(hxAnimLayersInstance* instance, float t) {
  // Layers of zero or negative weight do not step, so their states stay where they were.
  for (uint32_t i = 0; i < instance->definition->layerCount; ++i)
    if (instance->weights[i] > 0.0f) hxAnimStatesInstance::step(instance->states[i], t);
}

void hxAnimLayersInstance::updateInterpolated(hxAnimLayersInstance* instance, float t) {
  for (uint32_t i = 0; i < instance->definition->layerCount; ++i)
    if (instance->weights[i] > 0.0f) hxAnimStatesInstance::stepInterpolated(instance->states[i], t);
}

void hxAnimLayersInstance::evaluate(hxAnimLayersInstance* instance, hxAnimScratchStack* scratch, float t) {
  evaluateLayers(instance, scratch, t, false);
}

void hxAnimLayersInstance::evaluateInterpolated(hxAnimLayersInstance* instance, hxAnimScratchStack* scratch, float t) {
  evaluateLayers(instance, scratch, t, true);
}

// Every notify is collected before the first is delivered: a callback may change states, add or
// drop tree instances, or replace or clear itself, none of which may happen under the walk over
// the layers' trees. Each delivery goes to the pair installed at that moment.
void hxAnimLayersInstance::dispatchNotifies(hxAnimLayersInstance* instance, hxHeap* heap) {
  if (!instance->callback) return;
  NotifyBatch batch(heap);
  for (uint32_t i = 0; i < instance->definition->layerCount; ++i) {
    // Only layers of positive weight report, from every active state of their states instance.
    if (!(instance->weights[i] > 0.0f)) continue;
    hxAnimStatesInstance* states = instance->states[i];
    for (const hxAnimStateRecord& record : states->active) runNotify(states, record.state, &batch);
  }
  if (batch.dropped)
    hxLogStub("anim layers: no memory to gather more notifies; %u of one step are not reported\n", batch.dropped);
  // callback is read again for each entry, so a callback that clears itself stops the rest.
  for (uint64_t n = 0; n < batch.entries.size && instance->callback; ++n) {
    const NotifyBatch::Entry& entry = batch.entries[n];
    instance->callback(entry.clip, entry.time, entry.id, instance->user);
  }
}

uint32_t hxAnimLayersInstance::getNumOfLayers(const hxAnimLayersInstance* instance) {
  return instance->definition->layerCount;
}

hxAnimStatesInstance* hxAnimLayersInstance::getLayer(const hxAnimLayersInstance* instance, uint32_t layer) {
  // An out-of-range layer gives null.
  return layer < instance->definition->layerCount ? instance->states[layer] : nullptr;
}

float hxAnimLayersInstance::getLayerWeight(const hxAnimLayersInstance* instance, uint32_t layer) {
  return layer < instance->definition->layerCount ? instance->weights[layer] : 0.0f;
}

float hxAnimLayersInstance::getInterpolatedLayerWeight(const hxAnimLayersInstance* instance, uint32_t layer) {
  return layer < instance->definition->layerCount ? instance->interpolatedWeights[layer] : 0.0f;
}

void hxAnimLayersInstance::setLayerWeight(hxAnimLayersInstance* instance, uint32_t layer, float weight) {
  // Sets both the current and the interpolated weight.
  if (layer < instance->definition->layerCount) instance->weights[layer] = instance->interpolatedWeights[layer] = weight;
}

uint32_t hxAnimLayersInstance::getNumOfTransform(const hxAnimLayersInstance* instance) {
  return instance->definition->jointCount;
}

Matrix4x4 hxAnimLayersInstance::getTransform(const hxAnimLayersInstance* instance, uint32_t joint) {
  // An out-of-range joint gives the identity transform.
  return hxDualQuat::toMatrix(joint < instance->definition->jointCount ? instance->outputPose[joint] : kIdentity);
}

const char* hxAnimLayersInstance::getTransformName(const hxAnimLayersInstance* instance, uint32_t joint) {
  return joint < instance->definition->jointCount ? instance->definition->jointNames[joint] : "";
}

void hxAnimLayersInstance::setIsPause(hxAnimLayersInstance* instance, bool paused) {
  // Sets or clears only the paused bit.
  instance->flags = paused ? (instance->flags | kPaused) : (instance->flags & ~kPaused);
}

void hxAnimLayersInstance::setNotifyCallback(hxAnimLayersInstance* instance, hxAnimNotifyCallback callback, void* user) {
  instance->callback = callback;
  instance->user = user;
}

// ---- the per-world list

hxAnimInstanceList* hxAnimInstanceList::create(hxHeap* heap, hxAnimScratchStack* scratch, hxJobSystem* jobSystem) {
  void* memory = hxAlloc(heap, sizeof(hxAnimInstanceList));
  if (!memory) {
    hxLogStub("anim instance list: no memory\n");
    return nullptr;
  }
  // Constructed in place on heap memory; destroy runs the destructor before freeing it.
  auto* list = new (memory) hxAnimInstanceList{hxInlineArray<hxAnimLayersInstance*, kInline>(heap), heap, scratch,
                                               jobSystem, 0.0f};
  return list;
}

void hxAnimInstanceList::destroy(hxAnimInstanceList* list) {
  if (!list) return;
  // Listed instances are not destroyed; only the list is freed.
  if (list->instances.size)
    hxLogStub("anim instance list: %llu instances still listed at its release; their owners release them\n",
              static_cast<unsigned long long>(list->instances.size));
  hxHeap* heap = list->heap;
  list->~hxAnimInstanceList();
  hxFree(heap, list);
}

bool hxAnimInstanceList::add(hxAnimInstanceList* list, hxAnimLayersInstance* instance) {
  if (list->instances.pushBack(instance)) return true;
  hxLogStub("anim instance list: cannot grow past %llu instances\n",
            static_cast<unsigned long long>(list->instances.size));
  return false;
}

bool hxAnimInstanceList::remove(hxAnimInstanceList* list, hxAnimLayersInstance* instance) {
  for (uint64_t i = 0; i < list->instances.size; ++i) {
    if (list->instances[i] == instance) {
      // The last instance moves into slot i, so the list order is not kept.
      list->instances.removeSwap(i);
      return true;
    }
  }
  return false;
}

// Makes three passes over unpaused instances: every update, then every evaluation, then notifies
// for those with a callback. No notify is delivered before all poses of the step are evaluated.
void hxAnimInstanceList::update(hxAnimInstanceList* list, float t) {
  for (hxAnimLayersInstance* instance : list->instances)
    if (!(instance->flags & hxAnimLayersInstance::kPaused)) hxAnimLayersInstance::update(instance, t);
  for (hxAnimLayersInstance* instance : list->instances)
    if (!(instance->flags & hxAnimLayersInstance::kPaused)) hxAnimLayersInstance::evaluate(instance, list->scratch, t);
  for (hxAnimLayersInstance* instance : list->instances)
    if (!(instance->flags & hxAnimLayersInstance::kPaused) && instance->callback)
      hxAnimLayersInstance::dispatchNotifies(instance, list->heap);
  // Only this full update records the time.
  list->lastUpdateTime = t;
}

// Dispatches no notifies and leaves lastUpdateTime unchanged.
void hxAnimInstanceList::updateInterpolated(hxAnimInstanceList* list, float t) {
  for (hxAnimLayersInstance* instance : list->instances)
    if (!(instance->flags & hxAnimLayersInstance::kPaused)) hxAnimLayersInstance::updateInterpolated(instance, t);
  for (hxAnimLayersInstance* instance : list->instances)
    if (!(instance->flags & hxAnimLayersInstance::kPaused))
      hxAnimLayersInstance::evaluateInterpolated(instance, list->scratch, t);
}
