// The combat HUD: its items and where they hang, the bars from the progress block, the weapon
// buttons, the soul gain, the hit counter's flight, the companion frame, the hidden touch
// cluster, the handlers reaching a recording combat state, reset, the draw order and teardown.
#include "action/ui/hud_combat.h"

#include <string>
#include <vector>

#include "action/data/progress.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

namespace {

class Hud : public FrameScriptTest {
 protected:
  // Writes a default sound file at the pause sound's path before the base setup runs, then resets
  // the progress block to its defaults, so every test builds from those defaults unless it changes
  // fields before `build`.
  void SetUp() override {
    write("action/audio/sfx/ui/ui_pause/ui_pause.ado", AdoFile{}.bytes());
    FrameScriptTest::SetUp();
    hxPlayerProgress::setDefaults(&progress);
  }
  // Destroys the HUD before the base teardown, because `destroy` still uses the engine and audio
  // objects that the base owns.
  void TearDown() override {
    destroy();
    FrameScriptTest::TearDown();
  }
  // Defaults to touch scale 1 and 250 souls, which the first test reads back from the soul
  // counter. `this` is the user pointer every handler receives. If the assert fails it returns
  // early, leaving `built` false so teardown skips `destroy`.
  void build(float touchScale = 1.0f, int32_t souls = 250) {
    ASSERT_TRUE(hxHudCombat::build(&hud, &context.heap, &progress, input.get(), engine.get(), audio.get(), &context,
                                   touchScale, souls, 0, handlers(), this));
    built = true;
  }
  void destroy() {
    // The `built` guard lets a test call `destroy` itself and rebuild without teardown freeing the
    // same HUD a second time.
    if (built) hxHudCombat::destroy(&hud, engine.get(), audio.get());
    built = false;
  }

  // The recording combat state: a call counts only with the state's own pointer.
  static Hud* self(void* user) { return static_cast<Hud*>(user); }
  // Each handler appends a fixed word to `calls`. The souls handler also appends its count, so
  // tests compare whole call sequences in order.
  static hxHudCombatHandlers handlers() {
    hxHudCombatHandlers h{};
    h.onDialogOpened = [](void* u) { self(u)->calls.push_back("dialogOpened"); };
    h.onDialogClosed = [](void* u) { self(u)->calls.push_back("dialogClosed"); };
    h.pauseMenu.onResume = [](void* u) { self(u)->calls.push_back("resume"); };
    h.onAreaResultClosed = [](void* u) { self(u)->calls.push_back("areaClosed"); };
    h.onAreaSoulsCounted = [](void* u, int32_t n) { self(u)->calls.push_back("souls " + std::to_string(n)); };
    return h;
  }

  // One combat frame: input, then update.
  void frame(uint32_t held = 0) {
    // Input is set and the frame ticked before `dtF32` is written; `updateInput` must then run
    // before `update`, as the combat state does.
    setInput(held);
    tick();
    timer.dtF32 = kDt;
    hxHudCombat::updateInput(&hud, &timer, input.get());
    hxHudCombat::update(&hud, &timer, input.get());
  }
  // Writes only `scaledDtF32` and skips `updateInput`, so the touch cluster keeps fading with the
  // HUD. A `dt` of 0 refreshes the items without advancing any timer.
  void updateOnly(float dt = kDt) {
    timer.scaledDtF32 = dt;
    hxHudCombat::update(&hud, &timer, input.get());
  }
  // What the combat state writes on a hit of a combo and at its end.
  void hit(int32_t count) {
    // Alpha is raised only outside a flight, so a hit during the fly-off changes and pops the
    // number but cannot stop the flight.
    if (!hud.flying) hud.hitAlpha = hud.hitAlphaTarget = 1;
    hud.hitNumberScale = 1.5f;
    hxUIItemNumber::setValue(hud.hitNumber, count);
  }
  void comboEnd() {
    // A combo end starts the flight only when the counter is showing; with `hitAlpha` at 0 nothing
    // changes.
    if (hud.hitAlpha != 0) {
      hud.flying = 1;
      hud.hitAlphaTarget = 0;
    }
  }
  int32_t valueOf(const hxUIItem* number) { return reinterpret_cast<const hxUIItemNumber*>(number)->value; }
  // Fails the test if the heap does not verify, but still returns the free byte count so the
  // comparison runs.
  uint64_t heapFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&context.heap, &stats));
    return stats.freeBytes;
  }
  std::string tagOf(const hxUIItem* item) {
    if (!item) return "-";
    // Unpacks the four-character tag from its highest byte down and appends a terminator. A null
    // item gives "-", the parent marker used in the table.
    char s[5] = {char(item->tag >> 24), char(item->tag >> 16), char(item->tag >> 8), char(item->tag), 0};
    return s;
  }

  // Passed to `build` by pointer; tests change its fields before building to choose bar slots and
  // weapons.
  hxPlayerProgress progress{};
  hxHudCombat hud;
  bool built = false;
  // The journal the handlers write, in call order.
  std::vector<std::string> calls;
};

