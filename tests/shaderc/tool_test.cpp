// hxshaderc run as the build runs it, after glslangValidator with the build's options, over small
// programs written by each case: the packing rule's table (offsets worked out by hand under
// HLSL's register packing and under std140) and the other refusals. A refused program exits
// non-zero with one line naming the HLSL file, and leaves no output file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shaderc/programs.h"
#include "tests/support/temp_dir.h"

namespace {

struct Outcome {
  bool compiled = false;  // both steps exited 0
  std::string output;     // what the failing step printed
  std::string source;     // the HLSL file's path, as messages name it
  Program program;
};

// Compiles an HLSL program with entry `main` for "vs" or "ps" into dir.
Outcome compile(const TempDir& dir, const std::string& hlsl, const std::string& stage, const std::string& options = "") {
  Outcome o;
  o.source = dir.file("program.hlsl");
  EXPECT_TRUE(dir.write("program.hlsl", hlsl));
  const std::string spirv = dir.file("program.spv"), out = dir.file("program.out");
  const std::string glslang = std::string(HX_GLSLANG) + " " + HX_GLSLANG_FLAGS + " -S " + (stage == "vs" ? "vert" : "frag") +
                              " -e main -o " + spirv + " " + o.source;
  if (runCommand(glslang, o.output) != 0) {
    ADD_FAILURE() << "glslangValidator refused the program:\n" << o.output;
    return o;
  }
  const int status = runCommand(std::string(HX_SHADERC) + " --stage " + stage + options + " --source " + o.source + " " + spirv + " " + out, o.output);
  o.compiled = status == 0;
  if (o.compiled) {
    EXPECT_TRUE(loadProgram(out, stage == "vs" ? hxGpuStageVertex : hxGpuStagePixel, o.program));
  } else {
    EXPECT_EQ(status, 1) << o.output;
    EXPECT_FALSE(dir.exists("program.out"));
  }
  return o;
}

struct PackingCase {
  const char* name;
  const char* declarations;  // one cbuffer P on b0, and the structs it uses
  const char* use;           // a float read from it, so that glslang keeps the block
  const char* refusal;       // what follows "<file>: cbuffer P (b0): member "; empty when accepted
};

void PrintTo(const PackingCase& c, std::ostream* out) { *out << c.name; }

// HLSL: a scalar or vector takes the next 4-byte offset that does not cross a 16-byte register;
// arrays, matrices and structs start a register; an array or matrix ends after its last
// element's components, a struct at the end of its last register. std140: vec2 aligns to 8,
// vec3/vec4, arrays, matrices and structs to 16, and arrays and matrices take 16 bytes per
// element or vector.
const PackingCase kPackingCases[] = {
    {"Float2At20", "cbuffer P : register(b0) { float4 a; float b; float2 c; }", "b",
     "c (float2) is at offset 20; std140 puts it at 24."},
    {"Float2At8", "cbuffer P : register(b0) { float a; float b; float2 c; }", "c.y", ""},
    {"FloatAfterFloat3At12", "cbuffer P : register(b0) { float3 a; float b; }", "b", ""},
    {"Float3At4", "cbuffer P : register(b0) { float a; float3 b; }", "a", "b (float3) is at offset 4; std140 puts it at 16."},
    {"FloatAfterFloat3x3", "cbuffer P : register(b0) { float3x3 m; float f; }", "f",
     "f (float) is at offset 44; std140 puts it at 48."},
    {"FloatAfterColumnMajorFloat2x3", "cbuffer P : register(b0) { float2x3 m; float f; }", "f",
     "f (float) is at offset 40; std140 puts it at 48."},
    {"FloatAfterRowMajorFloat2x3", "cbuffer P : register(b0) { row_major float2x3 m; float f; }", "f",
     "f (float) is at offset 28; std140 puts it at 32."},
    {"MatrixAfterFloat", "cbuffer P : register(b0) { float a; row_major float4x4 m; float4 b; }", "m[0][0]", ""},
    {"FloatAfterArrayOfFloat", "cbuffer P : register(b0) { float a[2]; float b; }", "b",
     "b (float) is at offset 20; std140 puts it at 32."},
    {"Float4AfterArrayOfFloat", "cbuffer P : register(b0) { float a; float b[2]; float4 c; }", "c.x", ""},
    {"Float2AfterArrayOfFloat2", "cbuffer P : register(b0) { float2 a[2]; float2 b; }", "b.x",
     "b (float2) is at offset 24; std140 puts it at 32."},
    {"NestedStructMember", "struct S { float x; float2 y; }; cbuffer P : register(b0) { float a; S s; }", "s.x",
     "s.y (float2) is at offset 20; std140 puts it at 24."},
    {"NestedStructKept", "struct T { float3 p; float w; }; cbuffer P : register(b0) { float a; T t; float b; }", "b", ""},
    {"ArrayOfStructs", "struct U { float4 v; float w; }; cbuffer P : register(b0) { U u[2]; float b; }", "b", ""},
    {"ArrayOfStructsMember", "struct V { float a; float2 b; }; cbuffer P : register(b0) { V v[2]; }", "v[1].a",
     "v[0].b (float2) is at offset 4; std140 puts it at 8."},
};

class PackingRule : public testing::TestWithParam<PackingCase> {
 protected:
  TempDir dir;
};

}  // namespace

