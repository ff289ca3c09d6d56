#include "engine/core/save_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "platform/os/fault.h"
#include "platform/os/folders.h"
#include "tools/content/byte_writer.h"
#include "tests/support/hostile_folders.h"
#include "tests/support/log_capture.h"
#include "tests/support/save_folder.h"
#include "tests/support/temp_dir.h"

namespace {
const char kNull[] = "<null>";

std::vector<uint8_t> framed(const std::string& payload, uint32_t head = hxSaveFileHead, uint32_t end = hxSaveFileEnd,
                            uint32_t version = hxSaveFileVersion) {
  return ByteWriter().u32(head).u32(version).raw(payload.data(), payload.size()).u32(end).take();
}

// The payload check of the tests: any payload but "bad".
bool notBad(const void* payload, uint32_t size) { return !(size == 3 && memcmp(payload, "bad", 3) == 0); }

// The save folder lies in a temporary folder; reads allocate from a locked heap of their own.
class SaveFileTest : public SaveFolderTest {
 protected:
  // The payload that a read finds, or kNull.
  std::string read(const char* name, hxSavePayloadCheck check = nullptr) {
    uint8_t* block = static_cast<uint8_t*>(hxReadSaveFile(&heap_, name, check));
    if (!block) return kNull;
    uint32_t size;
    memcpy(&size, block, 4);
    std::string payload(reinterpret_cast<char*>(block) + 8, size);
    hxLockedFree(&heap_, block);
    return payload;
  }
  bool write(const char* name, const std::string& payload, hxSavePayloadCheck check = nullptr) {
    return hxWriteSaveFile(name, uint32_t(payload.size()), payload.data(), check);
  }
};
}  // namespace

TEST_F(SaveFileTest, WriteFramesPayloadAndKeepsPreviousFileAsBackup) {
  ASSERT_TRUE(write("game.sav", "first"));
  EXPECT_EQ(bytesOf("game.sav"), framed("first"));
  EXPECT_FALSE(has("game.sav_bk"));
  ASSERT_TRUE(write("game.sav", "second!"));
  EXPECT_EQ(bytesOf("game.sav"), framed("second!"));
  EXPECT_EQ(bytesOf("game.sav_bk"), framed("first"));
  EXPECT_FALSE(has("game.sav_tmp"));
  EXPECT_EQ(read("game.sav"), "second!");

  // The block keeps the whole file: payload size over the head, then the version word.
  uint8_t* block = static_cast<uint8_t*>(hxReadSaveFile(&heap_, "game.sav"));
  ASSERT_NE(block, nullptr);
  uint32_t words[2];
  memcpy(words, block, 8);
  EXPECT_EQ(words[0], 7u);
  EXPECT_EQ(words[1], hxSaveFileVersion);
  hxLockedFree(&heap_, block);
}

TEST_F(SaveFileTest, ReadFindsCurrentOrBackupCopy) {
  struct Case {
    const char* what;
    std::vector<uint8_t> current, backup, temporary;  // empty: no such file
    std::string expected;
  } cases[] = {
      {"current copy", framed("new"), framed("old"), {}, "new"},
      {"a left-over temporary file is ignored", framed("new"), {}, framed("tmp"), "new"},
      {"missing current copy", {}, framed("old"), framed("new"), "old"},
      {"torn current copy", ByteWriter().u32(hxSaveFileHead).u32(1).raw("ne", 2).take(), framed("old"), {}, "old"},
      {"wrong end word", framed("new", hxSaveFileHead, 0), framed("old"), {}, "old"},
      {"foreign current copy", framed("new", 0x12345678), framed("old"), {}, "old"},
      {"shorter than the framing", ByteWriter().u32(hxSaveFileHead).u32(hxSaveFileEnd).take(), framed("old"), {}, "old"},
      {"framing only", framed(""), {}, {}, ""},
      {"version word is not checked", framed("new", hxSaveFileHead, hxSaveFileEnd, 77), {}, {}, "new"},
      {"torn current copy without backup", framed("new", hxSaveFileHead, 0), {}, {}, kNull},
      {"both copies torn", framed("new", hxSaveFileHead, 0), framed("old", 0), {}, kNull},
      {"no files", {}, {}, {}, kNull},
  };
  for (const Case& c : cases) {
    clearFolder();
    if (!c.current.empty()) put("s.sav", c.current);
    if (!c.backup.empty()) put("s.sav_bk", c.backup);
    if (!c.temporary.empty()) put("s.sav_tmp", c.temporary);
    EXPECT_EQ(read("s.sav"), c.expected) << c.what;
  }
}