TEST_F(Hud, ItemsStandWhereTheTableSaysInTheirLayersAndUnderTheirParents) {
  build();
  // Anchors: 5 top-left, 6 bottom-left, 9 top-right, 10 bottom-right.
  const struct {
    const char* tag;
    hxUIPoint at;
    const char* parent;
    uint32_t anchors;
  } rows[] = {
      {"BT_F", {24.99f, 254.37f}, "SK_L", 6}, {"BT_S", {24.99f, 352.85f}, "SK_L", 6},
      {"BTWN", {945.875f, 439.5f}, "BT_J", 10}, {"BTWP", {1016.75f, 365.25f}, "BT_J", 10},
      {"HMc2", {5, 120}, "HpMp", 5},          {"BBHS", {85, 145}, "HMc2", 5},
      {"BrHP", {97.6f, 149.2f}, "HMc2", 5},   {"BrDm", {97.6f, 149.2f}, "HMc2", 5},
      {"BBHM", {97.6f, 145}, "HMc2", 5},      {"BBHM", {152.2f, 145}, "HMc2", 5},
      {"BBHM", {206.8f, 145}, "HMc2", 5},     {"BBHM", {261.4f, 145}, "HMc2", 5},
      {"BBHE", {316, 145}, "HMc2", 5},        {"icon", {7, 107}, "HMc2", 5},
      {"hand", {2, 136}, "HMc2", 5},          {"icon", {5, 90}, "HMc2", 5},
      {"SK_L", {51.3f, 483.24f}, "-", 6},     {"BT_J", {1190.22f, 507}, "-", 10},
      {"BT_D", {1091, 606.225f}, "BT_J", 10}, {"BT_H", {1091, 407.775f}, "BT_J", 10},
      {"BT_L", {991.775f, 507}, "BT_J", 10},  {"slNm", {1240, 28}, "BT_P", 9},
      {"slIc", {1240 - 26.6f * 3 - 75, 10}, "slNm", 9}, {"hitE", {1200, 205}, "-", 9},
      {"hits", {1200, 205}, "hitE", 9},       {"htNm", {1200, 167.5f}, "hits", 9},
      {"HSNm", {1200, 80}, "-", 9},
  };

  // The exact count guards the indexing below: every main-layer item must match a row, in layer
  // order.
  ASSERT_EQ(hud.mainLayer->items.size, std::size(rows));
  for (uint64_t i = 0; i < std::size(rows); ++i) {
    const hxUIItem* item = hud.mainLayer->items[i];
    EXPECT_EQ(tagOf(item), rows[i].tag) << i;
    EXPECT_NEAR(at(item).x, rows[i].at.x, 1e-3) << rows[i].tag;
    EXPECT_NEAR(at(item).y, rows[i].at.y, 1e-3) << rows[i].tag;
    EXPECT_EQ(tagOf(item->parent), rows[i].parent) << rows[i].tag;
    EXPECT_EQ(item->anchors, rows[i].anchors) << rows[i].tag;
    // Every item starts fully transparent because `hudAlpha` starts at 0 and only rises in later
    // frames.
    EXPECT_EQ(item->colour[3], 0.0f) << rows[i].tag;
  }
  EXPECT_EQ(hud.chr02Frame->parent, hud.playerBars.frame);
  EXPECT_EQ(hud.soulCounter.number->parent, hud.pauseButton);
  // Indices 13 and 15 are the two "icon" rows of the table.
  EXPECT_EQ(hud.chr02IconA, hud.mainLayer->items[13]);
  EXPECT_EQ(hud.chr02IconB, hud.mainLayer->items[15]);
  EXPECT_EQ(valueOf(hud.soulCounter.number), 250);
  EXPECT_EQ(hud.soulCounter.targetTotal, 250);

  ASSERT_EQ(hud.pauseButtonLayer->items.size, 1u);
  EXPECT_EQ(hud.pauseButton->table, &hxUIItemImageButtonTable);
  EXPECT_FLOAT_EQ(at(hud.pauseButton).x, 1255);
  EXPECT_FLOAT_EQ(at(hud.pauseButton).y, 12);
  EXPECT_FLOAT_EQ(hud.pauseButton->size.x, 64);
  EXPECT_EQ(hud.pauseButton->anchors, uint32_t(AnchorTop | AnchorRight));
  EXPECT_FLOAT_EQ(reinterpret_cast<const hxUIItemButton*>(hud.jumpButton)->pressedColour[3], 0.35f);

  EXPECT_EQ(hud.hudAlpha, 0.0f);
  EXPECT_EQ(hud.hudAlphaTarget, 1.0f);
  // The far-negative timer keeps the soul-gain pop from showing until the first gain.
  EXPECT_EQ(hud.soulGainTimer, -1000000.0f);
  EXPECT_EQ(hud.pauseButtonAlpha, 1.0f);

  // A smaller touch scale shrinks the stick about its corner rule.
  destroy();
  // At touch scale 0.5 the stick is 114 wide. Its top follows 750 − 1.17 × 114 = 616.62, so it
  // stays tied to the bottom corner.
  build(0.5f);
  EXPECT_FLOAT_EQ(hud.stick->size.x, 114);
  EXPECT_NEAR(at(hud.stick).x, 25.65f, 1e-3);
  EXPECT_NEAR(at(hud.stick).y, 750 - 1.17f * 114, 1e-3);
}

