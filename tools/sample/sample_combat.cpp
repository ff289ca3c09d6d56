// The combat area's rows: the hall the areas' levels are made from with its start point, floor and
// walls (drawn boxes over static rigid bodies), the menu's sun and sky lights, the enemy, the
// level script's place and the ambient effect (the levels themselves are the area records'); the
// drop templates, and the scripts of the drops, the player and the enemy (the characters'
// templates are written from their kinds' records in sample_character.cpp); the box models of
// the arena and the drops; the effects and their textures; and the sounds and musics the combat
// and chapter-start states load.
#include "tools/sample/sample_combat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "action/data/entity_names.h"
#include "engine/camera/camera_blender.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/particles/particle_effect.h"
#include "engine/physics/physics_world.h"
#include "tools/content/effect_writer.h"
#include "tools/content/framework_files.h"
#include "tools/content/image.h"
#include "tools/content/physics_file.h"
#include "tools/content/render_files.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boxes.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_cutscenes.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_names.h"
#include "tools/sample/sample_shop.h"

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
      {"PLAYER_HP", hxSampleNumber(hxSamplePlayerHP)},
      {"PLAYER_DAMAGE", hxSampleNumber(hxSamplePlayerDamage)},
      {"ENEMY_HP", hxSampleNumber(hxSampleEnemyHP)},
      {"ENEMY_DAMAGE", hxSampleNumber(hxSampleEnemyDamage)},
      {"STRIKE_SECONDS", hxSampleNumber(hxSampleEnemyStrikeSeconds)},
      {"ENEMY_SPEED", hxSampleNumber(hxSampleEnemySpeed)},
      {"REACH", hxSampleNumber(hxSampleReach)},
      {"CENTRE", hxSampleNumber(hxSampleCharacterCentre)},
      {"RADIUS", hxSampleNumber(hxSampleCharacterRadius)},
      {"HIT_HEIGHT", hxSampleNumber(hxSampleHitHeight)},
      {"AREA_PAR", hxSampleNumber(hxSampleAreaParTime)},
      {"COMBO_TARGET", hxSampleNumber(hxSampleComboTarget)},
      {"LEVEL_PAR", hxSampleNumber(hxSampleLevelParTime)},
      {"STRIKE_CLIP", hxSampleNumber(hxSampleCharacterFigure.strikeSeconds)},
      {"HIT_CLIP", hxSampleNumber(hxSampleCharacterFigure.hitSeconds)},
  };
  return values;
}

template <const char* const* Path>
std::vector<uint8_t> scriptFile() {
  return hxSampleTextBytes(hxSampleScriptSource(*Path));
}

// ---- templates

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
  for (float v : identity.m) c.properties.push_back(hxSampleReal(v));
  c.properties.push_back(hxSampleWord(enabled ? 1 : 0));
  return c;
}

// The box models (tools/sample/sample_boxes.h). The surfaces of the arena (floor, walls, crates)
// carry per-face uvs and are drawn with a textured material of their own (its texture, tint and
// uv tiling); the floor also carries the light map's uvs. The drops are drawn with the block
// material.
constexpr hxSampleBoxModel kBoxes[] = {
    // The floor's top face: u along z, v along x, 0..1 over the arena; 1 m checker cells.
    {"sample_floor", hxSampleFloorSize, BoxUvs::TopLightMap, hxSampleFloorTexture,
     {0.8f, 0.8f, 0.8f, 1}, {2.5f, 2.5f, 0, 0}, false},
    // A wall's long faces: u along its 21 m, v up its 3 m; one texture square every 3 m.
    {"sample_wall", hxSampleWallSize, BoxUvs::PerFace, hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1}, {7, 1, 0, 0}, false},
    {"sample_drop", {0.4f, 0.4f, 0.4f}, BoxUvs::None, nullptr, {}, {}, true},
    {"sample_crate", hxSampleCrateSize, BoxUvs::PerFace, hxSampleCrateTexture,
     {0.9f, 0.9f, 0.9f, 1}, {1, 1, 0, 0}, true},
    // The ground beyond the walls: the walls' stone laid flat, a square every 3 m, darker than the
    // walls so that it reads as the ground outside.
    {"sample_ground", hxSampleGroundSize, BoxUvs::PerFace, hxSampleWallTexture,
     {0.35f, 0.35f, 0.35f, 1}, {2 * hxSampleGroundHalf / 3, 2 * hxSampleGroundHalf / 3, 0, 0}, false},
};
constexpr size_t kFloorBox = 0, kWallBox = 1, kDropBox = 2, kCrateBox = 3, kGroundBox = 4;

std::string boxPath(size_t box, const char* extension) { return hxSampleBoxPath(kBoxes[box], extension); }

template <size_t B>
void addBox(std::vector<hxSampleRow>* rows, const char* what) {
  hxSampleAddBox<kBoxes, B>(rows, what);
}

