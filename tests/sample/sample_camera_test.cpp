// The fight camera as the halls' content makes it: each hall's camera zones read back from the
// package (the triggers' boxes and blend times, the four cameras each names and their template),
// its walls (the static boxes of the Static group), the player's and a foe's camera attributes
// from their templates, and the camera blender run as the combat state runs it: the zones entered
// as the camera trigger enters them, the player's aim point given and a foe reported as a combat
// target at the weight the combat state gives it, every update, until the weights have settled;
// then the final camera's picture is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "action/game_components.h"
#include "action/game_state_combat.h"
#include "action/ui/dialog_box.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_util.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_template.h"
#include "engine/framework/level.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_world.h"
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
  // The tutorial's: its prompts show in a box along the picture's foot, and its one foe, the
  // training dummy, stands still where the level puts it.
  bool tutorial = false;
  // The boss's (1-4): its cameras are those the area opens on the boss with, and what they show is
  // checked as the area is played (tests/e2e), not held to the other halls' framing.
  bool boss = false;
};
std::vector<Hall> halls() {
  return {{"the arena (1-1)", hxSampleAreaPathsOf(*hxSampleAreaAt(1, 1)).level, hxSamplePlayerTemplate},
          {"the long hall (1-3)", hxSampleAreaPathsOf(*hxSampleAreaAt(1, 3)).level, hxSamplePlayerTemplate},
          {"the tutorial's floor", hxSampleTutorialLevelPath, hxSampleTutorialPlayerTemplate}};
}

// Every hall the player fights in, by its level: the tutorial, the arena of 1-1, 1-2 and 1-4
// (rounded corners) and the long hall.
std::vector<Hall> standingHalls() {
  std::vector<Hall> all = {{"the tutorial's floor", hxSampleTutorialLevelPath, hxSampleTutorialPlayerTemplate, true}};
  const char* const names[] = {"1-1", "1-2", "1-3", "1-4"};
  for (int area = 1; area <= 4; ++area)
    all.push_back({names[area - 1], hxSampleAreaPathsOf(*hxSampleAreaAt(1, area)).level, hxSamplePlayerTemplate,
                   false, area == 4});
  return all;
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

// How far a point lies from the box along the ground (0 over or under it).
float groundDistance(const Slab& slab, const Vector3& p) {
  float sum = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(slab.axes[i].y) > 0.5f) continue;  // the upright axis
    const float out = std::fabs(hxDot(p - slab.centre, slab.axes[i])) - slab.half[i];
    if (out > 0) sum += out * out;
  }
  return std::sqrt(sum);
}
bool holds(const Slab& slab, const Vector3& p) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(hxDot(p - slab.centre, slab.axes[i])) > slab.half[i]) return false;
  return true;
}
// Whether the segment from a to b passes through the box.
bool crosses(const Slab& slab, const Vector3& a, const Vector3& b) { return entryOf(slab, a, b) >= 0; }

// The tutorial's prompt box in a picture of the aspect, 750 pixels high as the game's window
// opens: the dialog box's place on the 1334 x 750 screen it is laid out on, held to the bottom,
// left and right edges as the window's width changes.
PictureRect promptBoxOf(float aspect) {
  const float width = kHudLaidOutHeight * aspect;
  const float left = hxHudDialogBoxAt.x, right = kHudLaidOutWidth - hxHudDialogBoxAt.x - hxHudDialogBoxSize.x;
  return {-1 + 2 * left / width, -1, 1 - 2 * right / width, 1 - 2 * hxHudDialogBoxAt.y / kHudLaidOutHeight};
}

// A place as a failure names it.
std::string placeName(const Vector3& p) {
  char text[64];
  std::snprintf(text, sizeof(text), "(x %.2f, z %.2f)", double(p.x), double(p.z));
  return text;
}

// The grid the player's places are taken on (metres).
constexpr float kGrid = 0.5f;

// Whether a figure's capsule of radius centred at p stands on a floor, clear of every wall.
bool standsAt(const std::vector<Slab>& walls, const std::vector<Slab>& floors, const Vector3& p, float radius) {
  bool onFloor = false, clear = true;
  for (const Slab& floor : floors) onFloor = onFloor || groundDistance(floor, p) < 1e-4f;
  for (const Slab& wall : walls) clear = clear && groundDistance(wall, p) > radius - 1e-3f;
  return onFloor && clear;
}

