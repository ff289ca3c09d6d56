/*
 * Runs the upgrade shop. Loading finds the preview character, minion, item entities and locators,
 * and snapshots the level so every preview can be reset. init hooks the world's pre-step and
 * post-interpolation callbacks, so the screen and the preview run on world time. Each fixed step
 * updates the screen, turns a confirm into a purchase paid in souls, dims the confirm button when
 * the selection can't be bought, checks achievements, and leaves for chapter start on back. The
 * screen's callbacks drive the preview character's script and fly items along a curve. Purchases
 * and costume changes set progressChanged, which makes leaving write game.sav.
 */
#include "action/game_state_upgrade.h"

#include <cmath>

#include "action/data/game_data.h"
#include "action/data/input_actions.h"
#include "action/data/save_game.h"
#include "action/data/steam_stats.h"
#include "action/game_action.h"
#include "action/ui/screen_common.h"
#include "action/ui/upgrade_prices.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/camera/camera_component.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/core/steam_player_stat.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/components/mesh_component.h"
#include "engine/render/scene/render_scene.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"
#include "engine/script/value_pools.h"
#include "engine/ui/ui_kinds.h"

namespace {
// The fade speed given to the music state in init.
constexpr float kMusicFadeSpeed = 2.0f;
constexpr float kConfirmShown = 1.0f;
constexpr float kConfirmDimmed = 0.15f;
// World-time seconds an item takes to fly from the appear locator to the target locator in
// updateItemFlight.
constexpr float kFlightSeconds = 0.3f;

// Indexed by shop item id. Ids 6 and 7 are the two crystals, the items that applyTabRule turns
// into an HP or MP slot.
const char* const kItemEntities[hxShopItemCount] = {
    "item_soul_hero_S",  "item_soul_hero_M",  "item_soul_hero_L", "item_soul_witch_S",
    "item_soul_witch_M", "item_soul_witch_L", "crystal_hero",     "crystal_witch",
};

// The messages of missing scene entities, each logged once per state.
enum MissingBit : uint32_t {
  // Bits of missingLogged, one per kind of missing preview entity, so that logMissingOnce prints
  // each message at most once per state.
  MissingCharacter = 1u << 0,
  MissingLocators = 1u << 1,
  MissingMinion = 1u << 2,
  MissingItem = 1u << 3,
};

// Combo preview input codes.
enum ComboCode : int32_t { CodeLight = 0, CodeHeavy = 1, CodeHold = 3, CodeJump = 4 };

hxGameStateUpgrade* shopOf(void* state) { return static_cast<hxGameStateUpgrade*>(state); }

// True only when every one of the count bytes is non-zero; a count of 0 gives true.
bool isSet(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (!bytes[i]) return false;
  return true;
}

// The selected row's entry of an id list, or -1 for none.
int32_t selectedId(const hxUpgradeListPane& pane, const hxUpgradeIdList& ids) {
  // Example: with two ids and row 2 selected, or with no selection (-1), the result is -1.
  const int64_t row = pane.list.selected;
  return row >= 0 && uint64_t(row) < ids.size ? ids[uint64_t(row)] : -1;
}

// Works like selectedId but returns the row's UI item; an out-of-range row gives null.
hxUIItem* selectedItem(const hxUpgradeListPane& pane, const hxUpgradeItemList& items) {
  const int64_t row = pane.list.selected;
  return row >= 0 && uint64_t(row) < items.size ? items[uint64_t(row)] : nullptr;
}

// The node count and price function of a combo tab's weapon.
struct WeaponRule {
  // The number of combo nodes the weapon has; node ids at or above it are refused.
  uint32_t count;
  uint32_t (*price)(uint32_t node);
  // Rebuilds the weapon's combo list from the progress record after a purchase.
  void (*rebuild)(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
};
// Indexed by tab - UpgradeTabSword, so its order (sword, axe, scythe) must match both the tab
// order and weaponNodes.
const WeaponRule kWeapons[hxUpgradeWeaponCount] = {
    {hxSwordNodeCount, hxUpgradeSwordComboPrice, hxUpgradeScreen::rebuildSwordList},
    {hxAxeNodeCount, hxUpgradeAxeComboPrice, hxUpgradeScreen::rebuildAxeList},
    {hxScytheNodeCount, hxUpgradeScytheComboPrice, hxUpgradeScreen::rebuildScytheList},
};

// 0 is the sword, 1 the axe, and any other value the scythe.
uint8_t* weaponNodes(hxPlayerProgress* p, uint32_t weapon) {
  return weapon == 0 ? p->swordNodes : weapon == 1 ? p->axeNodes : p->scytheNodes;
}

// A number two tables below a script global (a missing table or a non-number reads 0).
int32_t globalNumber(hxScriptEngine* host, const char* global, const char* table, const char* field) {
  // Reads global.table.field, e.g. GameGenreActionComboTreeNode.Input.None. Each object obtained
  // is released, inner first. A found value of 0 cannot be told apart from a missing one.
  int32_t value = 0;
  hxScriptObject* outer = host ? host->getGlobal(global) : nullptr;
  hxScriptObject* inner = nullptr;
  if (outer && outer->isTable()) outer->getTable(table, &inner);
  if (inner && inner->isTable()) inner->getInt(field, &value);
  if (inner) host->destroyObject(inner);
  if (outer) host->destroyObject(outer);
  return value;
}

// Returns one row of the 4x4 matrix as a vector; row 2 gives m[8..10], the forward axis that
// onSkillStep uses.
Vector3 axis(const Matrix4x4& m, uint32_t row) { return {m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]}; }

// Returns the script instance of the entity's "scpt" component, or null when either the entity or
// the component is missing.
hxScriptObject* scriptOf(hxGameEntity* entity) {
  hxGameEntityComponent* component = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  return component ? hxScriptComponentInstance(component) : nullptr;
}

// Toggles bit 0 of the mesh's scene-node flags. An entity without a component under that tag, or
// with a non-mesh one, is left as it is.
void setMeshVisible(hxGameEntity* entity, bool visible) {
  hxGameEntityComponent* component = entity ? entity->getComponent(hxFourCC("mesh")) : nullptr;
  if (!component || component->type != TypeMesh) return;
  hxSceneNode* node = static_cast<hxGameEntityComponentMesh*>(component)->sceneNode;
  if (!node) return;
  node->flags = visible ? (node->flags | 1u) : (node->flags & ~1u);
}

}  // namespace

