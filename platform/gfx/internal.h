// Shared by the graphics device's sources and its back ends (platform/gfx/gl): the format classes
// behind the public table, the clear encoding, failure injection checks, construction of objects
// (the classes keep their constructors private to this access point) and the hand-over to a back
// end.
#pragma once
#include <cstring>

#include "platform/gfx/context.h"
#include "platform/gfx/executor.h"
#include "platform/gfx/gpu.h"

enum class hxGpuFormatClass : uint8_t {
  Unknown,
  Typeless,
  Unorm,
  Snorm,
  Uint,
  Sint,
  Float,
  Srgb,
  Depth,
  Block,
  Packed565,
  Packed5551,
  Packed1010102,
  Other,  // readable, but neither a render target nor a clear value format here
};

struct hxGpuFormatInfo {
  uint8_t bytes;     // per texel, or per 4x4 block
  uint8_t block;     // 1, or 4 for block-compressed formats
  uint8_t group;     // the typeless format of the family (views may retype within it)
  uint8_t cls;       // hxGpuFormatClass
  uint8_t channels;  // for uniform channel formats: channel count and bits per channel
  uint8_t bits;
  uint8_t bgr;       // channels stored blue, green, red, alpha
};

const hxGpuFormatInfo& hxGpuFormatLookup(uint32_t format);
inline hxGpuFormatClass hxGpuFormatClassOf(uint32_t format) {
  return hxGpuFormatClass(hxGpuFormatLookup(format).cls);
}
// Whether a view of viewFormat may look at a texture of textureFormat.
bool hxGpuFormatViewable(uint32_t textureFormat, uint32_t viewFormat);

// Encodes a colour as one texel of format, as a clear writes it (the GL back end clears with the
// same texel, so both paths give the same bytes); false for formats without a colour encoding.
bool hxGpuEncodeColor(uint32_t format, const float color[4], uint8_t* out);

// Whether two semantic names are the same, compared without regard to case, as input layouts
// match shader inputs (the device's check and the GL back end's attribute tables); a has length
// characters, b is terminated.
bool hxGpuSameSemantic(const char* a, size_t length, const char* b);

// Writes a texel pattern over every whole texel of size bytes at dst, with the widest stores the
// pattern allows.
void hxGpuFillPattern(uint8_t* dst, uint64_t size, const uint8_t* texel, uint32_t texelBytes);

// Counts a call of kind; true (with the armed result) when it must fail.
bool hxGpuShouldFail(hxGpuFault kind, hxGpuResult* result);