TEST_F(SaveFileTest, PayloadRefusedByTheCheckReadsAsDamaged) {
  struct Case {
    const char* what;
    std::string current, backup;  // empty: no such file
    std::string expected;
  } cases[] = {
      {"current copy passes", "new", "old", "new"},
      {"current copy refused", "bad", "old", "old"},
      {"both refused", "bad", "bad", kNull},
      {"refused without backup", "bad", "", kNull},
  };
  for (const Case& c : cases) {
    clearFolder();
    put("s.sav", framed(c.current));
    if (!c.backup.empty()) put("s.sav_bk", framed(c.backup));
    EXPECT_EQ(read("s.sav", notBad), c.expected) << c.what;
    EXPECT_EQ(read("s.sav"), c.current) << c.what << ": without a check any framed payload counts";
  }
}

TEST_F(SaveFileTest, FolderInPlaceOfCurrentCopyReadsBackup) {
  std::filesystem::create_directories(dir.path() + folder_ + "s.sav");
  put("s.sav_bk", framed("old"));
  EXPECT_EQ(read("s.sav"), "old");
}

// The start-up after a damaged current copy read the backup: the next write must not make the
// damaged copy the backup, or the good data lives only in the temporary file until the rename.
// Nor may it delete the damaged copy: a later version's save reads as damaged here (a longer
// payload, words after the end mark), and is all the player has when there is no backup. It is
// moved to ".unreadable", one kept copy that the next such copy replaces.
TEST_F(SaveFileTest, DamagedCurrentCopyIsKeptAsUnreadableAndTheBackupKept) {
  const std::vector<uint8_t> torn = ByteWriter().u32(hxSaveFileHead).u32(1).raw("ne", 2).take();
  std::vector<uint8_t> trailing = framed("new");
  for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8}) trailing.push_back(b);
  struct Case {
    const char* what;
    std::vector<uint8_t> current;
    hxSavePayloadCheck check;
  } cases[] = {
      {"torn frame", torn, nullptr},
      {"wrong end word", framed("new", hxSaveFileHead, 0), nullptr},
      {"shorter than the framing", ByteWriter().u32(hxSaveFileHead).take(), nullptr},
      {"payload refused by the check", framed("bad"), notBad},
      {"unknown words after the end mark", trailing, nullptr},
      {"unknown words after the end mark, checked", trailing, notBad},
      {"payload above what a check is given", framed(std::string(hxSaveFileCheckedMax + 1, 'L')), notBad},
  };
  const std::string path = dir.path() + folder_ + "s.sav";
  for (const Case& c : cases) {
    for (bool backup : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (backup ? ", beside a backup" : ", no backup"));
      LogCapture log;
      clearFolder();
      put("s.sav", c.current);
      if (backup) put("s.sav_bk", framed("old"));
      put("s.sav.unreadable", framed("an earlier unreadable copy"));
      ASSERT_TRUE(write("s.sav", "next", c.check));
      EXPECT_EQ(bytesOf("s.sav"), framed("next"));
      EXPECT_EQ(bytesOf("s.sav.unreadable"), c.current) << "kept, replacing the earlier one";
      if (backup) EXPECT_EQ(bytesOf("s.sav_bk"), framed("old"));
      else EXPECT_FALSE(has("s.sav_bk"));
      EXPECT_TRUE(log.contains("'" + path + "' does not read back whole; it is kept as '" + path + ".unreadable'"));
      EXPECT_FALSE(log.contains("backup kept"));
      // The copy now current is good: the write after it rotates as usual, leaving the kept one.
      ASSERT_TRUE(write("s.sav", "last", c.check));
      EXPECT_EQ(bytesOf("s.sav_bk"), framed("next"));
      EXPECT_EQ(bytesOf("s.sav.unreadable"), c.current);
      // The reader never looks at it.
      clearFolder();
      put("s.sav.unreadable", framed("kept"));
      EXPECT_EQ(read("s.sav"), kNull);
    }
  }
}

