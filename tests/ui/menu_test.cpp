// The engine menu on a manager over a 2,048-byte region (no graphics engine), the font manager's
// table and a CPU-only vertex buffer: origins, focus by clicks on the title, key navigation on
// release, hover and touch focus with the focused colour, text replacement and teardown.
#include "engine/ui/menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/input_system.h"
#include "platform/os/fault.h"
#include "tests/ui/ui_fixture.h"

namespace {

class Menu : public UiTest {
 protected:
  static constexpr uint64_t kMenuRegion = 2048;

  Menu() : input(new hxInputSystem{}), region_(std::aligned_alloc(64, kMenuRegion)) {
    hxFontManager::init(&fonts, nullptr);
    fonts.vertexBuffer = &buffer;
    EXPECT_TRUE(hxMenuManager::startup(&manager, input.get(), nullptr, &fonts, region_, kMenuRegion));
    usedAtStart = used();
    menu = hxMenu::createOptions(&manager);
    EXPECT_NE(menu, nullptr);
  }
  ~Menu() override {
    hxMenu::destroy(menu);
    EXPECT_EQ(used(), usedAtStart) << "the teardown returns the menu heap to its starting use";
    hxMenuManager::shutdown(&manager);
    std::free(region_);
  }

  uint64_t used() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&manager.heap, &stats));
    return stats.segmentBytes - stats.freeBytes;
  }

  hxMenuContainer* page() { return hxMenu::topPage(menu); }

  void addItems(std::initializer_list<const char*> texts) {
    uint32_t tag = 1;
    for (const char* text : texts) {
      hxMenuItem* item = hxMenuItem::create(&manager, &hxMenuItemBaseTable, sizeof(hxMenuItem), tag++, text);
      ASSERT_NE(item, nullptr);
      ASSERT_TRUE(hxMenuContainer::addItem(page(), item));
      EXPECT_EQ(item->owner, menu);
    }
  }

  // The next frame's input: the cursor, the left button, the keys held and the touches.
  void frame(int32_t x, int32_t y, bool click, uint32_t keysHeld = 0, std::initializer_list<hxInputTouch> touches = {}) {
    input->previousButtons = input->buttons;
    input->buttons = click ? 1 : 0;
    input->relativeX = x;
    input->relativeY = y;
    std::memcpy(input->previousKeys, input->frameKeys, sizeof(input->frameKeys));
    std::memset(input->frameKeys, 0, sizeof(input->frameKeys));
    for (uint32_t key = 0; key < 32; ++key)
      if (keysHeld & (1u << key)) input->frameKeys[key / 8] |= uint8_t(1u << (key % 8));
    input->touches.count = 0;
    for (const hxInputTouch& t : touches) input->touches.touches[input->touches.count++] = t;
    hxMenu::handleInput(menu, nullptr);
  }
  // A key pressed in one frame and released in the next, the cursor away from the menu.
  void press(uint32_t key) {
    frame(1000, 1000, false, 1u << key);
    frame(1000, 1000, false);
  }

  std::unique_ptr<hxInputSystem> input;
  hxFontManager fonts;
  hxMenuManager manager{};
  hxMenu* menu = nullptr;
  uint64_t usedAtStart = 0;

 private:
  void* region_;
};

TEST_F(Menu, SetUpMakesTheOptionsPageWithTheMenusValuesAndOrigins) {
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(menu->pages.size, 1u);
  EXPECT_EQ(menu->pageStack.size, 1u);
  EXPECT_EQ(page()->tag, hxMenuTagOptions);
  EXPECT_STREQ(page()->title, "Options");
  EXPECT_EQ(page()->focus, -1);
  EXPECT_EQ(page()->owner, menu);
  EXPECT_EQ(menu->flags, 0u);
  const hxMenuOrigins o = hxMenu::firstOrigins(menu);
  EXPECT_EQ(o.label.x, 5.0f);
  EXPECT_EQ(o.label.y, 40.0f);
  EXPECT_EQ(o.value.x, 341.0f);
  EXPECT_EQ(o.value.y, 40.0f);
  // The empty page draws nothing.
  hxMenu::drawPasses(menu);
  EXPECT_EQ(hxTextBatchCount(menu->firstBatch), 0u);
  EXPECT_EQ(hxTextBatchCount(menu->secondBatch), 0u);
}

TEST_F(Menu, ANewClickOnTheTitleFocusesTheMenuAndOneElsewhereUnfocusesIt) {
  hxUIPoint title = {};
  hxFontManager::queryTextDrawSize(&fonts, &title, "Options", 40);
  ASSERT_GT(title.x, 0.0f);
  EXPECT_EQ(title.y, 40.0f);
  struct Case {
    int32_t x, y;
    uint32_t flags;
  };
  const int32_t right = int32_t(5 + title.x);  // the title's right edge, rounded down to a pixel
  const Case cases[] = {
      {5, 0, 1},        // the top-left corner
      {200, 200, 0},    // elsewhere
      {right, 40, 1},   // the bottom-right corner
      {4, 20, 0},       // just left of it
      {20, 20, 1},
      {20, 41, 0},      // just below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    frame(c.x, c.y, false);
    frame(c.x, c.y, true);
    EXPECT_EQ(menu->flags, c.flags);
  }
  // Only a new click decides: held or released elsewhere, the menu stays focused.
  frame(20, 20, false);
  frame(20, 20, true);
  frame(200, 200, true);
  frame(200, 200, false);
  EXPECT_EQ(menu->flags, uint32_t(MenuFocused));
}

