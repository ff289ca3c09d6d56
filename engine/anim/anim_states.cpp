/*
 * Runs the animation state machine of one layer. readStates parses a state file into an arena-held
 * definition, and loadAnimStates then fetches each state's tree from the tree cache and sizes the
 * set to its largest joint count. An instance keeps, per state, a list of tree instances with
 * parallel start times, plus the active records whose fade weights say how much each state
 * contributes. changeToState, fadeToState and snapToState rewrite the records, step advances the
 * trees and drops finished fade-outs and expired dynamic cross-fades, and evaluate blends the
 * active states into a dual-quaternion pose through the scratch stack. init must come before any
 * other call on an instance and destroy last.
 */
#include "engine/anim/anim_states.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_read.h"
#include "engine/anim/anim_tree_inputs.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"

namespace {

// Node 0 of the tree is the root; pairing the shared node table with this instance's per-node data
// lets every call below address the root with index 0.
hxAnimInputs rootOf(const hxAnimTreeInstance* tree) { return {tree->tree->nodes, tree->data}; }

// Fields in file order: two ignored words, the state count, the default state, one float fade time
// per state, then all tree names followed by all state names. Any failed check returns false
// through the reader, so the parse fails.
bool readStates(hxByteReader& in, hxArena& arena, hxAnimStatesDefinition* set) {
  in.u32("unused word");
  in.u32("unused word");
  const uint32_t count = in.u32("state count");
  const uint32_t defaultState = in.u32("default state");
  if (!in.ok()) return false;
  // The count must fit the byte stateCount (1..255) and the default must index a state, so later
  // code may index by defaultState without checking.
  if (count == 0) return in.fail("state count 0");
  if (count > hxAnimStatesDefinition::kMaxStates) return in.fail("state count above 255");
  if (defaultState >= count) return in.fail("default state not below the state count");
  // Checks that count four-byte fade times remain before anything is allocated.
  if (!in.fits(count, 4, "fade times")) return false;
  set->stateCount = uint8_t(count);
  set->defaultState = uint8_t(defaultState);
  set->trees = arena.allocateArray<hxAnimTree*>(count);
  set->fadeTimes = arena.allocateArray<float>(count);
  set->nameHashes = arena.allocateArray<uint32_t>(count);
  set->names = arena.allocateArray<char*>(count);
  set->treeNames = arena.allocateArray<char*>(count);
  if (!set->trees || !set->fadeTimes || !set->nameHashes || !set->names || !set->treeNames) return false;
  for (uint32_t i = 0; i < count; ++i) set->fadeTimes[i] = in.f32("fade time");
  // The outer loop runs twice, first filling treeNames and then names, which is the order the
  // names appear in the file.
  for (char** names : {set->treeNames, set->names}) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t characters = 0;
      const char* name = hxAnimReadName(in, &characters, names == set->names ? "state name" : "tree name");
      if (!name) return false;
      names[i] = arena.copyString(name, characters);
      if (!names[i]) return false;
      // Only state names are hashed; findState compares these with hxHashFnv1a of a requested
      // name.
      if (names == set->names) set->nameHashes[i] = hxHashFnv1aString(name, characters);
    }
  }
  return in.ok();
}

// Plugs readStates into hxParseIntoArena so the definition and everything readStates allocates
// share one arena; loadAnimStates hands this parser to the asset loader.
hxAnimStatesDefinition* parseStates(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  return hxParseIntoArena<hxAnimStatesDefinition, readStates>(heap, bytes, size, path, "anim states",
                                                              sizeof(hxAnimStatesDefinition) + 64);
}

// Accepts 0..stateCount-1. A -1 from a failed findState, or any out-of-range index, is logged with
// the operation name and makes the caller return without effect.
bool validState(const hxAnimStatesInstance* instance, int32_t state, const char* operation) {
  if (state >= 0 && state < int32_t(instance->definition->stateCount)) return true;
  hxLogStub("anim states: %s of state %d, which the set does not have\n", operation, state);
  return false;
}

// Returns -1 when no state name has the same hash.
int32_t stateOfName(const hxAnimStatesInstance* instance, const char* name) {
  return hxAnimStatesDefinition::findState(instance->definition, hxHashFnv1a(name));
}

