// Draws in GL: separable programs from the compiled-program containers (refused when what the
// driver linked disagrees with the container's tables), sampler objects, the bindings a draw's
// programs read (constant buffers, texture/sampler pairs, vertex attributes through one vertex
// array), the framebuffer of the bound targets, viewports and the draw call; the state objects
// through gl_state.cpp. What the context applied is remembered and only differences are applied
// again. A draw GL cannot carry out as Direct3D would is skipped and logged once per cause; the
// stand-in has already validated and counted it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/internal.h"

namespace {

// startDraws fills zeroBuffer_ with this many zero bytes, and issue binds that buffer to every
// uniform block whose constant buffer is unbound or could not be given storage.
constexpr uint32_t kZeroBufferSize = 65536;  // the largest constant buffer Direct3D reads
// One limit serves three checks: attributes() refuses more inputs than this and input slots at or
// above it, and issue's enable mask covers locations 0..15 (0xFFFF) when nothing applied is known.
constexpr uint32_t kGlInputs = 16;            // attributes and buffer bindings GL offers

// A vertex format as GL reads it: components (or GL_BGRA), type, normalisation, integer class.
struct VertexFormat {
  uint32_t format;
  // Either a component count or GL_BGRA. attributes() stores GL_BGRA as 0 because it does not fit
  // the byte-wide size field, and issue turns 0 back into GL_BGRA.
  GLint size;
  GLenum type;
  GLboolean normalized;
  // When true, issue uses VertexArrayAttribIFormat, which keeps the values as integers and takes
  // no normalisation flag; every integer row here has normalized false.
  bool integer;
};
// vertexFormat() searches this table in order; an element format with no row makes attributes()
// refuse the layout for that program.
constexpr VertexFormat kVertexFormats[] = {
    {2, 4, GL_FLOAT, GL_FALSE, false},           {3, 4, GL_UNSIGNED_INT, GL_FALSE, true},
    {4, 4, GL_INT, GL_FALSE, true},              {6, 3, GL_FLOAT, GL_FALSE, false},
    {7, 3, GL_UNSIGNED_INT, GL_FALSE, true},     {8, 3, GL_INT, GL_FALSE, true},
    {10, 4, GL_HALF_FLOAT, GL_FALSE, false},     {11, 4, GL_UNSIGNED_SHORT, GL_TRUE, false},
    {12, 4, GL_UNSIGNED_SHORT, GL_FALSE, true},  {13, 4, GL_SHORT, GL_TRUE, false},
    {14, 4, GL_SHORT, GL_FALSE, true},           {16, 2, GL_FLOAT, GL_FALSE, false},
    {17, 2, GL_UNSIGNED_INT, GL_FALSE, true},    {18, 2, GL_INT, GL_FALSE, true},
    {24, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_TRUE, false},
    {28, 4, GL_UNSIGNED_BYTE, GL_TRUE, false},   {30, 4, GL_UNSIGNED_BYTE, GL_FALSE, true},
    {31, 4, GL_BYTE, GL_TRUE, false},            {32, 4, GL_BYTE, GL_FALSE, true},
    {34, 2, GL_HALF_FLOAT, GL_FALSE, false},     {35, 2, GL_UNSIGNED_SHORT, GL_TRUE, false},
    {36, 2, GL_UNSIGNED_SHORT, GL_FALSE, true},  {37, 2, GL_SHORT, GL_TRUE, false},
    {38, 2, GL_SHORT, GL_FALSE, true},           {41, 1, GL_FLOAT, GL_FALSE, false},
    {42, 1, GL_UNSIGNED_INT, GL_FALSE, true},    {43, 1, GL_INT, GL_FALSE, true},
    {49, 2, GL_UNSIGNED_BYTE, GL_TRUE, false},   {50, 2, GL_UNSIGNED_BYTE, GL_FALSE, true},
    {51, 2, GL_BYTE, GL_TRUE, false},            {52, 2, GL_BYTE, GL_FALSE, true},
    {54, 1, GL_HALF_FLOAT, GL_FALSE, false},     {56, 1, GL_UNSIGNED_SHORT, GL_TRUE, false},
    {57, 1, GL_UNSIGNED_SHORT, GL_FALSE, true},  {58, 1, GL_SHORT, GL_TRUE, false},
    {59, 1, GL_SHORT, GL_FALSE, true},           {61, 1, GL_UNSIGNED_BYTE, GL_TRUE, false},
    {62, 1, GL_UNSIGNED_BYTE, GL_FALSE, true},   {63, 1, GL_BYTE, GL_TRUE, false},
    {64, 1, GL_BYTE, GL_FALSE, true},
    // B8G8R8A8: GL swaps red and blue when the size is GL_BGRA.
    {87, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, false},
};

// A linear search that returns the first row with this format number, or nullptr when none
// matches.
const VertexFormat* vertexFormat(uint32_t format) {
  for (const VertexFormat& row : kVertexFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

// Topologies 1-5 and 10-13; 0 for what GL cannot draw here.
GLenum drawMode(uint32_t topology) {
  // Any topology not listed returns 0, and issue then skips the draw with one log message under
  // the key "topology".
  switch (topology) {
    case 1: return GL_POINTS;
    case 2: return GL_LINES;
    case 3: return GL_LINE_STRIP;
    case 4: return GL_TRIANGLES;
    case 5: return GL_TRIANGLE_STRIP;
    case 10: return GL_LINES_ADJACENCY;
    case 11: return GL_LINE_STRIP_ADJACENCY;
    case 12: return GL_TRIANGLES_ADJACENCY;
    case 13: return GL_TRIANGLE_STRIP_ADJACENCY;
    default: return 0;
  }
}

// Only these four modes get GL_PRIMITIVE_RESTART_FIXED_INDEX, and issue enables it for indexed
// draws alone.
bool isStrip(GLenum mode) {
  return mode == GL_LINE_STRIP || mode == GL_TRIANGLE_STRIP || mode == GL_LINE_STRIP_ADJACENCY ||
         mode == GL_TRIANGLE_STRIP_ADJACENCY;
}

// makeSampler applies this mapping to all three wrap axes, so an unknown value on any axis clamps
// to the edge instead of failing the sampler.
GLenum addressMode(uint32_t address) {
  switch (address) {
    case 1: return GL_REPEAT;
    case 2: return GL_MIRRORED_REPEAT;
    case 4: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_CLAMP_TO_EDGE;  // 3, and what the device would have refused
  }
}

// Direct3D's default sampler: trilinear, clamped, no comparison, every level.
constexpr hxGpuSamplerDesc kDefaultSampler = {0x15, 3, 3, 3, 0.0f, 1, 8, {1, 1, 1, 1}, -3.402823466e38f, 3.402823466e38f};

// The min filter is always one of the mipmap variants, so which levels are read is governed by
// minLod and maxLod. Example with the default desc: filter 0x15 has bits 0x01, 0x04 and 0x10 set,
// giving GL_LINEAR_MIPMAP_LINEAR and GL_LINEAR. Its low seven bits are not 0x55, so the anisotropy
// is 1.
GLuint makeSampler(const hxGlFunctions& gl, const hxGpuSamplerDesc& d) {
  GLuint name = 0;
  gl.CreateSamplers(1, &name);
  // An anisotropic filter makes all three filters linear, whatever its individual bits say.
  const bool anisotropic = (d.filter & 0x7F) == 0x55;
  const bool mipLinear = anisotropic || (d.filter & 0x01);
  const bool magLinear = anisotropic || (d.filter & 0x04);
  const bool minLinear = anisotropic || (d.filter & 0x10);
  const GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                     : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  gl.SamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
  gl.SamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  // A maxAnisotropy of 0 counts as 1, and every non-anisotropic sampler gets exactly 1.0.
  gl.SamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, anisotropic ? float(d.maxAnisotropy ? d.maxAnisotropy : 1) : 1.0f);
  // Only bit 0x80 turns comparison on; without it the sampler keeps GL's default compare mode.
  // issue tests the same bit before calling comparesColour.
  if (d.filter & 0x80) {
    gl.SamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // A comparisonFunc outside 1..8 is replaced by 8, so the enum computed on the next line is
    // always one of eight consecutive values.
    const uint32_t func = d.comparisonFunc >= 1 && d.comparisonFunc <= 8 ? d.comparisonFunc : 8;
    gl.SamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GLint(0x1FF + func));
  }
  gl.SamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(addressMode(d.addressU)));
  gl.SamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(addressMode(d.addressV)));
  gl.SamplerParameteri(name, GL_TEXTURE_WRAP_R, GLint(addressMode(d.addressW)));
  // Border colour, LOD bias and the LOD range pass through unchanged from the desc.
  gl.SamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, d.borderColor);
  gl.SamplerParameterf(name, GL_TEXTURE_LOD_BIAS, d.mipLodBias);
  gl.SamplerParameterf(name, GL_TEXTURE_MIN_LOD, d.minLod);
  gl.SamplerParameterf(name, GL_TEXTURE_MAX_LOD, d.maxLod);
  return name;
}

