// The software graphics device: the device, its resources, views, state objects, shaders,
// input layouts and blobs, the display chain (display device -> adapter -> factory -> swap
// chain) and the shader-compiler stand-in. Nothing is rasterised here; everything else is real:
// objects hold their descriptions and bytes in memory, creation validates its input and copies
// initial data, and the immediate context (context.h) applies every call to a tracked state.
//
// Objects are reference-counted: creation hands out one reference, the last release frees.
// They hold references the way the renderer expects of its device: a view holds its texture, a
// swap chain its buffer, the context whatever is bound to it, so any release order is safe.
// Memory comes from the C++ heap (the device sits below the engine heaps). Reference counts and
// the live-object counts are atomic; creation and release may run on any thread, a context is
// used by one thread at a time. Every number (formats, usages, flags, enums) is the one the
// content files store raw.
//
// A back end (executor.h; none by default) executes what this device validated, after the
// device's own work: the context's data calls and clears, draws (with the ranges validation
// found), read-backs and clearState, and the swap chain's presents and resizes. They run on the
// context's thread, which is the thread that created the device (an operation from another
// thread reaches the back end marked foreign; the device does its own work as before). Objects
// are made and released on any thread: the back end makes its copy of one when the context's
// thread first needs it, and the object's last release queues that copy for deletion there.
// Texture bytes the back end's copy is newer than are marked stale and read back before the CPU
// reads them (present, hxGpuContext::readBack); buffer bytes are always current.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx/format.h"

// ---------------------------------------------------------------------------------------------
// Results (32-bit codes; negative = failure)

typedef int32_t hxGpuResult;
constexpr hxGpuResult hxGpuOk = 0;
constexpr hxGpuResult hxGpuErrorNoInterface = int32_t(0x80004002u);
constexpr hxGpuResult hxGpuErrorFail = int32_t(0x80004005u);
constexpr hxGpuResult hxGpuErrorOutOfMemory = int32_t(0x8007000Eu);
constexpr hxGpuResult hxGpuErrorInvalidArg = int32_t(0x80070057u);
constexpr hxGpuResult hxGpuErrorInvalidCall = int32_t(0x887A0001u);
constexpr hxGpuResult hxGpuErrorDeviceRemoved = int32_t(0x887A0005u);
constexpr hxGpuResult hxGpuErrorNotCurrentlyAvailable = int32_t(0x887A0022u);
// A present whose window cannot be shown: not a failure, but not S_OK either.
constexpr hxGpuResult hxGpuStatusOccluded = int32_t(0x087A0001u);
inline bool hxGpuSucceeded(hxGpuResult r) { return r >= 0; }

// ---------------------------------------------------------------------------------------------
// Enumerations and flags

enum : uint32_t {
  hxGpuUsageDefault = 0,
  hxGpuUsageImmutable = 1,
  hxGpuUsageDynamic = 2,
  hxGpuUsageStaging = 3,

  hxGpuBindVertexBuffer = 0x1,
  hxGpuBindIndexBuffer = 0x2,
  hxGpuBindConstantBuffer = 0x4,
  hxGpuBindShaderResource = 0x8,
  hxGpuBindStreamOutput = 0x10,
  hxGpuBindRenderTarget = 0x20,
  hxGpuBindDepthStencil = 0x40,
  hxGpuBindUnorderedAccess = 0x80,

  hxGpuCpuAccessWrite = 0x10000,
  hxGpuCpuAccessRead = 0x20000,

  hxGpuMiscTextureCube = 0x4,

  hxGpuMapRead = 1,
  hxGpuMapWrite = 2,
  hxGpuMapReadWrite = 3,
  hxGpuMapWriteDiscard = 4,
  hxGpuMapWriteNoOverwrite = 5,
  hxGpuMapFlagDoNotWait = 0x100000,

  hxGpuClearDepth = 1,
  hxGpuClearStencil = 2,

  hxGpuSrvDimensionTexture2D = 4,
  hxGpuSrvDimensionTextureCube = 9,
  hxGpuRtvDimensionTexture2D = 4,
  hxGpuDsvDimensionTexture2D = 3,
  hxGpuDsvReadOnlyDepth = 1,
  hxGpuDsvReadOnlyStencil = 2,
  // Mip count of a shader-resource view: every level from the most detailed one on.
  hxGpuAllMips = 0xFFFFFFFFu,

