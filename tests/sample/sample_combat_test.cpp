// The combat area of the generated package read back with the engine's own readers: the level
// of level index 2 with its start point, the templates with their components and attributes,
// the scripts in the engine's script host, the physics definitions and the effects. Each file is
// accepted, unlogged, and holds what its manifest row says; and the manifest check refuses a
// combat level or a player template that lacks what the game reads from them unchecked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "action/data/entity_names.h"
#include "action/data/level_table.h"
#include "action/data/progress.h"
#include "engine/core/engine_systems.h"
#include "engine/core/file_system.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world_manager.h"
#include "engine/particles/particle_effect.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_object.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"
#include "engine/render/camera.h"
#include "tests/sample/free_area.h"
#include "tests/sample/picture.h"
#include "tests/sample/sample_package_fixture.h"
#include "tests/sample/script_world.h"
#include "tests/support/script_host.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_checks.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"

namespace {

// Area 1-1's level, as the game's level table names it.
constexpr const char* kArea11Level = "action/level/level_1/level_1_1/level/level.lvl";
// A file of area 1-N's folder.
const char* areaFile(int number, const char* name) {
  return hxSampleKeep("action/level/level_1/level_1_" + std::to_string(number) + "/level/" + name);
}

float f32Of(const uint8_t* bytes) {
  float f;
  std::memcpy(&f, bytes, sizeof(f));
  return f;
}

std::string tagText(uint32_t tag) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char(tag >> (24 - 8 * i));
  return text;
}

const hxSampleRow* manifestRow(const std::string& path) {
  for (const hxSampleRow& row : hxSampleManifest())
    if (row.path == path) return &row;
  return nullptr;
}

class SampleCombatTest : public SamplePackageTest {
 protected:
  std::vector<uint8_t> bytesOf(const std::string& path) {
    std::vector<uint8_t> bytes = readFileBytes(sharedSamplePackage() + "/" + path);
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
  }
};

// Each area's level: the level table's row of its chapter and number, which names the file the
// area is written to; its entries as made, one "LevelStart", no path, every enemy its level script
// waits for and every checkpoint it passes, and the companion where its layout places her (in
// chapter 1 from area 1-2 on).
TEST_F(SampleCombatTest, TheAreaLevelsStartThePlayerAndHoldTheirEnemies) {
  const std::map<std::string, int> companions = {{"1-1", 0}, {"1-2", 1}, {"1-3", 1}, {"1-4", 1}};
  for (const hxSampleArea& area : hxSampleAreas()) {
    const std::string levelPath = hxSampleAreaPathsOf(area).level;
    SCOPED_TRACE(levelPath);
    int32_t tableIndex = -1;
    for (int32_t index = 0; index < hxLevelCount; ++index) {
      const hxLevelRow* r = hxGetLevelRow(index);
      if (r->kind == hxGameStateKind::Combat && r->chapter == area.chapter && r->area == area.number) tableIndex = index;
    }
    const hxLevelRow* row = hxGetLevelRow(tableIndex);
    ASSERT_NE(row, nullptr) << "the level table plays the area";
    EXPECT_EQ(row->path, levelPath);
    EXPECT_EQ(row->areaSlot, (area.chapter - 1) * 4 + area.number - 1);

    const uint32_t hash = hxHashFnv1a(levelPath.c_str());
    const hxLevelFile* level = worldManager.levelFiles.acquire(levelPath.c_str(), hash);
    ASSERT_NE(level, nullptr);
    const std::vector<hxSampleLevelEntry> entries = hxSampleAreaEntries(area);
    ASSERT_EQ(level->entryCount, entries.size());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < level->entryCount; ++i) {
      SCOPED_TRACE(entries[i].name);
      EXPECT_STREQ(level->entries[i].name, entries[i].name);
      EXPECT_STREQ(level->entries[i].templatePath, entries[i].templatePath);
      EXPECT_EQ(std::memcmp(level->entryMatrices[i].m, entries[i].matrix.m, sizeof(Matrix4x4)), 0);
      names.push_back(level->entries[i].name);
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "LevelStart"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "path_1"), 0) << "foot controls and the foot camera";
    for (const hxSampleSegment& segment : area.segments)
      for (const std::string& enemy : segment.enemies) EXPECT_EQ(std::count(names.begin(), names.end(), enemy), 1) << enemy;
    for (const hxSampleSegment& segment : area.segments) {
      if (!segment.checkpoint.empty()) {
        EXPECT_EQ(std::count(names.begin(), names.end(), segment.checkpoint), 1) << segment.checkpoint;
      }
    }
    const auto known = companions.find(hxSampleAreaLabel(area.chapter, area.number));
    const int companion = known != companions.end()
                              ? known->second
                              : int(std::count_if(entries.begin(), entries.end(), [](const hxSampleLevelEntry& e) {
                                  return std::strcmp(e.name, hxCompanionEntityName) == 0;
                                }));
    EXPECT_EQ(std::count(names.begin(), names.end(), hxCompanionEntityName), companion);
    // The manifest check measures what the file holds.
    EXPECT_EQ(manifestRow(levelPath)->holds, names);
    worldManager.levelFiles.release(hash);
  }
  EXPECT_EQ(log.count(), 0u);
}

