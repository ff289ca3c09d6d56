// The temporal anti-aliasing combine on the engine's drawing path: the layer's temporal mode on,
// the default graph writing each frame's display colour into the history ring (bloom scale 0, so
// that it is the scene's own colour), the combine and the copy into the layer's output, the
// clock stepping 1/60 s. The camera looks straight down -z from z = 10 with tan(fov / 2) = 0.5,
// so that on the plane z = 0 a pixel is 10 / 256 wide; one light shines along -z, so every face
// turned to the camera is lit 0.8 (stored 231) over the black sky.
// What the combine must give, worked out from the half-pixel step of odd frames:
// - a static picture keeps its edges where a single frame has them (the mean place of a thin
//   bar's coverage), with values between the bar and the sky along them that a single frame
//   never has, and stays still: consecutive frames agree although they alternate projections;
// - something moving leaves no trace more than one frame's motion behind it, and keeps its full
//   colour up to its leading edge (the previous frames saw sky there, at another depth);
// - a reset frame (history reset after a resize or set as a quality change sets it) and a frame
//   whose projection cannot be inverted (near = far) are this frame's picture alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/pixels/skinned_bar.h"

namespace {

constexpr float kPixel = 10.0f / 256.0f;  // world units per pixel on the plane z = 0
constexpr Vector3 kToward = {0, 0, -1};   // the light's direction of travel
constexpr double kLit = 0.8;              // a face turned to the camera

float fov() { return 2.0f * std::atan(0.5f); }

// Sky: every channel below 3.
bool sky(Rgba c) { return c.r < 3 && c.g < 3 && c.b < 3; }

class TaaPixels : public SkinnedBarPixels {
 protected:
  TaaPixels() : SkinnedBarPixels(Graph::DefaultBloom) {}

  void SetUp() override {
    SkinnedBarPixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camera.setLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(fov(), 1.0f, 1.0f, 100.0f);
    camera.toneMap[hxToneMapBloomScale] = 0.0f;
    light(kToward, {float(kLit), float(kLit), float(kLit)});
    lit = plainSet("lit");
  }

  void temporal(bool on) {
    layer->mode = on ? layer->mode | RenderLayerModeTemporalAA : layer->mode & ~uint32_t(RenderLayerModeTemporalAA);
  }

  // One frame; the layer's output.
  Image next() {
    frames(1);
    return result();
  }

  // A box of size (w, h) in pixels whose front face lies on z = 0, its top-left corner at pixel
  // coordinates (x, y) (0, 0 the picture's top-left corner), turned by angle about its centre.
  hxSceneNode* boxAt(const std::string& name, float x, float y, float w, float h, float angle = 0) {
    const float sx = w * kPixel, sy = h * kPixel;
    hxSceneNode* n = node(box(name, {0, 0, -0.05f}, {sx, sy, 0.1f}, lit), 0, 0, 0, true);
    place(n, x, y, w, h, angle);
    return n;
  }
  static void place(hxSceneNode* n, float x, float y, float w, float h, float angle = 0) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix4x4& m = n->world;
    m = hxMatrix4x4Identity();
    m.m[0] = c, m.m[1] = s, m.m[4] = -s, m.m[5] = c;
    m.m[12] = (x + w / 2 - 128.0f) * kPixel;
    m.m[13] = (128.0f - y - h / 2) * kPixel;
  }

  std::string lit;
};

// Linear light of a stored byte.
double linear(uint8_t b) { return srgbToLinear(b / 255.0); }

// The coverage-weighted mean place of the red channel's linear light inside a window.
struct Centre {
  double x, y;
};
Centre centreOf(const Image& image, int x0, int y0, int x1, int y1) {
  double sum = 0, sx = 0, sy = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const double v = linear(image.at(uint32_t(x), uint32_t(y)).r);
      sum += v, sx += v * (x + 0.5), sy += v * (y + 0.5);
    }
  return {sum > 0 ? sx / sum : -1, sum > 0 ? sy / sum : -1};
}

// Pixels strictly between sky and a lit face (a partly covered edge pixel) inside a window.
int between(const Image& image, int x0, int y0, int x1, int y1) {
  const int litByte = byteOf(linearToSrgb(kLit));
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int r = image.at(uint32_t(x), uint32_t(y)).r;
      n += r > 12 && r < litByte - 12;
    }
  return n;
}

