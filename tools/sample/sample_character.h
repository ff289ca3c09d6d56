// The sample's characters: the one skinned figure every character wears (its model, clips, anim
// trees, states and layers), the coats it is drawn in, the capsules the characters stand in, and
// one record per character kind. A kind's template, its path, its manifest row and what the
// checks read of it are derived from its record; a level's layout finds a kind by its handle.
// Adding a kind is one record in hxSampleCharacterKinds (and its script or tree rows where it
// brings new ones).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/content/framework_files.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_sounds.h"

// ---- the figure

// The figure's skinned model, its states and layers files (its clips and trees lie under the
// states' folder, by name), the keys a second of its clips and the fade between its states, the
// lengths of the clips the scripts play once and wait out (the strike and the recoil), and the
// one gradient texture (grey, dark at the feet, light at the head) every coat tints.
struct hxSampleFigure {
  const char* model;
  const char* states;
  const char* layers;
  const char* texture;
  float keysPerSecond, fade, strikeSeconds, hitSeconds;
};
inline constexpr hxSampleFigure hxSampleCharacterFigure = {
    "action/model/sample_figure/sample_figure.mdl", "action/anim/sample_character/sample_character.states",
    "action/anim/sample_character/sample_character.layers", "action/model/sample_figure/sample_figure.tex",
    30, 0.15f, 0.5f, 0.4f};
// Where the figure's parts reach about its centre (the entity's origin), unscaled: across its arms
// (half its width), its depth (the body's radius), its feet and the top of its head, its head's
// centre and radius, and its hands, the lowest its arms reach as they hang (and as a strike swings
// them through); from the layout its model is made from.
struct hxSampleFigureReach {
  float halfWidth, depth, feet, top, headCentre, headRadius, hands;
};
hxSampleFigureReach hxSampleFigureBounds();
// The states the characters' layer plays, in the states file's order (the first the default).
std::vector<std::string> hxSampleCharacterStateNames();
std::string hxSampleCharacterClip(const char* name);
std::string hxSampleCharacterTree(const char* name);

// A coat: the figure drawn with the textured set, the texture tinted by the set's materialColor;
// each coat a shader set, a renderable (its LOD description's path ending in ".rnd") and a LOD
// description of its own.
struct hxSampleCoat {
  const char* lods;
  const char* material;
  float colour[4];
  const char* looks;  // the colour and who wears it, for the manifest
};
inline constexpr hxSampleCoat hxSampleCoats[] = {
    {"action/model/sample_figure/sample_figure_player.lod", "action/model/sample_figure/sample_figure_player.shs",
     {0.35f, 0.55f, 1.0f, 1}, "blue: the player"},
    {"action/model/sample_figure/sample_figure_enemy.lod", "action/model/sample_figure/sample_figure_enemy.shs",
     {1.0f, 0.35f, 0.3f, 1}, "red: the enemy"},
    {"action/model/sample_figure/sample_figure_witch.lod", "action/model/sample_figure/sample_figure_witch.shs",
     {0.35f, 0.85f, 0.4f, 1}, "green: the cut-scenes' witch"},
    {"action/model/sample_figure/sample_figure_boss.lod", "action/model/sample_figure/sample_figure_boss.shs",
     {0.3f, 0.16f, 0.38f, 1}, "dark violet: the boss"},
};
inline constexpr const hxSampleCoat& hxSamplePlayerCoat = hxSampleCoats[0];
inline constexpr const hxSampleCoat& hxSampleEnemyCoat = hxSampleCoats[1];
inline constexpr const hxSampleCoat& hxSampleWitchCoat = hxSampleCoats[2];
inline constexpr const hxSampleCoat& hxSampleBossCoat = hxSampleCoats[3];

// A character's body: the layers playing its states on joint LOD 0 (AnimLayers tagged "anim"),
// then the skinned figure in the coat of the LOD description (SkeletalMesh tagged "mesh"), posed
// from the animation only (update mode 1), never reset to the bind pose.
void hxSampleAddFigure(EntFile* f, const char* lods);

// ---- the capsules

// A character's physics definition: a controller (step 0.35, slope 0.8, fall 55, jump 10,
// gravity 29.4) over a capsule ghost of this radius and straight part; the character stands
// with its centre at centre above the floor.
struct hxSampleCapsule {
  const char* physics;
  float radius, height, centre;
};
// The characters' capsule, and the boss's: half as large again (its level matrix scales its
// figure by 1.5), standing with its centre at its half height.
inline constexpr hxSampleCapsule hxSampleCharacterCapsule = {"action/character/sample_character.phy", 0.4f, 1.0f,
                                                             0.9f};
