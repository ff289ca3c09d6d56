/*
 * Turns a 16-byte vertex format into GPU input elements, attribute offsets and a compiled input
 * layout. Every derived value comes from the one walk template, so element order and per-slot byte
 * offsets agree between buildInputElements, findElement and the signature shader text.
 * hxCreateInputLayout builds the element array, compiles a small vertex shader whose input struct
 * declares the same elements, and hands both to the device. It then frees the bytecode and wraps
 * the layout in a record from the device wrapper's heap, which hxReleaseInputLayout undoes.
 */
#include "engine/render/vertex_format.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/gfx_device.h"

#include <cstring>
#include <initializer_list>

namespace {

// One row per hxVertexAttribute, indexed by its bit. bytes is what the attribute adds to its
// slot's running offset. HX_JOINT_IDX takes four bytes in the buffer but is declared float4 in the
// shader, because its Unorm format is read normalised.
struct AttributeInfo {
  const char* semantic;
  const char* shaderType;  // with its trailing blank
  uint32_t format;
  uint32_t bytes;
  char letter;
};

constexpr AttributeInfo kAttributes[hxVertexAttributeCount] = {
    {"HX_POSITION", "float3 ", hxGpuFormatR32G32B32Float, 12, 'P'},
    {"HX_NORMAL", "float3 ", hxGpuFormatR32G32B32Float, 12, 'N'},
    {"HX_BINORMAL", "float4 ", hxGpuFormatR32G32B32A32Float, 16, 'B'},
    {"HX_TANGENT_FRAME", "float4 ", hxGpuFormatR32G32B32A32Float, 16, 'T'},
    {"HX_UV", "float2 ", hxGpuFormatR32G32Float, 8, 'U'},
    {"HX_COLOR", "float3 ", hxGpuFormatR32G32B32Float, 12, 'C'},
    {"HX_JOINT_IDX", "float4 ", hxGpuFormatR8G8B8A8Unorm, 4, 'I'},
    {"HX_JOINT_WEIGHT", "float4 ", hxGpuFormatR32G32B32A32Float, 16, 'W'},
};

constexpr uint32_t kIndexOrder[4] = {2, 3, 0, 1};

constexpr char kSignatureHead[] = "struct VS_IN{\n";
constexpr char kSignatureTail[] = "};float4 main(VS_IN i):SV_POSITION0{return float4(i.P0, 1.0);}";
constexpr uint32_t kSignatureCapacity = 1024;
constexpr uint32_t kCompileFlags = 0x8002;  // optimisation level 3, skip validation

struct Element {
  uint32_t index;      // semantic index
  uint32_t attribute;  // bit in the masks
  uint32_t slot;
  uint32_t offset;     // within the slot
  bool perInstance;
};

// Calls visit(element) for every present attribute in walking order, with running per-slot
// offsets; stops early when visit returns false.
template <class Visit>
void walk(const hxVertexFormat& format, Visit visit) {
  // Slots are two-bit fields, so four running offsets cover every slot. Example: with position at
  // index 0 in slot 0 and tangent frame at index 2 in slot 1, T2 is visited first (slot 1, offset
  // 0), then P0 (slot 0, offset 0); a UV at index 0 in slot 0 would follow at offset 12.
  uint32_t offsets[4] = {0, 0, 0, 0};
  for (uint32_t index : kIndexOrder) {
    for (uint32_t attribute = 0; attribute < hxVertexAttributeCount; ++attribute) {
      if (!(format.attributeMask[index] & (1u << attribute))) continue;
      const uint32_t slot = (format.inputSlots[index] >> (2 * attribute)) & 3u;
      const Element e{index, attribute, slot, offsets[slot], (format.instanceMask[index] & (1u << attribute)) != 0};
      offsets[slot] += kAttributes[attribute].bytes;
      if (!visit(e)) return;
    }
  }
}

// Appends text to a bounded buffer; false when it does not fit.
bool append(char* buffer, uint32_t* length, const char* text) {
  const size_t n = std::strlen(text);
  // Using >= keeps one byte for the terminator. With length 1020, a 3-byte text fits (ending at
  // 1023) and a 4-byte one is refused.
  if (*length + n >= kSignatureCapacity) return false;
  std::memcpy(buffer + *length, text, n);
  *length += uint32_t(n);
  buffer[*length] = '\0';
  return true;
}

}  // namespace

uint32_t hxVertexFormat::buildInputElements(hxGpuInputElementDesc elements[hxGpuInputElementLimit]) const {
  uint32_t count = 0;
  walk(*this, [&](const Element& e) {
    const AttributeInfo& info = kAttributes[e.attribute];
    // Per-instance elements step once per instance (rate 1); per-vertex ones take rate 0. Four
    // indices of eight attributes give at most 32 elements.
    elements[count++] = {info.semantic, e.index, info.format, e.slot, e.offset,
                         e.perInstance ? uint32_t(hxGpuInputPerInstance) : uint32_t(hxGpuInputPerVertex),
                         e.perInstance ? 1u : 0u};
    return true;
  });
  return count;
}

