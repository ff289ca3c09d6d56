/*
 * Exercises the save store: records are created by name and filled with keyed values of signed,
 * float, double or string type, then read back through any getter, found by name and emptied by
 * clear. Keys are four-character codes, so names that share their first four characters read the
 * same slot. Each test starts from a fresh store over a counting heap, so the free byte count
 * before and after can be compared.
 */
#include "engine/core/fourcc.h"
#include "engine/framework/save_loader.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const uint32_t kHp = hxFourCC("hp");
const uint32_t kSpeed = hxFourCC("speed");
const uint32_t kName = hxFourCC("name");
// An absent key in every record below, used to check that each getter falls back to zero, false or
// null.
const uint32_t kMissing = hxFourCC("none");

class SaveLoaderTest : public LogCaptureTest {
 protected:
  TestHeap heap;
  // Names, records and copied strings all come from this heap, which lets the clear test check
  // that every byte comes back.
  hxGameWorldSaveLoader store{heap.get()};
};

}  // namespace

TEST_F(SaveLoaderTest, RecordsRoundTripEveryValueType) {
  hxGameWorldSaveLoaderEntry* entry = store.createEntry("_player:_xfm");
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->addS32(kHp, -1));
  ASSERT_TRUE(entry->addF32(kSpeed, 0.1f));
  ASSERT_TRUE(entry->addF64(hxFourCC("time"), 0.1));
  ASSERT_TRUE(entry->addStr(kName, "witch"));
  ASSERT_TRUE(entry->addS32(hxFourCC("done"), 1));

  EXPECT_EQ(entry->getS32(kHp), -1);
  // A slot keeps 32 bits, so -1 read as unsigned is 2^32 - 1 = 4294967295.
  EXPECT_EQ(entry->getU32(kHp), 4294967295u);
  EXPECT_EQ(entry->getF32(kSpeed), 0.1f);
  EXPECT_EQ(entry->getF64(hxFourCC("time")), 0.1);
  EXPECT_STREQ(entry->getStr(kName), "witch");
  EXPECT_TRUE(entry->getBool(hxFourCC("done")));
  // One type tag per value, in the order they were added; "done" is stored as S32, so getBool
  // reads an S32 slot.
  const uint32_t types[] = {hxSaveValueS32, hxSaveValueF32, hxSaveValueF64, hxSaveValueStr, hxSaveValueS32};
  ASSERT_EQ(entry->types.size, 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entry->types[i], types[i]);
  EXPECT_EQ(entry->values[1], 0x3DCCCCCDu);  // the float's bits in the low half

  // Keys agree in their first four characters; a missing key reads as zero or null.
  EXPECT_EQ(entry->getF32(hxFourCC("speedy")), 0.1f);
  EXPECT_EQ(entry->getS32(kMissing), 0);
  EXPECT_FALSE(entry->getBool(kMissing));
  EXPECT_EQ(entry->getF64(kMissing), 0.0);
  EXPECT_EQ(entry->getStr(kMissing), nullptr);

  EXPECT_EQ(store.findEntry("_player:_xfm"), entry);
  EXPECT_EQ(store.findEntry("_other:_xfm"), nullptr);
}

TEST_F(SaveLoaderTest, FirstRecordAndFirstKeyWin) {
  hxGameWorldSaveLoaderEntry* first = store.createEntry("_door:scrp");
  first->addS32(kHp, 10);
  // A second value under the same key is still appended, but lookups stop at the first match, so
  // the read below gives 10, not 20.
  first->addS32(kHp, 20);
  // The same name again makes a distinct record and counts as a second name; findEntry returns the
  // earlier one.
  hxGameWorldSaveLoaderEntry* second = store.createEntry("_door:scrp");
  second->addS32(kHp, 30);
  EXPECT_NE(first, second);
  EXPECT_EQ(store.names.size, 2u);
  EXPECT_EQ(store.findEntry("_door:scrp"), first);
  EXPECT_EQ(store.findEntry("_door:scrp")->getS32(kHp), 10);
}

TEST_F(SaveLoaderTest, StringsAreCopiedAndNumbersAreNotReadAsStrings) {
  hxGameWorldSaveLoaderEntry* entry = store.createEntry("r");
  char text[] = "original";
  entry->addStr(kName, text);
  // The caller's buffer changes after addStr returned, so the record must hold its own copy to
  // still read "original".
  std::strcpy(text, "changed!");
  EXPECT_STREQ(entry->getStr(kName), "original");
  // A number under the key is no address: getStr gives null instead of following it.
  entry->addS32(kHp, 0x1234);
  EXPECT_EQ(entry->getStr(kHp), nullptr);
  // The name slot holds a string, yet getS32 reads it without checking its tag.
  EXPECT_EQ(entry->getS32(kName) != 0, true);  // other getters read any slot as asked
}

TEST_F(SaveLoaderTest, ClearEmptiesTheStoreAndStartsAgainAtZero) {
  const uint64_t freeAtStart = heap.freeBytes();
  store.clear();  // empty: stays empty
  EXPECT_EQ(store.names.size, 0u);
  for (int i = 0; i < 5; ++i) {
    hxGameWorldSaveLoaderEntry* entry = store.createEntry(("_e" + std::to_string(i) + ":scrp").c_str());
    for (int v = 0; v < 9; ++v) entry->addStr(kName, "value");
  }
  EXPECT_EQ(store.entries.size, 5u);
  store.clear();
  EXPECT_EQ(store.names.size, 0u);
  EXPECT_EQ(store.entries.size, 0u);
  EXPECT_TRUE(store.names.isInline());
  EXPECT_TRUE(store.entries.isInline());
  // Clearing gives back everything, including the heap blocks the inline lists grew into for five
  // records of nine strings each.
  EXPECT_EQ(heap.freeBytes(), freeAtStart);  // names, records and strings all freed
  EXPECT_EQ(store.findEntry("_e0:scrp"), nullptr);
  hxGameWorldSaveLoaderEntry* again = store.createEntry("_gameStateCombatCheckPoint");
  EXPECT_EQ(store.entries[0], again);
}

TEST_F(SaveLoaderTest, RecordNamesJoinEntityAndTag) {
  char name[32];
  // The name is "_", the entity, ":" and the four tag characters: "_chest01:scrp" is 13 characters
  // plus the terminator, which fits in 32 bytes.
  ASSERT_TRUE(hxGameWorldSaveLoader::formatRecordName(name, sizeof(name), "chest01", hxFourCC("scrp")));
  EXPECT_STREQ(name, "_chest01:scrp");
  char small[8];
  // Eight bytes cannot hold 14, so formatting fails, leaves an empty string behind and logs the
  // reason.
  EXPECT_FALSE(hxGameWorldSaveLoader::formatRecordName(small, sizeof(small), "chest01", hxFourCC("scrp")));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(log.contains("does not fit"));
}