TEST_F(Menu, KeysMoveTheFocusOnReleaseAndWrapAround) {
  menu->flags = MenuFocused;
  // An empty page: Down focuses 0, which then does nothing.
  press(MenuKeyDown);
  EXPECT_EQ(page()->focus, 0);
  press(MenuKeyDown);
  press(MenuKeyUp);
  EXPECT_EQ(page()->focus, 0);

  addItems({"One", "Two", "Three"});
  page()->focus = 2;
  press(MenuKeyDown);
  EXPECT_EQ(page()->focus, 0);
  EXPECT_EQ(page()->items[0]->flags, uint32_t(MenuItemFocused));
  EXPECT_EQ(page()->items[2]->flags, 0u);
  press(MenuKeyUp);
  EXPECT_EQ(page()->focus, 2);
  // Held, nothing happens until the release.
  frame(1000, 1000, false, 1u << MenuKeyDown);
  frame(1000, 1000, false, 1u << MenuKeyDown);
  EXPECT_EQ(page()->focus, 2);
  frame(1000, 1000, false);
  EXPECT_EQ(page()->focus, 0);
  // No focus: Up gives the last item, Down (tested after Up) the first.
  page()->focus = -1;
  press(MenuKeyUp);
  EXPECT_EQ(page()->focus, 2);
  page()->focus = -1;
  frame(1000, 1000, false, (1u << MenuKeyUp) | (1u << MenuKeyDown));
  frame(1000, 1000, false);
  EXPECT_EQ(page()->focus, 0);
  // An unfocused menu takes no keys; a focus past the list does nothing.
  menu->flags = 0;
  press(MenuKeyDown);
  EXPECT_EQ(page()->focus, 0);
  menu->flags = MenuFocused;
  page()->focus = 7;
  press(MenuKeyDown);
  EXPECT_EQ(page()->focus, 7);
}

TEST_F(Menu, HoverAndTouchFocusAnItemWhichDrawsInTheFocusedColour) {
  addItems({"One", "Two", "Three"});
  // Items stack from (5, 40) one item scale (32) apart; text starts half a scale right.
  frame(30, 72 + 10, false);
  EXPECT_EQ(page()->focus, 1);
  EXPECT_EQ(page()->items[1]->flags, uint32_t(MenuItemHovered | MenuItemFocused));
  EXPECT_EQ(page()->items[0]->flags, 0u);
  hxMenu::drawPasses(menu);
  ASSERT_EQ(hxTextBatchCount(menu->firstBatch), 6u * 11u);
  EXPECT_EQ(hxTextBatchCount(menu->secondBatch), 0u);
  const hxUIVertex* v = vertexAt(hxTextBatchStart(menu->firstBatch));
  EXPECT_EQ(v[0].x, 21.0f);   // "One" at (5 + 16, 40)
  EXPECT_EQ(v[2].y, 40.0f);
  EXPECT_EQ(v[0].r, 0.8f);    // normal
  EXPECT_EQ(v[18].b, 1.0f);   // "Two" focused
  EXPECT_EQ(v[18].r, 0.2f);
  EXPECT_EQ(v[18 + 2].y, 72.0f);
  EXPECT_EQ(v[36].r, 0.8f);
  // A touch on the third item focuses it; the pointer pass recomputes every item's flags.
  frame(1000, 1000, false, 0, {{7, 30, 104 + 5, {}}});
  EXPECT_EQ(page()->focus, 2);
  EXPECT_EQ(page()->items[2]->flags, uint32_t(MenuItemTouched | MenuItemFocused));
  EXPECT_EQ(page()->items[1]->flags, 0u);
  // Nothing hovered or touched: the focus stays.
  frame(1000, 1000, false);
  EXPECT_EQ(page()->focus, 2);
  // A click on an item focuses the menu.
  frame(30, 45, true);
  EXPECT_EQ(menu->flags, uint32_t(MenuFocused));
  EXPECT_EQ(page()->focus, 0);
}

TEST_F(Menu, ATextThatCannotBeReplacedKeepsTheOldOne) {
  addItems({"Pause"});
  hxMenuItem* item = page()->items[0];
  EXPECT_TRUE(hxMenuItem::setText(item, "Play"));
  EXPECT_STREQ(item->text, "Play");
  // Past the region the heap asks the system for more; that request fails.
  const std::string longText(8192, 'x');
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_FALSE(hxMenuItem::setText(item, longText.c_str()));
  hxOsClearFaults();
  EXPECT_STREQ(item->text, "Play");
  EXPECT_TRUE(log.contains("keeps its old one"));
}

}  // namespace
