#include "engine/core/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "tests/support/hostile_folders.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
// Runs the derivation with the Saved Games folder answered by the test, inside a temporary
// working directory so that relative save folders land there too.
class FoldersTest : public TempDirTest {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir.path());
  }
  void TearDown() override {
    fs::current_path(previous_);
    hxOsOverrideSavedGamesFolder(nullptr);
  }
  void derive(const std::string& known) {
    hxOsOverrideSavedGamesFolder(known.c_str());
    hxInitFolders();
  }
  LogCapture log;

 private:
  fs::path previous_;
};

// The names in a folder, sorted.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST_F(FoldersTest, SaveFolderIsSavedGamesPlusMakerAndProductCreatedWhenMissing) {
  const std::string root = dir.path() + "saved";
  fs::create_directory(root);
  for (const std::string& known : {root, root + "/"}) {
    derive(known);
    EXPECT_EQ(hxSaveFolder(), root + "/TalvikGames/Dunmarrow/") << known;
    EXPECT_TRUE(fs::is_directory(root + "/TalvikGames/Dunmarrow"));
  }
  // A fresh account's $HOME/.local/share may not exist yet: it is made, or no save is ever kept.
  const std::string fresh = dir.path() + "home/.local/share";
  derive(fresh);
  EXPECT_EQ(hxSaveFolder(), fresh + "/TalvikGames/Dunmarrow/");
  EXPECT_TRUE(fs::is_directory(fresh + "/TalvikGames/Dunmarrow"));
}

TEST_F(FoldersTest, UnusableSavedGamesFolderFallsBackToWorkingDirectory) {
  struct Case {
    const char* what;
    std::string known;
    bool logged;
  } cases[] = {
      {"not found", "", false},
      {"too long to hold the product folders", "/" + std::string(hxFolderCapacity - 20, 'x'), true},
  };
  for (const Case& c : cases) {
    log.clear();
    derive(c.known);
    EXPECT_STREQ(hxSaveFolder(), "TalvikGames/Dunmarrow/") << c.what;
    EXPECT_TRUE(fs::is_directory(dir.path() + "TalvikGames/Dunmarrow")) << c.what;
    EXPECT_EQ(log.count() > 0, c.logged) << c.what;
  }
}

TEST_F(FoldersTest, LongestSavedGamesFolderThatFitsIsKept) {
  // 1,023 characters in all: the known folder, '/', "TalvikGames/" and "Dunmarrow/".
  std::string known = dir.path() + std::string(hxFolderCapacity - 1 - 23 - dir.path().size(), 'y');
  derive(known);
  EXPECT_EQ(hxSaveFolder(), known + "/TalvikGames/Dunmarrow/");
  EXPECT_EQ(strlen(hxSaveFolder()), hxFolderCapacity - 1);
}

// A save folder that cannot be made, or is made but cannot be written in, is said once at
// start-up with the system's reason, so that the player learns then that nothing will be kept; a
// usable one says nothing. A full disk grants permission to write but has no room for a save: it
// is named too. Start-up leaves nothing of its own in the folder. The read-only and full cases run
// where this system can make such a folder.
TEST_F(FoldersTest, ASaveFolderThatCannotBeWrittenIsSaidAtStartUpWithItsReason) {
  const std::string kept = "; progress and settings will not be kept\n";
  const auto startUpSays = [&](const std::string& known, const std::string& line) {
    log.clear();
    derive(known);
    EXPECT_EQ(log.messages(), line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line}) << known;
  };
  const std::string usable = dir.path() + "usable", product = usable + "/TalvikGames/Dunmarrow/";
  fs::create_directory(usable);
  startUpSays(usable, "");
  startUpSays(usable, "");  // made already

  const std::string file = dir.path() + "file";
  ASSERT_TRUE(dir.write("file", std::string("not a folder")));
  startUpSays(file, "save folder: cannot make '" + file + "/TalvikGames/Dunmarrow/': Not a directory" + kept);

  std::string notMade, why;
  const std::string locked = dir.path() + "locked";
  fs::create_directory(locked);
  if (!withReadOnlyFolder(
          locked,
          [&](const std::string& reason) {
            startUpSays(locked, "save folder: cannot make '" + locked + "/TalvikGames/Dunmarrow/': " + reason + kept);
          },
          &why))
    notMade += "a read-only Saved Games folder: " + why + "; ";
  if (!withReadOnlyFolder(
          product,
          [&](const std::string& reason) {
            startUpSays(usable, "save folder: '" + product + "' cannot be written: " + reason + kept);
            EXPECT_EQ(entries(product), std::vector<std::string>{});
          },
          &why))
    notMade += "a read-only save folder: " + why + "; ";
  if (!withFullFolder(
          product,
          [&] {
            startUpSays(usable, "save folder: '" + product + "' cannot be written: No space left on device" + kept);
            EXPECT_EQ(entries(product), std::vector<std::string>{"filler"}) << "the probe is removed";
          },
          &why))
    notMade += "a full save folder: " + why + "; ";
  EXPECT_EQ(entries(product), std::vector<std::string>{});
  if (!notMade.empty()) GTEST_SKIP() << "not made here: " << notMade;
}

