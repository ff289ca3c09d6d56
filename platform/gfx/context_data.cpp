// The context's data calls: subresource updates, map and unmap, whole-resource copies, the
// clears, which encode their value for the view's format, and read-backs. With a back end, a
// clear or copy that it does alone (it holds the destination or the source) leaves the bytes.
#include "platform/gfx/context_log.h"
#include "platform/gfx/internal.h"

#include <cmath>
#include <cstring>

namespace {

float clampUnit(float x, float low) {
  // A NaN fails x > low, so it clamps to low as well. Example: clampUnit(-3, -1) gives -1 and
  // clampUnit(2, -1) gives 1.
  if (!(x > low)) return low;  // NaN clamps low too
  return x < 1.0f ? x : 1.0f;
}

// In double: 24-bit depth values do not survive float rounding.
uint32_t toUnorm(float x, uint32_t bits) {
  // Example: x = 0.5 with 8 bits gives floor(0.5 * 255 + 0.5) = 128.
  double scale = double((1u << bits) - 1u);
  return uint32_t(std::floor(double(clampUnit(x, 0.0f)) * scale + 0.5));
}

uint32_t toSnorm(float x, uint32_t bits) {
  // Example: with 8 bits the scale is 127, so -1 maps to -127, which is masked to 0x81.
  float scale = float((1u << (bits - 1)) - 1u);
  float v = std::nearbyint(clampUnit(x, -1.0f) * scale);
  // The mask keeps the two's-complement bits of the field's width.
  return uint32_t(int32_t(v)) & ((1u << bits) - 1u);
}

float linearToSrgb(float x) {
  x = clampUnit(x, 0.0f);
  return x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

uint32_t toInteger(float x, uint32_t bits, bool isSigned) {
  // Limits for the channel width: 0..255 for 8-bit unsigned, -128..127 for 8-bit signed.
  double high = isSigned ? double((1ull << (bits - 1)) - 1) : double((1ull << bits) - 1);
  double low = isSigned ? -double(1ull << (bits - 1)) : 0.0;
  // NaN becomes 0; other values are clamped. Example: 300 into 8-bit unsigned stores 255, and -200
  // into 8-bit signed stores -128.
  double v = x != x ? 0.0 : double(x);
  v = v < low ? low : (v > high ? high : v);
  return uint32_t(int64_t(v));
}

// Half float, rounded to nearest even; too large becomes infinity, NaN stays NaN.
uint16_t toHalf(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000u;
  uint32_t a = x & 0x7FFFFFFFu;
  // Infinity keeps a zero mantissa; a NaN gets mantissa bit 0x200 so it stays NaN after losing its
  // low bits.
  if (a >= 0x7F800000u) return uint16_t(sign | 0x7C00u | (a > 0x7F800000u ? 0x200u : 0u));
  if (a >= 0x477FF000u) return uint16_t(sign | 0x7C00u);  // 65520 and above round to infinity
  if (a < 0x38800000u) {                                   // below the smallest normal half
    float magnitude;
    std::memcpy(&magnitude, &a, 4);
    // Half subnormals count units of 2^-24, so multiplying by 2^24 and rounding gives the mantissa
    // directly.
    return uint16_t(sign | uint32_t(std::nearbyint(magnitude * 16777216.0f)));
  }
  // Rebias the exponent from float's 127 to half's 15, a difference of 112, and keep the top 10
  // mantissa bits. Example: 1.0f (0x3F800000) gives (127 - 112) << 10 = 0x3C00.
  uint32_t h = (((a >> 23) - 112u) << 10) | ((a >> 13) & 0x3FFu);
  // The 13 dropped bits decide the rounding; 0x1000 is exactly half a unit.
  uint32_t rest = a & 0x1FFFu;
  // Round to nearest, ties to even; a carry out of the mantissa moves correctly into the exponent
  // field.
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;
  return uint16_t(sign | h);
}

// Copies the first bytes of value, which hold its low-order bits on a little-endian host.
void store(uint8_t* out, uint32_t bytes, uint32_t value) { std::memcpy(out, &value, bytes); }

}  // namespace

// Returns false for any format class not listed, which makes clearRenderTargetView refuse the
// clear.
bool hxGpuEncodeColor(uint32_t format, const float c[4], uint8_t* out) {
  const hxGpuFormatInfo& info = hxGpuFormatLookup(format);
  switch (hxGpuFormatClass(info.cls)) {
    case hxGpuFormatClass::Packed565:
      // Blue takes the low 5 bits and red the top 5. Example: white gives 31 | 63 << 5 | 31 << 11
      // = 0xFFFF.
      store(out, 2, toUnorm(c[2], 5) | toUnorm(c[1], 6) << 5 | toUnorm(c[0], 5) << 11);
      return true;
    case hxGpuFormatClass::Packed5551:
      store(out, 2, toUnorm(c[2], 5) | toUnorm(c[1], 5) << 5 | toUnorm(c[0], 5) << 10 | toUnorm(c[3], 1) << 15);
      return true;
    case hxGpuFormatClass::Packed1010102:
      store(out, 4, toUnorm(c[0], 10) | toUnorm(c[1], 10) << 10 | toUnorm(c[2], 10) << 20 | toUnorm(c[3], 2) << 30);
      return true;
    case hxGpuFormatClass::Unorm:
    case hxGpuFormatClass::Snorm:
    case hxGpuFormatClass::Srgb:
    case hxGpuFormatClass::Uint:
    case hxGpuFormatClass::Sint:
    case hxGpuFormatClass::Float:
      break;
    default:
      return false;
  }
  hxGpuFormatClass cls = hxGpuFormatClass(info.cls);
  // Here info.bits is the width of one channel; each channel is stored at its own offset of that
  // many bytes.
  uint32_t bytes = info.bits / 8;
  for (uint32_t ch = 0; ch < info.channels; ++ch) {
    // For BGR-ordered formats the first three channels are taken reversed: channel 0 reads blue
    // from c[2].
    float x = c[info.bgr && ch < 3 ? 2 - ch : ch];
    uint32_t value = 0;
    switch (cls) {
      case hxGpuFormatClass::Unorm: value = toUnorm(x, info.bits); break;
      case hxGpuFormatClass::Snorm: value = toSnorm(x, info.bits); break;
      // The sRGB curve is applied to the colour channels only; alpha is encoded linearly.
      case hxGpuFormatClass::Srgb: value = toUnorm(ch < 3 ? linearToSrgb(x) : x, info.bits); break;
      case hxGpuFormatClass::Uint: value = toInteger(x, info.bits, false); break;
      case hxGpuFormatClass::Sint: value = toInteger(x, info.bits, true); break;
      default:
        // Float channels are half floats at 16 bits and the raw 32-bit float otherwise.
        if (info.bits == 16) {
          value = toHalf(x);
        } else {
          std::memcpy(&value, &x, 4);
        }
        break;
    }
    store(out + ch * bytes, bytes, value);
  }
  return true;
}

namespace {

// Fills a whole subresource with the texel pattern: recorded now, written when the bytes are
// first looked at, and not at all when it holds that pattern already (a repeated byte is the
// same content whatever the pattern's length).
void clearSubresource(hxGpuTexture2D* texture, uint32_t subresource, const uint8_t* texel, uint32_t texelBytes) {
  // A texel whose bytes are all equal is recorded as a 1-byte pattern, so equal content compares
  // the same whatever the format's texel size.
  bool uniform = true;
  for (uint32_t i = 1; i < texelBytes; ++i) uniform = uniform && texel[i] == texel[0];
  hxGpuBuilder::recordFill(texture, subresource, texel, uniform ? 1 : texelBytes);
}

// The map type while mapped, 0 when not.
uint32_t mapTypeOf(hxGpuResource* resource, uint32_t subresource) {
  // Each subresource has one flag byte; kMapType masks out the map type that map stored there.
  return hxGpuBuilder::mappedFlags(resource)[subresource] & hxGpuBuilder::kMapType;
}

bool isMapped(hxGpuResource* resource, uint32_t subresource) { return mapTypeOf(resource, subresource) != 0; }

}  // namespace

// A repeated byte is a memset; a pattern dividing 16 bytes is stored 64 bytes at a time; any
// other one (three-channel formats) is copied onto itself in doubling chunks. Clears reach whole
// targets every frame.
void hxGpuFillPattern(uint8_t* dst, uint64_t size, const uint8_t* texel, uint32_t texelBytes) {
  // Only whole texels are written. Example: size 10 with a 3-byte texel fills 9 bytes; a texel
  // size of 0 fills nothing.
  const uint64_t total = texelBytes ? size / texelBytes * texelBytes : 0;
  if (total == 0) return;
  bool uniform = true;
  for (uint32_t i = 1; i < texelBytes; ++i) uniform = uniform && texel[i] == texel[0];
  if (uniform) {
    std::memset(dst, texel[0], total);
    return;
  }
  if (16 % texelBytes == 0) {
    uint8_t line[64];
    // Since texelBytes divides 16, and so 64, the line holds a whole number of texels and each
    // 64-byte store stays aligned to the pattern.
    for (uint32_t i = 0; i < 64; i += texelBytes) std::memcpy(line + i, texel, texelBytes);
    uint64_t at = 0;
    for (; at + 64 <= total; at += 64) std::memcpy(dst + at, line, 64);
    // The tail is shorter than 64 bytes and a whole number of texels, so it copies the start of
    // the line.
    std::memcpy(dst + at, line, total - at);
    return;
  }
  std::memcpy(dst, texel, texelBytes);
  // Each pass copies what is already filled, doubling it. Example: a 12-byte texel over 48 bytes
  // copies 12 bytes, then 24.
  for (uint64_t done = texelBytes; done < total;) {
    const uint64_t chunk = done < total - done ? done : total - done;
    std::memcpy(dst + done, dst, chunk);
    done += chunk;
  }
}

void hxGpuContext::updateSubresource(hxGpuResource* dst, uint32_t subresource, const hxGpuBox* box, const void* src,
                                     uint32_t rowPitch, uint32_t depthPitch) {
  const char* error = nullptr;
  // A degenerate box is accepted but copies nothing and is not passed on to the back end.
  bool empty = box && (box->right <= box->left || box->bottom <= box->top || box->back <= box->front);
  if (!dst || !src) {
    error = "update without resource or source";
  } else if (dst->usage() == hxGpuUsageImmutable || (dst->bindFlags() & hxGpuBindDepthStencil)) {
    error = "resource cannot be updated";
  } else if (subresource >= dst->subresourceCount()) {
    error = "subresource out of range";
  } else if (!empty && dst->kind() == hxGpuKindBuffer) {
    hxGpuBuffer* buffer = static_cast<hxGpuBuffer*>(dst);
    // For buffers only left and right are used, as byte offsets; a null box means the whole
    // buffer.
    uint32_t left = box ? box->left : 0, right = box ? box->right : buffer->size();
    // left < right already holds because the box is not empty, so right within the size bounds the
    // copy.
    if (right > buffer->size()) {
      error = "box beyond the buffer";
    } else {
      std::memcpy(buffer->data() + left, src, right - left);
    }
  } else if (!empty) {
    hxGpuTexture2D* texture = static_cast<hxGpuTexture2D*>(dst);
    uint32_t format = texture->desc().format;
    // The mip level is the subresource index modulo the mip count, so each array slice's mips are
    // numbered consecutively.
    uint32_t mip = subresource % texture->desc().mipLevels;
    uint32_t width = texture->mipWidth(mip), height = texture->mipHeight(mip);
    // A null box covers the whole mip level.
    hxGpuBox b = box ? *box : hxGpuBox{0, 0, 0, width, height, 1};
    uint32_t block = hxGpuFormatIsBlockCompressed(format) ? 4 : 1;
    // For block-compressed formats, box edges must fall on 4-texel block lines, except that right
    // and bottom may stop at the mip's edge. Example: a 10-wide mip accepts right = 10.
    bool aligned = b.left % block == 0 && b.top % block == 0 && (b.right % block == 0 || b.right == width) &&
                   (b.bottom % block == 0 || b.bottom == height);
    // Only a single depth slice, front 0 and back 1, is accepted.
    if (b.right > width || b.bottom > height || b.front != 0 || b.back != 1 || !aligned) {
      error = "box beyond the subresource";
    } else {
      // The box lies inside a created texture, so its rows fit 32 bits.
      uint32_t rowBytes = uint32_t(hxGpuFormatRowPitch(format, b.right - b.left));
      // rows counts rows of blocks for compressed formats and rows of texels otherwise.
      uint32_t rows = hxGpuFormatRowCount(format, b.bottom - b.top);
      uint32_t pitch = rowPitch ? rowPitch : rowBytes;
      // A single row never steps by the pitch, so its pitch is not checked.
      if (rows > 1 && pitch < rowBytes) {
        error = "row pitch below the box's row";
      } else {
        uint32_t dstPitch = texture->subresourceRowPitch(subresource);
        // The start is top / block rows down and the byte width of left texels across.
        uint8_t* out = texture->subresourceData(subresource) + uint64_t(b.top / block) * dstPitch +
                       hxGpuFormatRowPitch(format, b.left);
        const uint8_t* in = static_cast<const uint8_t*>(src);
        for (uint32_t r = 0; r < rows; ++r) std::memcpy(out + uint64_t(r) * dstPitch, in + uint64_t(r) * pitch, rowBytes);
      }
    }
  }
  if (error) {
    refuseCall(error);
  } else if (!empty) {
    // The back end hears only of successful, non-empty updates.
    if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->updated(dst, subresource, box);
  }
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine line("updateSubresource");
    line.object(dst).u(subresource);
    if (box) {
      line.numbers(&box->left, 6);
    } else {
      line.text("-");
    }
    line.u(rowPitch).u(depthPitch).end(log_, error);
  }
}

