// The generated package (one for the process, read only) mounted on a file system, with the
// entity manager and the world manager over it, for the tests that read its levels and templates
// back with the engine's readers.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/core/file_system.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world_manager.h"
#include "tests/sample/sample_package.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

class SamplePackageTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, nullptr));
    mountSharedSample(&files);
    systems.fileSystem = &files;
    systems.entityManager = &manager;
    manager.init(&systems, heap.get());
    worldManager.init(&systems, heap.get());
    systems.worldManager = &worldManager;
  }
  void TearDown() override { files.shutdown(); }

  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  hxFileSystem files;
  TestHeap heap{16 << 20};
  hxGameEngineSystems systems{};
  hxGameEntityManager manager;
  hxGameWorldManager worldManager;
};
