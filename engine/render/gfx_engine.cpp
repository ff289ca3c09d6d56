/*
 * Starts the graphics engine, drives its per-frame command lists and writes skin palettes. init
 * runs a fixed table of start-up steps in order; the first step that returns false is logged, and
 * then the whole shutdown table runs. This works because each shutdown step checks what exists.
 * Each frame the record* methods append commands to recordingList, using data from
 * recordingAllocator. flushRenderCommands replays executingList and rewinds its allocator, and
 * swapRenderCommandLists exchanges the two roles and flips every double-buffered half. Skin
 * palettes take rows from a staging block that is reserved again at every swap.
 */
#include "engine/render/gfx_engine.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/gfx_device.h"
#include "engine/render/renderer.h"

namespace {

// Looked up by loadGgxLut; a missing texture leaves ggxLut and the shared view null and does not
// fail start-up.
constexpr char kGgxLutName[] = "engine/texture/ggxLUT/ggxLUT.tex";

// init's parameters are bundled so every step shares one signature; each step reads only what it
// needs.
struct StartupArgs {
  hxJobSystem* jobs;
  hxFileSystem* files;
  void* heapABase;
  uint64_t heapASize;
  void* heapBBase;
  uint64_t heapBSize;
  void* frameBase;
  uint64_t frameSize;
  uint32_t rendererMode;
};

// ---------------------------------------------------------------------------------------------
// Start-up steps. Only the engine's memory and the device can fail start-up.

bool createHeaps(hxGfxEngine* e, const StartupArgs& a) {
  // Success is read from mspace afterwards, and destroyHeaps tests the same field; either heap
  // without one fails start-up.
  hxHeap::create(&e->heapA, a.heapABase, a.heapASize);
  hxHeap::create(&e->heapB, a.heapBBase, a.heapBSize);
  return e->heapA.mspace && e->heapB.mspace;
}

// Runs at start-up and again after every swap, so the staging block always lives in the allocator
// that records and is rewound with it. Resetting the counters starts the frame's rows at slot 0
// and re-arms the once-a-frame refusal log. A null block makes reservePaletteRow refuse every row.
void reservePaletteStaging(hxGfxEngine* e) {
  e->paletteStaging = static_cast<uint8_t*>(e->recordingAllocator->allocate16(hxGfxEngine::kPaletteStagingBytes));
  e->paletteSlotCount = 0;
  e->paletteWidth = 0;
  e->paletteRefused = 0;
}

bool createFrameAllocators(hxGfxEngine* e, const StartupArgs& a) {
  // An odd size loses its last byte: 9 bytes give two halves of 4.
  const uint64_t half = a.frameSize / 2;
  e->frameAllocators[0].init(a.frameBase, half);
  e->frameAllocators[1].init(static_cast<uint8_t*>(a.frameBase) + half, half);
  // The mark lets each flush rewind to the start (pop, then push again) and gives popFrameMarks
  // something to pop at shutdown.
  for (hxFrameAllocator& allocator : e->frameAllocators) allocator.pushMark();
  e->executingAllocator = &e->frameAllocators[0];
  e->recordingAllocator = &e->frameAllocators[1];
  // Must follow the role assignment, because it allocates from recordingAllocator.
  reservePaletteStaging(e);
  return true;
}

bool keepSystems(hxGfxEngine* e, const StartupArgs& a) {
  e->jobSystem = a.jobs;
  e->fileSystem = a.files;
  return true;
}

bool createDevice(hxGfxEngine* e, const StartupArgs&) {
  const uint32_t featureLevels[] = {hxGpuFeatureLevel11_0};
  hxGpuDevice* gpu = nullptr;
  hxGpuContext* gpuContext = nullptr;
  uint32_t level = 0;
  // Only feature level 11_0 is offered. The level obtained is written to level but not kept.
  const hxGpuResult result = hxGpuCreateDevice(hxGpuDriverHardware, 0, featureLevels, 1, hxGpuSdkVersion, &gpu,
                                               &level, &gpuContext);
  // Whichever object did come back is released, so a partial creation holds no reference.
  if (!hxGpuSucceeded(result) || !gpu || !gpuContext) {
    hxLogStub("graphics: the device could not be created (%08x)\n", uint32_t(result));
    if (gpuContext) gpuContext->release();
    if (gpu) gpu->release();
    return false;
  }
  // Both wrappers are attempted. Each raw object whose wrapper could not be allocated is released
  // here, and releaseDevice destroys whichever wrapper exists.
  e->device = hxGfxDevice::create(&e->heapA, gpu);
  if (!e->device) gpu->release();
  e->context = hxGfxContext::create(&e->heapA, gpuContext);
  if (!e->context) gpuContext->release();
  return e->device && e->context;
}

bool createDynamicBuffers(hxGfxEngine* e, const StartupArgs&) {
  // Buffer creation never fails start-up. This step must follow createDevice, because the buffers
  // are made on e->device.
  e->dynamicVertexBuffer.create(&e->heapA, e->device, hxGfxEngine::kDynamicVertexBytes, hxGpuBindVertexBuffer);
  e->dynamicIndexBuffer.create(&e->heapA, e->device, hxGfxEngine::kDynamicIndexBytes, hxGpuBindIndexBuffer);
  return true;
}

bool initShaderCache(hxGfxEngine* e, const StartupArgs&) {
  e->shaderCache.init(e->fileSystem, &e->heapA, e->device);
  return true;
}

bool initTextureCache(hxGfxEngine* e, const StartupArgs&) {
  e->textureCache.init(e->fileSystem, &e->heapA, e->device);
  return true;
}

bool initShaderSetCache(hxGfxEngine* e, const StartupArgs& a) {
  // The mode-2 flag is computed from the arguments, because setRendererMode has not run yet.
  e->shaderSets.init(e->fileSystem, &e->heapA, e->device, &e->shaderCache, &e->textureCache, a.rendererMode == 2);
  // These loaders hold pointers into the engine itself; that is sound only because the engine is
  // never copied.
  e->shaderSetLists = {&e->shaderSets, e->fileSystem, &e->heapA};
  return true;
}

bool initModelCache(hxGfxEngine* e, const StartupArgs&) {
  e->models.init(e->fileSystem, &e->heapA, e->device);
  // renderables need the shader-set and model caches and the shader-set lists, and lodTables needs
  // renderables, which fixes this order.
  e->renderables = {&e->shaderSets, &e->models, &e->shaderSetLists, e->fileSystem, &e->heapA};
  e->lodTables = {&e->renderables, e->fileSystem, &e->heapA};
  return true;
}

bool createPostProcessResources(hxGfxEngine* e, const StartupArgs&) {
  // Needs the shader cache, so it runs after initShaderCache, and its release runs before
  // clearShaderCache.
  e->shared.createPostProcessResources(e->device, &e->heapA, &e->shaderCache);
  return true;
}

bool createBlendStates(hxGfxEngine* e, const StartupArgs&) {
  e->shared.createBlendStates(e->device);
  return true;
}

// Bound at once on every stage: beginRender binds them again each frame, but a frame without a
// world render (the first frames of the boot, a 2D-only screen) would otherwise sample with
// whatever the slots held, and the same screen would look different depending on what ran before.
bool createSamplerStates(hxGfxEngine* e, const StartupArgs&) {
  e->shared.createSamplerStates(e->device);
  e->shared.bindSamplers(e->device, e->context);
  return true;
}

bool createRasterizerStates(hxGfxEngine* e, const StartupArgs&) {
  e->shared.createRasterizerStates(e->device);
  return true;
}

bool createDepthStencilStates(hxGfxEngine* e, const StartupArgs&) {
  e->shared.createDepthStencilStates(e->device);
  return true;
}

bool createSharedConstantBuffers(hxGfxEngine* e, const StartupArgs&) {
  e->shared.createSharedConstantBuffers(e->device, &e->heapA);
  return true;
}

bool createSkinPalettes(hxGfxEngine* e, const StartupArgs&) {
  e->shared.createSkinPalettes(e->device);
  return true;
}

bool loadGgxLut(hxGfxEngine* e, const StartupArgs&) {
  e->ggxLut = e->textureCache.get(kGgxLutName);
  // The shared view follows the texture, so a missing LUT binds null rather than a stale view.
  e->shared.ggxLutView = e->ggxLut ? e->ggxLut->view : nullptr;
  return true;
}

bool setRendererMode(hxGfxEngine* e, const StartupArgs& a) {
  // Any mode other than 0 or 2 leaves both flags zero.
  e->mode0Flag = a.rendererMode == 0;
  e->mode2Flag = a.rendererMode == 2;
  return true;
}

bool initShadowFilter(hxGfxEngine* e, const StartupArgs&) {
  // Reads mode2Flag, so it must come after setRendererMode.
  e->shadowFilter.init(&e->heapA, e->device, &e->shaderCache, &e->shaderSets, &e->shared, e->mode2Flag);
  return true;
}

bool prepareRecording(hxGfxEngine* e, const StartupArgs&) {
  e->currentCamera = nullptr;
  e->currentRenderLayer = nullptr;
  e->frameViews = nullptr;
  e->shadowViews = nullptr;
  e->frameViewCount = 0;
  e->currentScene = nullptr;
  // Both lists grow from heap B. List A executes first and list B records.
  e->listA.heap = &e->heapB;
  e->listB.heap = &e->heapB;
  e->executingList = &e->listA;
  e->recordingList = &e->listB;
  hxOsInitCriticalSection(&e->renderLock);
  // deleteRenderLock tests this flag, so a start-up that stopped earlier never deletes a lock it
  // did not create.
  e->renderLockReady = 1;
  e->passFactoryHook[0] = e->passFactoryHook[1] = nullptr;
  return true;
}

// The name is what init logs when this step fails.
struct StartupStep {
  const char* name;
  bool (*run)(hxGfxEngine* engine, const StartupArgs& args);
};

// In order; each step may rely on those before it.
constexpr StartupStep kStartupSteps[] = {
    {"heaps", createHeaps},
    {"frame allocators", createFrameAllocators},
    {"job and file systems", keepSystems},
    {"device", createDevice},
    {"dynamic buffers", createDynamicBuffers},
    {"shader cache", initShaderCache},
    {"texture cache", initTextureCache},
    {"shader-set cache", initShaderSetCache},
    {"model cache", initModelCache},
    {"post-process resources", createPostProcessResources},
    {"blend states", createBlendStates},
    {"sampler states", createSamplerStates},
    {"rasterizer states", createRasterizerStates},
    {"depth-stencil states", createDepthStencilStates},
    {"shared constant buffers", createSharedConstantBuffers},
    {"skin palettes", createSkinPalettes},
    {"ggxLUT", loadGgxLut},
    {"renderer mode", setRendererMode},
    {"ESM shadow filter", initShadowFilter},
    {"command lists and render lock", prepareRecording},
};

// ---------------------------------------------------------------------------------------------
// Shutdown steps. Each releases only what exists, so they also undo a start-up that stopped
// part of the way.

void releasePostProcessResources(hxGfxEngine* e) {
  // Runs while the shader cache still holds its entries, because the release goes through that
  // cache.
  e->shared.releasePostProcessResources(e->device, &e->heapA, &e->shaderCache);
}

void releaseStates(hxGfxEngine* e) { e->shared.releaseStates(); }

void releaseSharedConstantBuffers(hxGfxEngine* e) { e->shared.releaseSharedConstantBuffers(&e->heapA); }

void releaseSkinPalettes(hxGfxEngine* e) { e->shared.releaseSkinPalettes(); }

void releaseGgxLut(hxGfxEngine* e) {
  // Handed back to the texture cache before that cache is cleared, and the shared view is dropped
  // with it.
  if (e->ggxLut) e->textureCache.release(e->ggxLut);
  e->ggxLut = nullptr;
  e->shared.ggxLutView = nullptr;
}

// Its shaders go back through the shader cache, so this must run before clearShaderCache.
void releaseShadowFilter(hxGfxEngine* e) { e->shadowFilter.release(&e->shaderCache); }

// Models hold shader-set lists' sets in their parts, so they go first.
void clearModelCache(hxGfxEngine* e) { e->models.clear(); }

// Cleared before the shader and texture caches it was initialised with.
void clearShaderSetCache(hxGfxEngine* e) { e->shaderSets.clear(); }

void clearTextureCache(hxGfxEngine* e) { e->textureCache.clear(); }

void clearShaderCache(hxGfxEngine* e) { e->shaderCache.clear(); }

// Both buffers are released before the device they were made on.
void releaseDynamicBuffers(hxGfxEngine* e) {
  e->dynamicVertexBuffer.release(&e->heapA);
  e->dynamicIndexBuffer.release(&e->heapA);
}

void deleteRenderLock(hxGfxEngine* e) {
  if (e->renderLockReady) hxOsDeleteCriticalSection(&e->renderLock);
  e->renderLockReady = 0;
}

void releaseDevice(hxGfxEngine* e) {
  // The context is destroyed before the device, with its state cleared first. Both destroy calls
  // accept null, so this step also runs after a device that was never created.
  hxGfxContext::destroy(&e->heapA, e->context);
  hxGfxDevice::destroy(e->device);
  e->context = nullptr;
  e->device = nullptr;
}

void clearCommandLists(hxGfxEngine* e) {
  // The lists' growth lives on heap B, so they must be cleared before destroyHeaps.
  e->listA.clear();
  e->listB.clear();
}

void popFrameMarks(hxGfxEngine* e) {
  // Pops only where a mark exists. The staging pointer is dropped because its memory belongs to
  // these allocators.
  for (hxFrameAllocator& allocator : e->frameAllocators)
    if (allocator.markCount != 0) allocator.popMark();
  e->paletteStaging = nullptr;
}

void destroyHeaps(hxGfxEngine* e) {
  // Heaps go last because every other record came from them. Nulling mspace keeps a second
  // shutdown from destroying a heap twice.
  for (hxHeap* heap : {&e->heapA, &e->heapB}) {
    if (heap->mspace) hxHeap::destroy(heap);
    heap->mspace = nullptr;
  }
}

struct ShutdownStep {
  const char* name;
  void (*run)(hxGfxEngine* engine);
};

// Roughly the start-up order reversed: users before the caches they release through, everything
// before the device, heaps last.
constexpr ShutdownStep kShutdownSteps[] = {
    {"post-process resources", releasePostProcessResources},
    {"states", releaseStates},
    {"shared constant buffers", releaseSharedConstantBuffers},
    {"skin palettes", releaseSkinPalettes},
    {"ggxLUT", releaseGgxLut},
    {"ESM shadow filter", releaseShadowFilter},
    {"model cache", clearModelCache},
    {"shader-set cache", clearShaderSetCache},
    {"texture cache", clearTextureCache},
    {"shader cache", clearShaderCache},
    {"dynamic buffers", releaseDynamicBuffers},
    {"render lock", deleteRenderLock},
    {"device", releaseDevice},
    {"command lists", clearCommandLists},
    {"frame allocator marks", popFrameMarks},
    {"heaps", destroyHeaps},
};

}  // namespace

