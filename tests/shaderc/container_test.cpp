// The container reader over writer fixtures: a good vertex and a good pixel container read back
// field for field, and each field broken in turn is refused with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/shader_container.h"
#include "tools/content/shader_container.h"

namespace {

// Two inputs, two blocks, two pairs: every row kind at two positions.
ShaderContainer vertexFixture() {
  ShaderContainer c;
  c.stage = hxGpuStageVertex;
  c.sourceHash = 0x12345678;
  // Rows are {semantic, semantic index, location, components, base type}. Input 1 sits on location
  // 0 and input 0 on 1, so LocationTwice makes them collide by setting input 1's location to 1.
  c.inputs = {{"HX_POSITION", 0, 1, 3, hxGpuShaderInputFloat}, {"HX_JOINT_IDX", 2, 0, 4, hxGpuShaderInputUint}};
  // Rows are {register, binding, size}; in the vertex stage the binding equals the register. Block
  // 1 holds register 13 and size 65536, the highest values accepted, and the broken cases step
  // each one past that.
  c.blocks = {{2, 2, 416}, {13, 13, 65536}};
  // Rows are {texture, sampler, unit, kind}; vertex units equal the pair index. Pair 1 has texture
  // register 127, the top, and no sampler, so giving it a comparison kind is refused.
  c.pairs = {{0, 3, 0, hxGpuShaderTexture2DArray}, {127, hxGpuShaderNoSampler, 1, hxGpuShaderTexture2D}};
  // 54 characters, which the writer stores with one NUL after them.
  c.glsl = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
  return c;
}

ShaderContainer pixelFixture() {
  ShaderContainer c;
  c.stage = hxGpuStagePixel;
  // Bindings are register + 14 (0 gives 14, 13 gives 27); units are pair index + 16.
  c.blocks = {{0, 14, 16}, {13, 27, 32}};
  c.pairs = {{15, 3, 16, hxGpuShaderTextureCube | hxGpuShaderComparison},
             {15, 15, 17, hxGpuShaderTexture2D | hxGpuShaderSrgbDecode}};
  // Encoded outputs are refused on a vertex program, so only this fixture carries them.
  c.encodedOutputs = 0x81;
  return c;
}

// Little-endian writers used by the cases to overwrite fields in place; `at` must leave room for
// every byte written.
void putU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Offsets in the vertex fixture: header 32, inputs at 32 (28 each), blocks at 88 (8 each),
// pairs at 104 (4 each), GLSL at 112.
constexpr size_t kInput0 = 32, kInput1 = 60, kBlock0 = 88, kBlock1 = 96, kPair0 = 104, kPair1 = 108, kGlsl = 112;

// One way to damage the vertex fixture's bytes. breakIt changes the bytes in place, reason must
// equal the parse failure text exactly, and stage lets a case pass through untouched bytes but ask
// for another stage.
struct BrokenCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> breakIt;
  const char* reason;
  hxGpuStage stage = hxGpuStageVertex;  // the stage parse is asked for
};

// Gives gtest each case's name to print, so a failing case is reported by name and not as a dump
// of the struct with its std::function.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

