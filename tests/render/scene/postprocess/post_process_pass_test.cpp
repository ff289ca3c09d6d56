/*
 * Checks the post-process pass factory and its built-in classes against the fixture's device,
 * caches and command list. Each test builds passes through the fixture's create, which calls
 * hxPostProcessGraph::createPass as a graph would, and tears them down through destroy. Heap free
 * bytes and live device-object counts taken before are compared after. Class constant buffers are
 * shared state: hxGaussianBlurConstants and hxBrightConstants each count instances and hold one
 * buffer, and the fixture's destructor expects both back at zero. Rendering is checked by
 * replaying the recorded list with the device's call log on and comparing it with text built per
 * case.
 */
#include "engine/render/scene/postprocess/post_process_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/hash.h"
#include "engine/render/constant_buffer.h"
#include "platform/os/fault.h"
#include "tests/render/scene/postprocess/postprocess_fixture.h"
#include "tests/support/test_heap.h"

namespace {

// Adds a heap check to the shared fixture, so tests can show that creation, refusal and release
// leave the heap's free bytes where they were.
class PostProcessPass : public PostProcessTest {
 protected:
  // Verifies the heap first, recording a test failure if the check fails, then returns the free
  // byte count that hxHeapVerify filled in.
  uint64_t heapFreeBytes() const {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(heap, &stats));
    return stats.freeBytes;
  }
};

// The FNV-1a of a name folded by hand, bytes widened as signed values.
uint32_t fnvOfSignedBytes(const char* name) {
  uint32_t hash = 0x811C9DC5u;
  // Each byte is cast to signed char before widening, so a byte above 0x7F sign-extends and sets
  // the upper 24 bits before the xor. The last check of the factory test compares this fold with
  // hxHashFnv1a.
  for (const char* p = name; *p; ++p) hash = (hash ^ uint32_t(int32_t(static_cast<signed char>(*p)))) * 16777619u;
  return hash;
}

// The bytes the device buffer of a class holds after a replay.
template <class Block>
Block uploaded(const hxPassClassConstants& constants) {
  Block block;
  // Copies sizeof(Block) bytes from the start of the class buffer's data, so Block must be no
  // larger than that buffer; callers read the blur block or a single float.
  std::memcpy(&block, constants.buffer->buffer->data(), sizeof(block));
  return block;
}

}  // namespace

