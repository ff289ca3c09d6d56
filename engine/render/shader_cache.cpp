#include "engine/render/shader_cache.h"

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/gfx_device.h"

#include <cstring>

namespace {

constexpr uint32_t kNameCapacity = 256;
constexpr uint32_t kMaxLogicalName = 250;  // leaves room for the suffix and the terminator
constexpr char kPlatformSuffix[] = "_hlsl";
constexpr uint64_t kLengthOffset = 8;
constexpr uint64_t kBytecodeOffset = 12;

// What differs between the stages: their tables and the device call.
template <class Shader>
struct Stage;

template <>
struct Stage<hxGpuVertexShader> {
  static constexpr const char* kName = "vertex";
  static hxShaderTables<hxGpuVertexShader>& tables(hxShaderCache* cache) { return cache->vertex; }
  static hxGpuVertexShader* create(hxGfxDevice* device, const void* code, uint64_t length) {
    return device->createVertexShader(code, length);
  }
};

template <>
struct Stage<hxGpuPixelShader> {
  static constexpr const char* kName = "pixel";
  static hxShaderTables<hxGpuPixelShader>& tables(hxShaderCache* cache) { return cache->pixel; }
  static hxGpuPixelShader* create(hxGfxDevice* device, const void* code, uint64_t length) {
    return device->createPixelShader(code, length);
  }
};

// The bucket key of an object: FNV-1a over the pointer's bytes, lowest first. Only the low bits
// choose the bucket, and those do not depend on how the bytes are widened.
uint32_t pointerKey(const void* p) {
  const uintptr_t value = uintptr_t(p);
  return hxHashFnv1a(&value, sizeof(value));
}

// The device's log lines name a shader by its object name: the file's own name ("gamma.pso") says
// which program a line is about, where the default serial ("ps12") does not.
void nameShader(hxGpuObject* shader, const char* decoratedName) {
  const char* base = std::strrchr(decoratedName, '/');
  base = base ? base + 1 : decoratedName;
  char name[kNameCapacity];
  const size_t length = std::strlen(base) - (sizeof(kPlatformSuffix) - 1);
  std::memcpy(name, base, length);
  name[length] = 0;
  shader->setName(name);
}

// A file the cache refuses is asked for by every user of the program (and read again each time,
// as nothing null is cached): its refusal is logged at the first of them only.
template <class Shader>
Shader* loadShader(const char* decoratedName, uint32_t key, void* context) {
  hxShaderCache* cache = static_cast<hxShaderCache*>(context);
  hxRefusalMemo<128>& refused = Stage<Shader>::tables(cache).refused;
  uint64_t size = 0;
  uint8_t* bytes = hxReadAssetFile(cache->fileSystem, cache->heap, decoratedName, &size);
  if (!bytes) return nullptr;
  Shader* shader = nullptr;
  if (size < kBytecodeOffset || hxReadU32(bytes, kLengthOffset) > size - kBytecodeOffset) {
    if (refused.first(key)) {
      hxLogStub("shader '%s': the bytecode length runs past the end of the file (logged once for this name)\n",
                decoratedName);
    }
  } else {
    shader = Stage<Shader>::create(cache->device, bytes + kBytecodeOffset, hxReadU32(bytes, kLengthOffset));
    if (!shader && refused.first(key)) {
      hxLogStub("shader '%s': the device refused the %s shader (logged once for this name)\n", decoratedName,
                Stage<Shader>::kName);
    }
  }
  hxFree(cache->heap, bytes);
  if (!shader) return nullptr;
  refused.forget(key);  // loaded: a later refusal of the name is news again
  nameShader(shader, decoratedName);
  if (!Stage<Shader>::tables(cache).reverse.bucket(pointerKey(shader)).append({shader, key})) {
    shader->release();
    return nullptr;
  }
  ++Stage<Shader>::tables(cache).reverse.count;
  return shader;
}

template <class Shader>
hxListNode<hxShaderReverseEntry>* findReverse(hxShaderTables<Shader>& tables, const Shader* shader) {
  for (auto* node = tables.reverse.bucket(pointerKey(shader)).head; node; node = node->next)
    if (node->payload.shader == shader) return node;
  return nullptr;
}

// The last reference is gone: the reverse entry goes too, then the object.
template <class Shader>
void destroyShader(Shader* shader, void* context) {
  hxShaderTables<Shader>& tables = Stage<Shader>::tables(static_cast<hxShaderCache*>(context));
  if (auto* node = findReverse(tables, shader)) {
    tables.reverse.bucket(pointerKey(shader)).unlink(node);
    --tables.reverse.count;
  }
  shader->release();
}

template <class Shader>
Shader* load(hxShaderCache* cache, const char* name) {
  const size_t length = std::strlen(name);
  if (length > kMaxLogicalName) {
    hxLogStub("shader '%.*s...': the name is longer than %u characters\n", int(kMaxLogicalName), name, kMaxLogicalName);
    return nullptr;
  }
  char decorated[kNameCapacity];
  std::memcpy(decorated, name, length);
  std::memcpy(decorated + length, kPlatformSuffix, sizeof(kPlatformSuffix));
  return Stage<Shader>::tables(cache).names.acquire(decorated);
}

template <class Shader>
void release(hxShaderCache* cache, Shader* shader) {
  hxShaderTables<Shader>& tables = Stage<Shader>::tables(cache);
  const auto* node = findReverse(tables, shader);
  if (!node) {
    hxLogStub("shader cache: release of a %s shader it does not hold\n", Stage<Shader>::kName);
    return;
  }
  tables.names.release(node->payload.key);
}

}  // namespace

hxShaderCache::hxShaderCache()
    : vertex(loadShader<hxGpuVertexShader>, destroyShader<hxGpuVertexShader>, this),
      pixel(loadShader<hxGpuPixelShader>, destroyShader<hxGpuPixelShader>, this) {}

void hxShaderCache::init(hxFileSystem* files, hxHeap* memory, hxGfxDevice* gfxDevice) {
  fileSystem = files;
  heap = memory;
  device = gfxDevice;
  vertex.names.map.setHeap(memory);
  vertex.reverse.setHeap(memory);
  vertex.refused.keys.setHeap(memory);
  pixel.names.map.setHeap(memory);
  pixel.reverse.setHeap(memory);
  pixel.refused.keys.setHeap(memory);
}

void hxShaderCache::clear() {
  vertex.names.map.clear();
  vertex.reverse.clear();
  vertex.refused.keys.clear();
  pixel.names.map.clear();
  pixel.reverse.clear();
  pixel.refused.keys.clear();
}

hxGpuVertexShader* hxShaderCache::loadVertexShader(const char* name) { return load<hxGpuVertexShader>(this, name); }
hxGpuPixelShader* hxShaderCache::loadPixelShader(const char* name) { return load<hxGpuPixelShader>(this, name); }
void hxShaderCache::release(hxGpuVertexShader* shader) { ::release(this, shader); }
void hxShaderCache::release(hxGpuPixelShader* shader) { ::release(this, shader); }

hxShaderProgram* hxCreateShaderProgram(hxHeap* heap, hxGpuVertexShader* vertex, hxGpuPixelShader* pixel) {
  hxShaderProgram* program = static_cast<hxShaderProgram*>(hxAlloc(heap, sizeof(hxShaderProgram)));
  if (!program) {
    hxLogStub("graphics: out of memory for a shader program\n");
    return nullptr;
  }
  *program = {vertex, nullptr, nullptr, nullptr, pixel};
  return program;
}
