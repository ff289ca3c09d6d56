#include "engine/framework/world.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world_manager.h"
#include "engine/framework/world_systems.h"
#include "platform/os/clock.h"

// A loop over an entity list in progress. Until something leaves that list the loop walks the
// list itself. The first removal (which moves the last entry into the hole) first copies the
// entries the loop has not reached, with their handles, and the loop finishes over that copy,
// passing over whoever has left the world by the time its turn comes.
struct hxGameWorldWalk {
  hxGameWorldWalk* outer;
  const hxGameEntityList* list;
  uint64_t cursor;  // the entry being visited
  uint64_t end;     // entries added during the loop are not visited
  bool detached = false;
  hxInlineArray<hxGameWorldPending, 16> rest;

  hxGameWorldWalk(hxGameWorld* world, const hxGameEntityList* walked)
      : outer(world->walks), list(walked), cursor(0), end(walked->size), rest(world->heap) {}
};

namespace {

// Stands in for a missing table, so lookups need no test. A world holds a system only when the
// table had its operations, so a system that is set always has them.
const hxWorldSystemTable kNoSystems{};

const hxWorldSystemTable& tableOf(const hxGameWorld* world) {
  return world->systemTable ? *world->systemTable : kNoSystems;
}

bool noEntity(const char* what) {
  hxLogStub("world: no entity to %s\n", what);
  return false;
}

// Calls call(component) for each of entity's components in order, and stops once a call has
// destroyed the entity or moved it out of the world it was in. False when that happened.
// Components whose type leaves the phase as the base's empty operation are passed over.
template <typename Call>
bool forEachComponent(hxGameWorld* world, hxGameEntity* entity, uint32_t phase, Call call) {
  const uint32_t handle = entity->handle;
  const hxGameWorld* home = entity->getWorld();
  for (uint64_t i = 0; i < entity->components.size; ++i) {
    hxGameEntityComponent* component = entity->components[i];
    // PhaseAll marks a call outside the update phases (joining, leaving, resizing): it reaches
    // every component, those that implement no update phase included.
    if (phase != PhaseAll && !(component->phases & phase)) continue;
    const uint32_t removals = world->removals;
    call(component);
    if (world->removals != removals && (entity->handle != handle || entity->getWorld() != home)) return false;
  }
  return true;
}

// Calls visit(entity) for each entity of list, as hxGameWorldWalk describes.
template <typename Visit>
void forEachEntity(hxGameWorld* world, const hxGameEntityList& list, Visit visit) {
  hxGameWorldWalk walk(world, &list);
  world->walks = &walk;
  for (; !walk.detached && walk.cursor < walk.end; ++walk.cursor) visit(list[walk.cursor]);
  for (uint64_t i = 0; i < walk.rest.size; ++i) {
    const hxGameWorldPending entry = walk.rest[i];
    if (entry.entity->handle == entry.handle && entry.entity->getWorld() == world) visit(entry.entity);
  }
  world->walks = walk.outer;
}

// One update phase: call(component) for each component of each dynamic entity that implements
// the phase. A phase no dynamic entity implements makes no call at all and is not walked.
template <typename Call>
void forEachDynamicComponent(hxGameWorld* world, uint32_t phase, Call call) {
  if (!(world->dynamicPhases & phase)) return;
  forEachEntity(world, world->dynamicEntities, [&](hxGameEntity* entity) {
    if (entity->componentPhases & phase) forEachComponent(world, entity, phase, call);
  });
}

// The heart of a step, by the world's timer: animation and physics with the component phases
// around them, then propagation.
void animateAndSimulate(hxGameWorld* world, hxGfxCamera* camera, bool frozen) {
  const hxWorldSystemTable& table = tableOf(world);
  hxTimer* t = &world->timer;
  forEachDynamicComponent(world, PhasePreAnimUpdate, [&](hxGameEntityComponent* c) { c->preAnimUpdate(t, camera); });
  if (world->animInstances) table.animInstances->update(world->animInstances, t->scaledTotalF32);
  forEachDynamicComponent(world, PhasePostAnimUpdate, [&](hxGameEntityComponent* c) { c->postAnimUpdate(t, camera); });
  forEachDynamicComponent(world, PhasePrePhysicsUpdate, [&](hxGameEntityComponent* c) { c->prePhysicsUpdate(t, camera); });
  if (world->physicsWorld && !frozen) table.physics->step(world->physicsWorld, t->scaledDtF32);
  forEachDynamicComponent(world, PhasePostPhysicsUpdate, [&](hxGameEntityComponent* c) { c->postPhysicsUpdate(t, camera); });
  world->propagateTransforms(camera);
}

// A float-to-u32 conversion as the shipped x64 build does it: truncation through a 64-bit
// integer, whose low 32 bits are kept; NaN and values out of the 64-bit range give 0.
uint32_t truncateToU32(double value) {
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

const Matrix4x4& parentOffset(const hxGameEntity* entity, const Matrix4x4& identity) {
  const hxGameEntityAttribute* offset = entity->getAttribute(hxTagParentOffset);
  return offset ? offset->data.matrix : identity;
}

// Removes the first count entries of queue (the ones a flush has run), keeping any queued since.
template <typename Queue>
void dropRun(Queue& queue, uint64_t count) {
  if (count >= queue.size) {
    queue.clear();
    return;
  }
  for (uint64_t i = 0; i < count; ++i) queue.removeAt(0);
}

// What both stepping modes work out first.
struct FramePreparation {
  bool frozen = false;                      // a playing sequence freezes physics
  const hxInputSystem* source = nullptr;    // what the world's input copies; null: nothing
  float scale = 1.0f;                       // the time-scale stack's product
  float speed = 1.0f;                       // the first world-scaling sequence's speed
  hxInputSystem quiet;                      // the source while input is disabled
};

// The first playing sequence whose definition has flag; false when none.
bool findPlayingSequence(const hxGameWorld* world, uint32_t flag, hxWorldSequenceState* out) {
  const hxWorldSequencesOps* ops = tableOf(world).sequences;
  if (!world->sequencePlayer) return false;
  const uint32_t count = ops->count(world->sequencePlayer);
  for (uint32_t i = 0; i < count; ++i) {
    ops->state(ops->instance(world->sequencePlayer, i), out);
    if ((out->playing & 1) && (out->definitionFlags & flag)) return true;
  }
  return false;
}

// input: the caller's input system, or null for the engine's.
void prepareFrame(hxGameWorld* world, const hxTimer* callerTimer, const hxInputSystem* input, FramePreparation* out) {
  hxWorldSequenceState sequence;
  out->frozen = findPlayingSequence(world, SequenceFlagFreezePhysics, &sequence);
  const hxInputSystem* live = input ? input : world->engineSystems ? world->engineSystems->inputSystem : nullptr;
  out->source = live;
  if (world->inputDisabled || findPlayingSequence(world, SequenceFlagBlockInput, &sequence)) {
    if (live) {
      hxInputSystem::resetKeepingPadConnection(&out->quiet, live);
    } else {
      hxInputSystem::reset(&out->quiet);
    }
    out->source = &out->quiet;
  } else if (live == &world->input) {
    out->quiet = world->input;  // a copy from itself reads a snapshot
    out->source = &out->quiet;
  }
  world->ageTimeScales(callerTimer->dtF32);
  out->scale = world->getTimeScale();
  out->speed = findPlayingSequence(world, SequenceFlagTimeScale, &sequence) ? sequence.speed : 1.0f;
}

// The world and the members scripts reach through it, each with its kind: added while the world
// is initialised, removed when it is released.
void registerWithScripts(hxGameWorld* world, bool add) {
  const struct {
    const void* object;
    hxScriptKind kind;
  } members[] = {
      {world, hxScriptKindWorld},
      {&world->timer, hxScriptKindTimer},
      {&world->input, hxScriptKindInputSystem},
      {&world->events, hxScriptKindEventManager},
      {&world->randSeed, hxScriptKindSeed},
  };
  for (const auto& member : members) {
    if (add) hxScriptRegistry::add(member.object, member.kind);
    else hxScriptRegistry::remove(member.object, member.kind);
  }
}

}  // namespace

// ---- creation and release ----

hxGameWorld::hxGameWorld() = default;

hxGameWorld* hxGameWorld::create(hxGameEngineSystems* systems, hxHeap* worldHeap) {
  void* memory = hxAlloc(worldHeap, sizeof(hxGameWorld));
  if (!memory) {
    hxLogStub("world: out of memory for a world of %llu bytes\n", static_cast<unsigned long long>(sizeof(hxGameWorld)));
    return nullptr;
  }
  hxGameWorld* world = new (memory) hxGameWorld();
  world->init(systems, worldHeap);
  return world;
}

void hxGameWorld::destroy(hxGameWorld* world) {
  if (!world) return;
  world->release();
  hxHeap* worldHeap = world->heap;
  world->~hxGameWorld();
  hxFree(worldHeap, world);
}

void hxGameWorld::init(hxGameEngineSystems* systems, hxHeap* worldHeap) {
  heap = worldHeap;
  engineSystems = systems;
  hxInputSystem::reset(&input);
  events.deferred.heap = worldHeap;
  staticEntities.heap = worldHeap;
  dynamicEntities.heap = worldHeap;
  pendingAdds.heap = worldHeap;
  pendingRemoves.heap = worldHeap;
  pendingDestroys.heap = worldHeap;
  timeScales.heap = worldHeap;
  levels.heap = worldHeap;
  levelTransforms.heap = worldHeap;
  transformItems.heap = worldHeap;
  systemTable = systems ? systems->worldSystems : nullptr;
  const hxWorldSystemTable& table = tableOf(this);

  if (table.sequences && (sequencePlayer = table.sequences->create(this)))
    table.sequences->setCallbacks(sequencePlayer, &onSequenceStarted, &onSequenceFinished, this);
  if (table.cameraBlender && (cameraBlender = table.cameraBlender->create(this)))
    table.cameraBlender->setRayQuery(cameraBlender, &cameraRayQuery, this);

  fixedStep = hxGameWorldFixedStep;
  maxSteps = hxGameWorldMaxSteps;
  started = 0;

  if (table.renderScene) renderScene = table.renderScene->create(this);
  if (table.animInstances) animInstances = table.animInstances->create(this);
  if (table.physics) physicsWorld = table.physics->create(this, fixedStep, static_cast<int32_t>(maxSteps));
  if (table.particles) particleSystem = table.particles->create(this);
  if (table.audioEmitters) audioEmitters = table.audioEmitters->create(this);

  preStepCallback = nullptr;
  postStepCallback = nullptr;
  postInterpolationCallback = nullptr;
  callbackUser = nullptr;
  if (table.coroutineWaits) coroutineWaits = table.coroutineWaits->create(this);
  accumulator = 0.0;

  if (systems && systems->inputSystem) hxInputSystem::copyFrom(&input, systems->inputSystem, 0.0f);
  timer.frequency = hxOsQueryFrequency();
  timer.init();
  if (systems && systems->entityManager) systems->entityManager->setDestroyHook(&onEntityDestroyed, nullptr);
  registerWithScripts(this, true);
}

void hxGameWorld::release() {
  const hxWorldSystemTable& table = tableOf(this);
  events.flush();
  flushPending();
  pendingAdds.clear();
  pendingRemoves.clear();
  pendingDestroys.clear();
  if (particleSystem) table.particles->resetEffects(particleSystem);
  hxGameWorldManager* worldManager = engineSystems ? engineSystems->worldManager : nullptr;
  while (levels.size) {
    hxGameLevel* level = levels[levels.size - 1];
    removeLevelImmediate(level);
    if (worldManager) {
      worldManager->releaseGameLevel(level);
    } else {
      hxLogStub("world: no world manager to release a level\n");
    }
  }
  levels.clear();
  levelTransforms.clear();
  if (sequencePlayer) table.sequences->clear(sequencePlayer, engineSystems ? engineSystems->levelResourceCache : nullptr);

  // Entities not owned by a level are destroyed; level-owned ones only leave (their level
  // destroys them). A child leaves its parent first, so the parent's destruction spares it.
  hxGameEntityManager* manager = engineSystems ? engineSystems->entityManager : nullptr;
  for (hxGameEntityList* list : {&staticEntities, &dynamicEntities}) {
    while (list->size) {
      hxGameEntity* entity = (*list)[0];
      if (entity->flags & FlagParent)
        if (hxGameEntity* parent = entity->getParent()) parent->detachChild(entity);
      removeEntityImmediate(entity);
      if (list->size && (*list)[0] == entity) removeFromList(*list, 0);
      if (!(entity->flags & FlagLevel) && manager) manager->destroyEntity(entity->handle);
    }
  }

  if (coroutineWaits) table.coroutineWaits->destroy(this, coroutineWaits);
  if (renderScene) table.renderScene->destroy(this, renderScene);
  if (animInstances) table.animInstances->destroy(this, animInstances);
  if (physicsWorld) table.physics->destroy(this, physicsWorld);
  if (particleSystem) table.particles->destroy(this, particleSystem);
  if (audioEmitters) table.audioEmitters->destroy(this, audioEmitters);
  coroutineWaits = nullptr;
  renderScene = nullptr;
  animInstances = nullptr;
  physicsWorld = nullptr;
  particleSystem = nullptr;
  audioEmitters = nullptr;

  hxInputSystem::stopAllVibration(&input);
  events.deferred.clear();
  if (cameraBlender) table.cameraBlender->destroy(this, cameraBlender);
  if (sequencePlayer) table.sequences->destroy(this, sequencePlayer);
  cameraBlender = nullptr;
  sequencePlayer = nullptr;
  timeScales.clear();
  transformItems.clear();
  registerWithScripts(this, false);
}

// ---- entities ----

bool hxGameWorld::addEntityImmediate(hxGameEntity* entity, const Matrix4x4& matrix) {
  if (!entity) return noEntity("add");
  if (entity->getWorld()) {
    hxLogStub("world: entity '%s' is already in a world and is not added again\n", entity->getName());
    return false;
  }
  const Matrix4x4 place = matrix;  // the caller's matrix may live in a block the add moves
  hxGameEntityList& list = entity->flags & FlagDynamic ? dynamicEntities : staticEntities;
  if (!list.pushBack(entity)) {
    hxLogStub("world: no room for entity '%s'\n", entity->getName());
    return false;
  }
  if (&list == &dynamicEntities) ++dynamicEdits;
  if (entity->flags & FlagDynamic) dynamicPhases |= entity->componentPhases;
  if (entity->flags & FlagTransform) entity->setWorldTransform(place);
  entity->setWorld(this);
  if (!forEachComponent(this, entity, PhaseAll, [&](hxGameEntityComponent* c) { c->addToWorld(this, place); })) return true;
  if (entity->flags & FlagJoints) entity->refreshJointTransforms();
  const Matrix4x4 identity = hxMatrix4x4Identity();
  for (uint32_t i = 0; i < entity->getNumOfChild(); ++i) {
    hxGameEntity* child = entity->getChild(i);
    addEntityImmediate(child, hxMatrix4x4Multiply(parentOffset(child, identity), child->getParentJointMatrix()));
  }
  return true;
}

bool hxGameWorld::removeEntityImmediate(hxGameEntity* entity) {
  if (!entity) return noEntity("remove");
  const hxGameWorld* home = entity->getWorld();
  if (home && home != this) {
    hxLogStub("world: entity '%s' is in another world and is not removed from this one\n", entity->getName());
    return false;
  }
  if (!forEachComponent(this, entity, PhaseAll, [&](hxGameEntityComponent* c) { c->removeFromWorld(this); })) return true;
  entity->setWorld(nullptr);
  hxGameEntityList& list = entity->flags & FlagDynamic ? dynamicEntities : staticEntities;
  for (uint64_t i = 0; i < list.size; ++i) {
    if (list[i] == entity) {
      removeFromList(list, i);
      break;
    }
  }
  for (uint32_t i = 0; i < entity->getNumOfChild(); ++i) removeEntityImmediate(entity->getChild(i));
  return true;
}

void hxGameWorld::removeFromList(hxGameEntityList& list, uint64_t index) {
  for (hxGameWorldWalk* walk = walks; walk; walk = walk->outer) {
    if (walk->list != &list || walk->detached) continue;
    walk->detached = true;
    const uint64_t end = walk->end < list.size ? walk->end : list.size;
    for (uint64_t i = walk->cursor + 1; i < end; ++i) {
      if (!walk->rest.pushBack({list[i], list[i]->handle})) {
        hxLogStub("world: out of memory; %llu entities miss this phase\n", static_cast<unsigned long long>(end - i));
        break;
      }
    }
  }
  list.removeSwap(index);
  ++removals;
  if (&list == &dynamicEntities) ++dynamicEdits;
}

namespace {

template <typename Queue, typename Entry>
bool enqueue(Queue& queue, const Entry& entry, const char* what) {
  if (queue.pushBack(entry)) return true;
  hxLogStub("world: cannot queue entity '%s' for %s\n", entry.entity->getName(), what);
  return false;
}

}  // namespace

bool hxGameWorld::addEntity(hxGameEntity* entity, const Matrix4x4& matrix) {
  if (!entity) return noEntity("queue for adding");
  return enqueue(pendingAdds, hxGameWorldPendingAdd{entity, entity->handle, matrix}, "adding");
}

bool hxGameWorld::removeEntity(hxGameEntity* entity) {
  if (!entity) return noEntity("queue for removal");
  return enqueue(pendingRemoves, hxGameWorldPending{entity, entity->handle}, "removal");
}

bool hxGameWorld::removeEntityAndDestroy(hxGameEntity* entity) {
  if (!entity) return noEntity("queue for destruction");
  for (const hxGameWorldPending& queued : pendingDestroys)
    if (queued.entity == entity && queued.handle == entity->handle) return true;
  return enqueue(pendingDestroys, hxGameWorldPending{entity, entity->handle}, "destruction");
}

namespace {

// True when the queued entity is still the one queued; one destroyed since is passed over.
template <typename Pending>
bool stillQueued(const Pending& pending, const char* queue) {
  if (pending.entity->handle == pending.handle) return true;
  hxLogStub("world: an entity queued for %s was destroyed first\n", queue);
  return false;
}

}  // namespace

void hxGameWorld::flushPending() {
  hxGameEntityManager* manager = engineSystems ? engineSystems->entityManager : nullptr;
  // Each loop reads its queue's size afresh: what its own calls queue runs in this flush. Every
  // entry is copied first, as the queue may move while it runs.
  uint64_t adds = 0, removes = 0, destroys = 0;
  for (; adds < pendingAdds.size; ++adds) {
    const hxGameWorldPendingAdd pending = pendingAdds[adds];
    if (stillQueued(pending, "adding")) addEntityImmediate(pending.entity, pending.matrix);
  }
  for (; removes < pendingRemoves.size; ++removes) {
    const hxGameWorldPending pending = pendingRemoves[removes];
    if (stillQueued(pending, "removal")) removeEntityImmediate(pending.entity);
  }
  for (; destroys < pendingDestroys.size; ++destroys) {
    const hxGameWorldPending pending = pendingDestroys[destroys];
    if (!stillQueued(pending, "destruction")) continue;
    removeEntityImmediate(pending.entity);
    if (!(pending.entity->flags & FlagLevel) && manager) manager->destroyEntity(pending.handle);
  }
  dropRun(pendingAdds, adds);
  dropRun(pendingRemoves, removes);
  dropRun(pendingDestroys, destroys);
}

namespace {

hxGameEntity* findByName(const hxGameEntityList& list, const char* name) {
  if (!name) return nullptr;
  for (hxGameEntity* entity : list)
    if (std::strcmp(entity->getName(), name) == 0) return entity;
  return nullptr;
}

}  // namespace

hxGameEntity* hxGameWorld::getEntity(const char* name) const {
  hxGameEntity* entity = findByName(dynamicEntities, name);
  return entity ? entity : findByName(staticEntities, name);
}

hxGameEntity* hxGameWorld::getStaticEntity(const char* name) const { return findByName(staticEntities, name); }

hxGameEntity* hxGameWorld::getDynamicEntity(const char* name) const { return findByName(dynamicEntities, name); }

hxGameEntity* hxGameWorld::getLevelEntity(const char* name) const {
  for (const hxGameLevel* level : levels)
    if (hxGameEntity* entity = level->getEntityByName(name)) return entity;
  return nullptr;
}

// ---- levels ----

bool hxGameWorld::addLevelImmediate(hxGameLevel* level, const Matrix4x4& matrix) {
  if (!level) {
    hxLogStub("world: no level to add\n");
    return false;
  }
  // A second add would register its cells, sequences and light maps twice and lose track of
  // the first ones.
  if (level->world) {
    hxLogStub("world: the level is already in %s world\n", level->world == this ? "this" : "another");
    return false;
  }
  const Matrix4x4 place = matrix;
  if (!levels.pushBack(level)) {
    hxLogStub("world: no room for another level\n");
    return false;
  }
  if (!levelTransforms.pushBack(place)) {
    levels.removeAt(levels.size - 1);
    hxLogStub("world: no room for another level\n");
    return false;
  }
  const hxWorldSystemTable& table = tableOf(this);
  const hxLevelFile* file = level->file;
  if (renderScene && file->staticObjectCount) level->cellGroupId = table.renderScene->addCells(renderScene, &file->cells);
  for (uint32_t i = 0; i < file->entryCount; ++i) {
    hxGameEntity* entity = level->getEntity(i);
    if (entity && (file->entryFlags[i] & LevelEntryAddToWorld))
      addEntityImmediate(entity, hxMatrix4x4Multiply(file->entryMatrices[i], place));
  }
  if (sequencePlayer) {
    for (uint32_t j = 0; j < file->sequenceCount; ++j)
      if (level->sequences[j])
        table.sequences->add(sequencePlayer, file->sequenceNames[j], level->sequences[j], place, this,
                             timer.scaledTotalF32);
  }
  if (renderScene && file->lightMapCount &&
      table.renderScene->addLightMaps(renderScene, file->lightMapTextures, file->lightMapCount))
    level->lightMapsInScene = file->lightMapCount;
  level->world = this;
  return true;
}

bool hxGameWorld::removeLevelImmediate(hxGameLevel* level) {
  uint64_t index = 0;
  while (index < levels.size && levels[index] != level) ++index;
  if (index == levels.size) {
    hxLogStub("world: the level to remove is not in this world\n");
    return false;
  }
  const hxWorldSystemTable& table = tableOf(this);
  const hxLevelFile* file = level->file;
  for (uint32_t i = 0; i < file->entryCount; ++i) {
    hxGameEntity* entity = level->getEntity(i);
    if (entity && entity->getWorld() == this) removeEntityImmediate(entity);
  }
  if (sequencePlayer) {
    for (uint32_t j = 0; j < file->sequenceCount; ++j)
      if (level->sequences[j]) table.sequences->remove(sequencePlayer, level->sequences[j]);
  }
  if (renderScene && level->lightMapsInScene) {
    // Light maps are counted in light maps: the levels before this one hold the first ones.
    uint32_t first = 0;
    for (uint64_t i = 0; i < index; ++i) first += levels[i]->lightMapsInScene;
    table.renderScene->removeLightMaps(renderScene, first, level->lightMapsInScene);
  }
  level->lightMapsInScene = 0;
  if (renderScene && level->cellGroupId != hxCellGroupNone) table.renderScene->removeCells(renderScene, level->cellGroupId);
  level->cellGroupId = hxCellGroupNone;
  level->world = nullptr;
  levels.removeAt(index);
  levelTransforms.removeAt(index);
  return true;
}

void hxGameWorld::resize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) {
    hxLogStub("world: viewport %ux%u ignored\n", width, height);
    return;
  }
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  for (const hxGameEntityList* list : {&staticEntities, &dynamicEntities}) {
    forEachEntity(this, *list, [&](hxGameEntity* entity) {
      forEachComponent(this, entity, PhaseAll, [&](hxGameEntityComponent* c) { c->viewportResized(width, height, aspect); });
    });
  }
}