// Every place the player's capsule of radius can stand in the hall, as its centre at the start's
// height: on a grid of kGrid metres and wherever it touches a wall that runs along x or z; over a
// floor, clear of every wall and reachable from the start in steps along the grid.
std::vector<Vector3> placesOf(const std::vector<Slab>& walls, const std::vector<Slab>& floors, const Vector3& start,
                              float radius) {
  // A box's reach from its centre along the ground's axis k (0: x, 1: z).
  const auto reach = [](const Slab& slab, int k) {
    float sum = 0;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(slab.axes[i].y) <= 0.5f) sum += std::fabs(k ? slab.axes[i].z : slab.axes[i].x) * slab.half[i];
    return sum;
  };
  const auto along = [](const Vector3& v, int k) { return k ? v.z : v.x; };
  std::vector<float> coordinates[2];
  for (int k = 0; k < 2; ++k) {
    float lo = 1e9f, hi = -1e9f;
    for (const Slab& floor : floors) {
      lo = std::min(lo, along(floor.centre, k) - reach(floor, k));
      hi = std::max(hi, along(floor.centre, k) + reach(floor, k));
    }
    for (float c = std::ceil(lo / kGrid) * kGrid; c <= hi; c += kGrid) coordinates[k].push_back(c);
    for (const Slab& wall : walls) {
      bool square = true;  // its sides run along x and z
      for (int i = 0; i < 3; ++i)
        square = square && std::min(std::fabs(wall.axes[i].x), std::fabs(wall.axes[i].z)) < 1e-3f;
      if (!square) continue;
      for (const float side : {-1.0f, 1.0f}) {
        const float c = along(wall.centre, k) + side * (reach(wall, k) + radius);
        if (c >= lo && c <= hi) coordinates[k].push_back(c);
      }
    }
    std::sort(coordinates[k].begin(), coordinates[k].end());
    coordinates[k].erase(std::unique(coordinates[k].begin(), coordinates[k].end(),
                                     [](float a, float b) { return std::fabs(a - b) < 1e-3f; }),
                         coordinates[k].end());
  }
  const size_t columns = coordinates[0].size(), rows = coordinates[1].size();
  const auto placeAt = [&](size_t i, size_t j) { return Vector3{coordinates[0][i], start.y, coordinates[1][j]}; };
  std::vector<char> free(columns * rows, 0), reached(columns * rows, 0);
  size_t first = 0;
  float nearest = 1e9f;
  for (size_t i = 0; i < columns; ++i)
    for (size_t j = 0; j < rows; ++j) {
      const Vector3 p = placeAt(i, j);
      free[i * rows + j] = standsAt(walls, floors, p, radius);
      const Vector3 d = p - start;
      if (free[i * rows + j] && hxDot(d, d) < nearest) nearest = hxDot(d, d), first = i * rows + j;
    }
  std::vector<Vector3> places;
  std::vector<size_t> open = {first};
  reached[first] = free[first];
  while (!open.empty() && free[first]) {
    const size_t at = open.back();
    open.pop_back();
    const size_t i = at / rows, j = at % rows;
    places.push_back(placeAt(i, j));
    const size_t next[4] = {i > 0 ? at - rows : at, i + 1 < columns ? at + rows : at, j > 0 ? at - 1 : at,
                            j + 1 < rows ? at + 1 : at};
    for (const size_t n : next)
      if (free[n] && !reached[n]) reached[n] = 1, open.push_back(n);
  }
  // From the south-west on, row by row.
  std::sort(places.begin(), places.end(),
            [](const Vector3& a, const Vector3& b) { return a.z < b.z || (a.z == b.z && a.x < b.x); });
  return places;
}

class SampleFightCameraTest : public SamplePackageTest {
 protected:
  // What the fight camera needs of a hall, read from its level and the templates it names.
  struct Zone {
    std::string name;  // its trigger's
    hxCameraZoneBox box;
    float blendTime = 0;
    Matrix4x4 cameras[4];  // the cameras 'cam0' to 'cam3' name, in that order
    float fov = 0, near = 0, far = 0;
    float foeRadius = 0, foeWeight = 0, foeHeight = 0, foeUp = 0;
    std::string foeTemplate;
    Vector3 foePlace = {};  // where the level puts the foe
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
    uint32_t trigger = level.entryCount;
    for (uint32_t i = 0; i < level.entryCount; ++i)
      if (std::strcmp(level.entries[i].name, hxSampleCameraZoneName) == 0) trigger = i;
    EXPECT_LT(trigger, level.entryCount) << hall.name << ": the zone's trigger";
    return trigger < level.entryCount && readFigures(hall, level, zone) && readTrigger(hall, level, trigger, zone);
  }

