// The combat area of the sample package: the hall the areas' levels are made from (its templates,
// light map and entries), the player's and the enemy's scripts, the level script, the drop
// templates, the models and physics definitions they stand on, the two effects, and the combat's
// sounds and musics (the characters' templates are their kinds' records,
// tools/sample/sample_character.h). The names and values are here so that the tests read the
// files back against them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_level.h"

constexpr const char* hxSampleHealDropTemplate = "action/util/ItemDropHeal/ItemDropHeal.ent";
constexpr const char* hxSampleMagicDropTemplate = "action/util/ItemDropMP/ItemDropMP.ent";
constexpr const char* hxSampleStartTemplate = "action/level/level_1/level_1_1/level/level_start.ent";
// The checkpoint every area level passes on its first frame: a dynamic marker without a mesh where
// the player starts, one of the hall's entries, so that a death before any other checkpoint
// returns to a record that holds the player's health at the start.
constexpr const char* hxSampleStartCheckpointName = "StartCheckpoint";
constexpr const char* hxSampleStartCheckpointTemplate = "action/level/level_1/level_1_1/level/start_checkpoint.ent";
constexpr const char* hxSampleFloorTemplate = "action/level/level_1/level_1_1/level/floor.ent";
constexpr const char* hxSampleWallTemplate = "action/level/level_1/level_1_1/level/wall.ent";
constexpr const char* hxSampleAmbientTemplate = "action/level/level_1/level_1_1/level/ambient.ent";
constexpr const char* hxSampleCrateTemplate = "action/level/level_1/level_1_1/level/crate.ent";
constexpr const char* hxSampleGroundTemplate = "action/level/level_1/level_1_1/level/ground.ent";

// The level's one light map (logical names, beside the level file): the floor's baked irradiance
// (sRGB colour) and its mask of the sun (red: 1 lit, 0 in the walls' and crates' shadow).
constexpr const char* hxSampleLightMapIrradiance = "action/level/level_1/level_1_1/level/lightmap_0.tex";
constexpr const char* hxSampleLightMapMask = "action/level/level_1/level_1_1/level/lightmap_1.tex";
constexpr uint32_t hxSampleLightMapSide = 128;

// The scripts: each defines the class named after its file.
constexpr const char* hxSampleLevelScript = "action/script/sample/SampleLevel.lua";
constexpr const char* hxSampleHealDropScript = "action/script/sample/SampleDropHeal.lua";
constexpr const char* hxSampleMagicDropScript = "action/script/sample/SampleDropMP.lua";

// The physics definitions: the static floor and wall boxes. The walls (and area 1-4's corner
// pieces) are static geometry to the world's static ray queries (group Static): the boss camera
// probes the hall with them, and the fight camera's checks look for walls with them. The floor
// stays in group Default: the checkpoint's restore would find it with the same query and stand
// the player's centre, which the sample's figures carry halfway up, on its top.
constexpr const char* hxSampleFloorPhysics = "action/level/level_1/level_1_1/level/floor.phy";
constexpr const char* hxSampleWallPhysics = "action/level/level_1/level_1_1/level/wall.phy";
// The crates' body: a static box in group Static, which the figures stop at and the boss camera's
// rays meet.
constexpr const char* hxSampleCratePhysics = "action/level/level_1/level_1_1/level/crate.phy";
// The ground every hall stands on, beyond its walls: a square slab under the hall, its top just
// below the floor's, so that a camera looking over a wall sees the ground beyond it, not the empty
// backdrop. Its body is of group Default, as the floor's: nothing walks or probes out there.
constexpr const char* hxSampleGroundPhysics = "action/level/level_1/level_1_1/level/ground.phy";
// Its half side, about the level's origin: far enough that every ray of a hall camera's picture
// (the long hall's reach 50 m ahead of the origin) meets it before the backdrop, and its top's
// depth below the floor's.
constexpr float hxSampleGroundHalf = 120.0f;
constexpr float hxSampleGroundDepth = 0.02f;
constexpr Vector3 hxSampleGroundSize = {2 * hxSampleGroundHalf, 0.5f, 2 * hxSampleGroundHalf};

// The effects and their textures (logical names).
constexpr const char* hxSampleAmbientEffect = "action/effects/sample_ambient/sample_ambient.eff";
constexpr const char* hxSampleAmbientTexture = "action/effects/sample_ambient/sample_ambient.tex";
constexpr const char* hxSampleHitTexture = "action/effects/sample_hit/sample_hit.tex";
// How high above the floor the hit effect bursts: near the top of the enemy's 1.8 m figure, where
// the fight camera looks over the player's head; lower down the player hides the burst.
constexpr float hxSampleHitHeight = 1.5f;
// The ambient effect's mesh emitter: the shard model it draws and its atlas of four coloured
// shards (2 x 2 cells, one per particle, chosen at spawn); lit per instance (lighting level 3,
// the per-vertex-lit programs: mesh emitters take levels 0 and 3 only), 6 a second, each living
// 3 s.
constexpr const char* hxSampleShardModel = "action/model/sample_shard/sample_shard.mdl";
constexpr const char* hxSampleShardTexture = "action/effects/sample_ambient/sample_shards.tex";
constexpr uint32_t hxSampleShardLighting = 3;
constexpr float hxSampleShardRate = 6.0f;
constexpr float hxSampleShardLife = 3.0f;
// The ambient effect's smoke: unlit billboards of the soft blue spot, its colour keys this grey.
constexpr float hxSampleSmokeGrey = 0.6f;