// ---- life cycle

void hxGameStateUpgrade::init(hxHeap* stateHeap, void* requestData) {
  // The context is taken directly from the request, and the music state is reset so it fades at
  // kMusicFadeSpeed.
  context = static_cast<hxGameProgress*>(requestData);
  audioBuffers.heap = stateHeap;
  bgmStream = nullptr;
  bgmVoice = nullptr;
  bgmVolume = 0.0f;
  bgmFadeDirection = -1.0f;
  bgmFadeSpeed = kMusicFadeSpeed;
  createWorld(stateHeap, requestData);
  progress = context ? &context->progress : nullptr;
  stepCarry = 0.0f;
  leaving = 0;
  progressChanged = 0;

  hxGameAction* owner = game();
  hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;
  // The screen needs both the game object and the progress record, because purchases write into
  // the progress.
  if (owner && progress) {
    hxGfxEngine* gfx = engineSystems->gfxEngine;
    buildScreen(stateHeap, input, gfx, engineSystems->audioManager, world ? world->audioEmitters : nullptr,
                engineSystems->uiContext, gfx ? &gfx->textureCache : nullptr, owner->language);
  }
  if (input) hxInputSystem::activateActionSet(input, 0, MenuControls);
  // The screen and the preview run inside the world's callbacks: onWorldStep before each fixed
  // step and onWorldFrame after interpolation, both with this state as user.
  if (world) {
    world->preStepCallback = onWorldStep;
    world->postStepCallback = nullptr;
    world->postInterpolationCallback = onWorldFrame;
    world->callbackUser = this;
  }
  if (owner) {
    owner->fadeActive = 1;
    owner->fadeDirection = -1.0f;
  }
}

// Registers the screen's callbacks with this state as user and returns the build result to the
// caller.
bool hxGameStateUpgrade::buildScreen(hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx, hxAudioManager* audio,
                                     hxAudioEmitterSet* emitters, hxUIContext* ui, hxTextureCache* textures,
                                     int32_t language) {
  hxUpgradeCallbacks callbacks;
  callbacks.onTabChanged = onTabSelected;
  callbacks.onItemSelected = onItemSelected;
  callbacks.onComboKey = onComboKey;
  callbacks.onComboRestart = onComboPreviewRestart;
  // The screen's demonstration step already passes the step number (key - 1).
  callbacks.onSkillKey = onSkillStep;
  callbacks.onSkillSelected = onSkillSelected;
  callbacks.onCostumeSelected = onCostumeSelected;
  return hxUpgradeScreen::build(&screen, heap, input, gfx, audio, emitters, ui, textures, language, progress,
                                callbacks, this);
}

void hxGameStateUpgrade::release() {
  exit(this);
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  // The screen is destroyed after exit, using the same heap that init stored in audioBuffers.heap.
  hxUpgradeScreen::destroy(&screen, audioBuffers.heap, engineSystems ? engineSystems->audioManager : nullptr, gfx,
                           engineSystems ? engineSystems->uiContext : nullptr, gfx ? &gfx->textureCache : nullptr);
}

