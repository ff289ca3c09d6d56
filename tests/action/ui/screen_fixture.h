// What the game screens' tests stand on: a graphics engine over the software device with an
// "action" drive in a temporary folder holding small atlases (the icon atlases, the six pad
// atlases and the keyboard atlas; anything else is missing and gives the texture cache's empty
// record), a UI context with a 1334 x 750 design and screen size, the audio manager on the sound
// stand-in's capture sink with fabricated UI sounds, an emitter set whose listener stands at
// (1, 2, 3), and an input system the test fills, with a pad provider whose glyph kind and
// binding answers are the test's.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "action/ui/button_prompt_icon.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/input_system.h"
#include "engine/core/job_system.h"
#include "engine/core/thread_table.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "platform/os/system.h"
#include "platform/sound/sound.h"
#include "tools/content/audio_files.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/texture_file.h"

class ScreenTest : public EngineTest {
 protected:
  static constexpr float kWhite[4] = {1, 1, 1, 1};

  void SetUp() override {
    files.mount(files.createFileDrive((dir.path() + "action").c_str(), 1, 1));
    for (const char* atlas : kAtlases) writeAtlas(atlas);
    for (const char* atlas : hxButtonPromptIcon::kPadAtlasNames) writeAtlas(atlas);
    writeAtlas(hxButtonPromptIcon::kKeyboardAtlasName);
    for (const char* sound : kSounds)
      write(std::string("action/audio/sfx/ui/") + sound + "/" + sound + ".ado", AdoFile{}.bytes());
    ASSERT_TRUE(start());
    region_ = std::aligned_alloc(64, kHeapBytes);
    hxHeap::create(&context.heap, region_, kHeapBytes);
    context.gfxEngine = engine.get();
    context.designSize = {1334, 750};
    context.screenSize = {1334, 750};
    hxUIInsets = {0, 0, 0, 0};

    const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
    hxSndSetSink(&capture);
    hxOsOverrideSystemInfo(0, 0, 2);
    hxThreadTable::init(&table_);
    hxJobSystem::init(jobs_.get(), &table_, jobRegion_, sizeof(jobRegion_));
    ASSERT_TRUE(audio->init(audioA_.data(), audioA_.size() * 8, audioB_.data(), audioB_.size() * 8, &files,
                            jobs_.get()));
    audioStarted_ = true;
    target = hxAudioEmitterSet::create(audio.get());
    ASSERT_NE(target, nullptr);
    target->listenerPosition[0] = 1;
    target->listenerPosition[1] = 2;
    target->listenerPosition[2] = 3;

    hxInputSystem::reset(input.get());
    gPadKind = 2;
    gBinding.clear();
  }
  void TearDown() override {
    if (target) hxAudioEmitterSet::destroy(target);
    if (audioStarted_) audio->shutdown();
    hxJobSystem::shutdown(jobs_.get());
    hxOsOverrideSystemInfo(0, 0, 0);
    hxSndSetSink(nullptr);
    hxUIInsets = {0, 0, 0, 0};
    if (region_) {
      hxHeap::destroy(&context.heap);
      std::free(region_);
    }
  }

  void writeAtlas(const std::string& name) {
    write(name + "_win_d3d", TextureFile::laidOut(hxTextureKind2D, 4, 4, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
  }

  // The pad provider: every answer from the test's globals.
  static inline uint32_t gPadKind = 2;
  static inline std::vector<uint32_t> gBinding;
  void installProvider(bool withKind = true) {
    input->provider = {};
    if (withKind) input->provider.getPadKind = [](void*, uint32_t) { return gPadKind; };
    input->provider.claimsPad = [](void*, uint32_t pad) { return pad == 0; };
    input->provider.getDigitalActionCodes = [](void*, uint32_t, uint32_t, uint32_t, uint32_t* codes,
                                               uint32_t capacity) {
      uint32_t n = 0;
      for (; n < gBinding.size() && n < capacity; ++n) codes[n] = gBinding[n];
      return n;
    };
  }
  // A stored binding of action 0 with the codes, in an active set 0.
  void bind(const std::vector<uint32_t>& codes) {
    input->digitalActionCount = 0;
    input->actionSetCount = 0;
    hxInputSystem::setActionBinding(input.get(), "a", 0, uint32_t(codes.size()), codes.data());
    const uint32_t action = 0;
    hxInputSystem::addActionSet(input.get(), "s", 1, &action, 0, nullptr);
    input->padActions[0].activeSet = 0;
  }

  uint32_t references(const char* name) {
    hxTexture* t = engine->textureCache.get(name);
    const uint32_t key = t->key;
    engine->textureCache.release(t);
    auto* entry = engine->textureCache.textures.find(key);
    return entry ? entry->referenceCount : 0;
  }

  static constexpr const char* kAtlases[] = {"action/UI/hud_icon/hud_icon.tex", "action/UI/hud_icon2/hud_icon2.tex"};
  static constexpr const char* kSounds[] = {"ui_confirm", "ui_error", "ui_select", "ui_grade_1", "ui_grade_2"};

  static constexpr uint64_t kHeapBytes = 1 << 20;
  hxUIContext context{};
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};
  std::unique_ptr<hxAudioManager> audio{new hxAudioManager};
  hxAudioEmitterSet* target = nullptr;

 private:
  void* region_ = nullptr;
  bool audioStarted_ = false;
  hxThreadTable table_;
  std::unique_ptr<hxJobSystem> jobs_{new hxJobSystem};
  alignas(16) unsigned char jobRegion_[4096];
  std::vector<uint64_t> audioA_ = std::vector<uint64_t>(1024 * 1024 / 8);
  std::vector<uint64_t> audioB_ = std::vector<uint64_t>(128 * 1024 / 8);
};
