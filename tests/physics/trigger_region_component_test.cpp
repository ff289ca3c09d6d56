// Trigger regions, moving platforms and the collision-shape component on entities in a game world
// stepped by the world update, each entity with a recording component that notes the touch
// events it receives (name and values) as the world's event flush delivers them.
#include "engine/core/fourcc.h"
#include "engine/framework/event_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world_manager.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/collision_shape_component.h"
#include "engine/physics/moving_platform_component.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/physics/trigger_region_component.h"
#include "tests/physics/physics_component_fixture.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Trigger = hxGameEntityComponentPhysicsTriggerRegion;
using ScalableTrigger = hxGameEntityComponentPhysicsTriggerRegionScalable;
using Platform = hxGameEntityComponentMovingPhysicsPlatform;
using CollisionShape = hxGameEntityComponentPhysicsCollisionShape;
using Character = hxGameEntityComponentPhysicsCharacter;

// One touch event as a recorder received it, with the values read from the event store under the
// keys tPos, tNor, tObj, tEnt and tCmp.
struct Touch {
  std::string to;  // the receiving entity's recorder
  std::string name;
  Vector3 position, normal;
  // The other side's collision object; it comes through null when that side's entity was destroyed
  // before the event went out.
  void* object;
  int32_t entity;
  void* component;
};

// Writes x, y and z into elements 12 to 14 of the shape's transform, where it keeps its
// translation, so pair.phy can put its two boxes at -0.6 and +0.6 on x.
PhysicsShape at(PhysicsShape s, float x, float y, float z) {
  s.transform[12] = x;
  s.transform[13] = y;
  s.transform[14] = z;
  return s;
}

// A physics file whose ghost holds the given shapes, with every other part of the file left at its
// default.
PhysicsFile triggerOf(std::vector<PhysicsShape> shapes) {
  PhysicsFile f;
  f.ghost.shapes = std::move(shapes);
  return f;
}

// The character file's ghost sits 0.5 above its entity: at this height its feet are on the floor.
constexpr float kFeet = kHalfHeight - 0.5f;

// With angle 0, placed gives an identity rotation, so the diagonal elements 0, 5 and 10 are 1 and
// are replaced by the scale; scaled(2, 1, 3, 0, 5, 0) stretches x twice and z three times at
// height 5.
Matrix4x4 scaled(float sx, float sy, float sz, float x, float y, float z) {
  Matrix4x4 m = placed(0, x, y, z);
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[10] = sz;
  return m;
}

class TriggerTest : public PhysicsComponentTest {
 protected:
  void SetUp() override {
    PhysicsComponentTest::SetUp();
    // The world manager is initialised and handed to systems before the component types are
    // registered again.
    worldManager.init(&systems, heap.get());
    systems.worldManager = &worldManager;
    hxPhysicsRegisterComponentTypes(manager.get());  // again, now with the overrides
    // One box primitive with half extents 0.25; the pair's boxes at ±0.6 span -0.85 to -0.35 and
    // 0.35 to 0.85, which leaves a gap of 0.7 between them.
    put("small.phy", triggerOf({physicsPrimitive(0, 0.25f, 0.25f, 0.25f)}).bytes());
    put("pair.phy", triggerOf({at(physicsPrimitive(0, 0.25f, 0.25f, 0.25f), -0.6f, 0, 0),
                               at(physicsPrimitive(0, 0.25f, 0.25f, 0.25f), 0.6f, 0, 0)})
                        .bytes());
    put("deck.phy", triggerOf({physicsPrimitive(0, 3, 0.3f, 3)}).bytes());
    // A shape-only file with one box (half extents 1, 2, 2) offset to (5, 1, 0); its bounding
    // sphere is checked in the collision-shape test.
    PhysicsFile shape;
    shape.kind = 3;
    shape.shapes = {at(physicsPrimitive(0, 1, 2, 2), 5, 1, 0)};
    put("shape.phy", shape.bytes());
    // A rigid body file with one body of a single 0.25 box, for the crate that rides the platform.
    PhysicsBody crate;
    crate.values[0] = crate.values[1] = crate.values[2] = 0.1f;
    crate.values[3] = 1;
    crate.shapes = {physicsPrimitive(0, 0.25f, 0.25f, 0.25f)};
    PhysicsFile crates;
    crates.kind = 0;
    crates.bodies = {crate};
    put("crate.phy", crates.bytes());
  }

