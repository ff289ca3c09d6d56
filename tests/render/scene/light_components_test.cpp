// Light, StaticLight, ReflectionProbe, LightProbeVolume, VisibilityCell, Locator and Line
// components on real entities in a world with a real render scene and light manager, with
// textures, probe grids and point lists written by the content writers. Every test ends with
// heap A and the texture and point-list caches back at their start and no device object alive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/line_points_cache.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/framework/world_systems.h"
#include "engine/render/frustum.h"
#include "engine/render/light.h"
#include "engine/render/scene/components/light_components.h"
#include "engine/render/scene/components/marker_components.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/scene_module.h"
#include "engine/render/texture_cache.h"
#include "tools/content/framework_files.h"
#include "tests/physics/box_frustum.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/texture_file.h"
#include "tests/support/test_heap.h"

namespace {

using Light = hxGameEntityComponentLight;
using StaticLight = hxGameEntityComponentStaticLight;
using Probe = hxGameEntityComponentReflectionProbe;
using Volume = hxGameEntityComponentLightProbeVolume;
using Cell = hxGameEntityComponentVisibilityCell;
using Locator = hxGameEntityComponentLocator;
using Line = hxGameEntityComponentLine;

// Each property word carries a float's 32 bits in its low half, and the marker in the upper half
// makes any reader of the whole 64-bit word see a different number. Integer arguments convert
// first, so bitsOf(1) carries the bits of 1.0f.
uint64_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return 0xABCD000000000000ull | u;  // the high bits are not the value's
}

// Row-vector layout: m[0], m[5] and m[10] hold the scale and m[12..14] the translation. For
// example, scaleAt(2, 1, 1, 5, 0, 0) gives m[0] = 2 and m[12] = 5, and the tests read both back as
// a probe radius of 2 centred at x = 5.
Matrix4x4 scaleAt(float sx, float sy, float sz, float x = 0, float y = 0, float z = 0) {
  return {{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, x, y, z, 1}};
}

// Turns local +Z into world +X (a quarter turn about Y), then moves to (x, y, z).
Matrix4x4 facingX(float x, float y, float z) { return {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1}}; }

// Every ray built here has 1000 as its third member, which is far more than any hit distance these
// tests expect.
hxRay rayOf(Vector3 origin, Vector3 direction) { return {origin, direction, 1000.0f}; }

// The override starts zeroed and strncpy copies at most size - 1 bytes, so the last byte stays
// zero and the text is always terminated. Longer text is cut short.
hxComponentOverride stringOverride(uint32_t kind, const char* text) {
  hxComponentOverride o{};
  o.kind = kind;
  std::strncpy(o.value.string, text, sizeof(o.value.string) - 1);
  return o;
}

// Fills floats in order from index 0 and leaves the rest zero. The callers pass at most three
// values.
hxComponentOverride floatOverride(uint32_t kind, std::vector<float> values) {
  hxComponentOverride o{};
  o.kind = kind;
  for (size_t i = 0; i < values.size(); ++i) o.value.floats[i] = values[i];
  return o;
}

