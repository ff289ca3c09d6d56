// The camera trigger on an entity with a trigger region in a physics world with a camera
// blender: touch events delivered through the world's event manager and its entity dispatcher,
// and one run where a "player" character walks through a real trigger in a stepped world.
#include "action/game_components.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_module.h"
#include "engine/core/fourcc.h"
#include "engine/framework/event_manager.h"
#include "engine/physics/trigger_region_component.h"
#include "tests/physics/physics_component_fixture.h"

#include <string>
#include <vector>

namespace {

// Where each camera entity stands: its x tells which one a zone took.
struct CameraSpot {
  const char* name;
  float x;
};
// Each camera stands at its own x (1 to 4) and at height 5, so a zone's camera positions show
// which entity filled which place.
constexpr CameraSpot kCameras[] = {{"camA", 1}, {"camB", 2}, {"camC", 3}, {"camD", 4}};

// What the trigger's owner carries.
struct Owner {
  const char* physics = "phys/trigger.phy";  // null: no 'phys' component
  bool blendTime = true;
  const char* names[4] = {"camA", "camB", "camC", "camD"};  // null: no block
  // True puts cam0 on the zone as a signed 32-bit attribute, 12345, instead of a name; the case
  // table expects this refused and logged.
  bool cam0IsNumber = false;
};

class CameraTriggerTest : public PhysicsComponentTest {
 protected:
  void SetUp() override {
    PhysicsComponentTest::SetUp();
    // The camera systems, the camera components and the action-component factory must be
    // registered before makeWorld; the world is then expected to own a camera blender.
    hxCameraModule.registerWorldSystems(&table);
    hxCameraModule.registerComponents(manager.get());
    manager->setComponentFactory(hxCreateGameActionComponent, nullptr);
    PhysicsFile ball;
    // ball.phy gives a trigger region whose ghost has only this primitive; the case "a trigger
    // without a box" uses it and expects no zone.
    ball.ghost.shapes = {physicsPrimitive(8, 1, 0, 0)};
    put("ball.phy", ball.bytes());
    makeWorld();
    ASSERT_NE(game->cameraBlender, nullptr);
    for (const CameraSpot& c : kCameras) {
      hxGameEntity* e = make(c.name);
      // Each camera entity gets a '_cam' component initialised with three zero values of kind 0.
      hxGameEntityComponent* camera = manager->createComponent(TypeCamera, hxFourCC("_cam"));
      const uint64_t values[3] = {0, 0, 0};
      const uint32_t kinds[3] = {0, 0, 0};
      camera->init(&systems, heap.get(), values, kinds, 3);
      e->addComponent(camera);
      e->endAddingComponents();
      ASSERT_TRUE(game->addEntityImmediate(e, placed(0, c.x, 5, 0)));
    }
    // bare has a transform but no '_cam' component; naming it as cam3 must make the zone refuse.
    hxGameEntity* bare = make("bare");
    bare->addTransform();
    ASSERT_TRUE(game->addEntityImmediate(bare, placed(0, 0, 5, 0)));
  }

  hxGameCameraBlender& blender() { return *game->cameraBlender; }

  // The trigger entity "zone" at (10, 0.5, 0) turned a quarter about y, carrying what owner says.
  hxGameActionTestComponent* makeZone(const Owner& owner, hxGameEntity** out = nullptr) {
    hxGameEntity* e = make("zone");
    if (owner.physics) {
      // The trigger region reads its physics file from its one string property, passed as the
      // pointer's value in a uint64 slot.
      hxGameEntityComponent* c = manager->createComponent(TypePhysicsTriggerRegion, hxFourCC("phys"));
      const uint64_t values[] = {uint64_t(reinterpret_cast<uintptr_t>(owner.physics))};
      const uint32_t kinds[] = {PropertyString};
      c->init(&systems, heap.get(), values, kinds, 1);
      e->addComponent(c);
    }
    auto* trigger = static_cast<hxGameActionTestComponent*>(manager->createComponent(hxGameActionTestComponentType, 0));
    EXPECT_NE(trigger, nullptr);
    e->addComponent(trigger);
    // fdTm becomes the zone slot's blend time, 0.75.
    if (owner.blendTime) e->addAttributeF32(hxFourCC("fdTm"), 0.75f);
    for (int i = 0; i < 4; ++i) {
      // Tags cam0 to cam3, built from the index.
      const uint32_t tag = hxFourCC(("cam" + std::to_string(i)).c_str());
      if (i == 0 && owner.cam0IsNumber)
        e->addAttributeS32(tag, 12345);
      else if (owner.names[i])
        e->addAttributeString(tag, owner.names[i]);
    }
    e->endAddingComponents();
    // A yaw of about pi/2 at (10, 0.5, 0); the first test rebuilds the same frame to check the
    // zone box.
    EXPECT_TRUE(game->addEntityImmediate(e, placed(1.5707964f, 10, 0.5f, 0)));
    if (out) *out = e;
    return trigger;
  }