// The entries of the level; the enemy stands ahead of the start, facing it.
Matrix4x4 at(float x, float y, float z) { return translation(x, y, z); }
std::vector<uint8_t> startTemplate() {
  EntFile f;
  f.dynamic = 0;
  return f.bytes();
}

// The start's checkpoint: dynamic (the restore looks among the world's dynamic entities) and
// nothing but its place, so nothing of it is drawn or collides.
std::vector<uint8_t> startCheckpointTemplate() {
  EntFile f;
  f.blocks = {hxSampleTransformBlock()};
  return f.bytes();
}

std::vector<uint8_t> staticBoxTemplate(size_t box, const char* physics) {
  return hxSampleStaticBoxTemplate(boxPath(box, ".lod"), physics);
}
std::vector<uint8_t> floorTemplate() { return staticBoxTemplate(kFloorBox, hxSampleFloorPhysics); }
std::vector<uint8_t> crateTemplate() { return staticBoxTemplate(kCrateBox, hxSampleCratePhysics); }
std::vector<uint8_t> wallTemplate() { return staticBoxTemplate(kWallBox, hxSampleWallPhysics); }
std::vector<uint8_t> groundTemplate() { return staticBoxTemplate(kGroundBox, hxSampleGroundPhysics); }

std::vector<uint8_t> ambientTemplate() {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back(particleEffect("efct", hxSampleAmbientEffect, true));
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
std::vector<uint8_t> floorPhysics() {
  const Vector3 size = kBoxes[kFloorBox].size;
  return hxSampleStaticBoxPhysics({size.x / 2, size.y / 2, size.z / 2}, hxPhysicsFilterDefault);
}
std::vector<uint8_t> wallPhysics() {
  const Vector3 size = kBoxes[kWallBox].size;
  return hxSampleStaticBoxPhysics({size.x / 2, size.y / 2, size.z / 2}, hxPhysicsFilterStatic);
}
std::vector<uint8_t> cratePhysics() {
  return hxSampleStaticBoxPhysics(hxSampleCrateSize * 0.5f, hxPhysicsFilterStatic);
}
std::vector<uint8_t> groundPhysics() {
  const Vector3 size = kBoxes[kGroundBox].size;
  return hxSampleStaticBoxPhysics({size.x / 2, size.y / 2, size.z / 2}, hxPhysicsFilterDefault);
}

// ---- effects

// The effects' textures: soft round spots (softSpot) of 32 x 32.
std::vector<uint8_t> spotTexture(Rgba colour) { return softSpot(32, colour).texture().bytes(); }
std::vector<uint8_t> ambientTexture() { return spotTexture({140, 170, 255, 255}); }
std::vector<uint8_t> hitTexture() { return spotTexture({255, 200, 80, 255}); }

// An emitter of count particles a second (0: one burst) living life seconds, under no gravity.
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

// ---- the shards of the ambient effect

// A shard: a four-sided double pyramid, 0.4 tall and flattened (0.14 by 0.08 across), with flat
// faces wound outwards. Each face's uv spans its atlas cell as a triangle: apex at the top
// centre, base corners low on either side.
MeshGeometry shardGeometry() {
  const Vector3 tips[2] = {{0, 0.2f, 0}, {0, -0.2f, 0}};
  const Vector3 ring[4] = {{0.07f, 0, 0}, {0, 0, 0.04f}, {-0.07f, 0, 0}, {0, 0, -0.04f}};
  MeshGeometry g;
  for (const Vector3& tip : tips) {
    for (uint32_t k = 0; k < 4; ++k) {
      Vector3 a = tip, b = ring[k], c = ring[(k + 1) % 4];
      const Vector3 centre = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
      Vector3 n = hxCross(b - a, c - a);
      if (hxDot(n, centre) < 0) {
        std::swap(b, c);
        n = hxCross(b - a, c - a);
      }
      n = n * (1.0f / std::sqrt(hxDot(n, n)));
      const float uvs[3][2] = {{0.5f, 0.05f}, {0.1f, 0.95f}, {0.9f, 0.95f}};
      const Vector3 corners[3] = {a, b, c};
      for (uint32_t v = 0; v < 3; ++v) {
        MeshVertex x{corners[v], n};
        x.uv[0] = uvs[v][0], x.uv[1] = uvs[v][1];
        g.indices.push_back(uint32_t(g.vertices.size()));
        g.vertices.push_back(x);
      }
    }
  }
  return g;
}

std::vector<uint8_t> shardModel() { return meshParticleModel(shardGeometry()).bytes(); }

// The shards' atlas, 64 x 64 in 2 x 2 cells: amber, teal, violet and crimson, each brightening
// toward the cell's top (the shard's tip) inside a darker one-texel frame; sRGB (format and view
// 29) with mips averaged in linear light, as colour textures are.
std::vector<uint8_t> shardTexture() {
  constexpr uint32_t kCell = 32;
  const Rgba colours[4] = {{230, 160, 40, 255}, {40, 190, 180, 255}, {150, 80, 220, 255}, {210, 50, 70, 255}};
  Image image(2 * kCell, 2 * kCell);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t x0 = (i % 2) * kCell, y0 = (i / 2) * kCell;
    const Rgba c = colours[i];
    for (uint32_t y = 0; y < kCell; ++y) {
      const uint32_t lift = (kCell - 1 - y) * 3;  // toward white by up to 93 of 255 at the top
      const auto up = [&](uint8_t v) { return uint8_t(v + (255 - v) * lift / 255); };
      image.rect(x0, y0 + y, x0 + kCell, y0 + y + 1, {up(c.r), up(c.g), up(c.b), 255});
    }
    image.border(x0, y0, x0 + kCell, y0 + kCell, {uint8_t(c.r / 2), uint8_t(c.g / 2), uint8_t(c.b / 2), 255});
  }
  return mippedTexture(image, hxGpuFormatR8G8B8A8UnormSrgb).bytes();
}

