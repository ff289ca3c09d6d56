// The scenes a person sees before a fight, as pictures of the whole game: the application entry
// on the generated package with the GL back end registered (as the program does), SDL's offscreen
// driver, llvmpipe on two threads, the end-to-end run's frame clock, pad and start profile, the
// window at the application's default size (1334 x 750). HX_SCENE names the scene; the process
// holds the one static game object, so each scene is a process of its own (one ctest entry each).
// The run walks its steps to the scene, captures the back buffer as presented at a fixed frame
// after a game event, closes the window and compares the picture with its golden. Frames before
// that event are not rasterised: the picture depends on the frames since (the temporal combine
// reads the two before), and is the same as when every frame is drawn. The fight and
// the area-result panel are captured by the play-through itself (HX_E2E_PIXELS=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/e2e/e2e_driver.h"
#include "tests/support/temp_dir.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

using namespace e2e;

// The chapter start's second choice, the upgrade shop. Any release of confirm on that screen
// takes the selected choice, and confirm may still be held from the main menu: it is held (or
// pressed) with down until the shop's row is selected, then both are released.
bool chooseShop(E2eGame& game, int, std::string* waiting) {
  auto* chapter = top<hxGameStateChapterStart>(game);
  *waiting = "the upgrade shop";
  const bool onShop = chapter && chapter->screen.list.selected == 1;
  setPad(chapter && !onShop ? bit(hxPadButtonB) | bit(hxPadButtonDpadDown) : 0);
  return top<hxGameStateUpgrade>(game) != nullptr;
}

int gShopOpenedAt = 0;  // the frame of the shop step its opening was first seen finished

bool showShop(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  *waiting = "the shop's opening and " + std::to_string(kShopPicture.after) + " frames more";
  return heldFor(game, kShopPicture, n, &gShopOpenedAt);
}

bool closeWindows(E2eGame&, int n, std::string* waiting) {
  setPad(0);
  if (n == 1) hxAppCloseAllWindows();
  *waiting = "the windows to close";
  return false;
}

const Step kMainMenuSteps[] = {{"main menu", 600, showMainMenu}, {"close", 600, closeWindows}};
const Step kShopSteps[] = {{"main menu", 600, showMainMenu},
                           {"continue", 600, confirmContinue},
                           {"upgrade shop choice", 600, chooseShop},
                           {"shop", 600, showShop},
                           {"close", 600, closeWindows}};

struct Scene {
  const char* name;  // HX_SCENE
  const Step* steps;
  size_t stepCount;
  const Capture* capture;
};
const Scene kScenes[] = {
    {"main_menu", kMainMenuSteps, std::size(kMainMenuSteps), &kMainMenuPicture},
    {"shop", kShopSteps, std::size(kShopSteps), &kShopPicture},
};

TEST(Scenes, TheSceneMatchesItsGolden) {
  const char* wanted = std::getenv("HX_SCENE");
  const Scene* scene = nullptr;
  std::string names;
  for (const Scene& s : kScenes) {
    names += std::string(" ") + s.name;
    if (wanted && std::strcmp(wanted, s.name) == 0) scene = &s;
  }
  ASSERT_NE(scene, nullptr) << "HX_SCENE names no scene (" << (wanted ? wanted : "unset") << "); the scenes:" << names;
  useGlBackEnd();
  gGame.steps = scene->steps;
  gGame.stepCount = scene->stepCount;
  gGame.shots.emplace_back(scene->capture);
  gGame.drawFrom = scene->capture->happened;

  TempDir saves;
  LogCapture log;
  int exitCode = -1;
  ASSERT_EQ(runGame(saves.path(), log, kPixelsRunLimit, &exitCode), "");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  std::vector<double> walls, cpu;
  for (const E2eGame::FrameCost& cost : gGame.menuTicks) {
    walls.push_back(cost.wall);
    cpu.push_back(cost.allCpu);
  }
  std::sort(walls.begin(), walls.end());
  std::sort(cpu.begin(), cpu.end());
  const size_t half = walls.size() / 2;
  std::printf("scene %s: %d frames run; the main menu's frame ticks: median %.1f ms wall, %.1f ms CPU over %zu\n",
              scene->name, gGame.frames, walls.empty() ? 0.0 : 1e3 * walls[half], cpu.empty() ? 0.0 : 1e3 * cpu[half],
              walls.size());
  checkShots(gGame);
}

}  // namespace
