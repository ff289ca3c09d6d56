/*
 * Starts an hxGfxEngine through the EngineTest fixture and checks what start-up builds, what
 * shutdown releases and how frames hand over their command lists. Content files are written into
 * the fixture's file system before start, and faults can be injected into the fake GPU's creation
 * calls. Results are read from engine fields and from the GPU's live object counts, pipeline state
 * and call log. Frame tests follow the order record, flushRenderCommands, swapRenderCommandLists.
 * Each swap alternates the two command lists, the two frame-allocator halves and the parity that
 * picks the double-buffered skin palettes and dynamic buffer halves.
 */
#include "engine/core/byte_reader.h"
#include "engine/render/gfx_engine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/asset_file.h"
#include "engine/core/hash.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/vertex_format.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/texture_file.h"

namespace {

// Each of the two frame allocators owns one half of the fixture's frame region, as the start-up
// test checks.
constexpr uint64_t kHalf = EngineTest::kFrameBytes / 2;
// The order matters because the load test indexes this table. Entry 0 is the vertex shader shared
// by both the copy and gamma programs.
constexpr const char* kEngineShaders[] = {
    "engine/shaders/postprocess/postprocess.vso",  "engine/shaders/postprocess/none.pso",
    "engine/shaders/postprocess/gamma.pso",        "engine/shaders/transparentComposite.vso",
    "engine/shaders/transparentComposite.pso",     "engine/shaders/temporalAACombineEven.vso",
    "engine/shaders/temporalAACombineEven.pso",    "engine/shaders/temporalAACombineOdd.vso",
    "engine/shaders/temporalAACombineOdd.pso",
};

class GfxEngine : public EngineTest {
 protected:
  // Every engine shader, named after its file, and the ggxLUT texture.
  void writeContent() {
    // Each file gets the "_hlsl" suffix the engine asks for. The load test expects the loaded
    // bytecode to read back as the file's path, which is what shaderName relies on.
    for (const char* name : kEngineShaders) write(std::string(name) + "_hlsl", shaderFile(name));
    write("engine/texture/ggxLUT/ggxLUT.tex_win_d3d",
          TextureFile::laidOut(1, 4, 4, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
  }

  std::string shaderName(const hxGpuShader* shader) {
    // Reads a shader's bytecode as text. A null shader gives "-", the same marker the call log
    // prints for an empty slot.
    return shader ? std::string(reinterpret_cast<const char*>(shader->bytecode()), shader->bytecodeSize()) : "-";
  }

  // Records through fill, replays with the call log on and empties the recording list.
  std::string recorded(const std::function<void()>& fill) {
    fill();
    const std::string logged = replayLogged();
    // Emptying the recording list keeps each case's log to its own commands.
    engine->recordingList->size = 0;
    return logged;
  }
};

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

TEST_F(GfxEngine, StartsWithItsListsAllocatorsAndModeFlagsThenShutsDownWithoutLeaks) {
  struct Case {
    uint32_t mode, mode0, mode2;
  };
  // Mode 2 sets only mode2Flag, mode 0 only mode0Flag, and mode 5 neither. The same engine is
  // started and stopped three times, so each pass also checks a restart after stop.
  for (const Case& c : {Case{2, 0, 1}, Case{0, 1, 0}, Case{5, 0, 0}}) {
    // Left over from a frame of an earlier run: start-up clears the scene-recording state.
    engine->frameViewCount = 7;
    // These are non-null values that are never dereferenced, so the checks below pass only if
    // start-up overwrites them.
    engine->currentScene = reinterpret_cast<hxRenderScene*>(0x40);
    engine->frameViews = reinterpret_cast<hxRenderView**>(0x80);
    engine->shadowViews = reinterpret_cast<hxRenderView*>(0xC0);
    ASSERT_TRUE(start(c.mode));
    EXPECT_EQ(engine->frameViewCount, 0u);
    EXPECT_EQ(engine->currentScene, nullptr);
    EXPECT_EQ(engine->frameViews, nullptr);
    EXPECT_EQ(engine->shadowViews, nullptr);
    EXPECT_EQ(engine->mode0Flag, c.mode0) << c.mode;
    EXPECT_EQ(engine->mode2Flag, c.mode2) << c.mode;
    // Start-up gives list A to execution and list B, with heap B, to recording. Allocator 0
    // executes and allocator 1 records.
    EXPECT_EQ(engine->executingList, &engine->listA);
    EXPECT_EQ(engine->recordingList, &engine->listB);
    EXPECT_EQ(engine->listB.heap, &engine->heapB);
    EXPECT_EQ(engine->listA.capacity, hxCommandListInlineCapacity);
    EXPECT_EQ(engine->executingAllocator, &engine->frameAllocators[0]);
    EXPECT_EQ(engine->recordingAllocator, &engine->frameAllocators[1]);
    EXPECT_EQ(engine->frameAllocators[0].base, frameBase());
    EXPECT_EQ(engine->frameAllocators[1].base, frameBase() + kHalf);
    EXPECT_EQ(engine->frameAllocators[0].size, kHalf);
    // Each allocator holds its base mark; the staging block starts 16 bytes past an aligned base.
    EXPECT_EQ(engine->frameAllocators[0].markCount, 1u);
    EXPECT_EQ(engine->frameAllocators[1].marks[0], frameBase() + kHalf);
    // The recording half starts at base + kHalf, and the palette staging block starts 16 bytes
    // later. The cursor sits 2 MiB past that, because 512 palette rows of 4096 bytes fill exactly
    // 2 << 20 bytes.
    EXPECT_EQ(reinterpret_cast<uint64_t>(engine->paletteStaging), frameBase() + kHalf + 16);
    EXPECT_EQ(engine->frameAllocators[1].cursor, frameBase() + kHalf + 16 + (2u << 20));
    EXPECT_EQ(engine->paletteSlotCount, 0u);
    EXPECT_EQ(engine->shared.parity, 0u);
    EXPECT_EQ(engine->dynamicVertexBuffer.size, 4u << 20);
    EXPECT_EQ(engine->dynamicIndexBuffer.buffers[1]->desc().bindFlags, uint32_t(hxGpuBindIndexBuffer));
    EXPECT_EQ(engine->currentCamera, nullptr);
    // The fake GPU counts live objects. A total back at zero after stop shows that every object
    // made at start-up was released.
    EXPECT_GT(hxGpuLiveObjectTotal(), 0u);
    stop();
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
    EXPECT_EQ(engine->heapA.mspace, nullptr);
  }
}

// Nothing is written, so every shader and texture load fails. Start-up still succeeds, leaving
// programs with empty shader slots, and the log names the missing files.
TEST_F(GfxEngine, MissingContentLeavesItsSlotsEmptyWithoutFailingStartUp) {
  ASSERT_TRUE(start());
  EXPECT_EQ(engine->shared.postProcessVertexShader, nullptr);
  ASSERT_NE(engine->shared.copyProgram, nullptr);
  EXPECT_EQ(engine->shared.copyProgram->pixel, nullptr);
  ASSERT_NE(engine->ggxLut, nullptr);  // the cache's empty record
  EXPECT_EQ(engine->ggxLut->view, nullptr);
  EXPECT_EQ(engine->shared.ggxLutView, nullptr);
  EXPECT_TRUE(log.contains("postprocess.vso_hlsl"));
  EXPECT_TRUE(log.contains("ggxLUT"));
}

// With the content written, each program gets its expected vertex and pixel shader and has no
// hull, domain or geometry stage.
TEST_F(GfxEngine, LoadsTheEngineShadersIntoTheirProgramsAndTheGgxLut) {
  writeContent();
  ASSERT_TRUE(start());
  const hxGfxSharedResources& s = engine->shared;
  struct Case {
    const hxShaderProgram* program;
    const char* vertex;
    const char* pixel;
  };
  const Case cases[] = {
      {s.copyProgram, kEngineShaders[0], kEngineShaders[1]},
      {s.gammaProgram, kEngineShaders[0], kEngineShaders[2]},
      {s.transparentCompositeProgram, kEngineShaders[3], kEngineShaders[4]},
      {s.temporalCombinePrograms[0], kEngineShaders[5], kEngineShaders[6]},
      {s.temporalCombinePrograms[1], kEngineShaders[7], kEngineShaders[8]},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.program, nullptr);
    EXPECT_EQ(shaderName(c.program->vertex), c.vertex);
    EXPECT_EQ(shaderName(c.program->pixel), c.pixel);
    EXPECT_EQ(c.program->hull, nullptr);
    EXPECT_EQ(c.program->domain, nullptr);
    EXPECT_EQ(c.program->geometry, nullptr);
  }
  EXPECT_EQ(s.gammaPixelShader, s.gammaProgram->pixel);
  EXPECT_EQ(engine->shaderCache.vertex.names.map.count, 4u);  // the post-process shader is shared
  // The nine files yield four vertex shaders and five pixel shaders, so no pixel shader is shared.
  EXPECT_EQ(engine->shaderCache.pixel.names.map.count, 5u);
  ASSERT_NE(s.ggxLutView, nullptr);
  EXPECT_EQ(s.ggxLutView, engine->ggxLut->view);
  stop();
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
}

// Each case fails the nth creation call of one kind, counted from 1, so nth pins down creation
// order. For example, the fifth buffer is the full-screen quad, the fourth blend state is
// blendStates[3], and the third 2D texture is the ggxLUT, after the two skin palettes. Only a
// device failure makes start() return false; any other failure empties one slot and start-up
// carries on. In both cases nothing stays alive afterwards.
TEST_F(GfxEngine, AFailedCreationDuringStartUpEmptiesOneSlotAndOnlyTheDeviceFailsStartUp) {
  writeContent();
  struct Case {
    hxGpuFault fault;
    uint32_t nth;
    const char* logged;
    std::function<bool(const hxGfxEngine&)> emptied;  // the slot the failure left empty
  };
  const Case cases[] = {
      {hxGpuFaultCreateDevice, 1, "device could not be created", nullptr},
      {hxGpuFaultCreateBuffer, 1, "dynamic buffer", [](const hxGfxEngine& e) { return !e.dynamicVertexBuffer.buffers[0]; }},
      {hxGpuFaultCreateBuffer, 5, "full-screen quad", [](const hxGfxEngine& e) { return !e.shared.quadVertexBuffer; }},
      {hxGpuFaultCreateBuffer, 6, "560-byte buffer",
       [](const hxGfxEngine& e) { return !e.shared.temporalCombineConstants->buffer; }},
      {hxGpuFaultCreateBuffer, 9, "416-byte buffer",
       [](const hxGfxEngine& e) { return !e.shared.constantBuffers[hxConstantsCamera]->buffer; }},
      {hxGpuFaultCompile, 1, "did not compile", [](const hxGfxEngine& e) { return !e.shared.quadInputLayout; }},
      {hxGpuFaultCreateInputLayout, 1, "refused the layout", [](const hxGfxEngine& e) { return !e.shared.quadInputLayout; }},
      {hxGpuFaultCreateVertexShader, 1, "refused the vertex shader",
       [](const hxGfxEngine& e) { return !e.shared.copyProgram->vertex && !e.shared.postProcessVertexShader; }},
      {hxGpuFaultCreatePixelShader, 2, "refused the pixel shader", [](const hxGfxEngine& e) { return !e.shared.gammaPixelShader; }},
      {hxGpuFaultCreateBlendState, 4, "blend state 3", [](const hxGfxEngine& e) { return !e.shared.blendStates[3]; }},
      {hxGpuFaultCreateSamplerState, 1, "sampler state 0", [](const hxGfxEngine& e) { return !e.shared.samplerStates[0]; }},
      {hxGpuFaultCreateRasterizerState, 9, "rasterizer state 8",
       [](const hxGfxEngine& e) { return !e.shared.rasterizerStates[8]; }},
      {hxGpuFaultCreateDepthStencilState, 6, "depth-stencil state 5",
       [](const hxGfxEngine& e) { return !e.shared.depthStencilStates[5]; }},
      {hxGpuFaultCreateTexture2D, 2, "skin palette 1",
       [](const hxGfxEngine& e) { return !e.shared.skinPaletteTextures[1] && !e.shared.skinPaletteViews[1]; }},
      {hxGpuFaultCreateShaderResourceView, 1, "skin palette 0",
       [](const hxGfxEngine& e) { return !e.shared.skinPaletteViews[0] && !e.shared.skinPaletteView; }},
      {hxGpuFaultCreateTexture2D, 3, "ggxLUT", [](const hxGfxEngine& e) { return !e.shared.ggxLutView; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    log.clear();
    // Faults are cleared right after start so that stop and the next case run without them.
    hxGpuInjectFault(c.fault, c.nth);
    const bool started = start();
    hxGpuClearFaults();
    EXPECT_TRUE(log.contains(c.logged));
    // The case with no emptied check is the device failure, which must also leave the device null
    // and heap A without an mspace.
    if (c.emptied) {
      ASSERT_TRUE(started);
      EXPECT_TRUE(c.emptied(*engine));
      stop();
    } else {
      EXPECT_FALSE(started);
      EXPECT_TRUE(log.contains("start-up failed at 'device'"));
      EXPECT_EQ(engine->device, nullptr);
      EXPECT_EQ(engine->heapA.mspace, nullptr);
    }
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
  }
}

TEST_F(GfxEngine, RegionsTooSmallForAHeapFailStartUpWithoutLeaks) {
  uint8_t tiny[512];
  std::vector<uint8_t> heapA(1u << 20), frame(1u << 20);
  // Only the second heap region is too small, at 512 bytes. Start-up fails at the heap step,
  // leaves heap A without an mspace, and leaves the first frame allocator with no marks.
  EXPECT_FALSE(engine->init(nullptr, &files, heapA.data(), heapA.size(), tiny, sizeof(tiny), frame.data(),
                            frame.size(), 2));
  EXPECT_TRUE(log.contains("start-up failed at 'heaps'"));
  EXPECT_EQ(engine->heapA.mspace, nullptr);
  EXPECT_EQ(engine->frameAllocators[0].markCount, 0u);
}

// Writes a shader set file that names one texture and a list file that names that set. In both
// modes, the test checks that the caches are wired to the engine's file system, heap, device and
// sub-caches. Reading the list must create exactly three GPU objects, and release must give them
// all back.
TEST_F(GfxEngine, StartsTheShaderSetCacheAndTheShadowFilterAndReleasesTheirObjectsAtShutdown) {
  write("engine/t/a.tex_win_d3d", TextureFile::laidOut(1, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
  ByteWriter set;
  set.u32(0).u32(5).u32(0).u32(1).str("engine/t/a.tex").u32(1).str("tint").u32(8).u16(1).u16(0);
  set.u32(0).u32(16).zeros(16).str("engine/shaders/material");
  write("engine/m/a.shs", set.take());
  ByteWriter list;
  list.u32(1).i32(0).i32(0).str("engine/m/a.shs");
  const std::vector<uint8_t> listData = list.take();

  for (uint32_t mode : {2u, 0u}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(start(mode));
    const hxShaderSetCache& sets = engine->shaderSets;
    EXPECT_EQ(sets.fileSystem, &files);
    EXPECT_EQ(sets.heap, &engine->heapA);
    EXPECT_EQ(sets.device, engine->device);
    EXPECT_EQ(sets.shaderCache, &engine->shaderCache);
    EXPECT_EQ(sets.textureCache, &engine->textureCache);
    EXPECT_EQ(sets.mode2Flag, mode == 2 ? 1u : 0u);
    EXPECT_EQ(engine->shaderSetLists.cache, &engine->shaderSets);
    EXPECT_EQ(engine->shaderSetLists.heap, &engine->heapA);
    // The shadow filter takes mode2Flag as its enabled flag, just as the shader set cache copies
    // it.
    EXPECT_EQ(engine->shadowFilter.enabled, engine->mode2Flag);
    EXPECT_EQ(engine->shadowFilter.heap, &engine->heapA);
    ASSERT_NE(engine->shadowFilter.blurViews[1], nullptr);

    const uint32_t liveAtStart = hxGpuLiveObjectTotal();
    hxByteReader reader(listData.data(), listData.size());
    hxShaderSetList* read = hxReadShaderSetList(&engine->shaderSetLists, &reader);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->entries()[0].set, nullptr);
    EXPECT_NE(read->entries()[0].set->constantBuffer, nullptr);
    EXPECT_EQ(hxGpuLiveObjectTotal(), liveAtStart + 3) << "a texture, its view and the constant block";
    hxShaderSetList::release(&engine->shaderSetLists, read);
    EXPECT_EQ(hxGpuLiveObjectTotal(), liveAtStart);
    stop();
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
    // Stop also drops the shadow filter's depth texture.
    EXPECT_EQ(engine->shadowFilter.depthTexture, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Shared resources

TEST_F(GfxEngine, CreatesTheSharedStatesOfTheTables) {
  ASSERT_TRUE(start());
  const hxGfxSharedResources& s = engine->shared;
  struct Blend {
    uint32_t enable, src, dest, srcAlpha, destAlpha;
    uint8_t mask;
  };
  const uint32_t one = hxGpuBlendOne, zero = hxGpuBlendZero, sa = hxGpuBlendSrcAlpha, isa = hxGpuBlendInvSrcAlpha;
  // Each row is enable, colour source and destination, alpha source and destination, then write
  // mask. Entry 3 has blending off and a mask of 0, so it writes no channel.
  const Blend blends[hxBlendStateCount] = {
      {0, sa, isa, sa, isa, 0xF}, {1, one, one, one, one, 0xF}, {1, sa, isa, sa, isa, 0xF},
      {0, sa, isa, sa, isa, 0x0}, {1, sa, sa, one, zero, 0xF},  {1, one, isa, zero, isa, 0xF},
      {1, one, sa, one, sa, 0xF}, {1, one, sa, zero, sa, 0xF},
  };
  for (uint32_t i = 0; i < hxBlendStateCount; ++i) {
    const hxGpuBlendDesc& d = s.blendStates[i]->desc();
    EXPECT_EQ(d.alphaToCoverageEnable, 0u);
    EXPECT_EQ(d.independentBlendEnable, 0u);
    // Every render target is checked against the same row, matching independent blending being
    // off.
    for (const hxGpuRenderTargetBlendDesc& t : d.renderTarget) {
      const Blend& b = blends[i];
      EXPECT_EQ(t.blendEnable, b.enable) << "blend " << i;
      EXPECT_EQ(t.srcBlend, b.src) << "blend " << i;
      EXPECT_EQ(t.destBlend, b.dest) << "blend " << i;
      EXPECT_EQ(t.srcBlendAlpha, b.srcAlpha) << "blend " << i;
      EXPECT_EQ(t.destBlendAlpha, b.destAlpha) << "blend " << i;
      EXPECT_EQ(t.blendOp, uint32_t(hxGpuBlendOpAdd));
      EXPECT_EQ(t.blendOpAlpha, uint32_t(hxGpuBlendOpAdd));
      EXPECT_EQ(t.renderTargetWriteMask, b.mask) << "blend " << i;
    }
  }

  // Slots 0 and 1 wrap and slots 2 and 3 clamp. Even slots filter linearly and odd slots use point
  // filtering.
  const uint32_t samplers[hxSamplerStateCount][2] = {{hxGpuFilterMinMagMipLinear, hxGpuAddressWrap},
                                                     {hxGpuFilterMinMagMipPoint, hxGpuAddressWrap},
                                                     {hxGpuFilterMinMagMipLinear, hxGpuAddressClamp},
                                                     {hxGpuFilterMinMagMipPoint, hxGpuAddressClamp}};
  for (uint32_t i = 0; i < hxSamplerStateCount; ++i) {
    const hxGpuSamplerDesc& d = s.samplerStates[i]->desc();
    EXPECT_EQ(d.filter, samplers[i][0]) << "sampler " << i;
    EXPECT_EQ(d.addressU, samplers[i][1]);
    EXPECT_EQ(d.addressV, samplers[i][1]);
    EXPECT_EQ(d.addressW, samplers[i][1]);
    EXPECT_EQ(d.comparisonFunc, uint32_t(hxGpuCompareGreaterEqual));
    EXPECT_EQ(d.maxAnisotropy, 0u);
    EXPECT_EQ(d.mipLodBias, 0.0f);
    EXPECT_EQ(d.minLod, 0.0f);
    EXPECT_EQ(d.maxLod, FLT_MAX);
    for (float c : d.borderColor) EXPECT_EQ(c, 0.0f);
  }

  struct Raster {
    uint32_t fill, cull;
    int32_t bias;
    float clamp, slope;
  };
  const uint32_t solid = hxGpuFillSolid, wire = hxGpuFillWireframe;
  const uint32_t none = hxGpuCullNone, back = hxGpuCullBack, front = hxGpuCullFront;
  // States 6 to 8 repeat cull back, front and none, adding depth bias 1, bias clamp 1 and
  // slope-scaled bias 4.
  const Raster rasters[hxRasterizerStateCount] = {
      {solid, none, 0, 0, 0}, {solid, back, 0, 0, 0}, {solid, front, 0, 0, 0},
      {wire, none, 0, 0, 0},  {wire, back, 0, 0, 0},  {wire, front, 0, 0, 0},
      {solid, back, 1, 1, 4}, {solid, front, 1, 1, 4}, {solid, none, 1, 1, 4},
  };
  for (uint32_t i = 0; i < hxRasterizerStateCount; ++i) {
    const hxGpuRasterizerDesc& d = s.rasterizerStates[i]->desc();
    EXPECT_EQ(d.fillMode, rasters[i].fill) << "rasterizer " << i;
    EXPECT_EQ(d.cullMode, rasters[i].cull) << "rasterizer " << i;
    EXPECT_EQ(d.depthBias, rasters[i].bias) << "rasterizer " << i;
    EXPECT_EQ(d.depthBiasClamp, rasters[i].clamp) << "rasterizer " << i;
    EXPECT_EQ(d.slopeScaledDepthBias, rasters[i].slope) << "rasterizer " << i;
    EXPECT_EQ(d.frontCounterClockwise, 1u);
    EXPECT_EQ(d.depthClipEnable, 1u);
    EXPECT_EQ(d.scissorEnable + d.multisampleEnable + d.antialiasedLineEnable, 0u);
  }

  struct Depth {
    uint32_t test, write, stencil;
    uint8_t read, writeMask;
    uint32_t pass, func;
  };
  const uint32_t all = hxGpuDepthWriteAll, zeroWrite = hxGpuDepthWriteZero, keep = hxGpuStencilKeep,
                 always = hxGpuCompareAlways;
  // States 0 to 3 pair depth testing on or off with depth writes all or zero. State 4 replaces the
  // stencil on every pass through write mask 0xFF. State 5 only reads the stencil with mask 0xFF
  // and passes where it is equal.
  const Depth depths[hxDepthStencilStateCount] = {
      {1, all, 0, 0, 0, keep, always},       {0, all, 0, 0, 0, keep, always},
      {1, zeroWrite, 0, 0, 0, keep, always}, {0, zeroWrite, 0, 0, 0, keep, always},
      {0, zeroWrite, 1, 0x00, 0xFF, hxGpuStencilReplace, always},
      {0, zeroWrite, 1, 0xFF, 0x00, keep, hxGpuCompareEqual},
  };
  for (uint32_t i = 0; i < hxDepthStencilStateCount; ++i) {
    const hxGpuDepthStencilDesc& d = s.depthStencilStates[i]->desc();
    const Depth& e = depths[i];
    EXPECT_EQ(d.depthEnable, e.test) << "depth-stencil " << i;
    EXPECT_EQ(d.depthWriteMask, e.write) << "depth-stencil " << i;
    EXPECT_EQ(d.depthFunc, uint32_t(hxGpuCompareLessEqual));
    EXPECT_EQ(d.stencilEnable, e.stencil) << "depth-stencil " << i;
    EXPECT_EQ(d.stencilReadMask, e.read) << "depth-stencil " << i;
    EXPECT_EQ(d.stencilWriteMask, e.writeMask) << "depth-stencil " << i;
    for (const hxGpuStencilOpDesc& face : {d.frontFace, d.backFace}) {
      EXPECT_EQ(face.stencilFailOp, keep);
      EXPECT_EQ(face.stencilDepthFailOp, keep);
      EXPECT_EQ(face.stencilPassOp, e.pass) << "depth-stencil " << i;
      EXPECT_EQ(face.stencilFunc, e.func) << "depth-stencil " << i;
    }
  }
  // 8 + 4 + 9 + 6 = 27.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindBlendState) + hxGpuLiveObjectCount(hxGpuKindSamplerState) +
                hxGpuLiveObjectCount(hxGpuKindRasterizerState) + hxGpuLiveObjectCount(hxGpuKindDepthStencilState),
            27u);
}

// A frame that draws before any world render (the boot's first frames, a 2D-only screen) finds
// the shared samplers in slots 0-3 of every stage, bound by start-up itself.
TEST_F(GfxEngine, StartUpBindsTheSharedSamplersOnEveryStage) {
  ASSERT_TRUE(start());
  const hxGpuPipelineState& state = gpu()->pipelineState();
  for (uint32_t stage = 0; stage < hxGpuStageCount; ++stage) {
    for (uint32_t i = 0; i < hxSamplerStateCount; ++i) {
      ASSERT_NE(engine->shared.samplerStates[i], nullptr);
      EXPECT_EQ(state.stages[stage].samplers[i], engine->shared.samplerStates[i]) << "stage " << stage << " slot " << i;
    }
    // Slot 4, just past the shared samplers, stays empty.
    EXPECT_EQ(state.stages[stage].samplers[hxSamplerStateCount], nullptr) << "stage " << stage;
  }
}

// Each block is checked for its size, member count, first and last member, and dynamic
// constant-buffer usage with CPU write access. Member names are compared through their FNV-1a
// hash, which is the form the block stores.
TEST_F(GfxEngine, CreatesTheConstantBlocksWithTheirMemberLayouts) {
  ASSERT_TRUE(start());
  struct Member {
    const char* name;
    uint32_t type, offset;
  };
  struct Case {
    const hxConstantBuffer* block;
    uint32_t size, count;
    Member first, last;
  };
  const hxGfxSharedResources& s = engine->shared;
  const Case cases[] = {
      {s.constantBuffers[0], 16, 1, {"sv_totalTime_elapsedTime", 8, 0}, {"sv_totalTime_elapsedTime", 8, 0}},
      {s.constantBuffers[1], 32, 2, {"sv_viewportSize", 8, 0}, {"sv_renderTargetSize", 8, 16}},
      {s.constantBuffers[2], 416, 10, {"sv_view", 9, 0}, {"sv_camProjB", 5, 412}},
      {s.constantBuffers[3], 384, 6, {"sv_world", 9, 0}, {"sv_worldViewProjInv", 9, 320}},
      {s.constantBuffers[4], 48, 3, {"sv_toneMapA_B_BxC_DxE", 8, 0}, {"sv_toneMapBloomScale_threshold", 6, 32}},
      {s.constantBuffers[5], 240, 16, {"sv_dirLightDirection0", 7, 0}, {"sv_shLightB", 8, 224}},
      {s.constantBuffers[6], 16, 1, {"sv_skeletonIdx", 5, 0}, {"sv_skeletonIdx", 5, 0}},
      {s.constantBuffers[7], 80, 2, {"sv_lightCamViewProj", 9, 0}, {"sv_shadowESMConstC_fadeOutDis_rangeInv", 7, 64}},
      {s.constantBuffers[8], 16, 2, {"sv_lightMapBakingMeshScale", 6, 0}, {"sv_lightMapBakingMeshOffset", 6, 8}},
      {s.temporalCombineConstants, 560, 20, {"viewInvCurr", 9, 0}, {"combinedHalfPxShift", 6, 544}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.name);
    ASSERT_NE(c.block, nullptr);
    EXPECT_EQ(c.block->size, c.size);
    ASSERT_EQ(c.block->count, c.count);
    const hxGpuBufferDesc& d = c.block->buffer->desc();
    EXPECT_EQ(d.byteWidth, c.size);
    EXPECT_EQ(d.usage, uint32_t(hxGpuUsageDynamic));
    EXPECT_EQ(d.bindFlags, uint32_t(hxGpuBindConstantBuffer));
    EXPECT_EQ(d.cpuAccessFlags, uint32_t(hxGpuCpuAccessWrite));
    for (const auto& [member, expected] : {std::pair{c.block->members[0], c.first},
                                           std::pair{c.block->members[c.count - 1], c.last}}) {
      EXPECT_EQ(member.nameHash, hxHashFnv1a(expected.name)) << expected.name;
      EXPECT_EQ(member.type, expected.type) << expected.name;
      EXPECT_EQ(member.offset, expected.offset) << expected.name;
      EXPECT_EQ(member.elementCount, 1u);
    }
    // Offsets rise through the block and the members end inside it.
    for (uint32_t i = 1; i < c.count; ++i) EXPECT_GT(c.block->members[i].offset, c.block->members[i - 1].offset);
  }
  // The temporal-AA members end at 552 in a 560-byte block.
  const hxConstantBufferMember& last = s.temporalCombineConstants->members[19];
  EXPECT_EQ(last.offset + 8u, 552u);
  // sv_camProjA sits at 396, 16 bytes before the last member, sv_camProjB, at 412.
  EXPECT_EQ(s.constantBuffers[2]->members[7].nameHash, hxHashFnv1a("sv_camProjA"));
  EXPECT_EQ(s.constantBuffers[2]->members[7].offset, 396u);
}

// The quad holds four vertices of five floats: 20 bytes each, 80 in all. Each skin palette is 256
// texels of 16 bytes wide, giving 4096 bytes per row, and 512 rows high. That is the same row size
// and row count the palette staging rows use.
TEST_F(GfxEngine, CreatesTheFullScreenQuadAndTheSkinPalettes) {
  ASSERT_TRUE(start());
  const hxGfxSharedResources& s = engine->shared;
  const float quad[20] = {-1, 1, 1, 0, 0, -1, -1, 1, 0, 1, 1, 1, 1, 1, 0, 1, -1, 1, 1, 1};
  ASSERT_NE(s.quadVertexBuffer, nullptr);
  EXPECT_EQ(s.quadVertexBuffer->desc().usage, uint32_t(hxGpuUsageImmutable));
  EXPECT_EQ(s.quadVertexBuffer->desc().bindFlags, uint32_t(hxGpuBindVertexBuffer));
  ASSERT_EQ(s.quadVertexBuffer->size(), sizeof(quad));
  EXPECT_EQ(std::memcmp(s.quadVertexBuffer->data(), quad, sizeof(quad)), 0);
  ASSERT_NE(s.quadInputLayout, nullptr);
  EXPECT_EQ(s.quadInputLayout->layout->elementCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const hxGpuTexture2DDesc& d = s.skinPaletteTextures[i]->desc();
    EXPECT_EQ(d.width, 256u);
    EXPECT_EQ(d.height, 512u);
    EXPECT_EQ(d.format, uint32_t(hxGpuFormatR32G32B32A32Float));
    EXPECT_EQ(d.mipLevels, 1u);
    EXPECT_EQ(d.usage, uint32_t(hxGpuUsageDefault));
    EXPECT_EQ(d.bindFlags, uint32_t(hxGpuBindShaderResource));
    EXPECT_EQ(s.skinPaletteViews[i]->texture(), s.skinPaletteTextures[i]);
    EXPECT_EQ(s.skinPaletteViews[i]->desc().mipLevels, 1u);
  }
  // Before any swap, parity 0 selects palette 0.
  EXPECT_EQ(s.skinPaletteTexture, s.skinPaletteTextures[0]);
  EXPECT_EQ(s.skinPaletteView, s.skinPaletteViews[0]);
}

// ---------------------------------------------------------------------------------------------
// Flush, swap, drain

TEST_F(GfxEngine, AnEmptyFlushStillRewindsTheExecutingAllocator) {
  ASSERT_TRUE(start());
  hxFrameAllocator* executing = engine->executingAllocator;
  ASSERT_NE(executing->allocate8(100), nullptr);
  engine->flushRenderCommands();
  EXPECT_EQ(engine->executingList->size, 0u);
  EXPECT_EQ(executing->cursor, executing->base);
  EXPECT_EQ(executing->markCount, 1u);
}

// Each pass records frame N, then flushes the list frame N-1 recorded and swaps. After the swap,
// the list just recorded is executing and parity is (N + 1) mod 2.
TEST_F(GfxEngine, FramesReplayWhatWasRecordedAndAlternateHalvesAndParity) {
  ASSERT_TRUE(start());
  engine->shared.blendStates[0]->setName("b0");
  engine->shared.blendStates[1]->setName("b1");
  const uint64_t bases[2] = {frameBase(), frameBase() + kHalf};
  for (uint32_t frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    // Record frame N: one command and some payload.
    engine->recordSetBlendState(engine->shared.blendStates[frame % 2], 0, 0, 0, 0);
    ASSERT_NE(engine->recordingAllocator->allocate8(64), nullptr);
    const hxRenderCommandList* recorded = engine->recordingList;
    // Flush frame N-1, then swap.
    engine->flushRenderCommands();
    engine->swapRenderCommandLists();
    EXPECT_EQ(engine->executingList, recorded);
    EXPECT_EQ(engine->executingList->size, 1u);
    EXPECT_EQ(engine->recordingList->size, 0u);
    const uint32_t parity = (frame + 1) % 2;
    EXPECT_EQ(engine->shared.parity, parity);
    EXPECT_EQ(engine->shared.skinPaletteView, engine->shared.skinPaletteViews[parity]);
    EXPECT_EQ(engine->shared.skinPaletteTexture, engine->shared.skinPaletteTextures[parity]);
    EXPECT_EQ(engine->dynamicVertexBuffer.current, parity);
    EXPECT_EQ(engine->dynamicIndexBuffer.current, parity);
    // The allocator now recording was just rewound: staging at base + 16, recording 2 MiB on.
    const uint64_t base = bases[parity == 1 ? 0 : 1];
    EXPECT_EQ(engine->recordingAllocator->base, base);
    EXPECT_EQ(reinterpret_cast<uint64_t>(engine->paletteStaging), base + 16);
    EXPECT_EQ(engine->recordingAllocator->cursor, base + 16 + (2u << 20));
  }
  gpu()->setCallLog(true);
  engine->flushRenderCommands();
  // After frame 3, the executing list holds frame 3's command: blendStates[3 % 2], named "b1".
  EXPECT_EQ(std::string(gpu()->callLog()), "setBlendState(b1,[0,0,0,0],0xffffffff)\n") << "the last frame's command";
}

// Checks that drainRenderCommands replays the older list before the newer one and leaves roles,
// parity and dynamic buffer halves as they were. It must also shrink both lists back to inline
// storage and free the render lock.
TEST_F(GfxEngine, DrainReplaysBothListsOldestFirstAndRestoresRolesAndParity) {
  ASSERT_TRUE(start());
  engine->shared.blendStates[0]->setName("older");
  engine->shared.blendStates[1]->setName("newer");
  // Swapping first means the roles to restore differ from start-up's, so restoring them cannot
  // pass by resetting.
  engine->swapRenderCommandLists();  // parity 1, list B executing
  engine->recordSetBlendState(engine->shared.blendStates[0], 0, 0, 0, 0);
  engine->flushRenderCommands();
  engine->swapRenderCommandLists();  // the older command now executing
  engine->recordSetBlendState(engine->shared.blendStates[1], 0, 0, 0, 0);
  // One command more than the inline capacity moves the recording list onto heap storage, which
  // the drain must give back.
  for (uint32_t i = 0; i <= hxCommandListInlineCapacity; ++i) engine->recordSetRasterizerState();  // grows
  ASSERT_FALSE(engine->recordingList->isInline());
  hxRenderCommandList* executing = engine->executingList;
  hxFrameAllocator* executingAllocator = engine->executingAllocator;
  const uint32_t parity = engine->shared.parity;
  const uint32_t current = engine->dynamicVertexBuffer.current;

  gpu()->setCallLog(true);
  engine->drainRenderCommands();
  const std::string replayed = gpu()->callLog();
  gpu()->setCallLog(false);
  // Keeps the log up to its second newline, which covers the two blend states; the rasterizer
  // commands follow after it.
  EXPECT_EQ(replayed.substr(0, replayed.find('\n', replayed.find('\n') + 1) + 1),
            "setBlendState(older,[0,0,0,0],0xffffffff)\nsetBlendState(newer,[0,0,0,0],0xffffffff)\n");
  EXPECT_EQ(engine->executingList, executing);
  EXPECT_EQ(engine->executingAllocator, executingAllocator);
  EXPECT_EQ(engine->shared.parity, parity);
  EXPECT_EQ(engine->dynamicVertexBuffer.current, current);
  for (const hxRenderCommandList* list : {&engine->listA, &engine->listB}) {
    EXPECT_EQ(list->size, 0u);
    EXPECT_EQ(list->capacity, hxCommandListInlineCapacity);
    EXPECT_TRUE(list->isInline());
  }
  // The render lock is free again.
  EXPECT_TRUE(hxOsTryEnterCriticalSection(&engine->renderLock));
  hxOsLeaveCriticalSection(&engine->renderLock);
}

// A row is 4096 bytes and fits at most 128 joints. Rows come from the staging block in order, 512
// per frame, and the slot counter restarts after a flush and swap.
TEST_F(GfxEngine, PaletteRowsAreBoundedByRowWidthAndFrameRows) {
  ASSERT_TRUE(start());
  uint32_t slot = 99;
  EXPECT_EQ(engine->reservePaletteRow(128, &slot), engine->paletteStaging);
  EXPECT_EQ(slot, 0u);
  // A one-joint palette still takes a whole row, so the next row starts 4096 bytes in.
  EXPECT_EQ(engine->reservePaletteRow(1, &slot), engine->paletteStaging + 4096);
  EXPECT_EQ(slot, 1u);
  // The oversized request takes no slot, so the loop below ends on slot 511.
  EXPECT_EQ(engine->reservePaletteRow(129, &slot), nullptr);
  EXPECT_TRUE(log.contains("129 joints does not fit"));
  for (uint32_t i = 2; i < 512; ++i) ASSERT_NE(engine->reservePaletteRow(64, &slot), nullptr);
  EXPECT_EQ(slot, 511u);
  EXPECT_EQ(engine->reservePaletteRow(64, &slot), nullptr);
  EXPECT_EQ(engine->paletteSlotCount, 512u);
  // The last row ends where the staging block does.
  EXPECT_EQ(engine->paletteStaging + 512 * 4096, reinterpret_cast<uint8_t*>(engine->recordingAllocator->cursor));
  engine->flushRenderCommands();
  engine->swapRenderCommandLists();
  EXPECT_EQ(engine->reservePaletteRow(64, &slot), engine->paletteStaging);
  EXPECT_EQ(slot, 0u);
}

// addSkinPalette returns the slot it filled and keeps paletteWidth at two texels per joint of the
// widest palette so far, capped at 128 joints. Once the 512 rows are used up, it returns 0x7FFF.
TEST_F(GfxEngine, SkinPalettesTakeRowsInOrderAndStayInsideTheStagingBlock) {
  ASSERT_TRUE(start());
  // Pose joint i moved by i along x, inverse bind identity: entry i has dual part (i / 2, 0, 0, 0).
  std::vector<hxDualQuat> pose(200), inverseBind(200, hxDualQuat{{0, 0, 0, 1}, {0, 0, 0, 0}});
  for (uint32_t i = 0; i < 200; ++i) pose[i] = {{0, 0, 0, 1}, {float(i) / 2, 0, 0, 0}};
  hxSkeleton one = {inverseBind.data(), nullptr, nullptr, nullptr, pose.data(), nullptr, 1};
  EXPECT_EQ(engine->addSkinPalette(&one), 0u);
  EXPECT_EQ(engine->paletteWidth, 2u);
  hxSkeleton large = one;
  large.jointCount = 200;
  log.clear();
  EXPECT_EQ(engine->addSkinPalette(&large), 1u);
  EXPECT_TRUE(log.contains("200 joints writes its first 128"));
  EXPECT_EQ(engine->paletteWidth, 256u);
  const auto* row = reinterpret_cast<const hxDualQuat*>(engine->paletteStaging + 4096);
  // With identity inverse binds, entry 127 keeps the pose's dual part: 127 / 2 = 63.5.
  EXPECT_EQ(row[127].dual.x, 63.5f);
  EXPECT_EQ(engine->writeSkinPalette(engine->paletteStaging, &large), engine->paletteStaging + 4096)
      << "a row's 128 joints and no more";

  // The rows run out at 512: then the no-palette value, logged once, nothing written beyond.
  uint8_t* end = engine->paletteStaging + 512 * 4096;
  // Confirms that 64 bytes past the staging end still lie inside the recording half, so the marker
  // bytes written next stay in frame memory.
  const uint64_t after = reinterpret_cast<uint64_t>(end) + 64 <= engine->recordingAllocator->base + engine->recordingAllocator->size
                             ? 1 : 0;
  ASSERT_EQ(after, 1u);
  std::memset(end, 0xAB, 64);
  for (uint32_t i = 2; i < 512; ++i) ASSERT_EQ(engine->addSkinPalette(&one), i);
  log.clear();
  EXPECT_EQ(engine->addSkinPalette(&one), 0x7FFFu);
  EXPECT_EQ(engine->addSkinPalette(&large), 0x7FFFu);
  // Both failing calls together leave a single log line.
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(end[0], 0xAB);
  EXPECT_EQ(engine->paletteSlotCount, 512u);

  engine->flushRenderCommands();
  engine->swapRenderCommandLists();
  // The swap resets paletteWidth as well as the slot counter.
  EXPECT_EQ(engine->paletteWidth, 0u);
  EXPECT_EQ(engine->addSkinPalette(&one), 0u) << "the swap starts the rows again";
}

// ---------------------------------------------------------------------------------------------
// Engine recorders

TEST_F(GfxEngine, RecordersAppendTheirCommandsToTheRecordingList) {
  ASSERT_TRUE(start());
  hxGfxSharedResources& s = engine->shared;
  s.blendStates[2]->setName("alpha");
  s.rasterizerStates[0]->setName("rs0");
  s.quadVertexBuffer->setName("quad");
  s.quadInputLayout->layout->setName("il");
  engine->dynamicVertexBuffer.buffers[0]->setName("dyn0");
  engine->dynamicVertexBuffer.buffers[1]->setName("dyn1");
  engine->dynamicIndexBuffer.buffers[0]->setName("ib");
  s.skinPaletteViews[0]->setName("palette0");
  hxGpuBuffer* buffers[5] = {s.quadVertexBuffer, nullptr, s.quadVertexBuffer, nullptr, s.quadVertexBuffer};
  const uint32_t strides[5] = {20, 0, 20, 0, 20};
  const uint32_t offsets[5] = {0, 0, 40, 0, 0};
  struct Case {
    const char* name;
    std::function<void()> record;
    const char* log;
  };
  // The dynamic draw binds the buffer's current half with stride 36 and byte offset 72, binds no
  // index buffer, and draws six vertices from 0. With no content written, the copy program's five
  // stages all log "-".
  const Case cases[] = {
      {"draw dynamic", [&] { engine->recordDrawDynamic(&engine->dynamicVertexBuffer, s.quadInputLayout, 72, 6); },
       "setVertexBuffers(0,1,[dyn0],[36],[72])\nsetIndexBuffer(-,57,0)\nsetInputLayout(il)\nsetPrimitiveTopology(4)\n"
       "draw(6,0) ! no vertex shader bound\n"},
      {"rasterizer", [&] { engine->recordSetRasterizerState(); }, "setRasterizerState(rs0)\n"},
      {"input assembler",
       [&] {
         engine->recordSetInputAssembler(buffers, strides, offsets, 3, engine->dynamicIndexBuffer.buffers[0],
                                         hxGpuFormatR32Uint, 12, s.quadInputLayout, hxGpuTopologyTriangleStrip);
       },
       "setVertexBuffers(0,3,[quad,-,quad],[20,0,20],[0,0,40])\nsetIndexBuffer(ib,42,12)\nsetInputLayout(il)\n"
       "setPrimitiveTopology(5)\n"},
      {"shader resource", [&] { engine->recordSetShaderResource(s.skinPaletteViews[0]); },
       "setShaderResources(ps,15,1,[palette0])\n"},
      {"shader program", [&] { engine->recordSetShaderProgram(s.copyProgram); },
       "setVertexShader(-)\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\nsetPixelShader(-)\n"},
      {"blend", [&] { engine->recordSetBlendState(s.blendStates[2], 0.25f, 0.5f, 0.75f, 1.0f); },
       "setBlendState(alpha,[0.25,0.5,0.75,1],0xffffffff)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(recorded(c.record), c.log) << c.name;

  // The dynamic stream follows the buffer's current half.
  engine->dynamicVertexBuffer.current = 1;
  EXPECT_EQ(recorded([&] { engine->recordDrawDynamic(&engine->dynamicVertexBuffer, nullptr, 0, 3); }).substr(0, 40),
            "setVertexBuffers(0,1,[dyn1],[36],[0])\nse");
  engine->dynamicVertexBuffer.current = 0;

  // More than four vertex buffers: the first four are kept.
  EXPECT_EQ(recorded([&] {
              // A null index buffer logs the same "-" entry as the dynamic draw, whatever format
              // is passed.
              engine->recordSetInputAssembler(buffers, strides, offsets, 5, nullptr, hxGpuFormatR16Uint, 0, nullptr,
                                              hxGpuTopologyTriangleList);
            }),
            "setVertexBuffers(0,4,[quad,-,quad,-],[20,0,20,0],[0,0,40,0])\nsetIndexBuffer(-,57,0)\n"
            "setInputLayout(-)\nsetPrimitiveTopology(4)\n");
  // The dropped buffer count appears in the log.
  EXPECT_TRUE(log.contains("5 vertex buffers"));
}

}  // namespace