TEST_F(Hud, TheBarsTakeTheirSlotsFromTheProgressBlock) {
  const struct {
    uint8_t extraHp, hpItems, extraMp, mpItems, magic;
    uint32_t hp, mp;
  } cases[] = {{0, 0, 0, 0, 0, 4, 0}, {2, 1, 1, 2, 1, 7, 5}, {0, 0, 3, 0, 0, 4, 0}, {1, 0, 0, 0, 1, 5, 2}};
  for (const auto& c : cases) {
    progress.extraHpSlots = c.extraHp;
    progress.itemCounts[6] = c.hpItems;
    progress.extraMpSlots = c.extraMp;
    progress.itemCounts[7] = c.mpItems;
    progress.canUseMagic = c.magic;
    build();
    EXPECT_EQ(hud.playerBars.hpSegmentCount, c.hp) << int(c.extraHp);
    EXPECT_EQ(hud.playerBars.mpSegmentCount, c.mp) << int(c.extraMp);
    // Destroyed on every pass so each case builds on a fresh heap.
    destroy();
  }
}

TEST_F(Hud, WeaponButtonsShowWithASecondWeaponUnlessSuppressed) {
  build();
  const struct {
    uint8_t axe, scythe;
    bool driving;
    uint32_t shown;
  } cases[] = {{1, 0, false, 1}, {0, 1, false, 1}, {0, 0, false, 0}, {1, 1, true, 0}, {1, 1, false, 1}};
  for (const auto& c : cases) {
    progress.canUseAxe = c.axe;
    progress.canUseScythe = c.scythe;
    hxHudCombat::setWeaponButtonsVisible(&hud, &progress, c.driving);
    for (const hxUIItem* b : {hud.weaponNextButton, hud.weaponPrevButton}) {
      EXPECT_EQ(b->visibleFlag, c.shown) << int(c.axe) << int(c.scythe) << c.driving;
      EXPECT_EQ(b->inputFlag, c.shown);
    }
  }
  // A null progress block hides the buttons.
  hxHudCombat::setWeaponButtonsVisible(&hud, nullptr, false);
  EXPECT_EQ(hud.weaponNextButton->visibleFlag, 0u);
}