// ---- the update ----

uint32_t hxGameWorld::update(hxTimer* callerTimer, hxGfxCamera* camera, const hxInputSystem* source) {
  // The camera the components hand their scripts is often the caller's copy on its stack.
  const hxScriptRegistryLoan lent(camera, hxScriptKindCamera);
  const uint32_t steps =
      maxSteps ? updateFixedStep(callerTimer, camera, source) : updateVariableStep(callerTimer, camera, source);
  hxWorldSequenceState sequence;
  const hxWorldSystemTable& table = tableOf(this);
  if (table.setFadeColour && findPlayingSequence(this, SequenceFlagFadeColor, &sequence))
    table.setFadeColour(engineSystems, sequence.colour);
  return steps;
}

uint32_t hxGameWorld::updateFixedStep(hxTimer* callerTimer, hxGfxCamera* camera, const hxInputSystem* source) {
  const hxWorldSystemTable& table = tableOf(this);
  FramePreparation frame;
  prepareFrame(this, callerTimer, source, &frame);

  const double scaled = static_cast<double>(frame.scale) * callerTimer->scaledDt * static_cast<double>(frame.speed) *
                        timer.timeScale;
  accumulator += scaled;
  uint32_t wanted = 0;
  if (accumulator >= fixedStep) {
    wanted = truncateToU32(accumulator / fixedStep);
    accumulator -= static_cast<float>(wanted) * fixedStep;  // the product is single precision
  }
  // Whole steps beyond the limit are dropped: the world runs slow rather than spiral.
  const uint32_t scaledLimit = truncateToU32(std::ceil(static_cast<float>(maxSteps) * frame.scale));
  const uint32_t limit = maxSteps > scaledLimit ? maxSteps : scaledLimit;
  const uint32_t steps = wanted < limit ? wanted : limit;

  const double ownScale = timer.timeScale;  // applied above
  timer.timeScale = 1.0;
  for (uint32_t step = 0; step < steps; ++step) {
    timer.update(fixedStep);
    hxTimer* t = &timer;
    const float dt = timer.scaledDtF32;
    if (started) {
      animateAndSimulate(this, camera, frame.frozen);
      if (postStepCallback) postStepCallback(this, t, camera, callbackUser);
      events.flush();
      flushPending();
    } else {
      started = 1;  // the first step of a world's life only prepares the next
    }
    if (preStepCallback) preStepCallback(this, t, camera, callbackUser);
    if (frame.source) hxInputSystem::copyFrom(&input, frame.source, dt);
    if (sequencePlayer) table.sequences->update(sequencePlayer, this, timer.scaledTotalF32);
    if (coroutineWaits) table.coroutineWaits->update(coroutineWaits, fixedStep);
    forEachDynamicComponent(this, PhasePreUpdate, [&](hxGameEntityComponent* c) { c->preUpdate(t, camera); });
  }

  if (started) {
    // Place animation and physics the accumulator's remainder after the last step.
    hxTimer between = timer;
    between.update(accumulator);
    hxTimer* i = &between;
    const float step = fixedStep;
    forEachDynamicComponent(this, PhasePreInterpolatedAnimUpdate, [&](hxGameEntityComponent* c) { c->preInterpolatedAnimUpdate(i, camera, step); });
    if (animInstances) table.animInstances->updateInterpolated(animInstances, between.scaledTotalF32);
    forEachDynamicComponent(this, PhasePostInterpolatedAnimUpdate, [&](hxGameEntityComponent* c) { c->postInterpolatedAnimUpdate(i, camera, step); });
    forEachDynamicComponent(this, PhasePreInterpolatedPhysicsUpdate, [&](hxGameEntityComponent* c) { c->preInterpolatedPhysicsUpdate(i, camera, step); });
    if (physicsWorld && !frame.frozen) table.physics->interpolate(physicsWorld, between.scaledDtF32);
    forEachDynamicComponent(this, PhasePostInterpolatedPhysicsUpdate, [&](hxGameEntityComponent* c) { c->postInterpolatedPhysicsUpdate(i, camera, step); });
    interpolatedPass = 1;
    propagateTransforms(camera);
    interpolatedPass = 0;
    if (sequencePlayer) {
      const hxWorldSequencesOps* ops = table.sequences;
      for (uint32_t index = 0; index < ops->count(sequencePlayer); ++index) {
        hxSequence* sequence = ops->instance(sequencePlayer, index);
        hxWorldSequenceState state;
        ops->state(sequence, &state);
        if ((state.playing & 1) && ops->updateInstance(sequencePlayer, index, this, between.scaledTotalF32))
          onSequenceFinished(sequencePlayer, sequence, ops->name(sequencePlayer, index), this);
      }
    }
    if (postInterpolationCallback) postInterpolationCallback(this, i, camera, callbackUser);
  }

  // Particles and cameras follow the frame's scaled time, not the steps.
  if (particleSystem) table.particles->update(particleSystem, static_cast<float>(scaled));
  if (cameraBlender) table.cameraBlender->update(cameraBlender, static_cast<float>(scaled));
  timer.timeScale = ownScale;
  return steps;
}

