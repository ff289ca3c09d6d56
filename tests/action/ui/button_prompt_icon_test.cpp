// The prompt icon's looks as one table of input states, its 2-second cycling, and release.
#include "action/ui/button_prompt_icon.h"

#include "tests/action/ui/screen_fixture.h"

namespace {

class PromptIcon : public ScreenTest {
 protected:
  // The sprite's own texture, its cell from (0.5, 0.25) to (0.75, 0.5) and its rotation 0.5 are
  // what the icon must restore whenever it shows no atlas.
  void SetUp() override {
    ScreenTest::SetUp();
    sprite = hxUIItemImage::create(&context, 1, {40, 40}, {0.5f, 0.25f}, {0.75f, 0.5f}, kWhite, AnchorTop,
                                   hxUIIcon2Atlas);
    ASSERT_NE(sprite, nullptr);
    sprite->rotation = 0.5f;
    ownTexture = sprite->table->getTexture(sprite);
  }
  void TearDown() override {
    hxUIItem::destroy(&context, engine.get(), sprite);
    ScreenTest::TearDown();
  }
  hxTexture* atlas(uint32_t kind) { return icon.padAtlases[kind]; }
  // A look is the texture, the UV rectangle and the rotation, compared exactly.
  void expectLook(hxTexture* texture, hxUIPoint uvMin, hxUIPoint uvMax, float rotation) {
    EXPECT_EQ(sprite->table->getTexture(sprite), texture);
    const hxUIPoint a = sprite->table->getUVMin(sprite), b = sprite->table->getUVMax(sprite);
    EXPECT_FLOAT_EQ(a.x, uvMin.x);
    EXPECT_FLOAT_EQ(a.y, uvMin.y);
    EXPECT_FLOAT_EQ(b.x, uvMax.x);
    EXPECT_FLOAT_EQ(b.y, uvMax.y);
    EXPECT_EQ(sprite->rotation, rotation);
  }
  void expectDefault() { expectLook(ownTexture, {0.5f, 0.25f}, {0.75f, 0.5f}, 0.5f); }

