// SMAA: the lookup tables as functions (coverage worked out by hand from the silhouette lines,
// the search codes from the edge bits of a pixel pair), and the three passes as a graph of the
// layer over a forward scene of a near-horizontal bar and a thin slab turned by 30 degrees: the
// edges against the luma rule worked out on the CPU from the scene's bytes, the stencil the edge
// pass leaves, the weights, and the blended picture against the unfiltered one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/render/scene/postprocess/post_process_pass.h"
#include "tests/pixels/colour_checks.h"
#include "tests/pixels/forward_pixels.h"
#include "tools/content/smaa_tables.h"

namespace {

// ---- the tables

struct CoverageCase {
  const char* shape;
  uint32_t start, end, dStart, dEnd;
  double sideA, sideB;
};
// Heights run from the start (x = 0) to the end (x = length = dStart + dEnd + 1); the pixel
// spans [dStart, dStart + 1]. A crossing on side A starts the line at +1/2, on side B at -1/2.
const CoverageCase kCoverage[] = {
    {"flat, one pixel", SmaaCrossNone, SmaaCrossNone, 0, 0, 0, 0},
    {"flat, long", SmaaCrossNone, SmaaCrossNone, 3, 5, 0, 0},
    {"crossings on both sides at both ends", SmaaCrossBoth, SmaaCrossBoth, 0, 0, 0, 0},
    {"a crossing on both sides against none", SmaaCrossBoth, SmaaCrossNone, 0, 0, 0, 0},
    // (0, 1/2) to (1, -1/2): a triangle of 1/2 x 1/2 / 2 on each side
    {"Z of one pixel", SmaaCrossA, SmaaCrossB, 0, 0, 0.125, 0.125},
    // (0, -1/2) to (4, 1/2), pixel by pixel: mean heights -3/8, -1/8, 1/8, 3/8
    {"Z of four, first", SmaaCrossB, SmaaCrossA, 0, 3, 0, 0.375},
    {"Z of four, second", SmaaCrossB, SmaaCrossA, 1, 2, 0, 0.125},
    {"Z of four, third", SmaaCrossB, SmaaCrossA, 2, 1, 0.125, 0},
    {"Z of four, last", SmaaCrossB, SmaaCrossA, 3, 0, 0.375, 0},
    // (0, 1/2) to (1/2, 0) to (1, 1/2): two triangles of 1/2 x 1/2 / 2
    {"U of one pixel", SmaaCrossA, SmaaCrossA, 0, 0, 0.25, 0},
    // (0, -1/2) to (1, 0) to (2, -1/2)
    {"U of two, first", SmaaCrossB, SmaaCrossB, 0, 1, 0, 0.25},
    {"U of two, second", SmaaCrossB, SmaaCrossB, 1, 0, 0, 0.25},
    // (0, 1/2) to (2, 0), then flat
    {"L of four, first", SmaaCrossA, SmaaCrossNone, 0, 3, 0.375, 0},
    {"L of four, second", SmaaCrossA, SmaaCrossNone, 1, 2, 0.125, 0},
    {"L of four, third", SmaaCrossA, SmaaCrossNone, 2, 1, 0, 0},
    // (0, 0) to (1, 0) to (2, 1/2): both-sided crossings count as none
    {"L with both-sided crossing, last", SmaaCrossBoth, SmaaCrossA, 1, 0, 0.25, 0},
    // (0, 1/2) to (65, -1/2) crosses 0 at 32.5, inside the middle pixel [32, 33]: heights
    // 1/130 and -1/130 at its sides, a triangle of 1/2 x 1/130 / 2 each side
    {"Z of 65, middle", SmaaCrossA, SmaaCrossB, 32, 32, 1.0 / 520, 1.0 / 520},
};

TEST(SmaaTables, CoverageOfPatternsWorkedByHand) {
  for (const CoverageCase& c : kCoverage) {
    const SmaaCoverage got = smaaCoverage(c.start, c.end, c.dStart, c.dEnd);
    EXPECT_NEAR(got.sideA, c.sideA, 1e-12) << c.shape;
    EXPECT_NEAR(got.sideB, c.sideB, 1e-12) << c.shape;
  }
}

TEST(SmaaTables, MirroredPatternsGiveMirroredCoverage) {
  // Read from the other end, an edge has the same coverage; with sides A and B swapped (patterns
  // 1 <-> 2) the two sides swap.
  auto swapSides = [](uint32_t p) { return ((p & 1) << 1) | ((p & 2) >> 1); };
  for (uint32_t start = 0; start < 4; ++start)
    for (uint32_t end = 0; end < 4; ++end)
      for (uint32_t dStart = 0; dStart <= kSmaaMaxDistance; ++dStart)
        for (uint32_t dEnd = 0; dEnd <= kSmaaMaxDistance; ++dEnd) {
          const SmaaCoverage c = smaaCoverage(start, end, dStart, dEnd);
          const SmaaCoverage reversed = smaaCoverage(end, start, dEnd, dStart);
          const SmaaCoverage swapped = smaaCoverage(swapSides(start), swapSides(end), dStart, dEnd);
          ASSERT_NEAR(c.sideA, reversed.sideA, 1e-12) << start << end << " " << dStart << " " << dEnd;
          ASSERT_NEAR(c.sideB, reversed.sideB, 1e-12) << start << end << " " << dStart << " " << dEnd;
          ASSERT_NEAR(c.sideA, swapped.sideB, 1e-12) << start << end << " " << dStart << " " << dEnd;
          ASSERT_NEAR(c.sideB, swapped.sideA, 1e-12) << start << end << " " << dStart << " " << dEnd;
        }
}

TEST(SmaaTables, EdgesWithoutABendCoverNothingAndEveryShapeItsTriangles) {
  // No bend at either end (no crossing, or crossings on both sides): nothing at any distance,
  // both ends at distance 0 included. Over a whole edge of length n the pixels add up to the
  // triangles between the line and the boundary: a Z n/8 on each side, a U n/4 on its side, an
  // L n/8 (a triangle of n/2 x 1/2).
  for (uint32_t d = 0; d <= kSmaaMaxDistance; ++d)
    for (uint32_t start : {SmaaCrossNone, SmaaCrossBoth})
      for (uint32_t end : {SmaaCrossNone, SmaaCrossBoth}) {
        const SmaaCoverage c = smaaCoverage(start, end, d, kSmaaMaxDistance - d);
        EXPECT_EQ(c.sideA + c.sideB, 0.0) << start << end << " " << d;
        const SmaaCoverage zero = smaaCoverage(start, end, 0, 0);
        EXPECT_EQ(zero.sideA + zero.sideB, 0.0);
      }
  for (uint32_t length = 1; length <= kSmaaMaxDistance + 1; ++length) {
    auto total = [&](uint32_t start, uint32_t end) {
      SmaaCoverage sum;
      for (uint32_t d = 0; d < length; ++d) {
        const SmaaCoverage c = smaaCoverage(start, end, d, length - 1 - d);
        sum.sideA += c.sideA;
        sum.sideB += c.sideB;
      }
      return sum;
    };
    const SmaaCoverage z = total(SmaaCrossA, SmaaCrossB), u = total(SmaaCrossB, SmaaCrossB),
                       l = total(SmaaCrossNone, SmaaCrossA);
    EXPECT_NEAR(z.sideA, length / 8.0, 1e-12) << length;
    EXPECT_NEAR(z.sideB, length / 8.0, 1e-12) << length;
    EXPECT_NEAR(u.sideB, length / 4.0, 1e-12) << length;
    EXPECT_EQ(u.sideA, 0.0) << length;
    EXPECT_NEAR(l.sideA, length / 8.0, 1e-12) << length;
    EXPECT_EQ(l.sideB, 0.0) << length;
  }
}

// Edge bits of a pixel pair: along (the edge's own bit) and crossing, near and far pixel.
struct SearchCase {
  bool alongNear, alongFar, crossingNear, crossingFar;
  uint8_t towardsStart, towardsEnd;
};
// Towards the start a pixel's crossing bit stands between it and the next pixel on (the edge ends
// after it); towards the end between it and the pixel before (the edge ends before it).
const SearchCase kSearch[16] = {
    {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 3, 3},
    {0, 0, 1, 0, 0, 0}, {1, 0, 1, 0, 1, 0}, {0, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 1, 0},
    {0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 1, 1}, {0, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 2, 1},
    {0, 0, 1, 1, 0, 0}, {1, 0, 1, 1, 1, 0}, {0, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 0},
};

TEST(SmaaTables, SearchCodesOfTheSixteenEdgeBitCombinations) {
  const std::vector<uint8_t> texels = smaaSearchTexels();
  ASSERT_EQ(texels.size(), size_t(kSmaaSearchWidth) * kSmaaSearchHeight);
  std::vector<bool> used(texels.size(), false);
  for (const SearchCase& c : kSearch) {
    // One fetch weights the near pixel 3/4 and the far one 1/4: round(4 x value) = 3 near + far.
    const uint32_t along = 3 * c.alongNear + c.alongFar, crossing = 3 * c.crossingNear + c.crossingFar;
    const uint8_t codes[2] = {c.towardsStart, c.towardsEnd};
    for (uint32_t table = 0; table < 2; ++table) {
      SCOPED_TRACE(testing::Message() << "along " << c.alongNear << c.alongFar << ", crossing " << c.crossingNear
                                      << c.crossingFar << ", table " << table);
      EXPECT_EQ(smaaSearchCode(table == 1, c.alongNear, c.alongFar, c.crossingNear, c.crossingFar), codes[table]);
      const size_t at = crossing * kSmaaSearchWidth + table * kSmaaSearchCodes + along;
      EXPECT_EQ(texels[at], 85 * codes[table]);
      used[at] = true;
    }
  }
  // The codes no pair of bits gives read as a stop.
  for (size_t i = 0; i < texels.size(); ++i)
    if (!used[i]) {
      EXPECT_EQ(texels[i], 0) << "texel " << i;
    }
}

TEST(SmaaTables, TextureFilesHoldTheTablesAtTheSharedSizes) {
  const TextureFile area = smaaAreaTexture();
  EXPECT_EQ(area.format, uint32_t(hxGpuFormatR8G8Unorm));
  EXPECT_EQ(area.viewFormat, uint32_t(hxGpuFormatR8G8Unorm));
  EXPECT_EQ(area.width, kSmaaAreaSide);
  EXPECT_EQ(area.height, kSmaaAreaSide);
  ASSERT_EQ(area.table.size(), 1u);
  EXPECT_EQ(area.table[0].rowPitch, 2 * kSmaaAreaSide);
  ASSERT_EQ(area.texels.size(), size_t(2) * kSmaaAreaSide * kSmaaAreaSide);
  // Texel (start x tile + dStart, end x tile + dEnd): side A in red, side B in green, x 255.
  const struct {
    uint32_t start, end, dStart, dEnd;
    uint8_t red, green;
  } texels[] = {
      {SmaaCrossA, SmaaCrossB, 0, 0, 32, 32},      // 1/8
      {SmaaCrossB, SmaaCrossA, 0, 3, 0, 96},       // 3/8 = 95.6
      {SmaaCrossA, SmaaCrossA, 0, 0, 64, 0},       // 1/4 = 63.75
      {SmaaCrossNone, SmaaCrossNone, 32, 32, 0, 0},
      {SmaaCrossA, SmaaCrossB, 32, 32, 0, 0},      // 1/520 of 255 rounds to 0
      {SmaaCrossA, SmaaCrossB, 0, 32, 124, 0},     // mean height 1/2 - 1/66: 0.48485 x 255 = 123.6
  };
  for (const auto& t : texels) {
    const size_t x = t.start * kSmaaAreaTile + t.dStart, y = t.end * kSmaaAreaTile + t.dEnd;
    EXPECT_EQ(area.texels[(y * kSmaaAreaSide + x) * 2], t.red) << t.start << t.end << " " << t.dStart << " " << t.dEnd;
    EXPECT_EQ(area.texels[(y * kSmaaAreaSide + x) * 2 + 1], t.green) << t.start << t.end << " " << t.dStart;
  }
  const TextureFile search = smaaSearchTexture();
  EXPECT_EQ(search.format, uint32_t(hxGpuFormatR8Unorm));
  EXPECT_EQ(search.width, kSmaaSearchWidth);
  EXPECT_EQ(search.height, kSmaaSearchHeight);
  EXPECT_EQ(search.texels, smaaSearchTexels());
}

// ---- the passes

constexpr const char* kAreaTable = "engine/texture/postprocess/smaa/AreaTexDX10.tex";
constexpr const char* kSearchTable = "engine/texture/postprocess/smaa/SearchTex.tex";

// The display luma the edge rule compares: of the stored sRGB bytes of the scene.
double lumaOf(Rgba c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }

// A stored sRGB byte as the linear byte the layer's UNORM output stores of it.
uint8_t linearByte(uint8_t stored) { return uint8_t(byteOf(srgbToLinear(stored / 255.0))); }

class SmaaPixels : public ForwardPixels {
 protected:
  // Straight at the origin from 10 units: 26.5 pixels a unit at depth 0.
  void SetUp() override {
    ForwardPixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camera.setLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  }

