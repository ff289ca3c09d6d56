/*
 * Validates a compiled-shader payload and fills a hxGpuShaderContainer from it. The header is
 * checked first: size, magic, version, stage, the reserved zero, and a stored size equal to the
 * given size. Then come the extents of the three tables and the GLSL text's bounds and single
 * terminating NUL, and only then each table row. Rows are copied straight into the fixed arrays,
 * so a refusal can leave earlier rows filled; stage, counts and the GLSL pointer are written only
 * after every check has passed. Each refusal goes through fail, which stores a constant reason
 * pointer in out.failure.
 */
#include "platform/gfx/shader_container.h"

#include <cstring>

namespace {

// Little-endian reads byte by byte, so they need no alignment and give the same value on any host
// byte order.
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Returns false so that each check can refuse in a single return statement.
bool fail(hxGpuShaderContainer& out, const char* why) {
  out.failure = why;
  return false;
}

// A semantic name as the compiler writes it: upper-case letters, digits and '_', not starting
// with a digit, not ending in one (the index is split off), NUL-padded with at least one NUL.
bool validSemantic(const uint8_t* name) {
  uint32_t length = 0;
  while (length < hxGpuShaderSemanticSize && name[length] != 0) ++length;
  // Refuses an empty name and one with no NUL in its 24 bytes; for "TEXCOORD" the length is 8, and
  // bytes 8 to 23 must then all be zero.
  if (length == 0 || length == hxGpuShaderSemanticSize) return false;
  for (uint32_t i = length; i < hxGpuShaderSemanticSize; ++i) {
    if (name[i] != 0) return false;
  }
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  // The last-character test keeps the index out of the name: "TEXCOORD0" is refused, since the
  // index travels in its own byte.
  return !digit(name[0]) && !digit(name[length - 1]);
}

}  // namespace

