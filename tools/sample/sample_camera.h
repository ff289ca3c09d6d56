// The sample's fight camera: camera zones over each hall's floor. The hall's zone's trigger covers
// the floor from 4.75 m north of the south wall to the north wall; its four cameras, one for each
// corner of the zone's box, all look north and down, each from a height and distance behind its
// corner (the north ones 2 m in from the side walls), so that blended by where the player stands
// they make one camera behind and above the player's feet, whichever way the player faces (the
// player's moves follow the picture, so under these cameras up walks north). South of that zone a
// strip's zone, entered over the hall's where the two meet, brings the camera over the top of the
// south wall and turns it down after the player backing toward the wall, until it looks down
// steeply on a player pressed against it. Beyond the walls the halls stand on a ground
// (sample_combat.h), so that what the cameras see over a wall is the level, not the empty
// backdrop. The names and values are here so that the tests read the files back against them;
// the camera tests check what each picture shows.
#pragma once
#include <vector>

#include "tools/sample/generator.h"
#include "tools/sample/sample_level.h"

// Where a zone's cameras stand from the point they follow (the player's feet, its camera aim):
// their height above it, how far behind (south of) it, how far they look down (radians), their
// horizontal field of view, the follow camera's at rest, and how far in from the zone's west and
// east edges (the hall's side walls) they stand (0: over the edges). Cameras in from the side walls
// draw a player beside a wall off the picture's middle, toward that wall, so that less of the
// picture lies beyond it.
struct hxSampleCameraRig {
  float height, back, pitch, fov;
  float inset = 0;
};
// The rigs' angles are written in degrees: this gives the radians they hold (worked in double and
// rounded once, so a rig's angle is the float nearest the exact one).
constexpr float hxSampleRadians(double degrees) { return float(degrees * (3.14159265358979323846 / 180.0)); }
// The south corners of the halls foes fight in. Foes come at the player from every side, and every
// foe within 6 m shows whole in the picture, behind the player too, from the rig alone: the foes'
// framing weighs too little to turn the camera (sample_character.h), for a steep camera turned
// about its own up rolls the picture. So the rig stands high and looks down steeply, the player
// near the picture's middle with the floor 6 m and an arm's span around it; from that height a foe
// in reach shows its arms and its swing above the player's head, and a foe behind the player at
// the south wall shows over the wall's edge from where the camera stands at the zone's south edge,
// over the ground beyond the wall.
inline constexpr hxSampleCameraRig hxSampleHallSouthRig = {
    .height = 14.3f, .back = 5.9f, .pitch = hxSampleRadians(68), .fov = hxSampleRadians(90)};
// Their north corners, the tutorial's too: a camera nearly straight over the player at the north
// wall, a player there standing high in the picture over the hall it came through and the wall's
// top near the picture's top edge, so that the hall's own floor and walls fill at least 40 % of
// the picture, corners included, rather than the ground beyond the walls. No farther from the
// player than the south corners' (it is drawn at least as large as at the hall's start), and so
// steep that a foe whose body touches the player's, between it and the camera, stays below the
// line from the camera to the player's middle and head; no steeper than keeps a foe 6 m ahead of
// the player whole where the rig blends with the south corners' (1-3's long hall as much as four
// fifths of the way) and the training dummy behind the player above the tutorial's prompt box.
// 2 m in from the side walls: at a north corner the picture's side beyond the wall narrows; no
// further, for the framing of foes turns a steep camera about its own up toward a player off the
// picture's middle, which rolls the picture (two foes beside the player roll it by up to 2.4
// degrees, sample_character.h), and the line from a farther camera to the player passes lower
// over a foe touching it.
inline constexpr hxSampleCameraRig hxSampleHallNorthRig = {
    .height = 15.0f, .back = 3.5f, .pitch = hxSampleRadians(82), .fov = hxSampleHallSouthRig.fov, .inset = 2.0f};
// The boss's hall (1-4): its one foe is the boss, which sleeps at the area's start 12.5 m ahead of
// the player and, once awake, is framed by the boss camera. Its zone's cameras are those the area
// opens on the boss with, the boss's head in the picture's top: 8.5 m up, 5 m back and 45 degrees
// down at every corner. Once the boss wakes the hall's camera frames it too: the camera turns
// toward the point between the two and draws back along that line until the player shows, as far
// as that takes it. So the cameras stand 2 m in from the east and west walls, and a boss across
// the arena from a player with a wall or a bend close behind it is not framed (the level script's
// bossFramingReach): turned toward it the camera was drawn out behind the wall, and the wall stood
// between it and the player.
inline constexpr hxSampleCameraRig hxSampleBossHallRig = {
    .height = 8.5f, .back = 5.0f, .pitch = hxSampleRadians(45), .fov = hxSampleHallSouthRig.fov, .inset = 2.0f};
