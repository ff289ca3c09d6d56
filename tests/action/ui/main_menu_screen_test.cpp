// The main menu: the page machine as one table of confirms and backs, the main rows a profile
// offers, the description wipes, the page slides, the logo splash, the area list's slots, the
// prompt bar's language shift and the completion percentage.
#include "action/ui/main_menu_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "action/data/progress.h"
#include "engine/core/fourcc.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

namespace {

constexpr uint32_t kBack = 1u << 6;

// Nodes beyond the defaults switched on, in node order.
void addNodes(uint8_t* nodes, uint32_t count, uint32_t extra) {
  for (uint32_t i = 0; i < count && extra; ++i)
    if (!nodes[i]) {
      nodes[i] = 1;
      --extra;
    }
}

// The last area (slot 9) finished on the difficulty.
void finishLastArea(hxCrystalsAndRecords* r, uint32_t difficulty) { r->records[difficulty * 10 + 9].grade = 2; }

class MainMenu : public FrameScriptTest {
 protected:
  void SetUp() override {
    FrameScriptTest::SetUp();
    hxPlayerProgress::setDefaults(&progress);
    hxCrystalsAndRecords::setDefaults(&records);
  }
  void build(int32_t language = 0) {
    hxMainMenuCallbacks cb;
    if (withCallbacks) {
      cb.onContinue = [](void* u) { static_cast<MainMenu*>(u)->calls.push_back("continue"); };
      cb.onNewGame = [](int32_t d, void* u) {
        static_cast<MainMenu*>(u)->calls.push_back("new " + std::to_string(d));
      };
      cb.onAreaSelect = [](int32_t d, int32_t c, int32_t a, void* u) {
        static_cast<MainMenu*>(u)->calls.push_back("area " + std::to_string(d) + " " + std::to_string(c) + "-" +
                                                   std::to_string(a));
      };
      cb.onLanguage = [](int32_t l, void* u) {
        static_cast<MainMenu*>(u)->calls.push_back("language " + std::to_string(l));
      };
    }
    ASSERT_TRUE(hxMainMenuScreen::build(&screen, &context.heap, &logo, input.get(), engine.get(), &context,
                                        audio.get(), target, language, &progress, &records, levelIndex, cb, this));
    built = true;
    name(screen.confirmSound, "ui_confirm");
    for (hxUIScrollList* list :
         {&screen.mainList, &screen.difficultyList, &screen.areaList, &screen.optionsList, &screen.languageList}) {
      name(list->selectSound, "ui_select");
      name(list->errorSound, "ui_error");
    }
  }
  void TearDown() override {
    if (built) hxMainMenuScreen::destroy(&screen);
    FrameScriptTest::TearDown();
  }
  void frame(uint32_t held = 0) {
    setInput(held);
    tick();
    hxMainMenuScreen::update(&screen, &timer, input.get());
  }
  void press(uint32_t action) {
    frame(action);
    frame(0);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::vector<uint32_t> mainIds() {
    return std::vector<uint32_t>(screen.mainDescriptions.ids.begin(), screen.mainDescriptions.ids.end());
  }
  static float end(const hxMainMenuDescriptionSet& set, uint64_t row) {
    return reinterpret_cast<hxUIItemProgressBar*>(set.items[row])->end;
  }
  void everything() {
    progress.areasReached = 10;
    levelIndex = 3;
  }
  // From the main page to the areas page, once it has slid in.
  void openAreasPage() {
    const std::vector<uint32_t> ids = mainIds();
    const auto area = std::find(ids.begin(), ids.end(), 2u);
    ASSERT_NE(area, ids.end());
    ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, area - ids.begin(), false));
    press(kConfirm);
    for (int i = 0; i < 200 && screen.areaFade < 1; ++i) frame();
    ASSERT_EQ(screen.page, 2);
    ASSERT_EQ(screen.areaFade, 1.0f);
  }
  static void expectTreeAlpha(const hxUIItem* item, float alpha) {
    EXPECT_FLOAT_EQ(item->colour[3], alpha) << item->tag;
    for (const hxUIItem* child : item->children) expectTreeAlpha(child, alpha);
  }

  hxMainMenuScreen screen;
  hxPlayerProgress progress{};
  hxCrystalsAndRecords records{};
  int32_t levelIndex = 0;
  float logo = 0;
  bool withCallbacks = true;
  bool built = false;
  std::vector<std::string> calls;
};

TEST_F(MainMenu, ThePageMachineFollowsItsTable) {
  struct Case {
    int32_t page, editMode;
    uint32_t trigger;
    int64_t mainRow;  // -1: keep
    int32_t next;
    float backTarget, confirmTarget;
    const char* call;  // "" none
    bool sound;
  };
  const Case cases[] = {
      {0, 0, kConfirm, 0, 0, 0, 1, "continue", true},
      {0, 0, kConfirm, 1, 1, 1, 1, "", true},
      {0, 0, kConfirm, 2, 2, 1, 1, "", true},
      {0, 0, kConfirm, 3, 4, 1, 1, "", true},
      {0, 0, kConfirm, 4, 8, 1, 0, "", true},
      {0, 0, kConfirm, 5, 10, 1, 0, "", true},
      {1, 0, kConfirm, -1, 1, 1, 1, "new 3", true},
      {2, 0, kConfirm, -1, 3, 1, 1, "", true},
      {3, 0, kConfirm, -1, 3, 1, 1, "area 3 2-2", true},
      {4, 0, kConfirm, -1, 5, 1, 0, "", true},
      {5, 0, kConfirm, -1, 5, 1, 0, "", false},
      {6, 0, kConfirm, -1, 6, 1, 0, "", false},
      {8, 0, kConfirm, -1, 8, 1, 0, "", false},
      {10, 0, kConfirm, -1, 10, 1, 0, "", false},
      {0, 0, kBack, -1, 0, 0, 1, "", false},
      {1, 0, kBack, -1, 0, 0, 1, "", true},
      {2, 0, kBack, -1, 0, 0, 1, "", true},
      {3, 0, kBack, -1, 2, 1, 1, "", false},
      {4, 0, kBack, -1, 0, 0, 1, "", true},
      {4, 1, kBack, -1, 4, 1, 1, "", true},
      {5, 0, kBack, -1, 4, 1, 1, "", true},
      {6, 0, kBack, -1, 4, 1, 1, "", true},
      {8, 0, kBack, -1, 0, 0, 1, "", true},
      {10, 0, kBack, -1, 0, 0, 1, "", true},
  };
  everything();
  build();
  ASSERT_EQ(mainIds(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " edit " << c.editMode << " row " << c.mainRow
                                    << (c.trigger == kConfirm ? " confirm" : " back"));
    screen.page = c.page;
    screen.editMode = c.editMode;
    screen.backTarget = screen.confirmTarget = -1;
    ASSERT_TRUE(hxUIScrollList::select(&screen.difficultyList, 3, false));
    ASSERT_TRUE(hxUIScrollList::select(&screen.areaList, 5, false));
    if (c.mainRow >= 0) {
      ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, c.mainRow, false));
    }
    calls.clear();
    played();
    frame(c.trigger);
    EXPECT_TRUE(calls.empty()) << "acted while held";
    EXPECT_EQ(screen.page, c.page);
    frame(0);
    EXPECT_EQ(screen.page, c.next);
    EXPECT_EQ(screen.editMode, 0);
    if (c.next != c.page) {
      EXPECT_EQ(screen.backTarget, c.backTarget);
      EXPECT_EQ(screen.confirmTarget, c.confirmTarget);
    }
    EXPECT_EQ(calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    const std::vector<std::string> sounds = played();
    EXPECT_EQ(sounds, c.sound ? std::vector<std::string>{"ui_confirm"} : std::vector<std::string>{});
  }
}

