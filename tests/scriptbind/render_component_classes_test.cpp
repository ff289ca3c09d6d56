// The Mesh, OffsetedMesh and Light component classes against real components in a world with a
// render scene (the SkeletalMesh fixture's, whose body model the meshes show): node scale and
// visibility, the offset setters, the light record's setters, a SkeletalMesh as a Mesh, and
// the fallbacks of null components, other types and a row that cannot be scaled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/framework/world.h"
#include "engine/render/light.h"
#include "engine/render/scene/components/light_components.h"
#include "engine/render/scene/render_scene.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/anim/components/skeletal_mesh_fixture.h"
#include "tests/support/script_host.h"

// A namespace of the file's own: its helpers share names with the animation classes' tests.
namespace {
namespace render_classes {

// The float's 32 raw bits, widened to uint64 so that light() can pass floats as properties beside
// its integer zeros.
uint64_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Fixture over SkeletalMeshFixture that registers constructors for the Mesh, OffsetedMesh and
// Light types on the base fixture's manager. It then starts a host and binds M, O and Li. Each
// helper below makes a new entity in the world.
class RenderComponentClasses : public SkeletalMeshFixture, protected TestScriptHost {
 protected:
  void SetUp() override {
    SkeletalMeshFixture::SetUp();
    // After a fatal failure in the base SetUp, nothing is registered and no host is started.
    if (HasFatalFailure()) return;
    manager->registerComponentType(TypeMesh, hxConstructComponent<hxGameEntityComponentMesh>);
    manager->registerComponentType(TypeOffsetedMesh, hxConstructComponent<hxGameEntityComponentOffsetedMesh>);
    manager->registerComponentType(TypeLight, hxConstructComponent<hxGameEntityComponentLight>);
    ASSERT_TRUE(startHost());
    // A chunk that returns nothing gives "", so these ASSERT_EQs check that the setup chunks ran.
    ASSERT_EQ(run("M = GameEntityComponentMesh O = GameEntityComponentOffsetedMesh Li = GameEntityComponentLight"), "");
    ASSERT_EQ(run(kScriptPrintHelpers), "");
  }
  void TearDown() override {
    stopHost();
    SkeletalMeshFixture::TearDown();
  }


  // A component on a new entity placed in the world at `at`.
  template <typename T>
  T* placed(uint32_t type, const std::vector<Property>& properties, const Matrix4x4& at, const char* name) {
    // The component is built from its properties and added to a new named entity. Adding is closed
    // with endAddingComponents, then the entity is put in the world at `at`. A failed add is a
    // test failure, yet the component is still returned.
    T* made = component<T>(type, properties);
    hxGameEntity* entity = make(name);
    entity->addComponent(made);
    entity->endAddingComponents();
    EXPECT_TRUE(world->addEntityImmediate(entity, at));
    return made;
  }
  hxGameEntityComponentMesh* mesh(const Matrix4x4& at = hxMatrix4x4Identity()) {
    return placed<hxGameEntityComponentMesh>(TypeMesh, {"engine/l/body.lod"}, at, "mesh");
  }
  hxGameEntityComponentOffsetedMesh* offseted(const Matrix4x4& at = hxMatrix4x4Identity()) {
    return placed<hxGameEntityComponentOffsetedMesh>(TypeOffsetedMesh, {"engine/l/body.lod"}, at, "offseted");
  }
  hxGameEntityComponentLight* light(const Matrix4x4& at = hxMatrix4x4Identity()) {
    // Eight properties: integer zeros at positions 0 and 4, and the floats 1, 1, 1, 30, 5 and 0.5
    // given as their bit patterns.
    return placed<hxGameEntityComponentLight>(
        TypeLight, {uint64_t(0), bitsOf(1), bitsOf(1), bitsOf(1), uint64_t(0), bitsOf(30), bitsOf(5), bitsOf(0.5f)}, at,
        "light");
  }