constexpr float hxSampleFightCameraNear = 1.0f;
constexpr float hxSampleFightCameraFar = 1024.0f;
// The cameras' template: one Camera component tagged _cam of the rig's field of view, near and
// far (the tutorial's opening sweep is one of them too).
constexpr const char* hxSampleFightCameraTemplate = "action/level/common/fight_camera.ent";
// The seconds a zone takes to fade in as the player enters it and out as the player leaves it. A
// hall's zone, entered as its area starts, cuts in at once: the free camera it would fade in from
// looks along the player's front, and the blend of two cameras looking different ways rolls the
// picture. The strip blends in from the hall's zone, whose camera is its own where they meet.
constexpr float hxSampleHallZoneBlend = 0.0f;
constexpr float hxSampleCameraZoneBlend = 0.75f;
// How far north of the south wall a hall's zone begins, where the boss hall's cameras, 5 m behind
// the player, stand 0.25 m into the wall's top (their near plane keeps the wall out of the
// picture), and how far into the zone a hall's start lies.
constexpr float hxSampleZoneCameraInWall = 0.25f;
constexpr float hxSampleZoneSouthDepth = hxSampleBossHallRig.back - hxSampleZoneCameraInWall;
constexpr float hxSampleZoneStartDepth = 0.75f;
// The strip's south corners: over the south wall's top, hxSampleZoneCameraInWall into it, as high
// as the hall's south corners and looking down steeply enough that a player pressed against the
// wall shows whole, clear of the wall's edge and above the tutorial's prompt box; 2 m in from the
// side walls, as the north corners, so that at a south corner the hall fills at least 40 % of the
// picture. The boss's hall's stand as far into the wall's top and as far in from the side walls as
// its zone's, 21 m up and 71 degrees down: with the wall close behind the player, turning toward a
// boss across the arena would take the camera out behind the wall, so the boss's framing fades out
// with the wall close behind the player (the level script's bossFramingReach) and these cameras
// alone show a player pressed against the wall whole, its feet above the boss's bar, and the whole
// arena above it, a boss across it included.
inline constexpr hxSampleCameraRig hxSampleStripSouthRig = {.height = hxSampleHallSouthRig.height,
                                                            .back = hxSampleZoneCameraInWall,
                                                            .pitch = hxSampleRadians(75),
                                                            .fov = hxSampleHallSouthRig.fov,
                                                            .inset = hxSampleHallNorthRig.inset};
inline constexpr hxSampleCameraRig hxSampleBossStripSouthRig = {.height = 21.0f,
                                                                .back = hxSampleZoneCameraInWall,
                                                                .pitch = hxSampleRadians(71),
                                                                .fov = hxSampleHallSouthRig.fov,
                                                                .inset = hxSampleBossHallRig.inset};

constexpr const char* hxSampleCameraZoneName = "CameraZone";
constexpr const char* hxSampleZoneCameraNames[4] = {"ZoneCam_1", "ZoneCam_2", "ZoneCam_3", "ZoneCam_4"};
constexpr const char* hxSampleCameraStripName = "CameraStrip";
constexpr const char* hxSampleStripCameraNames[4] = {"StripCam_1", "StripCam_2", "StripCam_3", "StripCam_4"};

// A camera zone: its trigger's template and physics definition (a box from the floor up to the
// walls' height), the box's edges along x (west, east) and z (south, north), where the north
// corners' cameras and the south corners' stand, and the names a level holds the trigger and its
// four cameras by (a hall's zone: hxSampleCameraZoneName and hxSampleZoneCameraNames).
struct hxSampleCameraZone {
  const char* templatePath;
  const char* physics;
  float west, east, south, north;
  hxSampleCameraRig northRig;
  hxSampleCameraRig southRig;
  const char* entity = hxSampleCameraZoneName;
  const char* const* cameras = hxSampleZoneCameraNames;
  float blendTime = hxSampleHallZoneBlend;
};
// The zone of a hall whose floor reaches from west to east and from its south wall to north.
constexpr hxSampleCameraZone hxSampleZoneOfHall(const char* templatePath, const char* physics, float west, float east,
                                                float southWall, float north,
                                                const hxSampleCameraRig& northRig = hxSampleHallNorthRig,
                                                const hxSampleCameraRig& southRig = hxSampleHallSouthRig) {
  return {templatePath, physics, west, east, southWall + hxSampleZoneSouthDepth, north, northRig, southRig};
}
// Where a hall's start lies along z: inside its zone, so the first view is the zone's.
constexpr float hxSampleZoneStartZ(const hxSampleCameraZone& zone) { return zone.south + hxSampleZoneStartDepth; }
// The strip between a hall's zone and its south wall: its north corners' cameras are the hall's
// zone's south ones, so the two zones show one camera where they meet; its south corners' stand at
// southRig. A player at the hall's start stands clear of it.
constexpr hxSampleCameraZone hxSampleStripOfHall(const char* templatePath, const char* physics,
                                                 const hxSampleCameraZone& hall, float southWall,
                                                 const hxSampleCameraRig& southRig = hxSampleStripSouthRig) {
  return {templatePath, physics, hall.west, hall.east, southWall, hall.south, hall.southRig, southRig,
          hxSampleCameraStripName, hxSampleStripCameraNames, hxSampleCameraZoneBlend};
}

// The matrix of a fight camera standing at eye, looking north and down by pitch.
Matrix4x4 hxSampleFightCameraAt(Vector3 eye, float pitch = hxSampleHallSouthRig.pitch);
// The zone's level entries: its trigger and its four cameras, by the zone's names.
std::vector<hxSampleLevelEntry> hxSampleCameraZoneEntries(const hxSampleCameraZone& zone);

// The rows: the cameras' template, and the trigger template and physics definition of each hall's
// zone and strip (the arena's and the long hall's, tools/sample/sample_combat.h; the tutorial's,
// tools/sample/sample_tutorial.h).
std::vector<hxSampleRow> hxSampleCameraRows();
