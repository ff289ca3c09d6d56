// Object lifetimes: the reference-counted base, live counts, storage of resources, views that
// hold their textures, copied shader bytes, input layouts and blobs, and failure injection.
#include "platform/gfx/internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t gLive[hxGpuKindCount];
uint32_t gSerial;
uint64_t gContentStamps;

uint64_t newContentStamp() { return __atomic_add_fetch(&gContentStamps, 1, __ATOMIC_RELAXED); }

const char* const kKindPrefix[hxGpuKindCount] = {
    "device", "context", "buf",    "tex",     "srv",     "rtv",     "dsv",
    "blend",  "sampler", "raster", "depth",   "vs",      "ps",      "layout",
    "blob",   "display", "adapter", "factory", "swapchain",
};

// Calls left before the failing one (0 = disarmed) and the result it returns.
uint32_t gCountdown[hxGpuFaultCount];
hxGpuResult gFaultResult[hxGpuFaultCount];

}  // namespace

hxGpuObject::hxGpuObject(hxGpuObjectKind kind) : kind_(kind) {
  __atomic_add_fetch(&gLive[kind], 1, __ATOMIC_RELAXED);
  uint32_t serial = __atomic_add_fetch(&gSerial, 1, __ATOMIC_RELAXED);
  std::snprintf(name_, sizeof(name_), "%s%u", kKindPrefix[kind], serial);
}

hxGpuObject::~hxGpuObject() {
  __atomic_sub_fetch(&gLive[kind_], 1, __ATOMIC_RELAXED);
  if (executor_) {
    if (backend_) executor_->retire(kind_, backend_);
    executor_->release();
  }
}

void hxGpuObject::setName(const char* name) {
  std::snprintf(name_, sizeof(name_), "%s", name ? name : "");
}

uint32_t hxGpuLiveObjectCount(hxGpuObjectKind kind) {
  return kind < hxGpuKindCount ? __atomic_load_n(&gLive[kind], __ATOMIC_RELAXED) : 0;
}

uint32_t hxGpuLiveObjectTotal() {
  uint32_t total = 0;
  for (uint32_t k = 0; k < hxGpuKindCount; ++k) total += hxGpuLiveObjectCount(hxGpuObjectKind(k));
  return total;
}

void hxGpuInjectFault(hxGpuFault kind, uint32_t nth, hxGpuResult result) {
  if (kind >= hxGpuFaultCount) return;
  __atomic_store_n(&gFaultResult[kind], result, __ATOMIC_RELAXED);
  __atomic_store_n(&gCountdown[kind], nth, __ATOMIC_RELEASE);
}

void hxGpuClearFaults() {
  for (uint32_t k = 0; k < hxGpuFaultCount; ++k) __atomic_store_n(&gCountdown[k], 0u, __ATOMIC_RELEASE);
}

