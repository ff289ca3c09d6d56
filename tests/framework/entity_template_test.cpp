// Entity templates: what an entity made from a .ent file holds, the order in which its parts are
// made, its children, the template cache's uses, and the files that are refused.
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/game_entity_info.h"
#include "tests/framework/level_fixture.h"

namespace {

// Returns count bytes counting up from first and wrapping past 255, so each position in a block
// can be told apart when compared.
std::vector<uint8_t> filled(uint8_t first, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

class TemplateTest : public LevelFixture {
 protected:
  // Creates an entity from a template path, passing both optional callbacks the same user pointer.
  hxGameEntity* instance(const char* name, const char* path, hxEntityAttributeCallback attributes = nullptr,
                         hxEntityComponentCallback components = nullptr, void* user = nullptr) {
    return manager->createEntityFromFile(name, path, attributes, components, user);
  }
};

TEST_F(TemplateTest, BlocksBecomeAttributesByKindAndOthersAreLeftOut) {
  struct Case {
    uint32_t kind;
    const char* tag;
    uint32_t size;        // the file's size word
    uint32_t keptBytes;   // data bytes the block keeps, 0 when no block is made
  };
  // The list, world, pointer and qword-list kinds and the unknown kind 7 make no block, so
  // getAttribute finds nothing for their tags.
  const Case cases[] = {
      {AttributeRaw, "raw0", 5, 5},      {AttributeMatrix4x4, "mat_", 64, 64}, {AttributeWords4, "wd4_", 64, 16},
      {AttributeVector3, "vec3", 64, 12}, {AttributeWords2, "wd2_", 64, 8},    {AttributeF32, "f32_", 64, 4},
      {AttributeU32, "u32_", 64, 4},      {AttributeS32, "s32_", 64, 4},       {AttributeHash32, "hash", 64, 4},
      {AttributeU32List, "lst9", 64, 0},  {AttributeWorld, "wl14", 64, 0},    {AttributePointers, "pt15", 64, 0},
      {AttributeQwordList, "qw16", 64, 0}, {7, "kd07", 64, 0},
  };
  EntFile ent;
  // Every block carries the same 64 bytes, 1 to 64; how many the entity keeps depends on the kind,
  // except that a raw block keeps its size word's count, 5 here.
  for (const Case& c : cases) ent.blocks.push_back({c.kind, tag(c.tag), filled(1, 64), c.size});
  ent.blocks.push_back({AttributeString, tag("str_"), filled('a', 64), 64});  // no NUL in the file
  ent.blocks.push_back({AttributeString, hxTagName, filled('x', 8), 64});
  put("blocks.ent", ent.bytes());

  hxGameEntity* entity = instance("made", "pkg/blocks.ent");
  ASSERT_NE(entity, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const hxGameEntityAttribute* block = entity->getAttribute(tag(c.tag));
    if (c.keptBytes == 0) {
      EXPECT_EQ(block, nullptr);
      continue;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->kind, c.kind);
    const std::vector<uint8_t> expected = filled(1, c.keptBytes);
    // The kept prefix must match, and the rest of the 64-byte data area must be zero: for a
    // vector3 block, that is bytes 1 to 12 followed by 52 zeros.
    EXPECT_EQ(std::vector<uint8_t>(block->data.bytes, block->data.bytes + c.keptBytes), expected);
    EXPECT_EQ(std::vector<uint8_t>(block->data.bytes + c.keptBytes, block->data.bytes + 64),
              std::vector<uint8_t>(64 - c.keptBytes, 0));
  }
  // A string block without its NUL keeps 63 characters and is terminated.
  const std::vector<uint8_t> letters = filled('a', 63);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entity->getAttribute(tag("str_"))->data.bytes)),
            std::string(letters.begin(), letters.end()));
  // The name block only gains a use: the entity keeps the name it was made with.
  EXPECT_STREQ(entity->getName(), "made");
  // The count of 2 is one use from creation plus one from the file's block.
  EXPECT_EQ(entity->getAttribute(hxTagName)->useCount, 2u);
}

