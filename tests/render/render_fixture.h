// A heap over a private region, a software device with its wrapper, and the engine log captured:
// what every renderer test starts from; ContentTest adds a file system over a temporary folder.
// At the end they check that the test gave back every heap block and left no device object
// alive.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"

class RenderTest : public LogCaptureTest {
 protected:
  RenderTest() : testHeap_(8u << 20), heap(testHeap_.get()) {
    hxGpuDevice* gpu = nullptr;
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &gpu, nullptr, &context);
    device = hxGfxDevice::create(heap, gpu);
    freeAtStart_ = testHeap_.freeBytes();
  }

  ~RenderTest() override {
    EXPECT_EQ(testHeap_.freeBytes(), freeAtStart_) << "heap blocks were not given back";
    hxGfxDevice::destroy(device);
    context->release();
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u) << "device objects were left alive";
  }

  // Replays and empties list with the call log on, then unbinds what it bound (the context
  // holds references on bound objects); returns the log.
  std::string replayed(hxRenderCommandList* list) {
    hxGfxContext wrapper = {context};
    context->clearCallLog();
    context->setCallLog(true);
    list->replay(device, &wrapper);
    const std::string logged = context->callLog();
    context->setCallLog(false);
    context->clearState();
    list->size = 0;
    return logged;
  }

 private:
  TestHeap testHeap_;
  uint64_t freeAtStart_ = 0;

 protected:
  hxHeap* heap;
  hxGfxDevice* device = nullptr;
  hxGpuContext* context = nullptr;
};

// RenderTest with content: a file system whose "engine" drive is a fresh temporary folder.
class ContentTest : public RenderTest {
 protected:
  ContentTest() : region_(1u << 20) {
    files.startup(region_.data(), region_.size(), nullptr, (dir.path() + "engine/").c_str());
  }
  ~ContentTest() override { files.shutdown(); }

  // Writes a file under the drive: "engine/x" is read back by the virtual path "engine/x".
  void write(const std::string& virtualPath, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dir.write(virtualPath, bytes)) << virtualPath;
  }

  TempDir dir;
  hxFileSystem files;

 private:
  std::vector<uint8_t> region_;
};