hxGpuResult hxGpuContext::map(hxGpuResource* resource, uint32_t subresource, uint32_t mapType, uint32_t mapFlags,
                              hxGpuMappedSubresource* out) {
  // Cleared first, so every failure path leaves out->data null.
  if (out) *out = hxGpuMappedSubresource{nullptr, 0, 0};
  hxGpuResult result = hxGpuOk;
  const char* error = nullptr;
  if (!out || !resource || subresource >= resource->subresourceCount()) {
    error = "map without resource, output or subresource";
    result = hxGpuErrorInvalidArg;
  } else if (hxGpuShouldFail(hxGpuFaultMap, &result)) {
    error = "map failure injected";
  } else {
    uint32_t cpu = resource->cpuAccessFlags();
    bool allowed = false;
    switch (resource->usage()) {
      case hxGpuUsageDynamic:
        // Dynamic resources map only for discard writes, or for no-overwrite writes on buffers.
        allowed = mapType == hxGpuMapWriteDiscard ||
                  (mapType == hxGpuMapWriteNoOverwrite && resource->kind() == hxGpuKindBuffer);
        break;
      case hxGpuUsageStaging:
        // Staging resources map as their CPU access flags allow; any other usage falls to the
        // default case and is never mappable.
        allowed = (mapType == hxGpuMapRead && (cpu & hxGpuCpuAccessRead)) ||
                  (mapType == hxGpuMapWrite && (cpu & hxGpuCpuAccessWrite)) ||
                  (mapType == hxGpuMapReadWrite && (cpu & hxGpuCpuAccessRead) && (cpu & hxGpuCpuAccessWrite));
        break;
      default:
        break;
    }
    // The only flag accepted is DoNotWait; any other bit refuses the map.
    if (!allowed || (mapFlags & ~uint32_t(hxGpuMapFlagDoNotWait))) {
      error = "map type not allowed for the resource";
      result = hxGpuErrorInvalidArg;
    } else if (isMapped(resource, subresource)) {
      error = "subresource already mapped";
      result = hxGpuErrorInvalidCall;
    } else {
      // The map type is recorded so that unmap can tell the back end what kind of map is ending.
      hxGpuBuilder::mappedFlags(resource)[subresource] |= uint8_t(mapType);
      if (resource->kind() == hxGpuKindBuffer) {
        hxGpuBuffer* buffer = static_cast<hxGpuBuffer*>(resource);
        *out = hxGpuMappedSubresource{buffer->data(), buffer->size(), buffer->size()};
      } else {
        hxGpuTexture2D* texture = static_cast<hxGpuTexture2D*>(resource);
        *out = hxGpuMappedSubresource{texture->subresourceData(subresource), texture->subresourceRowPitch(subresource),
                                      uint32_t(texture->subresourceSize(subresource))};
      }
    }
  }
  if (error) refuseCall(error);
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("map").object(resource).u(subresource).u(mapType).hex(mapFlags).end(log_, error);
  }
  return result;
}

