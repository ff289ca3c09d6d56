#include "engine/render/texture_cache.h"

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/gfx_device.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kTextureNameCapacity = 256;
constexpr uint32_t kMaxTextureName = 247;  // leaves room for the suffixes and the terminator
constexpr char kTextureSuffix[] = "_win_d3d";

// Header words (byte offset = 4 x word).
enum : uint32_t {
  kWordVersion = 1,
  kWordKept = 2,
  kWordKind = 3,
  kWordWidth = 4,
  kWordHeight = 5,
  kWordMipLevels = 7,
  kWordArraySize = 8,
  kWordFormat = 9,
  kWordSampleCount = 10,
  kWordSampleQuality = 11,
  kWordUsage = 12,
  kWordViewFormat = 13,
};
// Header bytes of versions 1, 2 and 3.
constexpr uint64_t kHeaderBytes[3] = {56, 72, 76};
constexpr uint64_t kTableEntryBytes = 12;
constexpr uint64_t kAfterTableBytes = 8;

uint32_t headerWord(const uint8_t* bytes, uint32_t word) { return hxReadU32(bytes, 4ull * word); }

// The two 16-bit formats become R8G8B8A8 for the device.
uint32_t deviceFormat(uint32_t format) {
  return format == hxGpuFormatB5G6R5Unorm || format == hxGpuFormatB5G5R5A1Unorm ? uint32_t(hxGpuFormatR8G8B8A8Unorm)
                                                                                 : format;
}

uint8_t expand5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
uint8_t expand6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }

// One 16-bit texel as R, G, B, A bytes. B5G6R5 keeps blue in the low bits; B5G5R5A1 keeps
// alpha in bit 15.
void convertTexel(uint32_t format, uint32_t v, uint8_t* out) {
  if (format == hxGpuFormatB5G6R5Unorm) {
    out[0] = expand5(v >> 11 & 31);
    out[1] = expand6(v >> 5 & 63);
    out[2] = expand5(v & 31);
    out[3] = 255;
  } else {
    out[0] = expand5(v >> 10 & 31);
    out[1] = expand5(v >> 5 & 31);
    out[2] = expand5(v & 31);
    out[3] = v & 0x8000 ? 255 : 0;
  }
}

// Rewrites the subresources of a 16-bit texture as R8G8B8A8 rows of width x 4 bytes in one
// block of heap; the records then point into it. Null when the heap is exhausted.
uint8_t* convertTexels(hxHeap* heap, uint32_t format, uint32_t width, uint32_t height, uint32_t mips, uint32_t count,
                       hxGpuSubresourceData* subresources) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i)
    total += 4ull * hxGpuMipSize(width, i % mips) * hxGpuMipSize(height, i % mips);
  uint8_t* block = static_cast<uint8_t*>(hxAlloc(heap, total));
  if (!block) return nullptr;
  uint8_t* out = block;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = hxGpuMipSize(width, i % mips);
    const uint32_t h = hxGpuMipSize(height, i % mips);
    hxGpuSubresourceData& s = subresources[i];
    const uint8_t* rows = static_cast<const uint8_t*>(s.bytes);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* texel = rows + uint64_t(y) * s.rowPitch;
      for (uint32_t x = 0; x < w; ++x, texel += 2) convertTexel(format, uint32_t(texel[0]) | uint32_t(texel[1]) << 8, out + (uint64_t(y) * w + x) * 4);
    }
    s = {out, 4 * w * h, 4 * w, 4 * w * h};
    out += 4ull * w * h;
  }
  return block;
}

bool rejectTexture(const char* name, const char* why) {
  hxLogStub("texture '%s': %s\n", name, why);
  return false;
}

hxTexture* loadRecord(const char* decoratedName, uint32_t key, void* context) {
  hxTextureCache* cache = static_cast<hxTextureCache*>(context);
  hxTexture* record = static_cast<hxTexture*>(hxAlloc(cache->heap, sizeof(hxTexture)));
  if (!record) {
    hxLogStub("texture '%s': out of memory for the record\n", decoratedName);
    return nullptr;
  }
  *record = {};
  cache->loadTexture(decoratedName, record);
  record->key = key;
  return record;
}

