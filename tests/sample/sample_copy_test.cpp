// The package the played cases copy beside their executables is the tests' own scratch folder: a
// run that finds there what a stopped run left (a part of a package without its marker, with the
// files a damaged-content case wrote into it; a copy killed half way) puts a whole package in its
// place and says so in one line, instead of refusing the folder on every run after.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/sample/sample_package.h"
#include "tests/sample/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tools/sample/generator.h"

namespace {

namespace fs = std::filesystem;

// HX_SAMPLE_PACKAGE names another package while the object lives, then what it named before.
class SuitePackageAs {
 public:
  explicit SuitePackageAs(const std::string& folder) {
    const char* before = std::getenv("HX_SAMPLE_PACKAGE");
    had_ = before != nullptr;
    if (had_) before_ = before;
    setenv("HX_SAMPLE_PACKAGE", folder.c_str(), 1);
  }
  ~SuitePackageAs() {
    if (had_)
      setenv("HX_SAMPLE_PACKAGE", before_.c_str(), 1);
    else
      unsetenv("HX_SAMPLE_PACKAGE");
  }

 private:
  bool had_ = false;
  std::string before_;
};

// The files of a package by name, so that a difference reads as the files that differ.
std::string fileNames(const std::map<std::string, std::vector<uint8_t>>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) names += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return names;
}

TEST(SampleCopy, ARunAfterAStoppedOneRecoversWithOneLine) {
  struct Case {
    const char* name;
    bool packageBefore;  // a whole package in the folder before
    bool damagedFiles;   // the files damaged-content cases write, in a folder without a marker
    bool killHalfWay;    // a copy killed after half its files
    const char* line;    // what the next run says, after the folder's path
  };
  const Case cases[] = {
      {"damaged files without a marker", false, true, false,
       " held content not made by hxsample (no .generated-sample): replaced\n"},
      {"a copy killed half way over a whole package", true, false, true,
       ".hxsample-new, left by a run that did not finish\n"},
      {"a copy killed half way where there was none", false, false, true,
       ".hxsample-new, left by a run that did not finish\n"},
  };
  // Four files in nested folders stand for the suite's package: what a stopped copy leaves does
  // not depend on the files.
  TempDir suite;
  ASSERT_TRUE(suite.write(std::string("package/") + hxSampleMarkerName, std::string(hxSampleMarkerText)));
  for (const char* file : {"engine/first.bin", "engine/shaders/second.bin", "action/third.bin", "action/ai/fourth.bin"})
    ASSERT_TRUE(suite.write(std::string("package/") + file, std::string("bytes of ") + file));
  const auto whole = samplePackageFiles(suite.file("package"));
  const SuitePackageAs suitePackage(suite.file("package"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.file("package");
    std::string message;
    if (c.packageBefore) {
      ASSERT_TRUE(freshSamplePackage(folder, &message)) << message;
    }
    if (c.damagedFiles) {
      ASSERT_TRUE(dir.write("package/action/ai/sample_grunt/sample_grunt.bt", std::string("not a tree (")));
      ASSERT_TRUE(dir.write("package/action/level/level_1/level_1_2/level/level.lvl", std::string("not a level (")));
    }
    const auto before = samplePackageFiles(folder);
    if (c.killHalfWay) {
      const pid_t child = fork();
      ASSERT_NE(child, -1);
      if (child == 0) {
        int copied = 0;
        std::string ignored;
        freshSamplePackage(folder, &ignored, [&] {
          if (++copied == 2) raise(SIGKILL);
        });
        std::_Exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy was killed half way";
      // The folder holds what it held before: the kill left no part of a package there.
      const auto after = samplePackageFiles(folder);
      EXPECT_TRUE(after == before) << fileNames(after);
      EXPECT_EQ(fs::exists(folder), c.packageBefore);
    }
    message.clear();
    EXPECT_TRUE(freshSamplePackage(folder, &message)) << message;
    const std::string said = std::string("hxsample: ") + (c.killHalfWay ? "removed " : "") + folder + c.line;
    EXPECT_EQ(message, said);
    const auto now = samplePackageFiles(folder);
    EXPECT_TRUE(now == whole) << fileNames(now);
    EXPECT_FALSE(fs::exists(folder + ".hxsample-new"));
    EXPECT_FALSE(fs::exists(folder + ".hxsample-old"));
  }
}

}  // namespace
