// The combat state's results and events on the running game, each case in a process of its own
// (combat_fixture.h): bonus drops with their positions from the world's seed and the drops'
// script calls, an area's end with its panel, sound, souls and companion heal, the boss's exit,
// items that heal, the combo's timeout, the dialog's action sets, and the GameStateCombat
// functions that need a built HUD, a world and a player.
#include <cmath>
#include <string>
#include <vector>

#include "action/data/entity_names.h"
#include "action/data/input_actions.h"
#include "action/game_state_combat.h"
#include "engine/anim/components/sequence_player.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/save_loader.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/combat_fixture.h"

namespace {

using combat::CombatCase;
using combat::CombatRun;

// The two templates a drop can be made from; each case names the one whose FNV-1a hash every
// drop's fileHash must match.
constexpr char kHealDrop[] = "action/util/ItemDropHeal/ItemDropHeal.ent";
constexpr char kMagicDrop[] = "action/util/ItemDropMP/ItemDropMP.ent";

// One parameter row: the difficulty and the magic and heal-drop flags set on the state before the
// hit, the hit number that lands, the number of drops expected from it and their template; name
// labels failures through SCOPED_TRACE.
struct DropCase {
  const char* name;
  int32_t difficulty;
  uint32_t magic, healDrops;
  uint32_t hit;    // the hit that lands
  uint32_t drops;  // how many it drops
  const char* templatePath;
};
// The case being run. drops and its captureless body can only read it from here, so TEST_P must
// set it before EXPECT_IN_OWN_PROCESS starts the body.
DropCase gDrop;

// Returns -1 for a null item, so a missing panel number fails its expectEq instead of being
// dereferenced. The cast assumes the item is a number item.
int32_t numberOf(const hxUIItem* item) { return item ? reinterpret_cast<const hxUIItemNumber*>(item)->value : -1; }

// The world's generator, as the drops draw from it.
uint32_t drawFrom(uint32_t* seed) {
  *seed = *seed * 214013u + 2531011u;
  // One multiply-add step on the 32-bit seed (wrapping mod 2^32), keeping bits 16 to 30, so each
  // draw is in 0..32767. From seed 12345: 12345 × 214013 + 2531011 = 2644521496, which shifted
  // right by 16 is 40352, and masked to 15 bits is 7584.
  return (*seed >> 16) & 0x7FFFu;
}

// Returns the world's dynamic entities named bonusItemDrop, in list order. The position checks
// pair them by index with the locally drawn offsets, so they rely on the world listing drops in
// creation order.
std::vector<hxGameEntity*> dropsIn(const hxGameWorld* world) {
  std::vector<hxGameEntity*> out;
  for (hxGameEntity* e : world->dynamicEntities)
    if (std::string(e->getName()) == "bonusItemDrop") out.push_back(e);
  return out;
}

// Seeds the world and a local copy alike, replays the draws to predict every drop, lands one hit,
// steps a few frames, then checks count, placement, template and the scripts' calls.
void drops(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    s->difficulty = gDrop.difficulty;
    s->playerHasMagic = gDrop.magic;
    s->healDropsEnabled = gDrop.healDrops;
    s->world->randSeed = 12345;
    uint32_t seed = 12345;
    const Vector3 at{1, 2, 3}, towards{0, 0, -1};
    std::vector<Vector3> expected;
    for (uint32_t i = 0; i < gDrop.drops; ++i) {
      // Three draws per drop, used in reverse order: the first goes to z and the third to x, each
      // as an offset in [-0.5, 0.5]. With seed 12345, r1 = 7584 and z = 3 + (7584 / 32767 − 0.5) ≈
      // 2.7315.
      const float r1 = float(drawFrom(&seed)), r2 = float(drawFrom(&seed)), r3 = float(drawFrom(&seed));
      expected.push_back({at.x + (r3 / 32767.0f - 0.5f), at.y + (r2 / 32767.0f - 0.5f), at.z + (r1 / 32767.0f - 0.5f)});
    }
    // One below the target, so comboPerformed brings the count to exactly gDrop.hit and the drop
    // rule is judged on that hit.
    s->comboCount = gDrop.hit - 1;
    s->comboPerformed(5.0f, at, towards);
    p.expectEq(s->comboCount, gDrop.hit, "the hit counts");
    p.expectEq(s->world->randSeed, seed, "three draws per drop");
    // Four steps of 1/30 s: the queued entities join the world only after a step.
    for (int i = 0; i < 4; ++i) run.frame(1.0f / 30.0f);  // the queued adds join the world after a step
    const std::vector<hxGameEntity*> made = dropsIn(s->world);
    p.expectEq(made.size(), size_t(gDrop.drops), "drops");
    for (size_t i = 0; i < made.size() && i < expected.size(); ++i) {
      const Matrix4x4* m = made[i]->getWorldTransform();
      // m[12..14] hold the translation. The comparison is exact, so the expected values must come
      // from the same float operations the game uses.
      p.expectTrue(m && m->m[12] == expected[i].x && m->m[13] == expected[i].y && m->m[14] == expected[i].z,
                   "each drop at its drawn offset");
      p.expectTrue(m && m->m[0] == 1.0f && m->m[5] == 1.0f && m->m[10] == 1.0f, "the identity rotation");
      p.expectEq(made[i]->fileHash, hxHashFnv1a(gDrop.templatePath), "the template");
    }
    // Each drop's script was handed the player's handle, its position and the direction.
    p.expectEq(run.lua("return #drops"), std::to_string(gDrop.drops), "attactToEntity calls");
    if (gDrop.drops) {
      char line[160];
      // %.9g prints enough digits to restore a float exactly; the last three values are the
      // towards vector (0, 0, −1). Only the first call is checked.
      std::snprintf(line, sizeof line, "%u,%.9g,%.9g,%.9g,0,0,-1", s->player->handle, double(expected[0].x),
                    double(expected[0].y), double(expected[0].z));
      p.expectEq(run.lua("return drops[1][1], drops[1][2], drops[1][3], drops[1][4], drops[1][5], drops[1][6], "
                         "drops[1][7]"),
                 std::string(line), "the first call's arguments");
    }
  };
  runCombat(p, c);
}

