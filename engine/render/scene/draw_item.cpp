/*
 * Records the per-item steps the draw loops share: a skip notice that reports each kind once a
 * pass, the skeleton-index constant block of a skinned item, and the bind and indexed draw of a
 * single item or an instanced run.
 */
#include "engine/render/scene/draw_item.h"

#include "engine/core/log.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/scene/scene_commands.h"
#include "engine/render/shared_resources.h"

namespace {

constexpr uint32_t kInstanceStride = 64;
constexpr float kPaletteRowScale = 1.0f / 512.0f;  // the shader's row coordinate over the 512 rows

}  // namespace

void hxLogDrawSkip(uint32_t* logged, uint32_t kind, const char* what) {
  // A kind whose bit is already set was reported this pass; beginPass clears the mask.
  if (*logged & kind) return;
  *logged |= kind;
  hxLogStub("scene draw: %s; the draw is skipped (logged once a pass)\n", what);
}

void hxRecordSkeletonIndex(const hxRenderQueueItem& item, const hxGfxSharedResources* shared,
                           hxFrameAllocator* allocator, hxRenderCommandList* list) {
  // For example, palette row 256 gives 256 / 512 = 0.5 in the block's first float.
  const float block[4] = {float(hxItemPaletteRow(item)) * kPaletteRowScale, 0.0f, 0.0f, 0.0f};
  hxRecordBufferWrite(block, sizeof(block), shared->constantBuffers[hxConstantsSkeletonIndex], allocator, list);
}

void hxRecordItemDraw(const hxRenderQueueItem& item, const hxItemRun& run, hxGpuBuffer* instanceBuffer,
                      hxRenderCommandList* list) {
  const hxMesh* mesh = item.mesh;
  const hxMeshPart& part = mesh->parts()[item.subMesh];
  // Stream 1 is the instance buffer, read in 64-byte records from run.offset.
  if (run.instances) {
    hxGpuBuffer* const buffers[2] = {mesh->vertexBuffers[0], instanceBuffer};
    const uint32_t strides[2] = {mesh->strides[0], kInstanceStride};
    const uint32_t offsets[2] = {part.vertexOffsets[0], run.offset};
    hxRecordInputAssembler(list, buffers, strides, offsets, 2, mesh->indexBuffer, mesh->indexFormat, part.indexOffset,
                           mesh->instancedLayout, mesh->topology);
    hxSceneRecord::drawIndexedInstanced(list, part.indexCount, run.instances);
  } else {
    // A single item binds the mesh's own buffers for its part.
    hxMesh::recordSetBuffers(mesh, item.subMesh, list);
    hxSceneRecord::drawIndexed(list, part.indexCount);
  }
}
