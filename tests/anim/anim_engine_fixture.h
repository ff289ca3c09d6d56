// An animation engine over regions of its own whose files are read from a temporary "anim"
// drive, for the tests of the engine, its caches and what it reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/core/file_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

class AnimEngine : public LogCaptureTest {
 protected:
  static constexpr uint64_t kHeapBytes = 4u << 20;
  static constexpr uint64_t kScratchBytes = 64u << 10;

  AnimEngine()
      : heapRegion_(std::aligned_alloc(64, kHeapBytes)),
        scratchRegion_(std::aligned_alloc(64, kScratchBytes)),
        filesRegion_(1u << 20) {
    files.startup(filesRegion_.data(), filesRegion_.size(), nullptr, (dir.path() + "anim/").c_str());
  }
  ~AnimEngine() override {
    if (engine.heap.mspace) hxAnimEngine::shutdown(&engine);
    files.shutdown();
    std::free(heapRegion_);
    std::free(scratchRegion_);
  }

  bool start() {
    return hxAnimEngine::startup(&engine, heapRegion_, kHeapBytes, scratchRegion_, kScratchBytes, &files,
                                 reinterpret_cast<hxJobSystem*>(&jobs_));
  }
  // Read back as "anim/<name>".
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dir.write("anim/" + name, bytes));
  }

  TempDir dir;
  hxFileSystem files;
  hxAnimEngine engine;
  int jobs_ = 0;  // stands for the job system: only its address is kept
  void* heapRegion_;
  void* scratchRegion_;

 private:
  std::vector<uint8_t> filesRegion_;
};
