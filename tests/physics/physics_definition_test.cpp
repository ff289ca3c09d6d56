/*
 * Tests the reader for physics definition files and the engine's cache of definitions. Files of
 * every kind are built with the content tool's PhysicsFile writer, read back and freed, and the
 * heap's free byte count is compared before and after to show nothing leaks, also when a file is
 * refused. Single constraint and shape records are read from a buffer that ends in a sentinel
 * word, to show each one consumes exactly its bytes. Through createObject and destroyObject,
 * objects made from one path share a definition counted by reference, which is dropped with the
 * last object and read afresh next time. Malformed fields, cut-off files and broken stored trees
 * must each be refused, with a log line naming the field.
 */
#include "engine/physics/physics_definition.h"

#include "engine/core/byte_reader.h"
#include "engine/core/file_system.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_object.h"
#include "tools/content/physics_file.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// The 32-bit word at byte 12 of the stored tree's node i.
int32_t& treeNodeWord(std::vector<uint8_t>& tree, size_t i) {
  // Nodes are 16 bytes apart, starting at physicsTreeNodesOffset(). The rejection cases treat a
  // non-negative word at byte 12 as a leaf and overwrite node 0's word to break an internal node.
  return *reinterpret_cast<int32_t*>(tree.data() + physicsTreeNodesOffset() + 16 * i + 12);
}

size_t treeNodeCount(const std::vector<uint8_t>& tree) {
  return (tree.size() - physicsTreeNodesOffset()) / 16;  // at most; the subtree headers follow
}

// Byte offsets of two header fields of the stored tree.
struct TreeFieldOffsets : btQuantizedBvh {
  // Deriving from btQuantizedBvh is what allows pointers to its protected members. Each offset is
  // a field's address in a static default-built tree minus the tree's address, and the cases use
  // it as an offset into the stored bytes.
  static size_t quantisation() { return of(&(probe().*(&TreeFieldOffsets::m_bvhQuantization))); }
  static size_t quantised() { return of(&(probe().*(&TreeFieldOffsets::m_useQuantization))); }
  static const btQuantizedBvh& probe() {
    static btQuantizedBvh tree;
    return tree;
  }
  static size_t of(const void* field) {
    return size_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&probe()));
  }
};

// Adds one to the int behind user for each triangle, ignoring the vertices and the two indices.
void collectTriangle(const float*, void* user, int32_t, int32_t) { ++*static_cast<int*>(user); }

}  // namespace

// A physics engine whose file system serves the "phys" drive from a fresh temporary folder.
class PhysicsDefinitionTest : public PhysicsFixture {
 protected:
  // The placeholder file makes the "phys/" folder exist before the file system starts over it, and
  // the engine then reads its "phys/" paths through that file system.
  void SetUp() override {
    PhysicsFixture::SetUp();
    ASSERT_TRUE(dir.write("phys/.keep", std::string()));
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, (dir.path() + "phys/").c_str()));
    engine.fileSystem = &files;
  }

  void TearDown() override {
    PhysicsFixture::TearDown();
    files.shutdown();
  }

  std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(dir.write("phys/" + name, bytes));
    return "phys/" + name;
  }

  // Reads straight from memory, with no file system or cache involved.
  hxPhysicsDefinition* read(const std::vector<uint8_t>& bytes) {
    return hxReadPhysicsDefinition(heap(), bytes.data(), bytes.size(), "test.phy");
  }

  TempDir dir;
  hxFileSystem files;
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
};