void hxGameStateUpgrade::loadLevel() {
  addLevel(hxUpgradeLevelPath, "upgrade shop");
  // The save loader is cleared and the newly added level's entities are snapshotted;
  // resetLevelEntities restores this snapshot on every preview reset. The snapshot must follow
  // addLevel so that it holds the shop level.
  if (engineSystems && engineSystems->saveLoader) engineSystems->saveLoader->clear();
  saveLevelEntities();

  previewCharacter = world ? world->getDynamicEntity("chr01") : nullptr;
  previewScript = scriptOf(previewCharacter);
  hxScriptEngine* host = engineSystems ? engineSystems->scriptEngine : nullptr;
  const char* const names[5] = {"None", "LightAttackPressed", "LightAttackReleased", "HeavyAttackPressed",
                                "HeavyAttackReleased"};
  int32_t* values[5] = {&inputNone, &inputLightPressed, &inputLightReleased, &inputHeavyPressed, &inputHeavyReleased};
  // The script's input codes are read once; any code the script lacks reads as 0.
  for (uint32_t i = 0; i < 5; ++i) {
    *values[i] = globalNumber(host, "GameGenreActionComboTreeNode", "Input", names[i]);
  }
  pendingComboInput = inputNone;
  comboReleasePending = 0;

  // A locator is searched for among dynamic entities, then static ones. A missing locator leaves
  // the identity matrix, whose position is the origin.
  auto locator = [&](const char* name, Matrix4x4* out) {
    hxGameEntity* e = world ? world->getDynamicEntity(name) : nullptr;
    if (!e && world) e = world->getStaticEntity(name);
    const Matrix4x4* m = e ? e->getWorldTransform() : nullptr;
    *out = m ? *m : hxMatrix4x4Identity();
    return m != nullptr;
  };
  const bool appear = locator("item_appear_locator", &appearLocator);
  const bool target = locator("item_target_locator", &targetLocator);
  locatorsFound = appear && target;

  // The minion's level transform is kept so that onSkillSelected can re-add it at the same place
  // after each reset.
  minion = world ? world->getLevelEntity("minion_01") : nullptr;
  const Matrix4x4* minionMatrix = minion ? minion->getWorldTransform() : nullptr;
  minionTransform = minionMatrix ? *minionMatrix : hxMatrix4x4Identity();
  for (uint32_t i = 0; i < hxShopItemCount; ++i)
    itemEntities[i] = world ? world->getLevelEntity(kItemEntities[i]) : nullptr;

  loadAndPlayBGM(hxUpgradeMusicPath);
}

void hxGameStateUpgrade::stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) {
  stepWorldShared(stateTimer, cameraCopy);
}

// The screen updates inside the world's steps, so the shared update (whose screen hook is empty
// here) is the whole of it: the world, the music, the leave watch, the frame.
void hxGameStateUpgrade::update(const hxTimer* timer) { updateShared(timer); }
void hxGameStateUpgrade::prepareFrame() { prepareFrameShared(); }

uint32_t hxGameStateUpgrade::getIdentifier() { return uint32_t(-1); }
void hxGameStateUpgrade::render(const hxTimer* timer) { renderShared(timer); }
void hxGameStateUpgrade::resize(uint32_t width, uint32_t height) { resizeShared(width, height); }
void hxGameStateUpgrade::buildScreenVertices(hxDynamicBuffer* buffer) { hxUpgradeScreen::buildVertices(&screen, buffer); }
void hxGameStateUpgrade::renderScreen(hxGfxRenderLayer* layer) { hxUpgradeScreen::draw(&screen, layer); }
void hxGameStateUpgrade::resizeScreen(float width, float height) { hxUpgradeScreen::resize(&screen, width, height); }

hxGfxCamera* hxGameStateUpgrade::frameCamera() { return namedLevelCamera(&cameraMissingLogged, "upgrade shop"); }

void hxGameStateUpgrade::onLeave() {
  // game.sav is written only after a purchase or a costume change.
  if (!progressChanged) return;
  hxWriteGameSaveFor(game(), "upgrade shop");
}

void hxGameStateUpgrade::leave() {
  // The save is written at once, while the fade towards chapter start is only beginning.
  leaveFor(hxGameStateKind::ChapterStart);
  hxUpgradeScreen::playSound(&screen, screen.soundConfirm);
  onLeave();
}

// ---- time

hxTimer hxGameStateUpgrade::shopTimer(const hxTimer* timer, float* carry, bool afterSteps) {
  // The step hook (afterSteps false) and the frame hook (afterSteps true) both pass the same
  // stepCarry.
  return worldSliceTimer(timer, carry, afterSteps);
}

