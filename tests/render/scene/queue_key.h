// The sort key of a queue item worked out in the tests from its parts, apart from the renderer:
// bits 0-7 the sub-mesh index, bits 8-39 the 32-bit FNV-1a (basis 0x811c9dc5, prime 16777619,
// bytes unsigned) of the key record, bits 40-47 the light-map index's low byte. The record is
// the whole lighting record, the mesh pointer, the shader-set pointer (8 bytes each), the
// light-map index (i32), the sub-mesh index (u32) and 8 zero bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/scene/scene_light_manager.h"

inline uint32_t testFnv1a(const std::vector<uint8_t>& bytes) {
  uint32_t h = 0x811c9dc5u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

inline std::vector<uint8_t> keyRecord(const hxObjectLighting& lighting, const void* mesh, const void* shaderSet,
                                      int32_t lightMap, uint32_t subMesh) {
  std::vector<uint8_t> record;
  auto append = [&record](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    record.insert(record.end(), b, b + n);
  };
  append(&lighting, sizeof(lighting));
  append(&mesh, 8);
  append(&shaderSet, 8);
  append(&lightMap, 4);
  append(&subMesh, 4);
  record.insert(record.end(), 8, uint8_t(0));
  return record;
}

inline uint64_t expectedQueueKey(const hxObjectLighting& lighting, const void* mesh, const void* shaderSet,
                                 int32_t lightMap, uint32_t subMesh) {
  const uint32_t hash = testFnv1a(keyRecord(lighting, mesh, shaderSet, lightMap, subMesh));
  return uint64_t(subMesh & 0xFFu) | uint64_t(hash) << 8 | uint64_t(uint32_t(lightMap) & 0xFFu) << 40;
}