// Each kind has its own checks. Kind 0 has two named bodies: a triangle mesh of two parts with a
// stored tree, and a box of mass 2 with five shapes. It also has 11 constraints. Kinds 1, 2 and 4
// each have a single-shape ghost in group 16 with collision flags 4, and kind 3 has group 2. The
// free count must return to its start after every kind is freed.
TEST_F(PhysicsDefinitionTest, ReadsEveryKindAndFreesItAll) {
  const uint64_t atStart = freeBytes();
  std::vector<PhysicsFile> kinds = physicsFilesOfEveryKind();
  for (PhysicsFile& file : kinds) {
    hxPhysicsDefinition* d = read(file.bytes());
    ASSERT_NE(d, nullptr) << "kind " << file.kind;
    EXPECT_EQ(d->kind, file.kind);
    switch (file.kind) {
      case 0: {
        ASSERT_EQ(d->bodyCount, 2u);
        EXPECT_STREQ(d->names[0], "ground");
        EXPECT_STREQ(d->names[1], "box");
        const hxPhysicsShapeList& mesh = d->bodies[0].shapes;
        ASSERT_EQ(mesh.count, 1u);
        EXPECT_EQ(mesh.records[0].type, hxShapeTriangleMesh);
        EXPECT_EQ(mesh.records[0].mesh.partCount, 2u);
        EXPECT_NE(mesh.records[0].mesh.tree, nullptr);
        const hxPhysicsBodyDefinition& box = d->bodies[1];
        ASSERT_EQ(box.shapes.count, 5u);
        EXPECT_FLOAT_EQ(box.mass, 2);
        EXPECT_FLOAT_EQ(box.shapes.transforms[1].m[13], 1);
        const uint32_t types[] = {0, 8, 10, 11, 13};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(box.shapes.records[i].type, types[i]);
        EXPECT_FLOAT_EQ(box.shapes.records[3].params[1], 0.6f);
        ASSERT_EQ(d->constraintCount, 11u);
        const hxPhysicsConstraintRecord& p2p = d->constraints[0];
        EXPECT_EQ(p2p.bodyA, 1);
        EXPECT_FLOAT_EQ(p2p.pivots[1][2], 6);
        const hxPhysicsConstraintRecord& sixDofOnB = d->constraints[7];
        EXPECT_EQ(sixDofOnB.bodyA, hxPhysicsNoBody);
        EXPECT_FLOAT_EQ(sixDofOnB.frames[0].m[12], 0) << "an omitted frame stays unset";
        EXPECT_FLOAT_EQ(sixDofOnB.frames[1].m[12], 2);
        EXPECT_FLOAT_EQ(sixDofOnB.limits[11], 12);
        EXPECT_EQ(d->constraints[10].type, 9u);
        break;
      }
      // Kind 2 checks its sixth parameter and then falls through to the ghost checks it shares
      // with kinds 1 and 4.
      case 2: EXPECT_FLOAT_EQ(d->parameters[5], 0.1f); [[fallthrough]];
      case 1:
      case 4:
        ASSERT_EQ(d->ghost.shapes.count, 1u);
        EXPECT_EQ(d->ghost.group, 16);
        EXPECT_EQ(d->ghost.collisionFlags, 4u);
        break;
      case 3: EXPECT_EQ(d->group, 2); break;
    }
    hxFreePhysicsDefinition(heap(), d);
  }
  EXPECT_EQ(freeBytes(), atStart);
}

// Each record consumes exactly its bytes: the reader stops where the next record begins.
TEST_F(PhysicsDefinitionTest, RecordsConsumeTheirBytes) {
  const std::vector<uint8_t> tree = physicsStoredTree(physicsTwoTriangleParts());
  struct Case {
    const char* what;
    std::function<void(ByteWriter&)> write;
    uint64_t size;
    bool constraint;
  };
  // Every record starts with 16 bytes, then one 64-byte frame for each body present (one without
  // the second body, two with it), then its own values: 20 bytes for a hinge, 48 for a 6-DoF, 28
  // for a cone-twist, 16 for a slider. A point-to-point without B adds only 12, and an unknown
  // type stops after its 16. A capsule shape is its 4-byte type plus two floats, and an unknown
  // shape is only its type.
  const Case cases[] = {
      {"hinge without B", [](ByteWriter& w) { writePhysicsConstraint(w, {4, 1, 0, 0, 0xFFFF}); }, 16 + 64 + 20, true},
      {"hinge with B", [](ByteWriter& w) { writePhysicsConstraint(w, {4, 1, 0, 0, 1}); }, 16 + 128 + 20, true},
      {"6-DoF without A", [](ByteWriter& w) { writePhysicsConstraint(w, {6, 1, 0, 0xFFFF, 1}); }, 16 + 64 + 48, true},
      {"point without B", [](ByteWriter& w) { writePhysicsConstraint(w, {3, 1, 0, 0, 0xFFFF}); }, 16 + 12, true},
      {"cone-twist with B", [](ByteWriter& w) { writePhysicsConstraint(w, {5, 1, 0, 0, 1}); }, 16 + 128 + 28, true},
      {"slider with A", [](ByteWriter& w) { writePhysicsConstraint(w, {7, 1, 0, 0, 1}); }, 16 + 128 + 16, true},
      {"unknown constraint", [](ByteWriter& w) { writePhysicsConstraint(w, {2, 1, 0, 0, 1}); }, 16, true},
      {"two-part mesh", [](ByteWriter& w) { writePhysicsShapeRecord(w, physicsMesh(physicsTwoTriangleParts())); },
       4 + 12 + 4 + 2 * (4 + 48 + 4 + 6) + 4 + tree.size(), false},
      {"unknown shape", [](ByteWriter& w) { writePhysicsShapeRecord(w, physicsPrimitive(4, 1, 2, 3)); }, 4, false},
      {"capsule", [](ByteWriter& w) { writePhysicsShapeRecord(w, physicsPrimitive(10, 1, 2)); }, 12, false},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    c.write(w);
    w.u32(0xDEADBEEF);
    hxByteReader reader(w.data(), w.size());
    if (c.constraint) {
      hxPhysicsConstraintRecord record;
      // A body count of 2 makes body indices 0 and 1 in range, so every case here passes the body
      // checks.
      EXPECT_TRUE(hxReadConstraintRecord(reader, 2, &record)) << c.what;
    } else {
      // A list of one record on the heap, freed with everything the record owns.
      auto* record = static_cast<hxPhysicsShapeRecord*>(hxAlloc(heap(), sizeof(hxPhysicsShapeRecord)));
      EXPECT_TRUE(hxReadShapeRecord(heap(), reader, record)) << c.what;
      hxPhysicsShapeList list{record, nullptr, 1};
      hxFreeShapeList(heap(), &list);
    }
    // Where the reader stops must equal the record's size, and the next word must be the sentinel
    // written after it.
    EXPECT_EQ(reader.at, c.size) << c.what;
    EXPECT_EQ(reader.u32("end"), 0xDEADBEEFu) << c.what;
  }
}