// Identity for the joints of the set that a tree of fewer joints leaves.
void evaluateTree(const hxAnimTreeInstance* tree, hxAnimScratchStack* scratch, bool interpolated, uint32_t joints,
                  hxDualQuat* pose) {
  // Example: a 30-joint tree in a 40-joint set evaluates 30 joints, and the remaining 10 are
  // filled with identity. A tree larger than the set is cut to the set's count, so pose never
  // receives more than joints entries.
  const uint32_t treeJoints = tree->tree->jointCount < joints ? tree->tree->jointCount : joints;
  rootOf(tree).evaluate(0, interpolated, scratch, treeJoints, pose);
  hxAnimPoseFillIdentity(pose, treeJoints, joints);
}

// Scales all eight components in place; used to weight a pose before others are accumulated onto
// it.
void scale(hxDualQuat& q, float w) {
  q.real.x *= w, q.real.y *= w, q.real.z *= w, q.real.w *= w;
  q.dual.x *= w, q.dual.y *= w, q.dual.z *= w, q.dual.w *= w;
}

void addScaled(hxDualQuat& to, const hxDualQuat& q, float w) {
  to.real.x += q.real.x * w, to.real.y += q.real.y * w, to.real.z += q.real.z * w, to.real.w += q.real.w * w;
  to.dual.x += q.dual.x * w, to.dual.y += q.dual.y * w, to.dual.z += q.dual.z * w, to.dual.w += q.dual.w * w;
}

// Four-dimensional dot product of the rotation parts only. Its sign tells whether two rotations
// lie on the same side, since q and -q give the same rotation.
float dotReal(const hxDualQuat& a, const hxDualQuat& b) {
  return a.real.x * b.real.x + a.real.y * b.real.y + a.real.z * b.real.z + a.real.w * b.real.w;
}

// Evaluates one state: element 0 alone when no dynamic cross-fade is running, otherwise a
// normalised weighted sum of all its tree instances.
void evaluateStateAny(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, uint32_t state, float t,
                      hxDualQuat* pose, bool interpolated) {
  const uint32_t joints = instance->definition->jointCount;
  hxAnimStatesInstance::TreeList& trees = instance->trees[state];
  const hxAnimStatesInstance::TimeList& starts = instance->startTimes[state];
  evaluateTree(trees[0], scratch, interpolated, joints, pose);
  const uint64_t k = trees.size;
  // With a single instance the pose from element 0 is final and no scratch is taken.
  if (k < 2) return;
  // The frame frees weights and older at popFrame, whether or not the allocations succeed.
  scratch->pushFrame();
  float* weights = scratch->allocFloats(k);
  hxDualQuat* older = scratch->allocPose(joints);
  // If the scratch cannot supply both buffers, pose keeps element 0's unblended result.
  if (weights && older) {
    float sum = 0.0f;
    for (uint64_t i = 0; i < k; ++i) {
      // Example with k = 2 and both starts at 10.0 (addDynamicTreeInstance sets both): at t =
      // 10.05 the ramp is 0.25, so the new instance weighs 0.25 and the old one 0.75. At 10.2 the
      // weights reach 1 and 0.
      const float ramp = (t - starts[i]) / hxAnimStatesInstance::kDynamicFade;
      weights[i] = i == 0 ? ramp : 1.0f - ramp;
      sum += weights[i];
    }
    // Guards the division below when the weights cancel out.
    if (sum == 0.0f) sum = 1.0f;
    for (uint64_t i = 0; i < k; ++i) weights[i] /= sum;
    // Element 0 is already in pose, so it is weighted in place and the others accumulate onto it
    // through the single buffer older.
    for (uint32_t j = 0; j < joints; ++j) scale(pose[j], weights[0]);
    for (uint64_t i = 1; i < k; ++i) {
      evaluateTree(trees[i], scratch, interpolated, joints, older);
      for (uint32_t j = 0; j < joints; ++j) addScaled(pose[j], older[j], weights[i]);
    }
    // Renormalising restores a unit dual quaternion after the linear sum.
    for (uint32_t j = 0; j < joints; ++j) pose[j] = hxDualQuat::normalise(pose[j]);
  }
  scratch->popFrame();
}