  // The player's and the hall's first foe's camera attributes.
  bool readFigures(const Hall& hall, const hxLevelFile& level, Zone* zone) {
    const hxEntityTemplate* foe = nullptr;
    for (uint32_t i = 0; i < level.entryCount && !foe; ++i) {
      const hxEntityTemplate* t = *level.entries[i].templatePath ? acquire(level.entries[i].templatePath) : nullptr;
      if (blockOf(t, "cmWg")) {
        foe = t, zone->foeTemplate = level.entries[i].templatePath;
        const Matrix4x4& m = level.entryMatrices[i];
        zone->foePlace = {m.m[12], m.m[13], m.m[14]};
      }
    }
    const hxEntityTemplate* player = acquire(hall.playerTemplate);
    EXPECT_TRUE(foe && player) << hall.name << ": a foe and the player";
    if (!foe || !player) return false;
    zone->foeRadius = f32Block(foe, "cmRd"), zone->foeWeight = f32Block(foe, "cmWg");
    zone->foeHeight = f32Block(foe, "cmHg"), zone->foeUp = f32Block(foe, "cmUp");
    zone->playerRadius = f32Block(player, "cmRd"), zone->playerHeight = f32Block(player, "cmHg");
    return true;
  }

  // The physics definition a template's component names, read from the package; null (a failure)
  // when it cannot be read. The caller frees it.
  hxPhysicsDefinition* physicsOf(const hxEntityTemplate* t, uint32_t component) {
    uint32_t first = 0;
    for (uint32_t c = 0; c < component; ++c) first += t->propertyCounts[c];
    const std::string path = reinterpret_cast<const char*>(t->propertyValues[first]);
    const std::vector<uint8_t> bytes = readFileBytes(sharedSamplePackage() + "/" + path);
    hxPhysicsDefinition* physics = hxReadPhysicsDefinition(heap.get(), bytes.data(), bytes.size(), path.c_str());
    EXPECT_NE(physics, nullptr) << path;
    return physics;
  }

  // The zone of the trigger at the level's entry: its box, its blend time, and the cameras it names
  // with their template's field of view and planes.
  bool readTrigger(const Hall& hall, const hxLevelFile& level, uint32_t entry, Zone* zone) {
    const hxEntityTemplate* zoneTemplate = acquire(level.entries[entry].templatePath);
    const uint8_t* blend = blockOf(zoneTemplate, "fdTm");
    const bool read = zoneTemplate && zoneTemplate->componentCount > 0 && blend;
    EXPECT_TRUE(read) << hall.name << ": the trigger " << level.entries[entry].name << " and its blend time";
    if (!read) return false;
    zone->name = level.entries[entry].name;
    zone->blendTime = f32Of(blend);

    // The trigger's box: its physics definition's box about the trigger's place.
    hxPhysicsDefinition* physics = physicsOf(zoneTemplate, 0);
    const bool box = physics && physics->ghost.shapes.count == 1 && physics->ghost.shapes.records[0].type == hxShapeBox;
    EXPECT_TRUE(box) << hall.name << ": the box of " << zone->name;
    if (box) {
      const float* half = physics->ghost.shapes.records[0].params;
      zone->box = {level.entryMatrices[entry], {-half[0], -half[1], -half[2]}, {half[0], half[1], half[2]}};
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
      EXPECT_TRUE(t && t->componentCount == 1 && t->propertyCounts[0] == 3)
          << hall.name << ": " << zone->name << "'s camera " << c;
      if (!t || t->componentCount != 1 || t->propertyCounts[0] != 3) return false;
      const uint64_t* planes = t->propertyValues;  // each a float in its low word
      zone->fov = f32Of(reinterpret_cast<const uint8_t*>(&planes[0]));
      zone->near = f32Of(reinterpret_cast<const uint8_t*>(&planes[1]));
      zone->far = f32Of(reinterpret_cast<const uint8_t*>(&planes[2]));
    }
    return true;
  }