inline constexpr hxSampleCapsule hxSampleBossCapsule = {"action/character/sample_boss/sample_boss.phy", 0.6f, 1.5f,
                                                        1.35f};
std::vector<uint8_t> hxSampleCapsulePhysics(const hxSampleCapsule& capsule);

// ---- the kinds

// The camera attributes of a character: 'cmRd' and 'cmHg' for the player the camera follows;
// 'cmRd', 'cmWg', 'cmHg' and 'cmUp' for a foe it frames.
//
// The fight camera keeps a sphere of the player's radius about its aim point (its height above
// the figure's middle) inside the lower part of the picture, and the boss camera stands
// hxBossCameraBackRadii radii behind that point and hxBossCameraUpRadii radii above it. In the
// halls the camera is a zone's, high above and behind the player (tools/sample/sample_camera.h);
// the aim lies at the feet and the sphere reaches 0.9 m below them, so the whole figure stands
// above the tutorial's prompt box and the boss bar at 16:9 and 16:10. An enemy's weight turns
// the camera toward the weighted centre of the player and the enemies in view and moves it along
// that line until their spheres fit (nearer while they fit with room); from a summed weight of 1
// the turn is whole.
//
// A foe weighs 0.1, its sphere 1.8 m about a point 1.2 m over its middle (from below its knees to
// well over its head). The framing turns the camera about its own up toward the player and the
// foes, and a camera looking down steeply, as the halls' do, rolls as it turns sideways: at weight
// 1 a foe beside the player rolled the picture by 20 degrees, and the weights of the foes in view
// add up. Near a side wall the halls' cameras draw the player off the picture's middle
// (sample_camera.h), so that even foes standing at the player turn them: two foes beside a player
// 2.5 m from a side wall roll the picture by 2.4 degrees at weight 0.1, by 6 at 0.15.
// The halls' cameras show every foe within 6 m of the player whole without the framing. The
// boss weighs 2: the boss camera frames it once it wakes, and until then the level script frames
// no foe as far away as it sleeps.
struct hxSampleCameraBlocks {
  bool present = false;
  float radius = 0, height = 0;
  bool framed = false;  // a foe: 'cmWg' and 'cmUp' too
  float weight = 0, up = 0;
};
inline constexpr hxSampleCameraBlocks hxSampleFoeCamera = {
    .present = true, .radius = 1.8f, .height = 1.2f, .framed = true, .weight = 0.1f, .up = 5.0f};

// A template's f32 attribute block beside the camera's.
struct hxSampleAttribute {
  const char* tag;
  float value;
};
// A figure's sound: the tag of its AudioEmitterInfo component (what the scripts name) and its file.
struct hxSampleFigureSound {
  const char* tag;
  const char* path;
};

// One kind of character. Its template holds, in this order: the camera blocks and attributes;
// what drives it (a Script component, or a BehaviorTree component running the tree over the
// layout with the script, tagged as the Script components are, where the game and the scripts
// look for a character's script); a PhysicsCharacter over its capsule; the figure in its coat;
// the hit effect (a ParticleEffect tagged "hitf", off until the first hit); one AudioEmitterInfo
// per sound.
struct hxSampleCharacterKind {
  const char* handle;        // the stable name an area's layout names the kind by
  const char* templatePath;
  const char* loader = "entity manager (template cache)";  // what loads the template, for the manifest
  hxSampleContentKind content = hxSampleContentPlain;
  hxSampleCameraBlocks camera = {};
  hxSampleAttribute attributes[4] = {};  // up to the first null tag
  const char* script = nullptr;
  const char* tree = nullptr;    // null: a Script component runs the script
  const char* layout = nullptr;  // the tree's blackboard layout
  const hxSampleCapsule* capsule = nullptr;  // null: no body (nothing stands it on the floor)
  const hxSampleCoat* coat = nullptr;
  const char* hitEffect = nullptr;           // null: none
  hxSampleFigureSound sounds[4] = {};        // up to the first null tag
  // Degrees per second at most its script or tree turns it at. Every strike waits until its figure
  // faces its target, so a foe or a figure with a body that a script or a tree drives needs a rate
  // above 0 (hxSampleCharacterKindFault; without one it would stand and never swing).
  float turnRate = 0;
};

