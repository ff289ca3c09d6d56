// The game started on the generated package as the program starts it: the one static game
// object through the application entry, the window under the X server, the clock stepping 1/60 s
// per frame, the sound stand-in's capture sink, the offline Steam stand-in and a temporary save
// folder, with the engine log captured. The test acts on the main thread between frames only
// (after a frame tick returns, before the next one starts): it reads state there and pulls 1/60 s
// of sound after every frame. The menu must come up on the level's camera with its screen built
// and drawn from the generated atlases, its music must sound, and no file may be missing or
// refused: that is what shows the package holds everything the menu loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "action/game_action.h"
#include "action/game_state_main_menu.h"
#include "engine/audio/audio_backend.h"
#include "engine/camera/camera_component.h"
#include "engine/core/fourcc.h"
#include "engine/framework/component.h"
#include "engine/framework/world.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/shared_resources.h"
#include "engine/shell/app_main.h"
#include "engine/shell/app_window.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gpu.h"
#include "tests/support/frame_clock.h"
#include "platform/os/folders.h"
#include "platform/sound/sound.h"
#include "tests/support/log_capture.h"
#include "tests/sample/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_level.h"

namespace {

constexpr uint32_t kFramesPerPull = 800;  // 1/60 s at the capture sink's 48 kHz
constexpr int kMusicWithin = 120;         // frames
constexpr int kCallLogFrame = 4;          // the frame whose draw calls are logged
constexpr float kSilence = 1.0e-4f;

// What the between-frame steps saw.
struct Seen {
  int frames = 0;
  bool menuOnTop = false;
  bool screenBuilt = false;
  bool levelCamera = false;
  int firstSoundFrame = 0;  // 0: silent so far
  float peak = 0.0f;
  std::string callLog;
  std::vector<std::string> atlasViews;  // the views of the screen's atlases, by device name
  std::string transparentBlend, transparentDepth;  // the transparent pass's states, by device name
  std::string toneMapBuffer;                       // b4's buffer, by device name
  float toneMap[12] = {};                          // what b4 held after the logged frame
};

class BootGame;
extern BootGame gGame;

class BootGame final : public hxGameAction {
 public:
  bool init(const hxEngineConfig* config) override {
    const bool started = hxGameAction::init(config);
    // The window's frame callback is wrapped, so the test's step runs on the main thread
    // between frames.
    hxAppWindowTable* windows = hxAppWindows();
    if (started && windows->count == 1) {
      frameTick_ = windows->listeners[0].onFrame;
      windows->listeners[0].onFrame = [](void* user) {
        gGame.frameTick_(user);
        FrameClock::nextFrame();
        gGame.betweenFrames();
      };
    }
    return started;
  }

  Seen seen;

 private:
  void betweenFrames();
  void (*frameTick_)(void*) = nullptr;
};

BootGame gGame;  // the one game object of the process, as the program holds it

const char* const kAtlases[] = {
    "action/UI/main_menu_1/main_menu_1.tex",
    "action/UI/main_menu_text_en_1/main_menu_text_en_1.tex",
};

void BootGame::betweenFrames() {
  const int frame = ++seen.frames;
  std::vector<float> sound(2 * kFramesPerPull);
  hxSndRender(audioManager.device->engine, kFramesPerPull, sound.data());
  for (float s : sound) seen.peak = std::max(seen.peak, std::fabs(s));
  if (!seen.firstSoundFrame && seen.peak > kSilence) seen.firstSoundFrame = frame;

  hxGpuContext* gpu = gfxEngine.context->context;
  if (frame == 1) {
    auto* menu = dynamic_cast<hxGameStateMainMenu*>(topState());
    seen.menuOnTop = menu != nullptr;
    if (menu) {
      seen.screenBuilt = menu->screen.built != 0;
      hxGameEntity* entity = menu->world ? menu->world->getEntity("Camera_1") : nullptr;
      hxGameEntityComponent* component = entity ? entity->getComponent(hxFourCC("_cam")) : nullptr;
      seen.levelCamera = component && component->type == TypeCamera &&
                         menu->frameCamera() == static_cast<hxGameEntityComponentCamera*>(component)->getCamera();
    }
    for (const char* atlas : kAtlases) {
      hxTexture* texture = gfxEngine.textureCache.get(atlas);
      seen.atlasViews.push_back(texture && texture->view ? texture->view->name() : "");
      if (texture) gfxEngine.textureCache.release(texture);
    }
  }
  if (frame == kCallLogFrame - 1) {
    gpu->clearCallLog();
    gpu->setCallLog(true);
  }
  if (frame == kCallLogFrame) {
    seen.callLog = gpu->callLog();
    gpu->setCallLog(false);
    const hxGfxSharedResources& shared = gfxEngine.shared;
    seen.transparentBlend = shared.blendStates[7]->name();
    seen.transparentDepth = shared.depthStencilStates[2]->name();
    const hxGpuBuffer* toneMap = shared.constantBuffers[hxConstantsToneMap]->buffer;
    seen.toneMapBuffer = toneMap->name();
    std::memcpy(seen.toneMap, toneMap->data(), std::min<size_t>(sizeof(seen.toneMap), toneMap->dataSize()));
  }
  if ((seen.firstSoundFrame && frame >= kCallLogFrame) || frame >= kMusicWithin) hxAppCloseAllWindows();
}

TEST(SampleBoot, TheGameReachesTheMainMenuOnTheGeneratedPackage) {
  // The package goes where start-up looks for it: beside the executable.
  std::string message;
  ASSERT_TRUE(freshSampleBesideExecutable(&message)) << message;
  TempDir saves;
  setenv("XDG_DATA_HOME", saves.path().c_str(), 1);
  unsetenv("HX_QUALITY");  // the call log below is the default level's
  const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&capture);
  FrameClock::install();
  LogCapture log;

