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

struct hxAnimStateSet;
struct hxAnimLayersDefinition;
struct hxJobSystem;

struct hxAnimClipCache : hxAnimResourceCache<hxAnimClip> {};

struct hxAnimTreeCache : hxAnimResourceCache<hxAnimTree> {
  hxAnimClipCache* clipCache = nullptr;
  uint32_t seed = 0;  // shared by every random-offset node
};

struct hxAnimStateSetCache : hxAnimResourceCache<hxAnimStateSet> {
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
};