void hxGameStateUpgrade::onWorldStep(hxGameWorld* world, hxTimer* timer, hxGfxCamera*, void* user) {
  hxGameStateUpgrade* s = shopOf(user);
  const hxTimer shop = shopTimer(timer, &s->stepCarry, false);
  const hxInputSystem* input = world ? &world->input : nullptr;
  // The screen is updated with the world's input and the sliced timer, so the shop runs at the
  // world's pace.
  if (input) hxUpgradeScreen::update(&s->screen, &shop, input);
  // A release that onComboKey queued during the screen update above is sent in this same step,
  // after its press.
  s->releasePendingCombo();
  if (s->screen.currentTab == UpgradeTabItems) s->updateItemFlight(timer);
  // On the skills tab the minion's mesh is set visible on every step.
  if (s->screen.currentTab == UpgradeTabSkills) setMeshVisible(s->minion, true);

  hxUpgradeScreen& sc = s->screen;
  // A confirm is the button, its caption or the released confirm action; it is ignored once the
  // state is leaving.
  const bool confirm = !s->leaving && (hxUIItemButton::isJustUp(sc.confirmButton) ||
                                       hxUIItemButton::isJustUp(sc.confirmCaption) ||
                                       (input && hxUIActionReleased(input, MenuActionConfirm)));
  s->applyTabRule(confirm);
  // Example: a row that costs more than the souls held gets alpha 0.15 on both items.
  const float alpha = s->canBuySelected() ? kConfirmShown : kConfirmDimmed;
  for (hxUIItem* item : {sc.confirmButton, sc.confirmCaption})
    if (item) item->colour[3] = alpha;
  // Runs on every step, so the unlock call is repeated on each step while its condition holds.
  s->checkAchievements();
  const bool back = !s->leaving && (hxUIItemButton::isJustUp(sc.backButton) ||
                                    hxUIItemButton::isJustUp(sc.backCaption) ||
                                    (input && hxUIActionReleased(input, MenuActionCancel)));
  if (back) s->leave();
}

void hxGameStateUpgrade::onWorldFrame(hxGameWorld*, hxTimer* timer, hxGfxCamera*, void* user) {
  hxGameStateUpgrade* s = shopOf(user);
  hxUpgradeScreen& sc = s->screen;
  // The carry is taken after the timeline, so compute the copy against the old carry first.
  float carry = s->stepCarry;
  const hxTimer shop = shopTimer(timer, &carry, true);
  hxHudPlayerBars& bars = sc.bars;
  // While an HP or MP slide item is set, the bars aim for full alpha at rate 5; otherwise they
  // fade toward 0.1 at rate 1.
  const bool adding = bars.hpSlideItem || bars.mpSlideItem;
  bars.alphaTarget = adding ? 1.0f : 0.1f;
  bars.fadeRate = adding ? 5.0f : 1.0f;
  hxHudPlayerBars::update(&bars, &shop);
  hxHudSoulCounter::update(&sc.soulCounter, &shop);
  // Only the current tab's list scrolls, and only when the tab index is in range.
  if (sc.currentTab >= 0 && sc.currentTab < int32_t(hxUpgradeTabCount))
    hxUIScrollList::updateScroll(&sc.panes[sc.currentTab].list, &shop);
  // All three combo lists animate, whatever the current tab.
  hxUpgradeScreen::animateSwordList(&sc, &shop);
  hxUpgradeScreen::animateAxeList(&sc, &shop);
  hxUpgradeScreen::animateScytheList(&sc, &shop);
  if (sc.currentTab == UpgradeTabSkills) {
    const int64_t row = sc.panes[UpgradeTabSkills].list.selected;
    // The selected skill row's demonstration timeline advances by the slice's scaled time; a row
    // without a timeline is skipped.
    if (row >= 0 && uint64_t(row) < sc.skillTimelines.size)
      hxUpgradeDemoTimeline::step(sc.skillTimelines[uint64_t(row)], shop.scaledDtF32);
  }
  s->stepCarry = carry;
  // The item flight is also placed every frame, so its position also follows frame time.
  if (sc.currentTab == UpgradeTabItems) s->updateItemFlight(timer);
}

// ---- purchases