void destroyRecord(hxTexture* record, void* context) {
  hxTextureCache* cache = static_cast<hxTextureCache*>(context);
  if (record->view) record->view->release();
  if (record->resource) record->resource->release();
  hxFree(cache->heap, record);
}

}  // namespace

bool hxReadTextureFile(hxGfxDevice* device, hxHeap* heap, const uint8_t* bytes, uint64_t size, hxTexture* record,
                       const char* name) {
  record->resource = nullptr;
  record->view = nullptr;
  if (size < kHeaderBytes[0]) return rejectTexture(name, "shorter than its header");
  const uint32_t version = headerWord(bytes, kWordVersion);
  const uint64_t headerBytes = kHeaderBytes[version < 2 ? 0 : version > 3 ? 2 : version - 1];
  if (size < headerBytes) return rejectTexture(name, "shorter than its header");
  record->headerWord2 = headerWord(bytes, kWordKept);
  record->kind = headerWord(bytes, kWordKind);
  // The record keeps the kind it read (a caller may ask), but a kind no view dimension stands
  // for creates nothing and is refused like any other header fault.
  if (record->kind != hxTextureKind2D && record->kind != hxTextureKindCube) {
    hxLogStub("texture '%s': unknown kind %u (1 is 2D, 3 is cube); nothing is created\n", name, record->kind);
    return false;
  }

  const uint32_t width = headerWord(bytes, kWordWidth);
  const uint32_t height = headerWord(bytes, kWordHeight);
  const uint32_t mips = headerWord(bytes, kWordMipLevels);
  const uint32_t arraySize = headerWord(bytes, kWordArraySize);
  const uint32_t format = headerWord(bytes, kWordFormat);
  // Sizes beyond the device's limit are refused before anything is sized or converted: the
  // conversion's and the table's sizes are computed from them.
  if (width == 0 || height == 0 || width > hxGpuMaxTextureSize || height > hxGpuMaxTextureSize) {
    return rejectTexture(name, "its width or height is outside what the device creates");
  }
  const uint64_t count = uint64_t(mips) * arraySize;
  if (count == 0) return rejectTexture(name, "no mip levels or no slices");
  if (size - headerBytes < kAfterTableBytes || count > (size - headerBytes - kAfterTableBytes) / kTableEntryBytes) {
    return rejectTexture(name, "the subresource table runs past the end of the file");
  }
  const uint64_t dataStart = headerBytes + count * kTableEntryBytes + kAfterTableBytes;
  const uint64_t dataBytes = size - dataStart;

  hxGpuSubresourceData* subresources =
      static_cast<hxGpuSubresourceData*>(hxAlloc(heap, count * sizeof(hxGpuSubresourceData)));
  if (!subresources) return rejectTexture(name, "out of memory for the subresource table");
  bool fits = true;
  for (uint32_t i = 0; fits && i < count; ++i) {
    const uint64_t entry = headerBytes + i * kTableEntryBytes;
    const uint32_t rowPitch = hxReadU32(bytes, entry);
    const uint32_t slicePitch = hxReadU32(bytes, entry + 4);
    const uint32_t offset = hxReadU32(bytes, entry + 8);
    const uint32_t mip = i % mips;
    // Every row at its pitch, the last one minimal, must lie inside the texel data; a pitch
    // below a row's own bytes or a format without a size is refused.
    const uint64_t need = hxGpuFormatSourceSize(format, hxGpuMipSize(width, mip), hxGpuMipSize(height, mip), rowPitch);
    // The record's byte count is 32 bits: a subresource that needs more is refused, and the
    // bytes after it beyond 32 bits are not offered.
    fits = need > 0 && need <= UINT32_MAX && offset <= dataBytes && need <= dataBytes - offset;
    const uint64_t available = dataBytes - offset < UINT32_MAX ? dataBytes - offset : UINT32_MAX;
    if (fits) subresources[i] = {bytes + dataStart + offset, uint32_t(available), rowPitch, slicePitch};
  }
  if (!fits) {
    hxFree(heap, subresources);
    return rejectTexture(name, "a subresource lies outside the texel data, or its pitch or format is invalid");
  }
  uint8_t* converted = nullptr;
  if (deviceFormat(format) != format) {
    converted = convertTexels(heap, format, width, height, mips, uint32_t(count), subresources);
    if (!converted) {
      hxFree(heap, subresources);
      return rejectTexture(name, "out of memory for the converted texels");
    }
  }

  const bool cube = record->kind == hxTextureKindCube;
  const hxGpuTexture2DDesc desc = {width,
                                   height,
                                   mips,
                                   arraySize,
                                   deviceFormat(format),
                                   {headerWord(bytes, kWordSampleCount), headerWord(bytes, kWordSampleQuality)},
                                   headerWord(bytes, kWordUsage),
                                   hxGpuBindShaderResource,
                                   0,
                                   cube ? uint32_t(hxGpuMiscTextureCube) : 0u};
  hxGpuTexture2D* texture = nullptr;
  const hxGpuResult created = device->device->createTexture2D(&desc, subresources, &texture);
  hxFree(heap, converted);
  hxFree(heap, subresources);
  if (!hxGpuSucceeded(created)) return rejectTexture(name, "the device refused the texture");

  const hxGpuShaderResourceViewDesc viewDesc = {
      deviceFormat(headerWord(bytes, kWordViewFormat)),
      cube ? uint32_t(hxGpuSrvDimensionTextureCube) : uint32_t(hxGpuSrvDimensionTexture2D), 0, hxGpuAllMips};
  hxGpuShaderResourceView* view = nullptr;
  if (!hxGpuSucceeded(device->device->createShaderResourceView(texture, &viewDesc, &view))) {
    texture->release();
    return rejectTexture(name, "the device refused the view");
  }
  record->resource = texture;
  record->view = view;
  return true;
}