TEST_F(Hud, SoulGainsAddUpPopAndFadeBackToZero) {
  build();
  // Thirty frames bring the HUD to full alpha before any gain, so the pop is measured from a shown
  // counter.
  for (int i = 0; i < 30; ++i) frame();  // faded in
  const struct {
    int32_t souls;
    int frames;
  } gains[] = {{50, 12}, {20, 12}, {30, 0}};
  for (const auto& g : gains) {
    hxHudCombat::addSouls(&hud, g.souls);
    for (int i = 0; i < g.frames; ++i) frame();
  }
  // 250 at build + 50 + 20 + 30 = 350. The gain number accumulates as a negative −100, four
  // characters with its sign.
  EXPECT_EQ(hud.soulCounter.targetTotal, 350);
  EXPECT_EQ(valueOf(hud.soulGainNumber), -100);
  EXPECT_EQ(reinterpret_cast<const hxUIItemNumber*>(hud.soulGainNumber)->characterCount, 4u);  // sign and 100
  // A zero step shows the pop's starting state without moving it: scale 1.75 and alpha 3.5.
  updateOnly(0);
  EXPECT_FLOAT_EQ(hud.soulGainNumber->scale.x, 1.75f);
  EXPECT_FLOAT_EQ(hud.soulGainNumber->scale.y, 1.75f);
  EXPECT_FLOAT_EQ(hud.soulGainNumber->colour[3], 3.5f);  // over 1 at first; the colour clamps

  float scale = 1.75f;
  int frames = 0;
  // The loop is capped at 100 frames so a pop that never ends fails instead of hanging. Its scale
  // must never grow on the way down.
  while (valueOf(hud.soulGainNumber) != 0 && frames < 100) {
    updateOnly();
    ++frames;
    EXPECT_LE(hud.soulGainNumber->scale.x, scale);
    scale = hud.soulGainNumber->scale.x;
  }
  // The pop empties in about 0.78 s; the timer then rests at −2.5 and the scale at 1.
  EXPECT_NEAR(frames * kDt, 0.78f, 0.02f);
  EXPECT_EQ(hud.soulGainTimer, -2.5f);
  EXPECT_EQ(hud.soulGainNumber->colour[3], 0.0f);
  EXPECT_EQ(scale, 1.0f);
}

TEST_F(Hud, SoulGainsSaturateInsteadOfOverflowing) {
  build(1.0f, 2000000000);
  // 2e9 at build plus two gains of 2e9 would overflow; the target clamps to INT32_MAX and the gain
  // number to INT32_MIN.
  hxHudCombat::addSouls(&hud, 2000000000);
  hxHudCombat::addSouls(&hud, 2000000000);
  EXPECT_EQ(hud.soulCounter.targetTotal, INT32_MAX);
  EXPECT_EQ(valueOf(hud.soulGainNumber), INT32_MIN);
}

TEST_F(Hud, TheHitCounterFliesOffOnceAndOnlyWhenShown) {
  build();
  for (int i = 0; i < 30; ++i) frame();
  // A combo end while hidden starts nothing.
  comboEnd();
  EXPECT_EQ(hud.flying, 0u);

  hit(1);
  hit(2);
  // One frame carries the raised alpha onto the caption and the number.
  frame();
  EXPECT_EQ(hud.hitCaption->colour[3], 1.0f);
  EXPECT_EQ(hud.hitNumber->colour[3], 1.0f);
  comboEnd();
  // Halfway through the flight, the caption has moved 250 right, its height scale is 0.25 and the
  // number's alpha is 0.5.
  for (int i = 0; i < 24; ++i) frame();  // f = 0.5
  EXPECT_NEAR(at(hud.hitCaption).x, 1200 + 250, 1e-2);
  EXPECT_FLOAT_EQ(at(hud.hitCaption).y, 205);
  EXPECT_NEAR(hud.hitCaption->scale.y, 0.25f, 1e-5);
  EXPECT_NEAR(hud.hitNumber->colour[3], 0.5f, 1e-5);

  // Hits during the flight change the number and pop it but do not stop it.
  hit(7);
  EXPECT_EQ(hud.flying, 1u);
  frame();
  EXPECT_EQ(valueOf(hud.hitNumber), 7);
  EXPECT_GT(hud.hitNumber->scale.x, 1.4f);
  // Starts at 25, counting the 24 frames of the first half plus the one after `hit(7)`, so `frames
  // * kDt` is the whole flight, about 0.8 s.
  int frames = 25;
  while (hud.flying && frames < 100) {
    frame();
    ++frames;
  }
  EXPECT_NEAR(frames * kDt, 0.8f, 1.5f * kDt);
  EXPECT_FLOAT_EQ(at(hud.hitCaption).x, 1200);
  EXPECT_EQ(hud.hitCaption->scale.y, 1.0f);
  EXPECT_EQ(hud.hitAlpha, 0.0f);
  // A further frame is needed for the zero `hitAlpha` to reach the caption's colour.
  frame();
  EXPECT_EQ(hud.hitCaption->colour[3], 0.0f);  // hidden until the next hit
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(hud.hitNumber->colour[3], 0.0f);
  EXPECT_EQ(hud.hitNumber->scale.x, 1.0f);
}

