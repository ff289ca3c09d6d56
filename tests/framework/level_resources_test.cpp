// The files levels and their components share: sequence files, point lists and probe grids.
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/probe_grid_file.h"
#include "tests/framework/level_fixture.h"

namespace {

using LevelResources = LevelFixture;

TEST_F(LevelResources, ASequenceFileIsReadOnceAndEveryRequestGetsItsOwnInstance) {
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    put("walk.seq", richSequence(version).bytes());
    hxSequence* first = sequences.get("pkg/walk.seq");
    remove("walk.seq");
    hxSequence* second = sequences.get("pkg/walk.seq");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ASSERT_EQ(first->definition, second->definition);
    EXPECT_EQ(sequences.definitions.find(hxHashFnv1a("pkg/walk.seq"))->referenceCount, 2u);

    const hxSequenceDefinition* d = first->definition;
    EXPECT_EQ(d->flags, uint32_t(SequenceAutoPlay) | uint32_t(SequenceCameraTrack));
    EXPECT_EQ(d->versionWords[0], version >= 2 ? 21u : 0u);
    EXPECT_EQ(d->initialCursor[2], 33u);
    EXPECT_EQ(d->trackWords[1], 101u);
    EXPECT_EQ(d->keyTimes[1], 1.25f);
    EXPECT_EQ(d->keyValues[2], 42u);
    EXPECT_EQ(d->keys[1].value, 2.5f);
    EXPECT_EQ(d->keys[1].words[1], 10u);
    EXPECT_STREQ(d->trackNames[0], "hero");
    EXPECT_STREQ(d->trackNames[1], "arm");
    EXPECT_EQ(d->trackExtraWords[1], 201u);
    EXPECT_EQ(d->records[2], 52u);
    EXPECT_EQ(d->extras[0], 60u);
    EXPECT_EQ(d->eventTimes[1], 0.5f);
    EXPECT_EQ(d->eventKinds[1], 4u);
    // Data without an offset keeps its bytes; with one it points at that name of the blob.
    EXPECT_EQ(d->eventData[0], 0x1122334455667788ull);
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(d->eventData[1])), "arm");

    EXPECT_EQ(first->valueCount, hxSequenceValueCount(2, 4));
    EXPECT_EQ(first->speed, 1.0f);
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(first->records[2][8], 0u);

    sequences.release(first);
    EXPECT_EQ(sequences.definitions.map.count, 1u);
    sequences.release(second);
    EXPECT_EQ(sequences.definitions.map.count, 0u);
  }
}

TEST(SequenceValues, FivePerTrackAndFourPerCurveValuePaddedInThirtyTwoBitArithmetic) {
  struct Case {
    uint32_t tracks, curveValues;
    uint64_t values;
  };
  const Case cases[] = {
      {0, 0, 0}, {4, 1, 27}, {9, 0, 45}, {1, 1, 9},
      {2, 4, 32},  // 5 x (2 - 4) wraps: its remainder by 9 is taken from 2^32 - 10
  };
  for (const Case& c : cases)
    EXPECT_EQ(hxSequenceValueCount(c.tracks, c.curveValues), c.values) << c.tracks << " " << c.curveValues;
}

