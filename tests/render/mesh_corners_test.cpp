/*
 * Tests the mesh corner reader against models parsed straight from in-memory model files. Each
 * test builds a ModelFile, turns it into bytes and reads it through the fixture's model cache with
 * read(). It then calls reader.begin with that mesh and an optional skeleton, and only then asks
 * for triangle counts or reads triangles of a part. The fixture owns the loaded model and frees it
 * on teardown, so a test that reads a second model must free the first one itself. The numbered
 * vertices let each read corner show which vertex it came from.
 */
#include "engine/render/mesh_corners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/content/render_files.h"
#include "tests/render/render_fixture.h"

namespace {

// The shift binds tighter than the bitwise or, so this adds the normal bit to the position-only
// mask.
constexpr uint8_t kPositionNormal = kPositionOnly | 1u << hxVertexAttributeNormal;
constexpr uint8_t kSkinnedNormal = kSkinnedAttributes | 1u << hxVertexAttributeNormal;

// Compares component by component with a fixed tolerance of 1e-5, which absorbs rounding in the
// skinning math.
void expectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class MeshCorners : public RenderTest {
 protected:
  // No file source is given because models here come from bytes passed directly to
  // hxReadModelFile, not from named files.
  MeshCorners() { models.init(nullptr, heap, device); }
  ~MeshCorners() override {
    // Frees whatever the last read left. Tests that free a model themselves either clear this
    // pointer or overwrite it with a new read before teardown.
    if (model) models.freeModel(model);
  }
  // Returns the first mesh of the parsed model, or null when the bytes are refused. The model
  // pointer keeps the result so the destructor can free it.
  const hxMesh* read(const ModelFile& f) {
    const std::vector<uint8_t> bytes = f.bytes();
    model = hxReadModelFile(&models, bytes.data(), bytes.size(), "corners.mdl");
    return model ? model->meshes[0] : nullptr;
  }

  hxModelCache models;
  hxModel* model = nullptr;
  hxMeshCornerReader reader;
};

// Vertex i sits at (i, 10 i, 100 i) with normal (0, 0, i).
std::vector<MeshVertex> numbered(uint32_t count) {
  std::vector<MeshVertex> v;
  for (uint32_t i = 0; i < count; ++i) {
    const float f = float(i);
    v.push_back({{f, 10 * f, 100 * f}, {0, 0, f}});
  }
  return v;
}

}  // namespace

