// Every rectangle the game screens cut from the sample's atlases shows what it stands for: each
// screen is built on the generated package (the stand-in device, recording owners) in each
// language, every item of every layer is walked, and each (atlas, rectangle) it draws is read
// back through the engine's texture cache; so is every sentence rectangle the scripts add to the
// dialog box. The prompt bars' captions, which stand against the screen's edges, keep their words
// inside the window in every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "action/data/progress.h"
#include "action/ui/chapter_start_screen.h"
#include "action/ui/cutscene_screen.h"
#include "action/ui/hud_combat.h"
#include "action/ui/main_menu_screen.h"
#include "action/ui/quit_overlay.h"
#include "action/ui/unlock_screen.h"
#include "action/ui/upgrade_combo_trees.h"
#include "action/ui/upgrade_screen.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"
#include "tests/sample/picture.h"
#include "tests/sample/sample_package.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_atlases.h"

namespace {

// One rectangle a screen draws: where it comes from and its texels' box in atlas units (u0 > u1
// or v0 > v1 where the screen cuts it mirrored).
struct Use {
  std::string screen, tag, atlas;
  double u0, v0, u1, v1;  // in texels
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // where a prompt caption stands on the screen
};

// The prompt bars' captions stand at their places from the build on, against the screen's edges.
bool isPromptCaption(const std::string& tag) { return tag == "cfTx" || tag == "bkTx"; }

std::string tagName(uint32_t tag) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += char((tag >> (8 * i)) & 0xFF);
  return s;
}

class SampleScreens : public FrameScriptTest {
 protected:
  void SetUp() override {
    write("action/audio/sfx/ui/ui_pause/ui_pause.ado", AdoFile{}.bytes());
    FrameScriptTest::SetUp();
    // The package's atlases in place of the fixture's small stand-ins (read when first asked).
    for (const hxSampleAtlas& atlas : hxSampleAtlases())
      for (int language = 0; language < 3; ++language) {
        const std::string path = hxSampleAtlasPath(atlas, language) + "_win_d3d";
        write(path, readFileBytes(sharedSamplePackage() + "/" + path));
      }
    hxPlayerProgress::setDefaults(&progress);
    progress.canUseMagic = progress.canUseAxe = progress.canUseScythe = 1;
    progress.extraHpSlots = progress.extraMpSlots = 1;
    progress.allBestGrade = progress.allGradeOne = 1;
    progress.newCostume = 1;
    progress.areasReached = 10;
    for (uint8_t& c : progress.costumesAvailable) c = 1;
    hxCrystalsAndRecords::setDefaults(&records);
  }

  // The package atlas a texture was loaded from.
  std::string atlasOf(const hxTexture* texture) {
    if (names.empty())
      for (const hxSampleAtlas& atlas : hxSampleAtlases())
        for (int language = 0; language < 3; ++language) {
          const std::string path = hxSampleAtlasPath(atlas, language);
          hxTexture* t = engine->textureCache.get(path.c_str());
          names[t->key] = path;
          sides[path] = atlas.side;
          engine->textureCache.release(t);
        }
    if (!texture) return "(none)";
    const auto found = names.find(texture->key);
    return found == names.end() ? "(not a package atlas)" : found->second;
  }

  void add(const std::string& screen, const hxUIItem* item, const hxTexture* texture, hxUIPoint a, hxUIPoint b) {
    const std::string atlas = atlasOf(texture);
    const double side = sides.count(atlas) ? sides[atlas] : 1;
    // A digit cell past the atlas's edge is one the number never shows (the grade strip holds
    // grades 0 to 6 only).
    if (a.x > 1.0f || b.x > 1.0f) return;
    uses.push_back({screen, tagName(item->tag), atlas, a.x * side, a.y * side, b.x * side, b.y * side});
  }
  void addCorners(const std::string& screen, const hxUIItem* item, const hxTexture* texture, const hxUIPoint c[4]) {
    // Top-left and bottom-right corners: a turned or mirrored cut still spans the same texels.
    add(screen, item, texture, c[0], c[3]);
    if (!isPromptCaption(tagName(item->tag)) || uses.empty() || uses.back().tag != tagName(item->tag)) return;
    hxUIPoint at;
    hxUIItem::getScreenPosition(&context, &at, item);
    Use& use = uses.back();
    use.x0 = at.x, use.y0 = at.y, use.x1 = at.x + item->size.x, use.y1 = at.y + item->size.y;
  }