TEST_F(MainMenu, NullCallbacksStillPlayTheConfirmSound) {
  withCallbacks = false;
  everything();
  build();
  press(kConfirm);  // continue
  screen.page = 1;
  press(kConfirm);  // new game
  screen.page = 3;
  press(kConfirm);  // area
  EXPECT_EQ(played(), (std::vector<std::string>{"ui_confirm", "ui_confirm", "ui_confirm"}));
}

TEST_F(MainMenu, ThePromptButtonsConfirmAndGoBackOnRelease) {
  build();
  hxUIItemButton* confirm = reinterpret_cast<hxUIItemButton*>(screen.confirmCaption);
  confirm->releasedInside = 1;
  frame();
  confirm->releasedInside = 0;
  EXPECT_EQ(screen.page, 1);
  hxUIItemButton* back = reinterpret_cast<hxUIItemButton*>(screen.backButton);
  back->releasedInside = 1;
  frame();
  EXPECT_EQ(screen.page, 0);
}

TEST_F(MainMenu, TheMainRowsFollowTheProfile) {
  hxUIInsets.bottom = 7;
  build();  // a new profile
  EXPECT_EQ(mainIds(), (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_FLOAT_EQ(at(screen.mainList.panel).y, 475 - 7);
  EXPECT_EQ(screen.mainList.selected, 0);
  EXPECT_EQ(screen.areaList.rows.size, 1u);
  hxMainMenuScreen::destroy(&screen);

  progress.areasReached = 4;
  levelIndex = 0;
  build();  // progress but no saved level: no continue row, row 0 opens page 1
  EXPECT_EQ(mainIds(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_FLOAT_EQ(at(screen.mainList.panel).y, 300 - 7);
  press(kConfirm);
  EXPECT_EQ(screen.page, 1);
  EXPECT_TRUE(calls.empty());
  hxMainMenuScreen::destroy(&screen);

  everything();
  build();
  EXPECT_EQ(mainIds().size(), 6u);
  EXPECT_FLOAT_EQ(at(screen.mainList.panel).y, 300 - 7);
  // Captions at three quarters of their rectangle, the description to their right.
  hxUIItem* caption = screen.mainList.rows[1]->button->children[0];
  EXPECT_FLOAT_EQ(caption->size.x, 240);
  EXPECT_FLOAT_EQ(caption->size.y, 37.5f);
  EXPECT_FLOAT_EQ(at(screen.mainDescriptions.items[1]).x - at(caption).x, 260);
}

TEST_F(MainMenu, ListsSlideWithTheirPagesOnlyWhenTheFadeMoves) {
  everything();
  build();
  const float x0 = at(screen.mainList.panel).x;
  EXPECT_FLOAT_EQ(x0, 0);
  frame();
  EXPECT_FLOAT_EQ(at(screen.mainList.panel).x, 0);  // the fade stood at 1: nothing moved
  ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, 1, false));
  press(kConfirm);  // page 1; the release frame already moved both fades
  EXPECT_FLOAT_EQ(screen.mainFade, 1 - 3 * kDt);
  EXPECT_NEAR(at(screen.mainList.panel).x, -700 * 3 * kDt, 1e-3);
  EXPECT_NEAR(at(screen.difficultyList.panel).x, -700 + 700 * 3 * kDt, 1e-3);
  EXPECT_NEAR(screen.difficultyTitle->colour[3], 3 * kDt, 1e-6);
  frames(20);
  EXPECT_EQ(screen.mainFade, 0);
  EXPECT_FLOAT_EQ(at(screen.mainList.panel).x, -700);
  EXPECT_FLOAT_EQ(at(screen.difficultyList.panel).x, 0);
  EXPECT_EQ(screen.mainTitle->colour[3], 0);
  EXPECT_EQ(screen.completionLabel->children[0]->colour[3], 0);
  EXPECT_EQ(screen.backButton->colour[3], 1);
  EXPECT_EQ(screen.backCaption->colour[3], 1);
  // Page 2's list slides from 715 to the left of its place.
  screen.page = 2;
  frames(20);
  EXPECT_FLOAT_EQ(at(screen.areaList.panel).x, -15);
  screen.page = 0;
  frames(20);
  EXPECT_FLOAT_EQ(at(screen.areaList.panel).x, -715);
}

TEST_F(MainMenu, DescriptionsWipeInAndOut) {
  everything();
  build();
  const hxMainMenuDescriptionSet& set = screen.mainDescriptions;
  EXPECT_EQ(end(set, 0), 0);
  frames(20);
  EXPECT_NEAR(end(set, 0), 1, 1e-5);  // a third of a second
  frame();
  EXPECT_EQ(end(set, 0), 1);
  // A quick change: the new row starts from 0, the old one wipes out from where it was.
  ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, 1, false));
  frames(10);
  EXPECT_NEAR(end(set, 1), 0.5f, 1e-5);
  EXPECT_NEAR(end(set, 0), 0.5f, 1e-5);
  ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, 2, false));
  EXPECT_EQ(end(set, 2), 0);
  frames(4);
  EXPECT_NEAR(end(set, 2), 0.2f, 1e-5);
  EXPECT_NEAR(end(set, 1), 0.3f, 1e-5);
  EXPECT_NEAR(end(set, 0), 0.3f, 1e-5);
  // Frozen while the page cross-fades, then cleared and wiped in again on the way back.
  press(kConfirm);  // id 2: page 2
  const float frozen = end(set, 2);
  frames(3);
  EXPECT_EQ(end(set, 2), frozen);
  frames(20);
  press(kBack);
  EXPECT_EQ(end(set, 2), 0);
  EXPECT_EQ(screen.mainList.rows[2]->alpha, 1);
  EXPECT_EQ(screen.mainList.rows[0]->alpha, 0.35f);
  frames(18);  // the page fades back in over 1/3 s
  EXPECT_LT(screen.mainFade, 1);
  EXPECT_EQ(end(set, 2), 0);
  frames(21);
  EXPECT_NEAR(end(set, 2), 1, 1e-5);
}