// Start-up's check writes a file as large as the largest save (game.sav: 2,244 payload bytes and
// 12 of framing) and syncs it, as a save does; whichever step fails, the folder is named with the
// reason (an injected failure reads as an I/O error) and the file is removed. One that cannot be
// removed is named, and only then stays.
TEST_F(FoldersTest, StartUpChecksTheSaveFolderWithASaveSizedFileItRemoves) {
  const std::string usable = dir.path() + "usable", product = usable + "/TalvikGames/Dunmarrow/";
  const std::string unwritable = "save folder: '" + product +
                                 "' cannot be written: Input/output error; progress and settings will not be kept\n";
  const struct Case {
    const char* what;
    hxOsFault fault;
    std::string line;
  } cases[] = {
      {"a usable folder", hxOsFaultCount, ""},
      {"the file cannot be made", hxOsFaultOpen, unwritable},
      {"a write fails", hxOsFaultWrite, unwritable},
      {"the flush to disk fails", hxOsFaultFlush, unwritable},
      {"the close fails", hxOsFaultClose, unwritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    hxOsInjectFault(c.fault, 1);
    derive(usable);
    hxOsClearFaults();
    EXPECT_EQ(log.messages(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    EXPECT_EQ(entries(product), std::vector<std::string>{});
  }
  log.clear();
  hxOsInjectFault(hxOsFaultDelete, 1);
  derive(usable);
  hxOsClearFaults();
  const std::vector<std::string> left = entries(product);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(fs::file_size(product + left[0]), 2244u + 12u);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"save folder: cannot remove the probe file '" + product + left[0] +
                                                     "': Input/output error\n"});
  // The file left is no running check's: the next start removes it, and says nothing of it.
  log.clear();
  derive(usable);
  EXPECT_EQ(log.messages(), std::vector<std::string>{});
  EXPECT_EQ(entries(product), std::vector<std::string>{});
}

// Start-up's check makes its file anew under a name of this process's own
// (".hx-write-probe-<process id>-1", then -2 up to -8 while a name is taken) and removes only the
// file it made. Whatever stands at the plain name or at a name it tries and is no check's file left
// behind (a user's file larger than any save, a file a running game's check holds, a link to a file
// outside the folder, a folder, a file named in another case) is left as it was, and the folder is
// not called unwritable for it. With every name taken the check is not made, and the line says so.
TEST_F(FoldersTest, StartUpsCheckTouchesNothingButTheFileItMakes) {
  const std::string usable = dir.path() + "usable", product = usable + "/TalvikGames/Dunmarrow/";
  const std::string outside = dir.path() + "outside/";
  enum Kind { File, Held, Link, Folder, OtherCase };
  const struct Case {
    const char* what;
    Kind kind;
    int taken;  // names of the check's own taken, from the first
    std::string line;
  } cases[] = {
      {"a user's file larger than any save", File, 1, ""},
      {"a file a running game's check holds", Held, 1, ""},
      {"a link to a file outside the folder", Link, 1, ""},
      {"a folder", Folder, 1, ""},
      {"a file named in another case", OtherCase, 1, ""},
      {"every name held by running games' checks", Held, 8,
       "save folder: '" + product + "' is not checked: every name for its check's file is taken\n"},
  };
  // What stands in a folder: each entry's name with its kind, and a file's or a link's text.
  const auto standing = [](const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string path = entry.path().string();
      if (entry.is_symlink()) found[entry.path().filename()] = "link to " + fs::read_symlink(path).string();
      else if (entry.is_directory()) found[entry.path().filename()] = "folder";
      else found[entry.path().filename()] = "file " + std::to_string(fs::file_size(path)) + " bytes";
    }
    return found;
  };
  const std::string aboveASave(2244 + 12 + 1, 'u');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(usable);
    fs::remove_all(outside);
    std::vector<std::string> names = {".hx-write-probe"};
    for (int n = 1; n <= c.taken; ++n)
      names.push_back(".hx-write-probe-" + std::to_string(getpid()) + "-" + std::to_string(n));
    std::vector<hxOsFile> held;  // a running game's check holds its file's lock while the file exists
    for (std::string name : names) {
      if (c.kind == OtherCase)
        std::transform(name.begin(), name.end(), name.begin(), [](char ch) { return char(std::toupper(ch)); });
      switch (c.kind) {
        case File: ASSERT_TRUE(dir.write(product.substr(dir.path().size()) + name, aboveASave)); break;
        case OtherCase: ASSERT_TRUE(dir.write(product.substr(dir.path().size()) + name, std::string("user"))); break;
        case Held:
          ASSERT_TRUE(dir.write(product.substr(dir.path().size()) + name, std::string("running")));
          held.push_back(hxOsOpenFile((product + name).c_str(), hxOsAccessWrite, hxOsOpenExisting));
          ASSERT_TRUE(hxOsLockFile(held.back()));
          break;
        case Link:
          ASSERT_TRUE(dir.write("outside/" + name, std::string("theirs")));
          fs::create_directories(product);
          fs::create_symlink(outside + name, product + name);
          break;
        case Folder: fs::create_directories(product + name); break;
      }
    }
    const auto productBefore = standing(product);
    const auto outsideBefore = fs::exists(outside) ? standing(outside) : decltype(productBefore){};
    log.clear();
    derive(usable);
    EXPECT_EQ(log.messages(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    EXPECT_EQ(standing(product), productBefore);
    if (fs::exists(outside)) {
      EXPECT_EQ(standing(outside), outsideBefore);
    }
    for (hxOsFile file : held) hxOsCloseFile(file);
  }
}

// A start killed during its check leaves its file ("-<its process id>-<1..8>", which no later start
// shares: the id may be reused, or another sandbox's). A later start removes every such file that
// no running check holds: a plain file named so, not above a save's size, whose lock it takes at
// once; and it says nothing of them. Anything else is left as it was: a file a running game's check
// holds, one larger than any save, a link (and what it leads to), a folder, a pipe (never opened,
// so the start never waits on it), and every other name.
TEST_F(FoldersTest, StartUpRemovesTheFilesOfChecksThatWereKilled) {
  const std::string usable = dir.path() + "usable", product = usable + "/TalvikGames/Dunmarrow/";
  enum Kind { Plain, Held, Link, Folder, Pipe };
  const struct Row {
    const char* what;
    std::string name;
    Kind kind;
    size_t bytes;  // a file's, or the file a link leads to
    bool removed;
  } rows[] = {
      {"a check killed after its write", ".hx-write-probe-4242-1", Plain, 2256, true},
      {"a check killed after making its file", ".hx-write-probe-4242-8", Plain, 0, true},
      {"a check of a one-digit process", ".hx-write-probe-7-3", Plain, 100, true},
      {"a running game's check", ".hx-write-probe-4243-1", Held, 2256, false},
      {"a file larger than any save", ".hx-write-probe-4244-1", Plain, 2257, false},
      {"a link to a small file outside", ".hx-write-probe-4245-1", Link, 10, false},
      {"a folder", ".hx-write-probe-4246-1", Folder, 0, false},
      {"a pipe", ".hx-write-probe-4247-1", Pipe, 0, false},
      {"a ninth name", ".hx-write-probe-4242-9", Plain, 10, false},
      {"name 0", ".hx-write-probe-4242-0", Plain, 10, false},
      {"name 12", ".hx-write-probe-4242-12", Plain, 10, false},
      {"no process id", ".hx-write-probe--1", Plain, 10, false},
      {"a process id that is no number", ".hx-write-probe-42x-1", Plain, 10, false},
      {"more after the name", ".hx-write-probe-4242-1.bak", Plain, 10, false},
      {"the name in another case", ".HX-WRITE-PROBE-4242-2", Plain, 10, false},
      {"the name without its dot", "hx-write-probe-4242-1", Plain, 10, false},
      {"the plain name", ".hx-write-probe", Plain, 10, false},
      {"a save", "game.sav", Plain, 2256, false},
  };
  const std::string outside = dir.path() + "outside";
  std::vector<std::string> left;
  hxOsFile held = hxOsInvalidFile;
  for (const Row& r : rows) {
    const std::string path = product + r.name;
    switch (r.kind) {
      case Plain:
      case Held: ASSERT_TRUE(dir.write(path.substr(dir.path().size()), std::string(r.bytes, 'p'))) << r.what; break;
      case Link:
        ASSERT_TRUE(dir.write("outside", std::string(r.bytes, 'o')));
        fs::create_symlink(outside, path);
        break;
      case Folder: fs::create_directories(path); break;
      case Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << r.what; break;
    }
    if (r.kind == Held) {
      held = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsOpenExisting);
      ASSERT_TRUE(hxOsLockFile(held));
    }
    if (!r.removed) left.push_back(r.name);
  }
  std::sort(left.begin(), left.end());
  log.clear();
  derive(usable);
  hxOsCloseFile(held);
  EXPECT_EQ(log.messages(), std::vector<std::string>{});
  EXPECT_EQ(entries(product), left);
  EXPECT_EQ(fs::file_size(outside), 10u) << "what the link leads to";
  for (const Row& r : rows)
    if (r.kind == Plain && !r.removed) {
      EXPECT_EQ(fs::file_size(product + r.name), r.bytes) << r.what;
    }
}

TEST_F(FoldersTest, ExecutableFolderEndsWithSlashAndHoldsTheExecutable) {
  derive(dir.path());
  const std::string expected = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(hxExecutableFolder(), expected);
}
