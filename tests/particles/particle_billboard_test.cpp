// The billboard builders: the 128-row table, every row's batch, the quads' numbers, and the
// mended limits (buffer room, 16-bit batches, degenerate axes, unaged particles, scratch memory).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/particles/builder_fixture.h"

namespace {

using namespace buildertest;

// Helpers read back the vertices a build wrote through vertex(n). Quad k occupies vertices 5k to
// 5k + 4 in drawing order, and vertex 5k + 2 is its centre, so floats 6 to 8 of a Quad are the
// particle's position.
class ParticleBillboard : public BuilderTest {
 protected:
  // The five positions and uvs of the quad drawn k-th.
  struct Quad {
    float positions[15];
    float uvs[10];
    // Three floats per vertex, like positions: rgb[3j + c] is colour channel c of vertex j as the
    // build wrote it, compared later with writerColours.
    float rgb[15];
  };
  // For k = 1 this reads vertices 5 to 9, the second quad of the batch.
  Quad quad(uint32_t k) const {
    Quad q;
    for (uint32_t j = 0; j < 5; ++j) {
      const hxParticleVertex v = vertex(5 * k + j);
      for (int c = 0; c < 3; ++c) q.positions[3 * j + c] = v.position[c], q.rgb[3 * j + c] = v.rgb[c];
      q.uvs[2 * j] = v.uv[0], q.uvs[2 * j + 1] = v.uv[1];
    }
    return q;
  }
  // Checks the five positions of quad k against corners given in vertex order; a tolerance of 0
  // demands exact equality.
  void expectCorners(uint32_t k, const std::vector<Vector3>& corners, float tolerance, const char* what) {
    for (uint32_t j = 0; j < 5; ++j) {
      const hxParticleVertex v = vertex(5 * k + j);
      EXPECT_NEAR(v.position[0], corners[j].x, tolerance) << what << " vertex " << j;
      EXPECT_NEAR(v.position[1], corners[j].y, tolerance) << what << " vertex " << j;
      EXPECT_NEAR(v.position[2], corners[j].z, tolerance) << what << " vertex " << j;
    }
  }
  // The colours the row's writer gives the quad drawn k-th, written into a buffer of our own.
  std::vector<float> writerColours(uint32_t level, bool dense, const Quad& q) {
    // Room for exactly one quad; pointing cpuCopy at these bytes lets the writer's output be read
    // back with memcpy below.
    std::vector<uint8_t> bytes(5 * sizeof(hxParticleVertex));
    hxDynamicBuffer out = {};
    out.cpuCopy = bytes.data();
    out.size = uint32_t(bytes.size());
    const hxParticleVertex centre = vertex(2);
    (void)centre;
    // The colour, alpha 0.5 and values 3 and 4 passed to every writer must equal what the build
    // uses for the forRow definitions, or the colour comparison fails on every row.
    const float colour[3] = {0.5f, 0.25f, 1.0f};
    // p is the centre vertex, the point the lit writers light.
    const float* p = q.positions + 6;
    // The unit vector from the quad's centre toward the eye.
    const Vector3 n = hxNormalised(camera.eye - Vector3{p[0], p[1], p[2]});
    const float toEye[3] = {n.x, n.y, n.z};
    const float toLight[3] = {0, 1, 0};
    const float eye[3] = {camera.eye.x, camera.eye.y, camera.eye.z};
    const float origin[3] = {0, 0, 0};
    // The emitter's opacity grid, its size and its frame are read only by the shadowed writers
    // that dense rows use.
    const hxParticleOpacityCell* g = emitter.billboard.opacityGrid;
    const uint32_t size = def.billboard.opacityGridSize;
    const hxParticleOpacityFrame* frame = &emitter.billboard.opacityFrame;
    float lit[3];
    // One case per lighting level: 0 unlit, 1 a single colour from evalLighting at the origin, 2
    // lit per vertex, 3 and above the bent form; dense rows use the shadowed variants, which take
    // no vertex count.
    switch (level) {
      case 0:
        hxParticleSystem::writeUnlitVertices(&out, q.positions, q.uvs, 5, colour, 0.5f, 3, 4);
        break;
      case 1:
        system.evalLighting(lit, origin, eye, light.color, toLight);
        hxParticleSystem::writeVertices(&out, q.positions, q.uvs, 5, colour, 0.5f, 3, 4, lit);
        break;
      case 2:
        if (dense)
          system.writeLitVerticesShadowed(&out, q.positions, q.uvs, colour, 0.5f, 3, 4, 0.5f, p, toEye, light.color,
                                          toLight, g, size, frame, 0.5f);
        else
          system.writeLitVertices(&out, q.positions, q.uvs, 5, colour, 0.5f, 3, 4, 0.5f, p, toEye, light.color,
                                  toLight);
        break;
      default:
        if (dense)
          system.writeLitVerticesBentShadowed(&out, q.positions, q.uvs, colour, 0.5f, 3, 4, 0.75f, 0.5f, toEye,
                                              light.color, toLight, g, size, frame, 0.5f);
        else
          system.writeLitVerticesBent(&out, q.positions, q.uvs, 5, colour, 0.5f, 3, 4, 0.75f, 0.5f, toEye,
                                      light.color, toLight);
    }
    // Fifteen floats come back, three channels for each of the five vertices.
    std::vector<float> rgb;
    for (uint32_t j = 0; j < 5; ++j) {
      hxParticleVertex v;
      std::memcpy(&v, bytes.data() + j * sizeof(v), sizeof(v));
      rgb.insert(rgb.end(), v.rgb, v.rgb + 3);
    }
    return rgb;
  }
  // A definition for table row i: its level, mode, space, density (0.5 over an 8 x 8 grid) and sort.
  static EffectFile::Emitter forRow(uint32_t i) {
    EffectFile::Emitter e = quads();
    e.flags = (i & 1) ? hxParticleDepthSort : 0;
    e.opacityDensity = (i & 2) ? 0.5f : 0.0f;
    e.opacityGridSize = (i & 2) ? 8 : 0;
    e.localSpace = (i >> 2) & 1;
    e.alignment = (i >> 3) & 3;
    e.lightingLevel = i >> 5;
    return e;
  }
};

}  // namespace