TEST_F(MainMenu, TheLogoFadesWhileGrowing) {
  logo = 1;
  build();
  EXPECT_EQ(screen.logoBackdrop->colour[3], 1);
  EXPECT_FLOAT_EQ(screen.logoBackdrop->size.x, 1334);
  EXPECT_FLOAT_EQ(at(screen.logoImage).x, (1334 - 512) / 2.0f);
  frames(40);
  EXPECT_NEAR(logo, 0.5f, 1e-4);
  EXPECT_NEAR(screen.logoImage->scale.x, 1.5f, 1e-4);
  EXPECT_EQ(screen.logoImage->colour[3], logo);
  frames(40);
  EXPECT_NEAR(logo, 0, 1e-4);
  frame();
  EXPECT_EQ(logo, 0);
  EXPECT_EQ(screen.logoImage->scale.y, 2);
  EXPECT_EQ(screen.logoBackdrop->colour[3], 0);
  hxMainMenuScreen::destroy(&screen);

  build();  // the second entry: never shown
  EXPECT_EQ(screen.logoBackdrop->colour[3], 0);
  frame();
  EXPECT_EQ(screen.logoImage->colour[3], 0);
}

TEST_F(MainMenu, OtherLanguagesMoveTheConfirmPiecesRight) {
  build(0);
  const float caption = at(screen.confirmCaption).x, button = at(screen.confirmButton).x;
  EXPECT_FLOAT_EQ(caption, 1128);
  EXPECT_FLOAT_EQ(button, 1070);
  EXPECT_EQ(screen.backButton->colour[3], 0);
  hxMainMenuScreen::destroy(&screen);
  for (int32_t language : {1, 2, 3}) {
    build(language);
    const float shift = language == 3 ? 0 : 120;  // out of range: English
    EXPECT_FLOAT_EQ(at(screen.confirmCaption).x, caption + shift) << language;
    EXPECT_FLOAT_EQ(at(screen.confirmButton).x, button + shift) << language;
    hxMainMenuScreen::destroy(&screen);
  }
}

TEST_F(MainMenu, ShopAtlasButtonsCutTheAtlasIn512ths) {
  hxUIGroup* group = hxUIGroup::create(&context);
  hxUILayer* layer = hxUIGroup::addLayer(&context, group);
  hxUIItem* item = hxCreateShopAtlasButton(&context, layer, hxFourCC("test"), {100, 200}, {51, 51}, {128, 64},
                                           {256, 512}, AnchorBottom | AnchorLeft);
  ASSERT_NE(item, nullptr);
  const auto* button = reinterpret_cast<const hxUIItemButton*>(item);
  EXPECT_FLOAT_EQ(button->corners[0].x, 0.25f);
  EXPECT_FLOAT_EQ(button->corners[0].y, 0.125f);
  EXPECT_FLOAT_EQ(button->corners[3].x, 0.5f);
  EXPECT_FLOAT_EQ(button->corners[3].y, 1.0f);
  EXPECT_EQ(item->colour[3], 1);
  EXPECT_FLOAT_EQ(button->pressedColour[0], 0.3f);
  EXPECT_FLOAT_EQ(button->pressedColour[3], 0.35f);
  EXPECT_EQ(button->texture, engine->textureCache.get("action/UI/upgrade/upgrade.tex"));
  engine->textureCache.release(button->texture);
  EXPECT_FLOAT_EQ(at(item).x, 100);
  EXPECT_FLOAT_EQ(at(item).y, 200);
  ASSERT_EQ(layer->items.size, 1u);
  EXPECT_EQ(layer->items[0], item);
  hxUIGroup::destroy(&context, group);
}

TEST_F(MainMenu, PagesOneAndThreeShareTheDifficultyChoice) {
  everything();
  build();
  ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, 1, false));
  press(kConfirm);  // page 1
  frames(20);
  press(1u << 2);  // MenuDown: difficulty 1
  press(1u << 2);  // difficulty 2
  EXPECT_EQ(screen.difficultyList.selected, 2);
  press(kBack);
  ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, 2, false));
  press(kConfirm);  // page 2
  press(kConfirm);  // page 3
  EXPECT_EQ(screen.page, 3);
  press(kConfirm);
  EXPECT_EQ(calls, std::vector<std::string>{"area 2 1-1"});
}

TEST_F(MainMenu, TheAreaListOffersTheReachedSlotsAtMostTen) {
  const struct {
    uint8_t reached;
    uint64_t rows;
  } cases[] = {{0, 1}, {1, 1}, {7, 7}, {10, 10}, {200, 10}};
  for (const auto& c : cases) {
    progress.areasReached = c.reached;
    build();
    EXPECT_EQ(screen.areaList.rows.size, c.rows) << int(c.reached);
    EXPECT_EQ(screen.areaDescriptions.ids.size, c.rows);
    hxMainMenuScreen::destroy(&screen);
  }
  progress.areasReached = 10;
  build();
  EXPECT_EQ(hxUIScrollList::isRowVisible(&screen.areaList, screen.areaList.rows[0]->button), 1u);
  EXPECT_EQ(hxUIScrollList::isRowVisible(&screen.areaList, screen.areaList.rows[9]->button), 0u);
  hxUIItem* picture = screen.areaList.rows[8]->button->children[0];
  EXPECT_FLOAT_EQ(picture->size.x, 308);
  EXPECT_FLOAT_EQ(at(screen.areaDescriptions.items[8]).x - at(picture).x, 355);
  screen.page = 3;
  ASSERT_TRUE(hxUIScrollList::select(&screen.areaList, 8, false));
  ASSERT_TRUE(hxUIScrollList::select(&screen.difficultyList, 4, false));
  press(kConfirm);
  EXPECT_EQ(calls, std::vector<std::string>{"area 4 3-1"});
}

