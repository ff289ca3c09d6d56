/*
 * Drives hxFileSystem against real files under a temporary folder, with the system's heap carved
 * from a region the fixture owns. A drive has a root folder, a priority and access flags, and its
 * mount name is the root's last folder. A virtual path's first component selects the mounted
 * drives of that name, which are tried from the highest priority down. The rest of the path
 * resolves under the root, and steps that climb above it are refused. Tests cover streams, root
 * normalisation, length limits, mount order, memory given back by drives and streams, and hot
 * reload, which polls watched files and calls the callbacks for their extension.
 */
#include "engine/core/file_system.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
// A file system over a region of its own, with files under a temporary folder.
class FileSystemTest : public TempDirTest {
 protected:
  // Each test gets a fresh 1 MiB region, and startup takes the system's memory from it.
  void SetUp() override { region_.resize(1 << 20); }
  // Every test ends here, including those that already shut down or whose last startup failed.
  void TearDown() override { files.shutdown(); }

  // With an engine package root, startup also mounts that folder as a drive; with null it mounts
  // nothing.
  void start(const char* enginePackage) {
    ASSERT_TRUE(files.startup(region_.data(), region_.size(), nullptr, enginePackage));
  }
  hxFileDrive* drive(const std::string& root, uint32_t priority, uint32_t flags = DriveAccessFlagRead) {
    hxFileDrive* d = files.createFileDrive(root.c_str(), priority, flags);
    EXPECT_NE(d, nullptr) << root;
    return d;
  }
  // The whole file read through the file system, or "<null>" when it does not open.
  std::string slurp(const char* path) {
    hxFileStream* stream = files.open(path);
    if (!stream) return "<null>";
    std::string text(stream->size(), '\0');
    EXPECT_EQ(stream->read(text.data(), uint32_t(text.size())), text.size());
    files.close(stream);
    return text;
  }
  // Verifies the file system's heap and returns its free bytes, for comparing before and after.
  uint64_t heapFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&files.heap.heap, &stats));
    return stats.freeBytes;
  }

  hxFileSystem files;
  LogCapture log;

 private:
  std::vector<uint8_t> region_;
};
}  // namespace

TEST_F(FileSystemTest, StreamReadsSeeksAndStopsAtTheEnd) {
  dir.write("package/engine/shaders/postprocess/gamma.pso", std::string("0123456789"));
  start((dir.path() + "package/engine/").c_str());
  hxFileStream* stream = files.open("engine/shaders/postprocess/gamma.pso");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->size(), 10u);
  char buffer[16] = {};
  EXPECT_EQ(stream->read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(stream->tell(), 4u);
  // The second argument picks the origin: 0 from the start, 1 from the current position, 2 from
  // the end. So -3 from the end of 10 bytes is 7.
  EXPECT_EQ(stream->seek(-3, 2), 7u);
  EXPECT_EQ(stream->read(buffer, 16), 3u);  // short at the end
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(stream->seek(2, 0), 2u);
  EXPECT_EQ(stream->seek(1, 1), 3u);
  // A position before the start gives hxFileInvalidPosition.
  EXPECT_EQ(stream->seek(-5, 0), hxFileInvalidPosition);
  EXPECT_EQ(stream->write("x", 1), 0u);  // native drives do not write
  files.close(stream);
  EXPECT_EQ(dir.read("package/engine/shaders/postprocess/gamma.pso").size(), 10u);
  // Closing null is accepted.
  files.close(nullptr);
}