// The GL types of vertex inputs as an input row states them.
struct InputType {
  GLenum type;
  // It indexes kBaseTypeNames, so the three base-type constants must count 0, 1, 2 in that table's
  // order.
  uint8_t baseType;  // hxGpuShaderInputFloat/Int/Uint
  uint8_t components;
};
// The match is on the exact GL type. A GL type with no row here, such as a matrix or a double
// vector, is reported as "another type" and the program is refused.
constexpr InputType kInputTypes[] = {
    {GL_FLOAT, hxGpuShaderInputFloat, 1},       {GL_FLOAT_VEC2, hxGpuShaderInputFloat, 2},
    {GL_FLOAT_VEC3, hxGpuShaderInputFloat, 3},  {GL_FLOAT_VEC4, hxGpuShaderInputFloat, 4},
    {GL_INT, hxGpuShaderInputInt, 1},           {GL_INT_VEC2, hxGpuShaderInputInt, 2},
    {GL_INT_VEC3, hxGpuShaderInputInt, 3},      {GL_INT_VEC4, hxGpuShaderInputInt, 4},
    {GL_UNSIGNED_INT, hxGpuShaderInputUint, 1}, {GL_UNSIGNED_INT_VEC2, hxGpuShaderInputUint, 2},
    {GL_UNSIGNED_INT_VEC3, hxGpuShaderInputUint, 3}, {GL_UNSIGNED_INT_VEC4, hxGpuShaderInputUint, 4},
};
constexpr const char* kBaseTypeNames[] = {"float", "int", "uint"};

// The GL sampler types as a pair row's kind states them (the row does not state the texels'
// component type).
struct SamplerType {
  GLenum type;
  uint8_t kind;  // hxGpuShaderTexture2D/Cube/2DArray, plus hxGpuShaderComparison
};
// The signed and unsigned integer samplers map to the same kind as the float ones, because a pair
// row cannot tell them apart. Shadow samplers add the comparison bit.
constexpr SamplerType kSamplerTypes[] = {
    {GL_SAMPLER_2D, hxGpuShaderTexture2D},
    {GL_INT_SAMPLER_2D, hxGpuShaderTexture2D},
    {GL_UNSIGNED_INT_SAMPLER_2D, hxGpuShaderTexture2D},
    {GL_SAMPLER_CUBE, hxGpuShaderTextureCube},
    {GL_INT_SAMPLER_CUBE, hxGpuShaderTextureCube},
    {GL_UNSIGNED_INT_SAMPLER_CUBE, hxGpuShaderTextureCube},
    {GL_SAMPLER_2D_ARRAY, hxGpuShaderTexture2DArray},
    {GL_INT_SAMPLER_2D_ARRAY, hxGpuShaderTexture2DArray},
    {GL_UNSIGNED_INT_SAMPLER_2D_ARRAY, hxGpuShaderTexture2DArray},
    {GL_SAMPLER_2D_SHADOW, hxGpuShaderTexture2D | hxGpuShaderComparison},
    {GL_SAMPLER_CUBE_SHADOW, hxGpuShaderTextureCube | hxGpuShaderComparison},
    {GL_SAMPLER_2D_ARRAY_SHADOW, hxGpuShaderTexture2DArray | hxGpuShaderComparison},
};