// The area list stands at top + 75, 520 high, with tiles 220 high and 10 apart: its view window
// runs from 75 + 26 = 101 to 75 + 494 = 569, one whole tile (101..321) and a second under it
// (331..551). Keys down to the third or the fourth area bring that tile in as the second, at 331,
// where it stays chosen once the list rests, and no tile then shows over the back prompt.
TEST_F(MainMenu, KeysBringTheChosenAreaTileWhollyIntoTheListClearOfBack) {
  progress.areasReached = 4;
  for (int64_t area : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "area " << area);
    build();
    ASSERT_NO_FATAL_FAILURE(openAreasPage());
    for (int64_t i = 0; i < area; ++i) press(kDown);
    for (int i = 0; i < 600 && !(screen.areaList.settled && !screen.areaList.keyScrolling); ++i) frame();
    frames(60);  // the rows fade at 2 a second
    EXPECT_EQ(screen.areaList.selected, area);
    EXPECT_NEAR(at(screen.areaList.rows[uint64_t(area)]->button).y, 331, 0.01);
    expectRestingRowsClearOf(screen.areaList, {screen.backButton, screen.backCaption});
    hxMainMenuScreen::destroy(&screen);
    built = false;
  }
}

// The area list stands at left - 15 and its rows at 5 % of its 420-unit width: a row starts at
// x -15 + 21 = 6 and its picture 35 further, at 41. On a larger window left margins follow the
// width ratio and offsets inside a parent its size ratio, the height ratio: at 1600 x 900
// (w = 1600 / 1334, h = 1.2) the row starts at -15 w + 21 h = 7.2090 and the picture 35 h = 42
// further. Neither reaches the left edge, whether the screen is built at that size or resized to
// it, as built and once the area page has slid in.
TEST_F(MainMenu, AreaTilesKeepClearOfTheLeftEdgeAtEveryWindowSize) {
  // The item's laid-out x in window units: its position and its ancestors'.
  auto laidOutX = [](const hxUIItem* item) {
    float x = 0;
    for (; item; item = item->parent) x += item->position.x;
    return x;
  };
  const float w = 1600.0f / 1334.0f, h = 1.2f;
  const struct {
    const char* how;
    hxUIPoint builtAt, shownAt;
    float row, picture;
  } cases[] = {
      {"design size", {1334, 750}, {1334, 750}, 6, 41},
      {"built at 1600 x 900", {1600, 900}, {1600, 900}, -15 * w + 21 * h, -15 * w + 56 * h},
      {"resized to 1600 x 900", {1334, 750}, {1600, 900}, -15 * w + 21 * h, -15 * w + 56 * h},
  };
  progress.areasReached = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    context.screenSize = c.builtAt;
    build();
    if (c.shownAt.x != c.builtAt.x) {
      hxUIGroup::resize(screen.areaList.group, c.shownAt.x, c.shownAt.y);
      context.screenSize = c.shownAt;
    }
    // As built, and once page 2 has slid in from the left.
    for (int shown = 0; shown < 2; ++shown) {
      SCOPED_TRACE(shown ? "page 2 shown" : "as built");
      if (shown) {
        ASSERT_NO_FATAL_FAILURE(openAreasPage());
      }
      for (const hxUIScrollListRow* row : screen.areaList.rows) {
        const hxUIItem* picture = row->button->children[0];
        EXPECT_NEAR(laidOutX(row->button), c.row, 1e-3f);
        EXPECT_NEAR(laidOutX(picture), c.picture, 1e-3f);
      }
    }
    hxMainMenuScreen::destroy(&screen);
    built = false;
    context.screenSize = {1334, 750};
  }
}

TEST_F(MainMenu, TheCompletionValueIsComputedOnceAndRightAligned) {
  progress.areasReached = 10;
  build();
  auto* number = reinterpret_cast<hxUIItemNumber*>(screen.completionValue);
  EXPECT_EQ(number->value, 38);
  EXPECT_FLOAT_EQ(screen.completionValue->size.x, 2 * 16.15f);
  EXPECT_FLOAT_EQ(at(screen.completionValue).x, 260);  // the right edge: digits grow to the left
  EXPECT_FLOAT_EQ(at(screen.completionValue).y, 708);
}

TEST(CompletionPercent, WeighsTheSharesOfTheSave) {
  struct Case {
    const char* what;
    void (*change)(hxPlayerProgress*, hxCrystalsAndRecords*);
    int32_t percent;
  };
  const Case cases[] = {
      {"new profile", [](hxPlayerProgress*, hxCrystalsAndRecords*) {}, 0},
      {"every area", [](hxPlayerProgress* p, hxCrystalsAndRecords*) { p->areasReached = 10; }, 38},
      {"last area on 0 and 2",
       [](hxPlayerProgress*, hxCrystalsAndRecords* r) {
         finishLastArea(r, 0);
         finishLastArea(r, 2);
       },
       1},
      {"last area on 0, 1, 2 and 3",
       [](hxPlayerProgress*, hxCrystalsAndRecords* r) {
         for (uint32_t d : {0, 1, 2, 3}) finishLastArea(r, d);
       },
       2},
      {"last area on 3 and 4",
       [](hxPlayerProgress*, hxCrystalsAndRecords* r) {
         finishLastArea(r, 3);
         finishLastArea(r, 4);
       },
       2},
      {"a finished last area elsewhere does not count",
       [](hxPlayerProgress*, hxCrystalsAndRecords* r) { r->records[8].grade = 0; }, 0},
      {"just under 15",
       [](hxPlayerProgress* p, hxCrystalsAndRecords*) {
         p->areasReached = 3;
         addNodes(p->swordNodes, hxSwordNodeCount, 10);
       },
       14},
      {"costumes, abilities, slots and skills",
       [](hxPlayerProgress* p, hxCrystalsAndRecords*) {
         p->costumesAvailable[1] = p->costumesAvailable[3] = 1;
         p->allBestGrade = 1;
         p->extraHpSlots = 4;
         p->itemCounts[6] = 4;
         p->extraMpSlots = 2;
         p->skills[0] = p->skills[5] = 1;
       },
       2 + 2 + 8 + 2 + 2},
      {"every node of the three weapons",
       [](hxPlayerProgress* p, hxCrystalsAndRecords*) {
         std::memset(p->swordNodes, 1, hxSwordNodeCount);
         std::memset(p->axeNodes, 1, hxAxeNodeCount);
         std::memset(p->scytheNodes, 1, hxScytheNodeCount);
       },
       30},
      // A damaged save: every share is held to 0..1.
      {"bytes at 255",
       [](hxPlayerProgress* p, hxCrystalsAndRecords* r) {
         std::memset(p, 255, sizeof(*p));
         for (uint32_t d = 0; d < 5; ++d) finishLastArea(r, d);
       },
       100},
      {"fewer nodes than a new game",
       [](hxPlayerProgress* p, hxCrystalsAndRecords*) {
         std::memset(p->swordNodes, 0, hxSwordNodeCount);
         std::memset(p->axeNodes, 0, hxAxeNodeCount);
         p->areasReached = 1;
       },
       3},
  };
  for (const Case& c : cases) {
    hxPlayerProgress p{};
    hxCrystalsAndRecords r{};
    hxPlayerProgress::setDefaults(&p);
    hxCrystalsAndRecords::setDefaults(&r);
    c.change(&p, &r);
    EXPECT_EQ(hxComputeCompletionPercent(&p, &r), c.percent) << c.what;
  }
}

