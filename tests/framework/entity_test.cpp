/*
 * Tests hxGameEntity on its own through EntityFixture's make and recording components. The cases
 * cover the engine tag codes, attribute blocks with their use counts and placement, and the limits
 * on strings and qword lists. They also cover joint columns for each level of detail and the
 * common column built from them, component priority order and lookup, propagation of levelLoaded
 * and postUpdate to attached children, and saving and loading component state. Blocks are checked
 * through the entity's tags and blocks arrays, joints through the per-level pointer tables in the
 * joint blocks, and component calls through the fixture's journal.
 */
#include "engine/framework/entity.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "tests/framework/entity_fixture.h"

namespace {

const uint32_t kTagA = hxFourCC("aaaa");
const uint32_t kTagB = hxFourCC("bbbb");
const uint32_t kTagC = hxFourCC("cccc");

// Copies the entity's block tags in storage order, so tests can compare where blocks sit.
std::vector<uint32_t> tagsOf(const hxGameEntity* entity) {
  return std::vector<uint32_t>(entity->tags.begin(), entity->tags.end());
}

// Builds a dual quaternion with identity rotation and translation x along the x axis; its dual
// part holds half the translation, so jointAt(2) reads back as a dual.x of 1.0.
hxDualQuat jointAt(float x) { return {{0, 0, 0, 1}, {0.5f * x, 0, 0, 0}}; }

class EntityTest : public EntityFixture {};

TEST(EntityTags, EngineTagsAreTheirFourCharacterCodes) {
  const struct {
    uint32_t tag;
    const char* text;
  } cases[] = {
      {hxTagName, "_nme"},         {hxTagWorld, "_wld"},           {hxTagTransform, "_xfm"},
      {hxTagParentLink, "_pt0"},   {hxTagParentOffset, "_pt1"},    {hxTagChildren, "_chd"},
      {hxTagMoreChildren, "_ch2"}, {hxTagJointNames, "_jtN"},      {hxTagJointTransforms, "_jtX"},
      {hxTagJointCounts, "_jtC"},  {hxTagJointRemaps, "_jtR"},     {hxTagJointLevel, "_jtL"},
      {hxTagJointSpace, "_jtS"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.tag, hxFourCC(c.text)) << c.text;
}

TEST_F(EntityTest, NewEntityStartsWithNameAndWorldBlocks) {
  hxGameEntity* entity = make("hero", 1);
  EXPECT_EQ(tagsOf(entity), (std::vector<uint32_t>{hxTagName, hxTagWorld}));
  EXPECT_STREQ(entity->getName(), "hero");
  EXPECT_EQ(entity->blocks[0]->kind, AttributeString);
  EXPECT_EQ(entity->blocks[1]->kind, AttributeWorld);
  EXPECT_EQ(entity->getWorld(), nullptr);
  // make's second argument decides FlagDynamic: 1 sets it, and 0 leaves flags empty.
  EXPECT_EQ(entity->flags, FlagDynamic);
  EXPECT_EQ(entity->fileHash, 0xFFFFFFFFu);
  EXPECT_EQ(make("rock", 0)->flags, 0u);
}

TEST_F(EntityTest, SameTagTwiceKeepsFirstValueAndNeedsTwoRemovals) {
  hxGameEntity* entity = make("e");
  EXPECT_TRUE(entity->addAttributeF32(kTagA, 1.0f));
  EXPECT_FALSE(entity->addAttributeF32(kTagA, 2.0f));
  EXPECT_EQ(entity->getAttribute(kTagA)->data.floats[0], 1.0f);
  // The second add returns false but still raises useCount to 2, so the first removal only lowers
  // it back to 1 and returns false.
  EXPECT_EQ(entity->getAttribute(kTagA)->useCount, 2u);
  EXPECT_FALSE(entity->removeAttribute(kTagA));
  ASSERT_NE(entity->getAttribute(kTagA), nullptr);
  EXPECT_TRUE(entity->removeAttribute(kTagA));
  EXPECT_EQ(entity->getAttribute(kTagA), nullptr);
}

TEST_F(EntityTest, RemovedBlockTakesTheLastBlock) {
  hxGameEntity* entity = make("e");
  entity->addAttributeS32(kTagA, -5);
  const Vector3 v = {1, 2, 3};
  entity->addAttributeVector3(kTagB, v);
  entity->addAttributeString(kTagC, "text");
  EXPECT_TRUE(entity->removeAttribute(kTagA));
  // Removing kTagA at index 2 moves the last block, kTagC, into its place, so ordinary blocks do
  // not keep their order.
  EXPECT_EQ(tagsOf(entity), (std::vector<uint32_t>{hxTagName, hxTagWorld, kTagC, kTagB}));
  EXPECT_STREQ(reinterpret_cast<const char*>(entity->getAttribute(kTagC)->data.bytes), "text");
  EXPECT_EQ(entity->getAttribute(kTagB)->data.floats[2], 3.0f);
}

TEST_F(EntityTest, TransformIsInsertedAtIndexTwoAndRemovedInOrder) {
  hxGameEntity* entity = make("e");
  entity->addAttributeS32(kTagA, 1);
  entity->addAttributeS32(kTagB, 2);
  EXPECT_TRUE(entity->addTransform());
  // The transform block goes to index 2, right after name and world, and the existing blocks shift
  // along.
  EXPECT_EQ(tagsOf(entity), (std::vector<uint32_t>{hxTagName, hxTagWorld, hxTagTransform, kTagA, kTagB}));
  EXPECT_TRUE(entity->flags & FlagTransform);
  const Matrix4x4 identity = hxMatrix4x4Identity();
  EXPECT_EQ(std::memcmp(entity->getWorldTransform(), &identity, sizeof(identity)), 0);

  EXPECT_FALSE(entity->addTransform());  // a second component shares the block
  entity->removeTransform();
  EXPECT_TRUE(entity->flags & FlagTransform);
  // Only the second removal, matching the second add, deletes the block; the remaining blocks then
  // shift back into their earlier order.
  entity->removeTransform();
  EXPECT_FALSE(entity->flags & FlagTransform);
  EXPECT_EQ(tagsOf(entity), (std::vector<uint32_t>{hxTagName, hxTagWorld, kTagA, kTagB}));
  EXPECT_EQ(entity->getWorldTransform(), nullptr);
}

TEST_F(EntityTest, OversizedValuesAreCutToTheBlockLimits) {
  const std::string longest(63, 'n');
  const std::string tooLong(80, 'n');
  const uint64_t qwords[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const struct {
    const char* what;
    std::string string;
    uint32_t qwordCount;
    std::string expectedString;
    uint32_t expectedQwords;
    bool logged;
  } cases[] = {
      {"63 characters fit", longest, 7, longest, 7, false},
      {"longer strings and more than seven qwords are cut", tooLong, 9, longest, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    hxGameEntity* entity = make(c.string.c_str());
    entity->addAttributeString(kTagA, c.string.c_str());
    entity->addAttributeQwords(kTagB, qwords, c.qwordCount);
    // The name given to make is cut to 63 characters in the same way as a string block.
    EXPECT_EQ(std::string(entity->getName()), c.expectedString);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entity->getAttribute(kTagA)->data.bytes)), c.expectedString);
    const hxGameEntityAttribute* list = entity->getAttribute(kTagB);
    // Seven qwords fill words 0 to 13 of the 64-byte block, word 14 holds the count and word 15
    // stays zero; a request for nine is cut to seven.
    EXPECT_EQ(list->data.words[14], c.expectedQwords);
    EXPECT_EQ(list->data.qwords[c.expectedQwords - 1], c.expectedQwords);
    EXPECT_EQ(list->data.words[15], 0u);
    EXPECT_EQ(log.count() > 0, c.logged);
  }
}

TEST_F(EntityTest, EngineBlocksKeepTheirKindAndPlace) {
  hxGameEntity* entity = make("e");
  entity->addAttributeS32(kTagA, 1);
  // A template or script block with an engine tag but another kind is refused.
  EXPECT_FALSE(entity->addAttributeS32(hxTagChildren, 7));
  EXPECT_FALSE(entity->addAttributeString(hxTagJointNames, "x"));
  EXPECT_EQ(entity->getAttribute(hxTagChildren), nullptr);
  EXPECT_EQ(entity->getAttribute(hxTagJointNames), nullptr);
  EXPECT_TRUE(log.contains("refused"));
  // A transform given as a matrix block still sits at index 2 and sets the flag.
  Matrix4x4 m = hxMatrix4x4Identity();
  m.m[12] = 4.0f;
  EXPECT_TRUE(entity->addAttributeMatrix4x4(hxTagTransform, m));
  EXPECT_EQ(entity->tags[2], hxTagTransform);
  EXPECT_TRUE(entity->flags & FlagTransform);
  // getWorldTransform returns the matrix given, with 4 in m[12].
  EXPECT_EQ(entity->getWorldTransform()->m[12], 4.0f);
  // The name and world blocks live as long as the entity; the transform leaves in order.
  log.clear();
  EXPECT_FALSE(entity->removeAttribute(hxTagName));
  EXPECT_FALSE(entity->removeAttribute(hxTagWorld));
  // Each refused removal logs once.
  EXPECT_EQ(log.count(), 2u);
  EXPECT_TRUE(entity->removeAttribute(hxTagTransform));
  EXPECT_EQ(tagsOf(entity), (std::vector<uint32_t>{hxTagName, hxTagWorld, kTagA}));
  EXPECT_FALSE(entity->flags & FlagTransform);
}

// ---- joints ----

struct JointView {
  std::vector<std::string> names;
  std::vector<uint32_t> remap;
};

// Reads a level's joint names from the names block's per-level pointer table; for levels below
// LODNum it also reads the remap array, which holds one entry per common joint giving that joint's
// index in the level.
JointView column(const hxGameEntity* entity, uint32_t lod) {
  JointView view;
  const hxGameEntityAttribute* names = entity->getAttribute(hxTagJointNames);
  const uint32_t count = entity->getJointCount(lod);
  for (uint32_t i = 0; i < count; ++i) view.names.push_back(static_cast<char**>(names->data.pointers[lod])[i]);
  if (lod < LODNum) {
    const auto* remap = static_cast<const uint32_t*>(entity->getAttribute(hxTagJointRemaps)->data.pointers[lod]);
    for (uint32_t i = 0; remap && i < entity->getJointCount(LODCommon); ++i) view.remap.push_back(remap[i]);
  }
  return view;
}

TEST_F(EntityTest, AddJointsMergesTheCommonColumn) {
  hxGameEntity* entity = make("skeleton");
  const char* high[] = {"a", "b", "c"};
  const hxDualQuat highTransforms[] = {jointAt(1), jointAt(2), jointAt(3)};
  const char* mid[] = {"b", "c", "d"};
  uint16_t out[3];
  ASSERT_TRUE(entity->addJoints(LODHigh, 3, high, highTransforms, out));
  // out receives each name's index within the level being added: a, b and c at high are 0, 1 and
  // 2, and b, c and d at mid are also 0, 1 and 2.
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_TRUE(entity->addJoints(LODMid, 3, mid, nullptr, out));
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{0, 1, 2}));

  // The common column holds the names shared by high and mid, b and c; the remaps give their
  // positions, 1 and 2 in high and 0 and 1 in mid.
  EXPECT_EQ(column(entity, LODCommon).names, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(column(entity, LODHigh).remap, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(column(entity, LODMid).remap, (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(column(entity, LODExtreme).names.empty());
  // The tie goes to the first level, so the common transforms are level 1's.
  EXPECT_EQ(entity->getJointTransforms(LODCommon)[0].dual.x, 1.0f);
  // findJoint searches the common column, so c is index 1, and a, which is only at high, is not
  // found.
  EXPECT_EQ(entity->findJoint("c"), 1u);
  EXPECT_EQ(entity->findJoint("a"), hxJointNone);
  EXPECT_TRUE(entity->flags & FlagJoints);
  // Two addJoints calls give the shared joint blocks two uses each, while the level and space
  // blocks are created only once.
  for (uint32_t tag : {hxTagJointNames, hxTagJointTransforms, hxTagJointCounts, hxTagJointRemaps})
    EXPECT_EQ(entity->getAttribute(tag)->useCount, 2u);
  for (uint32_t tag : {hxTagJointLevel, hxTagJointSpace}) {
    EXPECT_EQ(entity->getAttribute(tag)->useCount, 1u);
    EXPECT_EQ(entity->getAttribute(tag)->data.words[0], 1u);
  }
}

TEST_F(EntityTest, KnownJointNamesOnlyUpdateTransforms) {
  hxGameEntity* entity = make("skeleton");
  const char* high[] = {"a", "b", "c"};
  const char* mid[] = {"b", "c"};
  uint16_t out[3];
  entity->addJoints(LODHigh, 3, high, nullptr, out);
  entity->addJoints(LODMid, 2, mid, nullptr, out);
  const hxDualQuat* common = entity->getJointTransforms(LODCommon);

  const char* again[] = {"c"};
  const hxDualQuat moved[] = {jointAt(9)};
  ASSERT_TRUE(entity->addJoints(LODHigh, 1, again, moved, out));
  // Re-adding c at high returns its old index 2 and overwrites only its transform: jointAt(9)
  // gives a dual.x of 4.5.
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(entity->getJointTransforms(LODHigh)[2].dual.x, 4.5f);
  EXPECT_EQ(entity->getJointTransforms(LODCommon), common);  // not rebuilt

  const char* grown[] = {"e", "b"};
  ASSERT_TRUE(entity->addJoints(LODHigh, 2, grown, nullptr, out));
  // The new name e is appended as index 3 and b keeps index 1; e is not at mid, so the common
  // column and its remap stay as they were.
  EXPECT_EQ(std::vector<uint16_t>(out, out + 2), (std::vector<uint16_t>{3, 1}));
  EXPECT_EQ(column(entity, LODHigh).names, (std::vector<std::string>{"a", "b", "c", "e"}));
  EXPECT_EQ(column(entity, LODCommon).names, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(column(entity, LODHigh).remap, (std::vector<uint32_t>{1, 2}));
}

TEST_F(EntityTest, EntityWithoutJointsFindsNone) {
  hxGameEntity* entity = make("e");
  EXPECT_EQ(entity->findJoint("a"), hxJointNone);
  EXPECT_EQ(entity->getJointTransforms(LODCommon), nullptr);
  uint16_t out[1];
  const char* names[] = {"a"};
  // LODNum is not a level that joints can be added to, so nothing is created.
  EXPECT_FALSE(entity->addJoints(LODNum, 1, names, nullptr, out));
  EXPECT_EQ(entity->getAttribute(hxTagJointNames), nullptr);
}

TEST_F(EntityTest, ActiveLevelFeedsTheCommonJoints) {
  hxGameEntity* entity = make("skeleton");
  const char* mid[] = {"a", "b"};
  const hxDualQuat midTransforms[] = {jointAt(1), jointAt(2)};
  const char* low[] = {"b"};
  const hxDualQuat lowTransforms[] = {jointAt(7)};
  uint16_t out[2];
  entity->addJoints(LODMid, 2, mid, midTransforms, out);
  entity->addJoints(LODLow, 1, low, lowTransforms, out);
  // The common column {b} came from level 3, the smaller one.
  EXPECT_EQ(entity->getJointTransforms(LODCommon)[0].dual.x, 3.5f);

  entity->endAddingComponents();
  // endAddingComponents makes LODMid the active level and refreshes the common transforms from it:
  // mid's b is jointAt(2), a dual.x of 1.0.
  EXPECT_EQ(entity->getAttribute(hxTagJointLevel)->data.words[0], static_cast<uint32_t>(LODMid));
  EXPECT_EQ(entity->getJointTransforms(LODCommon)[0].dual.x, 1.0f);

  entity->getAttribute(hxTagJointLevel)->data.words[0] = 0xFFFFFFFFu;  // the highest present
  entity->refreshJointTransforms();
  // low's b, jointAt(7), gives 3.5 again.
  EXPECT_EQ(entity->getJointTransforms(LODCommon)[0].dual.x, 3.5f);

  // A level written from outside that has no joints, or does not exist, reads nothing.
  for (uint32_t level : {uint32_t(LODExtreme), 7u}) {
    log.clear();
    entity->getAttribute(hxTagJointLevel)->data.words[0] = level;
    entity->refreshJointTransforms();
    // The previous common transforms stay in place, and the level is logged as having none.
    EXPECT_EQ(entity->getJointTransforms(LODCommon)[0].dual.x, 3.5f);
    EXPECT_TRUE(log.contains("has no joints"));
  }
}

TEST_F(EntityTest, ReleaseJointsKeepsLevelAndSpaceBlocks) {
  hxGameEntity* entity = make("skeleton");
  const char* names[] = {"a", "b"};
  uint16_t out[2];
  entity->addJoints(LODHigh, 2, names, nullptr, out);
  entity->addJoints(LODHigh, 2, names, nullptr, out);  // use counts 2: freed all the same
  entity->releaseJoints();
  // All four joint blocks go regardless of their use count of 2, leaving the space and level
  // blocks after name and world.
  EXPECT_EQ(tagsOf(entity), (std::vector<uint32_t>{hxTagName, hxTagWorld, hxTagJointSpace, hxTagJointLevel}));
  EXPECT_FALSE(entity->flags & FlagJoints);
  EXPECT_EQ(entity->findJoint("a"), hxJointNone);
}

// ---- components ----

TEST_F(EntityTest, ComponentsRunHighestPriorityFirst) {
  const struct {
    std::vector<uint32_t> priorities;
    std::vector<uint32_t> expected;
  } cases[] = {
      {{0x100, 0x1000000, 0xFFFF}, {0x1000000, 0xFFFF, 0x100}},
      {{0xFFFF, 0x80000000u, 1}, {0x80000000u, 0xFFFF, 1}},  // compared unsigned
      {{5, 9, 1, 7, 3, 8, 2, 6, 4, 0, 11, 10}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {{3, 3, 1, 3}, {3, 3, 3, 1}},
      {{}, {}},
  };
  // Priorities sort highest first as unsigned values, so 0x80000000 outranks 0xFFFF, and an entity
  // with no components sorts to nothing.
  for (const auto& c : cases) {
    hxGameEntity* entity = make("e");
    for (uint32_t priority : c.priorities) addRecording(entity, std::to_string(priority).c_str(), priority);
    journal.clear();
    entity->endAddingComponents();
    std::vector<uint32_t> order;
    for (hxGameEntityComponent* component : entity->components) order.push_back(component->priority);
    EXPECT_EQ(order, c.expected);
    // endAddingComponent follows the sorted order.
    ASSERT_EQ(journal.size(), c.expected.size());
    // endAddingComponent is called once per component in sorted order, so journal entry i names
    // components[i].
    for (size_t i = 0; i < journal.size(); ++i)
      EXPECT_EQ(journal[i], std::string(static_cast<RecordingComponent*>(entity->components[i])->name) +
                                ".endAddingComponent");
    manager->destroyEntity(entity->handle);
  }
}

TEST_F(EntityTest, AddComponentOwnsItAndFindsItByTag) {
  hxGameEntity* entity = make("e");
  RecordingComponent* first = addRecording(entity, "first", PriorityDefault, kTagA);
  addRecording(entity, "second", PriorityDefault, kTagA);
  EXPECT_EQ(first->owner, entity);
  // When two components share a tag, getComponent returns the first one added.
  EXPECT_EQ(entity->getComponent(kTagA), first);
  EXPECT_EQ(entity->getComponent(kTagB), nullptr);
  // Each addComponent runs addToGameEntity at once, in the order the components are added.
  EXPECT_EQ(journal, (std::vector<std::string>{"first.addToGameEntity", "second.addToGameEntity"}));
}

TEST_F(EntityTest, LevelLoadedAndPostUpdateReachComponentsThenChildren) {
  hxGameEntity* parent = make("parent");
  const char* names[] = {"hand"};
  uint16_t out[1];
  parent->addJoints(LODHigh, 1, names, nullptr, out);
  addRecording(parent, "p");
  hxGameEntity* child = make("child");
  addRecording(child, "c");
  ASSERT_TRUE(parent->attachChild("hand", child, hxMatrix4x4Identity()));
  journal.clear();
  parent->levelLoaded(nullptr);
  parent->postUpdate(nullptr, nullptr);
  // levelLoaded reaches the parent's component and then the attached child's; in this setup
  // postUpdate produces only the parent's entry.
  EXPECT_EQ(journal, (std::vector<std::string>{"p.levelLoaded", "c.levelLoaded", "p.postUpdate"}));
}

TEST_F(EntityTest, SavedStatesAreNamedAfterEntityAndTag) {
  // The longest name still gives every component its own record.
  const std::string name(63, 'x');
  hxGameEntity* entity = make(name.c_str());
  RecordingComponent* a = addRecording(entity, "a", PriorityDefault, hxFourCC("scrA"));
  RecordingComponent* b = addRecording(entity, "b", PriorityDefault, hxFourCC("scrB"));
  addRecording(entity, "quiet", PriorityDefault, hxFourCC("scrC"));
  // Only a and b are savable, so quiet gets no record.
  a->savable = b->savable = 1;
  a->saveCounter = 10;
  b->saveCounter = 20;

  hxGameWorldSaveLoader store(heap.get());
  entity->saveState(&store);
  entity->saveState(&store);  // appends a second record of each name
  // Two saves of two savable components give four records, each named with an underscore, the
  // entity name, a colon and the tag: 69 characters with the 63-character name.
  ASSERT_EQ(store.names.size, 4u);
  EXPECT_EQ(std::string(store.names[0]), "_" + name + ":scrA");
  EXPECT_EQ(std::string(store.names[1]), "_" + name + ":scrB");

  entity->loadState(&store, 0.5f);
  EXPECT_EQ(a->loadedValue, 10);  // the first record of the name
  EXPECT_EQ(b->loadedValue, 20);

  // A component whose record is missing is not called.
  hxGameWorldSaveLoader other(heap.get());
  // This store holds a record only for scrA, under the value key that the recording component
  // reads.
  other.createEntry(("_" + name + ":scrA").c_str())->addS32(RecordingComponent::kValueKey, 77);
  journal.clear();
  entity->loadState(&other, 0.5f);
  EXPECT_EQ(a->loadedValue, 77);
  // Only a's loadState runs, and b's missing record is logged instead.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.loadState"}));
  EXPECT_TRUE(log.contains("no saved state"));
  store.clear();
  other.clear();
}

}  // namespace
