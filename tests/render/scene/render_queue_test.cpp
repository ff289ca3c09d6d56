// Render queues: the two quicksorts on hand-made keys, the depth key, the queue a set's flags
// choose, and endAdd's walk: instanced groups, palette rows in walk order and the limits of the
// palette rows and the dynamic vertex buffer.
#include "engine/render/scene/render_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/render/scene/queue_key.h"
#include "tests/render/scene/scene_engine.h"
#include "tests/render/scene/scene_frame.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Sorting

class QueueSort : public ::testing::Test {
 protected:
  QueueSort() { queue.heap = &heaps.get()->heapB; }
  // The destructor body runs before the members are destroyed, so the queue's storage goes back to
  // heap B while the engine that owns that heap still exists.
  ~QueueSort() override { queue.clear(); }
  // Setting size to zero, rather than clearing, keeps the storage already grown. subMesh records
  // each item's input index, so a test can tell which item ended up at a position after sorting.
  void fill(const std::vector<uint64_t>& keys) {
    queue.size = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      hxRenderQueueItem item{};
      item.subMesh = uint16_t(i);  // where it came from
      ASSERT_TRUE(hxRenderQueueAppend(&queue, item, keys[i]));
    }
  }
  // Reads the keys back in queue order, which is the order the last sort or partition left.
  std::vector<uint64_t> keys() const {
    std::vector<uint64_t> k;
    for (const hxRenderQueueItem& item : queue) k.push_back(item.key);
    return k;
  }
  SceneEngine heaps;
  hxRenderQueue queue;
};

TEST_F(QueueSort, BothSortsOrderUnsignedKeysWithTies) {
  // The cases are one item, a swapped pair, all-equal keys, keys at both ends of the 64-bit range,
  // and a reversed run that ends in a duplicate.
  const std::vector<std::vector<uint64_t>> inputs = {
      {5},
      {2, 1},
      {3, 3, 3, 3},
      {7, 1, 7, 0, ~0ull, 1ull << 63, 7, 2},
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0},
  };
  for (const auto& input : inputs) {
    std::vector<uint64_t> expected = input;
    std::sort(expected.begin(), expected.end());
    fill(input);
    // Both sorts take inclusive bounds, so the last index is size - 1. For a single item that is
    // 0, and the range is one element.
    hxRenderQueueSortAscending(&queue, 0, int64_t(queue.size) - 1);
    EXPECT_EQ(keys(), expected);
    // The descending result is checked against the ascending order reversed. Ties have equal keys,
    // so only keys are compared, not which item holds them.
    std::reverse(expected.begin(), expected.end());
    fill(input);
    hxRenderQueueSortDescending(&queue, 0, int64_t(queue.size) - 1);
    EXPECT_EQ(keys(), expected);
  }
  // 300 items: the queue on heap B sorts the same way.
  std::vector<uint64_t> many;
  // (i * 7919) % 97 gives keys in 0..96, so 300 items must repeat keys. For example, i = 1 gives
  // 7919 % 97 = 62.
  for (uint64_t i = 0; i < 300; ++i) many.push_back((i * 7919) % 97);
  fill(many);
  hxRenderQueueSortAscending(&queue, 0, 299);
  const std::vector<uint64_t> sorted = keys();
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
}