// ---- page 4: the options

class MainMenuOptions : public MainMenu {
 protected:
  // Page 4 fully shown, entered from the main list.
  void openOptions(int32_t language = 0) {
    everything();
    build(language);
    ASSERT_TRUE(hxUIScrollList::select(&screen.mainList, 3, false));
    press(kConfirm);
    untilShown(&screen.optionsFade);
    played();
  }
  void untilShown(const float* fade) {
    for (int i = 0; i < 100 && *fade < 1; ++i) frame();
  }
  void frameAt(hxUIPoint cursor, bool button, uint32_t held = 0) {
    setInput(held, cursor, button);
    tick();
    hxMainMenuScreen::update(&screen, &timer, input.get());
  }
  void chooseRow(int64_t row) { ASSERT_TRUE(hxUIScrollList::select(&screen.optionsList, row, false)); }
  // The master volume a cursor at window x gives: the track's middle 65 % spans 0..2.
  float volumeAt(float x) {
    const float T = at(screen.volumeTrack).x, W = screen.volumeTrack->size.x;
    return 2 * std::clamp((float(int32_t(x)) - (T + 0.175f * W)) / (0.65f * W), 0.0f, 1.0f);
  }
  float knobFor(float master) {
    const float W = screen.volumeTrack->size.x, K = screen.volumeKnob->size.x;
    return W * 0.65f * master * 0.5f + W * 0.175f - K * 0.5f;
  }
};

TEST_F(MainMenuOptions, TheLeftButtonHeldAnywhereDragsTheKnob) {
  openOptions();
  chooseRow(1);
  const float T = at(screen.volumeTrack).x, W = screen.volumeTrack->size.x;
  EXPECT_FLOAT_EQ(W, 446);
  // Far above the track and the lists: only the cursor's x counts.
  for (float x : {T - 400, T + W + 400, T + W / 2, T + 0.3f * W, T}) {
    SCOPED_TRACE(x - T);
    frameAt({x, 20}, true);
    EXPECT_EQ(screen.dragging, 1u);
    EXPECT_NEAR(audio->masterVolume, volumeAt(x), 1e-5);
    EXPECT_NEAR(screen.volumeKnob->position.x, knobFor(audio->masterVolume), 1e-3);
    EXPECT_EQ(screen.volumeKnob->colour[0], 1);
  }
  frameAt({T - 400, 20}, true);
  EXPECT_EQ(audio->masterVolume, 0);
  frameAt({T + W + 400, 20}, true);
  EXPECT_EQ(audio->masterVolume, 2);
  frame();  // released: the slider dims again and the volume stays
  EXPECT_EQ(screen.dragging, 0u);
  EXPECT_EQ(audio->masterVolume, 2);
  EXPECT_FLOAT_EQ(screen.volumeTrack->colour[0], 0.3f);
  EXPECT_FLOAT_EQ(reinterpret_cast<hxUIItemButton*>(screen.volumeTrack)->pressedColour[3], 0.35f);
  EXPECT_FLOAT_EQ(screen.volumeKnob->colour[3], 0.35f);
  // Another row selected: the button no longer drags.
  chooseRow(0);
  frameAt({T, 20}, true);
  EXPECT_EQ(audio->masterVolume, 2);
}

TEST_F(MainMenuOptions, ATouchOnTheTrackDragsUntilItIsGone) {
  openOptions();
  chooseRow(1);
  frames(15);  // the track fully grown
  const hxUIPoint T = at(screen.volumeTrack);
  const float W = screen.volumeTrack->size.x;
  setTouches(&input->touches, {{7, int32_t(T.x + W / 2), int32_t(T.y + 5), {}}});
  frame();
  EXPECT_EQ(screen.trackedTouch, 7);
  EXPECT_NEAR(audio->masterVolume, volumeAt(T.x + W / 2), 1e-5);
  // Off the track, the tracked touch still drives the knob.
  setTouches(&input->touches, {{7, int32_t(T.x + W + 100), 5, {}}});
  frame();
  EXPECT_EQ(screen.trackedTouch, 7);
  EXPECT_EQ(audio->masterVolume, 2);
  // Gone without an end event: dropped, the volume kept.
  setTouches(&input->touches, {});
  frame();
  EXPECT_EQ(screen.trackedTouch, -1);
  EXPECT_EQ(screen.dragging, 0u);
  EXPECT_EQ(audio->masterVolume, 2);
}

TEST_F(MainMenuOptions, TheRowsHoldStillOnlyWhileTheKnobIsDragged) {
  for (int64_t row : {0, 1}) {
    SCOPED_TRACE(row);
    openOptions();
    chooseRow(row);
    const float y0 = at(screen.optionsList.rows[0]->button).y;
    for (float y : {200.0f, 260.0f, 320.0f}) frameAt({100, y}, true);
    const float moved = at(screen.optionsList.rows[0]->button).y - y0;
    if (row == 1) {
      EXPECT_EQ(moved, 0);
      EXPECT_EQ(screen.optionsList.scrollGain, 0u);
    } else {
      EXPECT_GT(moved, 10);
    }
    hxMainMenuScreen::destroy(&screen);
    built = false;
  }
}