  hxGpuTopologyUndefined = 0,
  hxGpuTopologyPointList = 1,
  hxGpuTopologyLineList = 2,
  hxGpuTopologyLineStrip = 3,
  hxGpuTopologyTriangleList = 4,
  hxGpuTopologyTriangleStrip = 5,
  hxGpuTopologyLineListAdj = 10,
  hxGpuTopologyLineStripAdj = 11,
  hxGpuTopologyTriangleListAdj = 12,
  hxGpuTopologyTriangleStripAdj = 13,
  hxGpuTopologyPatchList1 = 33,  // up to 64: 32 control points
  hxGpuTopologyPatchList32 = 64,

  hxGpuInputPerVertex = 0,
  hxGpuInputPerInstance = 1,
  hxGpuAppendAligned = 0xFFFFFFFFu,

  hxGpuBlendZero = 1,
  hxGpuBlendOne = 2,
  hxGpuBlendSrcColor = 3,
  hxGpuBlendInvSrcColor = 4,
  hxGpuBlendSrcAlpha = 5,
  hxGpuBlendInvSrcAlpha = 6,
  hxGpuBlendDestAlpha = 7,
  hxGpuBlendInvDestAlpha = 8,
  hxGpuBlendDestColor = 9,
  hxGpuBlendInvDestColor = 10,
  hxGpuBlendSrcAlphaSat = 11,
  hxGpuBlendFactor = 14,
  hxGpuBlendInvFactor = 15,
  hxGpuBlendSrc1Color = 16,
  hxGpuBlendInvSrc1Color = 17,
  hxGpuBlendSrc1Alpha = 18,
  hxGpuBlendInvSrc1Alpha = 19,
  hxGpuBlendOpAdd = 1,
  hxGpuBlendOpSubtract = 2,
  hxGpuBlendOpRevSubtract = 3,
  hxGpuBlendOpMin = 4,
  hxGpuBlendOpMax = 5,
  hxGpuColorWriteAll = 0xF,

  hxGpuFillWireframe = 2,
  hxGpuFillSolid = 3,
  hxGpuCullNone = 1,
  hxGpuCullFront = 2,
  hxGpuCullBack = 3,

  hxGpuCompareNever = 1,
  hxGpuCompareLess = 2,
  hxGpuCompareEqual = 3,
  hxGpuCompareLessEqual = 4,
  hxGpuCompareGreater = 5,
  hxGpuCompareNotEqual = 6,
  hxGpuCompareGreaterEqual = 7,
  hxGpuCompareAlways = 8,

  hxGpuDepthWriteZero = 0,
  hxGpuDepthWriteAll = 1,
  hxGpuStencilKeep = 1,
  hxGpuStencilZero = 2,
  hxGpuStencilReplace = 3,
  hxGpuStencilIncrSat = 4,
  hxGpuStencilDecrSat = 5,
  hxGpuStencilInvert = 6,
  hxGpuStencilIncr = 7,
  hxGpuStencilDecr = 8,

  hxGpuFilterMinMagMipPoint = 0x00,
  hxGpuFilterMinMagMipLinear = 0x15,
  hxGpuFilterAnisotropic = 0x55,
  hxGpuFilterComparison = 0x80,  // added to a filter: the comparison variant
  hxGpuAddressWrap = 1,
  hxGpuAddressMirror = 2,
  hxGpuAddressClamp = 3,
  hxGpuAddressBorder = 4,
  hxGpuAddressMirrorOnce = 5,

  hxGpuDriverUnknown = 0,
  hxGpuDriverHardware = 1,
  hxGpuDriverReference = 2,
  hxGpuDriverNull = 3,
  hxGpuDriverSoftware = 4,
  hxGpuDriverWarp = 5,
  hxGpuFeatureLevel10_0 = 0xa000,
  hxGpuFeatureLevel10_1 = 0xa100,
  hxGpuFeatureLevel11_0 = 0xb000,
  hxGpuSdkVersion = 7,

  hxGpuDisplayUsageShaderInput = 0x10,
  hxGpuDisplayUsageRenderTargetOutput = 0x20,
  hxGpuSwapEffectDiscard = 0,
  hxGpuSwapEffectSequential = 1,
  hxGpuSwapChainAllowModeSwitch = 2,
};

// Slot counts of the pipeline.
constexpr uint32_t hxGpuVertexBufferSlots = 32;
constexpr uint32_t hxGpuConstantBufferSlots = 14;
constexpr uint32_t hxGpuShaderResourceSlots = 128;
constexpr uint32_t hxGpuSamplerSlots = 16;
constexpr uint32_t hxGpuRenderTargetSlots = 8;
constexpr uint32_t hxGpuViewportSlots = 16;
constexpr uint32_t hxGpuInputElementLimit = 32;

