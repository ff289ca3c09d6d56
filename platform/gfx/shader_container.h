// The compiled-program container: the payload of a compiled-shader file as the build's shader
// compiler writes it, GLSL 4.50 text with the tables that map Direct3D's registers onto GL's
// bindings (vertex inputs by semantic, constant buffers to uniform-block bindings, each
// texture/sampler pair to a texture unit). The device keeps shader bytes opaque; a back end that
// draws parses them here. The bytes are content, so every field is checked against the size and
// its range before anything is used.
// Pure: no allocation, no logging (the caller logs the reason with the shader's name); any
// thread may call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx/gpu.h"

// The payload layout, little-endian, offsets from the payload's start. Header: magic, u16
// version, u8 stage, u8 encoded outputs (pixel programs), u32 payload size, u32 source hash, u16
// counts of inputs, blocks and pairs, u16 zero, u32 GLSL offset and length.
constexpr uint8_t hxGpuShaderContainerMagic[4] = {'H', 'X', 'G', 'L'};
constexpr uint16_t hxGpuShaderContainerVersion = 2;
constexpr uint32_t hxGpuShaderContainerHeaderSize = 32;
constexpr uint32_t hxGpuShaderInputRowSize = 28;
constexpr uint32_t hxGpuShaderBlockRowSize = 8;
constexpr uint32_t hxGpuShaderPairRowSize = 4;
constexpr uint32_t hxGpuShaderSemanticSize = 24;  // NUL-padded, at least one NUL

// Limits per stage: GL offers 16 vertex attributes, 15 uniform blocks (registers b0..b13 here)
// and, over two stages, 32 texture units (16 pairs each).
constexpr uint32_t hxGpuShaderMaxInputs = 16;
constexpr uint32_t hxGpuShaderMaxBlocks = 14;
constexpr uint32_t hxGpuShaderMaxPairs = 16;
constexpr uint32_t hxGpuShaderMaxTextureRegister = 127;
constexpr uint32_t hxGpuShaderMaxSamplerRegister = 15;
constexpr uint32_t hxGpuShaderMaxBlockSize = 65536;
// First GL binding of the pixel stage's uniform blocks and texture units.
constexpr uint32_t hxGpuShaderPixelBlockBase = 14;
constexpr uint32_t hxGpuShaderPixelUnitBase = 16;
// Sampler register of a pair read without a sampler (Load).
constexpr uint8_t hxGpuShaderNoSampler = 0xFF;

enum : uint8_t {
  hxGpuShaderInputFloat = 0,
  hxGpuShaderInputInt = 1,
  hxGpuShaderInputUint = 2,
};

enum : uint8_t {
  hxGpuShaderTexture2D = 0,
  hxGpuShaderTextureCube = 1,
  hxGpuShaderTexture2DArray = 2,
  hxGpuShaderKindMask = 0x3F,
  hxGpuShaderSrgbDecode = 0x40,  // or-ed into the kind: the texels are read through an sRGB view
  hxGpuShaderComparison = 0x80,  // or-ed into the kind: the pair's sampler compares
};

// One vertex input: the semantic (name without its index, upper case) and its attribute.
struct hxGpuShaderInput {
  char semantic[hxGpuShaderSemanticSize];
  uint8_t semanticIndex;  // 0..15
  uint8_t location;       // 0..15, distinct
  uint8_t components;     // 1..4
  uint8_t baseType;       // hxGpuShaderInputFloat/Int/Uint
};

// One constant buffer: register b and its uniform-block binding (b, or 14 + b for pixel).
struct hxGpuShaderBlock {
  uint8_t reg;
  uint8_t binding;
  uint32_t size;  // bytes, a multiple of 16
};

// One texture read: texture register t with sampler register s (or hxGpuShaderNoSampler) on a
// texture unit (pair index, or 16 + pair index for pixel). With hxGpuShaderSrgbDecode the program
// wants the texels decoded from sRGB, as a view of an sRGB format gives them, whatever the
// format of the view bound: a back end reads an 8-bit UNORM view through an sRGB view of the same
// storage (the sampler then filters in linear light).
struct hxGpuShaderPair {
  uint8_t texture;
  uint8_t sampler;
  uint8_t unit;
  uint8_t kind;  // hxGpuShaderTexture2D/Cube/2DArray, plus hxGpuShaderSrgbDecode, hxGpuShaderComparison
};

struct hxGpuShaderContainer {
  hxGpuStage stage = hxGpuStageVertex;
  uint32_t sourceHash = 0;  // FNV-1a of the HLSL source, for log lines
  uint32_t inputCount = 0;
  uint32_t blockCount = 0;
  uint32_t pairCount = 0;
  // Pixel programs: bit i set, SV_Target i is written encoded to sRGB, as into a view of an sRGB
  // format, whatever the format of the view bound (a back end draws into an 8-bit UNORM target
  // through an sRGB view of the same storage).
  uint8_t encodedOutputs = 0;
  hxGpuShaderInput inputs[hxGpuShaderMaxInputs] = {};
  hxGpuShaderBlock blocks[hxGpuShaderMaxBlocks] = {};
  hxGpuShaderPair pairs[hxGpuShaderMaxPairs] = {};
  const char* glsl = nullptr;  // into the parsed bytes, NUL-terminated
  uint32_t glslLength = 0;     // without the NUL
  const char* failure = nullptr;  // why parse refused the bytes (a constant string)

  // Reads a container made for `stage` (vertex or pixel). False, with `failure` set, for bytes
  // that are not one or break any rule of the layout; `out` then holds nothing to use.
  static bool parse(const void* bytes, size_t size, hxGpuStage stage, hxGpuShaderContainer& out);
};