// Bit 1 counts as dense only from level 2 upward. The 32 rows below level 2 that have bit 1 set
// share a builder with their twin at i - 2, so the 128 rows hold 128 - 32 = 96 distinct builders.
TEST(ParticleBillboardTable, RowsFollowTheIndexBitsWith96DistinctBuilders) {
  std::set<hxParticleBuilder> distinct;
  for (uint32_t i = 0; i < 128; ++i) {
    const hxParticleBillboardRow r = hxParticleBillboardRowOf(i);
    // Recombining the row's fields must give back its index.
    EXPECT_EQ(r.sorted + 2 * ((i >> 1) & 1) + 4 * r.localSpace + 8 * r.alignment + 32 * r.lightingLevel, i);
    EXPECT_EQ(r.dense, r.lightingLevel >= 2 ? (i >> 1) & 1 : 0u) << i;
    ASSERT_NE(hxParticleBillboardBuilders[i], nullptr) << i;
    distinct.insert(hxParticleBillboardBuilders[i]);
    // Only rows with bit 1 clear are compared with their dense twin i + 2.
    if (i & 2) continue;
    if (r.lightingLevel < 2)
      EXPECT_EQ(hxParticleBillboardBuilders[i], hxParticleBillboardBuilders[i + 2]) << i;
    else
      EXPECT_NE(hxParticleBillboardBuilders[i], hxParticleBillboardBuilders[i + 2]) << i;
  }
  EXPECT_EQ(distinct.size(), 96u);
  struct Case {
    uint32_t index, level, alignment, local, dense, sorted;
  };
  // Row 34 has bit 1 set but is not dense because its level is 1; row 94 = 64 + 16 + 8 + 4 + 2 is
  // level 2, alignment 3, local, dense and unsorted.
  const Case cases[] = {{0, 0, 0, 0, 0, 0},  {34, 1, 0, 0, 0, 0}, {45, 1, 1, 1, 0, 1},
                        {83, 2, 2, 0, 1, 1}, {94, 2, 3, 1, 1, 0}, {127, 3, 3, 1, 1, 1}};
  for (const Case& c : cases) {
    const hxParticleBillboardRow r = hxParticleBillboardRowOf(c.index);
    EXPECT_EQ(r.lightingLevel, c.level) << c.index;
    EXPECT_EQ(r.alignment, c.alignment) << c.index;
    EXPECT_EQ(r.localSpace, c.local) << c.index;
    EXPECT_EQ(r.dense, c.dense) << c.index;
    EXPECT_EQ(r.sorted, c.sorted) << c.index;
  }
}