bool hxGpuShaderContainer::parse(const void* data, size_t size, hxGpuStage stage, hxGpuShaderContainer& out) {
  // Reset first, so nothing from an earlier parse survives in out.
  out = hxGpuShaderContainer{};
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size < hxGpuShaderContainerHeaderSize) return fail(out, "shorter than the container header");
  if (std::memcmp(bytes, hxGpuShaderContainerMagic, 4) != 0) return fail(out, "not a container (magic)");
  if (readU16(bytes + 4) != hxGpuShaderContainerVersion) return fail(out, "unknown container version");
  if (stage != hxGpuStageVertex && stage != hxGpuStagePixel) return fail(out, "no programs for this stage");
  if (bytes[6] != uint8_t(stage)) return fail(out, "stage differs from the creating call");
  if (readU16(bytes + 22) != 0) return fail(out, "reserved header field not zero");
  if (stage != hxGpuStagePixel && bytes[7] != 0) return fail(out, "encoded outputs on a vertex program");
  // Both sides are widened to 64 bits, so a size_t above 4 GiB cannot match after truncation.
  if (uint64_t(readU32(bytes + 8)) != uint64_t(size)) return fail(out, "stored payload size differs from the file's");
  const bool vertex = stage == hxGpuStageVertex;
  const uint32_t inputs = readU16(bytes + 16), blocks = readU16(bytes + 18), pairs = readU16(bytes + 20);
  // A pixel program's limit is 0, so it may carry no input rows.
  if (inputs > (vertex ? hxGpuShaderMaxInputs : 0)) return fail(out, "too many inputs");
  if (blocks > hxGpuShaderMaxBlocks) return fail(out, "too many constant buffers");
  if (pairs > hxGpuShaderMaxPairs) return fail(out, "too many texture/sampler pairs");
  const uint64_t inputStart = hxGpuShaderContainerHeaderSize;
  // With the counts bounded above, the tables end by 32 + 16*28 + 14*8 + 16*4 = 656 bytes at most.
  const uint64_t blockStart = inputStart + uint64_t(inputs) * hxGpuShaderInputRowSize;
  const uint64_t pairStart = blockStart + uint64_t(blocks) * hxGpuShaderBlockRowSize;
  const uint64_t tablesEnd = pairStart + uint64_t(pairs) * hxGpuShaderPairRowSize;
  if (tablesEnd > size) return fail(out, "tables run past the end");
  const uint64_t glslStart = readU32(bytes + 24), glslLength = readU32(bytes + 28);
  if (glslStart < tablesEnd) return fail(out, "GLSL text overlaps the tables");
  // The +1 is the terminating NUL; for example, text at offset 656 with length 100 needs a size of
  // at least 757. The 64-bit sum of two 32-bit values cannot wrap.
  if (glslStart + glslLength + 1 > size) return fail(out, "GLSL text runs past the end");
  const char* glsl = reinterpret_cast<const char*>(bytes + glslStart);
  // Exactly one NUL, at glslLength and none before it, so the stored length equals the text's
  // strlen.
  if (glsl[glslLength] != 0 || std::memchr(glsl, 0, size_t(glslLength)) != nullptr) {
    return fail(out, "GLSL text not ended by its one NUL");
  }

  // One bit per location from 0 to 15, used to refuse a location given twice.
  uint32_t locations = 0;
  for (uint32_t i = 0; i < inputs; ++i) {
    const uint8_t* row = bytes + inputStart + uint64_t(i) * hxGpuShaderInputRowSize;
    hxGpuShaderInput& input = out.inputs[i];
    if (!validSemantic(row)) return fail(out, "input semantic name malformed");
    std::memcpy(input.semantic, row, hxGpuShaderSemanticSize);
    input.semanticIndex = row[24];
    input.location = row[25];
    input.components = row[26];
    input.baseType = row[27];
    if (input.semanticIndex > 15) return fail(out, "input semantic index out of range");
    if (input.location > 15) return fail(out, "input location out of range");
    // The shift is within the 32-bit mask only because the line above bounded the location to 15.
    if (locations & (1u << input.location)) return fail(out, "two inputs on one location");
    locations |= 1u << input.location;
    if (input.components < 1 || input.components > 4) return fail(out, "input component count out of range");
    if (input.baseType > hxGpuShaderInputUint) return fail(out, "input base type unknown");
  }

  uint32_t registers = 0;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint8_t* row = bytes + blockStart + uint64_t(i) * hxGpuShaderBlockRowSize;
    hxGpuShaderBlock& block = out.blocks[i];
    block.reg = row[0];
    block.binding = row[1];
    block.size = readU32(row + 4);
    // Bounding the register first keeps the shift below within the mask.
    if (block.reg >= hxGpuShaderMaxBlocks) return fail(out, "constant-buffer register out of range");
    if (registers & (1u << block.reg)) return fail(out, "two constant buffers on one register");
    registers |= 1u << block.reg;
    // Vertex blocks bind at their register and pixel blocks 14 higher: register b2 of a pixel
    // program must bind at 16.
    if (block.binding != block.reg + (vertex ? 0 : hxGpuShaderPixelBlockBase)) return fail(out, "uniform-block binding not the register's");
    if (readU16(row + 2) != 0) return fail(out, "reserved constant-buffer field not zero");
    // Whole 16-byte units from 16 to 65536: 48 passes, while 40 and 0 fail.
    if (block.size < 16 || block.size > hxGpuShaderMaxBlockSize || block.size % 16 != 0) return fail(out, "constant-buffer size out of range");
  }

  for (uint32_t i = 0; i < pairs; ++i) {
    const uint8_t* row = bytes + pairStart + uint64_t(i) * hxGpuShaderPairRowSize;
    hxGpuShaderPair& pair = out.pairs[i];
    pair.texture = row[0];
    pair.sampler = row[1];
    pair.unit = row[2];
    pair.kind = row[3];
    if (pair.texture > hxGpuShaderMaxTextureRegister) return fail(out, "texture register out of range");
    if (pair.sampler > hxGpuShaderMaxSamplerRegister && pair.sampler != hxGpuShaderNoSampler) return fail(out, "sampler register out of range");
    // The unit follows from the row's position: pair 3 uses unit 19 in a pixel program and unit 3
    // in a vertex program.
    if (pair.unit != i + (vertex ? 0 : hxGpuShaderPixelUnitBase)) return fail(out, "texture unit not the pair's");
    // Only the low six bits name the kind; the sRGB-decode and comparison flags are tested apart
    // from it.
    const uint8_t kind = pair.kind & hxGpuShaderKindMask;
    if (kind > hxGpuShaderTexture2DArray) return fail(out, "texture kind unknown");
    if ((pair.kind & hxGpuShaderComparison) && pair.sampler == hxGpuShaderNoSampler) return fail(out, "comparison without a sampler");
  }

  // The glsl pointer aims into the caller's bytes, which must outlive out.
  out.stage = stage;
  out.sourceHash = readU32(bytes + 12);
  out.inputCount = inputs;
  out.blockCount = blocks;
  out.pairCount = pairs;
  out.encodedOutputs = bytes[7];
  out.glsl = glsl;
  out.glslLength = uint32_t(glslLength);
  return true;
}
