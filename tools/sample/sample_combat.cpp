// The combat area's rows: the level of the first area with its start point, floor and walls
// (drawn boxes over static rigid bodies), the menu's sun and sky lights, the enemy, the level
// script's entity and the ambient effect; the player, enemy and drop templates with their
// scripts; the box models they are drawn with; the effects and their textures; and the sounds
// and musics the combat and chapter-start states load.
#include "tools/sample/sample_combat.h"

#include <cstdio>
#include <cstring>

#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/particles/particle_effect.h"
#include "tools/content/effect_writer.h"
#include "tools/content/framework_files.h"
#include "tools/content/image.h"
#include "tools/content/physics_file.h"
#include "tools/content/render_files.h"
#include "tools/content/shader_files.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_names.h"

namespace {

struct ScriptSource {
  const char* name;
  const char* text;
};
const ScriptSource kScriptSources[] = {
#include "sample_script_sources.inc"
};

std::string scriptText(const char* name) {
  for (const ScriptSource& s : kScriptSources)
    if (std::strcmp(s.name, name) == 0) return s.text;
  return {};
}

std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(value));
  return text;
}

// The script's source after the shared helpers, with its <<NAME>> placeholders filled.
std::string fillScript(const char* name, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text = scriptText("common") + "\n" + scriptText(name);
  for (const auto& v : values) {
    const std::string key = "<<" + v.first + ">>";
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), v.second);
  }
  return text;
}

const std::vector<std::pair<std::string, std::string>>& scriptValues() {
  static const std::vector<std::pair<std::string, std::string>> values = {
      {"PLAYER_HP", number(hxSamplePlayerHP)},
      {"PLAYER_DAMAGE", number(hxSamplePlayerDamage)},
      {"ENEMY_HP", number(hxSampleEnemyHP)},
      {"ENEMY_DAMAGE", number(hxSampleEnemyDamage)},
      {"STRIKE_SECONDS", number(hxSampleEnemyStrikeSeconds)},
      {"REACH", number(hxSampleReach)},
      {"CENTRE", number(hxSampleCharacterCentre)},
      {"AREA_PAR", number(hxSampleAreaParTime)},
      {"COMBO_TARGET", number(hxSampleComboTarget)},
      {"LEVEL_PAR", number(hxSampleLevelParTime)},
  };
  return values;
}

std::vector<uint8_t> textBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

template <const char* const* Path>
std::vector<uint8_t> scriptFile() {
  return textBytes(hxSampleScriptSource(*Path));
}

// ---- templates

EntFile::Property word(uint32_t value) { return hxSampleWord(value); }
EntFile::Property real(float value) { return hxSampleReal(value); }

EntFile::Block f32Block(const char* code, float value) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return {AttributeF32, tag(code), bytes};
}

EntFile::Component script(const char* path) { return {TypeScript, tag("scpt"), {EntFile::text(path)}}; }
EntFile::Component mesh(const std::string& lods) { return {TypeMesh, tag("mesh"), {EntFile::text(lods)}}; }

// A ParticleEffect component: the effect, its offset (identity) and whether it starts enabled.
EntFile::Component particleEffect(const char* code, const char* effect, bool enabled) {
  EntFile::Component c{TypeParticleEffect, tag(code), {EntFile::text(effect)}};
  const Matrix4x4 identity = hxMatrix4x4Identity();
  for (float v : identity.m) c.properties.push_back(real(v));
  c.properties.push_back(word(enabled ? 1 : 0));
  return c;
}