void hxGpuContext::unmap(hxGpuResource* resource, uint32_t subresource) {
  const char* error = nullptr;
  // An unmap without a matching map is refused and changes nothing.
  if (!resource || subresource >= resource->subresourceCount() || !isMapped(resource, subresource)) {
    error = "unmap of a subresource not mapped";
    refuseCall(error);
  } else {
    // Read before the flags are cleared, so the back end learns the type of map being closed.
    const uint32_t mapType = mapTypeOf(resource, subresource);
    hxGpuBuilder::mappedFlags(resource)[subresource] &= uint8_t(~hxGpuBuilder::kMapType);
    if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->unmapped(resource, subresource, mapType);
  }
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("unmap").object(resource).u(subresource).end(log_, error);
}

void hxGpuContext::copyResource(hxGpuResource* dst, hxGpuResource* src) {
  const char* error = nullptr;
  // Copying a resource onto itself is refused like any unlike pair.
  if (!dst || !src || dst == src || dst->kind() != src->kind()) {
    error = "copy between unlike resources";
  } else if (dst->usage() == hxGpuUsageImmutable) {
    error = "copy into an immutable resource";
  } else if (dst->kind() == hxGpuKindBuffer) {
    // Buffers must match in size, since the copy moves the destination's whole data size.
    if (static_cast<hxGpuBuffer*>(dst)->size() != static_cast<hxGpuBuffer*>(src)->size()) error = "copy between unlike resources";
  } else {
    const hxGpuTexture2DDesc& a = static_cast<hxGpuTexture2D*>(dst)->desc();
    const hxGpuTexture2DDesc& b = static_cast<hxGpuTexture2D*>(src)->desc();
    // Textures must match in size, mip count, array size, format group and bytes per texel, so
    // both hold the same number of bytes.
    if (a.width != b.width || a.height != b.height || a.mipLevels != b.mipLevels || a.arraySize != b.arraySize ||
        hxGpuFormatLookup(a.format).group != hxGpuFormatLookup(b.format).group ||
        hxGpuFormatBytes(a.format) != hxGpuFormatBytes(b.format)) {
      error = "copy between unlike resources";
    }
  }
  if (error) {
    refuseCall(error);
  } else {
    // Buffers are never written on the GPU, so their bytes stay current (indexed draws are
    // validated from them): only a texture copy may be the back end's alone.
    hxGpuExecutor* executor = hxGpuEnter(this);
    // Buffer bytes are always copied; a texture copy is skipped when the back end alone holds
    // either side.
    if (dst->kind() == hxGpuKindBuffer || (!hxGpuBackEndOnly(executor, dst) && !hxGpuBackEndOnly(executor, src))) {
      // The source is read only, and only here: its clear records stay and its later clears
      // may wait.
      std::memcpy(dst->data(), hxGpuBuilder::bytesForRead(src), dst->dataSize());
    }
    // The back end is told of the copy whether or not the CPU bytes were copied.
    if (executor) executor->copied(dst, src);
  }
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("copyResource").object(dst).object(src).end(log_, error);
}