  // Length of a row's first three elements, the scale of that axis. Element 3 of the row is left
  // out.
  static float rowLength(const Matrix4x4& m, int row) {
    const float* r = m.m + 4 * row;
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  }

};

// A quarter turn about z, then a move to (10, 0, 0).
Matrix4x4 turnedAt10() { return {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}}; }

TEST_F(RenderComponentClasses, ScaleSetsTheAxisLengthsAndKeepsDirectionsAndTranslation) {
  // With scale 2 each unit row becomes length 2 and keeps its direction, giving 0 2 0, -2 0 0 and
  // 0 0 2, while 10 0 0 stays.
  hxGameEntityComponentMesh* m = mesh(turnedAt10());
  setGlobal("m", m);
  ASSERT_EQ(run("M.setSceneNodeScale(m, Vector3.create(2, 2, 2)) return X(M.getSceneNodeTransform(m))"),
            "0 2 0 0 -2 0 0 0 0 0 2 0 10 0 0 1");
  // Again with another scale per axis: the lengths are set, not multiplied.
  ASSERT_EQ(run("M.setSceneNodeScale(m, Vector3.create(1, 3, 0.5)) return X(M.getSceneNodeTransform(m))"),
            "0 1 0 0 -3 0 0 0 0 0 0.5 0 10 0 0 1");
  // A row of length 0, or a scale that gives no finite ratio, leaves its row as it is.
  m->sceneNode->world.m[0] = m->sceneNode->world.m[1] = m->sceneNode->world.m[2] = 0;
  // Row 0, now zero, cannot reach length 4. Row 1 has scale 1/0, infinity, which gives no finite
  // ratio. Only row 2 changes, from 0.5 to 2, and each skipped row logs once.
  log.clear();
  EXPECT_EQ(run("M.setSceneNodeScale(m, Vector3.create(4, 1 / 0, 2)) return X(M.getSceneNodeTransform(m))"),
            "0 0 0 0 -3 0 0 0 0 0 2 0 10 0 0 1");
  EXPECT_TRUE(log.contains("leaves row 0"));
  EXPECT_TRUE(log.contains("leaves row 1"));
}

TEST_F(RenderComponentClasses, VisibilityFollowsLuaTruthAndLeavesTheSceneBit) {
  hxGameEntityComponentMesh* m = mesh();
  setGlobal("m", m);
  // A new mesh node starts both shown and in the scene.
  ASSERT_EQ(m->sceneNode->flags & (hxSceneNodeShown | hxSceneNodeInScene), hxSceneNodeShown | hxSceneNodeInScene);
  struct Case {
    const char* value;
    uint32_t shown;
  };
  // Lua treats only false and nil as false, so 0 shows the node like true. The in-scene bit stays
  // set in every case.
  for (const Case& c :
       {Case{"false", 0}, Case{"0", hxSceneNodeShown}, Case{"nil", 0}, Case{"true", hxSceneNodeShown}}) {
    run(std::string("M.setSceneNodeVisible(m, ") + c.value + ")");
    EXPECT_EQ(m->sceneNode->flags & hxSceneNodeShown, c.shown) << c.value;
    EXPECT_NE(m->sceneNode->flags & hxSceneNodeInScene, 0u) << c.value;
  }
}

TEST_F(RenderComponentClasses, ASkeletalMeshIsHiddenAndScaledAsAMesh) {
  // The skeletal mesh at turnedAt10 is driven through the Mesh class. Every row must come out at
  // length 2, with x translation 10 kept.
  Body b = body(UpdateModeNone, false, false, turnedAt10());
  setGlobal("s", b.mesh);
  ASSERT_EQ(run("M.setSceneNodeVisible(s, false) M.setSceneNodeScale(s, Vector3.create(2, 2, 2))"), "");
  EXPECT_EQ(b.mesh->sceneNode->flags & hxSceneNodeShown, 0u);
  for (int row = 0; row < 3; ++row) EXPECT_FLOAT_EQ(rowLength(b.mesh->sceneNode->world, row), 2.0f) << row;
  EXPECT_EQ(b.mesh->sceneNode->world.m[12], 10.0f);
}

TEST_F(RenderComponentClasses, OffsetSettersReplaceTheWholeOffsetAndMoveTheNode) {
  // An identity rotation with the entity moved to x = 5.
  hxGameEntityComponentOffsetedMesh* o = offseted({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}});
  setGlobal("o", o);
  // (0, 90, 0) sets a quarter turn about y. Row 0 becomes (0, 0, -1) and row 2 becomes (1, 0, 0),
  // while row 1 stays (0, 1, 0).
  ASSERT_EQ(run("O.setOffsetRotation(o, Vector3.create(0, 90, 0))"), "");
  const Matrix4x4& r = o->offset;
  EXPECT_NEAR(r.m[0], 0, 1e-6f);
  EXPECT_NEAR(r.m[2], -1, 1e-6f);
  EXPECT_NEAR(r.m[8], 1, 1e-6f);
  EXPECT_NEAR(r.m[10], 0, 1e-6f);
  EXPECT_EQ(r.m[5], 1.0f);
  // The node follows at once: offset x the entity's transform.
  EXPECT_NEAR(o->sceneNode->world.m[2], -1, 1e-6f);
  EXPECT_NEAR(o->sceneNode->world.m[12], 5, 1e-6f);

  // Each setter replaces the whole offset. After the translation setter the earlier rotation and
  // scale are gone, leaving identity axes with translation 1 2 3.
  ASSERT_EQ(run("O.setOffsetScale(o, Vector3.create(2, 3, 4)) O.setOffsetTranslation(o, Vector3.create(1, 2, 3)) "
                "return X(O.getOffset(o)), V(O.getOffsetTranslation(o))"),
            "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1,1 2 3");
  // Offset translation (1, 2, 3) plus the entity's 5 in x gives 6 2 3.
  EXPECT_EQ(run("return X(M.getSceneNodeTransform(o))"), "1 0 0 0 0 1 0 0 0 0 1 0 6 2 3 1");
  // setOffset replaces the translation too. The node is scale 2 with only the entity's x of 5.
  ASSERT_EQ(run("O.setOffset(o, Matrix4x4.createScale(2, 2, 2)) return X(M.getSceneNodeTransform(o))"),
            "2 0 0 0 0 2 0 0 0 0 2 0 5 0 0 1");
}

