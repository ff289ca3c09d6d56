/*
 * Tests the shape helpers: building one shape or a compound from records and engine-layout
 * transforms, converting transforms to and from the library's form, deleting nested compounds,
 * building triangle meshes that are walked through their tree, and reading and writing shape sizes
 * by type, with compound children chosen by index. Each test except the last builds its shapes
 * outside any world and deletes them with hxDeleteCollisionShape. The last test puts a resized
 * capsule into a world with a ground and checks the height it comes to rest at.
 */
#include "engine/physics/collision_shape.h"

#include "engine/physics/physics_bullet.h"
#include "tests/physics/physics_fixture.h"
#include "tests/physics/test_mesh.h"
#include "tools/content/framework_files.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

using CollisionShapeTest = PhysicsFixture;

// Starts from a zeroed record, so any parameter left out is 0; the value 99 used below is a type
// the shape builder does not know.
hxPhysicsShapeRecord primitive(uint32_t type, float a, float b = 0, float c = 0) {
  hxPhysicsShapeRecord r{};
  r.type = type;
  r.params[0] = a;
  r.params[1] = b;
  r.params[2] = c;
  return r;
}

// Tags every failed component with the case name, so a failing row of a table names itself.
void expectVectorNamed(const Vector3& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

}  // namespace

TEST_F(CollisionShapeTest, ShapeListsGiveTheShapeItselfOrACompoundInListOrder) {
  // The count passed to hxCreateShapeFromList decides how many of these three records, and their
  // matching transforms, are read.
  const hxPhysicsShapeRecord records[] = {primitive(hxShapeBox, 1, 2, 3), primitive(99, 1),
                                          primitive(hxShapeSphere, 0.5f)};
  const Matrix4x4 transforms[] = {translation(1, 2, 3), translation(7, 7, 7), translation(-4, 0, 0)};

  // With a count of 1 the result is the box itself, not a compound holding one child.
  btCollisionShape* one = hxCreateShapeFromList(records, transforms, 1);
  EXPECT_EQ(one->getShapeType(), int(hxShapeBox)) << "one element makes no compound";
  hxDeleteCollisionShape(heap(), one);

  // A count of 0 still gives a compound, with no children.
  auto* empty = static_cast<btCompoundShape*>(hxCreateShapeFromList(records, transforms, 0));
  EXPECT_EQ(empty->getShapeType(), int(hxShapeCompound));
  EXPECT_EQ(empty->getNumChildShapes(), 0);
  hxDeleteCollisionShape(heap(), empty);

  // The record of an unknown type is left out, logged.
  auto* list = static_cast<btCompoundShape*>(hxCreateShapeFromList(records, transforms, 3));
  // The dropped record leaves no gap: the sphere becomes child 1 with its own (-4, 0, 0), and the
  // (7, 7, 7) of the unknown record appears nowhere.
  ASSERT_EQ(list->getNumChildShapes(), 2);
  EXPECT_EQ(list->getChildShape(0)->getShapeType(), int(hxShapeBox));
  EXPECT_EQ(list->getChildShape(1)->getShapeType(), int(hxShapeSphere));
  EXPECT_EQ(list->getChildTransform(0).getOrigin(), btVector3(1, 2, 3));
  EXPECT_EQ(list->getChildTransform(1).getOrigin(), btVector3(-4, 0, 0));
  EXPECT_TRUE(log.contains("left out"));
  // Index 1 is the sphere, counted after the unknown record was dropped.
  hxUpdateCompoundChildTransform(1, list, translation(0, 5, 0));
  EXPECT_EQ(list->getChildTransform(1).getOrigin(), btVector3(0, 5, 0));
  hxDeleteCollisionShape(heap(), list);
}

