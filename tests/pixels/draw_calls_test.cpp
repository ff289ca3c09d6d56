// Draw calls on the GL back end: a vertex buffer written between two draws of one frame, and a
// table of draw kinds in 64 x 64 cells (plain, indexed at byte offsets with a base vertex,
// instanced at step rates 1, 2 and 0, a strip cut by its restart index, a list holding 0xFFFF as
// a vertex, a start instance with the instance's index, the pixel's position). Each picture also
// has pixels worked out by hand from the vertices and Direct3D's rules.
#include <cstring>
#include <vector>

#include "tests/pixels/draw_fixture.h"

namespace {

constexpr Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
               kWhite = {255, 255, 255, 255}, kYellow = {255, 255, 0, 255}, kMagenta = {255, 0, 255, 255},
               kBlack = {0, 0, 0, 255};

class DrawCallsTest : public DrawPixelsTest {
 protected:
  void expectDrawn(uint64_t before) {
    EXPECT_EQ(context->drawCount(), before + 1) << context->lastError();
  }
};

// A default buffer written with updateSubresource and a dynamic one mapped with discard, each
// between two draws: the first draw keeps the first quad, the second draws the new one.
TEST_F(DrawCallsTest, AVertexBufferWrittenBetweenTwoDrawsShowsBothQuads) {
  EXPECT_TRUE(picture("buffer_update", [&](const FixtureTarget& target) {
    begin(target, "vsPlain", "psColor");
    plainInput();
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    PixelsVertex first[4], second[4];
    // Top half: updateSubresource.
    quad(first, 16, 16, 112, 112, kRed);
    quad(second, 144, 16, 240, 112, kGreen);
    hxGpuBuffer* updated = buffer(sizeof(first), hxGpuBindVertexBuffer, first);
    vertexBuffer(0, updated, sizeof(PixelsVertex));
    uint64_t before = context->drawCount();
    context->draw(4, 0);
    expectDrawn(before);
    context->updateSubresource(updated, 0, nullptr, second, 0, 0);
    before = context->drawCount();
    context->draw(4, 0);
    expectDrawn(before);
    // Bottom half: a discard map.
    quad(first, 16, 144, 112, 240, kBlue);
    quad(second, 144, 144, 240, 240, kYellow);
    hxGpuBuffer* mapped = buffer(sizeof(first), hxGpuBindVertexBuffer, nullptr, hxGpuUsageDynamic, hxGpuCpuAccessWrite);
    vertexBuffer(0, mapped, sizeof(PixelsVertex));
    for (const PixelsVertex* vertices : {first, second}) {
      hxGpuMappedSubresource m = {};
      ASSERT_EQ(context->map(mapped, 0, hxGpuMapWriteDiscard, 0, &m), hxGpuOk);
      std::memcpy(m.data, vertices, sizeof(first));
      context->unmap(mapped, 0);
      before = context->drawCount();
      context->draw(4, 0);
      expectDrawn(before);
    }
  }));
  expectPixels({
      {"first, updated", 64, 64, kRed},
      {"second, updated", 192, 64, kGreen},
      {"first, mapped", 64, 192, kBlue},
      {"second, mapped", 192, 192, kYellow},
      {"between", 128, 64, kBlack},
  });
}

// Cell k of the 4 x 4 table: its top-left pixel.
constexpr uint32_t cellX(uint32_t k) { return 64 * (k % 4); }
constexpr uint32_t cellY(uint32_t k) { return 64 * (k / 4); }

TEST_F(DrawCallsTest, EachDrawKindDrawsItsCell) {
  // Instanced cells: a 24 x 24 quad at a cell's pixel 4, 4, moved by each instance's offset
  // (0, 0), (32, 0), (0, 32), (32, 32) in pixels; colours per instance from slot 2.
  const Rgba instanceColours[4] = {kRed, kGreen, kBlue, kWhite};
  auto clipOffset = [](float dx, float dy) { return std::vector<float>{dx / 128, -dy / 128}; };
  EXPECT_TRUE(picture("draw_calls", [&](const FixtureTarget& target) {
    begin(target, "vsPlain", "psColor");
    plainInput();
    hxGpuVertexShader* plain = vertexShader("vsPlain");
    hxGpuPixelShader* colour = pixelShader("psColor");
    uint64_t before = 0;
    auto vertices = [&](const std::vector<PixelsVertex>& v) {
      vertexBuffer(0, buffer(uint32_t(v.size() * sizeof(PixelsVertex)), hxGpuBindVertexBuffer, v.data()),
                   sizeof(PixelsVertex));
    };
    auto indices = [&](const void* bytes, uint32_t size, uint32_t format, uint32_t offset) {
      context->setIndexBuffer(buffer(size, hxGpuBindIndexBuffer, bytes), format, offset);
    };
    auto cellQuad = [](uint32_t k, Rgba c, std::vector<PixelsVertex>& v, uint32_t at) {
      quad(&v[at], float(cellX(k) + 8), float(cellY(k) + 8), float(cellX(k) + 56), float(cellY(k) + 56), c);
    };

    // 0: draw, a strip.
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    std::vector<PixelsVertex> v(4);
    cellQuad(0, kRed, v, 0);
    vertices(v);
    before = context->drawCount();
    context->draw(4, 0);
    expectDrawn(before);

    // 1 and 2: lists of indices past a byte offset and a start index, with base vertex 4 (the
    // first four vertices would fill the whole target).
    context->setPrimitiveTopology(hxGpuTopologyTriangleList);
    const uint16_t narrow[] = {9, 9, 0, 1, 2, 2, 1, 3};       // offset 2 bytes, start index 1
    const uint32_t wide[] = {9, 9, 9, 0, 1, 2, 2, 1, 3};      // offset 4 bytes, start index 2
    struct Indexed {
      uint32_t cell;
      Rgba colour;
      const void* indices;
      uint32_t bytes, format, offset, start;
    };
    for (const Indexed& row : {Indexed{1, kGreen, narrow, sizeof(narrow), hxGpuFormatR16Uint, 2, 1},
                               Indexed{2, kBlue, wide, sizeof(wide), hxGpuFormatR32Uint, 4, 2}}) {
      v.assign(8, {});
      quad(&v[0], 0, 0, 256, 256, kMagenta);
      cellQuad(row.cell, row.colour, v, 4);
      vertices(v);
      indices(row.indices, row.bytes, row.format, row.offset);
      before = context->drawCount();
      context->drawIndexed(6, row.start, 4);
      expectDrawn(before);
    }

    // 3, 4, 5: instanced at colour step rates 1, 2 and 0.
    context->setVertexShader(vertexShader("vsInstanced"));
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    const uint16_t strip[] = {0, 1, 2, 3};
    indices(strip, sizeof(strip), hxGpuFormatR16Uint, 0);
    std::vector<float> offsets;
    for (float dy : {0.0f, 32.0f}) {
      for (float dx : {0.0f, 32.0f}) {
        const std::vector<float> o = clipOffset(dx, dy);
        offsets.insert(offsets.end(), o.begin(), o.end());
      }
    }
    hxGpuBuffer* offsetBuffer = buffer(uint32_t(offsets.size() * 4), hxGpuBindVertexBuffer, offsets.data());
    vertexBuffer(1, offsetBuffer, 8);
    uint8_t colourBytes[16];
    for (int i = 0; i < 4; ++i) {
      const Rgba& c = instanceColours[i];
      const uint8_t b[4] = {c.r, c.g, c.b, c.a};
      std::memcpy(colourBytes + 4 * i, b, 4);
    }
    vertexBuffer(2, buffer(16, hxGpuBindVertexBuffer, colourBytes), 4);
    const uint32_t rates[3] = {1, 2, 0};
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t k = 3 + i;
      const hxGpuInputElementDesc elements[3] = {
          {"HX_POSITION", 0, hxGpuFormatR32G32Float, 0, 0, hxGpuInputPerVertex, 0},
          {"HX_OFFSET", 0, hxGpuFormatR32G32Float, 1, 0, hxGpuInputPerInstance, 1},
          {"COLOR", 0, hxGpuFormatR8G8B8A8Unorm, 2, 0, hxGpuInputPerInstance, rates[i]},
      };
      context->setInputLayout(layout(elements, 3, "float2 p : HX_POSITION0; float2 o : HX_OFFSET0; float4 c : COLOR0;"));
      v.assign(4, {});
      quad(&v[0], float(cellX(k) + 4), float(cellY(k) + 4), float(cellX(k) + 28), float(cellY(k) + 28), kBlack);
      vertices(v);
      before = context->drawCount();
      context->drawIndexedInstanced(4, 4, 0, 0, 0);
      expectDrawn(before);
    }

    // 6: a strip of two quads cut by 0xFFFF between them; uncut, the strip would join them.
    context->setVertexShader(plain);
    context->setPixelShader(colour);
    plainInput();
    v.assign(8, {});
    quad(&v[0], float(cellX(6) + 4), float(cellY(6) + 8), float(cellX(6) + 24), float(cellY(6) + 56), kYellow);
    quad(&v[4], float(cellX(6) + 40), float(cellY(6) + 8), float(cellX(6) + 60), float(cellY(6) + 56), kYellow);
    vertices(v);
    const uint16_t cut[] = {0, 1, 2, 3, 0xFFFF, 4, 5, 6, 7};
    indices(cut, sizeof(cut), hxGpuFormatR16Uint, 0);
    before = context->drawCount();
    context->drawIndexed(9, 0, 0);
    expectDrawn(before);

    // 7: a list whose quad takes vertex 0xFFFF as its top-right corner.
    context->setPrimitiveTopology(hxGpuTopologyTriangleList);
    v.assign(65536, {});
    PixelsVertex corners[4];
    cellQuad(7, kMagenta, v, 0);
    std::memcpy(corners, v.data(), sizeof(corners));
    v[0xFFFF] = corners[2];
    v[2] = corners[3];
    vertices(v);
    const uint16_t list[] = {0, 1, 0xFFFF, 0xFFFF, 1, 2};
    indices(list, sizeof(list), hxGpuFormatR16Uint, 0);
    before = context->drawCount();
    context->drawIndexed(6, 0, 0);
    expectDrawn(before);

    // 8: instances 3 and 4 (start instance 3) read offsets 3 and 4; SV_InstanceID counts 0, 1.
    context->setVertexShader(vertexShader("vsInstanceId"));
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    const hxGpuInputElementDesc idElements[2] = {
        {"HX_POSITION", 0, hxGpuFormatR32G32Float, 0, 0, hxGpuInputPerVertex, 0},
        {"HX_OFFSET", 0, hxGpuFormatR32G32Float, 1, 0, hxGpuInputPerInstance, 1},
    };
    context->setInputLayout(layout(idElements, 2, "float2 p : HX_POSITION0; float2 o : HX_OFFSET0;"));
    std::vector<float> startOffsets;
    for (float dx : {128.0f, 128.0f, 128.0f, 0.0f, 32.0f}) {  // the first three would land in cell 10
      const std::vector<float> o = clipOffset(dx, 0);
      startOffsets.insert(startOffsets.end(), o.begin(), o.end());
    }
    vertexBuffer(1, buffer(uint32_t(startOffsets.size() * 4), hxGpuBindVertexBuffer, startOffsets.data()), 8);
    v.assign(4, {});
    quad(&v[0], float(cellX(8) + 4), float(cellY(8) + 8), float(cellX(8) + 28), float(cellY(8) + 56), kBlack);
    vertices(v);
    indices(strip, sizeof(strip), hxGpuFormatR16Uint, 0);
    before = context->drawCount();
    context->drawIndexedInstanced(4, 2, 0, 0, 3);
    expectDrawn(before);

    // 9: colour from the pixel's position, with every clip coordinate doubled: the same place, w 2.
    context->setVertexShader(vertexShader("vsDoubled"));
    context->setPixelShader(pixelShader("psPosition"));
    plainInput();
    v.assign(4, {});
    quad(&v[0], float(cellX(9)), float(cellY(9)), float(cellX(9) + 64), float(cellY(9) + 64), kBlack);
    vertices(v);
    before = context->drawCount();
    context->draw(4, 0);
    expectDrawn(before);
  }));
  // Instanced cells: sub-quad i of a cell at pixel (4 + 32 (i % 2), 4 + 32 (i / 2)), 24 wide.
  auto sub = [](uint32_t k, uint32_t i, uint32_t* x, uint32_t* y) {
    *x = cellX(k) + 16 + 32 * (i % 2);
    *y = cellY(k) + 16 + 32 * (i / 2);
  };
  std::vector<ExpectedPixel> table = {
      {"draw", cellX(0) + 32, cellY(0) + 32, kRed},
      {"16-bit indices, offset, start, base vertex", cellX(1) + 32, cellY(1) + 32, kGreen},
      {"16-bit: outside the quad (base vertex skips the full quad)", cellX(1) + 4, cellY(1) + 4, kBlack},
      {"32-bit indices, offset, start, base vertex", cellX(2) + 32, cellY(2) + 32, kBlue},
      {"strip, first part", cellX(6) + 14, cellY(6) + 32, kYellow},
      {"strip, cut: nothing between", cellX(6) + 32, cellY(6) + 32, kBlack},
      {"strip, second part", cellX(6) + 50, cellY(6) + 32, kYellow},
      {"list through vertex 0xFFFF", cellX(7) + 32, cellY(7) + 32, kMagenta},
      {"list: top-right corner", cellX(7) + 50, cellY(7) + 14, kMagenta},
      {"start instance 3: SV_InstanceID 0", cellX(8) + 16, cellY(8) + 32, {64, 0, 0, 255}},
      {"start instance 3: SV_InstanceID 1", cellX(8) + 48, cellY(8) + 32, {191, 0, 0, 255}},
      {"start instance 3: instances 0-2 not drawn", cellX(10) + 16, cellY(10) + 32, kBlack},
      // Red (x + 0.5) / 64, green (y + 0.5) / 64 of the cell's pixel, blue w / 4 = 0.5.
      {"SV_Position at 8, 40 of its cell", cellX(9) + 8, cellY(9) + 40, {34, 161, 128, 255}},
      {"SV_Position at 60, 2 of its cell", cellX(9) + 60, cellY(9) + 2, {241, 10, 128, 255}},
  };
  // Step rate 1: a colour per instance; 2: one per two instances; 0: the first for all.
  const uint32_t colourOf[3][4] = {{0, 1, 2, 3}, {0, 0, 1, 1}, {0, 0, 0, 0}};
  const char* rateNames[3] = {"step rate 1", "step rate 2", "step rate 0"};
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t x, y;
      sub(3 + r, i, &x, &y);
      table.push_back({rateNames[r], x, y, instanceColours[colourOf[r][i]]});
    }
  }
  expectPixels(table);
}

}  // namespace
