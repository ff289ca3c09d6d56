// The package's textures: the engine font drawn from the engine's glyph table, the engine menu's
// widget textures, the lookup table the graphics engine loads at start-up, the SMAA weight pass's
// two tables (no default graph holds that pass), the game screens' atlases (drawn from their
// tables in sample_atlas_*.cpp, see sample_atlases.h) and the combat area's surfaces (floor,
// walls, crates): colour textures with mips averaged in linear light.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/font_manager.h"
#include "tools/content/image.h"
#include "tools/content/smaa_tables.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_atlases.h"
#include "tools/sample/sample_names.h"

namespace {

constexpr Rgba kWhite = {255, 255, 255, 255};

// The sprite colours: a fixed hue walk, so neighbouring sprites differ.
Rgba spriteColour(uint32_t seed, uint32_t i) {
  static const Rgba kPalette[] = {
      {180, 60, 60, 255},  {60, 150, 70, 255},  {60, 90, 180, 255},  {190, 150, 40, 255}, {140, 60, 170, 255},
      {40, 150, 160, 255}, {200, 100, 40, 255}, {100, 100, 110, 255}, {90, 160, 40, 255},  {170, 70, 120, 255},
      {50, 120, 200, 255}, {150, 130, 90, 255},
  };
  constexpr uint32_t n = sizeof(kPalette) / sizeof(kPalette[0]);
  return kPalette[(seed * 5 + i) % n];
}

Rgba darker(Rgba c) { return {uint8_t(c.r / 3), uint8_t(c.g / 3), uint8_t(c.b / 3), 255}; }

std::vector<uint8_t> texture(Image&& image) { return std::move(image).texture().bytes(); }

constexpr size_t kAtlasCapacity = 48;

// ---- the engine font

// 16 x 16 cells of 32 texels: code c in column c % 16 and row c / 16, each glyph drawn white
// over the left part of its cell as wide as its table width, on a clear background (the font
// shader takes the colour from the vertices and the coverage from alpha).
constexpr uint32_t kFontSide = 512;

std::vector<uint8_t> fontTexture() {
  Image image(kFontSide, kFontSide);
  const hxGlyph* glyphs = hxFontGlyphTable();
  for (uint32_t code = 0; code < hxGlyphCount; ++code) {
    const hxGlyph& g = glyphs[code];
    if (g.width <= 0) continue;
    const double left = g.leftU * kFontSide, top = g.topV * kFontSide;
    const double w = (g.rightU - g.leftU) * kFontSide, h = (g.bottomV - g.topV) * kFontSide;
    // A margin of an eighth of the cell keeps neighbouring cells' samples apart.
    const double margin = h / 8;
    image.glyph(char(code), left + margin / 2, top + margin, w - margin, h - 2 * margin, h / 12, kWhite);
  }
  return texture(std::move(image));
}

// ---- the engine menu's widgets (no item of the engine draws them; small framed swatches)

struct Widget {
  const char* name;
  uint32_t width, height;
};
constexpr Widget kWidgets[] = {
    {"checkboxBase", 32, 32},     {"checkboxTick", 32, 32},     {"sliderBase", 128, 16},   {"sliderCursor", 16, 32},
    {"comboBoxLeftEnd", 16, 32}, {"comboBoxRightEnd", 16, 32}, {"comboBoxList", 64, 64},
};
constexpr size_t kWidgetCount = sizeof(kWidgets) / sizeof(kWidgets[0]);

template <size_t I>
std::vector<uint8_t> widgetTexture() {
  Image image(kWidgets[I].width, kWidgets[I].height);
  const Rgba c = spriteColour(1, uint32_t(I));
  image.sprite(0, 0, kWidgets[I].width, kWidgets[I].height, c, darker(c), "", kWhite);
  return texture(std::move(image));
}

// ---- the GGX lookup table

// No formula of the renderer fixes this table's contents, so it is neutral: every texel holds
// the split-sum pair (scale 1, bias 0) in red and green, which leaves the reflectance of a
// material as its own specular colour.
constexpr uint32_t kLutSide = 32;

std::vector<uint8_t> ggxLut() {
  Image image(kLutSide, kLutSide);
  image.fill({255, 0, 0, 255});
  return texture(std::move(image));
}

// ---- the SMAA weight pass's lookup tables (computed by tools/content/smaa_tables.h)

std::vector<uint8_t> smaaArea() { return smaaAreaTexture().bytes(); }
std::vector<uint8_t> smaaSearch() { return smaaSearchTexture().bytes(); }

// ---- the combat area's surfaces (colour: sRGB with linear-light mips)

std::vector<uint8_t> surface(const Image& image) { return mippedTexture(image, hxGpuFormatR8G8B8A8UnormSrgb).bytes(); }

// A warm stone checker: light and dark cells of 16 texels.
std::vector<uint8_t> floorTexture() {
  Image image(128, 128);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      const bool light = ((x / 16) + (y / 16)) % 2 == 0;
      image.set(x, y, light ? Rgba{206, 198, 182, 255} : Rgba{122, 114, 104, 255});
    }
  return surface(image);
}

// Slate from dark at row 0 (the wall's foot: v runs up the wall) to light at the last row, with
// a darker one-texel grid every 16 texels.
std::vector<uint8_t> wallTexture() {
  constexpr uint32_t kSide = 64;
  Image image(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t t = y * 255 / (kSide - 1);
      Rgba c{uint8_t(70 + 80 * t / 255), uint8_t(78 + 82 * t / 255), uint8_t(92 + 83 * t / 255), 255};
      if (x % 16 == 0 || y % 16 == 0) c = {uint8_t(c.r * 3 / 5), uint8_t(c.g * 3 / 5), uint8_t(c.b * 3 / 5), 255};
      image.set(x, y, c);
    }
  return surface(image);
}

