// The golden tests' runner. Before anything starts SDL (the GL back end does, at the first
// device), it picks SDL's offscreen video driver, so a GL context needs no display, and runs
// llvmpipe on two threads, as on CI's machine (the pictures are the same at any thread count; the
// time is CI's); either stays as the environment sets it. Each case that needs GL makes its own
// device and context (PixelsTest in golden.h).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