// Blends the given records into pose: the first laid down, the others added with their sign-
// corrected weights, then pose = w0 * pose + rest, normalised.
void blendRecords(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, float t, hxDualQuat* pose,
                  const uint32_t* records, uint64_t count, bool interpolated) {
  // records holds indices into active; records[0] is the reference whose pose the others are
  // sign-aligned against.
  const hxAnimStateRecord* active = instance->active.data;
  evaluateStateAny(instance, scratch, active[records[0]].state, t, pose, interpolated);
  // A single record needs no weighting: its state pose is returned as is, whatever its weight.
  if (count < 2) return;
  const uint32_t joints = instance->definition->jointCount;
  scratch->pushFrame();
  hxDualQuat* sumPose = scratch->allocPose(joints);
  hxDualQuat* next = scratch->allocPose(joints);
  if (sumPose && next) {
    // w0 is the record's own fade weight, not renormalised against the others.
    const float w0 = hxAnimStateRecord::weight(active[records[0]], t);
    for (uint64_t r = 1; r < count; ++r) {
      const hxAnimStateRecord& record = active[records[r]];
      const float w = hxAnimStateRecord::weight(record, t);
      // The second record is evaluated straight into sumPose and weighted in place, so sumPose
      // needs no clearing; later records go through next and are added.
      hxDualQuat* into = r == 1 ? sumPose : next;
      evaluateStateAny(instance, scratch, record.state, t, into, interpolated);
      for (uint32_t j = 0; j < joints; ++j) {
        // A state whose joint rotation lies in the opposite hemisphere from the reference gets a
        // negated weight, so the sum does not cancel towards zero.
        const float signedWeight = dotReal(into[j], pose[j]) >= 0.0f ? w : -w;
        if (r == 1)
          scale(sumPose[j], signedWeight);
        else
          addScaled(sumPose[j], next[j], signedWeight);
      }
    }
    // Example: w0 = 0.3 and one other record at 0.7 on the same side give pose = 0.3 * first + 0.7
    // * second, which is then normalised.
    for (uint32_t j = 0; j < joints; ++j) {
      scale(pose[j], w0);
      addScaled(pose[j], sumPose[j], 1.0f);
      pose[j] = hxDualQuat::normalise(pose[j]);
    }
  }
  scratch->popFrame();
}

// Restarts only the state's current instance (element 0) at t and records t as its start; older
// instances keep running.
void startState(hxAnimStatesInstance* instance, uint32_t state, float t) {
  rootOf(instance->trees[state][0]).start(0, t);
  instance->startTimes[state][0] = t;
}

// Calls resetState on each active record's state, destroying their older tree instances. The
// records themselves remain; callers clear them next.
void resetActive(hxAnimStatesInstance* instance) {
  for (const hxAnimStateRecord& record : instance->active)
    hxAnimStatesInstance::resetState(instance, int32_t(record.state));
}

// Only fading-out records finish; a fade-in past its end stays active at full weight.
bool isFinishedFadeOut(const hxAnimStateRecord& record, float t) {
  if (record.direction > 0.0f) return false;
  return hxAnimStateRecord::progress(record, t) >= 1.0f;
}

}  // namespace

// ---- definitions

int32_t hxAnimStatesDefinition::findState(const hxAnimStatesDefinition* definition, uint32_t hash) {
  // Linear search; when two names share a hash, the lower index wins.
  for (uint32_t i = 0; i < definition->stateCount; ++i)
    if (definition->nameHashes[i] == hash) return int32_t(i);
  return -1;
}

float hxAnimStateRecord::progress(const hxAnimStateRecord& record, float t) {
  // Equal start and end mean an instant switch and give 1 rather than a division by zero. Example:
  // start 10, end 10.4 and t = 10.1 give 0.25; t = 11 gives 2.5, since nothing clamps it.
  return record.fadeEnd == record.fadeStart ? 1.0f : (t - record.fadeStart) / (record.fadeEnd - record.fadeStart);
}

float hxAnimStateRecord::weight(const hxAnimStateRecord& record, float t) {
  const float p = progress(record, t);
  // Direction +1 ramps from 0 to 1; direction -1 ramps from 1 to 0.
  return record.direction > 0.0f ? p : 1.0f - p;
}

