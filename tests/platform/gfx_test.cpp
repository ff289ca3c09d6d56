/*
 * Tests the hx GPU layer with gtest: its format arithmetic, device creation, resource and view
 * validation, binding and reference rules, clears, maps, swap chains, fault injection and call
 * logging. The Gpu fixture creates a device and immediate context for each test. Its TearDown
 * clears faults, the presenter and the context's bindings, releases context and device, then
 * checks that no object of any kind is still live, so every test must release all it creates.
 * GpuDraw binds a fixed quad pipeline on top of Gpu for draw validation. Swap-chain tests install
 * testPresenter, which copies each presented frame into the global gPresented for comparison.
 */
#include "platform/gfx/context.h"
#include "platform/gfx/format.h"
#include "platform/gfx/gpu.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the test presenter was last given, and what it answers.
struct Presented {
  // Number of times testPresenter has run; injected or refused presents that never reach the
  // presenter leave it unchanged.
  int calls = 0;
  void* window = nullptr;
  uint32_t width = 0, height = 0, pitch = 0, format = 0;
  // Frame number the swap chain passed with the pixels; the present tests compare it with the
  // previous one to see whether the chain reported the frame as unchanged.
  uint64_t frame = 0;
  // A copy of rowPitch * height bytes, taken when the presenter ran, so later writes to the back
  // buffer don't change what a test compares.
  std::vector<uint8_t> pixels;
  // Returned by testPresenter; false makes present report hxGpuStatusOccluded, as the swap-chain
  // test checks.
  bool accept = true;
};
// Global because hxGpuSetPresenter takes a plain function with no user pointer, so the presenter
// has nowhere else to record into; swapChain() resets it before each chain.
Presented gPresented;

// Records every argument and returns gPresented.accept. pixels must hold at least rowPitch *
// height bytes; a 4 x 2 frame at pitch 16 copies 32 bytes.
bool testPresenter(void* window, const void* pixels, uint32_t width, uint32_t height, uint32_t rowPitch,
                   uint32_t format, uint64_t frame) {
  ++gPresented.calls;
  gPresented.frame = frame;
  gPresented.window = window;
  gPresented.width = width;
  gPresented.height = height;
  gPresented.pitch = rowPitch;
  gPresented.format = format;
  const uint8_t* p = static_cast<const uint8_t*>(pixels);
  // The whole pitched block is copied, padding included, so a test comparing pixels must expect
  // rowPitch * height bytes rather than width * 4 * height.
  gPresented.pixels.assign(p, p + rowPitch * height);
  return gPresented.accept;
}

// Every test starts with a fresh device and context and must end without a live object.
class Gpu : public ::testing::Test {
 protected:
  // The leak check runs first, so objects leaked by an earlier test that its TearDown missed fail
  // here rather than corrupt this test's counts. Null levels with a count of 0 let the device pick
  // its level, which is written to level.
  void SetUp() override {
    ASSERT_EQ(hxGpuLiveObjectTotal(), 0u);
    uint32_t level = 0;
    ASSERT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, &level, &context),
              hxGpuOk);
  }
  // Order matters: faults are cleared so an unfired injection can't hit the next test. clearState
  // drops the references the context holds on bound objects before the context and device go, so
  // objects a test released while still bound are freed by the time the per-kind counts are
  // checked.
  void TearDown() override {
    hxGpuClearFaults();
    hxGpuSetPresenter(nullptr);
    context->clearState();
    context->release();
    device->release();
    // Counts are checked per kind rather than as a total, so a failure names the kind that leaked.
    for (uint32_t k = 0; k < hxGpuKindCount; ++k) {
      EXPECT_EQ(hxGpuLiveObjectCount(hxGpuObjectKind(k)), 0u) << "leaked kind " << k;
    }
  }

  // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function; a
  // refused description therefore returns null and the caller's own ASSERT_NE stops the test.
  hxGpuBuffer* buffer(uint32_t bytes, uint32_t bind, uint32_t usage = hxGpuUsageDefault, uint32_t cpu = 0,
                      const void* init = nullptr, uint32_t initBytes = 0) {
    // Members in order: byte width, usage, bind flags, CPU access flags, then two zeros.
    hxGpuBufferDesc desc = {bytes, usage, bind, cpu, 0, 0};
    hxGpuSubresourceData data = {init, initBytes, 0, 0};
    hxGpuBuffer* b = nullptr;
    // Initial data is passed only when init is given, because immutable buffers are refused
    // without data and other usages take none.
    EXPECT_EQ(device->createBuffer(&desc, init ? &data : nullptr, &b), hxGpuOk);
    return b;
  }
  // mips 0 asks for a full chain, which the device fills in: an 8 x 4 texture gets 4 levels (8, 4,
  // 2, 1). One sample and default usage are fixed here; tests change other members on the returned
  // copy.
  static hxGpuTexture2DDesc textureDesc(uint32_t w, uint32_t h, uint32_t format, uint32_t bind,
                                        uint32_t mips = 1, uint32_t array = 1) {
    return hxGpuTexture2DDesc{w, h, mips, array, format, {1, 0}, hxGpuUsageDefault, bind, 0, 0};
  }
  hxGpuTexture2D* texture(const hxGpuTexture2DDesc& desc) {
    hxGpuTexture2D* t = nullptr;
    EXPECT_EQ(device->createTexture2D(&desc, nullptr, &t), hxGpuOk);
    return t;
  }
  // The resulting blob holds the source text unchanged, as the input-layout test checks, and
  // createInputLayout reads it as the vertex signature.
  hxGpuBlob* compile(const std::string& source) {
    hxGpuBlob* blob = nullptr;
    EXPECT_EQ(hxGpuCompile(source.data(), source.size(), nullptr, "main", "vs_5_0", 0x8002, 0, &blob, nullptr), hxGpuOk);
    return blob;
  }
  // Copies every subresource in storage order: each slice's mips in turn, rows tightly packed.
  std::vector<uint8_t> bytes(const hxGpuResource* r) { return {r->data(), r->data() + r->dataSize()}; }
  // A swap chain made the way the renderer makes one: device -> display device -> adapter ->
  // factory, released in the order the renderer does; its presents recorded in gPresented from
  // here on. Null (the failure noted) when a step fails.
  hxGpuSwapChain* swapChain(hxGpuSwapChainDesc desc) {
    // Resets counts and captured pixels so each chain's presents are counted from zero.
    gPresented = Presented();
    hxGpuSetPresenter(testPresenter);
    hxGpuDisplayDevice* display = nullptr;
    hxGpuAdapter* adapter = nullptr;
    hxGpuFactory* factory = nullptr;
    hxGpuSwapChain* chain = nullptr;
    EXPECT_EQ(device->queryDisplayDevice(&display), hxGpuOk);
    // Stops early with nothing to release, because no link was obtained.
    if (!display) return nullptr;
    // The display device must report the device it was queried from.
    EXPECT_EQ(display->device(), device);
    EXPECT_EQ(display->getParent(&adapter), hxGpuOk);
    if (adapter) {
      EXPECT_EQ(adapter->getParent(&factory), hxGpuOk);
      if (factory) {
        EXPECT_EQ(factory->createSwapChain(device, &desc, &chain), hxGpuOk);
        // Each link obtained here is released once, in the order the renderer does. The chain
        // keeps the device it was created with, so releasing the factory and adapter does not end
        // it.
        factory->release();
      }
      adapter->release();
    }
    // Released last, after the adapter and factory taken through it.
    display->release();
    return chain;
  }

  // Owned by the fixture: created in SetUp and released in TearDown after the context.
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  // Only its address is used, as the window handle a swap chain shows in; tests compare
  // gPresented.window with it and never read the int.
  int window = 0;  // the window swap chains show in
};

// Creates a state object through one of the device's creation calls; null when refused.
template <class State, class Desc>
hxGpuObject* makeState(hxGpuDevice* device, hxGpuResult (hxGpuDevice::*create)(const Desc*, State**), const Desc& desc) {
  // Starts null so a refused creation that writes nothing still reads as refused.
  State* state = nullptr;
  (device->*create)(&desc, &state);
  return state;
}

// Declares two vertex inputs, HX_POSITION index 0 as float3 and HX_UV index 0 as float2. An input
// layout built from it must supply an element for each.
const char kPositionUvSignature[] =
    "struct VS_IN{\nfloat3 P0:HX_POSITION0;\nfloat2 U0:HX_UV0;\n};"
    "float4 main(VS_IN i):SV_POSITION0{return float4(i.P0, 1.0);}";

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(GpuFormat, BytesPitchesAndSizes) {
  // Columns: format, bytes per element or block, width, height, expected row pitch and expected
  // subresource size. For format 2: 16 bytes x 3 wide = 48 per row, x 2 rows = 96.
  struct Case {
    uint32_t format, bytes, width, height, rowPitch, size;
  };
  // Block-compressed formats count in 4 x 4 blocks: format 71, 8 bytes per block, 5 x 5 texels is
  // 2 blocks across (pitch 16) and 2 block rows (size 32); format 95 at 8 x 9 is 2 x 16 = 32 pitch
  // and 3 block rows = 96. Formats 0 and 66 give 0 throughout.
  const Case cases[] = {
      {2, 16, 3, 2, 48, 96},      {6, 12, 1, 1, 12, 12},    {10, 8, 2, 2, 16, 32},     {16, 8, 1, 3, 8, 24},
      {27, 4, 3, 2, 12, 24},      {28, 4, 3, 2, 12, 24},    {29, 4, 1, 1, 4, 4},       {31, 4, 1, 1, 4, 4},
      {41, 4, 5, 1, 20, 20},      {42, 4, 1, 1, 4, 4},      {44, 4, 2, 2, 8, 16},      {45, 4, 1, 1, 4, 4},
      {46, 4, 1, 1, 4, 4},        {53, 2, 3, 3, 6, 18},     {55, 2, 1, 1, 2, 2},       {56, 2, 1, 1, 2, 2},
      {57, 2, 4, 1, 8, 8},        {85, 2, 3, 1, 6, 6},      {86, 2, 3, 1, 6, 6},       {87, 4, 3, 1, 12, 12},
      {88, 4, 3, 1, 12, 12},      {71, 8, 5, 5, 16, 32},    {77, 16, 4, 4, 16, 16},    {83, 16, 1, 1, 16, 16},
      {95, 16, 8, 9, 32, 96},     {98, 16, 2, 2, 16, 16},   {0, 0, 4, 4, 0, 0},        {66, 0, 4, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(hxGpuFormatBytes(c.format), c.bytes);
    EXPECT_EQ(hxGpuFormatRowPitch(c.format, c.width), c.rowPitch);
    EXPECT_EQ(hxGpuFormatSubresourceSize(c.format, c.width, c.height), c.size);
  }
  EXPECT_TRUE(hxGpuFormatIsBlockCompressed(71));
  EXPECT_FALSE(hxGpuFormatIsBlockCompressed(85));
  // A pitched source needs every row but the last at its pitch.
  EXPECT_EQ(hxGpuFormatSourceSize(28, 3, 4, 16), 3u * 16 + 12);
  // Format 71 at 8 x 8 is two block rows of 16 bytes each; at pitch 20 the source needs 20 + 16 =
  // 36.
  EXPECT_EQ(hxGpuFormatSourceSize(71, 8, 8, 20), 20u + 16);
  // A pitch of 8 is below the 12-byte row, so the size is reported as 0, which marks the source as
  // unusable.
  EXPECT_EQ(hxGpuFormatSourceSize(28, 3, 4, 8), 0u);  // rows would overlap
  EXPECT_EQ(hxGpuFormatSourceSize(28, 3, 1, 0), 12u);  // one row: the pitch does not matter
  // Rows and subresources wider than 32 bits keep their size instead of wrapping.
  EXPECT_EQ(hxGpuFormatRowPitch(85, 0x80000001u), 0x100000002ull);
  EXPECT_EQ(hxGpuFormatSubresourceSize(2, 0xFFFFFFFFu, 2), 0xFFFFFFFFull * 16 * 2);
  EXPECT_EQ(hxGpuFormatSourceSize(85, 0x80000001u, 1, 2), 0x100000002ull);
  // The 0xFFFFFFFF pitch is smaller than the 0x100000002-byte row, so two rows would overlap and
  // the size is 0.
  EXPECT_EQ(hxGpuFormatSourceSize(85, 0x80000001u, 2, 0xFFFFFFFFu), 0u);  // the pitch is below a row
  // A mip's extent halves once per level and never drops below 1: 6 at level 1 is 3, and at level
  // 5 it is 6 >> 5 = 0, raised to 1.
  EXPECT_EQ(hxGpuMipSize(6, 1), 3u);
  EXPECT_EQ(hxGpuMipSize(6, 5), 1u);
}

// Runs outside the fixture because some cases must fail device creation, so it checks for leaks
// itself at the end.
TEST(GpuDevice, OffersFeatureLevel11AndBelow) {
  // levels is the list offered to creation in order of preference; chosen is the level expected
  // back, 0 when creation fails.
  struct Case {
    std::vector<uint32_t> levels;
    uint32_t sdk;
    hxGpuResult result;
    uint32_t chosen;
  };
  // A level the device doesn't offer (0xb100) is skipped and the next one in the list is taken. A
  // list holding only that level, or sdk 6, fails with hxGpuErrorInvalidArg.
  const Case cases[] = {
      {{hxGpuFeatureLevel11_0}, hxGpuSdkVersion, hxGpuOk, hxGpuFeatureLevel11_0},
      {{0xb100, hxGpuFeatureLevel10_1}, hxGpuSdkVersion, hxGpuOk, hxGpuFeatureLevel10_1},
      {{0xb100}, hxGpuSdkVersion, hxGpuErrorInvalidArg, 0},
      {{hxGpuFeatureLevel11_0}, 6, hxGpuErrorInvalidArg, 0},
  };
  for (const Case& c : cases) {
    hxGpuDevice* device = nullptr;
    hxGpuContext* context = nullptr;
    uint32_t level = 0;
    // Passes the vector's data and size; the size is cast because the API counts in 32 bits.
    EXPECT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, c.levels.data(), uint32_t(c.levels.size()), c.sdk, &device,
                                &level, &context),
              c.result);
    // On failure the chosen level stays 0, the value it was set to before the call.
    EXPECT_EQ(level, c.chosen);
    EXPECT_EQ(device != nullptr, c.result == hxGpuOk);
    if (device) device->release();
    // The context is a separate object and needs its own release even when both were created by
    // one call.
    if (context) context->release();
  }
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
}

