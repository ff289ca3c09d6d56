/*
 * Checks how an hxVertexFormat turns its per-index attribute masks, slot fields and instance masks
 * into GPU input elements, skinning offsets and element lookups. It then checks that hxInputLayout
 * builds, from the same format, a signature shader and one device layout per call, and how
 * creation fails. expectElements compares each built element with an Expected row, so each list
 * below gives the exact order and byte offsets the walk must produce. The last three tests use the
 * RenderTest fixture's device, heap, log and GPU fault and live-object counters.
 */
#include "engine/render/vertex_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/render_fixture.h"

namespace {

// One bit per hxVertexAttribute, so the masks can be ORed into a format's attributeMask byte for a
// semantic index; within an index, elements come out in bit order.
enum : uint8_t {
  P = 1 << hxVertexAttributePosition,
  N = 1 << hxVertexAttributeNormal,
  T = 1 << hxVertexAttributeTangentFrame,
  U = 1 << hxVertexAttributeUv,
  C = 1 << hxVertexAttributeColor,
  I = 1 << hxVertexAttributeJointIdx,
  W = 1 << hxVertexAttributeJointWeight,
};

// A format with the given attribute masks per semantic index, all in slot 0, per vertex.
hxVertexFormat format(uint8_t index0, uint8_t index1 = 0, uint8_t index2 = 0, uint8_t index3 = 0) {
  // Zero slot fields put every attribute in slot 0, and zero instance masks make every element
  // per-vertex.
  return {{index0, index1, index2, index3}, {0, 0, 0, 0}, {0, 0, 0, 0}};
}

struct Expected {
  std::string semantic;
  uint32_t index;
  uint32_t format;
  uint32_t slot;
  uint32_t offset;
  bool perInstance;
};

// Sized to hxGpuInputElementLimit because buildInputElements writes into the caller's array and
// returns the count; a count mismatch stops the check before any element is read.
void expectElements(const hxVertexFormat& f, const std::vector<Expected>& expected) {
  hxGpuInputElementDesc elements[hxGpuInputElementLimit];
  const uint32_t count = f.buildInputElements(elements);
  ASSERT_EQ(count, expected.size());
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(elements[i].semanticName, expected[i].semantic);
    EXPECT_EQ(elements[i].semanticIndex, expected[i].index);
    EXPECT_EQ(elements[i].format, expected[i].format);
    EXPECT_EQ(elements[i].inputSlot, expected[i].slot);
    EXPECT_EQ(elements[i].alignedByteOffset, expected[i].offset);
    EXPECT_EQ(elements[i].inputSlotClass, expected[i].perInstance ? hxGpuInputPerInstance : hxGpuInputPerVertex);
    EXPECT_EQ(elements[i].instanceDataStepRate, expected[i].perInstance ? 1u : 0u);
  }
}

// Byte widths used in the offsets below: F3 is 12, F2 is 8, F4 is 16, B4 is 4.
constexpr uint32_t F3 = hxGpuFormatR32G32B32Float, F4 = hxGpuFormatR32G32B32A32Float, F2 = hxGpuFormatR32G32Float,
                   B4 = hxGpuFormatR8G8B8A8Unorm;

}  // namespace

