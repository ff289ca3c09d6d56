// The cut-scenes' content as the generator writes it and the refusals that keep a broken scene out
// of the package: the levels sit at the level table's paths with their one sequence, the sequence
// file holds what the scene is described as, and each small break of a scene's facts is refused
// naming the row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "action/data/level_table.h"
#include "engine/anim/components/sequence.h"
#include "engine/core/byte_reader.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/world_systems.h"
#include "tests/sample/sample_facts.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_checks.h"
#include "tools/sample/sample_cutscenes.h"

namespace {

// Scans the rows in order and returns the first whose path matches exactly; nullptr when none
// does, which the tests below read as the file being absent from the package.
const hxSampleRow* rowWithPath(const std::vector<hxSampleRow>& rows, const std::string& path) {
  for (const hxSampleRow& row : rows)
    if (row.path == path) return &row;
  return nullptr;
}

// For levels 0 and 6 the level table must play them as cut-scenes and the manifest must hold a row
// at each one's path. The generator's own path constants must also match the table, so both sides
// name the same file.
TEST(SampleCutScenes, LevelsSitWhereTheLevelTablePlaysThem) {
  const std::vector<hxSampleRow>& rows = hxSampleManifest();
  for (int32_t index : {0, 6}) {
    const hxLevelRow* level = hxGetLevelRow(index);
    ASSERT_EQ(level->kind, hxGameStateKind::CutScene);
    EXPECT_NE(rowWithPath(rows, level->path), nullptr) << level->path;
  }
  EXPECT_STREQ(hxSampleOpeningLevel, hxGetLevelRow(0)->path);
  EXPECT_STREQ(hxSampleChapterEndLevel, hxGetLevelRow(6)->path);
}

// The sequence file's header as the reader takes it: flags, length, blend times; the event times
// and kinds.
struct SequenceHeader {
  uint32_t flags = 0;
  float length = 0, blendIn = -1, blendOut = -1;
  std::vector<std::pair<float, uint32_t>> events;
};
// Walks the file in the reader's field order. Each block is skipped by a count read earlier times
// its element size, so one wrong count shifts every later field. Each take carries a name so that
// a short file's error says where the bytes ran out.
SequenceHeader readSequence(const std::vector<uint8_t>& bytes) {
  SequenceHeader h;
  hxByteReader r(bytes.data(), bytes.size());
  r.u32("magic");
  r.u32("version");
  // The blob's byte size comes first, and the blob is skipped whole.
  r.take(r.u32("blob size"), 1, "blob");
  h.flags = r.u32("flags");
  // Floats are copied out of the raw bytes rather than read through a cast pointer.
  std::memcpy(&h.length, r.take(1, 4, "length"), 4);
  const uint32_t channels = r.u32("channels"), keys = r.u32("keys");
  r.u32("curve channels");
  const uint32_t tracks = r.u32("tracks"), transforms = r.u32("transform channels");
  std::memcpy(&h.blendIn, r.take(1, 4, "blend in"), 4);
  std::memcpy(&h.blendOut, r.take(1, 4, "blend out"), 4);
  // Three region ends of 4 bytes each, none of them needed here.
  r.take(3, 4, "region ends");
  r.take(channels, 4, "targets");
  r.take(keys, 4, "fetch times");
  r.take(r.u32("values"), 4, "values");
  r.take(keys, 16, "keys");
  r.take(channels, 8, "names and tags");
  r.take(tracks + transforms, 4, "tracks");
  // Event times are stored as one array and kinds as a second, so all the times are read first and
  // then paired with the kinds by index.
  const uint32_t events = r.u32("events");
  std::vector<float> times(events);
  for (float& t : times) std::memcpy(&t, r.take(1, 4, "event time"), 4);
  // Stops adding kinds once the reader fails, so a truncated file gives fewer events instead of
  // reading past its end; the EXPECT below reports why.
  for (uint32_t i = 0; i < events && r.ok(); ++i) h.events.push_back({times[i], r.u32("event kind")});
  EXPECT_TRUE(r.ok()) << r.error;
  return h;
}

TEST(SampleCutScenes, EachSequencePlaysByItselfOnTheCameraAndEndsAfterItsLength) {
  struct Case {
    const char* path;
    float length;
    std::vector<float> lines;  // the director's line events, then close
  };
  const Case cases[] = {
      {hxSampleOpeningSequence, 12.0f, {1.0f, 5.5f, 8.5f, 11.0f}},
      {hxSampleChapterEndSequence, 8.0f, {0.5f, 3.5f, 7.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const hxSampleRow* row = rowWithPath(hxSampleManifest(), c.path);
    ASSERT_NE(row, nullptr);
    // make() builds the row's bytes in memory, so no package on disk is needed.
    const SequenceHeader h = readSequence(row->make());
    EXPECT_EQ(h.flags, uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera));
    EXPECT_EQ(h.length, c.length);
    EXPECT_EQ(h.blendIn, 0.0f);
    EXPECT_EQ(h.blendOut, 0.5f);
    std::vector<float> lines;
    // Only entity events are kept, in file order, so the comparison checks both their times and
    // their order. For example, the opening must give exactly 1.0, 5.5, 8.5, 11.0.
    for (const auto& e : h.events)
      if (e.second == SequenceEventEntityEvent) lines.push_back(e.first);
    EXPECT_EQ(lines, c.lines);
    // Guards the index on the next lines.
    ASSERT_FALSE(h.events.empty());
    EXPECT_EQ(h.events[0].first, 0.0f);
    EXPECT_EQ(h.events[0].second, uint32_t(SequenceEventSetCamera)) << "the camera is set on the first update";
  }
}

// ---- refusals: the manifest with one row's facts broken, or one row dropped

TEST(SampleCutScenes, TheGeneratorRefusesABrokenScene) {
  // Held as a std::string so it can fill the cases' row and names fields and be compared with row
  // paths.
  const std::string script = hxSampleCutSceneScript;
  struct Case {
    const char* name;
    std::string row;                 // the row broken or dropped
    void (*breakFacts)(hxSampleFacts*);  // null: the row is dropped
    const char* refusal;             // a piece of the refusal
    std::string names;               // the row the refusal names
  };
  // A case with null breakFacts drops its row instead. The looping case expects "holds 0
  // sequences" naming the level, not the sequence row, so a looping sequence does not count as the
  // level's one sequence.
  const Case cases[] = {
      {"a second sequence that ends", hxSampleOpeningLevel,
       [](hxSampleFacts* f) { f->sequences.push_back({hxSampleChapterEndSequence, "ch1_end"}); }, "holds 2 sequences",
       hxSampleOpeningLevel},
      {"no sequence", hxSampleChapterEndLevel, [](hxSampleFacts* f) { f->sequences.clear(); }, "holds 0 sequences",
       hxSampleChapterEndLevel},
      {"the one sequence loops", hxSampleOpeningSequence,
       [](hxSampleFacts* f) { f->sequenceFlags |= SequenceFlagLoop; }, "holds 0 sequences", hxSampleOpeningLevel},
      {"a sequence file that is no row", hxSampleOpeningLevel,
       [](hxSampleFacts* f) { f->sequences = {{"action/level/cutscene/opening/level/gone.seq", "opening"}}; },
       "which is no sequence row", hxSampleOpeningLevel},
      {"a channel on an entity the level lacks", hxSampleOpeningSequence,
       [](hxSampleFacts* f) { f->channels.push_back("Ghost"); }, "drives the entity Ghost", hxSampleOpeningSequence},
      {"an event for an entity the level lacks", hxSampleChapterEndSequence,
       [](hxSampleFacts* f) { f->events.push_back({SequenceEventEntityEvent, "Narrator"}); }, "the entity Narrator",
       hxSampleChapterEndSequence},
      {"a camera event on a component that is no Camera", hxSampleOpeningSequence,
       [](hxSampleFacts* f) { f->events.push_back({SequenceEventSetCamera, "CutCam", hxFourCC("anim")}); },
       "which is not a Camera", hxSampleOpeningSequence},
      {"a camera event on an entity without a camera", hxSampleOpeningSequence,
       [](hxSampleFacts* f) { f->events.push_back({SequenceEventSetCamera, "Hero", hxFourCC("_cam")}); },
       "which is not a Camera", hxSampleOpeningSequence},
      {"an anim state the states file lacks", hxSampleOpeningSequence,
       [](hxSampleFacts* f) {
         // A state name hashed the way the anim states are keyed; the test expects the Witch's
         // states file not to hold it.
         f->events.push_back({SequenceEventAnimState, "Witch", hxFourCC("anim"), hxHashFnv1a("dance")});
       },
       "its states file does not hold", hxSampleOpeningSequence},
      {"a sentence off its atlas's rows", script,
       [](hxSampleFacts* f) { f->sentences[1].vMin += 8.0 / hxSampleDialogSide; }, "which is no row of", script},
      {"a sentence of an image without an atlas", script,
       [](hxSampleFacts* f) { f->sentences[0].image = 9; }, "dialog_%s_9", script},
      {"the opening without the tutorial", hxGetLevelRow(1)->path, nullptr, "lacks level 1", hxSampleOpeningLevel},
      {"the opening without area 1-1", hxGetLevelRow(2)->path, nullptr, "lacks level 2", hxSampleOpeningLevel},
      {"the opening without the chapter-1 end", hxSampleChapterEndLevel, nullptr, "lacks level 6",
       hxSampleOpeningLevel},
  };
  std::string error;
  // The unbroken manifest must pass first; otherwise a case's refusal could come from a fault
  // already present rather than from its own break.
  ASSERT_TRUE(hxSampleCheckRows(hxSampleManifest(), &error)) << error;
  // Must follow the full check above, which is what saw every row's own fault empty.
  const std::vector<hxSampleRow> manifest = sampleRowsOwnFaultsSeen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<hxSampleRow> rows;
    // Each case starts again from the shared copy: rows at c.row are dropped, or kept with their
    // facts wrapped.
    for (const hxSampleRow& row : manifest) {
      if (row.path != c.row) {
        rows.push_back(row);
      } else if (c.breakFacts) {
        rows.push_back(row);
        // A row without facts cannot be broken, and the case would then test nothing.
        ASSERT_TRUE(sampleChangeFacts(&rows.back(), c.breakFacts));
      }
    }
    error.clear();
    EXPECT_FALSE(hxSampleCheckRows(rows, &error));
    // Both pieces must appear. For example, dropping the tutorial row must give "lacks level 1"
    // and must name the opening level, not the dropped row.
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_NE(error.find(c.names), std::string::npos) << error;
  }
}

}  // namespace