TEST_F(Hud, TheCompanionFrameFollowsHerPresenceAndTheHoldHandButton) {
  build();
  for (int i = 0; i < 30; ++i) frame();
  ASSERT_EQ(hud.playerBars.alpha, 1.0f);
  // Clearing presence hides the frame and every child in the next frame.
  hud.chr02Present = 0;
  frame();
  for (const hxUIItem* item : hud.chr02Frame->children) EXPECT_EQ(item->colour[3], 0.0f) << tagOf(item);
  EXPECT_EQ(hud.chr02Frame->colour[3], 0.0f);

  hud.chr02Present = 1;
  frame();
  EXPECT_EQ(hud.chr02Frame->colour[3], 1.0f);
  EXPECT_EQ(hud.chr02HpBar->image.base.colour[3], 1.0f);
  EXPECT_EQ(hud.chr02IconA->colour[3], 1.0f);
  EXPECT_EQ(hud.handButton->colour[3], 0.0f);
  EXPECT_EQ(hud.chr02IconB->colour[3], 0.0f);

  hud.showHoldHandButton = 1;
  // `holdHandTime` accumulates frame time while the flag is set, so six frames reach 0.1. The hand
  // button then replaces icon A.
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_EQ(hud.handButton->colour[3], 1.0f);
  EXPECT_EQ(hud.chr02IconA->colour[3], 0.0f);
  EXPECT_NEAR(hud.holdHandTime, 0.1f, 1e-5);
  hud.showHoldHandButton = 0;
  frame();
  EXPECT_EQ(hud.holdHandTime, 0.0f);

  // Her damage trail follows her health at 0.1 per second.
  hud.chr02HpBar->end = 0.5f;
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_NEAR(hud.chr02DamageBar->end, 0.9f, 1e-4);

  // A slot added to the bars leaves her alphas as they were.
  hud.chr02Present = 0;
  frame();
  // Adding slots rebuilds the bars (4 hp segments to 5) but must not bring back the companion
  // alphas hidden above.
  hxHudCombat::addHpSlot(&hud, 1.0f);
  hxHudCombat::addMpSlot(&hud, 1.0f);
  EXPECT_EQ(hud.chr02Frame->colour[3], 0.0f);
  EXPECT_EQ(hud.chr02IconA->colour[3], 0.0f);
  EXPECT_EQ(hud.playerBars.hpSegmentCount, 5u);
}

TEST_F(Hud, TheTouchClusterIsNeverShownNorTouchable) {
  build();
  // Without an input step the jump button fades with the HUD up to its 0.35.
  for (int i = 0; i < 30; ++i) updateOnly();
  // Before any input step the cluster fades with the HUD.
  EXPECT_NEAR(hud.jumpButton->colour[3], 0.35f, 1e-5);
  frame();
  for (const hxUIItem* root : {hud.stick, hud.jumpButton}) {
    // An index walk rather than iterators, because `push_back` while walking would invalidate
    // iterators into `tree`.
    std::vector<const hxUIItem*> tree = {root};
    for (uint64_t i = 0; i < tree.size(); ++i)
      for (const hxUIItem* child : tree[i]->children) tree.push_back(child);
    for (const hxUIItem* item : tree) {
      EXPECT_EQ(item->colour[3], 0.0f) << tagOf(item);
      EXPECT_EQ(item->inputFlag, 0u) << tagOf(item);
    }
  }
  EXPECT_EQ(hud.touchHidden, 1u);
  EXPECT_EQ(hud.pauseButton->visibleFlag, 0u);
  // A click on the jump button leaves it idle.
  for (bool down : {true, false}) {
    // A press then a release over the jump button; both frames run only `updateInput`.
    setInput(0, {1250, 560}, down);
    hxHudCombat::updateInput(&hud, &timer, input.get());
  }
  EXPECT_FALSE(hxUIItemButton::isDown(hud.jumpButton));
  EXPECT_FALSE(hxUIItemButton::isJustRelease(hud.jumpButton));
}