// The shard emitter: endless, rate a second, spawned in a wide flat box about the effect and
// thrown gently upward in a cone, slowed by drag and pulled back by a light gravity, tumbling;
// each picks one of the atlas's four cells and keeps it; grows in, fades out in its last half.
// The colour keys of 2.5 lift the texels over the scene's dim ambient, the only light the
// per-instance lighting brings.
EffectFile::Emitter shardEmitter() {
  EffectFile::Emitter e = EffectFile::Emitter::mesh();
  e.texture = hxSampleShardTexture;
  e.meshModel = hxSampleShardModel;
  e.meshAnimation.clear();
  e.lightingLevel = hxSampleShardLighting;
  e.flags = hxParticleDepthSort;
  e.atlasRows = e.atlasColumns = 2;
  e.frameRate = 0;
  e.maxParticles = 24;
  e.startDelay = 0;
  e.converge = e.localSpace = 0;
  std::memset(&e.curves, 0, sizeof(e.curves));
  hxParticleMeshCurves& c = e.curves.mesh;
  c.head.duration = 3.4e38f;
  for (int k = 0; k < 3; ++k) c.head.colour.k0[k] = c.head.colour.k1[k] = c.head.colour.k2[k] = 2.5f;
  c.head.colour.mid = 0.5f;
  c.head.colour.invMid = c.head.colour.invRest = 2;
  c.head.alpha = {{1}, {1}, {0}, 0.5f, 2, 2};
  c.head.frameMin = 0;
  c.head.frameMax = 3.99f;
  c.gravity[1] = -0.15f;
  c.boxExtent[0] = c.boxExtent[2] = 4;
  c.boxExtent[1] = 0.5f;
  c.rate = hxSampleShardRate;
  c.lifeMin = c.lifeMax = hxSampleShardLife;
  for (int k = 0; k < 3; ++k) {
    c.rotationMax[k] = 6.28f;
    c.angularMin[k] = -2;
    c.angularMax[k] = 2;
    c.scale.k0[k] = 0.5f;
    c.scale.k1[k] = c.scale.k2[k] = 1.2f;
  }
  c.scale.mid = 0.25f;
  c.scale.invMid = 4;
  c.scale.invRest = 1.0f / 0.75f;
  c.spinCurve = {{1}, {1}, {1}, 0.5f, 2, 2};
  c.coneMin = 0;
  c.coneMax = 0.7f;
  c.speedMin = 0.3f;
  c.speedMax = 0.8f;
  c.dragMin = 0.1f;
  c.dragMax = 0.3f;
  return e;
}

