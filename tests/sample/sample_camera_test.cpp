// The fight camera as the halls' content makes it: each hall's camera zone read back from the
// package (the trigger's box and blend time, the four cameras it names and their template), the
// player's and a foe's camera attributes from their templates, and the camera blender run as the
// combat state runs it: the zone entered as the camera trigger enters it, the player's aim point
// given and the foe reported as a combat target at the weight the combat state gives it, every
// update, until the foe's weight has settled; then the final camera's picture is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "action/game_state_combat.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_util.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_template.h"
#include "engine/framework/level.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_definition.h"
#include "engine/render/camera.h"
#include "tests/sample/picture.h"
#include "tests/sample/sample_package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_tutorial.h"

namespace {

// The hall a level is played in, by the level's path; its foe is the first of its entries whose
// template the fight camera frames.
struct Hall {
  const char* name;
  std::string level;
  const char* playerTemplate;
};
std::vector<Hall> halls() {
  return {{"the arena (1-1)", hxSampleAreaPathsOf(*hxSampleAreaAt(1, 1)).level, hxSamplePlayerTemplate},
          {"the long hall (1-3)", hxSampleAreaPathsOf(*hxSampleAreaAt(1, 3)).level, hxSamplePlayerTemplate},
          {"the tutorial's floor", hxSampleTutorialLevelPath, hxSampleTutorialPlayerTemplate}};
}

// The pictures the game draws: its window at 16:9 and at 16:10.
constexpr float kAspects[] = {1334.0f / 750.0f, 1200.0f / 750.0f};

// The combat state's defaults: the distance over which a foe's weight fades, and the weight a
// reported foe gains a second.
constexpr float kFadeDistance = 18.5f;
constexpr float kTargetRate = 0.5f;
constexpr float kStep = 1.0f / 60.0f;

float f32Of(const uint8_t* bytes) {
  float f;
  std::memcpy(&f, bytes, sizeof(f));
  return f;
}

// The box a standing figure of the sample covers in the picture whichever way it faces: the
// corners of a square of its arm span about its centre, from its feet to the top of its head.
PictureBox figureBox(const hxGfxCamera& camera, const Vector3& centre) {
  const hxSampleFigureReach reach = hxSampleFigureBounds();
  PictureBox box;
  for (int corner = 0; corner < 8; ++corner)
    box.take(inPicture(camera, {centre.x + (corner & 1 ? reach.halfWidth : -reach.halfWidth),
                                centre.y + (corner & 2 ? reach.top : reach.feet),
                                centre.z + (corner & 4 ? reach.halfWidth : -reach.halfWidth)}));
  return box;
}

class SampleFightCameraTest : public SamplePackageTest {
 protected:
  // What the fight camera needs of a hall, read from its level and the templates it names.
  struct Zone {
    hxCameraZoneBox box;
    float blendTime = 0;
    Matrix4x4 cameras[4];  // the cameras 'cam0' to 'cam3' name, in that order
    float fov = 0, near = 0, far = 0;
    float foeRadius = 0, foeWeight = 0, foeHeight = 0, foeUp = 0;
    float playerRadius = 0, playerHeight = 0;
  };

  // A template's block by tag (its f32 or its string), null without one.
  static const uint8_t* blockOf(const hxEntityTemplate* t, const char* tag) {
    for (uint32_t i = 0; t && i < t->blockCount; ++i)
      if (t->blockTags[i] == hxFourCC(tag)) return t->blockData[i];
    return nullptr;
  }

  // The f32 block of a template by tag; a missing one fails the calling test and reads as 0.
  static float f32Block(const hxEntityTemplate* t, const char* tag) {
    const uint8_t* block = blockOf(t, tag);
    EXPECT_NE(block, nullptr) << "the block '" << tag << "'";
    return block ? f32Of(block) : 0.0f;
  }

  // A template of the package, held until the case ends; null (a failure) when it cannot be read.
  const hxEntityTemplate* acquire(const char* path) {
    const hxEntityTemplate* t = manager.getEntityFile(path, hxHashFnv1a(path));
    EXPECT_NE(t, nullptr) << path;
    if (t) held.push_back(hxHashFnv1a(path));
    return t;
  }
  void TearDown() override {
    for (uint32_t hash : held) manager.releaseEntityFile(hash);
    SamplePackageTest::TearDown();
  }