// The dimension picks the column and the comparison bit picks the row. A dimension of 3 or more
// gives "unknown" instead of reading past the table.
const char* textureKindName(uint8_t kind) {
  static constexpr const char* kNames[2][3] = {{"2D", "cube", "2D array"},
                                               {"2D comparison", "cube comparison", "2D array comparison"}};
  const uint8_t dimension = kind & hxGpuShaderKindMask;
  return dimension < 3 ? kNames[(kind & hxGpuShaderComparison) ? 1 : 0][dimension] : "unknown";
}

// The format attribute lets the compiler check each call's arguments against its format string.
bool disagree(char* why, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Writes the cause into why, cut to size, and always returns false, so each check in tablesAgree
// can end with return disagree(...).
bool disagree(char* why, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, size, format, args);
  va_end(args);
  return false;
}

// Compares a linked program's active resources with its container's tables: every vertex input,
// uniform block and sampler GL reports must be a row's, of the location or binding, type and
// size the row states, and a sampler must bear the name the compiler gives the row's registers
// ("ps_t3_s1", "vs_t0_load"). A row GL does not report is let be: the driver drops what the
// program never reads, and binding it does no harm. False, with the cause in why, at the first
// disagreement: the back end would feed such a program other data than its GLSL reads.
bool tablesAgree(const hxGlFunctions& gl, GLuint program, const hxGpuShaderContainer& tables, char* why, size_t size) {
  char name[96];
  // Each resource() call overwrites up to three property values in the order they are requested,
  // and also the name. Every check reads them before the next query.
  GLint values[3];
  auto resource = [&](GLenum interface, GLint index, std::initializer_list<GLenum> properties) {
    const GLenum* list = properties.begin();
    gl.GetProgramResourceiv(program, interface, GLuint(index), GLsizei(properties.size()), list,
                            GLsizei(properties.size()), nullptr, values);
    gl.GetProgramResourceName(program, interface, GLuint(index), GLsizei(sizeof(name)), nullptr, name);
  };
  GLint count = 0;
  // Vertex inputs are checked only for the vertex stage. Uniform blocks and samplers below are
  // checked for both stages.
  if (tables.stage == hxGpuStageVertex) {
    gl.GetProgramInterfaceiv(program, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
      resource(GL_PROGRAM_INPUT, i, {GL_LOCATION, GL_TYPE});
      if (values[0] < 0) continue;  // built-ins (gl_VertexID, gl_InstanceID) have no location
      const hxGpuShaderInput* row = nullptr;
      // The first row with GL's location wins; duplicate locations in the tables are not looked
      // for.
      for (uint32_t r = 0; r < tables.inputCount && !row; ++r) {
        if (tables.inputs[r].location == values[0]) row = &tables.inputs[r];
      }
      if (!row) return disagree(why, size, "input %s on location %d is in no input row", name, values[0]);
      const InputType* type = nullptr;
      for (const InputType& t : kInputTypes) {
        if (t.type == GLenum(values[1])) type = &t;
      }
      // Example: GL reports GL_FLOAT_VEC3 for a row that says float with 4 components. The
      // components differ, so the cause reads "is float3 where its row says float4".
      if (!type || type->baseType != row->baseType || type->components != row->components) {
        char glType[16] = "another type";
        if (type) std::snprintf(glType, sizeof(glType), "%s%u", kBaseTypeNames[type->baseType], type->components);
        return disagree(why, size, "input %s on location %d is %s where its row says %s%u", name, values[0], glType,
                        kBaseTypeNames[row->baseType], row->components);
      }
    }
  }
  gl.GetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &count);
  for (GLint i = 0; i < count; ++i) {
    resource(GL_UNIFORM_BLOCK, i, {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE});
    const hxGpuShaderBlock* row = nullptr;
    for (uint32_t r = 0; r < tables.blockCount && !row; ++r) {
      if (tables.blocks[r].binding == values[0]) row = &tables.blocks[r];
    }
    if (!row) return disagree(why, size, "uniform block %s on binding %d is in no constant-buffer row", name, values[0]);
    // The container records a size as at least 16 and a multiple of 16.
    const int64_t recorded = values[1] <= 16 ? 16 : (int64_t(values[1]) + 15) / 16 * 16;
    if (recorded != int64_t(row->size)) {
      return disagree(why, size, "uniform block %s on binding %d holds %d bytes where its row says %u", name, values[0],
                      values[1], row->size);
    }
  }
  gl.GetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
  for (GLint i = 0; i < count; ++i) {
    resource(GL_UNIFORM, i, {GL_BLOCK_INDEX, GL_TYPE, GL_LOCATION});
    // A loose uniform has block index -1. Any other value is a block member, and those were
    // checked as whole blocks above.
    if (values[0] != -1) continue;  // a member of a uniform block
    const SamplerType* type = nullptr;
    for (const SamplerType& t : kSamplerTypes) {
      if (t.type == GLenum(values[1])) type = &t;
    }
    // The GLSL may hold no loose uniforms other than samplers: any other type refuses the whole
    // program.
    if (!type) return disagree(why, size, "uniform %s is neither a sampler nor in a block", name);
    GLint unit = -1;
    // A sampler uniform's value is the texture unit it reads, and that unit is what the pair rows
    // are matched on.
    gl.GetUniformiv(program, values[2], &unit);
    const hxGpuShaderPair* row = nullptr;
    for (uint32_t r = 0; r < tables.pairCount && !row; ++r) {
      if (tables.pairs[r].unit == unit) row = &tables.pairs[r];
    }
    if (!row) return disagree(why, size, "sampler %s on unit %d is in no pair row", name, unit);
    char expected[32];
    const char* stage = tables.stage == hxGpuStageVertex ? "vs" : "ps";
    if (row->sampler == hxGpuShaderNoSampler) {
      std::snprintf(expected, sizeof(expected), "%s_t%u_load", stage, row->texture);
    } else {
      std::snprintf(expected, sizeof(expected), "%s_t%u_s%u", stage, row->texture, row->sampler);
    }
    if (std::strcmp(name, expected) != 0) {
      return disagree(why, size, "sampler %s on unit %d reads other registers than its row's %s", name, unit, expected);
    }
    // The sRGB-decode bit is dropped before comparing because no GL sampler type carries it. It
    // only matters in issue, where it chooses the view passed to shaderView.
    if (type->kind != (row->kind & ~hxGpuShaderSrgbDecode)) {
      return disagree(why, size, "sampler %s on unit %d reads a %s texture where its row says %s", name, unit,
                      textureKindName(type->kind), textureKindName(row->kind & ~hxGpuShaderSrgbDecode));
    }
  }
  return true;
}

}  // namespace

