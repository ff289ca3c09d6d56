// Programs compiled by the build step from tests/shaderc/shaders/: their tables, worked out by
// hand from the HLSL, and the GLSL options that matter to the GL back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tests/shaderc/programs.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kPrograms = std::string(HX_SHADERC_PROGRAMS) + "/tests/";

struct InputRow {
  const char* semantic;
  uint8_t index, location, components, baseType;
};
struct BlockRow {
  uint8_t reg, binding;
  uint32_t size;
};
struct PairRow {
  uint8_t texture, sampler, unit, kind;
};

void expectTables(const hxGpuShaderContainer& c, const std::vector<InputRow>& inputs, const std::vector<BlockRow>& blocks,
                  const std::vector<PairRow>& pairs) {
  ASSERT_EQ(c.inputCount, inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    EXPECT_STREQ(c.inputs[i].semantic, inputs[i].semantic);
    EXPECT_EQ(c.inputs[i].semanticIndex, inputs[i].index);
    EXPECT_EQ(c.inputs[i].location, inputs[i].location);
    EXPECT_EQ(c.inputs[i].components, inputs[i].components);
    EXPECT_EQ(c.inputs[i].baseType, inputs[i].baseType);
  }
  ASSERT_EQ(c.blockCount, blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    EXPECT_EQ(c.blocks[i].reg, blocks[i].reg);
    EXPECT_EQ(c.blocks[i].binding, blocks[i].binding);
    EXPECT_EQ(c.blocks[i].size, blocks[i].size);
  }
  ASSERT_EQ(c.pairCount, pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    EXPECT_EQ(c.pairs[i].texture, pairs[i].texture);
    EXPECT_EQ(c.pairs[i].sampler, pairs[i].sampler);
    EXPECT_EQ(c.pairs[i].unit, pairs[i].unit);
    EXPECT_EQ(c.pairs[i].kind, pairs[i].kind);
  }
}

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// Inputs in location order, which is their order in the input struct; SV_InstanceID is no
// input. Camera: a matrix, float3 + float, float2 = 88 bytes, 96 as a block; Object: 64.
TEST(ShaderTables, VertexProgramInputsAndBlocks) {
  Program p;
  ASSERT_TRUE(loadProgram(kPrograms + "tables.vso_hlsl", hxGpuStageVertex, p));
  expectTables(p.container,
               {{"HX_POSITION", 0, 0, 3, hxGpuShaderInputFloat},
                {"TEXCOORD", 1, 1, 2, hxGpuShaderInputFloat},
                {"COLOR", 0, 2, 4, hxGpuShaderInputFloat},
                {"HX_JOINT_IDX", 0, 3, 4, hxGpuShaderInputUint},
                {"BLENDINDICES", 3, 4, 1, hxGpuShaderInputInt}},
               {{0, 0, 96}, {1, 1, 64}}, {});
  const std::vector<uint8_t> source = readBytes(std::string(HX_SHADERC_SOURCES) + "/tables.hlsl");
  EXPECT_EQ(p.container.sourceHash, hxHashFnv1a(source.data(), source.size()));

  const std::string glsl = glslOf(p);
  EXPECT_TRUE(has(glsl, "#version 450\n")) << glsl;
  EXPECT_TRUE(has(glsl, "layout(binding = 0, std140) uniform vs_Camera")) << glsl;
  EXPECT_TRUE(has(glsl, "layout(binding = 1, std140) uniform vs_Object")) << glsl;
  EXPECT_TRUE(has(glsl, "out gl_PerVertex")) << glsl;  // separable programs redeclare it
  // SV_InstanceID is gl_InstanceID alone: Direct3D's excludes the start instance too.
  EXPECT_TRUE(has(glsl, "gl_InstanceID")) << glsl;
  EXPECT_FALSE(has(glsl, "BaseInstance")) << glsl;
}