  // The hall's zone from its level and the templates it names; false (a failure) when it cannot be
  // read.
  bool readZone(const Hall& hall, Zone* zone) {
    const uint32_t hash = hxHashFnv1a(hall.level.c_str());
    const hxLevelFile* level = worldManager.levelFiles.acquire(hall.level.c_str(), hash);
    EXPECT_NE(level, nullptr) << hall.level;
    const bool read = level && readZoneOf(hall, *level, zone);
    if (level) worldManager.levelFiles.release(hash);
    return read;
  }

  bool readZoneOf(const Hall& hall, const hxLevelFile& level, Zone* zone) {
    const hxLevelEntry* trigger = nullptr;
    const Matrix4x4* triggerAt = nullptr;
    const hxEntityTemplate* foe = nullptr;
    for (uint32_t i = 0; i < level.entryCount; ++i) {
      if (std::strcmp(level.entries[i].name, hxSampleCameraZoneName) == 0)
        trigger = &level.entries[i], triggerAt = &level.entryMatrices[i];
      const hxEntityTemplate* t = foe ? nullptr : acquire(level.entries[i].templatePath);
      if (blockOf(t, "cmWg")) foe = t;
    }
    const hxEntityTemplate* zoneTemplate = trigger ? acquire(trigger->templatePath) : nullptr;
    const hxEntityTemplate* player = acquire(hall.playerTemplate);
    const uint8_t* blend = blockOf(zoneTemplate, "fdTm");
    const bool read = trigger && zoneTemplate && zoneTemplate->componentCount > 0 && foe && player && blend;
    EXPECT_TRUE(read) << hall.name << ": the zone's trigger and its blend time, a foe and the player";
    if (!read) return false;
    zone->blendTime = f32Of(blend);

    // The trigger's box: its physics definition's box about the trigger's place.
    const std::string physicsPath = reinterpret_cast<const char*>(zoneTemplate->propertyValues[0]);
    const std::vector<uint8_t> bytes = readFileBytes(sharedSamplePackage() + "/" + physicsPath);
    hxPhysicsDefinition* physics = hxReadPhysicsDefinition(heap.get(), bytes.data(), bytes.size(), physicsPath.c_str());
    const bool box = physics && physics->ghost.shapes.count == 1 && physics->ghost.shapes.records[0].type == hxShapeBox;
    EXPECT_TRUE(box) << physicsPath;
    if (box) {
      const float* half = physics->ghost.shapes.records[0].params;
      zone->box = {*triggerAt, {-half[0], -half[1], -half[2]}, {half[0], half[1], half[2]}};
    }
    if (physics) hxFreePhysicsDefinition(heap.get(), physics);
    if (!box) return false;

    // The cameras the trigger names, and their template's field of view and planes.
    for (int c = 0; c < 4; ++c) {
      const uint8_t* name = blockOf(zoneTemplate, ("cam" + std::to_string(c)).c_str());
      const hxLevelEntry* camera = nullptr;
      for (uint32_t i = 0; name && i < level.entryCount; ++i)
        if (std::strcmp(level.entries[i].name, reinterpret_cast<const char*>(name)) == 0) {
          camera = &level.entries[i];
          zone->cameras[c] = level.entryMatrices[i];
        }
      const hxEntityTemplate* t = camera ? acquire(camera->templatePath) : nullptr;
      EXPECT_TRUE(t && t->componentCount == 1 && t->propertyCounts[0] == 3) << hall.name << ": camera " << c;
      if (!t || t->componentCount != 1 || t->propertyCounts[0] != 3) return false;
      const uint64_t* planes = t->propertyValues;  // each a float in its low word
      zone->fov = f32Of(reinterpret_cast<const uint8_t*>(&planes[0]));
      zone->near = f32Of(reinterpret_cast<const uint8_t*>(&planes[1]));
      zone->far = f32Of(reinterpret_cast<const uint8_t*>(&planes[2]));
    }
    zone->foeRadius = f32Block(foe, "cmRd"), zone->foeWeight = f32Block(foe, "cmWg");
    zone->foeHeight = f32Block(foe, "cmHg"), zone->foeUp = f32Block(foe, "cmUp");
    zone->playerRadius = f32Block(player, "cmRd"), zone->playerHeight = f32Block(player, "cmHg");
    return true;
  }