  // The generated tables where the weight pass loads them.
  void writeTables() {
    write(std::string(kAreaTable) + "_win_d3d", smaaAreaTexture().bytes());
    write(std::string(kSearchTable) + "_win_d3d", smaaSearchTexture().bytes());
  }

  // A bar 6.4 x 0.8 rising 1 in 12 above the middle (its top edge steps every 12 pixels) and a
  // slab 0.6 x 2.6 turned by 30 degrees below it, both thin in depth so that no side face shows;
  // lit head-on, over black: both within rows 60-187.
  struct Shape {
    const char* name;
    float width, height, y, angle;
  };
  static constexpr Shape kShapes[] = {{"bar", 6.4f, 0.8f, 1.2f, 0.0831412f}, {"slab", 0.6f, 2.6f, -1.0f, 0.5235988f}};
  static constexpr float kDepth = 0.05f;
  void scene() {
    const std::string lit = plainSet("lit");
    for (const Shape& s : kShapes)
      turn(node(box(s.name, {0, 0, 0}, {s.width, s.height, kDepth}, lit), 0, s.y, 0), s.angle);
    light({0, 0, -1}, {0.8f, 0.8f, 0.8f});
  }
  static void turn(hxSceneNode* n, float angle) {
    n->world.m[0] = std::cos(angle), n->world.m[1] = std::sin(angle);
    n->world.m[4] = -std::sin(angle), n->world.m[5] = std::cos(angle);
  }