TEST_F(CollisionShapeTest, TransformConversionTransposesTheBasis) {
  // A quarter turn about z in engine form: x goes to y.
  Matrix4x4 m = translation(1, 2, 3);
  // The engine matrix holds the rotated x axis in m[0..2] and the y axis in m[4..6]: x maps to (0,
  // 1, 0) and y to (-1, 0, 0).
  m.m[0] = 0;
  m.m[1] = 1;
  m.m[4] = -1;
  m.m[5] = 0;
  const btTransform t = hxToBtTransform(m);
  // (1, 0, 0) turns to (0, 1, 0), and the translation (1, 2, 3) moves it to (1, 3, 3).
  EXPECT_NEAR((t * btVector3(1, 0, 0) - btVector3(1, 3, 3)).length(), 0, 1e-6f);
  const Matrix4x4 back = hxFromBtTransform(t);
  // The round trip must reproduce every element exactly, including the zeros and the translation
  // in m[12..14].
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back.m[i], m.m[i]) << i;
}

TEST_F(CollisionShapeTest, DeletingNestedCompoundsReturnsEveryBlock) {
  const uint64_t atStart = freeBytes();
  auto* inner = new btCompoundShape();
  inner->addChildShape(btTransform::getIdentity(), hxCreateBoxShape(1, 1, 1));
  auto* outer = new btCompoundShape();
  outer->addChildShape(btTransform::getIdentity(), inner);
  outer->addChildShape(btTransform::getIdentity(), hxCreateSphereShape(1));
  // One call on the outer compound must free the inner compound, its box and the sphere; any child
  // left behind would leave freeBytes short of atStart.
  hxDeleteCollisionShape(heap(), outer);
  EXPECT_EQ(freeBytes(), atStart);
}

TEST_F(CollisionShapeTest, TriangleMeshesAreUnscaledAndWalkedByTheirTree) {
  TestMesh data;
  // The mesh is scaled by 2 before the shape is built from it.
  data.mesh->setScaling(btVector3(2, 2, 2));
  btCollisionShape* shape = hxCreateShape(data.record());
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->getLocalScaling(), btVector3(1, 1, 1));
  EXPECT_EQ(data.mesh->getScaling(), btVector3(1, 1, 1));

  // The set makes the check independent of the order in which the tree visits the triangles.
  std::set<std::tuple<int, int, float, float>> seen;  // part, triangle, corner-2 x, corner-0 y
  hxProcessAllTriangles(
      static_cast<btConcaveShape*>(shape),
      [](const float* c, void* user, int32_t part, int32_t triangle) {
        static_cast<std::set<std::tuple<int, int, float, float>>*>(user)->insert({part, triangle, c[6], c[1]});
      },
      &seen);
  // Three triangles over two parts: triangles 0 and 1 in part 0, and triangle 0 in part 1.
  const std::set<std::tuple<int, int, float, float>> expected = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}};
  EXPECT_EQ(seen, expected);
  hxDeleteCollisionShape(heap(), shape);

  hxPhysicsShapeRecord noTree = data.record();
  noTree.mesh.tree = nullptr;
  // A mesh record without a tree is refused with nullptr, so no shape exists to delete.
  EXPECT_EQ(hxCreateShape(noTree), nullptr);
}

TEST_F(CollisionShapeTest, BoxHalfExtentsIgnoreLaterScaling) {
  btCollisionShape* box = hxCreateBoxShape(0.5f, 1, 2);
  box->setLocalScaling(btVector3(2, 2, 2));
  // Reads 0.5, 1, 2 as made, not the doubled values.
  expectVectorNamed(hxGetBoxHalfExtents(static_cast<btBoxShape*>(box)), 0.5f, 1, 2, "box");
  hxDeleteCollisionShape(heap(), box);
}