// Shader stages, the index of every per-stage binding.
enum hxGpuStage : uint32_t {
  hxGpuStageVertex,
  hxGpuStageHull,
  hxGpuStageDomain,
  hxGpuStageGeometry,
  hxGpuStagePixel,
  hxGpuStageCount
};

// ---------------------------------------------------------------------------------------------
// Descriptions (plain records, field order as the content and the renderer lay them out)

struct hxGpuBufferDesc {
  uint32_t byteWidth;
  uint32_t usage;
  uint32_t bindFlags;
  uint32_t cpuAccessFlags;
  uint32_t miscFlags;
  uint32_t structureByteStride;
};

// Initial data of one subresource. byteCount bytes are readable at bytes; a buffer copies that
// many (and zeroes the rest), a texture needs rows laid out at rowPitch within them.
struct hxGpuSubresourceData {
  const void* bytes;
  uint32_t byteCount;
  uint32_t rowPitch;
  uint32_t slicePitch;
};

struct hxGpuSampleDesc {
  uint32_t count;
  uint32_t quality;
};

struct hxGpuTexture2DDesc {
  uint32_t width;
  uint32_t height;
  uint32_t mipLevels;  // 0 = the full chain down to 1x1
  uint32_t arraySize;
  uint32_t format;
  hxGpuSampleDesc sample;
  uint32_t usage;
  uint32_t bindFlags;
  uint32_t cpuAccessFlags;
  uint32_t miscFlags;
};

struct hxGpuShaderResourceViewDesc {
  uint32_t format;
  uint32_t dimension;  // hxGpuSrvDimensionTexture2D or hxGpuSrvDimensionTextureCube
  uint32_t mostDetailedMip;
  uint32_t mipLevels;  // hxGpuAllMips = to the last level
};

struct hxGpuRenderTargetViewDesc {
  uint32_t format;
  uint32_t dimension;  // hxGpuRtvDimensionTexture2D
  uint32_t mipSlice;
};

struct hxGpuDepthStencilViewDesc {
  uint32_t format;
  uint32_t dimension;  // hxGpuDsvDimensionTexture2D
  uint32_t flags;      // hxGpuDsvReadOnlyDepth | hxGpuDsvReadOnlyStencil
  uint32_t mipSlice;
};

struct hxGpuRenderTargetBlendDesc {
  uint32_t blendEnable;
  uint32_t srcBlend;
  uint32_t destBlend;
  uint32_t blendOp;
  uint32_t srcBlendAlpha;
  uint32_t destBlendAlpha;
  uint32_t blendOpAlpha;
  uint8_t renderTargetWriteMask;
};

struct hxGpuBlendDesc {
  uint32_t alphaToCoverageEnable;
  uint32_t independentBlendEnable;
  hxGpuRenderTargetBlendDesc renderTarget[8];
};

struct hxGpuSamplerDesc {
  uint32_t filter;
  uint32_t addressU;
  uint32_t addressV;
  uint32_t addressW;
  float mipLodBias;
  uint32_t maxAnisotropy;  // 0 to 16
  uint32_t comparisonFunc;
  float borderColor[4];
  float minLod;
  float maxLod;
};

struct hxGpuRasterizerDesc {
  uint32_t fillMode;
  uint32_t cullMode;
  uint32_t frontCounterClockwise;
  int32_t depthBias;
  float depthBiasClamp;
  float slopeScaledDepthBias;
  uint32_t depthClipEnable;
  uint32_t scissorEnable;
  uint32_t multisampleEnable;
  uint32_t antialiasedLineEnable;
};

struct hxGpuStencilOpDesc {
  uint32_t stencilFailOp;
  uint32_t stencilDepthFailOp;
  uint32_t stencilPassOp;
  uint32_t stencilFunc;
};

struct hxGpuDepthStencilDesc {
  uint32_t depthEnable;
  uint32_t depthWriteMask;
  uint32_t depthFunc;
  uint32_t stencilEnable;
  uint8_t stencilReadMask;
  uint8_t stencilWriteMask;
  hxGpuStencilOpDesc frontFace;
  hxGpuStencilOpDesc backFace;
};

struct hxGpuInputElementDesc {
  const char* semanticName;
  uint32_t semanticIndex;
  uint32_t format;
  uint32_t inputSlot;
  uint32_t alignedByteOffset;  // hxGpuAppendAligned = right after the slot's previous element
  uint32_t inputSlotClass;     // hxGpuInputPerVertex or hxGpuInputPerInstance
  uint32_t instanceDataStepRate;
};