// An empty name is stored as a single byte and must read back as the empty string, while a name
// length of 0 is refused among the rejection cases.
TEST_F(PhysicsDefinitionTest, NameOfOneByteIsEmpty) {
  PhysicsFile file = physicsFilesOfEveryKind()[0];
  file.bodies[1].name = "";
  hxPhysicsDefinition* d = read(file.bytes());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->names[1], "");
  hxFreePhysicsDefinition(heap(), d);
}

// Two objects from one path load the file once and count 2 references, but each gets its own
// ghost. The first destroy keeps the definition; the second removes both the load and the map
// entry. Rewriting the file with group 32 then shows the next create reads it again rather than
// reusing an old entry.
TEST_F(PhysicsDefinitionTest, ObjectsShareOneDefinitionUntilTheLastIsDestroyed) {
  const std::string name = put("region.phy", physicsFilesOfEveryKind()[1].bytes());
  hxPhysicsObject* a = engine.createObject(name.c_str());
  hxPhysicsObject* b = engine.createObject(name.c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->kind, uint32_t(hxPhysicsObjectTriggerRegion));
  // The cache is keyed by the FNV-1a hash of the path string.
  EXPECT_EQ(a->nameHash, hxHashFnv1a(name.c_str()));
  EXPECT_EQ(engine.loadedCount, 1u);
  ASSERT_NE(engine.definitions.find(a->nameHash), nullptr);
  EXPECT_EQ(engine.definitions.find(a->nameHash)->referenceCount, 2u);
  EXPECT_NE(static_cast<hxPhysicsTriggerRegion*>(a)->ghost, static_cast<hxPhysicsTriggerRegion*>(b)->ghost);
  engine.destroyObject(a);
  EXPECT_EQ(engine.loadedCount, 1u);
  engine.destroyObject(b);
  EXPECT_EQ(engine.loadedCount, 0u);
  EXPECT_EQ(engine.definitions.map.count, 0u);
  // The file is read again: a changed file shows.
  PhysicsFile changed = physicsFilesOfEveryKind()[1];
  changed.ghost.group = 32;
  put("region.phy", changed.bytes());
  hxPhysicsObject* c = engine.createObject(name.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<hxPhysicsTriggerRegion*>(c)->ghost->group, 32);
  EXPECT_EQ(engine.loadedCount, 1u);
  engine.destroyObject(c);
}

// Neither a missing file nor one refused for kind 5 leaves a cache entry, so once the file is
// rewritten the same path loads.
TEST_F(PhysicsDefinitionTest, MissingOrRefusedFileGivesNoObjectAndIsReadAgain) {
  EXPECT_EQ(engine.createObject("phys/none.phy"), nullptr);
  EXPECT_EQ(engine.loadedCount, 0u);
  PhysicsFile bad = physicsFilesOfEveryKind()[1];
  bad.kind = 5;
  const std::string name = put("late.phy", bad.bytes());
  EXPECT_EQ(engine.createObject(name.c_str()), nullptr);
  EXPECT_TRUE(log.contains("bad file (kind"));
  EXPECT_EQ(engine.definitions.map.count, 0u);
  put("late.phy", physicsFilesOfEveryKind()[1].bytes());
  hxPhysicsObject* object = engine.createObject(name.c_str());
  ASSERT_NE(object, nullptr);
  engine.destroyObject(object);
}