// Builds an entity manager, a world manager and one world with a render scene on the fixture's
// engine. TearDown then checks that nothing stayed registered, cached or allocated in heap A.
class LightComponents : public EngineTest {
 protected:
  // Content is written before anything loads it. The systems table is filled before manager->init
  // and worlds->init, which receive &systems, and components are registered only after the manager
  // is initialised.
  void SetUp() override {
    ASSERT_TRUE(start());
    const std::vector<uint8_t> cube = TextureFile::laidOut(3, 2, 2, 1, 6, hxGpuFormatR8G8B8A8Unorm).bytes();
    write("engine/t/sky.tex_win_d3d", cube);
    write("engine/t/dusk.tex_win_d3d", cube);
    // The first argument is the grid version, followed by the counts: grid1 is 2 x 2 x 2 and grid2
    // is 3 x 1 x 1, and the tests check nx == 3 on it. grid2 holds fewer probes, so its block is
    // smaller.
    write("engine/g/grid1.prb", probeGridFile(1, 2, 2, 2));
    write("engine/g/grid2.prb", probeGridFile(2, 3, 1, 1));
    // path.pts holds two points and other.pts one; the line test checks these counts.
    write("engine/p/path.pts", pointListFile({{1, 2, 3}, {4, 5, 6}}));
    write("engine/p/other.pts", pointListFile({{7, 8, 9}}));
    // Fills table_, including the sequence targets that the colour test calls through.
    hxRenderSceneModule.registerWorldSystems(&table_);
    lines.init(&files, heap.get());
    systems.gfxEngine = engine.get();
    systems.worldSystems = &table_;
    systems.entityManager = manager.get();
    systems.worldManager = worlds.get();
    systems.fileSystem = &files;
    systems.linePointsCache = &lines;
    manager->init(&systems, heap.get());
    worlds->init(&systems, heap.get());
    hxRenderSceneModule.registerComponents(manager.get());
    // Both baselines are taken after the managers are set up but before the world exists, so
    // whatever the world and its components allocate must be given back by TearDown.
    freeA = freeBytesA();
    texturesAtStart = engine->textureCache.textures.map.count;
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->renderScene, nullptr);
    // lm points into the world's render scene and stays valid only until hxGameWorld::destroy in
    // TearDown.
    lm = &world->renderScene->lightManager;
  }

  // Every live entity in the pool is first taken out of its world, which unregisters its
  // components from the light manager, and then destroyed. The registration sum is checked before
  // the world, and with it lm, is destroyed; the cache and heap checks follow.
  void TearDown() override {
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone) {
        if (hxGameWorld* w = entity.getWorld()) w->removeEntityImmediate(&entity);
        manager->destroyEntity(entity.handle);
      }
    // Lights, probes and volumes together must be zero once every entity has left the world.
    EXPECT_EQ(lm->lights.size + lm->probeKeys.size + lm->volumeKeys.size, 0u) << "something stayed registered";
    hxGameWorld::destroy(world);
    EXPECT_EQ(engine->textureCache.textures.map.count, texturesAtStart) << "a texture reference was kept";
    EXPECT_EQ(lines.lists.map.count, 0u) << "a point list was kept";
    EXPECT_EQ(freeBytesA(), freeA) << "heap A memory was kept";
  }

  // Verifies heap A's consistency as well as measuring it. A failed verify fails the test, and the
  // zeroed stats then give 0.
  uint64_t freeBytesA() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&engine->heapA, &stats));
    return stats.freeBytes;
  }

  // A component of type on a new entity with a transform, initialised with values/kinds.
  template <typename T>
  T* make(uint32_t type, std::vector<uint64_t> values = {}, std::vector<uint32_t> kinds = {}) {
    // The entity has a transform but no world until add() places it.
    hxGameEntity* entity = manager->createEntity("light", 1);
    EXPECT_NE(entity, nullptr);
    auto* component = static_cast<T*>(manager->createComponent(type, 0x4C495445));
    EXPECT_NE(component, nullptr);
    // Missing kinds are padded with 0, the kind every plain-number case here uses, so values and
    // kinds stay parallel arrays of the same length.
    kinds.resize(values.size(), 0);
    component->init(&systems, heap.get(), values.data(), kinds.data(), uint32_t(values.size()));
    // The component is attached only after init, so init cannot see the entity.
    entity->addComponent(component);
    return component;
  }
  // A Light of kind 0 with colour (r, g, b); casts shadows when shadows is set.
  Light* light(float r, bool shadows, float backOff = 7.0f) {
    // Eleven words: kind, r, g, b, shadow flag, shadow distance, fade-out distance, shadow alpha,
    // 1, back-off and description word. The first test reads each of these back from the record
    // except the 1.
    return make<Light>(TypeLight, {0, bitsOf(r), bitsOf(0.5f), bitsOf(0.25f), shadows ? 1u : 0u, bitsOf(40.0f),
                                   bitsOf(50.0f), bitsOf(0.75f), 1, bitsOf(backOff), 0xDEADBEEF});
  }
  // ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on after a
  // failure.
  void add(hxGameEntityComponent* c, const Matrix4x4& at = hxMatrix4x4Identity()) {
    ASSERT_TRUE(world->addEntityImmediate(c->owner, at));
  }
  void remove(hxGameEntityComponent* c) { ASSERT_TRUE(world->removeEntityImmediate(c->owner)); }
  // A component that was never added to a world skips the removal and is destroyed straight away.
  void destroy(hxGameEntityComponent* c) {
    if (c->owner->getWorld()) remove(c);
    manager->destroyEntity(c->owner->handle);
  }
  // The slots are pre-filled with -1 so that a slot the component leaves untouched shows up. The
  // tests compare the four floats as centre x, y, z and radius.
  std::vector<float> sphereOf(hxGameEntityComponent* c, uint32_t* answer) {
    float s[4] = {-1, -1, -1, -1};
    *answer = c->getBoundingSphere(s);
    return {s[0], s[1], s[2], s[3]};
  }
  // Gives 0 once the texture's key has left the cache.
  uint64_t textureRefs(hxTexture* t) {
    auto* entry = engine->textureCache.textures.find(t->key);
    return entry ? entry->referenceCount : 0;
  }

  hxWorldSystemTable table_{};
  // 8 << 20 bytes, 8 MiB, for the components and the manager.
  TestHeap heap{8 << 20};
  hxLinePointsCache lines;
  hxGameEngineSystems systems{};
  // Owned by unique_ptr, so the managers outlive TearDown's world destruction and are freed with
  // the fixture.
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  std::unique_ptr<hxGameWorldManager> worlds = std::make_unique<hxGameWorldManager>();
  hxGameWorld* world = nullptr;
  hxSceneLightManager* lm = nullptr;
  uint64_t freeA = 0;
  uint64_t texturesAtStart = 0;
};

// ---- Light ----

TEST_F(LightComponents, KindZeroLightIsFilledRegisteredCastersFirstAndUnregistered) {
  // The plain light is created and added first, yet the manager still puts the caster at index 0.
  Light* plain = light(0.1f, false);
  Light* caster = light(0.9f, true);
  // Read before add(), so every field checked below comes from init alone, not from registration.
  const hxLight& r = *caster->light;
  EXPECT_EQ(caster->priority, uint32_t(PriorityDefault));
  EXPECT_EQ(caster->getQueryCategory(), 1u);
  EXPECT_EQ(caster->queryFlag(), 1u);
  EXPECT_EQ(r.kind, 0u);
  // Tag 4 appears whatever the properties are; the bad-property test checks it in every case.
  EXPECT_EQ(r.tag, 4u);
  EXPECT_EQ(r.flags, hxLightCastsShadow | hxLightDescribed);
  EXPECT_EQ(r.color[0], 0.9f);
  EXPECT_EQ(r.color[2], 0.25f);
  EXPECT_EQ(r.shadowDistance, 40.0f);
  EXPECT_EQ(r.shadowFadeOutDistance, 50.0f);
  EXPECT_EQ(r.shadowAlpha, 0.75f);
  EXPECT_EQ(r.shadowBackOffDistance, 7.0f);
  EXPECT_EQ(r.descriptionWord, 0xDEADBEEFu);
  EXPECT_EQ(r.world.m[10], 0.0f) << "row 2 starts zero";

  add(plain);
  // Row 2 of facingX(1, 2, 3) is (1, 0, 0), so the light's direction is world +X, and m[12] is the
  // x of 1.
  add(caster, facingX(1, 2, 3));
  ASSERT_EQ(lm->lights.size, 2u);
  EXPECT_EQ(lm->lights[0], caster->light) << "the shadow caster goes first";
  EXPECT_TRUE(caster->light->flags & hxLightRegistered);
  EXPECT_EQ(caster->light->world.m[8], 1.0f) << "the direction is the entity's Z axis";
  EXPECT_EQ(caster->light->world.m[12], 1.0f);
  // Moving the entity rewrites the registered record in place: y = 5 lands in m[13] without
  // removing and adding again.
  caster->owner->setWorldTransform(scaleAt(1, 1, 1, 4, 5, 6));
  EXPECT_EQ(caster->light->world.m[13], 5.0f);

  // The plain light stays, so the count drops from 2 to 1, and the caster's registered flag is
  // cleared.
  remove(caster);
  EXPECT_EQ(lm->lights.size, 1u);
  EXPECT_FALSE(caster->light->flags & hxLightRegistered);
}