uint32_t hxGameWorld::updateVariableStep(hxTimer* callerTimer, hxGfxCamera* camera, const hxInputSystem* source) {
  const hxWorldSystemTable& table = tableOf(this);
  if (preStepCallback) preStepCallback(this, callerTimer, camera, callbackUser);
  FramePreparation frame;
  prepareFrame(this, callerTimer, source, &frame);
  timer.update(static_cast<double>(frame.scale) * callerTimer->scaledDt * static_cast<double>(frame.speed));
  hxTimer* t = &timer;
  const float dt = timer.scaledDtF32;
  if (sequencePlayer) table.sequences->update(sequencePlayer, this, timer.scaledTotalF32);
  if (frame.source) hxInputSystem::copyFrom(&input, frame.source, dt);
  if (coroutineWaits) table.coroutineWaits->update(coroutineWaits, dt);
  forEachDynamicComponent(this, PhasePreUpdate, [&](hxGameEntityComponent* c) { c->preUpdate(t, camera); });
  animateAndSimulate(this, camera, frame.frozen);
  if (particleSystem) table.particles->update(particleSystem, dt);
  events.flush();
  flushPending();
  if (postStepCallback) postStepCallback(this, callerTimer, camera, callbackUser);
  if (cameraBlender) table.cameraBlender->update(cameraBlender, dt);
  return 1;
}

