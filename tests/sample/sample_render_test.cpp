// The generated package's textures and shaders read back through the file system and the
// graphics engine's own caches: the engine starts on it without a word, every texture and shader
// is accepted, and what they hold matches what the screens and the font cut from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "action/ui/button_prompt_icon.h"
#include "action/ui/screen_common.h"
#include "engine/core/file_system.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/model.h"
#include "engine/render/vertex_format.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shader_set.h"
#include "engine/render/texture_cache.h"
#include "platform/gfx/shader_container.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/ui_kinds.h"
#include "tests/sample/sample_run.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tools/content/shader_files.h"
#include "engine/render/model.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_names.h"

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string chopped(const std::string& s, size_t n) { return s.substr(0, s.size() - n); }

constexpr const char* kSetDescription = "action/sample_test/sample.shs";

struct Region {
  explicit Region(uint64_t bytes) : p(static_cast<uint8_t*>(std::aligned_alloc(64, bytes))) {}
  ~Region() { std::free(p); }
  uint8_t* p;
};

// One package for the suite (a material description that names the sample's shader set is added
// beside it); each test starts a graphics engine over it, with the package's engine and action
// folders mounted as the game mounts them.
class SamplePackageRead : public LogCaptureTest {
 protected:
  static void SetUpTestSuite() {
    folder = new TempDir;
    std::string message;
    ASSERT_TRUE(freshSamplePackage(folder->file("package"), &message)) << message;
    SetDescription set;
    set.baseName = hxSampleShaderBase;
    ASSERT_TRUE(folder->write(std::string("package/") + kSetDescription, set.bytes()));
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, folder->file("package/engine/").c_str()));
    hxFileDrive* action = files.createFileDrive(folder->file("package/action/").c_str(), 1, DriveAccessFlagRead);
    ASSERT_NE(action, nullptr);
    files.mount(action);
    ASSERT_TRUE(engine->init(nullptr, &files, heapA.p, kHeapA, heapB.p, kHeapB, frame.p, kFrame, 2));
    started = true;
  }
  void TearDown() override {
    if (started) engine->shutdown();
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u) << "device objects were left alive";
    files.shutdown();
  }

  static constexpr uint64_t kHeapA = 32u << 20, kHeapB = 2u << 20, kFrame = 16u << 20;
  static TempDir* folder;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  hxFileSystem files;
  Region heapA{kHeapA}, heapB{kHeapB}, frame{kFrame};
  bool started = false;
};

TempDir* SamplePackageRead::folder = nullptr;

// A texture's texels, row-major RGBA8, read from the device's copy (of one mip).
struct Texels {
  const hxGpuTexture2D* texture;
  uint32_t mip = 0;
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return texture->subresourceData(mip) + (size_t(y) * texture->mipWidth(mip) + x) * 4;
  }
  uint32_t rgba(uint32_t x, uint32_t y) const {
    const uint8_t* p = at(x, y);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
};

TEST_F(SamplePackageRead, TheGraphicsEngineStartsWithEveryProgramAndItsLookupTable) {
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
  ASSERT_NE(engine->ggxLut, nullptr);
  ASSERT_NE(engine->ggxLut->resource, nullptr);
  EXPECT_NE(engine->shared.ggxLutView, nullptr);
  const hxGpuTexture2DDesc& desc = engine->ggxLut->resource->desc();
  EXPECT_EQ(desc.width, 32u);
  EXPECT_EQ(desc.format, uint32_t(hxGpuFormatR8G8B8A8Unorm));
  // Neutral: scale 1 and bias 0 everywhere.
  const Texels lut{engine->ggxLut->resource};
  EXPECT_EQ(lut.rgba(0, 0), 0xFF0000FFu);
  EXPECT_EQ(lut.rgba(31, 31), 0xFF0000FFu);

  // The font manager and its shaders, as engine start-up fills them.
  hxFontManager fonts;
  hxFontManager::init(&fonts, engine.get());
  EXPECT_NE(fonts.fontTexture->resource, nullptr);
  EXPECT_NE(fonts.vertexShader, nullptr);
  EXPECT_NE(fonts.pixelShader, nullptr);
  hxFontManager::release(&fonts);
  EXPECT_EQ(log.count(), 0u);
}