struct hxGpuBuilder {
  static hxGpuDevice* device() { return new hxGpuDevice(); }
  static hxGpuContext* context() { return new hxGpuContext(); }
  // Storage zeroed, or left unwritten when the caller writes every byte; null when it cannot
  // be allocated.
  static hxGpuBuffer* buffer(const hxGpuBufferDesc& desc, bool zeroed = true);
  // desc.mipLevels already resolved.
  static hxGpuTexture2D* texture(const hxGpuTexture2DDesc& desc, bool zeroed = true);
  template <class View, class Desc>
  static View* view(hxGpuTexture2D* texture, const Desc& desc) {
    return new View(texture, desc);
  }
  template <class State, class Desc>
  static State* state(const Desc& desc) {
    return new State(desc);
  }
  template <class Shader>
  static Shader* shader(const void* bytes, size_t size) {
    return new Shader(bytes, size);
  }
  static hxGpuInputLayout* inputLayout(const hxGpuInputElementDesc* elements, uint32_t count);
  static hxGpuBlob* blob(const void* bytes, size_t size) { return new hxGpuBlob(bytes, size); }
  static hxGpuDisplayDevice* displayDevice(hxGpuDevice* device) { return new hxGpuDisplayDevice(device); }
  static hxGpuAdapter* adapter() { return new hxGpuAdapter(); }
  static hxGpuFactory* factory() { return new hxGpuFactory(); }
  // The chain takes over the buffer's reference.
  static hxGpuSwapChain* swapChain(const hxGpuSwapChainDesc& desc, hxGpuTexture2D* buffer) {
    hxGpuSwapChain* chain = new hxGpuSwapChain(desc);
    chain->buffer_ = buffer;
    return chain;
  }
  static uint8_t* mappedFlags(hxGpuResource* resource) { return resource->mapped_; }
  // The bytes, without forgetting what the last clear left (the clears keep that record).
  static uint8_t* bytes(hxGpuResource* resource) { return resource->data_; }
  static uint8_t* bytes(const hxGpuTexture2D* texture, uint32_t subresource) {
    return texture->data_ + texture->offsets_[subresource];
  }
  // The bytes for a read that is over before the caller returns (a present, a copy's source):
  // written up to date, while later clears may still wait until the next look.
  static const uint8_t* bytesForRead(const hxGpuResource* resource) {
    resource->writeFillsForRead();
    return resource->data_;
  }
  // After bytesForRead: the same nonzero number as at an earlier read when the bytes have not
  // changed since it; 0 when that is not known (a pointer to them was handed out).
  static uint64_t contentStamp(const hxGpuResource* resource) {
    return resource->pendingFills_ ? resource->contentStamp_ : 0;
  }
  // Records that the subresource holds the pattern (bytes long). False when it holds that
  // pattern already. A texture whose bytes nobody has looked at yet (pendingFills_ still set:
  // the first look goes through settle) gets its bytes when first looked at. Once any pointer to
  // its bytes has been handed out, whoever holds one may read it at any time: the bytes are
  // written at once.
  static bool recordFill(hxGpuTexture2D* texture, uint32_t subresource, const uint8_t* pattern, uint32_t bytes) {
    hxGpuResource::Fill& held = texture->fills_[subresource];
    if (held.bytes == bytes && std::memcmp(held.pattern, pattern, bytes) == 0) return false;
    held.bytes = uint8_t(bytes);
    std::memcpy(held.pattern, pattern, bytes);
    held.pending = texture->pendingFills_ != 0;
    if (!held.pending) {
      hxGpuFillPattern(hxGpuBuilder::bytes(texture, subresource), texture->subresourceSize(subresource), pattern,
                       held.bytes);
    }
    return true;
  }
  static constexpr uint8_t kMapType = hxGpuResource::kMapType;  // the flags' bits holding the map type

  // Asks the registered factory for a back end for a new device and its context.
  static void attachBackEnd(hxGpuDevice* device, hxGpuContext* context);
  // Gives an object the back end of the object that made it (a device, a swap chain).
  template <class T>
  static T* adopt(T* object, const hxGpuObject* maker) {
    if (object && maker->executor_) {
      maker->executor_->addRef();
      object->executor_ = maker->executor_;
    }
    return object;
  }
  // The device or context lets go of its back end, which closes when the other one is gone.
  static void letGo(hxGpuObject* holder);
  static bool enter(hxGpuExecutor* executor) { return executor->enter(); }
  static bool held(const hxGpuObject* object) { return object->backend_ != nullptr; }
};

// The back end of an operation that passed, ready for it on this thread; null on the stand-in
// alone (or once the back end closed). The one branch every executed call pays without one.
inline hxGpuExecutor* hxGpuEnter(const hxGpuObject* caller) {
  hxGpuExecutor* executor = caller->executor();
  if (__builtin_expect(executor == nullptr, 1)) return nullptr;
  return hxGpuBuilder::enter(executor) ? executor : nullptr;
}

// Whether the back end does an operation's work on the object alone, leaving its bytes: it holds
// a copy of the object and the operation runs on the device's thread.
inline bool hxGpuBackEndOnly(hxGpuExecutor* executor, const hxGpuObject* object) {
  return executor && hxGpuBuilder::held(object) && !executor->foreign();
}

// Fails creation: stores null and returns the result.
template <class T>
hxGpuResult hxGpuRefuse(T** out, hxGpuResult result) {
  if (out) *out = nullptr;
  return result;
}

// The common start of a creation call: the arguments are there and no failure is injected.
// Otherwise *result is the failure to return (with *out null).
template <class T>
bool hxGpuCreationRefused(T** out, bool argumentsPresent, hxGpuFault fault, hxGpuResult* result) {
  if (!out || !argumentsPresent) {
    *result = hxGpuRefuse(out, hxGpuErrorInvalidArg);
    return true;
  }
  hxGpuResult injected;
  if (hxGpuShouldFail(fault, &injected)) {
    *result = hxGpuRefuse(out, injected);
    return true;
  }
  return false;
}