// The ambient effect: a slow endless column of smoke and the shards. The smoke rises faster as it
// goes (pulled up at 1 m/s^2), to 9 m above its foot. A spawn's direction leans out by twice the
// sine of its angle from the vertical, so the smoke's cone of 0.3 keeps it within 32 degrees of the
// vertical and within 3 m of its foot. The smoke is drawn unlit in a pale grey of its own (colour
// keys 0.6 over the blue spot): a lit emitter takes its light along the line of sight, and the
// sky's light, folded into the ambient, falls below zero for a camera that looks down on the column
// by more than 30 degrees (as a camera passing over it does), which blackened the whole column and
// left only the accumulation's steps visible at the puffs' edges, as coloured rings. Every hall of
// the sample has the same sun and sky, so one grey suits the smoke in all of them, seen from any
// side.
std::vector<uint8_t> ambientEffect() {
  EffectFile f;
  f.prewarmTime = 1;
  EffectFile::Emitter smoke = emitter(hxSampleAmbientTexture, 0, 3.4e38f, 8, 3);
  smoke.curves.billboard.coneMax = 0.3f;
  smoke.curves.billboard.gravity[1] = 1;
  for (int k = 0; k < 3; ++k) {
    hxParticleCurve<3>& colour = smoke.curves.billboard.head.colour;
    colour.k0[k] = colour.k1[k] = colour.k2[k] = hxSampleSmokeGrey;
  }
  f.emitters = {smoke, shardEmitter()};
  return f.bytes();
}
// The hit effect: one burst of sparks lit at level 2. Small hot spots (9 cm across at first,
// drawn taller the faster they fly) are thrown up and out of the point of impact, fast and in a
// wide cone, then fall under gravity, slowed by drag, shrinking and fading out within half a
// second. Colour keys well above 1 keep them glowing over the arena's dim light: the lit colour
// saturates to a pale gold and cools towards orange.
std::vector<uint8_t> hitEffect() {
  EffectFile::Emitter e = emitter(hxSampleHitTexture, 2, 0.1f, 0, 0.5f);
  e.maxParticles = 48;
  hxParticleBillboardCurves& c = e.curves.billboard;
  c.head.colour = {{6, 5, 4}, {5, 3, 1.5f}, {4, 1.5f, 0.5f}, 0.5f, 2, 2};
  c.head.alpha = {{1}, {1}, {0}, 0.5f, 2, 2};
  c.lifeMin = 0.35f;
  c.gravity[1] = -9.8f;
  c.dragMin = 1;
  c.dragMax = 2;
  c.speedMin = 2;
  c.speedMax = 4;
  c.coneMax = 1.2f;
  c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0.05f;
  c.size = {{0.045f, 0.045f}, {0.04f, 0.04f}, {0.015f, 0.015f}, 0.5f, 2, 2};
  e.sizeBySpeedX = 0;
  e.sizeBySpeedY = 0.3f;
  EffectFile f;
  f.prewarmTime = 0;
  f.emitters = {e};
  return f.bytes();
}

std::string onDisk(const char* logical) { return std::string(logical) + "_win_d3d"; }

// ---- the floor's light map, baked from the level's own boxes and sun

std::vector<uint8_t> lightMapIrradiance() {
  const uint32_t side = hxSampleLightMapSide;
  return mippedTexture(Image(side, side, hxSampleLightMapIrradianceTexels(side)), hxGpuFormatR8G8B8A8UnormSrgb).bytes();
}
std::vector<uint8_t> lightMapMask() {
  const uint32_t side = hxSampleLightMapSide;
  const std::vector<uint8_t> texels =
      hxSampleLightMapMaskTexels(hxSampleCombatCasters(), hxSampleCombatSunDirection(), side);
  return mippedTexture(Image(side, side, texels), hxGpuFormatR8G8B8A8Unorm).bytes();
}

uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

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

std::string hxSampleFloorModel() { return boxPath(kFloorBox, ".mdl"); }
std::string hxSampleDropLods() { return boxPath(kDropBox, ".lod"); }

EntFile::Block hxSampleF32Block(const char* code, float value) { return f32Block(code, value); }

EntFile::Block hxSampleTransformBlock() {
  const Matrix4x4 identity = hxMatrix4x4Identity();
  const auto* bytes = reinterpret_cast<const uint8_t*>(identity.m);
  return {AttributeMatrix4x4, hxTagTransform, {bytes, bytes + sizeof(identity)}};
}

std::vector<uint8_t> hxSampleStaticBoxPhysics(Vector3 half, uint16_t group) {
  PhysicsFile f;
  f.kind = 0;
  PhysicsBody body;
  body.name = "box";
  body.group = group;
  body.collisionFlags = 1;  // static
  body.shapes = {physicsPrimitive(0, half.x, half.y, half.z)};
  f.bodies = {body};
  return f.bytes();
}
std::vector<uint8_t> hxSampleStaticBoxTemplate(const std::string& lods, const char* physics) {
  EntFile f;
  f.dynamic = 0;
  f.components.push_back(mesh(lods));
  f.components.push_back({TypePhysicsRigidBodyScalable, tag("phys"), {EntFile::text(physics), hxSampleWord(0)}});
  return f.bytes();
}
EntFile::Component hxSampleEffectComponent(const char* code, const char* effect, bool enabled) {
  return particleEffect(code, effect, enabled);
}

