// The combat state's death and checkpoint restart, and the combat tutorial, on the running game,
// each case in a process of its own (combat_fixture.h). The checkpoint level adds to the combat
// package a real static floor, a checkpoint entity above it turned a quarter about y, and a level
// entity whose script saves one value; level scripts are stood in for by calling the combat
// state's operations and GameStateCombat.passCheckPoint from the case.
#include <cmath>
#include <cstring>

#include "action/data/entity_names.h"
#include "action/data/game_data.h"
#include "action/data/input_actions.h"
#include "action/game_action.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_tutorial.h"
#include "engine/audio/audio_records.h"
#include "engine/camera/camera_blender.h"
#include "engine/core/fourcc.h"
#include "engine/framework/save_loader.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/combat_fixture.h"
#include "tests/support/game_saves.h"

namespace {

using combat::CombatCase;
using combat::CombatRun;

constexpr int32_t kCheckpointLevelIndex = 7;  // area 2-1, a level the combat package leaves alone
constexpr char kCheckpointLevel[] = "action/level/level_2/level_2_1/level/level.lvl";
constexpr float kQuarter = 1.5707964f;

// A yaw about y, then a translation; row 0 is the local x axis.
Matrix4x4 turned(float yaw, float x, float y, float z) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1}};
}
Matrix4x4 checkpointAt() { return turned(kQuarter, 10, 3, 4); }
Matrix4x4 moverAt() { return translation(6, 0, 8); }

// A level entity that saves its value and takes it back.
const char* saverScript() {
  return R"(
Saver = {}
Saver.__index = Saver
function Saver:new() return setmetatable({value = 1}, Saver) end
function Saver:canSaveLoadState() return true end
function Saver:saveState(record) GameWorldSaveLoaderEntry.addS32(record, "valu", self.value) end
function Saver:loadState(record, t) self.value = GameWorldSaveLoaderEntry.getS32(record, "valu") end
)";
}

// A static box whose top is at y = 0, as a body in the physics world (group Static).
PhysicsFile solidFloorFile() {
  PhysicsBody body;
  body.group = 2;
  body.collisionFlags = 1;
  body.transform[13] = -0.5f;
  body.shapes = {physicsPrimitive(0, 40, 0.5f, 40)};
  PhysicsFile file;
  file.kind = 0;
  file.bodies = {body};
  return file;
}

void writeCheckpointLevel() {
  auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
  putPackageFile("action/script/Saver.lua", text(saverScript()));
  putPackageFile("action/level/checkpoint/solid_floor.phy", solidFloorFile().bytes());
  EntFile floor;
  floor.dynamic = 0;
  floor.blocks = {combat::transformBlock()};
  floor.components.push_back({TypePhysicsRigidBody, tag("phys"),
                              {EntFile::text("action/level/checkpoint/solid_floor.phy"), EntFile::number(0, 0)}});
  putPackageFile("action/level/checkpoint/solid_floor.ent", floor.bytes());
  EntFile marker;
  marker.blocks = {combat::transformBlock()};
  putPackageFile("action/level/checkpoint/checkpoint.ent", marker.bytes());
  EntFile mover;
  mover.blocks = {combat::transformBlock()};
  mover.components.push_back(combat::scriptComponent("action/script/Saver.lua"));
  putPackageFile("action/level/checkpoint/mover.ent", mover.bytes());
  LvlFile level = combat::combatLevel();
  level.entries[0] = combat::entry("action/level/checkpoint/solid_floor.ent", "floor", hxMatrix4x4Identity());
  level.entries.push_back(combat::entry("action/level/checkpoint/checkpoint.ent", "checkpoint_1", checkpointAt()));
  level.entries.push_back(combat::entry("action/level/checkpoint/mover.ent", "mover", moverAt()));
  putPackageFile(kCheckpointLevel, level.bytes());
}

float worldTime(const hxGameStateCombat* s) { return s->world->timer.scaledTotalF32; }

bool near(float a, float b, float tolerance = 1e-3f) { return std::fabs(a - b) <= tolerance; }

// Dynamic world entities that no level owns, other than the player and its camera.
uint32_t spawnedCount(const hxGameStateCombat* s) {
  uint32_t n = 0;
  for (const hxGameEntity* e : s->world->dynamicEntities)
    if (!(e->flags & FlagLevel) && e != s->player && std::strcmp(e->getName(), "followCamera") != 0) ++n;
  return n;
}