// A wooden crate's face in the hall's warm browns: four boards across (v runs up the face), each
// a little lighter or darker than the next, with a darker seam under each and a frame of darker
// wood round the face; a brace runs corner to corner across the boards.
std::vector<uint8_t> crateTexture() {
  constexpr uint32_t kSide = 64, kFrame = 6, kBoard = 13;
  const Rgba frame = {104, 72, 44, 255}, seam = {70, 48, 30, 255}, brace = {122, 86, 52, 255};
  const Rgba boards[4] = {{158, 114, 70, 255}, {146, 104, 62, 255}, {164, 120, 74, 255}, {150, 108, 66, 255}};
  Image image(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const bool rim = x < kFrame || y < kFrame || x >= kSide - kFrame || y >= kSide - kFrame;
      const uint32_t inY = y - kFrame, board = std::min(inY / kBoard, 3u);
      // The brace: the texels within two of the frame's inner diagonal.
      const int along = int(x) - int(y);
      Rgba c = boards[board];
      if (inY % kBoard == kBoard - 1) c = seam;
      if (along >= -2 && along <= 2) c = brace;
      image.set(x, y, rim ? frame : c);
    }
  return surface(image);
}

// ---- the game screens' atlases (tables in sample_atlas_*.cpp)

// Instance I draws atlas I / 3 in language I % 3. A refused table writes nothing: the manifest's
// check has named the fault before any file is written.
template <size_t I>
std::vector<uint8_t> atlasTexture() {
  const hxSampleAtlas& atlas = hxSampleAtlases()[I / 3];
  Image image(1, 1);
  if (!hxSampleDrawAtlas(atlas.path, atlas.side, atlas.rows(), int(I % 3), &image).empty()) return {};
  return texture(std::move(image));
}

template <size_t I>
std::string atlasFault() {
  const hxSampleAtlas& atlas = hxSampleAtlases()[I / 3];
  Image image(1, 1);
  return hxSampleDrawAtlas(atlas.path, atlas.side, atlas.rows(), int(I % 3), &image);
}

bool isFamily(const hxSampleAtlas& atlas) { return std::string(atlas.path).find("%s") != std::string::npos; }

// The file of a texture's logical name, as the texture cache opens it.
std::string onDisk(const std::string& logical) { return logical + "_win_d3d"; }

template <size_t... I>
void addAtlases(std::vector<hxSampleRow>* rows, std::index_sequence<I...>) {
  (
      [&] {
        if (I / 3 >= hxSampleAtlases().size()) return;
        const hxSampleAtlas& atlas = hxSampleAtlases()[I / 3];
        if (I % 3 != 0 && !isFamily(atlas)) return;
        hxSampleRow row{onDisk(hxSampleAtlasPath(atlas, int(I % 3))), "texture cache (game screens)",
                        "hxSampleDrawAtlas",
                        "R8G8B8A8 atlas: its table's captions, strips, icons, frame pieces and pictures",
                        hxSampleNameFree, atlasTexture<I>};
        row.fault = atlasFault<I>;
        rows->push_back(row);
      }(),
      ...);
}

template <size_t... I>
void addWidgets(std::vector<hxSampleRow>* rows, std::index_sequence<I...>) {
  (rows->push_back({onDisk(std::string("engine/texture/menu/") + kWidgets[I].name + "/" + kWidgets[I].name + ".tex"),
                    "engine menu", "Image", "R8G8B8A8 framed swatch", hxSampleNameFree, widgetTexture<I>}),
   ...);
}

}  // namespace

std::vector<hxSampleRow> hxSampleTextureRows() {
  std::vector<hxSampleRow> rows = {
      {onDisk("engine/texture/font/font.tex"), "font manager", "Image",
       "R8G8B8A8 512 x 512: the glyph table's cells, segment glyphs in white on clear", hxSampleNameFree, fontTexture},
      {onDisk("engine/texture/ggxLUT/ggxLUT.tex"), "graphics engine start-up", "Image",
       "R8G8B8A8 32 x 32: neutral split-sum table (scale 1, bias 0)", hxSampleNameFree, ggxLut},
      {onDisk("engine/texture/postprocess/smaa/AreaTexDX10.tex"), "SMAA weight pass", "smaaAreaTexture",
       "R8G8 132 x 132: coverage by crossing patterns and distances to the edge's ends", hxSampleNameFree, smaaArea},
      {onDisk("engine/texture/postprocess/smaa/SearchTex.tex"), "SMAA weight pass", "smaaSearchTexture",
       "R8 10 x 5: search steps by the edge bits of a pixel pair", hxSampleNameFree, smaaSearch},
  };
  struct Surface {
    const char* name;
    std::vector<uint8_t> (*make)();
    const char* rule;
  };
  const Surface surfaces[] = {
      {hxSampleFloorTexture, floorTexture, "R8G8B8A8_UNORM_SRGB 128 x 128 with mips: a two-tone checker"},
      {hxSampleWallTexture, wallTexture, "R8G8B8A8_UNORM_SRGB 64 x 64 with mips: a vertical gradient, one-texel grid"},
      {hxSampleCrateTexture, crateTexture,
       "R8G8B8A8_UNORM_SRGB 64 x 64 with mips: a wooden crate's face, four boards and a brace in a frame"},
  };
  for (const Surface& s : surfaces)
    rows.push_back({onDisk(s.name), "texture cache (the combat area's materials)", "mippedTexture", s.rule,
                    hxSampleNameFree, s.make});
  addWidgets(&rows, std::make_index_sequence<kWidgetCount>());
  // Room for every atlas; the instances past the table's end add nothing.
  addAtlases(&rows, std::make_index_sequence<kAtlasCapacity * 3>());
  return rows;
}
