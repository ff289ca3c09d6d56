// The GameCameraBlender, GameEntityComponentCamera and GameEntityComponentCameraRail classes over
// a world with its camera blender and real Camera and CameraRail components (the rail fixture's
// clips and point lists): the blender's entries as the calls leave them, zone calls with their
// tables (no registry reference left behind), refused zones, the camera components' pointers
// and the rail's evaluations, and the fallbacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_module.h"
#include "engine/render/camera.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/camera/camera_rail_fixture.h"
#include "tests/support/script_host.h"

namespace {

// Fixture that rebuilds the rail fixture's world with the camera module's world systems, so that
// world comes with a camera blender. It also starts a script host whose globals point at that
// blender and at five bare graphics cameras.
class CameraClasses : public CameraRailFixture, protected TestScriptHost {
 protected:
  // The base fixture's world is destroyed and recreated here. The blender and the globals below
  // must come from the recreated world, so the host is started only after it exists.
  void SetUp() override {
    CameraRailFixture::SetUp();
    // A fatal failure in the base setup stops here, so nothing below runs on a fixture that did
    // not finish its own setup.
    if (HasFatalFailure()) return;
    hxGameWorld::destroy(world);
    // The table starts as the fake systems and the camera module registers its own entries into
    // it. systems keeps a pointer to this member, which lives as long as the fixture.
    table = FakeWorldSystems::table();
    hxCameraModule.registerWorldSystems(&table);
    systems.worldSystems = &table;
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    blender = world->cameraBlender;
    ASSERT_NE(blender, nullptr);
    ASSERT_TRUE(startHost());
    // b is the blender as light userdata, and c1 to c5 are the five cameras of the cameras member.
    // The refused-zone test uses c5 for a fifth camera.
    setGlobal("b", blender);
    setGlobal("c1", &cameras[0]);
    setGlobal("c2", &cameras[1]);
    setGlobal("c3", &cameras[2]);
    setGlobal("c4", &cameras[3]);
    setGlobal("c5", &cameras[4]);
    ASSERT_EQ(run("B = GameCameraBlender I = Matrix4x4.createIdentity() P = Vector3.create(0, 0, 0) "
                  "H = Vector3.create(1, 1, 1)"),
              "");
    // The print helpers, among them X, which the rail tests use to print a matrix as its sixteen
    // elements separated by spaces.
    ASSERT_EQ(run(kScriptPrintHelpers), "");
  }
  // Teardown runs in the reverse order of SetUp: the host stops before the fixture's world and
  // heap are torn down.
  void TearDown() override {
    stopHost();
    CameraRailFixture::TearDown();
  }

  // The chunk's results, checking that it leaves the registry as it found it.
  std::string runKeepingRegistry(const std::string& chunk) {
    // Entries are counted before and after the chunk. A chunk that keeps a table or value in the
    // registry fails the expectation, which names the chunk.
    const int before = luaRegistryEntries(host.L);
    std::string result = run(chunk);
    EXPECT_EQ(luaRegistryEntries(host.L), before) << chunk;
    return result;
  }
  // The low 16 bits of a handle index zoneSlots and the high 16 bits carry the generation, as the
  // test at generation 40000 shows with its shift by 16.
  const hxCameraZoneSlot& slotOf(uint32_t handle) { return blender->zoneSlots[handle & 0xFFFF]; }