  // How much of pixel (x, y) the shape's front face covers, from 8 x 8 samples against its four
  // projected corners.
  double coverage(const Shape& s, uint32_t x, uint32_t y) const {
    const float c = std::cos(s.angle), n = std::sin(s.angle);
    std::pair<float, float> corners[4];
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      const float u = signs[i][0] * s.width / 2, v = signs[i][1] * s.height / 2;
      corners[i] = screenOf({u * c - v * n, s.y + u * n + v * c, kDepth / 2});
    }
    uint32_t inside = 0;
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        const float px = x + (i + 0.5f) / 8, py = y + (j + 0.5f) / 8;
        int positive = 0;
        for (int k = 0; k < 4; ++k) {
          const auto [ax, ay] = corners[k];
          const auto [bx, by] = corners[(k + 1) % 4];
          positive += (bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0;
        }
        inside += positive == 0 || positive == 4;
      }
    return inside / 64.0;
  }

  // The layer's graph: scene colour -> edges -> weights -> blending (with the scene colour) ->
  // the layer's output.
  struct Nodes {
    hxPostProcessNode *edges, *weights, *blending;
  };
  Nodes smaaGraph() {
    hxPostProcessGraph* graph = layer->postProcess;
    Nodes n = {graph->addNode(PostProcessPassSmaaEdgeDetection, "smaaEdges", 1),
               graph->addNode(PostProcessPassSmaaWeightCalculation, "smaaWeights", 1),
               graph->addNode(PostProcessPassSmaaNeighborBlending, "smaaBlending", 1)};
    EXPECT_TRUE(n.edges && n.weights && n.blending);
    if (!n.edges || !n.weights || !n.blending) return n;
    hxPostProcessGraph::link(n.edges, 0, hxPostProcessMarker(InputSceneColor));
    hxPostProcessGraph::link(n.weights, 0, n.edges);
    hxPostProcessGraph::link(n.blending, 0, hxPostProcessMarker(InputSceneColor));
    hxPostProcessGraph::link(n.blending, 1, n.weights);
    hxPostProcessGraph::link(&hxPostProcessGraph::layerOutputNode, 0, n.blending);
    graph->setRoot(n.edges);
    return n;
  }