TEST_F(PostProcessPass, TheFactoryBuildsEachTypeWithAClassAndRefusesTheRest) {
  enum Outcome { Class, NotBuilt, NoClass };
  struct Case {
    uint32_t type;
    Outcome outcome;
    const hxPostProcessPassOps* ops;
    uint32_t inputCount, outputFormat;
  };
  // One row per type from 0 to 21, plus the largest value. Class rows give the expected ops table,
  // input count and output format. NotBuilt rows are built-in types whose class is absent, and
  // NoClass rows have no built-in class. The two refusals log different messages.
  const Case cases[] = {
      {0, NotBuilt, nullptr, 0, 0},
      {1, Class, &hxGaussianBlurPassOps, 1, 29},
      {2, Class, &hxGaussianBlurGammaPassOps, 1, 29},
      {3, Class, &hxGaussianBlurAddPassOps, 2, 29},
      {4, Class, &hxGaussianBlurAddGammaPassOps, 2, 85},
      {5, NotBuilt, nullptr, 0, 0},
      {6, NotBuilt, nullptr, 0, 0},
      {7, NoClass, nullptr, 0, 0},
      {8, NotBuilt, nullptr, 0, 0},
      {9, NotBuilt, nullptr, 0, 0},
      {10, NotBuilt, nullptr, 0, 0},
      {11, NoClass, nullptr, 0, 0},
      {12, NoClass, nullptr, 0, 0},
      {13, NoClass, nullptr, 0, 0},
      {14, NoClass, nullptr, 0, 0},
      {15, NoClass, nullptr, 0, 0},
      {16, NotBuilt, nullptr, 0, 0},
      {17, NoClass, nullptr, 0, 0},
      {18, Class, &hxBrightPassOps, 1, 85},
      {19, Class, &hxBrightCombinePassOps, 2, 29},
      {20, NotBuilt, nullptr, 0, 0},
      {21, NoClass, nullptr, 0, 0},
      {0xFFFFFFFFu, NoClass, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Clearing per case lets the single-message check below count only this type's log.
    log.clear();
    // Taken before create, so a refused type can be shown to allocate nothing and a built one to
    // give everything back on destroy.
    const uint64_t freeBefore = heapFreeBytes();
    const uint32_t liveBefore = hxGpuLiveObjectTotal();
    hxPostProcessPass* pass = create(c.type, "bright");
    if (c.outcome != Class) {
      EXPECT_EQ(pass, nullptr);
      EXPECT_EQ(log.count(), 1u);
      EXPECT_TRUE(log.contains(c.outcome == NotBuilt ? "is not built" : "no pass class"));
      EXPECT_EQ(heapFreeBytes(), freeBefore) << "nothing allocated";
      EXPECT_EQ(hxGpuLiveObjectTotal(), liveBefore);
      continue;
    }
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->ops, c.ops);
    EXPECT_EQ(pass->inputCount, c.inputCount);
    EXPECT_EQ(pass->outputFormat, c.outputFormat);
    // "bright" is plain ASCII, so this row checks only that the name hash is stored at creation;
    // signed widening is checked by the last line of the test.
    EXPECT_EQ(pass->nameHash, fnvOfSignedBytes("bright"));
    ASSERT_NE(pass->program, nullptr);
    // The program pairs the pass's own pixel shader with a vertex shader and leaves the hull stage
    // empty.
    EXPECT_EQ(pass->program->pixel, pass->pixelShader);
    EXPECT_NE(pass->program->vertex, nullptr);
    EXPECT_EQ(pass->program->hull, nullptr);
    destroy(pass);
    EXPECT_EQ(heapFreeBytes(), freeBefore) << "release gave back program, buffer and shaders";
    EXPECT_EQ(hxGpuLiveObjectTotal(), liveBefore);
  }
  // A name with bytes above 0x7F hashes the same both ways only if the engine also sign-extends
  // each byte.
  EXPECT_EQ(fnvOfSignedBytes("\xE9t\xE9"), hxHashFnv1a("\xE9t\xE9")) << "names widen their bytes as signed";
}

namespace {

// Records what the factory hook was handed; giveNone makes the hook refuse, so the factory's own
// fallback message can be tested.
struct HookCalls {
  uint32_t factoryCalls = 0;
  uint32_t type = 0;
  hxTextureCache* textures = nullptr;
  bool giveNone = false;
};

// Init entry of the hook's table. Base init stores the name hash, then this sets one input, output
// format 41 and the vertex shader the factory passes in, which the test compares with the shared
// one.
void hookInit(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice*, hxShaderCache*, hxTextureCache*,
              hxGpuVertexShader* commonVertexShader) {
  hxPostProcessPassBaseInit(pass, name);
  pass->inputCount = 1;
  pass->outputFormat = 41;
  pass->vertexShader = commonVertexShader;
}
// Borrows base release and render, and leaves the last entry null.
const hxPostProcessPassOps kHookOps = {hookInit, hxPostProcessPassBaseOps.release, hxPostProcessPassBaseOps.render,
                                       nullptr};

// Counts each call and records the type and texture cache. It then returns a zeroed heap pass
// carrying kHookOps; the test expects the name hash and format to be set through that table after
// the hook returns.
hxPostProcessPass* hookFactory(hxHeap* heap, uint32_t type, void* data, hxTextureCache* textures) {
  HookCalls* calls = static_cast<HookCalls*>(data);
  ++calls->factoryCalls;
  calls->type = type;
  calls->textures = textures;
  if (calls->giveNone) return nullptr;
  hxPostProcessPass* pass = static_cast<hxPostProcessPass*>(hxAlloc(heap, sizeof(hxPostProcessPass)));
  *pass = {};
  pass->ops = &kHookOps;
  return pass;
}

}  // namespace

