// hxEngineConfig: what engine start-up, window creation and the game's init are given. The
// entry point fills it on its stack; nothing reads it after start-up. The engine makes one
// allocation of the sum of the region sizes and carves the regions from it back to back, in
// the order below, whether or not a region has a receiver.
#pragma once
#include <cstdint>

enum hxEngineRegion : uint32_t {
  hxRegionJobHeap,
  hxRegionFileSystemHeap,
  hxRegionPointListHeap,
  hxRegionGfxHeapA,
  hxRegionGfxHeapB,
  hxRegionGfxFrameAllocators,  // one half per frame allocator
  hxRegionUnused7,
  hxRegionAnimHeap,
  hxRegionAnimScratch,
  hxRegionPhysicsHeap,
  hxRegionParticleHeap,
  hxRegionAudioHeapA,
  hxRegionAudioHeapB,
  hxRegionBehaviorTreeHeap,
  hxRegionScript,
  hxRegionMenuHeap,
  hxRegionUIContextHeap,
  hxRegionGameHeap,
  hxRegionComponentChainHeap,
  hxRegionUnused20,
  hxRegionUnused21,
  hxRegionCount
};

struct hxEngineConfig {
  const char* enginePackagePath;  // null: no engine package (the game's onNoEnginePackage runs)
  uint64_t regionSizes[hxRegionCount];
  int32_t windowX, windowY;  // client origin
  int32_t windowWidth, windowHeight;  // client size
  uint32_t createWindow;  // 0: no window is created, windowHandle is used
  uint32_t useConsole;
  uint32_t rendererMode;  // handed to the graphics engine
  void* windowHandle;
  void* instance;
  const char* title;  // window title and window-class name
  uint32_t platformValues[3];  // read only by the game's init
};