struct hxGpuViewport {
  float x, y, width, height, minDepth, maxDepth;
};

// Bytes for buffers (left..right, the rest 0..1); texels for textures.
struct hxGpuBox {
  uint32_t left, top, front, right, bottom, back;
};

struct hxGpuMappedSubresource {
  void* data;
  uint32_t rowPitch;
  uint32_t depthPitch;
};

struct hxGpuRational {
  uint32_t numerator;
  uint32_t denominator;
};

struct hxGpuModeDesc {
  uint32_t width;
  uint32_t height;
  hxGpuRational refreshRate;
  uint32_t format;
  uint32_t scanlineOrdering;
  uint32_t scaling;
};

struct hxGpuSwapChainDesc {
  hxGpuModeDesc bufferDesc;
  hxGpuSampleDesc sampleDesc;
  uint32_t bufferUsage;
  uint32_t bufferCount;
  void* outputWindow;  // handed to the presenter; may be null (present then only counts)
  uint32_t windowed;
  uint32_t swapEffect;
  uint32_t flags;
};

// ---------------------------------------------------------------------------------------------
// Objects

enum hxGpuObjectKind : uint32_t {
  hxGpuKindDevice,
  hxGpuKindContext,
  hxGpuKindBuffer,
  hxGpuKindTexture2D,
  hxGpuKindShaderResourceView,
  hxGpuKindRenderTargetView,
  hxGpuKindDepthStencilView,
  hxGpuKindBlendState,
  hxGpuKindSamplerState,
  hxGpuKindRasterizerState,
  hxGpuKindDepthStencilState,
  hxGpuKindVertexShader,
  hxGpuKindPixelShader,
  hxGpuKindInputLayout,
  hxGpuKindBlob,
  hxGpuKindDisplayDevice,
  hxGpuKindAdapter,
  hxGpuKindFactory,
  hxGpuKindSwapChain,
  hxGpuKindCount
};

struct hxGpuBuilder;  // the device's private construction access
class hxGpuExecutor;  // a back end (executor.h)

// Base of every object: a reference count and, for logs and test messages, a name. With a back
// end, the objects it may execute hold a reference on its executor and a slot for its record.
class hxGpuObject {
 public:
  hxGpuObject(const hxGpuObject&) = delete;
  hxGpuObject& operator=(const hxGpuObject&) = delete;

  uint32_t addRef() { return __atomic_add_fetch(&refs_, 1, __ATOMIC_RELAXED); }
  // Drops one reference and frees the object with the last; returns the count left. Accepts
  // any object, so one call releases a texture or any kind of view.
  uint32_t release() {
    uint32_t left = __atomic_sub_fetch(&refs_, 1, __ATOMIC_ACQ_REL);
    if (left == 0) delete this;
    return left;
  }
  uint32_t refCount() const { return __atomic_load_n(&refs_, __ATOMIC_RELAXED); }
  hxGpuObjectKind kind() const { return kind_; }
  // The name set by the owner (at most 31 characters kept), else kind and serial ("tex12").
  const char* name() const { return name_; }
  void setName(const char* name);
  // The back end this object's work goes to; null on the stand-in alone.
  hxGpuExecutor* executor() const { return executor_; }

 protected:
  explicit hxGpuObject(hxGpuObjectKind kind);
  virtual ~hxGpuObject();

 private:
  friend struct hxGpuBuilder;
  friend class hxGpuExecutor;
  uint32_t refs_ = 1;
  hxGpuObjectKind kind_;
  char name_[32];
  void* backend_ = nullptr;            // the back end's record of this object, made at first use
  hxGpuExecutor* executor_ = nullptr;  // one reference
};

// Live objects of a kind (created and not yet freed), for leak checks.
uint32_t hxGpuLiveObjectCount(hxGpuObjectKind kind);
uint32_t hxGpuLiveObjectTotal();

// A buffer or a 2D texture: its bytes, laid out subresource after subresource at minimal
// row pitch (mip 0 to n of slice 0, then slice 1, ...).
class hxGpuResource : public hxGpuObject {
 public:
  // Whoever takes the bytes to write may change them: what the last clear left is forgotten.
  uint8_t* data() {
    settleFills();
    forgetClears();
    return data_;
  }
  const uint8_t* data() const {
    settleFills();
    return data_;
  }
  uint64_t dataSize() const { return size_; }
  uint32_t subresourceCount() const { return subresourceCount_; }
  uint32_t usage() const { return usage_; }
  uint32_t bindFlags() const { return bindFlags_; }
  uint32_t cpuAccessFlags() const { return cpuAccessFlags_; }
  // With a back end: the back end's copy of the subresource is newer than these bytes until
  // it reads them back (hxGpuContext::readBack, present). Never set on the stand-in alone.
  bool bytesStale(uint32_t subresource) const {
    return subresource < subresourceCount_ && (mapped_[subresource] & kBytesStale);
  }