// The box models: each a model, a renderable and a LOD description under its folder, drawn with
// the menu blocks' material.
struct BoxModel {
  const char* name;
  Vector3 size;
};
constexpr BoxModel kBoxes[] = {
    {"sample_floor", {2 * hxSampleArenaHalf, 0.5f, 2 * hxSampleArenaHalf}},
    {"sample_wall", {2 * hxSampleArenaHalf + 2 * hxSampleWallThickness, hxSampleWallHeight, hxSampleWallThickness}},
    {"sample_character",
     {2 * hxSampleCharacterRadius, hxSampleCharacterHeight + 2 * hxSampleCharacterRadius, 2 * hxSampleCharacterRadius}},
    {"sample_drop", {0.4f, 0.4f, 0.4f}},
};
constexpr size_t kFloorBox = 0, kWallBox = 1, kCharacterBox = 2, kDropBox = 3;

std::string boxPath(size_t box, const char* extension) {
  return std::string("action/model/") + kBoxes[box].name + "/" + kBoxes[box].name + extension;
}

template <size_t B>
std::vector<uint8_t> boxModel() {
  ModelFile f;
  f.meshes = {boxMesh({0, 0, 0}, kBoxes[B].size)};
  return f.bytes();
}
template <size_t B>
std::vector<uint8_t> boxRenderable() {
  RenderableFile f;
  f.model = boxPath(B, ".mdl");
  f.entries = {{0, 0, hxSampleBlockMaterial}};
  return f.bytes();
}
template <size_t B>
std::vector<uint8_t> boxLods() {
  MeshLodFile f;
  f.flags = B == kFloorBox || B == kWallBox ? 0 : 2;  // the level's boxes are static
  f.entries = {{0, 1.0e8f, boxPath(B, ".rnd")}};
  return f.bytes();
}

template <size_t B>
void addBox(std::vector<hxSampleRow>* rows, const char* what) {
  rows->push_back({boxPath(B, ".mdl"), "model cache", "ModelFile", what, hxSampleNameFree, boxModel<B>});
  rows->push_back({boxPath(B, ".rnd"), "renderable loader", "RenderableFile",
                   "version 2: the box model drawn with the block material", hxSampleNameFree, boxRenderable<B>});
  rows->push_back({boxPath(B, ".lod"), "mesh component (LOD table loader)", "MeshLodFile",
                   "version 1, LOD 0 the box renderable at every distance", hxSampleNameFree, boxLods<B>});
}

// The entries of the level; the enemy stands ahead of the start, facing it.
Matrix4x4 at(float x, float y, float z) { return translation(x, y, z); }
// A wall along x turned a quarter about y (to run along z) and moved to (x, y, z).
Matrix4x4 turnedAt(float x, float y, float z) { return {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1}}; }

std::vector<uint8_t> level() { return hxSampleLevelBytes(hxSampleCombatLevelEntries()); }

std::vector<uint8_t> startTemplate() {
  EntFile f;
  f.dynamic = 0;
  return f.bytes();
}

std::vector<uint8_t> staticBoxTemplate(size_t box, const char* physics) {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back(mesh(boxPath(box, ".lod")));
  f.components.push_back({TypePhysicsRigidBody, tag("phys"), {EntFile::text(physics), word(0)}});
  return f.bytes();
}
std::vector<uint8_t> floorTemplate() { return staticBoxTemplate(kFloorBox, hxSampleFloorPhysics); }
std::vector<uint8_t> wallTemplate() { return staticBoxTemplate(kWallBox, hxSampleWallPhysics); }

std::vector<uint8_t> levelScriptTemplate() {
  EntFile f;
  f.components.push_back(script(hxSampleLevelScript));
  return f.bytes();
}

std::vector<uint8_t> ambientTemplate() {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back(particleEffect("efct", hxSampleAmbientEffect, true));
  return f.bytes();
}

std::vector<EntFile::Block> playerBlocks() {
  return {f32Block("cmRd", hxSamplePlayerCameraRadius), f32Block("cmHg", hxSamplePlayerCameraHeight)};
}
std::vector<EntFile::Block> enemyBlocks() {
  return {f32Block("cmRd", hxSampleEnemyCameraRadius), f32Block("cmWg", hxSampleEnemyCameraWeight),
          f32Block("cmHg", hxSampleEnemyCameraHeight), f32Block("cmUp", hxSampleEnemyCameraUp)};
}