TEST_F(TemplateTest, ComponentsAreInitialisedWithTheirPropertiesAndKindsBeforeAnyIsAdded) {
  EntFile ent;
  ent.blocks.push_back({AttributeF32, tag("spd_"), filled(0, 4)});
  ent.components.push_back({kRecordingType, tag("cmpA"), {EntFile::text("a path"), EntFile::number(3, 42)}});
  ent.components.push_back({kRecordingType, tag("cmpB"), {}});
  ent.components.push_back({kRecordingType, tag("cmpC"), {EntFile::number(1, 7), EntFile::text("")}});
  put("parts.ent", ent.bytes());

  struct Seen {
    std::vector<std::string>* journal;
    std::vector<uint32_t> blockTags;
    uint32_t ownedComponents = 0;
  } seen{&journal, {}, 0};
  // Runs before any component exists; the blocks it receives begin with the name and world blocks
  // the entity was created with, ahead of the file's spd_.
  auto attributes = [](hxGameEntity*, hxGameEntityAttribute** blocks, uint32_t count, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->journal->push_back("attributes");
    for (uint32_t i = 0; i < count; ++i) s->blockTags.push_back(blocks[i]->tag);
  };
  // Runs after every component's init but before any is added: count is 3 while the entity still
  // holds 0 components, and none has an owner yet.
  auto components = [](hxGameEntity* entity, hxGameEntityComponent** made, uint32_t count, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->journal->push_back("components " + std::to_string(count) + ", entity has " +
                          std::to_string(entity->components.size));
    for (uint32_t i = 0; i < count; ++i) s->ownedComponents += made[i]->owner != nullptr;
  };
  hxGameEntity* entity = instance("e", "pkg/parts.ent", attributes, components, &seen);
  ASSERT_NE(entity, nullptr);

  // A property is logged as quoted text or as kind:value, so cmpA's line is its text followed by
  // its number of kind 3 with value 42.
  const std::vector<std::string> expected = {
      "attributes",          "cmpA.init 'a path' 3:42", "cmpB.init",
      "cmpC.init 1:7 ''",    "components 3, entity has 0",
      "cmpA.addToGameEntity", "cmpB.addToGameEntity",   "cmpC.addToGameEntity",
  };
  // Then endAddingComponent once each, in the priority sort's order (all three are equal).
  ASSERT_EQ(journal.size(), expected.size() + 3);
  EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + expected.size()), expected);
  for (size_t i = expected.size(); i < journal.size(); ++i) EXPECT_NE(journal[i].find(".endAddingComponent"), std::string::npos);
  EXPECT_EQ(seen.blockTags, (std::vector<uint32_t>{hxTagName, hxTagWorld, tag("spd_")}));
  EXPECT_EQ(seen.ownedComponents, 0u);
  // An entity made from a file records the FNV-1a hash of the path it was given, and this file
  // leaves it dynamic.
  EXPECT_EQ(entity->fileHash, hxHashFnv1a("pkg/parts.ent"));
  EXPECT_EQ(entity->flags & FlagDynamic, uint32_t(FlagDynamic));
}

