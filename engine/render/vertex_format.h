// Vertex formats and the input layouts built from them. A format (16 bytes, stored as is in model
// files) says which of eight fixed attributes are present under which semantic index (0 to 3),
// which advance per instance, and which vertex buffer carries each. Everything derived from a
// format walks it in one order: semantic index 2, 3, 0, 1, and within an index attribute 0 to 7;
// byte offsets run per input slot in that order. Input layouts are built only when assets load;
// each call makes a new one that its owner releases. Any thread, one format at a time.
#pragma once
#include <cstdint>

#include "platform/gfx/gpu.h"

struct hxGfxDevice;

// Bit k of the masks.
enum hxVertexAttribute : uint32_t {
  hxVertexAttributePosition,      // HX_POSITION, float3
  hxVertexAttributeNormal,        // HX_NORMAL, float3
  hxVertexAttributeBinormal,      // HX_BINORMAL, float4
  hxVertexAttributeTangentFrame,  // HX_TANGENT_FRAME, float4
  hxVertexAttributeUv,            // HX_UV, float2
  hxVertexAttributeColor,         // HX_COLOR, float3
  hxVertexAttributeJointIdx,      // HX_JOINT_IDX, four bytes read normalised
  hxVertexAttributeJointWeight,   // HX_JOINT_WEIGHT, float4
  hxVertexAttributeCount
};

struct hxVertexFormat {
  uint8_t attributeMask[4];  // per semantic index: bit k = attribute k present
  uint8_t instanceMask[4];   // per semantic index: bit k = attribute k advances per instance
  uint16_t inputSlots[4];    // per semantic index: bits 2k..2k+1 = input slot of attribute k

  // The input elements in walking order (at most 32); returns their count.
  uint32_t buildInputElements(hxGpuInputElementDesc elements[hxGpuInputElementLimit]) const;
  // The format of a mesh's instanced layout: the tangent frame and joint weight of semantic
  // indices 2 and 3 added per instance in slot 1, the 64-byte instance record.
  hxVertexFormat instanced() const;
  // The input slot of attribute at semantic index 0 and its byte offset within that slot's
  // vertex; false when the format lacks it.
  bool findElement(uint32_t attribute, uint32_t* slot, uint32_t* offset) const;
  // Byte offsets within their slot of HX_JOINT_IDX0 and HX_JOINT_WEIGHT0; -1 for an absent one.
  void getSkinningOffsets(int32_t* jointIndexOffset, int32_t* jointWeightOffset) const;
};
static_assert(sizeof(hxVertexFormat) == 16, "the format is stored as is in model files");

// Allocated from the device wrapper's heap.
struct hxInputLayout {
  hxGpuInputLayout* layout;
  hxVertexFormat format;  // the format it was built from

  // Writes and compiles the shader whose input signature is the format's elements; the
  // bytecode in a block of the device wrapper's heap and its size in *size. Null, logged, when
  // the format has no HX_POSITION0 (the shader reads it) or the compiler refuses.
  static uint8_t* compileSignatureShader(hxGfxDevice* device, const hxVertexFormat& format, uint64_t* size);
};

// A new layout for the format; null, logged, when its shader or the layout cannot be made.
hxInputLayout* hxCreateInputLayout(hxGfxDevice* device, const hxVertexFormat& format);
// Releases the layout object and frees the record. Null is ignored.
void hxReleaseInputLayout(hxGfxDevice* device, hxInputLayout* layout);