TEST_F(MainMenuOptions, KeyModeStepsAtOnceThenEveryTenthOfASecond) {
  openOptions();
  press(kDown);  // the volume row
  EXPECT_EQ(screen.optionsList.selected, 1);
  press(kConfirm);
  EXPECT_EQ(screen.editMode, OptionsEditVolume);
  EXPECT_EQ(screen.volumeKnob->colour[0], 1);  // lit in key mode
  played();
  frame(kRight);
  EXPECT_NEAR(audio->masterVolume, 1.1f, 1e-5);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
  for (int i = 0; i < 5; ++i) frame(kRight);
  EXPECT_NEAR(audio->masterVolume, 1.1f, 1e-5);
  EXPECT_TRUE(played().empty());
  frame(kRight);
  frame(kRight);
  EXPECT_NEAR(audio->masterVolume, 1.2f, 1e-5);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
  frame();
  frame(kLeft);  // a new press steps at once
  EXPECT_NEAR(audio->masterVolume, 1.1f, 1e-5);
  // At the end of the track the steps stop there.
  for (int i = 0; i < 200; ++i) frame(kLeft);
  EXPECT_EQ(audio->masterVolume, 0);
  // A selection change ends key mode.
  frame();
  press(kDown);
  EXPECT_EQ(screen.optionsList.selected, 2);
  EXPECT_EQ(screen.editMode, OptionsEditBrowse);
  // Confirm enters and leaves it.
  chooseRow(1);
  press(kConfirm);
  press(kConfirm);
  EXPECT_EQ(screen.editMode, OptionsEditBrowse);
}

TEST_F(MainMenuOptions, TheControlsRowOpensTheGamepadPageWhenPadZeroIsThere) {
  const struct {
    uint32_t connected, claimed;
    int32_t page;
  } cases[] = {{0, 0, 5}, {1, 0, 6}, {0, 1, 6}, {1, 1, 6}};
  openOptions();
  for (const auto& c : cases) {
    screen.page = 4;
    input->padConnected[0] = c.connected;
    input->padClaimed[0] = c.claimed;
    press(kConfirm);
    EXPECT_EQ(screen.page, c.page) << c.connected << c.claimed;
    EXPECT_EQ(screen.confirmTarget, 0);
    EXPECT_EQ(screen.backTarget, 1);
    EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
  }
}

TEST_F(MainMenuOptions, ConfirmingALanguageTellsTheStateAndBackingOutRestoresIt) {
  openOptions();
  chooseRow(2);
  press(kConfirm);
  EXPECT_EQ(screen.editMode, OptionsEditLanguage);
  press(kDown);
  EXPECT_EQ(screen.languageList.selected, 1);
  EXPECT_EQ(screen.optionsList.selected, 2);  // the options rows do not take the keys
  played();
  press(kBack);
  EXPECT_EQ(screen.page, 4);
  EXPECT_EQ(screen.editMode, OptionsEditBrowse);
  EXPECT_EQ(screen.languageList.selected, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
  press(kConfirm);
  press(kDown);
  press(kDown);
  press(kConfirm);
  EXPECT_EQ(calls, std::vector<std::string>{"language 2"});
  EXPECT_EQ(screen.editMode, OptionsEditBrowse);
}

// While the language row is selected and nothing is being edited, the folded language list takes
// the keys with the options list: its highlight moves, but a language is only chosen by a second
// confirm, the choice opens on the current language, and Back from it shows that language again.
TEST_F(MainMenuOptions, TheFoldedLanguageListFollowsTheKeysButTheChoiceOpensOnTheCurrentLanguage) {
  openOptions();
  chooseRow(2);
  frames(3);
  press(kDown);  // the options list is on its last row: it bumps, the language list moves
  EXPECT_EQ(screen.optionsList.selected, 2);
  EXPECT_EQ(screen.languageList.selected, 1);
  EXPECT_EQ(screen.editMode, OptionsEditBrowse);
  EXPECT_TRUE(calls.empty());
  press(kConfirm);
  EXPECT_EQ(screen.editMode, OptionsEditLanguage);
  EXPECT_EQ(screen.languageList.selected, 0);
  EXPECT_TRUE(calls.empty());
  press(kBack);
  EXPECT_EQ(screen.editMode, OptionsEditBrowse);
  EXPECT_EQ(screen.languageList.selected, 0);
  EXPECT_TRUE(calls.empty());
  press(kDown);
  press(kDown);
  EXPECT_EQ(screen.languageList.selected, 2);
  press(kConfirm);
  EXPECT_EQ(screen.languageList.selected, 0);
  EXPECT_TRUE(calls.empty());
  press(kDown);
  press(kConfirm);
  EXPECT_EQ(calls, std::vector<std::string>{"language 1"});
}

// Down held from the controls row repeats onto the language row; the same frame moves the folded
// language list. Opening the choice then offers the language in use, whichever it is.
TEST_F(MainMenuOptions, TheChoiceReachedByAHeldDownOpensOnTheCurrentLanguage) {
  for (int32_t language : {0, 1, 2}) {
    openOptions(language);
    ASSERT_EQ(screen.optionsList.selected, 0);
    // The first move at once, the repeat a quarter of a second of game time later.
    int held = 0;
    while (screen.optionsList.selected != 2 && held < 60) {
      frame(kDown);
      ++held;
    }
    ASSERT_EQ(screen.optionsList.selected, 2) << language;
    EXPECT_EQ(held, 16) << language;
    frame(kDown);
    frame();
    EXPECT_EQ(screen.editMode, OptionsEditBrowse);
    press(kConfirm);
    EXPECT_EQ(screen.editMode, OptionsEditLanguage) << language;
    EXPECT_EQ(screen.languageList.selected, language) << language;
    press(kConfirm);
    EXPECT_EQ(calls, std::vector<std::string>{"language " + std::to_string(language)});
    hxMainMenuScreen::destroy(&screen);
    built = false;
    calls.clear();
  }
}

TEST_F(MainMenuOptions, PressingALanguageRowStartsTheChoice) {
  openOptions();
  chooseRow(2);
  frames(15);
  const hxUIItem* chinese = screen.languageList.rows[1]->button;
  EXPECT_EQ(chinese->tag, hxFourCC("bChi"));
  const hxUIPoint p = at(chinese);
  const hxUIPoint middle{p.x + chinese->size.x / 2, p.y + chinese->size.y / 2};
  frameAt(middle, true);
  EXPECT_EQ(screen.editMode, OptionsEditLanguage);
  frameAt(middle, false);  // the release over the row chooses it
  EXPECT_EQ(screen.languageList.selected, 1);
}

// The list's window (7.5..142.5 of its 150-unit panel) holds two of the three language rows of
// 60: the third at first, English once the list has brought the third language in. A row out of
// the window stays hidden while the rest of the list is faint.
TEST_F(MainMenuOptions, TheLanguageListIsFaintUnlessALanguageIsBeingChosen) {
  const struct {
    int32_t language;
    uint64_t hidden;  // the row out of the window
  } cases[] = {{0, 2}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language);
    auto expectFaint = [&] {
      EXPECT_FLOAT_EQ(screen.languageList.panel->colour[3], 0.15f);
      for (uint64_t row = 0; row < 3; ++row)
        expectTreeAlpha(screen.languageList.rows[row]->button, row == c.hidden ? 0.0f : 0.15f);
    };
    openOptions(c.language);
    chooseRow(2);
    frames(3);
    expectFaint();
    press(kConfirm);
    frame();
    const hxUIItem* chosen = screen.languageList.rows[uint64_t(c.language)]->button;
    EXPECT_EQ(chosen->colour[3], 1);
    EXPECT_EQ(chosen->children[0]->colour[3], 1);
    EXPECT_NE(screen.languageList.rows[1]->button->colour[3], 0.15f);
    press(kBack);
    frame();
    expectFaint();
    // The list hangs from the language row: it moves with the options list.
    EXPECT_EQ(screen.languageList.panel->parent, screen.optionsList.rows[2]->button);
    hxMainMenuScreen::destroy(&screen);
    built = false;
  }
}