// The key goes into logged_. A key already there fails the insert, so a repeated cause returns
// before any formatting. Messages are cut to 319 characters.
void hxGlExecutor::once(const std::string& key, const char* format, ...) {
  if (!logged_.insert(key).second) return;
  va_list args;
  va_start(args, format);
  char message[320];
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  hxGpuLog("%s", message);
}

// Makes and binds the one program pipeline and the one vertex array that every draw reuses, plus
// the zero buffer, the empty textures and the default sampler that issue falls back on.
void hxGlExecutor::startDraws() {
  gl_.CreateProgramPipelines(1, &pipeline_);
  gl_.BindProgramPipeline(pipeline_);
  gl_.CreateVertexArrays(1, &vertexArray_);
  gl_.BindVertexArray(vertexArray_);
  // Direct3D reads zeros from an unbound constant buffer; GL would fail the draw.
  std::vector<uint8_t> zeros(kZeroBufferSize, 0);
  gl_.CreateBuffers(1, &zeroBuffer_);
  // Flags 0 give immutable storage: these zeros are never written again.
  gl_.NamedBufferStorage(zeroBuffer_, kZeroBufferSize, zeros.data(), 0);
  // And (0, 0, 0, 0) from an unbound view.
  const GLenum targets[3] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY};
  // The index 0..2 follows targets[], and issue picks an empty texture with the same index, taken
  // from a pair's kind masked to its dimension.
  for (int kind = 0; kind < 3; ++kind) {
    gl_.CreateTextures(targets[kind], 1, &emptyTextures_[kind]);
    if (kind == 2) {
      gl_.TextureStorage3D(emptyTextures_[kind], 1, GL_RGBA8, 1, 1, 1);
    } else {
      gl_.TextureStorage2D(emptyTextures_[kind], 1, GL_RGBA8, 1, 1);
    }
    // The cube's clear spans a depth of 6 to zero all six faces; the 2D texture and the one-layer
    // array need a depth of 1.
    gl_.ClearTexSubImage(emptyTextures_[kind], 0, 0, 0, 0, 1, 1, kind == 1 ? 6 : 1, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
  }
  // issue binds this sampler to any pair whose sampler register has no sampler state bound.
  defaultSampler_ = makeSampler(gl_, kDefaultSampler);
  applyDefaultStates();
}

void hxGlExecutor::shaderCreated(hxGpuShader* shader) {
  // Another thread leaves the program to its first draw, as before.
  if (foreign() || !makeCurrent()) return;
  program(shader);
}

void hxGlExecutor::stateCleared() {
  if (!ready()) return;
  // applyDefaultStates (gl_state.cpp) resets the GL state objects here, which needs the context to
  // be ready.
  applyDefaultStates();
}

// A default Applied has valid false, so the next issue sends every binding and state again instead
// of trusting what it last applied.
void hxGlExecutor::forgetApplied() { applied_ = Applied(); }

// Each key entry packs a texture name in its high 32 bits, so every cached framebuffer that
// attaches this texture in any slot is deleted and erased. Entries cached as 0, from sets that
// were incomplete, are simply erased.
void hxGlExecutor::dropFramebuffers(GLuint texture) {
  for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
    bool holds = false;
    // Empty slots are 0 and are skipped; otherwise a texture named 0 would match every empty slot.
    for (uint64_t entry : it->first) holds |= entry != 0 && GLuint(entry >> 32) == texture;
    if (holds) {
      if (it->second) gl_.DeleteFramebuffers(1, &it->second);
      it = framebuffers_.erase(it);
    } else {
      ++it;
    }
  }
}

// Only logs: the draw still goes ahead with whatever GL's comparison yields on a colour texture.
void hxGlExecutor::comparesColour(const hxGpuSamplerState* sampler, hxGpuShaderResourceView* view) {
  // Direct3D compares whatever the view's first channel holds; GL compares depth textures only.
  const hxGlTexture* storage = held(view->texture());
  if (!storage || storage->format->sample != hxGlSample::Color) return;
  char key[64];
  // The key holds both pointers, so each sampler and view pair is logged at most once.
  std::snprintf(key, sizeof(key), "compare %p %p", static_cast<const void*>(sampler), static_cast<const void*>(view));
  once(key, "graphics: OpenGL back end: a comparison sampler reads a colour texture (format %u), which OpenGL does "
       "not compare; logged once per sampler and view\n", view->desc().format);
}