// The registry entry lets scripts name the engine for exactly the engine's lifetime. rendererOps
// starts at the table that cannot draw.
hxGfxEngine::hxGfxEngine() : rendererOps(&hxForwardRendererOps) { hxScriptRegistry::add(this, hxScriptKindGfxEngine); }

hxGfxEngine::~hxGfxEngine() { hxScriptRegistry::remove(this, hxScriptKindGfxEngine); }

bool hxGfxEngine::init(hxJobSystem* jobs, hxFileSystem* files, void* heapABase, uint64_t heapASize, void* heapBBase,
                       uint64_t heapBSize, void* frameBase, uint64_t frameSize, uint32_t rendererMode) {
  const StartupArgs args = {jobs, files, heapABase, heapASize, heapBBase, heapBSize, frameBase, frameSize, rendererMode};
  // Steps run strictly in table order, and the first false stops the loop; steps after it never
  // run.
  for (const StartupStep& step : kStartupSteps) {
    if (!step.run(this, args)) {
      hxLogStub("graphics: start-up failed at '%s'; releasing what was made\n", step.name);
      shutdown();
      return false;
    }
  }
  return true;
}

void hxGfxEngine::shutdown() {
  for (const ShutdownStep& step : kShutdownSteps) step.run(this);
}

void hxGfxEngine::flushRenderCommands() {
  // Replay must come before the rewind below, because the commands read data held in the executing
  // allocator.
  executingList->replay(device, context);
  executingList->size = 0;
  // Popping and pushing again rewinds the allocator to where its last mark was pushed, freeing
  // this frame's data while keeping a mark for the next flush.
  executingAllocator->popMark();
  executingAllocator->pushMark();
}