// The side of each texture by the unit its users write rectangles in.
uint32_t expectedSide(const std::string& name) {
  struct Rule {
    const char* part;
    uint32_t side;
  };
  const Rule rules[] = {
      {"engine/texture/font/", 512}, {"engine/texture/ggxLUT/", 32}, {"/upgrade/", 512},    {"/logo/", 512},
      {"/main_menu_", 1024},         {"/upgrade_text_", 1024},       {"/hud_icon", 256},    {"/hud_text_", 256},
      {"/quit_", 256},               {"/gamepad_icon/", 256},
  };
  for (const Rule& r : rules)
    if (name.find(r.part) != std::string::npos) return r.side;
  return 0;  // the engine menu's widgets: any size
}

TEST_F(SamplePackageRead, EveryTextureLoadsThroughTheCacheAtItsUnitsSize) {
  std::vector<std::string> names;
  for (const hxSampleRow& row : hxSampleTextureRows()) {
    ASSERT_TRUE(endsWith(row.path, ".tex_win_d3d")) << row.path;
    names.push_back(chopped(row.path, 8));
  }
  // The names the engine and the screens hold themselves are among them.
  std::vector<std::string> asked = {hxUIDefaultAtlas, hxUIIconAtlas, hxUIIcon2Atlas,
                                    hxButtonPromptIcon::kKeyboardAtlasName};
  for (const char* pad : hxButtonPromptIcon::kPadAtlasNames) asked.push_back(pad);
  for (const char* pattern : {"action/UI/main_menu_text_%s_1/main_menu_text_%s_1.tex",
                              "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex", "action/UI/hud_text_%s/hud_text_%s.tex",
                              "action/UI/quit_%s/quit_%s.tex"})
    for (int32_t language = 0; language < 3; ++language) {
      char path[256];
      ASSERT_TRUE(hxUIFormatLanguagePath(path, sizeof(path), pattern, language));
      asked.push_back(path);
    }
  for (const std::string& name : asked)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not in the package";

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    hxTexture* texture = engine->textureCache.get(name.c_str());
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->resource, nullptr);
    EXPECT_NE(texture->view, nullptr);
    EXPECT_EQ(texture->kind, uint32_t(hxTextureKind2D));
    const hxGpuTexture2DDesc& desc = texture->resource->desc();
    if (const uint32_t side = expectedSide(name)) {
      EXPECT_EQ(desc.width, side);
      EXPECT_EQ(desc.height, side);
    }
    // The surfaces carry their whole chain; the 2D screens' atlases are drawn at one size.
    const bool surface = name.rfind("action/model/", 0) == 0;
    EXPECT_EQ(desc.mipLevels, surface ? 1u + uint32_t(std::log2(desc.width)) : 1u);
    engine->textureCache.release(texture);
  }
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

TEST_F(SamplePackageRead, EachGlyphIsDrawnInsideItsTableRectangle) {
  hxTexture* font = engine->textureCache.get("engine/texture/font/font.tex");
  ASSERT_NE(font->resource, nullptr);
  const Texels texels{font->resource};
  const uint32_t side = font->resource->desc().width;
  const hxGlyph* glyphs = hxFontGlyphTable();
  for (uint32_t code = 32; code < hxGlyphCount; ++code) {
    const hxGlyph& g = glyphs[code];
    const uint32_t column = code % 16, row = code / 16, cell = side / 16;
    uint32_t inside = 0, outside = 0;
    for (uint32_t y = row * cell; y < (row + 1) * cell; ++y)
      for (uint32_t x = column * cell; x < (column + 1) * cell; ++x) {
        const double u = (x + 0.5) / side, v = (y + 0.5) / side;
        const bool inRectangle = u >= g.leftU && u <= g.rightU && v >= g.topV && v <= g.bottomV;
        (inRectangle ? inside : outside) += texels.at(x, y)[3] != 0;
      }
    EXPECT_EQ(outside, 0u) << "code " << code << " draws outside its rectangle";
    if (code > 32 && code < 127) {
      EXPECT_GE(inside, 3u) << "code " << code << " draws nothing";
    } else {
      EXPECT_EQ(inside, 0u) << "code " << code;
    }
  }
  // Glyphs differ from one another.
  auto shape = [&](char c) {
    std::vector<uint8_t> alpha;
    const uint32_t cell = side / 16;
    for (uint32_t y = 0; y < cell; ++y)
      for (uint32_t x = 0; x < cell; ++x) alpha.push_back(texels.at((c % 16) * cell + x, (c / 16) * cell + y)[3]);
    return alpha;
  };
  EXPECT_NE(shape('O'), shape('Q'));
  EXPECT_NE(shape('E'), shape('F'));
  EXPECT_EQ(shape('a'), shape('A')) << "lower case takes the capitals' strokes";
  engine->textureCache.release(font);
}

