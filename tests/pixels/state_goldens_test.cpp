// Pictures of the state objects on GL: the engine's own blend, depth-stencil and rasterizer rows
// (made by the shared resources, as the game makes them) and cases beside them, each in a cell of
// its own; viewports with their depth ranges; and a D16-family depth buffer read through its
// R16_UNORM view. Each picture matches its golden, and a short table of pixels worked out by hand
// from the vertices and the rules (which a remade golden cannot change) is checked besides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/gfx_device.h"
#include "engine/render/shared_resources.h"
#include "platform/gfx/format.h"
#include "tests/pixels/draw_fixture.h"
#include "tests/pixels/golden.h"
#include "tests/support/test_heap.h"

// A namespace of the file's own: its cells and colours share names with the other picture tests'.
namespace {
namespace state_goldens {

constexpr float kSide = float(kGoldenSide);

struct Vertex {
  float x, y, z;
  uint8_t color[4];
};
static_assert(sizeof(Vertex) == 16);

const hxGpuInputElementDesc kElements[2] = {
    {"HX_POSITION", 0, hxGpuFormatR32G32B32Float, 0, 0, hxGpuInputPerVertex, 0},
    {"COLOR", 0, hxGpuFormatR8G8B8A8Unorm, 0, 12, hxGpuInputPerVertex, 0},
};
constexpr char kSignature[] = "float3 p : HX_POSITION0; float4 c : COLOR0;";

// A point given in target pixels (row 0 at the top) and its depth, in clip space.
Vertex at(float px, float py, float z, Rgba c) { return {px / (kSide / 2) - 1, 1 - py / (kSide / 2), z, {c.r, c.g, c.b, c.a}}; }

// Two triangles over x0..x1, y0..y1 in pixels, counter-clockwise as seen in the target, or
// clockwise; colours at the left and right edges.
void addQuad(std::vector<Vertex>& v, float x0, float y0, float x1, float y1, float z, Rgba left, Rgba right,
          bool clockwise = false) {
  const Vertex tl = at(x0, y0, z, left), bl = at(x0, y1, z, left), tr = at(x1, y0, z, right), br = at(x1, y1, z, right);
  if (clockwise) {
    v.insert(v.end(), {tl, tr, bl, tr, br, bl});
  } else {
    v.insert(v.end(), {tl, bl, tr, tr, bl, br});
  }
}
void addQuad(std::vector<Vertex>& v, float x0, float y0, float x1, float y1, float z, Rgba c, bool clockwise = false) {
  addQuad(v, x0, y0, x1, y1, z, c, c, clockwise);
}

std::vector<int> channels(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// Whether two colours agree within the goldens' channel tolerance.
bool near(Rgba a, Rgba b) {
  auto close = [](int x, int y) { return x - y <= int(kGoldenChannelTolerance) && y - x <= int(kGoldenChannelTolerance); };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

float unit(uint8_t v) { return float(v) / 255.0f; }

class StatePictureTest : public DrawPixelsTest {
 protected:
  void SetUp() override {
    DrawPixelsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    device->addRef();  // the wrapper takes one reference; the fixture keeps its own
    gfx = hxGfxDevice::create(heap.get(), device);
    ASSERT_NE(gfx, nullptr);
    shared.createBlendStates(gfx);
    shared.createRasterizerStates(gfx);
    shared.createDepthStencilStates(gfx);
    context->setVertexShader(vertexShader("statesVs"));
    context->setInputLayout(layout(kElements, 2, kSignature));
    context->setPrimitiveTopology(hxGpuTopologyTriangleList);
    context->setPixelShader(pixelShader("statesColor"));
    target = colorTarget();
    targetView = viewOf(target);
    const hxGpuViewport full = {0, 0, kSide, kSide, 0, 1};
    context->setViewports(1, &full);
  }

  void TearDown() override {
    if (context) context->clearState();
    if (gfx) {
      shared.releaseStates();
      hxGfxDevice::destroy(gfx);
    }
    DrawPixelsTest::TearDown();
  }

  hxGpuTexture2D* colorTarget() {
    const hxGpuTexture2DDesc desc = {kGoldenSide, kGoldenSide, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindRenderTarget | hxGpuBindShaderResource, 0, 0};
    hxGpuTexture2D* t = nullptr;
    EXPECT_EQ(device->createTexture2D(&desc, nullptr, &t), hxGpuOk);
    return keep(t);
  }
  hxGpuRenderTargetView* viewOf(hxGpuTexture2D* texture) {
    const hxGpuRenderTargetViewDesc desc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
    hxGpuRenderTargetView* v = nullptr;
    EXPECT_EQ(device->createRenderTargetView(texture, &desc, &v), hxGpuOk);
    return keep(v);
  }
  // A depth buffer of the picture's size: storage format, bind flags, the view's format.
  hxGpuDepthStencilView* depthBuffer(uint32_t format, uint32_t bind, uint32_t viewFormat, hxGpuTexture2D** texture = nullptr) {
    const hxGpuTexture2DDesc desc = {kGoldenSide, kGoldenSide, 1, 1, format, {1, 0}, hxGpuUsageDefault, bind, 0, 0};
    hxGpuTexture2D* t = nullptr;
    EXPECT_EQ(device->createTexture2D(&desc, nullptr, &t), hxGpuOk);
    keep(t);
    if (texture) *texture = t;
    const hxGpuDepthStencilViewDesc viewDesc = {viewFormat, hxGpuDsvDimensionTexture2D, 0, 0};
    hxGpuDepthStencilView* v = nullptr;
    EXPECT_EQ(device->createDepthStencilView(t, &viewDesc, &v), hxGpuOk);
    return keep(v);
  }
  void clear(hxGpuRenderTargetView* view, Rgba c) {
    const float color[4] = {unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
    context->clearRenderTargetView(view, color);
  }
  hxGpuBlendState* blend(const hxGpuBlendDesc& desc) {
    hxGpuBlendState* s = nullptr;
    EXPECT_EQ(device->createBlendState(&desc, &s), hxGpuOk);
    return keep(s);
  }
  hxGpuDepthStencilState* depthStencil(const hxGpuDepthStencilDesc& desc) {
    hxGpuDepthStencilState* s = nullptr;
    EXPECT_EQ(device->createDepthStencilState(&desc, &s), hxGpuOk);
    return keep(s);
  }
  hxGpuRasterizerState* rasterizer(const hxGpuRasterizerDesc& desc) {
    hxGpuRasterizerState* s = nullptr;
    EXPECT_EQ(device->createRasterizerState(&desc, &s), hxGpuOk);
    return keep(s);
  }
  void setBlend(hxGpuBlendState* state, const float* factor = nullptr) {
    static const float kZero[4] = {0, 0, 0, 0};
    context->setBlendState(state, factor ? factor : kZero, 0xFFFFFFFF);
  }
  // One quad, in pixels.
  void drawQuad(float x0, float y0, float x1, float y1, float z, Rgba c) {
    std::vector<Vertex> v;
    addQuad(v, x0, y0, x1, y1, z, c);
    draw(v);
  }
  // The table's pixels in the picture.
  void expect(const Image& picture, const std::vector<ExpectedPixel>& table) {
    shown = picture;
    expectPixels(table);
  }
  // Unbinds everything and reads the picture back.
  Image finish() {
    context->clearState();
    return readBackImage(context, target);
  }
  void draw(const std::vector<Vertex>& v) {
    vertexBuffer(0, buffer(uint32_t(v.size() * sizeof(Vertex)), hxGpuBindVertexBuffer, v.data()), sizeof(Vertex));
    const uint64_t before = context->drawCount();
    context->draw(uint32_t(v.size()), 0);
    EXPECT_EQ(context->drawCount(), before + 1) << context->lastError();
  }

  TestHeap heap{4u << 20};
  hxGfxDevice* gfx = nullptr;
  hxGfxSharedResources shared{};
  hxGpuTexture2D* target = nullptr;
  hxGpuRenderTargetView* targetView = nullptr;
};

constexpr Rgba kLight = {200, 200, 200, 255}, kDark = {50, 50, 50, 255};

// A checker of 16 x 16 squares over the whole picture, light where (x / 16 + y / 16) is even.
std::vector<Vertex> checker() {
  std::vector<Vertex> v;
  for (uint32_t y = 0; y < kGoldenSide; y += 16)
    for (uint32_t x = 0; x < kGoldenSide; x += 16)
      addQuad(v, float(x), float(y), float(x + 16), float(y + 16), 0, ((x / 16 + y / 16) & 1) ? kDark : kLight);
  return v;
}

// Cells of 64 x 64, four to a row. The blend pictures draw over x 8..56, y 8..56 of a cell:
// magenta at alpha 128 / 255 in the top half, and alpha from 0 to 1 left to right below.
constexpr uint32_t kCell = 64;
std::vector<Vertex> sourceQuads(uint32_t cell) {
  const float x = float(cell % 4 * kCell), y = float(cell / 4 * kCell);
  std::vector<Vertex> v;
  addQuad(v, x + 8, y + 8, x + 56, y + 32, 0, {255, 0, 255, 128});
  addQuad(v, x + 8, y + 32, x + 56, y + 56, 0, {255, 0, 255, 0}, {255, 0, 255, 255});
  return v;
}

hxGpuBlendDesc sameForAll(const hxGpuRenderTargetBlendDesc& row) {
  hxGpuBlendDesc d = {};
  for (hxGpuRenderTargetBlendDesc& t : d.renderTarget) t = row;
  return d;
}

TEST_F(StatePictureTest, BlendStates) {
  // Two targets for the independent cells: the checker goes into both.
  hxGpuTexture2D* second = colorTarget();
  hxGpuRenderTargetView* secondView = viewOf(second);
  hxGpuRenderTargetView* both[2] = {targetView, secondView};
  context->setRenderTargets(2, both, nullptr);
  context->setRasterizerState(shared.rasterizerStates[0]);
  context->setDepthStencilState(shared.depthStencilStates[3], 0);
  setBlend(shared.blendStates[0]);
  context->setPixelShader(pixelShader("statesTwoTargets"));
  draw(checker());
  context->setPixelShader(pixelShader("statesColor"));
  context->setRenderTargets(1, &targetView, nullptr);
  // The engine's eight rows, factor 0.
  for (uint32_t row = 0; row < hxBlendStateCount; ++row) {
    setBlend(shared.blendStates[row]);
    draw(sourceQuads(row));
  }
  const uint32_t one = hxGpuBlendOne, zero = hxGpuBlendZero, add = hxGpuBlendOpAdd;
  // 8: the blend factor and its inverse.
  const float factor[4] = {0.25f, 0.5f, 0.75f, 1};
  setBlend(blend(sameForAll({1, hxGpuBlendFactor, hxGpuBlendInvFactor, add, hxGpuBlendFactor, hxGpuBlendInvFactor, add,
                             hxGpuColorWriteAll})),
           factor);
  draw(sourceQuads(8));
  // 9 and 10: min on colour with max on alpha, and the other way round.
  setBlend(blend(sameForAll({1, one, one, hxGpuBlendOpMin, one, one, hxGpuBlendOpMax, hxGpuColorWriteAll})));
  draw(sourceQuads(9));
  setBlend(blend(sameForAll({1, one, one, hxGpuBlendOpMax, one, one, hxGpuBlendOpMin, hxGpuColorWriteAll})));
  draw(sourceQuads(10));
  // 11: dual source, the destination scaled by one minus the second output (0.25, 0.5, 1, 0.5).
  context->setPixelShader(pixelShader("statesDualSource"));
  setBlend(blend(sameForAll({1, zero, hxGpuBlendInvSrc1Color, add, zero, hxGpuBlendInvSrc1Alpha, add, hxGpuColorWriteAll})));
  draw(sourceQuads(11));
  // 12: independent blending, target 0 alpha-blended, target 1 added with red and green written;
  // target 1's cell is shown in cell 13.
  context->setPixelShader(pixelShader("statesTwoTargets"));
  hxGpuBlendDesc independent = {};
  independent.independentBlendEnable = 1;
  independent.renderTarget[0] = {1, hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, add, hxGpuBlendSrcAlpha,
                                 hxGpuBlendInvSrcAlpha, add, hxGpuColorWriteAll};
  independent.renderTarget[1] = {1, one, one, add, one, one, add, 1 | 2};
  for (uint32_t i = 2; i < 8; ++i) independent.renderTarget[i] = independent.renderTarget[0];
  setBlend(blend(independent));
  context->setRenderTargets(2, both, nullptr);
  draw(sourceQuads(12));
  Image picture = finish();
  const Image secondPicture = readBackImage(context, second);
  ASSERT_EQ(picture.width(), kGoldenSide);
  ASSERT_EQ(secondPicture.width(), kGoldenSide);
  Image cell(kCell, kCell);
  for (uint32_t y = 0; y < kCell; ++y)
    for (uint32_t x = 0; x < kCell; ++x) cell.set(x, y, secondPicture.at(kCell * 0 + x, kCell * 3 + y));
  picture.paste(cell, kCell * 1, kCell * 3);

  // Magenta at alpha a = 128 / 255 over the light square (200 / 255, alpha 1) at (20, 20) of a
  // cell, channel by channel, rounded: s a + d (1 - a) gives 128 + 99.6 and 99.6; a a + (1 - a)
  // gives 64.3 + 127.
  auto in = [](uint32_t cell, const char* what, Rgba c) {
    return ExpectedPixel{what, cell % 4 * kCell + 20, cell / 4 * kCell + 20, c};
  };
  expect(picture, {
                                in(0, "row 0, blending off", {255, 0, 255, 128}),
                                in(1, "row 1, one + one", {255, 200, 255, 255}),
                                in(2, "row 2, alpha blend", {228, 100, 228, 191}),
                                in(3, "row 3, nothing written", {200, 200, 200, 255}),
                                in(4, "row 4, s a + d a; alpha s", {228, 100, 228, 128}),
                                in(5, "row 5, s + d (1 - a); alpha d (1 - a)", {255, 100, 255, 127}),
                                in(6, "row 6, s + d a; alpha s + d a", {255, 100, 255, 255}),
                                in(7, "row 7, s + d a; alpha d a", {255, 100, 255, 128}),
                                in(8, "factor (0.25, 0.5, 0.75, 1)", {214, 100, 241, 128}),
                                in(9, "min colour, max alpha", {200, 0, 200, 255}),
                                in(10, "max colour, min alpha", {255, 200, 255, 128}),
                                in(11, "dual source: d (1 - (0.25, 0.5, 1, 0.5))", {150, 100, 0, 128}),
                                in(12, "independent, target 0 alpha-blended", {228, 100, 228, 191}),
                                in(13, "independent, target 1 added, red and green written", {255, 200, 200, 255}),
                                in(14, "the checker alone", kLight),
                            });
  EXPECT_TRUE(matchesGolden("blend_states", picture));
}

constexpr Rgba kBackground = {30, 30, 30, 255}, kGrey = {128, 128, 128, 255}, kRed = {220, 40, 40, 255},
               kBlue = {40, 80, 220, 255}, kGreen = {40, 200, 80, 255};

TEST_F(StatePictureTest, DepthStencilStates) {
  hxGpuDepthStencilView* depth = depthBuffer(hxGpuFormatD24UnormS8Uint, hxGpuBindDepthStencil, hxGpuFormatD24UnormS8Uint);
  context->setRenderTargets(1, &targetView, depth);
  clear(targetView, kBackground);
  context->clearDepthStencilView(depth, hxGpuClearDepth | hxGpuClearStencil, 1, 0);
  context->setRasterizerState(shared.rasterizerStates[0]);
  hxGpuBlendState* opaque = shared.blendStates[0];
  hxGpuBlendState* noColour = shared.blendStates[3];
  auto origin = [](uint32_t cell) { return std::pair<float, float>(float(cell % 4 * kCell), float(cell / 4 * kCell)); };
  auto inCell = [&](uint32_t cell, float x0, float y0, float x1, float y1, float z, Rgba c) {
    const auto [x, y] = origin(cell);
    drawQuad(x + x0, y + y0, x + x1, y + y1, z, c);
  };
  // Cells 0-3, the depth rows: a grey blocker at depth 0.5 (left), the row's red quad at 0.75
  // (top two thirds), a blue probe at 0.8 (bottom two thirds) that passes only where nothing
  // nearer was written.
  setBlend(opaque);
  for (uint32_t row = 0; row < 4; ++row) {
    context->setDepthStencilState(shared.depthStencilStates[0], 0);
    inCell(row, 8, 8, 32, 56, 0.5f, kGrey);
    context->setDepthStencilState(shared.depthStencilStates[row], 0);
    inCell(row, 8, 8, 56, 40, 0.75f, kRed);
    context->setDepthStencilState(shared.depthStencilStates[0], 0);
    inCell(row, 8, 24, 56, 56, 0.8f, kBlue);
  }
  // Cell 4: row 4 writes reference 1 under its red quad; row 5 then passes green where it equals 1.
  context->setDepthStencilState(shared.depthStencilStates[4], 1);
  inCell(4, 8, 8, 56, 40, 0.5f, kRed);
  context->setDepthStencilState(shared.depthStencilStates[5], 1);
  inCell(4, 8, 24, 56, 56, 0.5f, kGreen);
  // Cell 5: reference 2 written on the left without colour; row 5 with 2 draws blue only there.
  setBlend(noColour);
  context->setDepthStencilState(shared.depthStencilStates[4], 2);
  inCell(5, 8, 8, 32, 56, 0.5f, kRed);
  setBlend(opaque);
  context->setDepthStencilState(shared.depthStencilStates[5], 2);
  inCell(5, 8, 8, 56, 56, 0.5f, kBlue);

  // Cells 6-11, one stencil operation each from a known start value, shown by two stencil-equal
  // quads: green on the left where the stencil holds the right result, red on the right where it
  // holds what the mistaken mapping would give.
  auto stencilState = [&](uint32_t pass, uint32_t func, uint8_t writeMask) {
    const hxGpuStencilOpDesc face = {hxGpuStencilKeep, hxGpuStencilKeep, pass, func};
    return depthStencil({0, hxGpuDepthWriteZero, hxGpuCompareLess, 1, 0xFF, writeMask, face, face});
  };
  hxGpuDepthStencilState* set = stencilState(hxGpuStencilReplace, hxGpuCompareAlways, 0xFF);
  hxGpuDepthStencilState* equal = stencilState(hxGpuStencilKeep, hxGpuCompareEqual, 0);
  struct Op {
    const char* name;
    uint8_t start;
    uint32_t op;
    uint8_t result, mistaken;
  };
  const Op ops[] = {
      {"INCR_SAT at 255", 255, hxGpuStencilIncrSat, 255, 0},
      {"INCR at 255", 255, hxGpuStencilIncr, 0, 255},
      {"DECR_SAT at 0", 0, hxGpuStencilDecrSat, 0, 255},
      {"DECR at 0", 0, hxGpuStencilDecr, 255, 0},
      {"INVERT of 0x0F", 0x0F, hxGpuStencilInvert, 0xF0, 0x0F},
      {"REPLACE with 0x5A", 0, hxGpuStencilReplace, 0x5A, 0},
  };
  for (uint32_t i = 0; i < 6; ++i) {
    const Op& op = ops[i];
    const uint32_t cell = 6 + i;
    setBlend(noColour);
    context->setDepthStencilState(set, op.start);
    inCell(cell, 8, 8, 56, 56, 0.5f, kRed);
    context->setDepthStencilState(stencilState(op.op, hxGpuCompareAlways, 0xFF), 0x5A);
    inCell(cell, 8, 8, 56, 56, 0.5f, kRed);
    setBlend(opaque);
    context->setDepthStencilState(equal, op.result);
    inCell(cell, 8, 8, 32, 56, 0.5f, kGreen);
    context->setDepthStencilState(equal, op.mistaken);
    inCell(cell, 32, 8, 56, 56, 0.5f, kRed);
  }
  const Image picture = finish();
  ASSERT_EQ(picture.width(), kGoldenSide);

  std::vector<ExpectedPixel> hand;
  // Regions of the depth cells: A blocker and row quad, B row quad, C all three, D row quad and
  // probe, E blocker and probe, F probe.
  struct Region {
    const char* name;
    uint32_t x, y;
  };
  const Region regions[6] = {{"A", 20, 16}, {"B", 44, 16}, {"C", 20, 32}, {"D", 44, 32}, {"E", 20, 48}, {"F", 44, 48}};
  const Rgba depthRows[4][6] = {
      {kGrey, kRed, kGrey, kRed, kGrey, kBlue},  // 0: tested and written
      {kRed, kRed, kRed, kBlue, kGrey, kBlue},   // 1: no test, and so no write
      {kGrey, kRed, kGrey, kBlue, kGrey, kBlue}, // 2: tested, not written
      {kRed, kRed, kRed, kBlue, kGrey, kBlue},   // 3: neither
  };
  static const char* kRowNames[4] = {"depth row 0", "depth row 1", "depth row 2", "depth row 3"};
  for (uint32_t row = 0; row < 4; ++row)
    for (uint32_t r = 0; r < 6; ++r)
      hand.push_back({kRowNames[row], row * kCell + regions[r].x, regions[r].y, depthRows[row][r]});
  hand.push_back({"row 4 red", 0 * kCell + 44, kCell + 16, kRed});
  hand.push_back({"row 5 equal to row 4's reference", 0 * kCell + 44, kCell + 32, kGreen});
  hand.push_back({"row 5 where row 4 wrote nothing", 0 * kCell + 44, kCell + 48, kBackground});
  hand.push_back({"row 5 where 2 was written", 1 * kCell + 20, kCell + 32, kBlue});
  hand.push_back({"row 5 where 0 remains", 1 * kCell + 44, kCell + 32, kBackground});
  for (uint32_t i = 0; i < 6; ++i) {
    const uint32_t cell = 6 + i;
    hand.push_back({ops[i].name, cell % 4 * kCell + 20, cell / 4 * kCell + 32, kGreen});
    hand.push_back({ops[i].name, cell % 4 * kCell + 44, cell / 4 * kCell + 32, kBackground});
  }
  expect(picture, hand);
  EXPECT_TRUE(matchesGolden("depth_stencil_states", picture));
}

TEST_F(StatePictureTest, RasterizerStates) {
  constexpr float kSmall = 32;  // cells of 32 x 32, eight to a row
  constexpr Rgba kBack = {20, 20, 60, 255}, kOrange = {240, 160, 40, 255}, kCyan = {40, 200, 220, 255},
                 kMagenta = {220, 40, 200, 255};
  hxGpuDepthStencilView* depth = depthBuffer(hxGpuFormatD24UnormS8Uint, hxGpuBindDepthStencil, hxGpuFormatD24UnormS8Uint);
  context->setRenderTargets(1, &targetView, depth);
  clear(targetView, kBack);
  context->clearDepthStencilView(depth, hxGpuClearDepth | hxGpuClearStencil, 1, 0);
  setBlend(shared.blendStates[0]);
  context->setDepthStencilState(shared.depthStencilStates[0], 0);
  auto cellOrigin = [&](uint32_t cell) { return std::pair<float, float>(float(cell % 8) * kSmall, float(cell / 8) * kSmall); };
  // A triangle pointing up, clockwise as seen in the target in the order given, else reversed.
  auto triangle = [&](uint32_t cell, bool clockwise, float z, Rgba c) {
    const auto [x, y] = cellOrigin(cell);
    const Vertex a = at(x + 2, y + 30, z, c), top = at(x + 16, y + 2, z, c), b = at(x + 30, y + 30, z, c);
    draw(clockwise ? std::vector<Vertex>{a, top, b} : std::vector<Vertex>{a, b, top});
  };
  // Cells 0-17: each of the engine's nine rows on a clockwise and a counter-clockwise triangle.
  for (uint32_t row = 0; row < hxRasterizerStateCount; ++row) {
    context->setRasterizerState(shared.rasterizerStates[row]);
    triangle(2 * row, true, 0.5f, kOrange);
    triangle(2 * row + 1, false, 0.5f, kOrange);
  }
  // Cells 32-37: a grey quad, then a coplanar one through a row without bias (drawn: LESS_EQUAL
  // passes equal depths) and through the biased row of the same culling (pushed behind, hidden).
  struct Bias {
    uint32_t row;
    bool clockwise;  // the winding the row keeps
  };
  const Bias biases[6] = {{1, false}, {6, false}, {2, true}, {7, true}, {0, false}, {8, false}};
  for (uint32_t i = 0; i < 6; ++i) {
    const auto [x, y] = cellOrigin(32 + i);
    std::vector<Vertex> grey, top;
    addQuad(grey, x + 4, y + 4, x + 28, y + 28, 0.5f, kGrey);
    addQuad(top, x + 4, y + 4, x + 28, y + 28, 0.5f, kCyan, biases[i].clockwise);
    context->setRasterizerState(shared.rasterizerStates[0]);
    draw(grey);
    context->setRasterizerState(shared.rasterizerStates[biases[i].row]);
    draw(top);
  }
  // Cells 48 and 49: a triangle past the far plane, clipped with depth clip on (row 0) and drawn
  // at depth 1 with it off.
  context->setRasterizerState(shared.rasterizerStates[0]);
  triangle(48, false, 1.5f, kMagenta);
  context->setRasterizerState(rasterizer({hxGpuFillSolid, hxGpuCullNone, 1, 0, 0, 0, 0, 0, 0, 0}));
  triangle(49, false, 1.5f, kMagenta);
  const Image picture = finish();
  ASSERT_EQ(picture.width(), kGoldenSide);

  // By hand, for each row and winding: kept or culled (front faces counter-clockwise in all
  // rows); a solid triangle covers its cell's point (16, 20), a wireframe one never does.
  struct Kept {
    bool wireframe;
    bool clockwise, counterClockwise;
  };
  const Kept kept[9] = {
      {false, true, true},  {false, false, true}, {false, true, false},  // none, back, front culled
      {true, true, true},   {true, false, true},  {true, true, false},   // the same in wireframe
      {false, false, true}, {false, true, false}, {false, true, true},   // back, front, none, biased
  };
  for (uint32_t row = 0; row < 9; ++row) {
    for (uint32_t w = 0; w < 2; ++w) {
      const bool drawn = w == 0 ? kept[row].clockwise : kept[row].counterClockwise;
      const auto [x, y] = cellOrigin(2 * row + w);
      uint32_t covered = 0;
      for (uint32_t py = 0; py < 32; ++py)
        for (uint32_t px = 0; px < 32; ++px) covered += near(picture.at(uint32_t(x) + px, uint32_t(y) + py), kOrange);
      EXPECT_EQ(covered > 0, drawn) << "row " << row << (w == 0 ? " clockwise" : " counter-clockwise");
      const Rgba centre = picture.at(uint32_t(x) + 16, uint32_t(y) + 20);
      EXPECT_TRUE(near(centre, drawn && !kept[row].wireframe ? kOrange : kBack))
          << "row " << row << (w == 0 ? " clockwise" : " counter-clockwise") << " centre "
          << ::testing::PrintToString(channels(centre));
    }
  }
  std::vector<ExpectedPixel> hand;
  for (uint32_t i = 0; i < 6; ++i) {
    const auto [x, y] = cellOrigin(32 + i);
    hand.push_back({i % 2 ? "biased row: behind the coplanar quad" : "row without bias: equal depth passes",
                    uint32_t(x) + 16, uint32_t(y) + 16, i % 2 ? kGrey : kCyan});
  }
  hand.push_back({"past the far plane, depth clip on", 0 * 32 + 16, 6 * 32 + 20, kBack});
  hand.push_back({"past the far plane, depth clip off", 1 * 32 + 16, 6 * 32 + 20, kMagenta});
  expect(picture, hand);
  EXPECT_TRUE(matchesGolden("rasterizer_states", picture));
}

TEST_F(StatePictureTest, Viewports) {
  constexpr Rgba kYellow = {230, 220, 40, 255}, kCyan = {40, 200, 220, 255};
  hxGpuDepthStencilView* depth = depthBuffer(hxGpuFormatD24UnormS8Uint, hxGpuBindDepthStencil, hxGpuFormatD24UnormS8Uint);
  context->setRenderTargets(1, &targetView, depth);
  clear(targetView, kBackground);
  context->clearDepthStencilView(depth, hxGpuClearDepth, 1, 0);
  context->setRasterizerState(shared.rasterizerStates[0]);
  // Direct3D's default depth state: LESS, written. A grey wall at depth 0.5 over everything.
  drawQuad(0, 0, kSide, kSide, 0.5f, kGrey);
  // Four draws of the whole clip space at z 0.5, each in a viewport of its own: 64 wide, the top
  // half, with its depth range; z 0.5 lands halfway through the range, in front of the wall
  // where that is below 0.5.
  struct Port {
    float minDepth, maxDepth;
    Rgba color;
  };
  const Port ports[4] = {{0, 1, kRed}, {0, 0.5f, kGreen}, {0.5f, 1, kBlue}, {0.2f, 0.4f, kYellow}};
  for (uint32_t i = 0; i < 4; ++i) {
    const hxGpuViewport viewport = {64.0f * float(i), 0, 64, 128, ports[i].minDepth, ports[i].maxDepth};
    context->setViewports(1, &viewport);
    drawQuad(0, 0, kSide, kSide, 0.5f, ports[i].color);
  }
  // Four viewports bound at once: only the first (the bottom-left quarter) is drawn into.
  const hxGpuViewport four[4] = {
      {0, 128, 128, 128, 0, 1}, {128, 128, 128, 128, 0, 1}, {0, 0, 128, 128, 0, 1}, {128, 0, 128, 128, 0, 1}};
  context->setViewports(4, four);
  drawQuad(0, 0, kSide, kSide, 0, kCyan);
  const Image picture = finish();
  ASSERT_EQ(picture.width(), kGoldenSide);
  expect(picture, {
                                {"range 0..1: 0.5, not less than the wall", 32, 64, kGrey},
                                {"range 0..0.5: 0.25", 96, 64, kGreen},
                                {"range 0.5..1: 0.75", 160, 64, kGrey},
                                {"range 0.2..0.4: 0.3", 224, 64, kYellow},
                                {"the first of four viewports", 64, 192, kCyan},
                                {"the second of four viewports", 192, 192, kGrey},
                                {"beside the first viewport's edge", 130, 192, kGrey},
                                {"inside its edge", 126, 192, kCyan},
                            });
  EXPECT_TRUE(matchesGolden("viewports", picture));
}

TEST_F(StatePictureTest, DepthFamily) {
  // R16_TYPELESS storage, drawn into through its D16_UNORM view and read through R16_UNORM.
  hxGpuTexture2D* depthTexture = nullptr;
  hxGpuDepthStencilView* depth = depthBuffer(53, hxGpuBindDepthStencil | hxGpuBindShaderResource, hxGpuFormatD16Unorm,
                                             &depthTexture);
  context->setRenderTargets(1, &targetView, depth);
  clear(targetView, kBackground);
  context->clearDepthStencilView(depth, hxGpuClearDepth, 1, 0);
  context->setRasterizerState(shared.rasterizerStates[0]);
  // Bands at depths 0, 0.25, 0.5 and 0.75 over the top half, the rest left at 1; below, depth
  // from 0 to 1 left to right.
  std::vector<Vertex> v;
  const float bands[4] = {0, 0.25f, 0.5f, 0.75f};
  const float edges[5] = {0, 64, 128, 192, 224};
  for (uint32_t i = 0; i < 4; ++i) addQuad(v, edges[i], 0, edges[i + 1], 128, bands[i], kGrey);
  const Vertex tl = at(0, 128, 0, kGrey), bl = at(0, kSide, 0, kGrey), tr = at(kSide, 128, 1, kGrey),
               br = at(kSide, kSide, 1, kGrey);
  v.insert(v.end(), {tl, bl, tr, tr, bl, br});
  draw(v);
  // The depth as grey, texel by texel.
  context->setRenderTargets(1, &targetView, nullptr);
  const hxGpuShaderResourceViewDesc viewDesc = {56, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
  hxGpuShaderResourceView* view = nullptr;
  ASSERT_EQ(device->createShaderResourceView(depthTexture, &viewDesc, &view), hxGpuOk);
  keep(view);
  context->setShaderResources(hxGpuStagePixel, 0, 1, &view);
  context->setPixelShader(pixelShader("statesDepth"));
  drawQuad(0, 0, kSide, kSide, 0, kGrey);
  const Image picture = finish();
  ASSERT_EQ(picture.width(), kGoldenSide);
  // D16: round(65535 d); read back as that / 65535, then round(255 x): 0.25 -> 16384 -> 63.75;
  // 0.5 -> 32768 -> 127.5019; 0.75 -> 49151 -> 191.25.
  expect(picture, {
                                {"depth 0", 32, 64, {0, 0, 0, 255}},
                                {"depth 0.25", 96, 64, {64, 64, 64, 255}},
                                {"depth 0.5", 160, 64, {128, 128, 128, 255}},
                                {"depth 0.75", 208, 64, {191, 191, 191, 255}},
                                {"cleared to 1", 240, 64, {255, 255, 255, 255}},
                            });
  EXPECT_TRUE(matchesGolden("depth_family", picture));
}

}  // namespace state_goldens
}  // namespace
