// A physics world with vehicles made from a fabricated kind-4 definition (jump speed 8, gravity
// 20, turn smoothing rate 5; a 2 x 1 x 4 box ghost of the Default group that meets every group
// and takes contact response),
// and the static ground they drive on. Every vehicle is taken apart before the engine stops.
#pragma once
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_vehicle.h"
#include "engine/physics/vehicle_controller.h"
#include "tools/content/physics_file.h"
#include "tests/physics/physics_fixture.h"

#include <vector>

constexpr float kVehicleStep = 1.0f / 60;
constexpr float kVehicleHalfHeight = 0.5f;

class VehicleFixture : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    makeWorld();
  }

  void TearDown() override {
    for (hxPhysicsVehicle* vehicle : vehicles) {
      if (vehicle->dynamicsWorld) hxPhysicsWorld::removeObject(world, vehicle);
      vehicle->release(heap());
      vehicle->~hxPhysicsVehicle();
      hxFree(heap(), vehicle);
    }
    for (hxPhysicsDefinition* d : definitions) hxFreePhysicsDefinition(heap(), d);
    PhysicsFixture::TearDown();
  }

  static PhysicsFile vehicleFile() {
    PhysicsFile file;
    file.kind = 4;
    const float parameters[3] = {8, 20, 5};
    std::copy(parameters, parameters + 3, file.parameters);
    file.ghost.group = 1;
    file.ghost.mask = 0xFFFF;
    file.ghost.collisionFlags = 0;  // takes contact response
    file.ghost.shapes = {physicsPrimitive(0, 1, kVehicleHalfHeight, 2)};
    return file;
  }

  hxPhysicsVehicle* makeVehicle() {
    const std::vector<uint8_t> bytes = vehicleFile().bytes();
    hxPhysicsDefinition* d = hxReadPhysicsDefinition(heap(), bytes.data(), bytes.size(), "vehicle.phy");
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    definitions.push_back(d);
    hxPhysicsObject* object = hxCreatePhysicsObject(&engine, d);
    EXPECT_NE(object, nullptr);
    if (!object) return nullptr;
    EXPECT_EQ(object->kind, uint32_t(hxPhysicsObjectVehicle));
    vehicles.push_back(static_cast<hxPhysicsVehicle*>(object));
    return vehicles.back();
  }

  // A vehicle placed at the entity matrix, in the world.
  hxVehicleController* addVehicle(const Matrix4x4& at) {
    hxPhysicsVehicle* vehicle = makeVehicle();
    if (!vehicle) return nullptr;
    hxPhysicsWorld::addObject(world, vehicle, at);
    return vehicle->controller;
  }

  void step(int count = 1) {
    for (int i = 0; i < count; ++i) hxPhysicsWorld::step(world, kVehicleStep);
  }

  std::vector<hxPhysicsDefinition*> definitions;
  std::vector<hxPhysicsVehicle*> vehicles;
};