// Kinds whose objects are made elsewhere: the reference just taken is dropped again.
TEST_F(PhysicsDefinitionTest, DestroyingAVehicleLeavesNoEntryAndNoMemory) {
  const std::vector<PhysicsFile> kinds = physicsFilesOfEveryKind();
  const std::string name = put("k4.phy", kinds[4].bytes());
  // The count is taken after the file is written and before the object is created, so only the
  // engine's own allocations are measured.
  const uint64_t atStart = freeBytes();
  hxPhysicsObject* object = engine.createObject(name.c_str());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->kind, uint32_t(hxPhysicsObjectVehicle));
  EXPECT_EQ(engine.definitions.map.count, 1u);
  engine.destroyObject(object);
  EXPECT_EQ(engine.loadedCount, 0u);
  EXPECT_EQ(engine.definitions.map.count, 0u);
  EXPECT_EQ(freeBytes(), atStart);
}

// Shutdown must empty the cache even though an object still holds a reference. The engine is then
// started again so the test ends with it running as it began.
TEST_F(PhysicsDefinitionTest, ShutdownEmptiesTheCache) {
  const std::string name = put("shape.phy", physicsFilesOfEveryKind()[3].bytes());
  hxPhysicsObject* object = engine.createObject(name.c_str());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(engine.definitions.map.count, 1u);
  object->release(heap());  // its library objects; the object itself goes with the heap
  engine.shutdown();
  EXPECT_EQ(engine.definitions.map.count, 0u);
  EXPECT_EQ(engine.loadedCount, 0u);
  ASSERT_TRUE(engine.startup(region, kRegionSize, nullptr, &files));
}

struct Rejection {
  const char* what;
  uint32_t kind;  // the file of physicsFilesOfEveryKind to break
  std::function<void(PhysicsFile&)> change;
  const char* field;  // in the log line
  uint32_t countAt = 0;  // when not 0: the byte offset of a u32 count to write instead
  uint32_t count = 0;
};