// The effect a character fires where its strike lands.
constexpr const char* hxSampleHitEffect = "action/effects/sample_hit/sample_hit.eff";
// The behaviour-tree enemies' trees and their shared blackboard layout.
constexpr const char* hxSampleGruntTree = "action/ai/sample_grunt/sample_grunt.bt";
constexpr const char* hxSampleGruntLayout = "action/ai/sample_grunt/sample_grunt.bbl";
constexpr const char* hxSampleBossTree = "action/ai/sample_boss/sample_boss.bt";

namespace hxSampleKinds {
constexpr hxSampleFigureSound kSwing = {hxSampleSwingSoundTag, hxSampleSwingSound};
constexpr hxSampleFigureSound kStruck = {hxSampleHurtSoundTag, hxSampleImpactSound};  // a foe struck
constexpr hxSampleFigureSound kDefeat = {hxSampleDefeatSoundTag, hxSampleDefeatSound};

// The player: its script, its body, the hit effect it fires and its cry when struck.
constexpr hxSampleCharacterKind kPlayer = {
    .handle = "player",
    .templatePath = "action/character/chr01/chr01.ent",
    .loader = "combat state (player template of level index 2)",
    .content = hxSampleContentPlayer,
    .camera = {.present = true, .radius = 0.9f, .height = -0.9f},
    .script = "action/script/sample/SamplePlayer.lua",
    .capsule = &hxSampleCharacterCapsule,
    .coat = &hxSamplePlayerCoat,
    .hitEffect = hxSampleHitEffect,
    .sounds = {kSwing, {hxSampleHurtSoundTag, hxSampleHurtSound}, kDefeat},
    .turnRate = 1800.0f,  // a half turn in 0.1 s: the figure shows at once where the strikes go
};
// The tutorial's player: the player's template under a path of its own (one script serves both,
// and the camera reads the same attributes).
constexpr hxSampleCharacterKind tutorialOf(hxSampleCharacterKind player) {
  player.handle = "player_tutorial";
  player.templatePath = "action/character/chr01_tutorial/chr01_tutorial.ent";
  player.loader = "tutorial state (player template of level index 1)";
  player.content = hxSampleContentTutorialPlayer;
  return player;
}
}  // namespace hxSampleKinds