// The header fields follow from these cases: magic in bytes 0–3, version u16 at 4, stage byte 6,
// encoded outputs byte 7, payload size u32 at 8, input, block and pair counts u16 at 16, 18 and
// 20, a reserved u16 at 22, and GLSL start and length u32 at 24 and 28. For example, 14 blocks
// push the tables to end at 32 + 56 + 112 + 8 = 208, past the 167-byte file.
const BrokenCase kBrokenCases[] = {
    {"Empty", [](auto& b) { b.clear(); }, "shorter than the container header"},
    {"ShortHeader", [](auto& b) { b.resize(31); }, "shorter than the container header"},
    {"Magic", [](auto& b) { b[3] = 'X'; }, "not a container (magic)"},
    {"Version", [](auto& b) { putU16(b, 4, 1); }, "unknown container version"},
    {"StageOfOtherCall", [](auto&) {}, "stage differs from the creating call", hxGpuStagePixel},
    {"StageWithoutPrograms", [](auto&) {}, "no programs for this stage", hxGpuStageGeometry},
    {"StageByte", [](auto& b) { b[6] = 1; }, "stage differs from the creating call"},
    {"EncodedOutputsOfVertex", [](auto& b) { b[7] = 1; }, "encoded outputs on a vertex program"},
    {"ReservedWord", [](auto& b) { putU16(b, 22, 1); }, "reserved header field not zero"},
    {"StoredSizeLarger", [](auto& b) { putU32(b, 8, uint32_t(b.size() + 1)); }, "stored payload size differs from the file's"},
    {"PayloadCut", [](auto& b) { b.pop_back(); }, "stored payload size differs from the file's"},
    {"SeventeenInputs", [](auto& b) { putU16(b, 16, 17); }, "too many inputs"},
    {"FifteenBlocks", [](auto& b) { putU16(b, 18, 15); }, "too many constant buffers"},
    {"SeventeenPairs", [](auto& b) { putU16(b, 20, 17); }, "too many texture/sampler pairs"},
    {"TablesPastTheEnd", [](auto& b) { putU16(b, 18, 14); }, "tables run past the end"},
    {"GlslOverTables", [](auto& b) { putU32(b, 24, kGlsl - 1); }, "GLSL text overlaps the tables"},
    {"GlslStartPastTheEnd", [](auto& b) { putU32(b, 24, uint32_t(b.size())); }, "GLSL text runs past the end"},
    {"GlslLengthPastTheEnd", [](auto& b) { putU32(b, 28, uint32_t(b.size() - kGlsl)); }, "GLSL text runs past the end"},
    // G + L + 1 wraps to a small number in 32 bits.
    {"GlslLengthWraps", [](auto& b) { putU32(b, 28, 0xFFFFFFFFu - kGlsl); }, "GLSL text runs past the end"},
    {"GlslWithoutNul", [](auto& b) { b.back() = '\n'; }, "GLSL text not ended by its one NUL"},
    {"GlslWithInnerNul", [](auto& b) { b[kGlsl + 3] = 0; }, "GLSL text not ended by its one NUL"},
    {"SemanticLowerCase", [](auto& b) { b[kInput0 + 1] = 'x'; }, "input semantic name malformed"},
    {"SemanticEmpty", [](auto& b) { std::memset(&b[kInput0], 0, 24); }, "input semantic name malformed"},
    {"SemanticWithoutNul", [](auto& b) { std::memset(&b[kInput0], 'A', 24); }, "input semantic name malformed"},
    {"SemanticBytesAfterNul", [](auto& b) { b[kInput0 + 23] = 'A'; }, "input semantic name malformed"},
    {"SemanticEndsInDigit", [](auto& b) { b[kInput0 + 11] = '0'; }, "input semantic name malformed"},
    {"SemanticIndex16", [](auto& b) { b[kInput1 + 24] = 16; }, "input semantic index out of range"},
    {"Location16", [](auto& b) { b[kInput1 + 25] = 16; }, "input location out of range"},
    {"LocationTwice", [](auto& b) { b[kInput1 + 25] = 1; }, "two inputs on one location"},
    {"NoComponents", [](auto& b) { b[kInput0 + 26] = 0; }, "input component count out of range"},
    {"FiveComponents", [](auto& b) { b[kInput0 + 26] = 5; }, "input component count out of range"},
    {"BaseType3", [](auto& b) { b[kInput1 + 27] = 3; }, "input base type unknown"},
    {"BlockRegister14", [](auto& b) { b[kBlock1] = 14, b[kBlock1 + 1] = 14; }, "constant-buffer register out of range"},
    {"BlockRegisterTwice", [](auto& b) { b[kBlock1] = 2, b[kBlock1 + 1] = 2; }, "two constant buffers on one register"},
    {"BlockBindingOfPixel", [](auto& b) { b[kBlock0 + 1] = 16; }, "uniform-block binding not the register's"},
    {"BlockReserved", [](auto& b) { b[kBlock0 + 3] = 1; }, "reserved constant-buffer field not zero"},
    {"BlockSizeZero", [](auto& b) { putU32(b, kBlock0 + 4, 0); }, "constant-buffer size out of range"},
    {"BlockSizeNot16", [](auto& b) { putU32(b, kBlock0 + 4, 24); }, "constant-buffer size out of range"},
    {"BlockSizeAbove65536", [](auto& b) { putU32(b, kBlock1 + 4, 65552); }, "constant-buffer size out of range"},
    {"TextureRegister128", [](auto& b) { b[kPair1] = 128; }, "texture register out of range"},
    {"SamplerRegister16", [](auto& b) { b[kPair0 + 1] = 16; }, "sampler register out of range"},
    {"UnitNotPairIndex", [](auto& b) { b[kPair1 + 2] = 0; }, "texture unit not the pair's"},
    {"KindUnknown", [](auto& b) { b[kPair0 + 3] = 3; }, "texture kind unknown"},
    {"KindUnusedBit", [](auto& b) { b[kPair0 + 3] = 0x20; }, "texture kind unknown"},
    {"ComparisonWithoutSampler", [](auto& b) { b[kPair1 + 3] = hxGpuShaderComparison; }, "comparison without a sampler"},
};

class BrokenContainer : public testing::TestWithParam<BrokenCase> {};

}  // namespace