TEST_F(QueueSort, PartitionKeepsEqualKeysRightOfThePivot) {
  // Pivot index 2 (key 5): the 5 at index 0 stays right of it, the smaller ones left in order.
  fill({5, 1, 5, 3, 9});
  // The result is the pivot's final index. Only 1 and 3 are smaller than 5, so the pivot lands at
  // 2 and the other 5 goes to its right.
  EXPECT_EQ(hxRenderQueuePartitionAscending(&queue, 0, 4, 2), 2);
  EXPECT_EQ(keys(), (std::vector<uint64_t>{1, 3, 5, 5, 9}));
  EXPECT_EQ(queue[2].subMesh, 2u) << "the pivot item itself";
  fill({5, 1, 5, 3, 9});
  // Descending, only the 9 comes before the pivot, so the pivot lands at index 1. The order after
  // it is not checked.
  EXPECT_EQ(hxRenderQueuePartitionDescending(&queue, 0, 4, 2), 1);
  EXPECT_EQ(queue[0].key, 9u);
  EXPECT_EQ(queue[1].subMesh, 2u);
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST(QueueKey, DepthKeepsTheLow16BitsOfTheTruncatedScaledDepth) {
  struct Case {
    float z, w;
    uint16_t depth;
  };
  // The expected depth is z / w scaled by 65535, truncated and masked to 16 bits. For example, 0.5
  // gives 32767.5, truncated to 32767; 2.0 gives 131070, whose low 16 bits are 65534; -0.5 gives
  // -32767, whose low 16 bits are 32769.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0.5f, 1.0f, 32767},   {1.0f, 1.0f, 65535},  {0.0f, 1.0f, 0},
      {2.0f, 1.0f, uint16_t(131070 & 0xFFFF)},     {-0.5f, 1.0f, uint16_t(uint32_t(-32767) & 0xFFFF)},
      {nan, 1.0f, 0},        {1.0f, 0.0f, 0},      {1e9f, 1.0f, 0},  // NaN, infinity, past i32: 0x80000000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    // The view matrix takes the position's x as z and its y as w.
    Matrix4x4 view = {};
    view.m[2] = 1.0f;
    view.m[7] = 1.0f;
    Matrix4x4 world = hxMatrix4x4Identity();
    // With an identity world matrix, m[12] and m[13] are the position's x and y, which the view
    // matrix above turns into z and w. The case w = 0 makes z / w infinite.
    world.m[12] = c.z;
    world.m[13] = c.w;
    EXPECT_EQ(hxRenderQueueDepth(world, view), c.depth);
  }
}

