// hxGameWorldManager: the owner of game worlds and levels. It loads each level file once into
// its cache (keyed by the FNV-1a hash of the path) and makes a level from it for every load,
// entities and sequences included; a level is released after every world has removed it. The
// component types that level overrides reach live in libraries above this one: each registers
// the operation that applies its override kinds, and an override without one is skipped. One
// object of the engine; its records come from its heap; used by the thread that loads levels
// (the main thread between frames) and updates worlds.
#pragma once
#include <cstdint>

#include "engine/core/asset_cache.h"
#include "engine/framework/level.h"

struct hxGameEngineSystems;
struct hxGameWorld;
struct hxTextureCache;

// Applies one component override to a component of the type it was registered for. Only what
// the kind stores may be kept of the override; indices in it are checked against the
// component's own arrays.
typedef void (*hxComponentOverrideFunction)(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                            const hxComponentOverride* override);

// The component types each override kind reaches.
struct hxComponentOverrideTarget {
  uint32_t kind;
  uint32_t type;
};
constexpr uint32_t hxComponentOverrideTargetCount = 16;
extern const hxComponentOverrideTarget hxComponentOverrideTargets[hxComponentOverrideTargetCount];

struct hxGameWorldManager {
  hxGameEngineSystems* engineSystems = nullptr;
  hxHeap* heap = nullptr;
  hxAssetCache<1, hxLevelFile> levelFiles;
  hxTextureCache* textureCache = nullptr;  // light maps come from it; none without it
  hxComponentOverrideFunction overrideFunctions[hxComponentOverrideTargetCount] = {};

  // Scripts may name the manager while it exists.
  hxGameWorldManager();
  ~hxGameWorldManager();
  hxGameWorldManager(const hxGameWorldManager&) = delete;
  hxGameWorldManager& operator=(const hxGameWorldManager&) = delete;

  // Takes the systems (the graphics engine's texture cache among them) and the heap.
  void init(hxGameEngineSystems* systems, hxHeap* managerHeap);
  // Sets the operation for one kind on one type; false (logged) for a pair that no override uses.
  bool registerComponentOverride(uint32_t kind, uint32_t type, hxComponentOverrideFunction function);
  // The operation for kind on type, or null.
  hxComponentOverrideFunction findComponentOverride(uint32_t kind, uint32_t type) const;

  // Releases the world and frees it.
  void destroyGameWorld(hxGameWorld* world);

  // A new level of the file at path (read and cached on first use, else one more use of the
  // cached file): an entity per entry, made from its template with the entry's overrides, at
  // the entry's matrix and owned by the level; an instance per sequence; then every entity's
  // levelLoaded. An entry whose template is missing or refused, or whose entity cannot be made,
  // is skipped (logged). Null (logged) when the file is missing or malformed.
  hxGameLevel* loadGameLevel(const char* path);
  // Reads and parses the file at path and fetches its light maps; null (logged) when it cannot.
  // Not cached.
  hxLevelFile* readLevelFile(const char* path);
  // The level of a cached file record, which the level keeps one use of; null (logged) when the
  // heap is exhausted, the use then given back.
  hxGameLevel* instantiateLevel(uint32_t hash, hxLevelFile* file);
  // Detaches the entities whose entry keeps no parent link, destroys every entity, releases the
  // sequences, frees the level and drops its use of the file: the last use frees the file and
  // releases its light maps. Null is ignored; a level still in a world is refused (logged).
  void releaseGameLevel(hxGameLevel* level);

 private:
  static hxLevelFile* loadLevel(const char* path, uint32_t hash, void* manager);
  static void destroyLevel(hxLevelFile* file, void* manager);
};