void hxGameWorld::propagateTransforms(hxGfxCamera* camera) {
  // Each dynamic entity with its depth and its handle: the pass takes the depths in turn, so
  // parents are final before their children however deep the hierarchy.
  if (propagating) {  // a component's postUpdate started another pass: it gets an array of its own
    hxInlineArray<hxGameWorldTransformItem, 16> nested(heap);
    propagateTransformsWith(nested, camera);
    return;
  }
  propagating = 1;
  propagateTransformsWith(transformItems, camera);
  propagating = 0;
}

void hxGameWorld::propagateTransformsWith(hxInlineArray<hxGameWorldTransformItem, 16>& items, hxGfxCamera* camera) {
  items.size = 0;
  if (dynamicEntities.size > items.capacity) items.setCapacity(dynamicEntities.size);
  if (dynamicEntities.size > items.capacity) return;  // the heap is exhausted (logged by the array)
  uint32_t deepest = 0;
  for (hxGameEntity* entity : dynamicEntities) {
    uint32_t depth = 0;
    for (const hxGameEntity* e = entity; (e->flags & FlagParent) && (e = e->getParent()) != nullptr;) ++depth;
    deepest = depth > deepest ? depth : deepest;
    items.data[items.size++] = {entity, entity->handle, depth};
  }
  const Matrix4x4 identity = hxMatrix4x4Identity();
  for (uint32_t depth = 0; depth <= deepest; ++depth) {
    for (uint64_t i = 0; i < items.size; ++i) {
      const hxGameWorldTransformItem item = items[i];
      hxGameEntity* entity = item.entity;
      if (item.depth != depth || entity->handle != item.handle || entity->getWorld() != this) continue;
      if (depth > 0 && (entity->flags & FlagTransform)) {
        entity->setWorldTransform(hxMatrix4x4Multiply(parentOffset(entity, identity), entity->getParentJointMatrix()));
        if (entity->handle != item.handle || entity->getWorld() != this) continue;
      }
      // Without a component implementing postUpdate and without joints it would do nothing.
      if ((entity->componentPhases & PhasePostUpdate) || (entity->flags & FlagJoints)) entity->postUpdate(&timer, camera);
    }
  }
}