  // An entity named name at where with one component per (type, path) and a recorder of the touch
  // events it receives.
  hxGameEntity* spawn(const char* name, std::vector<std::pair<uint32_t, const char*>> parts, const Matrix4x4& where,
                      bool inWorld = true) {
    // Each (type, path) part becomes one component, created under kTag and initialised from one
    // string property.
    hxGameEntity* entity = make(name);
    for (auto& [type, path] : parts) {
      hxGameEntityComponent* c = manager->createComponent(type, kTag);
      EXPECT_NE(c, nullptr);
      // The property word holds the path pointer itself, and the PropertyString kind tells init to
      // read it as a string.
      const uint64_t values[] = {uint64_t(reinterpret_cast<uintptr_t>(path))};
      const uint32_t kinds[] = {PropertyString};
      c->init(&systems, heap.get(), values, kinds, 1);
      entity->addComponent(c);
    }
    // The recorder is added after the parts, so first<T> has to skip it only when the component
    // list puts it ahead of them.
    RecordingComponent* r = addRecording(entity, name);
    r->actionAt = "onEvent";
    r->actionUser = &touches;
    // Runs for each event delivered to this recorder; it reads the event at lastEventIndex and
    // stores it under the recorder's own name, which is the receiving entity's name.
    r->action = [](RecordingComponent* self, void* user) {
      hxGameEventManager* e = self->lastEvents;
      const uint32_t i = self->lastEventIndex;
      static_cast<std::vector<Touch>*>(user)->push_back(
          {self->name, e->getEventName(i), e->getEventValueVector3(i, hxFourCC("tPos")),
           e->getEventValueVector3(i, hxFourCC("tNor")), e->getEventValuePointer(i, hxFourCC("tObj")),
           e->getEventValueS32(i, hxFourCC("tEnt")), e->getEventValuePointer(i, hxFourCC("tCmp"))});
    };
    // Components are closed before the entity enters the world; with inWorld false the entity
    // stays out, and the caller places it.
    entity->endAddingComponents();
    if (inWorld) {
      EXPECT_TRUE(game->addEntityImmediate(entity, where));
    }
    return entity;
  }

  // Skips the recorder when it is first, so with one part per entity this returns that part
  // whichever of the first two slots it holds.
  template <typename T>
  static T* first(hxGameEntity* e) {
    return static_cast<T*>(e->components[0]->type == EntityFixture::kRecordingType ? e->components[1]
                                                                                    : e->components[0]);
  }

  // One fixed world step, which also flushes the events raised in it to the recorders.
  void step() { frame(hxGameWorldFixedStep); }

  // The touches step() delivered, as "receiver:name" in delivery order.
  std::vector<std::string> stepNames() {
    // Clears the earlier deliveries first, so only this step's events are listed.
    touches.clear();
    step();
    std::vector<std::string> out;
    for (const Touch& t : touches) out.push_back(t.to + ":" + t.name);
    return out;
  }

  // The size of one child of the ghost's shape; the child index matters only for compound shapes.
  static Vector3 shapeSize(const hxPhysicsGhostObject* g, int32_t child = 0) {
    return hxGetCollisionShapeSize(g->getCollisionShape(), child);
  }

  // Set up in SetUp and used both by systems and by the level-override context in the override
  // test.
  hxGameWorldManager worldManager;
  // Filled by every recorder's action in delivery order; stepNames clears it, but plain step()
  // does not.
  std::vector<Touch> touches;
};

using Names = std::vector<std::string>;

}  // namespace