// Only kind 0 reaches the light manager; every record starts zeroed with the back-off 20.0 and
// tag 4, and a missing or non-number property is logged.
TEST_F(LightComponents, BadPropertiesGiveAZeroedRecordThatIsLoggedAndKeepsBackOff) {
  // The property word holds the address of a literal; a matching PropertyString kind marks it as
  // text.
  const uint64_t text = reinterpret_cast<uintptr_t>("engine/l/light.lod");
  struct Case {
    const char* name;
    std::vector<uint64_t> values;
    std::vector<uint32_t> kinds;
    bool registers;
    uint32_t kind;
    float green;
    const char* logged;
  } cases[] = {
      {"kind 1", {1, bitsOf(1.0f), bitsOf(1.0f), bitsOf(1.0f)}, {}, false, 1, 0, nullptr},
      {"string kind (re-initialised)", {text}, {PropertyString}, false, 0xFFFFFFFFu, 0, "string"},
      {"only property 0", {0}, {}, true, 0, 0, "1 properties"},
      {"string colour", {0, text}, {0, PropertyString}, true, 0, 0, "2 properties"},
      {"no property 9", {0, bitsOf(1), bitsOf(1), bitsOf(1), 0, 0, 0, 0, 0}, {}, true, 0, 1, "9 properties"},
  };
  // Each case builds, adds, probes and destroys its own light, so every case starts with an empty
  // light manager and a cleared log.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Light* l = make<Light>(TypeLight, c.values, c.kinds);
    ASSERT_NE(l->light, nullptr);
    EXPECT_EQ(l->light->kind, c.kind);
    EXPECT_EQ(l->light->tag, 4u);
    EXPECT_EQ(l->light->shadowBackOffDistance, 20.0f);
    EXPECT_EQ(l->light->color[1], c.green);
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    // Facing +X from the origin, the shaft covers x = 0..3, so the ray from (1, -1, 0) along +Y
    // crosses it when the light is registered.
    add(l, facingX(0, 0, 0));
    EXPECT_EQ(lm->lights.size, c.registers ? 1u : 0u);
    float t = -1;
    const hxRay ray = rayOf({1, -1, 0}, {0, 1, 0});
    EXPECT_EQ(l->rayTest(nullptr, &ray, &t), c.registers ? 1u : 0u) << "only a kind-0 light is hit";
    destroy(l);
  }
}

// The arrow of a light at (2, 0, 0) pointing along +X (local: shaft 0..3, tip 3..3.75 along d).
TEST_F(LightComponents, ArrowRayAndFrustumTests) {
  // Placed at (2, 0, 0) and facing +X, the shaft spans x = 2..5 and the tip x = 5..5.75.
  Light* l = light(1, false);
  add(l, facingX(2, 0, 0));
  struct Case {
    const char* name;
    Vector3 origin, direction;
    uint32_t hit;
    float t;
  } rays[] = {
      {"across the shaft", {3, -1, 0}, {0, 1, 0}, 1, 0.9f},
      {"across the tip only", {5.1f, -1, 0}, {0, 1, 0}, 1, 1.0f - 0.2f * (1.0f - 0.1f / 0.75f)},
      // From behind and along the direction: the shaft's t (0.9) is below the tip base's (1.0).
      {"slanted, through the shaft then the tip's base", {4, -1, 0}, {1, 1, 0}, 1, 0.9f},
      {"past the apex", {6.0f, -1, 0}, {0, 1, 0}, 0, 0},
      {"beside the arrow", {3, -1, 0.5f}, {0, 1, 0}, 0, 0},
  };
  // The shaft's radius is 0.1, since a ray from y = -1 meets it at t = 0.9. At x = 5.1 the tip is
  // 0.1 into its 0.75 length, and its radius narrows from 0.2: 0.2 * (1 - 0.1 / 0.75) ≈ 0.173, so
  // t ≈ 0.827.
  for (const Case& c : rays) {
    SCOPED_TRACE(c.name);
    const hxRay ray = rayOf(c.origin, c.direction);
    float t = -1;
    EXPECT_EQ(l->rayTest(nullptr, &ray, &t), c.hit);
    if (c.hit) {
      // A loose tolerance, because the tip's expected t is a float expression.
      EXPECT_NEAR(t, c.t, 1e-4f);
    }
  }
  struct Box {
    const char* name;
    Vector3 lo, hi;
    uint32_t hit;
  } boxes[] = {
      {"only the tip", {5.2f, -0.5f, -0.5f}, {5.6f, 0.5f, 0.5f}, 1},
      {"only the shaft", {3, -0.5f, -0.5f}, {4, 0.5f, 0.5f}, 1},
      {"past the apex", {6, -0.5f, -0.5f}, {7, 0.5f, 0.5f}, 0},
  };
  // The tip-only box (5.2..5.6) and the shaft-only box (3..4) each touch one part, and 6..7 lies
  // past the apex at 5.75.
  for (const Box& b : boxes) {
    const hxFrustum f = boxFrustum(b.lo, b.hi);
    EXPECT_EQ(l->frustumTest(&f), b.hit) << b.name;
  }
  uint32_t answer = 0;
  // In local space the arrow is 3 + 0.75 = 3.75 long. Half of that gives both the centre along Z,
  // 1.875, and the radius, and the placement at x = 2 does not appear.
  EXPECT_EQ(sphereOf(l, &answer), (std::vector<float>{0, 0, 1.875f, 1.875f}));
  EXPECT_EQ(answer, 1u);

  // A zero or non-finite direction makes no arrow.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Zeroing m[9] and m[10] leaves the direction row as (0, 0, 0) or (NaN, 0, 0).
  for (float z : {0.0f, nan}) {
    Matrix4x4 flat = facingX(2, 0, 0);
    flat.m[8] = z, flat.m[9] = 0, flat.m[10] = 0;
    l->setWorldTransform(flat);
    const hxRay ray = rayOf({3, -1, 0}, {0, 1, 0});
    float t = -1;
    EXPECT_EQ(l->rayTest(nullptr, &ray, &t), 0u);
    // Even a 20-unit box around the light reports no overlap once the direction is unusable.
    const hxFrustum f = boxFrustum({-10, -10, -10}, {10, 10, 10});
    EXPECT_EQ(l->frustumTest(&f), 0u);
  }
}