  void walkItem(const std::string& screen, const hxUIItem* item, std::set<const hxUIItem*>* seen) {
    if (!item || !seen->insert(item).second) return;
    const hxUIItemTable* table = item->table;
    if (table == &hxUIItemImageTable || table == &hxUIItemProgressBarTable) {
      const auto* image = reinterpret_cast<const hxUIItemImage*>(item);
      addCorners(screen, item, image->texture, image->corners);
    } else if (table == &hxUIItemButtonTable || table == &hxUIItemImageButtonTable) {
      const auto* button = reinterpret_cast<const hxUIItemButton*>(item);
      addCorners(screen, item, button->texture, button->corners);
      if (table == &hxUIItemImageButtonTable) {
        const auto* two = reinterpret_cast<const hxUIItemImageButton*>(item);
        add(screen, item, button->texture, two->rectAMin, two->rectAMax);
        add(screen, item, button->texture, two->rectBMin, two->rectBMax);
      }
    } else if (table == &hxUIItemPanelTable) {
      const auto* panel = reinterpret_cast<const hxUIItemPanel*>(item);
      for (const auto& quad : panel->corners) addCorners(screen, item, panel->texture, quad);
    } else if (table == &hxUIItemNumberTable) {
      const auto* n = reinterpret_cast<const hxUIItemNumber*>(item);
      const float w = n->zeroMax.x - n->zeroMin.x;
      for (int d = 0; d < 10; ++d)
        add(screen, item, n->texture, {n->zeroMin.x + w * d, n->zeroMin.y}, {n->zeroMax.x + w * d, n->zeroMax.y});
      add(screen, item, n->texture, n->minusMin, n->minusMax);
    } else if (table == &hxUIItemTimerTable) {
      const auto* t = reinterpret_cast<const hxUIItemTimer*>(item);
      const float w = t->zeroMax.x - t->zeroMin.x;
      for (int d = 0; d < 10; ++d)
        add(screen, item, t->texture, {t->zeroMin.x + w * d, t->zeroMin.y}, {t->zeroMax.x + w * d, t->zeroMax.y});
      add(screen, item, t->texture, t->colonMin, t->colonMax);
    }
    for (uint64_t i = 0; i < item->children.size; ++i) walkItem(screen, item->children[i], seen);
  }
  void walk(const std::string& screen, const hxUIGroup* group) {
    if (!group) return;
    std::set<const hxUIItem*> seen;
    for (uint64_t l = 0; l < group->layers.size; ++l)
      for (uint64_t i = 0; i < group->layers[l]->items.size; ++i) walkItem(screen, group->layers[l]->items[i], &seen);
  }
  void walk(const std::string& screen, const hxUIScrollList& list) { walk(screen, list.group); }

  // Whether a caption row of the atlas's table covers the rectangle.
  static bool captionCovers(const Use& use) {
    for (const hxSampleAtlas& atlas : hxSampleAtlases())
      for (int language = 0; language < 3; ++language) {
        if (hxSampleAtlasPath(atlas, language) != use.atlas) continue;
        const double u0 = std::fmin(use.u0, use.u1), u1 = std::fmax(use.u0, use.u1);
        const double v0 = std::fmin(use.v0, use.v1), v1 = std::fmax(use.v0, use.v1);
        for (const hxSampleAtlasRow& row : atlas.rows()) {
          const double k = row.unit > 0 ? atlas.side / row.unit : 1;
          const double x0 = std::fmin(row.x0, row.x1) * k, x1 = std::fmax(row.x0, row.x1) * k;
          const double y0 = std::fmin(row.y0, row.y1) * k, y1 = std::fmax(row.y0, row.y1) * k;
          if (u0 >= x0 - 0.5 && u1 <= x1 + 0.5 && v0 >= y0 - 0.5 && v1 <= y1 + 0.5)
            return row.shows == hxSampleShowsCaption;
        }
        return false;
      }
    return false;
  }