bool hxGameStateUpgrade::canBuySelected() const {
  if (!progress || !screen.built) return false;
  // Souls are compared as an unsigned value.
  const uint32_t souls = uint32_t(progress->souls);
  const int32_t tab = screen.currentTab;
  if (tab == UpgradeTabItems) {
    // Example: owning 2 of an item whose max is 3 needs hxUpgradeItemPrice(item, 2) souls; owning
    // 3 refuses the item whatever the souls held.
    const int32_t item = selectedId(screen.panes[UpgradeTabItems], screen.itemIds);
    if (item < 0 || item >= int32_t(hxShopItemCount)) return false;
    const uint32_t owned = progress->itemCounts[item];
    if (hxUpgradeItemPrice(uint32_t(item), owned) > souls || owned >= hxUpgradeItemMaxCount[item]) return false;
    // The crystals are refused while the bar's slide item for them is set.
    if (item == 6 && screen.bars.hpSlideItem) return false;
    if (item == 7 && screen.bars.mpSlideItem) return false;
    return true;
  }
  if (tab == UpgradeTabSkills) {
    const int32_t skill = selectedId(screen.panes[UpgradeTabSkills], screen.skillIds);
    if (skill < 0 || skill >= int32_t(hxSkillCount)) return false;
    // A skill can be bought only once.
    return hxUpgradeSkillPrice[skill] <= souls && !progress->skills[skill];
  }
  // A combo tab maps to the weapon at tab - UpgradeTabSword; a node that is already set is
  // refused.
  if (tab >= UpgradeTabSword && tab <= UpgradeTabScythe) {
    const uint32_t weapon = uint32_t(tab - UpgradeTabSword);
    const hxUpgradeComboRows* rows = hxUpgradeScreen::comboRows(const_cast<hxUpgradeScreen*>(&screen), weapon);
    const int32_t node = selectedId(screen.panes[tab], rows->nodeIds);
    if (node < 0 || uint32_t(node) >= kWeapons[weapon].count) return false;
    return kWeapons[weapon].price(uint32_t(node)) <= souls && !weaponNodes(progress, weapon)[node];
  }
  // The costume tab, and any other tab, never buys.
  return false;
}

void hxGameStateUpgrade::applyTabRule(bool confirm) {
  const int32_t tab = screen.currentTab;
  // Nothing happens without a confirm, on the costume tab, or on a tab out of range. A refused
  // purchase only plays the error sound.
  if (!confirm || !progress || tab == UpgradeTabCostume || tab < 0 || tab >= int32_t(hxUpgradeTabCount)) return;
  if (!canBuySelected()) {
    hxUpgradeScreen::playSound(&screen, screen.soundError);
    return;
  }
  uint32_t price = 0;
  if (tab == UpgradeTabItems) {
    const hxUpgradeListPane& pane = screen.panes[UpgradeTabItems];
    const int32_t item = selectedId(pane, screen.itemIds);
    // Example: when owning 0, the price charged is hxUpgradeItemPrice(item, 0) and the count
    // becomes 1.
    const uint32_t owned = progress->itemCounts[item] + 1u;
    price = hxUpgradeItemPrice(uint32_t(item), owned - 1);
    progress->itemCounts[item] = uint8_t(owned);
    if (hxUIItem* count = selectedItem(pane, screen.itemCountItems)) hxUIItemNumber::setValue(count, int32_t(owned));
    if (hxUIItem* shown = selectedItem(pane, screen.itemPriceItems)) {
      // The price label takes the next unit's price negated, e.g. -hxUpgradeItemPrice(item, 1)
      // after the first buy. At the cap it is set to 0 and hidden.
      const bool more = owned < hxUpgradeItemMaxCount[item];
      // The next price exists only while more can be bought.
      hxUIItemNumber::setValue(shown, more ? int32_t(0u - hxUpgradeItemPrice(uint32_t(item), owned)) : 0);
      shown->visibleFlag = more ? 1 : 0;
    }
    // Items 6 and 7 each add one slot to the HP or MP bar.
    if (item == 6) hxHudPlayerBars::addHpSlot(&screen.bars, 1.0f);
    if (item == 7) hxHudPlayerBars::addMpSlot(&screen.bars, 1.0f);
  } else if (tab == UpgradeTabSkills) {
    const hxUpgradeListPane& pane = screen.panes[UpgradeTabSkills];
    const int32_t skill = selectedId(pane, screen.skillIds);
    price = hxUpgradeSkillPrice[skill];
    progress->skills[skill] = 1;
    if (hxUIItem* shown = selectedItem(pane, screen.skillPriceItems)) shown->visibleFlag = 0;
  } else {
    const uint32_t weapon = uint32_t(tab - UpgradeTabSword);
    const int32_t node = selectedId(screen.panes[tab], hxUpgradeScreen::comboRows(&screen, weapon)->nodeIds);
    price = kWeapons[weapon].price(uint32_t(node));
    weaponNodes(progress, weapon)[node] = 1;
  }
  // Souls and the counter's target both drop by the price, computed in unsigned arithmetic and
  // converted back.
  progress->souls = int32_t(uint32_t(progress->souls) - price);
  screen.soulCounter.targetTotal = int32_t(uint32_t(screen.soulCounter.targetTotal) - price);
  if (tab == UpgradeTabSkills) {
    const int32_t skill = selectedId(screen.panes[UpgradeTabSkills], screen.skillIds);
    // Only these two skills rebuild the skill list.
    if (skill == Skill_EnemyStep || skill == Skill_AirDodge) hxUpgradeScreen::rebuildSkillList(&screen, progress);
  } else if (tab >= UpgradeTabSword) {
    kWeapons[tab - UpgradeTabSword].rebuild(&screen, progress);
  }
  // Row affordability is computed with souls clamped at 0.
  hxUpgradeScreen::setRowAffordability(&screen, uint32_t(progress->souls < 0 ? 0 : progress->souls));
  hxUpgradeScreen::playSound(&screen, screen.soundConfirm);
  progressChanged = 1;
}