// Every row over the same two particles (the near one stored first): the batch's size, indices,
// command and order, the writer of its level (its colours match the writer called directly on the
// quad), and the same quads as the plain row of its mode (level 0, world space, storage order):
// sorted and unsorted, local with an identity transform and world, every level and density.
TEST_F(ParticleBillboard, EveryRowWritesItsBatchWithItsWriterAndTheQuadsOfItsMode) {
  const std::vector<hxParticleBillboard> two = {particle(0, 0, 4, 0.3f, 0, 2, 0),  // clip depth 0.25
                                                particle(0.5f, 0, 0, 0.3f, 0, 2, 0)};  // 0.75
  // Each quad uses four triangles fanned around its centre vertex 2; the second quad repeats the
  // pattern offset by 5.
  const uint16_t pattern[12] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 2, 4, 0};
  const float origin[3] = {0, 0, 0};
  // Layer 3 fills the low 16 bits, and the origin's clip depth fills the high 16 bits: 0.75 x
  // 65535 = 49151.25, which keeps 49151.
  const uint32_t key = hxParticleDrawSortKey(viewProj(), origin, 3);
  EXPECT_EQ(key, 49151u << 16 | 3);
  // Per alignment, the two quads of that alignment's plain row (level 0, world, sparse, unsorted:
  // rows 0, 8, 16 and 24). Those rows come first in the loop, so every later row can be compared
  // with them.
  Quad plain[4][2];
  for (uint32_t i = 0; i < 128; ++i) {
    const hxParticleBillboardRow r = hxParticleBillboardRowOf(i);
    billboards(forRow(i), two);
    ASSERT_EQ(row(), i);
    reset();
    build();
    // Cursors count bytes: each quad writes 5 vertices of 44 bytes (220) and 12 16-bit indices
    // (24).
    ASSERT_EQ(vertexCursor(), 2 * 220u) << i;
    ASSERT_EQ(indexCursor(), 2 * 24u) << i;
    ASSERT_EQ(system.commands.size, 1u) << i;
    const hxParticleDrawCommand& c = system.commands[0];
    EXPECT_EQ(c.kind, 0u);
    EXPECT_EQ(c.count, 24u) << i;
    EXPECT_EQ(c.vertexOffset, 0u);
    EXPECT_EQ(c.indexOffset, 0u);
    EXPECT_EQ(c.stride, 44u);
    EXPECT_EQ(c.sortKey, key) << i;
    for (uint32_t k = 0; k < 24; ++k) ASSERT_EQ(index(k), pattern[k % 12] + 5 * (k / 12)) << i << " index " << k;

    const Quad q[2] = {quad(0), quad(1)};
    // The particle stored second is the farther one (clip depth 0.75).
    const uint32_t first = r.sorted ? 1 : 0;  // the farther particle first when sorted
    EXPECT_EQ(q[0].positions[6], two[first].position[0]) << i;
    EXPECT_EQ(q[0].positions[8], two[first].position[2]) << i;
    if (i < 32 && i % 8 == 0) {
      plain[r.alignment][0] = q[0];
      plain[r.alignment][1] = q[1];
    }
    for (uint32_t k = 0; k < 2; ++k) {
      // Sorting reverses the two particles, so quad k of a sorted row matches plain quad 1 - k.
      const Quad& want = plain[r.alignment][r.sorted ? 1 - k : k];
      for (int j = 0; j < 15; ++j) EXPECT_EQ(q[k].positions[j], want.positions[j]) << i << " quad " << k << " " << j;
      for (int j = 0; j < 10; ++j) EXPECT_EQ(q[k].uvs[j], want.uvs[j]) << i << " quad " << k << " uv " << j;
      // The expected colours come from calling the row's writer directly on the quad's own
      // positions and uvs.
      const std::vector<float> rgb = writerColours(r.lightingLevel, r.dense != 0, q[k]);
      for (int j = 0; j < 15; ++j) EXPECT_EQ(q[k].rgb[j], rgb[j]) << i << " quad " << k << " colour " << j;
      if (r.dense) {
        // A dense row must differ from its unshadowed writer at the centre's red channel;
        // otherwise the map has no effect.
        const std::vector<float> unshadowed = writerColours(r.lightingLevel, false, q[k]);
        EXPECT_NE(q[k].rgb[6], unshadowed[6]) << i << ": the map darkens the centre";
      }
    }
  }
}

