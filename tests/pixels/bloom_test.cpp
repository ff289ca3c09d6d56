// The bloom's programs on the engine's drawing path (engine_pixels.h): the four blur classes and
// the bright pass each run as the one node of a graph of their own over a small fixture, and
// the default bloom graph runs whole at the layer's end, where bright-combine turns the linear
// scene into display colour. Expected texels come from the blur's weights as the algorithm
// gives them (0.598228, 0.194216, 0.006646, 0.000024 for offset 1.5 and sigma 1), the sRGB
// curve, the threshold mapping T = t / (1 + t) and bilinear sampling worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/scene/postprocess/post_process_pass.h"
#include "tests/pixels/colour_checks.h"
#include "tests/pixels/engine_pixels.h"

// A namespace of the file's own: its colours share names with the other picture tests'.
namespace {
namespace bloom {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A typeless texture of the image with a UNORM view (the stored, encoded values) and an sRGB
// view (linear values), as a pooled target carries them.
struct Input {
  hxGpuTexture2D* texture = nullptr;
  hxGpuShaderResourceView* unorm = nullptr;
  hxGpuShaderResourceView* srgb = nullptr;

  Input(hxGpuDevice* device, const Image& image) {
    const hxGpuTexture2DDesc desc = {image.width(), image.height(), 1, 1, hxGpuFormatR8G8B8A8Typeless, {1, 0},
                                     hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
    const hxGpuSubresourceData data = {image.texels().data(), uint32_t(image.texels().size()), image.width() * 4, 0};
    EXPECT_EQ(device->createTexture2D(&desc, &data, &texture), hxGpuOk);
    const hxGpuShaderResourceViewDesc linear = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    const hxGpuShaderResourceViewDesc srgbDesc = {hxGpuFormatR8G8B8A8UnormSrgb, hxGpuSrvDimensionTexture2D, 0,
                                                  hxGpuAllMips};
    EXPECT_EQ(device->createShaderResourceView(texture, &linear, &unorm), hxGpuOk);
    EXPECT_EQ(device->createShaderResourceView(texture, &srgbDesc, &srgb), hxGpuOk);
  }
  ~Input() {
    if (unorm) unorm->release();
    if (srgb) srgb->release();
    if (texture) texture->release();
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
};

class BloomPassPixels : public EnginePixels {};

// The blur's four classes, one row each: how the class reads its first input and whether it
// adds the second. AddGamma encodes and writes through the UNORM view, Add writes through the
// sRGB view: both store the same bytes.
struct BlurClass {
  uint32_t type;
  const char* name;
  bool gammaIn;  // reads encoded values through the UNORM view and decodes them
  bool add;      // adds the second input at the pixel
};
constexpr BlurClass kBlurClasses[] = {
    {PostProcessPassGaussianBlur, "blur", false, false},
    {PostProcessPassGaussianBlurGamma, "gamma", true, false},
    {PostProcessPassGaussianBlurAdd, "add", false, true},
    {PostProcessPassGaussianBlurAddGamma, "addGamma", false, true},
};

// The weights of offset 1.5 and sigma 1, as the blur's algorithm defines them.
constexpr double kWeights[4] = {0.598228, 0.194216, 0.006646, 0.000024};
constexpr uint32_t kCell = 64;
constexpr uint32_t kLineX = 31;
constexpr uint8_t kSecond = 64;  // the Add classes' second input, everywhere

// A horizontal pass with offset 1.5 over a one-texel line: at distance d from the line the
// centre tap and the taps at +-1.5 k texels read max(0, 1 - |d -+ 1.5 k|) of it (bilinear), so
// d = 0 gives w0, d = 1 and 2 half of w1, d = 3 w2, d = 4 and 5 half of w3. The Gamma class
// filters the encoded bytes and decodes the half-way value: decode(0.5) instead of 0.5.
double lineBlur(int d, bool gammaIn) {
  const double half = gammaIn ? srgbToLinear(0.5) : 0.5;
  switch (std::abs(d)) {
    case 0: return kWeights[0];
    case 1:
    case 2: return half * kWeights[1];
    case 3: return kWeights[2];
    case 4:
    case 5: return half * kWeights[3];
    default: return 0.0;
  }
}

TEST_F(BloomPassPixels, BlurClassesWeighTheirTapsAndConvertAsTheirViewsNeed) {
  Image line(kCell, kCell), checker(kCell, kCell), second(kCell, kCell);
  line.fill({0, 0, 0, 255});
  line.rect(kLineX, 0, kLineX + 1, kCell, {255, 255, 255, 255});
  for (uint32_t y = 0; y < kCell; ++y)
    for (uint32_t x = 0; x < kCell; ++x) {
      const uint8_t v = ((x / 8 + y / 8) & 1) ? 200 : 40;
      checker.set(x, y, {v, v, v, 255});
    }
  second.fill({kSecond, kSecond, kSecond, 255});
  Input lineInput(device(), line), checkerInput(device(), checker), secondInput(device(), second);
  const double added = srgbToLinear(kSecond / 255.0);

  // Rows: the classes; columns: line at sigma 1 and 0.15, checker at sigma 1 and 0.15.
  Image picture(kGoldenSide, kGoldenSide);
  for (uint32_t row = 0; row < 4; ++row) {
    const BlurClass& c = kBlurClasses[row];
    SCOPED_TRACE(c.name);
    const Input* inputs[2] = {&lineInput, &checkerInput};
    const float sigmas[2] = {1.0f, 0.15f};
    for (uint32_t column = 0; column < 4; ++column) {
      const Input& in = *inputs[column / 2];
      const float sigma = sigmas[column % 2];
      const Image out = runPass(c.type, kCell, c.gammaIn ? in.unorm : in.srgb, c.add ? secondInput.srgb : nullptr,
                                [&](hxPostProcessPass* pass) { pass->ops->setBlurParams(pass, 1.5f, 0.0f, sigma, 0); },
                                {1.0, 0.1, 2.0});
      ASSERT_EQ(out.width(), kCell);
      picture.paste(out, kCell * column, kCell * row);

      const Image& source = column / 2 ? checker : line;
      for (uint32_t x = 0; x < kCell; ++x) {
        // Sigma 0.15 is the identity to float precision; sigma 1 is checked on the line.
        double linear;
        if (column == 1 || column == 3) {
          linear = srgbToLinear(source.at(x, 20).r / 255.0);
        } else if (column == 0) {
          linear = lineBlur(int(x) - int(kLineX), c.gammaIn);
        } else {
          continue;
        }
        const int b = byteOf(linearToSrgb(saturate(linear + (c.add ? added : 0.0))));
        EXPECT_TRUE(near(out.at(x, 20), {b, b, b, 255}, 1)) << "column " << column << ", x " << x;
      }
    }
  }
  // The numbers behind the line: the plain blur's 203, 88, 88, 19 from the line outwards; the
  // Gamma class's 57 beside the line where a blur that did not decode would give 88; an added
  // 64 raises the checker's 200 to 208 and its 40 to 76.
  EXPECT_EQ(byteOf(linearToSrgb(lineBlur(0, false))), 203);
  EXPECT_EQ(byteOf(linearToSrgb(lineBlur(1, false))), 88);
  EXPECT_EQ(byteOf(linearToSrgb(lineBlur(3, false))), 19);
  EXPECT_EQ(byteOf(linearToSrgb(lineBlur(1, true))), 57);
  EXPECT_EQ(byteOf(linearToSrgb(srgbToLinear(200 / 255.0) + added)), 208);
  EXPECT_EQ(byteOf(linearToSrgb(srgbToLinear(40 / 255.0) + added)), 76);
  EXPECT_TRUE(matchesGolden("blur_variants", picture));
}

// A 16-step ramp of stored bytes b = 17 i, four texels a step.
Image ramp64() {
  Image image(kCell, kCell);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t b = uint8_t(17 * i);
    image.rect(4 * i, 0, 4 * i + 4, kCell, {b, b, b, 255});
  }
  return image;
}

TEST_F(BloomPassPixels, BrightKeepsTheExcessOverTheMappedThresholdEncoded) {
  const Image scene = ramp64();
  Input input(device(), scene);
  // t from the tone-map block and the 8-bit threshold T = t / (1 + t) it maps to: t <= 0 and a
  // NaN t (counted as 0) let everything through, an infinite t nothing.
  struct Row {
    double t, mapped;
  };
  const Row rows[] = {{2.0, 2.0 / 3.0}, {1.0, 0.5}, {0.25, 0.2}, {0.0, 0.0}, {-1.0, 0.0}, {kNaN, 0.0}, {kInfinity, 1.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE("threshold " + std::to_string(row.t));
    const Image out = runPass(PostProcessPassBright, kCell, input.srgb, nullptr, nullptr, {1.0, 0.1, row.t});
    ASSERT_EQ(out.width(), kCell);
    for (uint32_t i = 0; i < 16; ++i) {
      const double c = srgbToLinear(17 * i / 255.0);
      const double excess = std::max(c - row.mapped, 0.0) / std::max(1.0 - row.mapped, 1.0 / 255.0);
      const int b = byteOf(linearToSrgb(saturate(excess)));
      EXPECT_TRUE(near(out.at(4 * i + 2, 32), {b, b, b, 255}, 1)) << "step " << i;
    }
  }
  // By number: at t = 1 the step 221 (linear 0.723) keeps (0.723 - 0.5) / 0.5, stored as 178.
  EXPECT_EQ(byteOf(linearToSrgb((srgbToLinear(221 / 255.0) - 0.5) / 0.5)), 178);

  // No scene bound reads zeros: black.
  const Image none = runPass(PostProcessPassBright, kCell, nullptr, nullptr, nullptr, {1.0, 1.0, 0.0});
  ASSERT_EQ(none.width(), kCell);
  EXPECT_TRUE(near(none.at(10, 10), {0, 0, 0, 255}, 0));
}

class BloomGraphPixels : public EnginePixels {
 protected:
  BloomGraphPixels() : EnginePixels(Graph::DefaultBloom) {}

  // One frame of the scene (stored sRGB bytes in the off-screen target) through the default
  // graph with the camera's tone-map parameters; the layer's output.
  Image bloom(const Image& scene, const ToneMap& toneMap) {
    camera.toneMap[hxToneMapExposure] = float(toneMap.exposure);
    camera.toneMap[hxToneMapBloomScale] = float(toneMap.bloomScale);
    camera.toneMap[hxToneMapBloomThreshold] = float(toneMap.threshold);
    Hooks hooks;
    hooks.beforeTransparency = [&] { recordUpload(layer->offScreen.texture, scene); };
    frames(1, hooks);
    return result();
  }
};

// Stored byte of linear 0.6.
const uint8_t kGrey = uint8_t(byteOf(linearToSrgb(0.6)));

// Black, a white 32 x 32 square, a square of linear 0.6 and a 16-step ramp b = 17 i along the
// bottom.
Image bloomScene() {
  Image scene(kGoldenSide, kGoldenSide);
  scene.fill({0, 0, 0, 255});
  scene.rect(48, 48, 80, 80, {255, 255, 255, 255});
  scene.rect(176, 48, 208, 80, {kGrey, kGrey, kGrey, 255});
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t b = uint8_t(17 * i);
    scene.rect(16 * i, 176, 16 * i + 16, 224, {b, b, b, 255});
  }
  return scene;
}

// Every pixel of later at least as bright as earlier, within a byte.
::testing::AssertionResult atLeast(const Image& later, const Image& earlier) {
  for (uint32_t y = 0; y < later.height(); ++y)
    for (uint32_t x = 0; x < later.width(); ++x)
      if (later.at(x, y).r + 1 < earlier.at(x, y).r)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << "): " << int(later.at(x, y).r) << " below "
                                             << int(earlier.at(x, y).r);
  return ::testing::AssertionSuccess();
}

TEST_F(BloomGraphPixels, BrightPartsGlowAcrossTheBlurChain) {
  const Image scene = bloomScene();
  // Threshold 1 (T = 0.5), scale 1: the white square, the 0.6 grey (0.2 of the range over T)
  // and the ramp's top four steps bloom.
  const Image out = bloom(scene, {1.0, 1.0, 1.0});
  // Bloom only adds, and the scene comes out as its own bytes where nothing is added: nothing
  // is darker than the scene (without the encode the ramp's middle would drop to half).
  EXPECT_TRUE(atLeast(out, scene));
  EXPECT_TRUE(near(out.at(64, 64), {255, 255, 255, 255}, 0));
  // The white square's glow fades outwards on both sides.
  EXPECT_GT(out.at(88, 64).r, out.at(96, 64).r);
  EXPECT_GT(out.at(96, 64).r, out.at(104, 64).r);
  EXPECT_GT(out.at(40, 64).r, out.at(32, 64).r);
  EXPECT_GT(out.at(32, 64).r, out.at(24, 64).r);
  // The grey square and the ramp's steps above the middle brighten beyond their bytes.
  EXPECT_GT(out.at(192, 64).r, kGrey + 8);
  for (uint32_t i : {13u, 14u}) EXPECT_GT(out.at(16 * i + 8, 200).r, 17 * i + 4) << "step " << i;
  EXPECT_TRUE(matchesGolden("bloom_graph", out));

  // The camera's defaults (threshold 2 -> T 0.667, scale 0.1): fainter everywhere; the grey
  // (0.6 < 0.667) no longer blooms and keeps its byte but for the far glow's few thousandths.
  const Image faint = bloom(scene, {1.0, 0.1, 2.0});
  EXPECT_TRUE(atLeast(faint, scene));
  EXPECT_TRUE(atLeast(out, faint));
  EXPECT_TRUE(near(faint.at(64, 64), {255, 255, 255, 255}, 0));
  EXPECT_GT(faint.at(88, 64).r, faint.at(104, 64).r);
  EXPECT_TRUE(near(faint.at(192, 64), {kGrey, kGrey, kGrey, 255}, 2));
  EXPECT_TRUE(matchesGolden("bloom_defaults", faint));
}

// With no bloom the combine gives back the scene's stored bytes: the view decodes, the program
// encodes. NaN in the tone-map block counts as 0: a NaN scale drops the bloom whatever a NaN
// threshold let through, a NaN exposure drops the scene.
TEST_F(BloomGraphPixels, CombineEncodesTheSceneOnceForDisplay) {
  Image scene(kGoldenSide, kGoldenSide);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t b = uint8_t(16 * i);
    scene.rect(16 * i, 0, 16 * i + 16, kGoldenSide, {b, b, b, 255});
  }
  const Image plain = bloom(scene, {1.0, 0.0, 1.0});
  for (uint32_t i : {0u, 3u, 8u, 15u}) {
    const int b = int(16 * i);
    EXPECT_TRUE(near(plain.at(16 * i + 8, 128), {b, b, b, 255}, 1)) << "step " << i;
  }
  // Without the encode step 8 (128) would come out as 255 * decode(128 / 255) = 55.
  EXPECT_EQ(byteOf(srgbToLinear(128 / 255.0)), 55);
  EXPECT_TRUE(matchesGolden("display_ramp", plain));

  const Image nanScale = bloom(scene, {1.0, kNaN, kNaN});
  EXPECT_EQ(nanScale.texels(), plain.texels());
  const Image nanExposure = bloom(scene, {kNaN, 0.0, 1.0});
  for (uint32_t i : {0u, 8u, 15u}) EXPECT_TRUE(near(nanExposure.at(16 * i + 8, 128), {0, 0, 0, 255}, 0)) << i;
}

}  // namespace bloom
}  // namespace