// Every kind. The enemy's fight attributes (health, a strike's damage, seconds between strikes,
// 0: none, and walking speed, 0: it stands still) are what a level entry overrides; eight of the
// player's hits bring it down, so no combo reaches the tenth hit that drops items, and its
// strikes cannot bring the player down within the longest fight the play-through allows. The
// grunt runs its tree (the foe's camera, the hit effect, a side-step's sound); the companion keeps
// her maximum health under 'H','P',0,0 and wears the witch's coat; the boss runs its own tree over
// the grunt's layout in its own capsule (its slam's sound). Each figure that walks or strikes turns
// at its kind's rate: the player (and the shop's figure of it) at once, the companion briskly, the
// enemy and the grunts at a half turn in half a second, the great boss at half that.
inline constexpr hxSampleCharacterKind hxSampleCharacterKinds[] = {
    hxSampleKinds::kPlayer,
    hxSampleKinds::tutorialOf(hxSampleKinds::kPlayer),
    {
        .handle = "enemy",
        .templatePath = "action/character/sample_enemy/sample_enemy.ent",
        .camera = hxSampleFoeCamera,
        .attributes = {{"enHP", 80.0f}, {"enDm", 1.0f}, {"enSt", 2.0f}, {"enSp", 2.0f}},
        .script = "action/script/sample/SampleEnemy.lua",
        .capsule = &hxSampleCharacterCapsule,
        .coat = &hxSampleEnemyCoat,
        .sounds = {hxSampleKinds::kSwing, hxSampleKinds::kStruck, hxSampleKinds::kDefeat},
        .turnRate = 360.0f,
    },
    {
        .handle = "grunt",
        .templatePath = "action/character/sample_grunt/sample_grunt.ent",
        .camera = hxSampleFoeCamera,
        .script = "action/script/sample/SampleGrunt.lua",
        .tree = hxSampleGruntTree,
        .layout = hxSampleGruntLayout,
        .capsule = &hxSampleCharacterCapsule,
        .coat = &hxSampleEnemyCoat,
        .hitEffect = hxSampleHitEffect,
        .sounds = {hxSampleKinds::kSwing, hxSampleKinds::kStruck, hxSampleKinds::kDefeat,
                   {hxSampleDodgeSoundTag, hxSampleDodgeSound}},
        .turnRate = 360.0f,
    },
    {
        .handle = "companion",
        .templatePath = "action/character/chr02/chr02.ent",
        .loader = "combat state (level entity chr02)",
        .attributes = {{"HP", 60.0f}},
        .script = "action/script/sample/SampleCompanion.lua",
        .capsule = &hxSampleCharacterCapsule,
        .coat = &hxSampleWitchCoat,
        .sounds = {hxSampleKinds::kSwing, {hxSampleHurtSoundTag, hxSampleCompanionHurtSound}, hxSampleKinds::kDefeat},
        .turnRate = 720.0f,
    },
    {
        .handle = "boss",
        .templatePath = "action/character/sample_boss/sample_boss.ent",
        .camera = {.present = true, .radius = 1.5f, .height = 1.8f, .framed = true, .weight = 2.0f, .up = 5.0f},
        .script = "action/script/sample/SampleBoss.lua",
        .tree = hxSampleBossTree,
        .layout = hxSampleGruntLayout,
        .capsule = &hxSampleBossCapsule,
        .coat = &hxSampleBossCoat,
        .sounds = {hxSampleKinds::kSwing, hxSampleKinds::kStruck, hxSampleKinds::kDefeat,
                   {hxSampleSlamSoundTag, hxSampleSlamSound}},
        .turnRate = 180.0f,
    },
    // The cut-scenes' hero and witch: figures their sequences move and pose, nothing more.
    {.handle = "hero", .templatePath = "action/level/cutscene/common/hero.ent", .coat = &hxSamplePlayerCoat},
    {.handle = "witch", .templatePath = "action/level/cutscene/common/witch.ent", .coat = &hxSampleWitchCoat},
    // The upgrade shop's figure, acting out the selected skill (the player's body, figure and hit
    // effect under the preview's script), and its minion (the enemy's figure under its own script,
    // no body: it rises through the floor).
    {
        .handle = "preview",
        .templatePath = "action/level/menu/menu_lv/chr01.ent",
        .script = "action/script/sample/SamplePreview.lua",
        .capsule = &hxSampleCharacterCapsule,
        .coat = &hxSamplePlayerCoat,
        .hitEffect = hxSampleHitEffect,
        .turnRate = 1800.0f,
    },
    {
        .handle = "minion",
        .templatePath = "action/level/menu/menu_lv/minion.ent",
        .script = "action/script/sample/SampleMinion.lua",
        .coat = &hxSampleEnemyCoat,
    },
};

// Whether no two kinds share a handle or a template path.
constexpr bool hxSampleCharacterKindsDistinct() {
  for (const hxSampleCharacterKind& a : hxSampleCharacterKinds)
    for (const hxSampleCharacterKind& b : hxSampleCharacterKinds)
      if (&a != &b && (std::string_view(a.handle) == b.handle || std::string_view(a.templatePath) == b.templatePath))
        return false;
  return true;
}
static_assert(hxSampleCharacterKindsDistinct(), "two character kinds share a handle or a template path");

// A handle no record has: a fault of the generator's own tables, so it stops naming the handle.
[[noreturn]] const hxSampleCharacterKind& hxSampleUnknownCharacter(std::string_view handle);
// The kind of the handle; naming a handle no record has fails the build where a constant
// expression asks.
constexpr const hxSampleCharacterKind& hxSampleCharacter(std::string_view handle) {
  for (const hxSampleCharacterKind& k : hxSampleCharacterKinds)
    if (handle == k.handle) return k;
  return hxSampleUnknownCharacter(handle);
}
// The value of a kind's attribute block (0 when it has none of the tag).
constexpr float hxSampleAttributeOf(const hxSampleCharacterKind& kind, std::string_view tag) {
  for (const hxSampleAttribute& a : kind.attributes)
    if (a.tag && tag == a.tag) return a.value;
  return 0;
}