// The engine drive is readable, while the secret drive has only the write flag. The table shows
// case-sensitive matching by mount name and the normalising of ./ and //. It also shows that any
// path climbing above its drive root is refused, even if it comes back down.
TEST_F(FileSystemTest, VirtualPathsResolveOnMatchingDrivesOnly) {
  dir.write("pkg/engine/a.txt", std::string("A"));
  dir.write("pkg/engine/sub/b.txt", std::string("B"));
  dir.write("pkg/engine/folder/inner.txt", std::string("I"));
  dir.write("pkg/secret/s.txt", std::string("S"));
  dir.write("pkg/outside.txt", std::string("O"));
  start((dir.path() + "pkg/engine/").c_str());
  files.mount(drive(dir.path() + "pkg/secret/", DrivePriorityHigh, DriveAccessFlagWrite));

  struct Case {
    const char* path;
    const char* opened;  // "<null>" when open fails
    bool found;          // exists and stat
    bool refusedAndLogged;
  } cases[] = {
      {"engine/a.txt", "A", true, false},
      {"engine/sub/b.txt", "B", true, false},
      {"engine/sub/../a.txt", "A", true, false},
      {"engine/./sub//b.txt", "B", true, false},
      {"secret/s.txt", "<null>", true, false},  // no read flag: found, but not opened
      {"other/a.txt", "<null>", false, false},  // no drive of that name, though a drive has the file
      {"Engine/a.txt", "<null>", false, false},
      {"a.txt", "<null>", false, false},
      {"engine/missing.txt", "<null>", false, false},
      {"engine/folder", "<null>", false, false},  // a folder is not a file
      {"engine/", "<null>", false, false},
      {"engine/../outside.txt", "<null>", false, true},
      {"engine/sub/../../outside.txt", "<null>", false, true},
      {"engine/sub/../../engine/a.txt", "<null>", false, true},
  };
  for (const Case& c : cases) {
    // The log is cleared per case, so the climb message is checked for that path alone.
    log.clear();
    hxFileInfo info{};
    EXPECT_EQ(slurp(c.path), c.opened) << c.path;
    EXPECT_EQ(files.exists(c.path), c.found) << c.path;
    EXPECT_EQ(files.stat(c.path, &info), c.found) << c.path;
    EXPECT_FALSE(files.isLocked(c.path)) << c.path;
    EXPECT_EQ(log.contains("climbs above"), c.refusedAndLogged) << c.path;
  }
  hxFileInfo info{};
  ASSERT_TRUE(files.stat("engine/sub/b.txt", &info));
  EXPECT_EQ(info.size, 1u);
  EXPECT_GT(info.lastWriteTime, 116444736000000000ull);  // after 1970, in 100 ns units since 1601
}

// A mount name of hxMaxMountName characters, or a rest of hxMaxPath characters, is refused by
// open, exists and stat, each with a log. A root of hxMaxPath characters gets no drive.
TEST_F(FileSystemTest, LengthLimitsAreChecked) {
  start((dir.path() + "pkg/engine/").c_str());
  const std::string longName(hxMaxMountName, 'm');
  const std::string longRest = "engine/" + std::string(hxMaxPath, 'r');
  for (const std::string& path : {longName + "/a.txt", longRest}) {
    log.clear();
    hxFileInfo info;
    EXPECT_EQ(files.open(path.c_str()), nullptr);
    EXPECT_FALSE(files.exists(path.c_str()));
    EXPECT_FALSE(files.stat(path.c_str(), &info));
    EXPECT_TRUE(log.contains("too long")) << path.substr(0, 20);
  }
  EXPECT_EQ(files.createFileDrive(std::string(hxMaxPath, 'x').c_str(), DrivePriorityHigh, DriveAccessFlagRead), nullptr);
}

// Roots are stored with each folder/.. pair removed and a trailing slash added, and the mount name
// is the last folder left.
TEST_F(FileSystemTest, RootCollapsesParentStepsAndNamesTheMount) {
  start(nullptr);
  struct Case {
    const char* root;
    const char* stored;
    const char* mountName;
  } cases[] = {
      {"C:/x/y/../z/", "C:/x/z/", "z"},
      {"/x/../y/", "/y/", "y"},
      {"a/b/c/../../d/", "a/d/", "d"},
      {"a/b/../../c/", "a/../c/", "c"},   // a step with no folder before it stays
      {"../pkg/", "../pkg/", "pkg"},      // nothing before the root's start is read
      {"/../pkg/", "/../pkg/", "pkg"},
      {"a/b../c/", "a/b../c/", "c"},      // "b.." is a folder name, not a step
      {"p/package/engine", "p/package/engine/", "engine"},
      {"action/", "action/", "action"},
      {"/", "/", ""},
  };
  for (const Case& c : cases) {
    hxFileDrive* d = drive(c.root, DrivePriorityHigh);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->rootPath, c.stored) << c.root;
    EXPECT_EQ(d->rootLength, strlen(c.stored)) << c.root;
    EXPECT_STREQ(d->mountName, c.mountName) << c.root;
    files.destroyFileDrive(d);
  }
  dir.write("pkg/engine/a.txt", std::string("A"));
  // A root that still holds a folder/.. pair resolves files from where it leads.
  files.mount(drive(dir.path() + "pkg/other/../engine/", DrivePriorityHigh));
  EXPECT_EQ(slurp("engine/a.txt"), "A");
}

