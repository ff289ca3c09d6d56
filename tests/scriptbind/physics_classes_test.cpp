// The physics object classes against real physics objects made from definition files: the
// filter constants, a two-body set read and re-filtered by script, shapes and bodies reached
// through the sets, and the refusals of wrong kinds, ghosts as bodies and indices past the set.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/rigid_body.h"
#include "tools/content/physics_file.h"
#include "tests/support/script_host.h"

namespace {

// Fixture that starts a physics engine inside one block it allocates and keeps every definition
// and object it makes. TearDown takes them down in a fixed order: host, then objects, then
// definitions, then the engine, then the block.
class PhysicsClasses : public EngineClassHostTest {
 protected:
  void SetUp() override {
    // kRegionSize is 2 << 20, which is 2,097,152 bytes, aligned to 64. The host's SetUp runs only
    // once the engine has started, because the failing ASSERT returns before it.
    region = std::aligned_alloc(64, kRegionSize);
    ASSERT_TRUE(engine.startup(region, kRegionSize, nullptr, nullptr));
    EngineClassHostTest::SetUp();
  }
  void TearDown() override {
    EngineClassHostTest::TearDown();
    // Each object goes through three steps in order: release from the engine heap, then an
    // explicit destructor call, then hxFree of its memory on the same heap.
    for (hxPhysicsObject* object : objects) {
      object->release(&engine.heap);
      object->~hxPhysicsObject();
      hxFree(&engine.heap, object);
    }
    for (hxPhysicsDefinition* d : definitions) hxFreePhysicsDefinition(&engine.heap, d);
    engine.shutdown();
    std::free(region);
  }
  // Serialises the file, reads a definition from the bytes and builds an object from it. A failed
  // read adds a failure, records nothing and returns null. A failed create still leaves the
  // definition recorded, so TearDown frees it.
  hxPhysicsObject* make(const PhysicsFile& file) {
    const std::vector<uint8_t> bytes = file.bytes();
    hxPhysicsDefinition* d = hxReadPhysicsDefinition(&engine.heap, bytes.data(), bytes.size(), "object.phy");
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    definitions.push_back(d);
    hxPhysicsObject* object = hxCreatePhysicsObject(&engine, d);
    EXPECT_NE(object, nullptr);
    if (object) objects.push_back(object);
    return object;
  }
  // Globals s (a set of a capsule body "capsule" and a static cone body "cone"), r (a trigger
  // region of a box (1, 2, 3)) and c (a shape object of a sphere).
  void makeObjects() {
    PhysicsFile set;
    set.kind = 0;
    PhysicsBody capsule;
    capsule.name = "capsule";
    capsule.values[3] = 2;
    capsule.shapes = {physicsPrimitive(10, 0.5f, 2)};
    PhysicsBody cone;
    cone.name = "cone";
    cone.shapes = {physicsPrimitive(11, 1, 3)};
    set.bodies = {capsule, cone};
    PhysicsFile region;
    region.kind = 1;
    region.ghost.shapes = {physicsPrimitive(0, 1, 2, 3)};
    PhysicsFile shape;
    shape.kind = 3;
    shape.group = 4;
    // 0x00F0 is 240 in decimal, the number getFilterMask is expected to give back below.
    shape.mask = 0x00F0;
    shape.shapes = {physicsPrimitive(8, 0.75f)};
    // The objects are made in this order, so objects[0] is the set, objects[1] the region and
    // objects[2] the shape. The tests below cast by these indices.
    setGlobal("s", make(set));
    setGlobal("r", make(region));
    setGlobal("c", make(shape));
    run("R, T, S, B, O, F = PhysicsRigidBody, PhysicsTriggerRegion, PhysicsImplCollisionShape, "
        "PhysicsImplRigidBody, PhysicsImplCollisionObject, PhysicsCollisionFilter");
    run(kScriptPrintHelpers);
  }