hxAnimStatesDefinition* hxAnimEngine::loadAnimStates(hxAnimStateSetCache* cache, const char* fileName) {
  // The file is parsed into an arena first; its tree names are then resolved through the tree
  // cache.
  hxAnimStatesDefinition* set = hxLoadAssetFile(cache->fileSystem, cache->heap, fileName, "anim states", parseStates);
  if (!set) return nullptr;
  uint32_t joints = 0;
  for (uint32_t i = 0; i < set->stateCount; ++i) {
    // Without a tree cache, every state fails to load.
    hxAnimTree* tree = cache->treeCache ? getAnimTree(cache->treeCache, set->treeNames[i]) : nullptr;
    if (!tree) {
      hxLogStub("anim states '%s': tree '%s' cannot be loaded\n", fileName, set->treeNames[i]);
      // destroyAnimStates releases the trees fetched so far and the arena holding the set.
      destroyAnimStates(cache->treeCache, set);
      return nullptr;
    }
    set->trees[i] = tree;
    // jointCount ends as the largest tree's joint count, so each pose has room for every tree;
    // evaluateTree pads smaller trees with identity.
    if (tree->jointCount > joints) joints = tree->jointCount;
  }
  set->jointCount = uint16_t(joints);
  set->jointMap = set->arena.allocateArray<uint16_t>(joints);
  // Zero joints leave no map to allocate, which is not a failure.
  if (joints && !set->jointMap) {
    hxLogStub("anim states '%s': out of memory\n", fileName);
    destroyAnimStates(cache->treeCache, set);
    return nullptr;
  }
  // This hash is the cache key used at release; sets built in code use kBuiltInCode instead.
  set->hash = hxHashFnv1a(fileName);
  return set;
}

hxAnimStatesDefinition* hxAnimEngine::getAnimStates(hxAnimStateSetCache* cache, const char* fileName) {
  return cache->get(fileName);
}

void hxAnimEngine::releaseAnimStates(hxAnimStateSetCache* cache, hxAnimStatesDefinition* definition) {
  // Null is ignored; the stored hash identifies the entry to the cache.
  if (definition) cache->release(definition, definition->hash);
}

hxAnimStatesDefinition* hxAnimEngine::createSingleStateSet(hxAnimStateSetCache* cache, float fadeTime,
                                                           const char* stateName, uint32_t jointCount) {
  // The arena stays local until success, so a failed build can release it whole. It is sized for
  // the record, the small arrays, the name and the joint map.
  hxArena arena;
  arena.init(cache->heap, sizeof(hxAnimStatesDefinition) + 128 + jointCount * sizeof(uint16_t));
  auto* set = static_cast<hxAnimStatesDefinition*>(arena.allocate(sizeof(hxAnimStatesDefinition)));
  // jointCount is 16 bits wide, so larger counts clamp to 65535.
  const uint32_t joints = jointCount > 0xFFFF ? 0xFFFF : jointCount;
  if (set) {
    set->trees = arena.allocateArray<hxAnimTree*>(1);
    set->fadeTimes = arena.allocateArray<float>(1);
    set->nameHashes = arena.allocateArray<uint32_t>(1);
    set->names = arena.allocateArray<char*>(1);
    set->jointMap = arena.allocateArray<uint16_t>(joints);
    const uint64_t length = std::strlen(stateName);
    if (set->names) set->names[0] = arena.copyString(stateName, length);
    // Every array must exist; a missing jointMap is accepted only for zero joints.
    if (set->trees && set->fadeTimes && set->nameHashes && set->names && set->names[0] && (set->jointMap || !joints)) {
      set->fadeTimes[0] = fadeTime;
      set->nameHashes[0] = hxHashFnv1aString(stateName, length);
      set->jointCount = uint16_t(joints);
      set->stateCount = 1;
      set->defaultState = 0;
      set->hash = hxAnimStateSetCache::kBuiltInCode;
      // The arena is copied into the record it contains, which is how destroyAnimStates later
      // finds and releases it.
      set->arena = arena;
      return set;
    }
  }
  hxLogStub("anim states: no memory for a set built in code\n");
  arena.release();
  return nullptr;
}

