// A physics world with one character made from a kind-2 definition, and the pieces of scenery
// the character tests walk it through: static boxes, a triangle-mesh floor, slopes and bodies
// that are dynamic, kinematic or of another filter group. Every piece is taken apart before the
// physics engine stops.
#pragma once
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_definition.h"
#include "tools/content/physics_file.h"
#include "tests/physics/physics_fixture.h"

#include <cmath>
#include <memory>
#include <vector>

enum class GhostShape { Box, Capsule };

constexpr float kCharacterStep = 1.0f / 60;
constexpr float kHalfHeight = 0.9f;  // both ghosts: 1.8 tall, 0.3 in radius or half width

inline const char* ghostShapeName(GhostShape shape) { return shape == GhostShape::Box ? "Box" : "Capsule"; }

class CharacterFixture : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    makeWorld();
  }

  void TearDown() override {
    dropAll();
    PhysicsFixture::TearDown();
  }

  // An empty world again.
  void restart() {
    dropAll();
    makeWorld();
  }

  void dropAll() {
    for (hxPhysicsObject* object : objects) {
      if (auto* character = static_cast<hxPhysicsCharacter*>(object); character->dynamicsWorld && world) {
        hxPhysicsWorld::removeObject(world, object);
      }
      object->release(heap());
      object->~hxPhysicsObject();
      hxFree(heap(), object);
    }
    objects.clear();
    for (hxPhysicsDefinition* d : definitions) hxFreePhysicsDefinition(heap(), d);
    definitions.clear();
    clear();
    meshes.clear();
  }

  // The characters' kind-2 file over a box or a capsule ghost.
  static PhysicsFile characterFile(GhostShape shape) {
    return physicsCharacterFile(shape == GhostShape::Box ? physicsPrimitive(0, 0.3f, kHalfHeight, 0.3f)
                                                         : physicsPrimitive(10, 0.3f, 2 * kHalfHeight - 0.6f));
  }

  hxPhysicsCharacter* makeCharacter(const PhysicsFile& file) {
    const std::vector<uint8_t> bytes = file.bytes();
    hxPhysicsDefinition* d = hxReadPhysicsDefinition(heap(), bytes.data(), bytes.size(), "character.phy");
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    definitions.push_back(d);
    hxPhysicsObject* object = hxCreatePhysicsObject(&engine, d);
    EXPECT_NE(object, nullptr);
    if (!object) return nullptr;
    objects.push_back(object);
    return static_cast<hxPhysicsCharacter*>(object);
  }

  // A character of the shape whose feet stand at (x, feet, z), in the world.
  hxCharacterController* addCharacter(GhostShape shape, float x, float feet, float z = 0) {
    return addCharacter(characterFile(shape), x, feet, z);
  }
  hxCharacterController* addCharacter(const PhysicsFile& file, float x, float feet, float z = 0) {
    hxPhysicsCharacter* character = makeCharacter(file);
    if (!character) return nullptr;
    Matrix4x4 at = hxMatrix4x4Identity();
    at.m[12] = x;
    at.m[13] = feet + kHalfHeight;
    at.m[14] = z;
    hxPhysicsWorld::addObject(world, character, at);
    return character->controller;
  }

  static btVector3 feet(const hxCharacterController* c) {
    return c->ghost->getWorldTransform().getOrigin() - btVector3(0, kHalfHeight, 0);
  }

  void step(int count = 1) {
    for (int i = 0; i < count; ++i) hxPhysicsWorld::step(world, kCharacterStep);
  }

  // A static box of half extents h whose top face centre is at top.
  btRigidBody* staticBox(const btVector3& h, const btVector3& top, int group = 2) {
    return addBody(new btBoxShape(h), 0, top - btVector3(0, h.y(), 0), group);
  }

  // A static floor of two triangles over [-20, 20] in x and [-10, 30] in z at height y, in a
  // tree the library builds; their shared edge passes far from the origin.
  btRigidBody* meshFloor(float y) {
    return staticMesh({-20, y, -10, 20, y, -10, 20, y, 30, -20, y, 30}, {0, 2, 1, 0, 3, 2});
  }

  // A static floor at y = 0 of 1 m tiles of two triangles each over [-10, 10] in x and z, so the
  // seams between its triangles run under every walk.
  btRigidBody* tiledMeshFloor() {
    constexpr int kTiles = 20;
    std::vector<float> v;
    std::vector<uint16_t> t;
    for (int z = 0; z <= kTiles; ++z)
      for (int x = 0; x <= kTiles; ++x) v.insert(v.end(), {float(x - kTiles / 2), 0, float(z - kTiles / 2)});
    for (int z = 0; z < kTiles; ++z) {
      for (int x = 0; x < kTiles; ++x) {
        const uint16_t a = uint16_t(z * (kTiles + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kTiles + 1),
                       d = uint16_t(c + 1);
        t.insert(t.end(), {a, c, b, b, c, d});
      }
    }
    return staticMesh(std::move(v), std::move(t));
  }

  // One static triangle mesh of a floor at y = 0 for x below face, a step of height h rising at
  // x = face and its top at y = h beyond, over [-10, 10] in z: the step's edge is the mesh's own.
  // The face is made of bands, one above the other, of two triangles each, so every seam between
  // bands is an edge inside the wall. inCompound: see staticMesh.
  btRigidBody* meshStep(float face, float h, int bands = 1, bool inCompound = false) {
    std::vector<float> v = {-20, 0, -10, face, 0, -10, face, 0, 10, -20, 0, 10,  //
                            face, h, -10, 20, h, -10, 20, h, 10, face, h, 10};
    std::vector<uint16_t> t = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    // The face's corners at z = -10 and z = 10 rise band by band from vertices 1 and 2.
    uint16_t below[2] = {1, 2};
    for (int b = 1; b <= bands; ++b) {
      uint16_t above[2] = {4, 7};
      if (b < bands) {
        const float y = h * float(b) / float(bands);
        above[0] = uint16_t(v.size() / 3);
        above[1] = uint16_t(above[0] + 1);
        v.insert(v.end(), {face, y, -10, face, y, 10});
      }
      t.insert(t.end(), {below[0], below[1], above[1], below[0], above[1], above[0]});
      below[0] = above[0];
      below[1] = above[1];
    }
    return staticMesh(std::move(v), std::move(t), inCompound);
  }

  // A static triangle mesh of the given corners (x, y, z each) and triangles, in a tree the
  // library builds. inCompound: the same corners in the world as the mesh child of a compound,
  // which places it turned and moved (its corners kept in the child's own axes).
  btRigidBody* staticMesh(std::vector<float> vertices, std::vector<uint16_t> indices, bool inCompound = false) {
    auto mesh = std::make_unique<MeshFloor>();
    const btTransform childAt(btQuaternion(btVector3(0, 1, 0), 1.5707964f), btVector3(1, 0, 2));
    for (size_t i = 0; inCompound && i + 2 < vertices.size(); i += 3) {
      const btVector3 local = childAt.inverse() * btVector3(vertices[i], vertices[i + 1], vertices[i + 2]);
      for (int k = 0; k < 3; ++k) vertices[i + k] = local[k];
    }
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    btIndexedMesh part;
    part.m_numTriangles = int(mesh->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = int(mesh->vertices.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    mesh->array = new btTriangleIndexVertexArray();
    mesh->array->addIndexedMesh(part, PHY_SHORT);
    btCollisionShape* shape = new btBvhTriangleMeshShape(mesh->array, true);
    if (inCompound) {
      auto* compound = new btCompoundShape();
      compound->addChildShape(childAt, shape);
      mesh->child = shape;
      shape = compound;
    }
    btRigidBody* body = addBody(shape, 0, btVector3(0, 0, 0));
    meshes.push_back(std::move(mesh));
    return body;
  }

  // A static slab tilted by angle about z (descending toward +x), its top surface through
  // (0, top, 0).
  btRigidBody* slope(float angle, float top) {
    auto* shape = new btBoxShape(btVector3(20, 0.5f, 5));
    btTransform t(btQuaternion(btVector3(0, 0, 1), -angle));
    t.setOrigin(btVector3(0, top, 0) - t.getBasis() * btVector3(0, 0.5f, 0));
    btRigidBody* body = addBody(shape, 0, btVector3(0, 0, 0));
    body->setWorldTransform(t);
    body->getMotionState()->setWorldTransform(t);
    world->dynamicsWorld->updateSingleAabb(body);
    return body;
  }

  // A dynamic box of mass m resting on y = 0 at x.
  btRigidBody* crate(float x, const btVector3& h, float mass) {
    return addBody(new btBoxShape(h), mass, btVector3(x, h.y(), 0));
  }

  struct MeshFloor {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    btTriangleIndexVertexArray* array = nullptr;
    btCollisionShape* child = nullptr;  // of a compound, which does not delete it
    ~MeshFloor() {
      delete child;
      delete array;
    }
  };

  std::vector<hxPhysicsDefinition*> definitions;
  std::vector<hxPhysicsObject*> objects;
  std::vector<std::unique_ptr<MeshFloor>> meshes;
};
