// The UIGroup, UILayer, UIItemButton and UIItemAnalogStick classes over a real UI context's group,
// layers and items: layer counts and indices, tags of every length against the layer's whole
// list, the button flags with and without the input flag, the stick's value, the kind checks and
// the fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/ui/ui_kinds.h"
#include "tests/support/script_host.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Joins the UI fixture's context to a script host: SetUp starts the host, makes one group holding
// exactly two layers and binds them as the globals g, l0 and l1, which every chunk below refers
// to.
class UIClasses : public UiTest, protected TestScriptHost {
 protected:
  void SetUp() override {
    // The host must be running before setGlobal can bind anything; a failed ASSERT leaves SetUp at
    // once.
    ASSERT_TRUE(startHost());
    group = hxUIGroup::create(&context);
    ASSERT_NE(group, nullptr);
    // Bound by reference so that each array slot receives its layer; the count of two is what
    // getNumLayer must report.
    for (hxUILayer*& layer : layers) {
      layer = hxUIGroup::addLayer(&context, group);
      ASSERT_NE(layer, nullptr);
    }
    setGlobal("g", group);
    setGlobal("l0", layers[0]);
    setGlobal("l1", layers[1]);
  }
  // The group is destroyed in the context before the host stops.
  void TearDown() override {
    hxUIGroup::destroy(&context, group);
    stopHost();
  }

  // A zeroed item record of a kind, tagged, listed in layer.
  template <typename Kind>
  Kind* listed(hxUILayer* layer, const hxUIItemTable* table, uint32_t tag) {
    // Sized for Kind, so a button's or stick's own fields are written straight into the record
    // returned as Kind.
    hxUIItem* made = hxUIItem::allocate(&context, table, sizeof(Kind));
    EXPECT_NE(made, nullptr);
    made->tag = tag;
    // A failed push is recorded but the item is still returned, so the test runs on and reports
    // the later mismatch.
    EXPECT_TRUE(layer->items.pushBack(made));
    return reinterpret_cast<Kind*>(made);
  }

  hxUIGroup* group = nullptr;
  hxUILayer* layers[2] = {};
};

TEST_F(UIClasses, GroupsGiveTheirLayersAndRefuseIndicesOutside) {
  EXPECT_EQ(run("return UIGroup.getNumLayer(g), UIGroup.getLayer(g, 0) == l0, UIGroup.getLayer(g, 1) == l1"),
            "2,true,true");
  // -1 and 2 fall outside the two layers and 2.5 is no whole index; each gives the null light
  // userdata, and the log is cleared so each check sees only its own message.
  for (const char* index : {"-1", "2", "2.5"}) {
    log.clear();
    EXPECT_EQ(run(std::string("return UIGroup.getLayer(g, ") + index + ")"), "null") << index;
    EXPECT_TRUE(log.contains("outside")) << index;
  }
}

TEST_F(UIClasses, ItemsAreFoundByTheirFourCharacterTagOverTheWholeList) {
  // The parent is tagged "pane", and so is the item listed after it, so a search for 'pane' must
  // stop at the first match in list order.
  hxUIItem* parent = hxUIItem::create(&context, hxFourCC("pane"), {10, 10}, kWhite, AnchorLeft | AnchorTop);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(layers[1]->items.pushBack(parent));
  auto* child = listed<hxUIItem>(layers[1], &hxUIItemBaseTable, hxFourCC("ok"));
  ASSERT_TRUE(hxUIItem::addChild(&context, parent, child));
  auto* other = listed<hxUIItem>(layers[1], &hxUIItemBaseTable, hxFourCC("pane"));
  setGlobal("parent", parent);
  setGlobal("child", child);
  ASSERT_NE(other, parent);
  struct Case {
    const char* tag;
    const char* result;
  };
  // 'panel' still finds the parent, so only its first four characters count, while 'o' and 'okay'
  // match no tag; 'ok' reaches the child through the layer's list, not through the parent.
  for (const Case& c : {Case{"'panel'", "parent"}, Case{"'pane'", "parent"}, Case{"'ok'", "child"},
                        Case{"'okay'", "nil"}, Case{"'o'", "nil"}}) {
    // A match is checked as identity with the bound global and prints "true"; no match prints the
    // null light userdata.
    const std::string expected = std::string(c.result) == "nil" ? "null" : "true";
    const std::string check = std::string(c.result) == "nil" ? "" : std::string(" == ") + c.result;
    EXPECT_EQ(run(std::string("return UILayer.getItem(l1, ") + c.tag + ")" + check), expected) << c.tag;
  }
  // No match is the null light userdata; a tag that is no string too, logged.
  EXPECT_EQ(run("return UILayer.getItem(l0, 'pane')"), "null");
  log.clear();
  EXPECT_EQ(run("return UILayer.getItem(l1, {})"), "null");
  EXPECT_TRUE(log.contains("without a tag"));
}