void hxAnimEngine::destroyAnimStates(hxAnimTreeCache* treeCache, hxAnimStatesDefinition* definition) {
  if (!definition) return;
  // Releases each non-null tree reference and clears the slot.
  for (uint32_t i = 0; i < definition->stateCount; ++i) {
    if (definition->trees[i]) releaseAnimTree(treeCache, definition->trees[i]);
    definition->trees[i] = nullptr;
  }
  // The definition lives inside its own arena, so the arena is copied out before release; the
  // definition must not be touched afterwards.
  hxArena arena = definition->arena;
  arena.release();
}

// ---- instances

bool hxAnimStatesInstance::init(hxAnimStateSetCache* cache, const hxAnimStatesDefinition* definition,
                                hxAnimStatesInstance* instance) {
  // The lists and per-state arrays all come from the cache's heap, which destroy reads back from
  // active.heap.
  hxHeap* heap = cache->heap;
  const uint32_t n = definition->stateCount;
  // instance is raw memory, so each container is constructed with placement new before use.
  new (&instance->active) hxInlineArray<hxAnimStateRecord, 1>(heap);
  instance->definition = definition;
  instance->treeCache = cache->treeCache;
  instance->playSpeed = 1.0f;
  // Raw arrays of n lists, constructed one by one in the loop below.
  instance->trees = static_cast<TreeList*>(hxAlloc(heap, n * sizeof(TreeList)));
  instance->startTimes = static_cast<TimeList*>(hxAlloc(heap, n * sizeof(TimeList)));
  if (!instance->trees || !instance->startTimes) {
    hxFree(heap, instance->trees);
    hxFree(heap, instance->startTimes);
    hxLogStub("anim states: no memory for an instance\n");
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    new (&instance->trees[i]) TreeList(heap);
    new (&instance->startTimes[i]) TimeList(heap);
    hxAnimTreeInstance* tree = hxAnimTreeInstance::create(cache->treeCache, definition->trees[i]);
    // On failure, the tree instances of earlier states are destroyed and both arrays are freed.
    if (!tree) {
      for (uint32_t k = 0; k < i; ++k) hxAnimTreeInstance::destroy(cache->treeCache, instance->trees[k][0]);
      hxFree(heap, instance->trees);
      hxFree(heap, instance->startTimes);
      return false;
    }
    // Each state starts with one tree instance, its current element 0, with start time 0.
    instance->trees[i].pushBack(tree);
    instance->startTimes[i].pushBack(0.0f);
  }
  const uint32_t d = definition->defaultState;
  // Only the default state's root is updated and started; the other states wait until a change or
  // fade starts them.
  const hxAnimInputs root = rootOf(instance->trees[d][0]);
  root.update(0, 0.0f);
  root.start(0, 0.0f);
  instance->startTimes[d][0] = 0.0f;
  // Start and end both at 0 give progress 1, so the default state plays at full weight.
  instance->active.pushBack({d, 0.0f, 0.0f, 1.0f});
  // Registered so scripts can find it; destroy removes it.
  hxScriptRegistry::add(instance, hxScriptKindAnimStates);
  return true;
}

void hxAnimStatesInstance::destroy(hxAnimStatesInstance* instance) {
  // Removed from the registry first, so scripts stop seeing the instance before its trees go.
  hxScriptRegistry::remove(instance, hxScriptKindAnimStates);
  const hxAnimStatesDefinition* definition = instance->definition;
  // active was built with the heap passed to init, which is the heap the per-state arrays came
  // from.
  hxHeap* heap = instance->active.heap;
  for (uint32_t i = 0; i < definition->stateCount; ++i) {
    for (hxAnimTreeInstance* tree : instance->trees[i]) hxAnimTreeInstance::destroy(instance->treeCache, tree);
    instance->trees[i].clear();
    instance->startTimes[i].clear();
  }
  hxFree(heap, instance->trees);
  hxFree(heap, instance->startTimes);
  instance->trees = nullptr;
  instance->startTimes = nullptr;
  instance->active.clear();
}