 protected:
  hxGpuResource(hxGpuObjectKind kind, uint32_t usage, uint32_t bind, uint32_t cpu);
  ~hxGpuResource() override;

 private:
  friend struct hxGpuBuilder;
  friend class hxGpuExecutor;
  static constexpr uint8_t kMapType = 0x0F;
  static constexpr uint8_t kBytesStale = 0x80;
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint32_t subresourceCount_ = 0;
  uint32_t usage_, bindFlags_, cpuAccessFlags_;
  uint8_t* mapped_ = nullptr;  // per subresource: the map type while mapped (kMapType), kBytesStale

 protected:
  // What each subresource holds when one texel pattern fills it (after creation without data
  // or a clear), so a clear to the same pattern leaves the bytes as they are. Any other write
  // path forgets it. A clear only records its pattern (pending); the bytes are written when
  // anyone first looks at them, so a target cleared and cleared again before it is read costs
  // one fill, or none.
  struct Fill {
    uint8_t bytes;    // pattern length; 0: the content is not one repeated pattern
    uint8_t pending;  // the bytes do not hold the pattern yet
    uint8_t pattern[16];
    // While clears may wait (pendingFills_ set): the pattern the bytes hold, written by an
    // earlier look (0: none known), so a look that finds the same pattern pending again writes
    // nothing. A swap chain's buffer cleared to one colour, then another, then presented,
    // frame after frame, is written once.
    uint8_t writtenBytes;
    uint8_t written[16];
  };
  void forgetClears() {
    if (!fills_) return;
    for (uint32_t i = 0; i < subresourceCount_; ++i) fills_[i].bytes = fills_[i].writtenBytes = 0;
  }
  // Writes the pending patterns: the content does not change, the bytes catch up with it.
  void settleFills() const {
    if (pendingFills_) settle();
  }
  void settle() const;
  // Writes the pending patterns for a read that is over before the call that asks for it returns
  // (a present, the source of a copy): nobody keeps the pointer, so later clears may wait again.
  void writeFillsForRead() const;
  Fill* fills_ = nullptr;  // textures only, one per subresource
  // kFillsUnseen: nobody has looked at the bytes; kFillsRead: only reads that kept no pointer
  // have; 0: a pointer was handed out, every clear writes at once.
  static constexpr uint32_t kFillsUnseen = 1, kFillsRead = 2;
  mutable uint32_t pendingFills_ = 0;
  // While clears may wait: a number that no other content of any resource has had, renewed
  // whenever a look writes a pattern (nothing else writes the bytes meanwhile), so two reads that
  // find the same number read the same bytes.
  mutable uint64_t contentStamp_ = 0;
};

class hxGpuBuffer final : public hxGpuResource {
 public:
  const hxGpuBufferDesc& desc() const { return desc_; }
  uint32_t size() const { return desc_.byteWidth; }

 private:
  friend struct hxGpuBuilder;
  explicit hxGpuBuffer(const hxGpuBufferDesc& desc);
  hxGpuBufferDesc desc_;
};

class hxGpuTexture2D final : public hxGpuResource {
 public:
  // The description as created: mipLevels holds the resolved level count.
  const hxGpuTexture2DDesc& desc() const { return desc_; }
  // Subresource index = mip + slice * mip levels.
  uint8_t* subresourceData(uint32_t subresource);
  const uint8_t* subresourceData(uint32_t subresource) const;
  uint32_t subresourceRowPitch(uint32_t subresource) const;
  uint64_t subresourceSize(uint32_t subresource) const;
  uint32_t mipWidth(uint32_t mip) const { return hxGpuMipSize(desc_.width, mip); }
  uint32_t mipHeight(uint32_t mip) const { return hxGpuMipSize(desc_.height, mip); }

 private:
  friend struct hxGpuBuilder;
  explicit hxGpuTexture2D(const hxGpuTexture2DDesc& desc);
  ~hxGpuTexture2D() override;
  hxGpuTexture2DDesc desc_;
  uint64_t* offsets_ = nullptr;  // subresourceCount + 1 entries
};

// A view holds one reference on its texture.
class hxGpuView : public hxGpuObject {
 public:
  hxGpuTexture2D* texture() const { return texture_; }