TEST_F(MainMenuOptions, EnteringThePageAgainRegrowsOnlyTheSelectedRow) {
  openOptions();
  EXPECT_NEAR(screen.rowGrow[0], 1.0f / 15, 1e-5);  // the row 0 description starts growing with the page
  chooseRow(1);
  frames(15);  // a quarter of a second
  EXPECT_NEAR(screen.rowGrow[1], 1, 1e-5);
  EXPECT_NEAR(screen.volumeTrack->scale.x, 1, 1e-5);
  EXPECT_EQ(screen.rowGrow[0], 0);
  EXPECT_EQ(reinterpret_cast<hxUIItemProgressBar*>(screen.optionsDescription)->end, 0);
  press(kBack);
  untilShown(&screen.mainFade);
  press(kConfirm);  // the main list still on the options row
  EXPECT_EQ(screen.page, 4);
  for (float grow : screen.rowGrow) EXPECT_EQ(grow, 0);
  EXPECT_EQ(screen.volumeTrack->scale.x, 0);
  EXPECT_EQ(screen.languageList.panel->scale.y, 0);
  untilShown(&screen.optionsFade);
  frames(14);
  EXPECT_NEAR(screen.rowGrow[1], 1, 1e-5);
  EXPECT_EQ(screen.rowGrow[0], 0);
  EXPECT_EQ(screen.rowGrow[2], 0);
  // From a controls page the same.
  chooseRow(2);
  frames(15);
  EXPECT_NEAR(screen.languageList.panel->scale.y, 1, 1e-5);
  chooseRow(0);
  press(kConfirm);
  EXPECT_EQ(screen.page, 5);
  untilShown(&screen.keyboardFade);
  press(kBack);
  EXPECT_EQ(screen.page, 4);
  for (float grow : screen.rowGrow) EXPECT_EQ(grow, 0);
  EXPECT_EQ(screen.languageList.panel->scale.y, 0);
  EXPECT_EQ(reinterpret_cast<hxUIItemProgressBar*>(screen.optionsDescription)->end, 0);
}

TEST_F(MainMenuOptions, ADamagedMasterVolumeIsHeldToTheTrackAtBuild) {
  const struct {
    float saved, shown;
  } cases[] = {{7, 2}, {std::nanf(""), 1}, {-3, 0}, {0.4f, 0.4f}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    audio->setMasterVolume(c.saved);
    build();
    EXPECT_FLOAT_EQ(audio->masterVolume, c.shown);
    EXPECT_NEAR(screen.volumeKnob->position.x, knobFor(c.shown), 1e-3);
    EXPECT_EQ(screen.volumeTrack->scale.x, 0);
    hxMainMenuScreen::destroy(&screen);
    built = false;
  }
}

// ---- pages 5 and 6: the controls

