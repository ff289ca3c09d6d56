// The IK components on a skinned character in a world with a render scene, the animation
// components and a real physics world. The character's one skeleton (written with the render
// content writers) holds a leg (root <- hip <- thigh <- shin <- foot <- toe1, toe2; toe1 <- toetip)
// and an arm (hip <- shoulder <- upperarm <- forearm <- hand <- finger1, finger2), every joint
// unrotated at its model position; the knee and the elbow may be bent or straight. A character
// is an entity with a SkeletalMesh (tag 'Mesh', mode 2, reset to the bind pose every step, so
// each step starts from the same animated pose), optionally the walk on AnimLayers, and the IK
// components asked for. The floor is a static box (group 2) on an entity of its own whose top
// lies at the height, and turned by the slope about the x axis, a case sets.
#pragma once
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/ik/anim_ik_module.h"
#include "engine/anim/ik/hand_ik_component.h"
#include "engine/anim/skeleton.h"
#include "engine/framework/world_manager.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_module.h"
#include "tests/anim/components/skeletal_mesh_fixture.h"
#include "tools/content/physics_file.h"

inline uint64_t f32(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

constexpr uint32_t kMeshTag = 0x4D657368;  // 'Mesh'

// Model positions of the character's joints, by index.
enum CharacterJoint : uint32_t {
  Root, Hip, Thigh, Shin, Foot, Toe1, Toe2, ToeTip, Shoulder, UpperArm, ForeArm, Hand, Finger1, Finger2, JointCount
};

struct CharacterShape {
  float kneeZ = 0.02f;    // the knee's z: 0 makes the leg straight
  float elbowZ = -0.02f;  // the elbow's z: 0 makes the arm straight
  bool verticalArm = false;  // the arm hangs straight down from the shoulder
};

class IKFixture : public SkeletalMeshFixture {
 protected:
  static constexpr uint64_t kPhysicsBytes = 4u << 20;

  struct Character {
    hxGameEntity* entity = nullptr;
    hxGameEntityComponentSkeletalMesh* mesh = nullptr;
    hxGameEntityComponentFootIK* foot = nullptr;
    hxGameEntityComponentHandIK* hand = nullptr;
  };

  void SetUp() override {
    SkeletalMeshFixture::SetUp();
    if (HasFatalFailure()) return;
    physicsRegion = std::aligned_alloc(64, kPhysicsBytes);
    ASSERT_TRUE(physics.startup(physicsRegion, kPhysicsBytes, nullptr, &files));
    physicsStarted = true;
    systems.physicsEngine = &physics;
    systems.fileSystem = &files;
    worldManager.init(&systems, heap.get());
    systems.worldManager = &worldManager;
    hxPhysicsModule.registerWorldSystems(&table);
    hxPhysicsModule.registerComponents(manager.get());
    hxAnimIKModule.registerComponents(manager.get());
    hxGameWorld::destroy(world);  // again, now with physics
    world = makeWorld(&engine);
    ASSERT_NE(world->physicsWorld, nullptr);
    writeCharacter("legs", {});
  }

  void TearDown() override {
    SkeletalMeshFixture::TearDown();
    if (physicsStarted) physics.shutdown();
    std::free(physicsRegion);
  }

  static ModelFile::Joint at(const char* name, uint8_t parent, Vector3 model, Vector3 parentModel) {
    ModelFile::Joint j;
    j.name = name;
    j.parent = parent;
    j.local = jointAt(model.x - parentModel.x, model.y - parentModel.y, model.z - parentModel.z);
    j.inverseBind = jointAt(-model.x, -model.y, -model.z);
    j.sphere[3] = 0.1f;
    return j;
  }

  static std::vector<Vector3> positions(const CharacterShape& shape) {
    const Vector3 elbow = shape.verticalArm ? Vector3{0.25f, 1.15f, shape.elbowZ} : Vector3{0.5f, 1.4f, shape.elbowZ};
    const Vector3 hand = shape.verticalArm ? Vector3{0.25f, 0.9f, 0.0f} : Vector3{0.75f, 1.4f, 0.0f};
    return {{0, 0, 0},           {0, 0.95f, 0},          {0.1f, 0.9f, 0},        {0.1f, 0.5f, shape.kneeZ},
            {0.1f, 0.1253f, 0},  {0.1f, 0.02f, 0.12f},   {0.05f, 0.02f, 0.12f},  {0.1f, 0.02f, 0.18f},
            {0.2f, 1.4f, 0},     {0.25f, 1.4f, 0},       elbow,                  hand,
            hand + Vector3{0.07f, 0, 0.01f}, hand + Vector3{0.07f, 0, -0.01f}};
  }

  static std::vector<ModelFile::Joint> skeletonOf(const CharacterShape& shape) {
    const char* names[JointCount] = {"root",     "hip",      "thigh",   "shin", "foot",    "toe1",   "toe2",
                                     "toetip",   "shoulder", "upperarm", "forearm", "hand", "finger1", "finger2"};
    const uint8_t parents[JointCount] = {255, 0, 1, 2, 3, 4, 4, 5, 1, 8, 9, 10, 11, 11};
    const std::vector<Vector3> p = positions(shape);
    std::vector<ModelFile::Joint> joints;
    for (uint32_t j = 0; j < JointCount; ++j)
      joints.push_back(at(names[j], parents[j], p[j], j == 0 ? Vector3{0, 0, 0} : p[parents[j]]));
    return joints;
  }

  // A model of the given skeletons with one skinned triangle on joint 0 of the first.
  void writeModel(const std::string& name, const std::vector<std::vector<ModelFile::Joint>>& skeletons) {
    ModelFile model;
    model.skeletons = skeletons;
    std::vector<MeshVertex> vertices(3);
    vertices[0].position = {0, 0, 0};
    vertices[1].position = {0.1f, 0, 0};
    vertices[2].position = {0, 0.1f, 0};
    ModelFile::Mesh skin = triangleMesh(vertices, {0, 1, 2}, kSkinnedAttributes);
    skin.flags = 0x10;
    model.meshes = {skin};
    writeContent(model, name);
  }
  void writeCharacter(const std::string& name, const CharacterShape& shape) { writeModel(name, {skeletonOf(shape)}); }

  std::vector<Property> footProperties(float start = 0.5f, float depth = 1.0f, float maxWeight = 1.0f,
                                       uint32_t tag = kMeshTag) {
    return {uint64_t(tag), f32(start), f32(depth), f32(maxWeight), "thigh", "shin", "foot"};
  }
  std::vector<Property> handProperties(float maxWeight = 1.0f, uint32_t tag = kMeshTag) {
    return {uint64_t(tag), f32(maxWeight), "upperarm", "forearm", "hand"};
  }

  // A character of model name with the IK components of the given properties (none when empty),
  // placed at `at` unless it should stay out of the world.
  Character character(const std::string& model, const std::vector<Property>& foot,
                      const std::vector<Property>& hand, const Matrix4x4& at, bool animated = false,
                      bool inWorld = true) {
    Character c;
    c.entity = make(("hero_" + std::to_string(++made)).c_str());
    if (animated) {
      c.entity->addComponent(
          component<hxGameEntityComponentAnimLayers>(TypeAnimLayers, {"anim/body.layers", uint64_t(LODExtreme)}));
    }
    c.mesh = skeletalMesh(UpdateModeFromAnim, true, kMeshTag, model);
    c.entity->addComponent(c.mesh);
    if (!foot.empty()) {
      c.foot = component<hxGameEntityComponentFootIK>(TypeFootIK, foot, 0x466F6F74);  // 'Foot'
      c.entity->addComponent(c.foot);
    }
    if (!hand.empty()) {
      c.hand = component<hxGameEntityComponentHandIK>(TypeHandIK, hand, 0x48616E64);  // 'Hand'
      c.entity->addComponent(c.hand);
    }
    c.entity->endAddingComponents();
    if (inWorld) enter(c, at);
    return c;
  }
  // Into the world with the animated pose's local transforms in the entity's joints, as an
  // animation component leaves them, so that the solve of entering the world sees that pose.
  void enter(const Character& c, const Matrix4x4& at) {
    c.mesh->preAnimUpdate(&world->timer, &camera);
    EXPECT_TRUE(world->addEntityImmediate(c.entity, at));
  }

  // A static floor whose top passes through (0, height, 0), turned by slope degrees about x.
  hxGameEntity* floor(float height, float slopeDegrees = 0.0f) {
    const float a = slopeDegrees * 3.14159265f / 180.0f;
    const Vector3 up = {0, std::cos(a), std::sin(a)};
    PhysicsBody b;
    b.name = "floor";
    b.group = 2;
    b.values[5] = 0.8f;
    b.shapes = {physicsPrimitive(0, 20, 0.5f, 20)};
    const float t[16] = {1, 0, 0, 0, 0, std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0,
                         -0.5f * up.x, height - 0.5f * up.y, -0.5f * up.z, 1};
    std::memcpy(b.transform, t, sizeof(t));
    PhysicsFile file;
    file.kind = 0;
    file.bodies = {b};
    const std::string path = "engine/p/floor" + std::to_string(++made) + ".phy";
    EXPECT_TRUE(dir.write(path, file.bytes()));
    lodPaths.push_back(path);
    auto* body = component<hxGameEntityComponent>(TypePhysicsRigidBody, {lodPaths.back().c_str(), uint64_t(0)},
                                                   0x50687973);
    hxGameEntity* entity = make(("floor_" + std::to_string(made)).c_str(), false);
    entity->addComponent(body);
    entity->endAddingComponents();
    EXPECT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    return entity;
  }

  static hxSkeleton* skeletonOf(const Character& c, uint32_t index = 0) {
    return &c.mesh->lods->lods[0]->model.skeletons[index];
  }
  static Vector3 position(const hxDualQuat& j) {
    const hxQuaternion& r = j.real;
    const hxQuaternion& d = j.dual;
    const hxQuaternion t = hxQuaternionMultiply(d, {-r.x, -r.y, -r.z, r.w});
    return {2 * t.x, 2 * t.y, 2 * t.z};
  }
  static Vector3 modelPosition(const Character& c, uint32_t joint) { return position(skeletonOf(c)->modelPose[joint]); }
  // World-space position of the entity joint named like skeleton joint `joint`.
  static Vector3 worldPosition(const Character& c, uint32_t joint) {
    return position(c.entity->getJointTransforms(0)[c.mesh->jointIndices[0][joint]]);
  }
  static bool finite(const hxDualQuat& j) {
    const float* v = &j.real.x;
    for (int i = 0; i < 8; ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  }
  static void expectNear(const Vector3& a, const Vector3& b, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
  }
  static Matrix4x4 turnedAboutZ(float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    Matrix4x4 m = hxMatrix4x4Identity();
    m.m[0] = std::cos(a), m.m[1] = std::sin(a), m.m[4] = -std::sin(a), m.m[5] = std::cos(a);
    return m;
  }
  // One update pass as the world gives it: the animation into the skeleton, published, then IK.
  void pose(const Character& c) {
    c.mesh->preAnimUpdate(&world->timer, &camera);
    c.mesh->postAnimUpdate(&world->timer, &camera);
    c.mesh->postUpdate(&world->timer, &camera);
  }

  hxPhysicsEngine physics;
  void* physicsRegion = nullptr;
  bool physicsStarted = false;
  hxGameWorldManager worldManager;
  uint32_t made = 0;
};
