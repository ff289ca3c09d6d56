// The SkeletalMesh component on real entities in a world with a render scene: joint registration
// per LOD slot, the pose traffic of each update mode, the bind-pose reset, the joint LOD chosen
// by the camera, and the joint queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "tests/anim/components/skeletal_mesh_fixture.h"

namespace {

class SkeletalMesh : public SkeletalMeshFixture {};

// Each property case builds a fresh component: the mode is the low 32 bits of the second property,
// the reset flag is set when the third is non-zero, and a missing or non-numeric value logs "not 3
// numbers" and leaves the mode at 0.
TEST_F(SkeletalMesh, RegistersItsTypeItsPropertiesAndEveryLodsJoints) {
  struct Case {
    std::vector<Property> properties;
    uint32_t mode;
    bool reset;
    bool logged;
  };
  const Case cases[] = {
      {{"engine/l/body.lod", uint64_t(2), uint64_t(1)}, 2, true, false},
      {{"engine/l/body.lod", uint64_t(4), uint64_t(0)}, 4, false, false},
      {{"engine/l/body.lod", uint64_t(0x100000001ull), uint64_t(7)}, 1, true, false},  // the low word
      {{"engine/l/body.lod"}, 0, false, true},
      {{"engine/l/body.lod", "two", uint64_t(1)}, 0, true, true},
  };
  for (const Case& c : cases) {
    // The log is cleared per case so that the "not 3 numbers" check sees only this component's
    // messages.
    log.clear();
    auto* mesh = component<hxGameEntityComponentSkeletalMesh>(TypeSkeletalMesh, c.properties);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->inert());
    EXPECT_EQ(mesh->updateMode, c.mode);
    EXPECT_EQ((mesh->reserved & hxSkeletalMeshResetToBindPose) != 0, c.reset);
    EXPECT_EQ(log.contains("not 3 numbers"), c.logged);
    EXPECT_EQ(mesh->priority, uint32_t(PriorityLow));
    EXPECT_EQ(mesh->canSaveLoadState(), 0u);
    EXPECT_EQ(mesh->getQueryCategory(), 1u);
    // Each component is freed before the next case so that no case sees another's state.
    manager->freeComponent(mesh);
  }

  // The body stays out of the world, so the joints it registers at endAddingComponents are still
  // in model space.
  const Body b = body(UpdateModeFromAnim, false, false, hxMatrix4x4Identity(), "hero", false);
  struct Joints {
    uint32_t slot;
    uint32_t count;
    std::vector<const char*> names;  // then null
  };
  // The LOD file fills only slots 0 and 1, so slots 2 and 3 register no joints, and slot 9 lies
  // past every slot yet still answers 0 and null.
  const Joints joints[] = {{0, 3, {"root", "arm", "hand"}}, {1, 3, {"root", "arm", "hand"}}, {2, 0, {}}, {3, 0, {}}, {9, 0, {}}};
  for (const Joints& j : joints) {
    EXPECT_EQ(b.mesh->getJointCount(j.slot), j.count) << j.slot;
    // The loop runs one index past the last name to check the null that ends each slot's list; an
    // empty slot checks only index 0.
    for (uint32_t n = 0; n <= j.names.size(); ++n) {
      const char* name = b.mesh->getJointName(j.slot, n);
      if (n < j.names.size()) {
        EXPECT_STREQ(name, j.names[n]);
      } else {
        EXPECT_EQ(name, nullptr) << j.slot << " " << n;
      }
    }
    // The entity is asked only for slots below 4; slot 9 goes only to the mesh.
    if (j.slot < 4) {
      EXPECT_EQ(b.entity->getJointCount(j.slot), j.count);
    }
  }
  EXPECT_EQ(b.mesh->getSubObjectCount(), 3u);
  // The sub-objects are the joint names, so index 2 is "hand" and index 3 is past the end.
  EXPECT_STREQ(static_cast<const char*>(b.mesh->getSubObject(2)), "hand");
  EXPECT_EQ(b.mesh->getSubObject(3), nullptr);
  // Registered with the model poses, not yet world-space.
  for (uint32_t slot : {0u, 1u}) {
    expectNear(joint(b, slot, 0), kIdentityJoint, "root");
    // Each joint sits one unit along x from its parent, so the hand's model pose is at 1 + 1 = 2.
    expectNear(joint(b, slot, 2), jointAt(2, 0, 0), "hand");
  }
  EXPECT_EQ(word(b.entity, hxTagJointSpace), 1u);
  EXPECT_NE(b.entity->getWorldTransform(), nullptr);
}