  // One frame of the scene through the graph: what each pass left.
  struct Frame {
    Image scene{0, 0}, edges{0, 0}, weights{0, 0}, result{0, 0};
    std::vector<uint32_t> depthStencil;  // D24S8 texels: depth in the low 24 bits
  };
  Frame run() {
    Frame f;
    const Nodes n = smaaGraph();
    if (!n.edges || !n.weights || !n.blending) return f;
    uint32_t depthIndex = 0;
    Hooks hooks;
    hooks.beforeTransparency = [&] { depthIndex = layer->frameCounter % hxRenderLayerDepthBuffers; };
    frames(1, hooks);
    EXPECT_TRUE(n.edges->target && n.weights->target);
    if (!n.edges->target || !n.weights->target) return f;
    f.scene = offScreenScene();
    f.edges = result(n.edges->target->texture);
    f.weights = result(n.weights->target->texture);
    f.result = result();
    hxGpuTexture2D* depth = layer->depthTextures[depthIndex];
    gpu()->readBack(depth, 0);
    f.depthStencil.resize(size_t(kGoldenSide) * kGoldenSide);
    for (uint32_t y = 0; y < kGoldenSide; ++y)
      std::memcpy(&f.depthStencil[size_t(y) * kGoldenSide],
                  depth->subresourceData(0) + size_t(y) * depth->subresourceRowPitch(0), kGoldenSide * 4);
    return f;
  }