void hxGpuContext::clearRenderTargetView(hxGpuRenderTargetView* view, const float color[4]) {
  const char* error = nullptr;
  // Sixteen bytes hold four 32-bit channels, the widest texel hxGpuEncodeColor writes.
  uint8_t texel[16];
  if (!view || !color) {
    error = "clear without view or colour";
  } else if (!hxGpuEncodeColor(view->desc().format, color, texel)) {
    error = "format has no clear encoding";
  } else {
    hxGpuTexture2D* texture = view->texture();
    // The view's mip slice is used directly as the subresource index.
    uint32_t sub = view->desc().mipSlice;
    hxGpuExecutor* executor = hxGpuEnter(this);
    // When the back end alone holds the texture, the CPU pattern is not recorded and the clear is
    // left to the back end.
    if (!hxGpuBackEndOnly(executor, texture)) {
      clearSubresource(texture, sub, texel, hxGpuFormatBytes(view->desc().format));
    }
    if (executor) executor->clearedTarget(view, color);
  }
  if (error) refuseCall(error);
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("clearRenderTargetView").object(view).floats(color, color ? 4 : 0).end(log_, error);
  }
}

void hxGpuContext::clearDepthStencilView(hxGpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) {
  const char* error = view ? nullptr : "clear without view";
  // The executor is looked up only when there is a view, so a refused clear reaches no back end.
  hxGpuExecutor* executor = view ? hxGpuEnter(this) : nullptr;
  if (view && !hxGpuBackEndOnly(executor, view->texture())) {
    hxGpuTexture2D* texture = view->texture();
    uint32_t format = view->desc().format;
    uint32_t texelBytes = hxGpuFormatBytes(format);
    const uint32_t sub = view->desc().mipSlice;
    // Depth is clamped to [0, 1], and NaN becomes 0 before encoding.
    float d = clampUnit(depth, 0.0f);
    bool writeDepth = clearFlags & hxGpuClearDepth, writeStencil = clearFlags & hxGpuClearStencil;
    // Depth bytes and where the stencil byte sits (texelBytes = none) for each depth format.
    uint8_t depthBytes[4];
    // stencilAt equal to texelBytes marks a format without a stencil byte.
    uint32_t depthSize = 4, stencilAt = texelBytes;
    if (format == hxGpuFormatD24UnormS8Uint) {
      // D24S8 stores three depth bytes and the stencil in byte 3. Example: depth 1.0 stores
      // 0xFFFFFF.
      store(depthBytes, 3, toUnorm(d, 24));
      depthSize = 3;
      stencilAt = 3;
    } else if (format == hxGpuFormatD16Unorm) {
      store(depthBytes, 2, toUnorm(d, 16));
      depthSize = 2;
    } else {  // D32_FLOAT, or D32_FLOAT_S8X24_UINT with the stencil in byte 4
      std::memcpy(depthBytes, &d, 4);
      if (format == 20) stencilAt = 4;
    }
    // A stencil write is ignored for formats that have no stencil byte.
    const bool stencilWritten = writeStencil && stencilAt < texelBytes;
    // A pattern is used only when the clear covers every byte of the texel. Example: D24S8 with
    // both flags gives 3 + 1 = 4; with depth only it takes the per-texel loop.
    if (writeDepth && depthSize + (stencilWritten ? 1u : 0u) == texelBytes) {
      // The clear writes every byte of a texel: one pattern over the whole subresource.
      uint8_t texel[8];
      std::memcpy(texel, depthBytes, depthSize);
      if (stencilWritten) texel[stencilAt] = stencil;
      clearSubresource(texture, sub, texel, texelBytes);
    } else {
      // Partial writes change the bytes in place, texel by texel, leaving the bytes not cleared
      // untouched.
      uint8_t* data = texture->subresourceData(sub);  // part of each texel: the content is no longer one known pattern
      const uint64_t size = texture->subresourceSize(sub);
      for (uint64_t at = 0; at + texelBytes <= size; at += texelBytes) {
        if (writeDepth) std::memcpy(data + at, depthBytes, depthSize);
        if (stencilWritten) data[at + stencilAt] = stencil;
      }
    }
  } else if (!view) {
    refuseCall(error);
  }
  // Reached with an executor only when a view was given, even when the CPU bytes were not written.
  if (executor) executor->clearedDepth(view, clearFlags, depth, stencil);
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("clearDepthStencilView").object(view).u(clearFlags).f(depth).u(stencil).end(log_, error);
  }
}

void hxGpuContext::readBack(hxGpuResource* resource, uint32_t subresource) {
  const char* error = nullptr;
  if (!resource || subresource >= resource->subresourceCount()) {
    error = "read-back of a subresource that does not exist";
    refuseCall(error);
  } else if (resource->bytesStale(subresource)) {
    if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->readBack(resource, subresource);
  }
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("readBack").object(resource).u(subresource).end(log_, error);
}