 protected:
  hxGpuView(hxGpuObjectKind kind, hxGpuTexture2D* texture);
  ~hxGpuView() override;

 private:
  hxGpuTexture2D* texture_;
};

// The description kept is the one created with (a shader-resource view's mip count resolved).
template <class Desc, hxGpuObjectKind Kind>
class hxGpuTextureView final : public hxGpuView {
 public:
  const Desc& desc() const { return desc_; }

 private:
  friend struct hxGpuBuilder;
  hxGpuTextureView(hxGpuTexture2D* texture, const Desc& desc) : hxGpuView(Kind, texture), desc_(desc) {}
  Desc desc_;
};
typedef hxGpuTextureView<hxGpuShaderResourceViewDesc, hxGpuKindShaderResourceView> hxGpuShaderResourceView;
typedef hxGpuTextureView<hxGpuRenderTargetViewDesc, hxGpuKindRenderTargetView> hxGpuRenderTargetView;
typedef hxGpuTextureView<hxGpuDepthStencilViewDesc, hxGpuKindDepthStencilView> hxGpuDepthStencilView;

// A state object keeps the description it was made from.
template <class Desc, hxGpuObjectKind Kind>
class hxGpuState final : public hxGpuObject {
 public:
  const Desc& desc() const { return desc_; }

 private:
  friend struct hxGpuBuilder;
  explicit hxGpuState(const Desc& desc) : hxGpuObject(Kind), desc_(desc) {}
  Desc desc_;
};
typedef hxGpuState<hxGpuBlendDesc, hxGpuKindBlendState> hxGpuBlendState;
typedef hxGpuState<hxGpuSamplerDesc, hxGpuKindSamplerState> hxGpuSamplerState;
typedef hxGpuState<hxGpuRasterizerDesc, hxGpuKindRasterizerState> hxGpuRasterizerState;
typedef hxGpuState<hxGpuDepthStencilDesc, hxGpuKindDepthStencilState> hxGpuDepthStencilState;

// A shader keeps its bytecode as given.
class hxGpuShader : public hxGpuObject {
 public:
  const uint8_t* bytecode() const { return bytes_; }
  size_t bytecodeSize() const { return size_; }

 protected:
  hxGpuShader(hxGpuObjectKind kind, const void* bytes, size_t size);
  ~hxGpuShader() override;

 private:
  uint8_t* bytes_;
  size_t size_;
};

class hxGpuVertexShader final : public hxGpuShader {
  friend struct hxGpuBuilder;
  hxGpuVertexShader(const void* bytes, size_t size) : hxGpuShader(hxGpuKindVertexShader, bytes, size) {}
};
class hxGpuPixelShader final : public hxGpuShader {
  friend struct hxGpuBuilder;
  hxGpuPixelShader(const void* bytes, size_t size) : hxGpuShader(hxGpuKindPixelShader, bytes, size) {}
};
// The device makes no hull, domain or geometry shaders; their slots only ever unbind.
class hxGpuHullShader;
class hxGpuDomainShader;
class hxGpuGeometryShader;

// The elements as given (semantic names copied) and, for draw validation, the byte extent each
// element reads.
class hxGpuInputLayout final : public hxGpuObject {
 public:
  uint32_t elementCount() const { return count_; }
  const hxGpuInputElementDesc& element(uint32_t i) const { return elements_[i]; }

  // What one draw reads from one input slot: per vertex, or per instance at a step rate.
  struct Read {
    uint32_t slot;
    uint32_t stepRate;  // 0 = per vertex
    uint32_t perInstance;
    uint32_t end;       // bytes past the start of a vertex or instance record
  };
  uint32_t readCount() const { return readCount_; }
  const Read& read(uint32_t i) const { return reads_[i]; }

 private:
  friend struct hxGpuBuilder;
  hxGpuInputLayout();
  ~hxGpuInputLayout() override;
  hxGpuInputElementDesc elements_[hxGpuInputElementLimit];
  uint32_t count_ = 0;
  Read reads_[hxGpuInputElementLimit];
  uint32_t readCount_ = 0;
  char* names_ = nullptr;
};

// Bytes returned by the compiler stand-in (the source text, NUL-terminated beyond its size).
class hxGpuBlob final : public hxGpuObject {
 public:
  const void* bufferPointer() const { return bytes_; }
  size_t bufferSize() const { return size_; }

 private:
  friend struct hxGpuBuilder;
  hxGpuBlob(const void* bytes, size_t size);
  ~hxGpuBlob() override;
  char* bytes_;
  size_t size_;
};

class hxGpuDisplayDevice;
class hxGpuContext;

