// The upgrade shop's preview level: the small scene behind the shop's screen in which the
// player's figure ("chr01") acts out the selected skill, the minion ("minion_01") appears for the
// enemy-step skill and the selected item flies from one locator to the other (the figure's and the
// minion's templates are their kinds' records, tools/sample/sample_character.h). The names and
// places are here so that the tests read the files back against them.
#pragma once
#include <vector>

#include "engine/core/math.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_level.h"

constexpr const char* hxSampleShopLevelPath = "action/level/menu/menu_lv/menu_lv.lvl";
constexpr const char* hxSampleShopCameraTemplate = "action/level/menu/menu_lv/camera.ent";
constexpr const char* hxSampleShopItemTemplate = "action/level/menu/menu_lv/item.ent";
constexpr const char* hxSampleShopLocatorTemplate = "action/level/menu/menu_lv/locator.ent";

// The shop's items as the level names them, in the shop's item order.
constexpr const char* hxSampleShopItemNames[8] = {"item_soul_hero_S",  "item_soul_hero_M",  "item_soul_hero_L",
                                                  "item_soul_witch_S", "item_soul_witch_M", "item_soul_witch_L",
                                                  "crystal_hero",      "crystal_witch"};
// Where the figure stands (x, z; facing +z), where the minion rises (in front of it, facing it),
// and the camera's narrower view, which frames the figure's demonstrations in the screen's open
// upper right and the costume's place (14 m along the figure's facing, 7.4 m along x) close up.
constexpr float hxSampleShopFigureAt[2] = {0.0f, 0.0f};
constexpr float hxSampleShopMinionAt[2] = {0.0f, 2.2f};
constexpr float hxSampleShopCameraFov = 0.5f;

// The level's entries in file order: the camera, the floors and two walls, the sun and the sky,
// the figure, the minion, the two locators and the eight items (the minion and the items left
// out of the world until the shop adds them).
const std::vector<hxSampleLevelEntry>& hxSampleShopLevelEntries();
// The level's rows: the level, its templates and the two scripts.
std::vector<hxSampleRow> hxSampleShopRows();
