// A fresh temporary folder per test, removed with everything in it afterwards.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A whole file's bytes (empty when it cannot be read), read at once: a byte-wise read of the
// sample package's megabytes is slow under the sanitizers.
std::vector<uint8_t> readFileBytes(const std::string& path);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending with '/'.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }
  // Writes a file under the folder, creating intermediate folders.
  bool write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  bool write(const std::string& name, const std::string& text) const;
  std::vector<uint8_t> read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

class TempDirTest : public ::testing::Test {
 protected:
  TempDir dir;
};