TEST_F(MainMenu, ControlLabelsShowTheLockUntilUnlocked) {
  struct Case {
    const char* what;
    void (*change)(hxPlayerProgress*);
    std::vector<int> locked;
  };
  const Case cases[] = {
      {"new profile", [](hxPlayerProgress*) {}, {0, 1, 4, 5, 10, 11}},
      {"axe alone", [](hxPlayerProgress* p) { p->canUseAxe = 1; }, {0, 1, 10, 11}},
      {"scythe alone", [](hxPlayerProgress* p) { p->canUseScythe = 1; }, {0, 1, 10, 11}},
      {"seven areas", [](hxPlayerProgress* p) { p->areasReached = 7; }, {0, 1, 4, 5, 10, 11}},
      {"eight areas", [](hxPlayerProgress* p) { p->areasReached = 8; }, {1, 4, 5, 10, 11}},
      {"everything",
       [](hxPlayerProgress* p) {
         p->areasReached = 10;
         p->canUseMagic = p->canUseAxe = p->allBestGrade = p->allGradeOne = 1;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxPlayerProgress::setDefaults(&progress);
    c.change(&progress);
    build();
    for (const hxUIItem* picture : {screen.keyboardPicture, screen.gamepadPicture}) {
      ASSERT_EQ(picture->children.size, 12u);
      std::vector<int> locked;
      for (int i = 0; i < 12; ++i)
        if (picture->children[uint64_t(i)]->size.x == 56.8f) locked.push_back(i);
      EXPECT_EQ(locked, c.locked);
    }
    hxMainMenuScreen::destroy(&screen);
    built = false;
  }
  hxPlayerProgress::setDefaults(&progress);
  build();
  const struct {
    const hxUIItem* picture;
    int label;
    hxUIPoint at, size;
  } places[] = {
      {screen.keyboardPicture, 0, {560, 210}, {56.8f, 28.8f}}, {screen.keyboardPicture, 9, {555, 158}, {131.2f, 34.4f}},
      {screen.gamepadPicture, 0, {218, 157}, {56.8f, 28.8f}},  {screen.gamepadPicture, 11, {218, 350}, {56.8f, 28.8f}},
      {screen.gamepadPicture, 6, {846, 275}, {248.8f, 34.4f}},
  };
  for (const auto& p : places) {
    const hxUIItem* label = p.picture->children[uint64_t(p.label)];
    EXPECT_EQ(label->tag, hxFourCC("text"));
    EXPECT_NEAR(at(label).x, p.at.x, 1e-3) << p.label;
    EXPECT_NEAR(at(label).y, p.at.y, 1e-3) << p.label;
    EXPECT_NEAR(label->size.x, p.size.x, 1e-4) << p.label;
    EXPECT_NEAR(label->size.y, p.size.y, 1e-4) << p.label;
  }
  // Each page's picture with its labels and its title fade in with the page.
  screen.page = 6;
  frames(20);
  EXPECT_EQ(screen.gamepadPicture->children[3]->colour[3], 1);
  EXPECT_EQ(screen.gamepadTitle->children[0]->colour[3], 1);
  EXPECT_EQ(screen.keyboardPicture->children[3]->colour[3], 0);
}

// ---- page 8: the records; page 10: the static page

TEST_F(MainMenu, TheRecordsGridShowsUnlockedAreasAndDifficultiesOnly) {
  struct Case {
    const char* what;
    uint8_t top, areas;
    std::vector<std::pair<uint32_t, int32_t>> grades;  // record index, grade
    int areaHeadings, difficultyHeadings;
    std::vector<std::string> cells;  // "difficulty,area=grade" in build order
  };
  const Case cases[] = {
      {"new profile", 2, 0, {}, 0, 3, {}},
      {"an area finished on difficulty 1 only", 2, 4, {{12, 3}}, 4, 3, {"1,2=3"}},
      {"grade 0 shows, grade 6 does not", 2, 2, {{0, 0}, {1, 6}, {11, 5}}, 2, 3, {"0,0=0", "1,1=5"}},
      {"records above the top difficulty", 2, 3, {{30, 1}, {41, 2}, {20, 4}}, 3, 3, {"2,0=4"}},
      {"damaged bytes and grades", 9, 200, {{40, 5}, {49, 40}, {48, -1}, {9, 0}}, 10, 5, {"0,9=0", "4,0=5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxPlayerProgress::setDefaults(&progress);
    hxCrystalsAndRecords::setDefaults(&records);
    progress.difficultiesOffered = c.top;
    progress.areasReached = c.areas;
    for (const auto& [index, grade] : c.grades) records.records[index].grade = grade;
    build();
    const hxUIItem* panel = screen.recordsPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->tag, hxFourCC("BkGd"));
    EXPECT_FLOAT_EQ(at(panel).x, 157);
    int rules = 0, corners = 0, areaHeadings = 0, difficultyHeadings = 0;
    std::vector<std::string> cells;
    for (const hxUIItem* child : panel->children) {
      const hxUIPoint p = at(child);
      if (child->tag == hxFourCC("gdNm")) {
        const int area = int(std::lround((p.x - 380) / 79)), difficulty = int(std::lround((p.y - 295) / 60));
        EXPECT_NEAR(p.x, 380 + 79 * area, 1e-3);
        cells.push_back(std::to_string(difficulty) + "," + std::to_string(area) + "=" +
                        std::to_string(reinterpret_cast<const hxUIItemNumber*>(child)->value));
      } else if (child->size.x == 322.87f) {
        ++rules;
      } else if (child->size.x == 156.8f) {
        ++corners;
      } else if (child->size.x == 67.2f) {
        EXPECT_NEAR(p.x, 365 + 79 * areaHeadings, 1e-3);
        ++areaHeadings;
      } else if (child->size.x == 135.3f) {
        EXPECT_NEAR(p.y, 300 + 60 * difficultyHeadings, 1e-3);
        ++difficultyHeadings;
      } else {
        ADD_FAILURE() << "an unexpected child " << child->size.x;
      }
    }
    EXPECT_EQ(rules, 3);
    EXPECT_EQ(corners, 1);
    EXPECT_EQ(areaHeadings, c.areaHeadings);
    EXPECT_EQ(difficultyHeadings, c.difficultyHeadings);
    EXPECT_EQ(cells, c.cells);
    hxMainMenuScreen::destroy(&screen);
  }
  // A grade cell is one 36-unit cell of the glyph strip, from its first glyph.
  progress.areasReached = 1;
  records.records[0].grade = 2;
  build();
  const hxUIItemList& grid = screen.recordsPanel->children;
  const auto* cell = reinterpret_cast<const hxUIItemNumber*>(grid[grid.size - 1]);
  EXPECT_FLOAT_EQ(cell->zeroMax.x, 36.0f / 256);
  EXPECT_FLOAT_EQ(cell->base.size.x, 36);
  EXPECT_EQ(cell->alignment, AlignmentLeft);
}

TEST_F(MainMenu, TheRecordsAndStaticPagesFadeWithTheirPage) {
  progress.areasReached = 2;
  records.records[1].grade = 1;
  build();
  ASSERT_EQ(screen.staticItems.size, 6u);
  const hxUIItem* s0 = screen.staticItems[0];
  for (uint64_t i = 1; i < 6; ++i) EXPECT_EQ(screen.staticItems[i]->parent, i <= 3 ? s0 : nullptr) << i;
  EXPECT_NEAR(at(screen.staticItems[3]).x, 247.5f, 1e-3);
  EXPECT_NEAR(at(screen.staticItems[3]).y, 562.64f, 1e-3);
  screen.page = 8;
  frame();
  expectTreeAlpha(screen.recordsPanel, 3 * kDt);
  expectTreeAlpha(screen.recordsTitle, 3 * kDt);
  EXPECT_FLOAT_EQ(screen.recordsPanel->colour[0], 0.5f);
  frames(20);
  expectTreeAlpha(screen.recordsPanel, 1);
  screen.page = 10;
  frame();
  for (const hxUIItem* item : screen.staticItems) EXPECT_FLOAT_EQ(item->colour[3], 3 * kDt);
  expectTreeAlpha(screen.staticTitle, 3 * kDt);
  expectTreeAlpha(screen.recordsPanel, 1 - 3 * kDt);
  press(kBack);
  EXPECT_EQ(screen.page, 0);
}

}  // namespace