const std::vector<hxSampleLevelEntry>& hxSampleCombatLevelEntries() {
  // The floor's mesh LOD 0 in light map 0, its uv1 taken as it is (scale 1, offset 0).
  const LvlFile::ComponentOverride floorLightMap =
      LvlFile::words(tag("mesh"), TypeMesh, 0, {0, 0, bitsOf(1), bitsOf(1), bitsOf(0), bitsOf(0)});
  const float crateX = -hxSampleArenaHalf + 0.25f + hxSampleCrateSide / 2, crateY = hxSampleCrateSide / 2;
  static const std::vector<hxSampleLevelEntry> entries = [&] {
    std::vector<hxSampleLevelEntry> e = {
        {"LevelStart", hxSampleStartTemplate, at(0, hxSampleCharacterCentre, hxSampleArenaStartZ)},
        {hxSampleStartCheckpointName, hxSampleStartCheckpointTemplate, at(0, hxSampleCharacterCentre, hxSampleArenaStartZ)},
        {"Floor", hxSampleFloorTemplate, at(0, -0.25f, 0), {floorLightMap}},
        {"Ground", hxSampleGroundTemplate, hxSampleGroundAt()},
        {"Sun", hxSampleSunTemplate, {{1, 0, 0, 0, 0, -0.6f, 0.8f, 0, 0, -0.8f, -0.6f, 0, 0, 10, 0, 1}}},
        {"Sky", hxSampleSkyTemplate, {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 20, 0, 1}}},
        {"Enemy", hxSampleEnemyTemplate, hxSampleFacingBackAt(0, hxSampleCharacterCentre, 2)},
        // The level script's place: each area's level names its own template here.
        {"LevelScript", "", at(0, 0, 0)},
        {"Ambient", hxSampleAmbientTemplate, at(hxSampleAmbientAt[0], 1.5f, hxSampleAmbientAt[1])},
        {"Crate_1", hxSampleCrateTemplate, at(crateX, crateY, 1.5f)},
        {"Crate_2", hxSampleCrateTemplate, at(crateX, crateY, 3.0f)},
        {"Crate_3", hxSampleCrateTemplate, at(crateX, crateY, 4.5f)},
        {"Crate_4", hxSampleCrateTemplate, at(crateX, crateY, 6.0f)},
    };
    const std::vector<hxSampleLevelEntry> walls = hxSampleWallsAround(hxSampleArenaHalf);
    e.insert(e.begin() + 4, walls.begin(), walls.end());
    for (const hxSampleCameraZone* zone : {&hxSampleArenaZone, &hxSampleArenaStrip})
      for (const hxSampleLevelEntry& entry : hxSampleCameraZoneEntries(*zone)) e.push_back(entry);
    return e;
  }();
  return entries;
}

