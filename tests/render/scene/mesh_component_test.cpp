// Mesh and OffsetedMesh components: nodes, lists, transforms, faults and light-map overrides.
#include "tests/render/scene/mesh_components.h"

namespace {

// Exercises the Mesh and OffsetedMesh components end to end through the MeshComponents frame. Each
// test builds entities with mesh(), moves their owners into the shared world with add() and out
// with remove(), then inspects the scene node, the render scene's static and dynamic lists and the
// LOD table. Entities still alive at the end are removed and destroyed by the frame's TearDown,
// which then expects heap A back at its recorded free count, so a test that takes filler memory or
// injects a fault must undo it itself. Offset matrices travel as offsetProperties words, and the
// light-map override is checked both when applied directly and when it comes from a version-2
// level file.
TEST_F(MeshComponents, InitMakesAShownNodeOfLowPriorityEvenWithoutLod0) {
  Mesh* full = mesh("engine/l/opaque.lod");
  Mesh* sparse = mesh("engine/l/nolod0.lod");
  // Both tables must give a live component with the same defaults, including nolod0.lod, whose
  // only entry is in slot 2; a missing slot 0 does not make init give up.
  for (Mesh* m : {full, sparse}) {
    ASSERT_FALSE(m->inert());
    EXPECT_EQ(m->priority, uint32_t(PriorityLow));
    EXPECT_EQ(m->getQueryCategory(), 1u);
    EXPECT_EQ(m->queryFlag(), 1u);
    EXPECT_EQ(m->sceneNode->lods, m->lods);
    EXPECT_EQ(m->sceneNode->flags, uint32_t(hxSceneNodeShown));
    EXPECT_TRUE(same(m->sceneNode->world, hxMatrix4x4Identity()));
  }
  EXPECT_NE(full->lods->lods[0], nullptr);
  // nolod0.lod was written in SetUp with the single entry {2, 50}, so slot 0 stays null with
  // threshold -1 while slot 2 takes threshold 50.
  EXPECT_EQ(sparse->lods->lods[0], nullptr);
  EXPECT_EQ(sparse->lods->thresholds[0], -1.0f);
  EXPECT_EQ(sparse->lods->thresholds[2], 50.0f);
  // A non-null result shows that registerComponents in SetUp registered the offseted type
  // alongside TypeMesh.
  EXPECT_NE(manager->createComponent(TypeOffsetedMesh, 0), nullptr) << "both types are registered";
  manager->freeComponent(manager->createComponent(TypeOffsetedMesh, 0));
}

TEST_F(MeshComponents, ListsKeepStaticOrderAndMoveTheLastDynamicNodeIntoTheGap) {
  struct Case {
    const char* description;
    bool dynamic;
  };
  // The dynamic.lod table written in SetUp with flags 2 must land in dynamicObjects, and the
  // opaque table in staticObjects; the other list must stay empty.
  for (const Case& c : {Case{"engine/l/opaque.lod", false}, Case{"engine/l/dynamic.lod", true}}) {
    SCOPED_TRACE(c.description);
    // All three meshes come from the same table, so only their order in the list tells them apart.
    Mesh* m[3] = {mesh(c.description), mesh(c.description), mesh(c.description)};
    for (Mesh* each : m) add(each);
    EXPECT_EQ(list(c.dynamic), (std::vector<hxSceneNode*>{m[0]->sceneNode, m[1]->sceneNode, m[2]->sceneNode}));
    EXPECT_TRUE(list(!c.dynamic).empty());
    for (Mesh* each : m) EXPECT_EQ(each->sceneNode->flags, uint32_t(hxSceneNodeShown | hxSceneNodeInScene));
    // Removing the first of three: the static list shifts [a,b,c] to [b,c] and keeps its order,
    // while the dynamic list moves its last node into the freed slot and becomes [c,b].
    remove(m[0]);
    // Leaving the world clears hxSceneNodeInScene but keeps hxSceneNodeShown.
    EXPECT_EQ(m[0]->sceneNode->flags, uint32_t(hxSceneNodeShown));
    const std::vector<hxSceneNode*> expected =
        c.dynamic ? std::vector<hxSceneNode*>{m[2]->sceneNode, m[1]->sceneNode}
                  : std::vector<hxSceneNode*>{m[1]->sceneNode, m[2]->sceneNode};
    EXPECT_EQ(list(c.dynamic), expected);
    // The other two are removed so that the next case starts with empty lists and TearDown finds
    // both lists at size 0.
    remove(m[1]);
    remove(m[2]);
  }
}

TEST_F(MeshComponents, ANodeInNeitherListOnlyLosesItsSceneBit) {
  Mesh* listed = mesh("engine/l/opaque.lod");
  Mesh* stray = mesh("engine/l/opaque.lod");
  add(listed);
  // Setting the scene bit by hand on a node that was never added gives a node that claims
  // membership but is in no list; removal must clear the bit and leave the listed node's entry
  // alone.
  stray->sceneNode->flags |= hxSceneNodeInScene;
  stray->removeFromWorld(world);
  EXPECT_EQ(stray->sceneNode->flags, uint32_t(hxSceneNodeShown));
  EXPECT_EQ(list(false), std::vector<hxSceneNode*>{listed->sceneNode});
}

TEST_F(MeshComponents, ReleaseWhileListedFreesNothing) {
  Mesh* m = mesh("engine/l/opaque.lod");
  add(m);
  const uint64_t before = freeBytesA();
  hxSceneNode* node = m->sceneNode;
  hxMeshLods* lods = m->lods;
  // release is called directly while the entity is still in the world; the free-byte count taken
  // just before must not move, and the node, table and slot pointers must stay as they were.
  m->release(&systems, heap.get());
  EXPECT_EQ(freeBytesA(), before);
  EXPECT_EQ(m->sceneNode, node);
  EXPECT_EQ(m->lods, lods);
  EXPECT_NE(lods->lods[0], nullptr);
  EXPECT_EQ(node->lods, lods);
  remove(m);  // teardown then destroys it and checks that everything came back
}

TEST_F(MeshComponents, TransformsReachTheNodeAndTheFramesSceneCollectsIt) {
  Mesh* m = mesh("engine/l/opaque.lod");
  // The node's matrix follows three routes: the transform given to addEntityImmediate, a write to
  // the owner's world transform that postUpdate picks up, and setWorldTransform, which applies at
  // once.
  add(m, translation(0, 0, -10));
  EXPECT_TRUE(same(m->sceneNode->world, translation(0, 0, -10)));
  *m->owner->getWorldTransform() = translation(1, 0, -12);
  m->postUpdate(nullptr, nullptr);
  EXPECT_TRUE(same(m->sceneNode->world, translation(1, 0, -12)));
  m->setWorldTransform(translation(0, 0, -11));
  EXPECT_TRUE(same(m->sceneNode->world, translation(0, 0, -11)));

  // One full frame: the view is set, the world's render scene is added between beginAdd and
  // endAdd, and the single placed mesh must give exactly one item.
  setRenderView(engine.get(), view, camera, camera);
  hxRenderView* views[1] = {view};
  beginAdd(engine.get(), views);
  addScene(engine.get(), world->renderScene);
  endAdd(engine.get());
  EXPECT_EQ(items(view), 1u);
  // The frame is closed before the second one starts.
  endRender(engine.get());

  // Once removed, the node is no longer in the scene, so a second frame must collect nothing.
  remove(m);
  setRenderView(engine.get(), view, camera, camera);
  beginAdd(engine.get(), views);
  addScene(engine.get(), world->renderScene);
  endAdd(engine.get());
  EXPECT_EQ(items(view), 0u);
}

TEST_F(MeshComponents, InertAndEmptyMeshes) {
  // A number in the name's place: an empty table, a node, a membership that draws nothing.
  hxGameEntity* entity = manager->createEntity("number", 1);
  auto* number = static_cast<Mesh*>(manager->createComponent(TypeMesh, 0));
  const uint64_t value = 42;
  const uint32_t kind = 0;
  // The one property has kind 0 rather than PropertyString, so 42 is not read as a table name;
  // init logs it and still builds a node and a table with every slot null and threshold -1.
  number->init(&systems, heap.get(), &value, &kind, 1);
  entity->addComponent(number);
  EXPECT_TRUE(log.contains("not a string"));
  ASSERT_FALSE(number->inert());
  for (uint32_t slot = 0; slot < hxMeshLodSlots; ++slot) {
    EXPECT_EQ(number->lods->lods[slot], nullptr);
    EXPECT_EQ(number->lods->thresholds[slot], -1.0f);
  }
  add(number);
  EXPECT_EQ(list(false), std::vector<hxSceneNode*>{number->sceneNode});
  remove(number);

  // Heap A exhausted: inert, joins no world, release frees nothing it lacks.
  const uint64_t free = freeBytesA();
  // All but 64 bytes of heap A's free space are taken (16 bytes when 64 or fewer are free), and
  // the OS allocation fault is armed only around the next mesh() call, so only that construction
  // runs short.
  filler = hxAlloc(&engine->heapA, free > 64 ? free - 64 : 16);
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  Mesh* starved = mesh("engine/l/opaque.lod");
  hxOsClearFaults();
  EXPECT_TRUE(starved->inert());
  EXPECT_TRUE(log.contains("no room"));
  // add still succeeds for the inert component, but no node reaches the static list.
  add(starved);
  EXPECT_TRUE(list(false).empty());
  remove(starved);
  // The filler is freed and nulled here so that TearDown does not free it a second time.
  hxFree(&engine->heapA, filler);
  filler = nullptr;

  // A world without a render scene: nothing registered, the scene bit stays clear.
  hxWorldSystemTable bare{};
  // A copy of systems with an empty world-system table: hxGameWorld::create still succeeds, but
  // the world gets no render scene.
  hxGameEngineSystems bareSystems = systems;
  bareSystems.worldSystems = &bare;
  hxGameWorld* sceneless = hxGameWorld::create(&bareSystems, heap.get());
  ASSERT_NE(sceneless, nullptr);
  EXPECT_EQ(sceneless->renderScene, nullptr);
  Mesh* outside = mesh("engine/l/opaque.lod");
  // Adding to the sceneless world succeeds; the node keeps only the Shown bit and a log line names
  // the missing scene.
  ASSERT_TRUE(sceneless->addEntityImmediate(outside->owner, hxMatrix4x4Identity()));
  EXPECT_EQ(outside->sceneNode->flags, uint32_t(hxSceneNodeShown));
  EXPECT_TRUE(log.contains("no render scene"));
  // The entity leaves the sceneless world before that world is destroyed, so TearDown later finds
  // it in no world.
  ASSERT_TRUE(sceneless->removeEntityImmediate(outside->owner));
  hxGameWorld::destroy(sceneless);
}

TEST_F(MeshComponents, OffsetedMeshPlacesItsNodeAtTheOffset) {
  const Matrix4x4 at = translation(2, 0, -5);
  // The identity offset behaves as the Mesh.
  Offseted* identity = mesh<Offseted>("engine/l/opaque.lod", TypeOffsetedMesh, offsetProperties(hxMatrix4x4Identity()));
  EXPECT_EQ(identity->priority, uint32_t(PriorityLow));
  add(identity, at);
  EXPECT_TRUE(same(identity->sceneNode->world, at));
  *identity->owner->getWorldTransform() = translation(3, 0, -5);
  identity->postUpdate(nullptr, nullptr);
  EXPECT_TRUE(same(identity->sceneNode->world, translation(3, 0, -5)));

  const Matrix4x4 offset = hxMatrix4x4Multiply(scale(2, 4, 0.5f), translation(0, 1, 0));
  Offseted* o = mesh<Offseted>("engine/l/opaque.lod", TypeOffsetedMesh, offsetProperties(offset));
  EXPECT_TRUE(same(o->offset, offset));
  // Before add, the entity transform is the identity, so the node is the offset alone.
  EXPECT_TRUE(same(o->sceneNode->world, offset));
  add(o, at);
  // After add, the node is offset × entity transform in hxMatrix4x4Multiply's order.
  EXPECT_TRUE(same(o->sceneNode->world, hxMatrix4x4Multiply(offset, at)));
  o->setWorldTransform(translation(0, 0, -7));
  EXPECT_TRUE(same(o->sceneNode->world, hxMatrix4x4Multiply(offset, translation(0, 0, -7))));
  // setWorldTransform applied translation(0,0,-7) directly, but postUpdate reads the owner's world
  // transform again, which is still at, so offset × at comes back.
  o->postUpdate(nullptr, nullptr);
  EXPECT_TRUE(same(o->sceneNode->world, hxMatrix4x4Multiply(offset, at)));

  // setOffset with the current offset (exact inverse) keeps the node exactly.
  const Matrix4x4 before = o->sceneNode->world;
  o->setOffset(offset);
  EXPECT_TRUE(same(o->sceneNode->world, before));
  // A scale, then a translation through setOffset: the translation replaces the scale.
  o->setOffset(scale(2, 2, 2));
  EXPECT_TRUE(same(o->sceneNode->world, hxMatrix4x4Multiply(scale(2, 2, 2), at)));
  // at is translation(2,0,-5), so the node's translation becomes (2,3,-5) with no factor of 2 left
  // over from the earlier scale.
  o->setOffset(translation(0, 3, 0));
  EXPECT_TRUE(same(o->offset, translation(0, 3, 0)));
  EXPECT_TRUE(same(o->sceneNode->world, hxMatrix4x4Multiply(translation(0, 3, 0), at)));

  // A general offset keeps the node within a relative 1e-6 per element.
  Matrix4x4 turn = hxMatrix4x4Identity();
  // The offset is a 0.3 rad turn in the x-y plane with x moved by 0.7; its inverse is not exact in
  // floats, so applying it twice is only compared within a tolerance.
  turn.m[0] = std::cos(0.3f), turn.m[1] = std::sin(0.3f), turn.m[4] = -std::sin(0.3f), turn.m[5] = std::cos(0.3f);
  turn.m[12] = 0.7f;
  o->setOffset(turn);
  const Matrix4x4 turned = o->sceneNode->world;
  o->setOffset(turn);
  // The tolerance is 1e-6 absolute for elements up to 1 in magnitude and relative above that; an
  // element of 5 may move by 5e-6.
  for (int e = 0; e < 16; ++e)
    EXPECT_NEAR(o->sceneNode->world.m[e], turned.m[e], 1e-6f * std::max(1.0f, std::fabs(turned.m[e]))) << e;
}

TEST_F(MeshComponents, OffsetedMeshFaultsFallBackSoundly) {
  // An all-zero offset has no finite inverse: the node is placed from the entity.
  Offseted* zero = mesh<Offseted>("engine/l/opaque.lod", TypeOffsetedMesh, std::vector<uint64_t>(16, 0));
  add(zero, translation(0, 0, -4));
  // The old offset cannot be undone, so the node is rebuilt as new offset × entity transform:
  // translation(1,0,0) with translation(0,0,-4) gives (1,0,-4).
  zero->setOffset(translation(1, 0, 0));
  EXPECT_TRUE(log.contains("no finite inverse"));
  EXPECT_TRUE(same(zero->sceneNode->world, translation(1, 0, -4)));

  // Re-initialised with one property (a string), or from a short template: identity elements.
  Offseted* one = mesh<Offseted>("engine/l/opaque.lod", TypeOffsetedMesh);
  EXPECT_TRUE(same(one->offset, hxMatrix4x4Identity()));
  // With no numbers, mesh() passes only the description, one property instead of 17, so the offset
  // stays the identity.
  EXPECT_TRUE(log.contains("not 17 numbers"));
  std::vector<uint64_t> partial = offsetProperties(scale(3, 3, 3));
  partial.resize(6);  // row 0 and the first two elements of row 1
  Offseted* shortOne = mesh<Offseted>("engine/l/opaque.lod", TypeOffsetedMesh, partial);
  Matrix4x4 expected = hxMatrix4x4Identity();
  // The six numbers are elements 0 to 5 of scale(3,3,3): elements 0 and 5 become 3, and elements 1
  // to 4 are 0 in both matrices; elements 6 to 15 keep their identity values.
  expected.m[0] = 3, expected.m[5] = 3;
  EXPECT_TRUE(same(shortOne->offset, expected));
  // A string where a number is expected is not read as f32 bits.
  hxGameEntity* entity = manager->createEntity("strings", 1);
  auto* strings = static_cast<Offseted*>(manager->createComponent(TypeOffsetedMesh, 0));
  const char* name = "engine/l/opaque.lod";
  std::vector<uint64_t> values(17, reinterpret_cast<uintptr_t>(name));
  std::vector<uint32_t> kinds(17, PropertyString);
  // The count of 17 matches, so only the PropertyString kinds keep the pointer bits from becoming
  // matrix elements.
  strings->init(&systems, heap.get(), values.data(), kinds.data(), 17);
  entity->addComponent(strings);
  EXPECT_TRUE(same(strings->offset, hxMatrix4x4Identity()));
}

TEST_F(MeshComponents, LightMapOverrideWritesTheLodAndEntryStampsTheScenesBase) {
  // SceneFrame's module registration must have put hxApplyMeshLightMapOverride under
  // OverrideMeshLightMap for TypeMesh.
  ASSERT_EQ(worlds->findComponentOverride(OverrideMeshLightMap, TypeMesh), hxApplyMeshLightMapOverride);
  hxTexture* textures[4] = {};
  // Two light maps are already in the scene before the mesh joins, so the scene's base is 2.
  ASSERT_TRUE(table_.renderScene->addLightMaps(world->renderScene, textures, 2));

  Mesh* m = mesh("engine/l/opaque.lod");
  hxComponentOverride o{};
  o.kind = OverrideMeshLightMap;
  o.type = TypeMesh;
  o.value.words[0] = 0;
  o.value.ints[1] = 3;
  // words[0] picks LOD slot 0, ints[1] gives the mesh-local index 3, and floats[2..5] hold the
  // coordinates 0.25, 0.5, 0.75 and 1.0.
  for (int i = 0; i < 4; ++i) o.value.floats[2 + i] = 0.25f * float(i + 1);
  hxApplyMeshLightMapOverride(&systems, m, &o);
  hxRenderableLod* lod = m->lods->lods[0];
  EXPECT_EQ(lod->lightMapIndex, 3);
  EXPECT_EQ(lod->lightMapCoords[0], 0.25f);
  EXPECT_EQ(lod->lightMapCoords[3], 1.0f);
  add(m);
  // Entering the world adds the scene's base: 3 + 2 = 5.
  EXPECT_EQ(lod->lightMapIndex, 5) << "two light maps were already in the scene";

  // Refused: a slot past 3, an empty slot, an inert mesh.
  Mesh* sparse = mesh("engine/l/nolod0.lod");
  struct Bad {
    Mesh* target;
    uint32_t slot;
    const char* logged;
  };
  // A default-constructed Mesh that was never initialised stands for the inert case.
  Mesh inert;
  // Each refusal must leave its quoted text in the log: slot 4 lies past slot 3, slot 0 of sparse
  // is empty, and the inert mesh has no table.
  for (const Bad& b : {Bad{sparse, 4, "slot 4"}, Bad{sparse, 0, "slot 0"}, Bad{&inert, 0, "inert"}}) {
    o.value.words[0] = b.slot;
    hxApplyMeshLightMapOverride(&systems, b.target, &o);
    EXPECT_TRUE(log.contains(b.logged)) << b.logged;
  }
  // sparse's one real LOD, in slot 2, is untouched by the refused overrides and keeps index -1.
  EXPECT_EQ(sparse->lods->lods[2]->lightMapIndex, -1);
}

// A version-2 level entry's kind-0 override reaches the mesh before the entity enters the world;
// entering stamps the scene's light-map base onto it. Bad slots are refused with a log line.
TEST_F(MeshComponents, LevelEntriesSetTheLightMapOfALod) {
  EntFile ent;
  // The entity file has one Mesh component, tagged MESH, whose only property is the table path.
  ent.components = {{TypeMesh, tag("MESH"), {EntFile::text("engine/l/opaque.lod")}}};
  write("engine/e/mesh.ent", ent.bytes());
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  LvlFile lvl;
  lvl.version = 2;
  auto entry = [&](const char* name, uint32_t slot) {
    LvlFile::Entry e;
    e.path = "engine/e/mesh.ent";
    e.name = name;
    // Each entry's override words are the slot, the mesh-local index 4 and the raw bits of four
    // coordinates.
    e.components = {LvlFile::words(tag("MESH"), TypeMesh, OverrideMeshLightMap,
                                   {slot, 4, bits(0.5f), bits(0.25f), bits(0.75f), bits(1.0f)})};
    return e;
  };
  // Only the first entry's slot 0 is expected to be accepted; slots 7 and 1 are expected to be
  // refused, each with its own log line.
  lvl.entries = {entry("good", 0), entry("past", 7), entry("empty", 1)};
  write("engine/v/a.lvl", lvl.bytes());
  hxTexture* textures[2] = {};
  // One light map already in the scene makes the base 1.
  ASSERT_TRUE(table_.renderScene->addLightMaps(world->renderScene, textures, 1));

  hxGameLevel* level = worlds->loadGameLevel("engine/v/a.lvl");
  ASSERT_NE(level, nullptr);
  // The refusals are logged while the level loads, before any entity enters the world.
  EXPECT_TRUE(log.contains("slot 7"));
  EXPECT_TRUE(log.contains("slot 1"));
  ASSERT_TRUE(world->addLevelImmediate(level, hxMatrix4x4Identity()));
  auto meshOf = [&](const char* name) {
    hxGameEntity* entity = world->getLevelEntity(name);
    EXPECT_NE(entity, nullptr) << name;
    return entity ? static_cast<Mesh*>(entity->getComponent(tag("MESH"))) : nullptr;
  };
  Mesh* good = meshOf("good");
  ASSERT_NE(good, nullptr);
  hxRenderableLod* lod = good->lods->lods[0];
  EXPECT_EQ(lod->lightMapIndex, 5) << "index 4 after the scene's one light map";
  EXPECT_EQ(lod->lightMapCoords[0], 0.5f);
  EXPECT_EQ(lod->lightMapCoords[3], 1.0f);
  // A refused override leaves the LOD's index at -1.
  EXPECT_EQ(meshOf("past")->lods->lods[0]->lightMapIndex, -1);
  // All three entities still get a node in staticObjects, whatever became of their overrides.
  EXPECT_EQ(list(false).size(), 3u);
  // The level leaves the world and is released here so that its entities are gone before TearDown
  // checks heap A.
  ASSERT_TRUE(world->removeLevelImmediate(level));
  worlds->releaseGameLevel(level);
}

}  // namespace
