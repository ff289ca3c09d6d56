/*
 * Loads shader sets and the shader variants they use. hxShaderSet::load parses a description file,
 * gets its textures through the texture cache, and copies the default parameter block, making a
 * dynamic constant buffer when parameters are declared. It then adds a variants entry keyed by the
 * FNV-1a of the set's name, which loadVariants fills with vertex and pixel shaders and with depth
 * and forward programs. The cache's names table calls loadSet and destroySet. get hands out the
 * shared set, or a private copy for sets flagged for one, and release frees such a copy before
 * dropping the reference. Draw code reaches programs by key through findVariants and getVariant.
 * Shader-set lists read from a byte stream acquire one set per entry.
 */
#include "engine/render/shader_set.h"

#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"
#include "engine/render/shader_cache.h"
#include "engine/render/texture_cache.h"

namespace {

// recordBindParameters binds a set's parameter block at constant slot 10 and its textures from
// shader-resource slot 15 on.
constexpr uint32_t kSetConstantSlot = 10;
constexpr uint32_t kTextureSlot = 15;
constexpr uint32_t kSetNameCapacity = 256;
// pixelShader maps a variant index onto the array. Index 12 is pixelShaders[0], and the depth
// pixel shader at 60 is pixelShaders[48].
constexpr uint32_t kFirstForwardPixel = 12;  // variant index of pixel shader 0
constexpr uint32_t kDepthPixel = 60;

// Each order lists every vertex index from 0 to 11 exactly once. Loads begin with the depth vertex
// shaders 8 to 11, and releases step by 4 (0, 4, 8, then 1, 5, 9, and so on).
constexpr uint32_t kVertexLoadOrder[12] = {8, 9, 10, 11, 0, 1, 4, 5, 2, 3, 6, 7};
constexpr uint32_t kVertexReleaseOrder[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
// Depth program k pairs vertexShaders[8 + k] with the depth pixel shader.
constexpr uint32_t kFirstDepthVertex = 8;


hxGpuPixelShader*& pixelShader(hxShaderSetVariants* table, uint32_t index) {
  return table->pixelShaders[index - kFirstForwardPixel];
}

// Offset of a forward program (and of its pixel shader among the forward pixel shaders).
uint32_t forwardIndex(uint32_t v, uint32_t s, uint32_t l, uint32_t p, uint32_t q) {
  // For example, v = 1, s = 2, l = 1, p = 3, q = 1 gives 48 + 32 + 8 + 6 + 1 = 95.
  return 48 * v + 16 * s + 8 * l + 2 * p + q;
}

// A description as parsed, names pointing into the file buffer.
struct Description {
  uint32_t flags;
  uint32_t textureCount;
  // These point into the file buffer, so they are valid only until load frees it.
  const char* textureNames[hxShaderSetMaxTextures];
  uint32_t parameterCount;
  hxConstantBufferMemberDesc parameters[hxShaderSetMaxParameters];
  uint32_t blockSize;
  // blockSize bytes inside the file buffer; load copies them before the buffer is freed.
  const uint8_t* defaults;
  const char* baseName;
};

// Returns false so a parse step can return its rejection directly.
bool rejectSet(const char* name, const char* why) {
  hxLogStub("shader set '%s': %s; the set is not loaded\n", name, why);
  return false;
}

// Checks every count and string against the file and the set's capacities before anything is
// created.
bool parseDescription(const uint8_t* bytes, uint64_t size, const char* name, Description* d) {
  hxByteReader r(bytes, size);
  r.u32("header");  // not read
  const uint32_t version = r.u32("header");
  d->flags = r.u32("header");
  // Files of version 6 and later carry one more header word, which is skipped.
  if (version >= 6) r.u32("header");
  d->textureCount = r.u32("header");
  // Reads are checked in groups with r.ok(), before any value from the group is trusted.
  if (!r.ok()) return rejectSet(name, "the header runs past the end of the file");
  // The count is bounded before the loop writes textureNames, whose array holds
  // hxShaderSetMaxTextures.
  if (d->textureCount > hxShaderSetMaxTextures) return rejectSet(name, "it names more than 8 textures");
  for (uint32_t i = 0; i < d->textureCount; ++i) d->textureNames[i] = r.cString("texture name");
  d->parameterCount = r.u32("parameter count");
  if (!r.ok()) return rejectSet(name, "a texture name is malformed or runs past the end of the file");
  // The same bound protects the parameters array.
  if (d->parameterCount > hxShaderSetMaxParameters) return rejectSet(name, "it declares more than 16 parameters");
  for (uint32_t i = 0; i < d->parameterCount; ++i) {
    hxConstantBufferMemberDesc& p = d->parameters[i];
    p.name = r.cString("parameter");
    p.type = r.u32("parameter");
    p.elementCount = r.u16("parameter");
    p.offset = r.u16("parameter");
  }
  r.u32("block");  // not read
  d->blockSize = r.u32("block");
  d->defaults = r.take(d->blockSize, 1, "default block");
  d->baseName = r.cString("base name");
  if (!r.ok()) return rejectSet(name, "a parameter, the default block or the base name runs past the end of the file");
  // Bounding the base name leaves room in loadVariants' 256-byte buffer for a variant suffix.
  if (std::strlen(d->baseName) > hxShaderSetMaxBaseName) return rejectSet(name, "the base name is longer than 202 characters");
  return true;
}

// A copy's texture pointers were copied without new references, so only its own arrays and record
// are freed.
void freeCopy(hxHeap* heap, hxShaderSet* copy) {
  hxFree(heap, copy->defaults);
  hxFree(heap, copy->textures);
  hxFree(heap, copy);
}

// Releases what a set holds, whatever part of a load made it; the record stays.
void releaseContents(hxShaderSetCache* cache, hxShaderSet* set) {
  // A bucket can hold other keys, so only the entry with this set's key is released and unlinked.
  auto& bucket = cache->variants.bucket(set->key);
  for (auto* node = bucket.head; node; node = node->next) {
    if (node->payload.key != set->key) continue;
    cache->releaseVariants(&node->payload.variants);
    bucket.unlink(node);
    --cache->variants.count;
    break;
  }
  // The textures array may be missing after a failed load, and an entry may be null when the
  // texture cache gave nothing.
  for (uint32_t i = 0; set->textures && i < set->textureCount; ++i)
    if (set->textures[i]) cache->textureCache->release(set->textures[i]);
  hxFree(cache->heap, set->textures);
  hxReleaseConstantBuffer(cache->device->heap, set->constantBuffer);
  hxFree(cache->heap, set->defaults);
  *set = {};
}

// The key argument is ignored; load computes set->key from the name.
hxShaderSet* loadSet(const char* name, uint32_t, void* context) {
  hxShaderSetCache* cache = static_cast<hxShaderSetCache*>(context);
  hxShaderSet* set = static_cast<hxShaderSet*>(hxAlloc(cache->heap, sizeof(hxShaderSet)));
  if (!set) {
    hxLogStub("shader set '%s': out of memory for the set\n", name);
    return nullptr;
  }
  // On failure, load has already released what it made, so only the record is freed here.
  if (hxShaderSet::load(cache, name, set)) return set;
  hxFree(cache->heap, set);
  return nullptr;
}

void destroySet(hxShaderSet* set, void* context) { static_cast<hxShaderSetCache*>(context)->releaseSet(set); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// hxShaderSet

bool hxShaderSet::load(hxShaderSetCache* cache, const char* name, hxShaderSet* set) {
  *set = {};
  uint64_t size = 0;
  uint8_t* bytes = hxReadAssetFile(cache->fileSystem, cache->heap, name, &size);
  if (!bytes) return false;
  Description d;
  if (!parseDescription(bytes, size, name, &d)) {
    hxFree(cache->heap, bytes);
    return false;
  }

  // This key links the set to its variants entry, and release and findVariants look the set up by
  // it.
  set->key = hxHashFnv1a(name);
  set->flags = d.flags;
  set->textureCount = d.textureCount;
  set->blockSize = d.blockSize;
  set->textures = static_cast<hxTexture**>(hxAlloc(cache->heap, sizeof(hxTexture*) * d.textureCount));
  set->defaults = static_cast<uint8_t*>(hxAlloc(cache->heap, d.blockSize));
  bool ok = set->textures && set->defaults;
  if (ok) {
    // A texture the cache cannot give stays null, and recordBindParameters binds a null view for
    // it.
    for (uint32_t i = 0; i < d.textureCount; ++i) set->textures[i] = cache->textureCache->get(d.textureNames[i]);
    std::memcpy(set->defaults, d.defaults, d.blockSize);
    // Without parameters, the constant buffer stays null and no constant bind is recorded.
    if (d.parameterCount != 0) {
      set->constantBuffer = hxCreateConstantBuffer(cache->device, cache->device->heap, d.blockSize, d.parameters,
                                                   d.parameterCount, d.defaults, hxGpuUsageDynamic);
      ok = set->constantBuffer != nullptr;
    }
  }
  if (ok) {
    // The entry is appended first and filled in place. loadVariants returns nothing, so shaders it
    // cannot load leave null entries rather than failing the set.
    auto* node = cache->variants.bucket(set->key).append(hxShaderSetVariantEntry{set->key, {}});
    ok = node != nullptr;
    if (ok) {
      ++cache->variants.count;
      loadVariants(cache, &node->payload.variants, d.baseName);
    }
  }
  // The buffer is freed only after loadVariants, because baseName points into it.
  hxFree(cache->heap, bytes);
  if (!ok) {
    // Only allocation failures are logged here.
    if (!set->textures || !set->defaults) hxLogStub("shader set '%s': out of memory for the set\n", name);
    // releaseContents undoes whatever part succeeded, including the variants entry.
    releaseContents(cache, set);
  }
  return ok;
}

void hxShaderSet::loadVariants(hxShaderSetCache* cache, hxShaderSetVariants* table, const char* baseName) {
  *table = {};
  char name[kSetNameCapacity];
  const size_t length = std::strlen(baseName);
  std::memcpy(name, baseName, length);
  // Each suffix is written over the previous one, right after the base name.
  for (uint32_t index : kVertexLoadOrder) {
    std::strcpy(name + length, hxShaderSetVertexSuffixes[index]);
    table->vertexShaders[index] = cache->shaderCache->loadVertexShader(name);
  }
  for (const hxShaderSetPixelVariant& variant : hxShaderSetPixelVariants) {
    std::strcpy(name + length, variant.suffix);
    pixelShader(table, variant.index) = cache->shaderCache->loadPixelShader(name);
  }

  hxHeap* heap = cache->device->heap;
  // Programs are made even when a shader is null, so a depth program is missing only when its
  // record could not be allocated.
  for (uint32_t k = 0; k < 4; ++k)
    table->depthPrograms[k] =
        hxCreateShaderProgram(heap, table->vertexShaders[kFirstDepthVertex + k], pixelShader(table, kDepthPixel));
  for (uint32_t v = 0; v < hxShaderSetVertexKinds; ++v)
    for (uint32_t s = 0; s < hxShaderSetShadowKinds; ++s)
      for (uint32_t l = 0; l < 2; ++l)
        for (uint32_t p = 0; p < hxShaderSetPointLights; ++p)
          for (uint32_t q = 0; q < hxShaderSetSpotLights; ++q) {
            // The pixel shader depends on s, l, p and q only. The vertex shader is v + 4 * l, so v
            // = 2 with a light map uses vertex shader 6. A missing pixel shader leaves the program
            // null.
            hxGpuPixelShader* pixel = table->pixelShaders[forwardIndex(0, s, l, p, q)];
            table->forwardPrograms[forwardIndex(v, s, l, p, q)] =
                pixel ? hxCreateShaderProgram(heap, table->vertexShaders[v + 4 * l], pixel) : nullptr;
          }
}

void hxShaderSet::recordBindParameters(hxShaderSet* set, hxFrameAllocator* allocator, hxRenderCommandList* list) {
  // A null set records nothing.
  if (!set) return;
  if (set->constantBuffer) {
    // UploadOnce is cleared after the first upload, so later binds skip the write. UploadAlways
    // writes the defaults on every bind.
    if (set->flags & (hxShaderSetUploadOnce | hxShaderSetUploadAlways)) {
      hxRecordBufferWrite(set->defaults, set->blockSize, set->constantBuffer, allocator, list);
      set->flags &= ~uint32_t(hxShaderSetUploadOnce);
    }
    // When append gives no command, this bind is skipped.
    if (hxRenderCommand* command = list->append()) {
      hxConstantBuffersPayload& p = command->payload.constantBuffers;
      p.blocks[0] = set->constantBuffer;
      p.startSlot = kSetConstantSlot;
      p.count = 1;
      command->executor = execSetConstantBuffers;
    }
  }
  // The texture bind is recorded even for a set with no textures, with a count of 0.
  if (hxRenderCommand* command = list->append()) {
    hxShaderResourcesPayload& p = command->payload.shaderResources;
    for (uint32_t i = 0; i < set->textureCount; ++i) p.views[i] = set->textures[i] ? set->textures[i]->view : nullptr;
    p.startSlot = kTextureSlot;
    p.count = set->textureCount;
    command->executor = execSetShaderResources;
  }
}

// ---------------------------------------------------------------------------------------------
// hxShaderSetCache

hxShaderSetCache::hxShaderSetCache() : names(nullptr, loadSet, destroySet, this) {}

void hxShaderSetCache::init(hxFileSystem* files, hxHeap* memory, hxGfxDevice* gfxDevice, hxShaderCache* shaders,
                            hxTextureCache* textures, uint32_t mode2) {
  fileSystem = files;
  heap = memory;
  device = gfxDevice;
  shaderCache = shaders;
  textureCache = textures;
  mode2Flag = mode2;
  names.map.setHeap(memory);
  variants.setHeap(memory);
}

void hxShaderSetCache::clear() {
  names.map.clear();
  variants.clear();
}

// The acquired reference is held by either the shared set or its copy. A copy shares the constant
// buffer and the texture objects but owns its array and defaults.
hxShaderSet* hxShaderSetCache::get(const char* name) {
  hxShaderSet* shared = names.acquire(name);
  if (!shared || !(shared->flags & hxShaderSetPrivateCopy)) return shared;
  hxShaderSet* copy = static_cast<hxShaderSet*>(hxAlloc(heap, sizeof(hxShaderSet)));
  hxTexture** textures = static_cast<hxTexture**>(hxAlloc(heap, sizeof(hxTexture*) * shared->textureCount));
  uint8_t* defaults = static_cast<uint8_t*>(hxAlloc(heap, shared->blockSize));
  if (!copy || !textures || !defaults) {
    hxLogStub("shader set '%s': out of memory for a private copy\n", name);
    hxFree(heap, copy);
    hxFree(heap, textures);
    hxFree(heap, defaults);
    // A failed copy returns the reference taken by acquire.
    names.release(shared->key);
    return nullptr;
  }
  *copy = *shared;
  std::memcpy(textures, shared->textures, sizeof(hxTexture*) * shared->textureCount);
  std::memcpy(defaults, shared->defaults, shared->blockSize);
  copy->textures = textures;
  copy->defaults = defaults;
  return copy;
}

void hxShaderSetCache::release(hxShaderSet* set) {
  if (!set) return;
  const uint32_t key = set->key;
  const auto* entry = names.find(key);
  if (!entry) {
    hxLogStub("shader-set cache: release of %08x, which is not cached\n", key);
    return;
  }
  // Only a copy is freed. The shared record goes when names drops its last reference.
  if ((entry->value->flags & hxShaderSetPrivateCopy) && set != entry->value) freeCopy(heap, set);
  names.release(key);
}

void hxShaderSetCache::releaseSet(hxShaderSet* set) {
  releaseContents(this, set);
  hxFree(heap, set);
}

// Programs come from the device heap, so they are freed there before the shaders are released in a
// fixed order.
void hxShaderSetCache::releaseVariants(hxShaderSetVariants* table) {
  hxHeap* programs = device->heap;
  for (hxShaderProgram* program : table->depthPrograms) hxFree(programs, program);
  for (hxShaderProgram* program : table->forwardPrograms) hxFree(programs, program);
  for (uint32_t index : kVertexReleaseOrder)
    if (table->vertexShaders[index]) shaderCache->release(table->vertexShaders[index]);
  if (hxGpuPixelShader* depth = pixelShader(table, kDepthPixel)) shaderCache->release(depth);
  for (uint32_t index = kFirstForwardPixel; index < kDepthPixel; ++index)
    if (hxGpuPixelShader* forward = pixelShader(table, index)) shaderCache->release(forward);
  *table = {};
}

hxShaderSetVariants* hxShaderSetCache::findVariants(uint32_t key) {
  for (auto* node = variants.bucket(key).head; node; node = node->next)
    if (node->payload.key == key) return &node->payload.variants;
  return nullptr;
}

hxShaderProgram* hxShaderSetCache::getVariant(uint32_t v, uint32_t s, uint32_t l, const uint32_t lightCounts[3],
                                              uint32_t key) {
  // Only the point and spot counts, lightCounts[1] and lightCounts[2], choose the program.
  const uint32_t p = lightCounts[1];
  const uint32_t q = lightCounts[2];
  if (v >= hxShaderSetVertexKinds || s >= hxShaderSetShadowKinds || l >= 2 || p >= hxShaderSetPointLights ||
      q >= hxShaderSetSpotLights) {
    hxLogStub("shader-set cache: no program for vertex kind %u, shadow %u, light map %u, %u point and %u spot lights\n",
              v, s, l, p, q);
    return nullptr;
  }
  hxShaderSetVariants* table = findVariants(key);
  if (!table) {
    hxLogStub("shader-set cache: no loaded set has the key %08x\n", key);
    return nullptr;
  }
  // This can still be null when that variant's pixel shader did not load.
  return table->forwardPrograms[forwardIndex(v, s, l, p, q)];
}

// ---------------------------------------------------------------------------------------------
// Shader-set lists

void hxShaderSetList::release(hxShaderSetListContext* context, hxShaderSetList* list) {
  if (!list) return;
  hxShaderSetListEntry* entries = list->entries();
  // Entries whose set failed to load hold null, which release ignores.
  for (uint32_t i = 0; i < list->count; ++i) context->cache->release(entries[i].set);
  hxFree(context->heap, list);
}

hxShaderSetList* hxReadShaderSetList(hxShaderSetListContext* context, hxByteReader* reader) {
  // An entry takes at least two words and a string of one byte.
  constexpr uint64_t kMinEntryBytes = 13;
  const uint32_t count = reader->u32("shader-set list count");
  // Counts too large for the remaining data are rejected before count entries are allocated.
  if (!reader->fits(count, kMinEntryBytes, "shader-set list count")) {
    hxLogStub("shader-set list: %u entries run past the end of the data\n", count);
    return nullptr;
  }
  hxShaderSetList* list = static_cast<hxShaderSetList*>(
      hxAlloc(context->heap, sizeof(hxShaderSetList) + sizeof(hxShaderSetListEntry) * count));
  if (!list) {
    reader->fail("shader-set list memory");
    hxLogStub("shader-set list: out of memory for %u entries\n", count);
    return nullptr;
  }
  list->unused = 0;
  // count tracks the filled entries, so a release after a bad entry touches only acquired sets.
  list->count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t carried = reader->i32("shader-set list entry");
    const int32_t partSlot = reader->i32("shader-set list entry");
    const char* name = reader->cString("shader-set list entry");
    if (!reader->ok()) {
      hxLogStub("shader-set list: entry %u of %u is malformed or runs past the end of the data\n", i, count);
      // A malformed entry releases every set acquired so far and frees the list.
      hxShaderSetList::release(context, list);
      return nullptr;
    }
    // A set that fails to load leaves a null entry, and reading continues.
    list->entries()[i] = {context->cache->get(name), carried, partSlot};
    list->count = i + 1;
  }
  return list;
}