// Each template the level names or the combat state loads: its dynamic flag, components in
// order, f32 attributes and, for an entity no component places, its transform block (the level
// script's, through which a restore reaches its script).
TEST_F(SampleCombatTest, EachTemplateHoldsItsComponentsAndAttributes) {
  struct Attribute {
    const char* tag;
    float value;
  };
  struct Case {
    const char* path;
    uint32_t dynamic;
    std::vector<std::pair<uint32_t, const char*>> components;
    std::vector<Attribute> attributes;
    bool transform = false;  // a transform block after the attributes
  };
  // A figure's sounds: one AudioEmitterInfo component each, tagged by what the scripts play it for.
  const std::pair<uint32_t, const char*> kSwing = {TypeAudioEmitterInfo, "sSwg"},
                                         kHurt = {TypeAudioEmitterInfo, "sHrt"},
                                         kDefeat = {TypeAudioEmitterInfo, "sDft"};
  const std::vector<Case> cases = {
      {hxSampleStartTemplate, 0, {}, {}},
      {hxSampleFloorTemplate, 0, {{TypeMesh, "mesh"}, {TypePhysicsRigidBodyScalable, "phys"}}, {}},
      {hxSampleWallTemplate, 0, {{TypeMesh, "mesh"}, {TypePhysicsRigidBodyScalable, "phys"}}, {}},
      {areaFile(1, "level_script.ent"), 1, {{TypeScript, "scpt"}}, {{"area", 1.0f}}, true},
      {hxSampleAmbientTemplate, 0, {{TypeParticleEffect, "efct"}}, {}},
      {hxSamplePlayerTemplate, 1,
       {{TypeScript, "scpt"},
        {TypePhysicsCharacter, "phys"},
        {TypeAnimLayers, "anim"},
        {TypeSkeletalMesh, "mesh"},
        {TypeParticleEffect, "hitf"},
        kSwing,
        kHurt,
        kDefeat},
       {{"cmRd", hxSamplePlayerCameraRadius}, {"cmHg", hxSamplePlayerCameraHeight}}},
      {hxSampleEnemyTemplate, 1,
       {{TypeScript, "scpt"},
        {TypePhysicsCharacter, "phys"},
        {TypeAnimLayers, "anim"},
        {TypeSkeletalMesh, "mesh"},
        kSwing,
        kHurt,
        kDefeat},
       {{"cmRd", hxSampleEnemyCameraRadius},
        {"cmWg", hxSampleEnemyCameraWeight},
        {"cmHg", hxSampleEnemyCameraHeight},
        {"cmUp", hxSampleEnemyCameraUp},
        {"enHP", hxSampleEnemyHP},
        {"enDm", hxSampleEnemyDamage},
        {"enSt", hxSampleEnemyStrikeSeconds},
        {"enSp", hxSampleEnemySpeed}}},
      {hxSampleHealDropTemplate, 1, {{TypeScript, "scpt"}, {TypeMesh, "mesh"}}, {}},
      {hxSampleCrateTemplate, 0, {{TypeMesh, "mesh"}, {TypePhysicsRigidBodyScalable, "phys"}}, {}},
      {hxSampleMagicDropTemplate, 1, {{TypeScript, "scpt"}, {TypeMesh, "mesh"}}, {}},
      {hxSampleGruntTemplate, 1,
       {{TypeBehaviorTree, "scpt"},
        {TypePhysicsCharacter, "phys"},
        {TypeAnimLayers, "anim"},
        {TypeSkeletalMesh, "mesh"},
        {TypeParticleEffect, "hitf"},
        kSwing,
        kHurt,
        kDefeat,
        {TypeAudioEmitterInfo, "sDdg"}},
       {{"cmRd", hxSampleEnemyCameraRadius},
        {"cmWg", hxSampleEnemyCameraWeight},
        {"cmHg", hxSampleEnemyCameraHeight},
        {"cmUp", hxSampleEnemyCameraUp}}},
      {hxSampleCompanionTemplate, 1,
       {{TypeScript, "scpt"},
        {TypePhysicsCharacter, "phys"},
        {TypeAnimLayers, "anim"},
        {TypeSkeletalMesh, "mesh"},
        kSwing,
        kHurt,
        kDefeat},
       {{"HP", hxSampleCompanionHP}}},
      {areaFile(2, "level_script.ent"), 1, {{TypeScript, "scpt"}}, {{"area", 2.0f}}, true},
      {hxSampleBossTemplate, 1,
       {{TypeBehaviorTree, "scpt"},
        {TypePhysicsCharacter, "phys"},
        {TypeAnimLayers, "anim"},
        {TypeSkeletalMesh, "mesh"},
        kSwing,
        kHurt,
        kDefeat,
        {TypeAudioEmitterInfo, "sSlm"}},
       {{"cmRd", hxSampleBossCameraRadius},
        {"cmWg", hxSampleBossCameraWeight},
        {"cmHg", hxSampleBossCameraHeight},
        {"cmUp", hxSampleBossCameraUp}}},
      {hxSampleBendTemplate, 0, {{TypeMesh, "mesh"}, {TypePhysicsRigidBodyScalable, "phys"}}, {}},
      {areaFile(4, "level_script.ent"), 1, {{TypeScript, "scpt"}}, {{"area", 4.0f}}, true},
      {areaFile(3, "level_script.ent"), 1, {{TypeScript, "scpt"}}, {{"area", 3.0f}}, true},
      {areaFile(3, "checkpoint.ent"), 1, {}, {}, true},
      {hxSamplePostTemplate, 0, {{TypeMesh, "mesh"}, {TypePhysicsRigidBodyScalable, "phys"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const uint32_t hash = hxHashFnv1a(c.path);
    const hxEntityTemplate* t = manager.getEntityFile(c.path, hash);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->dynamic, c.dynamic);
    ASSERT_EQ(t->componentCount, c.components.size());
    for (uint32_t i = 0; i < t->componentCount; ++i) {
      EXPECT_EQ(t->componentTypes[i], c.components[i].first);
      EXPECT_EQ(t->componentTags[i], hxFourCC(c.components[i].second));
    }
    ASSERT_EQ(t->blockCount, c.attributes.size() + (c.transform ? 1 : 0));
    if (c.transform) {
      EXPECT_EQ(t->blockKinds[t->blockCount - 1], uint32_t(AttributeMatrix4x4));
      EXPECT_EQ(t->blockTags[t->blockCount - 1], uint32_t(hxTagTransform));
    }
    std::vector<std::string> tags;
    for (uint32_t i = 0; i < c.attributes.size(); ++i) {
      EXPECT_EQ(t->blockKinds[i], uint32_t(AttributeF32));
      EXPECT_EQ(t->blockTags[i], hxFourCC(c.attributes[i].tag));
      EXPECT_EQ(f32Of(t->blockData[i]), c.attributes[i].value);
      tags.push_back(tagText(t->blockTags[i]));
    }
    if (std::strcmp(c.path, hxSamplePlayerTemplate) == 0) {
      EXPECT_EQ(manifestRow(c.path)->holds, tags);
    }
    // The first property of a script, mesh, body or effect names a file the package holds.
    const uint64_t* value = t->propertyValues;
    for (uint32_t i = 0; i < t->componentCount; value += t->propertyCounts[i], ++i) {
      ASSERT_EQ(t->propertyKinds[value - t->propertyValues], uint32_t(PropertyString));
      const std::string named = reinterpret_cast<const char*>(*value);
      EXPECT_NE(manifestRow(named), nullptr) << named;
      if (t->componentTypes[i] == TypeParticleEffect) {
        ASSERT_EQ(t->propertyCounts[i], 18u) << "the effect, its offset and whether it starts enabled";
        EXPECT_EQ(uint32_t(value[17]), std::strcmp(c.path, hxSampleAmbientTemplate) == 0 ? 1u : 0u);
      }
      // A one-shot of the game's: heard within 10 m, no cone, no loop, submix group 1, the end
      // notification (a script's automatic release makes it 0x30000), priority 0x8000.
      if (t->componentTypes[i] == TypeAudioEmitterInfo) {
        ASSERT_EQ(t->propertyCounts[i], 9u);
        const uint32_t distanceBits = uint32_t(value[1]);
        EXPECT_EQ(f32Of(reinterpret_cast<const uint8_t*>(&distanceBits)), 10.0f);
        const uint64_t words[] = {value[2], value[5], value[6], value[7], value[8]};
        EXPECT_EQ(std::vector<uint64_t>(std::begin(words), std::end(words)),
                  std::vector<uint64_t>({0, 0, 1, 1, 0x8000}));
      }
      // The layers on joint LOD 0; the figure posed from the animation only (mode 1), not reset.
      if (t->componentTypes[i] == TypeAnimLayers) {
        ASSERT_EQ(t->propertyCounts[i], 2u);
        EXPECT_EQ(named, hxSampleCharacterLayers);
        EXPECT_EQ(value[1], 0u);
      }
      if (t->componentTypes[i] == TypeSkeletalMesh) {
        ASSERT_EQ(t->propertyCounts[i], 3u);
        const std::string path = c.path;
        EXPECT_EQ(named, path == hxSamplePlayerTemplate      ? hxSamplePlayerFigureLods
                         : path == hxSampleCompanionTemplate ? hxSampleWitchFigureLods
                         : path == hxSampleBossTemplate      ? hxSampleBossFigureLods
                                                             : hxSampleEnemyFigureLods);
        EXPECT_EQ(value[1], 1u);
        EXPECT_EQ(value[2], 0u);
      }
    }
    manager.releaseEntityFile(hash);
  }
  EXPECT_EQ(manager.templates.map.count, 0u);
  EXPECT_EQ(log.count(), 0u);
}

// The scripts load in the engine's script host (which opens no standard library but
// coroutines) and their classes hold the fields and methods the combat state reads.
TEST_F(SampleCombatTest, ScriptClassesHoldWhatTheCombatStateReads) {
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None, &files));
  hxScriptEngine& host = script.host;
  struct Case {
    const char* path;
    const char* className;
    std::vector<const char*> methods;
  };
  const Case cases[] = {
      {hxSamplePlayerScript, "SamplePlayer",
       {"getMaxHP", "initSkills", "getMaxMP", "init", "preUpdate", "addToWorld", "canSaveLoadState", "saveState",
        "loadState"}},
      {hxSampleEnemyScript, "SampleEnemy", {"takeHit", "init", "preUpdate", "addToWorld"}},
      {hxSampleLevelScript, "SampleLevel",
       {"init", "preUpdate", "canSaveLoadState", "saveState", "loadState", "setWorldTransform"}},
      {hxSampleHealDropScript, "SampleDropHeal", {"attactToEntity", "init", "preUpdate"}},
      {hxSampleMagicDropScript, "SampleDropMP", {"attactToEntity", "init", "preUpdate"}},
      {hxSampleGruntScript, "SampleGrunt",
       {"takeHit", "init", "preUpdate", "walkAlong", "play", "strikeTarget", "faceTarget", "addToWorld",
        "canSaveLoadState", "saveState", "loadState"}},
      {hxSampleStrikeScript, "SampleStrike", {"init", "release", "onEnter", "execute"}},
      {hxSampleApproachScript, "SampleApproach", {"init", "release", "execute"}},
      {hxSampleSidestepScript, "SampleSidestep", {"init", "release", "onEnter", "execute"}},
      {hxSampleCompanionScript, "SampleCompanion",
       {"getMaxHP", "init", "preUpdate", "canSaveLoadState", "saveState", "loadState"}},
      {hxSampleBossScript, "SampleBoss",
       {"takeHit", "init", "preUpdate", "walkAlong", "play", "strikeTarget", "faceTarget"}},
      {hxSampleSlamScript, "SampleSlam", {"init", "release", "onEnter", "execute"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(host.loadScript(c.path), 1) << (log.count() ? log.messages().back() : "");
    hxScriptObject* instance = host.createInstance(c.className, c.path);
    ASSERT_NE(instance, nullptr);
    for (const char* method : c.methods) EXPECT_TRUE(instance->hasField(method)) << method;
    if (std::strcmp(c.path, hxSamplePlayerScript) == 0) {
      float hp = 0, mp = -1, maxMp = -1;
      uint8_t grabbed = 1, superMode = 1;
      instance->getFloat("HP", &hp);
      instance->getFloat("MP", &mp);
      instance->getFloat("MaxMP", &maxMp);
      instance->getBool("isGrabbed", &grabbed);
      instance->getBool("isInSuperMode", &superMode);
      EXPECT_EQ(hp, hxSamplePlayerHP);
      EXPECT_EQ(maxMp, 0.0f) << "no magic: no magic drop is made";
      EXPECT_EQ(mp, 0.0f);
      EXPECT_TRUE(instance->hasField("isGrabbed"));
      EXPECT_EQ(grabbed, 0);
      EXPECT_TRUE(instance->hasField("isInSuperMode"));
      EXPECT_EQ(superMode, 0);
    }
    const struct {
      const char* path;
      float hp;
    } healths[] = {{hxSampleEnemyScript, hxSampleEnemyHP},
                   {hxSampleGruntScript, 30.0f},
                   {hxSampleCompanionScript, 60.0f},
                   {hxSampleBossScript, 120.0f}};
    for (const auto& h : healths) {
      if (std::strcmp(c.path, h.path) != 0) continue;
      float hp = 0;
      instance->getFloat("HP", &hp);
      EXPECT_EQ(hp, h.hp);
    }
    host.destroyObject(instance);
    host.unloadScript(c.path);
  }
  script.stopHost();
  EXPECT_EQ(log.count(), 0u);
}

// The driver: steers pad 0 toward the enemy and taps the light attack once it is in reach,
// a frame at 1/60 s, until the level script has ended the chapter or the frames run out. It
// answers whether the chapter ended in time, whether the enemy was removed, the player's hits,
// the combo hits reported, the hit effects fired, the combat state's other calls in order, and
// whether the player's HP fell by exactly the damage reported and stays above 0.
constexpr const char* kScriptFight = R"(
player, enemy, level = SamplePlayer:new(), SampleEnemy:new(), SampleLevel:new()
addEntity(1, "player", 0, -6, player)
addEntity(2, "Enemy", 0, 2, enemy)
addEntity(3, "LevelScript", 0, 0, level)
local timer, frame = {dt = 1 / 60, now = 0}, 0
presses = 0
while frame < 3600 and level.phase ~= 3 do
  frame = frame + 1
  timer.now = frame / 60
  pad.x, pad.y, pad.attack = 0, 0, false
  local e, p = entities[2], entities[1]
  if e then
    local dx, dz = e.x - p.x, e.z - p.z
    local d = (dx * dx + dz * dz) ^ 0.5
    if d > 1.5 then pad.x, pad.y = -dx / d, dz / d else pad.attack = frame % 20 == 0 end
  end
  if pad.attack then presses = presses + 1 end
  if entities[1] then player:preUpdate(timer) end
  if entities[2] then enemy:preUpdate(timer) end
  level:preUpdate(timer)
end
return frame < 3600, entities[2] == nil, player.hits, combos, effects, table.concat(calls, " "),
       player.HP == 100 - damage, player.HP > 0
)";

TEST_F(SampleCombatTest, ThePlayersHitsBringTheEnemyDownAndTheLevelScriptEndsTheArea) {
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None, &files));
  hxScriptEngine& host = script.host;
  startScriptWorld(&host);
  for (const char* path : {hxSamplePlayerScript, hxSampleEnemyScript, hxSampleLevelScript})
    ASSERT_EQ(host.loadScript(path), 1) << path;
  const int hits = int(hxSampleEnemyHP / hxSamplePlayerDamage);
  EXPECT_EQ(runLuaChunk(host.L, kScriptFight),
            "true,true," + std::to_string(hits) + "," + std::to_string(hits) + "," + std::to_string(hits) +
                ",chapterStart pass " + hxSampleStartCheckpointName + " playBGM areaStart areaEnd chapterEnd,true,true");
  // The figures' states: each walks up first and stops; the enemy strikes as soon as the two are
  // in reach, so the player recoils before its first swing. A swing for every press of the
  // attack and every strike of the enemy's, a recoil for a hit taken (unless a swing starts on
  // that frame), each started over; walk and idle only when they change. The enemy's last hit
  // fells it without a recoil.
  EXPECT_EQ(runLuaChunk(host.L, R"(
    local function count(list, fade) local n = 0 for k = 1, #list do if list[k] == fade then n = n + 1 end end return n end
    local function changesOnly(list)
      local last
      for k = 1, #list do
        local f = list[k]
        if (f == "walk false" or f == "idle false") and f == last then return false end
        if f ~= "walk false" and f ~= "idle false" and f ~= "strike true" and f ~= "hit true" then return false end
        last = f
      end
      return true
    end
    local p, e = fades["player"], fades["Enemy"]
    return p[1], p[2], p[3], count(p, "strike true") == presses, count(p, "hit true") >= 1,
           count(p, "hit true") <= damage, e[1], count(e, "strike true") == damage, count(e, "hit true") >= 1,
           count(e, "hit true") <= player.hits - 1, changesOnly(p), changesOnly(e))"),
            "walk false,idle false,hit true,true,true,true,walk false,true,true,true,true,true");
  // A heal drop handed the player flies to it, heals it and removes itself; a magic drop gives
  // no MP beyond the player's MaxMP of 0.
  for (const char* path : {hxSampleHealDropScript, hxSampleMagicDropScript})
    ASSERT_EQ(host.loadScript(path), 1) << path;
  EXPECT_EQ(runLuaChunk(host.L, R"(
    player.HP = 50
    local heal, magic = SampleDropHeal:new(), SampleDropMP:new()
    addEntity(4, "heal", 4, 4, heal)
    addEntity(5, "magic", -4, 4, magic)
    heal:attactToEntity(1, Vector3.create(4, 1, 4), Vector3.create(0, 0, 1))
    magic:attactToEntity(1, Vector3.create(-4, 1, 4), Vector3.create(0, 0, 1))
    local timer, frame = {dt = 1 / 60, now = 0}, 0
    while frame < 600 and (entities[4] or entities[5]) do
      frame = frame + 1
      if entities[4] then heal:preUpdate(timer) end
      if entities[5] then magic:preUpdate(timer) end
    end
    return entities[4] == nil, entities[5] == nil, player.HP, player.MP)"),
            "true,true,70,0");
  // The hit effect bursts on the enemy's near face (its centre less a radius, 0.4, towards the
  // player) at the hit height (1.5, high on the figure where the follow camera sees over the
  // player), given in the player's own space: onto its right, up and forward axes. Hand values,
  // the player's origin at the centre height 0.9 unless said: 0.6 up; an enemy 1.2 ahead gives
  // 0.8 ahead; one at (0.6, 0.8), 1 away, gives 0.6 of that; a player turned a quarter about y
  // (forward +x, right -z) sees the +z point on its -x; a player standing at 1.0 sees the burst
  // 0.5 above its origin.
  EXPECT_EQ(runLuaChunk(host.L, R"(
    local quarter = {Vector3.create(0, 0, -1), Vector3.create(0, 1, 0), Vector3.create(1, 0, 0)}
    local function burst(ex, ez, y, axes)
      local p = entities[1]
      p.x, p.y, p.z, p.axes = 0, y, 0, axes
      player.facingX, player.facingZ = ex, ez
      addEntity(6, "Enemy", ex, ez, SampleEnemy:new())
      offset = nil
      player:attack({dt = 1 / 60, now = 0}, 1, MANAGER, WORLD, 10)
      GameWorld.removeEntityAndDestroy(WORLD, 6)
      return offset and offset.x .. " " .. offset.y .. " " .. offset.z or "none"
    end
    return burst(0, 1.2, 0.9), burst(0.6, 0.8, 0.9), burst(0, 1.2, 0.9, quarter), burst(0, 1.2, 1.0))"),
            "0 0.6 0.8,0.36 0.6 0.48,-0.8 0.6 0,0 0.5 0.8");
  // The heavy attack (action 14) takes twice the light attack's 10 and is one more combo hit; a
  // dummy made of the enemy by its attributes (health 40, no damage, no strikes, no walking)
  // stands where it was put, never strikes the player beside it, and falls to four light hits
  // (a press every tenth frame: the fourth, at frame 40, fells it that frame).
  EXPECT_EQ(runLuaChunk(host.L, R"(
    local p = entities[1]
    p.x, p.y, p.z, p.axes = 0, 0.9, 0, nil
    player.facingX, player.facingZ = 0, 1
    local foe = SampleEnemy:new()
    addEntity(7, "Enemy", 0, 1.2, foe)
    local before, heavies = combos, player.heavyAttacks
    pad.x, pad.y, pad.attack, pad.heavy = 0, 0, false, true
    player:preUpdate({dt = 1 / 60, now = 100})
    pad.heavy = false
    local heavy = foe.HP .. " " .. (combos - before) .. " " .. (player.heavyAttacks - heavies)
    GameWorld.removeEntityAndDestroy(WORLD, 7)
    local dummy = SampleEnemy:new()
    addEntity(8, "Dummy", 0, 1.2, dummy)
    entities[8].attributes = {enHP = 40, enDm = 0, enSt = 0, enSp = 0}
    local hpBefore, damageBefore = player.HP, damage
    for frame = 1, 300 do dummy:preUpdate({dt = 1 / 60, now = 200 + frame / 60}) end
    local e = entities[8]
    local swings = 0
    local list = fades["Dummy"] or {}
    for k = 1, #list do if list[k] == "strike true" then swings = swings + 1 end end
    local stood = e.x == 0 and e.z == 1.2 and player.HP == hpBefore and damage == damageBefore and swings == 0
    local hp = dummy.HP
    local frame = 0
    while entities[8] and frame < 60 do
      frame = frame + 1
      pad.attack = frame % 10 == 0
      player:preUpdate({dt = 1 / 60, now = 300 + frame / 60})
      dummy:preUpdate({dt = 1 / 60, now = 300 + frame / 60})
    end
    pad.attack = false
    return heavy, hp, stood, entities[8] == nil, frame)"),
            "60 1 1,40,true,true,40");
  script.stopHost();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The player's figure turns to face the way it walks, as the engine's character turns (a
// positive rate turns the front, +z, toward +x), through the smaller angle at 1800 degrees a
// second, a turn shorter than the frame spread over the frame: whichever way it walks, it faces
// that way within 0.1 s (six frames of 1/60 s). Hand values for the first frame's turn: from
// facing north (+z), a walk toward +x (the stick's left) is +90 degrees, 0.05 s at +1800; toward
// -x -90; from facing +x, a walk north is -90; north-west +45, 0.025 s; from 170 degrees (just
// east of south, seen from +x) to -170 the short way is +20 across the half turn, over the frame
// at +1200; south from north is a half turn, either way, 0.1 s.
TEST_F(SampleCombatTest, ThePlayerTurnsTheShortWayToFaceWhereItWalksWithinATenthOfASecond) {
  struct Case {
    const char* what;
    float heading;     // degrees from +z toward +x that it faces at first
    float padX, padY;  // the stick: without a view, right walks toward -x, up toward +z
    float rate;        // of the first frame's turn, degrees per second (0: 1800 either way)
    float seconds;     // the first frame's turn's time
  };
  const Case cases[] = {
      {"toward +x from north", 0, -1, 0, 1800, 0.05f},
      {"toward -x from north", 0, 1, 0, -1800, 0.05f},
      {"north from +x", 90, 0, 1, -1800, 0.05f},
      {"north-west from north", 0, -0.70710678f, 0.70710678f, 1800, 0.025f},
      {"across the half turn", 170, 0.17364818f, -0.98480775f, 1200, 1.0f / 60},
      {"south from north", 0, 0, -1, 0, 0.1f},
  };
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None, &files));
  hxScriptEngine& host = script.host;
  startScriptWorld(&host);
  ASSERT_EQ(host.loadScript(hxSamplePlayerScript), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char chunk[2048];
    std::snprintf(chunk, sizeof(chunk), R"(
      entities, names, turns = {}, {}, {}
      local player = SamplePlayer:new()
      addEntity(1, "player", 0, 0, player)
      local cos, sin = cosSinDegrees(%.9g)
      entities[1].axes = {Vector3.create(cos, 0, -sin), Vector3.create(0, 1, 0), Vector3.create(sin, 0, cos)}
      player.facingX, player.facingZ = sin, cos
      pad.x, pad.y, pad.attack, pad.heavy = %.9g, %.9g, false, false
      for frame = 1, 6 do player:preUpdate({dt = 1 / 60, now = frame / 60}) end
      pad.x, pad.y = 0, 0
      local f, x, z = entities[1].axes[3], -(%.9g), %.9g
      local first = turns[1] or {rate = 0, seconds = 0}
      return first.rate, first.seconds, atan2Degrees(f.z * x - f.x * z, f.x * x + f.z * z))",
                  double(c.heading), double(c.padX), double(c.padY), double(c.padX), double(c.padY));
    double rate = 0, seconds = 0, off = 0;
    const std::string answer = runLuaChunk(host.L, chunk);
    ASSERT_EQ(std::sscanf(answer.c_str(), "%lf,%lf,%lf", &rate, &seconds, &off), 3)
        << answer << (log.messages().empty() ? "" : ": " + log.messages().back());
    if (c.rate != 0) {
      EXPECT_NEAR(rate, c.rate, 0.1) << "the first frame's turn";
    } else {
      EXPECT_NEAR(std::fabs(rate), 1800, 0.1) << "the first frame's turn";
    }
    EXPECT_NEAR(seconds, c.seconds, 1e-4) << "the first frame's turn";
    EXPECT_NEAR(off, 0, 1) << "degrees between its front and the way it walked after 0.1 s";
  }
  script.stopHost();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// A camera standing at eye, turned yaw degrees from north (+z) toward +x and looking down pitch
