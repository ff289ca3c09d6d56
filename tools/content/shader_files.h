// Fabricated shader content: compiled-shader files, shader-set descriptions with the variant
// file names of a set, and shader-set lists as a model stores them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/shader_set.h"
#include "tools/content/byte_writer.h"

// A compiled-shader file: two words not read, the bytecode length, the bytecode.
inline std::vector<uint8_t> shaderFile(const void* code, size_t size) {
  ByteWriter w;
  w.u32(0x43425844).u32(1).u32(uint32_t(size)).raw(code, size);
  return w.take();
}
inline std::vector<uint8_t> shaderFile(const std::string& code) { return shaderFile(code.data(), code.size()); }
inline std::vector<uint8_t> shaderFile(const std::vector<uint8_t>& code) { return shaderFile(code.data(), code.size()); }

// A shader-set description file.
struct SetDescription {
  struct Parameter {
    std::string name;
    uint32_t type;
    uint16_t count, offset;
  };
  uint32_t version = 6;
  uint32_t flags = 0;
  std::vector<std::string> textures;
  std::vector<Parameter> parameters;
  std::vector<uint8_t> defaults;
  std::string baseName = "engine/shaders/material";
  int64_t storedBlockSize = -1;  // overrides the size of defaults

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x12345678).u32(version).u32(flags);
    if (version >= 6) w.u32(0xFFFFFFFF);  // skipped; read as the texture count it would reject the file
    w.u32(uint32_t(textures.size()));
    for (const std::string& t : textures) w.str(t);
    w.u32(uint32_t(parameters.size()));
    for (const Parameter& p : parameters) w.str(p.name).u32(p.type).u16(p.count).u16(p.offset);
    w.u32(0xFFFFFFFF).u32(storedBlockSize < 0 ? uint32_t(defaults.size()) : uint32_t(storedBlockSize));
    w.raw(defaults.data(), defaults.size()).str(baseName);
    return w.take();
  }
};

// A list as content stores it, then a trailing word.
inline std::vector<uint8_t> listBytes(const std::vector<std::pair<int32_t, std::string>>& entries, uint32_t count = ~0u) {
  ByteWriter w;
  w.u32(count == ~0u ? uint32_t(entries.size()) : count);
  int32_t slot = 0;
  for (const auto& [carried, name] : entries) w.i32(carried).i32(slot++).str(name);
  w.u32(0xC0FFEE);
  return w.take();
}

// The shaders a render layer's passes load by name: the post-process vertex and pixel shaders
// and the transparency composite (each written as "<name>_hlsl").
inline constexpr const char* kLayerShaderNames[] = {
    "engine/shaders/postprocess/postprocess.vso",     "engine/shaders/postprocess/gaussianBlur.vso",
    "engine/shaders/postprocess/gaussianBlur.pso",    "engine/shaders/postprocess/gaussianBlurGamma.pso",
    "engine/shaders/postprocess/gaussianBlurAdd.pso", "engine/shaders/postprocess/gaussianBlurAddGamma.pso",
    "engine/shaders/postprocess/bright.pso",          "engine/shaders/postprocess/brightCombine.pso",
    "engine/shaders/postprocess/none.pso",            "engine/shaders/postprocess/gamma.pso",
    "engine/shaders/transparentComposite.vso",        "engine/shaders/transparentComposite.pso",
};
