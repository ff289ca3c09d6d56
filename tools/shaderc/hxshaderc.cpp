// hxshaderc: the second step of the shader build. Reads the SPIR-V that glslangValidator made
// from one HLSL program, maps Direct3D's registers onto GL bindings, checks that every constant
// buffer reads the same bytes under std140 as under HLSL's packing, and writes a compiled-shader
// file whose payload is the container (platform/gfx/shader_container.h) with GLSL 4.50 for
// separable programs. A texture in register space 1 and an output struct member whose name begins
// with "srgb" set the container's sRGB flags (shaders/README.md). Any refusal prints one line
// naming the HLSL file and exits non-zero, so the build stops there.
//
//   hxshaderc --stage vs|ps [--dual-source] --source <file.hlsl> <in.spv> <out>
//
// --dual-source: the pixel program's SV_Target1 is the second source of dual-source blending
// (GL: location 0, index 1) instead of a second render target. Direct3D decides this in the
// blend state; GL fixes it in the program.
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tools/content/shader_container.h"

namespace {

constexpr const char kPackingHint[] =
    "Put float2 on 8-byte offsets and float3/float4, arrays, matrices and structs on 16-byte offsets.";

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// What one member's type takes under each rule (64 bits: no array size wraps into range).
struct Placement {
  uint64_t hlslSize = 0;           // HLSL: bytes up to the end of its last component
  bool hlslRegisterStart = false;  // HLSL starts it on a 16-byte register
  uint64_t stdSize = 0, stdAlign = 0;
  uint64_t stdStride = 0;  // std140's array or matrix stride; 0 for others
};

// Offsets of consecutive members of one struct under both rules. HLSL packs into 16-byte
// registers: a scalar or vector goes on the next 4-byte offset unless it would cross a register;
// arrays, matrices and structs start a register, and the member after a struct starts the next
// one. std140 aligns every member to its base alignment.
struct Cursor {
  uint64_t hlsl = 0, std140 = 0, align = 16;
  void next(const Placement& p, uint64_t& hlslAt, uint64_t& stdAt) {
    hlslAt = roundUp(hlsl, 4);
    if (p.hlslRegisterStart || hlslAt % 16 + p.hlslSize > 16) hlslAt = roundUp(hlslAt, 16);
    stdAt = roundUp(std140, p.stdAlign);
    hlsl = hlslAt + p.hlslSize;
    std140 = stdAt + p.stdSize;
    align = std::max(align, p.stdAlign);
  }
};

class Compiler {
 public:
  Compiler(std::string source, bool vertex, bool dualSource) : source_(std::move(source)), vertex_(vertex), dualSource_(dualSource) {}
  ~Compiler() {
    if (context_) spvc_context_destroy(context_);
  }
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // Compiles the SPIR-V words into the container; false after printing why.
  bool run(const std::vector<uint32_t>& words, uint32_t sourceHash, ShaderContainer& out) {
    out = ShaderContainer{};
    out.stage = uint8_t(vertex_ ? hxGpuStageVertex : hxGpuStagePixel);
    out.sourceHash = sourceHash;
    if (spvc_context_create(&context_) != SPVC_SUCCESS) return fail("cannot start spirv-cross");
    spvc_context_set_error_callback(
        context_, [](void* self, const char* e) { static_cast<Compiler*>(self)->crossError_ = e; }, this);
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(context_, words.data(), words.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context_, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler_) != SPVC_SUCCESS) {
      return crossFailed();
    }
    if (spvc_compiler_get_execution_model(compiler_) != (vertex_ ? SpvExecutionModelVertex : SpvExecutionModelFragment)) {
      return fail("the SPIR-V is not a program of the stage asked for");
    }
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler_, &resources) != SPVC_SUCCESS) return crossFailed();
    if (!refuseUnsupported(resources) || !blocks(resources, out) || !pairs(resources, out)) return false;
    if (vertex_ && !inputs(resources, out)) return false;
    if (!vertex_ && !encodedOutputs(resources, out)) return false;
    if (dualSource_ && !secondSource(resources)) return false;
    return compile(out);
  }

 private:
  bool fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", source_.c_str(), message.c_str());
    return false;
  }
  bool crossFailed() { return fail("spirv-cross: " + (crossError_.empty() ? std::string("failed") : crossError_)); }

  const spvc_reflected_resource* list(spvc_resources resources, spvc_resource_type type, size_t& count) {
    const spvc_reflected_resource* items = nullptr;
    count = 0;
    spvc_resources_get_resource_list_for_type(resources, type, &items, &count);
    return items;
  }

  // Registers exist only for constant buffers, textures and samplers.
  bool refuseUnsupported(spvc_resources resources) {
    const spvc_resource_type others[] = {SPVC_RESOURCE_TYPE_STORAGE_BUFFER, SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
                                         SPVC_RESOURCE_TYPE_SAMPLED_IMAGE,  SPVC_RESOURCE_TYPE_ATOMIC_COUNTER,
                                         SPVC_RESOURCE_TYPE_PUSH_CONSTANT,  SPVC_RESOURCE_TYPE_SUBPASS_INPUT};
    for (spvc_resource_type type : others) {
      size_t count = 0;
      const spvc_reflected_resource* items = list(resources, type, count);
      if (count > 0) return fail(std::string("declares ") + items[0].name + ", which is not a constant buffer, texture or sampler");
    }
    return true;
  }

  // The register of a resource and its register space: space 0, or for textures (given
  // `decoded`) space 1, which asks for the texels decoded from sRGB.
  bool reg(spvc_variable_id id, const std::string& what, uint32_t& value, bool* decoded = nullptr) {
    if (!spvc_compiler_has_decoration(compiler_, id, SpvDecorationBinding)) return fail(what + " has no register");
    value = spvc_compiler_get_decoration(compiler_, id, SpvDecorationBinding);
    const uint32_t space = spvc_compiler_get_decoration(compiler_, id, SpvDecorationDescriptorSet);
    if (space > (decoded ? 1u : 0u)) {
      return fail(what + ": register space " + std::to_string(space) +
                  "; only textures take a space, space1, for a read decoded from sRGB");
    }
    if (decoded) *decoded = space == 1;
    spvc_compiler_unset_decoration(compiler_, id, SpvDecorationDescriptorSet);
    return true;
  }

  // ---- constant buffers -----------------------------------------------------------------------

  bool blocks(spvc_resources resources, ShaderContainer& out) {
    size_t count = 0;
    const spvc_reflected_resource* items = list(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, count);
    for (size_t i = 0; i < count; ++i) {
      const spvc_reflected_resource& r = items[i];
      const std::string name = spvc_compiler_get_name(compiler_, r.base_type_id);
      // glslang gathers uniforms declared outside any cbuffer into this block.
      if (name == "$Global") return fail("declares uniforms outside a cbuffer; put them in a cbuffer with a register");
      uint32_t b = 0;
      if (!reg(r.id, "cbuffer " + name, b)) return false;
      const std::string where = "cbuffer " + name + " (b" + std::to_string(b) + ")";
      if (b >= hxGpuShaderMaxBlocks) return fail(where + ": register beyond b" + std::to_string(hxGpuShaderMaxBlocks - 1));
      for (const ShaderContainer::Block& other : out.blocks) {
        if (other.reg == b) return fail(where + ": a second cbuffer on this register");
      }
      spvc_type type = spvc_compiler_get_type_handle(compiler_, r.base_type_id);
      if (!walk(where, type, "", 0)) return false;
      const Placement whole = measure(type, false);
      size_t declared = 0;
      if (spvc_compiler_get_declared_struct_size(compiler_, type, &declared) != SPVC_SUCCESS) return crossFailed();
      const uint64_t size = std::max<uint64_t>(16, (std::max<uint64_t>(declared, whole.stdSize) + 15) / 16 * 16);
      if (size > hxGpuShaderMaxBlockSize) return fail(where + ": " + std::to_string(size) + " bytes, above 65536");
      const uint32_t binding = b + (vertex_ ? 0 : hxGpuShaderPixelBlockBase);
      // One linked program cannot hold two blocks of one name at different bindings: the
      // stage's prefix keeps a vertex and a pixel block of one name apart.
      spvc_compiler_set_name(compiler_, r.base_type_id, ((vertex_ ? "vs_" : "ps_") + name).c_str());
      spvc_compiler_set_decoration(compiler_, r.id, SpvDecorationBinding, binding);
      out.blocks.push_back({uint8_t(b), uint8_t(binding), uint32_t(size)});
    }
    std::sort(out.blocks.begin(), out.blocks.end(), [](const auto& x, const auto& y) { return x.reg < y.reg; });
    return true;
  }

  // The size and alignment of a type (one array dimension at most) under both rules. In
  // memory a matrix is vectors of `length` components, one per column or, row-major, per row;
  // under both rules each vector starts a 16-byte register.
  Placement measure(spvc_type type, bool rowMajor) {
    Placement p;
    if (spvc_type_get_basetype(type) == SPVC_BASETYPE_STRUCT) {
      const spvc_type_id self = spvc_type_get_base_type_id(type);
      Cursor c;
      for (unsigned i = 0; i < spvc_type_get_num_member_types(type); ++i) {
        const bool memberRowMajor = spvc_compiler_has_member_decoration(compiler_, self, i, SpvDecorationRowMajor);
        uint64_t hlslAt = 0, stdAt = 0;
        c.next(measure(spvc_compiler_get_type_handle(compiler_, spvc_type_get_member_type(type, i)), memberRowMajor), hlslAt, stdAt);
      }
      p = {roundUp(c.hlsl, 16), true, roundUp(c.std140, c.align), c.align, 0};
    } else {
      const uint32_t width = spvc_type_get_bit_width(type) / 8;
      const uint32_t columns = spvc_type_get_columns(type), size = spvc_type_get_vector_size(type);
      if (columns > 1) {
        const uint32_t vectors = rowMajor ? size : columns, length = rowMajor ? columns : size;
        const uint64_t stride = roundUp(length * width, 16);
        p = {stride * (vectors - 1) + length * width, true, stride * vectors, stride, stride};
      } else {
        p = {size * width, false, size * width, size == 1 ? width : size == 2 ? 2 * width : 4 * width, 0};
      }
    }
    if (spvc_type_get_num_array_dimensions(type) > 0) {
      const uint32_t count = spvc_type_get_array_dimension(type, 0);
      const uint64_t align = roundUp(p.stdAlign, 16), stride = roundUp(p.stdSize, align);
      p = {roundUp(p.hlslSize, 16) * (count - 1) + p.hlslSize, true, stride * count, align, stride};
    }
    return p;
  }

  std::string typeName(spvc_type type) {
    std::string name;
    switch (spvc_type_get_basetype(type)) {
      case SPVC_BASETYPE_STRUCT: name = spvc_compiler_get_name(compiler_, spvc_type_get_base_type_id(type)); break;
      case SPVC_BASETYPE_FP32: name = "float"; break;
      case SPVC_BASETYPE_INT32: name = "int"; break;
      case SPVC_BASETYPE_UINT32: name = "uint"; break;
      case SPVC_BASETYPE_BOOLEAN: name = "bool"; break;
      case SPVC_BASETYPE_FP64: name = "double"; break;
      case SPVC_BASETYPE_FP16: name = "half"; break;
      default: name = "?"; break;
    }
    if (spvc_type_get_basetype(type) != SPVC_BASETYPE_STRUCT) {
      // HLSL's floatRxC arrives as R SPIR-V columns of C components each.
      const unsigned columns = spvc_type_get_columns(type), size = spvc_type_get_vector_size(type);
      if (columns > 1) name += std::to_string(columns) + "x" + std::to_string(size);
      else if (size > 1) name += std::to_string(size);
    }
    if (spvc_type_get_num_array_dimensions(type) > 0) name += "[" + std::to_string(spvc_type_get_array_dimension(type, 0)) + "]";
    return name;
  }

  // Checks every member of a struct at `base` (offsets in messages count from the buffer's
  // start), into nested structs and arrays: HLSL's offset must equal std140's, and glslang's
  // stored offsets and strides must be std140's too, or the GLSL reads other bytes than the
  // engine writes.
  bool walk(const std::string& where, spvc_type type, const std::string& prefix, uint64_t base) {
    const spvc_type_id self = spvc_type_get_base_type_id(type);
    Cursor c;
    for (unsigned i = 0; i < spvc_type_get_num_member_types(type); ++i) {
      const spvc_type member = spvc_compiler_get_type_handle(compiler_, spvc_type_get_member_type(type, i));
      const std::string name = prefix + spvc_compiler_get_member_name(compiler_, self, i);
      const std::string kind = typeName(member);
      const uint32_t dimensions = spvc_type_get_num_array_dimensions(member);
      if (dimensions > 1) return fail(where + ": member " + name + " is an array of arrays; use one dimension");
      if (dimensions == 1 && !spvc_type_array_dimension_is_literal(member, 0)) return fail(where + ": member " + name + " has no literal array size");
      const bool rowMajor = spvc_compiler_has_member_decoration(compiler_, self, i, SpvDecorationRowMajor);
      const Placement p = measure(member, rowMajor);
      uint64_t hlslAt = 0, stdAt = 0;
      c.next(p, hlslAt, stdAt);
      if (hlslAt != stdAt) {
        return fail(where + ": member " + name + " (" + kind + ") is at offset " + std::to_string(base + hlslAt) +
                    "; std140 puts it at " + std::to_string(base + stdAt) + ". " + kPackingHint);
      }
      const uint32_t stored = spvc_compiler_get_member_decoration(compiler_, self, i, SpvDecorationOffset);
      unsigned stride = unsigned(p.stdStride);
      if (dimensions == 1) spvc_compiler_type_struct_member_array_stride(compiler_, spvc_compiler_get_type_handle(compiler_, self), i, &stride);
      else if (spvc_type_get_columns(member) > 1) spvc_compiler_type_struct_member_matrix_stride(compiler_, spvc_compiler_get_type_handle(compiler_, self), i, &stride);
      if (stored != stdAt || stride != p.stdStride) {
        return fail(where + ": member " + name + " (" + kind + ") is at offset " + std::to_string(base + stdAt) + " with stride " +
                    std::to_string(p.stdStride) + " under HLSL and std140, but glslang stored offset " + std::to_string(base + stored) +
                    " with stride " + std::to_string(stride));
      }
      if (spvc_type_get_basetype(member) == SPVC_BASETYPE_STRUCT && !walk(where, member, name + (dimensions ? "[0]." : "."), base + stdAt)) {
        return false;
      }
    }
    return true;
  }

  // ---- textures and samplers ------------------------------------------------------------------

  bool pairs(spvc_resources resources, ShaderContainer& out) {
    struct Texture {
      spvc_variable_id id;
      uint32_t reg;
      uint8_t kind;  // with hxGpuShaderSrgbDecode for a texture in space1
    };
    std::vector<Texture> textures;
    size_t count = 0;
    const spvc_reflected_resource* items = list(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, count);
    for (size_t i = 0; i < count; ++i) {
      const std::string what = std::string("texture ") + items[i].name;
      uint32_t t = 0;
      bool decoded = false;
      if (!reg(items[i].id, what, t, &decoded)) return false;
      if (t > hxGpuShaderMaxTextureRegister) return fail(what + " (t" + std::to_string(t) + "): register beyond t127");
      // glslang gives a texture without register t0, where Direct3D would give the next free one.
      for (const Texture& other : textures) {
        if (other.reg == t) return fail(what + " (t" + std::to_string(t) + "): a second texture on this register");
      }
      const spvc_type type = spvc_compiler_get_type_handle(compiler_, items[i].type_id);
      const SpvDim dim = spvc_type_get_image_dimension(type);
      const bool arrayed = spvc_type_get_image_arrayed(type);
      if (spvc_type_get_num_array_dimensions(type) > 0 || spvc_type_get_image_multisampled(type) ||
          !(dim == SpvDim2D || (dim == SpvDimCube && !arrayed))) {
        return fail(what + ": only Texture2D, Texture2DArray and TextureCube are read");
      }
      const uint8_t kind = dim == SpvDimCube ? hxGpuShaderTextureCube : arrayed ? hxGpuShaderTexture2DArray : hxGpuShaderTexture2D;
      textures.push_back({items[i].id, t, uint8_t(kind | (decoded ? hxGpuShaderSrgbDecode : 0))});
    }
    struct Sampler {
      spvc_variable_id id;
      uint32_t reg;
    };
    std::vector<Sampler> samplers;
    items = list(resources, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, count);
    for (size_t i = 0; i < count; ++i) {
      const std::string what = std::string("sampler ") + items[i].name;
      uint32_t s = 0;
      if (!reg(items[i].id, what, s)) return false;
      if (s > hxGpuShaderMaxSamplerRegister) return fail(what + " (s" + std::to_string(s) + "): register beyond s15");
      for (const Sampler& other : samplers) {
        if (other.reg == s) return fail(what + " (s" + std::to_string(s) + "): a second sampler on this register");
      }
      if (spvc_type_get_num_array_dimensions(spvc_compiler_get_type_handle(compiler_, items[i].type_id)) > 0) return fail(what + ": sampler arrays are not read");
      samplers.push_back({items[i].id, s});
    }

    // GLSL has only combined samplers: one per (texture, sampler) read, and one with a dummy
    // sampler per texture read without one (Load).
    spvc_variable_id dummy = 0;
    if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler_, &dummy) != SPVC_SUCCESS ||
        spvc_compiler_build_combined_image_samplers(compiler_) != SPVC_SUCCESS) {
      return crossFailed();
    }
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    if (spvc_compiler_get_combined_image_samplers(compiler_, &combined, &combinedCount) != SPVC_SUCCESS) return crossFailed();
    struct Row {
      ShaderContainer::Pair pair;
      spvc_variable_id id;
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < combinedCount; ++i) {
      auto texture = std::find_if(textures.begin(), textures.end(), [&](const Texture& t) { return t.id == combined[i].image_id; });
      auto sampler = std::find_if(samplers.begin(), samplers.end(), [&](const Sampler& s) { return s.id == combined[i].sampler_id; });
      if (texture == textures.end() || (combined[i].sampler_id != dummy && sampler == samplers.end())) {
        return fail("a texture read whose texture or sampler has no register");
      }
      ShaderContainer::Pair pair;
      pair.texture = uint8_t(texture->reg);
      pair.sampler = combined[i].sampler_id == dummy ? hxGpuShaderNoSampler : uint8_t(sampler->reg);
      pair.kind = texture->kind;
      if (pair.sampler != hxGpuShaderNoSampler && spvc_compiler_variable_is_depth_or_compare(compiler_, combined[i].combined_id)) {
        pair.kind |= hxGpuShaderComparison;
      }
      rows.push_back({pair, combined[i].combined_id});
    }
    if (rows.size() > hxGpuShaderMaxPairs) {
      return fail(std::to_string(rows.size()) + " texture/sampler pairs; at most 16 (a texture read with two samplers is two)");
    }
    // Pairs in register order: texture, then sampler (a read without sampler last).
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return a.pair.texture != b.pair.texture ? a.pair.texture < b.pair.texture : a.pair.sampler < b.pair.sampler;
    });
    for (size_t i = 0; i < rows.size(); ++i) {
      Row& row = rows[i];
      row.pair.unit = uint8_t(i + (vertex_ ? 0 : hxGpuShaderPixelUnitBase));
      spvc_compiler_set_decoration(compiler_, row.id, SpvDecorationBinding, row.pair.unit);
      spvc_compiler_unset_decoration(compiler_, row.id, SpvDecorationDescriptorSet);
      const std::string sampler = row.pair.sampler == hxGpuShaderNoSampler ? "load" : "s" + std::to_string(row.pair.sampler);
      spvc_compiler_set_name(compiler_, row.id, ((vertex_ ? "vs_t" : "ps_t") + std::to_string(row.pair.texture) + "_" + sampler).c_str());
      out.pairs.push_back(row.pair);
    }
    return true;
  }

  // ---- vertex inputs --------------------------------------------------------------------------

  bool inputs(spvc_resources resources, ShaderContainer& out) {
    size_t count = 0;
    const spvc_reflected_resource* items = list(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, count);
    if (count > hxGpuShaderMaxInputs) return fail(std::to_string(count) + " inputs; at most 16");
    for (size_t i = 0; i < count; ++i) {
      const std::string what = std::string("input ") + items[i].name;
      const char* semantic = spvc_compiler_get_decoration_string(compiler_, items[i].id, SpvDecorationUserSemantic);
      if (semantic == nullptr || *semantic == 0) return fail(what + " has no semantic (compile with -fhlsl_functionality1)");
      if (!spvc_compiler_has_decoration(compiler_, items[i].id, SpvDecorationLocation)) return fail(what + " has no location");
      // Semantics compare without case; the index is the trailing digits.
      std::string name = semantic;
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      size_t digits = name.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
      const std::string indexText = name.substr(digits);
      name.resize(digits);
      const std::string where = what + " (" + semantic + ")";
      if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return fail(where + ": not a semantic name");
      for (char ch : name) {
        if (!(std::isupper(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)) || ch == '_')) {
          return fail(where + ": semantic names hold letters, digits and '_'");
        }
      }
      if (name.size() >= hxGpuShaderSemanticSize) return fail(where + ": semantic name of 24 characters or more");
      if (indexText.size() > 2 || (!indexText.empty() && std::stoi(indexText) > 15)) return fail(where + ": semantic index beyond 15");
      ShaderContainer::Input input;
      input.semantic = name;
      input.index = uint8_t(indexText.empty() ? 0 : std::stoi(indexText));
      const uint32_t location = spvc_compiler_get_decoration(compiler_, items[i].id, SpvDecorationLocation);
      if (location > 15) return fail(where + ": location " + std::to_string(location) + " beyond 15");
      for (const ShaderContainer::Input& other : out.inputs) {
        if (other.location == location) return fail(where + ": a second input on location " + std::to_string(location));
      }
      input.location = uint8_t(location);
      const spvc_type type = spvc_compiler_get_type_handle(compiler_, items[i].type_id);
      if (spvc_type_get_num_array_dimensions(type) > 0 || spvc_type_get_columns(type) > 1) return fail(where + ": inputs are scalars or vectors");
      input.components = uint8_t(spvc_type_get_vector_size(type));
      switch (spvc_type_get_basetype(type)) {
        case SPVC_BASETYPE_FP32: input.baseType = hxGpuShaderInputFloat; break;
        case SPVC_BASETYPE_INT32: input.baseType = hxGpuShaderInputInt; break;
        case SPVC_BASETYPE_UINT32: input.baseType = hxGpuShaderInputUint; break;
        default: return fail(where + ": inputs are float, int or uint");
      }
      out.inputs.push_back(input);
    }
    std::sort(out.inputs.begin(), out.inputs.end(), [](const auto& a, const auto& b) { return a.location < b.location; });
    return true;
  }

  // ---- encoded outputs -------------------------------------------------------------------------

  // An output of the pixel program's output struct whose member name begins with "srgb" is
  // written encoded to sRGB (the program hands over linear colour). glslang names the struct's
  // members "@entryPointOutput.<member>"; a plain return value is "@entryPointOutput".
  bool encodedOutputs(spvc_resources resources, ShaderContainer& out) {
    size_t count = 0;
    const spvc_reflected_resource* items = list(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, count);
    for (size_t i = 0; i < count; ++i) {
      const std::string name = spvc_compiler_get_name(compiler_, items[i].id);
      const size_t dot = name.rfind('.');
      if (dot == std::string::npos || name.compare(dot + 1, 4, "srgb") != 0) continue;
      const uint32_t location = spvc_compiler_get_decoration(compiler_, items[i].id, SpvDecorationLocation);
      if (dualSource_ && location == 1) return fail("the second source of dual-source blending is no target: it is not encoded");
      if (location > 7) return fail("output " + name + " on location " + std::to_string(location) + ", beyond SV_Target7");
      out.encodedOutputs = uint8_t(out.encodedOutputs | (1u << location));
    }
    return true;
  }

  // ---- dual-source output ---------------------------------------------------------------------

  // SV_TargetN arrives on location N. Dual-source blending writes one target: outputs 0 and 1
  // only, the second moved to location 0, index 1.
  bool secondSource(spvc_resources resources) {
    if (vertex_) return fail("--dual-source is for pixel programs");
    size_t count = 0;
    const spvc_reflected_resource* items = list(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, count);
    spvc_variable_id second = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t location = spvc_compiler_get_decoration(compiler_, items[i].id, SpvDecorationLocation);
      if (location > 1) {
        const char* semantic = spvc_compiler_get_decoration_string(compiler_, items[i].id, SpvDecorationUserSemantic);
        return fail("dual-source blending writes SV_Target0 and SV_Target1 only, not " + std::string(*semantic ? semantic : items[i].name));
      }
      if (location == 1) second = items[i].id;
    }
    if (second == 0) return fail("dual-source blending needs an SV_Target1 output");
    spvc_compiler_set_decoration(compiler_, second, SpvDecorationLocation, 0);
    spvc_compiler_set_decoration(compiler_, second, SpvDecorationIndex, 1);
    return true;
  }

  // ---- GLSL -----------------------------------------------------------------------------------

  bool compile(ShaderContainer& out) {
    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(compiler_, &options) != SPVC_SUCCESS) return crossFailed();
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    // Separable programs need gl_PerVertex redeclared.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    // SV_InstanceID excludes the start instance, as gl_InstanceID does.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SUPPORT_NONZERO_BASE_INSTANCE, SPVC_FALSE);
    // The GL back end's clip control gives Direct3D's depth range and row order.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_FALSE);
    if (spvc_compiler_install_compiler_options(compiler_, options) != SPVC_SUCCESS) return crossFailed();
    const char* text = nullptr;
    if (spvc_compiler_compile(compiler_, &text) != SPVC_SUCCESS || text == nullptr) return crossFailed();
    out.glsl = text;
    return refuseLooseUniforms(out.glsl);
  }

  // The back end binds uniform blocks and texture units only: a uniform outside a block would
  // never be set.
  bool refuseLooseUniforms(const std::string& glsl) {
    std::istringstream lines(glsl);
    std::string line, next;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    for (size_t i = 0; i < all.size(); ++i) {
      std::string l = all[i];
      l.erase(0, l.find_first_not_of(" \t"));
      if (l.rfind("layout(", 0) == 0) {
        const size_t close = l.find(')');
        if (close == std::string::npos) continue;
        l.erase(0, close + 1);
        l.erase(0, l.find_first_not_of(" \t"));
      }
      if (l.rfind("uniform ", 0) != 0) continue;
      std::istringstream words(l.substr(8));
      std::string type, rest;
      words >> type;
      std::getline(words, rest);
      const bool block = rest.find_first_not_of(" \t") == std::string::npos && i + 1 < all.size() &&
                         all[i + 1].find_first_not_of(" \t") != std::string::npos && all[i + 1][all[i + 1].find_first_not_of(" \t")] == '{';
      const bool sampler = type.rfind("sampler", 0) == 0 || type.rfind("isampler", 0) == 0 || type.rfind("usampler", 0) == 0;
      if (!block && !sampler) return fail("the GLSL declares a uniform outside a block: " + l);
    }
    return true;
  }

  std::string source_;
  bool vertex_;
  bool dualSource_;
  spvc_context context_ = nullptr;
  spvc_compiler compiler_ = nullptr;
  std::string crossError_;
};