TEST(QueueKey, TheKeyHoldsSubMeshHashAndLightMap) {
  // The test's own hash against published FNV-1a values first.
  EXPECT_EQ(testFnv1a({}), 0x811c9dc5u);
  EXPECT_EQ(testFnv1a({'a'}), 0xe40c292cu);
  EXPECT_EQ(testFnv1a({'f', 'o', 'o', 'b', 'a', 'r'}), 0xbf9cf968u);

  // zero has no initialiser, and memset clears all of its bytes, padding included. lit copies it
  // and then sets a value in each lighting field.
  hxObjectLighting zero;
  std::memset(&zero, 0, sizeof(zero));
  hxObjectLighting lit = zero;
  lit.sh[0] = 1.0f;
  lit.sh[11] = -0.25f;
  lit.lights[0] = reinterpret_cast<const hxLight*>(uintptr_t(0x4000));
  lit.probe = reinterpret_cast<hxGpuShaderResourceView*>(uintptr_t(0x5000));
  lit.shadowTerm = 1.0f;
  lit.pointCount = 2;
  lit.spotCount = 1;
  struct Case {
    const char* what;
    const hxObjectLighting* lighting;
    uintptr_t mesh, set;
    int32_t lightMap;
    uint32_t subMesh;
  };
  // The second and third cases differ only in sub-mesh bits above the low byte (0x2A5 and 0x1A5
  // share 0xA5). The last case uses addresses past 32 bits, so the full key must still match the
  // reference.
  const Case cases[] = {
      {"all zero", &zero, 0, 0, 0, 0},
      {"pointers and indices", &zero, 0x1000, 0x2000, 0x1234, 0x2A5},
      {"only the sub-mesh's high bits differ", &zero, 0x1000, 0x2000, 0x1234, 0x1A5},
      {"no light map", &zero, 0x1000, 0x2000, -1, 3},
      {"every lighting field", &lit, 0x1000, 0x2000, 7, 1},
      {"pointers above 32 bits", &lit, 0x7F0012345678, 0x7F00ABCDEF00, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* mesh = reinterpret_cast<const hxMesh*>(c.mesh);
    const auto* set = reinterpret_cast<const void*>(c.set);
    const uint64_t key = hxRenderQueueKey(*c.lighting, mesh, set, c.lightMap, c.subMesh);
    EXPECT_EQ(key, expectedQueueKey(*c.lighting, mesh, set, c.lightMap, c.subMesh));
    // Bits 0-7 carry the sub-mesh's low byte and bits 40-47 the light map's low byte. A light map
    // of -1 gives 0xFF there.
    EXPECT_EQ(key & 0xFF, c.subMesh & 0xFF);
    EXPECT_EQ((key >> 40) & 0xFF, uint32_t(c.lightMap) & 0xFF);
    EXPECT_EQ(key >> 48, 0u) << "depth bits are the queue fill's";
  }
}

// ---------------------------------------------------------------------------------------------
// The walk of endAdd, on a started engine with hand-made items.

class QueueWalk : public SceneFrame {
 protected:
  void SetUp() override {
    SceneFrame::SetUp();
    collect();  // an empty scene: the frame's views exist and are empty
    // Two hundred identity joint poses, and inverse binds whose dual part is (1, 2, 3), make the
    // palette product checked later known in advance.
    joints.assign(200, {{0, 0, 0, 1}, {0, 0, 0, 0}});
    inverseBind.assign(200, {{0, 0, 0, 1}, {1, 2, 3, 0}});
    skeleton = {inverseBind.data(), nullptr, nullptr, nullptr, joints.data(), nullptr, 4};
  }
  hxRenderQueueItem item(uintptr_t mesh, float lightingValue = 0.0f, bool skinned = false) {
    hxRenderQueueItem it;
    // Clearing every byte first leaves the fields not set here, such as paletteWord and
    // instanceOffset, at zero. The walk tests read those fields back.
    std::memset(&it, 0, sizeof(it));
    it.world = hxMatrix4x4Identity();
    it.mesh = reinterpret_cast<const hxMesh*>(mesh);
    it.lighting.sh[0] = lightingValue;
    it.skeleton = skinned ? &skeleton : nullptr;
    it.lightMap = -1;
    // The mesh number goes into the first light-map value, so a record in the dynamic buffer shows
    // which item wrote it.
    it.lightMapValues[0] = float(mesh);
    return it;
  }
  void add(hxRenderView* v, uint32_t queue, const hxRenderQueueItem& it, uint32_t count = 1, uint64_t key = 0) {
    // Appends count copies of one item, all with the same key. Runs of equal items like these are
    // what the walk groups.
    for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(hxRenderQueueAppend(&v->queues[queue], it, key));
  }
  std::vector<hxDualQuat> joints, inverseBind;
  hxSkeleton skeleton;
};

TEST_F(QueueWalk, RunsOfEqualItemsBecomeGroupsOfAtMost64) {
  // Queue 0 gets a run of 3 and queue 1 a run of 70. Queue 2 gets two items that differ only in
  // sh[0], so they stay apart.
  add(view, 0, item(1), 3);
  add(view, 1, item(2), 70);
  add(view, 2, item(3, 0.0f), 1);
  add(view, 2, item(3, 1.0f), 1);  // differs only in its lighting
  const uint32_t cursor = engine->dynamicVertexBuffer.writeCursor;
  endAdd(engine.get());
  const hxRenderQueue& three = view->queues[0];
  // A group's first item carries 0x8000 and its second item the group's size. The rest of the run
  // keeps its zeroed word.
  EXPECT_EQ(three[0].paletteWord, 0x8000u);
  EXPECT_EQ(three[1].paletteWord, 3u);
  EXPECT_EQ(three[2].paletteWord, 0u) << "skipped by the walk";
  const hxRenderQueue& seventy = view->queues[1];
  EXPECT_EQ(seventy[0].paletteWord, 0x8000u);
  // The run of 70 splits into groups of 64 and 6, and the second group starts at item 64.
  EXPECT_EQ(seventy[1].paletteWord, 64u);
  EXPECT_EQ(seventy[64].paletteWord, 0x8000u);
  EXPECT_EQ(seventy[65].paletteWord, 6u);
  EXPECT_EQ(view->queues[2][0].paletteWord, 0u);
  EXPECT_EQ(view->queues[2][1].paletteWord, 0u);
  // Records back to back in walk order (queue 0 comes after 4-7, before 1): three, 64, 6.
  EXPECT_EQ(three[1].instanceOffset, cursor);
  EXPECT_EQ(seventy[1].instanceOffset, cursor + 3 * 64);
  EXPECT_EQ(seventy[65].instanceOffset, cursor + 67 * 64);
  // Each record is 64 bytes, and 3 + 64 + 6 = 73 records were written.
  EXPECT_EQ(engine->dynamicVertexBuffer.writeCursor, cursor + 73 * 64);
  // A record: the world's three columns, then the light-map values.
  const float* record = reinterpret_cast<const float*>(engine->dynamicVertexBuffer.cpuCopy + cursor);
  // Floats 0, 5 and 10 are the diagonal of the identity world's first three columns. Float 12 is
  // the first light-map value, which is mesh number 1.
  EXPECT_EQ(record[0], 1.0f);
  EXPECT_EQ(record[5], 1.0f);
  EXPECT_EQ(record[10], 1.0f);
  EXPECT_EQ(record[12], 1.0f);
}

TEST_F(QueueWalk, PaletteRowsFollowTheEighteenQueueWalk) {
  // One skinned item in each of the 18 queues, each with its own mesh so nothing groups.
  for (uint32_t q = 0; q < 9; ++q) {
    // Shadow items use meshes from 200 up, so no shadow item equals a frame item.
    add(view, q, item(100 + q, 0, true));
    add(shadow(), q, item(200 + q, 0, true));
  }
  endAdd(engine.get());
  // endAdd visits the queues in this order, the frame view before the shadow view, and gives each
  // skinned item the next palette row.
  const uint32_t order[9] = {4, 5, 6, 7, 0, 1, 2, 3, 8};
  for (uint32_t k = 0; k < 9; ++k) {
    EXPECT_EQ(view->queues[order[k]][0].paletteWord, k) << order[k];
    EXPECT_EQ(shadow()->queues[order[k]][0].paletteWord, 9 + k) << order[k];
  }
  // There is one row per skinned item: 9 from the frame view and 9 from the shadow view.
  EXPECT_EQ(engine->paletteSlotCount, 18u);
  EXPECT_EQ(engine->paletteWidth, 8u);
  // Row 0 holds joint 0's product of pose and inverse bind: real part identity, dual (1, 2, 3).
  const float* row = reinterpret_cast<const float*>(engine->paletteStaging);
  // Floats 0-3 hold the real quaternion, with w at index 3, and floats 4-7 hold the dual part.
  EXPECT_EQ(row[3], 1.0f);
  EXPECT_EQ(row[4], 1.0f);
  EXPECT_EQ(row[6], 3.0f);
}

TEST_F(QueueWalk, SkinnedGroupsTakeARowPerItemWithinTheRowsLeft) {
  // Starting the count at 508 leaves 4 rows below the 512 that the final count shows.
  engine->paletteSlotCount = 508;
  add(view, 4, item(1, 0, true), 6);
  add(view, 5, item(2, 0, true), 1);
  add(view, 6, item(3), 2);
  log.clear();
  endAdd(engine.get());
  const hxRenderQueue& q = view->queues[4];
  // The group head holds its first row, 508, beside the 0x8000 mark. The next item holds 4, the
  // number of rows the group got, not its 6 items.
  EXPECT_EQ(q[0].paletteWord, 0x8000u | 508u);
  EXPECT_EQ(q[1].paletteWord, 4u) << "four rows were left";
  EXPECT_EQ(q[4].paletteWord, 0x7FFFu) << "then no row: not drawn";
  EXPECT_EQ(q[5].paletteWord, 0x7FFFu);
  EXPECT_EQ(view->queues[5][0].paletteWord, 0x7FFFu);
  EXPECT_EQ(view->queues[6][0].paletteWord, 0u) << "no group forms once the rows are used";
  EXPECT_EQ(engine->paletteSlotCount, 512u);
  EXPECT_EQ(log.count(), 1u) << "the refusals are logged once a frame";
}

TEST_F(QueueWalk, AGroupTheDynamicBufferCannotHoldDrawsItemByItem) {
  hxDynamicBuffer& buffer = engine->dynamicVertexBuffer;
  // Two 64-byte records fit. Queue 0's run of 3 does not fit, queue 1's run of 2 does, and queue
  // 2's run of 3 then finds the buffer full.
  buffer.writeCursor = buffer.size - 2 * 64;  // room for two records
  add(view, 0, item(1), 3);
  add(view, 1, item(2), 2);
  add(view, 2, item(3), 3);
  log.clear();
  endAdd(engine.get());
  EXPECT_EQ(view->queues[0][0].paletteWord, 0u);
  EXPECT_EQ(view->queues[0][1].paletteWord, 0u);
  EXPECT_EQ(view->queues[1][0].paletteWord, 0x8000u) << "two records still fit";
  EXPECT_EQ(view->queues[2][0].paletteWord, 0u);
  // Only queue 1's two records were written, and they end exactly at size.
  EXPECT_EQ(buffer.writeCursor, buffer.size);
  EXPECT_TRUE(log.contains("items draw one by one"));
  // The cursor is reset so that later use of this engine finds space in the buffer again.
  buffer.writeCursor = 0;
}

TEST_F(QueueWalk, EndAddSortsFrameAndShadowQueues) {
  for (uint64_t k : {5, 1, 4}) add(view, 3, item(k), 1, k);
  // Queue 8's keys carry their value in the top 16 bits, the depth bits, and this queue sorts
  // descending.
  for (uint64_t k : {5, 1, 4}) add(view, 8, item(k + 10), 1, k << 48);
  for (uint64_t k : {2, 9}) add(shadow(), 7, item(k), 1, k);
  endAdd(engine.get());
  // Queue 3 sorts ascending, giving 1, 4, 5.
  EXPECT_EQ(view->queues[3][0].key, 1u);
  EXPECT_EQ(view->queues[3][2].key, 5u);
  EXPECT_EQ(view->queues[8][0].key, 5ull << 48) << "far to near";
  // The shadow view's queue 7 also sorts ascending, so 9 comes last.
  EXPECT_EQ(shadow()->queues[7][1].key, 9u);
}

// ---------------------------------------------------------------------------------------------
// queueItem

TEST_F(QueueWalk, QueueItemPlacesDepthSortedItemsByTheirViewsMatrix) {
  hxRenderView* views[2] = {view, shadow()};
  const uint32_t indices[2] = {0, 1};
  // The frame view has flag 0 and the shadow view has flag 1.
  const uint32_t flags[2] = {0, 1};
  Matrix4x4 matrices[2] = {hxMatrix4x4Identity(), hxMatrix4x4Identity()};
  hxRenderQueueItem it = item(1);
  it.world.m[14] = 0.25f;  // z / w = 0.25 under the identity
  // 0x20 sends the item only to the frame view's queue 8. 0x4040 sends it to the frame view's
  // queue 3 and to the flagged shadow view's queue 7.
  queueItem(engine.get(), it, 0x20, 7, views, indices, flags, 2, matrices);
  queueItem(engine.get(), it, 0x4040, 7, views, indices, flags, 2, matrices);
  ASSERT_EQ(view->queues[8].size, 1u);
  // z / w = 0.25 scales to 16383.75, which truncates to 16383 in the top 16 bits, with the passed
  // key 7 in the low bits.
  EXPECT_EQ(view->queues[8][0].key, 7u | (uint64_t(16383) << 48));
  EXPECT_EQ(view->queues[3].size, 1u);
  EXPECT_EQ(shadow()->queues[7].size, 1u) << "a flagged view takes the shadow-range group";
}

}  // namespace
