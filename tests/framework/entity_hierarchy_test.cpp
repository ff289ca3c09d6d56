/*
 * Tests how entities hang from one another's joints, on the manager, heap and log capture of
 * EntityFixture, whose teardown checks that destroying every entity gives the heap back all it
 * took. The tests cover the order of children over the two child lists, attaches and detaches that
 * are refused and must leave every entity as it was, the child limit, the joint matrix a child
 * reads from its parent, rigid moves of a whole hierarchy, and links that must follow or drop
 * their joint when the parent's joint columns are rebuilt. zJoint and zMatrix build the same turn
 * about z and placement, once as a dual quaternion and once as a row-vector matrix, so each
 * expected value can be written out by hand.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/framework/entity.h"
#include "tests/framework/entity_fixture.h"

namespace {

// Pi over two at float precision; zMatrix of it gives cos about 0 and sin about 1, so row 0 is
// close to {0, 1, 0, 0}.
constexpr float kQuarterTurn = 1.5707963f;

// A joint turned by angle about z and placed at t.
hxDualQuat zJoint(float angle, Vector3 t, float scale = 1.0f) {
  // Half angles because a quaternion turns by twice its own angle.
  const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  // The real part is the turn; the dual part is half of t times that turn, with t on the left and
  // written out per component. scale lengthens only the real part, so a scaled joint no longer
  // decodes to t, and the length-2 case below compares only the first 12 elements.
  return {{0, 0, s * scale, c * scale},
          {0.5f * (t.x * c + t.y * s), 0.5f * (-t.x * s + t.y * c), 0.5f * t.z * c, -0.5f * t.z * s}};
}

// The same as a row-vector matrix.
Matrix4x4 zMatrix(float angle, Vector3 t) {
  // Full angle here; the translation sits in the last row (elements 12 to 14), as row vectors are
  // multiplied on the left.
  const float s = std::sin(angle), c = std::cos(angle);
  return {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}};
}

// A pure translation: the turn is zero.
Matrix4x4 offsetBy(Vector3 t) { return zMatrix(0, t); }

// Only the first `elements` entries are compared, each within 1e-5.
void expectNear(const Matrix4x4& actual, const Matrix4x4& expected, int elements = 16) {
  for (int i = 0; i < elements; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

class HierarchyTest : public EntityFixture {
 protected:
  // Goes through getChild by index, so the result spans both child lists in the order the entity
  // reports them.
  std::vector<hxGameEntity*> childrenOf(const hxGameEntity* parent) {
    std::vector<hxGameEntity*> result;
    for (uint32_t i = 0; i < parent->getNumOfChild(); ++i) result.push_back(parent->getChild(i));
    return result;
  }
};

// Nine children overflow the first list, which holds seven, into the second, which then holds two.
TEST_F(HierarchyTest, ChildrenKeepTheirOrderAcrossBothLists) {
  hxGameEntity* parent = makeSkeleton("parent", {"hand"});
  std::vector<hxGameEntity*> kids;
  for (int i = 0; i < 9; ++i) {
    kids.push_back(make(("kid" + std::to_string(i)).c_str()));
    ASSERT_TRUE(parent->attachChild("hand", kids.back(), hxMatrix4x4Identity()));
    EXPECT_EQ(kids.back()->getParent(), parent);
    EXPECT_TRUE(kids.back()->flags & FlagParent);
  }
  EXPECT_TRUE(parent->flags & FlagChildren);
  // Word 14 of each list attribute is its count: 7 plus 2 makes 9.
  EXPECT_EQ(parent->getAttribute(hxTagChildren)->data.words[14], 7u);
  EXPECT_EQ(parent->getAttribute(hxTagMoreChildren)->data.words[14], 2u);
  EXPECT_EQ(childrenOf(parent), kids);

  // Detaching from the first list pulls the first of the second list to its end.
  ASSERT_TRUE(parent->detachChild(kids[2]));
  // The visible order is unchanged apart from kids[2]: kids[7] moves into the first list, and it
  // was next in line anyway.
  EXPECT_EQ(childrenOf(parent), (std::vector<hxGameEntity*>{kids[0], kids[1], kids[3], kids[4], kids[5], kids[6],
                                                            kids[7], kids[8]}));
  // qwords[6] is the seventh and last slot of the first list, now holding the child pulled over
  // from the second list.
  EXPECT_EQ(parent->getAttribute(hxTagChildren)->data.qwords[6], reinterpret_cast<uint64_t>(kids[7]));
  EXPECT_FALSE(kids[2]->flags & FlagParent);
  EXPECT_EQ(kids[2]->getAttribute(hxTagParentLink), nullptr);
  EXPECT_EQ(kids[2]->getAttribute(hxTagParentOffset), nullptr);
  ASSERT_TRUE(parent->detachChild(kids[8]));
  // The second list is empty now, yet its attribute is still there.
  EXPECT_EQ(parent->getAttribute(hxTagMoreChildren)->data.words[14], 0u);

  // childrenOf returns a copy, so each detach does not change the list the loop walks.
  for (hxGameEntity* kid : childrenOf(parent)) ASSERT_TRUE(parent->detachChild(kid));
  EXPECT_FALSE(parent->flags & FlagChildren);
  EXPECT_EQ(parent->getAttribute(hxTagChildren), nullptr);
  EXPECT_EQ(parent->getAttribute(hxTagMoreChildren), nullptr);
  ASSERT_TRUE(parent->attachChild("hand", kids[0], hxMatrix4x4Identity()));
  EXPECT_EQ(childrenOf(parent), (std::vector<hxGameEntity*>{kids[0]}));
}

// Each case builds a fresh five-entity world, snapshots it, and expects the act to fail, log its
// reason and leave the snapshot unchanged.
TEST_F(HierarchyTest, RefusedLinksChangeNothing) {
  struct World {
    hxGameEntity* parent;     // has joint "hand"
    hxGameEntity* child;      // hangs from parent
    hxGameEntity* grandchild; // hangs from child's joint "tip"
    hxGameEntity* loose;
    hxGameEntity* bare;       // no joints
  };
  const struct {
    const char* what;
    std::function<bool(World&)> act;
    const char* logged;
  } cases[] = {
      {"unknown joint", [](World& w) { return w.parent->attachChild("foot", w.loose, hxMatrix4x4Identity()); },
       "does not contains joint 'foot'"},
      {"parent without joints", [](World& w) { return w.bare->attachChild("hand", w.loose, hxMatrix4x4Identity()); },
       "does not contains joint"},
      {"child with a parent",
       [](World& w) { return w.parent->attachChild("hand", w.grandchild, hxMatrix4x4Identity()); },
       "already has a parent"},
      {"itself", [](World& w) { return w.parent->attachChild("hand", w.parent, hxMatrix4x4Identity()); },
       "cannot hang from itself"},
      {"own ancestor", [](World& w) { return w.grandchild->attachChild("tip", w.parent, hxMatrix4x4Identity()); },
       "cannot become its parent"},
      {"detach a stranger", [](World& w) { return w.parent->detachChild(w.loose); }, "is not a child"},
      {"detach a grandchild", [](World& w) { return w.parent->detachChild(w.grandchild); }, "is not a child"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.parent = makeSkeleton("parent", {"hand"});
    w.child = makeSkeleton("child", {"tip"});
    w.grandchild = makeSkeleton("grandchild", {"tip"});
    w.loose = make("loose");
    w.bare = make("bare");
    ASSERT_TRUE(w.parent->attachChild("hand", w.child, hxMatrix4x4Identity()));
    ASSERT_TRUE(w.child->attachChild("tip", w.grandchild, hxMatrix4x4Identity()));
    const hxGameEntity* all[] = {w.parent, w.child, w.grandchild, w.loose, w.bare};
    auto state = [&all] {
      std::vector<uint32_t> s;
      // Three numbers per entity: flags, tag count and child count, so a half-done link or unlink
      // would show.
      for (const hxGameEntity* e : all) s.insert(s.end(), {e->flags, uint32_t(e->tags.size), e->getNumOfChild()});
      return s;
    };
    // Taken after both setup links, so only the refused act is being measured.
    const std::vector<uint32_t> before = state();
    log.clear();
    EXPECT_FALSE(c.act(w));
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_EQ(state(), before);
    manager->destroyEntity(w.parent->handle);
    manager->destroyEntity(w.loose->handle);
    manager->destroyEntity(w.bare->handle);
  }
}

// hxEntityMaxChildren children fill both lists; the next one must fail, as the log's count of 14
// shows.
TEST_F(HierarchyTest, FifteenthChildIsRefused) {
  hxGameEntity* parent = makeSkeleton("parent", {"hand"});
  for (uint32_t i = 0; i < hxEntityMaxChildren; ++i)
    ASSERT_TRUE(parent->attachChild("hand", make("kid"), hxMatrix4x4Identity()));
  hxGameEntity* extra = make("extra");
  log.clear();
  EXPECT_FALSE(parent->attachChild("hand", extra, hxMatrix4x4Identity()));
  EXPECT_TRUE(log.contains("already has 14 children"));
  EXPECT_EQ(parent->getNumOfChild(), 14u);
  // The refused child keeps only what make gave it: no parent flag and no extra tags.
  EXPECT_EQ(extra->flags, FlagDynamic);
  EXPECT_EQ(extra->tags.size, 2u);
}

// Each case puts one joint on the parent and reads it back through a child attached at the
// identity.
TEST_F(HierarchyTest, ParentJointMatrixComesFromTheDualQuaternion) {
  const Vector3 t = {1, 2, 3};
  const struct {
    const char* what;
    hxDualQuat joint;
    Matrix4x4 expected;
    int checked;  // leading elements compared
  } cases[] = {
      {"unit rotation: rotation and translation", zJoint(kQuarterTurn, t), zMatrix(kQuarterTurn, t), 16},
      {"rotation of length 2: still a pure rotation", zJoint(kQuarterTurn, t, 2.0f), zMatrix(kQuarterTurn, t), 12},
      {"all zero: the identity, not NaN", hxDualQuat{}, hxMatrix4x4Identity(), 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hxGameEntity* parent = makeSkeleton("parent", {"hand"}, {c.joint});
    hxGameEntity* child = make("child");
    ASSERT_TRUE(parent->attachChild("hand", child, hxMatrix4x4Identity()));
    expectNear(child->getParentJointMatrix(), c.expected, c.checked);
    manager->destroyEntity(parent->handle);
  }
}

// With row vectors the offset comes first: offset (0, 0, 2) then a quarter turn placed at (1, 0,
// 0) puts the child at (1, 0, 2). The grandchild's (0, 1, 0) turns to (-1, 0, 0), and that plus
// (1, 0, 2) gives (0, 0, 2).
TEST_F(HierarchyTest, MovingAParentCarriesJointsAndDescendantsRigidly) {
  const Matrix4x4 joint = zMatrix(kQuarterTurn, {1, 0, 0});
  hxGameEntity* parent = makeSkeleton("parent", {"hand"}, {zJoint(kQuarterTurn, {1, 0, 0})});
  // The child's joint "tip" sits one unit up from the child while the child is at the identity.
  hxGameEntity* child = makeSkeleton("child", {"tip"}, {zJoint(0, {0, 1, 0})});
  hxGameEntity* grandchild = make("grandchild");
  grandchild->addTransform();
  const Matrix4x4 offset = offsetBy({0, 0, 2});
  ASSERT_TRUE(parent->attachChild("hand", child, offset));
  ASSERT_TRUE(child->attachChild("tip", grandchild, hxMatrix4x4Identity()));
  const Matrix4x4 childWorld = hxMatrix4x4Multiply(offset, joint);
  expectNear(*child->getWorldTransform(), childWorld);
  expectNear(*grandchild->getWorldTransform(), hxMatrix4x4Multiply(offsetBy({0, 1, 0}), childWorld));

  // The parent's new world matrix is applied after every matrix the hierarchy already had, so each
  // expected value below just gains a trailing multiply by moved.
  const Matrix4x4 moved = zMatrix(kQuarterTurn, {5, 0, 0});
  parent->setWorldTransformRecursive(moved);
  expectNear(*parent->getWorldTransform(), moved);
  // The joint keeps its place relative to the parent and follows it by the same multiply.
  expectNear(child->getParentJointMatrix(), hxMatrix4x4Multiply(joint, moved));
  const Matrix4x4 childMoved = hxMatrix4x4Multiply(childWorld, moved);
  expectNear(*child->getWorldTransform(), childMoved);
  expectNear(*grandchild->getWorldTransform(), hxMatrix4x4Multiply(offsetBy({0, 1, 0}), childMoved));
}

// Both recording components must hear of the move in the order they were added.
TEST_F(HierarchyTest, SetWorldTransformTellsComponentsInOrder) {
  hxGameEntity* entity = make("e");
  entity->addTransform();
  addRecording(entity, "a");
  addRecording(entity, "b");
  journal.clear();
  EXPECT_TRUE(entity->setWorldTransform(offsetBy({1, 2, 3})));
  EXPECT_EQ(journal, (std::vector<std::string>{"a.setWorldTransform", "b.setWorldTransform"}));
  // Element 13 is the y of the translation row.
  EXPECT_EQ(entity->getWorldTransform()->m[13], 2.0f);
}

TEST_F(HierarchyTest, ChildLinkFollowsItsJointWhenTheColumnIsRebuilt) {
  // Joints a, b and c sit at x = 1, 2 and 3 before the parent moves.
  hxGameEntity* parent = makeSkeleton("parent", {"a", "b", "c"},
                                      {zJoint(0, {1, 0, 0}), zJoint(0, {2, 0, 0}), zJoint(0, {3, 0, 0})});
  Matrix4x4 parentWorld = offsetBy({0, 0, 9});
  parent->setWorldTransform(parentWorld);  // moves the joints along: b is now at (2, 0, 9)
  hxGameEntity* child = make("child");
  ASSERT_TRUE(parent->attachChild("b", child, hxMatrix4x4Identity()));
  // The link holds the parent and a pointer to b's slot, index 1, in the common column.
  EXPECT_EQ(child->getAttribute(hxTagParentLink)->data.pointers[1], parent->getJointTransforms(LODCommon) + 1);

  // Level 2 shares b and c: the common column is rebuilt as {b, c}.
  const char* mid[] = {"b", "c", "d"};
  uint16_t out[3];
  // After this call, b's slot in the common column is index 0.
  ASSERT_TRUE(parent->addJoints(LODMid, 3, mid, nullptr, out));
  const hxGameEntityAttribute* link = child->getAttribute(hxTagParentLink);
  EXPECT_EQ(link->data.pointers[0], parent);
  EXPECT_EQ(link->data.pointers[1], parent->getJointTransforms(LODCommon) + 0);
  expectNear(child->getParentJointMatrix(), offsetBy({2, 0, 9}));

  // Level 3 has only c: b leaves the common column and the child follows the parent itself.
  const char* low[] = {"c"};
  ASSERT_TRUE(parent->addJoints(LODLow, 1, low, nullptr, out));
  EXPECT_EQ(link->data.pointers[0], parent);
  // With b gone from the common column, the link keeps the parent but has no joint, so the child
  // falls back to the parent's world matrix.
  EXPECT_EQ(link->data.pointers[1], nullptr);
  EXPECT_TRUE(log.contains("lost joint 'b'"));
  expectNear(child->getParentJointMatrix(), parentWorld);

  // Releasing the joints leaves no link into freed arrays either.
  hxGameEntity* second = make("second");
  ASSERT_TRUE(parent->attachChild("c", second, hxMatrix4x4Identity()));
  // Releasing must clear every link into the joint arrays; the link of the child on c is checked
  // next.
  parent->releaseJoints();
  EXPECT_EQ(second->getAttribute(hxTagParentLink)->data.pointers[1], nullptr);
  expectNear(second->getParentJointMatrix(), parentWorld);
}

// Block 2 holds the world matrix only when an entity has a transform; here it holds an ordinary
// attribute.
TEST_F(HierarchyTest, EntityWithoutTransformIsNeverWrittenThroughBlockTwo) {
  hxGameEntity* parent = makeSkeleton("parent", {"hand"});
  hxGameEntity* child = make("child");
  const uint32_t tag = hxFourCC("data");
  child->addAttributeS32(tag, 42);  // block 2 of an entity without a transform
  log.clear();
  EXPECT_FALSE(child->setWorldTransform(offsetBy({1, 1, 1})));
  EXPECT_TRUE(log.contains("no transform"));
  ASSERT_TRUE(parent->attachChild("hand", child, offsetBy({1, 0, 0})));
  // Moving the parent must not write a matrix into the child's block 2.
  parent->setWorldTransformRecursive(offsetBy({0, 5, 0}));
  const hxGameEntityAttribute* block = child->blocks[2];
  EXPECT_EQ(block->tag, tag);
  EXPECT_EQ(block->data.words[0], 42u);
  // Words 1 to 15 stay zero: no part of a matrix was written into the attribute.
  for (int i = 1; i < 16; ++i) EXPECT_EQ(block->data.words[i], 0u);
}

}  // namespace

// memcmp asks for the very same bits, so the child's joint matrix has to come from
// hxDualQuat::toMatrix itself, not from an equal formula.
TEST_F(HierarchyTest, ParentJointMatrixIsTheEnginesOneConversion) {
  // Not unit length and with a dual part not orthogonal to it, so any other summation order of
  // the rows or the translation would show in the last bits.
  const hxDualQuat joint = {{0.1f, -0.73f, 0.31f, 0.92f}, {0.7f, -0.3f, 0.21f, 0.113f}};
  hxGameEntity* parent = makeSkeleton("parent", {"hand"}, {joint});
  hxGameEntity* child = make("child");
  ASSERT_TRUE(parent->attachChild("hand", child, hxMatrix4x4Identity()));
  const Matrix4x4 actual = child->getParentJointMatrix();
  const Matrix4x4 expected = hxDualQuat::toMatrix(joint);
  EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0);
}