TEST_F(SkeletalMesh, AnimationModesOneAndTwoPoseAndPublishAlike) {
  const Body one = body(UpdateModeFromAnimOnly, false, true, placement(), "one");
  const Body two = body(UpdateModeFromAnim, false, true, placement(), "two");
  startWorld();
  // 3.5 fixed steps of time must run at least two whole steps.
  EXPECT_GE(frame(3.5 * world->fixedStep), 2u);
  const hxDualQuat w = hxDualQuatFromMatrix(placement());
  for (uint32_t slot : {0u, 1u}) {
    const hxSkeleton* a = skeleton(one, slot);
    const hxSkeleton* b = skeleton(two, slot);
    for (uint32_t j = 0; j < 3; ++j) {
      const std::string what = "slot " + std::to_string(slot) + " joint " + std::to_string(j);
      // A tolerance of 0 requires both update modes to produce bit-identical poses.
      expectNear(a->modelPose[j], b->modelPose[j], what, 0.0f);
      expectNear(a->localPose[j], b->localPose[j], what, 0.0f);
      expectNear(joint(one, slot, j), joint(two, slot, j), what, 0.0f);
      // Published in world space after the last pose.
      expectNear(joint(one, slot, j), hxDualQuat::multiply(w, a->modelPose[j]), what);
    }
  }
  // Slot 0's animated joints follow the walk; the model pose composes them.
  const hxDualQuat* walk = one.layers->getLayers()->outputPose;
  const hxSkeleton* s = skeleton(one, 0);
  expectNear(s->localPose[0], walk[0], "root");
  // The model pose composes parent then child: the arm is walk[0] followed by walk[1].
  expectNear(s->modelPose[1], hxDualQuat::multiply(walk[0], walk[1]), "arm");
  EXPECT_GT(s->modelPose[0].dual.x, 0.0f) << "the root has walked";
  EXPECT_EQ(word(one.entity, hxTagJointSpace), 2u);
}

TEST_F(SkeletalMesh, WithoutTheResetAnUndrivenJointTakesWhatTheEntityHolds) {
  const Body b = body(UpdateModeFromAnim, false, false, placement());
  hxSkeleton* s = skeleton(b, 0);
  const hxDualQuat held = joint(b, 0, 2);  // world-space, published on entering the world
  // The hand is not driven by any layer, so postAnimUpdate takes the world-space value held by the
  // entity verbatim as its local pose.
  b.mesh->postAnimUpdate(&callerTimer, &camera);
  expectNear(s->localPose[2], held, "hand");
}

TEST_F(SkeletalMesh, BindPoseResetHoldsThroughBothAnimationPassesUnderTheAnimation) {
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "still");
    const Body b = body(UpdateModeFromAnim, true, animated, placement(), animated ? "walker" : "statue");
    startWorld();
    // 2.5 fixed steps of time run exactly two steps, one for each animation pass.
    EXPECT_EQ(frame(2.5 * world->fixedStep), 2u);
    const hxSkeleton* s = skeleton(b, 0);
    expectNear(s->localPose[2], jointAt(1, 0, 0), "hand keeps its bind pose");
    if (animated) {
      expectNear(s->localPose[0], b.layers->getLayers()->outputPose[0], "root");
    } else {
      // The still body's model poses stay at the bind pose, at x = 0, 1 and 2.
      const hxDualQuat bind[] = {kIdentityJoint, jointAt(1, 0, 0), jointAt(2, 0, 0)};
      for (uint32_t j = 0; j < 3; ++j) expectNear(s->modelPose[j], bind[j], "model " + std::to_string(j));
    }
    // The reset itself, phase by phase.
    b.mesh->preAnimUpdate(&callerTimer, &camera);
    expectNear(joint(b, 1, 0), kIdentityJoint, "root");
    expectNear(joint(b, 1, 1), jointAt(1, 0, 0), "arm");
    // The round's entity is removed before the next round builds its own body.
    ASSERT_TRUE(world->removeEntityImmediate(b.entity));
  }
}