const hxGlProgram* hxGlExecutor::program(hxGpuShader* shader) {
  // A record whose name is 0 marks a shader already refused: it returns nullptr without parsing or
  // compiling again.
  hxGlProgram* record = static_cast<hxGlProgram*>(backend(shader));
  if (record) return record->name ? record : nullptr;
  record = new hxGlProgram();
  record->id = nextProgramId_++;
  // The record is adopted before any step that can fail, so a refusal is remembered and each
  // refused shader is logged once.
  adopt(shader, record);
  const hxGpuStage stage = shader->kind() == hxGpuKindVertexShader ? hxGpuStageVertex : hxGpuStagePixel;
  // The key is the stage byte followed by the bytecode. The same bytes used in different stages do
  // not share a program, while identical shaders of one stage share one GL name.
  std::string key(1, char(stage));
  key.append(reinterpret_cast<const char*>(shader->bytecode()), shader->bytecodeSize());
  const auto kept = keptPrograms_.find(key);
  if (kept != keptPrograms_.end()) {
    record->name = kept->second.name;
    record->tables = kept->second.tables;
    return record;
  }
  hxGpuShaderContainer& tables = record->tables;
  // Fills the tables, including glsl, which points into the shader's bytecode.
  if (!hxGpuShaderContainer::parse(shader->bytecode(), shader->bytecodeSize(), stage, tables)) {
    hxGpuLog("graphics: %s is not drawable by the OpenGL back end (%s); its draws are skipped\n", shader->name(),
             tables.failure);
    return nullptr;
  }
  takeError();
  const GLchar* source = tables.glsl;
  // CreateShaderProgramv compiles and links a separable program in a single call. That is why the
  // link status, not a compile status, decides the outcome.
  const GLuint name = gl_.CreateShaderProgramv(stage == hxGpuStageVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, 1, &source);
  tables.glsl = nullptr;
  GLint linked = GL_FALSE;
  if (name) gl_.GetProgramiv(name, GL_LINK_STATUS, &linked);
  if (!name || linked != GL_TRUE) {
    char log[240] = "no program made";
    if (name) {
      gl_.GetProgramInfoLog(name, GLsizei(sizeof(log)), nullptr, log);
      // One line is enough for the log: the driver's first.
      if (char* end = std::strchr(log, '\n')) *end = 0;
      gl_.DeleteProgram(name);
    }
    // Clears any error the failed compile left behind, so a later takeError does not blame another
    // call.
    takeError();
    hxGpuLog("graphics: %s is not drawable by the OpenGL back end (the driver refused its GLSL: %s); its draws are "
             "skipped\n", shader->name(), log);
    return nullptr;
  }
  char why[240];
  // A program that links but whose resources differ from its tables would be fed other data than
  // its GLSL reads, so it is deleted and refused as well.
  if (!tablesAgree(gl_, name, tables, why, sizeof(why))) {
    gl_.DeleteProgram(name);
    takeError();
    hxGpuLog("graphics: %s is not drawable by the OpenGL back end (its tables disagree with its GLSL: %s); its draws "
             "are skipped\n", shader->name(), why);
    return nullptr;
  }
  takeError();
  record->name = name;
  KeptProgram entry{name, tables};
  entry.tables.glsl = nullptr;  // points into this shader's bytes, which go with it
  // Later shaders with the same stage and bytes take this name and these tables, with glsl
  // cleared, without compiling.
  keptPrograms_.emplace(std::move(key), entry);
  return record;
}

GLuint hxGlExecutor::sampler(hxGpuSamplerState* state) {
  // A null state means nothing is bound to that register; GL gets the sampler made from
  // kDefaultSampler.
  if (!state) return defaultSampler_;
  hxGlSampler* record = static_cast<hxGlSampler*>(backend(state));
  if (!record) {
    record = new hxGlSampler();
    record->name = makeSampler(gl_, state->desc());
    adopt(state, record);
  }
  return record->name;
}

