// Levels: reading each version, the entities made from their entries with the overrides
// applied, groups, entries that cannot be made, adding a level to a world and taking it out
// again, and the files that are refused.
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/probe_grid_file.h"
#include "tests/framework/level_fixture.h"

namespace {

// Copies size bytes starting at data into a new vector. The tests use it to store the 64 bytes
// passed for the identity matrix as the payload of a transform block.
std::vector<uint8_t> bytesOf(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + size);
}

class LevelTest : public LevelFixture {
 protected:
  // Writes two templates and two empty sequence files under their bare names. Levels refer to them
  // as "pkg/<name>", the same prefix load adds.
  void SetUp() override {
    LevelFixture::SetUp();
    EntFile box;  // placed: it has a transform
    // This transform block is what gives box entities a world matrix;
    // EachVersionMakesItsEntriesAtTheirMatrices expects a non-null getWorldTransform for "a" and
    // null for "b".
    box.blocks.push_back({AttributeMatrix4x4, hxTagTransform, bytesOf(&identity, 64)});
    box.components.push_back({kRecordingType, tag("box_"), {}});
    put("box.ent", box.bytes());
    EntFile plain;  // no transform
    // With dynamic cleared, a plain entity counts as static in a world: the skip test expects
    // world->staticEntities.size to be 1 after adding a level whose only entity is "b".
    plain.dynamic = 0;
    plain.components.push_back({kRecordingType, tag("pln_"), {}});
    put("plain.ent", plain.bytes());
    // Two empty sequences give levels something to list; adding a level to a world journals one
    // "sequences.add" per listed sequence.
    put("s0.seq", SeqFile{}.bytes());
    put("s1.seq", SeqFile{}.bytes());
  }

  // Two entries, "a" (box, added to worlds, at a) and "b" (plain, not added), grouped.
  LvlFile twoEntries(uint32_t version) const {
    LvlFile lvl;
    lvl.version = version;
    lvl.entries.push_back({"pkg/box.ent", "a", LevelEntryAddToWorld, translation(1, 2, 3), {}, {}});
    lvl.entries.push_back({"pkg/plain.ent", "b", 0, translation(4, 5, 6), {}, {}});
    // Group 0 holds both entries and group 1 holds only entry 1, so getGroupEntityNum(0) is 2 and
    // getGroupEntity(1, 0) is entity "b".
    lvl.groups.push_back({"all", {0, 1}});
    lvl.groups.push_back({"second", {1}});
    return lvl;
  }

  // Writes the level and loads it through its "pkg/" path; the result is null when the file is
  // refused.
  hxGameLevel* load(const std::string& name, const LvlFile& lvl) {
    put(name, lvl.bytes());
    return worldManager.loadGameLevel(("pkg/" + name).c_str());
  }

  // Serves both as the transform block's bytes and as the entry matrix of tests that place
  // entities at the origin.
  const Matrix4x4 identity = hxMatrix4x4Identity();
};

TEST_F(LevelTest, EachVersionMakesItsEntriesAtTheirMatrices) {
  for (uint32_t version : {1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    // Clearing the journal makes the levelLoaded count on the last check cover only this round's
    // level.
    journal.clear();
    LvlFile lvl = twoEntries(version);
    // Two texture names make one light map at the default textures per map, hence lightMapCount 1
    // from version 2 on.
    if (version >= 2) lvl.lightMapTextures = {"lm0_a", "lm0_b"};
    if (version >= 3) {
      lvl.staticObjects = 2;
      lvl.cells.resize(1);
      // List 0 of cell 0 names static objects 0 and 1, both below staticObjects = 2, so the
      // version 3 file stays valid.
      lvl.cells[0].lists[0] = {0, 1};
    }
    hxGameLevel* level = load("v.lvl", lvl);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->file->version, version);
    EXPECT_EQ(level->file->lightMapCount, version >= 2 ? 1u : 0u);
    EXPECT_EQ(level->file->cells.cellCount, version >= 3 ? 1u : 0u);

    hxGameEntity* a = level->getEntity(0);
    hxGameEntity* b = level->getEntity(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->getName(), "a");
    // Element 12 holds the x translation: entry "a" sits at translation(1, 2, 3), so it reads 1.
    EXPECT_EQ(a->getWorldTransform()->m[12], 1.0f);
    EXPECT_EQ(b->getWorldTransform(), nullptr) << "an entry without a transform keeps no matrix";
    // FlagLevel is set on both entities, whether or not their entry asks to be added to a world.
    EXPECT_EQ(a->flags & FlagLevel, uint32_t(FlagLevel));
    EXPECT_EQ(b->flags & FlagLevel, uint32_t(FlagLevel));
    EXPECT_EQ(level->getEntityByName("b"), b);
    // Each entity's single component journals under its own tag, so the two counts sum to one
    // levelLoaded per entity.
    EXPECT_EQ(entries("box_.levelLoaded").size() + entries("pln_.levelLoaded").size(), 2u);

    worldManager.releaseGameLevel(level);
    EXPECT_EQ(liveEntities(), 0u);
    // Releasing the only level that uses a file also drops the parsed file from levelFiles.
    EXPECT_EQ(worldManager.levelFiles.map.count, 0u);
  }
}