  // name with "tEnt" = toucher's handle and "tPos" = at, sent to target through the dispatcher.
  void deliver(const char* name, const hxGameEntity* toucher, hxGameEntity* target, Vector3 at = {10, 0.5f, 0}) {
    hxGameEventManager& events = game->events;
    const uint32_t event = events.createEvent(name);
    ASSERT_NE(event, hxGameEventRefused);
    events.addEventValueS32(event, hxFourCC("tEnt"), static_cast<int32_t>(toucher->handle));
    events.addEventValueVector3(event, hxFourCC("tPos"), at);
    // The dispatcher routes the event to the target's components, and flush runs it before
    // returning, so the blender already shows the result.
    events.queueNativeCall(hxGameEntityManager::gameEntityEventDispatcherFunc, manager.get(), target->handle, event);
    events.flush();
  }
};

TEST_F(CameraTriggerTest, ThePlayerEntersAZoneOfTheTriggersBoxAndLeavesIt) {
  hxGameEntity* zone = nullptr;
  hxGameActionTestComponent* trigger = makeZone(Owner{}, &zone);
  EXPECT_EQ(trigger->type, hxGameActionTestComponentType);
  EXPECT_EQ(trigger->priority, uint32_t(PriorityDefault));
  EXPECT_EQ(trigger->reserved, 0u);
  // createComponent answers null for this other type id.
  EXPECT_EQ(manager->createComponent(0x93940002, 0), nullptr);
  hxGameEntity* player = make("player");

  deliver("SV_touch", player, zone);
  ASSERT_EQ(blender().zoneHandles.size, 1u);
  EXPECT_EQ(trigger->zoneId, blender().zoneHandles[0]);
  // The low 16 bits of a zone id index zoneSlots.
  const hxCameraZoneSlot& slot = blender().zoneSlots[trigger->zoneId & 0xFFFF];
  EXPECT_EQ(slot.blendTime, 0.75f);
  EXPECT_EQ(slot.zone.cameraCount, 4u);
  const float order[4] = {2, 1, 4, 3};  // cam1, cam0, cam3, cam2
  // Every one of the four corner weights is 1.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(slot.zone.cameras[i].position.x, order[i], 1e-5f) << i;
    EXPECT_EQ(slot.zone.cornerWeights[i], 1.0f);
  }
  // The zone box is the trigger's unit box in the ghost's frame (turned a quarter about y).
  const Matrix4x4 frame = placed(1.5707964f, 10, 0.5f, 0);
  // Corner (-1,-1,-1) of the unit box, placed by the ghost's frame and then taken into zone space
  // by worldToZone, lands on 0, and corner (1,1,1) lands on 1: zone space maps the box onto the
  // unit cube.
  const Vector3 low = hxTransformPoint(hxTransformPoint({-1, -1, -1}, frame), slot.zone.worldToZone);
  const Vector3 high = hxTransformPoint(hxTransformPoint({1, 1, 1}, frame), slot.zone.worldToZone);
  EXPECT_NEAR(low.x, 0, 1e-4f);
  EXPECT_NEAR(low.y, 0, 1e-4f);
  EXPECT_NEAR(low.z, 0, 1e-4f);
  EXPECT_NEAR(high.x, 1, 1e-4f);
  EXPECT_NEAR(high.y, 1, 1e-4f);
  EXPECT_NEAR(high.z, 1, 1e-4f);

  // Leave and re-enter: the old zone goes, a new one comes.
  const uint32_t first = trigger->zoneId;
  deliver("SV_unTouch", player, zone);
  EXPECT_EQ(blender().zoneHandles.size, 0u);
  // Leaving sets the blend direction to -1; entering sets it to 1, as the walking test checks.
  EXPECT_EQ(blender().zoneBlendDirection, -1.0f);
  deliver("SV_touch", player, zone);
  ASSERT_EQ(blender().zoneHandles.size, 1u);
  // The second push gets an id other than the first one's.
  EXPECT_NE(trigger->zoneId, first);
  deliver("SV_unTouch", player, zone);
  EXPECT_EQ(blender().zoneHandles.size, 0u);

  // Re-entering without leaving pushes each time; with the four slots taken the zone is
  // refused and leaving with its handle changes nothing.
  for (int i = 0; i < 4; ++i) deliver("SV_touch", player, zone);
  EXPECT_EQ(blender().zoneHandles.size, 4u);
  log.clear();
  deliver("SV_touch", player, zone);
  // The fifth touch finds all four slots taken: the trigger stores hxCameraZoneNone and the
  // refusal is logged.
  EXPECT_EQ(trigger->zoneId, hxCameraZoneNone);
  EXPECT_TRUE(log.contains("refused"));
  deliver("SV_unTouch", player, zone);
  // Leaving with hxCameraZoneNone removes none of the four zones.
  EXPECT_EQ(blender().zoneHandles.size, 4u);
}