// Creates resources, views, states, shaders and input layouts. Each call returns hxGpuOk and
// one reference in *out, or a failure with *out null. Any thread may call.
class hxGpuDevice final : public hxGpuObject {
 public:
  // initialData: null, or one record per subresource for a buffer (one) or texture
  // (mip levels x array size, in subresource order).
  hxGpuResult createBuffer(const hxGpuBufferDesc* desc, const hxGpuSubresourceData* initialData,
                           hxGpuBuffer** out);
  hxGpuResult createTexture2D(const hxGpuTexture2DDesc* desc, const hxGpuSubresourceData* initialData,
                              hxGpuTexture2D** out);
  hxGpuResult createShaderResourceView(hxGpuResource* resource, const hxGpuShaderResourceViewDesc* desc,
                                       hxGpuShaderResourceView** out);
  hxGpuResult createRenderTargetView(hxGpuResource* resource, const hxGpuRenderTargetViewDesc* desc,
                                     hxGpuRenderTargetView** out);
  hxGpuResult createDepthStencilView(hxGpuResource* resource, const hxGpuDepthStencilViewDesc* desc,
                                     hxGpuDepthStencilView** out);
  hxGpuResult createBlendState(const hxGpuBlendDesc* desc, hxGpuBlendState** out);
  hxGpuResult createSamplerState(const hxGpuSamplerDesc* desc, hxGpuSamplerState** out);
  hxGpuResult createRasterizerState(const hxGpuRasterizerDesc* desc, hxGpuRasterizerState** out);
  hxGpuResult createDepthStencilState(const hxGpuDepthStencilDesc* desc, hxGpuDepthStencilState** out);
  hxGpuResult createVertexShader(const void* bytecode, size_t size, hxGpuVertexShader** out);
  hxGpuResult createPixelShader(const void* bytecode, size_t size, hxGpuPixelShader** out);
  // signature: a blob of the compiler stand-in. Fails when an input of the signature has no
  // element of the same semantic name and index; extra elements are allowed.
  hxGpuResult createInputLayout(const hxGpuInputElementDesc* elements, uint32_t count,
                                const void* signature, size_t signatureSize, hxGpuInputLayout** out);
  // The display-side face of this device (holds a reference on the device).
  hxGpuResult queryDisplayDevice(hxGpuDisplayDevice** out);
  // "stand-in", or the name of the back end that executes this device's work (for logs).
  const char* backendName() const;

 private:
  friend struct hxGpuBuilder;
  hxGpuDevice();
  ~hxGpuDevice() override;
};

// Creates a device and its immediate context. Feature level 11_0 and below are offered: the
// first level of the list at or below 11_0 is taken (a null list means 11_0). Any output may
// be null when not wanted. When both are made and a back end's factory is registered
// (executor.h), the factory is asked for an executor for the pair on this thread.
hxGpuResult hxGpuCreateDevice(uint32_t driverType, uint32_t flags, const uint32_t* featureLevels,
                              uint32_t featureLevelCount, uint32_t sdkVersion, hxGpuDevice** device,
                              uint32_t* featureLevel, hxGpuContext** context);

// The compiler stand-in: checks the call and returns the source text as the code blob, so that
// input layouts can be checked against it. Fails (with a message in *errors when asked) on
// empty source or a missing entry point or target name.
hxGpuResult hxGpuCompile(const void* source, size_t sourceSize, const char* sourceName,
                         const char* entryPoint, const char* target, uint32_t flags1, uint32_t flags2,
                         hxGpuBlob** code, hxGpuBlob** errors);

// ---------------------------------------------------------------------------------------------
// Display chain and swap chains

class hxGpuAdapter;
class hxGpuFactory;
class hxGpuSwapChain;

class hxGpuDisplayDevice final : public hxGpuObject {
 public:
  hxGpuDevice* device() const { return device_; }
  hxGpuResult getParent(hxGpuAdapter** out);

 private:
  friend struct hxGpuBuilder;
  explicit hxGpuDisplayDevice(hxGpuDevice* device);
  ~hxGpuDisplayDevice() override;
  hxGpuDevice* device_;
};

class hxGpuAdapter final : public hxGpuObject {
 public:
  hxGpuResult getParent(hxGpuFactory** out);

 private:
  friend struct hxGpuBuilder;
  hxGpuAdapter();
};

class hxGpuFactory final : public hxGpuObject {
 public:
  hxGpuResult createSwapChain(hxGpuDevice* device, const hxGpuSwapChainDesc* desc, hxGpuSwapChain** out);

