// A graphics engine over regions of its own, with a file system whose "engine" drive is a fresh
// temporary folder (content is written there before start), and the engine log captured. At the
// end the engine is shut down and no device object may be left alive.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "tools/content/shader_files.h"
#include "tools/content/byte_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

class EngineTest : public LogCaptureTest {
 public:
  static constexpr uint64_t kHeapABytes = 16u << 20;
  static constexpr uint64_t kHeapBBytes = 2u << 20;
  static constexpr uint64_t kFrameBytes = 16u << 20;

 protected:
  EngineTest() : engine(new hxGfxEngine), fileRegion_(1u << 20) {
    files.startup(fileRegion_.data(), fileRegion_.size(), nullptr, (dir.path() + "engine/").c_str());
  }

  ~EngineTest() override {
    if (started_) engine->shutdown();
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u) << "device objects were left alive";
    hxGpuClearFaults();
    files.shutdown();
  }

  // Starts the engine over fresh regions; false when start-up failed.
  bool start(uint32_t rendererMode = 2) {
    started_ = engine->init(nullptr, &files, heapA_.get(), kHeapABytes, heapB_.get(), kHeapBBytes, frame_.get(),
                            kFrameBytes, rendererMode);
    return started_;
  }

  void stop() {
    engine->shutdown();
    started_ = false;
  }

  // Writes a content file read back at the virtual path ("engine/...").
  void write(const std::string& virtualPath, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dir.write(virtualPath, bytes)) << virtualPath;
  }

  hxGpuContext* gpu() { return engine->context->context; }
  hxGpuDevice* device() { return engine->device->device; }
  uint64_t frameBase() const { return reinterpret_cast<uint64_t>(frame_.get()); }

  // Replays what was recorded so far with the call log on; returns the log.
  std::string replayLogged() {
    gpu()->clearCallLog();
    gpu()->setCallLog(true);
    engine->recordingList->replay(engine->device, engine->context);
    const std::string logged = gpu()->callLog();
    gpu()->setCallLog(false);
    return logged;
  }

  std::unique_ptr<hxGfxEngine> engine;
  TempDir dir;
  hxFileSystem files;

 private:
  struct Region {
    explicit Region(uint64_t bytes) : p(static_cast<uint8_t*>(std::aligned_alloc(64, bytes))) {}
    ~Region() { std::free(p); }
    uint8_t* get() const { return p; }
    uint8_t* p;
  };
  Region heapA_{kHeapABytes};
  Region heapB_{kHeapBBytes};
  Region frame_{kFrameBytes};
  std::vector<uint8_t> fileRegion_;
  bool started_ = false;
};