// Each rectangle a screen cuts starts and ends on texel edges: the texels just outside are the
// background, those just inside are the row's own (a framed sprite's border, the same at all
// four corners; a caption's clear ground).
TEST_F(SamplePackageRead, SpriteRectanglesStartAndEndOnTexelEdges) {
  constexpr uint32_t kBackground = 0x181820FF;
  struct Case {
    const char* texture;
    uint32_t x0, y0, x1, y1;  // texels of the rectangle the screen cuts
    int32_t outsideX, outsideY;  // a texel known to be background, or -1
    bool caption;
  };
  const Case cases[] = {
      {"action/UI/quit_en/quit_en.tex", 0, 0, 256, 42, 10, 47, true},
      {"action/UI/quit_ca/quit_ca.tex", 0, 53, 100, 89, 150, 60, true},
      {"action/UI/upgrade/upgrade.tex", 0, 3, 512, 63, 100, 1, false},
      {"action/UI/upgrade/upgrade.tex", 159, 91, 210, 142, 180, 88, false},
      {"action/UI/main_menu_1/main_menu_1.tex", 62, 169, 451, 186, 455, 175, false},
      {"action/UI/main_menu_text_ch_1/main_menu_text_ch_1.tex", 0, 463, 320, 511, 330, 470, true},
      {"action/UI/upgrade_text_en_1/upgrade_text_en_1.tex", 818, 6, 1015, 46, 818, 2, true},
      {"action/UI/hud_icon/hud_icon.tex", 135, 211, 185, 255, 190, 215, false},
      {"action/UI/gamepad_icon/gamepad_icon_xbox360/gamepad_icon_xbox360.tex", 0, 64, 32, 96, -1, -1, false},
      {"action/UI/gamepad_icon/keyboard/keyboard.tex", 192, 128, 256, 192, 200, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture + std::string(" ") + std::to_string(c.x0) + "," + std::to_string(c.y0));
    hxTexture* texture = engine->textureCache.get(c.texture);
    ASSERT_NE(texture->resource, nullptr);
    const Texels t{texture->resource};
    const uint32_t corners[4] = {t.rgba(c.x0, c.y0), t.rgba(c.x1 - 1, c.y0), t.rgba(c.x0, c.y1 - 1),
                                 t.rgba(c.x1 - 1, c.y1 - 1)};
    for (uint32_t corner : corners) {
      if (c.caption) {
        EXPECT_EQ(corner & 0xFF, 0u) << "a caption's ground is clear";
      } else {
        EXPECT_EQ(corner, corners[0]) << "a framed sprite's border";
        EXPECT_NE(corner, kBackground);
      }
    }
    if (c.outsideX >= 0) {
      EXPECT_EQ(t.rgba(c.outsideX, c.outsideY), kBackground);
    }
    engine->textureCache.release(texture);
  }
}

// The scroll lists draw the shop atlas's row sprite behind every entry label and the quit overlay
// behind its captions: inside its one-texel border the bar is its fill with a lighter top band,
// no caption of its own showing through.
TEST_F(SamplePackageRead, TheRowBarIsAPlainBar) {
  hxTexture* texture = engine->textureCache.get("action/UI/upgrade/upgrade.tex");
  ASSERT_NE(texture->resource, nullptr);
  const Texels t{texture->resource};
  std::set<uint32_t> shades;
  for (uint32_t y = 4; y < 62; ++y)
    for (uint32_t x = 1; x < 511; ++x) shades.insert(t.rgba(x, y));
  EXPECT_EQ(shades.size(), 2u);
  for (uint32_t x = 1; x < 511; ++x) EXPECT_EQ(t.rgba(x, 61), t.rgba(1, 61)) << "one fill along the bar";
  engine->textureCache.release(texture);
}