// Each case starts from a copy of a valid file and applies its change. It may also overwrite a
// little-endian u32 at countAt; in the kind-0 file the body count is at byte 12 and the first name
// length at byte 16. The read must fail, the log must hold "bad file (<field> at", and the free
// count must return to its start.
TEST_F(PhysicsDefinitionTest, RejectsEachMalformedField) {
  // leafWord overwrites the first non-negative node word, which is taken as a leaf, and
  // internalWord overwrites node 0's word.
  auto leafWord = [](PhysicsShape& mesh, int32_t word) {
    for (size_t i = 0; i < treeNodeCount(mesh.tree); ++i)
      if (treeNodeWord(mesh.tree, i) >= 0) return void(treeNodeWord(mesh.tree, i) = word);
  };
  auto internalWord = [](PhysicsShape& mesh, int32_t word) { treeNodeWord(mesh.tree, 0) = word; };
  const Rejection cases[] = {
      {"kind above 4", 1, [](PhysicsFile& f) { f.kind = 5; }, "kind"},
      {"name of length 0", 0, [](PhysicsFile&) {}, "name length", 16, 0},
      {"body count past the end", 0, [](PhysicsFile&) {}, "body count", 12, 1000},
      {"name over 128", 0, [](PhysicsFile& f) { f.bodies[0].name = std::string(128, 'n'); }, "name length"},
      {"vertex index at V", 3, [](PhysicsFile& f) { f.shapes[0].parts[1].indices[2] = 3; }, "vertex index"},
      {"hinge without A", 0, [](PhysicsFile& f) { f.constraints = {{4, 1, 0, 0xFFFF, 0}}; }, "constraint body"},
      {"slider without B", 0, [](PhysicsFile& f) { f.constraints = {{7, 1, 0, 0, 0xFFFF}}; }, "constraint body"},
      {"point A outside", 0, [](PhysicsFile& f) { f.constraints = {{3, 1, 0, 2, 0xFFFF}}; }, "constraint body"},
      {"6-DoF B outside", 0, [](PhysicsFile& f) { f.constraints = {{6, 1, 0, 0xFFFF, 2}}; }, "constraint body"},
      {"one unknown shape", 3, [](PhysicsFile& f) { f.shapes = {physicsPrimitive(4, 1)}; }, "shape type"},
      {"character of two shapes", 2,
       [](PhysicsFile& f) { f.ghost.shapes.push_back(physicsPrimitive(8, 1)); }, "controller ghost shape"},
      {"vehicle of a mesh", 4,
       [](PhysicsFile& f) { f.ghost.shapes = {physicsMesh(physicsTwoTriangleParts())}; }, "controller ghost shape"},
      {"character without shapes", 2, [](PhysicsFile& f) { f.ghost.shapes.clear(); }, "controller ghost shape"},
      {"tree shorter than its header", 3, [](PhysicsFile& f) { f.shapes[0].tree.resize(16); }, "tree size"},
      {"tree shorter than its nodes", 3,
       [](PhysicsFile& f) { f.shapes[0].tree.resize(f.shapes[0].tree.size() - 16); }, "tree header"},
      {"tree leaf of a missing part", 3, [&](PhysicsFile& f) { leafWord(f.shapes[0], 2 << 21); }, "tree nodes"},
      {"tree leaf of a missing triangle", 3, [&](PhysicsFile& f) { leafWord(f.shapes[0], 1); }, "tree nodes"},
      {"tree escape past the end", 3, [&](PhysicsFile& f) { internalWord(f.shapes[0], -100); }, "tree nodes"},
      {"tree not quantised", 3, [](PhysicsFile& f) { f.shapes[0].tree[TreeFieldOffsets::quantised()] = 0; },
       "tree header"},
      {"tree quantisation beyond 16 bits", 3,
       [](PhysicsFile& f) {
         // Scaling the second quantisation value by 1.01 is the change this case makes to reach
         // the "beyond 16 bits" refusal.
         auto* q = reinterpret_cast<float*>(f.shapes[0].tree.data() + TreeFieldOffsets::quantisation());
         q[1] *= 1.01f;
       },
       "tree header"},
      {"tree escape of INT_MIN", 3, [&](PhysicsFile& f) { internalWord(f.shapes[0], INT_MIN); }, "tree nodes"},
      {"shape count past the end", 3, [](PhysicsFile&) {}, "shape count", 16, 1u << 30},
      {"mesh part count past the end", 3, [](PhysicsFile&) {}, "mesh part count", 16 + 4 + 64 + 4 + 12, 1000},
  };
  const std::vector<PhysicsFile> valid = physicsFilesOfEveryKind();
  const uint64_t atStart = freeBytes();
  for (const Rejection& c : cases) {
    PhysicsFile file = valid[c.kind];
    c.change(file);
    std::vector<uint8_t> bytes = file.bytes();
    if (c.countAt)
      for (int i = 0; i < 4; ++i) bytes[c.countAt + i] = uint8_t(c.count >> (8 * i));
    log.clear();
    EXPECT_EQ(read(bytes), nullptr) << c.what;
    const std::string expected = std::string("bad file (") + c.field + " at";
    // On failure the message shows the last logged line, or nothing if no line was logged.
    EXPECT_TRUE(log.contains(expected)) << c.what << ": " << (log.count() ? log.messages().back() : std::string());
    EXPECT_EQ(freeBytes(), atStart) << c.what;
  }
}

// Every length from 0 to one byte short of the whole file must be refused without leaking; the
// ASSERT stops at the first cut that is accepted.
TEST_F(PhysicsDefinitionTest, EveryPrefixOfAFileIsRejected) {
  PhysicsFile file = physicsFilesOfEveryKind()[0];
  const std::vector<uint8_t> bytes = file.bytes();
  const uint64_t atStart = freeBytes();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    ASSERT_EQ(hxReadPhysicsDefinition(heap(), bytes.data(), cut, "cut.phy"), nullptr) << cut;
  }
  EXPECT_EQ(freeBytes(), atStart);
}

// The kind-3 file's mesh must become a triangle mesh shape, and walking all of its triangles
// through the stored tree must count exactly two.
TEST_F(PhysicsDefinitionTest, StoredTreeServesTheMeshShape) {
  const std::string name = put("mesh.phy", physicsFilesOfEveryKind()[3].bytes());
  auto* object = static_cast<hxPhysicsCollisionShape*>(engine.createObject(name.c_str()));
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->shape->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  int triangles = 0;
  hxProcessAllTriangles(static_cast<btConcaveShape*>(object->shape), collectTriangle, &triangles);
  EXPECT_EQ(triangles, 2);
  engine.destroyObject(object);
  EXPECT_EQ(engine.loadedCount, 0u);
}
