// Text, UI items and the engine menu on the engine's own drawing path (engine_pixels.h), each
// through its owner's record path: the font manager's batch and render, the UI group's vertices
// and render (after the shared alpha-blend state, as owners record it), the menu's draw and
// render passes. The font is the sample package's atlas; the items' atlases are fixtures of flat
// cells of at least 16 x 16 texels. Expected pixels are worked out here from the atlas layouts,
// the tint (texel x vertex colour) and source-alpha blending over the clear; the goldens hold
// the whole pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/input_system.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/shared_resources.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/menu.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "platform/gfx/shader_container.h"
#include "tests/pixels/engine_pixels.h"
#include "tests/support/compiled_program.h"
#include "tools/content/image.h"
#include "tools/sample/generator.h"

// A namespace of the file's own: its colours share names with the other picture tests'.
namespace {
namespace ui_pictures {

constexpr const char* kFontFile = "engine/texture/font/font.tex_win_d3d";  // the texture cache's name on disk
constexpr float kWhite[4] = {1, 1, 1, 1};

double saturate(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }
int byteOf(double v) { return int(std::lround(saturate(v) * 255.0)); }

::testing::AssertionResult nearColour(Rgba actual, Rgba expected, int tolerance = 1) {
  const int got[4] = {actual.r, actual.g, actual.b, actual.a};
  const int want[4] = {expected.r, expected.g, expected.b, expected.a};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(got[i] - want[i]) > tolerance) {
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
                                           << "), expected (" << want[0] << ", " << want[1] << ", " << want[2] << ", "
                                           << want[3] << ") within " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

// What source-alpha blending leaves over the opaque background for a texel tinted by colour:
// rgb = t c a + bg (1 - a), alpha = a a + 1 - a, with a = t.a c.a.
Rgba blended(Rgba texel, const float colour[4], Rgba background) {
  const double a = texel.a / 255.0 * colour[3];
  auto channel = [&](uint8_t t, float c, uint8_t bg) { return uint8_t(byteOf(t / 255.0 * c * a + bg / 255.0 * (1 - a))); };
  return {channel(texel.r, colour[0], background.r), channel(texel.g, colour[1], background.g),
          channel(texel.b, colour[2], background.b), uint8_t(byteOf(a * a + 1 - a))};
}

class UiPixels : public EnginePixels {
 protected:
  static constexpr uint64_t kRegionBytes = 1u << 20;

  void SetUp() override {
    // The sample package's font atlas, as the game loads it.
    for (const hxSampleRow& row : hxSampleManifest())
      if (row.path == kFontFile) write(kFontFile, row.make());
    EnginePixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A dark clear. The layer's empty graph leaves its UNORM colour target's own clear, so the
    // background holds the clear's bytes.
    clearColour[0] = clearColour[1] = 20 / 255.0f;
    clearColour[2] = 40 / 255.0f;
    hxFontManager::init(&fonts, engine.get());
    ASSERT_NE(fonts.fontTexture, nullptr);
    ASSERT_NE(fonts.fontTexture->view, nullptr) << "the sample's font atlas did not load";
    ASSERT_TRUE(hxUIContext::startup(&context, engine.get(), &fonts, region_.get(), kRegionBytes));
    context.designSize = context.screenSize = {float(kGoldenSide), float(kGoldenSide)};
    started_ = true;
  }

  void TearDown() override {
    if (group) hxUIGroup::destroy(&context, group);
    if (started_) {
      hxUIContext::shutdown(&context);
      hxFontManager::release(&fonts);
    }
    EnginePixels::TearDown();
  }

  // A fixture atlas under engine/ui/, named as the texture cache asks for it.
  void atlas(const std::string& name, const Image& image) { write("engine/ui/" + name + "_win_d3d", image.texture().bytes()); }

  // One frame: what build appended to the dynamic vertex buffer is uploaded by the frame's
  // beginRender; draw records after the fixture's 2D group, where the game draws its overlays.
  Image frame(const std::function<void()>& draw) {
    Hooks hooks;
    hooks.last = draw;
    frames(1, hooks);
    return result();
  }

  // The group's frame as a screen owner runs it: vertices of every layer, then (in the frame)
  // the shared alpha-blend state and the group's render.
  Image groupFrame() {
    for (hxUILayer* layer : group->layers) hxUILayer::buildVertices(layer, &engine->dynamicVertexBuffer, &fonts);
    return frame([&] {
      engine->recordSetBlendState(engine->shared.blendStates[hxBlendStateAlpha], 0.0f, 0.0f, 0.0f, 0.0f);
      hxUIGroup::render(group, layer);
    });
  }

  hxUILayer* newGroup() {
    group = hxUIGroup::create(&context);
    EXPECT_NE(group, nullptr);
    return group ? hxUIGroup::addLayer(&context, group) : nullptr;
  }

  // An image item of the whole texture at (x, y), listed in layer.
  hxUIItem* image(hxUILayer* into, const char* texture, float x, float y, float w, float h, const float colour[4]) {
    hxUIItem* it = hxUIItemImage::create(&context, 0, {w, h}, {0, 0}, {1, 1}, colour, AnchorLeft | AnchorTop, texture);
    EXPECT_NE(it, nullptr);
    hxUIItem::setScreenPosition(&context, it, {x, y});
    into->items.pushBack(it);
    return it;
  }

  hxFontManager fonts{};
  hxUIContext context{};
  hxUIGroup* group = nullptr;
  const Rgba background = {20, 20, 40, 255};

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> region_{static_cast<uint8_t*>(std::aligned_alloc(64, kRegionBytes))};
  bool started_ = false;
};

// ---- text

// The sample draws each glyph into its 32-texel atlas cell from 2 texels in, strokes 32 / 12
// texels thick, so a stroke at x = 0 of the glyph grid (H, D, E and P begin with one) covers
// texel columns 1 and 2 of the cell from row 3 to row 28, and columns 4 to 8 stay clear above the
// bar of H (rows 15 and 16). At scale s a pixel of the text spans 32 / s texels of the cell.
TEST_F(UiPixels, TextTakesTheAtlasEdgesAndTheVertexColourTintsThem) {
  struct Line {
    float x, y, scale;
    float colour[4];
    uint32_t strokeDx;  // a pixel whose centre maps to texel column 1.5..2.5 of H's cell
    Rgba stroke;        // what blending leaves there, by hand
  };
  // Half-transparent cyan over the clear: 255 x (0.3 x 0.5) + 20 x 0.5 and so on; alpha 0.25 + 0.5.
  const Rgba cyanHalf = {48, 112, 148, 191};
  const Line lines[] = {
      {8, 16, 56, {1, 1, 1, 1}, 3, {255, 255, 255, 255}},           // 3.5 x 32/56 = 2.0
      {8, 96, 28, {1.0f, 0.6f, 0.2f, 1}, 1, {255, 153, 51, 255}},  // 1.5 x 32/28 = 1.71
      {8, 144, 28, {0.3f, 0.8f, 1.0f, 0.5f}, 1, cyanHalf},
      {8, 184, 56, {0.3f, 0.8f, 1.0f, 0.5f}, 3, cyanHalf},
  };
  hxFontManager::beginAdd(&fonts);
  for (const Line& l : lines) hxFontManager::addText(&fonts, "HARVEX 0123", l.x, l.y, 0, l.scale, l.colour, AlignmentLeft, nullptr);
  const hxTextBatchHandle batch = hxFontManager::endAdd(&fonts);
  ASSERT_EQ(hxTextBatchCount(batch), 4u * 10 * 6);  // ten glyphs a line, six vertices each
  const Image out = frame([&] { hxFontManager::render(&fonts, layer, batch, 0); });

  for (const Line& l : lines) {
    SCOPED_TRACE(l.y);
    const uint32_t x = uint32_t(l.x), y = uint32_t(l.y), s = uint32_t(l.scale);
    EXPECT_TRUE(nearColour(blended({255, 255, 255, 255}, l.colour, background), l.stroke));
    // Mid-height of the stroke: row 0.4 s + 0.5 maps to texel row 13.
    EXPECT_TRUE(nearColour(out.at(x + l.strokeDx, y + s * 2 / 5), l.stroke));
    // Inside H's cell between its strokes, above the bar (texel column about 6, row about 6):
    // the atlas is clear there, so the blend keeps the background.
    EXPECT_TRUE(nearColour(out.at(x + s * 9 / 50, y + s / 5), background, 0));
  }
  // Between the lines and right of the text nothing is drawn.
  EXPECT_TRUE(nearColour(out.at(128, 84), background, 0));
  EXPECT_TRUE(nearColour(out.at(250, 110), background, 0));
  EXPECT_TRUE(matchesGolden("ui_text", out));
}

// Text the font manager draws into the off-screen scene (pass flag 1) is composited onto the
// colour target by the overlay's gamma program; it must come out as the same text drawn on the
// back buffer (pass flag 0). Compared wherever the back-buffer picture holds a glyph's full
// colour or the background: partly covered edge pixels take the off-screen path's own blend (its
// target is cleared to alpha 0 and composited by source alpha), so they differ by design.
TEST_F(UiPixels, TextIntoTheOffScreenSceneLooksAsOnTheBackBuffer) {
  struct Line {
    float y, scale;
    float colour[4];
    Rgba full;  // the glyphs' fully covered pixels on the back buffer, by hand
  };
  const Line lines[] = {
      {16, 56, {1, 1, 1, 1}, {255, 255, 255, 255}},
      {96, 56, {1.0f, 0.6f, 0.2f, 1}, {255, 153, 51, 255}},
      {176, 56, {0.5f, 0.25f, 1.0f, 1}, {128, 64, 255, 255}},
  };
  auto textFrame = [&](uint32_t passFlag) {
    hxFontManager::beginAdd(&fonts);
    for (const Line& l : lines) hxFontManager::addText(&fonts, "HARVEX", 8, l.y, 0, l.scale, l.colour, AlignmentLeft, nullptr);
    const hxTextBatchHandle batch = hxFontManager::endAdd(&fonts);
    return frame([&] { hxFontManager::render(&fonts, layer, batch, passFlag); });
  };
  const Image back = textFrame(0);
  const Image offScreen = textFrame(1);
  uint32_t full = 0, clear = 0, differing = 0;
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) {
      const Rgba b = back.at(x, y);
      bool compared = nearColour(b, background, 0);
      clear += compared;
      for (const Line& l : lines) {
        if (y >= uint32_t(l.y) && y < uint32_t(l.y + l.scale) && nearColour(b, l.full, 1)) compared = true, ++full;
      }
      if (compared && !nearColour(offScreen.at(x, y), b, 2) && differing++ < 5)
        ADD_FAILURE() << "at " << x << ", " << y << ": " << nearColour(offScreen.at(x, y), b, 2).message();
    }
  EXPECT_EQ(differing, 0u);
  // Each line's strokes cover thousands of pixels; most of the picture is background.
  EXPECT_GT(full, 3000u);
  EXPECT_GT(clear, 30000u);
}

// ---- items

// The fixture atlases: flat cells, so a pixel at a cell's middle reads that cell's texel alone.
const Rgba kQuadrants[4] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {220, 200, 40, 255}};
const Rgba kBands[5] = {{230, 60, 60, 255}, {230, 160, 40, 255}, {60, 200, 60, 255}, {60, 120, 230, 255}, {160, 60, 200, 255}};
const Rgba kSlices[9] = {{250, 80, 80, 255},  {80, 250, 80, 255},  {80, 80, 250, 255},
                         {250, 250, 80, 255}, {80, 250, 250, 255}, {250, 80, 250, 255},
                         {160, 160, 160, 255}, {250, 160, 80, 255}, {120, 80, 200, 255}};
const Rgba kButton = {200, 200, 200, 255};

class UiItemPixels : public UiPixels {
 protected:
  void SetUp() override {
    Image quadrants(32, 32);  // top-left, top-right, bottom-left, bottom-right
    for (uint32_t q = 0; q < 4; ++q) quadrants.rect(16 * (q & 1), 16 * (q >> 1), 16 * (q & 1) + 16, 16 * (q >> 1) + 16, kQuadrants[q]);
    atlas("quadrants.tex", quadrants);
    Image bands(80, 16);  // five bands of 16 texels, left to right
    for (uint32_t b = 0; b < 5; ++b) bands.rect(16 * b, 0, 16 * b + 16, 16, kBands[b]);
    atlas("bands.tex", bands);
    Image slices(48, 48);  // 3 x 3 cells of 16, rows top first
    for (uint32_t c = 0; c < 9; ++c) slices.rect(16 * (c % 3), 16 * (c / 3), 16 * (c % 3) + 16, 16 * (c / 3) + 16, kSlices[c]);
    atlas("slices.tex", slices);
    Image button(32, 32);
    button.fill(kButton);
    atlas("button.tex", button);
    UiPixels::SetUp();
  }
};

TEST_F(UiItemPixels, ImageBarPanelAndButtonDrawTheirAtlasCells) {
  hxUILayer* items = newGroup();
  ASSERT_NE(items, nullptr);
  // An image of the four quadrants, 64 x 64 at (16, 16).
  image(items, "engine/ui/quadrants.tex", 16, 16, 64, 64, kWhite);

  // A progress bar of the five bands at 40 %: 144 x 32 at (96, 16), so two bands of 28.8 pixels
  // show where they lie on the whole bar and the rest stays background.
  hxUIItem* bar = hxUIItem::allocate(&context, &hxUIItemProgressBarTable, sizeof(hxUIItemProgressBar));
  ASSERT_NE(bar, nullptr);
  reinterpret_cast<hxUIItemImage::InitRectFn>(bar->table->initRect)(bar, &context, engine.get(), 0, {144, 32}, {0, 0}, {1, 1},
                                                                    kWhite, AnchorLeft | AnchorTop, "engine/ui/bands.tex");
  hxUIItem::finishCreate(&context, bar);
  hxUIItem::setScreenPosition(&context, bar, {96, 16});
  reinterpret_cast<hxUIItemProgressBar*>(bar)->end = 0.4f;
  items->items.pushBack(bar);

  // A nine-slice panel 128 x 96 at (16, 96) with 16-pixel corners: each slice its own cell, in
  // the panel's order top-left, top-right, bottom-left, bottom-right, top, bottom, left, right,
  // centre.
  const uint32_t cellOf[9] = {0, 2, 6, 8, 1, 7, 3, 5, 4};
  hxUIPoint corners[36];
  for (uint32_t q = 0; q < 9; ++q) {
    const float u0 = float(cellOf[q] % 3) / 3, v0 = float(cellOf[q] / 3) / 3, u1 = u0 + 1.0f / 3, v1 = v0 + 1.0f / 3;
    corners[4 * q + 0] = {u0, v0};
    corners[4 * q + 1] = {u1, v0};
    corners[4 * q + 2] = {u0, v1};
    corners[4 * q + 3] = {u1, v1};
  }
  hxUIItem* panel = hxUIItem::allocate(&context, &hxUIItemPanelTable, sizeof(hxUIItemPanel));
  ASSERT_NE(panel, nullptr);
  reinterpret_cast<hxUIItemPanel::InitFn>(panel->table->initKind)(panel, &context, engine.get(), 0, {128, 96}, 16, corners,
                                                                  kWhite, AnchorLeft | AnchorTop, "engine/ui/slices.tex");
  hxUIItem::finishCreate(&context, panel);
  hxUIItem::setScreenPosition(&context, panel, {16, 96});
  items->items.pushBack(panel);

  // Two buttons 64 x 48 at (160, 96) and (160, 168); the left button held over the second.
  const float pressed[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  hxUIItem* buttons[2];
  for (uint32_t i = 0; i < 2; ++i) {
    hxUIItem* b = buttons[i] = hxUIItem::allocate(&context, &hxUIItemButtonTable, sizeof(hxUIItemButton));
    ASSERT_NE(b, nullptr);
    reinterpret_cast<hxUIItemButton::InitRectFn>(b->table->initRect)(b, &context, engine.get(), 0, {64, 48}, {0, 0}, {1, 1},
                                                                     kWhite, pressed, AnchorLeft | AnchorTop,
                                                                     "engine/ui/button.tex");
    hxUIItem::finishCreate(&context, b);
    hxUIItem::setScreenPosition(&context, b, {160, 96 + 72.0f * i});
    items->items.pushBack(b);
  }
  std::unique_ptr<hxInputSystem> input(new hxInputSystem{});
  input->relativeX = 192;
  input->relativeY = 190;
  input->buttons = 1u << MouseButtonLeft;
  hxUIGroup::handleInput(group, input.get(), nullptr);
  ASSERT_FALSE(hxUIItemButton::isDown(buttons[0]));
  ASSERT_TRUE(hxUIItemButton::isDown(buttons[1]));

  const Image out = groupFrame();
  // The image: each quadrant's middle.
  for (uint32_t q = 0; q < 4; ++q)
    EXPECT_TRUE(nearColour(out.at(32 + 32 * (q & 1), 32 + 32 * (q >> 1)), kQuadrants[q], 0)) << "quadrant " << q;
  // The bar: band 0 at 14, band 1 at 43 (28.8 to 57.6), background from 57.6 on.
  EXPECT_TRUE(nearColour(out.at(96 + 14, 32), kBands[0], 0));
  EXPECT_TRUE(nearColour(out.at(96 + 43, 32), kBands[1], 0));
  EXPECT_TRUE(nearColour(out.at(96 + 60, 32), background, 0));
  EXPECT_TRUE(nearColour(out.at(96 + 130, 32), background, 0));
  // The panel: the middle of each of its nine slices, laid out 16 | 96 | 16 by 16 | 64 | 16.
  const uint32_t xs[3] = {16 + 8, 16 + 64, 16 + 120}, ys[3] = {96 + 8, 96 + 48, 96 + 88};
  for (uint32_t c = 0; c < 9; ++c) EXPECT_TRUE(nearColour(out.at(xs[c % 3], ys[c / 3]), kSlices[c], 0)) << "cell " << c;
  // The buttons: the released one in its colour (white), the held one in its pressed colour.
  EXPECT_TRUE(nearColour(out.at(192, 120), kButton, 0));
  EXPECT_TRUE(nearColour(out.at(192, 192), {100, 100, 200, 255}));
  EXPECT_TRUE(matchesGolden("ui_items", out));
}

// The game's framed panels stretch the last texel column, row and corner of a corner cell that
// ends on the atlas's right and bottom edges (its corner pairs reach 1.0). Every texel the panel
// reads is the cell's: the atlas's first column and row, which a wrapping sampler blends in at
// 1.0, must not show, so the centre and the four edges come out in the cell's one colour.
TEST_F(UiItemPixels, AFramedPanelAtTheAtlasEdgeReadsOnlyItsCornerCell) {
  Image frame(256, 256);
  frame.fill({230, 40, 40, 255});                 // whatever else the atlas holds: red
  frame.rect(0, 0, 256, 1, {40, 40, 40, 0});      // its first row and column: clear
  frame.rect(0, 0, 1, 256, {40, 40, 40, 0});
  const Rgba fill = {40, 90, 160, 255};
  frame.rect(196, 196, 256, 256, fill);           // the corner cell
  atlas("frame.tex", frame);
  hxUILayer* items = newGroup();
  ASSERT_NE(items, nullptr);
  const float a = 196.0f / 256, b = 1.0f;
  const hxUIPoint corners[36] = {{a, a}, {b, a}, {a, b}, {b, b}, {a, b}, {a, a}, {b, b}, {b, a}, {a, b}, {b, b},
                                 {a, a}, {b, a}, {b, b}, {b, a}, {a, b}, {a, a}, {b, a}, {b, a}, {b, b}, {b, b},
                                 {b, b}, {b, b}, {b, a}, {b, a}, {b, a}, {b, b}, {b, a}, {b, b}, {b, b}, {b, a},
                                 {b, b}, {b, a}, {b, b}, {b, b}, {b, b}, {b, b}};
  hxUIItem* panel = hxUIItem::allocate(&context, &hxUIItemPanelTable, sizeof(hxUIItemPanel));
  ASSERT_NE(panel, nullptr);
  reinterpret_cast<hxUIItemPanel::InitFn>(panel->table->initKind)(panel, &context, engine.get(), 0, {200, 120}, 38,
                                                                  corners, kWhite, AnchorLeft | AnchorTop,
                                                                  "engine/ui/frame.tex");
  hxUIItem::finishCreate(&context, panel);
  hxUIItem::setScreenPosition(&context, panel, {28, 68});
  items->items.pushBack(panel);
  const Image out = groupFrame();
  // The centre, the middle of each edge band and a point inside each corner.
  const uint32_t points[9][2] = {{128, 128}, {128, 87}, {128, 169}, {47, 128}, {209, 128},
                                 {60, 100}, {196, 100}, {60, 156}, {196, 156}};
  for (const auto& p : points)
    EXPECT_TRUE(nearColour(out.at(p[0], p[1]), fill, 2)) << "at " << p[0] << ", " << p[1];
}

// A texture file that is not there gives the cache's empty record: no view is bound, the texel
// reads (0, 0, 0, 0) and the item leaves the background. A NaN in a vertex colour (scripts set
// item colours) makes that channel 0 and leaves the others.
TEST_F(UiItemPixels, AMissingTextureLeavesTheBackgroundAndANaNColourChannelComesOutZero) {
  hxUILayer* items = newGroup();
  ASSERT_NE(items, nullptr);
  hxUIItem* missing = image(items, "engine/ui/absent.tex", 16, 16, 96, 96, kWhite);
  ASSERT_NE(reinterpret_cast<hxUIItemImage*>(missing)->texture, nullptr);
  EXPECT_EQ(reinterpret_cast<hxUIItemImage*>(missing)->texture->view, nullptr);
  EXPECT_TRUE(log.contains("engine/ui/absent.tex"));
  const float nanRed[4] = {std::numeric_limits<float>::quiet_NaN(), 1, 1, 1};
  image(items, "engine/ui/quadrants.tex", 144, 16, 96, 96, nanRed);

  const Image out = groupFrame();
  for (uint32_t y : {20u, 64u, 108u})
    for (uint32_t x : {20u, 64u, 108u}) EXPECT_TRUE(nearColour(out.at(x, y), background, 0)) << x << ", " << y;
  for (uint32_t q = 0; q < 4; ++q) {
    const Rgba t = kQuadrants[q];
    EXPECT_TRUE(nearColour(out.at(144 + 24 + 48 * (q & 1), 16 + 24 + 48 * (q >> 1)), {0, t.g, t.b, 255}, 0))
        << "quadrant " << q;
  }
}

// ---- the engine menu

// The engine's options menu as a state draws it with its menu switch on: the draw passes while
// the frame is built, the render passes in the overlay, each text batch through the font
// manager. The "Options" page is given three items; the mouse over the second focuses it. With
// the set-up values the first item's label starts at (5, 40) and its text half an item scale
// further right, each item 32 pixels below the last (the item scale, spacing 0).
TEST_F(UiPixels, TheEngineMenuDrawsItsItemsInTheNormalAndFocusedColours) {
  std::unique_ptr<hxInputSystem> input(new hxInputSystem{});
  constexpr uint64_t kMenuBytes = 1u << 18;
  std::unique_ptr<uint8_t, void (*)(void*)> region(static_cast<uint8_t*>(std::aligned_alloc(64, kMenuBytes)), std::free);
  hxMenuManager manager{};
  ASSERT_TRUE(hxMenuManager::startup(&manager, input.get(), engine.get(), &fonts, region.get(), kMenuBytes));
  hxMenu* menu = hxMenu::createOptions(&manager);
  ASSERT_NE(menu, nullptr);
  hxMenuContainer* page = hxMenu::topPage(menu);
  ASSERT_NE(page, nullptr);
  const char* texts[3] = {"DISPLAY", "EFFECTS", "PAD"};
  for (const char* text : texts) {
    hxMenuItem* item = hxMenuItem::create(&manager, &hxMenuItemBaseTable, sizeof(hxMenuItem), 0, text);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(hxMenuContainer::addItem(page, item));
  }
  input->relativeX = 60;
  input->relativeY = 72 + 16;
  hxMenu::handleInput(menu, nullptr);
  EXPECT_EQ(page->focus, 1);

  hxMenu::drawPasses(menu);
  ASSERT_EQ(hxTextBatchCount(menu->firstBatch), (7u + 7 + 3) * 6);
  const Image out = frame([&] { hxMenu::renderPasses(menu, layer); });

  // The left stroke of D, E and P at scale 32: texel columns 1 and 2 of the cell are pixels 1
  // and 2 of the glyph; the first glyph's left edge at 5 + 16.
  const Rgba normal = {204, 204, 204, 255}, focused = {51, 51, 255, 255};  // 255 x (0.8, 0.2, 1)
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t top = 40 + 32 * i;
    EXPECT_TRUE(nearColour(out.at(21 + 1, top + 16), i == 1 ? focused : normal)) << texts[i];
    EXPECT_TRUE(nearColour(out.at(21 + 2, top + 16), i == 1 ? focused : normal)) << texts[i];
    EXPECT_TRUE(nearColour(out.at(21 + 5, top + 8), background, 0)) << texts[i];
  }
  // The title is not drawn: the page's items are all it shows.
  for (uint32_t x : {8u, 24u, 40u}) EXPECT_TRUE(nearColour(out.at(x, 20), background, 0));
  EXPECT_TRUE(matchesGolden("ui_engine_menu", out));

  hxMenu::destroy(menu);
  hxMenuManager::shutdown(&manager);
}

// ---- the program's interface

// What the build made of the 2D program: the vertex stage reads the hxUIVertex layout (vertex
// mask 21) and the camera block b2 alone (the object block is identity in a 2D pass and may be
// left stale by a caller), the pixel stage the atlas at t15 through s2 (linear, clamped) and no block.
TEST(UiProgram, TheVertexStageReadsTheUIVertexAndTheCameraBlockOnlyThePixelStageTheAtlas) {
  const std::string dir = std::string(HX_SHADER_DIR) + "/engine/shaders/common/";
  const std::vector<uint8_t> vs = hxTestCompiledProgram(dir + "font.vso_hlsl");
  const std::vector<uint8_t> ps = hxTestCompiledProgram(dir + "font.pso_hlsl");
  hxGpuShaderContainer v, p;
  ASSERT_TRUE(hxGpuShaderContainer::parse(vs.data(), vs.size(), hxGpuStageVertex, v)) << v.failure;
  ASSERT_TRUE(hxGpuShaderContainer::parse(ps.data(), ps.size(), hxGpuStagePixel, p)) << p.failure;

  struct Input {
    std::string semantic;
    uint32_t components;
  };
  const std::vector<Input> inputs = {{"HX_POSITION", 3}, {"HX_BINORMAL", 4}, {"HX_UV", 2}};
  ASSERT_EQ(v.inputCount, inputs.size());
  for (const Input& want : inputs) {
    bool found = false;
    for (uint32_t i = 0; i < v.inputCount; ++i) {
      if (want.semantic != v.inputs[i].semantic) continue;
      found = true;
      EXPECT_EQ(v.inputs[i].semanticIndex, 0u) << want.semantic;
      EXPECT_EQ(v.inputs[i].components, want.components) << want.semantic;
      EXPECT_EQ(v.inputs[i].baseType, hxGpuShaderInputFloat) << want.semantic;
    }
    EXPECT_TRUE(found) << want.semantic;
  }
  ASSERT_EQ(v.blockCount, 1u);
  EXPECT_EQ(v.blocks[0].reg, 2u);
  EXPECT_EQ(v.pairCount, 0u);

  EXPECT_EQ(p.inputCount, 0u);
  EXPECT_EQ(p.blockCount, 0u);
  ASSERT_EQ(p.pairCount, 1u);
  EXPECT_EQ(p.pairs[0].texture, 15u);
  EXPECT_EQ(p.pairs[0].sampler, 2u);  // linear, clamped: a cell at the atlas's edge reads no far-edge texel
  EXPECT_EQ(p.pairs[0].kind, hxGpuShaderTexture2D);
}

}  // namespace ui_pictures
}  // namespace