// Both roots end in data, so both drives answer data/. Mount order does not matter: the higher
// priority is tried first, and a file it lacks comes from the next one.
TEST_F(FileSystemTest, HigherPriorityDriveOfTheSameNameIsSearchedFirst) {
  dir.write("high/data/a.txt", std::string("high"));
  dir.write("low/data/a.txt", std::string("low"));
  dir.write("low/data/only-low.txt", std::string("only low"));
  start(nullptr);
  hxFileDrive* low = drive(dir.path() + "low/data/", DrivePriorityLow);
  hxFileDrive* high = drive(dir.path() + "high/data/", DrivePriorityHigh);
  files.mount(high);
  files.mount(low);
  EXPECT_EQ(slurp("data/a.txt"), "high");
  files.unmount(high);
  files.unmount(low);
  files.mount(low);
  files.mount(high);
  EXPECT_EQ(slurp("data/a.txt"), "high");
  EXPECT_EQ(slurp("data/only-low.txt"), "only low");  // the next drive of the name that has it
  files.unmount(high);
  EXPECT_EQ(slurp("data/a.txt"), "low");
  files.unmount(high);  // not mounted any more: nothing happens
  EXPECT_EQ(files.drives.size, 1u);
}

// After every mount the list must be in descending priority, and six drives take capacity 8.
TEST_F(FileSystemTest, MountSortsDescendingAndUnmountMovesTheLastEntry) {
  start(nullptr);
  const uint32_t priorities[] = {DrivePriorityLow, DrivePriorityHigh, 7, DrivePriorityMid, DrivePriorityHigh, 300};
  std::vector<hxFileDrive*> made;
  for (uint32_t p : priorities) {
    made.push_back(drive(dir.path() + "d" + std::to_string(made.size()) + "/", p));
    files.mount(made.back());
    for (uint64_t i = 1; i < files.drives.size; ++i)
      EXPECT_GE(files.drives[i - 1]->priority, files.drives[i]->priority) << "after " << made.size() << " mounts";
  }
  EXPECT_EQ(files.drives.size, 6u);
  EXPECT_EQ(files.drives.capacity, 8u);
  hxFileDrive* first = files.drives[0];
  hxFileDrive* last = files.drives[5];
  // Unmount fills the hole with the last entry, so the lowest-priority drive ends up first.
  files.unmount(first);
  EXPECT_EQ(files.drives[0], last);  // not sorted again
  EXPECT_EQ(files.drives.size, 5u);
}

// A drive mounted twice and destroyed while mounted is taken out of both slots with a log. The
// heap then gets back everything the drive and the closed stream took.
TEST_F(FileSystemTest, DrivesAndStreamsGiveTheirMemoryBack) {
  dir.write("pkg/data/a.txt", std::string("A"));
  start(nullptr);
  const uint64_t before = heapFree();
  hxFileDrive* d = drive(dir.path() + "pkg/data/", DrivePriorityHigh);
  files.mount(d);
  files.mount(d);  // listed twice
  hxFileStream* stream = files.open("data/a.txt");
  ASSERT_NE(stream, nullptr);
  files.close(stream);
  files.destroyFileDrive(d);  // still mounted: it leaves the list instead of dangling there
  EXPECT_TRUE(log.contains("destroyed while mounted"));
  EXPECT_EQ(files.drives.size, 0u);
  EXPECT_EQ(files.open("data/a.txt"), nullptr);
  EXPECT_EQ(heapFree(), before);
}

// Shutdown must free a drive listed twice only once, after which the region is ready for another
// startup.
TEST_F(FileSystemTest, ShutdownFreesADriveMountedTwiceOnce) {
  start(nullptr);
  hxFileDrive* d = drive(dir.path() + "pkg/data/", DrivePriorityHigh);
  files.mount(d);
  files.mount(d);
  files.mount(drive(dir.path() + "pkg/more/", DrivePriorityLow));
  files.shutdown();  // a double free would end the process here
  EXPECT_EQ(files.drives.size, 0u);
  start(nullptr);  // the region can be used again
}

// The engine package is mounted under the name engine, at high priority and read only. A 1 KiB
// region is too small to start.
TEST_F(FileSystemTest, StartupMountsTheEnginePackageOnlyWhenGiven) {
  start(nullptr);
  EXPECT_EQ(files.drives.size, 0u);
  files.shutdown();
  start((dir.path() + "package/engine/").c_str());
  ASSERT_EQ(files.drives.size, 1u);
  EXPECT_STREQ(files.drives[0]->mountName, "engine");
  EXPECT_EQ(files.drives[0]->priority, uint32_t(DrivePriorityHigh));
  EXPECT_EQ(files.drives[0]->accessFlags, uint32_t(DriveAccessFlagRead));
  files.shutdown();
  char small[1024];
  EXPECT_FALSE(files.startup(small, sizeof(small), nullptr, nullptr));
}

