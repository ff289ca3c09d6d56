// The user's save folder inside a fresh temporary folder, with a locked heap of its own for the
// blocks the save-file reader returns. Files are named relative to the save folder.
#pragma once
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "tests/support/temp_dir.h"

class SaveFolderTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void put(const std::string& file, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(dir.write(folder_ + file, bytes)); }
  bool has(const std::string& file) const { return dir.exists(folder_ + file); }
  std::vector<uint8_t> bytesOf(const std::string& file) const { return dir.read(folder_ + file); }
  // Empties the save folder.
  void clearFolder();

  hxLockedHeap heap_{};
  std::string folder_;  // the save folder below dir

 private:
  std::vector<uint8_t> region_;
};