TEST_F(TaaPixels, StaticEdgesGetCoverageValuesAndStayInPlace) {
  // Three thin bars (64 x 3 pixels) at angles the half-pixel step crosses, each in its own
  // 96 x 96 window.
  struct Bar {
    float cx, cy, degrees;
  };
  const Bar bars[] = {{64, 64, 20}, {192, 64, -35}, {128, 192, 70}};
  for (size_t i = 0; i < 3; ++i)
    boxAt("bar" + std::to_string(i), bars[i].cx - 32, bars[i].cy - 1.5f, 64, 3, radians(bars[i].degrees));
  const Image single = next();  // temporal mode off: one frame as the scene drew it
  temporal(true);
  std::vector<Image> out;
  for (uint32_t f = 0; f < 7; ++f) out.push_back(next());
  // Frame 5 (odd: the shifted projection, its own picture read half a pixel over) and frame 6
  // (even: the previous frame's picture read half a pixel over).
  for (uint32_t f : {5u, 6u}) {
    for (const Bar& b : bars) {
      SCOPED_TRACE(testing::Message() << "frame " << f << ", bar at " << b.cx << ", " << b.cy);
      const int x0 = int(b.cx) - 48, y0 = int(b.cy) - 48, x1 = x0 + 96, y1 = y0 + 96;
      // A single frame has no coverage values; the combined one has them along the edges:
      // each long edge is 64 pixels long and about a third of its pixels (the step across
      // the edge, |(0.5, 0.5) . n| >= 0.3 pixels here) differ between the two projections.
      EXPECT_LE(between(single, x0, y0, x1, y1), 2);
      EXPECT_GE(between(out[f], x0, y0, x1, y1), 2 * 64 / 4);
      // In place: a one-pixel shift of the picture moves the mean place by a whole pixel.
      const Centre a = centreOf(single, x0, y0, x1, y1), c = centreOf(out[f], x0, y0, x1, y1);
      EXPECT_NEAR(c.x, a.x, 0.25);
      EXPECT_NEAR(c.y, a.y, 0.25);
    }
    // No ghost, nothing darkened: the sky stays sky, the bars' middles keep their lit value.
    EXPECT_TRUE(sky(out[f].at(128, 128))) << f;
    for (const Bar& b : bars)
      EXPECT_TRUE(near(out[f].at(uint32_t(b.cx), uint32_t(b.cy)), stored(kLit, kLit, kLit), 1)) << f;
  }
  EXPECT_TRUE(matchesGolden("taa_static", out[5]));
}

TEST_F(TaaPixels, AStillSceneGivesAStillPicture) {
  // The thin bars at angles the half-pixel step crosses and a turned box: every edge differs
  // between the even and the odd projection. Once the history is full, the even and the odd
  // frame must each count the same on every frame: consecutive pictures then agree but for the
  // sampler's rounding (under 0.1 % of the pixels, by at most 2 levels).
  const float degrees[] = {20, -35, 70};
  for (int i = 0; i < 3; ++i) boxAt("bar" + std::to_string(i), 32.0f + 64.0f * float(i), 62.5f, 64, 3, radians(degrees[i]));
  boxAt("box", 80.3f, 150.6f, 60, 50, radians(12.0f));
  temporal(true);
  std::vector<Image> out;
  for (uint32_t f = 0; f < 8; ++f) out.push_back(next());
  for (uint32_t f = 4; f < 7; ++f) {
    const GoldenComparison c = compareImages(out[f + 1], out[f]);
    ASSERT_TRUE(c.sizesAgree);
    EXPECT_LT((c.pixels - c.equal) * 1000, c.pixels) << "frames " << f << " and " << f + 1 << ": "
                                                      << c.pixels - c.equal << " pixels differ";
    EXPECT_EQ(c.differing, 0u) << "frames " << f << " and " << f + 1 << ": by more than 2 levels";
  }
}