int usage() {
  std::fprintf(stderr, "usage: hxshaderc --stage vs|ps [--dual-source] --source <file.hlsl> <in.spv> <out>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string stage, source;
  bool dualSource = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--stage" || a == "--source") && i + 1 < argc) (a == "--stage" ? stage : source) = argv[++i];
    else if (a == "--dual-source") dualSource = true;
    else if (a.rfind("--", 0) == 0) return usage();
    else files.push_back(a);
  }
  if ((stage != "vs" && stage != "ps") || source.empty() || files.size() != 2) return usage();
  const std::string& spirvPath = files[0];
  const std::string& outPath = files[1];
  std::remove(outPath.c_str());  // a refused program leaves no stale file behind

  std::vector<uint8_t> sourceBytes, spirvBytes;
  if (!readFile(source, sourceBytes)) {
    std::fprintf(stderr, "%s: cannot read the HLSL source\n", source.c_str());
    return 1;
  }
  if (!readFile(spirvPath, spirvBytes) || spirvBytes.size() < 20 || spirvBytes.size() % 4 != 0) {
    std::fprintf(stderr, "%s: cannot read SPIR-V from %s\n", source.c_str(), spirvPath.c_str());
    return 1;
  }
  std::vector<uint32_t> words(spirvBytes.size() / 4);
  std::memcpy(words.data(), spirvBytes.data(), spirvBytes.size());

  ShaderContainer container;
  Compiler compiler(source, stage == "vs", dualSource);
  if (!compiler.run(words, hxHashFnv1a(sourceBytes.data(), sourceBytes.size()), container)) return 1;

  const std::vector<uint8_t> file = container.file();
  const std::string temporary = outPath + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", source.c_str(), temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), outPath.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", source.c_str(), outPath.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