class CombatDrops : public ::testing::TestWithParam<DropCase> {};

// The case is copied into gDrop before the child process starts, so the child sees this row.
TEST_P(CombatDrops, EveryFifthHitDropsItemsAroundTheHit) {
  gDrop = GetParam();
  SCOPED_TRACE(gDrop.name);
  EXPECT_IN_OWN_PROCESS(drops);
}

// Neighbouring rows mostly differ in one field: magic on and off at hit 5, heal drops on and off
// and difficulty 2 and 3 at hit 10, and hit 7 as a count that yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Hits, CombatDrops,
    ::testing::Values(DropCase{"hit 5 with magic", 2, 1, 1, 5, 1, kMagicDrop},
                      DropCase{"hit 5 without magic", 2, 0, 1, 5, 0, kMagicDrop},
                      DropCase{"hit 10 heals", 2, 1, 1, 10, 1, kHealDrop},
                      DropCase{"hit 20 drops two", 2, 0, 1, 20, 2, kHealDrop},
                      DropCase{"hit 110 drops ten", 2, 0, 1, 110, 10, kHealDrop},
                      DropCase{"hit 15 with magic drops two", 3, 1, 1, 15, 2, kMagicDrop},
                      DropCase{"no heal drops on difficulty 3", 3, 1, 1, 10, 0, kHealDrop},
                      DropCase{"none where heal drops are off", 2, 1, 0, 10, 0, kHealDrop},
                      DropCase{"hit 7 drops nothing", 2, 1, 1, 7, 0, kHealDrop}));