// One unreadable copy is kept: a second replaces the first, and the line says so, naming it. A
// move that fails after the first was deleted says that it is gone.
TEST_F(SaveFileTest, ReplacingTheKeptUnreadableCopyIsSaid) {
  const std::string path = dir.path() + folder_ + "s.sav", kept = path + ".unreadable";
  const std::vector<uint8_t> torn = ByteWriter().u32(hxSaveFileHead).u32(1).raw("ne", 2).take();
  struct Case {
    const char* what;
    bool earlier;      // a copy kept before
    bool moveFails;    // the move of the damaged copy fails
    std::string line;  // the line about the kept copy
  } cases[] = {
      {"nothing kept before", false, false,
       "save file: '" + path + "' does not read back whole; it is kept as '" + kept + "'\n"},
      {"a copy kept before", true, false,
       "save file: '" + path + "' does not read back whole; it is kept as '" + kept +
           "', replacing the copy kept there before\n"},
      {"a copy kept before, the move failing", true, true,
       "save file: the copy kept as '" + kept + "' before is deleted, but '" + path + "' cannot take its place\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    clearFolder();
    put("s.sav", torn);
    if (c.earlier) put("s.sav.unreadable", framed("kept before"));
    if (c.moveFails) hxOsInjectFault(hxOsFaultMove, 1);
    EXPECT_EQ(write("s.sav", "next"), !c.moveFails);
    hxOsClearFaults();
    const std::vector<std::string> lines = log.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << testing::PrintToString(lines);
  }
}

// What a read found of each copy, for the caller's one line about the files that existed.
TEST_F(SaveFileTest, ReadReportsWhatItFoundOfEachCopy) {
  using C = hxSaveCopy;
  struct Case {
    const char* what;
    std::vector<uint8_t> current, backup;  // empty: no such file
    C reportedCurrent, reportedBackup;
  } cases[] = {
      {"no files", {}, {}, C::Absent, C::Absent},
      {"current taken, backup not looked at", framed("new"), framed("old"), C::Taken, C::Absent},
      {"current refused, backup taken", framed("bad"), framed("old"), C::Damaged, C::Taken},
      {"current missing, backup taken", {}, framed("old"), C::Absent, C::Taken},
      {"current refused, no backup", framed("bad"), {}, C::Damaged, C::Absent},
      {"both refused", framed("bad"), framed("bad"), C::Damaged, C::Damaged},
      {"current missing, backup torn", {}, framed("old", 0), C::Absent, C::Damaged},
  };
  for (const Case& c : cases) {
    clearFolder();
    if (!c.current.empty()) put("s.sav", c.current);
    if (!c.backup.empty()) put("s.sav_bk", c.backup);
    hxSaveReadReport found;
    found.current = found.backup = C(99);
    void* block = hxReadSaveFile(&heap_, "s.sav", notBad, &found);
    if (block) hxLockedFree(&heap_, block);
    EXPECT_EQ(int(found.current), int(c.reportedCurrent)) << c.what;
    EXPECT_EQ(int(found.backup), int(c.reportedBackup)) << c.what;
  }
}

TEST_F(SaveFileTest, CheckedPayloadAboveTheReadBackLimitIsRefused) {
  LogCapture log;
  EXPECT_FALSE(write("s.sav", std::string(hxSaveFileCheckedMax + 1, 'x'), notBad));
  EXPECT_FALSE(has("s.sav"));
  EXPECT_TRUE(write("s.sav", std::string(hxSaveFileCheckedMax, 'x'), notBad));
  EXPECT_TRUE(write("s.sav", std::string(hxSaveFileCheckedMax, 'y'), notBad));
  EXPECT_EQ(read("s.sav_bk"), std::string(hxSaveFileCheckedMax, 'x')) << "a full-size checked copy reads back whole";
}

// Whatever step fails, failure is reported and the previous good data stays readable: with a
// good current copy that is the current copy; with a damaged one (the last start-up read the
// backup) the backup, which a write never gives up before the new copy holds the name.
TEST_F(SaveFileTest, EveryFailedStepReportsFailureAndKeepsPreviousGoodData) {
  struct Point {
    const char* what;
    hxOsFault fault;
    uint32_t nth;
  };
  const std::vector<Point> writing = {
      {"create temporary", hxOsFaultOpen, 1}, {"write head", hxOsFaultWrite, 1}, {"write version", hxOsFaultWrite, 2},
      {"write payload", hxOsFaultWrite, 3},   {"write end", hxOsFaultWrite, 4},  {"flush", hxOsFaultFlush, 1},
      {"close", hxOsFaultClose, 1},
  };
  const std::vector<Point> rotating = {
      {"open current to read it back", hxOsFaultOpen, 2}, {"delete backup", hxOsFaultDelete, 1},
      {"move current to backup", hxOsFaultMove, 1},        {"move temporary to current", hxOsFaultMove, 2},
  };
  const std::vector<Point> settingAside = {
      {"delete the older unreadable copy", hxOsFaultDelete, 1},
      {"move the damaged current aside", hxOsFaultMove, 1},
      {"move temporary to current", hxOsFaultMove, 2},
  };
  const std::vector<uint8_t> torn = ByteWriter().u32(hxSaveFileHead).u32(1).raw("ne", 2).take();
  struct Start {
    const char* what;
    std::vector<uint8_t> current, backup;
    std::string previous;  // the good data a reader must find after a failed write
    const std::vector<Point>* renaming;
  } starts[] = {
      {"current good", framed("old"), framed("older"), "old", &rotating},
      {"current torn, backup good", torn, framed("old"), "old", &settingAside},
      {"current refused by the check, backup good", framed("bad"), framed("old"), "old", &settingAside},
  };
  for (const Start& start : starts) {
    std::vector<Point> points = writing;
    points.insert(points.end(), start.renaming->begin(), start.renaming->end());
    for (const Point& point : points) {
      SCOPED_TRACE(std::string(start.what) + ", failing at: " + point.what);
      LogCapture log;
      clearFolder();
      put("s.sav", start.current);
      put("s.sav_bk", start.backup);
      put("s.sav.unreadable", framed("kept before"));
      hxOsInjectFault(point.fault, point.nth);
      EXPECT_FALSE(write("s.sav", "new", notBad));
      hxOsClearFaults();
      EXPECT_TRUE(log.count() > 0);
      EXPECT_EQ(read("s.sav", notBad), start.previous);
      EXPECT_FALSE(has("s.sav_tmp"));
      EXPECT_TRUE(write("s.sav", "next", notBad));  // the next write goes through
      EXPECT_EQ(read("s.sav", notBad), "next");
      EXPECT_EQ(read("s.sav_bk", notBad), start.previous) << "the backup is the previous good data";
    }
  }
}

// A write the system refuses names the file and gives the system's reason: a folder whose parent
// is a file, a read-only folder, a full file system (each where this system can make it), and an
// injected failure, which stands for an I/O error.
TEST_F(SaveFileTest, AFailedWriteSaysWhy) {
  namespace fs = std::filesystem;
  const std::string folder = dir.path() + folder_;
  std::string why;
  const auto writeFails = [&](const std::string& reason) {
    LogCapture log;
    EXPECT_FALSE(write("s.sav", "new"));
    const std::vector<std::string> lines = log.messages();
    const std::string line = "save file: cannot write '" + folder + "s.sav_tmp': " + reason + "\n";
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << reason << ": " << testing::PrintToString(lines);
  };
  struct Case {
    const char* what;
    std::function<bool()> make;  // runs the write in that state; false when it cannot be made here
  } cases[] = {
      {"an injected write failure",
       [&] {
         hxOsInjectFault(hxOsFaultWrite, 1);
         writeFails("Input/output error");
         hxOsClearFaults();
         return true;
       }},
      {"a folder whose parent is a file",
       [&] {
         const std::string parent = fs::path(folder).parent_path().parent_path().string();
         fs::remove_all(parent);
         EXPECT_TRUE(dir.write(parent.substr(dir.path().size()), std::string("a file")));
         writeFails("Not a directory");
         fs::remove(parent);
         fs::create_directories(folder);
         return true;
       }},
      {"a read-only folder", [&] { return withReadOnlyFolder(folder, writeFails, &why); }},
      {"a full file system", [&] { return withFullFolder(folder, [&] { writeFails("No space left on device"); }, &why); }},
  };
  std::string notMade;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    why.clear();
    if (!c.make()) notMade += std::string(c.what) + ": " + why + "; ";
  }
  if (!notMade.empty()) GTEST_SKIP() << "not made here: " << notMade;
}