TEST_F(PostProcessPass, TypesWithoutABuiltInClassGoToTheFactoryHook) {
  HookCalls calls;
  auto createWithHook = [&](uint32_t type) {
    return hxPostProcessGraph::createPass(heap, device, &shaders, &textures, shared.postProcessVertexShader, type,
                                          "mine", hookFactory, &calls);
  };
  // Type 12 has no built-in class, so the factory asks the hook.
  hxPostProcessPass* pass = createWithHook(12);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(calls.factoryCalls, 1u);
  EXPECT_EQ(calls.type, 12u);
  EXPECT_EQ(calls.textures, &textures);
  EXPECT_EQ(pass->nameHash, hxHashFnv1a("mine")) << "initialised through the hook's own table";
  EXPECT_EQ(pass->outputFormat, 41u);
  EXPECT_EQ(pass->vertexShader, shared.postProcessVertexShader);
  destroy(pass);

  // Type 5 is refused before the hook is reached, so the call count stays at 1.
  EXPECT_EQ(createWithHook(5), nullptr) << "a built-in type whose class is not built never reaches the hook";
  EXPECT_EQ(calls.factoryCalls, 1u);
  // Type 7 has no class; with the hook now returning null, the factory logs its own no-class
  // message.
  calls.giveNone = true;
  log.clear();
  EXPECT_EQ(createWithHook(7), nullptr);
  EXPECT_EQ(calls.factoryCalls, 2u);
  EXPECT_TRUE(log.contains("no pass class for type 7"));
}

TEST_F(PostProcessPass, AnExhaustedHeapGivesNoPassAndTakesNothing) {
  TestHeap small(4096);
  // Leaves 64 bytes in the region, too few for any pass, so each create must ask for more system
  // memory.
  void* filler = hxAlloc(small.get(), small.freeBytes() - 64);
  ASSERT_NE(filler, nullptr);
  const uint64_t shadersBefore = shaders.pixel.reverse.count + shaders.vertex.reverse.count;
  for (uint32_t type : {1u, 4u, 18u, 19u}) {
    SCOPED_TRACE(type);
    // The next system allocation is refused once, so the heap cannot grow and the pass allocation
    // fails.
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    EXPECT_EQ(hxPostProcessGraph::createPass(small.get(), device, &shaders, &textures, shared.postProcessVertexShader,
                                             type, "pass", nullptr, nullptr),
              nullptr);
    hxOsClearFaults();
    EXPECT_TRUE(log.contains("out of memory for a pass of type"));
    // A failed create must not leave a class buffer share taken.
    EXPECT_EQ(hxGaussianBlurConstants.instanceCount + hxBrightConstants.instanceCount, 0u);
    EXPECT_EQ(shaders.pixel.reverse.count + shaders.vertex.reverse.count, shadersBefore) << "no shader loaded";
  }
  hxFree(small.get(), filler);
}