TEST_F(TaaPixels, MovingBoxAndSwingingBarLeaveNoTrailAndKeepTheirEdges) {
  // A 24 x 24 box moving right 2 pixels a frame, its sides a quarter pixel past a pixel's
  // border (no sample lies on them, on either projection); the bar (a cylinder of radius 0.3
  // standing on pixel (180, 230)) swings at its middle joint by 5 degrees a frame.
  writeBar("bar", lit);
  hxMeshLods* barTable = table("bar");
  node(barTable, (180 - 128) * kPixel, (128 - 230) * kPixel, 0, true);
  hxSceneNode* mover = boxAt("box", 40.25f, 40, 24, 24);
  auto state = [&](uint32_t f) {
    place(mover, 40.25f + 2.0f * float(f), 40, 24, 24);
    bend(barTable, radians(10.0f + 5.0f * float(f)));
  };
  temporal(true);
  std::vector<Image> out;
  for (uint32_t f = 0; f < 9; ++f) {
    state(f);
    out.push_back(next());
  }
  temporal(false);
  for (uint32_t f = 6; f < 9; ++f) {
    state(f);
    const Image single = next();
    const Image& taa = out[f];
    SCOPED_TRACE(testing::Message() << "frame " << f);
    // Trail: every pixel farther than 2 pixels (one frame's motion) from what the single frame
    // covers is sky.
    int trail = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        bool close = false;
        for (int dy = -2; dy <= 2 && !close; ++dy)
          for (int dx = -2; dx <= 2 && !close; ++dx) {
            const int u = x + dx, v = y + dy;
            close = u >= 0 && v >= 0 && u < 256 && v < 256 && !sky(single.at(uint32_t(u), uint32_t(v)));
          }
        if (!close && !sky(taa.at(uint32_t(x), uint32_t(y))) && ++trail <= 3)
          ADD_FAILURE() << "trail at (" << x << ", " << y << "): " << int(taa.at(uint32_t(x), uint32_t(y)).r);
      }
    EXPECT_EQ(trail, 0);
    // The box: columns 40 + 2f .. 63 + 2f covered on the unshifted frames; from the second to
    // the last (its leading edge, sky at another depth in both earlier frames) it keeps the lit
    // value; the first may take a coverage value.
    for (int y : {44, 52, 60})
      for (int x = 41 + 2 * int(f); x <= 63 + 2 * int(f); ++x)
        EXPECT_TRUE(near(taa.at(uint32_t(x), uint32_t(y)), stored(kLit, kLit, kLit), 2)) << x << ", " << y;
    // The bar keeps its outline: every pixel the single frame covers with its 5 x 5
    // neighbourhood keeps at least 3/4 of the frame's light. Not the frame's own value: at a
    // fixed pixel the moving cylinder turns another part of its round side to the light, and
    // the earlier frames' shading counts within the range of the pixel's neighbours.
    int lost = 0;
    for (int y = 2; y < 254; ++y)
      for (int x = 2; x < 254; ++x) {
        bool inside = true;
        for (int dy = -2; dy <= 2 && inside; ++dy)
          for (int dx = -2; dx <= 2 && inside; ++dx) inside = !sky(single.at(uint32_t(x + dx), uint32_t(y + dy)));
        if (!inside) continue;
        const Rgba s = single.at(uint32_t(x), uint32_t(y)), t = taa.at(uint32_t(x), uint32_t(y));
        if (linear(t.r) < 0.75 * linear(s.r) && ++lost <= 3)
          ADD_FAILURE() << "(" << x << ", " << y << "): " << int(t.r) << " where the frame has " << int(s.r);
      }
    EXPECT_EQ(lost, 0);
  }
  EXPECT_TRUE(matchesGolden("taa_moving", out[8]));
}