// The player: its script, its character body, its box, and the hit effect it fires (off until
// the first hit).
std::vector<uint8_t> playerTemplate() {
  EntFile f;
  f.blocks = playerBlocks();
  f.components.push_back(script(hxSamplePlayerScript));
  f.components.push_back({TypePhysicsCharacter, tag("phys"), {EntFile::text(hxSampleCharacterPhysics)}});
  f.components.push_back(mesh(boxPath(kCharacterBox, ".lod")));
  f.components.push_back(particleEffect("hitf", hxSampleHitEffect, false));
  return f.bytes();
}

std::vector<uint8_t> enemyTemplate() {
  EntFile f;
  f.blocks = enemyBlocks();
  f.components.push_back(script(hxSampleEnemyScript));
  f.components.push_back({TypePhysicsCharacter, tag("phys"), {EntFile::text(hxSampleCharacterPhysics)}});
  f.components.push_back(mesh(boxPath(kCharacterBox, ".lod")));
  return f.bytes();
}

std::vector<uint8_t> dropTemplate(const char* scriptPath) {
  EntFile f;
  f.components.push_back(script(scriptPath));
  f.components.push_back(mesh(boxPath(kDropBox, ".lod")));
  return f.bytes();
}
std::vector<uint8_t> healDropTemplate() { return dropTemplate(hxSampleHealDropScript); }
std::vector<uint8_t> magicDropTemplate() { return dropTemplate(hxSampleMagicDropScript); }

// ---- physics

// One static box body (mass 0) of the given half extents.
std::vector<uint8_t> staticBox(float hx, float hy, float hz) {
  PhysicsFile f;
  f.kind = 0;
  PhysicsBody body;
  body.name = "box";
  body.collisionFlags = 1;  // static
  body.shapes = {physicsPrimitive(0, hx, hy, hz)};
  f.bodies = {body};
  return f.bytes();
}
std::vector<uint8_t> floorPhysics() {
  return staticBox(kBoxes[kFloorBox].size.x / 2, kBoxes[kFloorBox].size.y / 2, kBoxes[kFloorBox].size.z / 2);
}
std::vector<uint8_t> wallPhysics() {
  return staticBox(kBoxes[kWallBox].size.x / 2, kBoxes[kWallBox].size.y / 2, kBoxes[kWallBox].size.z / 2);
}

// A character controller (step 0.35, slope 0.8, fall 55, jump 10, gravity 29.4) over a capsule
// ghost.
std::vector<uint8_t> characterPhysics() {
  PhysicsFile f;
  f.kind = 2;
  const float parameters[6] = {0.35f, 0.8f, 55, 10, 29.4f, 0};
  std::copy(parameters, parameters + 6, f.parameters);
  f.ghost.group = 32;
  f.ghost.mask = 0xFFFF;
  f.ghost.collisionFlags = 0x10;
  f.ghost.shapes = {physicsPrimitive(10, hxSampleCharacterRadius, hxSampleCharacterHeight)};
  return f.bytes();
}

// ---- effects

// The effects' textures: soft round spots (softSpot) of 32 x 32.
std::vector<uint8_t> spotTexture(Rgba colour) { return softSpot(32, colour).texture().bytes(); }
std::vector<uint8_t> ambientTexture() { return spotTexture({140, 170, 255, 255}); }
std::vector<uint8_t> hitTexture() { return spotTexture({255, 200, 80, 255}); }