// The player's script gains the two methods a restore calls.
void addRestoreMethods(CombatRun& run) {
  run.lua("function Player:initSkills() self.skillsInit = (self.skillsInit or 0) + 1 end\n"
          "function Player:getMaxMP() return 6 end");
}

void passCheckPoint(CombatRun& run, const char* name) {
  lua_State* L = run.game->scriptEngine.L;
  lua_pushlightuserdata(L, static_cast<hxGameState*>(run.state));
  lua_setglobal(L, "state");
  run.lua(std::string("GameStateCombat.passCheckPoint(state, '") + name + "')");
}

// Frames of 0.05 s until playerDown has run (at most 5 s).
void waitForDown(CombatRun& run) {
  for (int i = 0; i < 100 && !run.state->playerDownFlag; ++i) run.frame(0.05f);
}

// Ends the fade-out and runs the frame whose update restores.
void finishFadeAndRestore(CombatRun& run) {
  run.game->advanceFade(1.0f);
  run.frame(1.0f / 60.0f);
}

// ---- restores from a checkpoint record

enum class Down { Death, Restart, CompanionDeath };
struct RestoreCase {
  const char* name;
  Down down;
};
RestoreCase gRestore;

void restoreFromCheckpoint(Problems& p, const TempDir&) {
  writeCheckpointLevel();
  CombatCase c;
  c.levelIndex = kCheckpointLevelIndex;
  c.beforeInit = "PlayerMaxMP = 3";
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    hxGameAction* game = run.game;
    if (!s->player || !s->world) return p.expectTrue(false, "the level loaded");
    addRestoreMethods(run);
    run.frame(1.0f / 60.0f);
    // Before the checkpoint: one area, 100 souls, items 2 and 1, the mover's value 1.
    s->chapterStart(worldTime(s), 100.0f);
    s->areaStart(worldTime(s), 60.0f, 10.0f);
    s->souls = 100;
    s->progress->souls = 100;
    s->progress->itemCounts[0] = 2;
    s->progress->itemCounts[4] = 1;
    for (int i = 0; i < 10; ++i) run.frame(1.0f / 60.0f);
    passCheckPoint(run, "checkpoint_1");
    const hxGameWorldSaveLoaderEntry* record = game->saveLoader.findEntry("_gameStateCombatCheckPoint");
    p.expectTrue(record != nullptr, "passCheckPoint wrote the record");
    if (!record) return;
    const float recordTime = record->getF32(hxFourCC("time"));
    const uint32_t hpSlots = s->hud.playerBars.hpSegmentCount;
    const uint32_t mpSlots = s->hud.playerBars.mpSegmentCount;

    // After it: time, another area, souls, an item used, damage, a combo, a new HP slot, a
    // spawned drop, the mover moved and changed, a grab view and a shake.
    for (int i = 0; i < 30; ++i) run.frame(1.0f / 60.0f);
    s->areaStart(worldTime(s), 60.0f, 10.0f);
    s->souls = 150;
    s->progress->souls = 150;
    s->progress->itemCounts[0] = 1;
    s->totals.noItemUsed = 0;
    s->totals.damage = 10.0f;
    s->totals.maxCombo = 12.0f;
    s->totals.bossDefeated = 1;
    const hxCombatLevelTotals atDown = s->totals;
    hxHudCombat::addHpSlot(&s->hud, 1.0f);
    for (int i = 0; i < 10; ++i) s->comboPerformed(worldTime(s), {3, 1, 6}, {0, 0, 1});
    run.frame(1.0f / 60.0f);  // the drop joins the world after the step
    p.expectTrue(spawnedCount(s) > 0, "the tenth hit dropped a heal item");
    hxGameEntity* mover = run.entity("mover");
    hxScriptObject* moverScript = run.script("mover");
    p.expectTrue(mover && moverScript, "the mover");
    if (!mover || !moverScript) return;
    moverScript->setInt("value", 7);
    mover->setWorldTransform(translation(20, 0, 20));
    hxGameCameraBlender* blender = s->world->cameraBlender;
    s->grabCameraActive = 1;
    blender->addCameraSource(0.5f, hxCombatObjectCameraSource, s);
    blender->addShake(1.0f, 5.0f, 3.0f);
    blender->setBossCameraWeight(1.0f);

    // The down.
    switch (gRestore.down) {
      case Down::Death:
        s->areaEnd(worldTime(s), 0);  // a running combo would otherwise end with the death
        run.script(hxPlayerEntityName)->setFloat("HP", 0.0f);
        waitForDown(run);
        p.expectEq(s->totals.deaths, 1u, "a death at HP 0 counts");
        break;
      case Down::Restart:
        run.script(hxPlayerEntityName)->setFloat("HP", 50.0f);
        s->levelEnded = 1;
        p.expectEq(hxCombatPauseEntryEnabled(2, s), 0, "no checkpoint restart once the level ended");
        p.expectEq(hxCombatPauseRestartCheckpoint(s), 0, "nor taken");
        s->levelEnded = 0;
        p.expectEq(hxCombatPauseEntryEnabled(2, s), 1, "the checkpoint restart is offered");
        p.expectTrue(s->hud.pauseMenu.callbacks.onOption2 == hxCombatPauseRestartCheckpoint,
                     "the pause menu's second entry is the checkpoint restart");
        p.expectEq(hxCombatPauseRestartCheckpoint(s), 1, "the restart is taken");
        p.expectEq(hxCombatPauseRestartCheckpoint(s), 1, "a second choice only answers");
        break;
      case Down::CompanionDeath:
        run.script(hxPlayerEntityName)->setFloat("HP", 50.0f);
        run.script(hxCompanionEntityName)->setFloat("HP", 0.0f);
        waitForDown(run);
        break;
    }
    p.expectEq(s->playerDownFlag, 1u, "playerDown ran");
    p.expectTrue(game->fadeActive && game->fadeDirection == 1.0f, "the screen fades out");
    p.expectEq(s->bgmFadeDirection, -1.0f, "the music goes down");
    const bool death = gRestore.down == Down::Death;
    const hxCombatLevelTotals beforeRestore = s->totals;
    finishFadeAndRestore(run);
    p.expectEq(s->playerDownFlag, 0u, "the restore ran and cleared playerDown");

    // Totals: a death keeps them; a restart while alive returns to the checkpoint's.
    const float fixedStep = s->world->fixedStep;
    if (death) {
      p.expectEq(s->totals.deaths, 1u, "one death");
      p.expectEq(s->totals.damage, atDown.damage, "the damage stays");
      p.expectEq(s->totals.startTime, beforeRestore.startTime, "the time spent stays");
    } else {
      p.expectEq(s->totals.deaths, 0u, "no death");
      p.expectEq(s->totals.damage, 0.0f, "damage back");
      p.expectEq(s->totals.maxCombo, 0.0f, "max combo back");
      p.expectEq(s->totals.noItemUsed, 1u, "no item used back");
      p.expectEq(s->totals.bossDefeated, 0u, "boss flag back");
      // The clock resumed at the record's time, then the settling update took one step.
      p.expectTrue(near(worldTime(s) - s->totals.startTime, recordTime + fixedStep),
                   "the level clock resumes at the checkpoint's time after one settling step");
    }
    // The record's values.
    p.expectEq(s->souls, 100u, "souls back");
    p.expectEq(s->progress->souls, 100, "the progress block's souls");
    p.expectEq(s->hud.soulCounter.targetTotal, 100, "the soul counter");
    p.expectEq(int(s->progress->itemCounts[0]), 2, "item 0 back");
    p.expectEq(int(s->progress->itemCounts[4]), 1, "item 4 back");
    p.expectEq(s->segments.size, 1u, "the area started after the checkpoint is dropped");
    p.expectTrue(s->currentSegment == nullptr, "no running area");
    p.expectEq(s->hud.playerBars.hpSegmentCount, hpSlots, "HP slots back");
    p.expectEq(s->hud.playerBars.mpSegmentCount, mpSlots, "MP slots back");
    p.expectEq(spawnedCount(s), 0u, "the spawned drop is destroyed");
    double value = 0;
    moverScript = run.script("mover");
    p.expectTrue(moverScript && moverScript->getNumber("value", &value) && value == 1.0, "the mover's saved value");
    const Matrix4x4* moved = mover->getWorldTransform();
    p.expectTrue(moved && near(moved->m[12], 6) && near(moved->m[14], 8), "the mover at its level transform");
    // The player's script.
    hxScriptObject* playerScript = run.script(hxPlayerEntityName);
    double skills = 0, maxMP = 0;
    p.expectTrue(playerScript && playerScript->getNumber("skillsInit", &skills) && skills == 1.0, "initSkills ran");
    p.expectTrue(playerScript && playerScript->getNumber("MaxMP", &maxMP) && maxMP == 6.0, "MaxMP from getMaxMP");
    // The player on the floor below the checkpoint, the companion one unit along its x axis.
    const Matrix4x4* at = s->player->getWorldTransform();
    p.expectTrue(at && near(at->m[12], 10, 0.05f) && near(at->m[14], 4, 0.05f), "the player below the checkpoint");
    p.expectTrue(at && at->m[13] > -0.05f && at->m[13] < 1.0f,
                 "the player standing on the floor (its ghost's half height above it)");
    const Matrix4x4* companion = run.entity(hxCompanionEntityName) ? run.entity(hxCompanionEntityName)->getWorldTransform() : nullptr;
    p.expectTrue(companion && near(companion->m[12], 10) && near(companion->m[13], 0) && near(companion->m[14], 3),
                 "the companion one unit along the checkpoint's x axis, on the floor");
    // The camera cut: no grab view, sources, shakes or boss camera.
    p.expectEq(s->grabCameraActive, 0u, "no grab view");
    p.expectEq(blender->sources.size, 0u, "no camera source");
    p.expectEq(blender->shakes.size, 0u, "no shake");
    p.expectEq(blender->combatTargets.size, 0u, "no combat target");
    p.expectEq(blender->getBossCameraWeight(), 0.0f, "the boss camera out");
    p.expectTrue(run.entity("followCamera") != nullptr, "the follow camera survives");
    // Back to play, fading in.
    p.expectTrue(game->fadeActive && game->fadeDirection == -1.0f, "the screen fades in");
    p.expectEq(s->paused, 0u, "running");
    p.expectEq(s->actionSet, int32_t(CharacterControls), "character controls");
  };
  runCombat(p, c);
}

