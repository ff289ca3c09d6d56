// A world over the framework's fixtures with the camera module's component types and level
// overrides registered, a window of a size each test sets, and helpers that make entities with
// camera components from property lists.
#pragma once
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_module.h"
#include "engine/framework/world_manager.h"
#include "tests/framework/world_fixture.h"

#include <cstring>
#include <vector>

// One construction property: a number, or a string the fixture keeps alive.
struct CameraProperty {
  uint64_t value;
  uint32_t kind;
};

inline CameraProperty f32Property(float v) {
  uint32_t word;
  std::memcpy(&word, &v, sizeof(word));
  return {word, 0};
}
inline CameraProperty u32Property(uint32_t v) { return {v, 0}; }
inline CameraProperty stringProperty(const char* s) {
  return {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s)), PropertyString};
}

inline void expectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

inline Matrix4x4 translationMatrix(float x, float y, float z) {
  Matrix4x4 m = hxMatrix4x4Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

class CameraFixture : public WorldFixture {
 protected:
  void SetUp() override {
    systems.worldManager = &worldManager;
    WorldFixture::SetUp();
    windowWidth = 1334;
    windowHeight = 750;
    hxCameraSetWindowSizeFunction([](hxGameEngineSystems*, uint32_t* w, uint32_t* h) {
      *w = windowWidth;
      *h = windowHeight;
    });
    hxCameraModule.registerComponents(manager.get());
  }

  void TearDown() override {
    hxCameraSetWindowSizeFunction(nullptr);
    WorldFixture::TearDown();
  }

  // A component of type with tag initialised from properties and added to entity.
  template <typename T>
  T* addComponent(hxGameEntity* entity, uint32_t type, uint32_t tag, const std::vector<CameraProperty>& properties) {
    hxGameEntityComponent* component = manager->createComponent(type, tag);
    EXPECT_NE(component, nullptr);
    std::vector<uint64_t> values;
    std::vector<uint32_t> kinds;
    for (const CameraProperty& p : properties) {
      values.push_back(p.value);
      kinds.push_back(p.kind);
    }
    component->init(&systems, heap.get(), values.data(), kinds.data(), static_cast<uint32_t>(values.size()));
    entity->addComponent(component);
    return static_cast<T*>(component);
  }

  // An entity with a Camera component (fov 1 rad, near 0.1, far 100 unless given) tagged tag.
  hxGameEntityComponentCamera* makeCamera(hxGameEntity** outEntity, const char* name, uint32_t tag = 0x63616d31,
                                          std::vector<CameraProperty> properties = {f32Property(1.0f), f32Property(0.1f),
                                                                                    f32Property(100.0f)}) {
    hxGameEntity* entity = make(name);
    auto* camera = addComponent<hxGameEntityComponentCamera>(entity, TypeCamera, tag, properties);
    entity->endAddingComponents();
    *outEntity = entity;
    return camera;
  }

  static inline uint32_t windowWidth = 0;
  static inline uint32_t windowHeight = 0;
  hxGameWorldManager worldManager;
};