void hxGfxEngine::swapRenderCommandLists() {
  // After a flush, the list that was just emptied becomes the recording one, along with its
  // rewound allocator.
  std::swap(executingList, recordingList);
  std::swap(executingAllocator, recordingAllocator);
  // Staging must be taken from the allocator that now records. Otherwise the rows would be freed
  // by the next flush of the other allocator.
  reservePaletteStaging(this);
  // Every double-buffered resource flips together. For example, with current 0 the frame being
  // recorded now writes buffers[1] while the one just recorded is replayed from buffers[0].
  shared.setParity(shared.parity ^ 1u);
  dynamicVertexBuffer.current ^= 1u;
  dynamicIndexBuffer.current ^= 1u;
}

void hxGfxEngine::drainRenderCommands() {
  hxOsEnterCriticalSection(&renderLock);
  // Two flush-swap pairs replay each list once. The second swap returns roles, parity and buffer
  // halves to where they began.
  flushRenderCommands();
  swapRenderCommandLists();
  flushRenderCommands();
  swapRenderCommandLists();
  listA.clear();
  listB.clear();
  hxOsLeaveCriticalSection(&renderLock);
}

uint8_t* hxGfxEngine::reservePaletteRow(uint32_t jointCount, uint32_t* slot) {
  // For example, with 3 rows taken it returns the block start plus 3 rows and leaves the count at
  // 4. Once the count reaches hxSkinPaletteRows, every later call is refused until the next swap
  // resets it.
  if (jointCount > hxSkinPaletteJointsPerRow || paletteSlotCount >= hxSkinPaletteRows || !paletteStaging) {
    if (paletteRefused) return nullptr;  // told once a frame
    paletteRefused = 1;
    hxLogStub("skin palette: a palette of %u joints does not fit (row %u of %u, %u joints a row); it is dropped\n",
              jointCount, paletteSlotCount, hxSkinPaletteRows, hxSkinPaletteJointsPerRow);
    return nullptr;
  }
  *slot = paletteSlotCount++;
  return paletteStaging + uint64_t(*slot) * hxSkinPaletteRowBytes;
}