// ---------------------------------------------------------------------------------------------

TEST_F(Gpu, BufferCopiesTheGivenBytesAndZeroesTheRest) {
  // The source lives on the heap and is deleted before the comparison, so the check shows the
  // buffer does not read from the caller's memory after creation.
  std::vector<uint8_t>* source = new std::vector<uint8_t>(20);
  for (size_t i = 0; i < source->size(); ++i) (*source)[i] = uint8_t(i + 1);
  // 20 bytes of initial data into a 32-byte immutable buffer.
  hxGpuBuffer* b = buffer(32, hxGpuBindVertexBuffer, hxGpuUsageImmutable, 0, source->data(), 20);
  delete source;  // the buffer keeps its own copy
  ASSERT_NE(b, nullptr);
  // Bytes 0..19 hold 1..20; bytes 20..31 must be zero, not whatever the storage held before.
  std::vector<uint8_t> expected(32, 0);
  for (int i = 0; i < 20; ++i) expected[i] = uint8_t(i + 1);
  EXPECT_EQ(bytes(b), expected);
  b->release();
}

// Each case is a buffer description checked against the creation rules that link usage, bind flags
// and CPU access.
TEST_F(Gpu, BufferDescriptionsFollowTheUsageRules) {
  struct Case {
    const char* what;
    hxGpuBufferDesc desc;
    bool withData;
    bool ok;
  };
  // A refused description must both return an error and leave the output null. Only the constant
  // case with a size that is not a multiple of 16 gets initial data, so that it can be refused on
  // its size alone.
  const Case cases[] = {
      {"default vertex", {64, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, 0, 0}, false, true},
      {"dynamic constant", {560, hxGpuUsageDynamic, hxGpuBindConstantBuffer, hxGpuCpuAccessWrite, 0, 0}, false, true},
      {"staging readback", {8, hxGpuUsageStaging, 0, hxGpuCpuAccessRead, 0, 0}, false, true},
      {"empty", {0, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, 0, 0}, false, false},
      {"immutable without data", {16, hxGpuUsageImmutable, hxGpuBindIndexBuffer, 0, 0, 0}, false, false},
      {"dynamic without cpu write", {16, hxGpuUsageDynamic, hxGpuBindVertexBuffer, 0, 0, 0}, false, false},
      {"default with cpu access", {16, hxGpuUsageDefault, hxGpuBindVertexBuffer, hxGpuCpuAccessWrite, 0, 0}, false, false},
      {"staging with a bind", {16, hxGpuUsageStaging, hxGpuBindVertexBuffer, hxGpuCpuAccessRead, 0, 0}, false, false},
      {"constant not a multiple of 16", {20, hxGpuUsageDefault, hxGpuBindConstantBuffer, 0, 0, 0}, true, false},
      {"constant with another bind", {16, hxGpuUsageDefault, hxGpuBindConstantBuffer | 1, 0, 0, 0}, false, false},
      {"unknown usage", {16, 4, hxGpuBindVertexBuffer, 0, 0, 0}, false, false},
  };
  uint8_t data[16] = {};
  for (const Case& c : cases) {
    hxGpuSubresourceData init = {data, sizeof(data), 0, 0};
    // Preset to a non-null value so the check below proves createBuffer writes null on refusal
    // instead of leaving the output untouched.
    hxGpuBuffer* b = reinterpret_cast<hxGpuBuffer*>(1);
    hxGpuResult r = device->createBuffer(&c.desc, c.withData ? &init : nullptr, &b);
    EXPECT_EQ(r == hxGpuOk, c.ok) << c.what;
    EXPECT_EQ(b != nullptr, c.ok) << c.what;
    // Only accepted buffers are released; a refused call must have left null.
    if (b) b->release();
  }
}

// The subresource index is slice * 2 + mip, so odd indices are mip 1 (2 x 1) and even ones are mip
// 0 (4 x 2).
TEST_F(Gpu, TextureCopiesPitchedSubresourcesAndRefusesShortSources) {
  // 4x2, two mips, two slices: sources laid out with a wider pitch than the texture keeps.
  hxGpuTexture2DDesc desc = textureDesc(4, 2, 28, hxGpuBindShaderResource, 2, 2);
  std::vector<std::vector<uint8_t>> sources;
  std::vector<hxGpuSubresourceData> init;
  for (uint32_t sub = 0; sub < 4; ++sub) {
    // The source pitch is the row's bytes plus 8; for mip 0 that is 16 + 8 = 24, and the source is
    // 24 * (2 - 1) + 16 = 40 bytes long.
    uint32_t w = sub % 2 ? 2 : 4, h = sub % 2 ? 1 : 2, pitch = w * 4 + 8;
    // Filled with 0xEE so any padding byte copied by mistake would show up among the checked
    // texels. The last row carries no padding, the least a pitched source needs.
    std::vector<uint8_t> s(pitch * (h - 1) + w * 4, 0xEE);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w * 4; ++x) s[y * pitch + x] = uint8_t(sub * 64 + y * 16 + x);
    }
    sources.push_back(s);
    // byteCount, the source pitch and 0; the data pointers are filled in once sources is complete.
    init.push_back({nullptr, uint32_t(s.size()), pitch, 0});
  }
  for (uint32_t sub = 0; sub < 4; ++sub) init[sub].bytes = sources[sub].data();

  hxGpuTexture2D* t = nullptr;
  ASSERT_EQ(device->createTexture2D(&desc, init.data(), &t), hxGpuOk);
  // 2 mips x 2 slices.
  ASSERT_EQ(t->subresourceCount(), 4u);
  for (uint32_t sub = 0; sub < 4; ++sub) {
    uint32_t w = sub % 2 ? 2 : 4, h = sub % 2 ? 1 : 2;
    // The texture stores rows tightly at w * 4 whatever pitch the source used, so reads below
    // index by w * 4.
    ASSERT_EQ(t->subresourceRowPitch(sub), w * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w * 4; ++x) {
        ASSERT_EQ(t->subresourceData(sub)[y * w * 4 + x], uint8_t(sub * 64 + y * 16 + x)) << sub;
      }
    }
  }
  // Per slice, mip 0 is 4 * 2 * 4 = 32 bytes and mip 1 is 2 * 1 * 4 = 8, for 80 in all.
  EXPECT_EQ(t->dataSize(), 2u * (32 + 8));
  t->release();

  // One byte short of the last row of slice 1's first mip: refused, never read past.
  init[2].byteCount -= 1;
  // The refused call must also leave t null, checked next.
  EXPECT_EQ(device->createTexture2D(&desc, init.data(), &t), hxGpuErrorInvalidArg);
  EXPECT_EQ(t, nullptr);
  init[2].byteCount += 1;
  init[0].rowPitch = 8;  // rows would overlap
  EXPECT_EQ(device->createTexture2D(&desc, init.data(), &t), hxGpuErrorInvalidArg);
  // Restores the valid pitch of 4 * 4 + 8 so that only the null data pointer is wrong in the next
  // attempt.
  init[0].rowPitch = 24;
  init[3].bytes = nullptr;
  EXPECT_EQ(device->createTexture2D(&desc, init.data(), &t), hxGpuErrorInvalidArg);
  // Refused creations made no textures, and the successful one was released earlier.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u);
}

// A target made again at a resize must not show what its predecessor of the same size held: the
// storage of a released resource may come back for the next one.
TEST_F(Gpu, LargeResourcesStartZeroedWhateverTheirPredecessorsHeld) {
  // 512 x 512 at 4 bytes is 1 MiB, with a vertex buffer of the same byte count beside it.
  const hxGpuTexture2DDesc targetDesc = textureDesc(512, 512, 28, hxGpuBindRenderTarget | hxGpuBindShaderResource);
  const std::vector<uint8_t> zeros(512 * 512 * 4, 0);
  // Three rounds, so storage released in one round is there to be handed out again in the next.
  for (int round = 0; round < 3; ++round) {
    hxGpuTexture2D* target = texture(targetDesc);
    hxGpuBuffer* vertices = buffer(uint32_t(zeros.size()), hxGpuBindVertexBuffer);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(bytes(target), zeros) << "round " << round;
    EXPECT_EQ(bytes(vertices), zeros) << "round " << round;
    // Dirties both resources before release; if the next round got this storage back unzeroed, its
    // zero checks would fail.
    std::memset(target->data(), 0xAB, target->dataSize());
    std::memset(vertices->data(), 0xCD, vertices->dataSize());
    target->release();
    vertices->release();
  }
}