// Runs one area inside a chapter from start to end, then the boss's exit and the chapter's end.
// Each step reads state that the previous steps left.
void areaFlow(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    hxAudioEmitterSet* emitters = s->world->audioEmitters;
    s->chapterStart(0, 100);
    // Set against the expected value first, so the next check shows that areaStart itself turns
    // the music's fade up.
    s->bgmFadeDirection = -1.0f;
    s->areaStart(0, 60, 10);
    p.expectEq(s->bgmFadeDirection, 1.0f, "an area starts the music on foot");
    p.expectEq(s->bgmVolume, 1.0f, "at full volume");
    hxScriptObject* companion = run.script(hxCompanionEntityName);
    p.expectTrue(companion != nullptr, "the companion's script");
    // A low HP, so the heal to 80 at the area's end is visible.
    if (companion) companion->setFloat("HP", 10);
    s->setSouls(1000);
    // Snapshot of the counter's target: areaEnd must leave it alone until the panel reports a
    // counted row.
    const int32_t shownSouls = s->hud.soulCounter.targetTotal;
    // Snapshot of the emitter count, taken as 0 when the world has none, so the area-end sound
    // shows up as exactly one more.
    const uint64_t emittersBefore = emitters ? emitters->emitters.size : 0;
    s->areaEnd(60, 1);
    p.expectEq(s->segments[0].grade, 1, "at par without hits or damage: 0.85");
    // 1000 set above plus the area's four parts, 300 + 30 + 30 + 0, for 1360 in all.
    p.expectEq(s->souls, 1000u + 300 + 30 + 30 + 0, "the area's souls");
    p.expectEq(s->hud.areaResult.shown, 1u, "the area-result panel");
    p.expectEq(s->hud.soulCounter.targetTotal, shownSouls, "the counter waits for the panel's rows");
    p.expectEq(s->hud.playerBars.alphaTarget, 0.0f, "the player bars fade out");
    p.expectEq(emitters ? emitters->emitters.size : 0, emittersBefore + 1, "the area-end sound plays");
    p.expectEq(run.lua("return GameStateCombat ~= nil"), std::string("true"), "the class is registered");
    float hp = 0;
    if (companion) companion->getFloat("HP", &hp);
    p.expectEq(hp, 80.0f, "the companion healed to its 'HP' attribute");
    p.expectEq(s->bgmFadeDirection, -1.0f, "the music fades");
    p.expectTrue(s->currentSegment == nullptr, "no area runs");
    // Stands in for the panel reporting one counted row of 30 souls.
    hxCombatOnAreaSoulsCounted(s, 30);
    p.expectEq(s->hud.soulCounter.targetTotal, shownSouls + 30, "a counted row reaches the counter");
    hxCombatOnAreaResultClosed(s);
    p.expectEq(s->hud.playerBars.alphaTarget, 1.0f, "the bars come back after the panel");

    // The boss leaves: the last area's result again (paid again: the script asks for it), the
    // characters out of the player's hands.
    s->hud.areaResult.shown = 0;
    s->onSequenceFinished(s->world, nullptr, "boss_disappear");
    p.expectEq(s->hud.areaResult.shown, 1u, "boss_disappear shows the result");
    p.expectEq(s->world->inputDisabled, 1u, "input blocked");
    // Reset so the door_open check shows that an unrelated sequence leaves input alone.
    s->world->inputDisabled = 0;
    s->onSequenceFinished(s->world, nullptr, "door_open");
    p.expectEq(s->world->inputDisabled, 0u, "other sequences change nothing");

    // The level ends with the result: the chapter panel with the area grades, souls once.
    s->chapterEnd(100, 1);
    p.expectEq(s->hud.chapterResult.shown, 1u, "the chapter-result panel");
    // A missing icon list counts as 0, so it fails rather than crashes.
    p.expectEq(s->hud.chapterResult.areaGradeIcons ? s->hud.chapterResult.areaGradeIcons->size : 0, uint64_t(1),
               "one area grade shown");
    p.expectEq(s->hud.hudAlphaTarget, 0.0f, "the HUD fades out");
    // Level grade 1 (0.1 + 0.85 × 0.9); time, damage and deaths full; one area at grade 1.
    const hxHudChapterResult& panel = s->hud.chapterResult;
    p.expectEq(numberOf(panel.chapterNumber), 1, "chapter");
    p.expectEq(numberOf(panel.areaNumber), 1, "area");
    p.expectEq(numberOf(panel.gradeNumber), 1, "level grade");
    p.expectEq(panel.comboBonus, 0, "combo souls");
    p.expectEq(panel.damageBonus, 500, "damage souls");
    p.expectEq(panel.timeBonus, 500, "time souls");
    p.expectEq(panel.continuesBonus, 500, "death souls");
    p.expectEq(panel.areaGradeBonus, 400, "area-grade souls");
    p.expectEq(panel.chapterGradeBonus, 10000, "level-grade souls");
    p.expectEq(panel.lineBonus[0], 2000, "no-item souls");
    p.expectEq(panel.lineBonus[1], 3000, "no-death souls");
    p.expectEq(panel.lineBonus[2], 0, "no boss");
    // The first pad's active action set is switched for the results.
    p.expectEq(run.input()->padActions[0].activeSet, int32_t(MenuControls), "menu controls for the results");
    // The area panel was already closed once above. Closing again after chapterEnd must not pay
    // the chapter's souls a second time.
    const uint32_t after = s->souls;
    hxCombatOnAreaResultClosed(s);
    p.expectEq(s->souls, after, "the chapter souls only once");
  };
  runCombat(p, c);
}