  // What the player stands among in a hall: its walls (the static boxes of the Static group, the
  // props on its floor among them), its floors (the other static boxes but the ground's), the ground
  // beyond its walls, its start and its zones. `screens` are the walls but the floor props: a crate
  // or the post, lower than a figure, may hide the feet of one standing close behind it, as any low
  // thing in a hall does; a wall may not.
  struct Ground {
    std::vector<Slab> walls, screens, floors, beyond;
    Vector3 start = {};
    std::vector<Zone> zones;
  };

  // The hall's ground and zones from its level and the templates it names; false (a failure) when
  // it cannot be read.
  bool readGround(const Hall& hall, Ground* ground) {
    const uint32_t hash = hxHashFnv1a(hall.level.c_str());
    const hxLevelFile* level = worldManager.levelFiles.acquire(hall.level.c_str(), hash);
    EXPECT_NE(level, nullptr) << hall.level;
    bool read = level != nullptr;
    Zone figures;
    if (level) read = readFigures(hall, *level, &figures);
    for (uint32_t i = 0; read && i < level->entryCount; ++i) {
      if (std::strcmp(level->entries[i].name, "LevelStart") == 0) {
        const Matrix4x4& m = level->entryMatrices[i];
        ground->start = {m.m[12], m.m[13], m.m[14]};
      }
      const hxEntityTemplate* t = *level->entries[i].templatePath ? acquire(level->entries[i].templatePath) : nullptr;
      for (uint32_t c = 0; t && c < t->componentCount; ++c) {
        if (t->componentTypes[c] == hxGameActionTestComponentType) {
          Zone zone = figures;
          read = readTrigger(hall, *level, i, &zone);
          ground->zones.push_back(zone);
        } else if (t->componentTypes[c] == TypePhysicsRigidBody ||
                   t->componentTypes[c] == TypePhysicsRigidBodyScalable) {
          hxPhysicsDefinition* physics = physicsOf(t, c);
          if (physics && physics->bodyCount == 1 && physics->bodies[0].shapes.count == 1 &&
              physics->bodies[0].shapes.records[0].type == hxShapeBox) {
            const Slab slab = slabOf(level->entryMatrices[i], physics->bodies[0].shapes.records[0].params);
            if (std::strcmp(level->entries[i].templatePath, hxSampleGroundTemplate) == 0)
              ground->beyond.push_back(slab);
            else
              (physics->bodies[0].group == hxPhysicsFilterStatic ? ground->walls : ground->floors).push_back(slab);
            const bool prop = std::strcmp(level->entries[i].templatePath, hxSampleCrateTemplate) == 0 ||
                              std::strcmp(level->entries[i].templatePath, hxSamplePostTemplate) == 0;
            if (physics->bodies[0].group == hxPhysicsFilterStatic && !prop) ground->screens.push_back(slab);
          }
          if (physics) hxFreePhysicsDefinition(heap.get(), physics);
        }
      }
    }
    if (level) worldManager.levelFiles.release(hash);
    EXPECT_TRUE(read && !ground->walls.empty() && !ground->floors.empty() && !ground->zones.empty())
        << hall.name << ": its walls, floors and zones";
    return read && !ground->walls.empty() && !ground->floors.empty() && !ground->zones.empty();
  }

  // The final camera of a picture of aspect with the player's figure centred at player and a foe's
  // at foe, once the foe's weight has settled (four seconds of updates).
  hxGfxCamera finalCamera(const Zone& zone, float aspect, const Vector3& player, const Vector3& foe) {
    return runBlender({&zone}, aspect, player, {foe}, 240);
  }