uint32_t hxGfxEngine::paletteJoints(const hxSkeleton* skeleton) {
  // For example, a 40-joint skeleton keeps 40; a larger one is cut to the row's limit.
  return skeleton->jointCount < hxSkinPaletteJointsPerRow ? skeleton->jointCount : hxSkinPaletteJointsPerRow;
}

uint32_t hxGfxEngine::addSkinPalette(const hxSkeleton* skeleton) {
  uint32_t slot = 0;
  // The joint count is already clamped, so only full rows or a missing staging block can refuse
  // here.
  uint8_t* row = reservePaletteRow(paletteJoints(skeleton), &slot);
  if (!row) return hxNoPalette;
  writeSkinPalette(row, skeleton);
  return slot;
}

uint8_t* hxGfxEngine::writeSkinPalette(uint8_t* destination, const hxSkeleton* skeleton) {
  // A row holds 128 joints; a larger skeleton is drawn with its first 128.
  hxSkeleton clipped = *skeleton;
  clipped.jointCount = paletteJoints(skeleton);
  if (clipped.jointCount < skeleton->jointCount)
    hxLogStub("skin palette: a skeleton of %u joints writes its first %u\n", skeleton->jointCount, clipped.jointCount);
  hxSkeleton::computeSkinningTransforms(&clipped, reinterpret_cast<hxDualQuat*>(destination));
  // Each joint is one dual quaternion, stored as two texels. For example, 40 joints widen
  // paletteWidth to at least 80 and advance the pointer by 40 quaternions.
  if (2 * clipped.jointCount > paletteWidth) paletteWidth = 2 * clipped.jointCount;
  return destination + uint64_t(clipped.jointCount) * sizeof(hxDualQuat);
}