TEST_F(Hud, TheHandlersReachTheCombatState) {
  build();
  // Opening a dialog drops `touchFactorTarget` to 0 and calls the open handler; hiding it restores
  // 1 and calls the close handler.
  hxHudDialog::showDialog(&hud.dialog, 1);
  EXPECT_EQ(hud.touchFactorTarget, 0.0f);
  hxHudDialog::hideDialog(&hud.dialog);
  EXPECT_EQ(hud.touchFactorTarget, 1.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"dialogOpened", "dialogClosed"}));

  calls.clear();
  hxHudPauseMenu::setPaused(&hud.pauseMenu, 1);
  // Twenty frames let the pause menu settle before confirm is pressed and released on the next
  // frame.
  for (int i = 0; i < 20; ++i) frame();
  frame(kConfirm);
  frame();
  EXPECT_EQ(calls, std::vector<std::string>{"resume"});

  calls.clear();
  hxHudAreaResult::show(&hud.areaResult, 1, 10, 5, 60, 2, 40, 30, 20, 10);
  // Runs up to 600 frames until two calls arrive: the counted souls (100), then the close.
  for (int i = 0; i < 600 && calls.size() < 2; ++i) frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"souls 100", "areaClosed"}));
}

TEST_F(Hud, ResetPutsTheHudBackAsTheRestartNeedsIt) {
  build();
  for (int i = 0; i < 10; ++i) frame();
  hit(3);
  frame();
  comboEnd();
  frame();
  hxHudCombat::addSouls(&hud, 40);
  hud.hudAlphaTarget = 0;
  hud.pauseButtonAlphaTarget = 0;
  hud.touchFactorTarget = 0;
  hud.soulCounter.alphaTarget = 0;
  hxHudBossBar::setPercentage(&hud.bossBar, 1);
  hud.bossBar.alphaTarget = 1;
  hxHudDialog::showDialog(&hud.dialog, 1);
  for (int i = 0; i < 10; ++i) frame();
  ASSERT_EQ(hud.flying, 1u);

  // Reset restores alphas, targets, timers and the soul target to their start values. The flight
  // flag and the hit target are left as the combo end set them.
  hxHudCombat::reset(&hud);
  EXPECT_EQ(hud.hudAlpha, 1.0f);
  EXPECT_EQ(hud.hudAlphaTarget, 1.0f);
  EXPECT_EQ(hud.hitAlpha, 0.0f);
  EXPECT_EQ(hud.hitAlphaTarget, 0.0f);  // the combo end's, unchanged
  EXPECT_EQ(hud.flightTime, 0.0f);
  EXPECT_EQ(hud.flying, 1u);  // unchanged
  EXPECT_EQ(hud.soulGainTimer, -1000000.0f);
  EXPECT_EQ(hud.pauseButtonAlpha, 1.0f);
  EXPECT_EQ(hud.pauseButtonAlphaTarget, 1.0f);
  EXPECT_EQ(hud.touchFactor, 1.0f);
  EXPECT_EQ(hud.touchFactorTarget, 1.0f);
  EXPECT_EQ(hud.soulCounter.alpha, 1.0f);
  EXPECT_EQ(hud.soulCounter.alphaTarget, 1.0f);
  EXPECT_EQ(hud.soulCounter.targetTotal, 0);
  EXPECT_EQ(hud.hitCaption->colour[3], 0.0f);
  EXPECT_EQ(hud.hitNumber->colour[3], 0.0f);
  EXPECT_EQ(hud.soulGainNumber->colour[3], 0.0f);
  EXPECT_EQ(hud.bossBar.alphaTarget, 0.0f);
  EXPECT_FALSE(hxHudDialog::isVisible(&hud.dialog));
  EXPECT_EQ(hud.playerBars.alphaTarget, 1.0f);
}

