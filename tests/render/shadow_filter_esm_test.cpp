/*
 * Checks the exponential-shadow-map filter the engine builds at start-up: a 1024-square 16-bit
 * depth map with a depth target and a shader view, two 512-wide float blur targets, one shader
 * pair and two constant blocks. The blocks are filled once with texel offsets and log2 Gaussian
 * weights. recordFilter then records a horizontal pass from the depth map into the 1024-tall
 * target, and a vertical pass from that target into the 512-square one. Shutdown must leave no GPU
 * object alive, even when the device refuses one creation.
 */
#include "engine/render/shadow_filter_esm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/core/hash.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/vertex_format.h"
#include "tests/render/engine_fixture.h"

namespace {

class ShadowFilterEsm : public EngineTest {
 protected:
  // Puts both shader files where the engine loads them, each holding a short marker string, so a
  // test can tell that the loaded bytecode is the file's content.
  void writeShaders() {
    write("engine/shaders/shadowFilterESM.vso_hlsl", shaderFile("esm vs"));
    write("engine/shaders/shadowFilterESM.pso_hlsl", shaderFile("esm ps"));
  }
  const hxShadowFilterEsm& filter() const { return engine->shadowFilter; }
};

TEST_F(ShadowFilterEsm, CreatesTheDepthMapAndTheBlurTargetsWithTheirViews) {
  writeShaders();
  // Mode 2 enables the filter and mode 0 does not, yet every resource checked below is created in
  // both modes.
  for (uint32_t mode : {2u, 0u}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(start(mode));
    const hxShadowFilterEsm& f = filter();
    EXPECT_EQ(f.enabled, mode == 2 ? 1u : 0u);
    EXPECT_EQ(f.c, 110.0f);
    EXPECT_EQ(f.shared, &engine->shared);
    EXPECT_EQ(f.shaderSets, &engine->shaderSets);
    ASSERT_NE(f.program.vertex, nullptr);
    EXPECT_EQ(f.program.vertex, f.vertexShader);
    EXPECT_EQ(f.program.pixel, f.pixelShader);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.pixelShader->bytecode()), f.pixelShader->bytecodeSize()),
              "esm ps");

    // The depth texture is typeless, so the same texels can be written through the D16 target and
    // read through the R16 unorm view.
    const hxGpuTexture2DDesc& depth = f.depthTexture->desc();
    EXPECT_EQ(depth.width, 1024u);
    EXPECT_EQ(depth.height, 1024u);
    EXPECT_EQ(depth.mipLevels, 1u);
    EXPECT_EQ(depth.format, uint32_t(hxGpuFormatR16Typeless));
    EXPECT_EQ(depth.usage, uint32_t(hxGpuUsageDefault));
    EXPECT_EQ(depth.bindFlags, uint32_t(hxGpuBindDepthStencil | hxGpuBindShaderResource));
    EXPECT_EQ(f.depthView->texture(), f.depthTexture);
    EXPECT_EQ(f.depthView->desc().format, uint32_t(hxGpuFormatR16Unorm));
    EXPECT_EQ(f.depthView->desc().mipLevels, 1u);
    EXPECT_EQ(f.depthTarget->texture(), f.depthTexture);
    EXPECT_EQ(f.depthTarget->desc().format, uint32_t(hxGpuFormatD16Unorm));
    EXPECT_EQ(f.depthTarget->desc().dimension, uint32_t(hxGpuDsvDimensionTexture2D));

    // The first blur target halves only the width (1024 to 512) for the horizontal pass; the
    // second also halves the height for the vertical pass.
    const uint32_t heights[2] = {1024, 512};
    for (uint32_t i = 0; i < 2; ++i) {
      const hxGpuTexture2DDesc& blur = f.blurTextures[i]->desc();
      EXPECT_EQ(blur.width, 512u);
      EXPECT_EQ(blur.height, heights[i]);
      EXPECT_EQ(blur.mipLevels, 1u);
      EXPECT_EQ(blur.format, uint32_t(hxGpuFormatR32Float));
      EXPECT_EQ(blur.bindFlags, uint32_t(hxGpuBindRenderTarget | hxGpuBindShaderResource));
      EXPECT_EQ(f.blurViews[i]->texture(), f.blurTextures[i]);
      EXPECT_EQ(f.blurViews[i]->desc().format, uint32_t(hxGpuFormatR32Float));
      EXPECT_EQ(f.blurTargets[i]->texture(), f.blurTextures[i]);
      EXPECT_EQ(f.blurTargets[i]->desc().format, uint32_t(hxGpuFormatR32Float));
    }
    stop();
    // Zero here means stop released every texture, view, target and shader created above, in both
    // modes.
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
  }
}

TEST_F(ShadowFilterEsm, FillsItsTwoBlocksOnceWithTheBlurOffsetsAndLogWeights) {
  ASSERT_TRUE(start());
  // The seven members in declaration order: each offset is the previous one plus its size, and the
  // 36 bytes used are rounded up to 48, a multiple of 16.
  const char* const names[7] = {"uvOffset0", "uvOffset1", "sampleWeight0", "sampleWeight1", "sampleWeight2", "c", "cInv"};
  const uint32_t types[7] = {6, 6, 5, 5, 5, 5, 5};
  const uint16_t offsets[7] = {0, 8, 16, 20, 24, 28, 32};
  struct Case {
    const hxConstantBuffer* block;
    float offsets[4];
  };
  // Offsets are in texture coordinates of the 1024-texel depth map: 0.0009765625 is 1/1024 (one
  // texel) and 0.001953125 is 2/1024. The horizontal block steps along u and the vertical block
  // along v.
  const Case cases[] = {
      {filter().constantsHorizontal, {0.0009765625f, 0, 0.001953125f, 0}},
      {filter().constantsVertical, {0, 0.0009765625f, 0, 0.001953125f}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.block, nullptr);
    EXPECT_EQ(c.block->size, 48u);
    ASSERT_EQ(c.block->count, 7u);
    for (uint32_t i = 0; i < 7; ++i) {
      EXPECT_EQ(c.block->members[i].nameHash, hxHashFnv1a(names[i])) << names[i];
      EXPECT_EQ(c.block->members[i].type, types[i]) << names[i];
      EXPECT_EQ(c.block->members[i].elementCount, 1u) << names[i];
      EXPECT_EQ(c.block->members[i].offset, offsets[i]) << names[i];
    }
    const hxGpuBufferDesc& desc = c.block->buffer->desc();
    EXPECT_EQ(desc.byteWidth, 48u);
    EXPECT_EQ(desc.usage, uint32_t(hxGpuUsageDefault));
    EXPECT_EQ(desc.bindFlags, uint32_t(hxGpuBindConstantBuffer));
    EXPECT_EQ(desc.cpuAccessFlags, 0u);
    float v[12];
    std::memcpy(v, c.block->buffer->data(), sizeof(v));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.offsets[i]) << i;
    EXPECT_NEAR(v[4], -1.1460434f, 1e-6f);
    EXPECT_NEAR(v[5], -1.8673909f, 1e-6f);
    EXPECT_EQ(v[6], 0.0f);
    // c is the exponent 110 and cInv its exact float reciprocal; both blocks carry the same pair.
    EXPECT_EQ(v[7], 110.0f);
    EXPECT_EQ(v[8], 1.0f / 110.0f);
    for (uint32_t i = 9; i < 12; ++i) EXPECT_EQ(v[i], 0.0f) << i;
  }
  // The weights are log2 of normalised Gaussian taps: centre + both sides sum to 1.
  float w[2];
  // Byte 16 is sampleWeight0 in the layout above, so w receives the first two weights.
  std::memcpy(w, filter().constantsHorizontal->buffer->data() + 16, sizeof(w));
  // Worked: exp2(-1.1460434) is about 0.4516 and exp2(-1.8673909) about 0.2742, so 0.4516 + 2 ×
  // 0.2742 ≈ 1.0000.
  EXPECT_NEAR(std::exp2(w[0]) + 2 * std::exp2(w[1]), 1.0f, 1e-6f);
}

