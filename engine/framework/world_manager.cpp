/*
 * Turns level files into levels and lets higher libraries attach component-override operations.
 * levelFiles reads each level file once, keyed by the FNV-1a hash of its path, and the file takes
 * its light-map textures from the texture cache. loadGameLevel acquires a use of the file, then
 * instantiateLevel builds the level record, its entities and its sequences in one heap block.
 * releaseGameLevel undoes this in reverse and gives the use back; the cache's last release runs
 * destroyLevel. An override operation sits in overrideFunctions at the index of its (kind, type)
 * row in hxComponentOverrideTargets.
 */
#include "engine/framework/world_manager.h"

#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/engine_systems.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/world.h"
#include "engine/render/gfx_engine.h"

// Each row's position is its slot in overrideFunctions. One kind can reach several types
// (OverrideTriggerShapeSize), and one type can take several kinds (TypeCamera).
const hxComponentOverrideTarget hxComponentOverrideTargets[hxComponentOverrideTargetCount] = {
    {OverrideMeshLightMap, TypeMesh},
    {OverrideProbeVolumeParameters, TypeLightProbeVolume},
    {OverrideProbeGrid, TypeLightProbeVolume},
    {OverrideReflectionTexture, TypeReflectionProbe},
    {OverrideLightColour, TypeLight},
    {OverrideBodyShapeSize, TypePhysicsRigidBody},
    {OverrideBodyShapeSize, TypePhysicsRigidBodyScalable},
    {OverrideCameraPerspective, TypeCamera},
    {OverrideCameraToneMap, TypeCamera},
    {OverrideLightShadowDistances, TypeLight},
    {OverrideTriggerShapeSize, TypePhysicsTriggerRegion},
    {OverrideTriggerShapeSize, TypePhysicsTriggerRegionScalable},
    {OverrideTriggerShapeSize, TypeMovingPhysicsPlatform},
    {OverridePointList, TypeLine},
    {OverridePointList, TypeCameraRail},
    {OverrideCameraClip, TypeCameraRail},
};

namespace {

// Linear search for the first row matching both kind and type, or -1. For example,
// OverrideCameraToneMap on TypeCamera is row 8.
int32_t targetIndex(uint32_t kind, uint32_t type) {
  for (uint32_t i = 0; i < hxComponentOverrideTargetCount; ++i)
    if (hxComponentOverrideTargets[i].kind == kind && hxComponentOverrideTargets[i].type == type)
      return static_cast<int32_t>(i);
  return -1;
}

// Marks entity and everything made with it as owned by a level.
void markLevelOwned(hxGameEntityManager* manager, hxGameEntity* entity) {
  // Sets the flag before descending, then recurses into attached children and into loose-child
  // handles that still resolve to an entity.
  entity->flags |= FlagLevel;
  for (uint32_t i = 0; i < entity->getNumOfChild(); ++i) markLevelOwned(manager, entity->getChild(i));
  for (uint32_t handle : entity->looseChildren)
    if (hxGameEntity* loose = manager->getEntity(handle)) markLevelOwned(manager, loose);
}

}  // namespace

// levelFiles calls loadLevel and destroyLevel with this manager as their context; the heap of its
// map is set only in init.
hxGameWorldManager::hxGameWorldManager() : levelFiles(nullptr, &loadLevel, &destroyLevel, this) {
  hxScriptRegistry::add(this, hxScriptKindWorldManager);
}

hxGameWorldManager::~hxGameWorldManager() { hxScriptRegistry::remove(this, hxScriptKindWorldManager); }

void hxGameWorldManager::init(hxGameEngineSystems* systems, hxHeap* managerHeap) {
  engineSystems = systems;
  heap = managerHeap;
  levelFiles.map.setHeap(managerHeap);
  // Without a graphics engine this stays null, so loadLevel fetches no light maps and destroyLevel
  // releases none.
  textureCache = systems && systems->gfxEngine ? &systems->gfxEngine->textureCache : nullptr;
}

