/*
 * Runs the root-motion components. init reads (file, id) property pairs into per-animation layer
 * instances made by the animation engine, and release destroys them and hands their layer
 * definitions back to the engine's cache. postAnimUpdate steps only the active animation on the
 * component's own clock and measures velocity from the root joint's translation before and after
 * the step. setActiveClipByName has to run first: it picks an animation and evaluates it at time
 * 0, so the first step has a starting pose. Name lookups go through find, which skips pairs
 * without an instance.
 */
#include "engine/anim/components/root_motion_component.h"

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"

namespace {

// The translation of a joint: the vector part of 2 x dual x conjugate(real).
Vector3 translationOf(const hxDualQuat& q) {
  // Negating the vector part conjugates the real part. For a unit real part that is its inverse,
  // so dual x conjugate(real) holds half the translation.
  const hxQuaternion t = hxQuaternionMultiply(q.dual, {-q.real.x, -q.real.y, -q.real.z, q.real.w});
  return {2.0f * t.x, 2.0f * t.y, 2.0f * t.z};
}

// The running tree of the state layer 0 shows (the newest active record's), or null.
hxAnimTreeInstance* activeTree(const hxAnimLayersInstance* instance) {
  const hxAnimStatesInstance* states = hxAnimLayersInstance::getLayer(instance, 0);
  if (!states) return nullptr;
  const int32_t state = states->active.size ? int32_t(states->active[states->active.size - 1].state) : 0;
  return hxAnimStatesInstance::getAnimTreeByIdx(states, state, 0);
}

float lengthOf(const hxAnimLayersInstance* instance) {
  const hxAnimTreeInstance* tree = activeTree(instance);
  // A missing tree has length 0, so with a non-negative play speed postAnimUpdate ends that
  // animation on its first step.
  return tree ? hxAnimTreeInstance::getLength(tree) : 0.0f;
}

}  // namespace

void hxGameEntityComponentAnimRootMotion::init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values,
                                               const uint32_t* kinds, uint32_t propertyCount) {
  initAnimations(systems, heap, values, kinds, propertyCount, false);
}

void hxGameEntityComponentAnimTreeRootMotion::init(hxGameEngineSystems* systems, hxHeap* heap,
                                                   const uint64_t* values, const uint32_t* kinds,
                                                   uint32_t propertyCount) {
  initAnimations(systems, heap, values, kinds, propertyCount, true);
}

void hxGameEntityComponentAnimRootMotion::initAnimations(hxGameEngineSystems* systems, hxHeap* heap,
                                                         const uint64_t* values, const uint32_t* kinds,
                                                         uint32_t propertyCount, bool trees) {
  priority = PriorityVeryHigh;
  active = -1;
  clock = 0.0f;
  playSpeed = 1.0f;
  localVelocity = {0.0f, 0.0f, 0.0f};
  updateCallback = nullptr;
  callbackUser = nullptr;
  animEngine = systems ? systems->animEngine : nullptr;
  // Integer division drops an odd last value. No values means no animations, and count stays 0.
  const uint32_t pairs = values ? propertyCount / 2 : 0;
  if (!pairs) return;
  // If either array fails, both are freed and count stays 0, so release and find see no
  // animations.
  instances = static_cast<hxAnimLayersInstance**>(hxAlloc(heap, sizeof(hxAnimLayersInstance*) * pairs));
  ids = static_cast<uint32_t*>(hxAlloc(heap, sizeof(uint32_t) * pairs));
  if (!instances || !ids) {
    hxLogStub("root motion: no memory for %u animations\n", pairs);
    hxFree(heap, instances);
    hxFree(heap, ids);
    instances = nullptr;
    ids = nullptr;
    return;
  }
  count = pairs;
  for (uint32_t i = 0; i < pairs; ++i) {
    instances[i] = nullptr;
    // Pair i is values[2i] (the file) and values[2i+1] (the id). The id's 64-bit value is
    // truncated to 32 bits.
    const uint32_t idIndex = 2 * i + 1;
    const bool idIsString = kinds && kinds[idIndex] == PropertyString;
    if (idIsString) hxLogStub("root motion: the id of animation %u is a string; it counts as 0\n", i);
    ids[i] = idIsString ? 0 : uint32_t(values[idIndex]);
    const char* path = stringProperty(values, kinds, propertyCount, 2 * i);
    if (!path) continue;
    if (!animEngine) {
      hxLogStub("root motion '%s': no animation engine\n", path);
      continue;
    }
    if (trees) {
      hxAnimTree* tree = hxAnimEngine::getAnimTree(&animEngine->treeCache, path);
      instances[i] = tree ? hxAnimEngine::createTreeLayersInstance(animEngine, tree) : nullptr;
    } else {
      instances[i] = hxAnimEngine::createClipLayersInstance(animEngine, path);
    }
    if (!instances[i]) hxLogStub("root motion '%s': no animation; it stays in its place unplayable\n", path);
  }
}

hxRootMotionReleaseHook hxRootMotionCallbackRelease = nullptr;