// degrees, with the picture's right level (no roll): the halls' cameras at yaw 0 (their right
// toward -x). Its picture is 16:9 at the fight cameras' field of view.
hxGfxCamera viewAt(const Vector3& eye, float yaw, float pitch) {
  const float y = yaw * 0.017453292f, d = pitch * 0.017453292f;
  const Vector3 f = {std::sin(y) * std::cos(d), -std::sin(d), std::cos(y) * std::cos(d)};
  const Vector3 s = {-std::cos(y), 0, std::sin(y)};
  const Vector3 u = hxCross(s, f);
  hxGfxCamera camera;
  camera.setView({{s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0,  //
                   -hxDot(s, eye), -hxDot(u, eye), hxDot(f, eye), 1}});
  camera.setPerspectiveProjection(hxSampleHallSouthRig.fov, 16.0f / 9.0f, hxSampleFightCameraNear,
                                  hxSampleFightCameraFar);
  return camera;
}

// A camera looking at the player's middle (at the origin, 0.9 up) along its yaw and pitch from
// back metres away.
hxGfxCamera viewOfPlayer(float back, float yaw, float pitch) {
  const float y = yaw * 0.017453292f, d = pitch * 0.017453292f;
  const Vector3 f = {std::sin(y) * std::cos(d), -std::sin(d), std::cos(y) * std::cos(d)};
  return viewAt(Vector3{0, hxSampleCharacterCentre, 0} - f * back, yaw, pitch);
}

// Each move key walks the player toward its side of the picture, whatever the view: the player's
// middle, projected, moves up the picture for up (W), down for down, right for right, left for
// left, each more along its own axis than across it (within 45 degrees of its side). The views:
// a hall's camera (the moves stay what they are, up north and right toward -x), the boss camera
// low behind the player, looking along a wall with its pitch flattened, a strip's camera 70
// degrees down turned by a foe's framing, and a camera looking straight down. Each key held 30
// frames from the origin.
TEST_F(SampleCombatTest, EachMoveKeyWalksThePlayerTowardItsSideOfThePicture) {
  struct View {
    const char* what;
    hxGfxCamera camera;
  };
  const View views[] = {
      {"a hall's camera", viewOfPlayer(9.9f, 0, 45)},
      {"the boss camera along a wall", viewOfPlayer(9.5f, 98, 5)},
      {"a strip's camera turned by the framing", viewOfPlayer(10.6f, -40, 70)},
      {"straight down, turned a half turn", viewOfPlayer(9.0f, 180, 90)},
  };
  struct Key {
    const char* name;
    float x, y;  // its side of the picture
  };
  const Key keys[] = {{"up", 0, 1}, {"down", 0, -1}, {"left", -1, 0}, {"right", 1, 0}};
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None, &files));
  hxScriptEngine& host = script.host;
  startScriptWorld(&host);
  ASSERT_EQ(host.loadScript(hxSamplePlayerScript), 1);
  for (const View& v : views)
    for (const Key& k : keys) {
      SCOPED_TRACE(std::string(v.what) + ", " + k.name);
      const std::string answer = runLuaChunk(host.L, R"(
        entities, names, turns = {}, {}, {}
        local player = SamplePlayer:new()
        addEntity(1, "player", 0, 0, player)
        local view = )" + luaView(v.camera) + R"(
        pad.x, pad.y, pad.attack, pad.heavy = 0, 0, false, false
        pad.)" + k.name + R"( = true
        for frame = 1, 30 do player:preUpdate({dt = 1 / 60, now = frame / 60}, view) end
        pad.)" + k.name + R"( = false
        return entities[1].x, entities[1].z)");
      double x = 0, z = 0;
      ASSERT_EQ(std::sscanf(answer.c_str(), "%lf,%lf", &x, &z), 2) << answer;
      const InPicture from = inPicture(v.camera, {0, hxSampleCharacterCentre, 0});
      const InPicture to = inPicture(v.camera, {float(x), hxSampleCharacterCentre, float(z)});
      const float along = (to.x - from.x) * k.x + (to.y - from.y) * k.y;
      const float across = std::fabs((to.x - from.x) * k.y - (to.y - from.y) * k.x);
      EXPECT_GT(along, across) << "walked to (" << x << ", " << z << "): in the picture " << to.x - from.x << ", "
                               << to.y - from.y;
    }
  script.stopHost();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// A walk under way keeps the ground way it took when the pad was pushed while the view turns, and
