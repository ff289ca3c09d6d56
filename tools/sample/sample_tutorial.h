// The combat tutorial of the sample package (level index 1): a small walled floor built from the
// first area's floor and wall models scaled through their matrices, the player's start, a
// training dummy made of the enemy's template with a tutorial attribute set, a camera for the
// opening sweep, the level script with its lessons' prompts (the dialog family
// hxSampleTutorialDialog) and the sequences "start" and "end" (the tutorial's player template is
// its kind's record, tools/sample/sample_character.h).
// The names and values are here so that the tests read the files back against them.
#pragma once
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"

constexpr const char* hxSampleTutorialLevelPath = "action/level/cutscene/tutorial/level/level.lvl";
constexpr const char* hxSampleTutorialScript = "action/script/sample/SampleTutorial.lua";
constexpr const char* hxSampleTutorialScriptTemplate = "action/level/cutscene/tutorial/level/level_script.ent";
constexpr const char* hxSampleTutorialStartSequence = "action/level/cutscene/tutorial/level/start.seq";
constexpr const char* hxSampleTutorialEndSequence = "action/level/cutscene/tutorial/level/end.seq";

// The floor's scale along the ground: the area's 20 m floor becomes 15 m, room enough behind the
// start for the fight camera's zone to begin there; the walls about it are the area's, shortened.
constexpr float hxSampleTutorialScale = 0.75f;
// The floor's half side and the fight camera's zone over it, and where the player starts in it and
// the dummy stands (on the z axis, both at the characters' centre height); the dummy faces the
// player.
constexpr float hxSampleTutorialHalf = hxSampleArenaHalf * hxSampleTutorialScale;
inline constexpr hxSampleCameraZone hxSampleTutorialZone =
    hxSampleZoneOfHall("action/level/cutscene/tutorial/level/camera_zone.ent",
                       "action/level/cutscene/tutorial/level/camera_zone.phy", -hxSampleTutorialHalf,
                       hxSampleTutorialHalf, -hxSampleTutorialHalf, hxSampleTutorialHalf);
inline constexpr hxSampleCameraZone hxSampleTutorialStrip =
    hxSampleStripOfHall("action/level/cutscene/tutorial/level/camera_strip.ent",
                        "action/level/cutscene/tutorial/level/camera_strip.phy", hxSampleTutorialZone,
                        -hxSampleTutorialHalf);
constexpr float hxSampleTutorialStartZ = hxSampleZoneStartZ(hxSampleTutorialZone);
constexpr float hxSampleTutorialDummyZ = hxSampleTutorialStartZ + 4.5f;
// The dummy's tutorial attributes: health, a strike's damage, seconds between strikes (none) and
// walking speed (it stands still).
constexpr float hxSampleDummyHP = 40.0f;
constexpr float hxSampleDummyDamage = 0.0f;
constexpr float hxSampleDummyStrikeSeconds = 0.0f;
constexpr float hxSampleDummySpeed = 0.0f;

// The sequences: "start" sweeps the camera from high behind the player, looking down on the player
// and the dummy ahead, back to the fight camera's resting place behind the player, then hands over
// to it, the player standing while it plays (it holds the input); "end" holds nothing but its
// length.
constexpr float hxSampleTutorialStartSeconds = 3.0f;
constexpr float hxSampleTutorialStartBlendOut = 1.0f;
constexpr float hxSampleTutorialEndSeconds = 1.0f;
// The sweep's camera (a fight camera, hxSampleFightCameraTemplate): its place (y, z on the x = 0
// plane) and its pitch below the horizon (radians) at the start and at the end; it looks along
// +z, towards the dummy. It starts 8 m up and 3 m behind the player's start, looking down 55
// degrees: the whole player in the lower half of the picture and the dummy above it, from the first
// frame the fade lets through. It ends where the fight camera's zone puts its camera behind the
// player standing at the level's start, so the hand-over does not move the picture.
struct hxSampleSweepPose {
  float y, z, pitch;
};
constexpr hxSampleSweepPose hxSampleSweepFrom = {8.0f, hxSampleTutorialStartZ - 3.0f, 0.95993109f};
constexpr hxSampleSweepPose hxSampleSweepTo = {
    hxSampleHallSouthRig.height, hxSampleTutorialStartZ - hxSampleHallSouthRig.back, hxSampleHallSouthRig.pitch};

// The lessons: what each asks before the next prompt shows, and how long a prompt stands whole
// to be read before its box closes and the lesson waits for the player: 3 s, and 0.1 s for each
// character of its text (spaces and signs too) where that is longer. The box opens in half a
// second before the sentence wipes in, in another half; it closes as the sentence wipes out, in
// half a second, before the next prompt is asked.
constexpr float hxSampleTutorialWalkMetres = 2.0f;
constexpr int hxSampleTutorialLightAttacks = 3;
constexpr int hxSampleTutorialHeavyAttacks = 1;
constexpr float hxSampleTutorialReadSeconds = 3.0f;
constexpr float hxSampleTutorialReadSecondsPerLetter = 0.1f;
constexpr float hxSampleTutorialBoxSeconds = 0.5f;
// Seconds from the prompt's ask to its box's close: the box's opening and the sentence's reveal,
// its reading time, and a tenth of a second more for the frames' steps.
float hxSampleTutorialShowSeconds(const char* prompt);

// The level's entries in file order.
const std::vector<hxSampleLevelEntry>& hxSampleTutorialLevelEntries();
// The level script's Lua source, its prompt table filled from the prompts' dialog family.
std::string hxSampleTutorialScriptSource();

// The tutorial's rows: the level, its camera's and script's templates, the two sequences and the
// level script.
std::vector<hxSampleRow> hxSampleTutorialRows();
