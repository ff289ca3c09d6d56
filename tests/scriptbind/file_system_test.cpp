// The FileSystem script class over a real file system: native drives on temporary folders, and
// recording drives that show which drive a lookup asks, in which order.
#include "engine/core/file_system.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "platform/os/folders.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_dir.h"

namespace {

// A drive that answers every lookup with its one answer and writes down what it was asked.
struct RecordingDrive final : hxFileDrive {
  // The mount name points at the caller's string and is cast only because the base field is
  // non-const, so that string must outlive the drive. The label joins name and priority, e.g.
  // 'engine@65535'.
  RecordingDrive(const char* name, uint32_t drivePriority, std::vector<std::string>* record, bool answer)
      : asked(record), has(answer) {
    mountName = const_cast<char*>(name);
    priority = drivePriority;
    label = std::string(name) + "@" + std::to_string(drivePriority);
  }
  // Records the label, a colon and the path the file system passed in, which arrives without its
  // mount name and slash, e.g. 'engine@65535:shaders/x.vso'.
  bool exists(const char* path) override {
    asked->push_back(label + ":" + path);
    return has;
  }
  // Every other operation fails, so only existence lookups reach these drives.
  hxOsFile open(const char*, uint32_t) override { return hxOsInvalidFile; }
  void close(hxOsFile) override {}
  bool stat(const char*, hxFileInfo*) override { return false; }
  bool isLocked(const char*) override { return false; }
  uint32_t read(hxOsFile, void*, uint32_t) override { return 0; }
  uint32_t write(hxOsFile, const void*, uint32_t) override { return 0; }
  uint32_t seek(hxOsFile, int32_t, uint32_t) override { return hxFileInvalidPosition; }
  uint32_t tell(hxOsFile) override { return hxFileInvalidPosition; }
  uint32_t size(hxOsFile) override { return hxFileInvalidPosition; }

  // The lookup record shared by all recording drives; it is owned by the fixture.
  std::vector<std::string>* asked;
  // The answer every exists call gives.
  bool has;
  std::string label;
};

class FileSystem : public EngineClassHostTest {
 protected:
  void SetUp() override {
    EngineClassHostTest::SetUp();
    // A 1 MiB region is handed to the file system's startup.
    region.resize(1 << 20);
    ASSERT_TRUE(files.startup(region.data(), region.size(), nullptr, nullptr));
    setGlobal("fs", &files);
    // The temporary folder's path goes to script as tmp, which is joined directly to relative
    // names such as 'a/engine'.
    lua_pushstring(host.L, dir.path().c_str());
    lua_setglobal(host.L, "tmp");
  }
  void TearDown() override {
    // Recording drives live on the stack: the file system must not free them.
    for (RecordingDrive* d : recording)
      for (int k = 0; k < 4; ++k) files.unmount(d);
    files.shutdown();
    EngineClassHostTest::TearDown();
  }

  // Ownership stays in owned. recording lets mounted() label the drive and lets teardown unmount
  // it. Every drive writes to the one asked list.
  RecordingDrive* recordingDrive(const char* name, uint32_t priority, bool answer = false) {
    owned.emplace_back(new RecordingDrive(name, priority, &asked, answer));
    recording.push_back(owned.back().get());
    return owned.back().get();
  }
  // The mounted list as drive labels (recording drives) or mount names.
  std::string mounted() {
    std::string names;
    // Walks files.drives in list order, so the string shows each slot's position after mounts and
    // unmounts.
    for (hxFileDrive* d : files.drives) {
      bool found = false;
      for (RecordingDrive* r : recording)
        if (r == d) names += r->label + " ", found = true;
      // Drives made by script are shown by their mount name and priority.
      if (!found) names += std::string(d->mountName) + "@" + std::to_string(d->priority) + " ";
    }
    return names;
  }