TEST_F(CameraTriggerTest, OnlyThePlayerWithEveryPiecePresentPushesAZone) {
  struct Case {
    const char* name;
    const char* toucher;
    Owner owner;
    uint32_t cameraCount;  // 0: no zone
    bool logged;
  };
  Owner noCam3, noCam2, noPhys, ball, noTime, noCam0, noCam1, nobody, bare, number;
  noCam3.names[3] = nullptr;
  noCam2.names[2] = nullptr;
  noPhys.physics = nullptr;
  ball.physics = "phys/ball.phy";
  noTime.blendTime = false;
  noCam0.names[0] = nullptr;
  noCam1.names[1] = nullptr;
  nobody.names[1] = "nobody";
  bare.names[3] = "bare";
  number.cam0IsNumber = true;
  // Cases with a count of 2 show that cam2 and cam3 go together: missing either one leaves only
  // cam0 and cam1, while a missing cam0 or cam1 refuses the zone.
  const Case cases[] = {
      {"the player, four cameras", "player", Owner{}, 4, false},
      {"an enemy", "enemy", Owner{}, 0, false},
      {"a name that begins with player", "player2", Owner{}, 0, false},
      {"another letter case", "Player", Owner{}, 0, false},
      {"cam2 without cam3", "player", noCam3, 2, false},
      {"cam3 without cam2", "player", noCam2, 2, false},
      {"no 'phys' component", "player", noPhys, 0, true},
      {"a trigger without a box", "player", ball, 0, true},
      {"no 'fdTm'", "player", noTime, 0, true},
      {"no 'cam0'", "player", noCam0, 0, true},
      {"no 'cam1'", "player", noCam1, 0, true},
      {"a camera entity missing", "player", nobody, 0, true},
      {"an entity without '_cam'", "player", bare, 0, true},
      {"a number for a name", "player", number, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset empties the blender, so each case counts only its own pushes.
    blender().reset();
    hxGameEntity* zone = nullptr;
    makeZone(c.owner, &zone);
    hxGameEntity* toucher = make(c.toucher);
    log.clear();
    deliver("SV_touch", toucher, zone);
    deliver("SV_uTouch", toucher, zone);  // another name: nothing
    EXPECT_EQ(blender().zoneHandles.size, c.cameraCount ? 1u : 0u);
    // In every accepted case cam1 fills place 0 and cam0 place 1, so x reads 2 and then 1.
    if (c.cameraCount && blender().zoneHandles.size) {
      EXPECT_EQ(blender().currentZone.cameraCount, c.cameraCount);
      EXPECT_NEAR(blender().currentZone.cameras[0].position.x, 2, 1e-5f);
      EXPECT_NEAR(blender().currentZone.cameras[1].position.x, 1, 1e-5f);
    }
    // Only cases with a missing or wrong piece log; a toucher not named exactly "player" is
    // ignored without a log.
    EXPECT_EQ(log.count() > 0, c.logged);
    // The zone leaves the world and both entities are destroyed, so no case sees the previous
    // case's zone or toucher.
    game->removeEntityImmediate(zone);
    manager->destroyEntity(zone->handle);
    manager->destroyEntity(toucher->handle);
  }
}

TEST_F(CameraTriggerTest, APlayerWalkingThroughARealTriggerEntersAndLeavesItsZone) {
  hxGameEntity* zone = nullptr;
  makeZone(Owner{}, &zone);
  hxGameEntity* enemy = make("enemy");
  hxGameEntity* player = make("player");
  for (hxGameEntity* e : {enemy, player}) {
    // Both get a character component from phys/character.phy under kTag, so the stepped world
    // reports their overlaps with the trigger.
    hxGameEntityComponent* c = manager->createComponent(TypePhysicsCharacter, kTag);
    const uint64_t values[] = {uint64_t(reinterpret_cast<uintptr_t>("phys/character.phy"))};
    const uint32_t kinds[] = {PropertyString};
    c->init(&systems, heap.get(), values, kinds, 1);
    e->addComponent(c);
    e->endAddingComponents();
    // Both start at x 20, away from the zone's box around x 10.
    ASSERT_TRUE(game->addEntityImmediate(e, placed(0, 20, kHalfHeight, 0)));
  }
  frame(hxGameWorldFixedStep);
  // The enemy, moved into the box, overlaps it after the next step but pushes no zone.
  enemy->setWorldTransform(placed(0, 10, kHalfHeight, 0));
  frame(hxGameWorldFixedStep);
  EXPECT_EQ(blender().zoneHandles.size, 0u) << "only the player";
  // x 10.5 lies inside the box around x 10, so the step's touch pushes the zone and turns the
  // blend direction to 1.
  player->setWorldTransform(placed(0, 10.5f, kHalfHeight, 0));
  frame(hxGameWorldFixedStep);
  EXPECT_EQ(blender().zoneHandles.size, 1u);
  EXPECT_EQ(blender().zoneBlendDirection, 1.0f);
  // Back at x 20, the untouch removes the zone and turns the direction to -1.
  player->setWorldTransform(placed(0, 20, kHalfHeight, 0));
  frame(hxGameWorldFixedStep);
  EXPECT_EQ(blender().zoneHandles.size, 0u);
  EXPECT_EQ(blender().zoneBlendDirection, -1.0f);
}

}  // namespace