TEST_F(CollisionShapeTest, ShapeSizesReadAndWriteByType) {
  struct Case {
    const char* name;
    btCollisionShape* (*make)();
    Vector3 read;        // as made
    Vector3 write;
    Vector3 readBack;
    // The margin is compared after the write; cylinder and cone pass -1 to skip that check.
    float margin;        // after the write; negative: not checked
  };
  const Case cases[] = {
      {"box", [] { return hxCreateBoxShape(0.5f, 1, 2); }, {0.5f, 1, 2}, {1, 1, 1}, {1, 1, 1}, 0.04f},
      {"small box keeps its margin", [] { return hxCreateBoxShape(0.2f, 0.2f, 0.2f); }, {0.2f, 0.2f, 0.2f}, {5, 5, 5},
       {5, 5, 5}, 0.02f},
      {"thin box lowers its margin", [] { return hxCreateBoxShape(1, 1, 1); }, {1, 1, 1}, {0.1f, 5, 5}, {0.1f, 5, 5},
       0.01f},
      {"cylinder stays round", [] { return hxCreateCylinderShape(1, 1, 1); }, {1, 1, 1}, {1, 3, 7}, {1, 3, 1}, -1},
      {"capsule", [] { return hxCreateCapsuleShape(0.5f, 2); }, {0.5f, 2, 0}, {0.5f, 4, 0}, {0.5f, 4, 0}, 0.5f},
      {"capsule margin is its radius", [] { return hxCreateCapsuleShape(0.5f, 2); }, {0.5f, 2, 0}, {0.8f, 2, 0},
       {0.8f, 2, 0}, 0.8f},
      {"cone", [] { return hxCreateConeShape(1, 1); }, {1, 1, 0}, {3, 4, 0}, {3, 4, 0}, -1},
      {"sphere", [] { return hxCreateSphereShape(1); }, {1, 0, 0}, {3, 9, 9}, {3, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    btCollisionShape* shape = c.make();
    const Vector3 r = hxGetCollisionShapeSize(shape, 5);  // the index only selects a compound's child
    expectVectorNamed(r, c.read.x, c.read.y, c.read.z, c.name);
    hxSetCollisionShapeSize(shape, 0, c.write);
    const Vector3 b = hxGetCollisionShapeSize(shape, 0);
    expectVectorNamed(b, c.readBack.x, c.readBack.y, c.readBack.z, c.name);
    if (c.margin >= 0) {
      EXPECT_NEAR(shape->getMargin(), c.margin, 1e-6f) << c.name;
    }
    hxDeleteCollisionShape(heap(), shape);
  }
}

TEST_F(CollisionShapeTest, ResizedConeHasTheNewHalfAngle) {
  auto* cone = static_cast<btConeShape*>(hxCreateConeShape(1, 1));
  // With sine 0.6 a direction just steeper than 0.6 reaches the tip, one just flatter the rim.
  const btVector3 steep(0.79f, 0.61f, 0), flat(0.81f, 0.59f, 0);
  EXPECT_LT(cone->localGetSupportingVertexWithoutMargin(steep).y(), 0) << "sine 0.707 before";
  // Radius 3 and height 4 give a slant of 5 and a half-angle sine of 3/5 = 0.6; the height is
  // centred, so the tip is at y = 2 and the rim at y = -2.
  hxSetCollisionShapeSize(cone, 0, {3, 4, 0});
  EXPECT_FLOAT_EQ(cone->localGetSupportingVertexWithoutMargin(steep).y(), 2);
  EXPECT_FLOAT_EQ(cone->localGetSupportingVertexWithoutMargin(flat).y(), -2);
  hxDeleteCollisionShape(heap(), cone);
}

TEST_F(CollisionShapeTest, ScaledSphereReadsItsScaledRadius) {
  btCollisionShape* sphere = hxCreateSphereShape(1);
  sphere->setLocalScaling(btVector3(2, 2, 2));
  // With a scaling of 2, the radius of 1 reads as 2.
  const Vector3 size = hxGetCollisionShapeSize(sphere, 0);
  expectVectorNamed(size, 2, 0, 0, "scaled sphere");
  // The written 2 is taken as the unscaled radius, and the scale of 2 still applies to it, so the
  // read-then-write round trip doubles the sphere.
  hxSetCollisionShapeSize(sphere, 0, size);
  EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(sphere)->getRadius(), 4);
  hxDeleteCollisionShape(heap(), sphere);
}

TEST_F(CollisionShapeTest, CompoundChildrenAreSizedByIndexAndBadIndicesChangeNothing) {
  TestMesh data;
  const hxPhysicsShapeRecord records[] = {primitive(hxShapeBox, 0.5f, 1, 2), primitive(hxShapeSphere, 0.75f),
                                          data.record()};
  const Matrix4x4 transforms[] = {hxMatrix4x4Identity(), translation(0, 3, 0), hxMatrix4x4Identity()};
  // No record is dropped: child 0 is the box, child 1 the sphere at (0, 3, 0), and child 2 the
  // mesh.
  btCollisionShape* compound = hxCreateShapeFromList(records, transforms, 3);
  expectVectorNamed(hxGetCollisionShapeSize(compound, 1), 0.75f, 0, 0, "sphere child");
  hxSetCollisionShapeSize(compound, 0, {2, 2, 2});
  expectVectorNamed(hxGetCollisionShapeSize(compound, 0), 2, 2, 2, "box child resized");
  expectVectorNamed(hxGetCollisionShapeSize(compound, 1), 0.75f, 0, 0, "sphere child untouched");
  // A mesh child has no size to read and gives zeros.
  expectVectorNamed(hxGetCollisionShapeSize(compound, 2), 0, 0, 0, "mesh child");
  hxSetCollisionShapeSize(compound, 2, {5, 5, 5});
  // Writing a size to the mesh child leaves its scaling at 1.
  EXPECT_EQ(static_cast<btCompoundShape*>(compound)->getChildShape(2)->getLocalScaling(), btVector3(1, 1, 1));

  log.clear();
  // -1, one past the last child, and a very large index are each refused by both the read and the
  // write.
  for (int32_t bad : {-1, 3, 1 << 30}) {
    expectVectorNamed(hxGetCollisionShapeSize(compound, bad), 0, 0, 0, "bad index");
    hxSetCollisionShapeSize(compound, bad, {9, 9, 9});
  }
  // Six refusals are logged: one read and one write for each of the three bad indices.
  EXPECT_EQ(log.count(), 6u);
  expectVectorNamed(hxGetCollisionShapeSize(compound, 0), 2, 2, 2, "box after bad writes");
  expectVectorNamed(hxGetCollisionShapeSize(compound, 1), 0.75f, 0, 0, "sphere after bad writes");
  hxDeleteCollisionShape(heap(), compound);

  btCollisionShape* mesh = hxCreateShape(data.record());
  expectVectorNamed(hxGetCollisionShapeSize(mesh, 0), 0, 0, 0, "mesh");
  hxDeleteCollisionShape(heap(), mesh);
}

// The library collides a capsule by its margin against boxes: a resize must move the margin
// with the radius, or the capsule rests on its old radius.
TEST_F(CollisionShapeTest, ResizedCapsuleRestsOnItsNewRadius) {
  makeWorld();
  addGround();
  btCollisionShape* capsule = hxCreateCapsuleShape(0.2f, 1);
  hxSetCollisionShapeSize(capsule, 0, {0.5f, 1, 0});  // radius 0.5, half height 0.5
  btRigidBody* body = addBody(capsule, 1, btVector3(0, 1.2f, 0));
  // An angular factor of 0 keeps the capsule upright, so its long axis stays along y while it
  // settles.
  body->setAngularFactor(0);
  // 120 steps of 1/60 simulate two seconds.
  for (int i = 0; i < 120; ++i) hxPhysicsWorld::step(world, 1.0f / 60);
  // Radius 0.5 plus half height 0.5 gives 1.0 above the ground's top; the capsule starts at 1.2,
  // so it falls 0.2 and must stop on the new radius.
  EXPECT_NEAR(body->getWorldTransform().getOrigin().y(), 1.0f, 0.03f);
}