void hxGfxEngine::recordDrawDynamic(const hxDynamicBuffer* buffer, hxInputLayout* layout, uint32_t byteOffset,
                                    uint32_t vertexCount) {
  // current picks the half selected by the last swap's flip.
  hxGpuBuffer* vertexBuffer = buffer->buffers[buffer->current];
  const uint32_t stride = 36;
  recordSetInputAssembler(&vertexBuffer, &stride, &byteOffset, 1, nullptr, hxGpuFormatR16Uint, 0, layout,
                          hxGpuTopologyTriangleList);
  recordDraw(vertexCount, 0);
}

void hxGfxEngine::recordDraw(uint32_t vertexCount, uint32_t startVertex) {
  // When append gives no slot, the command is skipped without a log. The commands recorded after
  // it still go in.
  if (hxRenderCommand* command = recordingList->append()) {
    command->payload.draw = {vertexCount, startVertex};
    command->executor = execDraw;
  }
}

void hxGfxEngine::recordSetRasterizerState() {
  if (hxRenderCommand* command = recordingList->append()) {
    // Index 0 here; recordSetCullBackRasterizerState uses index 1.
    command->payload.rasterizer.state = shared.rasterizerStates[0];
    command->executor = execSetRasterizerState;
  }
}

void hxGfxEngine::recordSetCullBackRasterizerState() {
  if (hxRenderCommand* command = recordingList->append()) {
    command->payload.rasterizer.state = shared.rasterizerStates[1];
    command->executor = execSetRasterizerState;
  }
}

