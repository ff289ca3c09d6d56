// A started graphics engine and animation engine over one file system (whose "engine" drive is a
// fresh temporary folder) and an effect manager over a 2 MiB effects heap of its own, wired to
// both. At the end no resource may be left cached and no device object alive.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/particles/particle_effect.h"
#include "tools/content/clip_writer.h"
#include "tools/content/layer_writer.h"
#include "tools/content/tree_writer.h"
#include "tools/content/effect_writer.h"
#include "tools/content/render_files.h"
#include "tests/render/engine_fixture.h"

// Two joints: "root" at the origin and "tip" two units along x.
inline std::vector<ModelFile::Joint> rig() {
  ModelFile::Joint root;
  root.name = "root";
  ModelFile::Joint tip;
  tip.local = jointAt(2, 0, 0);
  tip.name = "tip";
  return {root, tip};
}

class EffectTest : public EngineTest {
 protected:
  static constexpr uint64_t kEffectHeapBytes = 2u << 20;
  static constexpr uint64_t kAnimHeapBytes = 2u << 20;
  static constexpr uint64_t kScratchBytes = 64u << 10;

  EffectTest()
      : effectRegion_(std::aligned_alloc(64, kEffectHeapBytes)),
        animRegion_(std::aligned_alloc(64, kAnimHeapBytes)),
        scratchRegion_(std::aligned_alloc(64, kScratchBytes)) {
    EXPECT_TRUE(start());
    EXPECT_TRUE(hxAnimEngine::startup(&anim, animRegion_, kAnimHeapBytes, scratchRegion_, kScratchBytes, &files,
                                      nullptr));
    EXPECT_TRUE(manager.createHeap(effectRegion_, kEffectHeapBytes));
    manager.gfx = engine.get();
    manager.animEngine = &anim;
    manager.fileSystem = &files;
    manager.init();
  }
  ~EffectTest() override {
    EXPECT_EQ(manager.resources.map.count, 0u) << "effect resources were left cached";
    manager.shutdown();
    manager.destroyHeap();
    hxAnimEngine::shutdown(&anim);
    std::free(effectRegion_);
    std::free(animRegion_);
    std::free(scratchRegion_);
  }

  // Writes the effect as "engine/fx/<name>" and acquires it.
  hxParticleEffectResource* acquire(const std::string& name, const EffectFile& file) {
    write("engine/fx/" + name, file.bytes());
    return manager.acquireEffect(("engine/fx/" + name).c_str());
  }

  // "engine/m/mesh.mdl", a model of one rig, and "engine/anim/rig.layers", one layer of one
  // state playing a clip over the rig's two joints.
  void writeAnimatedRig() {
    ModelFile model;
    model.skeletons = {rig()};
    write("engine/m/mesh.mdl", model.bytes());
    ClipWriter clip = ClipWriter::laidOut({{0.0f, 2.0f}, {0.0f, 2.0f}});
    clip.length = 2.0f;
    clip.names = {"root", "tip"};
    write("engine/anim/rig.clip", clip.bytes());
    for (const OneClipLayerFile& f : oneClipLayerFiles("engine/anim/rig", "engine/anim/rig.clip", "move"))
      write(f.path, f.bytes);
  }

  hxAnimEngine anim;
  hxParticleEffectManager manager;

 private:
  void* effectRegion_;
  void* animRegion_;
  void* scratchRegion_;
};