TEST_F(RenderComponentClasses, LightSettersWriteTheRecordUnnormalisedUntilTheNextTransform) {
  hxGameEntityComponentLight* l = light();
  setGlobal("l", l);
  // Direction (0, 0, 2) is stored unnormalised in row 2 with w 0, and the position in row 3 with w
  // 1.
  ASSERT_EQ(run("Li.setColor(l, Vector3.create(0.5, 0.25, 2)) Li.setDirection(l, Vector3.create(0, 0, 2)) "
                "Li.setPosition(l, Vector3.create(1, 2, 3)) Li.setAtten(l, 0.75) Li.setShadowDistance(l, 40) "
                "Li.setShadowFadeOutDistance(l, 8) Li.setShadowBackOffDistance(l, 12) Li.setShadowAlpha(l, 0.3)"),
            "");
  const hxLight* r = l->light;
  EXPECT_EQ(r->color[0], 0.5f);
  EXPECT_EQ(r->color[1], 0.25f);
  EXPECT_EQ(r->color[2], 2.0f);
  const float direction[4] = {0, 0, 2, 0}, position[4] = {1, 2, 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r->world.m[8 + i], direction[i]) << i;
    EXPECT_EQ(r->world.m[12 + i], position[i]) << i;
  }
  EXPECT_EQ(r->attenuation, 0.75f);
  EXPECT_EQ(r->shadowDistance, 40.0f);
  EXPECT_EQ(r->shadowFadeOutDistance, 8.0f);
  EXPECT_EQ(r->shadowBackOffDistance, 12.0f);
  EXPECT_EQ(r->shadowAlpha, 0.3f);
  // The entity's next transform replaces the position.
  ASSERT_TRUE(l->owner->setWorldTransform({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}}));
  EXPECT_EQ(r->world.m[12], 7.0f);
  EXPECT_EQ(r->world.m[14], 9.0f);
}

TEST_F(RenderComponentClasses, NullComponentsAndOtherTypesGiveTheFallbacks) {
  hxGameEntityComponentMesh* m = mesh();
  hxGameEntityComponentLight* l = light();
  setGlobal("m", m);
  setGlobal("l", l);
  // Each class is paired with its fallback table, whose entries give a function name and result,
  // and with a global holding a component of another type.
  struct Class {
    const char* name;
    const hxScriptFallback* (*fallbacks)(uint32_t*);
    const char* other;  // a component of another type
  };
  const Class classes[] = {{"GameEntityComponentMesh", hxScriptMeshFallbacks, "l"},
                           {"GameEntityComponentOffsetedMesh", hxScriptOffsetedMeshFallbacks, "m"},
                           {"GameEntityComponentLight", hxScriptLightFallbacks, "m"}};
  // Copies of the node's matrix and the light record, compared byte for byte at the end. No
  // refused call may write to either.
  const Matrix4x4 node = m->sceneNode->world;
  const hxLight record = *l->light;
  for (const Class& c : classes) {
    uint32_t count = 0;
    const hxScriptFallback* fallbacks = c.fallbacks(&count);
    for (const char* object : {"nil", c.other}) {
      for (uint32_t i = 0; i < count; ++i) {
        log.clear();
        const std::string f = fallbacks[i].function, expected = fallbacks[i].result;
        // Every setter gets a value it accepts: a matrix, a vector or a number.
        const bool number = f == "setSceneNodeVisible" || f == "setAtten" || f == "setShadowAlpha" ||
                            f.find("Distance") != std::string::npos;
        // setOffset needs a matrix. The visibility, attenuation, alpha and distance setters take
        // the number 3, and all others a vector.
        const std::string argument = f == "setOffset" ? "Matrix4x4.createScale(3, 3, 3)"
                                     : number          ? "3"
                                                       : "Vector3.create(3, 3, 3)";
        // Setters get the argument after the object, getters only the object.
        const bool setter = f.rfind("set", 0) == 0;
        const std::string call = std::string(c.name) + "." + f + "(" + object + (setter ? ", " + argument : "") + ")";
        // A fallback of "identity" is printed with X and "(0, 0, 0)" with V. "none" means the call
        // returns nothing, so the chunk prints "". Any other fallback is compared as written.
        const std::string chunk = expected == "identity"    ? "return X(" + call + ")"
                                  : expected == "(0, 0, 0)" ? "return V(" + call + ")"
                                                            : "return " + call;
        const std::string shown = expected == "identity"    ? "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
                                  : expected == "(0, 0, 0)" ? "0 0 0"
                                  : expected == "none"      ? ""
                                                            : expected;
        EXPECT_EQ(run(chunk), shown) << chunk;
        // Every refusal, for nil and for the other type alike, logs a line that names its class.
        EXPECT_TRUE(log.contains(std::string(c.name) + ".")) << chunk;
      }
    }
  }
  EXPECT_EQ(std::memcmp(&node, &m->sceneNode->world, sizeof node), 0);
  EXPECT_EQ(std::memcmp(&record, l->light, sizeof record), 0);
}

}  // namespace render_classes
}  // namespace
