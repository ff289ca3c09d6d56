// Every program the build compiles, the engine's (what hxsample ships) and the tests' own, made
// into a GL program by the back end: each links, and its active resources agree with the tables
// its container carries, so none of them is refused as not drawable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/gl/gl_executor.h"
#include "tests/pixels/golden.h"
#include "tests/support/compiled_program.h"

namespace {

namespace fs = std::filesystem;

using CompiledPrograms = PixelsTest;

TEST_F(CompiledPrograms, EveryProgramLinksAndAgreesWithItsTables) {
  std::vector<fs::path> files;
  for (const char* root : {HX_SHADER_DIR, HX_PIXELS_PROGRAMS}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && entry.path().string().ends_with("_hlsl")) files.push_back(entry.path());
    }
  }
  ASSERT_GT(files.size(), 90u);  // the engine's programs are all there
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<uint8_t> payload = hxTestCompiledProgram(file.string());
    ASSERT_FALSE(payload.empty());
    const bool vertex = file.string().ends_with(".vso_hlsl");
    hxGpuShader* shader = nullptr;
    if (vertex) {
      hxGpuVertexShader* s = nullptr;
      ASSERT_EQ(device->createVertexShader(payload.data(), payload.size(), &s), hxGpuOk);
      shader = s;
    } else {
      hxGpuPixelShader* s = nullptr;
      ASSERT_EQ(device->createPixelShader(payload.data(), payload.size(), &s), hxGpuOk);
      shader = s;
    }
    hxGlExecutor* executor = hxGlExecutor::of(shader);
    ASSERT_NE(executor, nullptr);
    EXPECT_NE(executor->program(shader), nullptr);
    shader->release();
  }
}

}  // namespace