TEST(CombatAreaFlow, AnAreaEndPaysShowsHealsAndTheBossExitShowsItAgain) { EXPECT_IN_OWN_PROCESS(areaFlow); }

// Sets PlayerHP = 50 and PlayerMaxMP = 40 as Lua globals before init, then drives items, combo
// timeout, dialogs, pickups and restart on the running state.
void events(Problems& p, const TempDir&) {
  CombatCase c;
  c.beforeInit = "PlayerHP = 50 PlayerMaxMP = 40";
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    // Healing items reach both characters through their getMaxHP.
    run.lua("function Companion:getMaxHP() return 80 end");
    hxScriptObject* companion = run.script(hxCompanionEntityName);
    if (companion) companion->setFloat("HP", 10);
    // One item in slot 0, so the use is not refused for lack of stock.
    s->progress->itemCounts[0] = 1;
    p.expectEq(hxCombatPauseUseItem(0, s), 1, "a small heal is used");
    float hp = 0, companionHp = 0;
    run.script(hxPlayerEntityName)->getFloat("HP", &hp);
    if (companion) companion->getFloat("HP", &companionHp);
    p.expectEq(hp, 75.0f, "the player gains a quarter of 100");
    p.expectEq(companionHp, 30.0f, "the companion a quarter of 80");
    p.expectEq(s->totals.noItemUsed, 0u, "an item was used");
    // A failing getMaxHP heals nothing.
    run.script(hxPlayerEntityName)->setBool("failMaxHP");
    // Stock in slot 2. The use still counts, while HP stays at 75 because getMaxHP gives no value.
    s->progress->itemCounts[2] = 1;
    p.expectEq(hxCombatPauseUseItem(2, s), 1, "the item is still used");
    run.script(hxPlayerEntityName)->getFloat("HP", &hp);
    p.expectEq(hp, 75.0f, "no value, no heal");

    // A combo left alone for 3 s of world time ends by itself.
    const float now = s->world->timer.scaledTotalF32;
    for (int i = 0; i < 4; ++i) s->comboPerformed(now, {0, 0, 0}, {0, 0, 1});
    // 200 frames of 1/30 s is about 6.7 s, well past the 3 s timeout. The loop stops at the first
    // frame where the count is 0.
    for (int i = 0; i < 200 && s->comboCount; ++i) run.frame(1.0f / 30.0f);
    p.expectEq(s->comboCount, 0u, "the combo timed out");
    p.expectTrue(s->world->timer.scaledTotalF32 - now >= 3.0f, "after 3 s");
    // The finished combo's length, stored as a float.
    p.expectEq(s->totals.maxCombo, 4.0f, "its length kept");
    p.expectEq(s->hud.flying, 1u, "the counter flies off");

    // The dialog box takes the menu actions while open.
    hxCombatOnDialogOpened(s);
    p.expectEq(run.input()->padActions[0].activeSet, int32_t(MenuControls), "menu controls in a dialog");
    hxCombatOnDialogClosed(s);
    p.expectEq(run.input()->padActions[0].activeSet, int32_t(CharacterControls), "character controls after");
    p.expectEq(s->actionSet, int32_t(CharacterControls), "the gameplay set");

    // A pickup pauses and opens the pause menu.
    s->getSpecialItem(Sp_HoldHand);
    p.expectEq(s->paused, 1u, "a pickup pauses");
    hxCombatPauseResume(s);
    p.expectEq(s->paused, 0u, "resume");

    // Restarting the level stops the world's playing sequences where they are.
    hxSequencePlayer* sequences = s->world->sequencePlayer;
    p.expectTrue(sequences != nullptr, "the world's sequence player");
    if (!sequences) return;
    hxSequence playing{};
    playing.flags = SequencePlaying | SequencePaused;
    sequences->sequences.pushBack(&playing);
    p.expectEq(hxCombatPauseRestartLevel(s), 1, "the level restarts");
    // Only the playing bit is cleared. The paused bit survives, showing that the sequence is
    // stopped where it is rather than reset.
    p.expectEq(playing.flags, uint32_t(SequencePaused), "the playing flag cleared");
    sequences->sequences.removeAt(sequences->sequences.size - 1);
    p.expectEq(s->leaving, 1, "leaving through the fade");
  };
  runCombat(p, c);
}

