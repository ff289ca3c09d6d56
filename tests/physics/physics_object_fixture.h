// Physics objects made from definitions read straight from fixture files (no file system), with
// the definitions and objects taken apart after each test.
#pragma once
#include "engine/core/heap.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "tools/content/physics_file.h"
#include "tests/physics/physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A turn of yaw radians about y, then a move to (x, y, z).
inline Matrix4x4 placed(float yaw, float x, float y, float z) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1}};
}

inline void expectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

class PhysicsObjectTest : public PhysicsFixture {
 protected:
  void TearDown() override {
    for (hxPhysicsObject* object : objects) {
      object->release(heap());
      object->~hxPhysicsObject();
      hxFree(heap(), object);
    }
    for (hxPhysicsDefinition* d : definitions) hxFreePhysicsDefinition(heap(), d);
    PhysicsFixture::TearDown();
  }

  template <typename T>
  T* make(const PhysicsFile& file) {
    const std::vector<uint8_t> bytes = file.bytes();
    hxPhysicsDefinition* d = hxReadPhysicsDefinition(heap(), bytes.data(), bytes.size(), "object.phy");
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    definitions.push_back(d);
    hxPhysicsObject* object = hxCreatePhysicsObject(&engine, d);
    if (object) objects.push_back(object);
    return static_cast<T*>(object);
  }

  // Takes the object out of the world before the fixture releases it.
  void remove(hxPhysicsObject* object) { hxPhysicsWorld::removeObject(world, object); }

  std::vector<hxPhysicsDefinition*> definitions;
  std::vector<hxPhysicsObject*> objects;
};