TEST_F(TemplateTest, ChildrenHangFromTheirJointsAndAChildWithoutOneDiesWithItsParent) {
  EntFile leaf;
  leaf.dynamic = 0;
  leaf.components.push_back({kRecordingType, tag("leaf"), {}});
  put("leaf.ent", leaf.bytes());
  EntFile parent;
  // The joint component's text property names the joint, giving the parent the "hand" joint that
  // the first child hangs from.
  parent.components.push_back({kJointType, tag("skel"), {EntFile::text("hand")}});
  parent.children.push_back({translation(1, 2, 3), "hand", "pkg/leaf.ent"});
  parent.children.push_back({translation(4, 5, 6), "tail", "pkg/leaf.ent"});  // no such joint
  put("parent.ent", parent.bytes());

  hxGameEntity* entity = instance("hero", "pkg/parent.ent");
  ASSERT_NE(entity, nullptr);
  ASSERT_EQ(entity->getNumOfChild(), 1u);
  hxGameEntity* attached = entity->getChild(0);
  // Each child is named after the parent plus _child and its index in the file, so the two are
  // hero_child0 and hero_child1.
  EXPECT_STREQ(attached->getName(), "hero_child0");
  EXPECT_EQ(attached->flags & (FlagTemplateChild | FlagParent), uint32_t(FlagTemplateChild | FlagParent));
  // The child's parent offset keeps the file's matrix, whose x translation of 1 sits in m[12].
  EXPECT_EQ(attached->getAttribute(hxTagParentOffset)->data.matrix.m[12], 1.0f);
  EXPECT_TRUE(log.contains("does not contains joint 'tail'"));

  // A child whose joint is missing is still made, but without FlagParent, and the parent keeps
  // only its handle in looseChildren.
  ASSERT_EQ(entity->looseChildren.size, 1u);
  hxGameEntity* loose = manager->getEntity(entity->looseChildren[0]);
  ASSERT_NE(loose, nullptr);
  EXPECT_STREQ(loose->getName(), "hero_child1");
  EXPECT_EQ(loose->flags & (FlagTemplateChild | FlagParent), uint32_t(FlagTemplateChild));
  // Both children come from one leaf path, so its cached template holds one use per child.
  EXPECT_EQ(templateUses("pkg/leaf.ent"), 2u);

  manager->destroyEntity(entity->handle);
  EXPECT_EQ(liveEntities(), 0u);
  // Destroying the parent also destroys the loose child and drops every template use, which
  // empties the cache.
  EXPECT_EQ(manager->templates.map.count, 0u);
}

TEST_F(TemplateTest, OneReadServesEveryEntityOfAPathUntilTheLastIsDestroyed) {
  EntFile ent;
  ent.components.push_back({kRecordingType, tag("only"), {}});
  put("shared.ent", ent.bytes());
  hxGameEntity* first = instance("first", "pkg/shared.ent");
  remove("shared.ent");  // a second read would fail now
  hxGameEntity* second = instance("second", "pkg/shared.ent");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // One cache entry serves both entities, with one use from each.
  EXPECT_EQ(manager->templates.map.count, 1u);
  EXPECT_EQ(templateUses("pkg/shared.ent"), 2u);

  manager->destroyEntity(first->handle);
  EXPECT_EQ(templateUses("pkg/shared.ent"), 1u);
  manager->destroyEntity(second->handle);
  EXPECT_EQ(manager->templates.map.count, 0u);
  EXPECT_EQ(instance("third", "pkg/shared.ent"), nullptr) << "a freed template is read again";
}

TEST_F(TemplateTest, EachPreloadHoldsTwoUses) {
  put("boss.ent", EntFile{}.bytes());
  hxEntityPreload a{}, b{};
  ASSERT_TRUE(manager->preloadEntityFile(&a, "pkg/boss.ent"));
  ASSERT_TRUE(manager->preloadEntityFile(&b, "pkg/boss.ent"));
  ASSERT_NE(a.entity, nullptr);
  ASSERT_NE(b.entity, nullptr);
  EXPECT_NE(a.entity, b.entity);
  EXPECT_STREQ(a.entity->getName(), "_preloadResource");
  EXPECT_EQ(a.hash, hxHashFnv1a("pkg/boss.ent"));
  // Two preloads of one path give two distinct resident entities that share one template with 4
  // uses.
  EXPECT_EQ(templateUses("pkg/boss.ent"), 4u);

  // A preload is undone in two steps: destroy its entity, then call releaseEntityFile with the
  // hash it stored.
  for (const hxEntityPreload* p : {&a, &b}) {
    manager->destroyEntity(p->entity->handle);
    manager->releaseEntityFile(p->hash);
  }
  EXPECT_EQ(manager->templates.map.count, 0u);
  // A missing file makes preloadEntityFile return false.
  EXPECT_FALSE(manager->preloadEntityFile(&a, "pkg/missing.ent"));
}