TEST_F(LevelResources, MalformedSequenceFilesAreRefused) {
  struct Case {
    const char* what;
    void (*change)(SeqFile&);
  };
  const Case cases[] = {
      {"version 3", [](SeqFile& s) { s.version = 3; }},
      {"more curve values than an instance may hold", [](SeqFile& s) { s.curveValues = hxSequenceMaxCurveValues + 1; }},
      {"a track name past the blob", [](SeqFile& s) { s.trackNameOffsets[1] = 9; }},
      {"event data past the blob", [](SeqFile& s) { s.eventData[1].offset = 0x7FFFFFFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeqFile file = richSequence(2);
    c.change(file);
    put("bad.seq", file.bytes());
    log.clear();
    EXPECT_EQ(sequences.get("pkg/bad.seq"), nullptr);
    EXPECT_TRUE(log.contains("sequence 'pkg/bad.seq': bad file"));
  }
  const std::vector<uint8_t> good = richSequence(2).bytes();
  std::vector<uint8_t> hugeBlob = good;
  hugeBlob[8] = hugeBlob[9] = hugeBlob[10] = hugeBlob[11] = 0xFF;
  EXPECT_EQ(hxReadSequenceDefinition(heap.get(), hugeBlob.data(), hugeBlob.size(), "huge"), nullptr);
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_EQ(hxReadSequenceDefinition(heap.get(), good.data(), size, "cut"), nullptr) << size;
  EXPECT_EQ(sequences.get("pkg/missing.seq"), nullptr);
  EXPECT_EQ(sequences.definitions.map.count, 0u);
}

// ---- point lists ----

TEST_F(LevelResources, PointListsAreSharedByNameUntilTheLastHolderLetsGo) {
  put("rail.pts", pointListFile({{1, 2, 3}, {4, 5, 6}}));
  put("empty.pts", pointListFile({}));
  hxLinePointsHandle a{}, b{}, empty{};
  ASSERT_TRUE(points.acquire(&a, "pkg/rail.pts"));
  ASSERT_TRUE(points.acquire(&b, "pkg/rail.pts"));
  EXPECT_EQ(a.list, b.list);
  EXPECT_EQ(a.hash, hxHashFnv1a("pkg/rail.pts"));
  ASSERT_EQ(a.list->count, 2u);
  EXPECT_EQ(a.list->points[1].y, 5.0f);
  ASSERT_TRUE(points.acquire(&empty, "pkg/empty.pts"));
  EXPECT_EQ(empty.list->count, 0u);

  points.release(&a);
  EXPECT_EQ(a.list, nullptr);
  EXPECT_EQ(points.lists.map.count, 2u);
  points.release(&b);
  points.release(&empty);
  points.release(&empty);  // an empty handle is ignored
  EXPECT_EQ(points.lists.map.count, 0u);
}

TEST_F(LevelResources, PointListsShorterThanTheirCountAreRefused) {
  std::vector<uint8_t> bytes = pointListFile({{1, 2, 3}, {4, 5, 6}});
  bytes[8] = 3;  // three promised, two present
  put("short.pts", bytes);
  hxLinePointsHandle handle{};
  EXPECT_FALSE(points.acquire(&handle, "pkg/short.pts"));
  EXPECT_EQ(handle.list, nullptr);
  EXPECT_TRUE(log.contains("point list 'pkg/short.pts': bad file"));
  EXPECT_FALSE(points.acquire(&handle, "pkg/missing.pts"));
  EXPECT_EQ(points.lists.map.count, 0u);
}

// ---- probe grids ----

TEST_F(LevelResources, ProbeGridsOfTypeOneGetTheirScalars) {
  const std::vector<uint8_t> file = probeGridFile(1, 2, 2, 1);
  uint64_t size = 0;
  uint8_t* block = hxReadProbeGrid(heap.get(), file.data(), file.size(), "grid", &size);
  ASSERT_NE(block, nullptr);
  const uint64_t n = file.size() - 12;
  ASSERT_EQ(size, n + 4 * 4);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 92), std::vector<uint8_t>(file.begin() + 12, file.begin() + 104));
  uint32_t offset = 0;
  std::memcpy(&offset, block + 92, 4);
  EXPECT_EQ(offset, 4u * 48u);
  for (int i = 0; i < 4; ++i) {
    float scalar = 0;
    std::memcpy(&scalar, block + 96 + offset + 4 * i, 4);
    EXPECT_EQ(scalar, 1.0f) << i;
  }
  hxFree(heap.get(), block);

  // Other types are taken as they stand.
  const std::vector<uint8_t> withScalars = probeGridFile(2, 2, 2, 1);
  block = hxReadProbeGrid(heap.get(), withScalars.data(), withScalars.size(), "grid", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(block, block + size), std::vector<uint8_t>(withScalars.begin() + 12, withScalars.end()));
  hxFree(heap.get(), block);
}

TEST_F(LevelResources, ProbeGridsWhoseSizesDisagreeAreRefused) {
  auto patched = [](std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
    return bytes;
  };
  const std::vector<uint8_t> one = probeGridFile(1, 2, 2, 1);
  const std::vector<uint8_t> two = probeGridFile(2, 2, 2, 1);
  // The grid starts at byte 12: probe counts at 12 + 80, 84, 88, the scalars' offset at 12 + 92.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"a grid smaller than its header", patched(one, 8, 95)},
      {"a grid larger than the file", patched(one, 8, uint32_t(one.size()))},
      {"type 1 with more probes than records", patched(one, 100, 3)},
      {"type 1 with fewer probes than records", patched(one, 96, 1)},
      {"scalars past the grid", patched(two, 104, 4 * 48 + 4)},
      {"probe counts whose product passes 64 bits", patched(patched(patched(two, 92, ~0u), 96, ~0u), 100, ~0u)},
  };
  for (const Case& c : cases) {
    uint64_t size = 7;
    EXPECT_EQ(hxReadProbeGrid(heap.get(), c.bytes.data(), c.bytes.size(), "grid", &size), nullptr) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
  }
  uint64_t size = 7;
  EXPECT_EQ(hxReadProbeGridFile(&files, heap.get(), "pkg/missing.prb", &size), nullptr);
  EXPECT_EQ(size, 0u);
}

}  // namespace
