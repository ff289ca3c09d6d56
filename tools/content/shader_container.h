// The compiled-program container (platform/gfx/shader_container.h): the payload of a
// compiled-shader file that carries GLSL and the register tables. Written by the build's shader
// compiler and by the tests' and fuzz seeds' fixtures, which set every field themselves, so a
// fixture may break any rule the reader checks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/shader_container.h"
#include "tools/content/byte_writer.h"
#include "tools/content/shader_files.h"

struct ShaderContainer {
  struct Input {
    std::string semantic;  // without its index; cut to 24 bytes
    uint8_t index = 0, location = 0, components = 4, baseType = hxGpuShaderInputFloat;
  };
  struct Block {
    uint8_t reg = 0, binding = 0;
    uint32_t size = 16;
  };
  struct Pair {
    uint8_t texture = 0, sampler = 0, unit = 0, kind = hxGpuShaderTexture2D;
  };

  uint8_t stage = hxGpuStageVertex;
  uint32_t sourceHash = 0;
  std::vector<Input> inputs;
  std::vector<Block> blocks;
  std::vector<Pair> pairs;
  uint8_t encodedOutputs = 0;  // bit i: SV_Target i encoded (pixel programs)
  std::string glsl = "#version 450\nvoid main() {}\n";

  // A container the reader parsed, to be written again, changed.
  static ShaderContainer of(const hxGpuShaderContainer& parsed) {
    ShaderContainer c;
    c.stage = uint8_t(parsed.stage);
    c.sourceHash = parsed.sourceHash;
    for (uint32_t i = 0; i < parsed.inputCount; ++i) {
      const hxGpuShaderInput& in = parsed.inputs[i];
      c.inputs.push_back({in.semantic, in.semanticIndex, in.location, in.components, in.baseType});
    }
    for (uint32_t i = 0; i < parsed.blockCount; ++i) {
      c.blocks.push_back({parsed.blocks[i].reg, parsed.blocks[i].binding, parsed.blocks[i].size});
    }
    for (uint32_t i = 0; i < parsed.pairCount; ++i) {
      const hxGpuShaderPair& p = parsed.pairs[i];
      c.pairs.push_back({p.texture, p.sampler, p.unit, p.kind});
    }
    c.encodedOutputs = parsed.encodedOutputs;
    c.glsl.assign(parsed.glsl, parsed.glslLength);
    return c;
  }

  // Header, input rows, constant-buffer rows, pair rows, then the GLSL text and its NUL right
  // after the tables.
  std::vector<uint8_t> bytes() const {
    const uint32_t tables = hxGpuShaderContainerHeaderSize + uint32_t(inputs.size()) * hxGpuShaderInputRowSize +
                            uint32_t(blocks.size()) * hxGpuShaderBlockRowSize + uint32_t(pairs.size()) * hxGpuShaderPairRowSize;
    ByteWriter w;
    w.raw(hxGpuShaderContainerMagic, 4).u16(hxGpuShaderContainerVersion).u8(stage).u8(encodedOutputs);
    w.u32(tables + uint32_t(glsl.size()) + 1).u32(sourceHash);
    w.u16(uint16_t(inputs.size())).u16(uint16_t(blocks.size())).u16(uint16_t(pairs.size())).u16(0);
    w.u32(tables).u32(uint32_t(glsl.size()));
    for (const Input& i : inputs) w.fixed(i.semantic, hxGpuShaderSemanticSize).u8(i.index).u8(i.location).u8(i.components).u8(i.baseType);
    for (const Block& b : blocks) w.u8(b.reg).u8(b.binding).u16(0).u32(b.size);
    for (const Pair& p : pairs) w.u8(p.texture).u8(p.sampler).u8(p.unit).u8(p.kind);
    w.raw(glsl.data(), glsl.size()).u8(0);
    return w.take();
  }

  // The compiled-shader file holding the container.
  std::vector<uint8_t> file() const { return shaderFile(bytes()); }
};