  EXPECT_EQ(hxAppMain(&gGame), 0);
  FrameClock::remove();

  const Seen& seen = gGame.seen;
  EXPECT_TRUE(seen.menuOnTop);
  EXPECT_TRUE(seen.screenBuilt);
  EXPECT_TRUE(seen.levelCamera) << "the frame is drawn with Camera_1's camera";
  EXPECT_GT(seen.firstSoundFrame, 0) << "the menu music sounds within " << kMusicWithin << " frames";
  ASSERT_EQ(seen.atlasViews.size(), std::size(kAtlases));
  for (size_t i = 0; i < std::size(kAtlases); ++i) {
    SCOPED_TRACE(kAtlases[i]);
    EXPECT_FALSE(seen.atlasViews[i].empty());
    if (!seen.atlasViews[i].empty()) {
      EXPECT_GT(drawsWith(seen.callLog, seen.atlasViews[i]), 0);
    }
  }
  // The backdrop: the floor and blocks of the level, one box mesh of 36 indices, are drawn.
  EXPECT_TRUE(std::regex_search(seen.callLog, std::regex("\ndrawIndexed(Instanced)?\\(36,[^\n!]*\\)\n")))
      << "no accepted draw of the level's box mesh";
  // The glass pane: an accepted draw of its translucent programs in the transparent pass (blend
  // state 7, depth state 2 in force).
  std::string blend, depth, vertexShader;
  int glassDraws = 0, glassDrawsElsewhere = 0;
  std::istringstream lines(seen.callLog);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("setBlendState(", 0) == 0) blend = line.substr(14, line.find(',') - 14);
    if (line.rfind("setDepthStencilState(", 0) == 0) depth = line.substr(21, line.find(',') - 21);
    if (line.rfind("setVertexShader(", 0) == 0) vertexShader = line;
    if (line.rfind("draw", 0) != 0 || line.find(" ! ") != std::string::npos) continue;
    if (vertexShader.find("sampleLitTranslucent_forward") == std::string::npos) continue;
    (blend == seen.transparentBlend && depth == seen.transparentDepth ? glassDraws : glassDrawsElsewhere) += 1;
  }
  EXPECT_GT(glassDraws, 0) << "no draw of the glass pane in the transparent pass";
  EXPECT_EQ(glassDrawsElsewhere, 0);
  // The camera's tone-map override reaches b4: the block written in the frame holds the bloom's
  // scale (float 8) and threshold (float 9) of the level, the rest at the camera's defaults.
  EXPECT_NE(seen.callLog.find("map(" + seen.toneMapBuffer + ","), std::string::npos) << "b4 is not written";
  EXPECT_EQ(seen.toneMap[8], 0.5f) << "bloom scale";
  EXPECT_EQ(seen.toneMap[9], 1.0f) << "bloom threshold";
  EXPECT_EQ(seen.toneMap[0], 1.33f) << "A";
  EXPECT_EQ(seen.toneMap[7], 1.0f) << "exposure";
  for (const std::string& line : log.messages()) EXPECT_FALSE(missingOrRefused(line)) << line;
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
}

}  // namespace