// The mips column is the level count the created texture reports, which shows how a mip count of 0
// was resolved; refused cases leave it unused.
TEST_F(Gpu, TextureDescriptionsFollowTheFormatAndBindRules) {
  struct Case {
    const char* what;
    hxGpuTexture2DDesc desc;
    bool ok;
    uint32_t mips;
  };
  // Mip count 0 on 8 x 8 gives the full chain of 4 levels; a cube needs the cube flag and an array
  // size that is a multiple of 6.
  hxGpuTexture2DDesc cube = textureDesc(8, 8, 28, hxGpuBindShaderResource, 0, 6);
  cube.miscFlags = hxGpuMiscTextureCube;
  hxGpuTexture2DDesc badCube = cube;
  // 5 slices can't form a cube, so this copy is refused.
  badCube.arraySize = 5;
  hxGpuTexture2DDesc multisampled = textureDesc(4, 4, 28, hxGpuBindRenderTarget);
  // Only single-sample textures are accepted, so a sample count of 4 is refused.
  multisampled.sample.count = 4;
  hxGpuTexture2DDesc dynamic = textureDesc(4, 4, 28, hxGpuBindShaderResource);
  dynamic.usage = hxGpuUsageDynamic;
  dynamic.cpuAccessFlags = hxGpuCpuAccessWrite;
  // An 8 x 4 texture allows at most 4 levels (8, 4, 2, 1), so "too many mips" asks for 5. Depth
  // binding is accepted on formats 44 and 53 together with shader-resource binding, but refused on
  // 45 with it and on 28.
  const Case cases[] = {
      {"full chain", textureDesc(8, 4, 28, hxGpuBindShaderResource, 0), true, 4},
      {"cube", cube, true, 4},
      {"dynamic", dynamic, true, 1},
      {"typeless depth", textureDesc(16, 16, 44, hxGpuBindDepthStencil | hxGpuBindShaderResource), true, 1},
      {"16-bit depth", textureDesc(16, 16, 53, hxGpuBindDepthStencil | hxGpuBindShaderResource), true, 1},
      {"array", textureDesc(4, 4, 71, hxGpuBindShaderResource, 1, 3), true, 1},
      {"cube of five slices", badCube, false, 0},
      {"too many mips", textureDesc(8, 4, 28, hxGpuBindShaderResource, 5), false, 0},
      {"colour as depth", textureDesc(16, 16, 28, hxGpuBindDepthStencil), false, 0},
      {"typed depth sampled", textureDesc(16, 16, 45, hxGpuBindDepthStencil | hxGpuBindShaderResource), false, 0},
      {"compressed target", textureDesc(16, 16, 71, hxGpuBindRenderTarget), false, 0},
      {"multisampled", multisampled, false, 0},
      {"unknown format", textureDesc(4, 4, 66, hxGpuBindShaderResource), false, 0},
      {"zero width", textureDesc(0, 4, 28, hxGpuBindShaderResource), false, 0},
      {"vertex binding", textureDesc(4, 4, 28, hxGpuBindVertexBuffer), false, 0},
  };
  for (const Case& c : cases) {
    hxGpuTexture2D* t = nullptr;
    // Only the success flag is compared, since the refusals don't all return the same error.
    EXPECT_EQ(device->createTexture2D(&c.desc, nullptr, &t) == hxGpuOk, c.ok) << c.what;
    if (t) {
      EXPECT_EQ(t->desc().mipLevels, c.mips) << c.what;
      t->release();
    }
  }
}

// A view may give a typeless texture a typed format of the same family; typed textures can't be
// retyped and views can't themselves be typeless.
TEST_F(Gpu, ViewsRetypeTypelessTexturesWithinTheirFamily) {
  // Typeless colour with 2 mips, so the mip and slice cases can run past its last level.
  hxGpuTexture2D* colour = texture(textureDesc(8, 8, 27, hxGpuBindShaderResource | hxGpuBindRenderTarget, 2));
  hxGpuTexture2D* depth24 = texture(textureDesc(8, 8, 44, hxGpuBindShaderResource | hxGpuBindDepthStencil));
  hxGpuTexture2D* depth16 = texture(textureDesc(8, 8, 53, hxGpuBindShaderResource | hxGpuBindDepthStencil));
  hxGpuTexture2D* typed = texture(textureDesc(8, 8, 28, hxGpuBindShaderResource | hxGpuBindRenderTarget));
  hxGpuTexture2D* array = texture(textureDesc(4, 4, 28, hxGpuBindShaderResource, 1, 3));
  hxGpuTexture2DDesc cubeDesc = textureDesc(4, 4, 28, hxGpuBindShaderResource, 0, 6);
  cubeDesc.miscFlags = hxGpuMiscTextureCube;
  hxGpuTexture2D* cube = texture(cubeDesc);

  enum Kind { Srv, Rtv, Dsv };
  struct Case {
    const char* what;
    hxGpuTexture2D* texture;
    Kind kind;
    // dimension is passed through as given: 4 is used for plain 2D views, 3 for depth views and 9
    // for cube views.
    uint32_t format, dimension, a, b;  // srv: mip, levels; rtv: slice; dsv: flags, slice
    bool ok;
  };
  // "mips past the end" asks for levels 1..2 of a 2-level texture; "target slice past the end"
  // names mip 2, which doesn't exist. "stencil read-only on 16-bit depth" is refused because that
  // format has no stencil.
  const Case cases[] = {
      {"unorm of typeless", colour, Srv, 28, 4, 0, hxGpuAllMips, true},
      {"srgb of typeless", colour, Rtv, 29, 4, 1, 0, true},
      {"depth of r24g8", depth24, Dsv, 45, 3, 3, 0, true},
      {"read of r24g8", depth24, Srv, 46, 4, 0, 1, true},
      {"depth of r16", depth16, Dsv, 55, 3, 0, 0, true},
      {"read of r16", depth16, Srv, 56, 4, 0, 1, true},
      {"2D view of an array", array, Srv, 28, 4, 0, 1, true},
      {"cube view", cube, Srv, 28, 9, 0, hxGpuAllMips, true},
      {"other family", colour, Srv, 41, 4, 0, 1, false},
      {"typed to typed", typed, Srv, 29, 4, 0, 1, false},
      {"typeless view", colour, Srv, 27, 4, 0, 1, false},
      {"cube view of a plain texture", typed, Srv, 28, 9, 0, 1, false},
      {"mips past the end", colour, Srv, 28, 4, 1, 2, false},
      {"target slice past the end", colour, Rtv, 28, 4, 2, 0, false},
      {"depth view without depth binding", typed, Dsv, 45, 3, 0, 0, false},
      {"stencil read-only on 16-bit depth", depth16, Dsv, 55, 3, 2, 0, false},
      {"render target without binding", array, Rtv, 28, 4, 0, 0, false},
  };
  for (const Case& c : cases) {
    hxGpuObject* view = nullptr;
    hxGpuResult r;
    if (c.kind == Srv) {
      hxGpuShaderResourceViewDesc d = {c.format, c.dimension, c.a, c.b};
      hxGpuShaderResourceView* v = nullptr;
      r = device->createShaderResourceView(c.texture, &d, &v);
      // hxGpuAllMips must be resolved to the texture's actual 2 levels in the view's description.
      if (v && std::string(c.what) == "unorm of typeless") {
        EXPECT_EQ(v->desc().mipLevels, 2u);
      }
      view = v;
    } else if (c.kind == Rtv) {
      hxGpuRenderTargetViewDesc d = {c.format, c.dimension, c.a};
      hxGpuRenderTargetView* v = nullptr;
      r = device->createRenderTargetView(c.texture, &d, &v);
      view = v;
    } else {
      hxGpuDepthStencilViewDesc d = {c.format, c.dimension, c.a, c.b};
      hxGpuDepthStencilView* v = nullptr;
      r = device->createDepthStencilView(c.texture, &d, &v);
      view = v;
    }
    EXPECT_EQ(r == hxGpuOk, c.ok) << c.what;
    EXPECT_EQ(view != nullptr, c.ok) << c.what;
    if (view) view->release();
  }
  // Textures go last, after every view made from them has been released.
  for (hxGpuTexture2D* t : {colour, depth24, depth16, typed, array, cube}) t->release();
}

// A view holds a reference on its texture and the context holds references on what it binds, so
// objects outlive their creator's release until the last holder lets go.
TEST_F(Gpu, ReferencesKeepObjectsAliveInAnyReleaseOrder) {
  hxGpuTexture2D* t = texture(textureDesc(4, 4, 28, hxGpuBindShaderResource | hxGpuBindRenderTarget));
  hxGpuShaderResourceViewDesc sd = {28, 4, 0, 1};
  hxGpuShaderResourceView* srv = nullptr;
  hxGpuRenderTargetViewDesc rd = {28, 4, 0};
  hxGpuRenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->createShaderResourceView(t, &sd, &srv), hxGpuOk);
  ASSERT_EQ(device->createRenderTargetView(t, &rd, &rtv), hxGpuOk);

  // The texture goes first; its views keep it.
  EXPECT_EQ(t->release(), 2u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 1u);

  // The context keeps what it binds.
  context->setShaderResources(hxGpuStagePixel, 15, 1, &srv);
  context->setRenderTargets(1, &rtv, nullptr);
  srv->release();
  rtv->release();
  // The view is still counted as live because the context's binding still references it.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindShaderResourceView), 1u);
  // The pointer compared is the one just released, still valid because the binding holds it.
  EXPECT_EQ(context->pipelineState().stages[hxGpuStagePixel].shaderResources[15], srv);
  const float black[4] = {0, 0, 0, 0};
  context->clearRenderTargetView(rtv, black);  // still usable
  EXPECT_EQ(context->failedCallCount(), 0u);

  // A null array unbinds the slot; the last reference goes and the view is freed, but the bound
  // target view still holds the texture.
  context->setShaderResources(hxGpuStagePixel, 15, 1, nullptr);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindShaderResourceView), 0u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 1u);
  // Unbinding the targets frees the target view, and with it the texture.
  context->setRenderTargets(0, nullptr, nullptr);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u);

  // The context itself goes before what it binds: the bindings are released with it.
  hxGpuBuffer* cb = buffer(16, hxGpuBindConstantBuffer);
  hxGpuContext* second = nullptr;
  // Null device and level out-parameters request only a context; it shares the device-wide live
  // counts.
  ASSERT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, nullptr, nullptr, &second), hxGpuOk);
  second->setConstantBuffers(hxGpuStageVertex, 0, 1, &cb);
  second->release();
  // A return of 0 proves the context dropped its binding on cb when it was released.
  EXPECT_EQ(cb->release(), 0u);
}