void hxAnimStatesInstance::changeToState(hxAnimStatesInstance* instance, int32_t state, float t) {
  // Starts the new state's current tree and destroys the older instances of every active state. It
  // then leaves a single record for the state at full weight from t.
  if (!validState(instance, state, "change")) return;
  startState(instance, uint32_t(state), t);
  resetActive(instance);
  instance->active.clear();
  instance->active.pushBack({uint32_t(state), t, t, 1.0f});
}

void hxAnimStatesInstance::fadeToState(hxAnimStatesInstance* instance, uint32_t hash, float t, bool restart) {
  // hash must match a state name hash; otherwise the call is logged and nothing changes.
  const int32_t found = hxAnimStatesDefinition::findState(instance->definition, hash);
  if (!validState(instance, found, "fade")) return;
  const uint32_t b = uint32_t(found);
  const float speed = instance->playSpeed;
  // The fade time is in seconds of play, so a higher play speed shortens it: 0.4 s at speed 2
  // gives c = 0.2.
  const float c = speed == 0.0f ? 0.0f : instance->definition->fadeTimes[b] / speed;
  // Zero speed, a zero fade time or an infinite result (from a tiny speed) switches at once, like
  // changeToState.
  if (c == 0.0f || !std::isfinite(c)) {
    resetActive(instance);
    instance->active.clear();
    instance->active.pushBack({b, t, t, 1.0f});
    startState(instance, b, t);
    return;
  }
  bool hadRecord = false;
  // Each record is rebuilt so its weight at t stays where it was, clamped to 0..1, and the fade
  // ends within c. Example: c = 0.2, t = 10 and a record at weight 0.5 give l = 0.1. The target
  // becomes 9.9..10.1 fading in (weight 0.5 at 10), and any other state becomes 9.9..10.1 fading
  // out (also 0.5 at 10).
  for (hxAnimStateRecord& record : instance->active) {
    float w = hxAnimStateRecord::weight(record, t);
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    const float l = w * c;
    if (record.state == b) {
      record = {b, t - l, t + c - l, 1.0f};
      hadRecord = true;
    } else {
      // The fade-out ends at t + l, so a state at weight w takes w * c seconds to reach 0.
      record = {record.state, t + l - c, t + l, -1.0f};
    }
  }
  // A target not yet active is added fading in from zero; if the list cannot grow, nothing is
  // started.
  if (!hadRecord && !instance->active.pushBack({b, t, t + c, 1.0f})) return;
  // An already active target keeps its position unless restart is set.
  if (hadRecord && !restart) return;
  startState(instance, b, t);
}

void hxAnimStatesInstance::snapToState(hxAnimStatesInstance* instance, int32_t state, float t, float position) {
  if (!validState(instance, state, "snap")) return;
  // The length comes from the root of the state's current instance.
  const hxAnimInputs root = rootOf(instance->trees[state][0]);
  const float length = root.getLength(0);
  // Backdating the start places the root at position at t: length 2, position 0.25 and t = 10
  // start it at 9.5.
  changeToState(instance, state, t - length * position);
  root.seekNotifies(0, t);
}

hxAnimTreeInstance* hxAnimStatesInstance::addDynamicTreeInstance(hxAnimStatesInstance* instance, uint32_t hash,
                                                                 float t) {
  // Unknown hashes are logged and return null.
  const int32_t b = hxAnimStatesDefinition::findState(instance->definition, hash);
  if (!validState(instance, b, "dynamic instance")) return nullptr;
  hxAnimTreeInstance* tree = hxAnimTreeInstance::create(instance->treeCache, instance->definition->trees[b]);
  if (!tree) return nullptr;
  TreeList& trees = instance->trees[b];
  TimeList& starts = instance->startTimes[b];
  // Inserting at 0 makes the new instance current and shifts the old current one to index 1. Each
  // failure undoes the earlier steps so the two lists stay parallel.
  if (!trees.insertAt(0, tree)) {
    hxAnimTreeInstance::destroy(instance->treeCache, tree);
    return nullptr;
  }
  if (!starts.insertAt(0, t)) {
    trees.removeAt(0);
    hxAnimTreeInstance::destroy(instance->treeCache, tree);
    return nullptr;
  }
  const hxAnimInputs root = rootOf(tree);
  root.start(0, t);
  // The new instance is passed the play speed only when it differs from 1.
  if (instance->playSpeed != 1.0f) root.setPlaySpeed(0, instance->playSpeed, 1);
  // The instance that was current begins to fade out now.
  starts[1] = t;
  return tree;
}