bool hxGameWorldManager::registerComponentOverride(uint32_t kind, uint32_t type, hxComponentOverrideFunction function) {
  const int32_t index = targetIndex(kind, type);
  if (index < 0) {
    hxLogStub("world manager: no override of kind %u reaches component type %u\n", kind, type);
    return false;
  }
  // A later registration for the same pair replaces the earlier function, and a null function
  // clears the slot.
  overrideFunctions[index] = function;
  return true;
}

hxComponentOverrideFunction hxGameWorldManager::findComponentOverride(uint32_t kind, uint32_t type) const {
  const int32_t index = targetIndex(kind, type);
  // Null both for a pair outside the table and for a pair nothing has registered.
  return index < 0 ? nullptr : overrideFunctions[index];
}

void hxGameWorldManager::destroyGameWorld(hxGameWorld* world) { hxGameWorld::destroy(world); }

// ---- level files ----

hxLevelFile* hxGameWorldManager::loadLevel(const char* path, uint32_t hash, void* context) {
  auto* manager = static_cast<hxGameWorldManager*>(context);
  hxFileSystem* files = manager->engineSystems ? manager->engineSystems->fileSystem : nullptr;
  hxLevelFile* file = hxLoadAssetFile(files, manager->heap, path, "level", hxReadLevelFile);
  if (!file) return nullptr;
  file->hash = hash;
  // Only a file that was accepted whole takes references on textures.
  const uint64_t textures = uint64_t(file->lightMapCount) * 2;
  for (uint64_t i = 0; i < textures && manager->textureCache; ++i) {
    file->lightMapTextures[i] = manager->textureCache->get(file->lightMapNames[i]);
  }
  return file;
}

void hxGameWorldManager::destroyLevel(hxLevelFile* file, void* context) {
  auto* manager = static_cast<hxGameWorldManager*>(context);
  // Only filled slots are released, matching the gets that loadLevel made.
  const uint64_t textures = uint64_t(file->lightMapCount) * 2;
  for (uint64_t i = 0; i < textures; ++i)
    if (file->lightMapTextures[i] && manager->textureCache) manager->textureCache->release(file->lightMapTextures[i]);
  hxFreeLevelFile(file);
}

// Uses the cache's loader, but the result never enters levelFiles.
hxLevelFile* hxGameWorldManager::readLevelFile(const char* path) { return loadLevel(path, hxHashFnv1a(path), this); }

hxGameLevel* hxGameWorldManager::loadGameLevel(const char* path) {
  const uint32_t hash = hxHashFnv1a(path);
  // acquire returns the cached record with one more use, or loads it through loadLevel; null means
  // the file could not be read.
  hxLevelFile* file = levelFiles.acquire(path, hash);
  return file ? instantiateLevel(hash, file) : nullptr;
}

