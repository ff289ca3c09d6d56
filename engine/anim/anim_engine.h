// hxAnimEngine: the engine-wide owner of animation resources. Four reference-counted caches
// chained as the resources are (a layer set loads its state sets through the state-set cache,
// a state set its trees, a tree its clips), the animation heap every resource, instance and
// cache entry comes from, and the pose scratch stack. The game object holds it by value;
// start-up lays the heap and the stack over their regions and links the caches, shutdown
// forgets every entry and destroys the heap, which takes every resource with it. The thread
// that runs the game update and level loading (never both at once); no lock.
#pragma once
#include <cstdint>

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_resource_cache.h"
#include "engine/anim/anim_scratch_stack.h"
#include "engine/anim/anim_tree.h"
#include "engine/core/heap.h"

struct hxAnimLayersDefinition;
struct hxAnimLayersInstance;
struct hxAnimStatesDefinition;
struct hxJobSystem;

struct hxAnimClipCache : hxAnimResourceCache<hxAnimClip> {};

struct hxAnimTreeCache : hxAnimResourceCache<hxAnimTree> {
  hxAnimClipCache* clipCache = nullptr;
  uint32_t seed = 0;  // shared by every random-offset node
};

struct hxAnimStateSetCache : hxAnimResourceCache<hxAnimStatesDefinition> {
  hxAnimTreeCache* treeCache = nullptr;
};

struct hxAnimLayersCache : hxAnimResourceCache<hxAnimLayersDefinition> {
  hxAnimScratchStack* scratch = nullptr;
  hxAnimStateSetCache* stateSetCache = nullptr;
};

struct hxAnimEngine {
  hxAnimClipCache clipCache;
  hxAnimTreeCache treeCache;
  hxAnimStateSetCache stateSetCache;
  hxAnimLayersCache layersCache;
  hxHeap heap = {nullptr};
  hxAnimScratchStack scratch = {};
  hxJobSystem* jobSystem = nullptr;

  // Lays the heap over [heapBase, + heapBytes) and the scratch stack over [scratchBase, +
  // scratchBytes), points every cache at the heap and fileSystem, links them and seeds the tree
  // cache with 1. False (logged) when the heap cannot be made; the engine is then unusable.
  static bool startup(hxAnimEngine* engine, void* heapBase, uint64_t heapBytes, void* scratchBase,
                      uint64_t scratchBytes, hxFileSystem* fileSystem, hxJobSystem* jobSystem);
  // Forgets every entry of the layer-set, state-set, tree and clip caches, then destroys the
  // heap. Resources are not destroyed one by one.
  static void shutdown(hxAnimEngine* engine);

  // The clip of a clip file, shared; null (logged) when it is missing or malformed.
  static hxAnimClip* getClip(hxAnimClipCache* cache, const char* fileName);
  // Drops one reference of a clip (a tree's destruction releases its clips so).
  static void releaseClip(hxAnimClipCache* cache, hxAnimClip* clip);
  // Reads a clip file through the cache's file system onto its heap; null (logged) on failure.
  // The clip's hash is the file name's.
  static hxAnimClip* loadClip(hxAnimClipCache* cache, const char* fileName);

  // The tree of an anim-tree file, shared; null (logged) when it or one of its clips is missing
  // or malformed.
  static hxAnimTree* getAnimTree(hxAnimTreeCache* cache, const char* fileName);
  // Drops one reference of a tree; the last one destroys it.
  static void releaseAnimTree(hxAnimTreeCache* cache, hxAnimTree* tree);
  // Reads an anim-tree file through the cache's file system and takes its clips from the clip
  // cache; null (logged, every clip taken released again) on failure.
  static hxAnimTree* loadAnimTree(hxAnimTreeCache* cache, const char* fileName);
  // The tree a file's bytes describe, its clips named but not fetched, in a new arena on heap;
  // null (logged) when malformed: no nodes, more than 255 clips or nodes, an unknown node type,
  // a clip or input index out of range, an input cycle, a bad string.
  static hxAnimTree* parseAnimTree(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path);
  // Releases the tree's clips, resets its nodes to the base table and frees it.
  static void destroyAnimTree(hxAnimClipCache* clipCache, hxAnimTree* tree);

  // The state set of a state file, shared; null (logged) when it or one of its trees is missing
  // or malformed.
  static hxAnimStatesDefinition* getAnimStates(hxAnimStateSetCache* cache, const char* fileName);
  // Drops one reference of a state set; the last one (or the first, for a set built in code)
  // destroys it.
  static void releaseAnimStates(hxAnimStateSetCache* cache, hxAnimStatesDefinition* definition);
  // Reads a state file and takes its trees from the tree cache; null (logged, every tree taken
  // released again) when the file is malformed (no states, more than 255, a default state out of
  // range, a bad string) or a tree cannot be had.
  static hxAnimStatesDefinition* loadAnimStates(hxAnimStateSetCache* cache, const char* fileName);
  // A set built in code with one state of fadeTime named stateName over jointCount joints; the
  // caller stores the state's tree. Null (logged) without memory.
  static hxAnimStatesDefinition* createSingleStateSet(hxAnimStateSetCache* cache, float fadeTime,
                                                      const char* stateName, uint32_t jointCount);
  // Releases the set's trees and frees it.
  static void destroyAnimStates(hxAnimTreeCache* treeCache, hxAnimStatesDefinition* definition);

  // The layer set of a layer file, shared; null (logged) when it or anything it names is
  // missing or malformed.
  static hxAnimLayersDefinition* getAnimLayers(hxAnimLayersCache* cache, const char* fileName);
  static void releaseAnimLayers(hxAnimLayersCache* cache, hxAnimLayersDefinition* definition);
  // Reads a layer file, takes its state sets from the state-set cache, builds the joint table and
  // evaluates the reference pose at time 0; null (logged, every state set taken released again)
  // when the file is malformed (no layers or more than 65,535, a blend mode other than 0 or 1, a
  // bad string), a state set cannot be had or the joint table cannot be built.
  static hxAnimLayersDefinition* loadAnimLayers(hxAnimLayersCache* cache, const char* fileName);
  // A set built in code with one layer of default weight over jointCount joints, its reference
  // pose identity; the caller stores the state set and builds the joint table.
  static hxAnimLayersDefinition* createSingleLayerSet(hxAnimLayersCache* cache, float weight, uint32_t jointCount);
  // Releases the set's state sets and frees it.
  static void destroyAnimLayers(hxAnimLayersCache* cache, hxAnimLayersDefinition* definition);
  // The union of every layer's joints by name, in layer order, from the track names of the
  // first clip of each layer's state-0 tree, with one joint map per layer into it. False
  // (logged) when a layer's state-0 tree has no clip, its first clip has fewer tracks than the
  // layer's joints, or the table would pass 65,535 joints.
  static bool buildJointTable(hxAnimLayersCache* cache, hxAnimLayersDefinition* definition);
  // A new instance playing one clip once from time 0 over a set built in code; null (logged)
  // when the clip cannot be had. The owner destroys the instance, frees the record and releases
  // instance->definition, which takes the set, its state set, its tree and the clip.
  static hxAnimLayersInstance* createClipLayersInstance(hxAnimEngine* engine, const char* clipName);
  // A new instance playing tree (whose reference it takes) in state "state01" of a one-layer set
  // built in code; null (logged, the tree released) without memory or a joint table. Released
  // as createClipLayersInstance's.
  static hxAnimLayersInstance* createTreeLayersInstance(hxAnimEngine* engine, hxAnimTree* tree);
};
