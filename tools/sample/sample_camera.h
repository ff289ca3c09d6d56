// The sample's fight camera: camera zones over each hall's floor. The hall's zone's trigger covers
// the floor from where a camera behind the player would still stand inside the hall to the north
// wall; its four cameras, one for each corner of the zone's box, all look north and down, each from
// a height and distance behind its corner, so that blended by where the player stands they make one
// camera behind and above the player's feet, whichever way the player faces (the sample's controls
// walk along the world's axes, up being north, and its fights lie ahead to the north). The south
// corners' cameras stand at the rig below; a hall's north corners' may stand higher and farther
// back, so the camera draws back as the player nears the far wall, where the fights it leaves
// behind lie to the south of it. South of that zone a camera behind the player would stand in or
// beyond the south wall, with the wall between it and the player: there a strip's zone, entered
// over the hall's where the two meet, raises the camera over the top of the wall and turns it down
// after the player backing toward the wall, until it looks down steeply on a player pressed
// against it. The names and values are here so that the tests read the files back against them.
#pragma once
#include <vector>

#include "tools/sample/generator.h"
#include "tools/sample/sample_level.h"

// Where a zone's cameras stand from the point they follow (the player's feet, its camera aim):
// their height above it, how far behind (south of) it, how far they look down (radians) and their
// horizontal field of view, the follow camera's at rest.
// High and steep so that a player reads a foe's attack: a foe in reach of the player's strikes
// stands 0.8 m (where the two bodies meet) to 2 m ahead, and its arms and body show whole above the
// top of the player's head (2.16 m) only from a camera above the line through that and the foe's
// hands, the lowest its arms reach (0.62 m up), which rises 1 m for every metre behind the player
// from a foe 1.5 m ahead and 1.9 m from one the player touches: 8.5 m up and 5 m back stand 1.2 m
// above the first line and 3.3 m below the second. The foes' framing draws the camera nearer to
// a foe ahead (sample_character.h), so the hands clear the head from 1.15 m on. A rig nearer the
// player looks down on it so steeply that, once a far foe's framing turns it ahead and the player
// is kept in the picture, the far end of the hall leaves the top of the picture (the boss waiting
// 12.5 m ahead of 1-4's start, 1-3's smoke on the walk to its checkpoint); one farther back shrinks
// the figures. The pitch lies between two edges of the picture: at 45 degrees the boss's head in
// 1-4's first view stands 0.09 of the half height below the top edge, and the player's feet 0.07
// above the tutorial's prompt box while the dummy's framing turns the camera towards it; each
// degree steeper or shallower takes about 0.04 from one of them.
struct hxSampleCameraRig {
  float height, back, pitch, fov;
};
inline constexpr hxSampleCameraRig hxSampleFightCamera = {8.5f, 5.0f, 0.78539816f, 1.5707964f};
// The long hall's north corners: 3 m farther back, and higher by as much as keeps the rig's line
// over the player's head to a foe ahead (1.27 m a metre). At the far wall this camera shows a foe
// 6 m behind the player with a turn of about 20 degrees where the rig's needs 28; the figures there
// show at two thirds of the rig's size. Its pitch is the rig's.
inline constexpr hxSampleCameraRig hxSampleLongHallNorthRig = {12.3f, 8.0f, hxSampleFightCamera.pitch,
                                                               hxSampleFightCamera.fov};
constexpr float hxSampleFightCameraNear = 1.0f;
constexpr float hxSampleFightCameraFar = 1024.0f;
// The cameras' template: one Camera component tagged _cam of the rig's field of view, near and
// far (the tutorial's opening sweep is one of them too).
constexpr const char* hxSampleFightCameraTemplate = "action/level/common/fight_camera.ent";
// The seconds a zone takes to fade in as the player enters it and out as the player leaves it.
constexpr float hxSampleCameraZoneBlend = 0.75f;
// How far into the south wall the zone's cameras may stand when the player is at the zone's south
// edge (their near plane keeps the wall out of the picture), and how far into the zone a hall's
// start lies.
constexpr float hxSampleZoneCameraInWall = 0.25f;
constexpr float hxSampleZoneStartDepth = 0.75f;
// The strip's cameras at the south wall: 10 m up, hxSampleZoneCameraInWall inside the hall (a
// negative distance behind the corner), looking down 70 degrees. So as the player backs toward the
// wall the camera rises 1.5 m over where the hall's zone left it (8.5 m up, in the top of the wall),
// comes forward half a metre and turns down after the player. A player pressed against the wall
// stands 0.3 m to 0.4 m inside it: the line from its middle (0.9 m up) over the wall's inner top
// edge rises 5 to 7 m a metre. The camera over the hall's floor sees it whole with no wall between
// at 65 degrees as at 70 (at 60 the framing moves the camera out beyond the wall to keep the
// player's feet in the picture). The height is for the foes' framing: a foe far ahead draws
// the camera back by up to 3 m toward the wall along the line to the foes' centre, and from 8.5 m
// that carried it below the line over the wall's edge.
inline constexpr hxSampleCameraRig hxSampleStripSouthRig = {10.0f, -hxSampleZoneCameraInWall, 1.2217305f,
                                                            hxSampleFightCamera.fov};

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
  hxSampleCameraRig southRig = hxSampleFightCamera;
  const char* entity = hxSampleCameraZoneName;
  const char* const* cameras = hxSampleZoneCameraNames;
};
// The zone of a hall whose floor reaches from west to east and from its south wall to north.
constexpr hxSampleCameraZone hxSampleZoneOfHall(const char* templatePath, const char* physics, float west, float east,
                                                float southWall, float north,
                                                const hxSampleCameraRig& northRig = hxSampleFightCamera) {
  return {templatePath, physics, west, east, southWall + hxSampleFightCamera.back - hxSampleZoneCameraInWall, north,
          northRig};
}
// Where a hall's start lies along z: inside its zone, so the first view is the zone's.
constexpr float hxSampleZoneStartZ(const hxSampleCameraZone& zone) { return zone.south + hxSampleZoneStartDepth; }
// The strip between a hall's zone and its south wall: its north corners' cameras are the hall's
// zone's south ones, so the two zones show one camera where they meet; its south corners' stand at
// hxSampleStripSouthRig. A player at the hall's start stands clear of it.
constexpr hxSampleCameraZone hxSampleStripOfHall(const char* templatePath, const char* physics,
                                                 const hxSampleCameraZone& hall, float southWall) {
  return {templatePath, physics, hall.west, hall.east, southWall, hall.south, hall.southRig, hxSampleStripSouthRig,
          hxSampleCameraStripName, hxSampleStripCameraNames};
}

// The matrix of a fight camera standing at eye, looking north and down by pitch.
Matrix4x4 hxSampleFightCameraAt(Vector3 eye, float pitch = hxSampleFightCamera.pitch);
// The zone's level entries: its trigger and its four cameras, by the zone's names.
std::vector<hxSampleLevelEntry> hxSampleCameraZoneEntries(const hxSampleCameraZone& zone);

// The rows: the cameras' template, and the trigger template and physics definition of each hall's
// zone and strip (the arena's and the long hall's, tools/sample/sample_combat.h; the tutorial's,
// tools/sample/sample_tutorial.h).
std::vector<hxSampleRow> hxSampleCameraRows();