// The zone stays at (0, 0.5, 0); the walker starts 6 units away on x, out of reach, and moves in
// and out.
TEST_F(TriggerTest, EnterStayAndLeaveEachSendOnePairWithBothSidesValues) {
  makeWorld();
  hxGameEntity* zone = spawn("zone", {{TypePhysicsTriggerRegion, "phys/trigger.phy"}}, placed(0, 0, 0.5f, 0));
  hxGameEntity* walker = spawn("walker", {{TypePhysicsCharacter, "phys/character.phy"}}, placed(0, 6, kHalfHeight, 0));
  auto* trigger = first<Trigger>(zone);
  auto* character = first<Character>(walker);
  ASSERT_NE(trigger->ghost(), nullptr);
  // Trigger regions run at high priority, and the ghost's user pointer leads back to the
  // component.
  EXPECT_EQ(trigger->priority, uint32_t(PriorityHigh));
  EXPECT_EQ(trigger->ghost()->getUserPointer(), trigger);
  EXPECT_EQ(stepNames(), Names{}) << "the floor has no component and never appears";
  EXPECT_EQ(trigger->touching.size, 0u);

  walker->setWorldTransform(placed(0, 0.5f, kHalfHeight, 0));
  // An entry sends a pair of events: first to the trigger's entity, then to the toucher's.
  EXPECT_EQ(stepNames(), (Names{"zone:SV_touch", "walker:SV_touch"}));
  ASSERT_EQ(touches.size(), 2u);
  // The zone's event carries the walker's side (its ghost and handle), and the walker's event
  // carries the zone's side; both name the trigger as the component.
  const Touch& mine = touches[0];
  const Touch& theirs = touches[1];
  EXPECT_EQ(mine.object, static_cast<btCollisionObject*>(character->ghost()));
  EXPECT_EQ(uint32_t(mine.entity), walker->handle);
  EXPECT_EQ(theirs.object, static_cast<btCollisionObject*>(trigger->ghost()));
  EXPECT_EQ(uint32_t(theirs.entity), zone->handle);
  EXPECT_EQ(mine.component, trigger);
  EXPECT_EQ(theirs.component, trigger);
  // The two normals are opposite and not zero, and both events share the contact position's x.
  EXPECT_NEAR(theirs.normal.x, -mine.normal.x, 1e-6f);
  EXPECT_NEAR(theirs.normal.y, -mine.normal.y, 1e-6f);
  EXPECT_GT(hxDot(mine.normal, mine.normal), 0.0f);
  EXPECT_EQ(mine.position.x, theirs.position.x);
  EXPECT_TRUE(trigger->isTouchingEntity(walker->handle));
  EXPECT_FALSE(trigger->isTouchingEntity(zone->handle));

  EXPECT_EQ(stepNames(), Names{}) << "staying sends nothing";
  EXPECT_TRUE(trigger->isTouchingEntity(walker->handle));

  walker->setWorldTransform(placed(0, 6, kHalfHeight, 0));
  EXPECT_EQ(stepNames(), (Names{"zone:SV_unTouch", "walker:SV_unTouch"}));
  // Only the last step's contacts count, so leaving clears isTouchingEntity at once.
  EXPECT_FALSE(trigger->isTouchingEntity(walker->handle)) << "the last step's contacts only";

  walker->setWorldTransform(placed(0, 0.5f, kHalfHeight, 0));
  // The re-entry touch is delivered in this step; loadState with no data then empties the touching
  // list.
  step();
  trigger->loadState(nullptr, 0);
  EXPECT_EQ(trigger->touching.size, 0u);
  // With the list emptied, the contact still there is new again and sends a fresh pair.
  EXPECT_EQ(stepNames(), (Names{"zone:SV_touch", "walker:SV_touch"})) << "a load reports present contacts again";
}

TEST_F(TriggerTest, ACompoundToucherEndsEachOfItsRecordsWithItsOwnPair) {
  makeWorld();
  hxGameEntity* zone = spawn("zone", {{TypePhysicsTriggerRegion, "phys/trigger.phy"}}, placed(0, 0, 2, 0));
  hxGameEntity* pair = spawn("pair", {{TypePhysicsTriggerRegion, "phys/pair.phy"}}, placed(0, 8, 2, 0));
  auto* trigger = first<Trigger>(zone);
  step();
  pair->setWorldTransform(placed(0, 0, 2, 0));
  auto own = [&] {  // the zone's own events, leaving out those the pair raises about the zone
    Names out;
    for (const Touch& t : touches)
      if (t.component == trigger) out.push_back(t.to + ":" + t.name);
    return out;
  };
  step();
  // Each of the pair's two children is its own touch record, so each gets its own pair of events,
  // and touching holds 2.
  EXPECT_EQ(own(), (Names{"zone:SV_touch", "pair:SV_touch", "zone:SV_touch", "pair:SV_touch"}));
  EXPECT_EQ(trigger->touching.size, 2u);

  // The children move to x = 0.9 and x = 2.1; one ends its record with a single unTouch pair while
  // the entity still counts as touching.
  pair->setWorldTransform(placed(0, 1.5f, 2, 0));  // one child still inside
  stepNames();
  EXPECT_EQ(own(), (Names{"zone:SV_unTouch", "pair:SV_unTouch"}));
  EXPECT_TRUE(trigger->isTouchingEntity(pair->handle));

  pair->setWorldTransform(placed(0, 8, 2, 0));
  stepNames();
  EXPECT_EQ(own(), (Names{"zone:SV_unTouch", "pair:SV_unTouch"}));
  EXPECT_FALSE(trigger->isTouchingEntity(pair->handle));
}