  // The final camera of a picture of aspect with the player's figure centred at player: the zones
  // entered there one after another, each but the last after the one before it has settled, and
  // then the given updates, with a foe at each of foes reported every update. Every zone has the
  // hall's figures' attributes.
  hxGfxCamera runBlender(const std::vector<const Zone*>& zones, float aspect, const Vector3& player,
                         const std::vector<Vector3>& foes, int updates) {
    hxGameCameraBlender* blender = hxGameCameraBlender::create(heap.get(), nullptr);
    EXPECT_NE(blender, nullptr);
    hxGfxCamera camera;
    if (!blender || zones.empty()) return camera;
    const Zone& first = *zones.front();
    blender->playerRadius = first.playerRadius;
    const Vector3 aim = player + Vector3{0, first.playerHeight, 0};
    const auto update = [&] {
      blender->update(kStep);
      blender->setZonePosition(aim);
      for (size_t f = 0; f < foes.size(); ++f) {
        const Vector3 target = foes[f] + Vector3{0, first.foeHeight, 0};
        const float weight =
            hxCombatTargetWeight(first.foeWeight, target - player, {0, 0, 1}, false, true, kFadeDistance);
        blender->addCombatTarget(uint32_t(f + 1), target, first.foeRadius, weight, first.foeUp, kTargetRate);
      }
    };
    for (size_t z = 0; z < zones.size(); ++z) {
      const Zone& zone = *zones[z];
      hxGfxCamera placed[4];
      for (int c = 0; c < 4; ++c) {
        placed[c].setPerspectiveProjection(zone.fov, aspect, zone.near, zone.far);
        placed[c].setView(hxCameraInverse(zone.cameras[c]));
      }
      // The camera trigger hands the blender the second camera of each pair first.
      hxGfxCamera* const cameras[4] = {&placed[1], &placed[0], &placed[3], &placed[2]};
      const float weights[4] = {1, 1, 1, 1};
      blender->enterZone(zone.blendTime, zone.box, cameras, weights, 4, aim);
      if (z == 0) camera = placed[0];
      const int steps = z + 1 < zones.size() ? int(2 * zone.blendTime / kStep) + 1 : updates;
      for (int step = 0; step < steps; ++step) update();
    }
    blender->computeCamera(&camera);
    hxGameCameraBlender::destroy(heap.get(), blender);
    return camera;
  }

  std::vector<uint32_t> held;
};

// From a hall's fight camera, a player standing at the hall's far (north) wall, in its west
// corner, in the middle or in its east corner, sees itself and a foe behind it, beside it or both
// whole in the picture, 6 m away or its body touching the player's, and the foe does not hide the
// player. A foe 6 m away hides the player when it stands nearer the camera than the player (the
// depth of its centre below the player's) and its box in the picture holds the centre of the
// player's head or the player's own centre, halfway up its figure: a foe may stand over the
// player's feet, never over its body or head. A foe touching the player, facing it, covers its
// feet in the picture whatever the camera; it hides the player when its box stands on the line
// from the camera to the player's middle or to the centre of its head.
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
  constexpr float kTouching = 2 * hxSampleCharacterRadius;  // the two bodies meet
  const hxSampleFigureReach reach = hxSampleFigureBounds();
  for (const Hall& hall : halls()) {
    Zone zone;
    if (!readZone(hall, &zone)) continue;
    // The capsule against the far wall (the zone reaches to it and to the side walls).
    const Vector3 centre = {zone.box.transform.m[12], hxSampleCharacterCentre, zone.box.transform.m[14]};
    const float side = zone.box.max.x - hxSampleCharacterRadius;
    for (const float along : {-side, 0.0f, side}) {
      const Vector3 player = {centre.x + along, centre.y, centre.z + zone.box.max.z - hxSampleCharacterRadius};
      for (const float aspect : kAspects)
        for (const Direction& d : directions)
          for (const float distance : {kDistance, kTouching}) {
            const Vector3 foe = player + Vector3{d.x, 0, d.z} * distance;
            if (std::fabs(foe.x - centre.x) > side) continue;  // beyond a side wall
            SCOPED_TRACE(std::string(hall.name) + ", the player at " + placeName(player) + ", a foe " +
                         std::to_string(distance) + " m " + d.name + ", aspect " + std::to_string(aspect));
            const hxGfxCamera camera = finalCamera(zone, aspect, player, foe);
            const PictureBox playerBox = figureBox(camera, player), foeBox = figureBox(camera, foe);
            EXPECT_TRUE(playerBox.whole()) << "the player: x " << playerBox.x0 << " to " << playerBox.x1 << ", y "
                                           << playerBox.y0 << " to " << playerBox.y1;
            EXPECT_TRUE(foeBox.whole()) << "the foe: x " << foeBox.x0 << " to " << foeBox.x1 << ", y " << foeBox.y0
                                        << " to " << foeBox.y1 << ", nearest depth " << foeBox.nearest;
            const Vector3 head = player + Vector3{0, reach.headCentre, 0};
            if (distance == kTouching) {
              // Facing the player: its depth along the way to the player, its breadth across it.
              const Matrix4x4 standing = {{-d.z, 0, d.x, 0, 0, 1, 0, 0, -d.x, 0, -d.z, 0, foe.x, foe.y, foe.z, 1}};
              EXPECT_FALSE(figureBoxOnSegment(standing, camera.eye, player) ||
                           figureBoxOnSegment(standing, camera.eye, head))
                  << "the foe touching the player hides its middle or head";
              continue;
            }
            const InPicture middle = inPicture(camera, player);
            const bool nearer = inPicture(camera, foe).w < middle.w;
            EXPECT_FALSE(nearer && (foeBox.covers(inPicture(camera, head)) || foeBox.covers(middle)))
                << "the foe hides the player";
          }
    }
  }
  EXPECT_EQ(log.count(), 0u);
}