void hxGameStateUpgrade::checkAchievements() {
  hxDistributionSteamPlayerStat* stats = engineSystems ? engineSystems->distributionManager : nullptr;
  if (!stats || !progress) return;
  const hxPlayerProgress& p = *progress;
  // Condition i maps to the achievement Achievement_maxHP + i, so the six achievement ids must be
  // consecutive and in this order.
  const bool holds[6] = {
      p.extraHpSlots >= 6 && p.itemCounts[6] >= 2, p.extraMpSlots >= 6 && p.itemCounts[7] >= 2,
      isSet(p.skills, hxSkillCount),               isSet(p.swordNodes, hxSwordNodeCount),
      isSet(p.axeNodes, hxAxeNodeCount),           isSet(p.scytheNodes, hxScytheNodeCount),
  };
  for (uint32_t i = 0; i < 6; ++i)
    if (holds[i]) hxDistributionSteamPlayerStat::unlockAchievement(stats, Achievement_maxHP + i);
}

// ---- the preview

float hxGameStateUpgrade::worldTime() const { return world ? world->timer.scaledTotalF32 : 0.0f; }

void hxGameStateUpgrade::logMissingOnce(uint32_t bit, const char* what) {
  if (missingLogged & bit) return;
  missingLogged |= bit;
  hxLogStub("upgrade shop: %s\n", what);
}

void hxGameStateUpgrade::callScript(hxScriptObject* object, const char* name, const Vector3* vector,
                                    const double* numbers, uint32_t count) {
  hxScriptEngine* host = engineSystems ? engineSystems->scriptEngine : nullptr;
  // Without the script or the host the call is skipped; only a missing preview script is logged.
  if (!object || !host) {
    if (object == previewScript) logMissingOnce(MissingCharacter, "no 'chr01' script in the preview level; no preview");
    return;
  }
  host->pushMethod(object, name);
  // When a vector is given it is pushed before the numbers, through a scratch vector taken from
  // the host.
  if (vector) {
    Vector3* scratch = hxScriptTakeVector3(host);
    if (scratch) *scratch = *vector;
    host->pushArgumentPointer(scratch);
  }
  for (uint32_t i = 0; i < count; ++i) host->pushArgumentNumber(numbers[i]);
  // A missing or failing method is logged by the host; the preview goes on.
  host->call(0);
}

void hxGameStateUpgrade::resetPreview() {
  // Resets effects, purges finished emitters, and restores the snapshot taken in loadLevel at the
  // current world time.
  if (!world) return;
  if (world->particleSystem) world->particleSystem->resetEffects();
  if (world->audioEmitters) hxAudioEmitterSet::purgeFinished(world->audioEmitters);
  resetLevelEntities(worldTime());
}

void hxGameStateUpgrade::setWeaponForTab(int32_t tab) {
  // The items, skills and costume tabs also pick the sword.
  const char* name = tab == UpgradeTabAxe ? "Axe" : tab == UpgradeTabScythe ? "Scythe" : "Sword";
  // The weapon id is read from Chr01Component.Weapons.<name> and is 0 when the script lacks it.
  const double weapon =
      globalNumber(engineSystems ? engineSystems->scriptEngine : nullptr, "Chr01Component", "Weapons", name);
  callScript(previewScript, "changeWeapon_internal", nullptr, &weapon, 1);
}

void hxGameStateUpgrade::onTabSelected(int32_t tab, void* state) { shopOf(state)->setWeaponForTab(tab); }

void hxGameStateUpgrade::onItemSelected(int32_t item, void* state) {
  hxGameStateUpgrade* s = shopOf(state);
  // The flight clock starts at the world time of the selection.
  s->shownItemTime = s->worldTime();
  s->shownItem = item >= 0 && item < int32_t(hxShopItemCount) ? s->itemEntities[item] : nullptr;
  s->resetPreview();
  if (!s->shownItem) {
    s->logMissingOnce(MissingItem, "an item's entity is missing from the preview level; nothing is shown");
    return;
  }
  if (!s->locatorsFound) s->logMissingOnce(MissingLocators, "the item locators are missing; items fly from the origin");
  // The preview character is removed from the world, the item is added at the appear locator, and
  // its fx component is reset.
  if (s->previewCharacter && s->world) s->world->removeEntityImmediate(s->previewCharacter);
  if (s->world) s->world->addEntityImmediate(s->shownItem, s->appearLocator);
  if (hxGameEntityComponent* fx = s->shownItem->getComponent(hxFourCC("fx"))) fx->reset();
}