// while the pad turns within 45 degrees; let go, or turned farther, it takes the view's ways anew.
// The views: a hall's camera (up north, right toward -x) and one turned a quarter to look toward
// +x (right toward +z). Each phase 10 frames, the way walked in the world, (x, z), by hand.
TEST_F(SampleCombatTest, AHeldMoveKeepsItsWayWhileTheViewTurns) {
  const hxGfxCamera north = viewOfPlayer(9.9f, 0, 45), east = viewOfPlayer(9.9f, 90, 45);
  struct Phase {
    const char* what;
    const hxGfxCamera* view;
    bool right;        // the right key held
    float padX, padY;  // the stick
    float x, z;        // the way walked
  };
  constexpr float kCos30 = 0.8660254f;
  const Phase phases[] = {
      {"right under the hall's camera", &north, true, 0, 0, -1, 0},
      {"held on as the view turns a quarter", &east, true, 0, 0, -1, 0},
      {"let go", &east, false, 0, 0, 0, 0},
      {"pressed again", &east, true, 0, 0, 0, 1},
      {"the stick 30 degrees up from it", &north, false, kCos30, 0.5f, 0.5f, kCos30},
      {"the stick 60 degrees up from it", &north, false, 0.5f, kCos30, -0.5f, kCos30},
  };
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None, &files));
  hxScriptEngine& host = script.host;
  startScriptWorld(&host);
  ASSERT_EQ(host.loadScript(hxSamplePlayerScript), 1);
  ASSERT_EQ(runLuaChunk(host.L, R"(
    entities, names, turns = {}, {}, {}
    player, now = SamplePlayer:new(), 0
    addEntity(1, "player", 0, 0, player)
    pad.x, pad.y, pad.attack, pad.heavy = 0, 0, false, false)"), "");
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.what);
    char chunk[256];
    std::snprintf(chunk, sizeof(chunk), "pad.right, pad.x, pad.y = %s, %.9g, %.9g\n", phase.right ? "true" : "false",
                  double(phase.padX), double(phase.padY));
    const std::string answer = runLuaChunk(host.L, chunk + std::string("local view = ") + luaView(*phase.view) + R"(
      local x, z = entities[1].x, entities[1].z
      for frame = 1, 10 do now = now + 1 / 60 player:preUpdate({dt = 1 / 60, now = now}, view) end
      return entities[1].x - x, entities[1].z - z)");
    double dx = 0, dz = 0;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%lf,%lf", &dx, &dz), 2) << answer;
    const double length = std::sqrt(dx * dx + dz * dz);
    if (phase.x == 0 && phase.z == 0) {
      EXPECT_EQ(length, 0.0) << "it stands";
      continue;
    }
    ASSERT_GT(length, 0.0) << "it walks";
    EXPECT_NEAR(dx / length, phase.x, 1e-4);
    EXPECT_NEAR(dz / length, phase.z, 1e-4);
  }
  script.stopHost();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The level script in a boss's area (area 4): its music plays from the first frame, while the boss
