// The camera fixture with a running animation engine and point-list cache over a temporary
// "anim" drive, and the clips and point lists the rail tests name: "move.clip" (the root moves 4
// along x and turns a quarter about y over 2 s), "rest.clip", "long.clip" (a real part of length
// 2), "track.pts" and "other.pts". Rails are made from a track and a clip name.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/camera/camera_rail.h"
#include "engine/core/file_system.h"
#include "engine/framework/level.h"
#include "tools/content/clip_writer.h"
#include "tests/camera/camera_fixture.h"
#include "tools/content/framework_files.h"
#include "tests/support/temp_dir.h"

inline constexpr float kHalf = 0.70710678f;

class CameraRailFixture : public CameraFixture {
 protected:
  static constexpr uint64_t kAnimBytes = 2u << 20;
  static constexpr uint64_t kScratchBytes = 64u << 10;

  void SetUp() override {
    animRegion = std::aligned_alloc(64, kAnimBytes);
    scratchRegion = std::aligned_alloc(64, kScratchBytes);
    filesRegion.resize(1u << 20);
    files.startup(filesRegion.data(), filesRegion.size(), nullptr, (dir.path() + "anim/").c_str());
    ASSERT_TRUE(hxAnimEngine::startup(&engine, animRegion, kAnimBytes, scratchRegion, kScratchBytes, &files, nullptr));
    pointLists.init(&files, pointHeap.get());
    systems.animEngine = &engine;
    systems.linePointsCache = &pointLists;
    CameraFixture::SetUp();
    // The root moves 4 along x and turns a quarter about y over 2 s.
    writeClip("move.clip", {{{0, 0, 0, 1}, {0, 0, 0, 0}}, {{0, kHalf, 0, kHalf}, {2 * kHalf, 0, 2 * kHalf, 0}}});
    writeClip("rest.clip", {{{0, 0, 0, 1}, {0, 0, 0, 0}}, {{0, 0, 0, 1}, {0, 0, 0, 0}}});
    // A real part of length 2 turning a quarter about y, no move.
    writeClip("long.clip", {{{0, 2 * kHalf, 0, 2 * kHalf}, {0, 0, 0, 0}}, {{0, 2 * kHalf, 0, 2 * kHalf}, {0, 0, 0, 0}}});
    ASSERT_TRUE(dir.write("anim/track.pts", pointListFile({{1, 2, 3}, {4, 5, 6}})));
    ASSERT_TRUE(dir.write("anim/other.pts", pointListFile({{7, 8, 9}})));
    animFreeAtStart = animFreeBytes();
  }

  void TearDown() override {
    CameraFixture::TearDown();  // destroys every entity, releasing the rails
    EXPECT_EQ(pointLists.lists.map.count, 0u) << "a point list is still held";
    EXPECT_EQ(engine.clipCache.assets.map.count, 0u) << "a clip is still held";
    EXPECT_EQ(animFreeBytes(), animFreeAtStart);
    hxAnimEngine::shutdown(&engine);
    files.shutdown();
    std::free(animRegion);
    std::free(scratchRegion);
  }

  void writeClip(const char* name, std::vector<hxDualQuat> keys) {
    ClipWriter clip = ClipWriter::laidOut({{0.0f, 2.0f}});
    clip.length = 2.0f;
    clip.names = {"root"};
    for (size_t i = 0; i < keys.size(); ++i) clip.keys[i].value = keys[i];
    ASSERT_TRUE(dir.write(std::string("anim/") + name, clip.bytes()));
  }

  hxGameEntityComponentCameraRail* makeRail(const char* track, const char* clip, Matrix4x4 at = hxMatrix4x4Identity()) {
    railEntity = make("rail");
    auto* rail = addComponent<hxGameEntityComponentCameraRail>(railEntity, TypeCameraRail, 0x7261696c,
                                                               {stringProperty(track), stringProperty(clip)});
    railEntity->endAddingComponents();
    EXPECT_TRUE(railEntity->setWorldTransform(at));
    return rail;
  }

  uint64_t animFreeBytes() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&engine.heap, &stats));
    return stats.freeBytes;
  }

  TempDir dir;
  std::vector<uint8_t> filesRegion;
  hxFileSystem files;
  hxAnimEngine engine;
  void* animRegion = nullptr;
  void* scratchRegion = nullptr;
  TestHeap pointHeap{1 << 16};
  hxLinePointsCache pointLists;
  uint64_t animFreeAtStart = 0;
  hxGameEntity* railEntity = nullptr;
};
