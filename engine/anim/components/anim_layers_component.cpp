/*
 * Ties an entity to a shared animation layer set. init reads a path and a joint LOD from the
 * properties, takes the layer definition from the animation engine's cache, and builds an instance
 * on the engine's heap. Adding the component to an entity maps the definition's joints onto the
 * entity's joints at that LOD. Adding it to a world, or enabling it, lists the instance with the
 * world's animation instances. After each animation update, writePose copies the output pose
 * through the joint map. Every step checks instance first, so a component whose init failed stays
 * inert.
 */
#include "engine/anim/components/anim_layers_component.h"

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"

namespace {

// Property 1 must be below this, so an LOD of 4 or more is refused.
constexpr uint32_t kJointLodCount = 4;

// Both helpers skip a missing world or a world without an instance list, so their callers need not
// check.
void list(hxGameWorld* world, hxAnimLayersInstance* instance) {
  if (world && world->animInstances) hxAnimInstanceList::add(world->animInstances, instance);
}

void unlist(hxGameWorld* world, hxAnimLayersInstance* instance) {
  if (world && world->animInstances) hxAnimInstanceList::remove(world->animInstances, instance);
}

}  // namespace

void hxGameEntityComponentAnimLayers::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                           const uint32_t* kinds, uint32_t count) {
  // These are set before any early return, so an inert component still has them.
  priority = PriorityHigh;
  enabled = 1;
  const char* path = stringProperty(values, kinds, count, 0);
  if (!path) return;
  // A string kind is refused whatever its value.
  if (count < 2 || !kinds || kinds[1] == PropertyString || values[1] >= kJointLodCount) {
    hxLogStub("AnimLayers '%s': the joint LOD is not a number 0-3; the component stays inert\n", path);
    return;
  }
  animEngine = systems ? systems->animEngine : nullptr;
  if (!animEngine) {
    hxLogStub("AnimLayers '%s': no animation engine; the component stays inert\n", path);
    return;
  }
  hxAnimLayersDefinition* layers = hxAnimEngine::getAnimLayers(&animEngine->layersCache, path);
  if (!layers) {
    hxLogStub("AnimLayers '%s': no layer set; the component stays inert\n", path);
    return;
  }
  // On either failure, the record and the definition taken from the cache are both handed back, so
  // the component holds nothing.
  auto* made = static_cast<hxAnimLayersInstance*>(hxAlloc(&animEngine->heap, sizeof(hxAnimLayersInstance)));
  if (!made || !hxAnimLayersInstance::create(&animEngine->layersCache, layers, made)) {
    hxLogStub("AnimLayers '%s': no instance; the component stays inert\n", path);
    hxFree(&animEngine->heap, made);
    hxAnimEngine::releaseAnimLayers(&animEngine->layersCache, layers);
    return;
  }
  // instance is set only after everything succeeded, and every other method tests it.
  instance = made;
  jointLod = uint32_t(values[1]);
}

void hxGameEntityComponentAnimLayers::release(hxGameEngineSystems*, hxHeap* heap) {
  if (instance) {
    // The definition is read first and released last, after the instance using it is destroyed and
    // freed.
    auto* layers = const_cast<hxAnimLayersDefinition*>(instance->definition);
    hxAnimLayersInstance::destroy(&animEngine->layersCache, instance);
    hxFree(&animEngine->heap, instance);
    hxAnimEngine::releaseAnimLayers(&animEngine->layersCache, layers);
    instance = nullptr;
  }
  hxFree(heap, jointMap);
  jointMap = nullptr;
}

void hxGameEntityComponentAnimLayers::addToGameEntity(hxGameEntity* entity, hxHeap* heap) {
  if (!instance) return;
  const hxAnimLayersDefinition* layers = instance->definition;
  // Sizing for at least one entry keeps a zero-joint set from asking for zero bytes. If the map
  // cannot be made or filled, it is dropped and writePose does nothing, but the transform is still
  // added.
  jointMap = static_cast<uint16_t*>(hxAlloc(heap, sizeof(uint16_t) * (layers->jointCount ? layers->jointCount : 1)));
  if (!jointMap || !entity->addJoints(jointLod, layers->jointCount, layers->jointNames, nullptr, jointMap)) {
    hxLogStub("AnimLayers: entity '%s' took none of its joints\n", entity->getName());
    hxFree(heap, jointMap);
    jointMap = nullptr;
  }
  entity->addTransform();
}

void hxGameEntityComponentAnimLayers::removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) {
  if (!instance) return;
  entity->removeTransform();
  // Joints are released only when a map exists, which is only when addJoints succeeded.
  if (jointMap) entity->releaseJoints();
  hxFree(heap, jointMap);
  jointMap = nullptr;
}

// Writing the pose at once gives the entity the output pose before the first update.
void hxGameEntityComponentAnimLayers::addToWorld(hxGameWorld* world, const Matrix4x4&) {
  if (!instance || !enabled) return;
  list(world, instance);
  writePose();
}

void hxGameEntityComponentAnimLayers::removeFromWorld(hxGameWorld* world) {
  // This mirrors addToWorld: a disabled instance was never listed.
  if (instance && enabled) unlist(world, instance);
}

void hxGameEntityComponentAnimLayers::postAnimUpdate(hxTimer*, hxGfxCamera*) {
  if (enabled) writePose();
}

void hxGameEntityComponentAnimLayers::postInterpolatedAnimUpdate(hxTimer*, hxGfxCamera*, float) {
  if (enabled) writePose();
}

uint32_t hxGameEntityComponentAnimLayers::getSubObjectCount() { return getJointCount(jointLod); }

void* hxGameEntityComponentAnimLayers::getSubObject(uint32_t index) {
  return const_cast<char*>(getJointName(jointLod, index));
}

uint32_t hxGameEntityComponentAnimLayers::getJointCount(uint32_t lod) const {
  return instance && lod == jointLod ? instance->definition->jointCount : 0;
}

const char* hxGameEntityComponentAnimLayers::getJointName(uint32_t lod, uint32_t index) const {
  return index < getJointCount(lod) ? instance->definition->jointNames[index] : nullptr;
}

void hxGameEntityComponentAnimLayers::setIsEnable(bool enable) {
  const uint32_t flag = enable ? 1 : 0;
  // A repeated state returns here, so the instance is never listed or unlisted twice.
  if (flag == enabled) return;
  enabled = flag;
  hxGameWorld* world = owner ? owner->currentWorld : nullptr;
  // The flag is kept even with no world, so a later addToWorld honours it.
  if (!instance || !world) return;
  if (flag)
    list(world, instance);
  else
    unlist(world, instance);
}

void hxGameEntityComponentAnimLayers::setPlaySpeed(float speed) {
  if (!instance) return;
  // Each layer's state instance gets the same speed; with zero layers nothing changes.
  for (uint32_t i = 0; i < instance->definition->layerCount; ++i)
    hxAnimStatesInstance::setPlaySpeed(instance->states[i], speed);
}

void hxGameEntityComponentAnimLayers::writePose() {
  // Map entries at or past the entity's joint count are skipped. For example, with 20 entity
  // joints, an entry of 25 leaves that pose joint unwritten.
  if (!instance || !jointMap || !owner) return;
  hxDualQuat* joints = owner->getJointTransforms(jointLod);
  const uint32_t entityJoints = owner->getJointCount(jointLod);
  if (!joints) return;
  const hxDualQuat* pose = instance->outputPose;
  for (uint32_t j = 0; j < instance->definition->jointCount; ++j)
    if (jointMap[j] < entityJoints) joints[jointMap[j]] = pose[j];
}