// The map is rebuilt only where a writer reads it (levels 2 and 3): the level 0 and 1 rows leave a
// grid as they found it.
TEST_F(ParticleBillboard, CulledOrEmptyEmittersWriteNothingAndLitOnesRebuildTheirMap) {
  // Every chosen row has bit 1 set, so each emitter has a grid: row 2 is level 0, 42 is level 1,
  // 71 is level 2 and 127 is level 3.
  for (uint32_t i : {2u, 42u, 71u, 127u}) {
    billboards(forRow(i), {particle(0, 0, 0)});
    // The value 7 marks cells nobody has written.
    const hxParticleOpacityCell stale = {{7, 7, 7, 7, 7}};
    std::fill(grid.begin(), grid.end(), stale);
    reset();
    emitter.bounds[0] = 100.0f;  // out of view
    build();
    EXPECT_EQ(vertexCursor(), 0u) << i;
    EXPECT_EQ(indexCursor(), 0u) << i;
    EXPECT_EQ(system.commands.size, 0u) << i;
    EXPECT_EQ(grid[0].values[0], 7.0f) << i << ": a culled emitter keeps its map";

    emitter.bounds[0] = 0.0f;
    // An emitter with no particles draws nothing, but at level 2 or 3 (i >= 64) its map is still
    // rebuilt and comes out empty.
    emitter.count = 0;
    build();
    EXPECT_EQ(vertexCursor(), 0u) << i;
    EXPECT_EQ(indexCursor(), 0u) << i;
    EXPECT_EQ(system.commands.size, 0u) << i;
    EXPECT_EQ(grid[0].values[0], i >= 64 ? 0.0f : 7.0f) << i << ": rebuilt (empty) only at levels 2 and 3";
  }
}