std::vector<hxSampleLevelEntry> hxSampleWallsAround(float half) {
  const float h = half + hxSampleWallThickness / 2, y = hxSampleWallHeight / 2;
  // The wall box's length along its first row, scaled to reach over the east and west walls (north
  // and south) or to stand between the north and south walls (east and west).
  const float across = 2 * (half + hxSampleWallThickness) / hxSampleWallSize.x, along = 2 * half / hxSampleWallSize.x;
  const auto lengthwise = [](float s, float x, float y, float z) {
    return Matrix4x4{{s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
  };
  const auto turned = [](float s, float x, float y, float z) {
    return Matrix4x4{{0, 0, -s, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1}};
  };
  return {{"Wall_N", hxSampleWallTemplate, lengthwise(across, 0, y, h)},
          {"Wall_S", hxSampleWallTemplate, lengthwise(across, 0, y, -h)},
          {"Wall_E", hxSampleWallTemplate, turned(along, h, y, 0)},
          {"Wall_W", hxSampleWallTemplate, turned(along, -h, y, 0)}};
}

hxSampleFloorFact hxSampleFloorTop(const Matrix4x4& matrix) {
  const float* m = matrix.m;
  const Vector3 half = hxSampleFloorSize * 0.5f;
  // The box's reach along each world axis: its half extents along its rows.
  float reach[3];
  for (int axis = 0; axis < 3; ++axis)
    reach[axis] = std::fabs(m[axis]) * half.x + std::fabs(m[4 + axis]) * half.y + std::fabs(m[8 + axis]) * half.z;
  return {m[12] - reach[0], m[12] + reach[0], m[14] - reach[2], m[14] + reach[2], m[13] + reach[1]};
}

std::vector<hxSampleBox> hxSampleCombatCasters() {
  std::vector<hxSampleBox> boxes;
  for (const hxSampleSolidBox& solid : hxSampleSolidBoxes(hxSampleCombatLevelEntries())) {
    // The box's half extents along its rows, turned into world axes.
    const float half[3] = {solid.half.x, solid.half.y, solid.half.z};
    const float* m = solid.matrix.m;
    float extent[3];
    for (int axis = 0; axis < 3; ++axis)
      extent[axis] = std::fabs(m[axis]) * half[0] + std::fabs(m[4 + axis]) * half[1] + std::fabs(m[8 + axis]) * half[2];
    boxes.push_back({{m[12] - extent[0], m[13] - extent[1], m[14] - extent[2]},
                     {m[12] + extent[0], m[13] + extent[1], m[14] + extent[2]}});
  }
  return boxes;
}

Matrix4x4 hxSampleGroundAt() {
  return translation(0, -hxSampleGroundDepth - kBoxes[kGroundBox].size.y / 2, 0);
}

Vector3 hxSampleCombatSunDirection() {
  for (const hxSampleLevelEntry& e : hxSampleCombatLevelEntries())
    if (std::strcmp(e.name, "Sun") == 0) return {e.matrix.m[8], e.matrix.m[9], e.matrix.m[10]};
  return {0, -1, 0};
}

Vector3 hxSampleLightMapPoint(uint32_t column, uint32_t row, uint32_t side) {
  const float u = (float(column) + 0.5f) / float(side), v = (float(row) + 0.5f) / float(side);
  return {(v - 0.5f) * 2 * hxSampleArenaHalf, 0, (u - 0.5f) * 2 * hxSampleArenaHalf};
}

bool hxSampleSunBlocked(const std::vector<hxSampleBox>& boxes, Vector3 point, Vector3 sunDirection) {
  const float origin[3] = {point.x, point.y, point.z};
  const float toward[3] = {-sunDirection.x, -sunDirection.y, -sunDirection.z};
  for (const hxSampleBox& box : boxes) {
    const float low[3] = {box.min.x, box.min.y, box.min.z}, high[3] = {box.max.x, box.max.y, box.max.z};
    // The slabs: the ray's span inside each pair of planes, intersected.
    float enter = 0, leave = 3.4e38f;
    bool missed = false;
    for (int k = 0; k < 3 && !missed; ++k) {
      if (toward[k] == 0) {
        missed = origin[k] < low[k] || origin[k] > high[k];
        continue;
      }
      float t0 = (low[k] - origin[k]) / toward[k], t1 = (high[k] - origin[k]) / toward[k];
      if (t0 > t1) std::swap(t0, t1);
      enter = t0 > enter ? t0 : enter;
      leave = t1 < leave ? t1 : leave;
      missed = enter > leave;
    }
    if (!missed) return true;
  }
  return false;
}

std::vector<uint8_t> hxSampleLightMapMaskTexels(const std::vector<hxSampleBox>& boxes, Vector3 sunDirection,
                                                uint32_t side) {
  std::vector<uint8_t> texels(size_t(side) * side * 4);
  for (uint32_t row = 0; row < side; ++row)
    for (uint32_t column = 0; column < side; ++column) {
      uint8_t* p = &texels[(size_t(row) * side + column) * 4];
      p[0] = hxSampleSunBlocked(boxes, hxSampleLightMapPoint(column, row, side), sunDirection) ? 0 : 255;
      p[3] = 255;
    }
  return texels;
}

std::vector<uint8_t> hxSampleLightMapIrradianceTexels(uint32_t side) {
  std::vector<uint8_t> texels(size_t(side) * side * 4);
  for (uint32_t row = 0; row < side; ++row)
    for (uint32_t column = 0; column < side; ++column) {
      const Vector3 p = hxSampleLightMapPoint(column, row, side);
      // Warm amber in the south, a paler warm grey in the north (linear light).
      const double t = (double(p.z) + hxSampleArenaHalf) / (2 * hxSampleArenaHalf);
      const double warm[3] = {0.34, 0.26, 0.16}, pale[3] = {0.26, 0.23, 0.19};
      // Contact darkening: down to 0.4 at a wall's foot, none from 2 m out (smoothstep).
      const double x = double(p.x), z = double(p.z), half = hxSampleArenaHalf;
      const double nearest = std::min(std::min(half - x, half + x), std::min(half - z, half + z));
      const double s = nearest >= 2 ? 1 : nearest <= 0 ? 0 : nearest / 2;
      const double open = 0.4 + 0.6 * s * s * (3 - 2 * s);
      uint8_t* out = &texels[(size_t(row) * side + column) * 4];
      for (int k = 0; k < 3; ++k) out[k] = linearToSrgbByte((warm[k] + (pale[k] - warm[k]) * t) * open);
      out[3] = 255;
    }
  return texels;
}

Matrix4x4 hxSampleFacingBackAt(float x, float y, float z) { return {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, x, y, z, 1}}; }

std::string hxSampleNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(value));
  return text;
}

std::vector<uint8_t> hxSampleTextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string hxSampleFillScript(const char* name, const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::string, std::string>> values = scriptValues();
  values.insert(values.end(), extra.begin(), extra.end());
  return fillScript(name, values);
}