  // What is wrong with the rectangle's texels, or empty.
  std::string fault(const Use& use) {
    if (use.atlas[0] == '(') return "drawn from " + use.atlas;
    hxTexture* texture = engine->textureCache.get(use.atlas.c_str());
    if (!texture->resource) {
      engine->textureCache.release(texture);
      return "the atlas file is missing";
    }
    const uint32_t side = texture->resource->desc().width;
    const uint8_t* texels = texture->resource->subresourceData(0);
    const auto at = [&](int64_t x, int64_t y) {
      x = x < 0 ? 0 : x >= side ? side - 1 : x;
      y = y < 0 ? 0 : y >= side ? side - 1 : y;
      const uint8_t* p = texels + (size_t(y) * side + size_t(x)) * 4;
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t background = 0x181820FF, caption = 0xFFFFFFFF;
    const int64_t x0 = std::lround(std::fmin(use.u0, use.u1)), x1 = std::lround(std::fmax(use.u0, use.u1));
    const int64_t y0 = std::lround(std::fmin(use.v0, use.v1)), y1 = std::lround(std::fmax(use.v0, use.v1));
    std::string why;
    if (x1 - x0 <= 1 || y1 - y0 <= 1) {
      // A strip or sample texel: every texel drawn (the veils' texel is translucent) and not the
      // background.
      for (int64_t y = y0; y < (y1 > y0 ? y1 : y0 + 1); ++y)
        for (int64_t x = x0; x < (x1 > x0 ? x1 : x0 + 1); ++x) {
          const uint32_t c = at(x, y);
          if ((c & 0xFF) == 0 || c == background) why = "a strip texel is clear or the background";
        }
    } else {
      std::set<uint32_t> colours;
      uint64_t dark = 0, lit = 0, all = 0;
      for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
          const uint32_t c = at(x, y);
          colours.insert(c);
          dark += c == background;
          lit += c == caption;
          ++all;
        }
      if (dark * 10 > all) {
        why = std::to_string(dark * 100 / all) + " % background";
      } else if (colours.size() < 3) {
        why = "fewer than three colours";
      } else if (lit * 50 < all && captionCovers(use)) {
        why = "a caption with under 2 % caption texels";
      }
    }
    if (why.empty() && isPromptCaption(use.tag) && use.x1 > use.x0 && x1 > x0 && y1 > y0) {
      // Its words' texels land inside the window's width (some slide in from below).
      for (int64_t y = y0; y < y1 && why.empty(); ++y)
        for (int64_t x = x0; x < x1; ++x) {
          if ((at(x, y) & 0xFF) == 0) continue;
          const double sx = use.x0 + (double(x) + 0.5 - double(x0)) / double(x1 - x0) * (use.x1 - use.x0);
          if (sx < 0 || sx >= context.screenSize.x) {
            char place[160];
            std::snprintf(place, sizeof(place), "the caption's texel (%lld, %lld) stands at x %.0f, off the screen",
                          (long long)x, (long long)y, sx);
            why = place;
            break;
          }
        }
    }
    engine->textureCache.release(texture);
    return why;
  }

  void checkAll() {
    std::set<std::string> reported;
    const bool dump = std::getenv("HX_DUMP_SCREEN_RECTANGLES") != nullptr;
    for (const Use& use : uses) {
      char rect[128];
      std::snprintf(rect, sizeof(rect), "(%g, %g)-(%g, %g)", use.u0, use.v0, use.u1, use.v1);
      const std::string where = use.screen + " \"" + use.tag + "\" " + use.atlas + " " + rect;
      if (dump) std::printf("%s\n", where.c_str());
      const std::string why = fault(use);
      if (!why.empty() && reported.insert(use.atlas + rect).second) ADD_FAILURE() << where << ": " << why;
    }
  }