TEST_F(Hud, GroupsDrawInOrderUnderTheirConditions) {
  build();
  hxHudCombat& h = hud;
  auto journal = [&] {
    // Only maps groups to names; the order under test comes from `shownGroups`.
    const std::pair<const hxUIGroup*, const char*> names[] = {
        {h.mainGroup, "main"},
        {h.playerBars.group, "bars"},
        {h.dialog.group, "dialog"},
        {h.areaResult.group, "area"},
        {h.chapterResult.group, "chapter"},
        {h.bossBar.group, "boss"},
        {h.pauseButtonGroup, "pause"},
        {h.pauseMenu.group, "menu"},
        {h.pauseMenu.options.group, "options"},
        {h.pauseMenu.items.group, "items"},
        {h.pauseMenu.specialGroup, "special"},
    };
    // The array is sized to the most groups `shownGroups` may write.
    hxUIGroup* groups[hxHudCombatMaxGroups];
    const uint32_t n = hxHudCombat::shownGroups(&h, groups);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
      for (const auto& [group, name] : names)
        if (groups[i] == group) s += std::string(s.empty() ? "" : " ") + name;
    return s;
  };
  EXPECT_EQ(journal(), "main bars pause");
  // With the bars' alpha at 0 their group is left out.
  h.playerBars.alpha = 0;
  EXPECT_EQ(journal(), "main pause");
  hxHudDialog::showDialog(&h.dialog, 1);
  frame();
  h.playerBars.alpha = 0.5f;
  hxHudAreaResult::show(&h.areaResult, 1, 10, 5, 60, 2, 40, 30, 20, 10);
  const int32_t grades[] = {1, 2};
  hxHudChapterResult::show(&h.chapterResult, 1, 2, 30, 10, 100, 0, 1, grades, 2, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  h.bossBar.alphaTarget = 1;
  EXPECT_EQ(journal(), "main bars dialog area chapter boss pause");
  hxHudPauseMenu::setPaused(&h.pauseMenu, 1);
  frame();
  EXPECT_EQ(journal(), "main bars dialog area chapter boss pause menu options");
  // A slide of 0.5 adds the items group after options; a slide of −1 shows the special group in
  // place of both.
  h.pauseMenu.slide = 0.5f;
  EXPECT_EQ(journal(), "main bars dialog area chapter boss pause menu options items");
  h.pauseMenu.slide = -1;
  EXPECT_EQ(journal(), "main bars dialog area chapter boss pause menu special");

  // The same groups build their vertices and draw without complaint.
  std::vector<uint8_t> bytes(1 << 18);
  hxDynamicBuffer buffer{};
  buffer.cpuCopy = bytes.data();
  buffer.size = uint32_t(bytes.size());
  hxHudCombat::buildVertices(&h, &buffer);
  EXPECT_GT(buffer.writeCursor, 0u);
  // Half the design size of 1334 × 750. Each group is laid out again, e.g. the pause button at
  // 627.5 and the bars frame 52.5 wide.
  hxHudCombat::resize(&h, 667, 375);
  EXPECT_EQ(h.chapterResult.designSize.x, 667.0f);
  EXPECT_FLOAT_EQ(h.pauseButton->position.x, 627.5f);  // every group laid out for half the size
  EXPECT_FLOAT_EQ(h.stick->size.x, 114);
  EXPECT_FLOAT_EQ(h.playerBars.frame->size.x, 52.5f);
  EXPECT_FLOAT_EQ(h.pauseMenu.backdrop->size.x, 667);
}

TEST_F(Hud, DestroyFreesEveryItemOnceAndLeavesTheHeapAsItWas) {
  // Measured before `build`, so after `destroy` every allocation must have been returned.
  const uint64_t before = heapFree();
  build();
  for (int i = 0; i < 5; ++i) frame();
  hxHudCombat::addHpSlot(&hud, 1);
  destroy();
  EXPECT_EQ(heapFree(), before);

  // A build refused for a missing progress block leaves nothing behind either.
  EXPECT_FALSE(hxHudCombat::build(&hud, &context.heap, nullptr, input.get(), engine.get(), audio.get(), &context, 1,
                                  0, 0, handlers(), this));
  // After a refused build, both `update` and `destroy` must leave the heap exactly as it was
  // before.
  hxHudCombat::update(&hud, &timer, input.get());
  hxHudCombat::destroy(&hud, engine.get(), audio.get());
  EXPECT_EQ(heapFree(), before);
}

}  // namespace