TEST_F(ParticleBillboard, CameraFacingQuadsSpanSideAndUpAxes) {
  // With the particle at the origin both camera modes give the same quad: side along x and up
  // along y, each of half-size 1. Vertex 0 is the top-right corner with uv (1, 0).
  for (uint32_t mode : {uint32_t(AlignCameraVertical), uint32_t(AlignCamera)}) {
    EffectFile::Emitter e = quads();
    e.alignment = mode;
    billboards(e, {particle(0, 0, 0)});
    reset();
    build();
    ASSERT_EQ(system.commands.size, 1u);
    expectCorners(0, {{1, 1, 0}, {-1, 1, 0}, {0, 0, 0}, {-1, -1, 0}, {1, -1, 0}}, 0.0f, "facing");
    const float uvs[10] = {1, 0, 0, 0, 0.5f, 0.5f, 0, 1, 1, 1};
    for (uint32_t j = 0; j < 5; ++j) {
      EXPECT_EQ(vertex(j).uv[0], uvs[2 * j]) << j;
      EXPECT_EQ(vertex(j).uv[1], uvs[2 * j + 1]) << j;
      EXPECT_EQ(vertex(j).value1, 3.0f);
      EXPECT_EQ(vertex(j).value2, 4.0f);
      EXPECT_EQ(vertex(j).alpha, 0.5f);
    }
  }
  // A quarter spin turns the up axis toward -x (counter-clockwise seen from the eye).
  EffectFile::Emitter e = quads();
  // A rotation of a quarter turn.
  billboards(e, {particle(0, 0, 0, 1.5707964f)});
  reset();
  build();
  expectCorners(0, {{-1, 1, 0}, {-1, -1, 0}, {0, 0, 0}, {1, -1, 0}, {1, 1, 0}}, 1e-6f, "spun");
}

TEST_F(ParticleBillboard, FixedQuadsLieInTheWorldXzPlaneWhereverTheCameraIs) {
  EffectFile::Emitter e = quads();
  e.alignment = AlignFixed;
  // A size of 1 by 2 spans x by 1 and z by 2 in the y = 0 plane.
  e.curves.billboard.size = flat<2>({1.0f, 2.0f});
  billboards(e, {particle(0, 0, 0)});
  reset();
  build();
  expectCorners(0, {{1, 0, 2}, {-1, 0, 2}, {0, 0, 0}, {-1, 0, -2}, {1, 0, -2}}, 0.0f, "fixed");
  // A quarter turn in that plane moves vertex 0 from (1, 0, 2) to (2, 0, -1); moving the camera
  // does not tilt the quad.
  particles[0].rotation = 1.5707964f;
  camera.setLookAt({3, 4, 10}, {0, 0, 0}, {0, 1, 0});
  reset();
  build();
  EXPECT_NEAR(vertex(0).position[0], 2.0f, 1e-6f);
  EXPECT_EQ(vertex(0).position[1], 0.0f);
  EXPECT_NEAR(vertex(0).position[2], -1.0f, 1e-6f);

  // A local emitter turned 90 degrees about z and moved: only the centres follow it.
  e.localSpace = 1;
  // The centre (1, 0, 0) turned a quarter about z becomes (0, 1, 0), and the translation (1, 2, 0)
  // moves it to (1, 3, 0). The corner offsets stay (+1, 0, +2), unturned.
  billboards(e, {particle(1, 0, 0)});
  const float h = 0.70710677f;
  const hxQuaternion turn = {0, 0, h, h};
  const hxQuaternion moved = hxQuaternionMultiply({1.0f, 2.0f, 0.0f, 0.0f}, turn);  // 2 x dual = t x real
  const hxDualQuat placed = {turn, {moved.x * 0.5f, moved.y * 0.5f, moved.z * 0.5f, moved.w * 0.5f}};
  reset();
  build(placed);
  ASSERT_EQ(system.commands.size, 1u);
  const hxParticleVertex centre = vertex(2);
  EXPECT_NEAR(centre.position[0], 1.0f, 1e-6f);
  EXPECT_NEAR(centre.position[1], 3.0f, 1e-6f);
  EXPECT_NEAR(centre.position[2], 0.0f, 1e-6f);
  for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(vertex(j).position[1], centre.position[1]) << j;
  EXPECT_NEAR(vertex(0).position[0], centre.position[0] + 1.0f, 1e-6f);
  EXPECT_NEAR(vertex(0).position[2], centre.position[2] + 2.0f, 1e-6f);
}