TEST_F(LevelTest, LoadsOfOnePathShareTheFileAndHaveEntitiesOfTheirOwn) {
  put("twice.lvl", twoEntries(2).bytes());
  hxGameLevel* first = worldManager.loadGameLevel("pkg/twice.lvl");
  // With the file gone from storage, the second load can only succeed by reusing the parsed file
  // cached under the path.
  remove("twice.lvl");
  hxGameLevel* second = worldManager.loadGameLevel("pkg/twice.lvl");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->file, second->file);
  EXPECT_NE(first->getEntity(0), second->getEntity(0));
  // The shared file is keyed by the FNV-1a hash of its path and counts one reference per loaded
  // level.
  EXPECT_EQ(worldManager.levelFiles.find(hxHashFnv1a("pkg/twice.lvl"))->referenceCount, 2u);

  worldManager.releaseGameLevel(first);
  // The file outlives the first release because the second level still holds a reference.
  EXPECT_EQ(worldManager.levelFiles.map.count, 1u);
  // The second level's entities are its own, so they survive the first level's release.
  EXPECT_STREQ(second->getEntity(1)->getName(), "b");
  worldManager.releaseGameLevel(second);
  EXPECT_EQ(worldManager.levelFiles.map.count, 0u);
}

TEST_F(LevelTest, AttributeOverridesReplaceOnlyDataBlocksOfTheirTagAndKind) {
  EntFile ent;
  ent.blocks.push_back({AttributeF32, tag("spd_"), {0, 0, 0x80, 0x3f}});  // 1.0
  ent.blocks.push_back({AttributeS32, tag("hp__"), {5}});
  ent.blocks.push_back({AttributeString, tag("say_"), {'h', 'i'}});
  put("blocks.ent", ent.bytes());
  const std::vector<uint8_t> two = {0, 0, 0, 0x40};  // 2.0
  const std::vector<uint8_t> garbage(64, 0x41);
  LvlFile lvl;
  lvl.entries.push_back({"pkg/blocks.ent", "e", 0, identity, {}, {}});
  // Overrides are matched against the template's blocks by tag and attribute kind together.
  lvl.entries[0].attributes = {
      {tag("spd_"), AttributeF32, two},           // replaced
      {tag("hp__"), AttributeF32, two},           // another kind: ignored
      {hxTagWorld, AttributeWorld, garbage},      // never written by a file
      {tag("say_"), AttributeString, garbage},    // kept terminated
      {tag("none"), AttributeF32, two},           // no such block
  };
  hxGameLevel* level = load("blocks.lvl", lvl);
  ASSERT_NE(level, nullptr);
  hxGameEntity* e = level->getEntity(0);
  EXPECT_EQ(e->getAttribute(tag("spd_"))->data.floats[0], 2.0f);
  // The hp__ override names F32 while the block is S32, so the block keeps its 5.
  EXPECT_EQ(e->getAttribute(tag("hp__"))->data.words[0], 5u);
  // The world attribute is not filled from the override's 64 bytes; its pointer stays null.
  EXPECT_EQ(e->getAttribute(hxTagWorld)->data.pointers[0], nullptr);
  // 64 bytes of 0x41 come back as 63 'A' characters: the last byte becomes the terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->getAttribute(tag("say_"))->data.bytes)), std::string(63, 'A'));
  // An override whose tag has no block adds no attribute.
  EXPECT_EQ(e->getAttribute(tag("none")), nullptr);
  worldManager.releaseGameLevel(level);
}

// ---- component overrides ----

std::vector<std::string>* overrideJournal = nullptr;