// An emitter of count particles a second (0: one burst) living life seconds.
EffectFile::Emitter emitter(const char* texture, uint32_t lighting, float duration, float rate, float life) {
  EffectFile::Emitter e;
  e.texture = texture;
  e.lightingLevel = lighting;
  e.type = EmitterBillboard;
  e.alignment = AlignCamera;
  e.flags = hxParticleDepthSort;
  e.atlasRows = e.atlasColumns = 1;
  e.maxParticles = 32;
  e.startDelay = 0;
  hxParticleBillboardCurves& c = e.curves.billboard;
  c.head.duration = duration;
  for (int k = 0; k < 3; ++k) c.head.colour.k0[k] = c.head.colour.k1[k] = c.head.colour.k2[k] = 1;
  c.head.colour.mid = 0.5f;
  c.head.colour.invMid = c.head.colour.invRest = 2;
  c.rate = rate;
  c.lifeMin = c.lifeMax = life;
  c.speedMin = 0.5f;
  c.speedMax = 1.5f;
  c.coneMin = 0;
  c.coneMax = 0.6f;
  c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0.2f;
  c.size = {{0.2f, 0.2f}, {0.4f, 0.4f}, {0.1f, 0.1f}, 0.5f, 2, 2};
  return e;
}

// The ambient effect: a slow endless drift of lit motes (lighting level 1).
std::vector<uint8_t> ambientEffect() {
  EffectFile f;
  f.prewarmTime = 1;
  f.emitters = {emitter(hxSampleAmbientTexture, 1, 3.4e38f, 8, 3)};
  return f.bytes();
}
// The hit effect: one burst of sparks lit at level 2.
std::vector<uint8_t> hitEffect() {
  EffectFile f;
  f.prewarmTime = 0;
  f.emitters = {emitter(hxSampleHitTexture, 2, 0.1f, 0, 0.4f)};
  return f.bytes();
}

std::string onDisk(const char* logical) { return std::string(logical) + "_win_d3d"; }

// ---- sounds

std::vector<uint8_t> areaEndSound() { return hxSampleSound(523, 0.5); }
std::vector<uint8_t> combatMusic() { return hxSampleMusic(hxSampleCombatMusicHz); }
std::vector<uint8_t> chapterMusic() { return hxSampleMusic(hxSampleChapterMusicHz); }

constexpr const char* kPlayerScriptPath = hxSamplePlayerScript;
constexpr const char* kEnemyScriptPath = hxSampleEnemyScript;
constexpr const char* kLevelScriptPath = hxSampleLevelScript;
constexpr const char* kHealScriptPath = hxSampleHealDropScript;
constexpr const char* kMagicScriptPath = hxSampleMagicDropScript;

}  // namespace

const std::vector<hxSampleLevelEntry>& hxSampleCombatLevelEntries() {
  const float h = hxSampleArenaHalf + hxSampleWallThickness / 2, y = hxSampleWallHeight / 2;
  static const std::vector<hxSampleLevelEntry> entries = {
      {"LevelStart", hxSampleStartTemplate, at(0, hxSampleCharacterCentre, -6)},
      {"Floor", hxSampleFloorTemplate, at(0, -0.25f, 0)},
      {"Wall_N", hxSampleWallTemplate, at(0, y, h)},
      {"Wall_S", hxSampleWallTemplate, at(0, y, -h)},
      {"Wall_E", hxSampleWallTemplate, turnedAt(h, y, 0)},
      {"Wall_W", hxSampleWallTemplate, turnedAt(-h, y, 0)},
      {"Sun", hxSampleSunTemplate, {{1, 0, 0, 0, 0, -0.6f, 0.8f, 0, 0, -0.8f, -0.6f, 0, 0, 10, 0, 1}}},
      {"Sky", hxSampleSkyTemplate, {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 20, 0, 1}}},
      {"Enemy", hxSampleEnemyTemplate, at(0, hxSampleCharacterCentre, 2)},
      {"LevelScript", hxSampleLevelScriptTemplate, at(0, 0, 0)},
      {"Ambient", hxSampleAmbientTemplate, at(0, 1.5f, 0)},
  };
  return entries;
}