TEST_F(ParticleBillboard, VelocityQuadsStretchAlongTheMotionByTheStoredSpeedAndIgnoreSpin) {
  EffectFile::Emitter e = quads();
  e.alignment = AlignVelocity;
  e.sizeBySpeedY = 0.5f;
  // Velocity (0, 3, 0) has speed 3, and with sizeBySpeedY 0.5 the unit half-height grows to 2.5
  // along y. Rotations 0 and 1 give the same corners.
  for (float rotation : {0.0f, 1.0f}) {
    billboards(e, {particle(0, 0, 0, rotation, 0, 3, 0)});
    reset();
    build();
    expectCorners(0, {{1, 2.5f, 0}, {-1, 2.5f, 0}, {0, 0, 0}, {-1, -2.5f, 0}, {1, -2.5f, 0}}, 0.0f, "velocity");
  }
  // In local space the direction turns with the emitter, the speed is the stored one.
  e.localSpace = 1;
  // Local velocity (3, 0, 0) turned by the emitter's quarter turn points along +y, the same quad
  // as in world space.
  billboards(e, {particle(0, 0, 0, 0, 3, 0, 0)});
  const float h = 0.70710677f;
  reset();
  build({{0, 0, h, h}, {0, 0, 0, 0}});  // a quarter turn about z: +x becomes +y
  expectCorners(0, {{1, 2.5f, 0}, {-1, 2.5f, 0}, {0, 0, 0}, {-1, -2.5f, 0}, {1, -2.5f, 0}}, 1e-6f, "local");
}