// A save failing as one before it did (the same file, the same reason: a full disk at every save)
// is said once; another file or another reason is news, and so is any failure once a write has
// gone through. Whether the last failure was said is there for the caller's own line. The last
// good copy stays as it was through every failure.
TEST_F(SaveFileTest, AFailureIsSaidOncePerFileAndReasonUntilAWriteGoesThrough) {
  namespace fs = std::filesystem;
  const std::string folder = dir.path() + folder_;
  const auto cannotWrite = [&](const std::string& name, const char* reason) {
    return "save file: cannot write '" + folder + name + "_tmp': " + reason + "\n";
  };
  const auto inject = [](hxOsFault fault) { return [fault] { hxOsInjectFault(fault, 1); }; };
  const struct Step {
    const char* what;
    const char* name;
    std::function<void()> arm;  // makes the write fail; null for a write that goes through
    std::string said;           // the line said; empty when nothing is
  } steps[] = {
      {"a good write", "s.sav", nullptr, ""},
      {"a first failure", "s.sav", inject(hxOsFaultWrite), cannotWrite("s.sav", "Input/output error")},
      {"the same again", "s.sav", inject(hxOsFaultWrite), ""},
      {"the same file and reason at another step", "s.sav", inject(hxOsFaultFlush), ""},
      {"another file", "t.sav", inject(hxOsFaultWrite), cannotWrite("t.sav", "Input/output error")},
      {"the first file again", "s.sav", inject(hxOsFaultOpen), ""},
      {"another reason", "s.sav", [&] { fs::create_directory(folder + "s.sav_tmp"); },
       cannotWrite("s.sav", "Is a directory")},
      {"a good write of another file", "t.sav", nullptr, ""},
      {"the first failure after it", "s.sav", inject(hxOsFaultWrite), cannotWrite("s.sav", "Input/output error")},
  };
  std::string good = kNull;
  int count = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string payload = "payload " + std::to_string(++count);
    LogCapture log;
    if (step.arm) step.arm();
    const bool written = write(step.name, payload);
    hxOsClearFaults();
    fs::remove(folder + "s.sav_tmp");
    EXPECT_EQ(written, !step.arm);
    if (written && std::string(step.name) == "s.sav") good = payload;
    EXPECT_EQ(log.messages(), step.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{step.said});
    if (!written) {
      EXPECT_EQ(hxSaveFailureSaid(), !step.said.empty());
    }
    EXPECT_EQ(read("s.sav"), good);
  }
}