void hxAnimStatesInstance::resetState(hxAnimStatesInstance* instance, int32_t state) {
  if (!validState(instance, state, "reset")) return;
  TreeList& trees = instance->trees[state];
  // Older instances sit at index 1 and up; element 0 is kept.
  for (uint64_t i = 1; i < trees.size; ++i) hxAnimTreeInstance::destroy(instance->treeCache, trees[i]);
  trees.setCapacity(1);
  instance->startTimes[state].setCapacity(1);
}

void hxAnimStatesInstance::setPlaySpeed(hxAnimStatesInstance* instance, float speed) {
  instance->playSpeed = speed;
  // keep is 1 for states with an active record and 0 otherwise; every tree instance of the state,
  // older ones included, receives the same flag.
  for (uint32_t s = 0; s < instance->definition->stateCount; ++s) {
    uint32_t keep = 0;
    for (const hxAnimStateRecord& record : instance->active)
      if (record.state == s) keep = 1;
    for (hxAnimTreeInstance* tree : instance->trees[s]) rootOf(tree).setPlaySpeed(0, speed, keep);
  }
}

void hxAnimStatesInstance::step(hxAnimStatesInstance* instance, float t) {
  // Walking backwards lets removeSwap move the last record into slot r without it being skipped,
  // since that record was already visited.
  for (uint64_t r = instance->active.size; r-- > 0;) {
    // A copy, because removeSwap below overwrites the slot.
    const hxAnimStateRecord record = instance->active[r];
    const uint32_t b = record.state;
    TreeList& trees = instance->trees[b];
    // A finished fade-out stops the current root, drops the state's older instances and removes
    // the record.
    if (isFinishedFadeOut(record, t)) {
      rootOf(trees[0]).stop(0);
      resetState(instance, int32_t(b));
      instance->active.removeSwap(r);
      continue;
    }
    TimeList& starts = instance->startTimes[b];
    // Older instances are walked from the end, so removeAt does not shift entries still to visit.
    // Each one is dropped once kDynamicFade seconds have passed since its start; otherwise it is
    // advanced.
    for (uint64_t i = trees.size; i-- > 1;) {
      if (t - starts[i] >= kDynamicFade) {
        hxAnimTreeInstance::destroy(instance->treeCache, trees[i]);
        trees.removeAt(i);
        starts.removeAt(i);
      } else {
        rootOf(trees[i]).synchronise(0, t);
        rootOf(trees[i]).update(0, t);
      }
    }
    // The current instance is advanced after the older ones.
    rootOf(trees[0]).synchronise(0, t);
    rootOf(trees[0]).update(0, t);
  }
}

void hxAnimStatesInstance::stepInterpolated(hxAnimStatesInstance* instance, float t) {
  // Unlike step, nothing is removed here, so a reference is safe to keep; finished fade-outs are
  // skipped and their removal is left to step.
  for (uint64_t r = instance->active.size; r-- > 0;) {
    const hxAnimStateRecord& record = instance->active[r];
    if (isFinishedFadeOut(record, t)) continue;
    for (hxAnimTreeInstance* tree : instance->trees[record.state]) {
      rootOf(tree).synchronise(0, t);
      rootOf(tree).updateInterpolated(0, t);
    }
  }
}

void hxAnimStatesInstance::evaluate(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, float t,
                                    hxDualQuat* pose) {
  const uint64_t count = instance->active.size;
  // With no active record, pose is left as it was.
  if (count == 0) return;
  scratch->pushFrame();
  // The indices live in a buffer from allocFloats, whose elements are the same size as uint32_t.
  uint32_t* records = reinterpret_cast<uint32_t*>(scratch->allocFloats(count));
  if (records) {
    // Every record takes part, including those of zero or negative weight.
    for (uint64_t r = 0; r < count; ++r) records[r] = uint32_t(r);
    blendRecords(instance, scratch, t, pose, records, count, false);
  }
  scratch->popFrame();
}