  TempDir dir;
  std::vector<unsigned char> region;
  hxFileSystem files;
  std::vector<std::string> asked;
  std::vector<std::unique_ptr<RecordingDrive>> owned;
  std::vector<RecordingDrive*> recording;
};

TEST_F(FileSystem, PublishesItsConstantsAndFunctions) {
  EXPECT_EQ(run("local F = FileSystem return F.DrivePriorityHigh, F.DrivePriorityMid, F.DrivePriorityLow, "
                "F.DriveAccessFlagRead, F.DriveAccessFlagWrite"),
            "65535,16384,256,1,2");
  // Only checks that each function exists, without calling any of them.
  EXPECT_EQ(run("local F = FileSystem return F.createFileDrive ~= nil, F.destroyFileDrive ~= nil, F.mount ~= nil, "
                "F.unmount ~= nil, F.isExist ~= nil, F.getCurrentDirectory ~= nil"),
            "true,true,true,true,true,true");
}

TEST_F(FileSystem, DrivesOfOneMountNameAreAskedHighestPriorityFirstInEitherMountOrder) {
  // Runs with the low drive mounted first, then last. Either way the high 'engine' drive is asked
  // before the low one, 'other' is never asked, and each drive gets the path without 'engine/'.
  // Fresh drives are made on each pass.
  for (bool lowFirst : {true, false}) {
    asked.clear();
    setGlobal("low", recordingDrive("engine", DrivePriorityLow));
    setGlobal("high", recordingDrive("engine", DrivePriorityHigh));
    setGlobal("other", recordingDrive("other", DrivePriorityMid));
    run(lowFirst ? "FileSystem.mount(fs, low) FileSystem.mount(fs, other) FileSystem.mount(fs, high)"
                 : "FileSystem.mount(fs, high) FileSystem.mount(fs, other) FileSystem.mount(fs, low)");
    EXPECT_EQ(run("return FileSystem.isExist(fs, 'engine/shaders/x.vso')"), "false");
    EXPECT_EQ(asked, (std::vector<std::string>{"engine@65535:shaders/x.vso", "engine@256:shaders/x.vso"}));
    // Unmounting all three leaves the list empty for the next pass.
    run("FileSystem.unmount(fs, low) FileSystem.unmount(fs, high) FileSystem.unmount(fs, other)");
    EXPECT_EQ(mounted(), "");
  }
  // The first drive that answers yes ends the lookup.
  asked.clear();
  // Mid outranks Low, so 'yes' is asked first, and its true answer keeps the low drive from being
  // asked.
  setGlobal("yes", recordingDrive("engine", DrivePriorityMid, true));
  setGlobal("low", recordingDrive("engine", DrivePriorityLow, true));
  run("FileSystem.mount(fs, low) FileSystem.mount(fs, yes)");
  EXPECT_EQ(run("return FileSystem.isExist(fs, 'engine/a')"), "true");
  EXPECT_EQ(asked, (std::vector<std::string>{"engine@16384:a"}));
}

TEST_F(FileSystem, PathsNameTheirMountFirst) {
  // A drive mounted under an empty name.
  setGlobal("empty", recordingDrive("", DrivePriorityLow, true));
  run("FileSystem.mount(fs, empty)");
  // A path beginning with "/" looks for drives whose mount name is empty.
  EXPECT_EQ(run("return FileSystem.isExist(fs, '/x')"), "true");
  EXPECT_EQ(asked, (std::vector<std::string>{"@256:x"}));
  // Without "/", with a mount name of 256 characters, or without a path: no drive is asked.
  asked.clear();
  // A mount name of hxMaxMountName characters is too long to be accepted, so the lookup stops
  // before asking any drive.
  const std::string longName(hxMaxMountName, 'e');
  // A table in place of the path gives false rather than an error.
  EXPECT_EQ(run("return FileSystem.isExist(fs, 'x'), FileSystem.isExist(fs, '" + longName + "/x'), "
                "FileSystem.isExist(fs, {})"),
            "false,false,false");
  EXPECT_TRUE(asked.empty());
}

TEST_F(FileSystem, NativeDrivesAnswerForTheirOwnFolderOnly) {
  // Two folders each hold one file under 'engine', plus one file outside both roots.
  ASSERT_TRUE(dir.write("a/engine/shaders/x.vso", std::string("x")));
  ASSERT_TRUE(dir.write("b/engine/other.txt", std::string("y")));
  ASSERT_TRUE(dir.write("secret.txt", std::string("s")));
  // A root anywhere on the machine is accepted: the temporary folder is outside the executable's.
  run("a = FileSystem.createFileDrive(fs, tmp .. 'a/engine', FileSystem.DrivePriorityLow, FileSystem.DriveAccessFlagRead) "
      "b = FileSystem.createFileDrive(fs, tmp .. 'b/engine/', FileSystem.DrivePriorityHigh, 0) "
      "FileSystem.mount(fs, a) FileSystem.mount(fs, b)");
  // b is listed first because its priority is higher, whatever the mount order.
  EXPECT_EQ(mounted(), "engine@65535 engine@256 ");
  // x.vso exists only under a and other.txt only under b, yet both are found, so a miss on the
  // high drive falls through to the low one. A folder such as 'engine/shaders' counts as not
  // existing.
  expectAll({
      {"return FileSystem.isExist(fs, 'engine/shaders/x.vso'), FileSystem.isExist(fs, 'engine/other.txt')", "true,true"},
      {"return FileSystem.isExist(fs, 'engine/missing'), FileSystem.isExist(fs, 'engine/shaders')", "false,false"},
      // The rest of the path stays inside its drive.
      {"return FileSystem.isExist(fs, 'engine/../../secret.txt'), FileSystem.isExist(fs, 'engine/shaders/../other.txt')",
       "false,true"},
  });
  // Access flags 0: searched by isExist, skipped by opening.
  EXPECT_EQ(files.open("engine/other.txt"), nullptr);
  // x.vso is under a, whose read flag lets it open. The stream is closed through the file system.
  hxFileStream* stream = files.open("engine/shaders/x.vso");
  EXPECT_NE(stream, nullptr);
  files.close(stream);
}

// Mounting keeps the list sorted by priority, so mounting l, h, m gives h m l. Unmounting h moves
// the last entry, l, into its slot, giving l m. The next mount sorts the list again into m l x.
TEST_F(FileSystem, UnmountMovesTheLastEntryIntoTheHoleUntilTheNextMount) {
  setGlobal("h", recordingDrive("h", DrivePriorityHigh));
  setGlobal("m", recordingDrive("m", DrivePriorityMid));
  setGlobal("l", recordingDrive("l", DrivePriorityLow));
  setGlobal("x", recordingDrive("x", 7));
  run("FileSystem.mount(fs, l) FileSystem.mount(fs, h) FileSystem.mount(fs, m)");
  EXPECT_EQ(mounted(), "h@65535 m@16384 l@256 ");
  run("FileSystem.unmount(fs, x)");  // not mounted: nothing changes
  EXPECT_EQ(mounted(), "h@65535 m@16384 l@256 ");
  run("FileSystem.unmount(fs, h)");
  EXPECT_EQ(mounted(), "l@256 m@16384 ");
  run("FileSystem.mount(fs, x)");
  EXPECT_EQ(mounted(), "m@16384 l@256 x@7 ");
  // Twice mounted is twice listed; each unmount removes one entry.
  run("FileSystem.mount(fs, m)");
  EXPECT_EQ(mounted(), "m@16384 m@16384 l@256 x@7 ");
  // Unmounting m removes its first entry and moves the last entry, x, into that slot, giving x m
  // l.
  run("FileSystem.unmount(fs, m)");
  EXPECT_EQ(mounted(), "x@7 m@16384 l@256 ");
}

TEST_F(FileSystem, DestroyingAMountedDriveUnmountsItFirst) {
  ASSERT_TRUE(dir.write("engine/x", std::string("x")));
  run("d = FileSystem.createFileDrive(fs, tmp .. 'engine', FileSystem.DrivePriorityMid, FileSystem.DriveAccessFlagRead) "
      "FileSystem.mount(fs, d) FileSystem.mount(fs, d)");
  EXPECT_EQ(run("return FileSystem.isExist(fs, 'engine/x')"), "true");
  log.clear();
  // Both entries of the twice-mounted drive go, with one log message, and the drive's files are no
  // longer found.
  run("FileSystem.destroyFileDrive(fs, d)");
  EXPECT_EQ(files.drives.size, 0u);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(run("return FileSystem.isExist(fs, 'engine/x')"), "false");
}

TEST_F(FileSystem, CurrentDirectoryIsTheExecutablesFolder) {
  // hxInitFolders runs with the saved-games folder pointed at the temporary folder, and the
  // override is reset right after.
  hxOsOverrideSavedGamesFolder(dir.path().c_str());
  hxInitFolders();
  hxOsOverrideSavedGamesFolder(nullptr);
  char path[4096] = {};
  // Reads the executable's path from /proc/self/exe. The buffer keeps one byte for the terminating
  // zero, which readlink does not write.
  ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
  std::string folder = path;
  // Keeps the trailing slash, so the expected directory ends in '/'.
  folder.erase(folder.rfind('/') + 1);
  EXPECT_EQ(run("return FileSystem.getCurrentDirectory()"), folder);
  EXPECT_EQ(run("return FileSystem.getCurrentDirectory(fs, 1, {})"), folder);  // arguments are ignored
  // The script's answer also matches hxExecutableFolder directly.
  EXPECT_EQ(std::string(hxExecutableFolder()), folder);
}

TEST_F(FileSystem, WithoutAFileSystemOrADriveEveryFunctionGivesItsFallback) {
  // Userdata one byte smaller than a file system or a native drive, so neither can be read as one.
  lua_newuserdata(host.L, sizeof(hxFileSystem) - 1);
  lua_setglobal(host.L, "small");
  lua_newuserdata(host.L, sizeof(hxNativeFileDrive) - 1);
  lua_setglobal(host.L, "smallDrive");
  // A mounted drive that must stay mounted through all the refused calls below.
  setGlobal("d", recordingDrive("engine", DrivePriorityMid, true));
  run("FileSystem.mount(fs, d)");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptFileSystemFallbacks(&count);
  ASSERT_EQ(count, 5u);
  // Each of the five functions is called with NULL, the small userdata or a vector in place of the
  // file system. The lambda supplies each function's remaining arguments.
  expectFallbacks("FileSystem", fallbacks, count, {"NULL", "small", "Vector3Perm.create()"}, [](const std::string& f) {
    return f == "isExist" ? ", 'engine/x'" : f == "createFileDrive" ? ", tmp, 1, 1" : ", d";
  });
  // The drive functions without a drive.
  const hxScriptFallback withoutDrive[] = {{"destroyFileDrive", "none"}, {"mount", "none"}, {"unmount", "none"}};
  for (const char* drive : {"NULL", "smallDrive", "Vector3Perm.create()"})
    expectFallbacks("FileSystem", withoutDrive, 3, {"fs"}, [&](const std::string&) { return std::string(", ") + drive; });
  // The bad-drive calls left d mounted, as the only entry.
  EXPECT_EQ(mounted(), "engine@16384 ");
  // A root that is not a string makes no drive.
  EXPECT_EQ(run("return FileSystem.createFileDrive(fs, {}, 1, 1), FileSystem.createFileDrive(fs, nil, 1, 1)"),
            "null,null");
}

}  // namespace