// The player may remove the save folder while the game runs: the next save makes it again, with
// whatever of its parents went too; a folder that cannot be made is said with the system's reason.
TEST_F(SaveFileTest, AFolderRemovedWhileRunningIsMadeAgain) {
  namespace fs = std::filesystem;
  const std::string folder = dir.path() + folder_;
  const std::string parent = fs::path(folder).parent_path().parent_path().string();
  for (const std::string& removed : {folder, parent}) {
    SCOPED_TRACE(removed);
    ASSERT_TRUE(write("s.sav", "first"));
    fs::remove_all(removed);
    EXPECT_TRUE(write("s.sav", "second"));
    EXPECT_EQ(read("s.sav"), "second");
  }
  std::string why;
  fs::remove_all(folder);
  const bool made = withReadOnlyFolder(
      parent,
      [&](const std::string& reason) {
        LogCapture log;
        EXPECT_FALSE(write("s.sav", "third"));
        EXPECT_EQ(log.messages(), std::vector<std::string>{"save file: cannot write '" + folder + "s.sav_tmp': " +
                                                           reason + "\n"});
      },
      &why);
  if (!made) GTEST_SKIP() << "a folder that cannot be made: " << why;
}

// A write cut off between keeping the backup and renaming leaves only the backup; a later
// write that fails must not delete it.
TEST_F(SaveFileTest, FailedWriteAfterInterruptedOneKeepsBackup) {
  put("s.sav_bk", framed("old"));
  put("s.sav_tmp", framed("half"));
  hxOsInjectFault(hxOsFaultMove, 1);
  EXPECT_FALSE(write("s.sav", "new"));
  hxOsClearFaults();
  EXPECT_EQ(read("s.sav"), "old");
  ASSERT_TRUE(write("s.sav", "new"));
  EXPECT_EQ(read("s.sav"), "new");
  EXPECT_EQ(bytesOf("s.sav_bk"), framed("old"));
}

TEST_F(SaveFileTest, OverlongPathIsRefused) {
  LogCapture log;
  const std::string name(hxFolderCapacity, 'n');
  EXPECT_FALSE(write(name.c_str(), "x"));
  EXPECT_EQ(read(name.c_str()), kNull);
  EXPECT_TRUE(log.contains("too long"));
}
