/*
 * Tests the save code through its public calls and the bytes it leaves in a temporary save folder.
 * It pins the byte offset of each payload field and the exact default bytes. It then covers the
 * order start-up follows for game.sav and setting.sav: the current file, then its backup, each
 * checked, then defaults that are written back. It also checks the single log line each start-up
 * produces, how files from a later version are kept aside, and the tests' own read-back helpers.
 * Faults are injected into the OS layer and log lines are captured to see how failures are
 * reported.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "action/data/level_table.h"
#include "platform/os/fault.h"
#include "tests/action/data/save_fixture.h"
#include "tests/support/game_saves.h"
#include "tests/support/log_capture.h"

namespace {

// ---- layout ------------------------------------------------------------------------------------

// Each field of the payload as the file lays it out, filled with its own byte: the record must
// find exactly that byte in exactly those places.
TEST(SavePayloadLayout, EveryFieldSitsAtItsFileOffset) {
  // offset and size are in file bytes; at returns the address of the same field inside a payload
  // record, so both sides can be compared.
  struct Field {
    const char* name;
    uint32_t offset, size;
    std::function<const void*(const hxSaveGame&)> at;
  };
  // Listed in file order with no gaps. The last entry ends at 2204 + 40 = 2244, the payload size.
  // Record 49 being 4 * hxAreaSlotCount + 9 makes each difficulty ten slots wide.
  const Field fields[] = {
      {"difficulty", 0, 4, [](const hxSaveGame& p) { return &p.difficulty; }},
      {"level index", 4, 4, [](const hxSaveGame& p) { return &p.levelIndex; }},
      {"souls", 8, 4, [](const hxSaveGame& p) { return &p.progress.souls; }},
      {"can use MP", 12, 1, [](const hxSaveGame& p) { return &p.progress.canUseMagic; }},
      {"can use axe", 13, 1, [](const hxSaveGame& p) { return &p.progress.canUseAxe; }},
      {"can use scythe", 14, 1, [](const hxSaveGame& p) { return &p.progress.canUseScythe; }},
      {"new costume", 15, 1, [](const hxSaveGame& p) { return &p.progress.newCostume; }},
      {"all best grade", 16, 1, [](const hxSaveGame& p) { return &p.progress.allBestGrade; }},
      {"all grade one", 17, 1, [](const hxSaveGame& p) { return &p.progress.allGradeOne; }},
      {"extra HP", 18, 1, [](const hxSaveGame& p) { return &p.progress.extraHpSlots; }},
      {"extra MP", 19, 1, [](const hxSaveGame& p) { return &p.progress.extraMpSlots; }},
      {"costume", 20, 1, [](const hxSaveGame& p) { return &p.progress.costume; }},
      {"difficulties offered", 21, 1, [](const hxSaveGame& p) { return &p.progress.difficultiesOffered; }},
      {"areas reached", 22, 1, [](const hxSaveGame& p) { return &p.progress.areasReached; }},
      {"kept byte", 23, 1, [](const hxSaveGame& p) { return &p.progress.kept; }},
      {"skills", 24, 6, [](const hxSaveGame& p) { return p.progress.skills; }},
      {"item counts", 30, 8, [](const hxSaveGame& p) { return p.progress.itemCounts; }},
      {"sword nodes", 38, 46, [](const hxSaveGame& p) { return p.progress.swordNodes; }},
      {"axe nodes", 84, 33, [](const hxSaveGame& p) { return p.progress.axeNodes; }},
      {"scythe nodes", 117, 41, [](const hxSaveGame& p) { return p.progress.scytheNodes; }},
      {"costumes available", 158, 4, [](const hxSaveGame& p) { return p.progress.costumesAvailable; }},
      {"padding", 162, 2, [](const hxSaveGame& p) { return p.progress.padding; }},
      {"hero crystals", 164, 40, [](const hxSaveGame& p) { return p.records.heroCrystals; }},
      {"witch crystals", 204, 40, [](const hxSaveGame& p) { return p.records.witchCrystals; }},
      {"record 0 longest combo", 244, 4, [](const hxSaveGame& p) { return &p.records.records[0].longestCombo; }},
      {"record 0 damage", 248, 4, [](const hxSaveGame& p) { return &p.records.records[0].damageTaken; }},
      {"record 0 time", 252, 4, [](const hxSaveGame& p) { return &p.records.records[0].timeTaken; }},
      {"record 0 deaths", 256, 4, [](const hxSaveGame& p) { return &p.records.records[0].deaths; }},
      {"record 0 no item", 260, 4, [](const hxSaveGame& p) { return &p.records.records[0].noItem; }},
      {"record 0 grade", 264, 4, [](const hxSaveGame& p) { return &p.records.records[0].grade; }},
      {"record 0 segment grades", 268, 16, [](const hxSaveGame& p) { return p.records.records[0].segmentGrades; }},
      {"records 1 to 48", 284, 48 * 40, [](const hxSaveGame& p) { return &p.records.records[1]; }},
      {"record 49 (slot 9 of difficulty 4)", 2204, 40,
       [](const hxSaveGame& p) { return &p.records.records[4 * hxAreaSlotCount + 9]; }},
  };
  // Checking the size against each offset before writing proves the listed fields are contiguous.
  ByteWriter w;
  for (uint32_t i = 0; i < std::size(fields); ++i) {
    ASSERT_EQ(w.size(), fields[i].offset) << fields[i].name;
    // Field i is filled with byte i + 1, so a field read at a wrong offset would show a
    // neighbour's byte.
    w.raw(std::vector<uint8_t>(fields[i].size, uint8_t(i + 1)).data(), fields[i].size);
  }
  ASSERT_EQ(w.size(), sizeof(hxSaveGame));
  hxSaveGame payload;
  // The bytes are copied into the record as the reader would take them. The pointer difference
  // then checks the offset, and the byte vector checks that nothing else leaked in.
  memcpy(&payload, w.data(), sizeof(payload));
  for (uint32_t i = 0; i < std::size(fields); ++i) {
    const uint8_t* at = static_cast<const uint8_t*>(fields[i].at(payload));
    EXPECT_EQ(at - reinterpret_cast<const uint8_t*>(&payload), ptrdiff_t(fields[i].offset)) << fields[i].name;
    EXPECT_EQ(std::vector<uint8_t>(at, at + fields[i].size), std::vector<uint8_t>(fields[i].size, uint8_t(i + 1)))
        << fields[i].name;
  }
  // Settings: language, then the volume.
  hxSettings settings;
  // Language 2 as an int, then the volume as a float, copied straight into hxSettings.
  memcpy(&settings, settingsPayload(2, 1.5f).data(), sizeof(settings));
  EXPECT_EQ(settings.language, 2);
  EXPECT_EQ(settings.masterVolume, 1.5f);
}

TEST(SavePayloadLayout, DefaultProgressHasExactlyTheStartingBytes) {
  hxPlayerProgress block;
  // Every byte starts at 0xAB, so any byte setDefaults leaves unwritten breaks the exact
  // comparison below.
  memset(&block, 0xAB, sizeof(block));
  hxPlayerProgress::setDefaults(&block);
  // Offsets are relative to the progress block, which starts at file byte 8. Sword nodes span
  // 30..75, axe nodes 76..108 and scythe nodes 109..149.
  const std::vector<uint32_t> sword = {30, 31, 32, 36, 38, 39, 48, 49, 52, 53, 57, 60, 63, 64, 66, 71, 72, 75};
  const std::vector<uint32_t> axe = {76, 77, 86, 88, 90, 91, 93, 99, 105, 108};
  const std::vector<uint32_t> scythe = {109, 110, 111, 112, 127, 128, 129, 132, 133, 137, 138, 143, 145, 146, 149};
  // Every byte not listed must be zero, including souls, the kept byte and the padding.
  std::vector<uint8_t> expected(sizeof(block), 0);
  for (const auto* list : {&sword, &axe, &scythe})
    for (uint32_t offset : *list) expected[offset] = 1;
  // Progress offset 13 is file byte 21, difficulties offered; offset 150 is the first entry of the
  // costumes available.
  expected[13] = 2;   // two difficulties offered
  expected[150] = 1;  // the first costume
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(block)), expected);

  const auto count = [](const uint8_t* nodes, uint32_t n) {
    uint32_t set = 0;
    for (uint32_t i = 0; i < n; ++i) set += nodes[i] != 0;
    return set;
  };
  // The node counts agree with the sizes of the three lists above, here read through the named
  // arrays.
  EXPECT_EQ(count(block.swordNodes, hxSwordNodeCount), 18u);
  EXPECT_EQ(count(block.axeNodes, hxAxeNodeCount), 10u);
  EXPECT_EQ(count(block.scytheNodes, hxScytheNodeCount), 15u);
}

TEST(SavePayloadLayout, DefaultGameIsANormalNewGameWithEmptyRecords) {
  hxSaveGame payload;
  // Poisoned as above, so no field of the default game may depend on prior memory.
  memset(&payload, 0xAB, sizeof(payload));
  hxMakeDefaultSaveGame(&payload);
  EXPECT_EQ(payload.difficulty, Difficulty_Normal);
  EXPECT_EQ(payload.levelIndex, 0);
  hxPlayerProgress progress;
  hxPlayerProgress::setDefaults(&progress);
  EXPECT_EQ(memcmp(&payload.progress, &progress, sizeof(progress)), 0);
  // 80 zero bytes for the two crystal arrays. Each record is then 20 zero bytes (combo, damage,
  // time, deaths, no item), a grade of 6 as an int32 and 16 segment grades of 6, which is 40
  // bytes.
  ByteWriter empty;
  empty.zeros(80);
  for (uint32_t r = 0; r < hxAreaRecordCount; ++r) {
    empty.zeros(20).i32(6);
    for (int s = 0; s < 16; ++s) empty.u8(6);
  }
  EXPECT_EQ(memcmp(&payload.records, empty.data(), sizeof(payload.records)), 0);
  // The defaults must pass the same check that a read file does.
  EXPECT_TRUE(hxCheckSaveGame(&payload, sizeof(payload)));
}

// ---- reading, applying and writing game.sav ----------------------------------------------------

TEST_F(SaveGameTest, WrittenGameReadsBackAndAppliesWhole) {
  // 2244 is sizeof(hxSaveGame), as the layout test proves.
  ASSERT_TRUE(hxApplyCheckedSaveGame(&game_, sampleSaveGame().data(), 2244));
  ASSERT_TRUE(hxWriteGameSave(&game_));
  EXPECT_EQ(bytesOf("game.sav"), framed(sampleSaveGame()));
  // The frame adds hxSaveFileFraming bytes; the read-back test's messages put the framed size at
  // 2256.
  EXPECT_EQ(bytesOf("game.sav").size(), sizeof(hxSaveGame) + hxSaveFileFraming);

  // A second game with its own zeroed context record, so everything compared afterwards must have
  // come from the file.
  hxGameProgress fresh{};
  hxGameActionData other{};
  other.context = &fresh;
  EXPECT_TRUE(hxLoadGameSave(&other, &heap_));
  EXPECT_EQ(other.difficulty, 3);
  EXPECT_EQ(fresh.levelIndex, 7);
  // Level 7 is a Combat row, so the applied state is ChapterStart.
  EXPECT_EQ(fresh.nextKind, hxGameStateKind::ChapterStart);
  EXPECT_EQ(memcmp(&fresh.progress, &context_.progress, sizeof(fresh.progress)), 0);
  EXPECT_EQ(memcmp(&fresh.records, &context_.records, sizeof(fresh.records)), 0);
  EXPECT_EQ(fresh.progress.kept, 9);  // carried though nothing reads it
  EXPECT_EQ(held(), sampleSaveGame());
}

TEST_F(SaveGameTest, AppliedLevelChoosesTheStateThatPlaysIt) {
  using K = hxGameStateKind;
  const K expected[hxLevelCount] = {K::CutScene,     K::CombatTutorial, K::ChapterStart, K::ChapterStart,
                                    K::ChapterStart, K::ChapterStart,   K::CutScene,     K::ChapterStart,
                                    K::ChapterStart, K::ChapterStart,   K::ChapterStart, K::CutScene,
                                    K::ChapterStart, K::ChapterStart,   K::CutScene,     K::CutScene};
  for (int32_t level = 0; level < hxLevelCount; ++level) {
    SCOPED_TRACE(level);
    // Reset to Unlock, which no level maps to, so each apply must set the kind anew.
    context_.nextKind = K::Unlock;
    // The first argument is the difficulty and the second the level index, as the difficulty and
    // level checks in these tests show.
    ASSERT_TRUE(hxApplyCheckedSaveGame(&game_, sampleSaveGame(1, level).data(), 2244));
    EXPECT_EQ(context_.levelIndex, level);
    // The same mapping as hxPlayLevelKind with no unlock pending: Combat rows give ChapterStart,
    // the rest keep their kind.
    EXPECT_EQ(context_.nextKind, expected[level]);
  }
}

TEST_F(SaveGameTest, FirstStartWritesAndAppliesTheDefaults) {
  // With neither file present the load returns false, applies the defaults and writes them as
  // game.sav.
  EXPECT_FALSE(hxLoadGameSave(&game_, &heap_));
  EXPECT_EQ(bytesOf("game.sav"), framed(defaultSaveGame()));
  EXPECT_EQ(game_.difficulty, 1);
  EXPECT_EQ(context_.levelIndex, 0);
  // Level 0 is the opening CutScene row.
  EXPECT_EQ(context_.nextKind, hxGameStateKind::CutScene);
  EXPECT_EQ(held(), defaultSaveGame());
}

TEST_F(SaveGameTest, AFailedDefaultWriteStillStartsTheGame) {
  LogCapture log;
  // The injected open fault makes the defaults' write fail; the game must still hold the defaults
  // and log the failure.
  hxOsInjectFault(hxOsFaultOpen, 1);
  EXPECT_FALSE(hxLoadGameSave(&game_, &heap_));
  EXPECT_EQ(held(), defaultSaveGame());
  EXPECT_TRUE(log.contains("could not be written"));
}

// A damaged payload inside a sound frame: the backup is checked the same way before the
// defaults; a readable backup is never lost.
TEST_F(SaveGameTest, DamagedGamePayloadFallsBackToTheCheckedBackupThenToTheDefaults) {
  // Difficulty 2 at level 12, a Combat row, so using it leads to ChapterStart.
  const std::vector<uint8_t> good = sampleSaveGame(2, 12);
  for (const DamagedPayload& c : damagedSaveGames()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t>& damaged = c.bytes;
    {
      LogCapture log;
      // The check refuses each damaged payload with exactly one line that names the file and the
      // damaged field.
      EXPECT_FALSE(hxCheckSaveGame(damaged.data(), uint32_t(damaged.size())));
      ASSERT_EQ(log.count(), 1u);
      EXPECT_TRUE(log.contains("game.sav: " + c.field)) << log.messages()[0];
    }

    // With a good backup, its data is used and both files stay as they were.
    clearFolder();
    put("game.sav", framed(damaged));
    put("game.sav_bk", framed(good));
    // Cleared so that held() can only show what was read from the backup.
    context_ = hxGameProgress{};
    EXPECT_TRUE(hxLoadGameSave(&game_, &heap_));
    EXPECT_EQ(held(), good);
    EXPECT_EQ(context_.nextKind, hxGameStateKind::ChapterStart);
    // Using the backup rewrites neither file, so the damaged current file stays as it was.
    EXPECT_EQ(bytesOf("game.sav"), framed(damaged));
    EXPECT_EQ(bytesOf("game.sav_bk"), framed(good));

    // Damaged too, or missing: the defaults are applied and written.
    for (bool backup : {true, false}) {
      clearFolder();
      put("game.sav", framed(damaged));
      if (backup) put("game.sav_bk", framed(damaged));
      EXPECT_FALSE(hxLoadGameSave(&game_, &heap_));
      EXPECT_EQ(held(), defaultSaveGame());
      EXPECT_EQ(bytesOf("game.sav"), framed(defaultSaveGame()));
    }
  }
}

TEST_F(SaveGameTest, BackupIsCheckedWhenTheCurrentFramingIsBroken) {
  // Dropping the last byte breaks the frame itself, before any payload check.
  std::vector<uint8_t> torn = framed(sampleSaveGame());
  torn.pop_back();
  put("game.sav", torn);
  std::vector<uint8_t> damaged = sampleSaveGame();
  // File byte 20 is the costume; 9 is refused, while the edge test accepts 3.
  damaged[8 + 12] = 9;  // costume
  put("game.sav_bk", framed(damaged));
  EXPECT_FALSE(hxLoadGameSave(&game_, &heap_));
  EXPECT_EQ(held(), defaultSaveGame());
}

TEST_F(SaveGameTest, ValuesAtTheEdgesOfTheirRangesAreGood) {
  // Level 15 is a CutScene row, hence the CutScene state asserted below.
  std::vector<uint8_t> p = sampleSaveGame(4, 15);
  // Bytes 8 + n are progress offsets: 12 is the costume, 13 difficulties offered, 14 areas
  // reached, 10 and 11 the extra HP and MP slots.
  p[8 + 12] = 3;
  p[8 + 13] = 4;
  p[8 + 14] = 10;
  patchU32(p, 8, 999999999);  // souls at their cap
  p[8 + 10] = 10;             // a hero crystal in every area slot
  p[8 + 11] = 0;
  // The item counts sit at progress offsets 22..29; each one is set to the highest count the check
  // accepts for it.
  const uint8_t maxOwned[8] = {8, 4, 2, 8, 4, 2, 2, 2};
  for (int i = 0; i < 8; ++i) p[8 + 22 + i] = maxOwned[i];
  // The first 32-bit word of the hero crystals and of the witch crystals.
  patchU32(p, 164, 1);
  patchU32(p, 204, 0);
  patchU32(p, 244, 0);       // record 0: no combo, no damage, no time
  patchU32(p, 244 + 4, 0);
  patchU32(p, 244 + 8, 0);
  patchU32(p, 244 + 12, 0xFFFFFFFFu);  // deaths: any count
  // Record 0's no-item flag is 1 and its grade 6, record 1's grade is 0 and record 0's first
  // segment grade is 6, so both ends of the grade range are exercised.
  patchU32(p, 244 + 16, 1);
  patchU32(p, 244 + 20, 6);
  patchU32(p, 244 + 40 + 20, 0);
  p[244 + 24] = 6;
  EXPECT_TRUE(hxApplyCheckedSaveGame(&game_, p.data(), uint32_t(p.size())));
  EXPECT_EQ(game_.difficulty, 4);
  EXPECT_EQ(context_.nextKind, hxGameStateKind::CutScene);
}

TEST_F(SaveGameTest, WriterRefusesAGameItsReaderWouldRejectAndReportsFailures) {
  LogCapture log;
  // A null context record: the writer refuses, logs, and creates no file.
  hxGameActionData released{};  // a game whose context record is gone
  EXPECT_FALSE(hxWriteGameSave(&released));
  EXPECT_FALSE(has("game.sav"));
  EXPECT_TRUE(log.contains("game.sav: not written"));
  ASSERT_TRUE(hxApplyCheckedSaveGame(&game_, sampleSaveGame().data(), 2244));
  // Refused without a log expectation; no file may appear.
  context_.levelIndex = hxTestLevelIndex;  // the test level is never saved
  EXPECT_FALSE(hxWriteGameSave(&game_));
  EXPECT_FALSE(has("game.sav"));
  context_.levelIndex = 3;
  // A write fault must not leave a partial game.sav at the current name. The next call succeeds,
  // so the fault does not outlast the failed write.
  hxOsInjectFault(hxOsFaultWrite, 3);
  EXPECT_FALSE(hxWriteGameSave(&game_));
  EXPECT_FALSE(has("game.sav"));
  EXPECT_TRUE(hxWriteGameSave(&game_));
}

// A save from a later version reads as damaged here: a payload longer than 2244 bytes, or words
// after the end mark. With no backup, start-up writes the defaults; beside a good backup, start-up
// reads that and the first save writes over the current name. Either way the later version's
// file is moved to game.sav.unreadable, never deleted, and each step says what it did.
TEST_F(SaveGameTest, ALaterVersionsSaveIsKeptAsUnreadable) {
  // The extra 56 bytes sit inside a sound frame, so only the payload length marks the file as
  // damaged.
  std::vector<uint8_t> longer = sampleSaveGame();
  longer.resize(2244 + 56, 7);
  // Here the frame is whole but eight bytes follow its end.
  std::vector<uint8_t> trailing = framed(sampleSaveGame());
  for (uint8_t b : {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}) trailing.push_back(b);
  const std::vector<uint8_t> good = sampleSaveGame(2, 12);
  const std::string path = dir.path() + folder_ + "game.sav";
  // The expected line names the full path both before and after the move.
  const std::string keptLine = "'" + path + "' does not read back whole; it is kept as '" + path + ".unreadable'";
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {{"a longer payload", framed(longer)}, {"words after the end mark", trailing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      LogCapture log;
      clearFolder();
      put("game.sav", c.file);
      // With no backup, start-up applies the defaults, writes them, and moves the unreadable file
      // aside first instead of overwriting it.
      EXPECT_FALSE(hxLoadGameSave(&game_, &heap_));
      EXPECT_EQ(held(), defaultSaveGame());
      EXPECT_EQ(bytesOf("game.sav"), framed(defaultSaveGame()));
      EXPECT_EQ(bytesOf("game.sav.unreadable"), c.file) << "the player's later progress is kept";
      EXPECT_TRUE(log.contains("game.sav: damaged, and there is no backup; starting from the defaults\n"));
      EXPECT_TRUE(log.contains(keptLine));
      EXPECT_FALSE(log.contains("backup kept"));
    }
    {
      LogCapture log;
      clearFolder();
      put("game.sav", c.file);
      put("game.sav_bk", framed(good));
      // With a good backup, start-up only reads. The move waits for the first write, which needs
      // the current name.
      EXPECT_TRUE(hxLoadGameSave(&game_, &heap_));
      EXPECT_EQ(held(), good);
      EXPECT_EQ(bytesOf("game.sav"), c.file) << "start-up writes nothing";
      EXPECT_FALSE(has("game.sav.unreadable"));
      EXPECT_TRUE(log.contains("game.sav: damaged; its backup game.sav_bk is used\n"));
      // Changes the level so the written payload differs from the backup's. The backup stays as it
      // was; the later version's file goes to .unreadable, not to the backup.
      context_.levelIndex = 13;
      ASSERT_TRUE(hxWriteGameSave(&game_));
      EXPECT_EQ(bytesOf("game.sav"), framed(held()));
      EXPECT_EQ(bytesOf("game.sav_bk"), framed(good));
      EXPECT_EQ(bytesOf("game.sav.unreadable"), c.file) << "kept at the first save";
      EXPECT_TRUE(log.contains(keptLine));
    }
  }
  // setting.sav in the same way: a longer payload is kept when the defaults are written over it.
  LogCapture log;
  clearFolder();
  std::vector<uint8_t> settings = settingsPayload(1, 0.5f);
  // Four bytes beyond the settings payload, inside a sound frame.
  settings.resize(12, 0);
  put("setting.sav", framed(settings));
  // Sentinel values that a successful read would overwrite.
  hxSettings read{-5, -5.0f};
  EXPECT_FALSE(hxReadSettings(&heap_, &read));
  EXPECT_TRUE(log.contains("setting.sav: damaged, and there is no backup; the settings go back to their defaults\n"));
  const hxSettings defaults{Language_English, 1.0f};
  // Writing the defaults is the step that moves the longer file to setting.sav.unreadable.
  ASSERT_TRUE(hxWriteSettings(&defaults));
  EXPECT_EQ(bytesOf("setting.sav"), framed(settingsPayload(0, 1.0f)));
  EXPECT_EQ(bytesOf("setting.sav.unreadable"), framed(settings));
}

// Start-up says in one line what it found of each file that existed and what it used instead:
// the backup, or the defaults. A first start, with neither file, logs nothing at all, the
// defaults' writes included.
TEST_F(SaveGameTest, EachReadSaysInOneLineWhatItFoundOfTheFilesThatExisted) {
  // None writes no file, Good writes the framed payload and Torn writes the framed payload less
  // its last byte.
  enum Copy { None, Good, Torn };
  struct Case {
    Copy current, backup;
    const char* found;  // the line after "<name>: ", before "; <what is used>"; null: no line
    // True when neither copy is usable: the read returns false and the fallback phrase ends the
    // line.
    bool defaults;
  } cases[] = {
      {None, None, nullptr, true},
      {Good, Good, nullptr, false},
      {Good, None, nullptr, false},
      {Torn, Good, "damaged; its backup <name>_bk is used", false},
      {None, Good, "missing; its backup <name>_bk is used", false},
      {Torn, None, "damaged, and there is no backup", true},
      {Torn, Torn, "damaged, and its backup <name>_bk too", true},
      {None, Torn, "missing, and its backup <name>_bk is damaged", true},
  };
  // fallback is the phrase after "; " when defaults are used. read runs the start-up read of that
  // file and returns whether a copy was used.
  struct File {
    const char* name;
    std::vector<uint8_t> payload;
    const char* fallback;
    std::function<bool()> read;
  } files[] = {
      {"game.sav", sampleSaveGame(), "starting from the defaults", [&] { return hxLoadGameSave(&game_, &heap_); }},
      {"setting.sav", settingsPayload(2, 0.5f), "the settings go back to their defaults",
       [&] {
         hxSettings settings{};
         return hxReadSettings(&heap_, &settings);
       }},
  };
  for (const File& f : files) {
    for (const Case& c : cases) {
      const std::string name = f.name;
      SCOPED_TRACE(name + " " + std::to_string(c.current) + " " + std::to_string(c.backup));
      clearFolder();
      std::vector<uint8_t> torn = framed(f.payload);
      torn.pop_back();
      const auto place = [&](const std::string& file, Copy copy) {
        if (copy != None) put(file, copy == Good ? framed(f.payload) : torn);
      };
      place(name, c.current);
      place(name + "_bk", c.backup);
      LogCapture log;
      // A read succeeds exactly when one of the two copies was usable.
      EXPECT_EQ(f.read(), !c.defaults);
      std::vector<std::string> lines;
      // rfind at position 0 is a prefix test, so only lines that begin with this file's name are
      // kept.
      for (const std::string& line : log.messages())
        if (line.rfind(name + ": ", 0) == 0) lines.push_back(line);
      if (!c.found) {
        EXPECT_TRUE(lines.empty()) << lines[0];
        // Only the None/None case reaches this with nothing current; the whole log, not just this
        // file's lines, must be empty.
        if (c.current == None) {
          EXPECT_EQ(log.count(), 0u) << "a first start logs nothing";
        }
        continue;
      }
      std::string found = c.found;
      const size_t at = found.find("<name>");
      // Replaces the first "<name>", six characters; each phrase holds at most one.
      if (at != std::string::npos) found.replace(at, 6, name);
      // For game.sav with Torn/None this gives "game.sav: damaged, and there is no backup;
      // starting from the defaults\n".
      const std::string expected = name + ": " + found + (c.defaults ? std::string("; ") + f.fallback : "") + "\n";
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], expected);
    }
  }
  // The whole first start: both files read and their defaults written, without a line.
  clearFolder();
  LogCapture log;
  hxSettings settings{};
  EXPECT_FALSE(hxReadSettings(&heap_, &settings));
  const hxSettings first{Language_English, 1.0f};
  EXPECT_TRUE(hxWriteSettings(&first));
  EXPECT_FALSE(hxLoadGameSave(&game_, &heap_));
  // Both reads fail on an empty folder and both default writes succeed; not one line may be
  // logged.
  EXPECT_EQ(log.count(), 0u) << log.messages()[0];
}

// ---- setting.sav -------------------------------------------------------------------------------

TEST_F(SaveGameTest, SettingsRoundTripInTwentyBytes) {
  // Language_Chinese is stored as 1, and the volume of 2.0 is kept exactly.
  const hxSettings written{Language_Chinese, 2.0f};  // the options page goes up to 2.0
  ASSERT_TRUE(hxWriteSettings(&written));
  EXPECT_EQ(bytesOf("setting.sav"), framed(settingsPayload(1, 2.0f)));
  // 8 payload bytes plus 12 bytes of framing.
  EXPECT_EQ(bytesOf("setting.sav").size(), 20u);
  hxSettings read{};
  ASSERT_TRUE(hxReadSettings(&heap_, &read));
  EXPECT_EQ(read.language, 1);
  EXPECT_EQ(read.masterVolume, 2.0f);
}

TEST_F(SaveGameTest, DamagedSettingsFallBackToTheCheckedBackup) {
  for (const DamagedPayload& c : damagedSettings()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t>& payload = c.bytes;
    hxSettings unused{};
    // Each damaged payload is refused by the check before it is placed as the current file.
    EXPECT_FALSE(hxCheckSettings(payload.data(), uint32_t(payload.size()), &unused));
    clearFolder();
    put("setting.sav", framed(payload));
    // A good backup with language 2 and volume 0.0 must be read in full over the sentinels.
    put("setting.sav_bk", framed(settingsPayload(2, 0.0f)));
    hxSettings read{-5, -5.0f};
    EXPECT_TRUE(hxReadSettings(&heap_, &read));
    EXPECT_EQ(read.language, 2);
    EXPECT_EQ(read.masterVolume, 0.0f);

    // With the backup damaged too, the read fails. The out record keeps its sentinels and the
    // current file is not rewritten.
    put("setting.sav_bk", framed(payload));
    read = hxSettings{-5, -5.0f};
    EXPECT_FALSE(hxReadSettings(&heap_, &read));
    EXPECT_EQ(read.language, -5);  // untouched: the caller chooses the first-start values
    EXPECT_EQ(bytesOf("setting.sav"), framed(payload));
  }
  clearFolder();
  hxSettings none{};
  EXPECT_FALSE(hxReadSettings(&heap_, &none));
  // Language 3 is refused by the writer as by the check, so no file is created.
  const hxSettings bad{3, 1.0f};
  EXPECT_FALSE(hxWriteSettings(&bad));
  EXPECT_FALSE(has("setting.sav"));
}

// ---- the tests' read-back of a written save --------------------------------------------------

// A test reads back what the game wrote through the game's own framing and check: every file the
// game would not take gives no record but a problem naming the file and the fault, so a test
// that reads fields by name never reads them out of a damaged or foreign file.
TEST_F(SaveGameTest, TestsReadBackOnlyAFileTheGameWouldTake) {
  LogCapture log;  // the refusals' lines
  // One flipped bit in the first byte and one in the last byte, each breaking the frame.
  std::vector<uint8_t> badHead = framed(sampleSaveGame()), badEnd = badHead;
  badHead[0] ^= 1;
  badEnd.back() ^= 1;
  std::vector<uint8_t> refused = sampleSaveGame();
  // Difficulty 5 is one past the 4 the edge test accepts.
  patchU32(refused, 0, 5);  // difficulty 5
  std::vector<uint8_t> longer = sampleSaveGame();
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file
    const char* problem;        // "" when read
  };
  // Each problem is the file path followed by this suffix. 2257 is the 2256 framed bytes plus the
  // one extra payload byte.
  const Case cases[] = {
      {"good", framed(sampleSaveGame()), ""},
      {"missing", {}, ": missing or empty"},
      {"a byte longer", framed(longer), ": 2257 bytes, not the 2256 of a framed payload"},
      {"unframed", sampleSaveGame(), ": 2244 bytes, not the 2256 of a framed payload"},
      {"wrong head", badHead, ": not framed as the save writer frames a payload"},
      {"torn end", badEnd, ": not framed as the save writer frames a payload"},
      {"refused", framed(refused), ": a payload the game's check refuses (its log line says why)"},
  };
  const std::string path = dir.file(folder_ + hxGameSaveFileName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearFolder();
    if (!c.file.empty()) put(hxGameSaveFileName, c.file);
    // A refused file leaves the payload zeroed, so difficulty and level read 0; only the good file
    // gives the sample's 3 and 7.
    const SavedPayload<hxSaveGame> saved = readGameSave(path);
    EXPECT_EQ(saved.problem, *c.problem ? path + c.problem : "");
    EXPECT_EQ(saved.read(), !*c.problem);
    EXPECT_EQ(saved.payload.difficulty, *c.problem ? 0 : 3);
    EXPECT_EQ(saved.payload.levelIndex, *c.problem ? 0 : 7);
  }

  const std::string settingsPath = dir.file(folder_ + hxSettingsFileName);
  put(hxSettingsFileName, framed(settingsPayload(2, 0.5f)));
  const SavedPayload<hxSettings> settings = readSettingsSave(settingsPath);
  EXPECT_EQ(settings.problem, "");
  EXPECT_EQ(settings.payload.language, 2);
  EXPECT_EQ(settings.payload.masterVolume, 0.5f);
  // Language 3 is refused by the game's check, so the helper reports it and gives no payload.
  put(hxSettingsFileName, framed(settingsPayload(3, 0.5f)));
  EXPECT_EQ(readSettingsSave(settingsPath).problem,
            settingsPath + ": a payload the game's check refuses (its log line says why)");
}

}  // namespace