TEST_F(SamplePackageRead, ACaptionFamilySharesItsLayoutAndTellsItsLanguage) {
  const char* family[3] = {"action/UI/main_menu_text_en_1/main_menu_text_en_1.tex",
                           "action/UI/main_menu_text_ch_1/main_menu_text_ch_1.tex",
                           "action/UI/main_menu_text_ca_1/main_menu_text_ca_1.tex"};
  hxTexture* textures[3];
  for (int i = 0; i < 3; ++i) {
    textures[i] = engine->textureCache.get(family[i]);
    ASSERT_NE(textures[i]->resource, nullptr);
  }
  const uint64_t bytes = textures[0]->resource->subresourceSize(0);
  uint64_t differing[2] = {0, 0};
  for (int i = 1; i < 3; ++i) {
    const Texels a{textures[0]->resource}, b{textures[i]->resource};
    // The new-game caption's frame is in the same place; its text is not the same.
    for (uint32_t x = 0; x < 320; ++x) EXPECT_EQ(a.rgba(x, 513), b.rgba(x, 513)) << x;
    for (uint64_t k = 0; k < bytes; ++k)
      differing[i - 1] += textures[0]->resource->subresourceData(0)[k] != textures[i]->resource->subresourceData(0)[k];
  }
  EXPECT_GT(differing[0], 0u);
  EXPECT_GT(differing[1], 0u);
  for (hxTexture* t : textures) engine->textureCache.release(t);
  EXPECT_EQ(log.count(), 0u);
}

// Loads the shader of the name through the cache, checks that its code names it, releases it.
template <class Shader>
void expectNamedShader(hxShaderCache* cache, Shader* (hxShaderCache::*load)(const char*), const std::string& name) {
  Shader* shader = (cache->*load)(name.c_str());
  ASSERT_NE(shader, nullptr);
  const std::string code(reinterpret_cast<const char*>(shader->bytecode()), shader->bytecodeSize());
  EXPECT_NE(code.find(name), std::string::npos) << code;
  cache->release(shader);
}

// Loads a compiled program through the cache and checks that its code is a container of stage.
template <class Shader>
void expectProgram(hxShaderCache* cache, Shader* (hxShaderCache::*load)(const char*), const std::string& name,
                   hxGpuStage stage) {
  Shader* shader = (cache->*load)(name.c_str());
  ASSERT_NE(shader, nullptr);
  std::unique_ptr<hxGpuShaderContainer> tables(new hxGpuShaderContainer());
  EXPECT_TRUE(hxGpuShaderContainer::parse(shader->bytecode(), shader->bytecodeSize(), stage, *tables))
      << tables->failure;
  cache->release(shader);
}