// Words each word kind carries.
uint32_t payloadWords(uint32_t kind) {
  // Indexed by override kind, giving the number of words noteOverride prints. Kind 0 prints 6
  // words ("override 0 mesh: 1 2 3 4 5 6") and kind 7 prints 10. String kinds have 0 here, and
  // kinds at or past OverrideKindCount print none.
  const uint32_t words[OverrideKindCount] = {6, 4, 0, 0, 3, 5, 3, 10, 2, 4, 0, 3, 0, 0};
  return kind < OverrideKindCount ? words[kind] : 0;
}

// These kinds are printed from value.string instead of value.words.
bool stringKind(uint32_t kind) {
  return kind == OverrideProbeGrid || kind == OverrideReflectionTexture || kind == OverrideReinitialise ||
         kind == OverridePointList || kind == OverrideCameraClip;
}

// Registered for every override target. It writes kind, component tag and payload to
// overrideJournal, a global, because the callback takes no user pointer.
void noteOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component, const hxComponentOverride* o) {
  char tagText[5];
  // Four tag characters plus a terminator fill tagText.
  hxFourCCText(component->tag, tagText);
  std::string text = "override " + std::to_string(o->kind) + " " + tagText + ":";
  if (o->kind == OverrideProbeGrid) {
    // The grid file is read now, into the component's own heap block.
    uint64_t bytes = 0;
    // The grid's size is all the journal keeps; probeGridFile(1, 2, 1, 1) yields the "grid of 200
    // bytes" the test expects.
    uint8_t* grid = hxReadProbeGridFile(systems->fileSystem, systems->entityManager->heap, o->value.string, &bytes);
    text += " grid of " + std::to_string(bytes) + " bytes";
    // The buffer is freed at once so the entity heap holds nothing from the grid after the
    // override.
    hxFree(systems->entityManager->heap, grid);
  } else if (stringKind(o->kind)) {
    text += std::string(" '") + o->value.string + "'";
  } else {
    for (uint32_t i = 0; i < payloadWords(o->kind); ++i) text += " " + std::to_string(o->value.words[i]);
  }
  overrideJournal->push_back(text);
}

class OverrideTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // Points the callback at the fixture journal; TearDown clears the pointer again so no callback
    // writes after the test.
    overrideJournal = &journal;
    // Registering RecordingComponent for every engine type lets one template hold a component of
    // each type the override targets need.
    for (uint32_t type : {TypeMesh, TypeLight, TypeLightProbeVolume, TypeReflectionProbe, TypePhysicsRigidBody,
                          TypeCamera, TypePhysicsTriggerRegion, TypeLine, TypeCameraRail})
      manager->registerComponentType(type, hxConstructComponent<RecordingComponent>);
    // Each kind is registered against its target type; registration must succeed for every listed
    // pair.
    for (const hxComponentOverrideTarget& target : hxComponentOverrideTargets)
      ASSERT_TRUE(worldManager.registerComponentOverride(target.kind, target.type, &noteOverride));
    put("grid.prb", probeGridFile(1, 2, 1, 1));
  }
  void TearDown() override {
    overrideJournal = nullptr;
    LevelTest::TearDown();
  }
};

