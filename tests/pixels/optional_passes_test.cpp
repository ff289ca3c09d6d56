// The passes a graph builder may add beside the default bloom, on the engine's drawing path:
// the two SSAO passes over the forward fixture's boxes on a floor (the layer's own graph: scene
// depth -> pass -> the layer's output), filmic tone mapping over a linear HDR ramp, and the
// depth downscale run twice over a depth buffer with two boxes. Expected values come from the
// filmic formula, the max rule over 2 x 2 blocks and, for SSAO, the geometry: flat faces occlude
// nothing, folds towards the camera do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/scene/postprocess/post_process_pass.h"
#include "engine/render/scene/postprocess/single_shader_passes.h"
#include "engine/render/scene/postprocess/ssao_pass.h"
#include "tests/pixels/colour_checks.h"
#include "tests/pixels/forward_pixels.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The forward fixture's boxes standing on a floor, as axis-aligned boxes (min, max), for the
// scene and for the normals the test works out by casting rays.
struct Box {
  Vector3 min, max;
};
constexpr Box kFloor = {{-4, -0.1f, -4}, {4, 0, 4}};
constexpr Box kBoxes[] = {
    {{-2.5f, 0, -0.5f}, {-1.5f, 1, 0.5f}}, {{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}, {{1.5f, 0, -2}, {2.5f, 2, -1}}};

class SsaoPixels : public ForwardPixels {
 protected:
  void scene() {
    const std::string lit = plainSet("lit");
    auto place = [&](const std::string& name, const Box& b) {
      const Vector3 size = {b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z};
      const Vector3 centre = {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
      node(box(name, centre, size, lit), 0, 0, 0);
    };
    place("floor", kFloor);
    for (size_t i = 0; i < sizeof(kBoxes) / sizeof(kBoxes[0]); ++i) place("box" + std::to_string(i), kBoxes[i]);
    light({0, -1, 0}, {0.8f, 0.8f, 0.8f});
  }

  // The layer's graph: scene depth (and for type 6 the scene colour, which then holds normals)
  // -> the pass -> the layer's output; set adjusts the pass.
  hxPostProcessPass* ssaoGraph(uint32_t type) {
    hxPostProcessGraph* graph = layer->postProcess;
    hxPostProcessNode* node = graph->addNode(type, "ssao", 1);
    EXPECT_NE(node, nullptr);
    if (!node) return nullptr;
    hxPostProcessGraph::link(node, 0, hxPostProcessMarker(InputSceneDepth));
    if (type == PostProcessPassSsaoWithNormal) hxPostProcessGraph::link(node, 1, hxPostProcessMarker(InputSceneColor));
    hxPostProcessGraph::link(&hxPostProcessGraph::layerOutputNode, 0, node);
    graph->setRoot(node);
    return node->pass;
  }

  // The first face the ray through pixel (x, y) hits: its outward normal, or 0 when none.
  Vector3 normalAt(uint32_t x, uint32_t y) const {
    const Vector3 e = camera.eye;
    Vector3 f = {camera.lookAt.x - e.x, camera.lookAt.y - e.y, camera.lookAt.z - e.z};
    const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = {f.x / fl, f.y / fl, f.z / fl};
    const Vector3 up = camera.up;
    Vector3 s = {f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
    const float sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = {s.x / sl, s.y / sl, s.z / sl};
    const Vector3 u = {s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
    const float t = std::tan(camera.fov / 2);
    const float nx = (float(x) + 0.5f) / float(kGoldenSide) * 2 - 1;
    const float ny = 1 - (float(y) + 0.5f) / float(kGoldenSide) * 2;
    const float d[3] = {f.x + nx * t * s.x + ny * t / camera.aspect * u.x,
                        f.y + nx * t * s.y + ny * t / camera.aspect * u.y,
                        f.z + nx * t * s.z + ny * t / camera.aspect * u.z};
    const float o[3] = {e.x, e.y, e.z};
    float nearest = std::numeric_limits<float>::infinity();
    Vector3 normal = {0, 0, 0};
    auto hit = [&](const Box& b) {
      const float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
      float enter = 0, leave = std::numeric_limits<float>::infinity();
      int axis = -1;
      float sign = 0;
      for (int a = 0; a < 3; ++a) {
        const float t0 = (lo[a] - o[a]) / d[a], t1 = (hi[a] - o[a]) / d[a];
        const float tn = std::min(t0, t1), tf = std::max(t0, t1);
        if (tn > enter) enter = tn, axis = a, sign = t0 < t1 ? -1.0f : 1.0f;
        leave = std::min(leave, tf);
      }
      if (axis < 0 || enter > leave || enter >= nearest) return;
      nearest = enter;
      normal = {axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
    };
    hit(kFloor);
    for (const Box& b : kBoxes) hit(b);
    return normal;
  }

  // The normals as stored bytes of an sRGB target that reads back n x 0.5 + 0.5.
  Image normalImage() const {
    Image image(kGoldenSide, kGoldenSide);
    for (uint32_t y = 0; y < kGoldenSide; ++y)
      for (uint32_t x = 0; x < kGoldenSide; ++x) {
        const Vector3 n = normalAt(x, y);
        auto b = [](float c) { return uint8_t(byteOf(linearToSrgb(c * 0.5 + 0.5))); };
        image.set(x, y, {b(n.x), b(n.y), b(n.z), 255});
      }
    return image;
  }

  Image aoFrame(uint32_t type, const std::function<void(hxPostProcessPass*)>& set) {
    hxPostProcessPass* pass = ssaoGraph(type);
    if (!pass) return Image(0, 0);
    set(pass);
    Hooks hooks;
    const Image normals = type == PostProcessPassSsaoWithNormal ? normalImage() : Image(0, 0);
    if (type == PostProcessPassSsaoWithNormal)
      hooks.beforeTransparency = [&] { recordUpload(layer->offScreen.texture, normals); };
    frames(1, hooks);
    return result();
  }

  // Where the picture must stay white, and where the folds must darken it.
  struct Spot {
    const char* name;
    Vector3 at;
  };
  void expectCornersDarkFacesWhite(const Image& out, int darkAtMost) {
    const Spot open[] = {{"cube top", {0, 1, 0}},
                         {"tall box top", {2, 2, -1.5f}},
                         {"floor in the open", {-1, 0, 2.5f}},
                         {"cube front face", {0, 0.6f, 0.5f}},
                         {"top at the outer front edge", {0, 1, 0.45f}}};
    for (const Spot& s : open) EXPECT_TRUE(near(texelAt(out, s.at), {255, 255, 255, 255}, 0)) << s.name;
    // On the creases where the boxes stand on the floor.
    const Spot corners[] = {{"the cube's front foot", {0, 0, 0.5f}},
                            {"the left cube's front foot", {-2, 0, 0.5f}},
                            {"the cube's right foot", {0.5f, 0, 0}}};
    for (const Spot& s : corners) {
      const Rgba c = texelAt(out, s.at);
      EXPECT_LE(int(c.r), darkAtMost) << s.name;
      EXPECT_TRUE(c.r == c.g && c.g == c.b && c.a == 255) << s.name;
    }
  }
};

// Intensity 1, radius 16 pixels of 1024 (4 texels here).
void strong(hxPostProcessPass* pass) {
  auto* ssao = static_cast<hxPostProcessPassSsao*>(pass);
  ssao->intensity = 1.0f;
  ssao->radius = 16.0f;
}
void strongWithNormal(hxPostProcessPass* pass) {
  auto* ssao = static_cast<hxPostProcessPassSsaoWithNormal*>(pass);
  ssao->intensity = 1.0f;
  ssao->radius = 16.0f;
}

TEST_F(SsaoPixels, InnerCornersDarkenAndOpenFacesStayWhite) {
  // Both classes, each in a frame of its own (the pairs from depth alone; the taps against the
  // normals in the scene colour).
  const struct {
    uint32_t type;
    void (*set)(hxPostProcessPass*);
    const char* golden;
  } passes[] = {{PostProcessPassSsao, strong, "ssao_corner"},
                {PostProcessPassSsaoWithNormal, strongWithNormal, "ssao_normal"}};
  scene();
  for (const auto& p : passes) {
    SCOPED_TRACE(p.golden);
    if (layer->postProcess->root) layer->postProcess->removeNode(layer->postProcess->root);
    const Image out = aoFrame(p.type, p.set);
    ASSERT_EQ(out.width(), kGoldenSide);
    expectCornersDarkFacesWhite(out, 235);
    EXPECT_TRUE(matchesGolden(p.golden, out));
  }
}

TEST_F(SsaoPixels, AChainOfTheOptionalPassesDrawsEveryNode) {
  // Scene depth -> SSAO -> filmic -> the layer's output, with a depth downscale beside them: each
  // program is drawable by the back end, none of their draws is skipped (a stand-in blob in
  // place of one is logged "not drawable ... skipped").
  scene();
  hxPostProcessGraph* graph = layer->postProcess;
  hxPostProcessNode* ssao = graph->addNode(PostProcessPassSsao, "ssao", 1);
  hxPostProcessNode* tone = graph->addNode(PostProcessPassFilmicToneMapping, "filmic", 1);
  hxPostProcessNode* depth = graph->addNode(PostProcessPassDownScaleDepth, "depthHalf", 2);
  ASSERT_TRUE(ssao && tone && depth);
  hxPostProcessGraph::link(ssao, 0, hxPostProcessMarker(InputSceneDepth));
  hxPostProcessGraph::link(depth, 0, ssao);
  hxPostProcessGraph::link(tone, 0, ssao);
  hxPostProcessGraph::link(&hxPostProcessGraph::layerOutputNode, 0, tone);
  graph->setRoot(ssao);
  strong(ssao->pass);
  frames(1);
  // The cache opened every program (a missing or refused file is named in the engine's log).
  for (const std::string& m : log.messages()) EXPECT_EQ(m.find("engine/shader/"), std::string::npos) << m;
  EXPECT_EQ(deviceLog().find("skipped"), std::string::npos) << deviceLog();
  EXPECT_EQ(deviceLog().find("not drawable"), std::string::npos) << deviceLog();
  // An open face's white through the curve: filmic(1) = 0.251 / 0.55 - 1/30 = 0.423030, over
  // filmic(11.2) = 0.868141: 0.487283, stored as it stands by the layer's UNORM output: 124.
  EXPECT_TRUE(near(texelAt(result(), {0, 1, 0}), {124, 124, 124, 255}, 1));
}

// A NaN field (the pass's fields are public to whatever builds the graph): white where the
// term cannot be worked out (no occlusion), or the finite picture where the block writes a
// stand-in the occlusion does not depend on. Never a non-finite texel.
struct SsaoNaN {
  const char* field;
  uint32_t type;
  void (*set)(hxPostProcessPass*);
  bool white;  // else the same picture as without the NaN
};
const SsaoNaN kSsaoNaN[] = {
    {"intensity", PostProcessPassSsao,
     [](hxPostProcessPass* p) { strong(p), static_cast<hxPostProcessPassSsao*>(p)->intensity = kNaN; }, true},
    // aoRadius 0: every tap is the centre
    {"radius", PostProcessPassSsao,
     [](hxPostProcessPass* p) { strong(p), static_cast<hxPostProcessPassSsao*>(p)->radius = kNaN; }, true},
    {"attenuation start", PostProcessPassSsao,
     [](hxPostProcessPass* p) { strong(p), static_cast<hxPostProcessPassSsao*>(p)->attenuationStartDistance = kNaN; },
     true},
    // 1 / range is written as 0: no fade, and nothing here is 25 units from its taps anyway
    {"attenuation range", PostProcessPassSsao,
     [](hxPostProcessPass* p) { strong(p), static_cast<hxPostProcessPassSsao*>(p)->attenuationRange = kNaN; }, false},
    {"intensity with normal", PostProcessPassSsaoWithNormal,
     [](hxPostProcessPass* p) {
       strongWithNormal(p), static_cast<hxPostProcessPassSsaoWithNormal*>(p)->intensity = kNaN;
     },
     true},
    {"normal strength", PostProcessPassSsaoWithNormal,
     [](hxPostProcessPass* p) {
       strongWithNormal(p), static_cast<hxPostProcessPassSsaoWithNormal*>(p)->normalStrength = kNaN;
     },
     true},
};

class SsaoNaNPixels : public SsaoPixels, public ::testing::WithParamInterface<SsaoNaN> {};

TEST_P(SsaoNaNPixels, ANaNFieldGivesWhiteOrTheFinitePicture) {
  scene();
  const SsaoNaN& row = GetParam();
  const Image out = aoFrame(row.type, row.set);
  ASSERT_EQ(out.width(), kGoldenSide);
  if (row.white) {
    for (uint32_t y = 0; y < kGoldenSide; y += 3)
      for (uint32_t x = 0; x < kGoldenSide; x += 3)
        ASSERT_TRUE(near(out.at(x, y), {255, 255, 255, 255}, 0)) << x << ", " << y;
  } else {
    expectCornersDarkFacesWhite(out, 235);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, SsaoNaNPixels, ::testing::ValuesIn(kSsaoNaN),
                         [](const ::testing::TestParamInfo<SsaoNaN>& info) {
                           std::string name = info.param.field;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// The filmic curve with the pass's defaults, as the tone-mapping formula gives it.
double filmic(double x) {
  const double a = 0.22, b = 0.30, c = 0.10, d = 0.10, e = 0.01, f = 0.30;
  return ((a * x + b * c) * x + d * e) / ((a * x + b) * x + d * f) - e / f;
}

// A half float of a value x / 32 with x in 0..255 (exact: at most 8 significant bits).
uint16_t halfOf(uint32_t x) {
  if (x == 0) return 0;
  int exponent = 0;
  while ((x >> (exponent + 1)) != 0) ++exponent;  // x = 1.m x 2^exponent
  const uint32_t mantissa = (x << (10 - exponent)) & 0x3FF;
  return uint16_t(((exponent - 5 + 15) << 10) | mantissa);
}

// The ramp texel of column x: x / 32, 0 .. 7.97.
double rampValue(uint32_t x) { return x / 32.0; }

class FilmicPixels : public EnginePixels {
 protected:
  // A 256 x 256 RGBA16F texture whose column x holds x / 32 in r, g and b.
  void SetUp() override {
    EnginePixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::vector<uint16_t> texels(kGoldenSide * kGoldenSide * 4);
    for (uint32_t y = 0; y < kGoldenSide; ++y)
      for (uint32_t x = 0; x < kGoldenSide; ++x) {
        uint16_t* t = &texels[(y * kGoldenSide + x) * 4];
        t[0] = t[1] = t[2] = halfOf(x);
        t[3] = 0x3C00;  // 1.0
      }
    const hxGpuTexture2DDesc desc = {kGoldenSide,
                                     kGoldenSide,
                                     1,
                                     1,
                                     hxGpuFormatR16G16B16A16Float,
                                     {1, 0},
                                     hxGpuUsageDefault,
                                     hxGpuBindShaderResource | hxGpuBindRenderTarget,
                                     0,
                                     0};
    const hxGpuSubresourceData data = {texels.data(), uint32_t(texels.size() * 2), kGoldenSide * 8, 0};
    ASSERT_EQ(device()->createTexture2D(&desc, &data, &ramp), hxGpuOk);
    const hxGpuShaderResourceViewDesc view = {hxGpuFormatR16G16B16A16Float, hxGpuSrvDimensionTexture2D, 0,
                                              hxGpuAllMips};
    ASSERT_EQ(device()->createShaderResourceView(ramp, &view, &rampView), hxGpuOk);
  }
  void TearDown() override {
    if (rampView) rampView->release();
    if (ramp) ramp->release();
    EnginePixels::TearDown();
  }

  Image toneMapped(const std::function<void(hxPostProcessPassFilmicToneMapping*)>& set) {
    return runPass(PostProcessPassFilmicToneMapping, kGoldenSide, rampView, nullptr,
                   [&](hxPostProcessPass* pass) {
                     if (set) set(static_cast<hxPostProcessPassFilmicToneMapping*>(pass));
                   },
                   {1.0, 0.1, 2.0});
  }

  hxGpuTexture2D* ramp = nullptr;
  hxGpuShaderResourceView* rampView = nullptr;
};

TEST_F(FilmicPixels, TheShoulderCompressesHighlightsAsTheCurveGives) {
  const Image out = toneMapped(nullptr);
  ASSERT_EQ(out.width(), kGoldenSide);
  // out = filmic(x) / filmic(W), written through the sRGB view: stored bytes of that.
  const double white = filmic(11.2);
  for (uint32_t x = 0; x < kGoldenSide; ++x) {
    const int b = byteOf(linearToSrgb(saturate(filmic(rampValue(x)) / white)));
    ASSERT_TRUE(near(out.at(x, 100), {b, b, b, 255}, 1)) << "column " << x;
  }
  // Four by number, worked by hand from the curve (filmic(11.2) = 0.868141):
  //   x = 0.5: 0.071 / 0.235 - 1/30 = 0.268794 -> 0.309621 -> stored 151
  //   x = 2:   0.941 / 1.51 - 1/30 = 0.589845 -> 0.679435 -> 215
  //   x = 4:   3.641 / 4.75 - 1/30 = 0.733193 -> 0.844555 -> 237
  //   x = 7.96875: 0.833631 -> 0.960249 -> 250 (the shoulder)
  const struct {
    uint32_t column;
    int stored;
  } numbers[] = {{16, 151}, {64, 215}, {128, 237}, {255, 250}};
  for (const auto& n : numbers)
    EXPECT_TRUE(near(out.at(n.column, 50), {n.stored, n.stored, n.stored, 255}, 1)) << n.column;
  EXPECT_TRUE(matchesGolden("filmic_ramp", out));
}

// A NaN in any parameter family, or a zero that makes the curve 0 / 0, gives 0 (black) where the
// value cannot be worked out; never a non-finite texel.
struct FilmicRow {
  const char* name;
  void (*set)(hxPostProcessPassFilmicToneMapping*);
  bool blackOnlyAtZero;  // D = 0: 0 / 0 at x = 0 only; elsewhere the curve of D = 0
};
const FilmicRow kFilmicRows[] = {
    {"A", [](hxPostProcessPassFilmicToneMapping* p) { p->a = kNaN; }, false},
    {"B", [](hxPostProcessPassFilmicToneMapping* p) { p->b = kNaN; }, false},
    {"C", [](hxPostProcessPassFilmicToneMapping* p) { p->c = kNaN; }, false},
    {"D", [](hxPostProcessPassFilmicToneMapping* p) { p->d = kNaN; }, false},
    {"E", [](hxPostProcessPassFilmicToneMapping* p) { p->e = kNaN; }, false},
    {"F", [](hxPostProcessPassFilmicToneMapping* p) { p->f = kNaN; }, false},
    {"W", [](hxPostProcessPassFilmicToneMapping* p) { p->w = kNaN; }, false},
    {"exposure", [](hxPostProcessPassFilmicToneMapping* p) { p->exposure = kNaN; }, false},
    // F = 0: E / F is infinite, every texel -inf or inf - inf
    {"F zero", [](hxPostProcessPassFilmicToneMapping* p) { p->f = 0.0f; }, false},
    {"D zero", [](hxPostProcessPassFilmicToneMapping* p) { p->d = 0.0f; }, true},
};

class FilmicNaNPixels : public FilmicPixels, public ::testing::WithParamInterface<FilmicRow> {};

TEST_P(FilmicNaNPixels, BadParametersGiveBlackNeverANonFiniteTexel) {
  const FilmicRow& row = GetParam();
  const Image out = toneMapped(row.set);
  ASSERT_EQ(out.width(), kGoldenSide);
  // D = 0 leaves (A x + B C) x / ((A x + B) x) - E / F, finite for x > 0: column x stores
  // that over its value at W = 11.2.
  auto curveD0 = [](double x) {
    const double a = 0.22, b = 0.30, c = 0.10, e = 0.01, f = 0.30;
    return ((a * x + b * c) * x) / ((a * x + b) * x) - e / f;
  };
  for (uint32_t x = 0; x < kGoldenSide; x += 5) {
    int expected = 0;
    if (row.blackOnlyAtZero && x > 0) expected = byteOf(linearToSrgb(saturate(curveD0(rampValue(x)) / curveD0(11.2))));
    EXPECT_TRUE(near(out.at(x, 10), {expected, expected, expected, 255}, 1)) << "column " << x;
  }
  EXPECT_TRUE(near(out.at(0, 10), {0, 0, 0, 255}, 0));
}

INSTANTIATE_TEST_SUITE_P(Parameters, FilmicNaNPixels, ::testing::ValuesIn(kFilmicRows),
                         [](const ::testing::TestParamInfo<FilmicRow>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Two boxes at different depths straight ahead, the layer's graph downscaling the scene depth to
// 1/2 and that to 1/4 (R32_FLOAT targets), read back as numbers.
class DepthDownscalePixels : public ForwardPixels {
 protected:
  // The R32_FLOAT texels of a target.
  std::vector<float> floats(hxGpuTexture2D* texture) {
    gpu()->readBack(texture, 0);
    const uint32_t w = texture->desc().width, h = texture->desc().height;
    const uint32_t pitch = texture->subresourceRowPitch(0);
    std::vector<float> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&out[size_t(y) * w], texture->subresourceData(0) + size_t(y) * pitch, w * 4);
    return out;
  }
  // The hardware depths of the layer's D24S8 buffer: the low 24 bits of each texel over 2^24 - 1.
  std::vector<float> depths(hxGpuTexture2D* texture) {
    gpu()->readBack(texture, 0);
    const uint32_t w = texture->desc().width, h = texture->desc().height;
    const uint32_t pitch = texture->subresourceRowPitch(0);
    std::vector<float> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t texel;
        std::memcpy(&texel, texture->subresourceData(0) + size_t(y) * pitch + x * 4, 4);
        out[size_t(y) * w + x] = float(texel & 0xFFFFFF) / 16777215.0f;
      }
    return out;
  }
};

// Each texel of the level below: the largest of its 2 x 2 block.
std::vector<float> maxOfBlocks(const std::vector<float>& level, uint32_t side) {
  std::vector<float> out(size_t(side / 2) * (side / 2));
  for (uint32_t y = 0; y < side / 2; ++y)
    for (uint32_t x = 0; x < side / 2; ++x) {
      const float* row0 = &level[size_t(2 * y) * side + 2 * x];
      const float* row1 = row0 + side;
      out[size_t(y) * (side / 2) + x] = std::max(std::max(row0[0], row0[1]), std::max(row1[0], row1[1]));
    }
  return out;
}

TEST_F(DepthDownscalePixels, SilhouettesKeepTheFartherDepthOfEachBlock) {
  camera.setLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  const std::string lit = plainSet("lit");
  node(box("near", {0, 0, 0}, {2.3f, 1.7f, 1}, lit), -0.9f, 0.3f, 3);
  node(box("far", {0, 0, 0}, {3.1f, 3.1f, 1}, lit), 0.7f, -0.4f, -4);
  light({0, 0, -1}, {0.8f, 0.8f, 0.8f});

  hxPostProcessGraph* graph = layer->postProcess;
  hxPostProcessNode* half = graph->addNode(PostProcessPassDownScaleDepth, "depthHalf", 2);
  hxPostProcessNode* quarter = graph->addNode(PostProcessPassDownScaleDepth, "depthQuarter", 4);
  ASSERT_NE(half, nullptr);
  ASSERT_NE(quarter, nullptr);
  hxPostProcessGraph::link(half, 0, hxPostProcessMarker(InputSceneDepth));
  hxPostProcessGraph::link(quarter, 0, half);
  graph->setRoot(half);
  uint32_t depthIndex = 0;
  Hooks hooks;
  hooks.beforeTransparency = [&] { depthIndex = layer->frameCounter % hxRenderLayerDepthBuffers; };
  frames(1, hooks);
  ASSERT_NE(half->target, nullptr);
  ASSERT_NE(quarter->target, nullptr);
  EXPECT_EQ(half->target->formatKey, uint32_t(hxGpuFormatR32Float));
  ASSERT_EQ(half->target->width, kGoldenSide / 2);
  ASSERT_EQ(quarter->target->width, kGoldenSide / 4);

  const std::vector<float> full = depths(layer->depthTextures[depthIndex]);
  const std::vector<float> halfLevel = floats(half->target->texture);
  const std::vector<float> quarterLevel = floats(quarter->target->texture);
  const std::vector<float> expectedHalf = maxOfBlocks(full, kGoldenSide);
  const std::vector<float> expectedQuarter = maxOfBlocks(expectedHalf, kGoldenSide / 2);
  // The blocks that straddle a silhouette, where the max rule and the min rule part.
  uint32_t mixed = 0;
  for (size_t i = 0; i < expectedHalf.size(); ++i) {
    ASSERT_NEAR(halfLevel[i], expectedHalf[i], 1e-6) << "half texel " << i;
  }
  for (size_t i = 0; i < expectedQuarter.size(); ++i) {
    ASSERT_NEAR(quarterLevel[i], expectedQuarter[i], 1e-6) << "quarter texel " << i;
  }
  for (uint32_t y = 0; y < kGoldenSide / 2; ++y)
    for (uint32_t x = 0; x < kGoldenSide / 2; ++x) {
      const float* row0 = &full[size_t(2 * y) * kGoldenSide + 2 * x];
      const float least = std::min(std::min(row0[0], row0[1]), std::min(row0[kGoldenSide], row0[kGoldenSide + 1]));
      if (least < expectedHalf[size_t(y) * (kGoldenSide / 2) + x] - 1e-3f) ++mixed;
    }
  EXPECT_GT(mixed, 50u) << "the scene has silhouettes for the rule to decide";
  // By number: the background is the cleared depth 1, the boxes' faces lie nearer.
  EXPECT_EQ(quarterLevel[0], 1.0f);

  // The picture: the half level on the left, the quarter level top right, depth d as grey
  // (1 - d) x 16 (the boxes' faces at 0.94 to 0.98 show; the background is black).
  Image picture(kGoldenSide, kGoldenSide);
  picture.fill({0, 0, 0, 255});
  auto grey = [](float d) {
    const uint8_t g = uint8_t(std::lround(std::min(1.0, std::max(0.0, (1.0 - d) * 16.0)) * 255));
    return Rgba{g, g, g, 255};
  };
  for (uint32_t y = 0; y < kGoldenSide / 2; ++y)
    for (uint32_t x = 0; x < kGoldenSide / 2; ++x)
      picture.set(x, y, grey(halfLevel[size_t(y) * (kGoldenSide / 2) + x]));
  for (uint32_t y = 0; y < kGoldenSide / 4; ++y)
    for (uint32_t x = 0; x < kGoldenSide / 4; ++x)
      picture.set(kGoldenSide / 2 + x, y, grey(quarterLevel[size_t(y) * (kGoldenSide / 4) + x]));
  EXPECT_TRUE(matchesGolden("depth_downscale", picture));
}

}  // namespace