TEST_F(TaaPixels, AResetFrameIsThisFrameAlone) {
  // A wall of boxes filling the picture (every pixel a surface) and a bar in front; the camera
  // turns 1 degree a frame, so the history never equals the frame.
  // The wall leans back 45 degrees (lit 0.8 cos 45) behind a bar lit 0.8; no sky shows (sky
  // pixels, depth 1 in both frames, may take the history).
  hxSceneNode* back = node(box("wall", {0, 0, 0}, {40, 40, 0.2f}, plainSet("wall")), 0, 0, -2);
  const float lean = std::sqrt(0.5f);
  back->world.m[5] = lean, back->world.m[6] = lean, back->world.m[9] = -lean, back->world.m[10] = lean;
  boxAt("bar", 60, 124, 136, 8, 0.3f);
  auto turn = [&](uint32_t f) {
    const float a = radians(float(f));
    camera.setLookAt({0, 0, 10}, {10 * std::sin(a), 0, 10 - 10 * std::cos(a)}, {0, 1, 0});
  };
  temporal(true);
  for (uint32_t f = 0; f < 4; ++f) {
    turn(f);
    next();
  }
  // The resize (to the same size) starts the layer afresh: frame counter 0, history reset.
  engine->drainRenderCommands();
  resizeRenderLayer(engine.get(), layer, &colorView, nullptr, kGoldenSide, kGoldenSide);
  ASSERT_EQ(layer->historyReset, 1u);
  temporal(true);
  turn(4);
  const Image afterResize = next();
  // A quality change sets only the flag: the targets keep their last frames.
  for (uint32_t f = 5; f < 8; ++f) {
    turn(f);
    next();
  }
  ASSERT_EQ(layer->frameCounter % 2, 0u);  // the next frame is even, read without a shift
  layer->historyReset = 1;
  turn(8);
  const Image afterFlag = next();
  // The same frames without the temporal mode.
  temporal(false);
  turn(4);
  const Image single4 = next();
  turn(8);
  const Image single8 = next();
  const GoldenComparison resized = compareImages(afterResize, single4), flagged = compareImages(afterFlag, single8);
  EXPECT_TRUE(resized.sizesAgree && resized.differing == 0) << resized.differing << " pixels differ";
  EXPECT_TRUE(flagged.sizesAgree && flagged.differing == 0) << flagged.differing << " pixels differ";
  // Without the reset the turned history shows: the next frame differs along the bar's edges.
  turn(9);
  temporal(true);
  const Image combined = next();
  temporal(false);
  const Image single9 = next();
  EXPECT_GT(compareImages(combined, single9).differing, 20u);
  EXPECT_TRUE(matchesGolden("taa_reset", afterResize));
}

TEST_F(TaaPixels, ACameraWithNearEqualToFarShowsThisFrameAlone) {
  boxAt("bar", 60, 124, 136, 8, 0.3f);
  boxAt("box", 100, 40, 40, 40);
  clearColour[0] = clearColour[1] = clearColour[2] = 0.2f;
  const std::vector<int> greySky = stored(0.2, 0.2, 0.2), litFace = stored(kLit, kLit, kLit);
  temporal(true);
  Image before(1, 1);
  for (uint32_t f = 0; f < 4; ++f) before = next();
  // Frame 4 (even: history 1, read without a shift) seen from one unit to the right, with
  // near = far. The camera keeps its projection finite (the depth terms become 0: every
  // surface at depth 0) and the block's A and B are 0; the point rebuilt through that
  // projection's inverse lies on the camera's own plane, where no earlier depth agrees. The
  // frame is this frame's picture alone, not the boxes where the histories hold them.
  camera.setLookAt({1, 0, 10}, {1, 0, 0}, {0, 1, 0});
  camera.setPerspectiveProjection(fov(), 1.0f, 5.0f, 5.0f);
  ASSERT_EQ(layer->frameCounter, 4u);
  const Image singular = next();
  const Image cur = result(layer->history[1].texture);
  const GoldenComparison same = compareImages(singular, cur);
  EXPECT_TRUE(same.sizesAgree && same.differing == 0) << same.differing << " pixels differ";
  EXPECT_GT(compareImages(singular, before).differing, 1000u) << "the frame's picture is not the one before";
  // The frames after it, from the first place: the singular frame's depths agree with nothing,
  // so the picture comes back whole, with no dark pixel where the lit faces are.
  camera.setLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  camera.setPerspectiveProjection(fov(), 1.0f, 1.0f, 100.0f);
  for (uint32_t f = 5; f < 7; ++f) {
    const Image after = next();
    EXPECT_TRUE(near(after.at(120, 60), litFace, 1)) << f;
    EXPECT_TRUE(near(after.at(128, 128), litFace, 1)) << f;
    EXPECT_TRUE(near(after.at(20, 20), greySky, 1)) << f;
  }
}

}  // namespace