// Binding calls update only the slots they name, treat null entries as unbinding, and refuse
// out-of-range or mistyped calls without changing any slot.
TEST_F(Gpu, NullBindingsUnbindAndSlotRangesAreBounded) {
  hxGpuBuffer* vb = buffer(64, hxGpuBindVertexBuffer);
  hxGpuBuffer* cb = buffer(16, hxGpuBindConstantBuffer);
  hxGpuBuffer* ib = buffer(16, hxGpuBindIndexBuffer);
  hxGpuTexture2D* t = texture(textureDesc(4, 4, 28, hxGpuBindShaderResource | hxGpuBindRenderTarget));
  hxGpuRenderTargetViewDesc rd = {28, 4, 0};
  hxGpuRenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->createRenderTargetView(t, &rd, &rtv), hxGpuOk);
  const hxGpuPipelineState& s = context->pipelineState();

  hxGpuBuffer* two[2] = {vb, vb};
  uint32_t strides[2] = {20, 12}, offsets[2] = {0, 4};
  // Start slot 3, count 2: slot 3 takes stride 20 and offset 0, slot 4 takes stride 12 and offset
  // 4.
  context->setVertexBuffers(3, 2, two, strides, offsets);
  EXPECT_EQ(s.vertexBuffers[4], vb);
  EXPECT_EQ(s.vertexStrides[4], 12u);
  hxGpuBuffer* none[1] = {nullptr};
  // Only slot 3 is named, so slot 4 keeps its buffer.
  context->setVertexBuffers(3, 1, none, strides, offsets);
  EXPECT_EQ(s.vertexBuffers[3], nullptr);
  EXPECT_EQ(s.vertexBuffers[4], vb);

  hxGpuRenderTargetView* targets[2] = {rtv, rtv};
  context->setRenderTargets(2, targets, nullptr);
  context->setRenderTargets(1, targets, nullptr);  // binds one, unbinds the rest
  EXPECT_EQ(s.renderTargets[0], rtv);
  EXPECT_EQ(s.renderTargets[1], nullptr);

  context->setConstantBuffers(hxGpuStagePixel, 10, 1, &cb);
  // A null entry unbinds just that slot, here slot 10 of the pixel stage.
  context->setConstantBuffers(hxGpuStagePixel, 10, 1, none);
  EXPECT_EQ(s.stages[hxGpuStagePixel].constantBuffers[10], nullptr);

  // Out-of-range or ill-made bindings are refused whole and counted.
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  hxGpuShaderResourceView* views[2] = {};
  hxGpuSamplerState* samplers[2] = {};
  hxGpuViewport viewports[17] = {};
  // "constant slot 14" starts at 13 with count 2, so slot 13 alone would be in range; the check
  // after the loop shows it stayed empty, so the call is refused as a whole. The hull-shader case
  // passes a buffer cast to a shader, which must be recognised as the wrong kind.
  const Case refused[] = {
      {"constant slot 14", [&] { context->setConstantBuffers(hxGpuStageVertex, 13, 2, two); }},
      {"vertex buffer as constant", [&] { context->setConstantBuffers(hxGpuStageVertex, 0, 1, &vb); }},
      {"constant as vertex buffer", [&] { context->setVertexBuffers(0, 1, &cb, strides, offsets); }},
      {"vertex slot 32", [&] { context->setVertexBuffers(31, 2, two, strides, offsets); }},
      {"resource slot 128", [&] { context->setShaderResources(hxGpuStagePixel, 127, 2, views); }},
      {"sampler slot 16", [&] { context->setSamplers(hxGpuStagePixel, 15, 2, samplers); }},
      {"nine targets", [&] { context->setRenderTargets(9, nullptr, nullptr); }},
      {"seventeen viewports", [&] { context->setViewports(17, viewports); }},
      {"index format", [&] { context->setIndexBuffer(ib, hxGpuFormatR8G8B8A8Unorm, 0); }},
      {"vertex buffer as index", [&] { context->setIndexBuffer(vb, hxGpuFormatR16Uint, 0); }},
      {"hull shader", [&] { context->setHullShader(reinterpret_cast<hxGpuHullShader*>(vb)); }},
      {"topology 6", [&] { context->setPrimitiveTopology(6); }},
  };
  // The count is read before each call, so every case is checked for its own single failure.
  for (const Case& c : refused) {
    uint64_t before = context->failedCallCount();
    c.call();
    EXPECT_EQ(context->failedCallCount(), before + 1) << c.what;
  }
  // Slot 13 is still empty, so no part of the out-of-range range was applied.
  EXPECT_EQ(s.stages[hxGpuStageVertex].constantBuffers[13], nullptr);
  EXPECT_EQ(s.vertexBuffers[0], nullptr);
  EXPECT_EQ(s.vertexBuffers[31], nullptr);
  // The refused nine-target call did not unbind the target bound earlier.
  EXPECT_EQ(s.renderTargets[0], rtv);
  EXPECT_EQ(s.indexBuffer, nullptr);

  // clearState unbinds everything and restores defaults: blend factor 1 and a sample mask with
  // every bit set.
  context->clearState();
  EXPECT_EQ(s.vertexBuffers[4], nullptr);
  EXPECT_EQ(s.blendFactor[0], 1.0f);
  EXPECT_EQ(s.sampleMask, 0xFFFFFFFFu);
  // Each release returning 0 shows that the context held no reference after clearState.
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{vb, cb, ib, rtv, t}) {
    EXPECT_EQ(o->release(), 0u);
  }
}

// Each state description is first accepted in a valid form and then refused after one member is
// changed to a value outside its range.
TEST_F(Gpu, StateObjectsKeepValidDescriptionsAndRefuseUnknownValues) {
  hxGpuBlendDesc writeNothing = {};
  // Factors and operations are valid values, so the description is accepted even though it writes
  // nothing.
  writeNothing.renderTarget[0] = {0, hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuBlendSrcAlpha,
                                  hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, 0};
  hxGpuBlendDesc badFactor = writeNothing;
  // A blend factor of 12 is outside the accepted range.
  badFactor.renderTarget[0].destBlend = 12;
  hxGpuBlendDesc badSecondTarget = writeNothing;
  badSecondTarget.independentBlendEnable = 1;  // now all eight entries count, and entry 1 is empty
  // Wrap-style addressing with index 1 on all three axes, comparison greater-or-equal, and the
  // largest float as the upper LOD bound.
  hxGpuSamplerDesc linearWrap = {hxGpuFilterMinMagMipLinear, 1, 1, 1, 0, 0, hxGpuCompareGreaterEqual, {0, 0, 0, 0}, 0,
                                 3.402823466e+38f};
  hxGpuSamplerDesc badAddress = linearWrap;
  // Address value 0 is refused; 1 is accepted for the same member.
  badAddress.addressV = 0;
  hxGpuSamplerDesc badAnisotropy = linearWrap;
  // 17 is one more than the largest anisotropy accepted.
  badAnisotropy.maxAnisotropy = 17;
  hxGpuSamplerDesc badFilter = linearWrap;
  badFilter.filter = 2;
  hxGpuRasterizerDesc biased = {hxGpuFillSolid, hxGpuCullBack, 1, 1, 1.0f, 4.0f, 1, 0, 0, 0};
  hxGpuRasterizerDesc badFill = biased;
  // Fill mode 1 is refused, while hxGpuFillSolid is accepted.
  badFill.fillMode = 1;
  hxGpuDepthStencilDesc stencilWrite = {0, hxGpuDepthWriteZero, hxGpuCompareLessEqual, 1, 0x00, 0xFF,
                                        {1, 1, hxGpuStencilReplace, hxGpuCompareAlways},
                                        {1, 1, hxGpuStencilReplace, hxGpuCompareAlways}};
  hxGpuDepthStencilDesc badOp = stencilWrite;
  // Stencil operation 9 on the back face is outside the accepted range.
  badOp.backFace.stencilPassOp = 9;

  struct Case {
    const char* what;
    std::function<hxGpuObject*()> create;
    bool ok;
  };
  const Case cases[] = {
      {"blend writing nothing", [&] { return makeState(device, &hxGpuDevice::createBlendState, writeNothing); }, true},
      {"blend factor 12", [&] { return makeState(device, &hxGpuDevice::createBlendState, badFactor); }, false},
      {"independent entries", [&] { return makeState(device, &hxGpuDevice::createBlendState, badSecondTarget); }, false},
      {"sampler without anisotropy", [&] { return makeState(device, &hxGpuDevice::createSamplerState, linearWrap); }, true},
      {"address 0", [&] { return makeState(device, &hxGpuDevice::createSamplerState, badAddress); }, false},
      {"anisotropy 17", [&] { return makeState(device, &hxGpuDevice::createSamplerState, badAnisotropy); }, false},
      {"filter 2", [&] { return makeState(device, &hxGpuDevice::createSamplerState, badFilter); }, false},
      {"depth-biased rasterizer", [&] { return makeState(device, &hxGpuDevice::createRasterizerState, biased); }, true},
      {"fill 1", [&] { return makeState(device, &hxGpuDevice::createRasterizerState, badFill); }, false},
      {"stencil writer", [&] { return makeState(device, &hxGpuDevice::createDepthStencilState, stencilWrite); }, true},
      {"stencil op 9", [&] { return makeState(device, &hxGpuDevice::createDepthStencilState, badOp); }, false},
  };
  for (const Case& c : cases) {
    // makeState returns null on refusal, so nullness alone tells the outcome.
    hxGpuObject* o = c.create();
    EXPECT_EQ(o != nullptr, c.ok) << c.what;
    if (o) o->release();
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(Gpu, InputLayoutsNeedAnElementForEverySignatureInput) {
  // The compiler's output blob must echo the source text byte for byte, which is what the layout
  // checks read as the signature.
  hxGpuBlob* signature = compile(kPositionUvSignature);
  ASSERT_NE(signature, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(signature->bufferPointer()), signature->bufferSize()),
            kPositionUvSignature);
  // Element members in order: semantic name, semantic index, format, input slot, byte offset,
  // per-vertex (0) or per-instance (1), and step rate.
  const hxGpuInputElementDesc position = {"HX_POSITION", 0, 6, 0, 0, 0, 0};
  const hxGpuInputElementDesc uv = {"HX_UV", 0, 16, 0, 12, 0, 0};
  const hxGpuInputElementDesc lowerUv = {"hx_uv", 0, 16, 0, 12, 0, 0};
  const hxGpuInputElementDesc uv1 = {"HX_UV", 1, 16, 0, 12, 0, 0};
  // An element the signature doesn't ask for, taken from slot 1 per instance with step rate 1;
  // extra elements like this are allowed.
  const hxGpuInputElementDesc instance = {"HX_TANGENT_FRAME", 2, 2, 1, 0, 1, 1};
  const hxGpuInputElementDesc badSlot = {"HX_UV", 0, 16, 32, 12, 0, 0};
  // A step rate of 1 on per-vertex data is refused; step rates belong to per-instance elements.
  const hxGpuInputElementDesc badStep = {"HX_UV", 0, 16, 0, 12, 0, 1};
  struct Case {
    const char* what;
    std::vector<hxGpuInputElementDesc> elements;
    bool ok;
  };
  // Every signature input needs exactly one matching element, compared by name without regard to
  // case and by index. Any further elements may come in any order but must not repeat one already
  // given.
  const Case cases[] = {
      {"exact", {position, uv}, true},
      {"extra elements allowed", {instance, position, uv}, true},
      {"semantics ignore case", {position, lowerUv}, true},
      {"input without element", {position}, false},
      {"wrong semantic index", {position, uv1}, false},
      {"duplicate element", {position, uv, uv}, false},
      {"slot 32", {position, badSlot}, false},
      {"step rate on per-vertex data", {position, badStep}, false},
  };
  for (const Case& c : cases) {
    hxGpuInputLayout* layout = nullptr;
    hxGpuResult r = device->createInputLayout(c.elements.data(), uint32_t(c.elements.size()), signature->bufferPointer(),
                                              signature->bufferSize(), &layout);
    EXPECT_EQ(r == hxGpuOk, c.ok) << c.what;
    if (layout) {
      // The layout keeps every element given, the extra ones included.
      EXPECT_EQ(layout->elementCount(), c.elements.size());
      layout->release();
    }
  }
  signature->release();

  hxGpuBlob* code = nullptr;
  hxGpuBlob* errors = nullptr;
  // An empty source fails; the code output is set to null and an error blob describes the failure.
  EXPECT_EQ(hxGpuCompile("", 0, nullptr, "main", "vs_5_0", 0, 0, &code, &errors), hxGpuErrorFail);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(errors, nullptr);
  // The error text is read as a C string, so it is expected to be zero-terminated.
  EXPECT_NE(std::string(static_cast<const char*>(errors->bufferPointer())).find("empty source"), std::string::npos);
  errors->release();
}

// Draw validation: a quad of 4 vertices (stride 20) and 6 indices, and 2 instances of 16 bytes.
class GpuDraw : public Gpu {
 protected:
  // Builds a layout with a per-vertex slot 0 and a per-instance slot 1 stepping once per instance,
  // then binds everything with bindAll.
  void SetUp() override {
    Gpu::SetUp();
    const char source[] =
        "struct VS_IN{\nfloat3 P0:HX_POSITION0;\nfloat4 T2:HX_TANGENT_FRAME2;\n};"
        "float4 main(VS_IN i):SV_POSITION0{return float4(i.P0, 1.0);}";
    hxGpuBlob* signature = compile(source);
    const hxGpuInputElementDesc elements[] = {
        {"HX_POSITION", 0, 6, 0, 8, hxGpuInputPerVertex, 0},
        {"HX_TANGENT_FRAME", 2, 2, 1, 0, hxGpuInputPerInstance, 1},
    };
    ASSERT_EQ(device->createInputLayout(elements, 2, signature->bufferPointer(), signature->bufferSize(), &layout), hxGpuOk);
    signature->release();
    // Four arbitrary bytes are accepted as vertex shader code; creation does not check the bytes.
    const uint8_t code[4] = {1, 2, 3, 4};
    ASSERT_EQ(device->createVertexShader(code, 4, &vs), hxGpuOk);
    // 80 bytes is 4 vertices at stride 20, and 32 bytes is 2 instances at stride 16.
    vertices = buffer(80, hxGpuBindVertexBuffer);
    instances = buffer(32, hxGpuBindVertexBuffer);
    // Indices 0..5 form the quad's two triangles. 0xFFFF at position 6 and 4 at position 7 are
    // reached only by the 7-index cases; 8 indices at 2 bytes fill the 16-byte buffer.
    const uint16_t quad[8] = {0, 1, 2, 2, 1, 3, 0xFFFF, 4};
    indices = buffer(16, hxGpuBindIndexBuffer, hxGpuUsageImmutable, 0, quad, 16);
    bindAll();
  }
  // The fixture's objects are released before Gpu::TearDown; the context still holds them bound
  // until clearState there, which drops the last references before the live counts are checked.
  void TearDown() override {
    for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{layout, vs, vertices, instances, indices}) o->release();
    Gpu::TearDown();
  }
  // Sets every binding a draw needs, so a case that changed one starts the next case from the full
  // pipeline.
  void bindAll() {
    hxGpuBuffer* streams[2] = {vertices, instances};
    uint32_t strides[2] = {20, 16}, offsets[2] = {0, 0};
    context->setVertexBuffers(0, 2, streams, strides, offsets);
    context->setIndexBuffer(indices, hxGpuFormatR16Uint, 0);
    context->setInputLayout(layout);
    context->setVertexShader(vs);
    context->setPrimitiveTopology(hxGpuTopologyTriangleList);
  }

  hxGpuInputLayout* layout = nullptr;
  hxGpuVertexShader* vs = nullptr;
  hxGpuBuffer* vertices = nullptr;
  hxGpuBuffer* instances = nullptr;
  hxGpuBuffer* indices = nullptr;
};