std::string hxSampleScriptSource(const std::string& path) {
  const auto& values = scriptValues();
  if (path == hxSamplePlayerScript) return fillScript("SamplePlayer", values);
  if (path == hxSampleEnemyScript) return fillScript("SampleEnemy", values);
  if (path == hxSampleLevelScript) return fillScript("SampleLevel", values);
  if (path == hxSampleHealDropScript || path == hxSampleMagicDropScript) {
    const bool heal = path == hxSampleHealDropScript;
    auto drop = values;
    drop.push_back({"CLASS", heal ? "SampleDropHeal" : "SampleDropMP"});
    drop.push_back({"BONUS", heal ? "player.HP = smaller(player.maxHP or player.HP, player.HP + 20)"
                                  : "player.MP = smaller(player.MaxMP or 0, (player.MP or 0) + 1)"});
    return fillScript("SampleDrop", drop);
  }
  return {};
}

std::vector<hxSampleRow> hxSampleCombatRows() {
  std::vector<hxSampleFieldName> levelNames;
  std::vector<std::string> entityNames;
  for (const hxSampleLevelEntry& e : hxSampleCombatLevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
    entityNames.push_back(e.name);
  }
  const auto path = [](const char* p) { return hxSampleFieldName{"path", p, hxSampleContentStringMax}; };
  const auto lod = [&](size_t box) { return hxSampleFieldName{"mesh LOD description path", boxPath(box, ".lod"), hxSampleContentStringMax}; };
  const char* const templateLoader = "entity manager (template cache)";
  const char* const scriptLoader = "script host (script component)";
  std::vector<hxSampleRow> rows = {
      {hxSampleCombatLevelPath, "combat state (world manager's level cache), level index 2", "LvlFile",
       "version 3: LevelStart, Floor, four walls, Sun, Sky, Enemy, LevelScript, Ambient; no path_1", hxSampleNameFree,
       level, levelNames, hxSampleContentCombatLevel, entityNames},
      {hxSampleStartTemplate, templateLoader, "EntFile", "static, no component: the player's start",
       hxSampleNameFree, startTemplate},
      {hxSampleFloorTemplate, templateLoader, "EntFile", "static; Mesh (floor box) and a static PhysicsRigidBody",
       hxSampleNameFree, floorTemplate, {lod(kFloorBox), path(hxSampleFloorPhysics)}},
      {hxSampleWallTemplate, templateLoader, "EntFile", "static; Mesh (wall box) and a static PhysicsRigidBody",
       hxSampleNameFree, wallTemplate, {lod(kWallBox), path(hxSampleWallPhysics)}},
      {hxSampleLevelScriptTemplate, templateLoader, "EntFile", "one Script component: the level script",
       hxSampleNameFree, levelScriptTemplate, {path(hxSampleLevelScript)}},
      {hxSampleAmbientTemplate, templateLoader, "EntFile", "static; one enabled ParticleEffect: the ambient effect",
       hxSampleNameFree, ambientTemplate, {path(hxSampleAmbientEffect)}},
      {hxSamplePlayerTemplate, "combat state (player template of level index 2)", "EntFile",
       "cmRd, cmHg; Script, PhysicsCharacter tagged phys, Mesh, the hit ParticleEffect tagged hitf (off)",
       hxSampleNameFree, playerTemplate,
       {path(hxSamplePlayerScript), path(hxSampleCharacterPhysics), lod(kCharacterBox), path(hxSampleHitEffect)},
       hxSampleContentPlayer, {"cmRd", "cmHg"}},
      {hxSampleEnemyTemplate, templateLoader, "EntFile", "cmRd, cmWg, cmHg, cmUp; Script, PhysicsCharacter, Mesh",
       hxSampleNameFree, enemyTemplate,
       {path(hxSampleEnemyScript), path(hxSampleCharacterPhysics), lod(kCharacterBox)}},
      {hxSampleHealDropTemplate, "combat state (resident heal drop)", "EntFile",
       "Script with attactToEntity (heals the player), Mesh", hxSampleNameFree, healDropTemplate,
       {path(hxSampleHealDropScript), lod(kDropBox)}},
      {hxSampleMagicDropTemplate, "combat state (resident magic drop)", "EntFile",
       "Script with attactToEntity (gives the player MP), Mesh", hxSampleNameFree, magicDropTemplate,
       {path(hxSampleMagicDropScript), lod(kDropBox)}},
      {hxSamplePlayerScript, scriptLoader, "Lua source", "class SamplePlayer: HP, MP, MaxMP 0, getMaxHP; walks, hits",
       hxSampleNameFree, scriptFile<&kPlayerScriptPath>},
      {hxSampleEnemyScript, scriptLoader, "Lua source", "class SampleEnemy: HP; walks to the player, strikes",
       hxSampleNameFree, scriptFile<&kEnemyScriptPath>},
      {hxSampleLevelScript, scriptLoader, "Lua source", "class SampleLevel: chapter and area start and end",
       hxSampleNameFree, scriptFile<&kLevelScriptPath>},
      {hxSampleHealDropScript, scriptLoader, "Lua source", "class SampleDropHeal: attactToEntity, flies, heals",
       hxSampleNameFree, scriptFile<&kHealScriptPath>},
      {hxSampleMagicDropScript, scriptLoader, "Lua source", "class SampleDropMP: attactToEntity, flies, gives MP",
       hxSampleNameFree, scriptFile<&kMagicScriptPath>},
      {hxSampleFloorPhysics, "physics engine (rigid body)", "PhysicsFile", "kind 0: one static box body",
       hxSampleNameFree, floorPhysics},
      {hxSampleWallPhysics, "physics engine (rigid body)", "PhysicsFile", "kind 0: one static box body",
       hxSampleNameFree, wallPhysics},
      {hxSampleCharacterPhysics, "physics engine (character)", "PhysicsFile", "kind 2: a controller over a capsule ghost",
       hxSampleNameFree, characterPhysics},
      {hxSampleAmbientEffect, "effect manager", "EffectFile",
       "one lighting-level-1 camera-aligned, depth-sorted billboard emitter, endless", hxSampleNameFree,
       ambientEffect, {{"texture name", hxSampleAmbientTexture, hxSampleContentStringMax}}},
      {hxSampleHitEffect, "effect manager", "EffectFile",
       "one lighting-level-2 camera-aligned, depth-sorted billboard burst", hxSampleNameFree, hitEffect,
       {{"texture name", hxSampleHitTexture, hxSampleContentStringMax}}},
      {onDisk(hxSampleAmbientTexture), "texture cache (effects)", "Image", "R8G8B8A8 32 x 32 soft blue spot",
       hxSampleNameFree, ambientTexture},
      {onDisk(hxSampleHitTexture), "texture cache (effects)", "Image", "R8G8B8A8 32 x 32 soft orange spot",
       hxSampleNameFree, hitTexture},
      {hxSampleAreaEndSound, "combat state (area end)", "AdoFile", "16-bit PCM mono 22050 Hz, 523 Hz tone, 0.5 s",
       hxSampleNameFree, areaEndSound},
      {hxSampleCombatMusic, "combat state (music)", "BgmFile",
       "MS-ADPCM mono 22050 Hz, 4 s loop of a 330 Hz tone with its fifth", hxSampleNameFree, combatMusic},
      {hxSampleChapterMusic, "chapter-start state (music)", "BgmFile",
       "MS-ADPCM mono 22050 Hz, 4 s loop of a 165 Hz tone with its fifth", hxSampleNameFree, chapterMusic},
  };
  addBox<kFloorBox>(&rows, "version 2, one box mesh: the arena's floor");
  addBox<kWallBox>(&rows, "version 2, one box mesh: a wall of the arena");
  addBox<kCharacterBox>(&rows, "version 2, one box mesh: a character standing in its capsule");
  addBox<kDropBox>(&rows, "version 2, one box mesh: a drop");
  return rows;
}