hxVertexFormat hxVertexFormat::instanced() const {
  hxVertexFormat out = *this;
  for (uint32_t index : {2u, 3u}) {
    // 0x88 sets bits 3 and 7, the tangent frame and the joint weight. 0x4040 puts both in slot 1
    // (bits 6 to 7 and 14 to 15). In walking order they land at offsets 0, 16, 32 and 48 of slot 1
    // (T2, W2, T3, W3), which fill 64 bytes when slot 1 held nothing else.
    out.attributeMask[index] |= 0x88;
    out.instanceMask[index] |= 0x88;
    out.inputSlots[index] |= 0x4040;
  }
  return out;
}

bool hxVertexFormat::findElement(uint32_t attribute, uint32_t* slot, uint32_t* offset) const {
  bool found = false;
  walk(*this, [&](const Element& e) {
    // Only semantic index 0 matches. The walk stops at the first hit, so the offset equals the one
    // buildInputElements gives that element.
    if (e.index != 0 || e.attribute != attribute) return true;
    *slot = e.slot;
    *offset = e.offset;
    found = true;
    return false;
  });
  return found;
}

void hxVertexFormat::getSkinningOffsets(int32_t* jointIndexOffset, int32_t* jointWeightOffset) const {
  uint32_t slot = 0, offset = 0;
  *jointIndexOffset = findElement(hxVertexAttributeJointIdx, &slot, &offset) ? int32_t(offset) : -1;
  *jointWeightOffset = findElement(hxVertexAttributeJointWeight, &slot, &offset) ? int32_t(offset) : -1;
}

uint8_t* hxInputLayout::compileSignatureShader(hxGfxDevice* device, const hxVertexFormat& format, uint64_t* size) {
  *size = 0;
  // The tail's body reads i.P0, so without position at index 0 the text could not compile.
  if (!(format.attributeMask[0] & (1u << hxVertexAttributePosition))) {
    hxLogStub("input layout: the vertex format has no HX_POSITION0\n");
    return nullptr;
  }
  char text[kSignatureCapacity];
  uint32_t length = 0;
  bool fits = append(text, &length, kSignatureHead);
  walk(format, [&](const Element& e) {
    const AttributeInfo& info = kAttributes[e.attribute];
    const char letter[2] = {info.letter, '\0'};
    // Indices 0 to 3 give a single digit. Each element becomes a line such as float3
    // P0:HX_POSITION0; ending in a newline.
    const char digit[2] = {char('0' + e.index), '\0'};
    fits = fits && append(text, &length, info.shaderType) && append(text, &length, letter) &&
           append(text, &length, digit) && append(text, &length, ":") && append(text, &length, info.semantic) &&
           append(text, &length, digit) && append(text, &length, ";\n");
    return fits;
  });
  fits = fits && append(text, &length, kSignatureTail);
  if (!fits) {
    hxLogStub("input layout: the signature shader does not fit %u bytes\n", kSignatureCapacity);
    return nullptr;
  }

  hxGpuBlob* blob = nullptr;
  const hxGpuResult result = hxGpuCompile(text, length, nullptr, "main", "vs_5_0", kCompileFlags, 0, &blob, nullptr);
  if (!hxGpuSucceeded(result) || !blob) {
    hxLogStub("input layout: the signature shader did not compile (%08x)\n", uint32_t(result));
    return nullptr;
  }
  // The bytecode is copied into the device wrapper's heap so the blob can be released at once. The
  // blob is released on both paths, and *size stays 0 when the copy fails.
  const uint64_t bytes = blob->bufferSize();
  uint8_t* code = static_cast<uint8_t*>(hxAlloc(device->heap, bytes));
  if (code) {
    std::memcpy(code, blob->bufferPointer(), bytes);
    *size = bytes;
  } else {
    hxLogStub("input layout: out of memory for %llu bytes of shader code\n", (unsigned long long)bytes);
  }
  blob->release();
  return code;
}

hxInputLayout* hxCreateInputLayout(hxGfxDevice* device, const hxVertexFormat& format) {
  hxGpuInputElementDesc elements[hxGpuInputElementLimit];
  const uint32_t count = format.buildInputElements(elements);
  uint64_t size = 0;
  uint8_t* code = hxInputLayout::compileSignatureShader(device, format, &size);
  if (!code) return nullptr;
  hxGpuInputLayout* layout = nullptr;
  const hxGpuResult result = device->device->createInputLayout(elements, count, code, size, &layout);
  // The bytecode is only needed to create the layout, so it is freed whether or not the device
  // accepted it.
  hxFree(device->heap, code);
  if (!hxGpuSucceeded(result)) {
    hxLogStub("input layout: the device refused the layout (%08x)\n", uint32_t(result));
    return nullptr;
  }
  hxInputLayout* record = static_cast<hxInputLayout*>(hxAlloc(device->heap, sizeof(hxInputLayout)));
  if (!record) {
    hxLogStub("input layout: out of memory for the record\n");
    layout->release();
    return nullptr;
  }
  *record = {layout, format};
  return record;
}

void hxReleaseInputLayout(hxGfxDevice* device, hxInputLayout* layout) {
  if (!layout) return;
  if (layout->layout) layout->layout->release();
  hxFree(device->heap, layout);
}