class CombatRestore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(CombatRestore, ReturnsTheLevelToTheCheckpointRecord) {
  gRestore = GetParam();
  EXPECT_IN_OWN_PROCESS(restoreFromCheckpoint);
}

INSTANTIATE_TEST_SUITE_P(Downs, CombatRestore,
                         ::testing::Values(RestoreCase{"death", Down::Death}, RestoreCase{"restart", Down::Restart},
                                           RestoreCase{"companion death", Down::CompanionDeath}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// ---- restores without a record: back to the level start

struct StartCase {
  const char* name;
  int32_t levelIndex;
  bool death;
  const char* lacking = nullptr;  // a record naming checkpoint_1 is there, without this value
  bool answersMaxHP = false;  // a restart whose player's getMaxHP answers (a death's always does)
};
StartCase gStart;

void restoreWithoutRecord(Problems& p, const TempDir&) {
  writeCheckpointLevel();
  CombatCase c;
  c.levelIndex = gStart.levelIndex;
  c.beforeInit = "PlayerMaxMP = 3";
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    if (!s->player || !s->world) return p.expectTrue(false, "the level loaded");
    const bool riding = gStart.levelIndex == 10;
    run.frame(1.0f / 60.0f);
    s->chapterStart(worldTime(s), 100.0f);
    for (int i = 0; i < 20; ++i) run.frame(1.0f / 60.0f);
    s->player->setWorldTransform(translation(8, 0, 12));
    s->totals.noItemUsed = 0;
    s->totals.damage = 5.0f;
    const float startTime = s->totals.startTime;
    if (gStart.lacking) {
      // Every value of the record but one, as passCheckPoint writes them.
      hxGameWorldSaveLoader& store = run.game->saveLoader;
      store.clear();
      hxGameWorldSaveLoaderEntry* record = store.createEntry(hxCombatCheckpointRecordName);
      if (!record) return p.expectTrue(false, "a record");
      for (const char* key : {"ckPt", "time", "soul", "area", "HPsl", "MPsl", "itm1", "itm2"}) {
        if (std::strcmp(key, gStart.lacking) == 0) continue;
        if (std::strcmp(key, "ckPt") == 0)
          record->addStr(hxFourCC(key), "checkpoint_1");
        else if (std::strcmp(key, "time") == 0)
          record->addF32(hxFourCC(key), 0.2f);
        else
          record->addS32(hxFourCC(key), 4);
      }
    }
    run.script(hxPlayerEntityName)->setFloat("HP", gStart.death ? 0.0f : 50.0f);
    // No initSkills or getMaxMP, and on the restart a getMaxHP that fails and a MaxMP of 0: the
    // calls are logged, MaxMP keeps its value and the bars read 0 instead of dividing by 0.
    const bool maxHPFails = !gStart.death && !gStart.answersMaxHP;
    if (maxHPFails) {
      run.script(hxPlayerEntityName)->setBool("failMaxHP");
      run.script(hxPlayerEntityName)->setFloat("MaxMP", 0.0f);
    }
    if (gStart.death)
      waitForDown(run);
    else
      hxCombatPauseRestartCheckpoint(s);
    // The music runs down during the fade-out.
    for (int i = 0; i < 20; ++i) run.frame(0.05f);
    p.expectTrue(!s->bgmVoice || !s->bgmVoice->playing, "the music stopped during the fade-out");
    LogCapture log;
    finishFadeAndRestore(run);
    p.expectTrue(log.contains("no checkpoint"), "the missing record is logged");
    if (gStart.lacking) p.expectTrue(log.contains("lacks its value"), "the damaged record is logged");
    const Matrix4x4 start = riding ? combat::ridingStart() : combat::levelStart();
    const Matrix4x4* at = s->player->getWorldTransform();
    p.expectTrue(at && near(at->m[12], start.m[12], 0.05f) && near(at->m[14], start.m[14], 0.05f),
                 "the player back at LevelStart");
    if (gStart.death) {
      p.expectEq(s->totals.deaths, 1u, "one death");
      p.expectEq(s->totals.startTime, startTime, "the time spent stays");
    } else {
      p.expectEq(s->totals.deaths, 0u, "no death");
      p.expectEq(s->totals.noItemUsed, 1u, "no item used, as the level started");
      p.expectEq(s->totals.damage, 0.0f, "no damage, as the level started");
      p.expectTrue(near(worldTime(s) - s->totals.startTime, s->world->fixedStep), "the clock starts again at 0");
    }
    p.expectEq(s->segments.size, 0u, "no area");
    p.expectEq(s->hud.playerBars.hpSegmentCount, 4u, "the level start's HP slots");
    double maxMP = -1;
    run.script(hxPlayerEntityName)->getNumber("MaxMP", &maxMP);
    p.expectEq(maxMP, maxHPFails ? 0.0 : 3.0, "MaxMP kept when getMaxMP cannot be called");
    // The player starts again with the health getMaxHP answers, as at the level start (its HP 0
    // would start the death wait again at once); a getMaxHP that fails leaves the health as it was.
    double hp = -1;
    run.script(hxPlayerEntityName)->getNumber("HP", &hp);
    p.expectEq(hp, maxHPFails ? 50.0 : 100.0, "the player's health after the restore");
    if (s->hud.playerBars.hpBar && s->hud.playerBars.mpBar) {
      p.expectEq(s->hud.playerBars.hpBar->end, maxHPFails ? 0.0f : 1.0f,
                 maxHPFails ? "a failed getMaxHP fills no HP" : "the HP bar full");
      if (maxHPFails) p.expectEq(s->hud.playerBars.mpBar->end, 0.0f, "a MaxMP of 0 fills no MP");
    }
    p.expectEq(s->actionSet, int32_t(riding ? DrivingControls : CharacterControls), "the level's controls");
    // On the riding level the music plays again at once; elsewhere the next area starts it.
    p.expectEq(s->bgmVoice && s->bgmVoice->playing, riding, "the music plays again on the riding level");
    p.expectEq(s->bgmFadeDirection, riding ? 1.0f : -1.0f, "the music's fade direction");
    if (gStart.death) {
      // No second death: the player stands, and 5 s on no death wait has ended in a down.
      for (int i = 0; i < 100; ++i) run.frame(0.05f);
      p.expectEq(s->playerDownFlag, 0u, "no second down");
      p.expectEq(s->totals.deaths, 1u, "still one death");
    }
  };
  runCombat(p, c);
}

class CombatRestoreWithoutRecord : public ::testing::TestWithParam<StartCase> {};

TEST_P(CombatRestoreWithoutRecord, ReturnsToTheLevelStart) {
  gStart = GetParam();
  EXPECT_IN_OWN_PROCESS(restoreWithoutRecord);
}

INSTANTIATE_TEST_SUITE_P(Cases, CombatRestoreWithoutRecord,
                         ::testing::Values(StartCase{"death", kCheckpointLevelIndex, true},
                                           StartCase{"restart", kCheckpointLevelIndex, false},
                                           StartCase{"restart_with_its_health", kCheckpointLevelIndex, false,
                                                     nullptr, true},
                                           StartCase{"riding", 10, false},
                                           StartCase{"damaged", kCheckpointLevelIndex, false, "HPsl"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the tutorial

void tutorialSequences(Problems& p, const TempDir&) {
  CombatCase c;
  c.levelIndex = 1;
  c.kind = hxGameStateKind::CombatTutorial;
  c.body = [](Problems& p, CombatRun& run) {
    auto* s = dynamic_cast<hxGameStateCombatTutorial*>(run.state);
    p.expectTrue(s != nullptr, "the factory builds the tutorial");
    if (!s || !s->world) return;
    p.expectEq(s->hud.hudAlpha, 0.0f, "the HUD hidden");
    p.expectEq(s->hud.hudAlphaTarget, 0.0f, "and staying hidden");
    p.expectEq(s->hud.playerBars.alphaTarget, 0.0f, "the bars hidden");
    p.expectEq(s->hud.soulCounter.alpha + s->hud.soulCounter.alphaTarget, 0.0f, "the soul counter hidden");
    p.expectEq(hxCombatPauseEntryEnabled(2, s), 0, "no checkpoint restart");
    p.expectEq(hxCombatPauseEntryEnabled(3, s), 0, "no level restart");
    p.expectEq(hxCombatPauseRestartCheckpoint(s), 0, "the checkpoint restart is refused");
    p.expectEq(s->playerDownFlag, 0u, "and starts nothing");
    run.frame(1.0f / 60.0f);
    const uint32_t before = spawnedCount(s);
    for (int i = 0; i < 10; ++i) s->comboPerformed(worldTime(s), {3, 1, 6}, {0, 0, 1});
    run.frame(1.0f / 60.0f);
    p.expectEq(spawnedCount(s), before, "a 10-hit combo drops no heal item");

    const hxGameStateKind next = run.game->context->nextKind;
    for (const char* name : {"starter", "ending", "sta", ""}) s->onSequenceFinished(s->world, nullptr, name);
    p.expectEq(s->hud.hudAlphaTarget, 0.0f, "names that only begin alike do nothing");
    p.expectTrue(run.game->context->nextKind == next && !(run.game->stateManager.flags & 1u), "nor leave");
    s->onSequenceFinished(s->world, nullptr, "start");
    p.expectEq(s->hud.hudAlphaTarget, 1.0f, "\"start\" fades the HUD in");
  };
  runCombat(p, c);
}

TEST(CombatTutorial, HidesItsHudUntilStartOffersNoRestartAndDropsNoHealItems) {
  EXPECT_IN_OWN_PROCESS(tutorialSequences);
}

void tutorialEnd(Problems& p, const TempDir& saves) {
  CombatCase c;
  c.levelIndex = 1;
  c.kind = hxGameStateKind::CombatTutorial;
  c.releaseByHand = false;
  c.body = [&saves](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    hxGameAction* game = run.game;
    if (!s->world) return p.expectTrue(false, "the level loaded");
    game->context->progress.areasReached = 0;
    game->fadeActive = 1;  // still fading in from the state before
    game->fadeDirection = -1.0f;
    s->onSequenceFinished(s->world, nullptr, "end");
    p.expectEq(game->fadeValue, 1.0f, "the screen covered");
    p.expectEq(game->quadColor[3], 1.0f, "the fade quad opaque");
    p.expectEq(game->fadeActive, 0u, "at once, not fading");
    game->advanceFade(0.1f);
    p.expectEq(game->quadColor[3], 1.0f, "and it stays so for the frame's fade quad");
    p.expectTrue(game->context->nextKind == hxGameStateKind::ChapterStart, "the chapter start next");
    p.expectEq(game->context->levelIndex, 2, "of area 1-1");
    p.expectEq(int(game->context->progress.areasReached), 1, "the first area reached");
    const SavedPayload<hxSaveGame> saved = readGameSave(saveFile(saves, hxGameSaveFileName));
    if (p.expectRead(saved)) {
      p.expectEq(saved.payload.levelIndex, 2, "game.sav's level index");
      p.expectTrue(saved.payload.progress.areasReached >= 1, "game.sav's areas reached");
    }
    // The change requested runs at the end of the frame: the tutorial goes, the chapter start comes.
    hxGameStateManager& states = game->stateManager;
    p.expectEq(states.flags & 1u, 1u, "a change of state is pending");
    hxGameStateManager::popTopState(uint64_t(uintptr_t(&states)), 0);
    hxGameStateManager::pushRequestedState(uint64_t(uintptr_t(&states)), 0);
    run.state = nullptr;
    p.expectTrue(dynamic_cast<hxGameStateChapterStart*>(states.topState()) != nullptr, "the chapter start is built");
  };
  runCombat(p, c);
}

TEST(CombatTutorial, EndSavesAreaOneOneAndChangesToItsChapterStartAtOnce) { EXPECT_IN_OWN_PROCESS(tutorialEnd); }

}  // namespace