// Kind 4 writes the colour and kind 8 the shadow distances; non-finite payloads and inert lights
// are refused. The sequence target writes one colour component of a Light and nothing else.
TEST_F(LightComponents, OverridesAndSequenceColourReachTheRecord) {
  // The red component starts at 0, so every colour seen later comes from the overrides.
  Light* l = light(0, false);
  hxComponentOverride colour = floatOverride(OverrideLightColour, {0.2f, 0.3f, 0.4f});
  ASSERT_NE(worlds->findComponentOverride(OverrideLightColour, TypeLight), nullptr);
  // The lookup gives a function that takes the systems table, the component and the override.
  worlds->findComponentOverride(OverrideLightColour, TypeLight)(&systems, l, &colour);
  EXPECT_EQ(l->light->color[2], 0.4f);
  hxComponentOverride shadows = floatOverride(OverrideLightShadowDistances, {11, 12});
  worlds->findComponentOverride(OverrideLightShadowDistances, TypeLight)(&systems, l, &shadows);
  EXPECT_EQ(l->light->shadowDistance, 11.0f);
  EXPECT_EQ(l->light->shadowFadeOutDistance, 12.0f);
  // One infinite component refuses the whole colour, so green keeps the earlier 0.3.
  hxComponentOverride bad = floatOverride(OverrideLightColour, {1, std::numeric_limits<float>::infinity(), 1});
  hxApplyLightColourOverride(&systems, l, &bad);
  EXPECT_EQ(l->light->color[1], 0.3f);
  EXPECT_TRUE(log.contains("non-finite colour"));

  // setLightColour takes an index: 1 writes green, and 3 lies outside the colour and changes
  // nothing, not even the attenuation next to it.
  ASSERT_NE(table_.sequenceTargets.setLightColour, nullptr);
  table_.sequenceTargets.setLightColour(l, 1, 0.625f);
  table_.sequenceTargets.setLightColour(l, 3, 9.0f);
  EXPECT_EQ(l->light->color[1], 0.625f);
  EXPECT_EQ(l->light->attenuation, 0.0f) << "index 3 is no colour";

  // A default-constructed Light was never initialised; the override only logs "inert" for it.
  Light inert;
  hxApplyLightShadowDistancesOverride(&systems, &inert, &shadows);
  EXPECT_TRUE(log.contains("inert"));
}

// A release while registered keeps the record (the light manager still reads it); the release
// after removal frees it.
TEST_F(LightComponents, LightReleasedWhileRegisteredKeepsItsRecord) {
  // The first release leaves the record because the manager still lists it. The second, after
  // removal, frees it and sets the pointer to null, so release may be called twice.
  Light* l = light(1, true);
  add(l);
  l->release(&systems, heap.get());
  ASSERT_NE(l->light, nullptr);
  EXPECT_EQ(lm->lights.size, 1u);
  remove(l);
  l->release(&systems, heap.get());
  EXPECT_EQ(l->light, nullptr);
}

// ---- StaticLight ----