  // An image item's texels as the screen shows them: its screen rectangle and a texel lookup.
  struct Shown {
    double x0, y0, x1, y1;  // screen
    double u0, v0, u1, v1;  // texels
    uint32_t side;
    const uint8_t* texels;
    // The texel under a screen point.
    const uint8_t* at(double x, double y) const {
      const double u = u0 + (x - x0) / (x1 - x0) * (u1 - u0), v = v0 + (y - y0) / (y1 - y0) * (v1 - v0);
      const int64_t tx = int64_t(std::floor(u)), ty = int64_t(std::floor(v));
      if (tx < 0 || ty < 0 || tx >= side || ty >= side) return nullptr;
      return texels + (size_t(ty) * side + size_t(tx)) * 4;
    }
  };
  Shown shown(const hxUIItem* item) {
    const auto* image = reinterpret_cast<const hxUIItemImage*>(item);
    hxUIPoint at{};
    hxUIItem::getScreenPosition(&context, &at, item);
    const hxTexture* t = image->texture;
    const uint32_t side = t && t->resource ? t->resource->desc().width : 0;
    return {at.x, at.y, at.x + item->size.x, at.y + item->size.y, image->corners[0].x * side, image->corners[0].y * side,
            image->corners[3].x * side, image->corners[3].y * side, side,
            side ? t->resource->subresourceData(0) : nullptr};
  }

  hxPlayerProgress progress{};
  hxCrystalsAndRecords records{};
  std::vector<Use> uses;
  std::map<uint32_t, std::string> names;
  std::map<std::string, uint32_t> sides;
};


// Both controls pages, every label unlocked: each label's words stand inside the picture's width
// (its top edge is the pages' own: labels placed above it), and a key cap of the picture stands
// within 48 units of the words.
TEST_F(SampleScreens, EachControlLabelsKeysStandBesideItsWordsInsideThePicture) {
  float logo = 0;
  hxMainMenuScreen screen;
  ASSERT_TRUE(hxMainMenuScreen::build(&screen, &context.heap, &logo, input.get(), engine.get(), &context, audio.get(),
                                      target, 0, &progress, &records, 2, {}, this));
  constexpr uint8_t kCapSide[4] = {120, 120, 115, 255};  // the sides of the pictures' key caps
  for (const hxUIItem* picture : {screen.keyboardPicture, screen.gamepadPicture}) {
    SCOPED_TRACE(picture == screen.keyboardPicture ? "keyboard page" : "pad page");
    ASSERT_NE(picture, nullptr);
    const Shown board = shown(picture);
    ASSERT_NE(board.texels, nullptr);
    ASSERT_EQ(picture->children.size, 12u);
    for (uint64_t i = 0; i < picture->children.size; ++i) {
      SCOPED_TRACE("label " + std::to_string(i));
      const Shown label = shown(picture->children[i]);
      ASSERT_NE(label.texels, nullptr);
      // The words' ink, on the screen.
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      for (double y = label.y0 + 0.25; y < label.y1; y += 0.5)
        for (double x = label.x0 + 0.25; x < label.x1; x += 0.5) {
          const uint8_t* t = label.at(x, y);
          if (!t || t[3] == 0) continue;
          x0 = std::fmin(x0, x), y0 = std::fmin(y0, y), x1 = std::fmax(x1, x), y1 = std::fmax(y1, y);
        }
      ASSERT_LT(x0, x1) << "the label shows no words";
      EXPECT_GE(x0, board.x0);
      EXPECT_LE(x1, board.x1) << "the words run past the picture's right edge";
      bool cap = false;
      for (double y = std::fmax(y0 - 48, board.y0); y < std::fmin(y1 + 48, board.y1) && !cap; y += 1)
        for (double x = std::fmax(x0 - 48, board.x0); x < std::fmin(x1 + 48, board.x1) && !cap; x += 1) {
          const uint8_t* t = board.at(x, y);
          cap = t && std::equal(t, t + 4, kCapSide);
        }
      EXPECT_TRUE(cap) << "no key cap beside the words (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
    }
  }
  hxMainMenuScreen::destroy(&screen);
}