TEST_F(OverrideTest, EachKindReachesTheOperationRegisteredForItAndTheComponentsType) {
  struct Target {
    uint32_t type;
    const char* tag;
  };
  const Target targets[] = {{TypeMesh, "mesh"}, {TypeLightProbeVolume, "lpv_"}, {TypeReflectionProbe, "rpr_"},
                            {TypeLight, "lgt_"}, {TypePhysicsRigidBody, "rbd_"}, {TypeCamera, "cam_"},
                            {TypePhysicsTriggerRegion, "trg_"}, {TypeLine, "line"}, {TypeCameraRail, "rail"},
                            {kRecordingType, "loc_"}};
  EntFile ent;
  // Each component starts with the string property "first", so later init lines can be told apart
  // from reinitialisation.
  for (const Target& t : targets) ent.components.push_back({t.type, tag(t.tag), {EntFile::text("first")}});
  put("all.ent", ent.bytes());

  LvlFile lvl;
  lvl.entries.push_back({"pkg/all.ent", "e", 0, identity, {}, {}});
  // Overrides are applied in list order. The lines that name a missing component, the wrong type,
  // an unknown kind or OverrideIgnored leave no journal line.
  lvl.entries[0].components = {
      LvlFile::words(tag("mesh"), TypeMesh, OverrideMeshLightMap, {1, 2, 3, 4, 5, 6}),
      LvlFile::words(tag("lpv_"), TypeLightProbeVolume, OverrideProbeVolumeParameters, {7, 8, 9, 10}),
      LvlFile::text(tag("lpv_"), TypeLightProbeVolume, OverrideProbeGrid, "pkg/grid.prb"),
      LvlFile::text(tag("rpr_"), TypeReflectionProbe, OverrideReflectionTexture, "probe.tex"),
      LvlFile::words(tag("lgt_"), TypeLight, OverrideLightColour, {11, 12, 13}),
      LvlFile::words(tag("rbd_"), TypePhysicsRigidBody, OverrideBodyShapeSize, {0, 1, 14, 15, 16}),
      LvlFile::words(tag("cam_"), TypeCamera, OverrideCameraPerspective, {17, 18, 19}),
      LvlFile::words(tag("cam_"), TypeCamera, OverrideCameraToneMap, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29}),
      LvlFile::words(tag("lgt_"), TypeLight, OverrideLightShadowDistances, {30, 31}),
      LvlFile::words(tag("trg_"), TypePhysicsTriggerRegion, OverrideTriggerShapeSize, {0, 32, 33, 34}),
      LvlFile::text(tag("line"), TypeLine, OverridePointList, "pkg/path.pts"),
      LvlFile::text(tag("rail"), TypeCameraRail, OverridePointList, ""),
      LvlFile::text(tag("rail"), TypeCameraRail, OverrideCameraClip, "pan"),
      LvlFile::text(tag("loc_"), kRecordingType, OverrideReinitialise, "again"),
      LvlFile::words(tag("loc_"), kRecordingType, OverrideIgnored, {1, 2, 3}),
      LvlFile::words(tag("loc_"), kRecordingType, 99, {}),                         // no payload, no effect
      LvlFile::words(tag("lgt_"), TypeMesh, OverrideLightColour, {1, 2, 3}),  // no such component
      LvlFile::words(tag("mesh"), TypeMesh, OverrideLightColour, {1, 2, 3}),  // not a light: skipped
      LvlFile::words(tag("lgt_"), TypeLight, OverrideLightColour, {35, 36, 37}),
  };
  hxGameLevel* level = load("all.lvl", lvl);
  ASSERT_NE(level, nullptr);

  // Reinitialise shows up as the loc_ component's release followed by init with the new string,
  // not as an override line. The final lgt_ line shows a kind can apply again later in the list.
  const std::vector<std::string> expected = {
      "override 0 mesh: 1 2 3 4 5 6",
      "override 1 lpv_: 7 8 9 10",
      "override 2 lpv_: grid of 200 bytes",
      "override 3 rpr_: 'probe.tex'",
      "override 4 lgt_: 11 12 13",
      "override 5 rbd_: 0 1 14 15 16",
      "override 6 cam_: 17 18 19",
      "override 7 cam_: 20 21 22 23 24 25 26 27 28 29",
      "override 8 lgt_: 30 31",
      "override 9 trg_: 0 32 33 34",
      "override 12 line: 'pkg/path.pts'",
      "override 12 rail: ''",
      "override 13 rail: 'pan'",
      "loc_.release",
      "loc_.init 'again'",
      "override 4 lgt_: 35 36 37",
  };
  std::vector<std::string> seen;
  // Keeps only override lines and loc_'s release and reinit, dropping the init, addToGameEntity
  // and levelLoaded entries that loading also journals.
  for (const std::string& entry : journal)
    if (entry.rfind("override", 0) == 0 || entry == "loc_.release" || entry.rfind("loc_.init 'again'", 0) == 0)
      seen.push_back(entry);
  EXPECT_EQ(seen, expected);
  // The colour override aimed at the mesh is skipped with a log naming kind 4 and type 0.
  EXPECT_TRUE(log.contains("override kind 4 for component type 0 is not available; skipped"));
  worldManager.releaseGameLevel(level);
}

TEST_F(OverrideTest, AKindWithoutItsComponentTypeIsSkippedAndPairsNoKindUsesAreRefused) {
  hxGameWorldManager bare;  // nothing registered
  bare.init(&systems, heap.get());
  // On a manager with no override pairs, the request is refused and logged.
  EXPECT_FALSE(bare.registerComponentOverride(OverrideLightColour, TypeMesh, &noteOverride));
  EXPECT_FALSE(bare.registerComponentOverride(OverrideReinitialise, kRecordingType, &noteOverride));
  EXPECT_TRUE(log.contains("no override of kind 4 reaches component type 0"));

  EntFile ent;
  ent.components.push_back({TypeLight, tag("lgt_"), {}});
  put("light.ent", ent.bytes());
  LvlFile lvl;
  lvl.entries.push_back({"pkg/light.ent", "e", 0, identity, {}, {}});
  lvl.entries[0].components = {LvlFile::words(tag("lgt_"), TypeLight, OverrideLightColour, {1, 2, 3})};
  put("light.lvl", lvl.bytes());
  // The level still loads: the missing pair only makes its override skipped, with a log line
  // naming kind 4 and type 1.
  hxGameLevel* level = bare.loadGameLevel("pkg/light.lvl");
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(entries("override").empty());
  EXPECT_TRUE(log.contains("override kind 4 for component type 1 is not available; skipped"));
  bare.releaseGameLevel(level);
}

