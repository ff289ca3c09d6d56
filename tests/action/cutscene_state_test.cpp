// The cut-scene state over its real screen, without a game object or a world: the dialog box
// fed world time by the two world hooks, and the pause toggle with the cursor request.
#include <gtest/gtest.h>

#include <cmath>

#include "action/game_state_cutscene.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/world.h"
#include "engine/shell/app_window.h"
#include "tests/action/ui/frame_script.h"
#include "tests/action/world_steps.h"

namespace {

constexpr uint32_t kPause = 1u << MenuActionPause;

class CutSceneState : public FrameScriptTest {
 protected:
  void SetUp() override {
    write("action/audio/sfx/ui/ui_pause/ui_pause.ado", AdoFile{}.bytes());
    FrameScriptTest::SetUp();
    systems_.inputSystem = input.get();
    systems_.audioManager = audio.get();
    state_.engineSystems = &systems_;
    ASSERT_TRUE(hxCutSceneScreen::build(&state_.screen, &context.heap, input.get(), engine.get(), audio.get(),
                                        &context, 0, &state_, hxGameStateCutScene::resumeCutScene,
                                        hxGameStateCutScene::skipCutScene, hxGameStateCutScene::backToMainMenu));
    state_.screen.pauseMenu.soundTarget = target;
    built_ = true;
  }
  void TearDown() override {
    if (built_) release();
    FrameScriptTest::TearDown();
  }
  void release() {
    systems_.gfxEngine = engine.get();
    state_.release();
    systems_.gfxEngine = nullptr;
    built_ = false;
  }
  void frame(uint32_t held, hxUIPoint cursor = {-100, -100}, bool button = false) {
    setInput(held, cursor, button);
    tick();
    state_.update(&timer);
  }

  hxGameEngineSystems systems_{};
  hxGameStateCutScene state_;
  bool built_ = false;
};

// The world at half speed, frame by frame as its fixed-step loop calls the hooks: the box
// advances by exactly the world's time, however many steps a frame has.
TEST_F(CutSceneState, TheDialogAdvancesByTheWorldTimeWhateverTheStepsPerFrame) {
  hxHudDialog* dialog = state_.getDialogBox();
  ASSERT_EQ(dialog, &state_.screen.dialog);
  hxHudDialog::showDialog(dialog, 1);
  runWorldStepFrames([&](hxTimer* world) { hxGameStateCutScene::dialogStepHook(nullptr, world, nullptr, &state_); },
                     [&](hxTimer* world) { hxGameStateCutScene::dialogPostUpdateHook(nullptr, world, nullptr, &state_); },
                     [&](uint32_t steps, const WorldStepFrame& f, float worldTime) {
                       EXPECT_EQ(steps, f.steps);
                       // The box opens at two units per second of the time it is given.
                       EXPECT_NEAR(dialog->boxAlpha, 2.0f * worldTime, 1e-5f);
                     });
}

TEST_F(CutSceneState, ThePadPausesOnReleaseAndTheCursorShowsWhilePaused) {
  state_.pauseChanged();
  EXPECT_EQ(hxAppCursorRequested(), 0);
  frame(kPause);
  EXPECT_EQ(state_.paused, 0);
  frame(0);
  EXPECT_EQ(state_.paused, 1);
  EXPECT_EQ(hxAppCursorRequested(), 1);
  EXPECT_EQ(state_.screen.pauseMenu.openTarget, 1.0f);
  frame(0);
  EXPECT_EQ(state_.paused, 1);
  frame(kPause);
  frame(0);
  EXPECT_EQ(state_.paused, 0);
  EXPECT_EQ(hxAppCursorRequested(), 0);
  EXPECT_EQ(state_.screen.pauseMenu.openTarget, 0.0f);

  // A click on the invisible pause button toggles too.
  const hxUIPoint button = {1255 + 32, 12 + 32};
  frame(0, button, true);
  frame(0, button, false);
  EXPECT_EQ(state_.paused, 1);
  EXPECT_EQ(state_.screen.pauseButton->visibleFlag, 0u);

  // Leaving the state shows the cursor.
  release();
  EXPECT_EQ(hxAppCursorRequested(), 1);
}

}  // namespace
