// The files levels and their components share: sequence files, point lists and probe grids.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/probe_grid_file.h"
#include "tests/framework/level_fixture.h"

namespace {

using LevelResources = LevelFixture;

// Two gets of one path share one definition while each returns a separate instance. Removing the
// file between the gets shows that the second comes from the cache, not the disk.
TEST_F(LevelResources, ASequenceFileIsReadOnceAndEveryRequestGetsItsOwnInstance) {
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    // Both file versions are read; the blend-in is 0.5 in version 2 and left at 0 in version 1.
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
    EXPECT_EQ(d->flags, uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera));
    EXPECT_EQ(d->blendIn, version >= 2 ? 0.5f : 0.0f);
    EXPECT_EQ(d->initialRegionEnds[1], 10u);
    EXPECT_EQ(d->initialRegionEnds[2], 18u) << "no first curve: round9 of the linear end";
    EXPECT_EQ(d->channelTargets[1], uint32_t(ChannelCameraFov));
    EXPECT_EQ(d->keyFetchTimes[4], 0.5f);
    EXPECT_EQ(d->valuePool[6], 1.5f);
    EXPECT_EQ(d->keys[4].time, 2.0f);
    EXPECT_EQ(d->keys[4].kind, uint32_t(KeyCurve));
    EXPECT_STREQ(d->channelNames[0], "hero");
    EXPECT_STREQ(d->channelNames[1], "arm");
    EXPECT_EQ(d->channelTags[1], 201u);
    EXPECT_EQ(d->trackCount, 1u);
    EXPECT_EQ(d->transformChannelTracks[0], 0u);
    EXPECT_EQ(d->eventTimes[1], 0.5f);
    EXPECT_EQ(d->eventKinds[1], 7u);
    // Data without an offset keeps its bytes; with one it points at that name of the blob.
    EXPECT_EQ(d->eventData[1], 201u);
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(d->eventData[2])), "arm");

    // Two tracks and one curve value give 5 × 2 + 4 × 1 = 14 values, padded to 18, the next
    // multiple of 9.
    EXPECT_EQ(first->segmentCount, hxSequenceValueCount(2, 1));
    EXPECT_EQ(first->speed, 1.0f);
    // A new instance starts at speed 1 with no flags, no camera and zeroed track values.
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(first->camera, nullptr);
    EXPECT_EQ(first->trackValues[8], 0u);

    // Releasing one instance keeps the shared definition cached, and the second release drops it
    // from the map.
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
  // Four tracks and one curve value give 24, padded to 27; 9 and 0 give 45 unpadded. For 2 and 4
  // the sum is 26, but the padding comes from 5 × (2 − 4) in 32 bits: 2^32 − 10 leaves 3 by 9, so
  // 6 is added, giving 32.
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
  // Each entry makes one change to an otherwise valid version 2 file, and each must be refused
  // with the same log line.
  const Case cases[] = {
      {"version 3", [](SeqFile& s) { s.version = 3; }},
      {"more curve channels than an instance may hold", [](SeqFile& s) { s.curveChannels = hxSequenceMaxCurveValues + 1; }},
      {"a channel name past the blob", [](SeqFile& s) { s.channelNameOffsets[1] = 9; }},
      {"event data past the blob", [](SeqFile& s) { s.eventData[2].offset = 0x7FFFFFFF; }},
      {"fewer key records than two per channel", [](SeqFile& s) { s.keys.resize(3); }},
      {"a first-segment record of another channel", [](SeqFile& s) { s.keys[1].channel = 1; }},
      {"a key of no channel", [](SeqFile& s) { s.keys[5].channel = 2; }},
      {"a key kind above curve", [](SeqFile& s) { s.keys[5].kind = 3; }},
      {"a curve block past the value pool", [](SeqFile& s) { s.keys[4].valueOffset = 3; }},
      {"a key value past the value pool", [](SeqFile& s) { s.keys[5].valueOffset = 7; }},
      {"more transform channels than channels", [](SeqFile& s) { s.transformChannelTracks = {0, 0, 0}; }},
      {"a transform channel of a camera target", [](SeqFile& s) { s.channelTargets[0] = ChannelCameraFov; }},
      {"a transform channel of no track", [](SeqFile& s) { s.transformChannelTracks[0] = 1; }},
      {"a track named by no channel", [](SeqFile& s) { s.trackNameIndices[0] = 2; }},
      {"a linear first segment before a step one", [](SeqFile& s) { std::swap(s.keys[1].kind, s.keys[3].kind); }},
      {"a step-region end the fill does not make", [](SeqFile& s) { s.regionEnds = {0, 10, 18}; }},
      {"a linear-region end the fill does not make", [](SeqFile& s) { s.regionEnds = {5, 5, 18}; }},
      {"a curve-region end the fill does not make", [](SeqFile& s) { s.regionEnds = {5, 10, 27}; }},
      {"more curves at once than the curve channel count", [](SeqFile& s) { s.curveChannels = 0; }},
      {"event words past the data", [](SeqFile& s) { s.eventData.pop_back(); }},
      {"a name word holding a number", [](SeqFile& s) { s.eventData[0] = {7}; }},
      {"an adding show-entity event without its transform", [](SeqFile& s) { s.events[1].second = 0; s.eventData[3] = {1}; }},
      {"a non-finite key value", [](SeqFile& s) { s.valuePool[0] = NAN; }},
      {"a non-finite length", [](SeqFile& s) { s.length = INFINITY; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built fresh for each case so each change is tested alone.
    SeqFile file = richSequence(2);
    c.change(file);
    put("bad.seq", file.bytes());
    // Cleared so the log check sees only this case's message.
    log.clear();
    EXPECT_EQ(sequences.get("pkg/bad.seq"), nullptr);
    EXPECT_TRUE(log.contains("sequence 'pkg/bad.seq': bad file"));
  }
  // Without a first curve segment the curve end may or may not carry the padding to 9.
  for (const std::vector<uint32_t>& ends : {std::vector<uint32_t>{5, 10, 10}, std::vector<uint32_t>{5, 10, 18}}) {
    SeqFile file = richSequence(2);
    file.regionEnds = ends;
    const std::vector<uint8_t> bytes = file.bytes();
    // Read straight from memory without the cache, so it is freed directly rather than released.
    hxSequenceDefinition* d = hxReadSequenceDefinition(heap.get(), bytes.data(), bytes.size(), "ends");
    EXPECT_NE(d, nullptr) << ends[2];
    hxFreeSequenceDefinition(d);
  }
  const std::vector<uint8_t> good = richSequence(2).bytes();
  std::vector<uint8_t> hugeBlob = good;
  // Sets the header word at bytes 8 to 11 to its largest value, and the read must still return
  // null.
  hugeBlob[8] = hugeBlob[9] = hugeBlob[10] = hugeBlob[11] = 0xFF;
  EXPECT_EQ(hxReadSequenceDefinition(heap.get(), hugeBlob.data(), hugeBlob.size(), "huge"), nullptr);
  // Every truncation, from no bytes to one byte short, must be refused.
  for (size_t size = 0; size < good.size(); ++size)
    EXPECT_EQ(hxReadSequenceDefinition(heap.get(), good.data(), size, "cut"), nullptr) << size;
  // A missing file also yields null, and none of the refusals leaves a definition cached.
  EXPECT_EQ(sequences.get("pkg/missing.seq"), nullptr);
  EXPECT_EQ(sequences.definitions.map.count, 0u);
}

// ---- point lists ----

TEST_F(LevelResources, PointListsAreSharedByNameUntilTheLastHolderLetsGo) {
  // Two handles for one path share a list and carry the path's FNV-1a hash, and a file of no
  // points still loads with count 0.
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

  // Releasing a handle clears it. The list stays in the map while another handle holds it and goes
  // when the last holder releases it.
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
  // The short file is refused, logged and not cached, and the handle is left empty; a missing file
  // is refused as well.
  EXPECT_FALSE(points.acquire(&handle, "pkg/short.pts"));
  EXPECT_EQ(handle.list, nullptr);
  EXPECT_TRUE(log.contains("point list 'pkg/short.pts': bad file"));
  EXPECT_FALSE(points.acquire(&handle, "pkg/missing.pts"));
  EXPECT_EQ(points.lists.map.count, 0u);
}

// ---- probe grids ----

TEST_F(LevelResources, ProbeGridsOfTypeOneGetTheirScalars) {
  // A type 1 grid with four probes; its block gains one 4-byte scalar per probe.
  const std::vector<uint8_t> file = probeGridFile(1, 2, 2, 1);
  uint64_t size = 0;
  uint8_t* block = hxReadProbeGrid(heap.get(), file.data(), file.size(), "grid", &size);
  ASSERT_NE(block, nullptr);
  // The grid follows a 12-byte file header, so the block is the grid alone plus the added scalars:
  // here n + 16 bytes.
  const uint64_t n = file.size() - 12;
  ASSERT_EQ(size, n + 4 * 4);
  // The first 92 bytes are copied unchanged. The word at 92 then holds where the scalars start,
  // counted from byte 96: four 48-byte records give 192.
  EXPECT_EQ(std::vector<uint8_t>(block, block + 92), std::vector<uint8_t>(file.begin() + 12, file.begin() + 104));
  uint32_t offset = 0;
  std::memcpy(&offset, block + 92, 4);
  EXPECT_EQ(offset, 4u * 48u);
  for (int i = 0; i < 4; ++i) {
    float scalar = 0;
    // Each added scalar is 1.0.
    std::memcpy(&scalar, block + 96 + offset + 4 * i, 4);
    EXPECT_EQ(scalar, 1.0f) << i;
  }
  hxFree(heap.get(), block);

  // Other types are taken as they stand.
  const std::vector<uint8_t> withScalars = probeGridFile(2, 2, 2, 1);
  // The block equals the file minus its 12-byte header.
  block = hxReadProbeGrid(heap.get(), withScalars.data(), withScalars.size(), "grid", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(block, block + size), std::vector<uint8_t>(withScalars.begin() + 12, withScalars.end()));
  hxFree(heap.get(), block);
}

TEST_F(LevelResources, ProbeGridsWhoseSizesDisagreeAreRefused) {
  // Writes value little-endian at offset into a copy of bytes.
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
  // Byte 8 holds the grid size: 95 is below the header, and the whole file length overruns by the
  // 12 header bytes. Setting the third probe count to 3 gives 12 probes for 4 records, and setting
  // the second to 1 gives 2. Setting all three counts to 2^32 − 1 overflows their 64-bit product.
  const Case cases[] = {
      {"a grid smaller than its header", patched(one, 8, 95)},
      {"a grid larger than the file", patched(one, 8, uint32_t(one.size()))},
      {"type 1 with more probes than records", patched(one, 100, 3)},
      {"type 1 with fewer probes than records", patched(one, 96, 1)},
      {"scalars past the grid", patched(two, 104, 4 * 48 + 4)},
      {"probe counts whose product passes 64 bits", patched(patched(patched(two, 92, ~0u), 96, ~0u), 100, ~0u)},
  };
  for (const Case& c : cases) {
    // Preset to 7 so the test shows that a refusal also zeroes the size.
    uint64_t size = 7;
    EXPECT_EQ(hxReadProbeGrid(heap.get(), c.bytes.data(), c.bytes.size(), "grid", &size), nullptr) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
  }
  uint64_t size = 7;
  // Reading through the file system reports a missing file the same way.
  EXPECT_EQ(hxReadProbeGridFile(&files, heap.get(), "pkg/missing.prb", &size), nullptr);
  EXPECT_EQ(size, 0u);
}

}  // namespace