TEST_F(SampleScreens, EveryReferencedRectangleShowsWhatItStandsFor) {
  float logo = 0;
  for (int32_t language = 0; language < 3; ++language) {
    const std::string lang = std::string(" ") + hxSampleLanguageCodes[language];
    {
      hxMainMenuScreen screen;
      ASSERT_TRUE(hxMainMenuScreen::build(&screen, &context.heap, &logo, input.get(), engine.get(), &context,
                                          audio.get(), target, language, &progress, &records, 2, {}, this));
      walk("main menu" + lang, screen.group);
      for (const hxUIScrollList* list :
           {&screen.mainList, &screen.difficultyList, &screen.areaList, &screen.optionsList, &screen.languageList})
        walk("main menu list" + lang, *list);
      hxMainMenuScreen::destroy(&screen);
    }
    {
      hxChapterStartScreen screen;
      ASSERT_TRUE(hxChapterStartScreen::build(&screen, &context.heap, input.get(), engine.get(), audio.get(), target,
                                              &context, language, 1, 1, this, nullptr, nullptr, nullptr));
      walk("chapter start" + lang, screen.group);
      walk("chapter start list" + lang, screen.list);
      hxChapterStartScreen::destroy(&screen);
    }
    {
      hxCutSceneScreen screen;
      ASSERT_TRUE(hxCutSceneScreen::build(&screen, &context.heap, input.get(), engine.get(), audio.get(), &context,
                                          language, this, nullptr, nullptr, nullptr));
      walk("cut-scene" + lang, screen.group);
      walk("cut-scene pause" + lang, screen.pauseMenu.group);
      walk("cut-scene pause list" + lang, screen.pauseMenu.list);
      hxCutSceneScreen::destroy(&screen, engine.get(), audio.get());
    }
    {
      hxHudCombat hud;
      ASSERT_TRUE(hxHudCombat::build(&hud, &context.heap, &progress, input.get(), engine.get(), audio.get(), &context,
                                     1.0f, 250, language, hxHudCombatHandlers{}, this));
      walk("combat HUD" + lang, hud.mainGroup);
      walk("combat HUD pause button" + lang, hud.pauseButtonGroup);
      walk("player bars" + lang, hud.playerBars.group);
      walk("boss bar" + lang, hud.bossBar.group);
      hxHudDialog::initChr01(&hud.dialog);
      hxHudDialog::initChr02(&hud.dialog);
      walk("dialog" + lang, hud.dialog.group);
      walk("area result" + lang, hud.areaResult.group);
      walk("chapter result" + lang, hud.chapterResult.group);
      walk("pause menu" + lang, hud.pauseMenu.group);
      walk("pause menu items" + lang, hud.pauseMenu.specialGroup);
      walk("pause menu options" + lang, hud.pauseMenu.options);
      walk("pause menu item list" + lang, hud.pauseMenu.items);
      hxHudCombat::destroy(&hud, engine.get(), audio.get());
    }
    {
      hxQuitOverlay overlay;
      ASSERT_TRUE(hxQuitOverlay::build(&overlay, &context, language, nullptr, nullptr, this));
      walk("quit overlay" + lang, overlay.group);
      hxQuitOverlay::destroy(&overlay);
    }
    {
      hxUnlockScreen screen;
      int32_t flags[7] = {1, 1, 1, 1, 1, 1, 1};
      ASSERT_TRUE(hxUnlockScreen::build(&screen, &context.heap, input.get(), engine.get(), &context, audio.get(),
                                        target, language, flags, this, nullptr));
      walk("unlock" + lang, screen.group);
      hxUnlockScreen::destroy(&screen);
    }
    {
      hxUpgradeScreen screen;
      ASSERT_TRUE(hxUpgradeScreen::build(&screen, &context.heap, input.get(), engine.get(), audio.get(), target,
                                         &context, &engine->textureCache, language, &progress, {}, this));
      walk("shop" + lang, screen.group);
      for (const hxUpgradeListPane& pane : screen.panes) {
        walk("shop pane" + lang, pane.group);
        walk("shop list" + lang, pane.list);
      }
      hxUpgradeScreen::destroy(&screen, &context.heap, audio.get(), engine.get(), &context, &engine->textureCache);
      // Which combo rows a shop lists depends on what is owned: every node's description.
      const std::string code = hxSampleLanguageCodes[language];
      const std::string atlas = "action/UI/upgrade_text_" + code + "_2/upgrade_text_" + code + "_2.tex";
      for (uint32_t weapon = 0; weapon < hxUpgradeWeaponCount; ++weapon) {
        uint32_t count = 0;
        const hxUpgradeComboNode* nodes = hxUpgradeComboTree(weapon, &count);
        for (uint32_t n = 0; n < count; ++n) {
          const float* d = nodes[n].description;
          uses.push_back({"shop combo node" + lang, std::to_string(n), atlas, d[0], d[1], d[2], d[3]});
        }
      }
    }
  }
  // Every sentence a script adds, cut from its dialog atlas in each language.
  for (const hxSampleRow& row : hxSampleManifest()) {
    if (!row.facts) continue;
    for (const hxSampleSentenceFact& sentence : row.facts().sentences)
      for (int32_t language = 0; language < 3; ++language) {
        std::string atlas = hxSampleDialogAtlasPath(sentence.image);
        for (size_t at; (at = atlas.find("%s")) != std::string::npos;) atlas.replace(at, 2, hxSampleLanguageCodes[language]);
        const double side = hxSampleDialogSide;
        uses.push_back({"dialog sentence of " + row.path, "text", atlas, sentence.uMin * side, sentence.vMin * side,
                        sentence.uMax * side, sentence.vMax * side});
      }
  }
  ASSERT_FALSE(uses.empty());
  checkAll();
}