hxGameLevel* hxGameWorldManager::instantiateLevel(uint32_t hash, hxLevelFile* file) {
  hxGameEntityManager* manager = engineSystems ? engineSystems->entityManager : nullptr;
  // One block holds the level header, the entity-handle array and the sequence-pointer array, the
  // first two rounded up to 16 bytes. For example, 5 entries take 20 bytes, rounded to 32, so the
  // sequences start 32 bytes after the header.
  const uint64_t entityBytes = (uint64_t(file->entryCount) * sizeof(uint32_t) + 15) & ~uint64_t(15);
  const uint64_t header = (sizeof(hxGameLevel) + 15) & ~uint64_t(15);
  const uint64_t bytes = header + entityBytes + uint64_t(file->sequenceCount) * sizeof(hxSequence*);
  // Missing entity manager and failed allocation end alike: nothing is built and the use the
  // caller acquired is returned.
  auto* block = manager ? static_cast<uint8_t*>(hxAlloc(heap, bytes)) : nullptr;
  if (!block) {
    hxLogStub("level %08x: %s\n", hash, manager ? "out of memory for a level" : "no entity manager");
    levelFiles.release(hash);
    return nullptr;
  }
  // Zeroing leaves every field not set below, world among them, at zero.
  std::memset(block, 0, bytes);
  auto* level = reinterpret_cast<hxGameLevel*>(block);
  level->entities = reinterpret_cast<uint32_t*>(block + header);
  level->sequences = reinterpret_cast<hxSequence**>(block + header + entityBytes);
  level->file = file;
  level->hash = hash;
  level->cellGroupId = hxCellGroupNone;
  level->entityManager = manager;
  hxScriptRegistry::add(level, hxScriptKindLevel);

  for (uint32_t i = 0; i < file->entryCount; ++i) {
    const hxLevelEntry& entry = file->entries[i];
    // The context is a stack value pointing at this manager and the current entry, so the override
    // callbacks can use it only during this call.
    hxLevelEntryContext context{this, &entry};
    hxGameEntity* entity = manager->createEntityFromFile(entry.name, entry.templatePath, &hxGameLevel::applyAttributeOverrides,
                                                         &hxGameLevel::applyComponentOverrides, &context);
    // A skipped entry keeps hxEntityHandleNone, so entity index i always matches file entry i.
    level->entities[i] = entity ? entity->handle : hxEntityHandleNone;
    if (!entity) {
      hxLogStub("level %08x: entry %u ('%s') is skipped: no entity from its template '%s'\n", hash, i, entry.name,
                entry.templatePath);
      continue;
    }
    if (Matrix4x4* transform = entity->getWorldTransform()) *transform = file->entryMatrices[i];
    markLevelOwned(manager, entity);
  }
  // engineSystems is non-null here, because the entity manager came from it.
  hxLevelResourceCache* sequences = engineSystems->levelResourceCache;
  for (uint32_t j = 0; j < file->sequenceCount; ++j) {
    // A missing cache or sequence leaves a null slot, which releaseGameLevel skips.
    level->sequences[j] = sequences ? sequences->get(file->sequencePaths[j]) : nullptr;
    if (!level->sequences[j])
      hxLogStub("level %08x: sequence '%s' is left out\n", hash, file->sequenceNames[j]);
  }
  // levelLoaded runs in a second pass, when every entity of the level and its sequences already
  // exist.
  for (uint32_t i = 0; i < file->entryCount; ++i)
    if (hxGameEntity* entity = level->getEntity(i)) entity->levelLoaded(level);
  return level;
}

void hxGameWorldManager::releaseGameLevel(hxGameLevel* level) {
  if (!level) return;
  if (level->world) {  // the world would keep a freed level and take it apart again when it goes
    hxLogStub("world manager: level %08x is still in a world; it is not released\n", level->hash);
    return;
  }
  hxScriptRegistry::remove(level, hxScriptKindLevel);  // scripts its entities run meanwhile see it gone
  const hxLevelFile* file = level->file;
  // All detaching happens before any entity is destroyed; entries flagged LevelEntryKeepParent
  // keep their link.
  for (uint32_t i = 0; i < file->entryCount; ++i) {
    hxGameEntity* entity = level->getEntity(i);
    if (!entity || (file->entryFlags[i] & LevelEntryKeepParent)) continue;
    if (hxGameEntity* parent = entity->getParent()) parent->detachChild(entity);
  }
  for (uint32_t i = 0; i < file->entryCount; ++i) level->entityManager->destroyEntity(level->entities[i]);
  hxLevelResourceCache* sequences = engineSystems ? engineSystems->levelResourceCache : nullptr;
  for (uint32_t j = 0; j < file->sequenceCount; ++j)
    if (level->sequences[j] && sequences) sequences->release(level->sequences[j]);
  // The hash is saved before the free, and the file's use is dropped last, because the loops above
  // read the file's arrays.
  const uint32_t hash = level->hash;
  hxFree(heap, level);
  levelFiles.release(hash);
}