  static bool edgeAt(const Image& edges, uint32_t x, uint32_t y) {
    const Rgba e = edges.at(x, y);
    return e.r != 0 || e.g != 0;
  }

  // Every pixel's edge bits against the luma rule on the scene's bytes (left and top neighbour,
  // the border's missing neighbour being the pixel itself); pixels within 0.002 of the threshold
  // may go either way. Returns how many pixels have an edge.
  static uint32_t expectEdgesByTheLumaRule(const Frame& f) {
    uint32_t marked = 0;
    for (uint32_t y = 0; y < kGoldenSide; ++y)
      for (uint32_t x = 0; x < kGoldenSide; ++x) {
        const double l = lumaOf(f.scene.at(x, y));
        const double left = std::abs(l - lumaOf(f.scene.at(x ? x - 1 : 0, y)));
        const double top = std::abs(l - lumaOf(f.scene.at(x, y ? y - 1 : 0)));
        const Rgba e = f.edges.at(x, y);
        if (std::abs(left - 0.1) > 0.002) {
          EXPECT_EQ(int(e.r), left >= 0.1 ? 255 : 0) << x << ", " << y;
        }
        if (std::abs(top - 0.1) > 0.002) {
          EXPECT_EQ(int(e.g), top >= 0.1 ? 255 : 0) << x << ", " << y;
        }
        EXPECT_EQ(e.b + e.a, 0) << x << ", " << y;
        marked += edgeAt(f.edges, x, y);
      }
    return marked;
  }