 private:
  friend struct hxGpuBuilder;
  hxGpuFactory();
};

// Copies a frame to a window. The application shell registers the window library's function;
// it returns false when the window cannot show the frame. frame is a number the same bytes come
// with again (a chain presented with nothing drawn or cleared to another colour since), never
// other bytes; 0 when nothing is known. A window that still shows that frame need not copy it.
typedef bool (*hxGpuPresenter)(void* window, const void* pixels, uint32_t width, uint32_t height,
                               uint32_t rowPitch, uint32_t dxgiFormat, uint64_t frame);
// Process-wide; null removes it. Present then only counts.
void hxGpuSetPresenter(hxGpuPresenter presenter);
// Switches a window in or out of full screen when a swap chain's full-screen state is set. The
// application shell registers the window library's function; it returns false when the window
// did not change.
typedef bool (*hxGpuFullscreenSwitch)(void* window, bool fullscreen);
// Process-wide; null removes it. The state is then only recorded.
void hxGpuSetFullscreenSwitch(hxGpuFullscreenSwitch function);
// Where the device's and its back end's messages go (null: standard error). Process-wide; the
// function may be called on any thread.
typedef void (*hxGpuLogFunction)(void* user, const char* message);
void hxGpuSetLog(hxGpuLogFunction function, void* user);

// A swap chain holds its back buffer (buffer 0; the discard effect exposes no other).
class hxGpuSwapChain final : public hxGpuObject {
 public:
  const hxGpuSwapChainDesc& desc() const { return desc_; }
  // Buffer 0 as a texture, with one reference added for the caller.
  hxGpuResult getBuffer(uint32_t index, hxGpuTexture2D** out);
  // Replaces the back buffer; 0 keeps the current count, width, height or format. Succeeds
  // while others still hold the old buffer (the context may have it bound): it lives on until
  // they let go.
  hxGpuResult resizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t flags);
  // Switches the chain's window through the registered full-screen switch (recorded only without
  // one or without a window). A window that cannot go full screen stays as it is: the state stays
  // windowed and the result is hxGpuErrorNotCurrentlyAvailable. Leaving full screen always succeeds.
  hxGpuResult setFullscreenState(bool fullscreen, void* output);
  bool fullscreen() const { return fullscreen_; }
  // Counts the frame and hands the back buffer to the presenter when one is registered, the
  // chain has a window and its format is 8-bit RGBA or BGRA (read back first when a back end
  // holds newer bytes); a presenter that cannot show it makes the result hxGpuStatusOccluded.
  hxGpuResult present(uint32_t syncInterval, uint32_t flags);
  uint64_t presentCount() const { return presentCount_; }
  hxGpuTexture2D* backBuffer() const { return buffer_; }

 private:
  friend struct hxGpuBuilder;
  explicit hxGpuSwapChain(const hxGpuSwapChainDesc& desc);
  ~hxGpuSwapChain() override;
  void waitForVerticalBlank(uint32_t syncInterval);
  hxGpuSwapChainDesc desc_;
  hxGpuTexture2D* buffer_ = nullptr;
  bool fullscreen_ = false;
  uint64_t presentCount_ = 0;
  uint64_t lastPresent_ = 0;  // counter value of the last paced present
};

// ---------------------------------------------------------------------------------------------
// Failure injection for tests: the nth call of a kind from the arming (1 = the next) fails
// with the given result. Process-wide; nothing in the engine arms it.

enum hxGpuFault : uint32_t {
  hxGpuFaultCreateDevice,
  hxGpuFaultCreateBuffer,
  hxGpuFaultCreateTexture2D,
  hxGpuFaultCreateShaderResourceView,
  hxGpuFaultCreateRenderTargetView,
  hxGpuFaultCreateDepthStencilView,
  hxGpuFaultCreateBlendState,
  hxGpuFaultCreateSamplerState,
  hxGpuFaultCreateRasterizerState,
  hxGpuFaultCreateDepthStencilState,
  hxGpuFaultCreateVertexShader,
  hxGpuFaultCreatePixelShader,
  hxGpuFaultCreateInputLayout,
  hxGpuFaultCompile,
  hxGpuFaultCreateSwapChain,
  hxGpuFaultMap,
  hxGpuFaultPresent,
  hxGpuFaultCreateBackend,  // the back end's factory declines: the device stays on the stand-in
  hxGpuFaultCount
};

// nth 0 disarms the kind.
void hxGpuInjectFault(hxGpuFault kind, uint32_t nth, hxGpuResult result = hxGpuErrorOutOfMemory);
void hxGpuClearFaults();