namespace {
// Records each callback as tag:path. When watchDuringCall is set, the next callback watches that
// path eight times, then clears it so this happens once.
struct Calls {
  std::vector<std::string> seen;  // "tag:path"
  hxHotReload* hotReload = nullptr;
  const char* watchDuringCall = nullptr;
};
void record(const char* tag, const char* path, void* user) {
  Calls* calls = static_cast<Calls*>(user);
  calls->seen.push_back(std::string(tag) + ":" + path);
  if (calls->watchDuringCall) {
    const char* extra = calls->watchDuringCall;
    calls->watchDuringCall = nullptr;
    for (int i = 0; i < 8; ++i) hxHotReload::watch(calls->hotReload, extra);  // moves the list
  }
}
void first(const char* path, void* user) { record("first", path, user); }
void second(const char* path, void* user) { record("second", path, user); }
void texture(const char* path, void* user) { record("texture", path, user); }

// Moves a file's write time forward by the given seconds, so the next poll sees a change.
void touch(const std::string& file, int seconds) {
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
}
}  // namespace

TEST_F(FileSystemTest, HotReloadCallsCallbacksOfTheExtensionOncePerChangeInPriorityOrder) {
  dir.write("pkg/data/a.lua", std::string("--"));
  dir.write("pkg/data/b.lua", std::string("--"));
  start(nullptr);
  files.mount(drive(dir.path() + "pkg/data/", DrivePriorityHigh));
  Calls calls;
  calls.hotReload = &files.hotReload;
  ASSERT_TRUE(hxHotReload::addCallback(&files.hotReload, &second, &calls, hxExtensionCode(".lua"), 1));
  ASSERT_TRUE(hxHotReload::addCallback(&files.hotReload, &texture, &calls, hxExtensionCode(".tex"), 9));
  ASSERT_TRUE(hxHotReload::addCallback(&files.hotReload, &first, &calls, hxExtensionCode(".lua"), 5));
  hxHotReload::sortCallbacksByPriority(&files.hotReload);
  ASSERT_TRUE(hxHotReload::watch(&files.hotReload, "data/a.lua"));
  ASSERT_TRUE(hxHotReload::watch(&files.hotReload, "data/b.lua"));
  ASSERT_TRUE(hxHotReload::watch(&files.hotReload, "data/missing.lua"));

  hxHotReload::update(&files.hotReload, &files);
  EXPECT_TRUE(calls.seen.empty());  // nothing changed since watching began

  touch(dir.path() + "pkg/data/a.lua", 5);
  calls.watchDuringCall = "data/b.lua";  // a callback that grows the list while it is walked
  hxHotReload::update(&files.hotReload, &files);
  // Only a.lua changed, and each .lua callback ran once for it, even though the first callback
  // grew the watch list during the walk.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"first:data/a.lua", "second:data/a.lua"}));
  EXPECT_TRUE(log.contains("reload file 'data/a.lua'\n"));

  calls.seen.clear();
  for (int i = 0; i < 3; ++i) hxHotReload::update(&files.hotReload, &files);
  EXPECT_TRUE(calls.seen.empty());  // the new time was stored
}

// Each update looks at ten watched files, resuming where the last one stopped. All twelve were
// touched, so the first update reports f0 to f9 and the second f10 and f11.
TEST_F(FileSystemTest, HotReloadLooksAtTenFilesPerTickGoingRound) {
  start(nullptr);
  files.mount(drive(dir.path() + "pkg/data/", DrivePriorityHigh));
  Calls calls;
  ASSERT_TRUE(hxHotReload::addCallback(&files.hotReload, &first, &calls, hxExtensionCode(".txt"), 0));
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    dir.write("pkg/data/" + name, std::string("x"));
    ASSERT_TRUE(hxHotReload::watch(&files.hotReload, ("data/" + name).c_str()));
  }
  for (int i = 0; i < 12; ++i) touch(dir.path() + "pkg/data/f" + std::to_string(i) + ".txt", 5);
  hxHotReload::update(&files.hotReload, &files);
  ASSERT_EQ(calls.seen.size(), 10u);
  EXPECT_EQ(calls.seen.back(), "first:data/f9.txt");
  hxHotReload::update(&files.hotReload, &files);
  ASSERT_EQ(calls.seen.size(), 12u);
  EXPECT_EQ(calls.seen.back(), "first:data/f11.txt");
  // Only f3 changes after that, so the third update, which wraps round, reports it alone.
  touch(dir.path() + "pkg/data/f3.txt", 10);
  hxHotReload::update(&files.hotReload, &files);  // wrapped round: f2 .. f11, then f0, f1
  ASSERT_EQ(calls.seen.size(), 13u);
  EXPECT_EQ(calls.seen.back(), "first:data/f3.txt");
}