  // Pixels with no edge in their 3 x 3 block keep their colour: the decoded input as the UNORM
  // output stores it.
  static void expectUnchangedAwayFromEdges(const Frame& f, bool everywhere) {
    for (uint32_t y = 0; y < kGoldenSide; ++y)
      for (uint32_t x = 0; x < kGoldenSide; ++x) {
        bool nearEdge = false;
        for (uint32_t j = y ? y - 1 : 0; j <= std::min(y + 1, kGoldenSide - 1); ++j)
          for (uint32_t i = x ? x - 1 : 0; i <= std::min(x + 1, kGoldenSide - 1); ++i) nearEdge |= edgeAt(f.edges, i, j);
        if (nearEdge && !everywhere) continue;
        const Rgba s = f.scene.at(x, y);
        ASSERT_TRUE(near(f.result.at(x, y), {linearByte(s.r), linearByte(s.g), linearByte(s.b), 255}, 1))
            << x << ", " << y;
      }
  }
};

TEST_F(SmaaPixels, ThreePassesMarkEdgesAndTurnStairStepsIntoGradients) {
  writeTables();
  scene();
  const Frame f = run();
  ASSERT_EQ(f.edges.width(), kGoldenSide);
  // Every program and both tables opened (a missing file is named in the engine's log), no draw
  // skipped by the back end (a program it cannot run is logged "not drawable ... skipped").
  for (const std::string& m : log.messages()) {
    EXPECT_EQ(m.find("engine/shader/"), std::string::npos) << m;
    EXPECT_EQ(m.find("engine/texture/postprocess/"), std::string::npos) << m;
  }
  EXPECT_EQ(deviceLog().find("skipped"), std::string::npos) << deviceLog();
  EXPECT_EQ(deviceLog().find("not drawable"), std::string::npos) << deviceLog();

  // Edges: exactly where the luma rule puts them.
  EXPECT_GT(expectEdgesByTheLumaRule(f), 400u);
  // Pictured opaque (the target's alpha is 0).
  Image edges = f.edges;
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) edges.set(x, y, {f.edges.at(x, y).r, f.edges.at(x, y).g, 0, 255});
  EXPECT_TRUE(matchesGolden("smaa_edges", edges));

  // Stencil: 0 exactly where the edge pass wrote, 0xFF elsewhere; depth untouched (the faces
  // nearer than the cleared 1, the background at 1).
  Image stencil(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) {
      const uint32_t s = f.depthStencil[size_t(y) * kGoldenSide + x] >> 24;
      ASSERT_EQ(s, edgeAt(f.edges, x, y) ? 0u : 0xFFu) << x << ", " << y;
      stencil.set(x, y, {uint8_t(s), uint8_t(s), uint8_t(s), 255});
    }
  EXPECT_TRUE(matchesGolden("smaa_stencil", stencil));
  const auto [barX, barY] = pixelOf({0, kShapes[0].y, 0});
  EXPECT_LT(f.depthStencil[size_t(barY) * kGoldenSide + barX] & 0xFFFFFF, 0xFFFFFFu) << "the bar's depth";
  EXPECT_EQ(f.depthStencil[5 * kGoldenSide + 5] & 0xFFFFFF, 0xFFFFFFu) << "the background's depth";

  // Weights: only on the side an edge is found, none beyond half a pixel, and some.
  uint32_t weighted = 0;
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) {
      const Rgba w = f.weights.at(x, y), e = f.edges.at(x, y);
      if (!e.g) {
        EXPECT_EQ(w.r + w.g, 0) << x << ", " << y;
      }
      if (!e.r) {
        EXPECT_EQ(w.b + w.a, 0) << x << ", " << y;
      }
      EXPECT_LE(std::max({w.r, w.g, w.b, w.a}), 128) << x << ", " << y;
      weighted += (w.r | w.g | w.b | w.a) != 0;
    }
  EXPECT_GT(weighted, 200u);

  // The picture: unchanged away from edges; each pixel between the darkest and the brightest of
  // itself and its four neighbours (a blend of them); along a scan line through the bar's top
  // edge, the two values of the stair steps become a gradient.
  expectUnchangedAwayFromEdges(f, false);
  for (uint32_t y = 1; y + 1 < kGoldenSide; ++y)
    for (uint32_t x = 1; x + 1 < kGoldenSide; ++x) {
      int lo = 255, hi = 0;
      const std::pair<uint32_t, uint32_t> around[] = {{x, y}, {x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& [i, j] : around) {
        lo = std::min<int>(lo, linearByte(f.scene.at(i, j).g));
        hi = std::max<int>(hi, linearByte(f.scene.at(i, j).g));
      }
      const int g = f.result.at(x, y).g;
      ASSERT_TRUE(g >= lo - 1 && g <= hi + 1) << x << ", " << y << ": " << g << " outside " << lo << " .. " << hi;
    }
  // The top edge's line at the middle: 0.4 cos(a) above the bar's centre, 0.4 sin(a) left of it.
  const float a = kShapes[0].angle;
  const auto [edgeX, edgeY] = pixelOf({-0.4f * std::sin(a), kShapes[0].y + 0.4f * std::cos(a), 0});
  std::set<int> before, after;
  for (int32_t x = edgeX - 48; x <= edgeX + 48; ++x) {
    before.insert(linearByte(f.scene.at(uint32_t(x), uint32_t(edgeY)).g));
    after.insert(f.result.at(uint32_t(x), uint32_t(edgeY)).g);
  }
  EXPECT_EQ(before.size(), 2u) << "the aliased edge";
  EXPECT_GE(after.size(), 8u) << "the smoothed edge";

  // Against the true outlines: over the pixels a shape's outline crosses, the picture lies nearer
  // to coverage x the face's colour than the aliased one does.
  for (const Shape& s : kShapes) {
    const double colour = linearByte(texelAt(f.scene, {0, s.y, 0}).g);
    double aliased = 0, smoothed = 0;
    uint32_t pixels = 0;
    for (uint32_t y = 0; y < kGoldenSide; ++y)
      for (uint32_t x = 0; x < kGoldenSide; ++x) {
        const double c = coverage(s, x, y);
        if (c < 0.05 || c > 0.95) continue;
        aliased += std::abs(linearByte(f.scene.at(x, y).g) - c * colour);
        smoothed += std::abs(f.result.at(x, y).g - c * colour);
        ++pixels;
      }
    ASSERT_GT(pixels, 100u) << s.name;
    // Measured: bar 9.8 against 56.0 per pixel, slab 18.6 against 50.5.
    EXPECT_LT(smoothed, 0.5 * aliased) << s.name << ": mean error " << smoothed / pixels << " against "
                                       << aliased / pixels << " aliased";
  }

  // The golden: rows 60-187 unfiltered above, filtered below, both as the UNORM output stores
  // linear light.
  Image picture(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide / 2; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) {
      const Rgba s = f.scene.at(x, y + 60);
      picture.set(x, y, {linearByte(s.r), linearByte(s.g), linearByte(s.b), 255});
      picture.set(x, y + kGoldenSide / 2, f.result.at(x, y + 60));
    }
  EXPECT_TRUE(matchesGolden("smaa_result", picture));
}