TEST_F(SkeletalMesh, PhysicsModeReadsWorldSpaceJointsAndPublishesNothing) {
  const Body b = body(UpdateModeFromPhysics, false, false, placement());
  EXPECT_EQ(word(b.entity, hxTagJointSpace), 1u) << "no conversion without an animation mode";
  const hxDualQuat w = hxDualQuatFromMatrix(placement());
  // The arm's pose is a move of 4 along y followed by a turn about z of 0.6 radians, since the
  // quaternion holds the sine and cosine of half the angle.
  const hxDualQuat pose = hxDualQuat::multiply(jointAt(0, 4, 0), {{0, 0, std::sin(0.3f), std::cos(0.3f)}, {0, 0, 0, 0}});
  // The pose is written as world space, so the read-back must strip the placement again.
  for (uint32_t slot : {0u, 1u}) joint(b, slot, 1) = hxDualQuat::multiply(w, pose);
  const hxDualQuat local = skeleton(b, 0)->localPose[1];
  b.mesh->postAnimUpdate(&callerTimer, &camera);
  b.mesh->postPhysicsUpdate(&callerTimer, &camera);
  // After the physics read, each slot's model pose equals the pose before placement.
  for (uint32_t slot : {0u, 1u}) expectNear(skeleton(b, slot)->modelPose[1], pose, "arm");
  expectNear(skeleton(b, 0)->localPose[1], local, "local pose untouched");
  // Neither the physics nor the post-update phase writes the entity's joints.
  const hxDualQuat marker = {{0, 0, 0, 2}, {1, 1, 1, 1}};
  joint(b, 0, 0) = marker;
  b.mesh->prePhysicsUpdate(&callerTimer, &camera);
  b.mesh->postUpdate(&callerTimer, &camera);
  expectNear(joint(b, 0, 0), marker, "root", 0.0f);

  // A transform without a finite inverse reads the joints as they are.
  Matrix4x4* xfm = b.entity->getWorldTransform();
  // With NaN in every element the transform has no finite inverse.
  for (float& e : xfm->m) e = std::numeric_limits<float>::quiet_NaN();
  b.mesh->postPhysicsUpdate(&callerTimer, &camera);
  expectNear(skeleton(b, 0)->modelPose[1], joint(b, 0, 1), "arm");
}

TEST_F(SkeletalMesh, ModeNonePublishesTheLoadedPoseEveryPostUpdate) {
  const Body b = body(UpdateModeNone, false, false, placement());
  startWorld();
  EXPECT_EQ(frame(2.5 * world->fixedStep), 2u);
  const hxDualQuat w = hxDualQuatFromMatrix(placement());
  const hxDualQuat loaded[] = {kIdentityJoint, jointAt(1, 0, 0), jointAt(2, 0, 0)};
  // Clearing one published joint shows that postUpdate rewrites it from the loaded pose.
  joint(b, 1, 2) = {};
  b.mesh->postUpdate(&callerTimer, &camera);
  for (uint32_t slot : {0u, 1u})
    for (uint32_t j = 0; j < 3; ++j) {
      expectNear(skeleton(b, slot)->modelPose[j], loaded[j], "model");
      expectNear(joint(b, slot, j), hxDualQuat::multiply(w, loaded[j]), "published");
    }
  // Mode none never converts, so the word stays 1.
  EXPECT_EQ(word(b.entity, hxTagJointSpace), 1u);
}