TEST_F(TriggerTest, ARemovedTriggerSaysNothingAndADestroyedLeaverIsReportedWithoutItsObject) {
  makeWorld();
  hxGameEntity* zone = spawn("zone", {{TypePhysicsTriggerRegion, "phys/trigger.phy"}}, placed(0, 0, 0.5f, 0));
  hxGameEntity* walker = spawn("walker", {{TypePhysicsCharacter, "phys/character.phy"}}, placed(0, 0, kHalfHeight, 0));
  step();
  // The walker starts inside the zone, so it only needs steps to be found.
  step();  // a newcomer's pairs are found in its second step
  ASSERT_TRUE(first<Trigger>(zone)->isTouchingEntity(walker->handle));
  const uint32_t walkerHandle = walker->handle;
  // The destroyed walker's handle is kept to check the unTouch the zone still receives.
  manager->destroyEntity(walkerHandle);
  EXPECT_EQ(stepNames(), Names{"zone:SV_unTouch"}) << "the stale handle's dispatch is dropped";
  ASSERT_EQ(touches.size(), 1u);
  // The leaver's object is gone, so tObj is null, but its old handle is still reported.
  EXPECT_EQ(touches[0].object, nullptr);
  EXPECT_EQ(uint32_t(touches[0].entity), walkerHandle);

  hxGameEntity* other = spawn("other", {{TypePhysicsCharacter, "phys/character.phy"}}, placed(0, 0, kHalfHeight, 0));
  step();
  step();
  ASSERT_TRUE(first<Trigger>(zone)->isTouchingEntity(other->handle));
  // Taking the trigger's entity out of the world drops its contacts without any events to either
  // side.
  game->removeEntityImmediate(zone);
  EXPECT_EQ(stepNames(), Names{}) << "leaving the world raises no SV_unTouch";
}

TEST_F(TriggerTest, AScalableTriggerTakesTheScaleIntoItsShapeAndPutsItBack) {
  makeWorld();
  // tall.phy is a compound: a box of half extents 1 lifted 1 on y, and a box of half extents 0.5
  // at the origin.
  put("tall.phy", triggerOf({at(physicsPrimitive(0, 1, 1, 1), 0, 1, 0), physicsPrimitive(0, 0.5f, 0.5f, 0.5f)}).bytes());
  hxGameEntity* box = spawn("box", {{TypePhysicsTriggerRegionScalable, "phys/trigger.phy"}}, scaled(2, 1, 3, 0, 5, 0));
  hxGameEntity* two = spawn("two", {{TypePhysicsTriggerRegionScalable, "phys/tall.phy"}}, scaled(2, 1, 3, 9, 5, 0));
  auto* s = first<ScalableTrigger>(box);
  // A scalable trigger answers queryFlag with 1, and it keeps the trigger region's query category
  // 2.
  EXPECT_EQ(s->queryFlag(), 1u);
  EXPECT_EQ(first<Trigger>(box)->getQueryCategory(), 2u);
  step();
  // After a step, the entity's scale (2, 1, 3) is in the shape, so a box that reports size 1 now
  // reports (2, 1, 3).
  const Vector3 size = shapeSize(s->ghost());
  EXPECT_NEAR(size.x, 2, 1e-4f);
  EXPECT_NEAR(size.y, 1, 1e-4f);
  EXPECT_NEAR(size.z, 3, 1e-4f);
  // The entity's transform still carries its scale after the shape has taken it.
  expectNear(*box->getWorldTransform(), scaled(2, 1, 3, 0, 5, 0), 1e-4f);
  // A compound's children keep their recorded layout, translations scaled.
  auto* compound = static_cast<btCompoundShape*>(first<ScalableTrigger>(two)->ghost()->getCollisionShape());
  // With a y scale of 1, child 0 keeps its offset of 1; child 1's z size is 0.5 × 3 = 1.5.
  EXPECT_NEAR(compound->getChildTransform(0).getOrigin().y(), 1, 1e-5f);
  EXPECT_NEAR(shapeSize(first<ScalableTrigger>(two)->ghost(), 1).z, 1.5f, 1e-4f);

  // A scale of zero must not reach the shape: the stored scale stays above zero, and sizes and
  // transform stay finite.
  box->setWorldTransform(scaled(0, 0, 0, 0, 5, 0));  // scaled to nothing
  step();
  for (int k = 0; k < 3; ++k) EXPECT_GT(s->scale[k], 0.0f);
  const Vector3 tiny = shapeSize(s->ghost());
  EXPECT_TRUE(std::isfinite(tiny.x) && std::isfinite(tiny.y) && std::isfinite(tiny.z));
  for (float v : box->getWorldTransform()->m) EXPECT_TRUE(std::isfinite(v));
  box->setWorldTransform(scaled(1, 1, 1, 0, 5, 0));
  step();
  // Scaling back to 1 brings the box's x size back to 1.
  EXPECT_NEAR(shapeSize(s->ghost()).x, 1, 1e-3f) << "the size comes back with the scale";
}