  static constexpr uint64_t kRegionSize = 2 << 20;
  void* region = nullptr;
  hxPhysicsEngine engine{};
  std::vector<hxPhysicsDefinition*> definitions;
  std::vector<hxPhysicsObject*> objects;
};

// Default through Custom9 are fifteen values, each a single bit from 1 to 16384. Num is that
// count, 15, and All reads back as -1.
TEST_F(PhysicsClasses, TheFilterConstantsAreTheSeventeenBits) {
  EXPECT_EQ(run("local F = PhysicsCollisionFilter return F.Default, F.Static, F.Kinematic, F.Debris, F.Trigger, "
                "F.Character, F.Custom1, F.Custom2, F.Custom3, F.Custom4, F.Custom5, F.Custom6, F.Custom7, F.Custom8, "
                "F.Custom9, F.Num, F.All"),
            "1,2,4,8,16,32,64,128,256,512,1024,2048,4096,8192,16384,15,-1");
}

TEST_F(PhysicsClasses, ASetGivesItsBodiesNamesAndShapes) {
  makeObjects();
  // Half extents here are radius, half the height, radius: the capsule gives 0.5, 2/2 = 1, 0.5 and
  // the cone gives 1, 3/2 = 1.5, 1. The box gives its own half extents. The region is no body of
  // the set, so its index is -1.
  expectAll({
      {"return R.getNumOfRigidBody(s), R.getImplRigidBodyName(s, 0), R.getImplRigidBodyName(s, 1)", "2,capsule,cone"},
      {"return R.getImplRigidBodyIdx(s, R.getRigidBody(s, 1)), R.getImplRigidBodyIdx(s, r)", "1,-1"},
      {"local b = R.getRigidBody(s, 0) return B.isRigidBody(b), B.getInvMass(b)", "true,0.5"},
      {"local sh = O.getCollisionShape(R.getRigidBody(s, 0)) "
       "return S.capsuleShapeGetRadius(sh), S.capsuleShapeGetHeight(sh), V(S.primitiveShapeGetHalfExtend(sh))",
       "0.5,2,0.5 1 0.5"},
      {"local sh = O.getCollisionShape(R.getRigidBody(s, 1)) "
       "return S.coneShapeGetRadius(sh), S.coneShapeGetHeight(sh), V(S.primitiveShapeGetHalfExtend(sh))",
       "1,3,1 1.5 1"},
      {"local sh = T.getCollisionShape(r) return V(S.boxShapeGetHalfExtend(sh)), V(S.primitiveShapeGetHalfExtend(sh))",
       "1 2 3,1 2 3"},
      {"return B.isRigidBody(nil), O.getUserData(R.getRigidBody(s, 0))", "false,null"},
      {"return PhysicsCollisionShape.getFilterGroup(c), PhysicsCollisionShape.getFilterMask(c), "
       "S.sphereShapeGetRadius(PhysicsCollisionShape.getCollisionShape(c))",
       "4,240,0.75"},
  });
  // All stores its low 16 bits in every body; the set is in no world, so nothing else changes.
  run("R.setFilterGroup(s, F.All)");
  // The set can be cast to its rigid-body type so each body's stored group is read directly, not
  // through script.
  auto* set = static_cast<hxPhysicsRigidBody*>(objects[0]);
  EXPECT_EQ(set->bodies[0]->group, 0xFFFF);
  EXPECT_EQ(set->bodies[1]->group, 0xFFFF);
}

TEST_F(PhysicsClasses, BodyOperationsThroughTheClass) {
  makeObjects();
  // A central impulse of (1, 0, 0) at inverse mass 0.5 gives a velocity of 0.5 along x. Body 1
  // keeps zero velocities after an impulse, yet it stores the gravity it is given. Elements 0, 3
  // and 15 of the fresh transform read as in an identity.
  expectAll({
      {"local b = R.getRigidBody(s, 0) B.applyCentralImpulse(b, Vector3.create(1, 0, 0)) "
       "return V(B.getLinearVelocity(b))",
       "0.5 0 0"},
      {"local b = R.getRigidBody(s, 1) B.applyImpulse(b, Vector3.create(1, 0, 0), Vector3.create(0, 1, 0)) "
       "B.setGravity(b, Vector3.create(0, -2, 0)) return V(B.getLinearVelocity(b)), V(B.getAngularVelocity(b)), "
       "V(B.getGravity(b))",
       "0 0 0,0 0 0,0 -2 0"},
      {"local b = R.getRigidBody(s, 0) B.setLinearVelocity(b, Vector3.create(1, 2, 3)) "
       "B.setAngularVelocity(b, Vector3.create(0, 1, 0)) return V(B.getLinearVelocity(b)), V(B.getAngularVelocity(b))",
       "1 2 3,0 1 0"},
      {"local x = B.getCenterOfMassTransform(R.getRigidBody(s, 0)) "
       "return Matrix4x4.getElement(x, 0), Matrix4x4.getElement(x, 3), Matrix4x4.getElement(x, 15)",
       "1,0,1"},
      {"local x = T.getTransform(r) return Matrix4x4.getElement(x, 0), Matrix4x4.getElement(x, 13)", "1,0"},
  });
}

TEST_F(PhysicsClasses, WrongKindsGhostsAndIndicesGiveTheFallbacks) {
  makeObjects();
  // The region's ghost is handed to script as g: a collision object that is not a rigid body.
  auto* regionObject = static_cast<hxPhysicsTriggerRegion*>(objects[1]);
  setGlobal("g", reinterpret_cast<void*>(regionObject->ghost));
  // Rows pass a wrong kind, a nil or an index past the two bodies. Getters then give null, 0, -1
  // or nil, and getOffset gives an identity-looking matrix. Body calls on the ghost change
  // nothing. The last row only checks that the refused calls return.
  expectAll({
      {"return R.getRigidBody(r, 0), R.getNumOfRigidBody(r), R.getImplRigidBodyIdx(c, nil)", "null,0,-1"},
      {"return R.getRigidBody(s, 2), R.getRigidBody(s, -1), R.getImplRigidBodyName(s, 2)", "null,null,nil"},
      {"return R.getRigidBody(nil, 0), T.getCollisionShape(s), PhysicsCollisionShape.getFilterGroup(r)", "null,null,0"},
      {"local x = PhysicsCollisionShape.getOffset(s) return Matrix4x4.getElement(x, 0), Matrix4x4.getElement(x, 12)",
       "1,0"},
      {"B.applyCentralImpulse(g, Vector3.create(1, 0, 0)) return B.isRigidBody(g), B.getInvMass(g), "
       "V(B.getLinearVelocity(g))",
       "false,0,0 0 0"},
      {"return S.coneShapeGetRadius(T.getCollisionShape(r)), S.coneShapeGetRadius(nil)", "0,0"},
      {"PhysicsCharacter.addIgnoreCollisionObject(s, g) PhysicsCharacter.setAdditionalFilterMask(nil, 1) return 1", "1"},
  });
  // Each log line matches one refusal: kind 1 is the region passed as a set, and body 2 of 2 is
  // the index past the set. Type 4 comes from the ghost, the only collision object given to
  // applyCentralImpulse, and type 0 from the region's shape, built with primitive 0.
  EXPECT_TRUE(log.contains("getRigidBody refused a physics object of kind 1"));
  EXPECT_TRUE(log.contains("refused body 2 of 2"));
  EXPECT_TRUE(log.contains("applyCentralImpulse refused a collision object of type 4"));
  EXPECT_TRUE(log.contains("coneShapeGetRadius refused a shape of type 0"));
}

}  // namespace