TEST_F(SkeletalMesh, ChoosesTheJointLodByTheEyesSquaredDistance) {
  const Body b = body(UpdateModeFromAnim, false, false, hxMatrix4x4Identity());
  struct Case {
    Vector3 eye;
    uint32_t lod;
  };
  // The squared distances are 0, 25, 26, 400 and 401 against thresholds 25 and 400: up to 25 gives
  // LOD 0, up to 400 gives LOD 1, and beyond that 0xFFFFFFFF.
  const Case cases[] = {
      {{0, 0, 0}, 0}, {{5, 0, 0}, 0}, {{5, 1, 0}, 1}, {{0, 20, 0}, 1}, {{20, 0, 1}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    hxGfxCamera eye;
    eye.eye = c.eye;
    b.mesh->postUpdate(&callerTimer, &eye);
    EXPECT_EQ(word(b.entity, hxTagJointLevel), c.lod) << c.eye.x << " " << c.eye.y;
  }
}

TEST_F(SkeletalMesh, SharesNamedJointsKeepsWorldSpaceOnReAddAndPosesEachEntityApart) {
  // Two meshes on one entity: equally named joints are one entity joint.
  hxGameEntity* twin = make("twin");
  auto* first = skeletalMesh(UpdateModeFromAnim, false, 1);
  // Both meshes load the same body model under different tags, so their joint names match.
  auto* second = skeletalMesh(UpdateModeFromAnim, false, 2);
  twin->addComponent(first);
  twin->addComponent(second);
  twin->endAddingComponents();
  for (uint32_t slot : {0u, 1u}) {
    EXPECT_EQ(twin->getJointCount(slot), 3u);
    // Joints with the same name resolve to the same entity index in both meshes.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(first->jointIndices[slot][k], second->jointIndices[slot][k]);
  }

  // Re-adding keeps the world-space joints: no second conversion.
  const Body b = body(UpdateModeFromAnim, false, true, placement());
  const hxDualQuat before = joint(b, 0, 2);
  ASSERT_TRUE(world->removeEntityImmediate(b.entity));
  ASSERT_TRUE(world->addEntityImmediate(b.entity, placement()));
  // The word stays 2 and the hand is unchanged, so re-adding does not convert a second time.
  EXPECT_EQ(word(b.entity, hxTagJointSpace), 2u);
  expectNear(joint(b, 0, 2), before, "hand");

  // Two entities on one model pose their own skeleton copies.
  const Body other = body(UpdateModeFromAnim, true, false, hxMatrix4x4Identity(), "other");
  startWorld();
  EXPECT_EQ(frame(2.5 * world->fixedStep), 2u);
  // The two entities own separate pose arrays and get different root poses.
  EXPECT_NE(skeleton(b, 0)->modelPose, skeleton(other, 0)->modelPose);
  EXPECT_NE(skeleton(b, 0)->modelPose[0].dual.x, skeleton(other, 0)->modelPose[0].dual.x);
  expectNear(skeleton(other, 0)->modelPose[0], kIdentityJoint, "still root");
}

TEST_F(SkeletalMesh, ASlotTheEntityRefusesIsSkippedAndTheOthersWork) {
  // Slot 1 already holds so many joints that three more would pass the entity's limit. The heap
  // grows for them on the first round; the second round must give back all it takes.
  startWorld();
  // The vector is sized once and never resized, so the c_str pointers kept in pointers stay valid
  // through both rounds.
  std::vector<std::string> names(65534);
  std::vector<const char*> pointers;
  for (size_t i = 0; i < names.size(); ++i) pointers.push_back((names[i] = "j" + std::to_string(i)).c_str());
  std::vector<uint16_t> out(names.size());
  uint64_t grown = 0;
  for (int round = 0; round < 2; ++round) {
    const uint64_t before = heap.freeBytes();
    hxGameEntity* crowded = make("crowded");
    ASSERT_TRUE(crowded->addJoints(LODHigh, uint32_t(names.size()), pointers.data(), nullptr, out.data()));
    log.clear();
    auto* mesh = skeletalMesh(UpdateModeFromAnim, true);
    crowded->addComponent(mesh);
    crowded->endAddingComponents();
    EXPECT_TRUE(log.contains("took none of LOD 1"));
    // The refused slot gets no index array, while slot 0 still gets one.
    EXPECT_EQ(mesh->jointIndices[1], nullptr);
    ASSERT_NE(mesh->jointIndices[0], nullptr);
    ASSERT_TRUE(world->addEntityImmediate(crowded, hxMatrix4x4Identity()));
    EXPECT_GE(frame(1.5 * world->fixedStep), 1u);
    // Slot 0's skeleton is read directly to show that it is posed despite the refusal.
    const hxSkeleton* posed = &mesh->lods->lods[0]->model.skeletons[0];
    expectNear(posed->modelPose[2], jointAt(2, 0, 0), "slot 0 is posed");
    ASSERT_TRUE(world->removeEntityImmediate(crowded));
    manager->destroyEntity(crowded->handle);
    if (round == 0) {
      // Round 0 records how much the free-byte count changed after the heap grew.
      grown = heap.freeBytes() - before;
    } else {
      EXPECT_EQ(heap.freeBytes(), before) << "the refused slot keeps heap memory";
    }
  }
  // The first round's change in free bytes is added to freeAtStart.
  freeAtStart += grown;
}

}  // namespace