void hxGameStateUpgrade::onComboPreviewRestart(void* state) {
  hxGameStateUpgrade* s = shopOf(state);
  s->resetPreview();
  // After the reset, the current tab's weapon is set again.
  s->setWeaponForTab(s->screen.currentTab);
}

void hxGameStateUpgrade::onComboKey(const int32_t* codes, uint32_t count, uint32_t index, void* state) {
  hxGameStateUpgrade* s = shopOf(state);
  if (!codes || index >= count) return;
  // Example with codes {Light, Hold, Heavy}: index 0 presses light and queues no release because
  // Hold follows; index 1 queues the light release; index 2 presses heavy and queues its release.
  const bool nextIsHold = index + 1 < count && codes[index + 1] == CodeHold;
  const double t = s->worldTime();
  switch (codes[index]) {
    case CodeLight:
    case CodeHeavy: {
      const bool light = codes[index] == CodeLight;
      const double args[2] = {double(light ? s->inputLightPressed : s->inputHeavyPressed), t};
      s->callScript(s->previewScript, "attack", nullptr, args, 2);
      s->pendingComboInput = light ? s->inputLightReleased : s->inputHeavyReleased;
      s->comboReleasePending = !nextIsHold;
      break;
    }
    case CodeHold:
      s->comboReleasePending = !nextIsHold;
      break;
    case CodeJump:
      s->callScript(s->previewScript, "jump", nullptr, &t, 1);
      // A jump drops any queued release.
      s->comboReleasePending = 0;
      break;
    default:
      break;
  }
}

void hxGameStateUpgrade::releasePendingCombo() {
  if (!comboReleasePending) return;
  // The queued release code is sent with the current time, and the queue is emptied.
  const double args[2] = {double(pendingComboInput), double(worldTime())};
  callScript(previewScript, "attack", nullptr, args, 2);
  pendingComboInput = inputNone;
  comboReleasePending = 0;
}

// Rotates the x and z rows by theta about the y row, moves the position d units along the original
// z row, and adds e to the position's x. Example: theta 0, d 2, e -0.5 keeps the axes, pushes the
// position 2 along forward, and lowers its x by 0.5.
Matrix4x4 hxGameStateUpgrade::placeMatrix(const Matrix4x4& m, float theta, float d, float e) {
  Matrix4x4 out = m;
  const float c = std::cos(theta), sn = std::sin(theta);
  for (uint32_t k = 0; k < 3; ++k) {
    out.m[k] = c * m.m[k] - sn * m.m[8 + k];
    out.m[8 + k] = sn * m.m[k] + c * m.m[8 + k];
    out.m[12 + k] = m.m[12 + k] + d * m.m[8 + k];
  }
  out.m[12] += e;
  return out;
}

void hxGameStateUpgrade::onSkillSelected(int32_t skill, void* state) {
  hxGameStateUpgrade* s = shopOf(state);
  s->resetPreview();
  // Enemy step shows the minion: it is re-added at its level transform with its mesh hidden, then
  // its script's "appear" runs with the world time.
  if (skill == Skill_EnemyStep) {
    if (!s->minion || !s->world) {
      s->logMissingOnce(MissingMinion, "no 'minion_01' in the preview level; the enemy is not shown");
      return;
    }
    s->world->addEntityImmediate(s->minion, s->minionTransform);
    setMeshVisible(s->minion, false);
    const double t = s->worldTime();
    s->callScript(scriptOf(s->minion), "appear", nullptr, &t, 1);
    return;
  }
  // Angles are in radians. Skills not listed leave the character where the reset put it.
  float theta = 0.0f, d = 0.0f, e = 0.0f;
  if (skill == Skill_AirDodge) {
    theta = 0.2617994f, d = 1.0f, e = -0.25f;
  } else if (skill == Skill_CombatFocus || skill == Skill_DoubleJump) {
    theta = 0.4363323f, d = 2.0f, e = -0.5f;
  } else {
    return;
  }
  const Matrix4x4* m = s->previewCharacter ? s->previewCharacter->getWorldTransform() : nullptr;
  if (m) s->previewCharacter->setWorldTransform(placeMatrix(*m, theta, d, e));
}

