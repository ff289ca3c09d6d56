// The golden tests' runner. Before anything starts SDL (the GL back end does, at the first
// device), it picks SDL's offscreen video driver, so a GL context needs no display, and runs
// llvmpipe on two threads, as on CI's machine (the pictures are the same at any thread count; the
// time is CI's); either stays as the environment sets it. It registers the GL back end; each case
// that needs GL makes its own device and context (PixelsTest in golden.h).
//
// test_pixels --gl-strings prints the GL_RENDERER and GL_VERSION of the context the back end
// makes here (nothing without one) for tools/update-goldens.sh, which writes goldens only on the
// pinned Mesa.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/context.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/gpu.h"
#include "tests/pixels/golden.h"

namespace {

int printGlStrings() {
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  if (createPixelsDevice(&device, &context) != hxGpuOk) return 1;
  if (hxGlExecutor* gl = hxGlExecutor::of(device)) {
    const GLubyte* renderer = gl->functions().GetString(GL_RENDERER);
    const GLubyte* version = gl->functions().GetString(GL_VERSION);
    std::printf("GL_RENDERER=%s\nGL_VERSION=%s\n", renderer ? reinterpret_cast<const char*>(renderer) : "",
                version ? reinterpret_cast<const char*>(version) : "");
  }
  context->release();
  device->release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  hxGpuGlRegister();
  if (argc == 2 && std::strcmp(argv[1], "--gl-strings") == 0) return printGlStrings();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