bool hxGpuShouldFail(hxGpuFault kind, hxGpuResult* result) {
  uint32_t current = __atomic_load_n(&gCountdown[kind], __ATOMIC_ACQUIRE);
  while (current != 0) {
    if (__atomic_compare_exchange_n(&gCountdown[kind], &current, current - 1, true, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      if (current != 1) return false;
      *result = __atomic_load_n(&gFaultResult[kind], __ATOMIC_RELAXED);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

hxGpuResource::hxGpuResource(hxGpuObjectKind kind, uint32_t usage, uint32_t bind, uint32_t cpu)
    : hxGpuObject(kind), usage_(usage), bindFlags_(bind), cpuAccessFlags_(cpu) {}

hxGpuResource::~hxGpuResource() {
  std::free(data_);
  delete[] mapped_;
  delete[] fills_;
}

hxGpuBuffer::hxGpuBuffer(const hxGpuBufferDesc& desc)
    : hxGpuResource(hxGpuKindBuffer, desc.usage, desc.bindFlags, desc.cpuAccessFlags), desc_(desc) {}

hxGpuTexture2D::hxGpuTexture2D(const hxGpuTexture2DDesc& desc)
    : hxGpuResource(hxGpuKindTexture2D, desc.usage, desc.bindFlags, desc.cpuAccessFlags), desc_(desc) {}

hxGpuTexture2D::~hxGpuTexture2D() { delete[] offsets_; }

uint8_t* hxGpuTexture2D::subresourceData(uint32_t subresource) {
  if (subresource >= subresourceCount()) return nullptr;
  settleFills();
  fills_[subresource].bytes = 0;
  return hxGpuBuilder::bytes(this) + offsets_[subresource];
}

const uint8_t* hxGpuTexture2D::subresourceData(uint32_t subresource) const {
  return subresource < subresourceCount() ? data() + offsets_[subresource] : nullptr;
}

// The first look at a texture's bytes: the fills recorded so far are written, and from now on
// every clear writes at once (pendingFills_ stays 0), since a pointer may be held.
void hxGpuResource::settle() const {
  writeFillsForRead();
  pendingFills_ = 0;
}

void hxGpuResource::writeFillsForRead() const {
  if (!pendingFills_) return;
  pendingFills_ = kFillsRead;
  // Only textures record fills.
  const hxGpuTexture2D* texture = static_cast<const hxGpuTexture2D*>(this);
  for (uint32_t i = 0; i < subresourceCount_; ++i) {
    Fill& f = fills_[i];
    if (!f.pending) continue;
    f.pending = 0;
    if (f.writtenBytes == f.bytes && std::memcmp(f.written, f.pattern, f.bytes) == 0) continue;
    hxGpuFillPattern(hxGpuBuilder::bytes(texture, i), texture->subresourceSize(i), f.pattern, f.bytes);
    contentStamp_ = newContentStamp();
    f.writtenBytes = f.bytes;
    std::memcpy(f.written, f.pattern, f.bytes);
  }
}

uint32_t hxGpuTexture2D::subresourceRowPitch(uint32_t subresource) const {
  if (subresource >= subresourceCount()) return 0;
  // A created texture is at most hxGpuMaxTextureSize wide: its rows fit 32 bits.
  return uint32_t(hxGpuFormatRowPitch(desc_.format, mipWidth(subresource % desc_.mipLevels)));
}

uint64_t hxGpuTexture2D::subresourceSize(uint32_t subresource) const {
  return subresource < subresourceCount() ? offsets_[subresource + 1] - offsets_[subresource] : 0;
}

// Storage zeroed, or left as it comes for a creation that writes every byte itself (or, for a
// texture, fills it at its first look).
static uint8_t* storage(uint64_t size, bool zeroed) {
  return static_cast<uint8_t*>(zeroed ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1));
}

hxGpuBuffer* hxGpuBuilder::buffer(const hxGpuBufferDesc& desc, bool zeroed) {
  hxGpuBuffer* b = new hxGpuBuffer(desc);
  b->data_ = storage(desc.byteWidth, zeroed);
  b->mapped_ = new uint8_t[1]();
  if (!b->data_) {
    b->release();
    return nullptr;
  }
  b->size_ = desc.byteWidth;
  b->subresourceCount_ = 1;
  return b;
}

hxGpuTexture2D* hxGpuBuilder::texture(const hxGpuTexture2DDesc& desc, bool zeroed) {
  uint32_t count = desc.mipLevels * desc.arraySize;
  hxGpuTexture2D* t = new hxGpuTexture2D(desc);
  t->offsets_ = new uint64_t[count + 1];
  t->mapped_ = new uint8_t[count]();
  t->fills_ = new hxGpuResource::Fill[count]();
  // A texture made without data holds zeros: one pattern of a zero byte, written like a clear's
  // when its bytes are first looked at. A target only a back end draws is never zeroed here, and
  // its storage is never touched: rebuilding a layer's targets at a state push writes no zeros
  // (calloc zeroed every block its heap recycled: tens of MB a rebuild).
  if (zeroed) {
    for (uint32_t i = 0; i < count; ++i) t->fills_[i] = {1, 1, {}, 0, {}};
  }
  t->pendingFills_ = hxGpuResource::kFillsUnseen;
  t->contentStamp_ = newContentStamp();
  t->subresourceCount_ = count;
  uint64_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    t->offsets_[i] = offset;
    uint32_t mip = i % desc.mipLevels;
    offset += hxGpuFormatSubresourceSize(desc.format, hxGpuMipSize(desc.width, mip), hxGpuMipSize(desc.height, mip));
  }
  t->offsets_[count] = offset;
  t->data_ = storage(offset, false);
  if (!t->data_) {
    t->release();
    return nullptr;
  }
  t->size_ = offset;
  return t;
}

// ---------------------------------------------------------------------------------------------

hxGpuView::hxGpuView(hxGpuObjectKind kind, hxGpuTexture2D* texture) : hxGpuObject(kind), texture_(texture) {
  texture_->addRef();
}

hxGpuView::~hxGpuView() { texture_->release(); }

// ---------------------------------------------------------------------------------------------

hxGpuShader::hxGpuShader(hxGpuObjectKind kind, const void* bytes, size_t size)
    : hxGpuObject(kind), bytes_(new uint8_t[size]), size_(size) {
  std::memcpy(bytes_, bytes, size);
}

hxGpuShader::~hxGpuShader() { delete[] bytes_; }

hxGpuBlob::hxGpuBlob(const void* bytes, size_t size) : hxGpuObject(hxGpuKindBlob), bytes_(new char[size + 1]), size_(size) {
  if (size) std::memcpy(bytes_, bytes, size);
  bytes_[size] = 0;
}

hxGpuBlob::~hxGpuBlob() { delete[] bytes_; }

hxGpuInputLayout::hxGpuInputLayout() : hxGpuObject(hxGpuKindInputLayout) {}

hxGpuInputLayout::~hxGpuInputLayout() { delete[] names_; }

hxGpuInputLayout* hxGpuBuilder::inputLayout(const hxGpuInputElementDesc* elements, uint32_t count) {
  hxGpuInputLayout* layout = new hxGpuInputLayout();
  size_t nameBytes = 0;
  for (uint32_t i = 0; i < count; ++i) nameBytes += std::strlen(elements[i].semanticName) + 1;
  layout->names_ = new char[nameBytes];
  layout->count_ = count;
  char* name = layout->names_;
  uint32_t slotEnd[hxGpuVertexBufferSlots] = {};
  for (uint32_t i = 0; i < count; ++i) {
    hxGpuInputElementDesc e = elements[i];
    size_t length = std::strlen(e.semanticName) + 1;
    std::memcpy(name, e.semanticName, length);
    e.semanticName = name;
    name += length;
    if (e.alignedByteOffset == hxGpuAppendAligned) e.alignedByteOffset = slotEnd[e.inputSlot];
    uint32_t end = e.alignedByteOffset + hxGpuFormatBytes(e.format);
    slotEnd[e.inputSlot] = end;
    layout->elements_[i] = e;

    // Fold the element into the read of its slot and stepping.
    uint32_t perInstance = e.inputSlotClass == hxGpuInputPerInstance;
    uint32_t stepRate = perInstance ? e.instanceDataStepRate : 0;
    uint32_t r = 0;
    while (r < layout->readCount_ && !(layout->reads_[r].slot == e.inputSlot &&
                                       layout->reads_[r].perInstance == perInstance &&
                                       layout->reads_[r].stepRate == stepRate)) {
      ++r;
    }
    if (r == layout->readCount_) layout->reads_[layout->readCount_++] = {e.inputSlot, stepRate, perInstance, 0};
    if (end > layout->reads_[r].end) layout->reads_[r].end = end;
  }
  return layout;
}