// The sounds the combat and chapter-start states load (on disk, musics with "_win").
constexpr const char* hxSampleAreaEndSound = "action/audio/sfx/fx/area_end/area_end.ado";
constexpr const char* hxSampleCombatMusic = "action/audio/bgm/Kick_their_ass/Kick_their_ass.bgm_win";
constexpr const char* hxSampleChapterMusic = "action/audio/bgm/Dark_Hall/Dark_Hall.bgm_win";

// The arena: a square floor whose top is at y = 0, walled on its four sides. The levels' compass
// has north along +z and east along +x (Wall_N at +z, Wall_E at +x), and so have the names here
// (a zone's west edge is its least x). The halls' cameras look north with their right along -x,
// so in the picture the level's east (+x, Wall_E) is on the left and its west (Wall_W) on the
// right.
constexpr float hxSampleArenaHalf = 10.0f;
constexpr Vector3 hxSampleFloorSize = {2 * hxSampleArenaHalf, 0.5f, 2 * hxSampleArenaHalf};
constexpr float hxSampleWallHeight = 3.0f;
constexpr float hxSampleWallThickness = 0.5f;
// A wall's box: along its length (the arena's side and both walls' ends), up and through; the east
// and west walls are shortened through their matrices to stand between the others.
constexpr Vector3 hxSampleWallSize = {2 * hxSampleArenaHalf + 2 * hxSampleWallThickness, hxSampleWallHeight,
                                      hxSampleWallThickness};
// The fight camera's zone over the arena, from 4.75 m north of its south wall to its north wall,
// and the start inside that zone; the long hall of area 1-3 (two arenas long) has its own zone,
// reaching to its north wall.
inline constexpr hxSampleCameraZone hxSampleArenaZone =
    hxSampleZoneOfHall("action/level/level_1/level_1_1/level/camera_zone.ent",
                       "action/level/level_1/level_1_1/level/camera_zone.phy", -hxSampleArenaHalf, hxSampleArenaHalf,
                       -hxSampleArenaHalf, hxSampleArenaHalf);
inline constexpr hxSampleCameraZone hxSampleLongHallZone =
    hxSampleZoneOfHall("action/level/level_1/level_1_3/level/camera_zone.ent",
                       "action/level/level_1/level_1_3/level/camera_zone.phy", -hxSampleArenaHalf, hxSampleArenaHalf,
                       -hxSampleArenaHalf, 3 * hxSampleArenaHalf);
constexpr float hxSampleArenaStartZ = hxSampleZoneStartZ(hxSampleArenaZone);
// The strip between the arena's zone and its south wall; the long hall's south end is the arena's,
// and its zone's south cameras the arena's, so it holds the same strip.
inline constexpr hxSampleCameraZone hxSampleArenaStrip =
    hxSampleStripOfHall("action/level/level_1/level_1_1/level/camera_strip.ent",
                        "action/level/level_1/level_1_1/level/camera_strip.phy", hxSampleArenaZone, -hxSampleArenaHalf);
// The boss's hall (area 1-4): the arena's zone and strip, their triggers and names, with the boss's
// hall's cameras (sample_camera.h).
inline constexpr hxSampleCameraZone hxSampleBossHallZone =
    hxSampleZoneOfHall(hxSampleArenaZone.templatePath, hxSampleArenaZone.physics, -hxSampleArenaHalf,
                       hxSampleArenaHalf, -hxSampleArenaHalf, hxSampleArenaHalf, hxSampleBossHallRig,
                       hxSampleBossHallRig);
inline constexpr hxSampleCameraZone hxSampleBossHallStrip =
    hxSampleStripOfHall(hxSampleArenaStrip.templatePath, hxSampleArenaStrip.physics, hxSampleBossHallZone,
                        -hxSampleArenaHalf, hxSampleBossStripSouthRig);
// The crates: cubes of this side standing on the floor in a row along the west wall.
constexpr float hxSampleCrateSide = 1.0f;
constexpr Vector3 hxSampleCrateSize = {hxSampleCrateSide, hxSampleCrateSide, hxSampleCrateSide};
constexpr uint32_t hxSampleCrateCount = 4;
// Where the ambient effect's smoke rises in the arena (x, z): in its north-east quarter, east of
// the centre line the fights keep to and not between the player's start and the boss of 1-4, where
// the fight cameras see it from the start on. They pass high over the column, clear of it.
constexpr float hxSampleAmbientAt[2] = {5.5f, 5.5f};

