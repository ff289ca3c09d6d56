// Device creation and the device's creation calls: each checks its description the way the
// renderer's content relies on (usages, binds, formats, sizes, initial data long enough) and
// refuses anything else with a null object and a failure result.
#include "platform/gfx/internal.h"

#include <cstring>

namespace {

// Both texture width and height are checked against this bound, inclusive, so a side exactly equal
// to it is accepted.
constexpr uint32_t kMaxTextureSize = hxGpuMaxTextureSize;
// Inclusive upper bound on a texture's array size; cube textures must also use a multiple of six
// within it.
constexpr uint32_t kMaxArraySize = 2048;
// A constant buffer may be at most this many bytes, and its size must also be a multiple of 16.
constexpr uint32_t kMaxConstantBufferBytes = 65536;
// A buffer whose bind flags set any bit outside this mask is refused before its usage is looked
// at.
constexpr uint32_t kKnownBindFlags = 0xFF;
// CPU access may only combine read and write; any other bit makes usageAllowed refuse at once.
constexpr uint32_t kCpuAccessFlags = hxGpuCpuAccessWrite | hxGpuCpuAccessRead;

// Both ends are inclusive: inRange(3, 1, 3) is true, inRange(0, 1, 3) is false.
bool inRange(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }

// Usage and CPU access as they may be combined.
bool usageAllowed(uint32_t usage, uint32_t bind, uint32_t cpu, bool hasInitialData) {
  // Unknown CPU access bits are refused whatever the usage.
  if (cpu & ~kCpuAccessFlags) return false;
  switch (usage) {
    // Default resources take no CPU access at all.
    case hxGpuUsageDefault: return cpu == 0;
    // Immutable resources have no CPU access and must be created with initial data, since nothing
    // can fill them later.
    case hxGpuUsageImmutable: return cpu == 0 && hasInitialData;
    // Dynamic means CPU write only; read, or read with write, is refused.
    case hxGpuUsageDynamic: return cpu == hxGpuCpuAccessWrite;
    // Staging needs some CPU access and no bind flags, so it can never be bound to the pipeline.
    case hxGpuUsageStaging: return cpu != 0 && bind == 0;
    default: return false;
  }
}

// True for a depth format itself, or for a typeless format whose family includes a depth format.
bool isDepthFamily(uint32_t format) {
  const hxGpuFormatInfo& info = hxGpuFormatLookup(format);
  if (hxGpuFormatClass(info.cls) == hxGpuFormatClass::Depth) return true;
  // A typeless family that holds a depth format.
  if (hxGpuFormatClass(info.cls) != hxGpuFormatClass::Typeless) return false;
  // Scans at most the seven formats after the typeless one and stops at the first whose lookup
  // group is not this format.
  for (uint32_t f = format + 1; f < format + 8 && hxGpuFormatLookup(f).group == format; ++f) {
    if (hxGpuFormatClassOf(f) == hxGpuFormatClass::Depth) return true;
  }
  return false;
}

// Counts levels down to 1x1 from the larger side: 640x480 halves 640 nine times to reach 1, giving
// 10 levels; 1x1 gives 1.
uint32_t fullMipChain(uint32_t width, uint32_t height) {
  uint32_t size = width > height ? width : height;
  uint32_t levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

// Blend factors are accepted in 1..11 and 14..19; 12 and 13, and anything outside both ranges, are
// refused.
bool blendFactorValid(uint32_t f) { return inRange(f, 1, 11) || inRange(f, 14, 19); }

// The write mask may be any value up to hxGpuColorWriteAll; the operations must lie in 1..5.
bool renderTargetBlendValid(const hxGpuRenderTargetBlendDesc& rt) {
  return blendFactorValid(rt.srcBlend) && blendFactorValid(rt.destBlend) && blendFactorValid(rt.srcBlendAlpha) &&
         blendFactorValid(rt.destBlendAlpha) && inRange(rt.blendOp, 1, 5) && inRange(rt.blendOpAlpha, 1, 5) &&
         rt.renderTargetWriteMask <= hxGpuColorWriteAll;
}

// Accepts a filter only when its value, with the comparison flag set aside, is one of the base
// values listed below.
bool filterValid(uint32_t filter) {
  uint32_t base = filter & ~uint32_t(hxGpuFilterComparison);
  // The comparison flag is set aside here; any other bit above the low seven makes the two values
  // differ, and the filter is refused.
  if (base != (filter & 0x7F)) return false;
  switch (base) {
    // Each of these base values is accepted with or without the comparison flag.
    case 0x00: case 0x01: case 0x04: case 0x05: case 0x10: case 0x11: case 0x14: case 0x15: case 0x55:
      return true;
    default:
      return false;
  }
}

// All four fields share the range 1..8 and are checked alike, for each face.
bool stencilOpValid(const hxGpuStencilOpDesc& op) {
  return inRange(op.stencilFailOp, 1, 8) && inRange(op.stencilDepthFailOp, 1, 8) &&
         inRange(op.stencilPassOp, 1, 8) && inRange(op.stencilFunc, 1, 8);
}

// ASCII only: other bytes pass unchanged, so the semantic comparison ignores case only for a to z.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }


bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Walks the inputs of a signature text: every "member : SEMANTIC<index> ;" outside the
// system values. Calls match(name, length, index) for each; stops at the first false.
template <class Match>
bool forEachSignatureInput(const char* text, size_t size, Match match) {
  // Scanning starts again from each ':' in the text, so a colon with no well-formed "name ;" after
  // it is just skipped.
  for (size_t i = 0; i < size; ++i) {
    if (text[i] != ':') continue;
    size_t p = i + 1;
    while (p < size && (text[p] == ' ' || text[p] == '\t')) ++p;
    size_t start = p;
    while (p < size && isIdentifierChar(text[p])) ++p;
    size_t end = p;
    while (p < size && (text[p] == ' ' || text[p] == '\t')) ++p;
    // An input counts only when an identifier follows the colon and a ';' follows it after
    // optional blanks; "x : POSITION ;" qualifies, "x : float4 y;" does not.
    if (end == start || p >= size || text[p] != ';') continue;
    // Trailing digits are split off as the index: "TEXCOORD12" gives the name "TEXCOORD" of length
    // 8 and index 12, and a name with no digits gets index 0.
    size_t digits = end;
    while (digits > start && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
    uint32_t index = 0;
    for (size_t d = digits; d < end; ++d) index = index * 10 + uint32_t(text[d] - '0');
    size_t length = digits - start;
    // Names starting with "SV_", in either case, are system values and need no input element.
    if (length >= 3 && (text[start] == 'S' || text[start] == 's') && (text[start + 1] == 'V' || text[start + 1] == 'v') &&
        text[start + 2] == '_') {
      continue;
    }
    // Returning false from match ends the walk at once, and the whole walk then reports false.
    if (!match(text + start, length, index)) return false;
  }
  return true;
}

bool blendValid(const hxGpuBlendDesc& d) {
  // Without independent blending only target 0 is checked; with it, all eight targets must be
  // valid.
  uint32_t used = d.independentBlendEnable ? 8 : 1;
  for (uint32_t i = 0; i < used; ++i) {
    if (!renderTargetBlendValid(d.renderTarget[i])) return false;
  }
  return true;
}

bool samplerValid(const hxGpuSamplerDesc& d) {
  return filterValid(d.filter) && inRange(d.addressU, 1, 5) && inRange(d.addressV, 1, 5) && inRange(d.addressW, 1, 5) &&
         d.maxAnisotropy <= 16 && inRange(d.comparisonFunc, 1, 8);
}

// The fill mode must be 2 or 3 and the cull mode 1 to 3; the remaining fields are not checked.
bool rasterizerValid(const hxGpuRasterizerDesc& d) { return inRange(d.fillMode, 2, 3) && inRange(d.cullMode, 1, 3); }

// The depth write mask is only 0 or 1, and both stencil faces must pass stencilOpValid.
bool depthStencilValid(const hxGpuDepthStencilDesc& d) {
  return d.depthWriteMask <= 1 && inRange(d.depthFunc, 1, 8) && stencilOpValid(d.frontFace) && stencilOpValid(d.backFace);
}

template <class State, class Desc>
hxGpuResult createState(const hxGpuDevice* device, const Desc* desc, State** out, hxGpuFault fault,
                        bool (*valid)(const Desc&)) {
  hxGpuResult refused;
  // hxGpuCreationRefused decides first, given whether a description was passed and which fault to
  // inject; when it refuses, its result is returned as it stands.
  if (hxGpuCreationRefused(out, desc != nullptr, fault, &refused)) return refused;
  // A description that fails its check yields an invalid-argument result through hxGpuRefuse
  // instead of an object.
  if (!valid(*desc)) return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  *out = hxGpuBuilder::adopt(hxGpuBuilder::state<State>(*desc), device);
  return hxGpuOk;
}

template <class Shader>
hxGpuResult createShader(const hxGpuDevice* device, const void* bytecode, size_t size, Shader** out, hxGpuFault fault) {
  hxGpuResult refused;
  // Bytecode must be present and non-empty before any shader is built; its contents are not
  // examined here.
  if (hxGpuCreationRefused(out, bytecode && size > 0, fault, &refused)) return refused;
  *out = hxGpuBuilder::adopt(hxGpuBuilder::shader<Shader>(bytecode, size), device);
  return hxGpuOk;
}

}  // namespace

hxGpuDevice::hxGpuDevice() : hxGpuObject(hxGpuKindDevice) {}

// The destructor hands the device back to hxGpuBuilder::letGo.
hxGpuDevice::~hxGpuDevice() { hxGpuBuilder::letGo(this); }

hxGpuResult hxGpuCreateDevice(uint32_t driverType, uint32_t flags, const uint32_t* featureLevels,
                              uint32_t featureLevelCount, uint32_t sdkVersion, hxGpuDevice** device,
                              uint32_t* featureLevel, hxGpuContext** context) {
  (void)flags;
  // Both outputs are cleared first, so every failure path below leaves them null.
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  hxGpuResult injected;
  // An injected fault returns before any argument is checked.
  if (hxGpuShouldFail(hxGpuFaultCreateDevice, &injected)) return injected;
  bool driverOk = driverType == hxGpuDriverHardware || driverType == hxGpuDriverReference ||
                  driverType == hxGpuDriverNull || driverType == hxGpuDriverWarp;
  // Only the four known driver types and the exact SDK version are accepted; the flags are
  // ignored.
  if (!driverOk || sdkVersion != hxGpuSdkVersion) return hxGpuErrorInvalidArg;
  uint32_t level = 0;
  // With no list of feature levels, level 11_0 is chosen.
  if (!featureLevels) {
    level = hxGpuFeatureLevel11_0;
  } else {
    // The first listed level from 0x9100 up to 11_0 wins; levels above 11_0 are skipped, and a
    // list with none in range, or an empty list, ends in an invalid-argument result.
    for (uint32_t i = 0; i < featureLevelCount && level == 0; ++i) {
      if (featureLevels[i] <= hxGpuFeatureLevel11_0 && featureLevels[i] >= 0x9100) level = featureLevels[i];
    }
  }
  if (level == 0) return hxGpuErrorInvalidArg;
  if (featureLevel) *featureLevel = level;
  if (device) *device = hxGpuBuilder::device();
  if (context) *context = hxGpuBuilder::context();
  // The back end is attached only when the caller asked for both the device and the context.
  if (device && context) hxGpuBuilder::attachBackEnd(*device, *context);
  return hxGpuOk;
}

hxGpuResult hxGpuDevice::createBuffer(const hxGpuBufferDesc* desc, const hxGpuSubresourceData* initialData,
                                      hxGpuBuffer** out) {
  hxGpuResult refused;
  // A null description is refused here, the same way as an injected fault.
  if (hxGpuCreationRefused(out, desc != nullptr, hxGpuFaultCreateBuffer, &refused)) return refused;
  const hxGpuBufferDesc& d = *desc;
  bool ok = d.byteWidth > 0 && (d.bindFlags & ~kKnownBindFlags) == 0 &&
            usageAllowed(d.usage, d.bindFlags, d.cpuAccessFlags, initialData != nullptr);
  if (ok && (d.bindFlags & hxGpuBindConstantBuffer)) {
    // A constant buffer may have no other bind flag and needs a size that is a multiple of 16 and
    // at most 64 KiB: 48 bytes passes, 40 bytes is refused.
    ok = d.bindFlags == hxGpuBindConstantBuffer && d.byteWidth % 16 == 0 && d.byteWidth <= kMaxConstantBufferBytes;
  }
  if (ok && (d.bindFlags & (hxGpuBindRenderTarget | hxGpuBindDepthStencil))) ok = false;  // no buffer views
  // Initial data that claims bytes but gives no pointer is refused; a zero byte count with no
  // pointer is accepted.
  if (ok && initialData && initialData->byteCount > 0 && !initialData->bytes) ok = false;
  if (!ok) return hxGpuRefuse(out, hxGpuErrorInvalidArg);

  // Copies at most the buffer size: with byteWidth 64, a count of 40 copies 40 bytes and zeroes
  // 24, while a count of 100 copies only 64.
  const uint32_t given = initialData ? (initialData->byteCount < d.byteWidth ? initialData->byteCount : d.byteWidth) : 0;
  // The second argument is true only when no bytes will be copied below.
  hxGpuBuffer* buffer = hxGpuBuilder::buffer(d, given == 0);
  if (!buffer) return hxGpuRefuse(out, hxGpuErrorOutOfMemory);
  if (given > 0) {
    // The given bytes, then zeros for the rest.
    std::memcpy(buffer->data(), initialData->bytes, given);
    std::memset(buffer->data() + given, 0, d.byteWidth - given);
  }
  *out = hxGpuBuilder::adopt(buffer, this);
  return hxGpuOk;
}

hxGpuResult hxGpuDevice::createTexture2D(const hxGpuTexture2DDesc* desc, const hxGpuSubresourceData* initialData,
                                         hxGpuTexture2D** out) {
  hxGpuResult refused;
  if (hxGpuCreationRefused(out, desc != nullptr, hxGpuFaultCreateTexture2D, &refused)) return refused;
  // The description is copied so mipLevels can be filled in without touching the caller's struct.
  hxGpuTexture2DDesc d = *desc;
  const hxGpuFormatInfo& format = hxGpuFormatLookup(d.format);
  hxGpuFormatClass cls = hxGpuFormatClass(format.cls);
  bool ok = inRange(d.width, 1, kMaxTextureSize) && inRange(d.height, 1, kMaxTextureSize) &&
            inRange(d.arraySize, 1, kMaxArraySize) && format.bytes > 0 && d.sample.count == 1 &&
            d.sample.quality == 0 &&
            (d.bindFlags & ~(hxGpuBindShaderResource | hxGpuBindRenderTarget | hxGpuBindDepthStencil)) == 0 &&
            usageAllowed(d.usage, d.bindFlags, d.cpuAccessFlags, initialData != nullptr);
  uint32_t fullChain = fullMipChain(d.width, d.height);
  // Zero mip levels asks for the full chain: 256x64 gets 9 levels; more than the full chain is
  // refused.
  if (d.mipLevels == 0) d.mipLevels = fullChain;
  ok = ok && d.mipLevels <= fullChain;
  if (ok && (d.bindFlags & hxGpuBindRenderTarget)) ok = cls != hxGpuFormatClass::Block && cls != hxGpuFormatClass::Depth;
  // Depth-stencil binding needs a depth format or a typeless family holding one, and excludes
  // render-target binding.
  if (ok && (d.bindFlags & hxGpuBindDepthStencil)) ok = isDepthFamily(d.format) && !(d.bindFlags & hxGpuBindRenderTarget);
  if (ok && (d.bindFlags & hxGpuBindShaderResource)) ok = cls != hxGpuFormatClass::Depth;
  // Cube textures must be square and have a multiple of six array slices.
  if (ok && (d.miscFlags & hxGpuMiscTextureCube)) ok = d.arraySize % 6 == 0 && d.width == d.height;
  if (!ok) return hxGpuRefuse(out, hxGpuErrorInvalidArg);

  // Subresources are ordered mip by mip within each array slice: with 3 mips and 2 slices, index 4
  // is mip 1 of slice 1.
  uint32_t count = d.mipLevels * d.arraySize;
  if (initialData) {
    // Every subresource's source must cover its rows at its pitch: never read past it.
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t mip = i % d.mipLevels;
      const hxGpuSubresourceData& s = initialData[i];
      // The source size needed for this mip comes from its own dimensions at the caller's row
      // pitch, and is checked against byteCount before any copy is made.
      uint64_t need = hxGpuFormatSourceSize(d.format, hxGpuMipSize(d.width, mip), hxGpuMipSize(d.height, mip), s.rowPitch);
      // A size of zero, a null pointer or too few bytes refuses the whole texture before anything
      // is allocated.
      if (need == 0 || !s.bytes || s.byteCount < need) return hxGpuRefuse(out, hxGpuErrorInvalidArg);
    }
  }
  // Initial data covers every row of every subresource: nothing is left to zero.
  hxGpuTexture2D* texture = hxGpuBuilder::texture(d, initialData == nullptr);
  if (!texture) return hxGpuRefuse(out, hxGpuErrorOutOfMemory);
  if (initialData) {
    for (uint32_t i = 0; i < count; ++i) {
      const hxGpuSubresourceData& s = initialData[i];
      // Rows are written at the texture's own pitch but read at the caller's pitch, so padding in
      // the source is skipped.
      uint32_t rowBytes = texture->subresourceRowPitch(i);
      uint32_t rows = hxGpuFormatRowCount(d.format, texture->mipHeight(i % d.mipLevels));
      uint8_t* dst = texture->subresourceData(i);
      const uint8_t* src = static_cast<const uint8_t*>(s.bytes);
      // The offsets are computed in 64 bits so row times pitch cannot wrap in 32-bit arithmetic.
      for (uint32_t r = 0; r < rows; ++r) std::memcpy(dst + uint64_t(r) * rowBytes, src + uint64_t(r) * s.rowPitch, rowBytes);
    }
  }
  *out = hxGpuBuilder::adopt(texture, this);
  return hxGpuOk;
}

namespace {

// The texture behind a view request, or null when the resource cannot take that view.
hxGpuTexture2D* viewedTexture(hxGpuResource* resource, uint32_t bind, uint32_t viewFormat) {
  // Only 2D textures created with the requested bind flag can be viewed.
  if (!resource || resource->kind() != hxGpuKindTexture2D || !(resource->bindFlags() & bind)) return nullptr;
  hxGpuTexture2D* texture = static_cast<hxGpuTexture2D*>(resource);
  // The view format must also be one hxGpuFormatViewable allows for the texture's format.
  return hxGpuFormatViewable(texture->desc().format, viewFormat) ? texture : nullptr;
}

}  // namespace

hxGpuResult hxGpuDevice::createShaderResourceView(hxGpuResource* resource, const hxGpuShaderResourceViewDesc* desc,
                                                  hxGpuShaderResourceView** out) {
  hxGpuResult refused;
  if (hxGpuCreationRefused(out, desc != nullptr, hxGpuFaultCreateShaderResourceView, &refused)) return refused;
  hxGpuShaderResourceViewDesc d = *desc;
  hxGpuTexture2D* texture = viewedTexture(resource, hxGpuBindShaderResource, d.format);
  hxGpuFormatClass cls = hxGpuFormatClassOf(d.format);
  // Shader resource views need a typed, non-depth format even when the texture's own format is
  // typeless.
  if (!texture || cls == hxGpuFormatClass::Typeless || cls == hxGpuFormatClass::Depth) {
    return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  }
  uint32_t mips = texture->desc().mipLevels;
  bool ok = d.dimension == hxGpuSrvDimensionTexture2D ||
            (d.dimension == hxGpuSrvDimensionTextureCube && (texture->desc().miscFlags & hxGpuMiscTextureCube));
  // hxGpuAllMips becomes the rest of the chain: 5 mips from mostDetailedMip 2 gives 3 levels.
  if (ok && d.mipLevels == hxGpuAllMips && d.mostDetailedMip < mips) d.mipLevels = mips - d.mostDetailedMip;
  // The range must start inside the chain and stay within it, with at least one level.
  ok = ok && d.mipLevels >= 1 && d.mostDetailedMip < mips && d.mipLevels <= mips - d.mostDetailedMip;
  if (!ok) return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  *out = hxGpuBuilder::adopt(hxGpuBuilder::view<hxGpuShaderResourceView>(texture, d), this);
  return hxGpuOk;
}

hxGpuResult hxGpuDevice::createRenderTargetView(hxGpuResource* resource, const hxGpuRenderTargetViewDesc* desc,
                                                hxGpuRenderTargetView** out) {
  hxGpuResult refused;
  if (hxGpuCreationRefused(out, desc != nullptr, hxGpuFaultCreateRenderTargetView, &refused)) return refused;
  hxGpuTexture2D* texture = viewedTexture(resource, hxGpuBindRenderTarget, desc->format);
  hxGpuFormatClass cls = hxGpuFormatClassOf(desc->format);
  // Render target views refuse typeless, depth and block formats, any dimension other than 2D, and
  // a mip slice past the texture's chain.
  if (!texture || cls == hxGpuFormatClass::Typeless || cls == hxGpuFormatClass::Depth ||
      cls == hxGpuFormatClass::Block || desc->dimension != hxGpuRtvDimensionTexture2D ||
      desc->mipSlice >= texture->desc().mipLevels) {
    return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  }
  *out = hxGpuBuilder::adopt(hxGpuBuilder::view<hxGpuRenderTargetView>(texture, *desc), this);
  return hxGpuOk;
}

hxGpuResult hxGpuDevice::createDepthStencilView(hxGpuResource* resource, const hxGpuDepthStencilViewDesc* desc,
                                                hxGpuDepthStencilView** out) {
  hxGpuResult refused;
  if (hxGpuCreationRefused(out, desc != nullptr, hxGpuFaultCreateDepthStencilView, &refused)) return refused;
  hxGpuTexture2D* texture = viewedTexture(resource, hxGpuBindDepthStencil, desc->format);
  // Read-only stencil is allowed only for the formats counted here as having stencil.
  bool hasStencil = desc->format == 20 || desc->format == hxGpuFormatD24UnormS8Uint;
  // The view format must be a depth format; only the two read-only bits may be set in the flags.
  if (!texture || hxGpuFormatClassOf(desc->format) != hxGpuFormatClass::Depth ||
      desc->dimension != hxGpuDsvDimensionTexture2D || desc->mipSlice >= texture->desc().mipLevels ||
      (desc->flags & ~uint32_t(hxGpuDsvReadOnlyDepth | hxGpuDsvReadOnlyStencil)) != 0 ||
      ((desc->flags & hxGpuDsvReadOnlyStencil) && !hasStencil)) {
    return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  }
  *out = hxGpuBuilder::adopt(hxGpuBuilder::view<hxGpuDepthStencilView>(texture, *desc), this);
  return hxGpuOk;
}

hxGpuResult hxGpuDevice::createBlendState(const hxGpuBlendDesc* desc, hxGpuBlendState** out) {
  return createState(this, desc, out, hxGpuFaultCreateBlendState, blendValid);
}

hxGpuResult hxGpuDevice::createSamplerState(const hxGpuSamplerDesc* desc, hxGpuSamplerState** out) {
  return createState(this, desc, out, hxGpuFaultCreateSamplerState, samplerValid);
}

hxGpuResult hxGpuDevice::createRasterizerState(const hxGpuRasterizerDesc* desc, hxGpuRasterizerState** out) {
  return createState(this, desc, out, hxGpuFaultCreateRasterizerState, rasterizerValid);
}

hxGpuResult hxGpuDevice::createDepthStencilState(const hxGpuDepthStencilDesc* desc, hxGpuDepthStencilState** out) {
  return createState(this, desc, out, hxGpuFaultCreateDepthStencilState, depthStencilValid);
}

hxGpuResult hxGpuDevice::createVertexShader(const void* bytecode, size_t size, hxGpuVertexShader** out) {
  const hxGpuResult result = createShader(this, bytecode, size, out, hxGpuFaultCreateVertexShader);
  if (result == hxGpuOk) {
    // Once the shader exists, the executor from hxGpuEnter, when there is one, is told about it.
    if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->shaderCreated(*out);
  }
  return result;
}

hxGpuResult hxGpuDevice::createPixelShader(const void* bytecode, size_t size, hxGpuPixelShader** out) {
  const hxGpuResult result = createShader(this, bytecode, size, out, hxGpuFaultCreatePixelShader);
  if (result == hxGpuOk) {
    if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->shaderCreated(*out);
  }
  return result;
}

hxGpuResult hxGpuDevice::createInputLayout(const hxGpuInputElementDesc* elements, uint32_t count,
                                           const void* signature, size_t signatureSize, hxGpuInputLayout** out) {
  hxGpuResult refused;
  // Elements may be null only when count is zero; the count is capped and the signature text must
  // be non-empty.
  bool present = (elements || count == 0) && count <= hxGpuInputElementLimit && signature && signatureSize > 0;
  if (hxGpuCreationRefused(out, present, hxGpuFaultCreateInputLayout, &refused)) return refused;
  for (uint32_t i = 0; i < count; ++i) {
    const hxGpuInputElementDesc& e = elements[i];
    hxGpuFormatClass cls = hxGpuFormatClassOf(e.format);
    // Each element needs a non-empty semantic name, a typed non-depth, non-block format of
    // non-zero size, a valid slot, and a step rate of zero unless it is per-instance.
    bool ok = e.semanticName && e.semanticName[0] && hxGpuFormatBytes(e.format) > 0 &&
              cls != hxGpuFormatClass::Typeless && cls != hxGpuFormatClass::Depth && cls != hxGpuFormatClass::Block &&
              e.inputSlot < hxGpuVertexBufferSlots && e.inputSlotClass <= hxGpuInputPerInstance &&
              (e.inputSlotClass == hxGpuInputPerInstance || e.instanceDataStepRate == 0);
    // A name and index already used by an earlier element, compared without case, refuses the
    // layout.
    for (uint32_t j = 0; ok && j < i; ++j) {
      ok = !(elements[j].semanticIndex == e.semanticIndex &&
             hxGpuSameSemantic(elements[j].semanticName, std::strlen(elements[j].semanticName), e.semanticName));
    }
    if (!ok) return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  }
  // Every input of the signature needs its element.
  bool matched = forEachSignatureInput(
      static_cast<const char*>(signature), signatureSize, [&](const char* name, size_t length, uint32_t index) {
        // An element matches an input when their indices are equal and the names agree without
        // regard to case; extra elements that no input uses are allowed.
        for (uint32_t i = 0; i < count; ++i) {
          if (elements[i].semanticIndex == index && hxGpuSameSemantic(name, length, elements[i].semanticName)) return true;
        }
        return false;
      });
  if (!matched) return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  *out = hxGpuBuilder::adopt(hxGpuBuilder::inputLayout(elements, count), this);
  return hxGpuOk;
}

hxGpuResult hxGpuCompile(const void* source, size_t sourceSize, const char* sourceName, const char* entryPoint,
                         const char* target, uint32_t flags1, uint32_t flags2, hxGpuBlob** code, hxGpuBlob** errors) {
  (void)sourceName;
  (void)flags1;
  (void)flags2;
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  // Without a place for the code, nothing else is checked, not even an injected fault.
  if (!code) return hxGpuErrorInvalidArg;
  hxGpuResult injected;
  if (hxGpuShouldFail(hxGpuFaultCompile, &injected)) return injected;
  const char* message = nullptr;
  // Nothing is compiled: these checks only make sure a source, an entry point and a target are
  // given, in that order.
  if (!source || sourceSize == 0) {
    message = "error: empty source";
  } else if (!entryPoint || !entryPoint[0]) {
    message = "error: no entry point";
  } else if (!target || !target[0]) {
    message = "error: no target profile";
  }
  if (message) {
    // The error text goes into a blob only when the caller asked for errors.
    if (errors) *errors = hxGpuBuilder::blob(message, std::strlen(message));
    return hxGpuErrorFail;
  }
  *code = hxGpuBuilder::blob(source, sourceSize);
  return hxGpuOk;
}

// a is length characters and need not end in a terminator, while b must be terminated; "texcoord"
// of length 8 matches "TEXCOORD" but not "TEXCOORD0".
bool hxGpuSameSemantic(const char* a, size_t length, const char* b) {
  for (size_t i = 0; i < length; ++i) {
    // Reaching the end of b early means b is shorter than a, so the names differ.
    if (b[i] == 0 || upper(a[i]) != upper(b[i])) return false;
  }
  return b[length] == 0;
}