TEST(VertexFormat, ElementsWalkIndices2301AndRunOffsetsPerSlot) {
  static_assert(sizeof(hxVertexFormat) == 16);
  expectElements(format(P | U), {{"HX_POSITION", 0, F3, 0, 0, false}, {"HX_UV", 0, F2, 0, 12, false}});
  expectElements(format(P, 0, U), {{"HX_UV", 2, F2, 0, 0, false}, {"HX_POSITION", 0, F3, 0, 8, false}});
  expectElements(format(P | N | C | I | W, U, 0, T),
                 {{"HX_TANGENT_FRAME", 3, F4, 0, 0, false},
                  {"HX_POSITION", 0, F3, 0, 16, false},
                  {"HX_NORMAL", 0, F3, 0, 28, false},
                  {"HX_COLOR", 0, F3, 0, 40, false},
                  {"HX_JOINT_IDX", 0, B4, 0, 52, false},
                  {"HX_JOINT_WEIGHT", 0, F4, 0, 56, false},
                  {"HX_UV", 1, F2, 0, 72, false}});

  // Position in slot 0, normal in slot 2, uv in slot 1: each slot starts at 0.
  hxVertexFormat split = format(P | N | U);
  // The expectations show two bits per attribute in inputSlots: (2 << 2) sends the normal to slot
  // 2 and (1 << 8) the uv to slot 1.
  split.inputSlots[0] = (2 << 2) | (1 << 8);
  expectElements(split, {{"HX_POSITION", 0, F3, 0, 0, false}, {"HX_NORMAL", 0, F3, 2, 0, false}, {"HX_UV", 0, F2, 1, 0, false}});
}

TEST(VertexFormat, InstancedVariantAddsTheInstanceRecordInSlot1) {
  const hxVertexFormat instanced = format(P).instanced();
  // instanced() adds the tangent frame and joint weight (0x88) at indices 2 and 3, as per-instance
  // elements in slot 1 (0x4040 is two 2-bit fields, each set to 1).
  EXPECT_EQ(instanced.attributeMask[2], 0x88);
  EXPECT_EQ(instanced.instanceMask[3], 0x88);
  EXPECT_EQ(instanced.inputSlots[2], 0x4040);
  // The instance record comes first because indices 2 and 3 are walked first; it is four F4s
  // packed to 64 bytes, while the position still starts slot 0 at 0.
  expectElements(instanced, {{"HX_TANGENT_FRAME", 2, F4, 1, 0, true},
                             {"HX_JOINT_WEIGHT", 2, F4, 1, 16, true},
                             {"HX_TANGENT_FRAME", 3, F4, 1, 32, true},
                             {"HX_JOINT_WEIGHT", 3, F4, 1, 48, true},
                             {"HX_POSITION", 0, F3, 0, 0, false}});
}