// The edge rule on its own, the edge pass as the one node of a graph over pairs of colours side
// by side: an edge where the display lumas (0.2126 r + 0.7152 g + 0.0722 b of the stored bytes)
// differ by at least 0.1. Greys step across the threshold; pure colours tell the weights apart:
// red against green differ though their means match, and against black or a grey of near their
// own luma each weight alone decides.
// A namespace of its own: its colours share names with the other picture tests'.
namespace edge_rule {

struct EdgeCase {
  const char* pair;
  Rgba a, b;
  bool edge;
};
constexpr Rgba kBlack = {0, 0, 0, 255}, kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};
constexpr Rgba grey(uint8_t v) { return {v, v, v, 255}; }
const EdgeCase kEdgeCases[] = {
    {"grey 0 | 23: 0.090", kBlack, grey(23), false},
    {"grey 0 | 25: 0.098", kBlack, grey(25), false},
    {"grey 0 | 26: 0.102", kBlack, grey(26), true},
    {"grey 0 | 40: 0.157", kBlack, grey(40), true},
    {"grey 0 | 120: 0.471", kBlack, grey(120), true},
    {"grey 100 | 126: 0.102", grey(100), grey(126), true},
    {"red | green: 0.2126 against 0.7152", kRed, kGreen, true},
    {"red | black: 0.2126", kRed, kBlack, true},
    {"blue | black: 0.0722", kBlue, kBlack, false},
    {"green | grey 170: 0.7152 against 0.6667", kGreen, grey(170), false},
    {"red | grey 60: 0.2126 against 0.2353", kRed, grey(60), false},
};