void hxGfxEngine::recordDrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  if (hxRenderCommand* command = recordingList->append()) {
    command->payload.drawIndexed = {indexCount, startIndex, baseVertex};
    command->executor = execDrawIndexed;
  }
}

void hxGfxEngine::recordDrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                             int32_t baseVertex, uint32_t startInstance) {
  if (hxRenderCommand* command = recordingList->append()) {
    command->payload.drawIndexedInstanced = {indexCount, instanceCount, startIndex, baseVertex, startInstance};
    command->executor = execDrawIndexedInstanced;
  }
}

void hxGfxEngine::recordSetRenderTarget(hxGpuRenderTargetView* view, hxGpuDepthStencilView* depthView) {
  if (hxRenderCommand* command = recordingList->append()) {
    // One render-target view from slot 0, with the depth view beside it (null means none).
    command->payload.renderTargets = {{view}, depthView, 1};
    command->executor = execSetRenderTargets;
  }
}

void hxGfxEngine::recordSetPSConstantBuffer(uint32_t slot, hxConstantBuffer* block) {
  if (hxRenderCommand* command = recordingList->append()) {
    // One buffer bound at the given slot.
    command->payload.constantBuffers = {{block}, slot, 1};
    command->executor = execSetPSConstantBuffers;
  }
}

void hxGfxEngine::recordSetInputAssembler(hxGpuBuffer* const* vertexBuffers, const uint32_t* strides,
                                          const uint32_t* offsets, uint32_t bufferCount, hxGpuBuffer* indexBuffer,
                                          uint32_t indexFormat, uint32_t indexOffset, hxInputLayout* layout,
                                          uint32_t topology) {
  hxRecordInputAssembler(recordingList, vertexBuffers, strides, offsets, bufferCount, indexBuffer, indexFormat,
                         indexOffset, layout, topology);
}

void hxGfxEngine::recordSetShaderResource(hxGpuShaderResourceView* view) {
  // The pixel-stage slot is fixed at 15 for every call.
  hxRecordShaderResource(recordingList, execSetPSShaderResources, 15, view);
}

void hxGfxEngine::recordSetShaderProgram(const hxShaderProgram* program) {
  if (hxRenderCommand* command = recordingList->append()) {
    command->payload.program.program = program;
    command->executor = execSetShaderProgram;
  }
}

void hxGfxEngine::recordSetBlendState(hxGpuBlendState* state, float r, float g, float b, float a) {
  if (hxRenderCommand* command = recordingList->append()) {
    // The mask enables every sample.
    command->payload.blend = {{r, g, b, a}, state, 0xFFFFFFFFu};
    command->executor = execSetBlendState;
  }
}

void hxGfxEngine::recordFullScreenColour(hxGpuRenderTargetView* target, const float colour[4], hxConstantBuffer* block,
                                         const hxShaderProgram* program) {
  recordSetRenderTarget(target, nullptr);
  recordSetBlendState(shared.blendStates[hxBlendStateAlpha], 0.0f, 0.0f, 0.0f, 0.0f);
  // The colour write is recorded into the list, so on replay it lands in the block before the bind
  // and draw below read it.
  hxRecordBufferWrite(colour, 4 * sizeof(float), block, recordingAllocator, recordingList);
  recordSetPSConstantBuffer(10, block);
  recordSetShaderProgram(program);
  // The shared quad is drawn as a 4-vertex triangle strip with a 20-byte stride and no index
  // buffer.
  const uint32_t stride = 20, offset = 0;
  recordSetInputAssembler(&shared.quadVertexBuffer, &stride, &offset, 1, nullptr, 0, 0, shared.quadInputLayout,
                          hxGpuTopologyTriangleStrip);
  recordDraw(4, 0);
}
