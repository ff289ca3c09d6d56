/*
 * Validates a probe-grid file image and copies its grid block into a new heap block, appending
 * scalars of 1.0 for type-1 grids that carry none. hxReadProbeGrid checks the x, y, z counts in
 * the block's header against the bytes after the header before allocating. hxReadProbeGridFile
 * loads the file, parses it and frees the image whatever the outcome. Every failure logs through
 * refuse and leaves *blockBytes at 0.
 */
#include "engine/framework/probe_grid_file.h"

#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"

namespace {

constexpr uint32_t kTypeWithoutScalars = 1;
constexpr uint32_t kCountWord = 20;   // probes along x, y, z: words 20 to 22
constexpr uint32_t kOffsetWord = 23;  // byte offset of the scalars, counted from byte 96

uint8_t* refuse(const char* name, const char* why) {
  hxLogStub("probe grid '%s': %s\n", name, why);
  return nullptr;
}

}  // namespace

uint8_t* hxReadProbeGrid(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* name, uint64_t* blockBytes) {
  *blockBytes = 0;
  hxByteReader r(bytes, size);
  r.u32("header");
  const uint32_t type = r.u32("grid type");
  const uint32_t n = r.u32("grid size");
  const uint8_t* grid = r.take(n, 1, "grid");
  if (!grid) return refuse(name, "the file is shorter than its grid");
  if (n < hxProbeGridHeaderBytes) return refuse(name, "the grid is smaller than its header");
  hxByteReader header(grid + kCountWord * 4, 16);
  const uint64_t x = header.u32("x"), y = header.u32("y"), z = header.u32("z");
  const uint32_t scalarOffset = header.u32("offset");
  const uint64_t records = uint64_t(n) - hxProbeGridHeaderBytes;
  const bool withoutScalars = type == kTypeWithoutScalars;
  uint64_t probes = 0;  // x * y * z; the counts are 32-bit, so the product may pass 64 bits
  const bool overflow = __builtin_mul_overflow(x * y, z, &probes);
  // Type 1 must hold exactly one 48-byte record per probe. Other types need the probes, plus 4
  // scalar bytes each from the offset on, inside the records. The first clause keeps probes below
  // 2^32 / 48, so probes * 4 cannot wrap.
  const bool fits = withoutScalars ? records % hxProbeGridRecordBytes == 0 && probes == records / hxProbeGridRecordBytes
                                   : probes <= records / hxProbeGridRecordBytes &&
                                         uint64_t(scalarOffset) + probes * 4 <= records;
  if (overflow || !fits)
    return refuse(name, "its probe counts do not agree with its size");

  // Example: a type-1 block with n = 576 has 480 record bytes, 10 probes and 40 added bytes. The
  // offset word becomes 480, so the scalars start at byte 96 + 480 = 576, just past the copied
  // block.
  const uint64_t added = withoutScalars ? records / hxProbeGridRecordBytes * 4 : 0;
  auto* block = static_cast<uint8_t*>(hxAlloc(heap, uint64_t(n) + added));
  if (!block) return refuse(name, "out of memory");
  std::memcpy(block, grid, n);
  if (withoutScalars) {
    const uint32_t offset = static_cast<uint32_t>(records);
    std::memcpy(block + kOffsetWord * 4, &offset, 4);
    const float one = 1.0f;
    for (uint64_t i = 0; i < added; i += 4) std::memcpy(block + n + i, &one, 4);
  }
  *blockBytes = uint64_t(n) + added;
  return block;
}

uint8_t* hxReadProbeGridFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, uint64_t* blockBytes) {
  *blockBytes = 0;
  uint64_t size = 0;
  uint8_t* bytes = fileSystem ? hxReadAssetFile(fileSystem, heap, path, &size) : nullptr;
  if (!bytes) return refuse(path, "cannot be read");
  uint8_t* block = hxReadProbeGrid(heap, bytes, size, path, blockBytes);
  hxFree(heap, bytes);
  return block;
}