// Draws are checked against the bound buffers: a valid draw raises drawCount, and an invalid one
// raises failedDrawCount and sets lastError to the expected message.
TEST_F(GpuDraw, CatchesRangesOutsideTheBoundBuffers) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    const char* error;  // null = valid
  };
  hxGpuBuffer* none = nullptr;
  uint32_t zero = 0, stride = 20, offset = 4;
  // "offset shifts the last vertex out": with offset 4, vertex 3 ends at 4 + 4 * 20 = 84, past the
  // 80 bytes. "third instance" starts at instance 1 for 2 instances, so instance 2 needs bytes
  // 32..47 of a 32-byte buffer. "index past the index buffer" reads indices 3..8 of 8.
  const Case cases[] = {
      {"whole quad", [&] { context->draw(4, 0); }, nullptr},
      {"indexed quad", [&] { context->drawIndexed(6, 0, 0); }, nullptr},
      {"two instances", [&] { context->drawIndexedInstanced(6, 2, 0, 0, 0); }, nullptr},
      {"empty draw", [&] { context->draw(0, 100); }, nullptr},
      {"fifth vertex", [&] { context->draw(5, 0); }, "vertex range beyond its buffer"},
      {"start past the end", [&] { context->draw(1, 4); }, "vertex range beyond its buffer"},
      {"offset shifts the last vertex out",
       [&] { context->setVertexBuffers(0, 1, &vertices, &stride, &offset); context->draw(4, 0); },
       "vertex range beyond its buffer"},
      {"third instance", [&] { context->drawIndexedInstanced(6, 2, 0, 0, 1); }, "instance range beyond its buffer"},
      {"base vertex pushes indices out", [&] { context->drawIndexed(6, 0, 1); }, "vertex range beyond its buffer"},
      {"negative base vertex", [&] { context->drawIndexed(6, 0, -1); }, "vertex index below zero"},
      {"index past the index buffer", [&] { context->drawIndexed(6, 3, 0); }, "index range beyond its buffer"},
      {"cut index is a vertex in lists", [&] { context->drawIndexed(7, 0, 0); }, "vertex range beyond its buffer"},
      {"cut index in strips",
       [&] { context->setPrimitiveTopology(hxGpuTopologyTriangleStrip); context->drawIndexed(7, 0, 0); }, nullptr},
      {"no vertex shader", [&] { context->setVertexShader(nullptr); context->draw(3, 0); }, "no vertex shader bound"},
      {"no input layout", [&] { context->setInputLayout(nullptr); context->draw(3, 0); }, "no input layout bound"},
      {"no topology", [&] { context->setPrimitiveTopology(0); context->draw(3, 0); }, "no primitive topology set"},
      {"no index buffer", [&] { context->setIndexBuffer(nullptr, 0, 0); context->drawIndexed(3, 0, 0); },
       "no index buffer bound"},
      {"instance slot empty",
       [&] { context->setVertexBuffers(1, 1, &none, &zero, &zero); context->draw(3, 0); },
       "input slot without vertex buffer"},
  };
  // Cases share the context, so each one starts from bindAll and from counters read just before
  // its call.
  for (const Case& c : cases) {
    bindAll();
    uint64_t draws = context->drawCount(), failed = context->failedDrawCount();
    c.draw();
    // In a list, 7 indices reach 0xFFFF and read it as vertex 65535. In a strip the same value
    // cuts the strip, so the draw stays within vertices 0..3.
    if (c.error) {
      EXPECT_EQ(context->failedDrawCount(), failed + 1) << c.what;
      EXPECT_STREQ(context->lastError(), c.error) << c.what;
    } else {
      EXPECT_EQ(context->drawCount(), draws + 1) << c.what;
      // A valid draw must not fail either; lastError is printed to show why if it did.
      EXPECT_EQ(context->failedDrawCount(), failed) << c.what << ": " << context->lastError();
    }
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(Gpu, MapAndUpdateChangeExactlyTheirBytes) {
  // A dynamic buffer maps for writing; a second map before the unmap is refused.
  hxGpuBuffer* dynamic = buffer(32, hxGpuBindConstantBuffer, hxGpuUsageDynamic, hxGpuCpuAccessWrite);
  hxGpuMappedSubresource mapped;
  // Write-discard on a dynamic buffer with CPU write access succeeds and gives a writable pointer
  // to its 32 bytes.
  ASSERT_EQ(context->map(dynamic, 0, hxGpuMapWriteDiscard, 0, &mapped), hxGpuOk);
  ASSERT_NE(mapped.data, nullptr);
  std::memset(mapped.data, 0x5A, 32);
  // A second map of a mapped buffer is refused and clears mapped.data, so a caller can't write
  // through a stale pointer from the failed call.
  EXPECT_EQ(context->map(dynamic, 0, hxGpuMapWriteDiscard, 0, &mapped), hxGpuErrorInvalidCall);
  EXPECT_EQ(mapped.data, nullptr);
  context->unmap(dynamic, 0);
  // After the unmap, the bytes written through the mapping are the buffer's contents.
  EXPECT_EQ(bytes(dynamic), std::vector<uint8_t>(32, 0x5A));
  context->unmap(dynamic, 0);  // not mapped any more
  // The two refusals counted are the second map and the second unmap.
  EXPECT_EQ(context->failedCallCount(), 2u);

  struct Case {
    const char* what;
    uint32_t usage, cpu, mapType;
    hxGpuResult result;
  };
  // Write-discard and no-overwrite need dynamic usage, reads need staging with read access, and
  // default buffers can't be mapped at all.
  const Case rules[] = {
      {"no-overwrite on dynamic", hxGpuUsageDynamic, hxGpuCpuAccessWrite, hxGpuMapWriteNoOverwrite, hxGpuOk},
      {"read on dynamic", hxGpuUsageDynamic, hxGpuCpuAccessWrite, hxGpuMapRead, hxGpuErrorInvalidArg},
      {"read on staging", hxGpuUsageStaging, hxGpuCpuAccessRead, hxGpuMapRead, hxGpuOk},
      {"write on read-only staging", hxGpuUsageStaging, hxGpuCpuAccessRead, hxGpuMapWrite, hxGpuErrorInvalidArg},
      {"discard on default", hxGpuUsageDefault, 0, hxGpuMapWriteDiscard, hxGpuErrorInvalidArg},
  };
  for (const Case& c : rules) {
    // Staging buffers get no bind flags, since the creation rules refuse staging with a bind.
    hxGpuBuffer* b = buffer(16, c.usage == hxGpuUsageStaging ? 0u : uint32_t(hxGpuBindVertexBuffer), c.usage, c.cpu);
    EXPECT_EQ(context->map(b, 0, c.mapType, 0, &mapped), c.result) << c.what;
    // Only a successful map is undone; unmapping after a refusal would add a counted failure.
    if (c.result == hxGpuOk) context->unmap(b, 0);
    b->release();
  }

  // A byte box updates only its range of a buffer.
  std::vector<uint8_t> expected(32, 0);
  hxGpuBuffer* target = buffer(32, hxGpuBindVertexBuffer);
  const uint8_t four[4] = {1, 2, 3, 4};
  // Box members are left, top, front, right, bottom, back; for a buffer only left and right count,
  // so bytes 4..7 are written.
  hxGpuBox range = {4, 0, 0, 8, 1, 1};
  context->updateSubresource(target, 0, &range, four, 0, 0);
  std::memcpy(expected.data() + 4, four, 4);
  EXPECT_EQ(bytes(target), expected);
  hxGpuBox beyond = {30, 0, 0, 34, 1, 1};
  // The box runs to byte 34 of a 32-byte buffer, so the whole update is dropped and no byte
  // changes, not even the in-range 30 and 31.
  context->updateSubresource(target, 0, &beyond, four, 0, 0);
  EXPECT_EQ(bytes(target), expected);

  // A texel box updates a rectangle of one subresource, reading source rows at their pitch.
  hxGpuTexture2D* t = texture(textureDesc(4, 3, 28, hxGpuBindShaderResource, 2));
  // Two source rows at pitch 12; the 2-texel rectangle uses 8 bytes of each.
  std::vector<uint8_t> rows(2 * 12, 0);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(0x80 + i);
  // Texels x 1..2, y 1..2 of mip 0 (4 x 3).
  hxGpuBox rect = {1, 1, 0, 3, 3, 1};
  context->updateSubresource(t, 0, &rect, rows.data(), 12, 0);
  // Sized to the whole texture: mip 0 is 48 bytes and mip 1 (2 x 1) another 8, which stay zero.
  std::vector<uint8_t> image(t->dataSize(), 0);
  for (int y = 1; y < 3; ++y) {
    for (int x = 1; x < 3; ++x) {
      // Texture rows are 16 bytes (4 texels x 4); the source is read at its own pitch of 12.
      for (int c = 0; c < 4; ++c) image[y * 16 + x * 4 + c] = rows[(y - 1) * 12 + (x - 1) * 4 + c];
    }
  }
  EXPECT_EQ(bytes(t), image);
  hxGpuBox outside = {1, 1, 0, 3, 3, 1};
  context->updateSubresource(t, 1, &outside, rows.data(), 12, 0);  // mip 1 is 2x1
  EXPECT_EQ(bytes(t), image);

  // A whole-resource copy; copies between unlike buffers and writes to immutable ones are refused.
  hxGpuBuffer* copy = buffer(32, hxGpuBindVertexBuffer);
  hxGpuBuffer* immutable = buffer(16, hxGpuBindVertexBuffer, hxGpuUsageImmutable, 0, four, 4);
  // copyResource takes the destination first and copies the whole buffer, so copy now equals
  // target.
  context->copyResource(copy, target);
  EXPECT_EQ(bytes(copy), expected);
  uint64_t refused = context->failedCallCount();
  // Refused because the buffers differ in size (16 and 32 bytes).
  context->copyResource(copy, immutable);
  // Refused because the destination is immutable.
  context->copyResource(immutable, copy);
  // A null box would update the whole resource, but the target is immutable, so the call is
  // refused.
  context->updateSubresource(immutable, 0, nullptr, rows.data(), 0, 0);
  EXPECT_EQ(context->failedCallCount(), refused + 3);
  EXPECT_EQ(bytes(copy), expected);
  // The immutable buffer still holds its initial bytes.
  EXPECT_EQ(immutable->data()[0], 1);

  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{dynamic, target, t, copy, immutable}) o->release();
}