// The pixel stage's blocks bind from 14 and its pairs from unit 16, in register order: the cube
// with its comparison sampler (t1, s2), the texture read with two samplers (t3 with s0, s1), and
// the Load without sampler (t5).
TEST(ShaderTables, PixelProgramBlocksAndPairs) {
  Program p;
  ASSERT_TRUE(loadProgram(kPrograms + "tables.pso_hlsl", hxGpuStagePixel, p));
  expectTables(p.container, {}, {{0, 14, 96}, {1, 15, 32}},
               {{1, 2, 16, hxGpuShaderTextureCube | hxGpuShaderComparison},
                {3, 0, 17, hxGpuShaderTexture2D},
                {3, 1, 18, hxGpuShaderTexture2D},
                {5, hxGpuShaderNoSampler, 19, hxGpuShaderTexture2D}});
  const std::string glsl = glslOf(p);
  // Blocks of one name in the two stages are apart by their prefix.
  EXPECT_TRUE(has(glsl, "layout(binding = 14, std140) uniform ps_Camera")) << glsl;
  EXPECT_TRUE(has(glsl, "layout(binding = 16) uniform samplerCubeShadow ps_t1_s2;")) << glsl;
  EXPECT_TRUE(has(glsl, "layout(binding = 19) uniform sampler2D ps_t5_load;")) << glsl;
  // Direct3D's SV_Position.w in the pixel stage is w, GL's gl_FragCoord.w is 1/w.
  EXPECT_TRUE(has(glsl, "1.0 / ")) << glsl;
}

// One source built with FOG=0 and FOG=1: the second has the fog block (b4 at 14 + 4) and a
// second pair, and other GLSL. The include comes from the source's own folder.
TEST(ShaderTables, DefinesMakeDifferentPrograms) {
  Program plain, fog;
  ASSERT_TRUE(loadProgram(kPrograms + "variants.pso_hlsl", hxGpuStagePixel, plain));
  ASSERT_TRUE(loadProgram(kPrograms + "variantsFog.pso_hlsl", hxGpuStagePixel, fog));
  expectTables(plain.container, {}, {}, {{0, 0, 16, hxGpuShaderTexture2D}});
  expectTables(fog.container, {}, {{4, 18, 16}}, {{0, 0, 16, hxGpuShaderTexture2D}, {2, 0, 17, hxGpuShaderTexture2D}});
  EXPECT_NE(glslOf(plain), glslOf(fog));
  EXPECT_TRUE(has(glslOf(fog), "uniform ps_Fog"));
}

// A dual-source program's second output is location 0, index 1; the same source without the
// option writes two targets.
TEST(ShaderTables, DualSourceOutputIsIndexOne) {
  Program dual, targets;
  ASSERT_TRUE(loadProgram(kPrograms + "dualSource.pso_hlsl", hxGpuStagePixel, dual));
  ASSERT_TRUE(loadProgram(kPrograms + "twoTargets.pso_hlsl", hxGpuStagePixel, targets));
  EXPECT_TRUE(has(glslOf(dual), "layout(location = 0) out vec4 _entryPointOutput_color;")) << glslOf(dual);
  EXPECT_TRUE(has(glslOf(dual), "layout(location = 0, index = 1) out vec4 _entryPointOutput_blend;")) << glslOf(dual);
  EXPECT_TRUE(has(glslOf(targets), "layout(location = 1) out vec4 _entryPointOutput_blend;")) << glslOf(targets);
}

// The GLSL of every compiled program is valid GLSL 4.50 for GL (glslangValidator's GLSL front
// end, the same language the GL back end's driver compiles).
TEST(ShaderTables, GlslIsValidForGl) {
  struct Case {
    const char* file;
    hxGpuStage stage;
  };
  const Case cases[] = {{"tables.vso_hlsl", hxGpuStageVertex},
                        {"tables.pso_hlsl", hxGpuStagePixel},
                        {"variants.pso_hlsl", hxGpuStagePixel},
                        {"variantsFog.pso_hlsl", hxGpuStagePixel},
                        {"dualSource.pso_hlsl", hxGpuStagePixel}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Program p;
    ASSERT_TRUE(loadProgram(kPrograms + c.file, c.stage, p));
    const std::string glsl = dir.file(std::string(c.file) + (c.stage == hxGpuStageVertex ? ".vert" : ".frag"));
    ASSERT_TRUE(dir.write(std::string(c.file) + (c.stage == hxGpuStageVertex ? ".vert" : ".frag"), glslOf(p)));
    std::string output;
    EXPECT_EQ(runCommand(std::string(HX_GLSLANG) + " --quiet " + glsl, output), 0) << output << glslOf(p);
  }
}