TEST(ShaderContainer, VertexFixtureReadsBack) {
  const std::vector<uint8_t> bytes = vertexFixture().bytes();
  // Ties the writer to the offsets above: 112 + 54 + 1 NUL gives 167 bytes.
  ASSERT_EQ(bytes.size(), kGlsl + vertexFixture().glsl.size() + 1);
  hxGpuShaderContainer c;
  // The failure reason is streamed only when the parse is refused.
  ASSERT_TRUE(hxGpuShaderContainer::parse(bytes.data(), bytes.size(), hxGpuStageVertex, c)) << c.failure;
  EXPECT_EQ(c.stage, hxGpuStageVertex);
  EXPECT_EQ(c.sourceHash, 0x12345678u);
  ASSERT_EQ(c.inputCount, 2u);
  EXPECT_STREQ(c.inputs[0].semantic, "HX_POSITION");
  EXPECT_EQ(c.inputs[0].location, 1);
  EXPECT_EQ(c.inputs[0].components, 3);
  EXPECT_STREQ(c.inputs[1].semantic, "HX_JOINT_IDX");
  EXPECT_EQ(c.inputs[1].semanticIndex, 2);
  EXPECT_EQ(c.inputs[1].baseType, hxGpuShaderInputUint);
  ASSERT_EQ(c.blockCount, 2u);
  EXPECT_EQ(c.blocks[0].reg, 2);
  EXPECT_EQ(c.blocks[0].size, 416u);
  EXPECT_EQ(c.blocks[1].binding, 13);
  EXPECT_EQ(c.blocks[1].size, 65536u);
  ASSERT_EQ(c.pairCount, 2u);
  EXPECT_EQ(c.pairs[0].sampler, 3);
  EXPECT_EQ(c.pairs[0].kind, hxGpuShaderTexture2DArray);
  EXPECT_EQ(c.pairs[1].texture, 127);
  EXPECT_EQ(c.pairs[1].sampler, hxGpuShaderNoSampler);
  EXPECT_EQ(c.pairs[1].unit, 1);
  EXPECT_EQ(std::string(c.glsl, c.glslLength), vertexFixture().glsl);
  // glslLength excludes the terminating NUL, which sits at glsl[glslLength].
  EXPECT_EQ(c.glsl[c.glslLength], 0);
  // The GLSL pointer points into the caller's buffer, so the container is only usable while bytes
  // lives.
  EXPECT_EQ(c.glsl, reinterpret_cast<const char*>(bytes.data()) + kGlsl);
}

// The pixel stage's bindings start at 14 and its units at 16; it has no inputs.
TEST(ShaderContainer, PixelFixtureReadsBack) {
  std::vector<uint8_t> bytes = pixelFixture().bytes();
  hxGpuShaderContainer c;
  ASSERT_TRUE(hxGpuShaderContainer::parse(bytes.data(), bytes.size(), hxGpuStagePixel, c)) << c.failure;
  EXPECT_EQ(c.stage, hxGpuStagePixel);
  EXPECT_EQ(c.blocks[1].binding, 27);
  EXPECT_EQ(c.pairs[0].kind, hxGpuShaderTextureCube | hxGpuShaderComparison);
  EXPECT_EQ(c.pairs[1].unit, 17);
  EXPECT_EQ(c.pairs[1].kind, hxGpuShaderTexture2D | hxGpuShaderSrgbDecode);
  EXPECT_EQ(c.encodedOutputs, 0x81);
  // A valid pixel container is still refused when parse is asked for the vertex stage.
  EXPECT_FALSE(hxGpuShaderContainer::parse(bytes.data(), bytes.size(), hxGpuStageVertex, c));

  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
    const char* reason;
  };
  // With no inputs, the blocks start right after the 32-byte header, and the two 8-byte blocks end
  // at 48, where the pairs begin.
  const size_t blocks = 32, pairs = 48;
  const Case cases[] = {
      {"binding of the vertex stage", blocks + 1, 0, "uniform-block binding not the register's"},
      {"unit of the vertex stage", pairs + 2, 0, "texture unit not the pair's"},
      {"an input", 16, 1, "too many inputs"},
  };
  for (const Case& k : cases) {
    // Each case breaks a fresh copy, so one change never carries into the next case.
    std::vector<uint8_t> broken = bytes;
    broken[k.at] = k.value;
    // Reuses c from the good parse, so the reason checked next must come from this parse.
    EXPECT_FALSE(hxGpuShaderContainer::parse(broken.data(), broken.size(), hxGpuStagePixel, c)) << k.name;
    EXPECT_STREQ(c.failure, k.reason) << k.name;
  }
}

TEST_P(BrokenContainer, RefusedWithItsReason) {
  std::vector<uint8_t> bytes = vertexFixture().bytes();
  GetParam().breakIt(bytes);
  hxGpuShaderContainer c;
  // Exactly sized, so an over-read shows under the sanitizers.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + !bytes.size()]);
  // For the Empty case the array holds one byte, but parse is given size 0, so it may read none of
  // it.
  std::copy(bytes.begin(), bytes.end(), copy.get());
  // Uses the vertex stage unless the case sets another; the two stage cases leave the bytes alone
  // and differ only here.
  EXPECT_FALSE(hxGpuShaderContainer::parse(copy.get(), bytes.size(), GetParam().stage, c));
  // Failed parses still fill failure, compared as a C string, so the text must match exactly.
  EXPECT_STREQ(c.failure, GetParam().reason);
}

// Names each instance after its case, so the names must stay unique and be letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Fields, BrokenContainer, testing::ValuesIn(kBrokenCases),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });
