// The SSAO, SMAA, filmic tone-mapping, depth-downscale and copy passes: their command streams,
// their constant blocks (with the zero-size target and degenerate camera mended), the copy's
// choice of views, the resources they share and the edge pass's stencil clear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/hash.h"
#include "engine/render/camera.h"
#include "engine/render/constant_buffer.h"
#include "tests/render/scene/postprocess/postprocess_fixture.h"
#include "tools/content/texture_file.h"

namespace {

// Paths of the two SMAA lookup textures. The files on disk carry a "_win_d3d" suffix, and the
// texture table is keyed by the FNV-1a hash of the suffixed path, which is how the resource test
// finds their entries.
constexpr const char* kAreaTexture = "engine/texture/postprocess/smaa/AreaTexDX10.tex";
constexpr const char* kSearchTexture = "engine/texture/postprocess/smaa/SearchTex.tex";

// Fixture for the pass tests. On top of PostProcessTest it owns a seeded depth-stencil texture
// with two views and names the shared depth-stencil states, so recorded logs show "dsv", "dsvRO",
// "dsWrite" and the like instead of unnamed objects.
class PassClasses : public PostProcessTest {
 protected:
  // The context state is cleared before anything is released, so no state or view released here is
  // still bound to it. The views go before the texture they were made from, and null pointers are
  // skipped for tests that never call makeDepth.
  ~PassClasses() override {
    context->clearState();
    shared.releaseStates();
    for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{depthView, readOnlyDepthView, depthTexture})
      if (o) o->release();
  }

  // A D24S8 depth texture of width x height whose texels hold seed-based bytes, with a
  // read-write view "dsv" and a read-only one "dsvRO".
  void makeDepth(uint32_t width, uint32_t height) {
    // Each D24S8 texel takes four bytes, and byte i is seeded with (i × 7 + 3) mod 256. The first
    // texel holds 3, 10, 17, 24 and the second 31, 38, 45, 52, so the stencil test can tell every
    // byte it reads back from the one put in.
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7 + 3);
    // The row pitch of width × 4 bytes matches the four bytes per texel seeded above.
    const hxGpuSubresourceData initial = {texels.data(), uint32_t(texels.size()), width * 4, 0};
    const hxGpuTexture2DDesc desc = {width, height, 1, 1, hxGpuFormatD24UnormS8Uint, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindDepthStencil, 0, 0};
    // ASSERT in a void helper returns only from the helper. On failure the calling test goes on
    // with depthTexture null and neither view made.
    ASSERT_EQ(device->device->createTexture2D(&desc, &initial, &depthTexture), hxGpuOk);
    const hxGpuDepthStencilViewDesc view = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D, 0, 0};
    device->device->createDepthStencilView(depthTexture, &view, &depthView);
    // Both depth and stencil are read-only in this view. The weight pass binds it as "dsvRO"
    // together with "dsTest", while the edge pass writes through the plain "dsv".
    const hxGpuDepthStencilViewDesc readOnly = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D,
                                                hxGpuDsvReadOnlyDepth | hxGpuDsvReadOnlyStencil, 0};
    device->device->createDepthStencilView(depthTexture, &readOnly, &readOnlyDepthView);
    depthView->setName("dsv");
    readOnlyDepthView->setName("dsvRO");
    // Kept so the stencil test can compare the texels after the edge pass against exactly what was
    // uploaded.
    seededTexels = texels;
  }

  // The shared depth-stencil states, named by row.
  void makeStates() {
    // The names follow the state array in row order, and null rows stay unnamed. The expected logs
    // refer to "dsWrite" for the edge pass, "dsTest" for the weights and "dsDefault" for the
    // blending.
    shared.createDepthStencilStates(device);
    const char* names[] = {"ds0", "ds1", "ds2", "dsDefault", "dsWrite", "dsTest"};
    for (uint32_t i = 0; i < hxDepthStencilStateCount; ++i)
      if (shared.depthStencilStates[i]) shared.depthStencilStates[i]->setName(names[i]);
  }

  // Writes one 2 x 2 RGBA8 texture file under both lookup paths so the SMAA weight pass can load
  // them. Only the resource test calls it; the first test instead counts the two log lines the
  // missing files cause.
  void writeLookupTextures() {
    const std::vector<uint8_t> file =
        TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes();
    write(std::string(kAreaTexture) + "_win_d3d", file);
    write(std::string(kSearchTexture) + "_win_d3d", file);
  }

  hxGpuTexture2D* depthTexture = nullptr;
  hxGpuDepthStencilView* depthView = nullptr;
  hxGpuDepthStencilView* readOnlyDepthView = nullptr;
  std::vector<uint8_t> seededTexels;
};

// Sets only the field of view, aspect and near and far planes. Eye, look-at and up keep what a
// default hxGfxCamera holds, and tests set them where a block reads them.
hxGfxCamera perspective(float fov, float aspect, float n, float f) {
  hxGfxCamera camera;
  camera.fov = fov;
  camera.aspect = aspect;
  camera.near = n;
  camera.far = f;
  return camera;
}

// Builds the expected tail of one draw: every shader stage is set in this order, unused ones as
// "-", and then draw(4,0) follows.
std::string program(const std::string& vertex, const std::string& pixel) {
  return "setVertexShader(" + vertex + ")\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\nsetPixelShader(" +
         pixel + ")\ndraw(4,0)\n";
}

}  // namespace

// Records every pass class once into the same inputs and output and compares the whole call log
// with its expected string. Two inputs are offered to each pass, and each class binds only the
// ones it reads.
TEST_F(PassClasses, EachClassRecordsItsCommandsInOrder) {
  makeDepth(4, 4);
  makeStates();
  hxRenderTargetPool pool(heap, device);
  // The entries are named so the log shows "in0", "in1" and "out". A ".s" after a name marks the
  // target's sRGB view, as the copy test's name has it, and ".rt" marks its render-target view.
  hxRenderTarget* in0 = pool.acquire({28, 256, 128}, 1, 1);
  hxRenderTarget* in1 = pool.acquire({29, 64, 64}, 1, 4);
  hxRenderTarget* out = pool.acquire({29, 256, 128}, 1, 1);
  nameTarget(in0, "in0");
  nameTarget(in1, "in1");
  nameTarget(out, "out");
  hxRenderTarget* inputs[] = {in0, in1};
  // The field of view 1.5707964 is π/2, so tan(fov/2) = 1. With near 1 and far 101, far / (far −
  // near) = 101 / 100 = 1.01, the camProjA the SSAO tests expect.
  hxGfxCamera camera = perspective(1.5707964f, 2.0f, 1.0f, 101.0f);
  camera.lookAt = {0, 0, 1};
  camera.up = {0, 1, 0};

  // Cleared before any pass is created, so the two lines counted after the loop can only come from
  // creating the passes, namely the weight pass missing its lookup textures.
  log.clear();
  // After each draw a pass sets the slots it bound back to "-", one slot per input it read; the
  // weight pass clears three.
  const std::string unbind1 = "setShaderResources(ps,15,1,[-])\n";
  const std::string unbind2 = "setShaderResources(ps,15,2,[-,-])\n";
  struct Case {
    uint32_t type;
    std::string expected;
  };
  // The edge pass alone clears the depth-stencil view, with flags 2, depth 1 and stencil 255; the
  // last pass test checks texel by texel that this clear changes only the stencil. It is also the
  // only pass that binds its constants to both stages. The weight pass has no constant buffer and
  // binds "-" for the two lookups this test does not write. The copy sets its target before
  // clearing it, while the SMAA passes clear first. Each map/unmap pair is the constant upload.
  const Case cases[] = {
      {PostProcessPassSsao, "setRenderTargets(1,[out.s.rt],-)\nsetShaderResources(ps,15,1,[in0])\n"
                            "setConstantBuffers(ps,10,1,[ssaoCB])\nmap(ssaoCB,0,4,0x0)\nunmap(ssaoCB,0)\n" +
                                program("ssao.vso", "ssao.pso") + unbind1},
      {PostProcessPassSsaoWithNormal,
       "setRenderTargets(1,[out.s.rt],-)\nsetShaderResources(ps,15,2,[in0,in1])\n"
       "setConstantBuffers(ps,10,1,[ssaoNormalCB])\nmap(ssaoNormalCB,0,4,0x0)\nunmap(ssaoNormalCB,0)\n" +
           program("ssaoWithNormal.vso", "ssaoWithNormal.pso") + unbind2},
      {PostProcessPassSmaaEdgeDetection,
       "clearRenderTargetView(out.rt,[0,0,0,0])\nclearDepthStencilView(dsv,2,1,255)\n"
       "setRenderTargets(1,[out.rt],dsv)\nsetDepthStencilState(dsWrite,0x0)\nsetShaderResources(ps,15,1,[in0.s])\n"
       "setConstantBuffers(vs,10,1,[smaaCB])\nsetConstantBuffers(ps,10,1,[smaaCB])\nmap(smaaCB,0,4,0x0)\n"
       "unmap(smaaCB,0)\n" +
           program("smaaEdgeDetection.vso", "smaaEdgeDetection.pso") + unbind1},
      {PostProcessPassSmaaWeightCalculation,
       "clearRenderTargetView(out.rt,[0,0,0,0])\nsetRenderTargets(1,[out.rt],dsvRO)\n"
       "setDepthStencilState(dsTest,0x0)\nsetShaderResources(ps,15,3,[in0,-,-])\n" +
           program("smaaWeightCalculation.vso", "smaaWeightCalculation.pso") +
           "setShaderResources(ps,15,3,[-,-,-])\n"},
      {PostProcessPassSmaaNeighborBlending,
       "clearRenderTargetView(out.s.rt,[0,0,0,0])\nsetRenderTargets(1,[out.s.rt],-)\n"
       "setDepthStencilState(dsDefault,0x0)\nsetShaderResources(ps,15,2,[in0.s,in1])\n" +
           program("smaaNeighborBlending.vso", "smaaNeighborBlending.pso") + unbind2},
      {PostProcessPassFilmicToneMapping,
       "setRenderTargets(1,[out.s.rt],-)\nsetShaderResources(ps,15,1,[in0])\n"
       "setConstantBuffers(ps,10,1,[filmicCB])\nmap(filmicCB,0,4,0x0)\nunmap(filmicCB,0)\n" +
           program("postprocess.vso", "filmicToneMapping.pso") + unbind1},
      {PostProcessPassDownScaleDepth, "setRenderTargets(1,[out.rt],-)\nsetShaderResources(ps,15,1,[in0])\n" +
                                          program("postprocess.vso", "downScaleDepth.pso") + unbind1},
      {PostProcessPassNone,
       "setRenderTargets(1,[out.s.rt],-)\nclearRenderTargetView(out.s.rt,[0,0,0,0])\n"
       "setShaderResources(ps,15,1,[in0.s])\n" +
           program("postprocess.vso", "none.pso") + unbind1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    hxPostProcessPass* pass = create(c.type);
    ASSERT_NE(pass, nullptr);
    // Read after the pass is created, so only recording is measured; any buffer a class shares is
    // already made by then.
    const uint64_t freeBefore = heapFreeBytes();
    EXPECT_EQ(renderLogged(pass, inputs, 2, out, &camera, depthView, readOnlyDepthView), c.expected);
    EXPECT_EQ(heapFreeBytes(), freeBefore) << "recording allocates nothing";
    // Destroyed before the next case, so each class's shared constants are made and released
    // within its own iteration.
    destroy(pass);
  }
  // The camera is sound: the only lines are the lookup textures this test leaves out.
  EXPECT_EQ(log.count(), 2u);
  EXPECT_TRUE(log.contains("AreaTexDX10.tex") && log.contains("SearchTex.tex"));
}

TEST_F(PassClasses, SsaoBlocksFollowTheCameraAndTheOutputSize) {
  hxRenderTargetPool pool(heap, device);
  hxRenderTarget* out = pool.acquire({29, 1280, 720}, 1, 1);
  auto* ssao = static_cast<hxPostProcessPassSsao*>(create(PostProcessPassSsao));
  // These are the defaults a created pass holds: a radius of 6 and a reject angle of π/4.
  EXPECT_EQ(ssao->radius, 6.0f);
  EXPECT_EQ(ssao->rejectAngle, 0.7853982f);
  const hxGfxCamera camera = perspective(1.5707964f, 2.0f, 1.0f, 101.0f);
  renderLogged(ssao, &out, 1, out, &camera);
  const hxSsaoBlock block = uploaded<hxSsaoBlock>(hxSsaoConstants);
  // The up-right term carries tan(fov/2) = 1 and aspect × tan(fov/2) = 2, the latter negated.
  EXPECT_NEAR(block.camUpRight[0], 1.0f, 1e-6f);
  EXPECT_NEAR(block.camUpRight[1], -2.0f, 1e-6f);
  // camProjA is far / (far − near) = 101 / 100. camProjB is its negative times near, −1.01.
  EXPECT_FLOAT_EQ(block.camProjA, 1.01f);
  EXPECT_FLOAT_EQ(block.camProjB, -1.01f);
  // 6 / 1024 equals 7.5 / 1280, so the radius is scaled by width / 1024 = 1.25 to 7.5 and then
  // divided by each side, which gives 7.5 / 720 vertically.
  EXPECT_FLOAT_EQ(block.aoRadius[0], 6.0f / 1024);
  EXPECT_FLOAT_EQ(block.aoRadius[1], 7.5f / 720);
  EXPECT_EQ(block.intensity, 0.0f);
  // The stored reject term is 1 / (π − rejectAngle) = 1 / (3π/4), about 0.424.
  EXPECT_FLOAT_EQ(block.rejectAngle, 1.0f / (3.1415927f - 0.7853982f));
  EXPECT_EQ(block.attenStartDis, 25.0f);
  EXPECT_FLOAT_EQ(block.attenRangeInv, 0.2f);
  hxSsaoBlock direct;
  // Calling the constants function directly with the output's 1280 x 720 shows that the upload
  // used the output's size.
  ASSERT_TRUE(hxSsaoConstantsFor(ssao, &camera, 1280, 720, &direct));
  EXPECT_EQ(std::memcmp(&block, &direct, 40), 0) << "the upload is the block of the output's size";
  destroy(ssao);
}

TEST_F(PassClasses, SsaoWithNormalBuildsTheWorldSpaceFrame) {
  auto* ssao = static_cast<hxPostProcessPassSsaoWithNormal*>(create(PostProcessPassSsaoWithNormal));
  EXPECT_EQ(ssao->radius, 24.0f);
  EXPECT_EQ(ssao->normalStrength, 1.0f);
  // Looking along +z from (1, 2, 3), an up vector of length 2 as stored, t = 1, aspect 2.
  hxGfxCamera camera = perspective(1.5707964f, 2.0f, 1.0f, 101.0f);
  camera.eye = {1, 2, 3};
  camera.lookAt = {1, 2, 7};
  camera.up = {0, 2, 0};
  hxSsaoWithNormalBlock b;
  ASSERT_TRUE(hxSsaoWithNormalConstantsFor(ssao, &camera, 1024, 512, &b));
  // Forward (0,0,4) comes out normalised to (0,0,1). Right is (0,2,0) × (0,0,1) = (2,0,0) times 2t
  // = (4,0,0), which keeps the stored up length of 2. Up is expected as (0,−2,0).
  const float expected[][3] = {{1, 2, 3}, {0, 0, 1}, {4, 0, 0}, {0, -2, 0}};
  const float* got[] = {b.camPosWS, b.camForwardWS, b.camRight, b.camUp};
  for (uint32_t v = 0; v < 4; ++v)
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(got[v][i], expected[v][i], 1e-6f) << v << "," << i;
  EXPECT_FLOAT_EQ(b.camProjA, 1.01f);
  EXPECT_FLOAT_EQ(b.camProjB, -1.01f);
  // At 1024 x 512 the width / 1024 scale is 1, so the radius of 24 is only divided by each side.
  EXPECT_FLOAT_EQ(b.aoRadius[0], 24.0f / 1024);
  EXPECT_FLOAT_EQ(b.aoRadius[1], 24.0f / 512);
  EXPECT_EQ(b.intensity, 0.0f);
  EXPECT_EQ(b.attenStartDis, 25.0f);
  EXPECT_FLOAT_EQ(b.attenRangeInv, 0.2f);
  EXPECT_EQ(b.normalStrength, 1.0f);

  hxRenderTargetPool pool(heap, device);
  hxRenderTarget* out = pool.acquire({29, 1024, 512}, 1, 1);
  renderLogged(ssao, &out, 1, out, &camera);
  const hxSsaoWithNormalBlock block = uploaded<hxSsaoWithNormalBlock>(hxSsaoWithNormalConstants);
  // The uploaded block matches the one computed directly for the same camera and size.
  EXPECT_EQ(std::memcmp(&block, &b, 84), 0);
  destroy(ssao);
}

TEST_F(PassClasses, AZeroSizeTargetAndADegenerateCameraGiveFiniteBlocks) {
  hxPostProcessPassSsao ssao = {};
  hxPostProcessPassSsaoWithNormal normal = {};
  ssao.radius = 6.0f;
  normal.radius = 24.0f;
  ssao.attenuationRange = normal.attenuationRange = 5.0f;
  const hxGfxCamera sound = perspective(1.5707964f, 2.0f, 1.0f, 101.0f);
  hxSsaoBlock block;
  // A 0 x 0 size is taken as the 1 x 1 the pool creates: the scale 1 / 1024, divided by 1 on each
  // side, gives 6 / 1024 for both.
  ASSERT_TRUE(hxSsaoConstantsFor(&ssao, &sound, 0, 0, &block));
  EXPECT_FLOAT_EQ(block.aoRadius[0], 6.0f / 1024) << "the 1 x 1 texture the pool creates";
  EXPECT_FLOAT_EQ(block.aoRadius[1], 6.0f / 1024);
  // The SMAA pixel size is the reciprocal of each side with 0 taken as 1. So 0 x 0 gives 1, and
  // 1334 x 750 gives exactly 1/1334 and 1/750.
  const hxSmaaBlock smaa = hxSmaaConstantsFor(0, 0);
  EXPECT_EQ(smaa.pixelSize[0], 1.0f);
  EXPECT_EQ(smaa.pixelSize[1], 1.0f);
  const hxSmaaBlock phone = hxSmaaConstantsFor(1334, 750);
  EXPECT_EQ(phone.pixelSize[0], 1.0f / 1334);
  EXPECT_EQ(phone.pixelSize[1], 1.0f / 750);

  struct Case {
    const char* what;
    hxGfxCamera camera;
    bool ssaoDegenerate;  // the plain SSAO block does not read eye and look-at
  };
  hxGfxCamera sameEye = sound;
  sameEye.eye = sameEye.lookAt = {1, 1, 1};
  sameEye.up = {0, 1, 0};
  // Plain SSAO returns false for every case except eye = look-at, which it does not read. The
  // world-space block returns false for all five. Every case must still leave finite values in
  // both blocks.
  const Case cases[] = {
      {"far = near", perspective(1.5707964f, 2.0f, 5.0f, 5.0f), true},
      {"aspect 0", perspective(1.5707964f, 0.0f, 1.0f, 101.0f), true},
      {"eye = look-at", sameEye, false},
      {"field of view not finite", perspective(INFINITY, 2.0f, 1.0f, 101.0f), true},
      {"all zero", hxGfxCamera{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxSsaoWithNormalBlock n;
    // A false return still fills the block, since the checks below read it after each call.
    EXPECT_EQ(hxSsaoConstantsFor(&ssao, &c.camera, 64, 64, &block), !c.ssaoDegenerate);
    EXPECT_FALSE(hxSsaoWithNormalConstantsFor(&normal, &c.camera, 64, 64, &n));
    for (float v : block.camUpRight) EXPECT_TRUE(std::isfinite(v));
    // The 24 floats from camPosWS on cover the whole 96-byte world-space block, in the member
    // order the resource test lists.
    const float* words = &n.camPosWS[0];
    for (uint32_t i = 0; i < 24; ++i) EXPECT_TRUE(std::isfinite(words[i])) << i;
    EXPECT_TRUE(std::isfinite(block.camProjA) && std::isfinite(block.camProjB));
  }
  // f = n: the projection terms become 0, the rest stays as computed.
  const hxGfxCamera flat = perspective(1.5707964f, 2.0f, 5.0f, 5.0f);
  // The return is ignored here because the test reads the mended block.
  hxSsaoConstantsFor(&ssao, &flat, 64, 64, &block);
  EXPECT_EQ(block.camProjA, 0.0f);
  EXPECT_EQ(block.camProjB, 0.0f);
  // Aspect and field of view are sound here, so the up-right term keeps its computed value.
  EXPECT_NEAR(block.camUpRight[1], -2.0f, 1e-6f);
  // a = 0: the x extent and the up vector become 0.
  hxGfxCamera wide = perspective(1.5707964f, 0.0f, 1.0f, 101.0f);
  wide.eye = {0, 0, 0};
  wide.lookAt = {0, 0, 1};
  wide.up = {0, 1, 0};
  hxSsaoWithNormalBlock n;
  EXPECT_FALSE(hxSsaoWithNormalConstantsFor(&normal, &wide, 64, 64, &n));
  EXPECT_EQ(n.camUp[1], 0.0f);
  EXPECT_NEAR(n.camRight[0], 2.0f, 1e-6f) << "(0, 1, 0) x (0, 0, 1) = (1, 0, 0), times 2t";
  // Near and far are sound, so the projection term keeps 1.01 even though the call returned false.
  EXPECT_FLOAT_EQ(n.camProjA, 1.01f);
}

// Three frames with a far = near camera on one pass give one "degenerate camera" line. A second
// pass of the same class adds its own line.
TEST_F(PassClasses, ADegenerateCameraIsLoggedOncePerPass) {
  hxRenderTargetPool pool(heap, device);
  hxRenderTarget* out = pool.acquire({29, 0, 0}, 1, 64);
  const hxGfxCamera flat = perspective(1.5707964f, 2.0f, 5.0f, 5.0f);
  for (uint32_t type : {PostProcessPassSsao, PostProcessPassSsaoWithNormal}) {
    SCOPED_TRACE(type);
    hxPostProcessPass* first = create(type);
    hxPostProcessPass* second = create(type);
    log.clear();
    for (int frame = 0; frame < 3; ++frame) renderLogged(first, &out, 1, out, &flat);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains("degenerate camera"));
    renderLogged(second, &out, 1, out, &flat);
    EXPECT_EQ(log.count(), 2u) << "each pass logs its own";
    // A null camera on a pass that has already reported adds no line.
    renderLogged(first, &out, 1, out, nullptr);
    EXPECT_EQ(log.count(), 2u);
    destroy(first);
    destroy(second);
  }
}

TEST_F(PassClasses, FilmicBlockHoldsTheCurvesTerms) {
  auto* tone = static_cast<hxPostProcessPassFilmicToneMapping*>(create(PostProcessPassFilmicToneMapping));
  hxRenderTargetPool pool(heap, device);
  hxRenderTarget* out = pool.acquire({29, 16, 16}, 1, 1);
  renderLogged(tone, &out, 1, out);
  const hxFilmicToneMappingBlock b = uploaded<hxFilmicToneMappingBlock>(hxFilmicToneMappingConstants);
  EXPECT_EQ(b.a, 0.22f);
  EXPECT_EQ(b.b, 0.30f);
  // The products agree with the stored terms: 0.03 is B × C with C = 0.1, and dTimesE / dTimesF =
  // 0.001 / 0.03 = 1/30, the stored eOverF.
  EXPECT_FLOAT_EQ(b.bTimesC, 0.03f);
  EXPECT_FLOAT_EQ(b.dTimesE, 0.001f);
  EXPECT_FLOAT_EQ(b.dTimesF, 0.03f);
  EXPECT_NEAR(b.eOverF, 0.0333333f, 1e-7f);
  EXPECT_NEAR(b.oneOverFilmicW, 1.15189f, 1e-5f);
  EXPECT_EQ(b.exposure, 1.0f);
  EXPECT_NEAR(hxFilmicCurve(tone, 0.0f), 0.0f, 1e-7f) << "the curve starts at black";
  destroy(tone);
}

// The expected names fix, for each pair of format keys, whether the copy writes "to" through its
// ".s" view or its plain one and which view of "from" it reads.
TEST_F(PassClasses, TheCopyReadsAndWritesTypelessTargetsThroughTheirSrgbViews) {
  hxRenderTargetPool pool(heap, device);
  struct Case {
    uint32_t from, to;
    const char* target;
    const char* view;
  };
  const Case cases[] = {
      {29, 28, "to.s.rt", "from.s"},
      {85, 29, "to.s.rt", "from"},
      {10, 10, "to.rt", "from"},
  };
  // One copy pass serves all three cases; only the pool targets change between them.
  hxPostProcessPass* copy = create(PostProcessPassNone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    hxRenderTarget* from = pool.acquire({c.from, 8, 8}, 1, 1);
    hxRenderTarget* to = pool.acquire({c.to, 8, 8}, 1, 1);
    nameTarget(from, "from");
    nameTarget(to, "to");
    const std::string logged = renderLogged(copy, &from, 1, to);
    // The search needs the target line followed at once by the clear of the same view, which is
    // the order the copy pass records.
    EXPECT_NE(logged.find(std::string("setRenderTargets(1,[") + c.target + "],-)\nclearRenderTargetView(" + c.target),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find(std::string("setShaderResources(ps,15,1,[") + c.view + "])"), std::string::npos) << logged;
  }
  destroy(copy);
}

TEST_F(PassClasses, ClassResourcesLiveWhileTheirInstancesDo) {
  writeLookupTextures();
  // Counted before any pass is made, so the checks measure only the objects this test creates.
  const uint32_t buffersBefore = hxGpuLiveObjectCount(hxGpuKindBuffer);
  const uint32_t texturesBefore = hxGpuLiveObjectCount(hxGpuKindTexture2D);
  // Each row has 12 name slots, and shorter lists end at the first null.
  struct Class {
    hxPassClassConstants* constants;
    uint32_t type;
    uint32_t bytes;
    const char* members[12];
  };
  // Each row gives the byte width and member names that a class's shared constant buffer must
  // hold, in slot order; the names are compared by FNV-1a hash.
  const Class classes[] = {
      {&hxSsaoConstants,
       PostProcessPassSsao,
       48,
       {"camUpRight", "camProjA", "camProjB", "aoRadius", "intensity", "rejectAngle", "attenStartDis",
        "attenRangeInv"}},
      {&hxSsaoWithNormalConstants,
       PostProcessPassSsaoWithNormal,
       96,
       {"camPosWS", "camProjA", "camForwardWS", "camProjB", "camRight", "rejectAngle", "camUp", "intensity",
        "aoRadius", "attenStartDis", "attenRangeInv", "normalStrength"}},
      {&hxSmaaConstants, PostProcessPassSmaaEdgeDetection, 16, {"SMAA_PIXEL_SIZE"}},
      {&hxFilmicToneMappingConstants,
       PostProcessPassFilmicToneMapping,
       32,
       {"A", "B", "BtimesC", "DtimesE", "DtimesF", "EoverF", "oneOverFilmicToneMapW", "explosure"}},
  };
  for (const Class& c : classes) {
    SCOPED_TRACE(c.type);
    hxPostProcessPass* a = create(c.type);
    hxPostProcessPass* b = create(c.type);
    // The buffer exists after the first create and is counted once for both instances.
    ASSERT_NE(c.constants->buffer, nullptr);
    EXPECT_EQ(c.constants->instanceCount, 2u);
    EXPECT_EQ(c.constants->buffer->buffer->desc().byteWidth, c.bytes);
    uint32_t count = 0;
    while (count < 12 && c.members[count]) ++count;
    ASSERT_EQ(c.constants->buffer->count, count);
    for (uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(c.constants->buffer->members[i].nameHash, hxHashFnv1a(c.members[i])) << c.members[i];
    // Two instances still add exactly one buffer.
    EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindBuffer), buffersBefore + 1);
    destroy(a);
    EXPECT_NE(c.constants->buffer, nullptr) << "kept for the other instance";
    destroy(b);
    EXPECT_EQ(c.constants->buffer, nullptr);
  }
  // The classes without constants take no buffer, the SMAA weights and blending included.
  for (uint32_t type : {PostProcessPassSmaaWeightCalculation, PostProcessPassSmaaNeighborBlending,
                        PostProcessPassDownScaleDepth, PostProcessPassNone}) {
    hxPostProcessPass* pass = create(type);
    EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindBuffer), buffersBefore) << type;
    // Only the edge pass takes the SMAA block, so its instance count stays 0 while weight or
    // blending passes live.
    EXPECT_EQ(hxSmaaConstants.instanceCount, 0u);
    destroy(pass);
  }

  // Two weight passes share each lookup texture, loaded once.
  auto* first = static_cast<hxPostProcessPassSmaaWeightCalculation*>(create(PostProcessPassSmaaWeightCalculation));
  auto* second = static_cast<hxPostProcessPassSmaaWeightCalculation*>(create(PostProcessPassSmaaWeightCalculation));
  EXPECT_EQ(first->areaTexture, second->areaTexture);
  EXPECT_EQ(first->searchTexture, second->searchTexture);
  ASSERT_NE(first->areaTexture->view, nullptr);
  // Two new textures for the two lookups, shared by both weight passes.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), texturesBefore + 2);
  for (const char* name : {kAreaTexture, kSearchTexture}) {
    // Each entry is found by the hash of the suffixed path and is held once for each weight pass.
    auto* entry = textures.textures.find(hxHashFnv1a((std::string(name) + "_win_d3d").c_str()));
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->referenceCount, 2u) << name;
  }
  first->areaTexture->view->setName("area");
  first->searchTexture->view->setName("search");
  hxRenderTargetPool pool(heap, device);
  hxRenderTarget* edges = pool.acquire({28, 8, 8}, 1, 1);
  nameTarget(edges, "edges");
  const std::string logged = renderLogged(first, &edges, 1, edges);
  // With the files present, the weight pass binds the edges plus both lookups in slots 15 to 17,
  // where the first test saw "-".
  EXPECT_NE(logged.find("setShaderResources(ps,15,3,[edges,area,search])"), std::string::npos) << logged;
  destroy(first);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), texturesBefore + 3) << "the pool's entry and both lookups";
  destroy(second);
  // After the last weight pass the table holds no entries.
  EXPECT_EQ(textures.textures.map.count, 0u);
}

TEST_F(PassClasses, TheEdgePassClearsTheStencilAloneToAllOnes) {
  makeDepth(4, 2);
  hxRenderTargetPool pool(heap, device);
  // Both targets are 4 x 2, the same size as the depth texture.
  hxRenderTarget* colour = pool.acquire({29, 4, 2}, 1, 1);
  hxRenderTarget* edges = pool.acquire({28, 4, 2}, 1, 1);
  hxPostProcessPass* edge = create(PostProcessPassSmaaEdgeDetection);
  const std::string logged = renderLogged(edge, &colour, 1, edges, nullptr, depthView, readOnlyDepthView);
  EXPECT_EQ(logged.find(" ! "), std::string::npos) << logged;
  const uint8_t* texels = depthTexture->subresourceData(0);
  // D24S8 keeps the stencil in byte 3 of each texel. Texel 1's bytes 4 to 6 must still read 31, 38
  // and 45, and byte 7, seeded 52, must read 0xFF.
  for (size_t i = 0; i < seededTexels.size(); ++i) {
    if (i % 4 == 3)
      EXPECT_EQ(texels[i], 0xFF) << "stencil of texel " << i / 4;
    else
      EXPECT_EQ(texels[i], seededTexels[i]) << "depth byte " << i;
  }
  const hxSmaaBlock block = uploaded<hxSmaaBlock>(hxSmaaConstants);
  // 0.25 and 0.5 are 1/4 and 1/2 of the 4 x 2 output.
  EXPECT_EQ(block.pixelSize[0], 0.25f);
  EXPECT_EQ(block.pixelSize[1], 0.5f);
  destroy(edge);
}

// Shader files sit under their names with "_hlsl" appended. Removing them before the passes are
// created makes loading fail during creation.
TEST_F(PassClasses, AMissingShaderFileBindsNoShader) {
  for (const char* name : {"engine/shader/postprocess/smaaEdgeDetection.vso", "engine/shader/postprocess/ssao.pso"})
    ASSERT_EQ(std::remove(dir.file(std::string(name) + "_hlsl").c_str()), 0) << name;
  hxRenderTargetPool pool(heap, device);
  hxRenderTarget* target = pool.acquire({29, 8, 8}, 1, 1);
  struct Case {
    uint32_t type;
    const char* program;
  };
  // The edge pass loses its vertex shader and SSAO its pixel shader, and the missing stage is
  // expected as "-".
  const Case cases[] = {
      {PostProcessPassSmaaEdgeDetection, "setVertexShader(-)\nsetHullShader(-)\nsetDomainShader(-)\n"
                                         "setGeometryShader(-)\nsetPixelShader(smaaEdgeDetection.pso)\n"},
      {PostProcessPassSsao, "setVertexShader(ssao.vso)\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\n"
                            "setPixelShader(-)\n"},
  };
  hxGfxCamera camera = perspective(1.5707964f, 2.0f, 1.0f, 101.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    log.clear();
    hxPostProcessPass* pass = create(c.type);
    ASSERT_NE(pass, nullptr) << "the pass stands without its shader";
    // The failed load is reported while the pass is being created.
    EXPECT_TRUE(log.contains("cannot open"));
    const std::string logged = renderLogged(pass, &target, 1, target, &camera);
    // The draw is still recorded; the device refuses it without a vertex shader, as for any pass.
    EXPECT_NE(logged.find(c.program), std::string::npos) << logged;
    destroy(pass);
  }
}