TEST_F(TriggerTest, MoreTouchesThanTheEventStoreHoldsAreCutAndLogged) {
  makeWorld();
  spawn("zone", {{TypePhysicsTriggerRegion, "phys/trigger.phy"}}, placed(0, 0, 2, 0));
  // Forty small triggers 0.01 apart on x span only 0.39, well under the 0.5 at which two 0.25
  // boxes stop overlapping, so all of them touch one another and the zone.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "t" + std::to_string(i);
    spawn(names.emplace_back(name).c_str(), {{TypePhysicsTriggerRegion, "phys/small.phy"}},
          placed(0, 0.01f * float(i), 2, 0));
  }
  log.clear();
  step();
  // With 41 ghosts that is 820 pairs of two events each, and all past hxGameEventMaxEvents are
  // refused with a log line.
  step();  // every small one touches the zone and the others: far more events than the 128 of the store
  EXPECT_EQ(touches.size(), size_t(hxGameEventMaxEvents));
  EXPECT_TRUE(log.contains("refused"));
  // The contacts go on unchanged, so the next step sends nothing at all.
  EXPECT_EQ(stepNames(), Names{});
}

TEST_F(TriggerTest, TheCollisionShapeComponentAnswersInTheShapesOwnSpace) {
  makeWorld();
  // The entity is turned and moved, but every answer below is given in the shape's own space.
  hxGameEntity* e = spawn("shape", {{TypePhysicsCollisionShape, "phys/shape.phy"}}, placed(1.2f, 7, 3, -2));
  auto* c = first<CollisionShape>(e);
  ASSERT_NE(c->collisionShape, nullptr);
  EXPECT_EQ(c->priority, uint32_t(PriorityVeryLow));
  EXPECT_NE(e->getWorldTransform(), nullptr) << "it takes a use of the transform";
  float sphere[4] = {};
  // The sphere is centred at the origin with radius 3, the length of the box's half extents (1, 2,
  // 2); the box's offset of (5, 1, 0) is not taken into it.
  EXPECT_EQ(c->getBoundingSphere(sphere), 1u);
  EXPECT_NEAR(sphere[0], 0, 1e-5f);
  EXPECT_NEAR(sphere[1], 0, 1e-5f);
  EXPECT_NEAR(sphere[2], 0, 1e-5f);
  EXPECT_NEAR(sphere[3], 3, 1e-5f);
  // The ray runs along z through the entity's world x and y, and the frustum holds everything, yet
  // neither test reports a hit.
  const hxRay ray{{7, 3, -10}, {0, 0, 1}, 100};
  float distance = -1;
  EXPECT_EQ(c->rayTest(&camera, &ray, &distance), 0u);
  const hxFrustum everything = boxFrustum({-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f});
  EXPECT_EQ(c->frustumTest(&everything), 0u);
  EXPECT_EQ(c->getQueryCategory(), 2u);
  EXPECT_EQ(c->queryFlag(), 0u);
  EXPECT_EQ(c->canSaveLoadState(), 0u);
  EXPECT_EQ(game->physicsWorld->objects.size, 0u) << "never in a physics world";
}

TEST_F(TriggerTest, ComponentsWithoutTheirObjectStayInertAndLogged) {
  makeWorld();
  struct Case {
    uint32_t type;
    // With null, the property is the number 42 with a kind that is not a string.
    const char* path;  // null: a number instead of a path
  };
  // Each case lacks its object: a missing file, a file of the wrong kind for the component, or a
  // number in place of a path.
  const Case cases[] = {
      {TypePhysicsTriggerRegion, "phys/missing.phy"},          {TypePhysicsTriggerRegion, "phys/character.phy"},
      {TypePhysicsTriggerRegionScalable, nullptr},             {TypeMovingPhysicsPlatform, "phys/shape.phy"},
      {TypePhysicsCollisionShape, "phys/trigger.phy"},         {TypePhysicsCollisionShape, nullptr},
  };
  for (const Case& k : cases) {
    log.clear();
    hxGameEntityComponent* c = manager->createComponent(k.type, kTag);
    ASSERT_NE(c, nullptr);
    const uint64_t values[] = {k.path ? uint64_t(reinterpret_cast<uintptr_t>(k.path)) : 42u};
    const uint32_t kinds[] = {k.path ? uint32_t(PropertyString) : 0u};
    c->init(&systems, heap.get(), values, kinds, 1);
    // Init must log why the object is missing.
    EXPECT_GT(log.count(), 0u) << k.type;
    hxGameEntity* e = make("inert");
    e->addComponent(c);
    e->endAddingComponents();
    ASSERT_TRUE(game->addEntityImmediate(e, placed(0, 0, 0.5f, 0)));
    float sphere[4];
    // An inert component reports no bounding sphere and adds nothing to the physics world;
    // stepping and prePhysicsUpdate must still run on it.
    EXPECT_EQ(c->getBoundingSphere(sphere), 0u) << k.type;
    EXPECT_EQ(game->physicsWorld->objects.size, 0u) << k.type;
    step();
    c->prePhysicsUpdate(&timer, &camera);
    manager->destroyEntity(e->handle);
  }
}