TEST_F(PostProcessPass, AClassBufferLivesWhileAnyInstanceOfItsClassDoes) {
  const uint32_t buffersBefore = hxGpuLiveObjectCount(hxGpuKindBuffer);
  hxPostProcessPass* blurs[4];
  // PostProcessPassGaussianBlur plus 0 to 3 gives the four blur types, all counted in one class
  // buffer.
  for (uint32_t i = 0; i < 4; ++i) blurs[i] = create(PostProcessPassGaussianBlur + i);
  ASSERT_NE(hxGaussianBlurConstants.buffer, nullptr);
  const hxConstantBuffer* blurBuffer = hxGaussianBlurConstants.buffer;
  EXPECT_EQ(hxGaussianBlurConstants.instanceCount, 4u);
  const hxGpuBufferDesc& desc = blurBuffer->buffer->desc();
  // The members end at byte 40 (three 8-byte offset pairs, then four 4-byte weights); 40 rounded
  // up to the next multiple of 16 gives 48.
  EXPECT_EQ(desc.byteWidth, 48u);
  EXPECT_EQ(desc.usage, uint32_t(hxGpuUsageDynamic));
  EXPECT_EQ(desc.bindFlags, uint32_t(hxGpuBindConstantBuffer));
  EXPECT_EQ(desc.cpuAccessFlags, uint32_t(hxGpuCpuAccessWrite));
  EXPECT_EQ(desc.miscFlags | desc.structureByteStride, 0u);
  struct Member {
    const char* name;
    uint32_t type;
    uint16_t offset;
  };
  // UV pairs sit at 0, 8 and 16, and weights at 24 to 36; the type numbers are compared as they
  // stand.
  const Member members[] = {{"uvOffset0", 6, 0},      {"uvOffset1", 6, 8},      {"uvOffset2", 6, 16},
                            {"sampleWeight0", 5, 24}, {"sampleWeight1", 5, 28}, {"sampleWeight2", 5, 32},
                            {"sampleWeight3", 5, 36}};
  ASSERT_EQ(blurBuffer->count, 7u);
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(blurBuffer->members[i].nameHash, hxHashFnv1a(members[i].name));
    EXPECT_EQ(blurBuffer->members[i].type, members[i].type);
    EXPECT_EQ(blurBuffer->members[i].elementCount, 1u);
    EXPECT_EQ(blurBuffer->members[i].offset, members[i].offset);
  }

  hxPostProcessPass* brights[] = {create(PostProcessPassBright), create(PostProcessPassBright)};
  hxPostProcessPass* combine = create(PostProcessPassBrightCombine);
  // The combine takes no share, so two bright passes count 2.
  EXPECT_EQ(hxBrightConstants.instanceCount, 2u) << "the combine has no constants";
  ASSERT_NE(hxBrightConstants.buffer, nullptr);
  EXPECT_EQ(hxBrightConstants.buffer->buffer->desc().byteWidth, 16u);
  ASSERT_EQ(hxBrightConstants.buffer->count, 1u);
  EXPECT_EQ(hxBrightConstants.buffer->members[0].nameHash, hxHashFnv1a("brightIntensity"));
  EXPECT_EQ(hxBrightConstants.buffer->members[0].type, 5u);
  // One buffer per class, not per pass: seven passes add only two buffers.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindBuffer), buffersBefore + 2);

  // Destroying three of four blurs keeps the buffer, so it is freed only when the count reaches
  // zero.
  for (uint32_t i = 0; i < 3; ++i) {
    destroy(blurs[i]);
    EXPECT_EQ(hxGaussianBlurConstants.buffer, blurBuffer) << "kept for the other blur classes";
  }
  destroy(brights[0]);
  destroy(combine);
  EXPECT_NE(hxBrightConstants.buffer, nullptr);
  destroy(blurs[3]);
  destroy(brights[1]);
  // The last blur and the last bright pass free both buffers.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindBuffer), buffersBefore);
}