// ---- time scales ----

void hxGameWorld::ageTimeScales(float dt) {
  // Each entry's fate is its own, so ageing from the last entry down removes the same entries,
  // in the same order (highest index first), as marking them all and removing afterwards.
  for (uint64_t i = timeScales.size; i > 0; --i) {
    hxTimeScaleEntry& entry = timeScales[i - 1];
    const float elapsed = entry.elapsed + dt;
    if (elapsed >= entry.duration) {
      timeScales.removeAt(i - 1);
    } else {
      entry.elapsed = elapsed;
    }
  }
}

float hxGameWorld::getTimeScale() const {
  float product = 1.0f;
  for (const hxTimeScaleEntry& entry : timeScales) {
    const float fadeIn = entry.fadeIn == 0.0f ? 1.0f : std::fmin(entry.elapsed / entry.fadeIn, 1.0f);
    float fadeOut = 1.0f;
    if (entry.fadeOut != 0.0f) {
      const float into = (entry.elapsed - (entry.duration - entry.fadeOut)) / entry.fadeOut;
      fadeOut = 1.0f - (into < 0.0f ? 0.0f : into > 1.0f ? 1.0f : into);
    }
    product *= fadeOut * fadeIn * (entry.scale - 1.0f) + 1.0f;
  }
  return product;
}