TEST_F(UIClasses, ButtonsAnswerFromTheirFlagsAndTheInputFlag) {
  auto* button = listed<hxUIItemButton>(layers[0], &hxUIItemButtonTable, hxFourCC("btn"));
  auto* toggle = listed<hxUIItemImageButton>(layers[0], &hxUIItemImageButtonTable, hxFourCC("tgl"));
  setGlobal("b", button);
  setGlobal("t", toggle);
  const char* all = "local B = UIItemButton "
                    "return B.isDown(X), B.isJustUp(X), B.isJustDown(X), B.isJustRelease(X)";
  // The chunk names its item X, and every X is replaced, so one template queries all four
  // functions on either global.
  auto query = [&](const char* item) {
    std::string chunk = all;
    for (size_t at; (at = chunk.find('X')) != std::string::npos;) chunk.replace(at, 1, item);
    return run(chunk);
  };
  struct Case {
    uint32_t down, previousDown, releasedInside, inputFlag;
    const char* result;
  };
  // down 1 and previous 0 with the input flag gives isDown and isJustDown; down 0, previous 1 and
  // released inside gives isJustUp and isJustRelease; the input flag 0 leaves only isDown able to
  // be true.
  const Case cases[] = {
      {1, 0, 0, 1, "true,false,true,false"},  {1, 0, 0, 0, "true,false,false,false"},
      {0, 1, 1, 1, "false,true,false,true"},  {0, 1, 1, 0, "false,false,false,false"},
      {1, 1, 0, 1, "true,false,false,false"},
  };
  for (const Case& c : cases) {
    // The image button's embedded button gets the same flags, so both kinds must answer alike.
    for (hxUIItemButton* b : {button, &toggle->button}) {
      b->down = c.down;
      b->previousDown = c.previousDown;
      b->releasedInside = c.releasedInside;
      b->base.inputFlag = c.inputFlag;
    }
    EXPECT_EQ(query("b"), c.result) << c.down << c.previousDown << c.releasedInside << c.inputFlag;
    EXPECT_EQ(query("t"), c.result) << c.down << c.previousDown << c.releasedInside << c.inputFlag;
  }
}

TEST_F(UIClasses, SticksGiveTheirValueAndKindsAreChecked) {
  auto* stick = listed<hxUIItemAnalogStick>(layers[0], &hxUIItemAnalogStickTable, hxFourCC("stk"));
  auto* button = listed<hxUIItemButton>(layers[0], &hxUIItemButtonTable, hxFourCC("btn"));
  stick->value = {0.5f, -0.25f};
  button->down = 1;
  setGlobal("s", stick);
  setGlobal("b", button);
  EXPECT_EQ(run("return UIItemAnalogStick.getStickValueX(s), UIItemAnalogStick.getStickValueY(s)"), "0.5,-0.25");
  log.clear();
  // Each class refuses the other's item: the stick getter on a button gives 0 and logs "no stick",
  // isDown on a stick gives false and logs "no button".
  EXPECT_EQ(run("return UIItemAnalogStick.getStickValueX(b), UIItemButton.isDown(s)"), "0,false");
  EXPECT_TRUE(log.contains("no stick"));
  EXPECT_TRUE(log.contains("no button"));

  struct Class {
    const char* name;
    const hxScriptFallback* (*fallbacks)(uint32_t*);
  };
  for (const Class& c : {Class{"UIGroup", hxScriptUIGroupFallbacks}, Class{"UILayer", hxScriptUILayerFallbacks},
                         Class{"UIItemButton", hxScriptUIItemButtonFallbacks},
                         Class{"UIItemAnalogStick", hxScriptUIItemAnalogStickFallbacks}}) {
    uint32_t count = 0;
    const hxScriptFallback* fallbacks = c.fallbacks(&count);
    // Every function of the four classes is called on nil and on 0, with an extra argument 0.
    expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, c.name, fallbacks, count,
                          {"nil", "0"}, [](const std::string&) { return std::string(", 0"); });
  }
}

}  // namespace
