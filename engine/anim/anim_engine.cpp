/*
 * Starts and stops the animation engine and loads clips. The adapters in the anonymous namespace
 * give the engine's load and destroy functions the callback shape the resource caches call, with
 * each cache passing itself as context and the second argument ignored. Start-up makes the heap
 * first and gives up if that fails, then links each cache to the one below it. Shutdown clears the
 * caches from layer sets down to clips before destroying the heap.
 */
#include "engine/anim/anim_engine.h"

#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/core/asset_file.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"

namespace {

hxAnimClip* readClipFile(const char* name, uint32_t, void* context) {
  return hxAnimEngine::loadClip(static_cast<hxAnimClipCache*>(context), name);
}

void destroyClip(hxAnimClip* clip, void*) { hxAnimClip::destroy(clip); }

hxAnimTree* readTreeFile(const char* name, uint32_t, void* context) {
  return hxAnimEngine::loadAnimTree(static_cast<hxAnimTreeCache*>(context), name);
}

// A tree's clips go back to the clip cache that the tree cache links to.
void destroyTree(hxAnimTree* tree, void* context) {
  hxAnimEngine::destroyAnimTree(static_cast<hxAnimTreeCache*>(context)->clipCache, tree);
}

hxAnimStatesDefinition* readStatesFile(const char* name, uint32_t, void* context) {
  return hxAnimEngine::loadAnimStates(static_cast<hxAnimStateSetCache*>(context), name);
}

void destroyStates(hxAnimStatesDefinition* set, void* context) {
  hxAnimEngine::destroyAnimStates(static_cast<hxAnimStateSetCache*>(context)->treeCache, set);
}

hxAnimLayersDefinition* readLayersFile(const char* name, uint32_t, void* context) {
  return hxAnimEngine::loadAnimLayers(static_cast<hxAnimLayersCache*>(context), name);
}

void destroyLayers(hxAnimLayersDefinition* set, void* context) {
  hxAnimEngine::destroyAnimLayers(static_cast<hxAnimLayersCache*>(context), set);
}

}  // namespace

bool hxAnimEngine::startup(hxAnimEngine* engine, void* heapBase, uint64_t heapBytes, void* scratchBase,
                           uint64_t scratchBytes, hxFileSystem* fileSystem, hxJobSystem* jobSystem) {
  // Stored before the heap check, so it is set even when start-up fails.
  engine->jobSystem = jobSystem;
  hxHeap::create(&engine->heap, heapBase, heapBytes);
  if (!engine->heap.mspace) {
    hxLogStub("anim engine: cannot make the animation heap over %llu bytes\n",
              static_cast<unsigned long long>(heapBytes));
    return false;
  }
  // The scratch stack and the caches are set up only once the heap exists.
  engine->scratch.init(scratchBase, scratchBytes);
  hxHeap* heap = &engine->heap;
  engine->clipCache.init(heap, fileSystem, readClipFile, destroyClip);
  engine->treeCache.init(heap, fileSystem, readTreeFile, destroyTree);
  engine->treeCache.clipCache = &engine->clipCache;
  engine->treeCache.seed = 1;
  engine->stateSetCache.init(heap, fileSystem, readStatesFile, destroyStates);
  engine->stateSetCache.treeCache = &engine->treeCache;
  engine->layersCache.init(heap, fileSystem, readLayersFile, destroyLayers);
  engine->layersCache.scratch = &engine->scratch;
  engine->layersCache.stateSetCache = &engine->stateSetCache;
  return true;
}

void hxAnimEngine::shutdown(hxAnimEngine* engine) {
  engine->layersCache.clear();
  engine->stateSetCache.clear();
  engine->treeCache.clear();
  engine->clipCache.clear();
  // Clearing mspace lets a later shutdown skip destroying the heap.
  if (engine->heap.mspace) hxHeap::destroy(&engine->heap);
  engine->heap.mspace = nullptr;
}

hxAnimClip* hxAnimEngine::getClip(hxAnimClipCache* cache, const char* fileName) { return cache->get(fileName); }

void hxAnimEngine::releaseClip(hxAnimClipCache* cache, hxAnimClip* clip) {
  // Null is ignored; the clip's hash is the key the cache releases it by.
  if (clip) cache->release(clip, clip->hash);
}

hxAnimClip* hxAnimEngine::loadClip(hxAnimClipCache* cache, const char* fileName) {
  hxAnimClip* clip = hxLoadAssetFile(cache->fileSystem, cache->heap, fileName, "anim clip", hxAnimClip::parse);
  // The hash is set only on success; releaseClip hands it back to the cache.
  if (clip) clip->hash = hxHashFnv1a(fileName);
  return clip;
}