void hxGameStateUpgrade::onSkillStep(int32_t skill, uint32_t step, void* state) {
  hxGameStateUpgrade* s = shopOf(state);
  hxScriptObject* script = s->previewScript;
  const Matrix4x4* m = s->previewCharacter ? s->previewCharacter->getWorldTransform() : nullptr;
  // Forward is the character's z row, or +z when there is no transform.
  const Vector3 forward = m ? axis(*m, 2) : Vector3{0.0f, 0.0f, 1.0f};
  const Vector3 zero{0.0f, 0.0f, 0.0f};
  const double t = s->worldTime();
  // run calls moveRun with the direction first, then the amount and the time.
  auto run = [&](const Vector3& direction, double amount) {
    const double args[2] = {amount, t};
    s->callScript(script, "moveRun", &direction, args, 2);
  };
  auto call = [&](const char* name) { s->callScript(script, name, nullptr, &t, 1); };
  auto dodge = [&]() { s->callScript(script, "dodge", &forward, &t, 1); };
  switch (skill) {
    case Skill_EnemyStep:
    case Skill_DoubleJump:
      // Step 0 runs forward (0.85 for enemy step, 0 for double jump) and jumps; step 1 stops with
      // a zero direction and jumps again.
      if (step == 0) run(forward, skill == Skill_EnemyStep ? 0.85 : 0.0), call("jump");
      if (step == 1) run(zero, 1.0), call("jump");
      break;
    case Skill_Dash:
      if (step == 0) run(forward, 0.1), dodge();
      if (step == 1) run(forward, 0.0);
      if (step == 2) {
        // Step 2 turns forward about y by 0.6108652 rad: forward (0,0,1) becomes (sin, 0, cos),
        // about (0.57, 0, 0.82).
        const float c = std::cos(0.6108652f), sn = std::sin(0.6108652f);
        run({forward.x * c + forward.z * sn, forward.y, -forward.x * sn + forward.z * c}, 1.0);
      }
      break;
    case Skill_AirDodge:
    case Skill_AirDodge2: {
      // Air dodge dodges at step 1 and stops at step 2. The second variant dodges at steps 1 and 2
      // and stops at step 3.
      const uint32_t last = skill == Skill_AirDodge ? 2 : 3;
      if (step == 0) run(forward, 0.1), call("jump");
      if (step == 1 || (skill == Skill_AirDodge2 && step == 2)) run(forward, 1.0), dodge();
      if (step == last) run(zero, 1.0);
      break;
    }
    case Skill_CombatFocus:
      if (step == 0) {
        if (script) {
          // MP is filled to MaxMP before super mode is turned on.
          float mp = 0.0f;
          script->getFloat("MaxMP", &mp);
          script->setFloat("MP", mp);
        }
        call("activateSuperMode");
      }
      if (step == 1) call("deactivateSuperMode");
      break;
    default:
      break;
  }
}

void hxGameStateUpgrade::onCostumeSelected(int32_t costume, void* state) { shopOf(state)->selectCostume(costume); }

int32_t hxGameStateUpgrade::selectCostume(int32_t costume) {
  resetPreview();
  const Matrix4x4* m = previewCharacter ? previewCharacter->getWorldTransform() : nullptr;
  // The costume view moves the character 14 along forward and 7.4 on x, turned by 0.6981317 rad.
  if (m) previewCharacter->setWorldTransform(placeMatrix(*m, 0.6981317f, 14.0f, 7.4f));
  const double value = costume;
  callScript(previewScript, "changeMesh", nullptr, &value, 1);
  // The costume is stored as a byte, and progressChanged is set only when it differs. The previous
  // value is returned; onCostumeSelected discards it.
  const int32_t previous = progress ? progress->costume : 0;
  if (progress && previous != costume) {
    progress->costume = uint8_t(costume);
    progressChanged = 1;
  }
  return previous;
}

void hxGameStateUpgrade::updateItemFlight(const hxTimer* timer) {
  if (!shownItem) return;
  // Example: 0.15 s after selection, u = 0.5 and s = 0.5, so the weights are 1/8, 3/8, 3/8, 1/8.
  float u = (timer->scaledTotalF32 - shownItemTime) / kFlightSeconds;
  u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
  // u is clamped to [0,1] and eased by smoothstep into s; w0..w3 are the cubic Bezier weights at
  // s.
  const float s = u * u * (3.0f - 2.0f * u);
  const float r = 1.0f - s;
  const float w0 = r * r * r, w1 = 3.0f * r * r * s, w2 = 3.0f * r * s * s, w3 = s * s * s;
  const Matrix4x4* current = shownItem->getWorldTransform();
  if (!current) return;
  Matrix4x4 placed = *current;
  for (uint32_t k = 0; k < 3; ++k) {
    // The curve starts at the appear locator and ends at the target. p1 lies 2.5 along the appear
    // locator's z row, and p2 lies 2 back along the target's z row.
    const float p0 = appearLocator.m[12 + k], p3 = targetLocator.m[12 + k];
    const float p1 = p0 + 2.5f * appearLocator.m[8 + k];
    const float p2 = p3 - 2.0f * targetLocator.m[8 + k];
    // Only the position changes; the orientation stays as it is.
    placed.m[12 + k] = w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3;
  }
  shownItem->setWorldTransform(placed);
}