TEST_F(TemplateTest, ATemplateThatHoldsItselfIsNotMadeInsideItself) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, child path
    uint32_t entities;                                       // made from the first file
  };
  const Case cases[] = {
      {"its own child", {{"self.ent", "pkg/self.ent"}}, 1},
      {"through a child", {{"a.ent", "pkg/b.ent"}, {"b.ent", "pkg/a.ent"}}, 2},
      {"preloaded by its own component", {{"info.ent", ""}}, 1},
  };
  // Every file has a joint j; a non-empty child path hangs that file's child from j, and an empty
  // one instead gives the file a GameEntityInfo component that preloads its own path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    for (const auto& [name, child] : c.files) {
      EntFile ent;
      ent.components.push_back({kJointType, tag("skel"), {EntFile::text("j")}});
      if (child.empty()) {
        ent.components.push_back({TypeGameEntityInfo, tag("info"), {EntFile::text("pkg/" + name)}});
      } else {
        ent.children.push_back({hxMatrix4x4Identity(), "j", child});
      }
      put(name, ent.bytes());
    }
    hxGameEntity* root = instance("root", ("pkg/" + c.files[0].first).c_str());
    ASSERT_NE(root, nullptr);
    // A nested instance of a path that is still being built is refused: a self child leaves only
    // the root, a to b to a stops at b with 2 entities, and a self-preload makes no resident
    // entity.
    EXPECT_EQ(liveEntities(), c.entities);
    EXPECT_TRUE(log.contains("is already being instanced here"));
    manager->destroyEntity(root->handle);
    EXPECT_EQ(liveEntities(), 0u);
    EXPECT_EQ(manager->templates.map.count, 0u);
  }
}

TEST_F(TemplateTest, AChildWhoseNameWouldNotFitIsNotMade) {
  EntFile ent;
  ent.components.push_back({kJointType, tag("skel"), {EntFile::text("j")}});
  ent.children.push_back({hxMatrix4x4Identity(), "j", "pkg/leaf.ent"});
  put("leaf.ent", EntFile{}.bytes());
  put("holder.ent", ent.bytes());
  for (size_t length : {56u, 57u}) {  // "_child0" adds 7 characters; 63 fit
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    hxGameEntity* entity = instance(name.c_str(), "pkg/holder.ent");
    ASSERT_NE(entity, nullptr);
    // At 57 characters the parent is still made, only without its child, and the refusal is
    // logged.
    EXPECT_EQ(entity->getNumOfChild(), length == 56 ? 1u : 0u);
    EXPECT_EQ(log.contains("would pass 63 characters"), length == 57);
    manager->destroyEntity(entity->handle);
  }
}