TEST_F(TriggerTest, AWorldWithoutPhysicsTakesTriggersAndPlatformsWithoutContacts) {
  // makeWorld(false) builds a game world with no physics world.
  makeWorld(false);
  hxGameEntity* zone = spawn("zone", {{TypePhysicsTriggerRegion, "phys/trigger.phy"}}, placed(0, 0, 0.5f, 0));
  hxGameEntity* deck = spawn("deck", {{TypeMovingPhysicsPlatform, "phys/deck.phy"}}, placed(0, 0, 0, 0));
  step();
  deck->setWorldTransform(placed(0, 0, 1, 0));
  step();
  // The zone's transform is left exactly as it was placed, and neither touching list gets an
  // entry.
  expectNear(*zone->getWorldTransform(), placed(0, 0, 0.5f, 0), 0);
  EXPECT_EQ(first<Trigger>(zone)->touching.size, 0u);
  EXPECT_EQ(first<Platform>(deck)->touching.size, 0u);
}

TEST_F(TriggerTest, LevelOverrideNineResizesTheTriggerShapeOfEachType) {
  makeWorld();
  // two.phy has two children, so child 1 exists there, while trigger.phy has only child 0.
  put("two.phy", triggerOf({at(physicsPrimitive(0, 1, 1, 1), 0, 1, 0), physicsPrimitive(0, 0.5f, 0.5f, 0.5f)}).bytes());
  struct Case {
    uint32_t type;
    const char* path;
    uint32_t child;
    // The words the log must contain when the override is refused: a child index out of range, or
    // a component without its object.
    const char* logged;  // null: the size is taken
  };
  const Case cases[] = {
      {TypePhysicsTriggerRegion, "phys/trigger.phy", 0, nullptr},
      {TypePhysicsTriggerRegionScalable, "phys/trigger.phy", 0, nullptr},
      {TypeMovingPhysicsPlatform, "phys/deck.phy", 0, nullptr},
      {TypePhysicsTriggerRegion, "phys/two.phy", 1, nullptr},
      {TypePhysicsTriggerRegion, "phys/trigger.phy", 1, "child 1"},
      {TypeMovingPhysicsPlatform, "phys/two.phy", 2, "child 2"},
      {TypePhysicsTriggerRegionScalable, "phys/missing.phy", 0, "inert"},
  };
  int i = 0;
  // i is incremented when the entity is named, so the messages below show the case number counted
  // from 1.
  for (const Case& k : cases) {
    hxGameEntityComponent* c = manager->createComponent(k.type, kTag);
    ASSERT_NE(c, nullptr);
    const uint64_t values[] = {uint64_t(reinterpret_cast<uintptr_t>(k.path))};
    const uint32_t kinds[] = {PropertyString};
    c->init(&systems, heap.get(), values, kinds, 1);
    // The override targets this tag and type; word 0 holds the child index and floats 1 to 3 the
    // new size.
    hxComponentOverride resize{kTag, k.type, OverrideTriggerShapeSize, {}};
    resize.value.words[0] = k.child;
    resize.value.floats[1] = 2;
    resize.value.floats[2] = 0.75f;
    resize.value.floats[3] = 1.5f;
    hxLevelEntry entry{};
    entry.componentOverrides = &resize;
    entry.componentOverrideCount = 1;
    hxLevelEntryContext context{&worldManager, &entry};
    hxGameEntity* e = make(("e" + std::to_string(i++)).c_str());
    e->addComponent(c);
    log.clear();
    hxGameEntityComponent* list[] = {c};
    // Overrides are applied to the component directly, without the entity entering a world.
    hxGameLevel::applyComponentOverrides(e, list, 1, &context);
    hxPhysicsGhostObject* g = static_cast<Trigger*>(c)->ghost();
    if (!k.logged) {
      const Vector3 size = shapeSize(g, int32_t(k.child));
      EXPECT_NEAR(size.x, 2, 1e-5f) << i;
      EXPECT_NEAR(size.y, 0.75f, 1e-5f) << i;
      EXPECT_NEAR(size.z, 1.5f, 1e-5f) << i;
    } else {
      EXPECT_TRUE(log.contains(k.logged)) << i;
      // A refused override leaves an existing ghost's first child at its size of 1.
      if (g) {
        EXPECT_NEAR(shapeSize(g).x, 1, 1e-5f) << "left alone";
      }
    }
  }
}