hxTextureCache::hxTextureCache() : textures(nullptr, loadRecord, destroyRecord, this) {}

void hxTextureCache::init(hxFileSystem* files, hxHeap* memory, hxGfxDevice* gfxDevice) {
  fileSystem = files;
  heap = memory;
  device = gfxDevice;
  textures.map.setHeap(memory);
}

void hxTextureCache::clear() { textures.map.clear(); }

namespace {

// The name as the cache keys it: cut at kMaxTextureName characters, with the platform suffix.
// False when it was cut.
bool decorate(const char* name, char (&decorated)[kTextureNameCapacity]) {
  size_t length = std::strlen(name);
  const bool whole = length <= kMaxTextureName;
  if (!whole) length = kMaxTextureName;
  std::memcpy(decorated, name, length);
  std::memcpy(decorated + length, kTextureSuffix, sizeof(kTextureSuffix));
  return whole;
}

}  // namespace

hxTexture* hxTextureCache::get(const char* name) {
  char decorated[kTextureNameCapacity];
  if (!decorate(name, decorated))
    hxLogStub("texture '%.*s...': the name is longer than %u characters and is cut there\n", int(kMaxTextureName), name,
              kMaxTextureName);
  return textures.acquire(decorated);
}

hxTexture* hxTextureCache::find(const char* name) {
  char decorated[kTextureNameCapacity];
  decorate(name, decorated);
  const auto* entry = textures.find(hxHashFnv1a(decorated));
  return entry ? entry->value : nullptr;
}

void hxTextureCache::release(hxTexture* texture) { textures.release(texture->key); }

void hxTextureCache::loadTexture(const char* decoratedName, hxTexture* record) {
  uint64_t size = 0;
  uint8_t* bytes = hxReadAssetFile(fileSystem, heap, decoratedName, &size);
  if (!bytes) return;  // the empty record stands in for the texture
  hxReadTextureFile(device, heap, bytes, size, record, decoratedName);
  hxFree(heap, bytes);
}