bool hxGameWorld::pushTimeScale(float scale, float duration, float fadeIn, float fadeOut) {
  if (timeScales.pushBack({scale, duration, fadeIn, fadeOut, 0.0f})) return true;
  hxLogStub("world: no room for another time scale\n");
  return false;
}

void hxGameWorld::popTimeScale() {
  if (timeScales.size) timeScales.removeAt(timeScales.size - 1);
}

void hxGameWorld::clearTimeScale() { timeScales.clear(); }

void hxGameWorld::resetSequences() {
  const hxWorldSequencesOps* ops = tableOf(this).sequences;
  if (sequencePlayer && ops->reset) ops->reset(sequencePlayer);
}

// ---- callbacks of the per-world systems ----

void hxGameWorld::onSequenceStarted(hxSequencePlayer*, hxSequence* sequence, const char*, void* user) {
  hxGameWorld* world = static_cast<hxGameWorld*>(user);
  const hxWorldSystemTable& table = tableOf(world);
  if (!world->sequencePlayer || !world->cameraBlender) return;
  hxWorldSequenceState state;
  table.sequences->state(sequence, &state);
  if (state.definitionFlags & SequenceFlagCamera)
    table.cameraBlender->addCameraSource(world->cameraBlender, state.blendIn, table.sequences->evaluateCamera, sequence);
}