  hxWorldSystemTable table;
  hxGameCameraBlender* blender = nullptr;
  hxGfxCamera cameras[5];
};

TEST_F(CameraClasses, BlenderCallsLeaveTheBlendersOwnEntries) {
  // clearZoom appends a second entry with reset set rather than removing the first, so two zoom
  // entries remain.
  ASSERT_EQ(run("B.addZoom(b, 30, 0.5) B.clearZoom(b, 0.5) B.addShake(b, 2, 3, 4)"), "");
  ASSERT_EQ(blender->zooms.size, 2u);
  // 30 degrees becomes 30 × π / 180 = 0.5235988 radians.
  EXPECT_FLOAT_EQ(blender->zooms[0].angle, 0.5235988f);
  EXPECT_EQ(blender->zooms[0].duration, 0.5f);
  EXPECT_EQ(blender->zooms[0].elapsed, 0.0f);
  EXPECT_EQ(blender->zooms[0].reset, 0u);
  EXPECT_EQ(blender->zooms[1].angle, 0.0f);
  EXPECT_EQ(blender->zooms[1].duration, 0.5f);
  EXPECT_EQ(blender->zooms[1].reset, 1u);
  ASSERT_EQ(blender->shakes.size, 1u);
  // The arguments of addShake land in the order amplitude 2, duration 3, frequency 4.
  const hxCameraShake& shake = blender->shakes[0];
  EXPECT_EQ(shake.duration, 3.0f);
  EXPECT_EQ(shake.elapsed, 0.0f);
  EXPECT_EQ(shake.amplitude, 2.0f);
  EXPECT_EQ(shake.frequency, 4.0f);

  // The boss camera: the target weight; collision off only for nil and false.
  EXPECT_EQ(run("B.setBossCameraWeight(b, 0.25) return B.getBossCameraWeight(b)"), "0.25");
  EXPECT_EQ(blender->bossWeightTarget, 0.25f);
  struct Case {
    const char* value;
    uint32_t enabled;
  };
  // Only false and nil turn collision off. The number 0 and the empty string are true values in
  // Lua, so they leave it on.
  for (const Case& c : {Case{"false", 0}, Case{"0", 1}, Case{"nil", 0}, Case{"true", 1}, Case{"''", 1}}) {
    run(std::string("B.setIsEnableBossCameraCollision(b, ") + c.value + ")");
    EXPECT_EQ(blender->bossCollisionEnabled, c.enabled) << c.value;
  }

  // The identifier, the position and the four numbers in order.
  ASSERT_EQ(run("B.addCombatTarget(b, 7, Vector3.create(1, 2, 3), 0.5, 0.75, 9, 0.25)"), "");
  ASSERT_EQ(blender->combatTargets.size, 1u);
  const hxCameraCombatTarget& target = blender->combatTargets[0];
  EXPECT_EQ(target.id, 7u);
  EXPECT_EQ(target.position.y, 2.0f);
  EXPECT_EQ(target.radius, 0.5f);
  EXPECT_EQ(target.maxWeight, 0.75f);
  EXPECT_EQ(target.scriptValue, 9.0f);
  EXPECT_EQ(target.rate, 0.25f);
}

TEST_F(CameraClasses, ZonesReadTheirTablesAndComeBackThroughLeaveZone) {
  // A weights table shorter than the cameras table: the extra cameras weigh 0.
  const std::string id = runKeepingRegistry("return B.enterZone(b, 0, I, H, {c1, c2, c3, c4}, {2, '3'}, P)");
  ASSERT_NE(id, "-1");
  // The identifier comes back as Lua number text. Going through int32 and then uint32 recovers the
  // handle's bits whether the number printed signed or not.
  const uint32_t handle = uint32_t(int32_t(std::stod(id)));
  const hxCameraZoneSlot& slot = slotOf(handle);
  ASSERT_EQ(slot.handle, handle);
  EXPECT_EQ(slot.zone.cameraCount, 4u);
  EXPECT_EQ(slot.zone.cornerWeights[0], 2.0f);
  EXPECT_EQ(slot.zone.cornerWeights[1], 3.0f);
  EXPECT_EQ(slot.zone.cornerWeights[2], 0.0f);
  EXPECT_EQ(slot.zone.cornerWeights[3], 0.0f);
  run("B.leaveZone(b, " + id + ", P)");
  EXPECT_EQ(blender->zoneHandles.size, 0u);

  // A generation of 32768 or more reaches the script negative and converts back.
  blender->zoneGeneration = 40000;
  const std::string negative = runKeepingRegistry("return B.enterZone(b, 0, I, H, {c1, c2}, {1, 1}, P)");
  ASSERT_LT(std::stod(negative), 0.0);
  EXPECT_EQ(uint32_t(int32_t(std::stod(negative))) >> 16, 40000u);
  EXPECT_EQ(blender->zoneHandles.size, 1u);
  // leaveZone takes the negative form and finds the same zone.
  run("B.leaveZone(b, " + negative + ", P)");
  EXPECT_EQ(blender->zoneHandles.size, 0u);

  // A rail: two cameras, the paths passed through in order.
  auto* rail = makeRail("anim/track.pts", "anim/move.clip");
  setGlobal("r", rail);
  // Both paths are pointers handed out by the rail class itself. With weights {1}, the second
  // camera gets weight 0.
  const std::string railId = runKeepingRegistry(
      "local R = GameEntityComponentCameraRail "
      "return B.enterZoneRail(b, 0, I, {c1, c2}, {1}, R.getTrackingPath(r), R.getCameraPath(r), P)");
  ASSERT_NE(railId, "-1");
  const hxCameraZoneSlot& railSlot = slotOf(uint32_t(int32_t(std::stod(railId))));
  EXPECT_EQ(railSlot.zone.kind, uint32_t(CameraZoneRail));
  EXPECT_EQ(railSlot.zone.trackingPath, rail->getTrackingPath());
  EXPECT_EQ(railSlot.zone.cameraPath, rail->getCameraPath());
  EXPECT_EQ(railSlot.zone.cornerWeights[1], 0.0f);
}

TEST_F(CameraClasses, ZonesWithoutTheirCamerasAreRefused) {
  // Refused in turn: an empty camera table, five cameras, a number entry, a nil table, rails with
  // one or three cameras, a string entry, the blender itself and a kept vector. The cases above
  // accept four cameras for enterZone and two for enterZoneRail.
  const char* calls[] = {
      "B.enterZone(b, 0, I, H, {}, {}, P)",
      "B.enterZone(b, 0, I, H, {c1, c2, c3, c4, c5}, {1, 1, 1, 1, 1}, P)",
      "B.enterZone(b, 0, I, H, {c1, 5}, {1, 1}, P)",
      "B.enterZone(b, 0, I, H, nil, {1, 1}, P)",
      "B.enterZoneRail(b, 0, I, {c1}, {1}, nil, nil, P)",
      "B.enterZoneRail(b, 0, I, {c1, c2, c3}, {1, 1, 1}, nil, nil, P)",
      "B.enterZoneRail(b, 0, I, {c1, 'c2'}, {1, 1}, nil, nil, P)",
      // A light userdata of something else, or a kept vector, is no camera the blender may keep.
      "B.enterZone(b, 0, I, H, {c1, b}, {1, 1}, P)",
      "B.enterZone(b, 0, I, H, {c1, Vector3Perm.create()}, {1, 1}, P)",
  };
  // Each refusal must return -1, log "refused", keep no zone handle and leave the registry as it
  // was.
  for (const char* call : calls) {
    log.clear();
    EXPECT_EQ(runKeepingRegistry(std::string("return ") + call), "-1") << call;
    EXPECT_TRUE(log.contains("refused")) << call;
    EXPECT_EQ(blender->zoneHandles.size, 0u) << call;
  }
  // The refused identifier is ignored by leaveZone.
  EXPECT_EQ(run("B.leaveZone(b, -1, P)"), "");
}

TEST_F(CameraClasses, CameraComponentsHandOutTheirMembersByType) {
  hxGameEntity* cameraEntity = nullptr;
  hxGameEntityComponentCamera* camera = makeCamera(&cameraEntity, "camera");
  auto* rail = makeRail("anim/track.pts", "anim/move.clip");
  hxGameEntity* other = make("other");
  // A component of the follow-controller type, on an entity of its own, gives a component that is
  // neither camera nor rail.
  auto* follow = addComponent<hxGameEntityComponent>(other, TypeCameraFollowController, 1, {});
  other->endAddingComponents();
  setGlobal("cam", camera);
  setGlobal("r", rail);
  setGlobal("o", follow);
  setGlobal("gfx", camera->getCamera());
  // The const_cast is there only to pass the const point list to setGlobal.
  setGlobal("track", const_cast<hxPointList*>(rail->getTrackingPath()));
  setGlobal("path", rail->getCameraPath());
  ASSERT_NE(camera->getCamera(), nullptr);
  ASSERT_NE(rail->getTrackingPath(), nullptr);
  run("C = GameEntityComponentCamera R = GameEntityComponentCameraRail");
  // Each getter accepts either camera component: on the rail, getCamera gives the tracking path,
  // and on the camera, getTrackingPath gives the graphics camera.
  EXPECT_EQ(run("return C.getCamera(cam) == gfx, C.getCamera(r) == track, R.getTrackingPath(cam) == gfx"),
            "true,true,true");
  EXPECT_EQ(run("return R.getTrackingPath(r) == track, R.getCameraPath(r) == path"), "true,true");
  log.clear();
  // A component of neither type, or a rail getter whose member the camera lacks, gives a null
  // pointer and logs the type it was called on.
  EXPECT_EQ(run("return C.getCamera(o), R.getCameraPath(cam)"), "null,null");
  EXPECT_TRUE(log.contains("of type 14"));
  EXPECT_TRUE(log.contains("of type 11"));

  // The two evaluations are the rail's transform at 0 and at the clip's length, in pool entries.
  Matrix4x4 start, end;
  rail->evaluatePathTransform(&start, 0.0f);
  rail->evaluatePathTransform(&end, 2.0f);
  // The matrix is printed with %.14g, one element at a time separated by spaces, so the text can
  // be compared with X's output.
  auto text = [](const Matrix4x4& m) {
    std::string t;
    for (int i = 0; i < 16; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, "%.14g", double(m.m[i]));  // as Lua writes numbers
      t += (i ? " " : "") + std::string(number);
    }
    return t;
  };
  // The script results are matrices in the host's pool, printed through X.
  EXPECT_EQ(run("return X(R.evaluateCameraPathTransformAtStart(r))"), text(start));
  EXPECT_EQ(run("return X(R.evaluateCameraPathTransformAtEnd(r))"), text(end));
}