// A clear writes the colour encoded in the view's format, which may differ from the texture's
// typeless format, into every texel of the view.
TEST_F(Gpu, ClearsEncodeTheValueForTheViewFormat) {
  // texel holds the bytes of one cleared texel; the whole texture must repeat it.
  struct Case {
    uint32_t textureFormat, viewFormat;
    float colour[4];
    std::vector<uint8_t> texel;
  };
  // Worked encodings: 0.5 into an 8-bit unsigned channel gives 0x80 (127.5 rounded up); format 31
  // takes -1 to 0x81 and 0.5 to 0x40; format 10 stores 16-bit floats, so 1 is 0x3C00, -2 is
  // 0xC000, and 70000, beyond their range, is 0x7C00.
  const Case colours[] = {
      {28, 28, {1, 0.5f, 0, 1}, {0xFF, 0x80, 0x00, 0xFF}},
      {27, 29, {0.5f, 1, 0, 0.5f}, {0xBC, 0xFF, 0x00, 0x80}},  // sRGB for colour, linear alpha
      {31, 31, {-1, 1, 0.5f, 0}, {0x81, 0x7F, 0x40, 0x00}},
      {10, 10, {1, -2, 0.5f, 70000}, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0x00, 0x7C}},
      {87, 87, {1, 0, 0.25f, 1}, {0x40, 0x00, 0xFF, 0xFF}},
      {85, 85, {1, 0, 0, 0}, {0x00, 0xF8}},
      {86, 86, {0, 0, 1, 1}, {0x1F, 0x80}},
      {41, 41, {0.25f, 9, 9, 9}, {0x00, 0x00, 0x80, 0x3E}},
      {24, 24, {1, 0, 0, 1}, {0xFF, 0x03, 0x00, 0xC0}},
      // Patterns of every store width: a repeated byte, 2, 8, 16 and 12 bytes (three floats).
      {28, 28, {1, 1, 1, 1}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {49, 49, {0.5f, 0, 0, 0}, {0x80, 0x00}},
      {10, 10, {1, 0, 0, 1}, {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C}},
      {2, 2, {0.25f, 1, 0, 2}, {0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40}},
      {6, 6, {0.25f, 1, 2, 9}, {0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}},
  };
  // 7 x 5 texels: no whole number of 64-byte stores for any pattern.
  for (const Case& c : colours) {
    // Traces the view format, which picks the encoding.
    SCOPED_TRACE(c.viewFormat);
    hxGpuTexture2D* t = texture(textureDesc(7, 5, c.textureFormat, hxGpuBindRenderTarget));
    hxGpuRenderTargetViewDesc d = {c.viewFormat, 4, 0};
    hxGpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device->createRenderTargetView(t, &d, &rtv), hxGpuOk);
    context->clearRenderTargetView(rtv, c.colour);
    std::vector<uint8_t> expected;
    // 7 x 5 = 35 texels, each expected to hold the same bytes.
    for (int i = 0; i < 35; ++i) expected.insert(expected.end(), c.texel.begin(), c.texel.end());
    EXPECT_EQ(bytes(t), expected);
    rtv->release();
    t->release();
  }

  struct DepthCase {
    uint32_t textureFormat, viewFormat, flags;
    float depth;
    uint8_t stencil;
    // Bytes the clear doesn't touch keep the 0xAA fill, so each case shows which part of the texel
    // its flags reach.
    std::vector<uint8_t> texel;  // starting from 0xAA bytes
  };
  // Format 45 keeps depth in its first three bytes (0.5 gives 00 00 80) and stencil in the fourth.
  // Depth 2.0 on the 16-bit format clamps to FFFF. Format 20 holds a float depth, a stencil byte
  // and three bytes no clear writes.
  const DepthCase depths[] = {
      {44, 45, hxGpuClearDepth | hxGpuClearStencil, 1.0f, 0x7F, {0xFF, 0xFF, 0xFF, 0x7F}},
      {45, 45, hxGpuClearDepth, 0.5f, 0x7F, {0x00, 0x00, 0x80, 0xAA}},
      {45, 45, hxGpuClearStencil, 0.5f, 0x01, {0xAA, 0xAA, 0xAA, 0x01}},
      {53, 55, hxGpuClearDepth, 2.0f, 0, {0xFF, 0xFF}},
      {40, 40, hxGpuClearDepth, 0.25f, 0, {0x00, 0x00, 0x80, 0x3E}},
      {20, 20, hxGpuClearDepth | hxGpuClearStencil, 0.0f, 3, {0, 0, 0, 0, 3, 0xAA, 0xAA, 0xAA}},
  };
  for (const DepthCase& c : depths) {
    SCOPED_TRACE(c.viewFormat);
    hxGpuTexture2D* t = texture(textureDesc(2, 1, c.textureFormat, hxGpuBindDepthStencil));
    // Filled with 0xAA so bytes outside the cleared parts are visible in the comparison.
    std::memset(t->data(), 0xAA, t->dataSize());
    hxGpuDepthStencilViewDesc d = {c.viewFormat, 3, 0, 0};
    hxGpuDepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->createDepthStencilView(t, &d, &dsv), hxGpuOk);
    context->clearDepthStencilView(dsv, c.flags, c.depth, c.stencil);
    std::vector<uint8_t> expected(c.texel);
    // The textures are 2 x 1, so the expected bytes are the texel twice.
    expected.insert(expected.end(), c.texel.begin(), c.texel.end());
    EXPECT_EQ(bytes(t), expected);
    dsv->release();
    t->release();
  }
  // No clear in this test may be refused.
  EXPECT_EQ(context->failedCallCount(), 0u);
}

// A clear to the value a target already holds may leave its bytes alone, but every other way of
// writing a texture makes the next clear write again: clear, write, clear the same value, and
// every texel holds the cleared value. 33 x 3 texels: not a whole number of 64-byte stores.
TEST_F(Gpu, ClearAfterAnyOtherWriteWritesEveryTexelAgain) {
  const float colour[4] = {1, 0.5f, 0, 1};
  const uint8_t texel[4] = {0xFF, 0x80, 0x00, 0xFF};
  hxGpuTexture2D* source = nullptr;
  {
    // Enough 0x11 bytes for both mips of the 33 x 3 source: mip 0 at pitch 132 and mip 1 (16 x 1)
    // at pitch 64.
    std::vector<uint8_t> pixels(33 * 3 * 4 * 2, 0x11);
    hxGpuSubresourceData data[2] = {{pixels.data(), uint32_t(pixels.size()), 33 * 4, 0},
                                    {pixels.data(), uint32_t(pixels.size()), 16 * 4, 0}};
    hxGpuTexture2DDesc desc = textureDesc(33, 3, 28, hxGpuBindRenderTarget, 2);
    ASSERT_EQ(device->createTexture2D(&desc, data, &source), hxGpuOk);
  }
  struct Case {
    const char* path;
    void (*write)(hxGpuContext* context, hxGpuTexture2D* target, hxGpuTexture2D* source, hxGpuRenderTargetView* rtv);
  };
  // Each path writes the target between two clears to the same colour; the second clear must then
  // rewrite every texel, including any the path changed.
  const Case cases[] = {
      {"nothing", [](hxGpuContext*, hxGpuTexture2D*, hxGpuTexture2D*, hxGpuRenderTargetView*) {}},
      {"updateSubresource",
       [](hxGpuContext* context, hxGpuTexture2D* target, hxGpuTexture2D*, hxGpuRenderTargetView*) {
         const uint8_t one[4] = {1, 2, 3, 4};
         // One texel, x 5 and y 1, of mip 0.
         const hxGpuBox box = {5, 1, 0, 6, 2, 1};
         context->updateSubresource(target, 0, &box, one, 4, 0);
       }},
      {"copyResource",
       [](hxGpuContext* context, hxGpuTexture2D* target, hxGpuTexture2D* source, hxGpuRenderTargetView*) {
         // Copies both of the source's mips, 0x11 bytes, over the target.
         context->copyResource(target, source);
       }},
      {"bytes taken to write", [](hxGpuContext*, hxGpuTexture2D* target, hxGpuTexture2D*,
                                  hxGpuRenderTargetView*) { target->data()[130] = 0x22; }},
      {"subresource taken to write", [](hxGpuContext*, hxGpuTexture2D* target, hxGpuTexture2D*,
                                        hxGpuRenderTargetView*) { target->subresourceData(0)[7] = 0x33; }},
      {"a clear to another value",
       [](hxGpuContext* context, hxGpuTexture2D*, hxGpuTexture2D*, hxGpuRenderTargetView* rtv) {
         const float value[4] = {0, 0, 1, 0};
         context->clearRenderTargetView(rtv, value);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    hxGpuTexture2D* t = texture(textureDesc(33, 3, 28, hxGpuBindRenderTarget, 2));
    hxGpuRenderTargetViewDesc d = {28, 4, 0};
    hxGpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device->createRenderTargetView(t, &d, &rtv), hxGpuOk);
    context->clearRenderTargetView(rtv, colour);
    c.write(context, t, source, rtv);
    context->clearRenderTargetView(rtv, colour);
    // Reads go through a const pointer, unlike the write paths, which take mutable bytes.
    const hxGpuTexture2D* read = t;
    // 33 * 3 * 4 = 396 bytes of mip 0 must all hold the cleared texel.
    for (uint32_t i = 0; i < 33 * 3 * 4; ++i) ASSERT_EQ(read->subresourceData(0)[i], texel[i % 4]) << i;
    for (uint32_t i = 0; i < 16 * 1 * 4; ++i) {
      // The view covers mip 0 only, so mip 1 stays zero unless copyResource filled it with the
      // source's 0x11.
      ASSERT_EQ(read->subresourceData(1)[i], std::string(c.path) == "copyResource" ? 0x11 : 0) << "mip 1 is not the view's";
    }
    rtv->release();
    t->release();
  }

  // Whoever reads a cleared target finds the last clear's value, however many came before it:
  // a copy out of a target cleared twice, and the target itself.
  {
    hxGpuTexture2D* twice = texture(textureDesc(33, 3, 28, hxGpuBindRenderTarget));
    hxGpuTexture2D* copy = texture(textureDesc(33, 3, 28, hxGpuBindRenderTarget));
    hxGpuRenderTargetViewDesc d = {28, 4, 0};
    hxGpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device->createRenderTargetView(twice, &d, &rtv), hxGpuOk);
    const float blue[4] = {0, 0, 1, 0};
    context->clearRenderTargetView(rtv, colour);
    context->clearRenderTargetView(rtv, blue);
    // The copy must see the second clear's blue, not the first's colour.
    context->copyResource(copy, twice);
    std::vector<uint8_t> expected;
    // 0x00 0x00 0xFF 0x00 is the blue {0, 0, 1, 0} in format 28.
    for (int i = 0; i < 33 * 3; ++i) expected.insert(expected.end(), {0x00, 0x00, 0xFF, 0x00});
    EXPECT_EQ(bytes(copy), expected);
    EXPECT_EQ(bytes(twice), expected);
    rtv->release();
    twice->release();
    copy->release();
  }

  // A pointer to a target's bytes, taken before a clear, shows what the clear wrote.
  {
    hxGpuTexture2D* t = texture(textureDesc(33, 3, 28, hxGpuBindRenderTarget));
    hxGpuRenderTargetViewDesc d = {28, 4, 0};
    hxGpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device->createRenderTargetView(t, &d, &rtv), hxGpuOk);
    const hxGpuTexture2D* read = t;
    // A pointer to the texture's bytes taken before the clear must show the cleared texels when
    // read afterwards.
    const uint8_t* held = read->subresourceData(0);
    context->clearRenderTargetView(rtv, colour);
    for (uint32_t i = 0; i < 33 * 3 * 4; ++i) ASSERT_EQ(held[i], texel[i % 4]) << i;
    rtv->release();
    t->release();
  }

  // Depth: a stencil-only clear rewrites part of each texel; the full clear after it writes again.
  hxGpuTexture2D* depth = texture(textureDesc(33, 3, 45, hxGpuBindDepthStencil));
  hxGpuDepthStencilViewDesc dd = {45, 3, 0, 0};
  hxGpuDepthStencilView* dsv = nullptr;
  ASSERT_EQ(device->createDepthStencilView(depth, &dd, &dsv), hxGpuOk);
  // Full clear, then a stencil-only clear to 5, then the full clear again; the last clear must
  // rewrite the stencil byte the middle one changed.
  context->clearDepthStencilView(dsv, hxGpuClearDepth | hxGpuClearStencil, 1.0f, 0);
  context->clearDepthStencilView(dsv, hxGpuClearStencil, 1.0f, 5);
  context->clearDepthStencilView(dsv, hxGpuClearDepth | hxGpuClearStencil, 1.0f, 0);
  std::vector<uint8_t> cleared;
  // Depth 1.0 fills the three depth bytes with 0xFF and stencil 0 leaves the fourth at zero.
  for (int i = 0; i < 33 * 3; ++i) cleared.insert(cleared.end(), {0xFF, 0xFF, 0xFF, 0x00});
  EXPECT_EQ(bytes(depth), cleared);
  dsv->release();
  depth->release();
  source->release();
  // No clear or view creation in this test may be refused.
  EXPECT_EQ(context->failedCallCount(), 0u);
}