// The names the other blocks of the package and the tests read, taken from the records.
constexpr const char* hxSampleCharacterModel = hxSampleCharacterFigure.model;
constexpr const char* hxSampleCharacterLayers = hxSampleCharacterFigure.layers;
constexpr const char* hxSampleCharacterTexture = hxSampleCharacterFigure.texture;
constexpr const char* hxSamplePlayerTemplate = hxSampleCharacter("player").templatePath;
constexpr const char* hxSampleTutorialPlayerTemplate = hxSampleCharacter("player_tutorial").templatePath;
constexpr const char* hxSampleEnemyTemplate = hxSampleCharacter("enemy").templatePath;
constexpr const char* hxSampleGruntTemplate = hxSampleCharacter("grunt").templatePath;
constexpr const char* hxSampleCompanionTemplate = hxSampleCharacter("companion").templatePath;
constexpr const char* hxSampleBossTemplate = hxSampleCharacter("boss").templatePath;
constexpr const char* hxSamplePlayerScript = hxSampleCharacter("player").script;
constexpr const char* hxSampleEnemyScript = hxSampleCharacter("enemy").script;
constexpr const char* hxSampleGruntScript = hxSampleCharacter("grunt").script;
constexpr const char* hxSampleCompanionScript = hxSampleCharacter("companion").script;
constexpr const char* hxSampleBossScript = hxSampleCharacter("boss").script;
constexpr const char* hxSampleCharacterPhysics = hxSampleCharacterCapsule.physics;
constexpr const char* hxSampleBossPhysics = hxSampleBossCapsule.physics;
constexpr float hxSampleCharacterRadius = hxSampleCharacterCapsule.radius;
constexpr float hxSampleCharacterHeight = hxSampleCharacterCapsule.height;
constexpr float hxSampleCharacterCentre = hxSampleCharacterCapsule.centre;
constexpr float hxSampleBossCentre = hxSampleBossCapsule.centre;
constexpr const char* hxSamplePlayerFigureLods = hxSamplePlayerCoat.lods;
constexpr const char* hxSampleEnemyFigureLods = hxSampleEnemyCoat.lods;
constexpr const char* hxSampleWitchFigureLods = hxSampleWitchCoat.lods;
constexpr const char* hxSampleBossFigureLods = hxSampleBossCoat.lods;
constexpr const char* hxSamplePlayerFigureMaterial = hxSamplePlayerCoat.material;
constexpr const char* hxSampleEnemyFigureMaterial = hxSampleEnemyCoat.material;
constexpr float hxSamplePlayerCameraRadius = hxSampleCharacter("player").camera.radius;
constexpr float hxSamplePlayerCameraHeight = hxSampleCharacter("player").camera.height;
constexpr float hxSampleEnemyCameraRadius = hxSampleFoeCamera.radius;
constexpr float hxSampleEnemyCameraWeight = hxSampleFoeCamera.weight;
constexpr float hxSampleEnemyCameraHeight = hxSampleFoeCamera.height;
constexpr float hxSampleEnemyCameraUp = hxSampleFoeCamera.up;
constexpr float hxSampleBossCameraRadius = hxSampleCharacter("boss").camera.radius;
constexpr float hxSampleBossCameraWeight = hxSampleCharacter("boss").camera.weight;
constexpr float hxSampleBossCameraHeight = hxSampleCharacter("boss").camera.height;
constexpr float hxSampleBossCameraUp = hxSampleCharacter("boss").camera.up;
// The enemy template's fight attributes, in the order a level entry overrides them.
constexpr const char* hxSampleEnemyFightTags[4] = {"enHP", "enDm", "enSt", "enSp"};
constexpr float hxSampleEnemyHP = hxSampleAttributeOf(hxSampleCharacter("enemy"), "enHP");
constexpr float hxSampleEnemyDamage = hxSampleAttributeOf(hxSampleCharacter("enemy"), "enDm");
constexpr float hxSampleEnemyStrikeSeconds = hxSampleAttributeOf(hxSampleCharacter("enemy"), "enSt");
constexpr float hxSampleEnemySpeed = hxSampleAttributeOf(hxSampleCharacter("enemy"), "enSp");
constexpr float hxSampleCompanionHP = hxSampleAttributeOf(hxSampleCharacter("companion"), "HP");

// Why a kind's record is refused, empty when it is not: a kind a script or a tree drives that is a
// foe the fight camera frames or has a body to walk in has a turn rate above 0. Checked with the
// rows (the fault of the kind's template row), the line naming the kind.
std::string hxSampleCharacterKindFault(const hxSampleCharacterKind& kind);

// A kind's template file.
std::vector<uint8_t> hxSampleCharacterTemplateBytes(const hxSampleCharacterKind& kind);

// The character's rows: its skinned model, clips, anim trees, states and layers, its texture and
// coats, the capsules' physics, and every kind's template.
std::vector<hxSampleRow> hxSampleCharacterRows();