// A layout keeps one attribute table per program id. A refused table stays with usable false, so
// later draws with the same pair skip at once without rebuilding it.
const hxGlAttributeTable* hxGlExecutor::attributes(hxGpuInputLayout* layout, const hxGlProgram* program) {
  hxGlLayout* record = static_cast<hxGlLayout*>(backend(layout));
  if (!record) {
    record = new hxGlLayout();
    adopt(layout, record);
  }
  for (const hxGlAttributeTable& table : record->tables) {
    if (table.programId == program->id) return table.usable ? &table : nullptr;
  }
  record->tables.emplace_back();
  hxGlAttributeTable& table = record->tables.back();
  table.programId = program->id;
  const hxGpuShaderContainer& tables = program->tables;
  char pair[96];
  std::snprintf(pair, sizeof(pair), "layout %p program %llu", static_cast<void*>(layout),
                static_cast<unsigned long long>(program->id));
  if (tables.inputCount > kGlInputs) {
    once(pair, "graphics: a draw reads %u vertex inputs, more than OpenGL's 16; skipped (logged once per layout and "
         "shader)\n", tables.inputCount);
    return nullptr;
  }
  for (uint32_t i = 0; i < tables.inputCount; ++i) {
    const hxGpuShaderInput& input = tables.inputs[i];
    const hxGpuInputElementDesc* element = nullptr;
    // The first element whose semantic index and name match the input wins; the name is compared
    // through hxGpuSameSemantic.
    for (uint32_t e = 0; e < layout->elementCount() && !element; ++e) {
      const hxGpuInputElementDesc& candidate = layout->element(e);
      if (candidate.semanticIndex == input.semanticIndex && hxGpuSameSemantic(input.semantic, std::strlen(input.semantic), candidate.semanticName)) {
        element = &candidate;
      }
    }
    if (!element) {
      once(pair, "graphics: the input layout has no element for vertex input %s%u; draws skipped (logged once per "
           "layout and shader)\n", input.semantic, input.semanticIndex);
      return nullptr;
    }
    const VertexFormat* format = vertexFormat(element->format);
    // A slot of 16 or more has no GL binding point, and a format with no row in kVertexFormats
    // cannot be described to GL.
    if (element->inputSlot >= kGlInputs || !format) {
      once(pair, "graphics: vertex input %s%u reads %s OpenGL cannot feed; draws skipped (logged once per layout and "
           "shader)\n", input.semantic, input.semanticIndex, format ? "input slot 16 or above, which" : "a format");
      return nullptr;
    }
    hxGlAttribute& a = table.attributes[table.count++];
    a.location = input.location;
    a.slot = uint8_t(element->inputSlot);
    // GL_BGRA does not fit in a byte, so it is kept as 0. issue turns 0 back into GL_BGRA.
    a.size = uint8_t(format->size == GL_BGRA ? 0 : format->size);
    a.integer = format->integer;
    a.type = format->type;
    a.normalized = format->normalized;
    a.offset = element->alignedByteOffset;
    // Per instance at step rate 0 never advances in Direct3D, where GL's divisor 0 is per vertex.
    a.divisor = element->inputSlotClass == hxGpuInputPerInstance
                    ? (element->instanceDataStepRate ? element->instanceDataStepRate : 0xFFFFFFFFu)
                    : 0;
  }
  table.usable = true;
  return &table;
}

// Views are compared by pointer together with the encoded bits. The same set as the last draw
// returns the cached name and depth key without touching framebuffers_.
GLuint hxGlExecutor::framebuffer(const hxGpuPipelineState& state, uint8_t encoded, uint64_t* depth) {
  // The same views as last time: the same framebuffer (views never change what they attach).
  Applied& a = applied_;
  const void* views[9];
  for (uint32_t i = 0; i < hxGpuRenderTargetSlots; ++i) views[i] = state.renderTargets[i];
  views[8] = state.depthStencilView;
  if (a.targetsKnown && a.targetEncoded == encoded && std::memcmp(views, a.targetViews, sizeof(views)) == 0) {
    *depth = a.targetDepth;
    return a.targetFramebuffer;
  }
  const GLuint name = lookUpFramebuffer(state, encoded, depth);
  a.targetsKnown = true;
  a.targetEncoded = encoded;
  std::memcpy(a.targetViews, views, sizeof(views));
  a.targetFramebuffer = name;
  a.targetDepth = *depth;
  return name;
}

// Builds the key: each attached slot packs the texture name in the high 32 bits and the level in
// the low 32. Example: name 5 at level 2 gives 0x0000000500000002. A view with no GL name leaves
// its slot 0, so the framebuffer goes without that attachment.
GLuint hxGlExecutor::lookUpFramebuffer(const hxGpuPipelineState& state, uint8_t encoded, uint64_t* depth) {
  std::array<uint64_t, 9> key = {};
  for (uint32_t i = 0; i < hxGpuRenderTargetSlots; ++i) {
    if (!state.renderTargets[i]) continue;
    const hxGlAttachment a = renderTarget(state.renderTargets[i], (encoded >> i) & 1);
    if (a.name) key[i] = uint64_t(a.name) << 32 | uint32_t(a.level);
  }
  if (state.depthStencilView) {
    const hxGlAttachment a = depthStencil(state.depthStencilView);
    if (a.name) key[8] = uint64_t(a.name) << 32 | uint32_t(a.level);
  }
  *depth = key[8];
  return framebufferFor(key, state.depthStencilView ? state.depthStencilView->desc().format : 0);
}