// ---------------------------------------------------------------------------------------------

TEST_F(Gpu, SwapChainPresentsResizesAndKeepsABoundOldBuffer) {
  // A 4 x 2 chain in format 28 with 2 buffers showing in window.
  hxGpuSwapChain* chain = swapChain({{4, 2, {60, 1}, 28, 0, 0}, {1, 0}, 0x20, 2, &window, 1, 0, 0});
  ASSERT_NE(chain, nullptr);

  hxGpuTexture2D* back = nullptr;
  ASSERT_EQ(chain->getBuffer(0, &back), hxGpuOk);
  // Two references: the chain's own and the one getBuffer just returned.
  EXPECT_EQ(back->refCount(), 2u);
  // Index 1 is refused although 2 buffers were asked for; only buffer 0 can be fetched.
  EXPECT_EQ(chain->getBuffer(1, &back), hxGpuErrorInvalidCall);
  // A second reference, dropped at once; back stays valid through the first.
  ASSERT_EQ(chain->getBuffer(0, &back), hxGpuOk);
  back->release();
  hxGpuRenderTargetViewDesc rd = {28, 4, 0};
  hxGpuRenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->createRenderTargetView(back, &rd, &rtv), hxGpuOk);
  const float red[4] = {1, 0, 0, 1};
  context->clearRenderTargetView(rtv, red);

  EXPECT_EQ(chain->present(1, 0), hxGpuOk);
  EXPECT_EQ(gPresented.calls, 1);
  EXPECT_EQ(gPresented.window, &window);
  EXPECT_EQ(gPresented.width, 4u);
  // 4 texels x 4 bytes give a pitch of 16, so the presenter received 32 bytes.
  EXPECT_EQ(gPresented.pitch, 16u);
  EXPECT_EQ(gPresented.format, 28u);
  std::vector<uint8_t> redFrame;
  for (int i = 0; i < 8; ++i) redFrame.insert(redFrame.end(), {0xFF, 0, 0, 0xFF});
  EXPECT_EQ(gPresented.pixels, redFrame);

  // A window that cannot show the frame, and an injected result.
  gPresented.accept = false;
  // The presenter returning false turns into hxGpuStatusOccluded.
  EXPECT_EQ(chain->present(1, 0), hxGpuStatusOccluded);
  gPresented.accept = true;
  // The injected fault answers the next present with Occluded without calling the presenter, so
  // calls stays at 2.
  hxGpuInjectFault(hxGpuFaultPresent, 1, hxGpuStatusOccluded);
  EXPECT_EQ(chain->present(0, 0), hxGpuStatusOccluded);
  EXPECT_EQ(gPresented.calls, 2);
  // presentCount counts all three presents, including the two that reported Occluded.
  EXPECT_EQ(chain->presentCount(), 3u);

  // Resize while the context still has the old buffer bound as its target.
  context->setRenderTargets(1, &rtv, nullptr);
  rtv->release();
  back->release();
  EXPECT_EQ(chain->resizeBuffers(2, 8, 6, 28, 0), hxGpuOk);
  // Two textures are live: the old buffer, kept by the bound view, and the new 8 x 6 buffer.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 2u);
  const float blue[4] = {0, 0, 1, 1};
  // The bound view still refers to the old buffer, which stays usable after the resize.
  context->clearRenderTargetView(context->pipelineState().renderTargets[0], blue);  // the old one, still valid
  context->setRenderTargets(0, nullptr, nullptr);
  // Unbinding frees the old buffer's view and the buffer, leaving only the chain's current one.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 1u);
  ASSERT_EQ(chain->getBuffer(0, &back), hxGpuOk);
  EXPECT_EQ(back->desc().width, 8u);
  EXPECT_EQ(back->desc().height, 6u);
  back->release();
  // Zero count, size and format keep the current values, so the width stays 8.
  EXPECT_EQ(chain->resizeBuffers(0, 0, 0, 0, 0), hxGpuOk);  // zeros keep the current values
  EXPECT_EQ(chain->desc().bufferDesc.width, 8u);

  // A format the window cannot show is only counted.
  EXPECT_EQ(chain->resizeBuffers(2, 8, 6, 86, 0), hxGpuOk);
  EXPECT_EQ(chain->present(1, 0), hxGpuOk);
  EXPECT_EQ(gPresented.calls, 2);

  // Without a fullscreen switch installed, entering full screen succeeds.
  EXPECT_EQ(chain->setFullscreenState(true, nullptr), hxGpuOk);
  EXPECT_TRUE(chain->fullscreen());
  chain->setFullscreenState(false, nullptr);

  // A window that cannot go full screen keeps the chain windowed and says so; leaving always works.
  struct Switch {
    bool answer;
    bool fullscreen;
    hxGpuResult result;
    bool state;
  };
  // Static because the lambda below must convert to a plain function pointer and so can't capture.
  static bool sAnswer;
  hxGpuSetFullscreenSwitch([](void*, bool) { return sAnswer; });
  // Entering when the window says no returns hxGpuErrorNotCurrentlyAvailable and stays windowed.
  // Entering when it says yes succeeds, and leaving succeeds even when the window says no.
  for (const Switch& k : {Switch{false, true, hxGpuErrorNotCurrentlyAvailable, false}, Switch{true, true, hxGpuOk, true},
                          Switch{false, false, hxGpuOk, false}}) {
    sAnswer = k.answer;
    EXPECT_EQ(chain->setFullscreenState(k.fullscreen, nullptr), k.result) << k.answer << k.fullscreen;
    EXPECT_EQ(chain->fullscreen(), k.state) << k.answer << k.fullscreen;
  }
  // Restores the default switch so later tests don't see this lambda.
  hxGpuSetFullscreenSwitch(nullptr);
  chain->release();
}

// A swap chain's buffer cleared several times between presents: each present shows the last
// clear before it, whichever colour the buffer showed before, and so does a copy out of it; a
// write after the clears shows beside them. 33 x 3 texels: not a whole number of 64-byte stores.
TEST_F(Gpu, EachPresentShowsTheLastClearBeforeIt) {
  // A single 33 x 3 buffer.
  hxGpuSwapChain* chain = swapChain({{33, 3, {60, 1}, 28, 0, 0}, {1, 0}, 0x20, 1, &window, 1, 0, 0});
  ASSERT_NE(chain, nullptr);
  hxGpuTexture2D* back = nullptr;
  ASSERT_EQ(chain->getBuffer(0, &back), hxGpuOk);
  hxGpuRenderTargetViewDesc rd = {28, 4, 0};
  hxGpuRenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->createRenderTargetView(back, &rd, &rtv), hxGpuOk);
  hxGpuTexture2D* copy = texture(textureDesc(33, 3, 28, hxGpuBindShaderResource));

  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1}, none[4] = {0, 0, 0, 0};
  // Repeats one texel over all 99 texels of the buffer.
  const auto frame = [](std::initializer_list<uint8_t> texel) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 33 * 3; ++i) all.insert(all.end(), texel);
    return all;
  };
  const std::vector<uint8_t> redFrame = frame({0xFF, 0, 0, 0xFF}), blueFrame = frame({0, 0, 0xFF, 0xFF});
  // Each frame comes with a nonzero number, the one before's exactly when its pixels are the
  // ones before (a window may then keep what it shows).
  struct Frame {
    const char* what;
    std::vector<const float*> clears;
    std::vector<uint8_t> shown;
    bool asBefore;
  };
  // asBefore is true exactly when the shown pixels equal the previous frame's, for example red
  // after red even with a blue clear between, or nothing cleared at all.
  const Frame frames[] = {
      {"one clear", {red}, redFrame, false},
      {"back to the colour shown", {blue, red}, redFrame, true},
      {"to zeros after a colour", {blue, none}, frame({0, 0, 0, 0}), false},
      {"zeros, then a colour", {none, blue}, blueFrame, false},
      {"the colour shown again", {blue}, blueFrame, true},
      {"another colour between", {red, blue}, blueFrame, true},
      {"nothing cleared", {}, blueFrame, true},
      {"another colour", {red}, redFrame, false},
  };
  int presents = 0;
  // Starts at 0, which no frame number may equal, so the first frame never counts as a repeat.
  uint64_t before = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    // Only the last clear in each list should reach the presented pixels.
    for (const float* colour : f.clears) context->clearRenderTargetView(rtv, colour);
    ASSERT_EQ(chain->present(0, 0), hxGpuOk);
    EXPECT_EQ(gPresented.calls, ++presents);
    EXPECT_EQ(gPresented.pixels, f.shown);
    EXPECT_NE(gPresented.frame, 0u);
    // An unchanged frame must reuse the previous number, and a changed one must get a new one.
    EXPECT_EQ(gPresented.frame == before, f.asBefore);
    before = gPresented.frame;
  }

  // A copy reads the last clear; the clears after it show at the next present.
  context->clearRenderTargetView(rtv, blue);
  // The copy reads the blue clear made just before it.
  context->copyResource(copy, back);
  EXPECT_EQ(bytes(copy), blueFrame);
  context->clearRenderTargetView(rtv, none);
  context->clearRenderTargetView(rtv, red);
  ASSERT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(gPresented.pixels, redFrame);
  EXPECT_NE(gPresented.frame, 0u);
  // Red differs from the blue last shown, so the number must change.
  EXPECT_NE(gPresented.frame, before);

  // A texel written over the clear, then the clear's colour again everywhere: from the write on
  // nothing is known of the bytes between presents.
  const uint8_t green[4] = {0, 0xFF, 0, 0xFF};
  const hxGpuBox first = {0, 0, 0, 1, 1, 1};
  // Writes green into texel (0, 0) only; the other texels keep the red clear.
  context->updateSubresource(back, 0, &first, green, 4, 0);
  ASSERT_EQ(chain->present(0, 0), hxGpuOk);
  std::vector<uint8_t> written = redFrame;
  std::copy(green, green + 4, written.begin());
  EXPECT_EQ(gPresented.pixels, written);
  // After a non-clear write the frame number is 0, marking the contents as unknown.
  EXPECT_EQ(gPresented.frame, 0u);
  context->clearRenderTargetView(rtv, red);
  ASSERT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(gPresented.pixels, redFrame);
  // Still 0 after a full clear to red: once a non-clear write has happened, frames are no longer
  // numbered.
  EXPECT_EQ(gPresented.frame, 0u);
  EXPECT_EQ(context->failedCallCount(), 0u);

  copy->release();
  rtv->release();
  back->release();
  chain->release();
  // Resets the presenter here as well; TearDown resets it again.
  hxGpuSetPresenter(nullptr);
}