void hxGameWorld::onSequenceFinished(hxSequencePlayer*, hxSequence* sequence, const char* name, void* user) {
  hxGameWorld* world = static_cast<hxGameWorld*>(user);
  const hxWorldSystemTable& table = tableOf(world);
  if (table.sequenceFinished) table.sequenceFinished(world->engineSystems, world, sequence, name);
  if (!world->sequencePlayer || !world->cameraBlender) return;
  hxWorldSequenceState state;
  table.sequences->state(sequence, &state);
  if (state.definitionFlags & SequenceFlagCamera)
    table.cameraBlender->removeCameraSource(world->cameraBlender, state.blendOut, table.sequences->evaluateCamera,
                                            sequence);
}

void hxGameWorld::cameraRayQuery(hxCameraRayResult* out, const Vector3& from, const Vector3& to, void* user) {
  const hxGameWorld* world = static_cast<const hxGameWorld*>(user);
  *out = {};
  if (!world->physicsWorld) return;
  hxPhysicsRayHit hit{};
  const bool found = tableOf(world).physics->rayQuery(world->physicsWorld, from, to, 1, 2, &hit);
  out->point = hit.point;
  out->normal = hit.normal;
  out->hit = found && hit.object ? 1 : 0;
}

void hxGameWorld::onEntityDestroyed(hxGameEntity* entity, void*) {
  if (hxGameWorld* world = entity->getWorld()) world->removeEntityImmediate(entity);
}
