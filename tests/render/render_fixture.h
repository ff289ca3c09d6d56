// A heap over a private region, a software device with its wrapper, and the engine log captured:
// what every renderer test starts from. At the end it checks that the test gave back every
// heap block and left no device object alive.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/gfx_device.h"
#include "tests/support/log_capture.h"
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

 private:
  TestHeap testHeap_;
  uint64_t freeAtStart_ = 0;

 protected:
  hxHeap* heap;
  hxGfxDevice* device = nullptr;
  hxGpuContext* context = nullptr;
};