TEST_F(PostProcessPass, BlurOutputFormatFollowsTheFlagExceptForAddGamma) {
  struct Case {
    uint32_t type, plain, withFlag;
  };
  // Types 1 to 3 output 29 without the flag and 10 with it; type 4 keeps 85 either way.
  const Case cases[] = {{1, 29, 10}, {2, 29, 10}, {3, 29, 10}, {4, 85, 85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    hxPostProcessPass* pass = create(c.type);
    const auto* blur = static_cast<const hxPostProcessPassGaussianBlur*>(pass);
    EXPECT_EQ(blur->offsetX, 1.5f);
    EXPECT_EQ(blur->offsetY, 0.0f);
    EXPECT_EQ(blur->sigma, 1.0f);
    EXPECT_EQ(blur->hdr, 0u);
    EXPECT_EQ(pass->outputFormat, c.plain) << "defaults set through the pass's own table";
    // Arguments are offsetX, offsetY, sigma and the flag.
    pass->ops->setBlurParams(pass, 0.0f, 2.5f, 3.0f, 1);
    EXPECT_EQ(pass->outputFormat, c.withFlag);
    EXPECT_EQ(blur->offsetY, 2.5f);
    EXPECT_EQ(blur->sigma, 3.0f);
    // Passing the defaults back restores the plain format, so the flag does not stick.
    pass->ops->setBlurParams(pass, 1.5f, 0.0f, 1.0f, 0);
    EXPECT_EQ(pass->outputFormat, c.plain);
    destroy(pass);
  }
  // Bright and combine take no blur parameters.
  for (uint32_t type : {18u, 19u}) {
    hxPostProcessPass* pass = create(type);
    EXPECT_EQ(pass->ops->setBlurParams, nullptr);
    destroy(pass);
  }
}

TEST(GaussianBlurConstants, OffsetsAndWeightsStayFinite) {
  struct Case {
    const char* what;
    float offsetX, offsetY, sigma;
    uint32_t width, height;
    float uv0[2], uv2[2];
    float weights[4];
    float tolerance;
  };
  // Offsets are the pixel offset over the size along its axis: 1.5 / 256 for u and 1.5 / 128 for
  // v, with the third pair 4.5 over the size. For sigma 1 the weights check as 0.598228 + 2 ×
  // (0.194216 + 0.006646 + 0.000024) = 0.598228 + 0.401772 = 1.
  const Case cases[] = {
      {"defaults",
       1.5f,
       0.0f,
       1.0f,
       256,
       128,
       {1.5f / 256, 0},
       {4.5f / 256, 0},
       {0.598228f, 0.194216f, 0.006646f, 0.000024f},
       1e-6f},
      {"vertical",
       0.0f,
       1.5f,
       1.0f,
       256,
       128,
       {0, 1.5f / 128},
       {0, 4.5f / 128},
       {0.598228f, 0.194216f, 0.006646f, 0.000024f},
       1e-6f},
      {"narrow", 1.5f, 0.0f, 0.15f, 64, 64, {1.5f / 64, 0}, {4.5f / 64, 0}, {1, 0, 0, 0}, 1e-7f},
      {"zero-size input",
       1.5f,
       1.5f,
       1.0f,
       0,
       0,
       {1.5f, 1.5f},
       {4.5f, 4.5f},
       {0.598228f, 0.194216f, 0.006646f, 0.000024f},
       1e-6f},
      {"sigma 0", 1.5f, 0.0f, 0.0f, 64, 64, {1.5f / 64, 0}, {4.5f / 64, 0}, {1, 0, 0, 0}, 0},
      {"negative sigma", 1.5f, 0.0f, -2.0f, 64, 64, {1.5f / 64, 0}, {4.5f / 64, 0}, {1, 0, 0, 0}, 0},
      {"not a number", 1.5f, 0.0f, NAN, 64, 64, {1.5f / 64, 0}, {4.5f / 64, 0}, {1, 0, 0, 0}, 0},
      {"a sigma whose square underflows", 1.5f, 0.0f, 1e-30f, 64, 64, {1.5f / 64, 0}, {4.5f / 64, 0}, {1, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // At a zero width and height the offsets come back undivided, 1.5 and 4.5. A sigma that is
    // zero, negative, NaN or whose square underflows gives exactly {1, 0, 0, 0} at tolerance 0.
    const hxGaussianBlurBlock b = hxGaussianBlurConstantsFor(c.offsetX, c.offsetY, c.sigma, c.width, c.height);
    EXPECT_EQ(b.uvOffset[0][0], c.uv0[0]);
    EXPECT_EQ(b.uvOffset[0][1], c.uv0[1]);
    // The middle pair is twice the first: 3.0 / 256 in the default case.
    EXPECT_EQ(b.uvOffset[1][0], 2 * c.uv0[0]);
    EXPECT_EQ(b.uvOffset[1][1], 2 * c.uv0[1]);
    EXPECT_EQ(b.uvOffset[2][0], c.uv2[0]);
    EXPECT_EQ(b.uvOffset[2][1], c.uv2[1]);
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_TRUE(std::isfinite(b.sampleWeight[k])) << k;
      EXPECT_NEAR(b.sampleWeight[k], c.weights[k], c.tolerance) << k;
    }
    // The centre weight plus both sides of the three outer taps must sum to 1.
    EXPECT_NEAR(b.sampleWeight[0] + 2 * (b.sampleWeight[1] + b.sampleWeight[2] + b.sampleWeight[3]), 1.0f, 1e-6f);
  }
}

TEST_F(PostProcessPass, EachClassRecordsItsDrawThroughItsViews) {
  hxRenderTargetPool pool(heap, device);
  // in0 is 256 x 128 and sets the blur's UV scale; in1 is smaller, at divisor 4, and its size is
  // not used for the constants.
  hxRenderTarget* in0 = pool.acquire({28, 256, 128}, 1, 1);
  hxRenderTarget* in1 = pool.acquire({29, 64, 64}, 1, 4);
  hxRenderTarget* out = pool.acquire({29, 256, 128}, 1, 1);
  nameTarget(in0, "in0");
  nameTarget(in1, "in1");
  nameTarget(out, "out");
  hxRenderTarget* inputs[] = {in0, in1};

  enum Constants { None, Blur, Bright };
  struct Case {
    uint32_t type, hdr;
    const char* target;
    const char* views;
    Constants constants;
    const char* vertexShader;
    const char* pixelShader;
  };
  // ".s.rt" is the sRGB target and ".rt" the linear one; views lists the inputs bound at slot 15
  // in order. Blur types 1 and 3 write and read sRGB without the flag and linear with it. Type 2
  // always reads in0 linear. Type 4 always writes linear and reads sRGB. The combine reads in0
  // sRGB and in1 linear.
  const Case cases[] = {
      {1, 0, "out.s.rt", "in0.s", Blur, "gaussianBlur.vso", "gaussianBlur.pso"},
      {1, 1, "out.rt", "in0", Blur, "gaussianBlur.vso", "gaussianBlur.pso"},
      {2, 0, "out.s.rt", "in0", Blur, "gaussianBlur.vso", "gaussianBlurGamma.pso"},
      {2, 1, "out.rt", "in0", Blur, "gaussianBlur.vso", "gaussianBlurGamma.pso"},
      {3, 0, "out.s.rt", "in0.s,in1.s", Blur, "gaussianBlur.vso", "gaussianBlurAdd.pso"},
      {3, 1, "out.rt", "in0,in1", Blur, "gaussianBlur.vso", "gaussianBlurAdd.pso"},
      {4, 0, "out.rt", "in0.s,in1.s", Blur, "gaussianBlur.vso", "gaussianBlurAddGamma.pso"},
      {4, 1, "out.rt", "in0.s,in1.s", Blur, "gaussianBlur.vso", "gaussianBlurAddGamma.pso"},
      {18, 0, "out.rt", "in0.s", Bright, "postprocess.vso", "bright.pso"},
      {19, 0, "out.s.rt", "in0.s,in1", None, "postprocess.vso", "brightCombine.pso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " flag " << c.hdr);
    hxPostProcessPass* pass = create(c.type);
    ASSERT_NE(pass, nullptr);
    // Only blur classes have setBlurParams; they get the defaults plus the case's flag.
    if (pass->ops->setBlurParams) pass->ops->setBlurParams(pass, 1.5f, 0.0f, 1.0f, c.hdr);
    const std::string count = std::to_string(pass->inputCount);
    // Expected order: bind the target and clear it to zero, bind the inputs, bind and fill the
    // constants, set every stage (unused ones to -), draw a four-vertex strip, then unbind as many
    // input slots as the pass takes.
    std::string expected = std::string("setRenderTargets(1,[") + c.target + "],-)\n" + "clearRenderTargetView(" +
                           c.target + ",[0,0,0,0])\n" + "setShaderResources(ps,15," + count + ",[" + c.views + "])\n";
    if (c.constants == Blur) {
      // The blur binds its buffer at slot 10 for both the pixel and vertex stages, and bright
      // binds its buffer for the pixel stage only.
      expected +=
          "setConstantBuffers(ps,10,1,[blurCB])\nsetConstantBuffers(vs,10,1,[blurCB])\nmap(blurCB,0,4,0x0)\n"
          "unmap(blurCB,0)\n";
    } else if (c.constants == Bright) {
      expected += "setConstantBuffers(ps,10,1,[brightCB])\nmap(brightCB,0,4,0x0)\nunmap(brightCB,0)\n";
    }
    expected += std::string("setVertexShader(") + c.vertexShader + ")\nsetHullShader(-)\nsetDomainShader(-)\n" +
                "setGeometryShader(-)\nsetPixelShader(" + c.pixelShader + ")\ndraw(4,0)\n" +
                "setShaderResources(ps,15," + count + (count == "1" ? ",[-])\n" : ",[-,-])\n");
    const uint64_t freeBefore = heapFreeBytes();
    EXPECT_EQ(renderLogged(pass, inputs, 2, out), expected);
    // Recording goes through the fixture's frame allocator and list, so the heap stays untouched.
    EXPECT_EQ(heapFreeBytes(), freeBefore) << "recording allocates nothing";

    if (c.constants == Blur) {
      const hxGaussianBlurBlock block = uploaded<hxGaussianBlurBlock>(hxGaussianBlurConstants);
      const hxGaussianBlurBlock want = hxGaussianBlurConstantsFor(1.5f, 0.0f, 1.0f, 256, 128);
      // 40 bytes cover the offset pairs and weights and leave the padding up to 48 unchecked; the
      // expected block is built from in0's 256 x 128.
      EXPECT_EQ(std::memcmp(&block, &want, 40), 0) << "the block of the first input's size";
    } else if (c.constants == Bright) {
      EXPECT_EQ(uploaded<float>(hxBrightConstants), 1.0f) << "brightIntensity";
    }
    destroy(pass);
  }
}

TEST_F(PostProcessPass, ABlurOverAZeroSizeTargetUploadsFiniteOffsets) {
  // A 32 x 32 graph with the blur's input at a divisor of 128: a 0 x 0 entry.
  hxRenderTargetPool pool(heap, device);
  // 32 / 128 is 0 in integer division, so the entry is stored as 0 x 0.
  hxRenderTarget* tiny = pool.acquire({29, 32 / 128, 32 / 128}, 1, 128);
  hxRenderTarget* out = pool.acquire({29, 32, 32}, 1, 1);
  nameTarget(tiny, "tiny");
  hxPostProcessPass* pass = create(PostProcessPassGaussianBlurAdd);
  pass->ops->setBlurParams(pass, 0.0f, 1.5f, 1.0f, 0);
  // The graph gives one input when the node writes the other in place.
  const std::string logged = renderLogged(pass, &tiny, 1, out);
  // The second input slot is unbound, since only one input is passed.
  EXPECT_NE(logged.find("setShaderResources(ps,15,2,[tiny.s,-])"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(" ! "), std::string::npos) << logged;
  const hxGaussianBlurBlock block = uploaded<hxGaussianBlurBlock>(hxGaussianBlurConstants);
  // With a zero size the offsets along v stay as given, 1.5 and 4.5, rather than being divided by
  // zero.
  EXPECT_EQ(block.uvOffset[0][1], 1.5f);
  EXPECT_EQ(block.uvOffset[2][1], 4.5f);
  for (float w : block.sampleWeight) EXPECT_TRUE(std::isfinite(w));
  destroy(pass);
}