TEST_F(ShadowFilterEsm, RecordsTwoBlurPassesThatClearTheirTargetsAndLeaveNoneBound) {
  writeShaders();
  ASSERT_TRUE(start());
  hxShadowFilterEsm& f = engine->shadowFilter;
  hxGfxSharedResources& s = engine->shared;
  // Naming the shared and filter objects makes the replay log show which object each call bound.
  s.rasterizerStates[1]->setName("cullBack");
  s.depthStencilStates[3]->setName("noDepth");
  s.quadVertexBuffer->setName("quad");
  s.quadInputLayout->layout->setName("quadLayout");
  f.vertexShader->setName("esmVS");
  f.pixelShader->setName("esmPS");
  f.depthView->setName("depth");
  f.blurViews[0]->setName("blurView0");
  f.blurTargets[0]->setName("blur0");
  f.blurTargets[1]->setName("blur1");
  f.constantsHorizontal->buffer->setName("horizontal");
  f.constantsVertical->buffer->setName("vertical");

  // Expected order: shared state is set once. Then each pass sets its viewport, clears and binds
  // its target, puts its input in pixel slot 15, binds its block to slot 10 of both stages and
  // draws four vertices. The vertical pass reads blurView0, the output of the horizontal pass, so
  // the two passes must stay in this order.
  f.recordFilter(nullptr, engine->recordingList);
  EXPECT_EQ(replayLogged(),
            "setViewports(1,[0,0,512,1024,0,1])\n"
            "setRasterizerState(cullBack)\n"
            "setDepthStencilState(noDepth,0xffffffff)\n"
            "setVertexShader(esmVS)\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\nsetPixelShader(esmPS)\n"
            "setVertexBuffers(0,1,[quad],[20],[0])\nsetIndexBuffer(-,57,0)\nsetInputLayout(quadLayout)\n"
            "setPrimitiveTopology(5)\n"
            "clearRenderTargetView(blur0,[1,1,1,1])\n"
            "setRenderTargets(1,[blur0],-)\n"
            "setShaderResources(ps,15,1,[depth])\n"
            "setConstantBuffers(vs,10,1,[horizontal])\nsetConstantBuffers(ps,10,1,[horizontal])\n"
            "draw(4,0)\n"
            "setViewports(1,[0,0,512,512,0,1])\n"
            "clearRenderTargetView(blur1,[1,1,1,1])\n"
            "setRenderTargets(1,[blur1],-)\n"
            "setShaderResources(ps,15,1,[blurView0])\n"
            "setConstantBuffers(vs,10,1,[vertical])\nsetConstantBuffers(ps,10,1,[vertical])\n"
            "draw(4,0)\n"
            "setRenderTargets(1,[-],-)\n");
  EXPECT_EQ(gpu()->drawCount(), 2u);
  // The closing setRenderTargets with no view leaves neither blur texture bound as an output after
  // the second draw.
  EXPECT_EQ(gpu()->pipelineState().renderTargets[0], nullptr);
  // Every float of both targets must equal 1.0, the clear colour recorded before each pass.
  for (const hxGpuTexture2D* blur : f.blurTextures) {
    const float* texels = reinterpret_cast<const float*>(blur->data());
    uint64_t ones = 0;
    for (uint64_t i = 0; i < blur->dataSize() / 4; ++i) ones += texels[i] == 1.0f;
    EXPECT_EQ(ones, blur->dataSize() / 4) << "cleared to 1.0";
  }
}

TEST_F(ShadowFilterEsm, AnObjectTheDeviceRefusesStaysNullAndShutdownStillReleasesTheRest) {
  struct Case {
    hxGpuFault fault;
    uint32_t nth;  // counted over the whole start-up, without content
    const char* logged;
    std::function<bool(const hxShadowFilterEsm&)> emptied;
  };
  // nth counts every creation of that kind during start-up, not only the filter's own. The depth
  // texture is the third 2D texture, the second blur texture the fifth, and the vertical block's
  // buffer the seventeenth buffer. Each lambda checks that the refused object, and anything built
  // on it, stays null while earlier objects survive.
  const Case cases[] = {
      {hxGpuFaultCreateTexture2D, 3, "depth texture",
       [](const hxShadowFilterEsm& f) { return !f.depthTexture && !f.depthView && !f.depthTarget; }},
      {hxGpuFaultCreateDepthStencilView, 1, "depth target",
       [](const hxShadowFilterEsm& f) { return !f.depthTarget && f.depthView; }},
      {hxGpuFaultCreateTexture2D, 5, "blur texture",
       [](const hxShadowFilterEsm& f) { return !f.blurTextures[1] && !f.blurTargets[1] && f.blurTargets[0]; }},
      {hxGpuFaultCreateRenderTargetView, 1, "blur target",
       [](const hxShadowFilterEsm& f) { return !f.blurTargets[0] && f.blurViews[0]; }},
      {hxGpuFaultCreateBuffer, 17, "48-byte buffer",
       [](const hxShadowFilterEsm& f) { return !f.constantsVertical->buffer && f.constantsHorizontal->buffer; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Clearing the log means the message check sees only this start-up's output.
    log.clear();
    hxGpuInjectFault(c.fault, c.nth);
    // Start-up still succeeds; the refused object is only logged and left null.
    ASSERT_TRUE(start());
    // Clearing faults right after start keeps shutdown and the next case's start-up free of
    // injected failures.
    hxGpuClearFaults();
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_TRUE(c.emptied(filter()));
    stop();
    // Shutdown must skip the null members and still release everything that was created.
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
  }
}

}  // namespace