TEST_P(PackingRule, AcceptsOrNamesTheMember) {
  const PackingCase& c = GetParam();
  const Outcome o = compile(dir, std::string(c.declarations) + "\nfloat4 main() : SV_Target { return float4(" + c.use + ", 0, 0, 1); }\n", "ps");
  if (*c.refusal == 0) {
    EXPECT_TRUE(o.compiled) << o.output;
    return;
  }
  EXPECT_FALSE(o.compiled);
  const std::string expected = o.source + ": cbuffer P (b0): member " + c.refusal +
                               " Put float2 on 8-byte offsets and float3/float4, arrays, matrices and structs on 16-byte offsets.\n";
  EXPECT_EQ(o.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackingRule, testing::ValuesIn(kPackingCases),
                         [](const testing::TestParamInfo<PackingCase>& info) { return std::string(info.param.name); });

namespace {

std::string inputs(int count, const char* semantic = "TEXCOORD") {
  std::string members, sum = "float4(0, 0, 0, 1)";
  for (int i = 0; i < count; ++i) {
    members += "float4 v" + std::to_string(i) + " : " + semantic + std::to_string(i) + "; ";
    sum += " + i.v" + std::to_string(i);
  }
  return "struct In { " + members + "}; float4 main(In i) : SV_Position { return " + sum + "; }\n";
}

std::string pairs(int count) {
  std::string declarations, sum = "float4(0, 0, 0, 1)";
  for (int i = 0; i < count; ++i) {
    declarations += "Texture2D t" + std::to_string(i) + " : register(t" + std::to_string(i) + "); ";
    sum += " + t" + std::to_string(i) + ".Sample(s, uv)";
  }
  return declarations + "SamplerState s : register(s0); float4 main(float2 uv : TEXCOORD0) : SV_Target { return " + sum + "; }\n";
}

struct RefusalCase {
  const char* name;
  const char* stage;
  std::string hlsl;
  const char* refusal;  // what follows "<file>: "; empty when accepted
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const char kSampled[] = "float4 main(float2 uv : TEXCOORD0) : SV_Target { return t.Sample(s, uv); }\n";

const RefusalCase kRefusalCases[] = {
    {"BlockRegisterBeyond13", "ps", "cbuffer P : register(b14) { float4 a; } float4 main() : SV_Target { return a; }\n",
     "cbuffer P (b14): register beyond b13"},
    {"BlockRegister13", "ps", "cbuffer P : register(b13) { float4 a; } float4 main() : SV_Target { return a; }\n", ""},
    {"TextureRegisterBeyond127", "ps", std::string("Texture2D t : register(t128); SamplerState s : register(s0); ") + kSampled,
     "texture t (t128): register beyond t127"},
    {"SamplerRegisterBeyond15", "ps", std::string("Texture2D t : register(t0); SamplerState s : register(s16); ") + kSampled,
     "sampler s (s16): register beyond s15"},
    // glslang gives every resource without a register the register 0.
    {"BlocksWithoutRegister", "ps", "cbuffer P { float4 a; } cbuffer Q { float4 b; } float4 main() : SV_Target { return a + b; }\n",
     "cbuffer Q (b0): a second cbuffer on this register"},
    {"TexturesWithoutRegister", "ps",
     "Texture2D t; Texture2D u; SamplerState s : register(s0); "
     "float4 main(float2 uv : TEXCOORD0) : SV_Target { return t.Sample(s, uv) + u.Sample(s, uv); }\n",
     "texture u (t0): a second texture on this register"},
    {"SamplersWithoutRegister", "ps",
     "Texture2D t : register(t0); SamplerState s; SamplerState r; "
     "float4 main(float2 uv : TEXCOORD0) : SV_Target { return t.Sample(s, uv) + t.Sample(r, uv); }\n",
     "sampler r (s0): a second sampler on this register"},
    {"UniformOutsideCbuffer", "ps", "float4 loose; float4 main() : SV_Target { return loose; }\n",
     "declares uniforms outside a cbuffer; put them in a cbuffer with a register"},
    // 4097 registers: 65,552 bytes.
    {"BlockAbove65536Bytes", "ps", "cbuffer P : register(b0) { float4 a[4097]; } float4 main() : SV_Target { return a[4096]; }\n",
     "cbuffer P (b0): 65552 bytes, above 65536"},
    {"Block65536Bytes", "ps", "cbuffer P : register(b0) { float4 a[4096]; } float4 main() : SV_Target { return a[4095]; }\n", ""},
    {"SixteenInputs", "vs", inputs(16), ""},
    {"SeventeenInputs", "vs", inputs(17), "17 inputs; at most 16"},
    {"SemanticOf23Characters", "vs", inputs(1, "ABCDEFGHIJKLMNOPQRSTUVW"), ""},
    {"SemanticOf24Characters", "vs", inputs(1, "ABCDEFGHIJKLMNOPQRSTUVWX"),
     "input i.v0 (ABCDEFGHIJKLMNOPQRSTUVWX0): semantic name of 24 characters or more"},
    {"SemanticIndexBeyond15", "vs", "float4 main(float4 v : TEXCOORD16) : SV_Position { return v; }\n",
     "input v (TEXCOORD16): semantic index beyond 15"},
    {"TwoInputsOnOneLocation", "vs",
     "struct In { [[vk::location(0)]] float4 a : A; [[vk::location(0)]] float4 b : B; };\n"
     "float4 main(In i) : SV_Position { return i.a + i.b; }\n",
     "input i.b (B): a second input on location 0"},
    {"SixteenPairs", "ps", pairs(16), ""},
    {"SeventeenPairs", "ps", pairs(17), "17 texture/sampler pairs; at most 16 (a texture read with two samplers is two)"},
    {"Texture3D", "ps", "Texture3D t : register(t0); SamplerState s : register(s0); "
                        "float4 main(float3 uvw : TEXCOORD0) : SV_Target { return t.Sample(s, uvw); }\n",
     "texture t: only Texture2D, Texture2DArray and TextureCube are read"},
    // Register space 1 means an sRGB-decoded read: textures only, and no other space.
    {"TextureInSpace2", "ps", std::string("Texture2D t : register(t0, space2); SamplerState s : register(s0); ") + kSampled,
     "texture t: register space 2; only textures take a space, space1, for a read decoded from sRGB"},
    {"SamplerInSpace1", "ps", std::string("Texture2D t : register(t0); SamplerState s : register(s0, space1); ") + kSampled,
     "sampler s: register space 1; only textures take a space, space1, for a read decoded from sRGB"},
    {"BlockInSpace1", "ps", "cbuffer P : register(b0, space1) { float4 a; } float4 main() : SV_Target { return a; }\n",
     "cbuffer P: register space 1; only textures take a space, space1, for a read decoded from sRGB"},
};

class Refusals : public testing::TestWithParam<RefusalCase> {
 protected:
  TempDir dir;
};

}  // namespace

TEST_P(Refusals, RefusedWithTheFileNamed) {
  const RefusalCase& c = GetParam();
  const Outcome o = compile(dir, c.hlsl, c.stage);
  if (*c.refusal == 0) {
    EXPECT_TRUE(o.compiled) << o.output;
    return;
  }
  EXPECT_FALSE(o.compiled);
  EXPECT_EQ(o.output, o.source + ": " + c.refusal + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, testing::ValuesIn(kRefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// SPIR-V that spirv-cross cannot read, and SPIR-V of the other stage: refused, the reason
// passed on with the file named.
TEST(ShaderCompiler, PassesOnWhatSpirvCrossRefuses) {
  TempDir dir;
  ASSERT_TRUE(dir.write("program.hlsl", std::string("float4 main() : SV_Target { return 1; }\n")));
  // The SPIR-V magic and header, then an instruction whose word count runs past the end.
  const std::vector<uint8_t> broken = {0x03, 0x02, 0x23, 0x07, 0, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0x11, 0, 9, 0};
  ASSERT_TRUE(dir.write("broken.spv", broken));
  std::string output;
  const std::string tool = std::string(HX_SHADERC) + " --source " + dir.file("program.hlsl");
  EXPECT_EQ(runCommand(tool + " --stage ps " + dir.file("broken.spv") + " " + dir.file("out"), output), 1);
  EXPECT_EQ(output.rfind(dir.file("program.hlsl") + ": spirv-cross: ", 0), 0u) << output;

  const std::string glslang = std::string(HX_GLSLANG) + " " + HX_GLSLANG_FLAGS + " -S frag -e main -o " + dir.file("ps.spv") + " " + dir.file("program.hlsl");
  ASSERT_EQ(runCommand(glslang, output), 0) << output;
  EXPECT_EQ(runCommand(tool + " --stage vs " + dir.file("ps.spv") + " " + dir.file("out"), output), 1);
  EXPECT_EQ(output, dir.file("program.hlsl") + ": the SPIR-V is not a program of the stage asked for\n");
  EXPECT_FALSE(dir.exists("out"));
}

// The sRGB flags come from the source: a texture in register space 1 is read decoded (every pair
// of it, whatever the sampler), an output struct member whose name begins with "srgb" is written
// encoded (bit SV_Target index); a plain return value and other members are not.
TEST(ShaderCompiler, SrgbFlagsFollowRegisterSpaceAndOutputName) {
  struct Case {
    const char* name;
    std::string hlsl;
    std::vector<uint8_t> kinds;  // of the pairs, in register order
    uint8_t encoded;
  };
  const std::string textures = "Texture2D a : register(t1, space1); Texture2D b : register(t2); "
                               "SamplerState s : register(s0); SamplerState p : register(s3); ";
  const std::string reads = "a.Sample(s, uv) + a.Sample(p, uv) + b.Sample(s, uv)";
  const Case cases[] = {
      {"plain return", textures + "float4 main(float2 uv : TEXCOORD0) : SV_Target { return " + reads + "; }\n",
       {hxGpuShaderTexture2D | hxGpuShaderSrgbDecode, hxGpuShaderTexture2D | hxGpuShaderSrgbDecode, hxGpuShaderTexture2D},
       0},
      {"targets 0 and 2 named srgb", textures +
           "struct O { float4 srgb : SV_Target0; float4 plain : SV_Target1; float4 srgbGlow : SV_Target2; };\n"
           "O main(float2 uv : TEXCOORD0) { O o; o.srgb = " + reads + "; o.plain = 1; o.srgbGlow = 0; return o; }\n",
       {hxGpuShaderTexture2D | hxGpuShaderSrgbDecode, hxGpuShaderTexture2D | hxGpuShaderSrgbDecode, hxGpuShaderTexture2D},
       0x5},
      {"a member not named srgb", "struct O { float4 colour : SV_Target0; }; O main() { O o; o.colour = 1; return o; }\n", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Outcome o = compile(dir, c.hlsl, "ps");
    ASSERT_TRUE(o.compiled) << o.output;
    ASSERT_EQ(o.program.container.pairCount, c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(o.program.container.pairs[i].kind, c.kinds[i]) << i;
    EXPECT_EQ(o.program.container.encodedOutputs, c.encoded);
  }
}

// Dual-source blending writes one target from two outputs: SV_Target0 and SV_Target1 only.
TEST(ShaderCompiler, DualSourceNeedsTargetsZeroAndOne) {
  struct Case {
    const char* outputs;
    const char* refusal;
  };
  const Case cases[] = {
      {"float4 a : SV_Target0;", "dual-source blending needs an SV_Target1 output"},
      {"float4 a : SV_Target0; float4 b : SV_Target1; float4 c : SV_Target2;",
       "dual-source blending writes SV_Target0 and SV_Target1 only, not SV_TARGET2"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Outcome o = compile(dir, std::string("struct Out { ") + c.outputs + " }; Out main() { return (Out)0; }\n", "ps", " --dual-source");
    EXPECT_FALSE(o.compiled) << c.outputs;
    EXPECT_EQ(o.output, o.source + ": " + c.refusal + "\n");
  }
}