TEST_F(OverrideTest, AShapeResizedInAWorldLeavesItMeanwhile) {
  hxGameEntity* entity = make("body");
  entity->addTransform();
  auto* body = static_cast<RecordingComponent*>(manager->createComponent(TypePhysicsRigidBody, tag("rbd_")));
  body->journal = &journal;
  body->name = "rbd_";
  entity->addComponent(body);
  hxLevelEntry entry{};
  // The zero payload prints five zero words for kind 5.
  hxComponentOverride resize{tag("rbd_"), TypePhysicsRigidBody, OverrideBodyShapeSize, {}};
  entry.componentOverrides = &resize;
  entry.componentOverrideCount = 1;
  hxLevelEntryContext context{&worldManager, &entry};
  hxGameEntityComponent* components[] = {body};

  hxGameLevel::applyComponentOverrides(entity, components, 1, &context);  // outside a world
  ASSERT_TRUE(world->addEntityImmediate(entity, translation(0, 7, 0)));
  // Only the call made while the entity is in a world is checked.
  journal.clear();
  hxGameLevel::applyComponentOverrides(entity, components, 1, &context);
  // Inside a world, the body is taken out, resized and put back, in that order, and the entity
  // stays in the same world.
  EXPECT_EQ(journal, (std::vector<std::string>{"rbd_.removeFromWorld", "override 5 rbd_: 0 0 0 0 0",
                                               "rbd_.addToWorld"}));
  EXPECT_EQ(entity->getWorld(), world);
}

// ---- groups and entries that cannot be made ----

TEST_F(LevelTest, GroupsNameTheirEntries) {
  hxGameLevel* level = load("groups.lvl", twoEntries(2));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->getGroupIdx("all"), 0);
  EXPECT_EQ(level->getGroupIdx("second"), 1);
  // Group names are matched exactly, so a different case finds nothing.
  EXPECT_EQ(level->getGroupIdx("Second"), -1);
  EXPECT_EQ(level->getGroupEntityNum(0), 2u);
  EXPECT_EQ(level->getGroupEntity(1, 0), level->getEntity(1)->handle);
  // The group returns the entry's level matrix (x = 4) even though "b" has no world transform.
  EXPECT_EQ(level->getGroupEntityLevelTransform(1, 0)->m[12], 4.0f);
  // Out of range: no entity, no matrix, no members.
  EXPECT_EQ(level->getGroupEntity(1, 1), hxEntityHandleNone);
  EXPECT_EQ(level->getGroupEntityLevelTransform(-1, 0), nullptr);
  // Index 2 is past the two groups.
  EXPECT_EQ(level->getGroupEntityNum(2), 0u);
  worldManager.releaseGameLevel(level);
}