// The fight: the player's health, what a hit takes and the reach of a hit (the enemy's numbers
// are its kind's attributes).
constexpr float hxSamplePlayerHP = 100.0f;
constexpr float hxSamplePlayerDamage = 10.0f;
constexpr float hxSampleReach = 2.0f;
// The area's par time and combo target, and the level's par time, in seconds and hits.
constexpr float hxSampleAreaParTime = 30.0f;
constexpr float hxSampleComboTarget = 5.0f;
constexpr float hxSampleLevelParTime = 60.0f;

// A template's f32 attribute block, and a ParticleEffect component: the effect at the entity's
// origin (identity offset), enabled or not.
EntFile::Block hxSampleF32Block(const char* code, float value);
// A template's transform block (the identity, which the level's matrix replaces): an entity that
// no component places still has a world transform of its own, which a restore sets.
EntFile::Block hxSampleTransformBlock();
EntFile::Component hxSampleEffectComponent(const char* code, const char* effect, bool enabled);
// A physics definition of one static box body of the half extents, in the collision group.
std::vector<uint8_t> hxSampleStaticBoxPhysics(Vector3 half, uint16_t group);
// A static template of a box drawn by the LOD description lods and standing on the body of the
// physics definition: a PhysicsRigidBodyScalable, whose body takes the scale a level gives the
// box's matrix (the tutorial's floor and walls are the arena's, shortened so).
std::vector<uint8_t> hxSampleStaticBoxTemplate(const std::string& lods, const char* physics);

// The top face of the floor box a level places at matrix.
hxSampleFloorFact hxSampleFloorTop(const Matrix4x4& matrix);
// The floor's box model, which the level's light map needs with its HX_UV1.
std::string hxSampleFloorModel();
// The drops' small box (its LOD description), which the shop's items show too.
std::string hxSampleDropLods();

// Where a hall's ground lies: under the level's origin, its top hxSampleGroundDepth below the
// floor's.
Matrix4x4 hxSampleGroundAt();
// The entries of the hall the areas' levels are made from (area 1-1's level), in file order.
const std::vector<hxSampleLevelEntry>& hxSampleCombatLevelEntries();
// The four walls about a square floor of the half side whose top is at y = 0, in the order Wall_N,
// Wall_S, Wall_E, Wall_W, each the wall box, its length scaled through its matrix and its inner
// face on the floor's edge: the north and south walls reach over the ends of the east and west
// ones, which stand between them, so that no two walls share the area of a face that faces the
// same way (their tops would be drawn over each other in stripes).
std::vector<hxSampleLevelEntry> hxSampleWallsAround(float half);

// An axis-aligned box in world space.
struct hxSampleBox {
  Vector3 min, max;
};
// What stands on the combat level's floor and shadows it: the walls' and the crates' boxes.
std::vector<hxSampleBox> hxSampleCombatCasters();
// The direction the level's sun shines along (its matrix's third row).
Vector3 hxSampleCombatSunDirection();
// The floor's top-face point a light-map texel covers (its centre): the floor's uv1 runs u along
// z and v along x over the arena, so column c, row r lies at x = ((r + 0.5) / side - 0.5) * 2
// * half, z = ((c + 0.5) / side - 0.5) * 2 * half, y = 0.
Vector3 hxSampleLightMapPoint(uint32_t column, uint32_t row, uint32_t side);
// Whether a ray from point against the sun's direction meets one of the boxes.
bool hxSampleSunBlocked(const std::vector<hxSampleBox>& boxes, Vector3 point, Vector3 sunDirection);
// The floor's light map, side x side RGBA8 texels, rows top first: the mask (red 255 where the
// sun reaches the texel's point past the boxes, 0 where one blocks it; alpha 255) and the
// irradiance (a warm gradient from south to north, darkened within 2 m of a wall, as display
// bytes of an sRGB view).
std::vector<uint8_t> hxSampleLightMapMaskTexels(const std::vector<hxSampleBox>& boxes, Vector3 sunDirection,
                                                uint32_t side);
std::vector<uint8_t> hxSampleLightMapIrradianceTexels(uint32_t side);

// Half a turn about y and moved to (x, y, z): facing -z. A figure's front is its +z; foes are set
// down facing the player's start, as they stand before they first turn toward the player.
Matrix4x4 hxSampleFacingBackAt(float x, float y, float z);
// A number as the scripts and listings write it: printf's %g of the value.
std::string hxSampleNumber(float value);
// A text file's bytes.
std::vector<uint8_t> hxSampleTextBytes(const std::string& text);

// The Lua source of each script of the area, by its path; empty for a path that is none.
std::string hxSampleScriptSource(const std::string& path);
// A script's source (tools/sample/scripts/<name>.lua) after the shared helpers, with its
// <<NAME>> placeholders filled from the area's numbers and then from extra.
std::string hxSampleFillScript(const char* name, const std::vector<std::pair<std::string, std::string>>& extra);