bool hxAnimStatesInstance::evaluateInterpolated(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, float t,
                                                hxDualQuat* pose) {
  scratch->pushFrame();
  uint32_t* records = reinterpret_cast<uint32_t*>(scratch->allocFloats(instance->active.size));
  uint64_t count = 0;
  if (records) {
    // Records keep their order in active, so the first one with positive weight becomes the blend
    // reference.
    for (uint64_t r = 0; r < instance->active.size; ++r)
      if (hxAnimStateRecord::weight(instance->active[r], t) > 0.0f) records[count++] = uint32_t(r);
    // The weights are not divided by their sum: the normalisation makes that needless.
    if (count) blendRecords(instance, scratch, t, pose, records, count, true);
  }
  scratch->popFrame();
  // False when no record has positive weight or the scratch ran out; in both cases pose is
  // untouched.
  return count != 0;
}

void hxAnimStatesInstance::evaluateState(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, uint32_t state,
                                         float t, hxDualQuat* pose) {
  // Out-of-range states are ignored silently, without a log.
  if (state < instance->definition->stateCount) evaluateStateAny(instance, scratch, state, t, pose, false);
}

void hxAnimStatesInstance::evaluateStateInterpolated(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch,
                                                     uint32_t state, float t, hxDualQuat* pose) {
  if (state < instance->definition->stateCount) evaluateStateAny(instance, scratch, state, t, pose, true);
}

// ---- by name, for scripts

int32_t hxAnimStatesInstance::getAnimTreeIdx(const hxAnimStatesInstance* instance, const char* name) {
  return stateOfName(instance, name);
}

hxAnimTreeInstance* hxAnimStatesInstance::getAnimTree(const hxAnimStatesInstance* instance, const char* name) {
  // Returns the current instance, element 0, or null for an unknown name.
  return getAnimTreeByIdx(instance, stateOfName(instance, name), 0);
}

uint32_t hxAnimStatesInstance::getNumAnimTree(const hxAnimStatesInstance* instance, const char* name) {
  return getNumAnimTreeByIdx(instance, stateOfName(instance, name));
}

uint32_t hxAnimStatesInstance::getNumAnimTreeByIdx(const hxAnimStatesInstance* instance, int32_t state) {
  // Unlike validState, these range checks log nothing.
  if (state < 0 || state >= int32_t(instance->definition->stateCount)) return 0;
  return uint32_t(instance->trees[state].size);
}

hxAnimTreeInstance* hxAnimStatesInstance::getAnimTreeByIdx(const hxAnimStatesInstance* instance, int32_t state,
                                                           uint32_t element) {
  if (state < 0 || state >= int32_t(instance->definition->stateCount)) return nullptr;
  const TreeList& trees = instance->trees[state];
  // Element 0 is current; higher elements are older instances cross-fading out.
  return element < trees.size ? trees[element] : nullptr;
}

float hxAnimStatesInstance::getAnimTreeClipLength(const hxAnimStatesInstance* instance, const char* name) {
  const hxAnimTreeInstance* tree = getAnimTree(instance, name);
  // Returns 0 when the name is unknown.
  return tree ? rootOf(tree).getLength(0) : 0.0f;
}

void hxAnimStatesInstance::changeToState(hxAnimStatesInstance* instance, const char* name, float t) {
  // stateOfName's -1 for an unknown name reaches validState and is logged there.
  changeToState(instance, stateOfName(instance, name), t);
}

void hxAnimStatesInstance::fadeToState(hxAnimStatesInstance* instance, const char* name, float t, bool restart) {
  // The name is hashed here and resolved by fadeToState itself.
  fadeToState(instance, hxHashFnv1a(name), t, restart);
}

void hxAnimStatesInstance::snapToState(hxAnimStatesInstance* instance, const char* name, float t, float position) {
  snapToState(instance, stateOfName(instance, name), t, position);
}

hxAnimTreeInstance* hxAnimStatesInstance::addDynamicTreeInstance(hxAnimStatesInstance* instance, const char* name,
                                                                 float t) {
  return addDynamicTreeInstance(instance, hxHashFnv1a(name), t);
}