TEST(CombatEventsRunning, ItemsHealBothCharactersCombosTimeOutAndDialogsTakeTheMenu) {
  EXPECT_IN_OWN_PROCESS(events);
}

// Exposes the state to Lua as the light-userdata global "state", then calls the GameStateCombat
// functions through the script engine.
void scriptFunctions(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    lua_State* L = run.game->scriptEngine.L;
    lua_pushlightuserdata(L, static_cast<hxGameState*>(s));
    lua_setglobal(L, "state");
    // 999999000 + 5000 stops at the cap 999999999, so the HUD target may move by only the 999
    // actually gained.
    s->setSouls(999999000);
    const int32_t shown = s->hud.soulCounter.targetTotal;
    run.lua("GameStateCombat.gameAddSoul(state, 5000)");
    p.expectEq(s->souls, 999999999u, "capped");
    p.expectEq(s->hud.soulCounter.targetTotal, shown + 999, "the HUD counts the real gain");
    s->setSouls(3000);
    const int32_t before = s->hud.soulCounter.targetTotal;
    // 3000 − 5000 stops at 0, so the HUD target drops by the 3000 actually lost, and the progress
    // block's souls follow.
    run.lua("GameStateCombat.gameAddSoul(state, -5000)");
    p.expectEq(s->souls, 0u, "never below 0");
    p.expectEq(s->progress->souls, 0, "the progress block follows");
    p.expectEq(s->hud.soulCounter.targetTotal, before - 3000, "the HUD counts the real loss");

    p.expectEq(run.lua("return GameStateCombat.getPlayerEntity(state)"), std::to_string(s->player->handle),
               "the player's handle");
    p.expectEq(run.lua("return GameStateCombat.getGameWorld(state) ~= nil"), std::string("true"), "the world");
    run.lua("GameStateCombat.gameSetEnableChr02HoldHandButton(state, false)");
    // A missing button yields 9, which fails both this check and the one after it.
    p.expectEq(s->hud.handButton ? s->hud.handButton->inputFlag : 9u, 0u, "the hold-hand button takes no input");
    run.lua("GameStateCombat.gameSetEnableChr02HoldHandButton(state, true)");
    p.expectEq(s->hud.handButton ? s->hud.handButton->inputFlag : 9u, 1u, "and takes it again");

    // The checkpoint: its own record first (then the states of the player's components and the
    // level's dynamic entities, which these scripts do not save).
    s->progress->extraHpSlots = 2;
    s->hud.playerBars.hpSegmentCount = 6;
    run.lua("GameStateCombat.gameChapterStart(state, 0, 100)");
    run.lua("GameStateCombat.passCheckPoint(state, 'checkPoint_2')");
    hxGameWorldSaveLoader* store = run.game->engineSystems.saveLoader;
    // Exactly one record after passCheckPoint: the checkpoint's own, named by
    // hxCombatCheckpointRecordName, holding the HP slots and the world time.
    p.expectTrue(store && store->entries.size == 1, "one record");
    if (store && store->entries.size) {
      p.expectEq(std::string(store->names[0]), std::string(hxCombatCheckpointRecordName), "the record");
      p.expectEq(store->entries[0]->getS32(hxFourCC("HPsl")), 6, "the HP bar's slots");
      p.expectEq(store->entries[0]->getF32(hxFourCC("time")), s->world->timer.scaledTotalF32, "the time");
    }
    if (store) store->clear();  // the store outlives the state
  };
  runCombat(p, c);
}

TEST(CombatScriptFunctions, SoulsTheHudAndTheCheckpointOnTheRunningState) { EXPECT_IN_OWN_PROCESS(scriptFunctions); }

}  // namespace