TEST_F(SamplePackageRead, EveryShaderLoadsThroughTheCacheAndNamesItself) {
  for (const hxSampleRow& row : hxSampleShaderRows()) {
    SCOPED_TRACE(row.path);
    ASSERT_TRUE(endsWith(row.path, "_hlsl"));
    const std::string name = chopped(row.path, 5);
    if (row.content == hxSampleContentCompiledProgram) {
      // The build's program: a container of its stage, not a text naming it.
      if (endsWith(name, ".vso")) {
        expectProgram(&engine->shaderCache, &hxShaderCache::loadVertexShader, name, hxGpuStageVertex);
      } else {
        expectProgram(&engine->shaderCache, &hxShaderCache::loadPixelShader, name, hxGpuStagePixel);
      }
      continue;
    }
    if (endsWith(name, ".vso")) {
      expectNamedShader(&engine->shaderCache, &hxShaderCache::loadVertexShader, name);
    } else {
      ASSERT_TRUE(endsWith(name, ".pso"));
      expectNamedShader(&engine->shaderCache, &hxShaderCache::loadPixelShader, name);
    }
  }
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

TEST_F(SamplePackageRead, TheSamplesShaderSetFindsAllNineteenVariants) {
  hxShaderSet* set = engine->shaderSets.get(kSetDescription);
  ASSERT_NE(set, nullptr);
  const hxShaderSetVariants* variants = engine->shaderSets.findVariants(set->key);
  ASSERT_NE(variants, nullptr);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_NE(variants->vertexShaders[i], nullptr) << hxShaderSetVertexSuffixes[i];
  for (const hxShaderSetPixelVariant& pixel : hxShaderSetPixelVariants) EXPECT_NE(variants->pixelShaders[pixel.index - 12], nullptr) << pixel.suffix;
  for (hxShaderProgram* program : variants->depthPrograms) EXPECT_NE(program, nullptr);
  engine->shaderSets.release(set);
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

// ---- the combat area's surfaces

double decoded(uint8_t b) {
  const double c = b / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int encoded(double l) { return int(std::lround(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055))); }

// Colour surfaces are sRGB (texture and view) and their mips average in linear light: a texel of
// mip 1 is the encoded mean of the decoded four above it, never the mean of the bytes. Data (the
// light map's mask) stays format 28 and averages as stored.
TEST_F(SamplePackageRead, SurfaceTexturesAreSrgbWithLinearLightMips) {
  struct Case {
    const char* name;
    uint32_t side, format;
  };
  const Case cases[] = {
      {hxSampleFloorTexture, 128, hxGpuFormatR8G8B8A8UnormSrgb},
      {hxSampleWallTexture, 64, hxGpuFormatR8G8B8A8UnormSrgb},
      {hxSampleCrateTexture, 64, hxGpuFormatR8G8B8A8UnormSrgb},
      {hxSampleGlassTexture, 64, hxGpuFormatR8G8B8A8UnormSrgb},
      {hxSampleShardTexture, 64, hxGpuFormatR8G8B8A8UnormSrgb},
      {hxSampleLightMapIrradiance, hxSampleLightMapSide, hxGpuFormatR8G8B8A8UnormSrgb},
      {hxSampleLightMapMask, hxSampleLightMapSide, hxGpuFormatR8G8B8A8Unorm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxTexture* texture = engine->textureCache.get(c.name);
    ASSERT_NE(texture->resource, nullptr);
    const hxGpuTexture2DDesc& desc = texture->resource->desc();
    EXPECT_EQ(desc.width, c.side);
    EXPECT_EQ(desc.height, c.side);
    EXPECT_EQ(desc.format, c.format);
    EXPECT_EQ(static_cast<const hxGpuShaderResourceView*>(texture->view)->desc().format, c.format);
    ASSERT_EQ(desc.mipLevels, 1u + uint32_t(std::log2(c.side)));
    const bool srgb = c.format == hxGpuFormatR8G8B8A8UnormSrgb;
    const Texels top{texture->resource, 0}, below{texture->resource, 1};
    int worst = 0;
    for (uint32_t y = 0; y < c.side / 2; ++y)
      for (uint32_t x = 0; x < c.side / 2; ++x)
        for (int k = 0; k < 3; ++k) {
          double sum = 0;
          for (uint32_t dy = 0; dy < 2; ++dy)
            for (uint32_t dx = 0; dx < 2; ++dx) {
              const uint8_t b = top.at(2 * x + dx, 2 * y + dy)[k];
              sum += srgb ? decoded(b) : b / 255.0;
            }
          const int expected = srgb ? encoded(sum / 4) : int(std::lround(sum / 4 * 255));
          worst = std::max(worst, std::abs(below.at(x, y)[k] - expected));
        }
    EXPECT_LE(worst, 1);
    engine->textureCache.release(texture);
  }
  // The checker's mip of 2 x 2 cells (mip 5: each texel the mean of two light and two dark cells)
  // is the linear mean of the two tones, 171 by hand, brighter than their byte mean of 164.
  hxTexture* floor = engine->textureCache.get(hxSampleFloorTexture);
  ASSERT_NE(floor->resource, nullptr);
  const Texels mip5{floor->resource, 5};
  EXPECT_NEAR(mip5.at(0, 0)[0], encoded((decoded(206) + decoded(122)) / 2), 1);
  EXPECT_GE(mip5.at(0, 0)[0], 170);
  engine->textureCache.release(floor);
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

// The crates wear the hall's warm browns, as its floor and its post do: every texel of their
// texture is warmer than it is blue (red above green above blue), where a normal map's encoding
// would be bluish (flat ground 128, 128, 255).
TEST_F(SamplePackageRead, TheCratesWearWarmColoursNotANormalMapsEncoding) {
  hxTexture* crate = engine->textureCache.get(hxSampleCrateTexture);
  ASSERT_NE(crate->resource, nullptr);
  const Texels texels{crate->resource, 0};
  int cold = 0;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      const uint8_t* c = texels.at(x, y);
      cold += !(c[0] > c[1] && c[1] > c[2]);
    }
  EXPECT_EQ(cold, 0) << "texels not warm";
  engine->textureCache.release(crate);
}

// Each surface material (and each of the figure's coats) loads with its texture at t15 and its block (materialColor @0,
// uvScaleOffset @16) from the description's defaults, and its base name has every variant,
// the light-mapped ones too.
TEST_F(SamplePackageRead, SurfaceMaterialsLoadWithTheirTextureAndBlock) {
  struct Case {
    const char* set;
    const char* texture;
    float block[8];
  };
  const Case cases[] = {
      {"action/model/sample_floor/sample_floor.shs", hxSampleFloorTexture, {0.8f, 0.8f, 0.8f, 1, 2.5f, 2.5f, 0, 0}},
      {"action/model/sample_wall/sample_wall.shs", hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1, 7, 1, 0, 0}},
      {"action/model/sample_crate/sample_crate.shs", hxSampleCrateTexture, {0.9f, 0.9f, 0.9f, 1, 1, 1, 0, 0}},
      // The checkpoint's post: tinted above white to glow.
      {"action/model/sample_post/sample_post.shs", hxSampleFloorTexture, {12, 9, 3, 1, 0, 0, 0.0625f, 0.0625f}},
      {hxSamplePlayerFigureMaterial, hxSampleCharacterTexture, {0.35f, 0.55f, 1, 1, 1, 1, 0, 0}},
      {hxSampleEnemyFigureMaterial, hxSampleCharacterTexture, {1, 0.35f, 0.3f, 1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    hxShaderSet* set = engine->shaderSets.get(c.set);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->textureCount, 1u);
    hxTexture* texture = engine->textureCache.get(c.texture);
    EXPECT_EQ(set->textures[0], texture) << "the set's texture is the named one";
    engine->textureCache.release(texture);
    EXPECT_NE(set->constantBuffer, nullptr);
    ASSERT_EQ(set->blockSize, 32u);
    float block[8];
    std::memcpy(block, set->defaults, sizeof(block));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], c.block[i]) << i;
    EXPECT_TRUE(set->flags & 0x1) << "casts a shadow";
    EXPECT_FALSE(set->flags & 0x20) << "opaque";
    const hxShaderSetVariants* variants = engine->shaderSets.findVariants(set->key);
    ASSERT_NE(variants, nullptr);
    for (const hxShaderSetPixelVariant& pixel : hxShaderSetPixelVariants)
      EXPECT_NE(variants->pixelShaders[pixel.index - 12], nullptr) << pixel.suffix;
    engine->shaderSets.release(set);
  }
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

// The model rows hold what their meshes carry, as the engine's model reader lays them out:
// position and normal (24 bytes), with HX_UV0 (32), with HX_UV1 as well (40); a skinned one adds
// its four joint indices and four weights (20 more).
TEST_F(SamplePackageRead, ModelRowsHoldTheUvSetsTheirMeshesCarry) {
  size_t models = 0;
  for (const hxSampleRow& row : hxSampleManifest()) {
    if (row.content != hxSampleContentModel) continue;
    SCOPED_TRACE(row.path);
    ++models;
    hxModel model{};
    ASSERT_TRUE(engine->models.get(&model, row.path.c_str()));
    ASSERT_EQ(model.meshCount, 1u);
    const bool uv0 = std::count(row.holds.begin(), row.holds.end(), "HX_UV0") == 1;
    const bool uv1 = std::count(row.holds.begin(), row.holds.end(), "HX_UV1") == 1;
    const bool skinned = std::count(row.holds.begin(), row.holds.end(), "HX_JOINT_WEIGHT0") == 1;
    EXPECT_EQ(model.meshes[0]->strides[0], 24u + (uv0 ? 8u : 0u) + (uv1 ? 8u : 0u) + (skinned ? 20u : 0u));
    EXPECT_EQ(model.meshes[0]->flags & 0x10, skinned ? 0x10u : 0u);
    EXPECT_EQ(model.skeletonCount, skinned ? 1u : 0u);
    engine->models.release(&model);
  }
  EXPECT_GE(models, 5u) << "the floor, wall, drop and crate boxes and the figure";
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

// The sample's colour textures that are not screens' atlases load as sRGB (format and view 29)
// at 64 x 64: the glass pane's tint and the shards' atlas, whose four cells differ in colour and
// are each lighter at the top (a shard's tip) than at the bottom.
TEST_F(SamplePackageRead, TheGlassAndShardTexturesLoadAsSrgbColour) {
  for (const char* name : {hxSampleGlassTexture, hxSampleShardTexture}) {
    SCOPED_TRACE(name);
    hxTexture* texture = engine->textureCache.get(name);
    ASSERT_NE(texture->resource, nullptr);
    const hxGpuTexture2DDesc& desc = texture->resource->desc();
    EXPECT_EQ(desc.width, 64u);
    EXPECT_EQ(desc.height, 64u);
    EXPECT_EQ(desc.format, uint32_t(hxGpuFormatR8G8B8A8UnormSrgb));
    EXPECT_NE(texture->view, nullptr);
    engine->textureCache.release(texture);
  }
  hxTexture* atlas = engine->textureCache.get(hxSampleShardTexture);
  ASSERT_NE(atlas->resource, nullptr);
  const Texels t{atlas->resource};
  std::set<uint32_t> colours;
  for (uint32_t cell = 0; cell < 4; ++cell) {
    const uint32_t x = (cell % 2) * 32 + 16, y = (cell / 2) * 32;
    colours.insert(t.rgba(x, y + 16));
    EXPECT_GT(t.at(x, y + 2)[0] + t.at(x, y + 2)[1] + t.at(x, y + 2)[2],
              t.at(x, y + 29)[0] + t.at(x, y + 29)[1] + t.at(x, y + 29)[2])
        << "cell " << cell;
  }
  EXPECT_EQ(colours.size(), 4u);
  engine->textureCache.release(atlas);
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

// The shard model through the model cache: one rigid node whose one stream the particle
// programs' input layouts read as it lies (P0 @0, N0 @12, B0 @24, U0 @40, stride 48), eight
// flat triangles.
TEST_F(SamplePackageRead, TheShardModelIsInTheMeshParticleLayout) {
  hxModel model{};
  ASSERT_TRUE(engine->models.get(&model, hxSampleShardModel));
  ASSERT_EQ(model.meshCount, 1u);
  EXPECT_EQ(model.skeletonCount, 0u);
  const hxMesh* node = model.meshes[0];
  EXPECT_EQ(node->flags & 0x10u, 0u) << "rigid";
  EXPECT_EQ(node->streamCount, 1u);
  EXPECT_EQ(node->strides[0], 48u);
  EXPECT_EQ(node->streamBytes[0], 24u * 48);
  EXPECT_EQ(node->indexBytes, 24u * 2);
  const hxVertexFormat& format = node->inputLayout->format;
  const uint32_t expected[][2] = {{hxVertexAttributePosition, 0}, {hxVertexAttributeNormal, 12},
                                  {hxVertexAttributeBinormal, 24}, {hxVertexAttributeUv, 40}};
  for (const auto& [attribute, at] : expected) {
    uint32_t slot = 9, offset = 99;
    EXPECT_TRUE(format.findElement(attribute, &slot, &offset)) << attribute;
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(offset, at) << attribute;
  }
  hxGpuInputElementDesc elements[hxGpuInputElementLimit];
  EXPECT_EQ(format.buildInputElements(elements), 4u);
  engine->models.release(&model);
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

}  // namespace