std::string hxSampleScriptSource(const std::string& path) {
  const auto& values = scriptValues();
  auto withFoes = values;
  withFoes.push_back({"FOES", hxSampleFoeList()});
  withFoes.push_back({"AREAS", hxSampleAreaTable()});
  withFoes.push_back({"BOSS_WAKE", hxSampleNumber(hxSampleBossWakeDistance)});
  withFoes.push_back({"BOSS_WAKE_SECONDS", hxSampleNumber(hxSampleBossWakeSeconds)});
  withFoes.push_back({"BOSS_FRAMING", hxSampleNumber(hxSampleBossFramingDistance)});
  withFoes.push_back({"BOSS_CAMERA_ROOM", hxSampleNumber(hxSampleBossCameraRoom)});
  withFoes.push_back({"BOSS_CAMERA_BACK", hxSampleNumber(hxBossCameraBackRadii)});
  withFoes.push_back({"BOSS_CAMERA_UP", hxSampleNumber(hxBossCameraUpRadii)});
  withFoes.push_back({"CHECKPOINT_REACH", hxSampleNumber(hxSampleCheckpointReach)});
  withFoes.push_back({"START_CHECKPOINT", hxSampleStartCheckpointName});
  withFoes.push_back({"AREA_RESULT_HOLD", hxSampleNumber(hxSampleAreaResultHoldSeconds)});
  const auto turning = [](std::vector<std::pair<std::string, std::string>> v, const char* kind) {
    v.push_back({"TURN_RATE", hxSampleNumber(hxSampleCharacter(kind).turnRate)});
    return v;
  };
  if (path == hxSamplePlayerScript) return fillScript("SamplePlayer", turning(withFoes, "player"));
  if (path == hxSampleEnemyScript) return fillScript("SampleEnemy", turning(values, "enemy"));
  if (path == hxSampleCharacter("preview").script) return fillScript("SamplePreview", turning(values, "preview"));
  if (path == hxSampleCharacter("minion").script) return fillScript("SampleMinion", values);
  if (path == hxSampleLevelScript) return fillScript("SampleLevel", withFoes);
  if (path == hxSampleCutSceneScript) return fillScript("SampleCutScene", {{"SCENES", hxSampleCutSceneScenes()}});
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
  const auto path = [](const char* p) { return hxSampleFieldName{"path", p, hxSampleContentStringMax}; };
  const auto lod = [&](size_t box) { return hxSampleFieldName{"mesh LOD description path", boxPath(box, ".lod"), hxSampleContentStringMax}; };
  const char* const templateLoader = "entity manager (template cache)";
  const char* const scriptLoader = "script host (script component)";
  std::vector<hxSampleRow> rows = {
      {onDisk(hxSampleLightMapIrradiance), "combat level (light map 0, irradiance)", "hxSampleLightMapIrradianceTexels",
       "R8G8B8A8_UNORM_SRGB 128 x 128 with mips: warm gradient, darkened at the walls' feet", hxSampleNameFree,
       lightMapIrradiance},
      {onDisk(hxSampleLightMapMask), "combat level (light map 0, mask)", "hxSampleLightMapMaskTexels",
       "R8G8B8A8 128 x 128 with mips: red 1 where the sun reaches the floor past walls and crates, else 0",
       hxSampleNameFree, lightMapMask},
      {hxSampleCrateTemplate, templateLoader, "EntFile",
       "static; Mesh (crate box) and a static PhysicsRigidBodyScalable",
       hxSampleNameFree, crateTemplate, {lod(kCrateBox), path(hxSampleCratePhysics)}},
      {hxSampleStartTemplate, templateLoader, "EntFile", "static, no component: the player's start",
       hxSampleNameFree, startTemplate},
      {hxSampleStartCheckpointTemplate, templateLoader, "EntFile",
       "dynamic, a transform and no component: the checkpoint every area level passes at the player's start",
       hxSampleNameFree, startCheckpointTemplate},
      {hxSampleFloorTemplate, templateLoader, "EntFile",
       "static; Mesh (floor box) and a static PhysicsRigidBodyScalable",
       hxSampleNameFree, floorTemplate, {lod(kFloorBox), path(hxSampleFloorPhysics)}},
      {hxSampleWallTemplate, templateLoader, "EntFile", "static; Mesh (wall box) and a static PhysicsRigidBodyScalable",
       hxSampleNameFree, wallTemplate, {lod(kWallBox), path(hxSampleWallPhysics)}},
      {hxSampleGroundTemplate, templateLoader, "EntFile", "static; Mesh (ground box) and a static PhysicsRigidBodyScalable",
       hxSampleNameFree, groundTemplate, {lod(kGroundBox), path(hxSampleGroundPhysics)}},
      {hxSampleAmbientTemplate, templateLoader, "EntFile", "static; one enabled ParticleEffect: the ambient effect",
       hxSampleNameFree, ambientTemplate, {path(hxSampleAmbientEffect)}},
      {hxSampleHealDropTemplate, "combat state (resident heal drop)", "EntFile",
       "Script with attactToEntity (heals the player), Mesh", hxSampleNameFree, healDropTemplate,
       {path(hxSampleHealDropScript), lod(kDropBox)}},
      {hxSampleMagicDropTemplate, "combat state (resident magic drop)", "EntFile",
       "Script with attactToEntity (gives the player MP), Mesh", hxSampleNameFree, magicDropTemplate,
       {path(hxSampleMagicDropScript), lod(kDropBox)}},
      {hxSamplePlayerScript, scriptLoader, "Lua source",
       "class SamplePlayer: HP, MP, MaxMP 0, getMaxHP, initSkills, getMaxMP; walks, hits", hxSampleNameFree,
       scriptFile<&kPlayerScriptPath>},
      {hxSampleEnemyScript, scriptLoader, "Lua source", "class SampleEnemy: HP; walks to the player, strikes",
       hxSampleNameFree, scriptFile<&kEnemyScriptPath>},
      {hxSampleLevelScript, scriptLoader, "Lua source", "class SampleLevel: chapter and area start and end",
       hxSampleNameFree, scriptFile<&kLevelScriptPath>},
      {hxSampleHealDropScript, scriptLoader, "Lua source", "class SampleDropHeal: attactToEntity, flies, heals",
       hxSampleNameFree, scriptFile<&kHealScriptPath>},
      {hxSampleMagicDropScript, scriptLoader, "Lua source", "class SampleDropMP: attactToEntity, flies, gives MP",
       hxSampleNameFree, scriptFile<&kMagicScriptPath>},
      {hxSampleFloorPhysics, "physics engine (rigid body)", "PhysicsFile", "kind 0: one static box body (group Default)",
       hxSampleNameFree, floorPhysics},
      {hxSampleWallPhysics, "physics engine (rigid body)", "PhysicsFile", "kind 0: one static box body (group Static)",
       hxSampleNameFree, wallPhysics},
      {hxSampleCratePhysics, "physics engine (rigid body)", "PhysicsFile", "kind 0: one static box body (group Static)",
       hxSampleNameFree, cratePhysics},
      {hxSampleGroundPhysics, "physics engine (rigid body)", "PhysicsFile",
       "kind 0: one static box body (group Default)", hxSampleNameFree, groundPhysics},
      {hxSampleAmbientEffect, "effect manager", "EffectFile",
       "an unlit (lighting level 0) pale grey camera-aligned, depth-sorted billboard smoke, endless; a lighting-level-3 "
       "depth-sorted "
       "mesh emitter of the shard model over the shards' 2 x 2 atlas, 6 a second, life 3 s, endless",
       hxSampleNameFree, ambientEffect,
       {{"texture name", hxSampleAmbientTexture, hxSampleContentStringMax},
        {"texture name", hxSampleShardTexture, hxSampleContentStringMax},
        {"mesh model name", hxSampleShardModel, hxSampleContentStringMax}}},
      {hxSampleHitEffect, "effect manager", "EffectFile",
       "one lighting-level-2 camera-aligned, depth-sorted billboard burst", hxSampleNameFree, hitEffect,
       {{"texture name", hxSampleHitTexture, hxSampleContentStringMax}}},
      {onDisk(hxSampleAmbientTexture), "texture cache (effects)", "Image", "R8G8B8A8 32 x 32 soft blue spot",
       hxSampleNameFree, ambientTexture},
      {onDisk(hxSampleHitTexture), "texture cache (effects)", "Image", "R8G8B8A8 32 x 32 soft orange spot",
       hxSampleNameFree, hitTexture},
      {onDisk(hxSampleShardTexture), "texture cache (effects)", "Image",
       "R8G8B8A8_UNORM_SRGB (29) 64 x 64: 2 x 2 cells of amber, teal, violet and crimson, lighter toward the top",
       hxSampleNameFree, shardTexture},
      {hxSampleShardModel, "model cache (effect manager, mesh emitters)", "meshParticleModel",
       "version 2, one rigid node of 8 flat triangles: P0 @0, N0 @12, B0 @24, U0 @40, stride 48", hxSampleNameFree,
       shardModel, {}, hxSampleContentMeshParticleModel},
      {hxSampleAreaEndSound, "combat state (area end)", "AdoFile", "16-bit PCM mono 22050 Hz, 523 Hz tone, 0.5 s",
       hxSampleNameFree, areaEndSound},
      {hxSampleCombatMusic, "combat state (music)", "BgmFile",
       "MS-ADPCM mono 22050 Hz, 4 s loop of a 330 Hz tone with its fifth", hxSampleNameFree, combatMusic},
      {hxSampleChapterMusic, "chapter-start state (music)", "BgmFile",
       "MS-ADPCM mono 22050 Hz, 4 s loop of a 165 Hz tone with its fifth", hxSampleNameFree, chapterMusic},
  };
  addBox<kFloorBox>(&rows, "version 2, one box mesh with per-face uvs and the top face over the light map: the floor");
  addBox<kWallBox>(&rows, "version 2, one box mesh with per-face uvs: a wall of the arena");
  addBox<kDropBox>(&rows, "version 2, one box mesh: a drop");
  addBox<kCrateBox>(&rows, "version 2, one 1 m box mesh with per-face uvs: a crate");
  addBox<kGroundBox>(&rows, "version 2, one 240 m square slab mesh with per-face uvs: the ground beyond the walls");
  return rows;
}