  // The final camera of a picture of aspect with the player's figure centred at player and a foe's
  // at foe, once the foe's weight has settled (four seconds of updates).
  hxGfxCamera finalCamera(const Zone& zone, float aspect, const Vector3& player, const Vector3& foe) {
    hxGameCameraBlender* blender = hxGameCameraBlender::create(heap.get(), nullptr);
    EXPECT_NE(blender, nullptr);
    hxGfxCamera placed[4], camera;
    if (!blender) return camera;
    blender->playerRadius = zone.playerRadius;
    for (int c = 0; c < 4; ++c) {
      placed[c].setPerspectiveProjection(zone.fov, aspect, zone.near, zone.far);
      placed[c].setView(hxCameraInverse(zone.cameras[c]));
    }
    const Vector3 aim = player + Vector3{0, zone.playerHeight, 0};
    // The camera trigger hands the blender the second camera of each pair first.
    hxGfxCamera* const cameras[4] = {&placed[1], &placed[0], &placed[3], &placed[2]};
    const float weights[4] = {1, 1, 1, 1};
    blender->enterZone(zone.blendTime, zone.box, cameras, weights, 4, aim);
    const Vector3 target = foe + Vector3{0, zone.foeHeight, 0};
    const float weight = hxCombatTargetWeight(zone.foeWeight, target - player, {0, 0, 1}, false, true, kFadeDistance);
    camera = placed[0];
    for (int update = 0; update < 240; ++update) {
      blender->update(kStep);
      blender->setZonePosition(aim);
      blender->addCombatTarget(1, target, zone.foeRadius, weight, zone.foeUp, kTargetRate);
    }
    blender->computeCamera(&camera);
    hxGameCameraBlender::destroy(heap.get(), blender);
    return camera;
  }

  std::vector<uint32_t> held;
};

// From a hall's fight camera, a player standing at the hall's far (north) wall sees itself and a
// foe 6 m away behind it, beside it or both whole in the picture, and the foe does not hide the
// player. A foe hides the player when it stands nearer the camera than the player (the depth of its
// centre below the player's) and its box in the picture holds the centre of the player's head or
// the player's own centre, halfway up its figure: a foe may stand over the player's feet, never
// over its body or head.
TEST_F(SampleFightCameraTest, AFoeBehindOrBesideThePlayerAtAHallsFarWallShowsWhole) {
  struct Direction {
    const char* name;
    float x, z;  // of the unit step from the player to the foe
  };
  constexpr float kRoot = 0.70710678f;
  const Direction directions[] = {{"behind", 0, -1},
                                  {"beside, west", -1, 0},
                                  {"beside, east", 1, 0},
                                  {"behind and beside, west", -kRoot, -kRoot},
                                  {"behind and beside, east", kRoot, -kRoot}};
  constexpr float kDistance = 6.0f;
  const hxSampleFigureReach reach = hxSampleFigureBounds();
  for (const Hall& hall : halls()) {
    Zone zone;
    if (!readZone(hall, &zone)) continue;
    // On the centre line, the capsule against the far wall (the zone reaches to it).
    const Vector3 centre = {zone.box.transform.m[12], hxSampleCharacterCentre, zone.box.transform.m[14]};
    const Vector3 player = {centre.x, centre.y, centre.z + zone.box.max.z - hxSampleCharacterRadius};
    for (const float aspect : kAspects)
      for (const Direction& d : directions) {
        SCOPED_TRACE(std::string(hall.name) + ", a foe " + d.name + ", aspect " + std::to_string(aspect));
        const Vector3 foe = player + Vector3{d.x, 0, d.z} * kDistance;
        const hxGfxCamera camera = finalCamera(zone, aspect, player, foe);
        const PictureBox playerBox = figureBox(camera, player), foeBox = figureBox(camera, foe);
        EXPECT_TRUE(playerBox.whole()) << "the player: x " << playerBox.x0 << " to " << playerBox.x1 << ", y "
                                       << playerBox.y0 << " to " << playerBox.y1;
        EXPECT_TRUE(foeBox.whole()) << "the foe: x " << foeBox.x0 << " to " << foeBox.x1 << ", y " << foeBox.y0
                                    << " to " << foeBox.y1 << ", nearest depth " << foeBox.nearest;
        const InPicture head = inPicture(camera, player + Vector3{0, reach.headCentre, 0});
        const InPicture middle = inPicture(camera, player);
        const bool nearer = inPicture(camera, foe).w < middle.w;
        EXPECT_FALSE(nearer && (foeBox.covers(head) || foeBox.covers(middle))) << "the foe hides the player";
      }
  }
  EXPECT_EQ(log.count(), 0u);
}

}  // namespace