// Runs the same two triangles through 16-bit indices, 32-bit indices, and a part whose index and
// vertex offsets are nonzero.
TEST_F(MeshCorners, TrianglesAreIndexTriplesOfPositionsAndNormals) {
  struct Case {
    const char* what;
    bool wide;
    uint32_t indexOffset, vertexOffset;  // of the part, bytes
  };
  // In the offsets case, 2 index bytes skip exactly one 16-bit index, and 24 vertex bytes skip
  // exactly one vertex of stride 24 (a position and a normal of three floats each).
  const Case cases[] = {{"16-bit", false, 0, 0}, {"32-bit", true, 0, 0}, {"part offsets", false, 2, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> indices = {3, 2, 1, 0, 3, 2};
    // The extra leading index moves the part's six indices forward by one. Index 9 would also fall
    // outside the five vertices if it were ever read.
    if (c.indexOffset) indices.insert(indices.begin(), 9);  // before the part: never read
    ModelFile f;
    f.meshes = {triangleMesh(numbered(5), indices, kPositionNormal, c.wide)};
    // The part's fields are the per-stream vertex offsets, the index offset and the index count of
    // 6.
    f.meshes[0].parts[0] = {{c.vertexOffset}, c.indexOffset, 6};
    const hxMesh* mesh = read(f);
    ASSERT_NE(mesh, nullptr);
    reader.begin(mesh, nullptr);
    // Six indices give two triangles. Part 1 does not exist and reports zero.
    ASSERT_EQ(reader.triangleCount(0), 2u);
    EXPECT_EQ(reader.triangleCount(1), 0u);
    // For the offsets case, s = 24 / 24 = 1, so stored index 0 reads vertex 1. For the other
    // cases, s = 0.
    const float s = float(c.vertexOffset / 24);  // the part's stream offset skips whole vertices
    hxMeshTriangle t;
    // Triangle 1 takes indices 3 to 5, which are (0, 3, 2). Its corners are therefore vertices s,
    // 3 + s and 2 + s.
    ASSERT_TRUE(reader.read(0, 1, &t));  // (0, 3, 2)
    expectNear(t.corners[0], {s, 10 * s, 100 * s});
    expectNear(t.corners[1], {3 + s, 10 * (3 + s), 100 * (3 + s)});
    expectNear(t.normals[2], {0, 0, 2 + s});
    // Triangle 2 would start at index 6, which equals the part's count.
    EXPECT_FALSE(reader.read(0, 2, &t)) << "past the part";
    // Freeing the model inside the loop keeps each case from leaking. Clearing the pointer stops
    // the destructor from freeing it again.
    models.freeModel(model);
    model = nullptr;
  }
}

TEST_F(MeshCorners, SecondStreamNormalsAndMissingNormals) {
  ModelFile f;
  f.meshes = {ModelFile::twoStreamMesh()};
  // Stream 1 (stride 16): part 0 starts at byte 16, so vertex 0's normal is floats 4..6.
  ByteWriter normals;
  // Writes the floats 0 through 4, which is 20 bytes.
  for (int i = 0; i < 5; ++i) normals.f32(float(i));
  f.meshes[0].streams[1].data = normals.take();
  // The resize pads the stream to two 16-byte vertices, with zeros after the written floats.
  f.meshes[0].streams[1].data.resize(32, 0);
  // A 4-byte offset into stream 1 makes vertex 0's normal read the floats 1, 2 and 3 of the
  // written 0 to 4.
  f.meshes[0].parts[0].vertexOffsets = {0, 4};
  const hxMesh* mesh = read(f);
  ASSERT_NE(mesh, nullptr);
  reader.begin(mesh, nullptr);
  hxMeshTriangle t;
  ASSERT_TRUE(reader.read(0, 0, &t));
  expectNear(t.normals[0], {1, 2, 3});
  // The model pointer is overwritten by the next read, so teardown frees only the second model.
  models.freeModel(model);

  f.meshes = {triangleMesh(numbered(3), {0, 1, 2}, kPositionOnly)};
  mesh = read(f);
  ASSERT_NE(mesh, nullptr);
  reader.begin(mesh, nullptr);
  // Seeding the normal with 7s shows that the reader writes zeros for a mesh with no normal,
  // rather than leaving the old value.
  t.normals[1] = {7, 7, 7};
  ASSERT_TRUE(reader.read(0, 0, &t));
  expectNear(t.corners[2], {2, 20, 200});
  expectNear(t.normals[1], {0, 0, 0});
}

// Triangle 0 uses index 3 and triangle 2 uses index 40000; both are outside three vertices. Both
// are refused, but only one log line is written.
TEST_F(MeshCorners, AnIndexOutsideItsStreamSkipsItsTriangleLoggedOnce) {
  ModelFile f;
  f.meshes = {triangleMesh(numbered(3), {0, 1, 3, 0, 1, 2, 2, 1, 40000})};
  const hxMesh* mesh = read(f);
  ASSERT_NE(mesh, nullptr);
  // The log is cleared so that only messages from reading are counted.
  log.clear();
  reader.begin(mesh, nullptr);
  hxMeshTriangle t;
  EXPECT_FALSE(reader.read(0, 0, &t));
  EXPECT_TRUE(reader.read(0, 1, &t));
  EXPECT_FALSE(reader.read(0, 2, &t));
  EXPECT_EQ(log.count(), 1u);
  EXPECT_TRUE(log.contains("skipped"));
}

TEST_F(MeshCorners, SkinnedCornersFollowTheBlendOfTheirJoints) {
  ModelFile f;
  ModelFile::Joint root, turned;
  // Joint 1 turned a quarter about z at the origin; bind poses are the identity, so its
  // skinning transform is the turn itself (x goes to y).
  const float h = std::sqrt(0.5f);
  turned.local = {{0, 0, h, h}, {0, 0, 0, 0}};
  f.skeletons = {{root, turned}};
  std::vector<MeshVertex> v(4);
  // Each vertex lists a position, a normal, four joint indices and four weights.
  v[0] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};  // all on joint 1
  v[1] = {{2, 0, 0}, {0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}};  // all on the root
  v[2] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}};  // half a turn's worth
  // Joint 2 sits in a slot whose weight is zero, yet the triangle below is still refused. The
  // joint index is checked whatever its weight.
  v[3] = {{1, 0, 0}, {1, 0, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}};  // joint 2 does not exist
  ModelFile::Mesh m = triangleMesh(v, {0, 1, 2, 0, 1, 3}, kSkinnedNormal);
  m.flags = hxMeshSkinned;
  f.meshes = {m};
  const hxMesh* mesh = read(f);
  ASSERT_NE(mesh, nullptr);

  reader.begin(mesh, &model->skeletons[0]);
  hxMeshTriangle t;
  ASSERT_TRUE(reader.read(0, 0, &t));
  // Under the quarter turn, the position (1, 0, 0) and its normal both go to (0, 1, 0).
  expectNear(t.corners[0], {0, 1, 0});
  expectNear(t.normals[0], {0, 1, 0});
  expectNear(t.corners[1], {2, 0, 0});
  expectNear(t.normals[1], {0, 0, 1});
  // Half the identity and half the quarter turn give an eighth turn of unit length. A plain
  // average of the two results would give (0.5, 0.5, 0), which has a length of about 0.707.
  expectNear(t.corners[2], {std::cos(0.7853982f), std::sin(0.7853982f), 0});  // an eighth turn, no shrinking
  log.clear();
  EXPECT_FALSE(reader.read(0, 1, &t)) << "a joint past the skeleton";
  EXPECT_TRUE(log.contains("skipped"));

  // Without a skeleton no joint is checked, so the triangle refused above is now read.
  reader.begin(mesh, nullptr);  // no skeleton: corners as stored
  ASSERT_TRUE(reader.read(0, 1, &t));
  expectNear(t.corners[2], {1, 0, 0});
}
