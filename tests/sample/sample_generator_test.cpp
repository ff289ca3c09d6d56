#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "tests/sample/sample_package.h"
#include "tests/sample/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tools/content/physics_file.h"
#include "tools/content/render_files.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_checks.h"
#include "tools/sample/sample_listing.h"

namespace fs = std::filesystem;

std::map<std::string, std::vector<uint8_t>> samplePackageFiles(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), folder).generic_string()] = readFileBytes(entry.path().string());
  }
  return files;
}

namespace {

int generate(const std::string& folder, std::string* message = nullptr) {
  std::string ignored;
  return hxSampleGenerate(folder.c_str(), hxSampleManifest(), message ? message : &ignored);
}

std::vector<uint8_t> bytesOf(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// The line a marker holds after its first when the program wrote the package: the generator's
// identity (an in-process generation names none).
std::string programMarkerLine() {
  return "generator " + hxSampleGeneratorIdentity(HX_SAMPLE_PROGRAM, hxSampleManifest()) + "\n";
}

// What a generation writes is read from the shared package, made once for the suite by the
// program (its marker names the program) or, run by hand, once for the process in-process: a
// generation of its own would repeat one of those for nothing.
TEST(SampleGenerator, WritesEveryManifestFileAndTheMarker) {
  const std::string package = sharedSamplePackage();
  ASSERT_FALSE(package.empty());
  const auto files = samplePackageFiles(package);
  EXPECT_EQ(files.size(), hxSampleManifest().size() + 1);
  // The marker lists every file with its size and digest, in manifest order.
  std::string marker = hxSampleMarkerText;
  if (!suiteSamplePackage().empty()) marker += programMarkerLine();
  for (const hxSampleRow& row : hxSampleManifest()) {
    ASSERT_TRUE(files.count(row.path)) << row.path;
    const std::vector<uint8_t>& bytes = files.at(row.path);
    EXPECT_EQ(bytes, row.make()) << row.path;
    char digest[17];
    std::snprintf(digest, sizeof(digest), "%016llx",
                  static_cast<unsigned long long>(hxSampleFileDigest(bytes.data(), bytes.size())));
    marker += "file " + std::to_string(bytes.size()) + " " + digest + " " + row.path + "\n";
  }
  EXPECT_EQ(files.at(hxSampleMarkerName), bytesOf(marker.c_str()));
  // Nothing is left beside the package.
  EXPECT_FALSE(fs::exists(package + ".hxsample-new"));
  EXPECT_FALSE(fs::exists(package + ".hxsample-old"));
}

// The suite's package is the program's generation, made by another process of this build: one
// generation here and a rewrite make three to compare. Run by hand, the program writes one here.
TEST(SampleGenerator, TwoGenerationsAreByteIdentical) {
  TempDir dir;
  ASSERT_EQ(generate(dir.file("a/")), hxSampleExitOk);
  const auto a = samplePackageFiles(dir.file("a"));
  // A rewrite over its own package gives the same files again, and drops a file no row names.
  ASSERT_TRUE(dir.write("a/action/stale.bin", bytesOf("old")));
  ASSERT_EQ(generate(dir.file("a")), hxSampleExitOk);
  EXPECT_EQ(samplePackageFiles(dir.file("a")), a);
  // Another process, the program, writes the same bytes: nothing hangs on addresses, the order
  // of a run's first calls or anything else a process carries.
  std::string program = suiteSamplePackage();
  if (program.empty()) {
    program = dir.file("c");
    const int status = std::system((std::string(HX_SAMPLE_PROGRAM) + " '" + program + "' >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Its marker names it as the generator, after the first line.
  auto named = a;
  std::vector<uint8_t>& marker = named.at(hxSampleMarkerName);
  const std::string generator = programMarkerLine();
  marker.insert(marker.begin() + std::strlen(hxSampleMarkerText), generator.begin(), generator.end());
  EXPECT_EQ(samplePackageFiles(program), named);
}

std::vector<uint8_t> firstBytes() { return bytesOf("first"); }
std::vector<uint8_t> secondBytes() { return bytesOf("second file"); }
std::vector<uint8_t> thirdBytes() { return bytesOf("the third"); }

// Three files in nested folders: they stand for the manifest where what a run does to the folders
// does not depend on the rows (a generation of the manifest makes and flushes megabytes).
const std::vector<hxSampleRow>& nestedRows() {
  static const std::vector<hxSampleRow> rows = {
      {"engine/first.bin", "", "", "", hxSampleNameFree, firstBytes},
      {"action/folder/second.bin", "", "", "", hxSampleNameFree, secondBytes},
      {"action/third.bin", "", "", "", hxSampleNameFree, thirdBytes},
  };
  return rows;
}

// Content the generator did not make is left as it is. A folder holding anything but without the
// marker at the package's place is a user's package (exit code 2: the set-up scripts start the game on it); a
// file there, or such content at a temporary sibling, is a failure the scripts stop on (exit code
// 1), as there is no package to start the game on.
TEST(SampleGenerator, RefusesFoldersItDidNotMake) {
  struct Case {
    const char* name;
    const char* userFile;  // made before the run, under the temporary folder
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {"the package folder", "package/engine/mine.tex", hxSampleExitRefused, "holds content not made by hxsample"},
      {"a file where the package folder goes", "package", hxSampleExitFailed, "is a file, not a folder"},
      {"a temporary sibling", "package.hxsample-new/notes.txt", hxSampleExitFailed, "holds content not made by"},
      {"an old sibling", "package.hxsample-old/notes.txt", hxSampleExitFailed, "holds content not made by"},
      {"a file at a sibling", "package.hxsample-new", hxSampleExitFailed, "holds content not made by"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string user = c.userFile;
    if (user.back() == '/') {
      fs::create_directories(dir.file(user));
    } else {
      ASSERT_TRUE(dir.write(user, bytesOf("user content")));
    }
    const auto before = samplePackageFiles(dir.path());
    std::string message;
    EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), nestedRows(), &message), c.code);
    const std::string folder = user.substr(0, user.find('/'));
    EXPECT_NE(message.find(dir.file(folder) + " " + c.reason), std::string::npos) << message;
    EXPECT_EQ(samplePackageFiles(dir.path()), before);
  }
}

// A run stopped between making a sibling and writing its marker leaves the sibling empty, and one
// stopped removing a sibling leaves its marker to the last: either is the generator's own, removed
// by the next run, which says so in one line and writes the package.
TEST(SampleGenerator, TakesTheSiblingsAStoppedRunLeft) {
  struct Case {
    const char* name;
    const char* sibling;
    bool marker;  // the sibling holds the marker alone, else nothing
  };
  const Case cases[] = {
      {"an empty temporary sibling", "package.hxsample-new", false},
      {"an empty old sibling", "package.hxsample-old", false},
      {"a temporary sibling holding only its marker", "package.hxsample-new", true},
      {"an old sibling holding only its marker", "package.hxsample-old", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string sibling = dir.file(c.sibling);
    ASSERT_TRUE(fs::create_directory(sibling));
    if (c.marker) {
      ASSERT_TRUE(dir.write(std::string(c.sibling) + "/" + hxSampleMarkerName, hxSampleMarkerText));
    }
    std::string message;
    const std::vector<hxSampleRow> rows = {{"engine/first.bin", "", "", "", hxSampleNameFree, firstBytes}};
    EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitOk) << message;
    EXPECT_NE(message.find("hxsample: removed " + sibling + ", left by a run that did not finish\n"), std::string::npos)
        << message;
    EXPECT_TRUE(fs::exists(dir.file("package/") + hxSampleMarkerName));
    EXPECT_FALSE(fs::exists(sibling));
  }
}


TEST(SampleGenerator, AFailedWriteLeavesNoPackageAndKeepsTheOldOne) {
  const std::vector<hxSampleRow>& rows = nestedRows();
  const auto generateRows = [&](const std::string& folder, std::string* message) {
    return hxSampleGenerate(folder.c_str(), rows, message);
  };
  struct Case {
    const char* name;
    hxOsFault fault;
    uint32_t nth;
    bool overOldOnly = false;  // the call exists only when an old package is renamed away
  };
  const Case cases[] = {
      {"creating the marker", hxOsFaultOpen, 1},
      {"creating a file", hxOsFaultOpen, 3},
      {"writing a file", hxOsFaultWrite, 2},
      {"flushing the last file", hxOsFaultFlush, uint32_t(rows.size() + 1)},
      {"closing a file", hxOsFaultClose, 2},
      {"renaming the old package away", hxOsFaultMove, 1},
      {"renaming the new package into place after the old", hxOsFaultMove, 2, true},
  };
  // One old package serves every case that replaces one: copied, not generated again.
  TempDir old;
  std::string oldMessage;
  ASSERT_EQ(generateRows(old.file("package"), &oldMessage), hxSampleExitOk) << oldMessage;
  ASSERT_TRUE(old.write("package/engine/previous.bin", bytesOf("previous run")));
  for (const Case& c : cases) {
    for (const bool replacing : {false, true}) {
      if (c.overOldOnly && !replacing) continue;
      SCOPED_TRACE(std::string(c.name) + (replacing ? " over an old package" : ""));
      TempDir dir;
      std::map<std::string, std::vector<uint8_t>> before;
      if (replacing) {
        fs::copy(old.file("package"), dir.file("package"), fs::copy_options::recursive);
        before = samplePackageFiles(dir.file("package"));
        ASSERT_EQ(before, samplePackageFiles(old.file("package")));
      }
      hxOsInjectFault(c.fault, c.nth);
      std::string message;
      const int code = generateRows(dir.file("package"), &message);
      hxOsClearFaults();
      // Without an old package the first rename is the one into place.
      EXPECT_EQ(code, hxSampleExitFailed);
      EXPECT_NE(message.find(dir.path()), std::string::npos) << message;
      // The reason in the system's words (an injected failure reads as an I/O error).
      EXPECT_NE(message.find(": Input/output error\n"), std::string::npos) << message;
      EXPECT_EQ(samplePackageFiles(dir.file("package")), before);
      EXPECT_EQ(fs::exists(dir.file("package")), replacing);
      EXPECT_FALSE(fs::exists(dir.file("package.hxsample-new")));
      EXPECT_FALSE(fs::exists(dir.file("package.hxsample-old")));
    }
  }
}

// The old package is removed once the new one stands in its place. A removal stopped at any file
// (a failed delete stands for a run killed there) leaves the package whole and the old folder with
// its marker or empty, which the next run removes; it never leaves a part of a package without the
// marker, which every run after would refuse.
TEST(SampleGenerator, AnOldPackageStoppedHalfRemovedIsTakenByTheNextRun) {
  const std::vector<hxSampleRow>& rows = nestedRows();
  const std::string oldSibling = "package.hxsample-old";
  // The old package's files and its marker, then no failure at all.
  for (uint32_t nth = 1; nth <= rows.size() + 2; ++nth) {
    SCOPED_TRACE("the removal stopped at delete " + std::to_string(nth));
    TempDir dir;
    const std::string package = dir.file("package");
    std::string message;
    ASSERT_EQ(hxSampleGenerate(package.c_str(), rows, &message), hxSampleExitOk) << message;
    const auto whole = samplePackageFiles(package);
    hxOsInjectFault(hxOsFaultDelete, nth);
    message.clear();
    const int code = hxSampleGenerate(package.c_str(), rows, &message);
    hxOsClearFaults();
    EXPECT_EQ(code, hxSampleExitOk) << message;
    EXPECT_EQ(samplePackageFiles(package), whole);
    if (fs::exists(dir.file(oldSibling))) {
      EXPECT_NE(message.find(dir.file(oldSibling)), std::string::npos) << message;
      EXPECT_TRUE(fs::is_empty(dir.file(oldSibling)) || fs::exists(dir.file(oldSibling + "/") + hxSampleMarkerName))
          << "the stopped removal left " << samplePackageFiles(dir.file(oldSibling)).size() << " files, no marker";
    }
    message.clear();
    EXPECT_EQ(hxSampleGenerate(package.c_str(), rows, &message), hxSampleExitOk) << message;
    EXPECT_EQ(samplePackageFiles(package), whole);
    EXPECT_FALSE(fs::exists(dir.file(oldSibling)));
  }
}

std::vector<uint8_t> noBytes() { return {}; }

// The package's folder itself: a generation renames a new one into its place, keeping leaves it.
ino_t folderInode(const std::string& folder) {
  struct stat st;
  return stat(folder.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The program keeps the package at its folder when its marker names the same generator and the
// package is whole (every file it lists there with the bytes written, nothing else); otherwise it
// writes the package again and says why in one line. Either way the folder then holds what a
// fresh generation by that generator gives.
TEST(SampleGenerator, KeepsAWholePackageOfTheSameGenerator) {
  const std::vector<hxSampleRow>& rows = nestedRows();
  struct Case {
    const char* name;
    const char* generator;  // the one running now; "made-by-a" made the package
    std::function<bool(TempDir&)> change;
    const char* said;  // in the one line saying what was done
  };
  const auto none = [](TempDir&) { return true; };
  const Case cases[] = {
      {"the same generator, the package whole", "made-by-a", none, " kept: "},
      {"another generator", "made-by-b", none, "the generator changed"},
      {"a generator that cannot be told", "", none, "the running generator cannot tell which it is"},
      {"a file missing", "made-by-a",
       [](TempDir& d) { return fs::remove(d.file("package/action/folder/second.bin")); },
       "action/folder/second.bin is missing"},
      {"a file of another size", "made-by-a", [](TempDir& d) { return d.write("package/action/third.bin", "the 3rd"); },
       "action/third.bin is 7 bytes, not 9"},
      {"a file changed at its own size", "made-by-a",
       [](TempDir& d) { return d.write("package/action/third.bin", "the 3rd!!"); },
       "action/third.bin is not what was written there"},
      {"a file zero-filled at its own size", "made-by-a",
       [](TempDir& d) { return d.write("package/action/folder/second.bin", std::vector<uint8_t>(11, 0)); },
       "action/folder/second.bin is not what was written there"},
      {"a file no row names", "made-by-a", [](TempDir& d) { return d.write("package/engine/extra.bin", "x"); },
       "engine/extra.bin is not the generator's: the rewrite removed it"},
      {"a folder no row names", "made-by-a", [](TempDir& d) { return fs::create_directory(d.file("package/empty")); },
       "empty is not the generator's: the rewrite removed it"},
      {"two files no row names", "made-by-a",
       [](TempDir& d) { return d.write("package/engine/extra.bin", "x") && d.write("package/mine.txt", "y"); },
       "engine/extra.bin and mine.txt are not the generator's: the rewrite removed them"},
      // Whatever makes the rewrite due, it names what it removes that the generator did not make: a
      // folder alone, without what it holds; beyond five, their number.
      {"another generator, a file added", "made-by-b", [](TempDir& d) { return d.write("package/mine.txt", "y"); },
       "the generator changed; mine.txt is not the generator's: the rewrite removed it"},
      {"a file missing, a folder of files added", "made-by-a",
       [](TempDir& d) {
         return fs::remove(d.file("package/engine/first.bin")) && d.write("package/action/mods/a.lua", "a") &&
                d.write("package/action/mods/b.lua", "b");
       },
       "engine/first.bin is missing; action/mods is not the generator's: the rewrite removed it"},
      {"a damaged marker, a file added", "made-by-a",
       [](TempDir& d) {
         return d.write(std::string("package/") + hxSampleMarkerName, "hxsample 2\ngenerator made-by-a\nfile 5\n") &&
                d.write("package/engine/notes.txt", "n");
       },
       "its marker is damaged; engine/notes.txt is not the generator's: the rewrite removed it"},
      {"seven files added", "made-by-b",
       [](TempDir& d) {
         bool ok = true;
         for (const char* name : {"g", "a", "f", "c", "e", "b", "d"}) ok = ok && d.write(std::string("package/") + name, "x");
         return ok;
       },
       "the generator changed; a, b, c, d, e and 2 others are not the generator's: the rewrite removed them"},
      {"a marker naming no generator", "made-by-a",
       [](TempDir& d) { return d.write(std::string("package/") + hxSampleMarkerName, hxSampleMarkerText); },
       "its marker does not say which generator made it"},
      {"a marker of the format without the files' digests", "made-by-a",
       [](TempDir& d) {
         return d.write(std::string("package/") + hxSampleMarkerName,
                        "hxsample 1\ngenerator made-by-a\nfile 5 engine/first.bin\nfile 11 action/folder/second.bin\n"
                        "file 9 action/third.bin\n");
       },
       "its marker is of another format"},
      {"no package yet", "made-by-a", [](TempDir& d) { return fs::remove_all(d.file("package")) > 0; },
       "no package was there"},
      // A run of the tests' smoke stage stopped with the package set aside leaves an empty folder:
      // nothing of anyone's to keep.
      {"an empty package folder", "made-by-a",
       [](TempDir& d) { return fs::remove_all(d.file("package")) > 0 && fs::create_directory(d.file("package")); },
       "its folder was empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string package = dir.file("package");
    std::string message;
    ASSERT_EQ(hxSampleRefresh(package.c_str(), rows, "made-by-a", &message), hxSampleExitOk) << message;
    ASSERT_TRUE(c.change(dir));
    const auto before = samplePackageFiles(package);
    const ino_t inode = folderInode(package);
    message.clear();
    EXPECT_EQ(hxSampleRefresh(package.c_str(), rows, c.generator, &message), hxSampleExitOk);
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    EXPECT_NE(message.find(package), std::string::npos) << message;
    const bool kept = std::strcmp(c.said, " kept: ") == 0;
    EXPECT_EQ(folderInode(package) == inode, kept);
    if (kept) {
      EXPECT_EQ(samplePackageFiles(package), before);
      continue;
    }
    std::string fresh;
    ASSERT_EQ(hxSampleGenerate(dir.file("fresh").c_str(), rows, &fresh, hxSampleUnmarkedRefused, c.generator),
              hxSampleExitOk) << fresh;
    EXPECT_EQ(samplePackageFiles(package), samplePackageFiles(dir.file("fresh")));
  }
}

// A run stopped after renaming its new package into place leaves the old one beside it, and one
// stopped earlier an empty or marked sibling. A run that keeps the package removes such a sibling of
// its own and names it in its one line; content of anyone else's at a sibling is named and left,
// the package still kept. A run that must write the package refuses that content as before.
TEST(SampleGenerator, AKeptPackageTakesTheSiblingsAStoppedRunLeft) {
  const std::vector<hxSampleRow> rows = {
      {"engine/first.bin", "", "", "", hxSampleNameFree, firstBytes},
      {"action/folder/second.bin", "", "", "", hxSampleNameFree, secondBytes},
  };
  struct Case {
    const char* name;
    const char* sibling;
    std::function<bool(TempDir&, const std::string& sibling)> make;
    const char* generator;  // the one running now; "made-by-a" made the package
    int code;
    std::string said;  // after the sibling's path, in the run's line
  };
  const auto whole = [&rows](TempDir&, const std::string& s) {
    std::string ignored;
    return hxSampleGenerate(s.c_str(), rows, &ignored, hxSampleUnmarkedRefused, "made-by-a") == hxSampleExitOk;
  };
  const auto empty = [](TempDir&, const std::string& s) { return fs::create_directory(s); };
  const auto markerOnly = [](TempDir& d, const std::string& s) {
    return d.write(fs::path(s).filename().string() + "/" + hxSampleMarkerName, hxSampleMarkerText);
  };
  const auto foreign = [](TempDir& d, const std::string& s) {
    return d.write(fs::path(s).filename().string() + "/notes.txt", "mine");
  };
  const auto file = [](TempDir& d, const std::string& s) { return d.write(fs::path(s).filename().string(), "mine"); };
  const auto wholeWithNotes = [&](TempDir& d, const std::string& s) {
    return whole(d, s) && d.write(fs::path(s).filename().string() + "/action/notes.txt", "mine");
  };
  const std::string removed = ", left by a run that did not finish";
  const std::string removedWithNotes = removed + "; action/notes.txt is not the generator's: its removal took it";
  const std::string left = " holds content not made by hxsample (no .generated-sample): left as it is";
  const Case cases[] = {
      {"a whole old package", "package.hxsample-old", whole, "made-by-a", hxSampleExitOk, removed},
      {"an old package holding a file of a user's", "package.hxsample-old", wholeWithNotes, "made-by-a",
       hxSampleExitOk, removedWithNotes},
      {"an empty temporary sibling", "package.hxsample-new", empty, "made-by-a", hxSampleExitOk, removed},
      {"an old sibling holding only its marker", "package.hxsample-old", markerOnly, "made-by-a", hxSampleExitOk,
       removed},
      {"a user's folder at the old sibling", "package.hxsample-old", foreign, "made-by-a", hxSampleExitOk, left},
      {"a user's file at the temporary sibling", "package.hxsample-new", file, "made-by-a", hxSampleExitOk, left},
      {"a user's folder at a sibling, the package to write", "package.hxsample-new", foreign, "made-by-b",
       hxSampleExitFailed, " holds content not made by hxsample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string package = dir.file("package"), sibling = dir.file(c.sibling);
    std::string message;
    ASSERT_EQ(hxSampleRefresh(package.c_str(), rows, "made-by-a", &message), hxSampleExitOk) << message;
    ASSERT_TRUE(c.make(dir, sibling));
    const auto packageBefore = samplePackageFiles(package);
    const auto siblingBefore = samplePackageFiles(sibling);
    message.clear();
    EXPECT_EQ(hxSampleRefresh(package.c_str(), rows, c.generator, &message), c.code) << message;
    EXPECT_EQ(samplePackageFiles(package), packageBefore);
    const bool ownRemoved = c.said.rfind(removed, 0) == 0;
    if (c.code == hxSampleExitOk) {
      // One line: the package kept, and what became of the sibling.
      EXPECT_EQ(message.rfind("hxsample: " + package + " kept: ", 0), 0u) << message;
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    const std::string named = (ownRemoved ? "removed " : "") + sibling + c.said;
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_EQ(fs::exists(fs::symlink_status(sibling)), !ownRemoved);
    if (!ownRemoved) {
      EXPECT_EQ(samplePackageFiles(sibling), siblingBefore);
    }
  }
}

// Which generator made a package: the running program's own file, the compiled programs it copies
// from the build and the physics library it runs with, each of which changes the package without
// changing the others.
TEST(SampleGenerator, TheGeneratorIsTheProgramAndTheCompiledProgramsItCopies) {
  TempDir dir;
  ASSERT_TRUE(dir.write("one", "program one"));
  ASSERT_TRUE(dir.write("two", "program two"));
  const auto withProgram = [](std::vector<uint8_t> (*make)()) {
    return std::vector<hxSampleRow>{{"engine/a.bin", "", "", "", hxSampleNameFree, firstBytes},
                                    {"engine/p.vso_hlsl", "", "", "", hxSampleNameFree, make, {},
                                     hxSampleContentCompiledProgram}};
  };
  const std::string first = hxSampleGeneratorIdentity(dir.file("one"), withProgram(secondBytes));
  EXPECT_FALSE(first.empty());
  // The physics library's version too: the package holds its own image of the trees it builds.
  char library[32];
  std::snprintf(library, sizeof(library), "Bullet %d.%02d", BT_BULLET_VERSION / 100, BT_BULLET_VERSION % 100);
  EXPECT_NE(first.find(library), std::string::npos) << first;
  struct Case {
    const char* name;
    std::string program;
    std::vector<uint8_t> (*make)();  // the compiled program's bytes
    bool same;
  };
  const Case cases[] = {
      {"the same program and compiled programs", dir.file("one"), secondBytes, true},
      {"another program", dir.file("two"), secondBytes, false},
      {"another compiled program", dir.file("one"), thirdBytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hxSampleGeneratorIdentity(c.program, withProgram(c.make)) == first, c.same);
  }
  EXPECT_EQ(hxSampleGeneratorIdentity(dir.file("missing"), withProgram(secondBytes)), "");
}

// Models a mesh emitter might name: the particle programs' rigid and skinned layouts, and ones
// they would read wrongly.
std::vector<uint8_t> rigidParticleModel() { return meshParticleModel(boxGeometry()).bytes(); }
std::vector<uint8_t> skinnedParticleModel() {
  return meshParticleModel(skinnedBarGeometry(0.2f, 2, 6), barSkeleton(0.2f, 2)).bytes();
}
std::vector<uint8_t> boxWithUvs() {  // P, N, U: no binormal, stride 32
  ModelFile f;
  f.meshes = {boxMesh({0, 0, 0}, {1, 1, 1}, BoxUvs::PerFace)};
  return f.bytes();
}
std::vector<uint8_t> particleModelWithColour() {  // the rigid layout and HX_COLOR0 @48, stride 60
  const MeshGeometry g = boxGeometry();
  ModelFile f;
  f.meshes = {triangleMesh(g.vertices, g.indices,
                           uint8_t(kPositionOnly | 1u << hxVertexAttributeNormal | 1u << hxVertexAttributeBinormal |
                                   1u << hxVertexAttributeUv | 1u << hxVertexAttributeColor))};
  return f.bytes();
}
std::vector<uint8_t> particleModelWithLightMapUv() {  // the rigid layout and HX_UV1
  const MeshGeometry g = boxGeometry();
  ModelFile f;
  f.meshes = {triangleMesh(g.vertices, g.indices,
                           uint8_t(kPositionOnly | 1u << hxVertexAttributeNormal | 1u << hxVertexAttributeBinormal |
                                   1u << hxVertexAttributeUv),
                           false, kLightMapUv)};
  return f.bytes();
}
std::vector<uint8_t> particleModelInTwoStreams() {  // the rigid layout's normal moved to slot 1
  ModelFile f = meshParticleModel(boxGeometry());
  f.meshes[0].format.inputSlots[0] = uint16_t(1u << (2 * hxVertexAttributeNormal));
  return f.bytes();
}
std::vector<uint8_t> particleModelOfWrongStride() {  // the rigid format declared over a stride of 52
  ModelFile f = meshParticleModel(boxGeometry());
  f.meshes[0].streams[0].stride = 52;
  return f.bytes();
}
std::vector<uint8_t> particleModelCut() {
  std::vector<uint8_t> bytes = rigidParticleModel();
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// A model a mesh emitter draws ships only in the one layout its programs read: the manifest check
// refuses any other, naming the row and what is wrong.
TEST(SampleGenerator, RefusesAMeshEmitterModelOutsideTheParticleLayout) {
  struct Case {
    const char* name;
    std::vector<uint8_t> (*make)();
    const char* fault;  // empty: accepted
  };
  const Case cases[] = {
      {"the rigid layout", rigidParticleModel, ""},
      {"the skinned layout (a skeleton before the node)", skinnedParticleModel, ""},
      {"a box with uvs and no binormal", boxWithUvs, "elements are not exactly"},
      {"an extra colour", particleModelWithColour, "elements are not exactly"},
      {"an extra light-map uv", particleModelWithLightMapUv, "elements are not exactly"},
      {"the normal in another slot", particleModelInTwoStreams, "elements are not exactly"},
      {"a stride of 52", particleModelOfWrongStride, "stride is 52, not 48"},
      {"a cut file", particleModelCut, "model reader refuses it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<hxSampleRow> rows = {{"action/model/shard/shard.mdl", "model cache", "meshParticleModel", "",
                                            hxSampleNameFree, c.make, {}, hxSampleContentMeshParticleModel}};
    std::string error;
    EXPECT_EQ(hxSampleCheckRows(rows, &error), *c.fault == 0) << error;
    if (*c.fault) {
      EXPECT_NE(error.find("action/model/shard/shard.mdl"), std::string::npos) << error;
      EXPECT_NE(error.find(c.fault), std::string::npos) << error;
      TempDir dir;
      std::string message;
      EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitFailed);
      EXPECT_FALSE(fs::exists(dir.file("package")));
    }
  }
}

// A program the build did not compile (its file missing from the build's folder) is not
// replaced by an empty file: the generation fails, names the row, and writes no package.
TEST(SampleGenerator, AMissingCompiledProgramFailsTheGeneration) {
  TempDir dir;
  std::vector<hxSampleRow> rows = hxSampleManifest();
  for (hxSampleRow& row : rows) {
    if (row.content == hxSampleContentCompiledProgram) row.make = noBytes;
  }
  std::string message;
  EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitFailed);
  EXPECT_NE(message.find("engine/shaders/postprocess/postprocess.vso_hlsl"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(dir.file("package")));
  EXPECT_FALSE(fs::exists(dir.file("package.hxsample-new")));
}

TEST(SampleGenerator, RefusesAManifestBeforeWritingAnything) {
  // The logical names the readers limit: a shader's whole name (the cache adds "_hlsl"), and the
  // base name of a shader set's variant (the name without its variant suffix).
  const std::string shader250 = "engine/shader/" + std::string(250 - 18, 's') + ".pso";
  const std::string set202 = "engine/set/" + std::string(202 - 11, 'b');
  const std::string entity63(63, 'e'), path255(255, 'p');
  struct Case {
    const char* name;
    std::vector<hxSampleRow> rows;
    bool accepted;
  };
  const Case cases[] = {
      {"shader name at its limit", {{shader250 + "_hlsl", "", "", "", hxSampleNameShader, noBytes}}, true},
      {"shader name over it", {{"x" + shader250 + "_hlsl", "", "", "", hxSampleNameShader, noBytes}}, false},
      {"shader without its platform suffix", {{shader250, "", "", "", hxSampleNameShader, noBytes}}, false},
      {"set name at its limit", {{set202 + "_depth.pso_hlsl", "", "", "", hxSampleNameShaderSet, noBytes}}, true},
      {"set name at its limit, longest variant",
       {{set202 + "_forward_dir1_pt0_spot0_lightMap_bakedShadow.pso_hlsl", "", "", "", hxSampleNameShaderSet, noBytes}},
       true},
      {"set name over it", {{set202 + "x_depthStatic.vso_hlsl", "", "", "", hxSampleNameShaderSet, noBytes}}, false},
      {"set file of no variant", {{set202 + "_other.pso_hlsl", "", "", "", hxSampleNameShaderSet, noBytes}}, false},
      {"a path twice", {{"a/b", "", "", "", hxSampleNameFree, noBytes}, {"a/b", "", "", "", hxSampleNameFree, noBytes}}, false},
      {"an absolute path", {{"/etc/x", "", "", "", hxSampleNameFree, noBytes}}, false},
      {"a path leaving the folder", {{"engine/../../x", "", "", "", hxSampleNameFree, noBytes}}, false},
      {"the marker's own name", {{hxSampleMarkerName, "", "", "", hxSampleNameFree, noBytes}}, false},
      {"a row without a writer", {{"a/b", "", "", "", hxSampleNameFree, nullptr}}, false},
      {"entity name at its limit", {{"lvl/a.lvl", "", "", "", hxSampleNameFree, noBytes, {{"entity name", entity63, 63}}}}, true},
      {"entity name over it", {{"lvl/a.lvl", "", "", "", hxSampleNameFree, noBytes, {{"entity name", entity63 + "x", 63}}}}, false},
      {"template path at its limit", {{"lvl/b.ent", "", "", "", hxSampleNameFree, noBytes, {{"path", path255, 255}}}}, true},
      {"template path over it", {{"lvl/b.ent", "", "", "", hxSampleNameFree, noBytes, {{"path", path255 + "x", 255}}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string message;
    EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), c.rows, &message),
              c.accepted ? hxSampleExitOk : hxSampleExitFailed);
    EXPECT_EQ(fs::exists(dir.file("package")), c.accepted) << message;
    if (!c.accepted) {
      EXPECT_NE(message.find(c.rows[0].path.substr(0, 10)), std::string::npos) << message;
    }
  }
  std::string error;
  EXPECT_TRUE(hxSampleCheckRows(hxSampleManifest(), &error)) << error;
}

TEST(SampleGenerator, TheProgramReportsThroughItsExitCode) {
  TempDir dir;
  const std::string program = HX_SAMPLE_PROGRAM;
  std::string said;  // what the last run printed, both streams
  const auto run = [&](const std::string& args) {
    const int status = std::system((program + " " + args + " >'" + dir.file("said.txt") + "' 2>&1").c_str());
    const std::vector<uint8_t> text = readFileBytes(dir.file("said.txt"));
    said.assign(text.begin(), text.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("'" + dir.file("package") + "'"), 0);
  EXPECT_NE(said.find("no package was there"), std::string::npos) << said;
  EXPECT_EQ(run("'" + dir.file("package") + "'"), 0);  // its own package again, kept as it is
  EXPECT_NE(said.find(dir.file("package") + " kept: "), std::string::npos) << said;
  ASSERT_TRUE(dir.write("user/file", bytesOf("mine")));
  EXPECT_EQ(run("'" + dir.file("user") + "'"), 2);
  // A file is no package to start the game on: a failure, with the reason.
  ASSERT_TRUE(dir.write("file", bytesOf("mine")));
  EXPECT_EQ(run("'" + dir.file("file") + "'"), 1);
  EXPECT_NE(said.find(dir.file("file") + " is a file, not a folder"), std::string::npos) << said;
  EXPECT_EQ(run(""), 1);
}

// An argument that starts with '-' is an option, never a package folder: --help prints the usage
// and succeeds; any other option is refused with the usage, as a failure the set-up scripts stop
// on (exit code 1: 2 would tell them a user's package is there to start the game on). Neither
// writes a file where it runs.
TEST(SampleGenerator, TheProgramTakesNoOptionForItsFolder) {
  struct Case {
    const char* args;
    int code;
    bool usageOnStdout, usageOnStderr;
  };
  const Case cases[] = {
      {"--help", 0, true, false},
      {"--lsit", 1, false, true},
      {"-o", 1, false, true},
      {"--help extra", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    const std::string command = "cd '" + dir.path() + "' && " + HX_SAMPLE_PROGRAM + " " + c.args +
                                " >'" + dir.file("out.txt") + "' 2>'" + dir.file("err.txt") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    const std::vector<uint8_t> out = readFileBytes(dir.file("out.txt")), err = readFileBytes(dir.file("err.txt"));
    const auto usage = [](const std::vector<uint8_t>& text) {
      return std::string(text.begin(), text.end()).find("usage: hxsample <package folder>") != std::string::npos;
    };
    EXPECT_EQ(usage(out), c.usageOnStdout);
    EXPECT_EQ(usage(err), c.usageOnStderr);
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      written += entry.path().filename() != "out.txt" && entry.path().filename() != "err.txt";
    EXPECT_EQ(written, 0u) << "nothing is written";
  }
}

// The lines of text between the line begin and the line end (each with its newline); false when
// either line is missing.
bool linesBetween(const std::string& text, const std::string& begin, const std::string& end, std::string* out) {
  const size_t from = text.find("\n" + begin + "\n");
  if (from == std::string::npos) return false;
  const size_t start = from + begin.size() + 2;
  const size_t to = text.find("\n" + end + "\n", start - 1);
  if (to == std::string::npos) return false;
  *out = text.substr(start, to + 1 - start);
  return true;
}

// tools/sample/README.md lists every file of the package: the listing between its marker lines is
// the one the manifest makes (tools/sample-readme.sh writes it there from `hxsample --list`), it
// names every row's file under its folder's heading, and a row outside the folders the listing
// describes is refused, naming the row.
TEST(SampleGenerator, TheReadmeListsEveryFileOfThePackage) {
  const std::vector<hxSampleRow>& rows = hxSampleManifest();
  std::string listing, fault;
  ASSERT_TRUE(hxSampleListing(rows, &listing, &fault)) << fault;
  size_t counted = 0;
  for (size_t at = listing.find("\n## "); at != std::string::npos; at = listing.find("\n## ", at + 1)) {
    const size_t open = listing.find(" (", at);
    counted += std::strtoul(listing.c_str() + open + 2, nullptr, 10);
  }
  EXPECT_EQ(counted, rows.size());
  for (const hxSampleRow& row : rows) {
    // Its heading is the longest folder of the path that has one; the file follows it, in quotes.
    size_t heading = std::string::npos;
    std::string file;
    for (size_t slash = row.path.find('/'); slash != std::string::npos; slash = row.path.find('/', slash + 1)) {
      const size_t found = listing.find("\n## " + row.path.substr(0, slash) + "/ (");
      if (found != std::string::npos) heading = found, file = row.path.substr(slash + 1);
    }
    ASSERT_NE(heading, std::string::npos) << row.path;
    const size_t next = listing.find("\n## ", heading + 1);
    const size_t named = listing.find("`" + file + "`", heading);
    EXPECT_TRUE(named != std::string::npos && named < next) << row.path;
  }

  std::ifstream in(HX_SAMPLE_README, std::ios::binary);
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string listed;
  ASSERT_TRUE(linesBetween(readme, hxSampleListingBegin, hxSampleListingEnd, &listed))
      << HX_SAMPLE_README << " lacks the lines " << hxSampleListingBegin << " and " << hxSampleListingEnd;
  if (listed != listing) {
    size_t line = 1, at = 0;
    while (at < listed.size() && at < listing.size() && listed[at] == listing[at]) line += listed[at++] == '\n';
    ADD_FAILURE() << HX_SAMPLE_README << "'s listing differs from the manifest's from its line " << line
                  << " on: run tools/sample-readme.sh";
  }

  TempDir dir;
  const std::string printed = dir.file("listing.md");
  ASSERT_EQ(std::system((std::string(HX_SAMPLE_PROGRAM) + " --list > '" + printed + "'").c_str()), 0);
  EXPECT_EQ(readFileBytes(printed), std::vector<uint8_t>(listing.begin(), listing.end()));

  std::vector<hxSampleRow> outside = {rows.front(), {"tools/x.txt", "", "", "", hxSampleNameFree, noBytes}};
  EXPECT_FALSE(hxSampleListing(outside, &listing, &fault));
  EXPECT_NE(fault.find("tools/x.txt"), std::string::npos) << fault;
}

}  // namespace