// ---- the moving platform ----

namespace {

class PlatformTest : public TriggerTest {
 protected:
  // A deck (half extents 3, 0.3, 3) at the floor with a character and a crate standing on it,
  // a small trigger resting on it, a character at its side and a small trigger just under it.
  void build() {
    makeWorld();
    deckEntity = spawn("deck", {{TypeMovingPhysicsPlatform, "phys/deck.phy"}}, placed(0, 0, 0, 0));
    // The rider and the side character stand at kFeet, with the rider 1 inside the deck's edge and
    // the side one 2.9 out, by the deck's 3 half extent.
    riderEntity = spawn("rider", {{TypePhysicsCharacter, "phys/character.phy"}}, placed(0, 1, kFeet, 0));
    crateEntity = spawn("crate", {{TypePhysicsRigidBody, "phys/crate.phy"}}, placed(0, -1.5f, 0.25f, 1.5f));
    passengerEntity = spawn("passenger", {{TypePhysicsTriggerRegion, "phys/small.phy"}}, placed(0, -1.5f, 0.2f, -1.5f));
    sideEntity = spawn("side", {{TypePhysicsCharacter, "phys/character.phy"}}, placed(0, 2.9f, kFeet, 0));
    // At y = -0.4, the small box spans -0.65 to -0.15 and so overlaps the deck's underside at
    // -0.3.
    underEntity = spawn("under", {{TypePhysicsTriggerRegion, "phys/small.phy"}}, placed(0, 1.5f, -0.4f, -1.5f));
    deck = first<Platform>(deckEntity);
    // Two steps, since newcomers' pairs are only found in their second step.
    step();
    step();
  }

  hxCharacterController* controllerOf(hxGameEntity* e) { return first<Character>(e)->character()->controller; }
  btRigidBody* crateBody() { return first<hxGameEntityComponentPhysicsRigidBody>(crateEntity)->rigidBody->bodies[0]; }
  Matrix4x4 ghostOf(hxGameEntity* e) {
    Matrix4x4 m;
    hxPhysicsGhostObject::getTransform(&m, first<Trigger>(e)->ghost());
    return m;
  }

  // The deck moved from its place to to, carried over dt directly.
  void carryTo(const Matrix4x4& to, float dt) {
    deck->previousTransform = placed(0, 0, 0, 0);
    deckEntity->setWorldTransform(to);
    deck->carryRiders(dt);
  }

  static constexpr float kDt = float(hxGameWorldFixedStep);
  Platform* deck = nullptr;
  hxGameEntity* deckEntity = nullptr;
  hxGameEntity* riderEntity = nullptr;
  hxGameEntity* crateEntity = nullptr;
  hxGameEntity* passengerEntity = nullptr;
  hxGameEntity* sideEntity = nullptr;
  hxGameEntity* underEntity = nullptr;
};

}  // namespace

TEST_F(PlatformTest, AStillPlatformStopsDynamicBodiesAndCarriesNothing) {
  build();
  // The rider, crate, passenger, side character and under trigger make the five contacts.
  EXPECT_EQ(deck->touching.size, 5u) << "everything but the floor";
  EXPECT_EQ(deck->queryFlag(), 0u);
  EXPECT_EQ(stepNames(), Names{}) << "a platform raises no events";
  // Set a crate velocity, then check that the still platform clears it.
  crateBody()->setLinearVelocity(btVector3(3, 0, 0));
  step();
  EXPECT_NEAR(crateBody()->getLinearVelocity().x(), 0, 1e-4f) << "zeroed before the step";
  EXPECT_NEAR(controllerOf(riderEntity)->carriedVelocity.length(), 0, 1e-6f) << "consumed by the step";
}

TEST_F(PlatformTest, RisingCarriesRidersOnTopOnly) {
  build();
  const Matrix4x4 passengerBefore = ghostOf(passengerEntity);
  const Matrix4x4 underBefore = ghostOf(underEntity);
  carryTo(placed(0, 0, 2 * kDt, 0), kDt);  // 2 units per second up
  const btVector3 carried = controllerOf(riderEntity)->carriedVelocity;
  EXPECT_NEAR(carried.x(), 0, 1e-3f);
  EXPECT_NEAR(carried.y(), 2, 1e-3f);
  EXPECT_NEAR(carried.z(), 0, 1e-3f);
  EXPECT_NEAR(controllerOf(riderEntity)->carriedYawRate, 0, 1e-4f);
  // The crate gets 1 of the deck's 2 units per second.
  EXPECT_NEAR(crateBody()->getLinearVelocity().y(), 1, 1e-3f) << "a crate gets half";
  // A trigger riding on top is moved by the deck's displacement, 2 × kDt, while the one under the
  // deck stays put.
  EXPECT_NEAR(ghostOf(passengerEntity).m[13] - passengerBefore.m[13], 2 * kDt, 1e-5f);
  EXPECT_NEAR(controllerOf(sideEntity)->carriedVelocity.length(), 0, 1e-6f) << "side contacts are not carried";
  expectNear(ghostOf(underEntity), underBefore, 0);
  // After a carry, previousTransform holds the deck's new transform.
  expectNear(deck->previousTransform, placed(0, 0, 2 * kDt, 0), 0);
}