// The combat HUD draws its bars and counters in the corners the fight camera keeps the player out
// of (kHudCorners): with every HP and MP slot the game gives, the companion's frame and bar, the
// most souls the game counts, a gain as large and a combo of three digits popping, every vertex it
// draws with any opacity over two seconds lies in a corner of the 1334 x 750 screen (or off it).
TEST_F(SampleScreens, TheCombatHudDrawsItsBarsAndCountersInItsCorners) {
  progress.extraHpSlots = progress.extraMpSlots = hxAreaSlotCount;
  progress.itemCounts[6] = uint8_t(hxUpgradeItemMaxCount[6]);
  progress.itemCounts[7] = uint8_t(hxUpgradeItemMaxCount[7]);
  hxHudCombat hud;
  ASSERT_TRUE(hxHudCombat::build(&hud, &context.heap, &progress, input.get(), engine.get(), audio.get(), &context,
                                 1.0f, hxMaxSouls, 0, hxHudCombatHandlers{}, this));
  hud.hudAlphaTarget = 1;
  hud.chr02Present = 1;
  hxHudCombat::addSouls(&hud, hxMaxSouls);
  hxUIItemNumber::setValue(hud.hitNumber, 999);
  hud.hitAlpha = hud.hitAlphaTarget = 1;
  hud.hitNumberScale = 1.5f;
  std::vector<hxUIVertex> vertices(1 << 14);
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  int outside = 0;
  std::string first;
  for (int frame = 0; frame < 120; ++frame) {
    tick();
    hxHudCombat::updateInput(&hud, &timer, input.get());  // as the combat state does every frame
    hxHudCombat::update(&hud, &timer, input.get());
    hxDynamicBuffer buffer{};
    buffer.cpuCopy = reinterpret_cast<uint8_t*>(vertices.data());
    buffer.size = uint32_t(vertices.size() * sizeof(hxUIVertex));
    hxHudCombat::buildVertices(&hud, &buffer);
    ASSERT_LT(buffer.writeCursor, buffer.size);
    for (size_t v = 0; v < buffer.writeCursor / sizeof(hxUIVertex); ++v) {
      if (!(vertices[v].a > 0)) continue;
      // Off the screen nothing shows.
      const hxUIPoint at = {std::clamp(vertices[v].x, 0.0f, kHudLaidOutWidth),
                            std::clamp(vertices[v].y, 0.0f, kHudLaidOutHeight)};
      x0 = std::min(x0, at.x), y0 = std::min(y0, at.y), x1 = std::max(x1, at.x), y1 = std::max(y1, at.y);
      bool in = false;
      for (const HudCorner& corner : kHudCorners)
        in = in || (at.x >= corner.x0 - 0.01f && at.x <= corner.x1 + 0.01f && at.y >= corner.y0 - 0.01f &&
                    at.y <= corner.y1 + 0.01f);
      if (!in && outside++ == 0)
        first = "(" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") at frame " + std::to_string(frame);
    }
  }
  std::printf("the HUD draws from (%.1f, %.1f) to (%.1f, %.1f)\n", double(x0), double(y0), double(x1), double(y1));
  EXPECT_EQ(outside, 0) << "vertices outside the HUD's corners, the first " << first;
  EXPECT_LT(x0, 5.0f) << "nothing drawn";
  hxHudCombat::destroy(&hud, engine.get(), audio.get());
}

}  // namespace