TEST_F(LightComponents, StaticLightIsAPointThatRaysNeverHit) {
  // Four leading words, then the 16 matrix elements read into transform.
  std::vector<uint64_t> values = {9, 9, 9, 9};
  const Matrix4x4 placed = scaleAt(1, 1, 1, 1, 2, 3);
  for (float f : placed.m) values.push_back(bitsOf(f));
  StaticLight* s = make<StaticLight>(TypeStaticLight, values);
  EXPECT_EQ(std::memcmp(&s->transform, &placed, sizeof(placed)), 0);
  // A static light is never put into the light manager's list.
  add(s, scaleAt(1, 1, 1, 10, 0, 0));
  EXPECT_EQ(lm->lights.size, 0u);
  // The point is the local (1, 2, 3) moved by the entity's (10, 0, 0), which gives (11, 2, 3). The
  // "beside" box starts at x = 11.2 and misses it.
  const hxFrustum around = boxFrustum({10.5f, 1.5f, 2.5f}, {11.5f, 2.5f, 3.5f});
  const hxFrustum beside = boxFrustum({11.2f, 1.5f, 2.5f}, {12, 2.5f, 3.5f});
  EXPECT_EQ(s->frustumTest(&around), 1u);
  EXPECT_EQ(s->frustumTest(&beside), 0u);
  // The ray runs straight through (11, 2, 3) and still reports no hit.
  const hxRay ray = rayOf({11, 2, -5}, {0, 0, 1});
  float t = -1;
  EXPECT_EQ(s->rayTest(nullptr, &ray, &t), 0u);
  uint32_t answer = 0;
  EXPECT_EQ(sphereOf(s, &answer), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(answer, 1u);

  // A string in the matrix and too few properties: the identity's elements, logged.
  log.clear();
  // Only six words: word 4 gives m[0] = 2 and the string at word 5 leaves m[1] at the identity's
  // 0, as it does every element not supplied.
  std::vector<uint64_t> few = {0, 0, 0, 0, bitsOf(2), reinterpret_cast<uintptr_t>("x")};
  StaticLight* short_ = make<StaticLight>(TypeStaticLight, few, {0, 0, 0, 0, 0, PropertyString});
  EXPECT_EQ(short_->transform.m[0], 2.0f);
  EXPECT_EQ(short_->transform.m[1], 0.0f);
  EXPECT_EQ(short_->transform.m[5], 1.0f);
  EXPECT_EQ(short_->transform.m[15], 1.0f);
  EXPECT_TRUE(log.contains("6 properties"));
}

// ---- ReflectionProbe ----

TEST_F(LightComponents, ProbeRadiusFollowsScaleWhileItsRayRadiusStaysHalf) {
  // No properties, so the texture arrives only through the override.
  Probe* p = make<Probe>(TypeReflectionProbe);
  EXPECT_EQ(p->getQueryCategory(), 8u);
  const hxComponentOverride sky = stringOverride(OverrideReflectionTexture, "engine/t/sky.tex");
  worlds->findComponentOverride(OverrideReflectionTexture, TypeReflectionProbe)(&systems, p, &sky);
  ASSERT_NE(p->texture, nullptr);
  ASSERT_NE(p->texture->view, nullptr);
  // An X scale of 2 gives radius 2 and a translation of 5 gives centre x = 5.
  add(p, scaleAt(2, 1, 1, 5, 0, 0));
  ASSERT_EQ(lm->probeKeys.size, 1u);
  EXPECT_EQ(lm->probeKeys[0], p->texture->view);
  EXPECT_EQ(lm->probeSpheres[0].radius, 2.0f);
  EXPECT_EQ(lm->probeSpheres[0].center.x, 5.0f);
  // The registered sphere follows the entity: radius 3 and centre 6 after the move.
  p->owner->setWorldTransform(scaleAt(3, 1, 1, 6, 0, 0));
  EXPECT_EQ(lm->probeSpheres[0].radius, 3.0f);
  EXPECT_EQ(lm->probeSpheres[0].center.x, 6.0f);

  float t = -1;
  // Around centre 6 the ray sphere has radius 0.5: x = 6.4 is inside it and x = 6.6 outside, even
  // though the probe's radius is 3.
  const hxRay near = rayOf({6.4f, -5, 0}, {0, 1, 0});
  const hxRay far = rayOf({6.6f, -5, 0}, {0, 1, 0});
  EXPECT_EQ(p->rayTest(nullptr, &near, &t), 1u);
  EXPECT_EQ(p->rayTest(nullptr, &far, &t), 0u) << "the ray sphere is 0.5 whatever the scale";
  // The box starts at x = 8, inside 6 + 3 = 9, so only the scaled radius reaches it.
  const hxFrustum box = boxFrustum({8, -1, -1}, {9, 1, 1});
  EXPECT_EQ(p->frustumTest(&box), 1u) << "the frustum sphere is the probe's radius 3";

  // Released while registered, the probe keeps its texture reference.
  p->release(&systems, heap.get());
  // The release keeps the single cache reference while the probe is still registered.
  EXPECT_EQ(textureRefs(p->texture), 1u);
  remove(p);
  EXPECT_EQ(lm->probeKeys.size, 0u);
}

// Probes sharing a texture (and probes whose textures are missing: the null view) share one key;
// removal takes the first matching entry. A second kind-3 override releases the old texture,
// taking the probe out and back around the swap.
TEST_F(LightComponents, ProbesSharingKeysAndReplacedTextures) {
  // The missing texture gives both probes the same null view, so they share a key just as the
  // loaded one does.
  for (const char* name : {"engine/t/sky.tex", "engine/t/missing.tex"}) {
    SCOPED_TRACE(name);
    Probe* a = make<Probe>(TypeReflectionProbe);
    Probe* b = make<Probe>(TypeReflectionProbe);
    const hxComponentOverride o = stringOverride(OverrideReflectionTexture, name);
    hxApplyReflectionTextureOverride(&systems, a, &o);
    hxApplyReflectionTextureOverride(&systems, b, &o);
    // Both overrides resolve to the same cached texture object.
    EXPECT_EQ(a->texture, b->texture);
    add(a, scaleAt(1, 1, 1, 1, 0, 0));
    add(b, scaleAt(1, 1, 1, 2, 0, 0));
    ASSERT_EQ(lm->probeKeys.size, 2u);
    EXPECT_EQ(lm->probeKeys[0], lm->probeKeys[1]);
    remove(b);
    ASSERT_EQ(lm->probeKeys.size, 1u);
    // a sits at x = 1 and b at x = 2. Removing b dropped the first entry with the shared key, a's,
    // so b's sphere remains.
    EXPECT_EQ(lm->probeSpheres[0].center.x, 2.0f) << "b's removal took the first matching entry (a's)";
    destroy(a);
    destroy(b);
    // Destroying both probes gives back every texture they took.
    EXPECT_EQ(engine->textureCache.textures.map.count, texturesAtStart);
  }

  Probe* p = make<Probe>(TypeReflectionProbe);
  const hxComponentOverride sky = stringOverride(OverrideReflectionTexture, "engine/t/sky.tex");
  const hxComponentOverride dusk = stringOverride(OverrideReflectionTexture, "engine/t/dusk.tex");
  hxApplyReflectionTextureOverride(&systems, p, &sky);
  add(p);
  // The swap happens while registered: the probe leaves the manager, releases sky, takes dusk and
  // returns, so one key remains and only dusk is left in the cache.
  hxApplyReflectionTextureOverride(&systems, p, &dusk);
  EXPECT_EQ(engine->textureCache.textures.map.count, texturesAtStart + 1) << "the sky texture was released";
  ASSERT_EQ(lm->probeKeys.size, 1u);
  EXPECT_EQ(lm->probeKeys[0], p->texture->view) << "the new view is registered";
  uint32_t answer = 0;
  // Local sphere: centred at the origin, radius 1.
  EXPECT_EQ(sphereOf(p, &answer), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(answer, 1u);

  // A texture given while in the world takes effect at the next addToWorld; until then moving
  // that probe leaves the record of the registered probe sharing its view alone.
  Probe* late = make<Probe>(TypeReflectionProbe);
  // Added with no texture, so nothing is registered for it.
  add(late, scaleAt(1, 1, 1, 0, 0, 4));
  hxApplyReflectionTextureOverride(&systems, late, &dusk);
  EXPECT_EQ(lm->probeKeys.size, 1u);
  late->owner->setWorldTransform(scaleAt(1, 1, 1, 0, 0, 8));
  // p was added at the identity, and its registered centre stays at z = 0 while late moves.
  EXPECT_EQ(lm->probeSpheres[0].center.z, 0.0f);
  remove(late);
  // Only adding again registers late's new view, which raises the count to 2.
  add(late, scaleAt(1, 1, 1, 0, 0, 8));
  EXPECT_EQ(lm->probeKeys.size, 2u);

  // A probe without a texture is never registered, yet answers queries.
  Probe* bare = make<Probe>(TypeReflectionProbe);
  add(bare, scaleAt(1, 1, 1, 0, 0, 9));
  EXPECT_EQ(lm->probeKeys.size, 2u);
  const hxRay ray = rayOf({0, -5, 9}, {0, 1, 0});
  float t = -1;
  // bare sits at (0, 0, 9), and the ray from y = -5 meets its 0.5 sphere at t = 5 - 0.5 = 4.5.
  EXPECT_EQ(bare->rayTest(nullptr, &ray, &t), 1u);
  EXPECT_NEAR(t, 4.5f, 1e-5f);
}

// ---- LightProbeVolume and VisibilityCell ----

// A level names a version-1 grid of 2 x 2 x 2 probes (record i holding i): the block gets eight
// scalars of 1.0 and the offset word 384, is registered as the file places it and sampled.
TEST_F(LightComponents, LevelGridOverrideRegistersAVolumeTheManagerSamples) {
  // One volume component tagged VOLM whose four number properties the level then overrides.
  EntFile ent;
  ent.components = {{TypeLightProbeVolume, tag("VOLM"),
                     {EntFile::number(0, 1), EntFile::number(0, 2), EntFile::number(0, 3), EntFile::number(0, 4)}}};
  write("engine/e/volume.ent", ent.bytes());
  LvlFile lvl;
  lvl.version = 2;
  LvlFile::Entry e;
  e.path = "engine/e/volume.ent";
  e.name = "volume";
  // The level gives the grid path and replaces the parameters 1..4 with 5..8.
  e.components = {LvlFile::text(tag("VOLM"), TypeLightProbeVolume, OverrideProbeGrid, "engine/g/grid1.prb"),
                  LvlFile::words(tag("VOLM"), TypeLightProbeVolume, OverrideProbeVolumeParameters, {5, 6, 7, 8})};
  lvl.entries = {e};
  write("engine/v/a.lvl", lvl.bytes());
  hxGameLevel* level = worlds->loadGameLevel("engine/v/a.lvl");
  ASSERT_NE(level, nullptr);
  hxGameEntity* entity = manager->getEntity(level->entities[0]);
  ASSERT_NE(entity, nullptr);
  auto* v = static_cast<Volume*>(entity->getComponent(tag("VOLM")));
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->grid, nullptr);
  EXPECT_EQ(v->parameters[0], 5u);
  EXPECT_EQ(v->parameters[3], 8u);
  // The header is read at byte 80 of the block, and the scalars start 96 bytes in plus the
  // header's offset: 96 + 384 = 480.
  const auto* header = reinterpret_cast<const hxProbeGridHeader*>(v->grid + 80);
  EXPECT_EQ(header->scalarOffset, 384u);
  const float* scalars = reinterpret_cast<const float*>(v->grid + 96 + 384);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(scalars[i], 1.0f);

  ASSERT_TRUE(world->addLevelImmediate(level, hxMatrix4x4Identity()));
  ASSERT_EQ(lm->volumeKeys.size, 1u);
  // The manager keys the volume by the header's address inside the block.
  EXPECT_EQ(lm->volumeKeys[0], header);
  float sh[12] = {}, shadow = 0;
  // Sampling a 0.1 sphere at the grid's centre fills three four-float slices of sh and the shadow
  // value.
  lm->sampleProbeVolumes({{0, 0, 0}, 0.1f}, sh, sh + 4, sh + 8, &shadow);
  // Records 0..7 hold their own index, so an equal blend is 28 / 8 = 3.5.
  EXPECT_NEAR(sh[0], 3.5f, 1e-5f) << "the centre blends all eight records";
  EXPECT_NEAR(shadow, 1.0f, 1e-6f);
  ASSERT_TRUE(world->removeLevelImmediate(level));
  EXPECT_EQ(lm->volumeKeys.size, 0u);
  // The level is released only after it has left the world.
  worlds->releaseGameLevel(level);
}

// Replacing a registered grid frees the old block once it has left the manager; a missing file
// leaves the volume as it was. A zero scale leaves block and manager alone and the box tests
// answer 0; a release while registered keeps the block.
TEST_F(LightComponents, VolumeGridsAreReplacedFreedAndKeptWhileRegistered) {
  // Only two parameters are given, so parameters[2] stays 0.
  Volume* v = make<Volume>(TypeLightProbeVolume, {1, 2});
  EXPECT_EQ(v->getQueryCategory(), 16u);
  EXPECT_EQ(v->parameters[2], 0u);
  const hxComponentOverride first = stringOverride(OverrideProbeGrid, "engine/g/grid1.prb");
  const hxComponentOverride second = stringOverride(OverrideProbeGrid, "engine/g/grid2.prb");
  const hxComponentOverride missing = stringOverride(OverrideProbeGrid, "engine/g/none.prb");
  hxApplyProbeGridOverride(&systems, v, &first);
  // The scale (2, 4, 6) goes into the entry's half-extents, while the block keeps unit axes.
  add(v, scaleAt(2, 4, 6, 1, 0, 0));
  ASSERT_EQ(lm->volumeKeys.size, 1u);
  EXPECT_EQ(lm->volumeEntries[0].halfExtents[0], 2.0f) << "the block as the entity's placement left it";
  EXPECT_EQ(reinterpret_cast<const float*>(v->grid)[0], 1.0f) << "unit axes in the block";
  v->owner->setWorldTransform(scaleAt(1, 3, 5, 1, 0, 0));
  EXPECT_EQ(lm->volumeEntries[0].halfExtents[2], 5.0f);

  // The baseline is taken while grid1's block is held, so freeing it shows up as more free bytes.
  const uint64_t freeWithOne = freeBytesA();
  hxApplyProbeGridOverride(&systems, v, &second);
  ASSERT_EQ(lm->volumeKeys.size, 1u);
  // The key moves to the new block's header.
  EXPECT_EQ(lm->volumeKeys[0], reinterpret_cast<const hxProbeGridHeader*>(v->grid + 80));
  EXPECT_EQ(reinterpret_cast<const hxProbeGridHeader*>(v->grid + 80)->nx, 3u);
  EXPECT_GT(freeBytesA(), freeWithOne) << "the first, larger block was freed";
  uint8_t* kept = v->grid;
  // A missing file logs its name and keeps the current block.
  hxApplyProbeGridOverride(&systems, v, &missing);
  EXPECT_EQ(v->grid, kept);
  EXPECT_TRUE(log.contains("none.prb"));

  // The entry is copied before the zero scale, so a byte comparison can show that it was left as
  // it was.
  const hxProbeVolumeEntry before = lm->volumeEntries[0];
  log.clear();
  v->owner->setWorldTransform(scaleAt(0, 1, 1));
  EXPECT_TRUE(log.contains("zero or non-finite"));
  EXPECT_EQ(std::memcmp(&before, &lm->volumeEntries[0], sizeof(before)), 0);
  const hxRay ray = rayOf({-5, 0, 0}, {1, 0, 0});
  float t = -1;
  EXPECT_EQ(v->rayTest(nullptr, &ray, &t), 0u);
  const hxFrustum everywhere = boxFrustum({-50, -50, -50}, {50, 50, 50});
  EXPECT_EQ(v->frustumTest(&everywhere), 0u);

  // The release keeps the block because the manager still reads it.
  v->release(&systems, heap.get());
  EXPECT_EQ(v->grid, kept) << "the manager still reads the block";
  remove(v);
  uint32_t answer = 0;
  EXPECT_EQ(sphereOf(v, &answer), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(answer, 1u);
}

// Volume (without a grid) and cell answer from the entity's current box.
TEST_F(LightComponents, BoxTestsFollowTheEntity) {
  // Neither component has a grid, so both answer from the entity's box alone.
  Volume* v = make<Volume>(TypeLightProbeVolume);
  Cell* c = make<Cell>(TypeVisibilityCell);
  EXPECT_EQ(c->getQueryCategory(), 32u);
  add(v);
  add(c, scaleAt(3, 1, 2, 0, 0, 20));
  EXPECT_EQ(lm->volumeKeys.size, 0u);
  float t = -1;
  const hxRay along = rayOf({-5, 0, 0}, {1, 0, 0});
  // The unit box at the origin has x half-extent 1, so the ray from x = -5 enters at t = 4.
  EXPECT_EQ(v->rayTest(nullptr, &along, &t), 1u);
  EXPECT_NEAR(t, 4.0f, 1e-5f);
  struct Case {
    float x;
    uint32_t hit;
  } cases[] = {{0, 1}, {2.9f, 1}, {-2.9f, 1}, {3.1f, 0}};
  for (const Case& k : cases) {
    const hxRay ray = rayOf({k.x, -5, 20}, {0, 1, 0});
    EXPECT_EQ(c->rayTest(nullptr, &ray, &t), k.hit) << k.x;
  }
  const hxFrustum inside = boxFrustum({2.5f, -0.5f, 19}, {2.9f, 0.5f, 21});
  const hxFrustum outside = boxFrustum({3.1f, -0.5f, 19}, {4, 0.5f, 21});
  EXPECT_EQ(c->frustumTest(&inside), 1u);
  EXPECT_EQ(c->frustumTest(&outside), 0u);
  // The entity's matrix changed in place after those queries: they follow it, zero scale included.
  const hxRay at2 = rayOf({2.0f, -5, 20}, {0, 1, 0});
  // The matrix is written through the pointer without setWorldTransform. At x = 2, sx = 1 and sx =
  // 0 miss and sx = 3 hits, and the box starting at x = 2.5 needs sx > 2.5.
  for (const float sx : {1.0f, 0.0f, 3.0f}) {
    *c->owner->getWorldTransform() = scaleAt(sx, 1, 2, 0, 0, 20);
    EXPECT_EQ(c->rayTest(nullptr, &at2, &t), sx > 2.0f ? 1u : 0u) << sx;
    EXPECT_EQ(c->frustumTest(&inside), sx > 2.5f ? 1u : 0u) << sx;
  }
  uint32_t answer = 0;
  EXPECT_EQ(sphereOf(c, &answer), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(answer, 1u);
}

// ---- Locator and Line ----

TEST_F(LightComponents, LocatorRodsAnswerTheFirstRodHit) {
  std::vector<uint64_t> values;
  // The locator's own transform is a move of +1 along Z, given as 16 properties.
  for (float f : scaleAt(1, 1, 1, 0, 0, 1).m) values.push_back(bitsOf(f));
  Locator* l = make<Locator>(TypeLocator, values);
  EXPECT_EQ(l->priority, uint32_t(PriorityLow));
  EXPECT_EQ(l->getQueryCategory(), 1u);
  add(l, scaleAt(1, 1, 1, 0, 0, -1));  // the locator's origin lands on the world origin
  struct Case {
    const char* name;
    Vector3 origin, direction;
    uint32_t hit;
    float t;
  } cases[] = {
      {"only the Z rod", {0, -1, 0.3f}, {0, 1, 0}, 1, 0.99f},
      {"Y rod nearer, X rod first in order", {-0.2f, 0.5f, 0}, {1, -1, 0}, 1, 0.49f},
      {"past the rods' ends", {0.6f, -1, 0}, {0, 1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hxRay ray = rayOf(c.origin, c.direction);
    float t = -1;
    EXPECT_EQ(l->rayTest(nullptr, &ray, &t), c.hit);
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-4f);
    }
  }
  const hxFrustum zTip = boxFrustum({-0.05f, -0.05f, 0.3f}, {0.05f, 0.05f, 0.45f});
  const hxFrustum away = boxFrustum({1, 1, 1}, {2, 2, 2});
  EXPECT_EQ(l->frustumTest(&zTip), 1u);
  EXPECT_EQ(l->frustumTest(&away), 0u);
  uint32_t answer = 0;
  // The centre (0, 0, 1) is the locator's own translation and the radius 0.5 is the rod length.
  EXPECT_EQ(sphereOf(l, &answer), (std::vector<float>{0, 0, 1, 0.5f})) << "the entity's transform is ignored";
  EXPECT_EQ(answer, 1u);

  log.clear();
  // One word: m[0] = 2 and the rest of the identity, logged as too few properties.
  Locator* few = make<Locator>(TypeLocator, {bitsOf(2)});
  EXPECT_EQ(few->transform.m[0], 2.0f);
  EXPECT_EQ(few->transform.m[5], 1.0f);
  EXPECT_TRUE(log.contains("1 properties"));
}

TEST_F(LightComponents, LinesShareCachedListsAndSwapThemByOverride) {
  const uint64_t path = reinterpret_cast<uintptr_t>("engine/p/path.pts");
  const uint64_t empty = reinterpret_cast<uintptr_t>("");
  Line* a = make<Line>(TypeLine, {path}, {PropertyString});
  Line* b = make<Line>(TypeLine, {path}, {PropertyString});
  // An empty path and a plain number both leave the line without a list.
  Line* none = make<Line>(TypeLine, {empty}, {PropertyString});
  Line* number = make<Line>(TypeLine, {7});
  EXPECT_EQ(a->priority, uint32_t(PriorityLow));
  ASSERT_NE(a->points.list, nullptr);
  // Both lines hold the one cached list for path.pts, so the cache has a single entry.
  EXPECT_EQ(a->points.list, b->points.list);
  EXPECT_EQ(a->points.list->count, 2u);
  EXPECT_EQ(none->points.list, nullptr);
  EXPECT_EQ(number->points.list, nullptr);
  EXPECT_EQ(lines.lists.map.count, 1u);

  const hxComponentOverride other = stringOverride(OverridePointList, "engine/p/other.pts");
  const hxComponentOverride clear = stringOverride(OverridePointList, "");
  // b still holds path.pts, so switching a to other.pts makes two cache entries.
  worlds->findComponentOverride(OverridePointList, TypeLine)(&systems, a, &other);
  EXPECT_EQ(a->points.list->count, 1u);
  EXPECT_EQ(lines.lists.map.count, 2u);
  // Clearing with an empty path drops a's list, and with it other.pts, the only list it held.
  hxApplyLinePointListOverride(&systems, a, &clear);
  EXPECT_EQ(a->points.list, nullptr);
  EXPECT_EQ(lines.lists.map.count, 1u);
  // b held the last reference to path.pts, so its destruction empties the cache.
  destroy(b);
  EXPECT_EQ(lines.lists.map.count, 0u);
}

}  // namespace