TEST_F(TemplateTest, MalformedFilesAreRefusedWhole) {
  EntFile valid;
  valid.blocks.push_back({AttributeF32, tag("spd_"), filled(0, 4)});
  valid.components.push_back({kRecordingType, tag("cmpA"), {EntFile::text("x"), EntFile::number(1, 2)}});
  valid.children.push_back({hxMatrix4x4Identity(), "j", "pkg/leaf.ent"});
  const std::vector<uint8_t> good = valid.bytes();
  // Offsets in the file above: block count at 12, its kind at 16, data at 20, tag at 84, size at
  // 88; component count at 92, type 96, tag 100, property count 104, kinds 108 and 112, the
  // string's length at 116.
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {"a block count past the file", 12, 0x7FFFFFFF},
      {"a component count past the file", 92, 0x10000000},
      {"property counts past the file", 104, 0xFFFFFFFF},
      {"an empty string", 116, 0},
      {"a string longer than 256 bytes", 116, 257},
      {"a string longer than the file", 116, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    // Writes the value low byte first over the four bytes at the offset, replacing a count or
    // length with one the file cannot hold.
    for (int i = 0; i < 4; ++i) bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
    // A name of its own for each case: a file's refusal is logged once per name.
    const std::string name = "bad" + std::to_string(&c - cases) + ".ent", path = "pkg/" + name;
    put(name, bytes);
    log.clear();
    // No entity comes from the refused file, and the log names its path.
    EXPECT_EQ(instance("bad", path.c_str()), nullptr);
    EXPECT_TRUE(log.contains("template '" + path + "': bad file"));
  }
  // Every shortened copy of the file is refused too.
  for (size_t size = 0; size < good.size(); ++size) {
    // Every prefix of the valid file, from 0 bytes up to one byte short of the whole, makes
    // hxReadEntityTemplate return null instead of a partial template.
    EXPECT_EQ(hxReadEntityTemplate(heap.get(), good.data(), size, "cut"), nullptr) << size;
  }
  // Refusals leave no live entities and no cache entries behind.
  EXPECT_EQ(liveEntities(), 0u);
  EXPECT_EQ(manager->templates.map.count, 0u);
  EXPECT_TRUE(journal.empty()) << "no component of a refused file was made";
}

// ---- GameEntityInfo ----

TEST_F(TemplateTest, GameEntityInfoKeepsItsTemplatePreloadedWhileItLives) {
  put("boss.ent", EntFile{}.bytes());
  EntFile holder;
  holder.components.push_back({TypeGameEntityInfo, tag("info"), {EntFile::text("pkg/boss.ent")}});
  put("holder.ent", holder.bytes());

  hxGameEntity* entity = instance("holder", "pkg/holder.ent");
  ASSERT_NE(entity, nullptr);
  // The info component's text property is the path it preloads; the component has PriorityLow and
  // keeps the handle of the resident entity.
  const auto* info = static_cast<const hxGameEntityComponentGameEntityInfo*>(entity->getComponent(tag("info")));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->priority, uint32_t(PriorityLow));
  // The preload holds two uses of boss.ent's template, the same as a direct preloadEntityFile.
  EXPECT_EQ(templateUses("pkg/boss.ent"), 2u);
  const hxGameEntity* resident = manager->getEntity(info->entityHandle);
  ASSERT_NE(resident, nullptr);
  EXPECT_STREQ(resident->getName(), "_preloadResource");

  manager->destroyEntity(entity->handle);
  // Destroying the holder also destroys the resident entity and releases both templates.
  EXPECT_EQ(liveEntities(), 0u);
  EXPECT_EQ(manager->templates.map.count, 0u);
}

TEST_F(TemplateTest, GameEntityInfoGivenNoStringStaysInertAndSaysSo) {
  struct Case {
    const char* what;
    std::vector<EntFile::Property> properties;
    const char* logged;
  };
  // 0x4141414141414141 would be an address far outside the process if it were taken for one.
  const Case cases[] = {
      {"a number where the path belongs", {EntFile::number(1, 0x4141414141414141ull)}, "is of kind 1, not a string"},
      {"no property at all", {}, "property 0 is missing"},
  };
  // Each case gives the info component no string to use as a path: it logs the reason, preloads
  // nothing, and the holder is still made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    EntFile holder;
    holder.components.push_back({TypeGameEntityInfo, tag("info"), c.properties});
    put("holder.ent", holder.bytes());
    hxGameEntity* entity = instance("holder", "pkg/holder.ent");
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_EQ(liveEntities(), 1u) << "nothing was preloaded";
    // Only the holder's own template is cached, and destroying the holder empties the cache.
    EXPECT_EQ(manager->templates.map.count, 1u);
    manager->destroyEntity(entity->handle);
    EXPECT_EQ(manager->templates.map.count, 0u);
  }
}

}  // namespace