TEST_F(CameraClasses, NullObjectsGiveTheFallbacks) {
  run("C = GameEntityComponentCamera R = GameEntityComponentCameraRail");
  // The arguments after the object for each blender function. Functions not listed get ", 1, 1,
  // 1".
  auto arguments = [](const std::string& f) -> std::string {
    if (f == "enterZone") return ", 0, I, H, {c1, c2}, {1, 1}, P";
    if (f == "enterZoneRail") return ", 0, I, {c1, c2}, {1, 1}, nil, nil, P";
    if (f == "leaveZone") return ", 0, P";
    if (f == "setZonePosition") return ", P";
    if (f == "addCombatTarget") return ", 1, P, 1, 1, 1, 1";
    return ", 1, 1, 1";
  };
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptGameCameraBlenderFallbacks(&count);
  // Every blender function is called once with nil and once with 0 as the blender. The camera
  // class is called only with nil, and with no further arguments.
  expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, "GameCameraBlender", fallbacks,
                        count, {"nil", "0"}, arguments);
  fallbacks = hxScriptCameraFallbacks(&count);
  expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, "GameEntityComponentCamera",
                        fallbacks, count, {"nil"}, [](const std::string&) { return std::string(); });
  // The rail's matrices print as the identity's elements.
  fallbacks = hxScriptCameraRailFallbacks(&count);
  for (uint32_t i = 0; i < count; ++i) {
    log.clear();
    const std::string f = fallbacks[i].function, expected = fallbacks[i].result;
    // A result of "identity" means the function returns a matrix, so it is printed through X and
    // compared with the sixteen elements of the identity.
    const std::string chunk = expected == "identity" ? "return X(R." + f + "(nil))" : "return R." + f + "(nil)";
    EXPECT_EQ(run(chunk), expected == "identity" ? "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1" : expected) << f;
    // Each null call must also log a message that names GameEntityComponent.
    EXPECT_TRUE(log.contains("GameEntityComponent")) << f;
  }
}

}  // namespace