// still sleeps; until the boss wakes the fight camera frames no foe beyond the distance it wakes
// at; the boss's fight starts in the frame the level script finds the boss's script awake (the
// boss wakes itself), showing the bar full and framing foes across the arena (30 m); from the next
// frame it weights the boss camera 1 while the way behind the player, away from the boss, is clear
// for it and 0 while it is not, and frames foes the less the nearer that way is blocked, down to
// the distance the boss wakes at (12 m) against a wall (a ray that meets the level halfway: 21 m);
// each loss of the boss's health sets the bar to HP / 120; the boss gone (fallen) sets
// the bar to 0, reports it defeated, hides the bar and the boss camera, and ends the area; the
// chapter ends in the same frame, at the area's end, without its own panel (which follows the
// area's as it closes), so the level is won from the boss's fall. Without the boss the area starts
// at once and never ends: a boss that is not there cannot fall, which the script tells the combat
// state first. Each run
// writes the calls made while the boss slept, then all; then come the frames from the area's end
// to the chapter's end of the run with the boss; last, what a restore (the level's entities put
// back, the level script's setWorldTransform) made of the awake, hurt boss, with no checkpoint
// passed and with one.
constexpr const char* kBossArea = R"(
local NULL_BLENDER = {}
GameWorld.getCameraBlender = function() return NULL_BLENDER end
GameCameraBlender = {setBossCameraWeight = function(b, w) calls[#calls + 1] = "weight " .. w end}
GameStateCombat.gameShowBossHp = function(s, v) calls[#calls + 1] = "show" end
GameStateCombat.gameHideBossHp = function(s, v) calls[#calls + 1] = "hide" end
GameStateCombat.gameBossDefeated = function(s) calls[#calls + 1] = "defeated" end
GameStateCombat.gameSetBossHpBarPercentage = function(s, i, f) calls[#calls + 1] = "bar " .. f end
GameStateCombat.setCameraCombatTargetFadeOutDistance = function(s, d) calls[#calls + 1] = "fade " .. d end
rays, blocked = {}, false
GameWorld.rayQueryPhysics = function(w, from, to, group, mask)
  rays[#rays + 1] = table.concat({from.x, from.y, from.z, ">", to.x, to.y, to.z, group, mask}, " ")
  return NULL, from, from, blocked and 0.5 or 1
end
GameStateCombat.gameAreaEnd = function(s, t)
  areaStarted, areaEndAt, areaEndFrame = false, t, frame
  calls[#calls + 1] = "areaEnd"
end
GameStateCombat.gameChapterEnd = function(s, t, showResult)
  calls[#calls + 1] = (t == areaEndAt and "chapterEnd" or "chapterEnd at another time than the area's") ..
                      (showResult and " with its panel" or "")
  gaps[#gaps + 1] = frame - areaEndFrame
end
gaps = {}
local function run(withBoss)
  entities, names, calls = {}, {}, {}
  local level, boss = SampleLevel:new(), {HP = 120, maxHP = 120, asleep = true}
  addEntity(1, "player", 0, -6, {init = function() end})
  entities[1].attributes = {cmRd = 0.9, cmHg = -0.9}
  addEntity(3, "LevelScript", 0, 0, level)
  entities[3].attributes = {area = 4}
  if withBoss then addEntity(2, "Boss", 0, 7, {init = function() end}) entities[2].script = {object = boss} end
  local timer = {dt = 1 / 60, now = 0}
  frame = 0
  local function step(n) for k = 1, n do frame = frame + 1 timer.now = frame / 60 level:preUpdate(timer) end end
  step(10)                                  -- asleep: waiting
  local waited = #calls
  boss.asleep = false                       -- awake: the fight starts
  step(1)
  if withBoss then
    boss.HP = 90 step(1)
    boss.HP = 85 step(1)
    blocked = true step(1)                  -- no loss, no new bar; no room behind the player
    blocked = false step(1)
    GameWorld.removeEntityAndDestroy(WORLD, 2)
    step(1)
  end
  step(420)
  return waited .. ": " .. table.concat(calls, ", ")
end
local function restored(passed)
  entities, names, calls = {}, {}, {}
  local level, boss = SampleLevel:new(), {HP = 120, maxHP = 120, asleep = true}
  function boss:sleep() self.asleep = true end
  function boss:standAgain() self.HP = self.maxHP self:sleep() end
  addEntity(1, "player", 0, -6, {init = function() end})
  addEntity(3, "LevelScript", 0, 0, level)
  entities[3].attributes = {area = 4}
  addEntity(2, "Boss", 0, 7, {init = function() end}) entities[2].script = {object = boss}
  level:preUpdate({dt = 1 / 60, now = 1 / 60})
  boss.asleep = false
  level:preUpdate({dt = 1 / 60, now = 2 / 60})
  boss.HP, level.passed = 90, passed
  level:setWorldTransform(nil)
  return (boss.asleep and "asleep again at " or "awake at ") .. boss.HP
end
return run(true), run(false), gaps[1], restored(nil), restored(1), rays[1], rays[2]
)";

TEST_F(SampleCombatTest, TheLevelScriptRunsTheBossesBarAndCamera) {
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None, &files));
  hxScriptEngine& host = script.host;
  startScriptWorld(&host);
  ASSERT_EQ(host.loadScript(hxSampleLevelScript), 1);
  const std::string runs = runLuaChunk(host.L, kBossArea);
  const std::string start = std::string("chapterStart, pass ") + hxSampleStartCheckpointName + ", playBGM";
  const std::string calls =
      "4: " + start + ", fade 12, areaStart, show, bar 1, fade 30, weight 1, bar 0.75, bar 0.70833333333333, "
      "weight 0, fade 21, weight 1, fade 30, bar 0, defeated, hide, weight 0, areaEnd, chapterEnd,"
      "6: told: area 1-4 cannot be won: 'Boss' (" + std::string(hxSampleBossTemplate) +
      ") is not in the level, " + start + ", fade 12, areaStart,";
  ASSERT_EQ(runs.substr(0, calls.size()), calls) << runs;
  int gap = 0;
  ASSERT_EQ(std::sscanf(runs.c_str() + calls.size(), "%d", &gap), 1) << runs;
  EXPECT_EQ(gap, 0) << "frames from the area's end to the chapter's";
  // Restored to the level start (no checkpoint passed), the boss stands again at full health;
  // restored to a checkpoint, it keeps the health the checkpoint's record gives it.
  EXPECT_NE(runs.find(",asleep again at 120,asleep again at 90,"), std::string::npos) << runs;
  // The boss camera's room, which the framing's reach follows too, is looked for by one ray from the
  // player's aim (cmHg -0.9 over its middle at 0.9) 1.5 of its camera radii (cmRd 0.9) up, away
  // from the boss (north of it) to 10.5 radii and 1.5 m beyond, against the level's static geometry
  // (group 1, mask 2): as the fight starts, and every frame after.
  EXPECT_NE(runs.find(",0 1.35 -6 > 0 1.35 -16.95 1 2,0 1.35 -6 > 0 1.35 -16.95 1 2"), std::string::npos) << runs;
  script.stopHost();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The level script names an area of any chapter by its chapter and number, read from its row's
// key: the area after the sample's last (2-1 beside chapter 1, row 5 of the table), made from a
// record with area 1-2's grunts, without its grunts tells the combat state so of both.
TEST_F(SampleCombatTest, TheLevelScriptNamesAnAreaOfAnotherChapterByItsChapter) {
  const FreeArea free = freeArea();
  ASSERT_GE(free.levelIndex, 0);
  std::vector<hxSampleArea> areas = hxSampleAreas();
  areas.push_back(recordAt(free, *hxSampleAreaAt(1, 2)));
  hxSampleAreasInUse inUse(areas);
  std::vector<unsigned char> region(16 << 20);
  hxScriptEngine host;
  ASSERT_TRUE(host.init(nullptr, &files, region.data(), region.size()));
  startScriptWorld(&host);
  EXPECT_EQ(runLuaChunk(host.L, hxSampleScriptSource(hxSampleLevelScript)), "");
  EXPECT_EQ(runLuaChunk(host.L, R"(
    entities, names, calls = {}, {}, {}
    local level = SampleLevel:new()
    addEntity(1, "player", 0, -6, {init = function() end})
    addEntity(3, "LevelScript", 0, 0, level)
    entities[3].attributes = {area = )" + std::to_string(free.slot + 1) + R"(}
    level:preUpdate({dt = 1 / 60, now = 1 / 60})
    return table.concat(calls, " | "))"),
            "told: area " + std::to_string(free.chapter) + "-" + std::to_string(free.number) +
                " cannot be won: 'Grunt_1' (" + hxSampleGruntTemplate + ") is not in the level, 'Grunt_2' (" +
                hxSampleGruntTemplate + ") is not in the level | chapterStart | pass " + hxSampleStartCheckpointName +
                " | playBGM | areaStart");
  host.release();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The companion between the player and a foe 2 m ahead of it, which the player has struck: she
// leaves the player's line to the foe for a place at her side of it, a metre or more off it, where
// she strikes: a grunt from within her reach of 2 m, no nearer than 1.2 m (three quarters of her
// reach, less the half metre she stops within); the boss, which keeps her 3.2 m back, from between
// 3.2 m and 3.8 m (her reach against it 4.2 m), at once and 1.5 s later: two strikes of 5 in two
// seconds.
constexpr const char* kCompanionAndBoss = R"(
local function run(name, keepBack, near, far)
  entities, names, calls = {}, {}, {}
  local companion, foe = SampleCompanion:new(), {HP = 120, keepBack = keepBack}
  function foe:takeHit(amount) self.HP = self.HP - amount end
  addEntity(1, "player", 0, -1, {init = function() end, struckLast = foe})
  addEntity(2, name, 0, 1, {init = function() end})
  entities[2].script = {object = foe}
  addEntity(4, "chr02", 0, -0.5, companion)
  for frame = 1, 120 do companion:preUpdate({dt = 1 / 60, now = frame / 60}) end
  local x, z = entities[4].x, entities[4].z
  local d = Maths.sqrtF32(x * x + (1 - z) * (1 - z))
  local placed = d >= near and d <= far and (x >= 1 or x <= -1)
  return (placed and "kept" or (d .. " from it, " .. x .. " off the line")) .. " " .. foe.HP
end
return run("Grunt_1", nil, 1.2, 2.0), run("Boss", 3.2, 3.2, 3.8)
)";

// What the chunk answers, run in the stand-in world with the package's scripts loaded.
std::string withScripts(hxFileSystem* files, std::initializer_list<const char*> paths, const char* chunk) {
  TestScriptHost script;
  if (!script.startHost(TestScriptClasses::None, files)) return "no host";
  startScriptWorld(&script.host);
  for (const char* path : paths)
    if (script.host.loadScript(path) != 1) {
      script.stopHost();
      return std::string("no script ") + path;
    }
  const std::string answer = runLuaChunk(script.host.L, chunk);
  script.stopHost();
  return answer;
}
std::string withCompanion(hxFileSystem* files, const char* chunk) {
  return withScripts(files, {hxSampleCompanionScript}, chunk);
}

// A foe that wakes (the boss) sleeps from its first update: its blackboard's 'targ' is its own
// place (its tree idles) until the player stands within 12 m of it along the ground, or until it
// has slept 5 s of game time; the companion near it does not wake it, nor draw it once awake (its
// 'targ' the player's place). Put to sleep again (as a restore does), it sleeps its 5 s again from
// its next update. A grunt never sleeps. Updated every 1/8 s (exact in binary) with the player
// standing, each run writes each change between asleep and awake: its update (0 the first) and the
// z of the 'targ' written then.
constexpr const char* kFoesWake = R"(
local board = {}
AiBehaviorTreeBlackboard = {setValueVector3 = function(b, key, v) board[key] = v end}
GameEntityComponentBehaviorTree = {getBlackboard = function() return board end}
local function run(class, playerZ, companionZ, sleepAt)
  entities, names, calls = {}, {}, {}
  local foe = class:new()
  addEntity(1, "player", 0, playerZ, {HP = 100, init = function() end})
  if companionZ then addEntity(4, "chr02", 1.5, companionZ, {HP = 100, init = function() end}) end
  addEntity(2, "Foe", 0, 0, foe)
  local changes, was = {}, nil
  for tick = 0, 100 do
    if tick == sleepAt then foe:sleep() end
    foe:preUpdate({dt = 0.125, now = tick / 8})
    local state = board.targ.z == 0 and "asleep" or "awake"
    if state ~= was then changes[#changes + 1] = state .. " " .. tick .. " " .. board.targ.z end
    was = state
  end
  return table.concat(changes, " | ")
end
return run(SampleBoss, 12.5), run(SampleBoss, 12), run(SampleBoss, 12.5, 11), run(SampleBoss, 12.5, nil, 44),
       run(SampleGrunt, 20)
)";

TEST_F(SampleCombatTest, TheBossSleepsUntilThePlayerComesNearOrItsSecondsHavePassed) {
  EXPECT_EQ(withScripts(&files, {hxSampleBossScript, hxSampleGruntScript}, kFoesWake),
            "asleep 0 0 | awake 40 12.5,"
            "awake 0 12,"
            "asleep 0 0 | awake 40 12.5,"
            "asleep 0 0 | awake 40 12.5 | asleep 44 0 | awake 84 12.5,"
            "awake 0 20");
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// Area 1-3's level script with its grunts where the level puts them and the player striking:
// area B's grunts are held from the first frame, asleep and taking no hit, though the player stands
// beside one and strikes it; once area A's grunt has fallen, the checkpoint passes when the player
// stands beyond the post's line across the hall, or within 1.5 m short of it, wherever along it,
// and area B begins a second later, letting its grunts go, so the player's strike lands (30 less
// 10). Each run answers the calls of its first 74 frames, area B's grunt's health after the strike
// during area A, whether it slept then, and its health after the strike at the end.
constexpr const char* kLongHallAreas = R"(
local board = {}
AiBehaviorTreeBlackboard = {setValueVector3 = function(b, key, v) board[key] = v end}
GameEntityComponentBehaviorTree = {getBlackboard = function() return board end}
return function(px, pz)
  entities, names, calls = {}, {}, {}
  local level, player, grunts = SampleLevel:new(), SamplePlayer:new(), {}
  addEntity(1, "player", places.LevelStart[1], places.LevelStart[2], player)
  for k = 1, 3 do
    grunts[k] = SampleGrunt:new()
    local at = places["Grunt_" .. k]
    addEntity(10 + k, "Grunt_" .. k, at[1], at[2], grunts[k])
  end
  addEntity(5, "Checkpoint_1", places.Checkpoint_1[1], places.Checkpoint_1[2], {init = function() end})
  addEntity(3, "LevelScript", 0, 0, level)
  entities[3].attributes = {area = 3}
  local step = framesOf({level, grunts[1], grunts[2], grunts[3], player})
  -- The player a metre south of Grunt_2, facing it, strikes once.
  local function strike()
    strikeFrom(player, places.Grunt_2[1], places.Grunt_2[2], step)
    return grunts[2].HP
  end
  step(1)
  local during, slept = strike(), grunts[2].asleep
  entities[1].x, entities[1].z = px, pz
  GameWorld.removeEntityAndDestroy(WORLD, 11)
  step(72)
  local seen = table.concat(calls, ", ")
  return seen .. "; " .. during .. (slept and " asleep" or " awake") .. "; " .. strike()
end
)";

TEST_F(SampleCombatTest, AreaOneThreesGruntsAreHeldUntilTheirAreaBeginsAfterThePostsLine) {
  const hxSampleArea* area = hxSampleAreaAt(1, 3);
  ASSERT_NE(area, nullptr);
  std::string places = "places = {";
  for (const hxSampleLevelEntry& e : hxSampleAreaEntries(*area)) {
    char place[128];
    std::snprintf(place, sizeof(place), "%s = {%.9g, %.9g}, ", e.name, double(e.matrix.m[12]), double(e.matrix.m[14]));
    if (std::strchr(e.name, ' ') == nullptr) places += place;
  }
  places += "}\n";
  // The post stands at (0, 11.5): its line across the hall is z = 11.5, facing north.
  struct Case {
    const char* what;
    float x, z;
    bool passes;
  };
  const Case cases[] = {
      {"5 m beside the post, on its line", 5, 11.5f, true},
      {"at the north wall, west", -6, 29, true},
      {"1.4 m short of its line", 0, 10.1f, true},
      {"2 m short of its line, 5 m beside the post", 5, 9.5f, false},
  };
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None, &files));
  startScriptWorld(&script.host);
  for (const char* path : {hxSampleLevelScript, hxSampleGruntScript, hxSamplePlayerScript})
    ASSERT_EQ(script.host.loadScript(path), 1) << path;
  ASSERT_EQ(runLuaChunk(script.host.L, places + "run = (function() " + kLongHallAreas + " end)()"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char call[96];
    std::snprintf(call, sizeof(call), "return run(%.9g, %.9g)", double(c.x), double(c.z));
    const std::string start = std::string("chapterStart, pass ") + hxSampleStartCheckpointName + ", playBGM";
    EXPECT_EQ(runLuaChunk(script.host.L, call),
              c.passes ? start + ", areaStart, areaEnd, pass Checkpoint_1, playBGM, areaStart; 30 asleep; 20"
                       : start + ", areaStart, areaEnd; 30 asleep; 30");
  }
  script.stopHost();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// A restore to the level start (the level script's setWorldTransform, no checkpoint passed) stands
// area 1-1's enemy, driven by its own script, again at full health, as it stands the grunts: the
// area's health, or that its attributes give it. Each run answers its health once hit for 10 and
// once restored.
constexpr const char* kEnemyRestored = R"(
local function restored(attributes)
  entities, names, calls = {}, {}, {}
  local level, enemy = SampleLevel:new(), SampleEnemy:new()
  addEntity(1, "player", 0, -6, {init = function() end})
  addEntity(2, "Enemy", 0, 7, enemy)
  entities[2].attributes = attributes
  addEntity(3, "LevelScript", 0, 0, level)
  entities[3].attributes = {area = 1}
  local timer = {dt = 1 / 60, now = 1 / 60}
  enemy:preUpdate(timer)
  level:preUpdate(timer)
  enemy:takeHit(10)
  local hurt = enemy.HP
  level:setWorldTransform(nil)
  return hurt .. " " .. enemy.HP
end
return restored(nil), restored({enHP = 40})
)";

TEST_F(SampleCombatTest, ARestoreToTheLevelStartStandsTheEnemyAgainAtFullHealth) {
  char expected[64];
  std::snprintf(expected, sizeof(expected), "%g %g,30 40", double(hxSampleEnemyHP - 10), double(hxSampleEnemyHP));
  EXPECT_EQ(withScripts(&files, {hxSampleEnemyScript, hxSampleLevelScript}, kEnemyRestored), expected);
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

TEST_F(SampleCombatTest, TheCompanionKeepsBackFromTheBoss) {
  EXPECT_EQ(withCompanion(&files, kCompanionAndBoss), "kept 110,kept 110");
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The companion beside a player who stands still, 2.2 m from a foe it has struck that stands too,
// the camera behind the player and off to one side (as the boss's camera looks at the fight): she
// strikes the foe every 1.5 s for 5 until it falls, a grunt's 30 in six strikes, the boss's 120
// (kept 3.2 m back) in 24, the last 34.5 s after the first.
constexpr const char* kCompanionStrikesOn = R"(
GfxCamera = {getPos = function(camera) return camera.eye end}
local function run(name, keepBack, hp)
  entities, names, calls = {}, {}, {}
  local companion, foe = SampleCompanion:new(), {HP = hp, keepBack = keepBack}
  function foe:takeHit(amount) self.HP = self.HP - amount end
  addEntity(1, "player", 0, -3.4, {init = function() end, struckLast = foe})
  addEntity(2, name, 0, -1.2, {init = function() end})
  entities[2].script = {object = foe}
  addEntity(4, "chr02", 1.5, -4, companion)
  local camera = {eye = Vector3.create(-6.9, 4, -8.2)}
  for frame = 1, 60 * 40 do companion:preUpdate({dt = 1 / 60, now = frame / 60}, camera) end
  return foe.HP
end
return run("Grunt_1", nil, 30), run("Boss", 3.2, 120)
)";

TEST_F(SampleCombatTest, TheCompanionStrikesAStandingFoeUntilItFalls) {
  EXPECT_EQ(withCompanion(&files, kCompanionStrikesOn), "0,0");
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// A grunt goes for the player, though the companion stands nearer (1.4 m against 3 m). A strike of
// hers (her handle given with the hit) it answers with its next strike while she stands within its
// reach (1.8 m): its target is she until that strike has gone at her; a hit from afar waits for her
// to come near, and falling she is owed nothing more. The player's hits never turn it from the
// player, and a restore (its state loaded from a checkpoint) forgets a strike of hers it owed.
// Each step updates the grunt and writes whom its 'targ' names; the answer takes 2 of her 60,
// which the combat state never hears of.
constexpr const char* kGruntTargets = R"(
local board = {}
AiBehaviorTreeBlackboard = {setValueVector3 = function(b, key, v) board[key] = v end}
GameEntityComponentBehaviorTree = {getBlackboard = function() return board end}
entities, names, calls = {}, {}, {}
local grunt, her = SampleGrunt:new(), {HP = 60, init = function() end}
addEntity(1, "player", 0, 3, {HP = 100, init = function() end})
addEntity(4, "chr02", 1, 1, her)
addEntity(2, "Grunt_1", 0, 0, grunt)
local seen, tick = {}, 0
local function look(what)
  tick = tick + 1
  grunt:preUpdate({dt = 0.125, now = tick / 8})
  local t, p, c = board.targ, entities[1], entities[4]
  local who = (t.x == p.x and t.z == p.z) and "player" or (t.x == c.x and t.z == c.z) and "her" or "?"
  seen[#seen + 1] = what .. ": " .. who
end
local function place(x, z) entities[4].x, entities[4].z = x, z end
look("first")
grunt:takeHit(5, 4) look("struck by her")
grunt:strikeTarget() look("answered, her HP " .. her.HP)
place(2.5, 0) grunt:takeHit(5, 4) look("struck from afar")
place(1, 0) look("she comes near")
her.HP = 0 look("she falls")
her.HP = 60 look("she stands again")
grunt:takeHit(10) look("the player's hit")
GameWorldSaveLoaderEntry = {getF32 = function(record, key) return record[key] end}
grunt:takeHit(5, 4) grunt:loadState({HP = 20}, 0) look("struck by her, then restored")
return table.concat(seen, " | ") .. "; damage reported " .. damage
)";

TEST_F(SampleCombatTest, AGruntGoesForThePlayerAndAnswersTheCompanionsStrikeOnce) {
  EXPECT_EQ(withScripts(&files, {hxSampleGruntScript}, kGruntTargets),
            "first: player | struck by her: her | answered, her HP 58: player | struck from afar: player | "
            "she comes near: her | she falls: player | she stands again: player | the player's hit: player | "
            "struck by her, then restored: player; damage reported 0");
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The companion beside the player with two grunts within her reach (1.4 m and 1.6 m away) for 4 s:
// she strikes only the one the player struck last, or one striking her (its target her handle),
// every 1.5 s from her first frame, three strikes of 5, each with her handle; with neither, or the
// player's last foe fallen, she strikes no one. Each run writes both grunts' health and the striker
// a hit named.
constexpr const char* kCompanionChoosesHerFoe = R"(
local function run(struck, striking, fallen)
  entities, names, calls = {}, {}, {}
  local companion, player = SampleCompanion:new(), {init = function() end}
  local foes = {near = {HP = 30}, far = {HP = 30}}
  for _, foe in pairs(foes) do function foe:takeHit(amount, by) self.HP, self.by = self.HP - amount, by end end
  addEntity(1, "player", 0, -1, player)
  addEntity(2, "Grunt_1", -0.5, 1, {init = function() end}) entities[2].script = {object = foes.near}
  addEntity(3, "Grunt_2", 1, 1.5, {init = function() end}) entities[3].script = {object = foes.far}
  addEntity(4, "chr02", 0.5, 0, companion)
  player.struckLast = foes[struck]
  if striking then foes[striking].target = 4 end
  if fallen then foes[fallen].HP = 0 end
  for frame = 1, 240 do companion:preUpdate({dt = 1 / 60, now = frame / 60}) end
  return foes.near.HP .. " " .. foes.far.HP .. " " .. (foes.near.by or foes.far.by or "none")
end
return run(nil), run("far"), run(nil, "far"), run("near", nil, "near")
)";

TEST_F(SampleCombatTest, TheCompanionStrikesOnlyThePlayersLastFoeOrOneStrikingHer) {
  EXPECT_EQ(withCompanion(&files, kCompanionChoosesHerFoe), "30 30 none,30 15 4,30 15 4,0 30 none");
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// A restore hands the player and the companion the health the checkpoint's record holds when it is
// a finite number above 0, at most the figure's maximum (the player's 100, hers 60); a record that
// holds her or it down (0, or less), lacks the key (the engine's reader gives 0), or holds a NaN
// (which never starts a death wait) or an infinite health gives the figure its maximum instead.
// Each row writes the health after the restore, the player's then hers: 80 is above her maximum
// alone, 250 above both.
constexpr const char* kRestoredHealth = R"(
GameWorldSaveLoaderEntry = {getF32 = function(record, key) return record[key] or 0 end}
local records = {{HP = 40}, {HP = 0}, {HP = -3}, {}, {HP = 0 / 0}, {HP = 1 / 0}, {HP = 80}, {HP = 250}}
local seen = {}
for k = 1, #records do
  local player, companion = SamplePlayer:new(), SampleCompanion:new()
  player.HP, companion.HP = 0, 0
  player:loadState(records[k], 0)
  companion:loadState(records[k], 0)
  seen[k] = player.HP .. " " .. companion.HP
end
return table.concat(seen, ", ")
)";

TEST_F(SampleCombatTest, ARestoreGivesAFigureAtMostItsMaximumAndItsMaximumWhenRecordedWithoutHealth) {
  EXPECT_EQ(withScripts(&files, {hxSamplePlayerScript, hxSampleCompanionScript}, kRestoredHealth),
            "40 40, 100 60, 100 60, 100 60, 100 60, 100 60, 80 60, 100 60");
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The player with its up key held and the companion at her place beside it, each at HP 0 for 30
// frames: the figure goes down at once (its states fade to "down", restarted, once) and walks no
// more, and at its first update with health again it stands, idle. Each row writes the figure's
// fades and how far it walked while down.
constexpr const char* kGoingDown = R"(
local function run(class, name)
  entities, names, calls, fades = {}, {}, {}, {}
  local figure = class:new()
  addEntity(1, "player", 0, 0, name == "player" and figure or {HP = 100, init = function() end})
  if name == "chr02" then addEntity(4, "chr02", 2, 0, figure) end
  local me = entities[names[name]]
  figure:preUpdate({dt = 1 / 60, now = 0})
  figure.HP = 0
  local x, z = me.x, me.z
  pad.up = true
  for frame = 1, 30 do figure:preUpdate({dt = 1 / 60, now = frame / 60}) end
  local walked = ((me.x - x) ^ 2 + (me.z - z) ^ 2) ^ 0.5
  figure.HP = 50
  pad.up = false
  figure:preUpdate({dt = 1 / 60, now = 31 / 60})
  return name .. ": " .. table.concat(fades[name], " ") .. ", walked " .. walked
end
return run(SamplePlayer, "player"), run(SampleCompanion, "chr02")
)";

TEST_F(SampleCombatTest, AFigureAtNoHealthGoesDownStaysThereAndStandsAgainWithHealth) {
  EXPECT_EQ(withScripts(&files, {hxSamplePlayerScript, hxSampleCompanionScript}, kGoingDown),
            "player: idle false down true idle false, walked 0,chr02: idle false down true idle false, walked 0");
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The fight's numbers: the enemy goes down within nine hits, so no combo reaches the tenth hit
// that drops items, and its strikes over the longest fight the play-through allows (3,600
// frames) leave the player standing.
TEST(SampleCombatNumbers, TheEnemyFallsBeforeADropAndThePlayerSurvives) {
  const float hits = hxSampleEnemyHP / hxSamplePlayerDamage;
  EXPECT_GT(hits, 0.0f);
  EXPECT_LE(hits, 9.0f);
  const float strikes = 3600.0f / 60.0f / hxSampleEnemyStrikeSeconds + 1;
  EXPECT_LT(strikes * hxSampleEnemyDamage, hxSamplePlayerHP);
}

TEST_F(SampleCombatTest, PhysicsDefinitionsAreStaticBoxesAndACapsuleCharacter) {
  struct Case {
    const char* path;
    uint32_t kind;
  };
  for (const Case& c : {Case{hxSampleFloorPhysics, 0}, Case{hxSampleWallPhysics, 0}, Case{hxSampleBendPhysics, 0},
                        Case{hxSampleCratePhysics, 0}, Case{hxSamplePostPhysics, 0}, Case{hxSampleCharacterPhysics, 2},
                        Case{hxSampleBossPhysics, 2}}) {
    SCOPED_TRACE(c.path);
    const std::vector<uint8_t> bytes = bytesOf(c.path);
    hxPhysicsDefinition* d = hxReadPhysicsDefinition(heap.get(), bytes.data(), bytes.size(), c.path);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, c.kind);
    if (c.kind == 0) {
      ASSERT_EQ(d->bodyCount, 1u);
      EXPECT_EQ(d->constraintCount, 0u);
      ASSERT_EQ(d->bodies[0].shapes.count, 1u);
      EXPECT_EQ(d->bodies[0].shapes.records[0].type, uint32_t(hxShapeBox));
      EXPECT_EQ(d->bodies[0].mass, 0.0f) << "no mass: static";
    } else {
      ASSERT_EQ(d->ghost.shapes.count, 1u);
      EXPECT_EQ(d->ghost.shapes.records[0].type, uint32_t(hxShapeCapsule));
      // The boss's capsule half as large again as the characters' one: radius 0.6, straight 1.5.
      const bool boss = std::strcmp(c.path, hxSampleBossPhysics) == 0;
      EXPECT_EQ(d->ghost.shapes.records[0].params[0], boss ? 0.6f : hxSampleCharacterRadius);
      EXPECT_EQ(d->ghost.shapes.records[0].params[1], boss ? 1.5f : hxSampleCharacterHeight);
    }
    hxFreePhysicsDefinition(heap.get(), d);
  }
  EXPECT_EQ(log.count(), 0u);
}

// The physics engine makes the objects the components ask for from the package's files: a
// static rigid body for the floor and the walls, a character for the player and the enemy.
TEST_F(SampleCombatTest, ThePhysicsEngineMakesEachObject) {
  constexpr uint64_t kRegionSize = 4 << 20;
  void* region = std::aligned_alloc(64, kRegionSize);
  hxPhysicsEngine engine;
  ASSERT_TRUE(engine.startup(region, kRegionSize, nullptr, &files));
  struct Case {
    const char* path;
    uint32_t kind;
  };
  for (const Case& c : {Case{hxSampleFloorPhysics, hxPhysicsObjectRigidBody}, Case{hxSampleWallPhysics, hxPhysicsObjectRigidBody},
                        Case{hxSampleCharacterPhysics, hxPhysicsObjectCharacter}}) {
    SCOPED_TRACE(c.path);
    hxPhysicsObject* object = engine.createObject(c.path);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind, c.kind);
    engine.destroyObject(object);
  }
  EXPECT_EQ(engine.loadedCount, 0u);
  engine.shutdown();
  std::free(region);
  EXPECT_EQ(log.count(), 0u);
}

// The ambient effect's smoke is unlit (level 0) in its pale grey, the hit effect lit at level 2,
// both camera-aligned and depth-sorted, each with a texture of the package; the ambient effect's
// second emitter is its shards'. The smoke is pulled up and the sparks fall: nothing pulls
// either sideways.
TEST_F(SampleCombatTest, EffectsAreDepthSortedBillboards) {
  struct Case {
    const char* path;
    uint32_t lighting;
    const char* texture;
    uint32_t emitters;
    float gravity[3];
  };
  for (const Case& c : {Case{hxSampleAmbientEffect, 0, hxSampleAmbientTexture, 2, {0, 1, 0}},
                        Case{hxSampleHitEffect, 2, hxSampleHitTexture, 1, {0, -9.8f, 0}}}) {
    SCOPED_TRACE(c.path);
    const std::vector<uint8_t> bytes = bytesOf(c.path);
    hxParticleEffectFile f{};
    ASSERT_TRUE(hxParseParticleEffectFile(heap.get(), bytes.data(), bytes.size(), c.path, 1u << 20, &f));
    ASSERT_EQ(f.emitterCount, c.emitters);
    const hxParticleEmitterDef& e = f.emitters[0];
    EXPECT_EQ(e.lightingLevel, c.lighting);
    EXPECT_EQ(e.type, uint32_t(EmitterBillboard));
    EXPECT_EQ(e.alignment, uint32_t(AlignCamera));
    EXPECT_TRUE(e.flags & hxParticleDepthSort);
    EXPECT_STREQ(f.names[0].texture, c.texture);
    EXPECT_NE(manifestRow(std::string(c.texture) + "_win_d3d"), nullptr);
    const float* gravity = e.curves.billboard.gravity;
    EXPECT_EQ(std::vector<float>(gravity, gravity + 3), std::vector<float>(c.gravity, c.gravity + 3));
    if (c.lighting == 0) {
      const hxParticleCurve<3>& colour = e.curves.billboard.head.colour;
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(colour.k0[k] == 0.6f && colour.k1[k] == 0.6f && colour.k2[k] == 0.6f) << "grey, channel " << k;
    }
    hxFreeParticleEffectFile(heap.get(), &f);
  }
  EXPECT_EQ(log.count(), 0u);
}

// The ambient effect's shards: a depth-sorted mesh emitter lit per instance (level 3: mesh
// emitters take levels 0 and 3 only) drawing the shard model with one cell of the 2 x 2 atlas per
// shard, endless at 6 a second, each living 3 s.
TEST_F(SampleCombatTest, TheAmbientEffectsShardsAreALitMeshEmitter) {
  const std::vector<uint8_t> bytes = bytesOf(hxSampleAmbientEffect);
  hxParticleEffectFile f{};
  ASSERT_TRUE(hxParseParticleEffectFile(heap.get(), bytes.data(), bytes.size(), hxSampleAmbientEffect, 1u << 20, &f));
  ASSERT_EQ(f.emitterCount, 2u);
  const hxParticleEmitterDef& e = f.emitters[1];
  EXPECT_EQ(e.type, uint32_t(EmitterMesh));
  EXPECT_EQ(e.lightingLevel, uint32_t(ParticleLightingBentNormals));
  EXPECT_TRUE(e.flags & hxParticleDepthSort);
  EXPECT_EQ(e.atlasRows, 2u);
  EXPECT_EQ(e.atlasColumns, 2u);
  EXPECT_EQ(e.frameRate, 0.0f) << "a shard keeps its cell";
  const hxParticleMeshCurves& c = e.curves.mesh;
  EXPECT_EQ(c.rate, 6.0f);
  EXPECT_EQ(c.lifeMin, 3.0f);
  EXPECT_EQ(c.lifeMax, 3.0f);
  EXPECT_EQ(c.head.duration, 3.4e38f) << "endless";
  EXPECT_EQ(c.head.frameMin, 0.0f);
  EXPECT_GT(c.head.frameMax, 3.0f);
  EXPECT_LT(c.head.frameMax, 4.0f) << "frames 0 to 3: the four cells";
  EXPECT_GE(e.maxParticles, 18u) << "6 a second for 3 s";
  for (int k = 0; k < 3; ++k) EXPECT_GT(c.scale.k1[k], 0.0f);
  EXPECT_STREQ(f.names[1].texture, hxSampleShardTexture);
  EXPECT_STREQ(f.names[1].meshModel, hxSampleShardModel);
  EXPECT_STREQ(f.names[1].meshAnimation, "");
  EXPECT_EQ(e.mesh.localSpace, 0u);
  hxFreeParticleEffectFile(heap.get(), &f);

  EXPECT_EQ(log.count(), 0u);
}

// Every file the area's content names is in the package: the level's templates, and the
// scripts, models, physics and effects the templates name.
TEST(SampleCombatRows, NameOnlyFilesOfThePackage) {
  std::vector<hxSampleRow> rows = hxSampleCombatRows();
  for (hxSampleRow& row : hxSampleAreaRows()) rows.push_back(std::move(row));
  for (hxSampleRow& r : hxSampleCharacterRows()) rows.push_back(std::move(r));
  for (const hxSampleRow& row : rows) {
    for (const hxSampleFieldName& f : row.fixedNames) {
      // An entity's name and a set's base name (its variants' prefix) name no file.
      if (std::strcmp(f.field, "entity name") == 0 || std::strcmp(f.field, "shader-set base name") == 0) continue;
      // A texture is named by its logical name; the cache opens it with the platform's suffix.
      const bool texture = std::strcmp(f.field, "texture name") == 0;
      EXPECT_NE(manifestRow(texture ? f.name + "_win_d3d" : f.name), nullptr) << row.path << " names " << f.name;
    }
  }
}

// The combat rows with the characters', area 1-1's rows and the chapter-start atlases of the
// area, which the check asks of an area level.
std::vector<hxSampleRow> combatRowsWithChapterStart() {
  std::vector<hxSampleRow> rows = hxSampleCombatRows();
  for (hxSampleRow& r : hxSampleCharacterRows()) rows.push_back(std::move(r));
  hxSampleAddAreaRows(*hxSampleAreaAt(1, 1), &rows);
  for (const hxSampleRow& r : hxSampleTextureRows())
    if (r.path.find("/chapter_start_1_1") != std::string::npos) rows.push_back(r);
  return rows;
}

// A combat level without "LevelStart", or a player template without 'cmRd' or 'cmHg', never
// ships: the manifest check refuses it, naming the file.
TEST(SampleCombatRows, TheCheckRefusesALevelWithoutStartOrAPlayerWithoutCameraAttributes) {
  std::string error;
  ASSERT_TRUE(hxSampleCheckRows(combatRowsWithChapterStart(), &error)) << error;
  struct Case {
    const char* path;
    const char* dropped;
    const char* message;
  };
  const Case cases[] = {
      {kArea11Level, "LevelStart", "has no entity \"LevelStart\""},
      {hxSamplePlayerTemplate, "cmRd", "has no attribute 'cmRd'"},
      {hxSamplePlayerTemplate, "cmHg", "has no attribute 'cmHg'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped);
    std::vector<hxSampleRow> rows = combatRowsWithChapterStart();
    for (hxSampleRow& row : rows)
      if (row.path == c.path) row.holds.erase(std::remove(row.holds.begin(), row.holds.end(), c.dropped), row.holds.end());
    error.clear();
    EXPECT_FALSE(hxSampleCheckRows(rows, &error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    TempDir dir;
    std::string message;
    EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitFailed);
    EXPECT_FALSE(dir.exists("package"));
  }
}

// A template of a drawn box and, when body is not 0, a rigid body of that component type.
template <uint32_t Body>
std::vector<uint8_t> boxTemplate() {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back({TypeMesh, hxFourCC("mesh"), {EntFile::text("box.lod")}});
  if (Body) f.components.push_back({Body, hxFourCC("phys"), {EntFile::text("box.phy"), hxSampleWord(0)}});
  return f.bytes();
}

// A combat level on one floor of 20 m by 20 m, its top at y = 0: the start, a crate standing on
// the floor (of the template crate), a lamp hung above a figure's height and a backdrop standing
// beyond the floor (both drawn only), and a wall half as long as its box (of the template wall).
std::vector<hxSampleRow> propRows(const char* crate, const char* wall) {
  hxSampleRow level{"level/hall.lvl", "test", "test", "test", hxSampleNameFree,
                    [] { return std::vector<uint8_t>(); }, {}, hxSampleContentCombatLevel, {"LevelStart"}};
  level.facts = [crate, wall] {
    hxSampleFacts facts;
    facts.entities = {{"LevelStart", "level/start.ent"},
                      {"Crate_1", crate, translation(-9, 0.5f, 3)},
                      {"Lamp", "level/drawn.ent", translation(0, 2.5f, 0)},
                      {"Backdrop", "level/drawn.ent", translation(0, 0, 14)},
                      {"Wall_E", wall, {{0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10.25f, 1.5f, 0, 1}}}};
    facts.floors = {{-10, 10, -10, 10, 0}};
    return facts;
  };
  return {level,
          {"level/start.ent", "test", "test", "test", hxSampleNameFree, [] { return EntFile().bytes(); }},
          {"level/drawn.ent", "test", "test", "test", hxSampleNameFree, boxTemplate<0>},
          {"level/solid.ent", "test", "test", "test", hxSampleNameFree, boxTemplate<TypePhysicsRigidBody>},
          {"level/scalable.ent", "test", "test", "test", hxSampleNameFree, boxTemplate<TypePhysicsRigidBodyScalable>}};
}

// A drawn box standing on a combat level's floor below a figure's height has a body, or the
// figures walk into it; a rigid body whose entity the level scales is the scalable one, for the
// library takes no scale in a body's place. Either refusal names the level and the entity.
TEST(SampleCombatRows, TheCheckRefusesAFloorPropWithoutABodyAndAScaledPlainBody) {
  struct Case {
    const char* what;
    const char* crate;
    const char* wall;
    const char* message;  // empty: the rows pass
  };
  const Case cases[] = {
      {"solid props, the wall scalable", "level/solid.ent", "level/scalable.ent", ""},
      {"a crate drawn only", "level/drawn.ent", "level/scalable.ent",
       "the combat level level/hall.lvl holds the floor prop Crate_1 (template level/drawn.ent) without a body"},
      {"a scaled plain body", "level/solid.ent", "level/solid.ent",
       "the combat level level/hall.lvl scales the entity Wall_E (template level/solid.ent), whose PhysicsRigidBody "
       "takes no scale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const bool accepted = hxSampleCheckRows(propRows(c.crate, c.wall), &error);
    EXPECT_EQ(accepted, !*c.message) << error;
    if (*c.message) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

// A level drawing a box of 4 x 3 x 0.5 m (its LOD description's row holds the size) at each of the
// entities, each placed by its matrix.
std::vector<hxSampleRow> drawnBoxRows(const std::vector<hxSampleEntityFact>& boxes) {
  hxSampleRow level{"level/boxes.lvl", "test", "test", "test", hxSampleNameFree, [] { return std::vector<uint8_t>(); }};
  level.facts = [boxes] {
    hxSampleFacts facts;
    facts.entities = boxes;
    return facts;
  };
  hxSampleRow lods{"box.lod", "test", "test", "test", hxSampleNameFree, [] { return std::vector<uint8_t>(); }};
  lods.facts = [] {
    hxSampleFacts facts;
    facts.box = {4, 3, 0.5f};
    return facts;
  };
  return {level, lods, {"level/box.ent", "test", "test", "test", hxSampleNameFree, boxTemplate<0>}};
}

// Two boxes a level draws never have faces that face the same way, lie in one plane (within 1 mm)
// and share an area: the refusal names the level and both boxes. Walls along x and z meet with the
// one reaching over the other's end; a piece turned 15 degrees over a wall's end stands apart from
// it in height by 1 cm.
TEST(SampleCombatRows, TheCheckRefusesTwoBoxesDrawnOverEachOtherInOnePlane) {
  // A box of the 4 m length along x scaled by s and moved to (x, 1.5, z); turned a quarter (its
  // length along z); turned by 15 degrees more, its height scaled by up.
  const auto along = [](float s, float x, float z) {
    return Matrix4x4{{s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 1.5f, z, 1}};
  };
  const auto across = [](float s, float x, float z) {
    return Matrix4x4{{0, 0, -s, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, 1.5f, z, 1}};
  };
  const auto leaning = [](float up) {
    const float c = 0.96592583f, n = 0.25881905f;
    return Matrix4x4{{-n, 0, -c, 0, 0, up, 0, 0, c, 0, -n, 0, 1.9f, 1.5f, -0.5f, 1}};
  };
  const hxSampleEntityFact north{"Wall_N", "level/box.ent", along(1.25f, 0, 2.25f)};
  struct Case {
    const char* what;
    hxSampleEntityFact other;
    const char* message;  // empty: the rows pass
  };
  const Case cases[] = {
      {"a wall between the ends of the other", {"Wall_E", "level/box.ent", across(1, 2.25f, 0)}, ""},
      {"walls overlapping at the corner", {"Wall_E", "level/box.ent", across(1.25f, 2.25f, 0)},
       "the level level/boxes.lvl draws the boxes Wall_N (template level/box.ent) and Wall_E (template "
       "level/box.ent) with "},
      {"a piece as high as the wall", {"Piece", "level/box.ent", leaning(1)}, "draws the boxes Wall_E"},
      {"a piece 0.5 mm higher", {"Piece", "level/box.ent", leaning(3.001f / 3)}, "and Piece (template"},
      {"a piece 1 cm higher", {"Piece", "level/box.ent", leaning(3.02f / 3)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<hxSampleEntityFact> boxes = {north, {"Wall_E", "level/box.ent", across(1, 2.25f, 0)}};
    if (std::strcmp(c.other.name.c_str(), "Wall_E") == 0)
      boxes[1] = c.other;
    else
      boxes.push_back(c.other);
    std::string error;
    const bool accepted = hxSampleCheckRows(drawnBoxRows(boxes), &error);
    EXPECT_EQ(accepted, !*c.message) << error;
    if (*c.message) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

// The level names its one light map (irradiance, then mask) and puts the floor's LOD 0 in it,
// the uv1 taken as it is; no other entry overrides anything.
TEST_F(SampleCombatTest, TheFloorIsLightMappedByTheLevelsOneLightMap) {
  const uint32_t hash = hxHashFnv1a(kArea11Level);
  const hxLevelFile* level = worldManager.levelFiles.acquire(kArea11Level, hash);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->version, 3u);
  ASSERT_EQ(level->lightMapCount, 1u);
  EXPECT_STREQ(level->lightMapNames[0], hxSampleLightMapIrradiance);
  EXPECT_STREQ(level->lightMapNames[1], hxSampleLightMapMask);
  for (uint32_t i = 0; i < level->entryCount; ++i) {
    const hxLevelEntry& e = level->entries[i];
    SCOPED_TRACE(e.name);
    if (std::strcmp(e.name, "Floor") != 0) {
      EXPECT_EQ(e.componentOverrideCount, 0u);
      continue;
    }
    ASSERT_EQ(e.componentOverrideCount, 1u);
    const hxComponentOverride& o = e.componentOverrides[0];
    EXPECT_EQ(o.tag, hxFourCC("mesh"));
    EXPECT_EQ(o.type, uint32_t(TypeMesh));
    EXPECT_EQ(o.kind, uint32_t(OverrideMeshLightMap));
    EXPECT_EQ(o.value.words[0], 0u) << "LOD 0";
    EXPECT_EQ(o.value.ints[1], 0) << "light map 0";
    EXPECT_EQ(o.value.floats[2], 1.0f);
    EXPECT_EQ(o.value.floats[3], 1.0f);
    EXPECT_EQ(o.value.floats[4], 0.0f);
    EXPECT_EQ(o.value.floats[5], 0.0f);
  }
  worldManager.levelFiles.release(hash);
}

// The light map agrees with the level: a texel whose floor point the sun reaches only through
// a crate or a wall is 0 in the mask, one in the open is 1. The texel of a point (x, z) is
// column (z / 20 + 0.5) x 128, row (x / 20 + 0.5) x 128 (the floor's uv1). The sun shines along
// (0, -0.8, -0.6): back toward it a ray climbs 0.8 per 0.6 northward, so a 1 m crate shades
// 0.75 m south of it and the 3 m north wall 2.25 m.
TEST(SampleLightMap, TheMaskIsZeroWhereTheSunMeetsABoxAndOneInTheOpen) {
  const Vector3 sun = hxSampleCombatSunDirection();
  EXPECT_EQ(sun.y, -0.8f);
  EXPECT_EQ(sun.z, -0.6f);
  const std::vector<hxSampleBox> casters = hxSampleCombatCasters();
  EXPECT_EQ(casters.size(), 4u + hxSampleCrateCount);
  constexpr uint32_t kSide = hxSampleLightMapSide;
  const std::vector<uint8_t> mask = hxSampleLightMapMaskTexels(casters, sun, kSide);
  ASSERT_EQ(mask.size(), size_t(kSide) * kSide * 4);
  struct Case {
    const char* where;
    float x, z;
    uint8_t red;
  };
  // The first crate stands at x -9.25, z 1.5 (its faces at z 1 and 2).
  const Case cases[] = {
      {"0.5 m south of the first crate", -9.25f, 0.5f, 0},
      {"0.6 m south of the first crate", -9.25f, 0.4f, 0},
      {"1.5 m south of the first crate: past its shade", -9.25f, -0.5f, 255},
      {"beside the crates, east of their shade", -8.0f, 0.5f, 255},
      {"the arena's middle", 0.5f, 0.5f, 255},
      {"1 m south of the north wall", 0.0f, 9.0f, 0},
      {"3 m south of the north wall: past its shade", 0.0f, 7.0f, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const uint32_t column = uint32_t((c.z / 20 + 0.5f) * kSide), row = uint32_t((c.x / 20 + 0.5f) * kSide);
    const uint8_t* texel = &mask[(size_t(row) * kSide + column) * 4];
    EXPECT_EQ(texel[0], c.red);
    EXPECT_EQ(texel[3], 255);
  }
  // The irradiance: warm (red over green over blue), and darkest at a wall's foot.
  const std::vector<uint8_t> irradiance = hxSampleLightMapIrradianceTexels(kSide);
  const auto at = [&](uint32_t column, uint32_t row) { return &irradiance[(size_t(row) * kSide + column) * 4]; };
  const uint8_t* middle = at(kSide / 2, kSide / 2);
  EXPECT_GT(middle[0], middle[1]);
  EXPECT_GT(middle[1], middle[2]);
  EXPECT_LT(at(kSide / 2, 0)[0] + 20, middle[0]) << "the west wall's foot";
  EXPECT_LT(at(kSide - 1, kSide / 2)[0] + 20, middle[0]) << "the north wall's foot";
}

// Content the programs would skip never ships: the generator refuses a light-mapped model
// without HX_UV1 and a textured set's model without HX_UV0, naming the row that needs it.
TEST(SampleCombatRows, TheCheckRefusesAModelWithoutTheUvsItsUsersRead) {
  struct Case {
    const char* model;
    const char* dropped;
    const char* named;
  };
  const Case cases[] = {
      {"action/model/sample_floor/sample_floor.mdl", "HX_UV1", kArea11Level},
      {"action/model/sample_crate/sample_crate.mdl", "HX_UV0", "action/model/sample_crate/sample_crate.rnd"},
      {"action/model/sample_wall/sample_wall.mdl", "HX_UV0", "action/model/sample_wall/sample_wall.rnd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + std::string(" without ") + c.dropped);
    std::vector<hxSampleRow> rows = hxSampleCombatRows();
    hxSampleAddAreaRows(*hxSampleAreaAt(1, 1), &rows);
    bool found = false;
    for (hxSampleRow& row : rows) {
      if (row.path != c.model) continue;
      found = row.content == hxSampleContentModel;
      row.holds.erase(std::remove(row.holds.begin(), row.holds.end(), c.dropped), row.holds.end());
    }
    ASSERT_TRUE(found);
    std::string error;
    EXPECT_FALSE(hxSampleCheckRows(rows, &error));
    EXPECT_EQ(error.find("hxsample: " + std::string(c.named) + " "), 0u) << error;
    EXPECT_NE(error.find(c.dropped), std::string::npos) << error;
    TempDir dir;
    std::string message;
    EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitFailed);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_FALSE(dir.exists("package"));
  }
}

}  // namespace