TEST(VertexFormat, SkinningOffsetsFollowTheWalk) {
  struct Case {
    const char* name;
    hxVertexFormat format;
    int32_t jointIndex, jointWeight;
  };
  // Offsets are within slot 0 at semantic index 0, and -1 means absent. For example, P|N|I|W gives
  // 12 + 12 = 24 for the indices and 24 + 4 = 28 for the weights, while a uv at index 2 pushes
  // them to 20 and 24.
  const Case cases[] = {
      {"position, normal, indices, weights", format(P | N | I | W), 24, 28},
      {"no weights", format(P | N | I), 24, -1},
      {"neither", format(P | U), -1, -1},
      {"index 2 comes first", format(P | I | W, 0, U), 20, 24},
      {"weights at index 1 only", format(P | I, W), 12, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t jointIndex = 0, jointWeight = 0;
    c.format.getSkinningOffsets(&jointIndex, &jointWeight);
    EXPECT_EQ(jointIndex, c.jointIndex);
    EXPECT_EQ(jointWeight, c.jointWeight);
  }
}

TEST(VertexFormat, FindElementGivesSlotAndOffsetAtSemanticIndex0) {
  hxVertexFormat split = format(P | N | U, N);  // a normal at index 1 is not the one found
  split.inputSlots[0] = (2 << 2) | (1 << 8);
  uint32_t slot = 9, offset = 9;
  ASSERT_TRUE(split.findElement(hxVertexAttributeNormal, &slot, &offset));
  EXPECT_EQ(slot, 2u);
  EXPECT_EQ(offset, 0u);
  ASSERT_TRUE(split.findElement(hxVertexAttributeUv, &slot, &offset));
  EXPECT_EQ(slot, 1u);
  // Only index 0 counts, so a normal at index 1 alone gives false.
  EXPECT_FALSE(format(P, N).findElement(hxVertexAttributeNormal, &slot, &offset));
}

using InputLayout = RenderTest;

TEST_F(InputLayout, SignatureShaderTextDeclaresEveryElement) {
  struct Case {
    hxVertexFormat format;
    const char* members;
  };
  const Case cases[] = {
      {format(P | U), "float3 P0:HX_POSITION0;\nfloat2 U0:HX_UV0;\n"},
      {format(P | N | T | C | I | W, 0, U, N),
       "float2 U2:HX_UV2;\nfloat3 N3:HX_NORMAL3;\nfloat3 P0:HX_POSITION0;\nfloat3 N0:HX_NORMAL0;\n"
       "float4 T0:HX_TANGENT_FRAME0;\nfloat3 C0:HX_COLOR0;\nfloat4 I0:HX_JOINT_IDX0;\nfloat4 W0:HX_JOINT_WEIGHT0;\n"},
      {format(0xFF, 0xFF, 0xFF, 0xFF), nullptr},  // all 32 elements still fit the text buffer
  };
  for (const Case& c : cases) {
    uint64_t size = 0;
    // The returned buffer belongs to the caller and is freed on the fixture's heap; size is its
    // length in bytes, with no terminator assumed.
    uint8_t* code = hxInputLayout::compileSignatureShader(device, c.format, &size);
    ASSERT_NE(code, nullptr);
    const std::string text(reinterpret_cast<const char*>(code), size);
    hxFree(heap, code);
    if (c.members) {
      EXPECT_EQ(text, std::string("struct VS_IN{\n") + c.members +
                          "};float4 main(VS_IN i):SV_POSITION0{return float4(i.P0, 1.0);}");
    } else {
      EXPECT_NE(text.find("float4 W1:HX_JOINT_WEIGHT1;\n};float4 main"), std::string::npos);
    }
  }
}

TEST_F(InputLayout, CreatesADeviceLayoutPerCallAndReleasesIt) {
  const hxVertexFormat skinned = format(P | N | U | I | W);
  hxInputLayout* first = hxCreateInputLayout(device, skinned);
  hxInputLayout* second = hxCreateInputLayout(device, skinned.instanced());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->layout, second->layout);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindInputLayout), 2u);
  // No blob stays live, so the signature shader's compiled code is released once the layout
  // exists.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindBlob), 0u);
  EXPECT_EQ(first->format.attributeMask[0], skinned.attributeMask[0]);
  ASSERT_EQ(first->layout->elementCount(), 5u);
  EXPECT_STREQ(first->layout->element(4).semanticName, "HX_JOINT_WEIGHT");
  EXPECT_EQ(first->layout->element(4).alignedByteOffset, 36u);
  EXPECT_EQ(second->layout->elementCount(), 9u);
  EXPECT_EQ(second->format.instanceMask[2], 0x88);

  hxReleaseInputLayout(device, first);
  hxReleaseInputLayout(device, second);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindInputLayout), 0u);
}

TEST_F(InputLayout, FailuresGiveNullAndALogLine) {
  struct Case {
    const char* name;
    hxVertexFormat format;
    hxGpuFault fault;
    const char* message;
  };
  const Case cases[] = {
      {"no position at index 0", format(N | U, P), hxGpuFaultCount, "no HX_POSITION0"},
      {"compiler refuses", format(P), hxGpuFaultCompile, "did not compile"},
      {"device refuses the layout", format(P), hxGpuFaultCreateInputLayout, "refused the layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // hxGpuFaultCount serves as "inject nothing"; the missing-position case must fail before any
    // GPU call.
    if (c.fault != hxGpuFaultCount) hxGpuInjectFault(c.fault, 1);
    // Each fault is injected for one call and cleared before the next case, and no layout may be
    // left live after a failure.
    EXPECT_EQ(hxCreateInputLayout(device, c.format), nullptr);
    hxGpuClearFaults();
    EXPECT_TRUE(log.contains(c.message));
    EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindInputLayout), 0u);
  }
}
