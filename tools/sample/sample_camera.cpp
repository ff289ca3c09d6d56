#include "tools/sample/sample_camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "action/game_components.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "tools/content/framework_files.h"
#include "tools/content/physics_file.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_tutorial.h"

namespace {

// The trigger's box reaches from the floor to the walls' top.
constexpr float kZoneHeight = hxSampleWallHeight;

// The blender takes a zone's four cameras in the trigger's order cam1, cam0, cam3, cam2 and puts
// its camera 0 at the box's (max x, min z) corner, 1 at (max x, max z), 2 at (min x, min z) and 3
// at (min x, max z): the corner each of the names 'cam0' to 'cam3' belongs to.
struct Corner {
  bool east, north;
};
constexpr Corner kCorners[4] = {{true, true}, {true, false}, {false, true}, {false, false}};

std::vector<uint8_t> cameraTemplate() {
  EntFile f;
  f.components.push_back({TypeCamera, tag("_cam"),
                          {hxSampleReal(hxSampleHallSouthRig.fov), hxSampleReal(hxSampleFightCameraNear),
                           hxSampleReal(hxSampleFightCameraFar)}});
  return f.bytes();
}
hxSampleFacts cameraFacts() {
  hxSampleFacts facts;
  facts.components = {{tag("_cam"), TypeCamera, {}}};
  return facts;
}

EntFile::Block textBlock(const char* code, const char* text) {
  std::vector<uint8_t> bytes(text, text + std::strlen(text) + 1);
  return {AttributeString, tag(code), bytes};
}

// A zone's trigger: the trigger region over its box and the camera trigger, its blend time and
// the names of its cameras. Dynamic: the touch events reach an entity through its handle.
template <const hxSampleCameraZone& Zone>
std::vector<uint8_t> zoneTemplate() {
  EntFile f;
  f.blocks.push_back(hxSampleF32Block("fdTm", Zone.blendTime));
  for (int i = 0; i < 4; ++i)
    f.blocks.push_back(textBlock(("cam" + std::to_string(i)).c_str(), Zone.cameras[i]));
  f.components.push_back({TypePhysicsTriggerRegion, tag("phys"), {EntFile::text(Zone.physics)}});
  f.components.push_back({hxGameActionTestComponentType, 0, {}});
  return f.bytes();
}
hxSampleFacts zoneFacts() {
  hxSampleFacts facts;
  facts.components = {{tag("phys"), TypePhysicsTriggerRegion, {}}, {0, hxGameActionTestComponentType, {}}};
  facts.attributes = {"fdTm", "cam0", "cam1", "cam2", "cam3"};
  return facts;
}

template <const hxSampleCameraZone& Zone>
std::vector<uint8_t> zonePhysics() {
  const hxSampleCameraZone& z = Zone;
  PhysicsFile f;
  f.kind = 1;
  f.ghost.shapes = {physicsPrimitive(0, (z.east - z.west) / 2, kZoneHeight / 2, (z.north - z.south) / 2)};
  return f.bytes();
}

template <const hxSampleCameraZone& Zone>
void addZoneRows(std::vector<hxSampleRow>* rows, const char* hall) {
  const char* const templateLoader = "entity manager (template cache)";
  const hxSampleCameraZone& z = Zone;
  rows->push_back({z.templatePath, templateLoader, "EntFile",
                   hxSampleKeep("dynamic; fdTm " + hxSampleNumber(z.blendTime) + " s, cam0-cam3 naming " +
                                z.cameras[0] + "-4; a PhysicsTriggerRegion over the " + hall +
                                " and the camera trigger (type 0x93940001)"),
                   hxSampleNameFree, zoneTemplate<Zone>,
                   {{"path", z.physics, hxSampleContentStringMax}},
                   hxSampleContentPlain, {}, {}, nullptr, zoneFacts});
  rows->push_back({z.physics, "physics engine (trigger region)", "PhysicsFile",
                   hxSampleKeep(std::string("kind 1: a trigger ghost, one box over the ") + hall),
                   hxSampleNameFree, zonePhysics<Zone>});
}

}  // namespace

Matrix4x4 hxSampleFightCameraAt(Vector3 eye, float pitch) {
  // Rows: right (-x, the screen's right while facing north), up, back (the camera looks along
  // minus its third row), the place.
  const float c = std::cos(pitch), s = std::sin(pitch);
  return {{-1, 0, 0, 0, 0, c, s, 0, 0, s, -c, 0, eye.x, eye.y, eye.z, 1}};
}

std::vector<hxSampleLevelEntry> hxSampleCameraZoneEntries(const hxSampleCameraZone& zone) {
  std::vector<hxSampleLevelEntry> entries = {
      {zone.entity, zone.templatePath,
       translation((zone.west + zone.east) / 2, kZoneHeight / 2, (zone.south + zone.north) / 2)}};
  for (int i = 0; i < 4; ++i) {
    const Corner& corner = kCorners[i];
    const hxSampleCameraRig& rig = corner.north ? zone.northRig : zone.southRig;
    const Vector3 eye = {corner.east ? zone.east - rig.inset : zone.west + rig.inset, rig.height,
                         (corner.north ? zone.north : zone.south) - rig.back};
    entries.push_back({zone.cameras[i], hxSampleFightCameraTemplate, hxSampleFightCameraAt(eye, rig.pitch)});
  }
  return entries;
}

std::vector<hxSampleRow> hxSampleCameraRows() {
  std::vector<hxSampleRow> rows = {
      {hxSampleFightCameraTemplate, "entity manager (template cache)", "EntFile",
       "one Camera component tagged _cam: the follow camera's fov at rest 1.5707964 rad (90 degrees), near 1, far 1024",
       hxSampleNameFree, cameraTemplate, {}, hxSampleContentPlain, {}, {}, nullptr, cameraFacts},
  };
  addZoneRows<hxSampleArenaZone>(&rows, "zone of the arena (areas 1-1, 1-2 and 1-4)");
  addZoneRows<hxSampleArenaStrip>(&rows, "strip along the south wall of the arena and the long hall (1-1 to 1-4)");
  addZoneRows<hxSampleLongHallZone>(&rows, "zone of the long hall (area 1-3)");
  addZoneRows<hxSampleTutorialZone>(&rows, "zone of the tutorial's floor");
  addZoneRows<hxSampleTutorialStrip>(&rows, "strip along the south wall of the tutorial's floor");
  return rows;
}
