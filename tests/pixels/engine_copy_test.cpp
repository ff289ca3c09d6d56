// The engine's own copy, end to end on the GL back end: the generated package's compiled
// programs loaded through the shader cache, the shared post-process resources, and the commands
// the render layer records for its copy (targets, program, the source at pixel register 15, the
// quad, a draw of 4 vertices) after the engine's back-culling rasterizer row and a viewport of
// the target's size. The source is a 256 x 256 texture whose every texel differs from its
// neighbours, with a marked top-left corner: the copy must equal it, so the golden equals the
// fixture, which the test checks besides the golden.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"
#include "engine/render/scene/scene_commands.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shared_resources.h"
#include "platform/gfx/format.h"
#include "tests/pixels/golden.h"
#include "tests/sample/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"
#include "tools/sample/generator.h"

namespace {

constexpr uint32_t kPixelRegister = 15;    // where the render layer binds a pass's source
constexpr uint32_t kCullBackRasterizer = 1;  // the row the render layer binds for its passes
constexpr uint32_t kMarker = 32;           // the white top-left corner, in texels

// Red counts columns, green rows, blue a checker of 16 x 16 cells; the corner is white.
Image fixtureImage() {
  Image image(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide; ++y) {
    for (uint32_t x = 0; x < kGoldenSide; ++x) {
      const bool corner = x < kMarker && y < kMarker;
      const uint8_t checker = ((x / 16) ^ (y / 16)) & 1 ? 200 : 60;
      image.set(x, y, corner ? Rgba{255, 255, 255, 255} : Rgba{uint8_t(x), uint8_t(y), checker, 255});
    }
  }
  return image;
}

class EngineCopyTest : public PixelsTest {};

TEST_F(EngineCopyTest, TheCopyProgramReproducesItsSource) {
  TempDir dir;
  std::string message;
  ASSERT_TRUE(freshSamplePackage(dir.file("package"), &message)) << message;
  std::vector<uint8_t> region(1u << 20);
  hxFileSystem files;
  ASSERT_TRUE(files.startup(region.data(), region.size(), nullptr, dir.file("package/engine/").c_str()));
  TestHeap testHeap(8u << 20);
  hxHeap* heap = testHeap.get();
  device->addRef();  // the wrapper takes one reference; the fixture keeps its own
  hxGfxDevice* gfx = hxGfxDevice::create(heap, device);
  ASSERT_NE(gfx, nullptr);
  hxShaderCache shaders;
  shaders.init(&files, heap, gfx);
  hxGfxSharedResources shared{};
  shared.createPostProcessResources(gfx, heap, &shaders);
  shared.createSamplerStates(gfx);
  shared.createRasterizerStates(gfx);
  ASSERT_NE(shared.copyProgram, nullptr);

  const Image fixture = fixtureImage();
  const hxGpuTexture2DDesc desc = {kGoldenSide, kGoldenSide, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                   hxGpuBindShaderResource, 0, 0};
  const hxGpuSubresourceData data = {fixture.texels().data(), uint32_t(fixture.texels().size()), kGoldenSide * 4, 0};
  hxGpuTexture2D* source = nullptr;
  ASSERT_EQ(device->createTexture2D(&desc, &data, &source), hxGpuOk);
  const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
  hxGpuShaderResourceView* sourceView = nullptr;
  ASSERT_EQ(device->createShaderResourceView(source, &viewDesc, &sourceView), hxGpuOk);

  Image copied(0, 0);
  EXPECT_TRUE(renderFixture("engine_copy", [&](const FixtureTarget& target) {
    // Its inline room is large: not on the stack.
    std::unique_ptr<hxRenderCommandList> owned(new hxRenderCommandList(heap));
    hxRenderCommandList& list = *owned;
    // The shared samplers at s0..s3, as every frame binds them.
    if (hxRenderCommand* c = hxSceneRecord::command(&list, execSetSamplers)) {
      for (uint32_t i = 0; i < hxSamplerStateCount; ++i) c->payload.samplers.samplers[i] = shared.samplerStates[i];
      c->payload.samplers.startSlot = 0;
      c->payload.samplers.count = hxSamplerStateCount;
    }
    hxSceneRecord::rasterizer(&list, shared.rasterizerStates[kCullBackRasterizer]);
    hxSceneRecord::viewport(&list, {0, 0, float(kGoldenSide), float(kGoldenSide), 0, 1});
    hxSceneRecord::renderTargets(&list, &target.view, 1, nullptr);
    hxSceneRecord::program(&list, shared.copyProgram);
    if (hxRenderCommand* c = hxSceneRecord::command(&list, execSetPSShaderResources)) {
      c->payload.shaderResources.views[0] = sourceView;
      c->payload.shaderResources.startSlot = kPixelRegister;
      c->payload.shaderResources.count = 1;
    }
    shared.recordBindQuad(&list);
    if (hxRenderCommand* c = hxSceneRecord::command(&list, execDraw)) c->payload.draw = {4, 0};
    const uint64_t draws = target.context->drawCount();
    hxGfxContext wrapper = {target.context};
    list.replay(gfx, &wrapper);
    EXPECT_EQ(target.context->drawCount(), draws + 1) << target.context->lastError();
    target.context->clearState();
    copied = readBackImage(target.context, target.texture);
  }));
  // Texel for texel, independent of the golden file.
  ASSERT_EQ(copied.width(), kGoldenSide);
  EXPECT_EQ(copied.texels(), fixture.texels());
  // By hand: the corner is white; the texel right of it has red 32, green 0, blue of the cell
  // (2 ^ 0) & 1 = 0, which is 60.
  const Rgba corner = copied.at(0, 0), after = copied.at(kMarker, 0);
  EXPECT_EQ(std::vector<int>({corner.r, corner.g, corner.b, corner.a}), std::vector<int>({255, 255, 255, 255}));
  EXPECT_EQ(std::vector<int>({after.r, after.g, after.b, after.a}), std::vector<int>({32, 0, 60, 255}));

  sourceView->release();
  source->release();
  shared.releaseStates();
  shared.releasePostProcessResources(gfx, heap, &shaders);
  hxGfxDevice::destroy(gfx);
  files.shutdown();
}

}  // namespace
