// The post-process vertex program's full-screen quad for the GL benchmarks: its input layout
// (position, uv) and an immutable buffer of its four vertices, drawn as a triangle strip.
#pragma once
#include "platform/gfx/gpu.h"

struct hxBenchFullScreenQuad {
  hxGpuInputLayout* layout = nullptr;  // null where the device refused it
  hxGpuBuffer* vertices = nullptr;     // the same
};

inline hxBenchFullScreenQuad hxBenchMakeFullScreenQuad(hxGpuDevice* device) {
  hxBenchFullScreenQuad quad;
  const hxGpuInputElementDesc elements[2] = {{"HX_POSITION", 0, hxGpuFormatR32G32B32Float, 0, 0, hxGpuInputPerVertex, 0},
                                             {"HX_UV", 0, hxGpuFormatR32G32Float, 0, 12, hxGpuInputPerVertex, 0}};
  static const char kSignature[] = "float3 p : HX_POSITION0; float2 t : HX_UV0;";
  device->createInputLayout(elements, 2, kSignature, sizeof(kSignature) - 1, &quad.layout);
  const float corners[4][5] = {{-1, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}};
  const hxGpuBufferDesc bufferDesc = {sizeof(corners), hxGpuUsageImmutable, hxGpuBindVertexBuffer, 0, 0, 0};
  const hxGpuSubresourceData data = {corners, sizeof(corners), 0, 0};
  device->createBuffer(&bufferDesc, &data, &quad.vertices);
  return quad;
}