  hxUIItem* sprite = nullptr;
  hxTexture* ownTexture = nullptr;
  hxButtonPromptIcon icon{};
};

// Each case sets the stored binding, the pad flags, gBinding and gPadKind, and may install a
// provider; the expected cell is a square of side side at (u, v), 0.25 wide on the keyboard atlas
// and 0.125 on the pad atlases.
TEST_F(PromptIcon, EachInputStateShowsItsAtlasCellOrTheSpritesOwnLook) {
  enum Atlas { Own, Keyboard, Pad0, Pad1, Pad2 };
  struct Case {
    const char* name;
    bool connected, claimed, provider, kindQuery;
    uint32_t kind;
    std::vector<uint32_t> stored, provided;
    Atlas atlas;
    float u, v, side;
  };
  // Keyboard codes for Enter and Escape, and pad codes for the first two buttons.
  const uint32_t enter = 67, escape = 81, a = 0, b = 1;
  const Case cases[] = {
      {"keyboard, Enter and Escape", false, false, false, false, 0, {escape, enter}, {}, Keyboard, 0.75f, 0.5f, 0.25f},
      {"keyboard, Escape only", false, false, false, false, 0, {escape}, {}, Own, 0, 0, 0},
      {"keyboard, pad codes only", false, false, false, false, 0, {a, b}, {}, Own, 0, 0, 0},
      {"pad connected, no provider", true, false, false, false, 0, {b}, {}, Pad2, 0.125f, 0.25f, 0.125f},
      {"provider kind 1", true, false, true, true, 1, {a}, {}, Pad1, 0, 0.25f, 0.125f},
      {"provider kind 6", true, false, true, true, 6, {a}, {}, Pad2, 0, 0.25f, 0.125f},
      {"provider kind 7", true, false, true, true, 7, {a}, {}, Pad2, 0, 0.25f, 0.125f},
      {"provider kind 9", true, false, true, true, 9, {a}, {}, Pad2, 0, 0.25f, 0.125f},
      {"provider without a kind query", true, false, true, false, 0, {a}, {}, Pad2, 0, 0.25f, 0.125f},
      {"claimed, not connected", false, true, true, true, 0, {}, {50}, Pad0, 0.875f, 0.25f, 0.125f},
      {"claimed, first binding a key", false, true, true, true, 0, {}, {enter, a}, Own, 0, 0, 0},
      {"pad, nothing bound", true, false, false, false, 0, {}, {}, Own, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset on every pass so no flag or binding from the previous case leaks in.
    hxInputSystem::reset(input.get());
    bind(c.stored);
    input->padConnected[0] = c.connected;
    input->padClaimed[0] = c.claimed;
    gBinding = c.provided;
    gPadKind = c.kind;
    if (c.provider) installProvider(c.kindQuery);
    hxButtonPromptIcon::init(&icon, input.get(), engine.get(), sprite, nullptr, 0, 0);
    // With no atlas look, the cycle clock also stays at 0.
    if (c.atlas == Own) {
      expectDefault();
      EXPECT_EQ(icon.cycleTime, 0.0f);
    } else {
      // Pad0 to Pad2 map to pad atlas indices 0 to 2.
      hxTexture* texture = c.atlas == Keyboard ? icon.keyboardAtlas : atlas(c.atlas - Pad0);
      expectLook(texture, {c.u, c.v}, {c.u + c.side, c.v + c.side}, 0);
    }
    // Released on every pass so the next init starts from the own look and the atlas references
    // stay balanced.
    hxButtonPromptIcon::release(&icon, nullptr, engine.get());
  }
}

TEST_F(PromptIcon, ThreePadCodesShowTwoSecondsEachAndAKeyInTheCycleFallsBackToTheFirst) {
  installProvider();
  input->padClaimed[0] = 1;
  gBinding = {0, 1, 2};
  hxButtonPromptIcon::init(&icon, input.get(), engine.get(), sprite, nullptr, 0, 0);
  // Turns the shown cell's left U into its column on the eight-wide pad grid, rounding to the
  // nearest.
  auto shownColumn = [&] { return int(sprite->table->getUVMin(sprite).x * 8 + 0.5f); };
  std::vector<int> shown;
  for (int frame = 0; frame < 7 * 60; ++frame) {
    // Sampled mid-second for seven seconds: each code holds for two samples, and the seventh
    // sample wraps back to the first code.
    if (frame % 60 == 30) shown.push_back(shownColumn());
    hxButtonPromptIcon::update(&icon, input.get(), 1.0f / 60);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2, 2, 0}));
  // 420 frames of 1/60 s are 7 s; the clock counts one per code at half the seconds, so 3.5 less
  // one wrap of 3 leaves 0.5.
  EXPECT_NEAR(icon.cycleTime, 7 * 60 / 120.0f - 3, 1e-3);

  gBinding = {0, 67, 2};  // a key in the middle: shown as the first code, clock restarted
  icon.cycleTime = 1.2f;
  // A zero step still rechecks the binding.
  hxButtonPromptIcon::update(&icon, input.get(), 0);
  EXPECT_EQ(shownColumn(), 0);
  EXPECT_EQ(icon.cycleTime, 0.0f);
  hxButtonPromptIcon::release(&icon, nullptr, engine.get());
}

TEST_F(PromptIcon, ReleaseRestoresTheOwnLookAndGivesTheAtlasesBack) {
  // Counts are compared with those taken before init, so references held elsewhere do not matter.
  const uint32_t before = references(hxButtonPromptIcon::kKeyboardAtlasName);
  const uint32_t padBefore = references(hxButtonPromptIcon::kPadAtlasNames[2]);
  bind({67});
  hxButtonPromptIcon::init(&icon, input.get(), engine.get(), sprite, nullptr, 0, 0);
  // A keyboard binding takes one reference on the keyboard atlas and release returns it, while the
  // pad atlas count stays the same throughout.
  EXPECT_EQ(references(hxButtonPromptIcon::kKeyboardAtlasName), before + 1);
  EXPECT_EQ(sprite->table->getTexture(sprite), icon.keyboardAtlas);
  hxButtonPromptIcon::release(&icon, nullptr, engine.get());
  expectDefault();
  EXPECT_EQ(references(hxButtonPromptIcon::kKeyboardAtlasName), before);
  EXPECT_EQ(references(hxButtonPromptIcon::kPadAtlasNames[2]), padBefore);
}

}  // namespace