class SmaaEdgePixels : public EnginePixels {};

TEST_F(SmaaEdgePixels, EdgesWhereDisplayLumasDifferByAtLeastATenth) {
  // Case k in rows (columns, turned) 4k .. 4k + 3: colour a left of (above) column (row) 32, b
  // from it on; the pixel at 32 alone compares across the pair.
  constexpr uint32_t kSide = 64, kSplit = 32;
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "top edges" : "left edges");
    Image image(kSide, kSide);
    image.fill(kBlack);
    for (uint32_t k = 0; k < std::size(kEdgeCases); ++k)
      for (uint32_t along = 4 * k; along < 4 * k + 4; ++along)
        for (uint32_t across = 0; across < kSide; ++across) {
          const Rgba c = across < kSplit ? kEdgeCases[k].a : kEdgeCases[k].b;
          turned ? image.set(along, across, c) : image.set(across, along, c);
        }
    const hxGpuTexture2DDesc desc = {kSide, kSide, 1, 1, hxGpuFormatR8G8B8A8Typeless, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindShaderResource, 0, 0};
    const hxGpuSubresourceData data = {image.texels().data(), uint32_t(image.texels().size()), kSide * 4, 0};
    const hxGpuShaderResourceViewDesc srgbDesc = {hxGpuFormatR8G8B8A8UnormSrgb, hxGpuSrvDimensionTexture2D, 0,
                                                  hxGpuAllMips};
    hxGpuTexture2D* texture = nullptr;
    hxGpuShaderResourceView* view = nullptr;
    ASSERT_EQ(device()->createTexture2D(&desc, &data, &texture), hxGpuOk);
    ASSERT_EQ(device()->createShaderResourceView(texture, &srgbDesc, &view), hxGpuOk);
    const Image edges = runPass(PostProcessPassSmaaEdgeDetection, kSide, view, nullptr, nullptr, {1.0, 0.1, 2.0});
    view->release();
    texture->release();
    ASSERT_EQ(edges.width(), kSide);
    for (uint32_t k = 0; k < std::size(kEdgeCases); ++k)
      for (uint32_t along = 4 * k + 1; along < 4 * k + 3; ++along)
        for (uint32_t across = kSplit - 2; across <= kSplit + 2; ++across) {
          const Rgba e = turned ? edges.at(along, across) : edges.at(across, along);
          const int expected = across == kSplit && kEdgeCases[k].edge ? 255 : 0;
          EXPECT_EQ(int(turned ? e.g : e.r), expected) << kEdgeCases[k].pair << " at " << across;
          EXPECT_EQ(int(turned ? e.r : e.g), 0) << kEdgeCases[k].pair << " at " << across;
        }
  }
}

}  // namespace edge_rule

TEST_F(SmaaPixels, WithoutTheTablesTheBlendIsACopy) {
  // A package without the two tables: the cache names each file, their null views read 0, every
  // weight is 0 and the picture passes unchanged, while the edges and the stencil are made.
  scene();
  const Frame f = run();
  ASSERT_EQ(f.edges.width(), kGoldenSide);
  EXPECT_TRUE(log.contains("AreaTexDX10.tex"));
  EXPECT_TRUE(log.contains("SearchTex.tex"));
  EXPECT_GT(expectEdgesByTheLumaRule(f), 400u);
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) {
      const Rgba w = f.weights.at(x, y);
      ASSERT_EQ(w.r + w.g + w.b + w.a, 0) << x << ", " << y;
      ASSERT_EQ(f.depthStencil[size_t(y) * kGoldenSide + x] >> 24, edgeAt(f.edges, x, y) ? 0u : 0xFFu);
    }
  expectUnchangedAwayFromEdges(f, true);
}

}  // namespace