// Each fault kind is armed for the second call of its kind; the first and third calls must
// succeed, so the fault fires once and is then spent.
TEST_F(Gpu, InjectedFailuresHitTheNthCallOfTheirKind) {
  struct Case {
    hxGpuFault fault;
    std::function<hxGpuObject*()> create;
  };
  hxGpuTexture2D* t = texture(textureDesc(4, 4, 44, hxGpuBindShaderResource | hxGpuBindDepthStencil));
  hxGpuBlob* signature = compile(kPositionUvSignature);
  const uint8_t code[1] = {0};
  const Case cases[] = {
      {hxGpuFaultCreateBuffer, [&]() -> hxGpuObject* {
         // Usage member left at 0.
         hxGpuBufferDesc d = {16, 0, hxGpuBindVertexBuffer, 0, 0, 0};
         hxGpuBuffer* b = nullptr;
         device->createBuffer(&d, nullptr, &b);
         return b;
       }},
      {hxGpuFaultCreateTexture2D, [&]() -> hxGpuObject* {
         hxGpuTexture2DDesc d = textureDesc(2, 2, 28, hxGpuBindShaderResource);
         hxGpuTexture2D* x = nullptr;
         device->createTexture2D(&d, nullptr, &x);
         return x;
       }},
      {hxGpuFaultCreateShaderResourceView, [&]() -> hxGpuObject* {
         // Reads typeless depth format 44 as 46, the same retyping the view test accepts.
         hxGpuShaderResourceViewDesc d = {46, 4, 0, 1};
         hxGpuShaderResourceView* v = nullptr;
         device->createShaderResourceView(t, &d, &v);
         return v;
       }},
      {hxGpuFaultCreateDepthStencilView, [&]() -> hxGpuObject* {
         hxGpuDepthStencilViewDesc d = {45, 3, 0, 0};
         hxGpuDepthStencilView* v = nullptr;
         device->createDepthStencilView(t, &d, &v);
         return v;
       }},
      {hxGpuFaultCreateRasterizerState, [&]() -> hxGpuObject* {
         hxGpuRasterizerDesc d = {hxGpuFillSolid, hxGpuCullBack, 1, 0, 0, 0, 1, 0, 0, 0};
         hxGpuRasterizerState* s = nullptr;
         device->createRasterizerState(&d, &s);
         return s;
       }},
      {hxGpuFaultCreatePixelShader, [&]() -> hxGpuObject* {
         hxGpuPixelShader* s = nullptr;
         device->createPixelShader(code, 1, &s);
         return s;
       }},
      {hxGpuFaultCreateInputLayout, [&]() -> hxGpuObject* {
         const hxGpuInputElementDesc e[2] = {{"HX_POSITION", 0, 6, 0, 0, 0, 0}, {"HX_UV", 0, 16, 0, 12, 0, 0}};
         hxGpuInputLayout* l = nullptr;
         device->createInputLayout(e, 2, signature->bufferPointer(), signature->bufferSize(), &l);
         return l;
       }},
      {hxGpuFaultCompile, [&]() -> hxGpuObject* {
         hxGpuBlob* b = nullptr;
         // A one-character source compiles, so the first and third calls return a blob.
         hxGpuCompile("x", 1, nullptr, "main", "vs_5_0", 0, 0, &b, nullptr);
         return b;
       }},
  };
  for (const Case& c : cases) {
    // The two-argument form leaves the result unstated; the created object's nullness is the only
    // check.
    hxGpuInjectFault(c.fault, 2);
    hxGpuObject* first = c.create();
    hxGpuObject* second = c.create();
    hxGpuObject* third = c.create();
    EXPECT_NE(first, nullptr) << c.fault;
    EXPECT_EQ(second, nullptr) << c.fault;
    EXPECT_NE(third, nullptr) << c.fault;
    // The second object is expected to be null; the first and third are released when present.
    for (hxGpuObject* o : {first, third}) {
      if (o) o->release();
    }
  }

  hxGpuBuffer* dynamic = buffer(16, hxGpuBindVertexBuffer, hxGpuUsageDynamic, hxGpuCpuAccessWrite);
  hxGpuMappedSubresource mapped;
  // Fails the very next map with the given result; mapped.data must be cleared, and the map after
  // it must succeed.
  hxGpuInjectFault(hxGpuFaultMap, 1, hxGpuErrorDeviceRemoved);
  EXPECT_EQ(context->map(dynamic, 0, hxGpuMapWriteDiscard, 0, &mapped), hxGpuErrorDeviceRemoved);
  EXPECT_EQ(mapped.data, nullptr);
  EXPECT_EQ(context->map(dynamic, 0, hxGpuMapWriteDiscard, 0, &mapped), hxGpuOk);
  context->unmap(dynamic, 0);

  // Armed for the first device creation, which is reported as hxGpuErrorOutOfMemory and must leave
  // the output null.
  hxGpuInjectFault(hxGpuFaultCreateDevice, 1);
  hxGpuDevice* failed = nullptr;
  EXPECT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &failed, nullptr, nullptr),
            hxGpuErrorOutOfMemory);
  EXPECT_EQ(failed, nullptr);
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{t, signature, dynamic}) o->release();
}

// With the log on, each context call is recorded as its name and arguments, one line per call.
// Named objects appear by name and null ones as "-", and a refused draw is followed by " ! " and
// its error.
TEST_F(GpuDraw, CallLogRecordsAFrameCompactly) {
  hxGpuTexture2D* t = texture(textureDesc(2, 2, 28, hxGpuBindShaderResource | hxGpuBindRenderTarget));
  hxGpuRenderTargetViewDesc rd = {28, 4, 0};
  hxGpuRenderTargetView* rtv = nullptr;
  ASSERT_EQ(device->createRenderTargetView(t, &rd, &rtv), hxGpuOk);
  rtv->setName("target");
  vertices->setName("quad");
  instances->setName("inst");
  indices->setName("idx");
  layout->setName("layout");
  vs->setName("vs");

  // Made before logging is switched on, so it is absent from the log checked below.
  context->draw(3, 0);  // before the log is on: not recorded
  context->setCallLog(true);
  const float clear[4] = {0, 0.5f, 1, 1};
  hxGpuViewport viewport = {0, 0, 2, 2, 0, 1};
  context->setRenderTargets(1, &rtv, nullptr);
  context->setViewports(1, &viewport);
  context->clearRenderTargetView(rtv, clear);
  bindAll();
  // A null array logs as [-].
  context->setShaderResources(hxGpuStagePixel, 15, 1, nullptr);
  context->drawIndexed(6, 0, 0);
  // Nine vertices overrun the 4-vertex buffer, so this draw is logged with its error.
  context->draw(9, 0);
  // Formats and topologies are logged as numbers: the index format as 57 and the topology as 4.
  EXPECT_STREQ(context->callLog(),
               "setRenderTargets(1,[target],-)\n"
               "setViewports(1,[0,0,2,2,0,1])\n"
               "clearRenderTargetView(target,[0,0.5,1,1])\n"
               "setVertexBuffers(0,2,[quad,inst],[20,16],[0,0])\n"
               "setIndexBuffer(idx,57,0)\n"
               "setInputLayout(layout)\n"
               "setVertexShader(vs)\n"
               "setPrimitiveTopology(4)\n"
               "setShaderResources(ps,15,1,[-])\n"
               "drawIndexed(6,0,0)\n"
               "draw(9,0) ! vertex range beyond its buffer\n");
  // Empties the log while logging stays on, so the next call is its only line.
  context->clearCallLog();
  context->setHullShader(nullptr);
  EXPECT_STREQ(context->callLog(), "setHullShader(-)\n");
  // After logging is switched off, the log reads empty and the draw is not recorded.
  context->setCallLog(false);
  context->draw(3, 0);
  EXPECT_STREQ(context->callLog(), "");
  rtv->release();
  t->release();
}

// device -> display device -> adapter -> factory, the intermediate links released again.
hxGpuResult factoryOf(hxGpuDevice* device, hxGpuFactory** factory) {
  hxGpuDisplayDevice* display = nullptr;
  hxGpuAdapter* adapter = nullptr;
  hxGpuResult result = device->queryDisplayDevice(&display);
  if (result == hxGpuOk) result = display->getParent(&adapter);
  if (result == hxGpuOk) result = adapter->getParent(factory);
  // Either link may still be null when an earlier step failed; only those obtained are released.
  if (adapter) adapter->release();
  if (display) display->release();
  return result;
}

TEST_F(Gpu, PresentWithSyncIntervalWaitsForTheNextVerticalBlank) {
  // Installed directly rather than through swapChain, so gPresented is not reset here.
  hxGpuSetPresenter(testPresenter);
  // A local window whose address serves as the handle for this chain.
  int window = 0;
  hxGpuFactory* factory = nullptr;
  ASSERT_EQ(factoryOf(device, &factory), hxGpuOk);
  hxGpuSwapChainDesc desc = {{4, 2, {60, 1}, 28, 0, 0}, {1, 0}, 0x20, 2, &window, 1, 0, 0};
  hxGpuSwapChain* chain = nullptr;
  ASSERT_EQ(factory->createSwapChain(device, &desc, &chain), hxGpuOk);
  factory->release();

  // A clock that moves 1 ms each time it is read: the waits are counted, not timed.
  static uint64_t now;
  now = 1000000000ull;
  // Every read advances the counter by 1000000 units. Against the 1000000000 per second that the
  // check below divides by 60, each read is 1 ms, so the wait is measured in reads rather than
  // real time.
  hxOsSetCounterSource([](void*) { return now += 1000000ull; }, nullptr);
  EXPECT_EQ(chain->present(1, 0), hxGpuOk);
  const uint64_t first = now;
  EXPECT_EQ(chain->present(1, 0), hxGpuOk);
  // 1000000000 / 60 = 16666666 units, so the sync-interval present had to read the counter at
  // least 17 times.
  EXPECT_GE(now - first, 1000000000ull / 60u);  // paced to the 60 Hz blank
  const uint64_t second = now;
  EXPECT_EQ(chain->present(0, 0), hxGpuOk);  // no sync interval: no wait
  // A present without a sync interval may read the counter at most twice.
  EXPECT_LE(now - second, 2000000ull);
  // Restores the default counter source so later tests see real time again.
  hxOsSetCounterSource(nullptr, nullptr);
  chain->release();
}