// Frame 7.9 floors to 7, which in 5 columns is column 2 of row 1. That gives u from 0.4 to 0.6 and
// v from 1/3 to 2/3, with the centre at (0.5, 0.5).
TEST_F(ParticleBillboard, TheAtlasCellComesFromTheFloorOfTheFrame) {
  EffectFile::Emitter e = quads();
  e.atlasRows = 3;
  e.atlasColumns = 5;
  billboards(e, {particle(0, 0, 0, 0, 0, 0, 0, 7.9f)});
  reset();
  build();
  EXPECT_FLOAT_EQ(vertex(0).uv[0], 0.6f);
  EXPECT_FLOAT_EQ(vertex(0).uv[1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(vertex(1).uv[0], 0.4f);
  EXPECT_FLOAT_EQ(vertex(2).uv[0], 0.5f);
  EXPECT_FLOAT_EQ(vertex(2).uv[1], 0.5f);
  EXPECT_FLOAT_EQ(vertex(4).uv[1], 2.0f / 3.0f);
}

TEST_F(ParticleBillboard, SortedRowsDrawFarthestFirstAndSortOneParticleWithoutTheHeap) {
  EffectFile::Emitter e = quads();
  e.flags = hxParticleDepthSort;
  // Keys 2^30 (near) and 3 x 2^30 (far): compared as signed numbers the far one would come last.
  billboards(e, {particle(0, 0, 4), particle(0, 0, 0), particle(0, 1, 2)});
  reset();
  build();
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_EQ(vertex(2).position[2], 0.0f);
  EXPECT_EQ(vertex(7).position[2], 2.0f);
  EXPECT_EQ(vertex(12).position[2], 4.0f);
  EXPECT_EQ(index(0), 0u) << "the farthest particle's indices start at 0";

  billboards(e, {particle(0, 0, 2)});
  reset();
  log.clear();
  // With heapA exhausted, one particle still sorts because it needs no allocation, so nothing is
  // logged.
  engine.exhaust(&engine.get()->heapA);
  build();
  engine.recover();
  EXPECT_EQ(system.commands.size, 1u);
  EXPECT_EQ(log.count(), 0u) << "one particle sorts in the inline slot";

  // Without memory for the pairs the particles are drawn in storage order, logged.
  std::vector<hxParticleBillboard> list(64, particle(0, 0, 0));
  // The particle stored first is at z 4, so storage order puts it at vertex 2.
  list[0] = particle(0, 0, 4);
  billboards(e, list);
  reset();
  engine.exhaust(&engine.get()->heapA);
  build();
  engine.recover();
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_EQ(system.commands[0].count, 64u * 12u);
  EXPECT_EQ(vertex(2).position[2], 4.0f);
  EXPECT_TRUE(log.contains("storage order"));
}

TEST_F(ParticleBillboard, ABatchIsCutToTheWholeParticlesBothBuffersHold) {
  struct Case {
    uint32_t vertexLeft, indexLeft, drawn;
  };
  // Room for two quads and 10 bytes draws 2. An index room of 24 + 23 holds one quad's indices, so
  // it draws 1. 219 bytes is one short of a quad, so it draws 0: the count is the whole quads that
  // both buffers can take.
  const Case cases[] = {{2 * 220 + 10, 1000, 2}, {10000, 24 + 23, 1}, {219, 1000, 0}};
  for (const Case& c : cases) {
    billboards(quads(), {particle(0, 0, 0), particle(0, 0, 1), particle(0, 0, 2)});
    reset();
    hxDynamicBuffer& vertices = engine.get()->dynamicVertexBuffer;
    hxDynamicBuffer& indices = engine.get()->dynamicIndexBuffer;
    vertices.writeCursor = vertices.size - c.vertexLeft;
    indices.writeCursor = indices.size - c.indexLeft;
    // Starting a frame resets the once-a-frame log mark.
    system.buildDrawCommands(camera);  // a new frame: nothing logged yet
    log.clear();
    build();
    // The second build finds the buffers full and still pushes a command, with count 0.
    build();
    ASSERT_EQ(system.commands.size, 2u);
    EXPECT_EQ(system.commands[0].count, 12 * c.drawn);
    EXPECT_EQ(system.commands[0].vertexOffset, vertices.size - c.vertexLeft);
    EXPECT_EQ(vertices.writeCursor, vertices.size - c.vertexLeft + 220 * c.drawn);
    EXPECT_EQ(indices.writeCursor, indices.size - c.indexLeft + 24 * c.drawn);
    EXPECT_EQ(system.commands[1].count, 0u) << "nothing left for the second batch";
    EXPECT_EQ(log.count(), 1u) << "once a frame";
  }
}

TEST_F(ParticleBillboard, AnEmitterBeyond13107ParticlesDrawsTheFirstOrTheNearestOnes) {
  std::vector<hxParticleBillboard> many(20000);
  // z rises from -2 toward 2 with i. Since 5 x 13107 = 65535 vertices is the most that 16-bit
  // indices reach, only 13107 particles are drawn.
  for (uint32_t i = 0; i < 20000; ++i) many[i] = particle(0, 0, -2.0f + 4.0f * float(i) / 20000.0f);
  for (uint8_t flags : {uint8_t(0), hxParticleDepthSort}) {
    EffectFile::Emitter e = quads();
    e.flags = flags;
    billboards(e, many);
    reset();
    log.clear();
    build();
    ASSERT_EQ(system.commands.size, 1u);
    EXPECT_EQ(system.commands[0].count, 13107u * 12u);
    EXPECT_EQ(vertexCursor(), 13107u * 220u);
    // Index 7 of the last quad's pattern is its vertex 3: 13106 x 5 + 3 = 65533.
    EXPECT_EQ(index(13106 * 12 + 7), 13106 * 5 + 3);
    EXPECT_EQ(log.count(), 1u);
    // Storage order starts at slot 0; sorted keeps the nearest 13,107, farthest of them first.
    EXPECT_EQ(vertex(2).position[2], many[flags ? 20000 - 13107 : 0].position[2]);
    EXPECT_EQ(vertex(5 * 13106 + 2).position[2], many[flags ? 19999 : 13106].position[2]);
  }
}

TEST_F(ParticleBillboard, DegenerateAxesFallBackToTheCameraAxes) {
  struct Case {
    uint32_t mode;
    hxParticleBillboard particle;
    const char* what;
  };
  const Case cases[] = {
      {AlignCamera, particle(0, 0, 10), "at the eye"},
      {AlignCameraVertical, particle(0, -3, 10), "straight below the eye"},
      {AlignCameraVertical, particle(0, 3, 10), "straight above the eye"},
      {AlignCamera, particle(-3, 0, 10), "on the camera's right line"},
      {AlignVelocity, particle(0, 0, 0), "at rest"},
      {AlignVelocity, particle(0, 0, 0, 0, 0, 0, 2), "moving along the line of sight"},
      {AlignVelocity, particle(0, 0, 10, 0, 0, 1, 0), "moving at the eye"},
  };
  // Each degenerate axis must fall back to the camera's axes, giving a flat square of half-size 1
  // around the particle, with finite colours at every lighting level.
  for (uint32_t level : {0u, 2u, 3u}) {
    for (const Case& c : cases) {
      EffectFile::Emitter e = quads();
      e.alignment = c.mode;
      e.lightingLevel = level;
      billboards(e, {c.particle});
      // A sphere at z 10 with radius 8 keeps an emitter at the eye from being culled.
      emitter.bounds[2] = 10.0f;  // around the eye, reaching past the near plane
      emitter.bounds[3] = 8.0f;
      reset();
      build();
      ASSERT_EQ(system.commands.size, 1u) << c.what;
      const float* p = c.particle.position;
      expectCorners(0,
                    {{p[0] + 1, p[1] + 1, p[2]}, {p[0] - 1, p[1] + 1, p[2]}, {p[0], p[1], p[2]},
                     {p[0] - 1, p[1] - 1, p[2]}, {p[0] + 1, p[1] - 1, p[2]}},
                    0.0f, c.what);
      for (uint32_t j = 0; j < 5; ++j)
        for (float v : vertex(j).rgb) EXPECT_TRUE(std::isfinite(v)) << c.what << " level " << level;
    }
  }
}

TEST_F(ParticleBillboard, AnUnagedParticleOfLifetimeZeroIsAtTheEndOfItsCurves) {
  EffectFile::Emitter e = quads();
  // param0 runs 10, 11, 12 at ages 0, 0.5 and 1.
  e.curves.head.param0 = {{10}, {11}, {12}, 0.5f, 2.0f, 2.0f};
  billboards(e, {particle(0, 0, 0), particle(0, 0, 1)});
  life[0] = {0.0f, 0.0f};   // t = 1
  // Age 0.5 over lifetime -2 is -0.25, and the value extends below the curve: 10 + 2 x (-0.25) =
  // 9.5.
  life[1] = {0.5f, -2.0f};  // t = -0.25, kept
  reset();
  build();
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_EQ(vertex(0).value1, 12.0f);
  EXPECT_EQ(vertex(5).value1, 9.5f);
}

TEST_F(ParticleBillboard, LevelOneLightsTheEmitterOnceAndRowsWithoutALightGetNoDirectTerm) {
  EffectFile::Emitter e = quads();
  e.lightingLevel = 1;
  billboards(e, {particle(0, 0, 0), particle(0, 2, 0)});
  reset();
  build();
  // Level 1 lights the emitter once, so particles at different heights share one colour.
  EXPECT_EQ(vertex(0).rgb[0], vertex(5).rgb[0]) << "one lit colour for the emitter";
  // With no registered light the default light (black) leaves the ambient alone.
  scene->lightManager.removeLight(&light);
  float lit[3];
  const float origin[3] = {0, 0, 0}, eye[3] = {0, 0, 10}, black[3] = {0, 0, 0}, down[3] = {0, 1, 0};
  // The expected ambient-only colour: lighting with a black light.
  system.evalLighting(lit, origin, eye, black, down);
  reset();
  build();
  EXPECT_EQ(vertex(0).rgb[0], 0.5f * lit[0]);
  EXPECT_EQ(vertex(0).rgb[2], 1.0f * lit[2]);
  // Re-adds the light so the fixture's scene is left as it started.
  EXPECT_TRUE(scene->lightManager.addLight(&light));
}