// The least or the most of a measure over many pictures, and the picture it was met in, named only
// when it is met (where: a function giving the name).
struct Extreme {
  float value;
  std::string at;
  template <typename Where>
  void least(float v, const Where& where) {
    if (v < value) value = v, at = where();
  }
  template <typename Where>
  void most(float v, const Where& where) {
    if (v > value) value = v, at = where();
  }
};

// Wherever the player's capsule can stand in a hall, it stands in one of the hall's camera zones,
// and each zone's camera, at 16:9 and 16:10, with no foe framed and with a foe ahead of, behind or
// beside the player (in reach of its strikes, and 6 m away, where a foe can stand there; two foes
// beside it in reach; on the tutorial's floor its dummy where it stands), shows the hall and its
// figures:
// - it stands over the hall's floor or above its walls;
// - the player and every foe within 6 m show whole, with no wall between the camera and the feet,
//   the middle or the head of any of them, and on the tutorial's floor clear of its prompt box;
// - the picture rolls by at most 3 degrees;
// - at most a quarter of its rays meet none of the level's boxes (the empty backdrop);
// - at least 40 % of its rays meet the hall's own floor, walls or props first, not the ground
//   beyond the walls;
// - the player stands a tenth of the picture's width and height in from its edges, out of the
//   HUD's corners (its bars and counters) and on the tutorial's floor out of its prompt box.
// Outside the boss's hall, whose strip's cameras stand high to show the arena the boss crosses
// (sample_camera.h):
// - the player is drawn at least as large as at the hall's start, where the hall's south corners'
//   camera stands 14.3 m above and 5.9 m behind its feet, looking down 68 degrees: its middle lies
//   no deeper in the picture than (14.3 - 0.9) sin 68 + 5.9 cos 68 = 14.63 m, within 1 % (less
//   than a pixel of the figure's 90).
// A foe 12 m ahead draws the camera back toward the south wall: the picture of the player holds
// then too. Where the capsule touches two zones, either may be on top (the one entered last), and
// the camera blending from one to the other passes too. The boss, whom the boss camera frames once
// it wakes, is not framed here.
TEST_F(SampleFightCameraTest, WhereverThePlayerStandsThePictureShowsTheHallAndItsFiguresWhole) {
  struct FoesAt {
    const char* name;
    std::vector<Vector3> steps;  // from the player to each foe
  };
  const float r = hxSampleReach;
  const FoesAt foesAt[] = {{"a foe 2 m ahead", {{0, 0, r}}},
                           {"a foe 6 m ahead", {{0, 0, 6}}},
                           {"a foe 12 m ahead", {{0, 0, 12}}},
                           {"a foe 2 m behind", {{0, 0, -r}}},
                           {"a foe 6 m behind", {{0, 0, -6}}},
                           {"a foe 2 m beside, east", {{r, 0, 0}}},
                           {"a foe 6 m beside, east", {{6, 0, 0}}},
                           {"a foe 2 m beside, west", {{-r, 0, 0}}},
                           {"a foe 6 m beside, west", {{-6, 0, 0}}},
                           {"two foes 2 m beside, east", {{r, 0, 1}, {r, 0, -1}}},
                           {"two foes 2 m beside, west", {{-r, 0, 1}, {-r, 0, -1}}}};
  constexpr float kWholeWithin = 6.0f;    // a foe this near shows whole
  constexpr float kMostRoll = 3.0f;       // degrees
  constexpr float kMostBackdrop = 0.25f;  // of the picture's rays
  constexpr float kLeastHall = 0.4f;      // of the picture's rays
  constexpr float kEdgeRoom = 0.1f;       // of the picture's width and height
  constexpr int kFailuresShown = 4;
  // How deep in the picture of the hall's start the player's middle lies (see above).
  const hxSampleCameraRig& start = hxSampleHallSouthRig;
  const float startDepth =
      (start.height - hxSampleCharacterCentre) * std::sin(start.pitch) + start.back * std::cos(start.pitch);
  const float fractions[] = {0.25f, 0.5f, 0.75f};
  const hxSampleFigureReach reach = hxSampleFigureBounds();
  const auto number = [](float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3g", double(value));
    return std::string(text);
  };
  for (const Hall& hall : standingHalls()) {
    Ground ground;
    if (!readGround(hall, &ground)) continue;
    float wallTop = 0;
    for (const Slab& wall : ground.walls)
      for (int i = 0; i < 3; ++i)
        if (std::fabs(wall.axes[i].y) > 0.5f) wallTop = std::max(wallTop, wall.centre.y + wall.half[i]);
    std::vector<const Slab*> own, outside;  // the floors first: most rays meet them
    for (const std::vector<Slab>* kind : {&ground.floors, &ground.walls})
      for (const Slab& box : *kind) own.push_back(&box);
    for (const Slab& box : ground.beyond) outside.push_back(&box);
    const std::vector<Vector3> places = placesOf(ground.walls, ground.floors, ground.start, hxSampleCharacterRadius);
    EXPECT_GT(places.size(), 100u) << hall.name;
    std::map<std::string, int> faults;  // by kind
    int shown = 0;
    // The extremes of the hall's pictures, and where each was met.
    Extreme mostRoll = {0, ""}, mostBackdrop = {0, ""}, leastHall = {1, ""}, leastRoom = {1, ""}, leastSize = {9, ""};
    const auto fail = [&](const char* kind, const std::string& what) {
      ++faults[kind];
      if (shown++ < kFailuresShown) ADD_FAILURE() << hall.name << ": " << what;
    };
    // Whether a wall stands between the eye and the feet, the middle or the head of a figure.
    const auto hidden = [&](const Vector3& eye, const Vector3& centre) {
      for (const float up : {reach.feet, 0.0f, reach.headCentre})
        for (const Slab& wall : ground.screens)
          if (crosses(wall, eye, centre + Vector3{0, up, 0})) return true;
      return false;
    };
    const auto extentOf = [&](const PictureBox& box) {
      return ": x " + number(box.x0) + " to " + number(box.x1) + ", y " + number(box.y0) + " to " + number(box.y1);
    };
    // Checks the camera's picture of the player at p and of the foes framed; where names the
    // picture (its text is made only for a failure or an extreme).
    const auto check = [&](const hxGfxCamera& camera, const Vector3& p, const std::vector<Vector3>& foes,
                           const auto& where) {
      const Vector3 eye = camera.eye;
      const auto at = [&] {
        return " " + where() + " (the camera at " + placeName(eye) + ", " + number(eye.y) + " m up)";
      };
      bool inWall = false, overFloor = false;
      for (const Slab& wall : ground.walls) inWall = inWall || holds(wall, eye);
      for (const Slab& floor : ground.floors) overFloor = overFloor || groundDistance(floor, eye) < 1e-4f;
      if (!(eye.y > wallTop) && (inWall || !overFloor))
        fail("the camera in or beyond the walls", "the camera stands in or beyond the walls" + at());
      struct Figure {
        const char* name;
        Vector3 centre;
      };
      std::vector<Figure> figures = {{"the player", p}};
      for (const Vector3& foe : foes)
        if (std::sqrt(hxDot(foe - p, foe - p)) < kWholeWithin + 1e-3f) figures.push_back({"a foe", foe});
      const PictureRect prompt = promptBoxOf(camera.aspect);
      for (const Figure& figure : figures) {
        if (hidden(eye, figure.centre))
          fail("a wall before a figure",
               std::string("a wall stands between the camera and ") + figure.name + "'s feet, middle or head" + at());
        const PictureBox box = figureBox(camera, figure.centre);
        if (!box.whole())
          fail("a figure not whole", std::string(figure.name) + " is not whole in the picture" + extentOf(box) + at());
        else if (hall.tutorial && overlaps(box, prompt))
          fail("a figure in the prompt box",
               std::string(figure.name) + " stands in the prompt box" + extentOf(box) + at());
      }
      const float roll = rollDegrees(camera);
      mostRoll.most(roll, at);
      if (roll > kMostRoll) fail("the picture rolled", "the picture rolls by " + number(roll) + " degrees" + at());
      const PictureShares shares = pictureShares(camera, own, outside);
      mostBackdrop.most(shares.backdrop, at);
      if (shares.backdrop > kMostBackdrop)
        fail("the backdrop", number(100 * shares.backdrop) + " % of the picture is empty backdrop" + at());
      leastHall.least(shares.hall, at);
      if (shares.hall < kLeastHall)
        fail("the hall's share", "the hall fills " + number(100 * shares.hall) + " % of the picture" + at());
      const PictureBox box = figureBox(camera, p);
      const float room = std::min(std::min(box.x0 + 1, 1 - box.x1), std::min(box.y0 + 1, 1 - box.y1)) / 2;
      leastRoom.least(room, at);
      if (room < kEdgeRoom)
        fail("the player near the edge",
             "the player stands " + number(100 * room) + " % of the picture in from its edge" + extentOf(box) + at());
      for (const HudCorner& corner : kHudCorners)
        if (overlaps(box, hudCornerIn(corner, camera.aspect)))
          fail("the player under the HUD",
               std::string("the player stands under ") + corner.name + extentOf(box) + at());
      if (hall.boss) return;
      const float depth = inPicture(camera, p).w;
      leastSize.least(startDepth / depth, at);
      if (depth > startDepth * 1.01f)
        fail("the player small", "the player's middle lies " + number(depth) + " m deep in the picture" + at());
    };
    for (const Vector3& p : places) {
      std::vector<const Zone*> in;
      for (const Zone& zone : ground.zones)
        if (groundDistance(slabOf(zone.box.transform, &zone.box.max.x), p) < hxSampleCharacterRadius - 0.01f)
          in.push_back(&zone);
      if (in.empty()) fail("a place in no zone", "the place " + placeName(p) + " lies in no camera zone");
      for (const float aspect : kAspects) {
        const auto where = [&] { return "at " + placeName(p) + ", aspect " + number(aspect); };
        for (const Zone* zone : in) {
          check(runBlender({zone}, aspect, p, {}, 120), p, {}, [&] { return zone->name + " " + where(); });
          if (zone->foeTemplate == hxSampleBossTemplate) continue;
          // The tutorial's dummy where it stands; elsewhere foes about the player.
          std::vector<std::pair<std::string, std::vector<Vector3>>> framed;
          const Vector3 dummy = {zone->foePlace.x, p.y, zone->foePlace.z};
          if (hall.tutorial)
            framed.push_back({"the dummy " + number(std::sqrt(hxDot(dummy - p, dummy - p))) + " m away", {dummy}});
          for (const FoesAt& f : foesAt) {
            std::vector<Vector3> foes;
            for (const Vector3& step : f.steps)
              if (standsAt(ground.walls, ground.floors, p + step, hxSampleCharacterRadius)) foes.push_back(p + step);
            if (!hall.tutorial && foes.size() == f.steps.size()) framed.push_back({f.name, foes});
          }
          for (const auto& [what, foes] : framed) {
            const std::string& name = what;  // a lambda may not capture a structured binding under clang 14
            check(runBlender({zone}, aspect, p, foes, 240), p, foes,
                  [&] { return zone->name + " " + where() + ", " + name; });
          }
        }
        for (const Zone* from : in)
          for (const Zone* to : in)
            for (const float f : fractions) {
              if (from == to) continue;
              const int updates = int(std::lround(f * to->blendTime / kStep));
              check(runBlender({from, to}, aspect, p, {}, updates), p, {}, [&] {
                return "blending from " + from->name + " to " + to->name + " at " + number(f) + " " + where();
              });
            }
      }
    }
    std::string kinds;
    for (const auto& [kind, count] : faults) kinds += "; " + kind + ": " + std::to_string(count);
    EXPECT_TRUE(faults.empty()) << hall.name << ": the faults at " << places.size() << " places (the first "
                                << kFailuresShown << " shown)" << kinds;
    std::printf("%s: the most roll %.2f degrees%s\n  the most backdrop %.0f %%%s\n", hall.name, double(mostRoll.value),
                mostRoll.at.c_str(), double(100 * mostBackdrop.value), mostBackdrop.at.c_str());
    std::printf("  the hall's least share %.1f %%%s\n  the player's least room from an edge %.1f %%%s\n",
                double(100 * leastHall.value), leastHall.at.c_str(), double(100 * leastRoom.value),
                leastRoom.at.c_str());
    if (!hall.boss)
      std::printf("  the player drawn at least %.3f of its size at the start%s\n", double(leastSize.value),
                  leastSize.at.c_str());
  }
  EXPECT_EQ(log.count(), 0u);
}

}  // namespace