TEST_F(LevelTest, EntriesThatCannotBeMadeAreSkippedAndTheRestOfTheLevelWorks) {
  // Three bytes cannot hold a template, so loading it fails.
  put("broken.ent", {1, 2, 3});
  struct Case {
    const char* what;
    const char* path;
    // Leaving one slot lets "b", made first, take it, so "a" fails for lack of an entity.
    uint32_t occupied;  // entities created before the level, leaving the pool this many short
  };
  const Case cases[] = {
      {"missing template", "pkg/missing.ent", 0},
      {"malformed template", "pkg/broken.ent", 0},
      {"pool exhausted", "pkg/box.ent", hxEntityPoolSize - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    std::vector<uint32_t> occupied;
    for (uint32_t i = 0; i < c.occupied; ++i) occupied.push_back(manager->createEntity("filler", 0)->handle);
    LvlFile lvl;
    lvl.version = 2;
    lvl.entries.push_back({"pkg/plain.ent", "b", LevelEntryAddToWorld, identity, {}, {}});  // made first
    lvl.entries.push_back({c.path, "a", LevelEntryAddToWorld, identity, {}, {}});
    // The group still names the skipped entry; its slot reads as hxEntityHandleNone.
    lvl.groups = {{"g", {0, 1}}};
    lvl.sequences = {{"pkg/s0.seq", "s0"}};
    hxGameLevel* level = load("skip.lvl", lvl);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(log.contains("entry 1 ('a') is skipped"));
    EXPECT_EQ(level->getEntity(1), nullptr);
    EXPECT_EQ(level->getGroupEntity(0, 1), hxEntityHandleNone);
    EXPECT_EQ(level->getEntityByName("a"), nullptr);
    ASSERT_NE(level->getEntityByName("b"), nullptr);

    // Adding and removing a level with a skipped entry works on the entity that was made.
    ASSERT_TRUE(world->addLevelImmediate(level, identity));
    EXPECT_EQ(world->getLevelEntity("b"), level->getEntity(0));
    EXPECT_EQ(world->staticEntities.size, 1u);
    ASSERT_TRUE(world->removeLevelImmediate(level));
    EXPECT_EQ(world->staticEntities.size, 0u);
    worldManager.releaseGameLevel(level);
    // Destroying the fillers returns the pool to empty before the next case.
    for (uint32_t handle : occupied) manager->destroyEntity(handle);
    EXPECT_EQ(liveEntities(), 0u);
  }
}

// A zero-filled template reads as an entity with no blocks and no components (its header is not
// read): it is taken, and its file named once, however many entries and loads use it; a marker
// template made empty on purpose is not named. A truncated one beside them is refused and named
// once too, and each entry it leaves out names it.
TEST_F(LevelTest, AnEmptyOrATruncatedTemplateIsNamedOncePerFile) {
  EntFile box;
  box.blocks.push_back({AttributeMatrix4x4, hxTagTransform, bytesOf(&identity, 64)});
  box.components.push_back({kRecordingType, tag("box_"), {}});
  const std::vector<uint8_t> whole = box.bytes();
  // Same size as a valid template, but all zero.
  put("zero.ent", std::vector<uint8_t>(whole.size(), 0));
  put("cut.ent", std::vector<uint8_t>(whole.begin(), whole.end() - 4));  // no child count
  // An EntFile with nothing in it is a valid empty template, so loading it logs no message.
  put("marker.ent", EntFile{}.bytes());
  LvlFile lvl;
  lvl.version = 2;
  lvl.entries.push_back({"pkg/marker.ent", "Start", 0, identity, {}, {}});
  for (const char* name : {"Boss", "Guard"}) lvl.entries.push_back({"pkg/zero.ent", name, 0, identity, {}, {}});
  for (const char* name : {"Grunt_1", "Grunt_2"}) lvl.entries.push_back({"pkg/cut.ent", name, 0, identity, {}, {}});
  const std::string refusal = "template 'pkg/cut.ent': bad file";
  for (int round = 0; round < 2; ++round) {  // the second load reads both files again
    SCOPED_TRACE(round);
    log.clear();
    hxGameLevel* level = load("empty.lvl", lvl);
    ASSERT_NE(level, nullptr);
    // Entries 0 to 2 each get an entity from an empty template.
    for (uint32_t i : {0u, 1u, 2u}) EXPECT_NE(level->getEntity(i), nullptr) << i;
    for (const char* path : {"pkg/marker.ent", "pkg/zero.ent"}) {
      // Templates are cached in the entity manager under their path hash; both empty ones are kept
      // with no blocks and no components.
      const auto* entry = manager->templates.find(hxHashFnv1a(path));
      ASSERT_NE(entry, nullptr) << path;
      EXPECT_EQ(entry->value->blockCount + entry->value->componentCount, 0u) << path;
    }
    EXPECT_EQ(level->getEntity(3), nullptr);
    EXPECT_EQ(level->getEntity(4), nullptr);
    std::vector<std::string> rest;
    size_t refusals = 0;
    for (const std::string& line : log.messages()) {
      if (line.compare(0, refusal.size(), refusal) == 0) ++refusals;
      else rest.push_back(line);
    }
    // The refusal is logged only on the first load; the second names the file only through the
    // skipped entries.
    EXPECT_EQ(refusals, round == 0 ? 1u : 0u);
    std::vector<std::string> expected;
    if (round == 0)
      expected.push_back("template 'pkg/zero.ent': every byte is zero; it is read as an entity with no blocks and no "
                         "components\n");
    for (uint32_t i : {3u, 4u}) {
      char line[160];
      // The level is named by its path hash in eight hex digits; entries 3 and 4 are Grunt_1 and
      // Grunt_2.
      std::snprintf(line, sizeof(line),
                    "level %08x: entry %u ('Grunt_%u') is skipped: no entity from its template 'pkg/cut.ent'\n",
                    hxHashFnv1a("pkg/empty.lvl"), i, i - 2);
      expected.push_back(line);
    }
    // Nothing else may be logged, so the empty marker template is never named.
    EXPECT_EQ(rest, expected);
    worldManager.releaseGameLevel(level);
  }
}

// ---- levels in a world ----

TEST_F(LevelTest, AWorldAddsALevelsPartsAndTakesThemOutAgain) {
  LvlFile first = twoEntries(3);
  // Four names at two per map give two light maps, so "scene.addLightMaps 2".
  first.lightMapTextures = {"lm0_a", "lm0_b", "lm1_a", "lm1_b"};
  first.sequences = {{"pkg/s0.seq", "intro"}, {"pkg/s1.seq", "loop"}};
  first.staticObjects = 2;
  first.cells.resize(1);
  LvlFile second = twoEntries(2);
  second.lightMapTextures = {"lm2_a", "lm2_b"};
  hxGameLevel* a = load("first.lvl", first);
  hxGameLevel* b = load("second.lvl", second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Measured after both loads, so the final check covers only what adding to a world takes.
  const uint64_t freeBefore = heap.freeBytes();
  journal.clear();

  const Matrix4x4 place = translation(10, 0, 0);
  ASSERT_TRUE(world->addLevelImmediate(a, place));
  // Adding a level runs in this order: cells, then entities flagged for the world, then sequences,
  // then light maps.
  EXPECT_EQ(journal, (std::vector<std::string>{"scene.addCells 1 2", "box_.setWorldTransform", "box_.addToWorld",
                                               "sequences.add intro", "sequences.add loop", "scene.addLightMaps 2"}));
  // The cell group id given by the scene is stored on the level and passed back on removal
  // ("scene.removeCells 7").
  EXPECT_EQ(a->cellGroupId, 7u);
  // Entry x = 1 plus level x = 10 gives 11.
  EXPECT_EQ(a->getEntity(0)->getWorldTransform()->m[12], 11.0f) << "entry matrix x level matrix";
  EXPECT_EQ(a->getEntity(1)->getWorld(), nullptr) << "an entry not flagged for the world stays out";
  ASSERT_TRUE(world->addLevelImmediate(b, identity));
  EXPECT_EQ(world->levels.size, 2u);
  EXPECT_EQ(world->getLevelEntity("a"), a->getEntity(0));
  journal.clear();
  // A second add of the same level is refused before any component or scene call.
  EXPECT_FALSE(world->addLevelImmediate(a, place)) << "a level is in one world once";
  EXPECT_TRUE(log.contains("already in this world"));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(world->levels.size, 2u);

  // The second level's light maps follow the first level's two.
  journal.clear();
  ASSERT_TRUE(world->removeLevelImmediate(b));
  // b's single light map starts at index 2, after a's two, hence "2 1".
  EXPECT_EQ(journal, (std::vector<std::string>{"box_.removeFromWorld", "scene.removeLightMaps 2 1"}));
  ASSERT_TRUE(world->addLevelImmediate(b, identity));
  journal.clear();
  ASSERT_TRUE(world->removeLevelImmediate(a));
  // With b re-added, a is removed in reverse of its add order, freeing its maps from index 0 and
  // its cell group.
  EXPECT_EQ(journal, (std::vector<std::string>{"box_.removeFromWorld", "sequences.remove", "sequences.remove",
                                               "scene.removeLightMaps 0 2", "scene.removeCells 7"}));
  EXPECT_EQ(a->cellGroupId, hxCellGroupNone);
  EXPECT_EQ(world->levels.size, 1u);
  EXPECT_EQ(world->levels[0], b);
  // Removing a level not in the world is refused and logged.
  EXPECT_FALSE(world->removeLevelImmediate(a));
  EXPECT_TRUE(log.contains("not in this world"));
  ASSERT_TRUE(world->removeLevelImmediate(b));
  EXPECT_EQ(world->staticEntities.size + world->dynamicEntities.size, 0u);
  // Free heap bytes return to their value before the adds.
  EXPECT_EQ(heap.freeBytes(), freeBefore) << "the world keeps nothing of a removed level";
  worldManager.releaseGameLevel(a);
  worldManager.releaseGameLevel(b);
}

TEST_F(LevelTest, ReleasingAWorldReleasesTheLevelsStillInIt) {
  hxGameLevel* level = load("kept.lvl", twoEntries(3));
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(world->addLevelImmediate(level, identity));
  // Destroying the world releases the level still in it: its entities, the cached level file and
  // the templates all go.
  hxGameWorld::destroy(world);
  // A new world replaces the destroyed one so the fixture's world pointer stays valid.
  world = hxGameWorld::create(&systems, heap.get());
  EXPECT_EQ(liveEntities(), 0u);
  EXPECT_EQ(worldManager.levelFiles.map.count, 0u);
  EXPECT_EQ(manager->templates.map.count, 0u);
}

// ---- refused files ----

TEST_F(LevelTest, MalformedLevelFilesAreRefusedWhole) {
  // The valid file fills every section, so each case below breaks exactly one rule.
  LvlFile valid = twoEntries(3);
  valid.entries[0].attributes = {{tag("spd_"), AttributeF32, {1}}};
  valid.entries[0].components = {LvlFile::text(tag("box_"), kRecordingType, OverrideReinitialise, "x"),
                                 LvlFile::words(tag("box_"), kRecordingType, OverrideIgnored, {1, 2, 3})};
  valid.sequences = {{"pkg/s0.seq", "s0"}};
  valid.lightMapTextures = {"lm_a", "lm_b"};
  valid.staticObjects = 3;
  valid.cells.resize(2);
  // Per cell, the case names give the lists' meaning: 0 visible objects and 2 casters (both below
  // staticObjects), 1 visible cells and 3 shadow cells (both below the cell count).
  valid.cells[0].lists[0] = {0, 2};
  valid.cells[0].lists[1] = {1};
  valid.cells[1].lists[2] = {1};
  valid.cells[1].lists[3] = {0, 1};

  struct Case {
    const char* what;
    void (*change)(LvlFile&);
  };
  const Case cases[] = {
      {"version 0", [](LvlFile& f) { f.version = 0; }},
      {"version 4", [](LvlFile& f) { f.version = 4; }},
      {"a group member past the entries", [](LvlFile& f) { f.groups[1].entries = {2}; }},
      {"a string of 257 bytes", [](LvlFile& f) { f.entries[1].name = std::string(256, 'n'); }},
      {"three textures per light map", [](LvlFile& f) { f.texturesPerLightMap = 3; }},
      {"a visible object past the static objects", [](LvlFile& f) { f.cells[0].lists[0] = {0, 3}; }},
      {"a visible caster past the static objects", [](LvlFile& f) { f.cells[1].lists[2] = {7}; }},
      {"a visible cell past the cells", [](LvlFile& f) { f.cells[0].lists[1] = {2}; }},
      {"a shadow cell past the cells", [](LvlFile& f) { f.cells[1].lists[3] = {0xFFFF}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LvlFile file = valid;
    c.change(file);
    log.clear();
    // Any single fault refuses the whole file: no level, and one "bad file" log line.
    EXPECT_EQ(load("bad.lvl", file), nullptr);
    EXPECT_TRUE(log.contains("level 'pkg/bad.lvl': bad file"));
  }
  // Counts far past the file: the group count at byte 8, the entry count after the groups.
  const std::vector<uint8_t> good = valid.bytes();
  // Parsing the unchanged bytes shows that only the changes below cause the refusals.
  hxLevelFile* parsed = hxReadLevelFile(heap.get(), good.data(), good.size(), "good");
  ASSERT_NE(parsed, nullptr);
  hxFreeLevelFile(parsed);
  LvlFile noGroups = valid;
  noGroups.groups.clear();
  // With groups cleared, the entry count follows the group count, at byte 12; each count is set to
  // 0xFFFFFFFF.
  for (size_t offset : {size_t(8), size_t(12)}) {
    std::vector<uint8_t> bytes = offset == 8 ? good : noGroups.bytes();
    for (int i = 0; i < 4; ++i) bytes[offset + i] = 0xFF;
    EXPECT_EQ(hxReadLevelFile(heap.get(), bytes.data(), bytes.size(), "huge"), nullptr) << offset;
  }
  // Every shortened copy is refused.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_EQ(hxReadLevelFile(heap.get(), good.data(), size, "cut"), nullptr) << size;
  // No refused file leaves entities or cached level files behind.
  EXPECT_EQ(liveEntities(), 0u);
  EXPECT_EQ(worldManager.levelFiles.map.count, 0u);
}

}  // namespace