TEST_F(PlatformTest, TurningTurnsACharacterAtTheSameRateAlongTheCircle) {
  build();
  // π/2 radians per second about y.
  const float rate = 3.14159265f / 2;  // 90 degrees per second
  const hxTriggerTouch* touch = nullptr;
  // The rider's contact position gives the radius of the circle it is carried along.
  for (const hxTriggerTouch& t : deck->touching)
    if (t.entityHandle == riderEntity->handle) touch = &t;
  ASSERT_NE(touch, nullptr);
  const Vector3 p{touch->position[0], touch->position[1], touch->position[2]};
  const Matrix4x4 turned = hxFromBtTransform(btTransform(btQuaternion(btVector3(0, 1, 0), rate * kDt)));
  carryTo(turned, kDt);
  const hxCharacterController* c = controllerOf(riderEntity);
  EXPECT_NEAR(c->carriedYawRate, rate, 1e-3f);
  // Along the circle: perpendicular to the radius, at rate x radius.
  const btVector3 radius(p.x, 0, p.z);
  // The cosine between the carried velocity and the radius must stay under 0.02, which is close to
  // perpendicular.
  EXPECT_LT(std::fabs(c->carriedVelocity.dot(radius)) / (c->carriedVelocity.length() * radius.length()), 0.02f);
  EXPECT_NEAR(c->carriedVelocity.length(), rate * radius.length(), 1e-2f);
  // A dynamic body is turned by giving it the deck's rate as angular velocity about y.
  EXPECT_NEAR(crateBody()->getAngularVelocity().y(), rate, 1e-3f);
}

TEST_F(PlatformTest, APausedStepCarriesNothingAndTheNextCarriesAllTheMotion) {
  build();
  deck->previousTransform = placed(0, 0, 0, 0);
  deckEntity->setWorldTransform(placed(0, 0, 2 * kDt, 0));
  // With dt 0, nothing is carried and previousTransform is kept, so the next carry measures the
  // full rise of 2 × kDt from the origin and gives 2 units per second.
  deck->carryRiders(0);
  EXPECT_NEAR(controllerOf(riderEntity)->carriedVelocity.length(), 0, 1e-6f);
  expectNear(deck->previousTransform, placed(0, 0, 0, 0), 0);
  deck->carryRiders(kDt);
  EXPECT_NEAR(controllerOf(riderEntity)->carriedVelocity.y(), 2, 1e-3f);
}

TEST_F(PlatformTest, ALeaverIsCarriedOnceMoreAndADestroyedRiderIsSkipped) {
  build();
  // Lifted to y = 5, off the deck, so the next step moves the rider to departed.
  riderEntity->setWorldTransform(placed(0, 1, 5, 0));  // jumped off
  step();
  EXPECT_EQ(deck->departed.size, 1u);
  EXPECT_EQ(deck->departed[0].entityHandle, riderEntity->handle);
  manager->destroyEntity(crateEntity->handle);  // killed on the platform
  crateEntity = nullptr;
  const float passengerBefore = ghostOf(passengerEntity).m[13];
  // The leaver is still carried once, and the destroyed crate's record is skipped.
  carryTo(placed(0, 0, 2 * kDt, 0), kDt);
  EXPECT_NEAR(controllerOf(riderEntity)->carriedVelocity.y(), 2, 1e-3f) << "with the normal it left with";
  EXPECT_NEAR(ghostOf(passengerEntity).m[13] - passengerBefore, 2 * kDt, 1e-5f) << "the others still ride";

  // After this step the departed entry is gone, so the zeroed velocity must stay at zero through
  // the next carry.
  step();  // the leaver's last carry is consumed; now it is gone from both lists
  controllerOf(riderEntity)->carriedVelocity = btVector3(0, 0, 0);
  carryTo(placed(0, 0, 2 * kDt, 0), kDt);
  EXPECT_NEAR(controllerOf(riderEntity)->carriedVelocity.length(), 0, 1e-6f);
}
