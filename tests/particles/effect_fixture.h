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

// The heaps an animation engine and an effect manager of a test run over (blocks freed with
// their owner), and the start and stop that wire both to a started graphics engine.
struct EffectRegions {
  static constexpr uint64_t kEffectHeapBytes = 2u << 20;
  static constexpr uint64_t kAnimHeapBytes = 2u << 20;
  static constexpr uint64_t kScratchBytes = 64u << 10;

  EffectRegions() = default;
  EffectRegions(const EffectRegions&) = delete;
  EffectRegions& operator=(const EffectRegions&) = delete;
  ~EffectRegions() {
    std::free(effect);
    std::free(anim);
    std::free(scratch);
  }

  // Starts anim and manager (its effects heap, its shaders and layouts), wired to gfx and files.
  bool start(hxAnimEngine* animEngine, hxParticleEffectManager* manager, hxGfxEngine* gfx, hxFileSystem* files) {
    if (!hxAnimEngine::startup(animEngine, anim, kAnimHeapBytes, scratch, kScratchBytes, files, nullptr)) return false;
    if (!manager->createHeap(effect, kEffectHeapBytes)) return false;
    manager->gfx = gfx;
    manager->animEngine = animEngine;
    manager->fileSystem = files;
    manager->init();
    return true;
  }
  static void stop(hxAnimEngine* animEngine, hxParticleEffectManager* manager) {
    manager->shutdown();
    manager->destroyHeap();
    hxAnimEngine::shutdown(animEngine);
  }

  void* effect = std::aligned_alloc(64, kEffectHeapBytes);
  void* anim = std::aligned_alloc(64, kAnimHeapBytes);
  void* scratch = std::aligned_alloc(64, kScratchBytes);
};

class EffectTest : public EngineTest {
 protected:
  EffectTest() {
    EXPECT_TRUE(start());
    EXPECT_TRUE(regions_.start(&anim, &manager, engine.get(), &files));
  }
  ~EffectTest() override {
    EXPECT_EQ(manager.resources.map.count, 0u) << "effect resources were left cached";
    EffectRegions::stop(&anim, &manager);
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
  EffectRegions regions_;  // freed once the destructor has stopped both engines
};