void hxGameEntityComponentAnimRootMotion::release(hxGameEngineSystems*, hxHeap* heap) {
  // This runs before resetUpdateCallback so that the hook still receives the installed pair.
  if (updateCallback && hxRootMotionCallbackRelease) hxRootMotionCallbackRelease(updateCallback, callbackUser);
  resetUpdateCallback();
  for (uint32_t i = 0; i < count; ++i) {
    hxAnimLayersInstance* instance = instances[i];
    if (!instance) continue;
    // The definition is read through the instance, so it is taken before the instance is destroyed
    // and freed, and released last. Instances only exist when init had an animEngine, so
    // animEngine is set here.
    auto* layers = const_cast<hxAnimLayersDefinition*>(instance->definition);
    hxAnimLayersInstance::destroy(&animEngine->layersCache, instance);
    hxFree(&animEngine->heap, instance);
    hxAnimEngine::releaseAnimLayers(&animEngine->layersCache, layers);
  }
  hxFree(heap, instances);
  hxFree(heap, ids);
  instances = nullptr;
  ids = nullptr;
  count = 0;
  active = -1;
}

void hxGameEntityComponentAnimRootMotion::postAnimUpdate(hxTimer* timer, hxGfxCamera*) {
  if (active < 0) {
    localVelocity = {0.0f, 0.0f, 0.0f};
    return;
  }
  hxAnimLayersInstance* instance = instances[active];
  const hxGameWorld* world = owner ? owner->currentWorld : nullptr;
  const float dt = world ? world->fixedStep : hxGameWorldFixedStep;
  // This is the pose left by the previous evaluate, or by setActiveClipByName's evaluate at 0.
  const Vector3 before = translationOf(instance->outputPose[0]);
  clock += dt * playSpeed;
  hxAnimLayersInstance::update(instance, clock);
  hxAnimLayersInstance::evaluate(instance, &animEngine->scratch, clock);
  // Velocity divides by the unscaled world step. A root moving 0.05 units in a 1/60 s step reads 3
  // units per second, whatever playSpeed is.
  const Vector3 after = translationOf(instance->outputPose[0]);
  // A step of no length measures no speed.
  localVelocity = dt > 0.0f ? Vector3{(after.x - before.x) / dt, (after.y - before.y) / dt, (after.z - before.z) / dt}
                            : Vector3{0.0f, 0.0f, 0.0f};
  // active is cleared before the callback runs, so during the last step's callback isActive is
  // false. At play speed 2, a 1-second animation ends after 30 steps of 1/60 s.
  const bool ended = clock >= lengthOf(instance);
  if (ended) active = -1;
  if (updateCallback) updateCallback(timer, localVelocity, ended, callbackUser);
}

// With duplicate ids, the first pair that has an instance wins.
int32_t hxGameEntityComponentAnimRootMotion::find(uint32_t id) const {
  for (uint32_t i = 0; i < count; ++i)
    if (ids[i] == id && instances[i]) return int32_t(i);
  return -1;
}

void hxGameEntityComponentAnimRootMotion::setActiveClipByName(const char* name) {
  const int32_t found = name ? find(hxFourCC(name)) : -1;
  if (found < 0) return;
  active = found;
  localVelocity = {0.0f, 0.0f, 0.0f};
  clock = 0.0f;
  hxAnimLayersInstance* instance = instances[found];
  // Layer 0 goes to state 0 at time 0. Updating and evaluating at 0 then leaves the start pose in
  // outputPose, which the next postAnimUpdate measures from.
  hxAnimStatesInstance::changeToState(hxAnimLayersInstance::getLayer(instance, 0), 0, 0.0f);
  hxAnimLayersInstance::update(instance, 0.0f);
  hxAnimLayersInstance::evaluate(instance, &animEngine->scratch, 0.0f);
}

hxAnimLayersInstance* hxGameEntityComponentAnimRootMotion::getAnimInstance() const {
  return active >= 0 ? instances[active] : nullptr;
}

void hxGameEntityComponentAnimRootMotion::setActiveClipPlaySpeed(float speed) {
  // This sets the tree's own speed. It is separate from playSpeed, which scales the component's
  // clock.
  hxAnimTreeInstance* tree = active >= 0 ? activeTree(instances[active]) : nullptr;
  if (tree) hxAnimTreeInstance::setPlaySpeed(tree, speed);
}

float hxGameEntityComponentAnimRootMotion::getClipLength(const char* name) const {
  const int32_t found = name ? find(hxFourCC(name)) : -1;
  return found >= 0 ? lengthOf(instances[found]) : 0.0f;
}

float hxGameEntityComponentAnimRootMotion::getNotifyTime(const char* clipName, const char* notifyName) const {
  const int32_t found = clipName && notifyName ? find(hxFourCC(clipName)) : -1;
  const hxAnimTreeInstance* tree = found >= 0 ? activeTree(instances[found]) : nullptr;
  // Only a tree built around one clip has a single clip to look in.
  if (!tree || tree->tree->hash != hxAnimTreeCache::kBuiltInCode || tree->tree->clipCount != 1) return 0.0f;
  const hxAnimClip* clip = tree->tree->clips[0];
  const uint32_t id = hxFourCC(notifyName);
  // Returns the time of the first matching notify; a later duplicate is never reached.
  for (uint32_t i = 0; i < clip->notifyCount; ++i)
    if (clip->notifies[i].id == id) return clip->notifies[i].time;
  return 0.0f;
}