// Results are cached by key, including 0 for an incomplete set, so such a set is never rebuilt or
// logged again.
GLuint hxGlExecutor::framebufferFor(const std::array<uint64_t, 9>& key, uint32_t depthFormat) {
  auto found = framebuffers_.find(key);
  if (found != framebuffers_.end()) return found->second;
  GLuint name = 0;
  gl_.CreateFramebuffers(1, &name);
  GLenum buffers[hxGpuRenderTargetSlots];
  GLsizei count = 0;
  for (uint32_t i = 0; i < hxGpuRenderTargetSlots; ++i) {
    if (key[i]) {
      gl_.NamedFramebufferTexture(name, GL_COLOR_ATTACHMENT0 + i, GLuint(key[i] >> 32), GLint(uint32_t(key[i])));
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
      // Draw buffers run to the last attached slot. Example: slots 0 and 2 give count 3 with
      // {ATTACHMENT0, NONE, ATTACHMENT2}. Depth only gives count 0, and one GL_NONE entry is
      // passed.
      count = GLsizei(i + 1);
    } else {
      buffers[i] = GL_NONE;
    }
  }
  if (key[8]) {
    const hxGlFormat* row = hxGlFormatLookup(depthFormat);
    // A format with no row, or a depthFormat of 0, attaches as depth only.
    const bool stencil = row && row->format == GL_DEPTH_STENCIL;
    gl_.NamedFramebufferTexture(name, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GLuint(key[8] >> 32),
                                GLint(uint32_t(key[8])));
  }
  gl_.NamedFramebufferDrawBuffers(name, count ? count : 1, buffers);
  if (gl_.CheckNamedFramebufferStatus(name, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    gl_.DeleteFramebuffers(1, &name);
    name = 0;
    char text[64];
    // The log key holds colour slot 0 and depth only, so different sets that share those two are
    // logged under one message.
    std::snprintf(text, sizeof(text), "framebuffer %llx %llx", static_cast<unsigned long long>(key[0]),
                  static_cast<unsigned long long>(key[8]));
    once(text, "graphics: the bound targets make an incomplete framebuffer in OpenGL; draws into them are skipped "
         "(logged once per set of targets)\n");
  }
  framebuffers_[key] = name;
  return name;
}

void hxGlExecutor::drawn(const hxGpuPipelineState& state, const hxGpuDrawArgs& args) {
  if (!ready()) return;
  // A draw carried out uploads what it binds; a skipped one still uploads what it would read.
  if (drawsSkipped_ || !issue(state, args)) uploadReads(state, args);
}

bool hxGlExecutor::issue(const hxGpuPipelineState& state, const hxGpuDrawArgs& args) {
  // The programs first: a draw that cannot run reaches no other GL call.
  const GLenum mode = drawMode(state.topology);
  if (!mode) {
    once("topology", "graphics: OpenGL back end: patch-list topologies are not drawn (the device makes no hull "
         "shaders); draws skipped, logged once\n");
    return false;
  }
  if (!state.vertexShader) return false;
  const hxGlProgram* vertex = program(state.vertexShader);
  const hxGlProgram* pixel = state.pixelShader ? program(state.pixelShader) : nullptr;
  // With no pixel shader the fragment stage gets program 0; a pixel shader that is set but refused
  // skips the draw.
  if (!vertex || (state.pixelShader && !pixel)) return false;
  if (state.viewportCount == 0) {
    once("viewport", "graphics: OpenGL back end: a draw with no viewport set is skipped (logged once)\n");
    return false;
  }
  const hxGlAttributeTable* table = nullptr;
  if (vertex->tables.inputCount) {
    // A vertex program with inputs cannot run without an input layout to feed them.
    if (!state.inputLayout) return false;
    table = attributes(state.inputLayout, vertex);
    if (!table) return false;
  }
  // Direct3D writes no sample when the mask clears the one sample of a single-sample target.
  if (!(state.sampleMask & 1)) {
    once("sample mask", "graphics: OpenGL back end: a draw whose sample mask clears bit 0 writes nothing on "
         "single-sample targets; skipped (logged once)\n");
    return false;
  }
  uint64_t targetDepth = 0;
  const GLuint target = framebuffer(state, pixel ? pixel->tables.encodedOutputs : 0, &targetDepth);
  if (!target) return false;

  Applied& a = applied_;
  // known is false on the first draw and after forgetApplied: each comparison below then applies
  // its value unconditionally.
  const bool known = a.valid;
  a.valid = true;
  // Stages.
  if (!known || a.vertexProgram != vertex->name) {
    gl_.UseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vertex->name);
    a.vertexProgram = vertex->name;
  }
  const GLuint pixelName = pixel ? pixel->name : 0;
  if (!known || a.pixelProgram != pixelName) {
    gl_.UseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, pixelName);
    a.pixelProgram = pixelName;
  }
  // Constant buffers and pairs of each stage, by the program's tables.
  for (const hxGlProgram* p : {vertex, pixel}) {
    if (!p) continue;
    const hxGpuStageBindings& bound = state.stages[p->tables.stage];
    for (uint32_t i = 0; i < p->tables.blockCount; ++i) {
      const hxGpuShaderBlock& block = p->tables.blocks[i];
      hxGpuBuffer* constants = bound.constantBuffers[block.reg];
      // Passing block.size grows the GL storage to the block's size, so a smaller buffer is read
      // with zero padding past its bytes.
      GLuint name = constants ? buffer(constants, block.size) : 0;
      // Covers an unbound register and a buffer that got no storage, such as a staging buffer or
      // one the driver refused.
      if (!name) name = zeroBuffer_;
      if (!known || a.blocks[block.binding] != name) {
        gl_.BindBufferBase(GL_UNIFORM_BUFFER, block.binding, name);
        a.blocks[block.binding] = name;
      }
    }
    for (uint32_t i = 0; i < p->tables.pairCount; ++i) {
      const hxGpuShaderPair& pair = p->tables.pairs[i];
      hxGpuShaderResourceView* view = bound.shaderResources[pair.texture];
      if (view) settleClear(held(view->texture()));
      GLuint name = view ? shaderView(view, pair.kind & hxGpuShaderSrgbDecode) : 0;
      // An unbound or unusable view binds the empty texture of the pair's dimension, and the 2D
      // one when the dimension is out of range.
      if (!name) name = emptyTextures_[(pair.kind & hxGpuShaderKindMask) < 3 ? (pair.kind & hxGpuShaderKindMask) : 0];
      if (!known || a.units[pair.unit] != name) {
        gl_.BindTextureUnit(pair.unit, name);
        a.units[pair.unit] = name;
      }
      hxGpuSamplerState* samplerState = pair.sampler != hxGpuShaderNoSampler ? bound.samplers[pair.sampler] : nullptr;
      // A pair without a sampler register binds sampler 0, leaving the texture's own sampling
      // parameters in force.
      const GLuint samplerName = pair.sampler != hxGpuShaderNoSampler ? sampler(samplerState) : 0;
      if (view && samplerState && (samplerState->desc().filter & 0x80)) comparesColour(samplerState, view);
      if (!known || a.samplers[pair.unit] != samplerName) {
        gl_.BindSampler(pair.unit, samplerName);
        a.samplers[pair.unit] = samplerName;
      }
    }
  }
  // Vertex attributes and the buffers they read.
  uint32_t enabled = 0;
  if (table) {
    for (uint32_t i = 0; i < table->count; ++i) {
      const hxGlAttribute& at = table->attributes[i];
      enabled |= 1u << at.location;
      hxGlAttribute& was = a.attributes[at.location];
      // The whole attribute, format, slot and offset together, is compared with what was last
      // applied at its location.
      if (!known || std::memcmp(&was, &at, sizeof(at)) != 0) {
        const GLint size = at.size ? GLint(at.size) : GLint(GL_BGRA);
        if (at.integer) {
          gl_.VertexArrayAttribIFormat(vertexArray_, at.location, size, at.type, at.offset);
        } else {
          gl_.VertexArrayAttribFormat(vertexArray_, at.location, size, at.type, at.normalized, at.offset);
        }
        gl_.VertexArrayAttribBinding(vertexArray_, at.location, at.slot);
        was = at;
      }
      // The divisor belongs to the binding slot. Attributes sharing a slot share one divisor, and
      // the last one applied wins.
      if (!known || a.divisors[at.slot] != at.divisor) {
        gl_.VertexArrayBindingDivisor(vertexArray_, at.slot, at.divisor);
        a.divisors[at.slot] = at.divisor;
      }
      hxGpuBuffer* vertices = state.vertexBuffers[at.slot];
      // buffer() uploads pending CPU writes before the binding; an unbound slot binds buffer 0.
      const GLuint name = vertices ? buffer(vertices) : 0;
      if (!known || a.vertexBuffers[at.slot] != name || a.vertexOffsets[at.slot] != state.vertexOffsets[at.slot] ||
          a.vertexStrides[at.slot] != state.vertexStrides[at.slot]) {
        gl_.VertexArrayVertexBuffer(vertexArray_, at.slot, name, GLintptr(state.vertexOffsets[at.slot]),
                                    GLsizei(state.vertexStrides[at.slot]));
        a.vertexBuffers[at.slot] = name;
        a.vertexOffsets[at.slot] = state.vertexOffsets[at.slot];
        a.vertexStrides[at.slot] = state.vertexStrides[at.slot];
      }
    }
  }
  // Example: enabled was 0b0101 and is now 0b0011, so changed is 0b0110. Location 1 is enabled,
  // location 2 disabled, and the loop stops at location 3 because no higher bit changed.
  const uint32_t changed = known ? a.enabledAttributes ^ enabled : 0xFFFFu;
  for (uint32_t location = 0; changed >> location; ++location) {
    const uint32_t bit = 1u << location;
    if ((changed & bit) == 0) continue;
    if (enabled & bit) {
      gl_.EnableVertexArrayAttrib(vertexArray_, location);
    } else {
      gl_.DisableVertexArrayAttrib(vertexArray_, location);
    }
  }
  a.enabledAttributes = enabled;
  // Framebuffer and viewports; only viewport 0 rasterises (no stage selects another).
  if (!known || a.framebuffer != target) {
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    a.framebuffer = target;
    // The depth key is kept along with the bound framebuffer.
    a.framebufferDepth = targetDepth;
  }
  // Runs after the framebuffer is bound and before the draw call.
  settleTargetClears(state);
  // Only the first viewportCount entries are compared and set; higher indices keep whatever they
  // held before.
  if (!known || a.viewportCount != state.viewportCount ||
      std::memcmp(a.viewports, state.viewports, sizeof(hxGpuViewport) * state.viewportCount) != 0) {
    for (uint32_t i = 0; i < state.viewportCount; ++i) {
      const hxGpuViewport& v = state.viewports[i];
      gl_.ViewportIndexedf(i, v.x, v.y, v.width, v.height);
      gl_.DepthRangeIndexed(i, v.minDepth, v.maxDepth);
      a.viewports[i] = v;
    }
    a.viewportCount = state.viewportCount;
  }
  // The state objects are applied through gl_state.cpp.
  applyStates(state);
  // Direct3D cuts strips at the all-ones index; in a list that value is a vertex.
  const bool restart = isStrip(mode) && args.call != hxGpuCallDraw;
  if (!known || a.restart != restart) {
    if (restart) {
      gl_.Enable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    } else {
      gl_.Disable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    }
    a.restart = restart;
  }

  if (args.call == hxGpuCallDraw) {
    gl_.DrawArrays(mode, GLint(args.start), GLsizei(args.count));
  } else {
    const GLuint indices = state.indexBuffer ? buffer(state.indexBuffer) : 0;
    // Unlike the checks at the top, this refusal comes after state has been applied; drawn then
    // uploads what the draw reads.
    if (!indices) return false;
    if (!known || a.indexBuffer != indices) {
      gl_.VertexArrayElementBuffer(vertexArray_, indices);
      a.indexBuffer = indices;
    }
    // R32_UINT indices are 4 bytes wide; every other format is read as 16-bit.
    const bool wide = state.indexFormat == hxGpuFormatR32Uint;
    // Example: indexOffset 64, start 10 and 16-bit indices give a byte offset of 64 + 10 * 2 = 84
    // into the element buffer.
    const uintptr_t offset = uintptr_t(state.indexOffset) + uintptr_t(args.start) * (wide ? 4 : 2);
    gl_.DrawElementsInstancedBaseVertexBaseInstance(mode, GLsizei(args.count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                                     reinterpret_cast<const void*>(offset), GLsizei(args.instanceCount),
                                                     args.baseVertex, args.startInstance);
  }
  // What the GPU wrote: the targets' bytes are stale until read back.
  for (uint32_t i = 0; i < hxGpuRenderTargetSlots; ++i) {
    // Each bound target's texture level is marked stale, so reading its bytes first needs a read
    // back.
    if (hxGpuRenderTargetView* view = state.renderTargets[i]) setBytesStale(view->texture(), view->desc().mipSlice, true);
  }
  if (hxGpuDepthStencilView* view = state.depthStencilView) {
    // A depth view flagged read-only for depth leaves its texture's bytes current.
    if (!(view->desc().flags & hxGpuDsvReadOnlyDepth)) setBytesStale(view->texture(), view->desc().mipSlice, true);
  }
  return true;
}
