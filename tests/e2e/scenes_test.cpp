// The scenes a person sees before a fight, and the main menu and a fight at the quality level
// low, as pictures of the whole game: the application entry on the generated package with the GL
// back end registered (as the program does), SDL's offscreen driver, llvmpipe on two threads, the
// end-to-end run's frame clock, pad and start profile, the window at the application's default
// size (1334 x 750), HX_QUALITY as the scene names it. HX_SCENE names the scene; the process
// holds the one static game object, so each scene is a process of its own (one ctest entry each).
// The run walks its steps to the scene, captures the back buffer as presented at a fixed frame
// after a game event, closes the window and compares the picture with its golden. Frames before
// that event are not rasterised: the picture depends on the frames since (the temporal combine
// reads the two before), and is the same as when every frame is drawn. The fight at high and
// the area-result panel are captured by the play-through itself (HX_E2E_PIXELS=1); the chapter's
// result panel, at the end of its reveal, by a scene that fights the area. A second case holds the
// still main menu's picture against the frame after it, with no golden. A third walks area 1-3's
// long hall at 16:9 and at 16:10 and checks the fight camera's framing, drawing nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/e2e/e2e_driver.h"
#include "tests/support/temp_dir.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_camera.h"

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
  const bool onShop = chapter && chapter->screen.list.selected == ChapterStartChoiceUpgrade;
  setPad(chapter && !onShop ? bit(hxPadButtonB) | bit(hxPadButtonDpadDown) : 0);
  return top<hxGameStateUpgrade>(game) != nullptr;
}

int gShopOpenedAt = 0;  // the frame of the shop step its opening was first seen finished

bool showShop(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  *waiting = "the shop's opening and " + std::to_string(kShopPicture.after) + " frames more";
  return heldFor(game, kShopPicture, n, &gShopOpenedAt);
}

// The shop's skill tab, one tap of right from the items tab: its first skill's demonstration
// (the minion rising and the figure stepping up onto it) played for a second and a half.
bool skillsShown(E2eGame& game) {
  auto* shop = top<hxGameStateUpgrade>(game);
  return shop && shop->screen.currentTab == UpgradeTabSkills;
}
const Capture kShopSkillsPicture{"scene_shop_skills", "the shop's skill tab shown", skillsShown, 90};
int gSkillsAt = 0;

bool showSkills(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the skill tab and " + std::to_string(kShopSkillsPicture.after) + " frames more";
  setPad(gSkillsAt == 0 ? tap(n, hxPadButtonDpadRight) : 0);
  return heldFor(game, kShopSkillsPicture, n, &gSkillsAt);
}

bool closeWindows(E2eGame&, int n, std::string* waiting) {
  setPad(0);
  if (n == 1) hxAppCloseAllWindows();
  *waiting = "the windows to close";
  return false;
}

// The chapter start shown after Continue, its captions revealed.
bool chapterStartOpened(E2eGame& game) {
  auto* chapter = top<hxGameStateChapterStart>(game);
  return chapter && chapter->screen.built && !game.fadeActive;
}
const Capture kChapterStartPicture{"scene_chapter_start", "the chapter start's fade in finished", chapterStartOpened,
                                   90};
int gChapterStartAt = 0;

// The pad is left as Continue left it: a release of confirm on this screen would take its first
// choice.
bool showChapterStart(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the chapter start's opening and " + std::to_string(kChapterStartPicture.after) + " frames more";
  return heldFor(game, kChapterStartPicture, n, &gChapterStartAt);
}

// A step along a main-menu route on the keyboard, done once the menu shows the page: a step per
// page the route passes, so each page's taps count from the frame it came.
template <const MenuRoute* Route, int32_t Page>
bool openPage(E2eGame& game, int n, std::string* waiting) {
  return walkRouteTo(game, n, waiting, *Route, Page, MenuInput::Keyboard);
}

// The menu showing the page, its fade in finished.
template <int32_t Page, float hxMainMenuScreen::*Fade>
bool pageOpened(E2eGame& game) {
  auto* menu = top<hxGameStateMainMenu>(game);
  return menu && menu->screen.page == Page && menu->screen.*Fade >= 1.0f;
}

// The capture's event and its frames after, the pad let go.
template <const Capture* Picture, int* At>
bool showPicture(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  *waiting = std::string(Picture->event) + " and " + std::to_string(Picture->after) + " frames more";
  return heldFor(game, *Picture, n, At);
}

// OPTIONS, then CONTROLS, which opens the keyboard page on the keyboard alone (no pad connected)
// and the pad page with the pad connected.
constexpr MenuChoice kToControlsChoices[] = {{MainMenuPageMain, MainEntryOptions},
                                             {MainMenuPageOptions, OptionsRowControls}};
const MenuRoute kToControls{&kMainMenu, kToControlsChoices};
const auto openOptions = openPage<&kToControls, MainMenuPageOptions>;
const auto openControls = openPage<&kToControls, MainMenuPageKeyboardControls>;
const Capture kControlsPicture{"scene_options_controls", "the keyboard page faded in",
                               pageOpened<MainMenuPageKeyboardControls, &hxMainMenuScreen::keyboardFade>, 30};
int gControlsAt = 0;
const auto showControls = showPicture<&kControlsPicture, &gControlsAt>;

// The quality level's low pictures: the main menu, and the fight at the frame the play-through
// captures at high (its sixth after the player's first strike). Without temporal anti-aliasing a
// frame depends on no frame before it.
const Capture kMainMenuLowPicture{"scene_main_menu_low", kMainMenuPicture.event, mainMenuOpened,
                                  kMainMenuPicture.after};
const Capture kCombatLowPicture{"scene_combat_low", kCombatPicture.event, firstStrike, kCombatPicture.after};
int gCombatPictureAt = 0;

// The fight as the play-through fights it, done at its picture's frame.
bool fightToPicture(E2eGame& game, int n, std::string* waiting) {
  fight(game, n, waiting);
  *waiting = "the player's first strike and " + std::to_string(kCombatLowPicture.after) + " frames more";
  return heldFor(game, kCombatLowPicture, n, &gCombatPictureAt);
}

// The areas page, AREAS on the keyboard: the page's list of areas by their names.
constexpr MenuChoice kToAreasChoices[] = {{MainMenuPageMain, MainEntryAreas}};
const MenuRoute kToAreas{&kMainMenu, kToAreasChoices};
const auto openAreas = openPage<&kToAreas, MainMenuPageAreas>;
const Capture kAreasPicture{"scene_areas", "the areas page faded in",
                            pageOpened<MainMenuPageAreas, &hxMainMenuScreen::areaFade>, 30};
int gAreasAt = 0;
const auto showAreas = showPicture<&kAreasPicture, &gAreasAt>;

// With the pad connected, confirm on CONTROLS opens the pad page.
const auto openPadControls = openPage<&kToControls, MainMenuPageGamepadControls>;
const Capture kPadControlsPicture{"scene_options_controls_pad", "the pad page faded in",
                                  pageOpened<MainMenuPageGamepadControls, &hxMainMenuScreen::gamepadFade>, 30};
int gPadControlsAt = 0;
const auto showPadControls = showPicture<&kPadControlsPicture, &gPadControlsAt>;

// The chapter's result panel at the end of its reveal: every line, the area grades and the
// chapter grade shown, the pulse number gone.
bool chapterResultRevealed(E2eGame& game) {
  auto* combat = top<hxGameStateCombat>(game);
  if (!combat || !combat->hud.chapterResult.shown) return false;
  const hxHudChapterResult& panel = combat->hud.chapterResult;
  uint32_t lines = 0;
  for (uint32_t bit = 0; bit < 3; ++bit) lines += (panel.flags >> bit) & 1u;
  return panel.beat >= (float(lines > 1 ? lines : 1) + 6.5f) * 4.5f + 1.0f;
}
const Capture kResultPanelsPicture{"scene_result_panels", "the chapter result's reveal finished",
                                   chapterResultRevealed, 10};
int gResultPanelsAt = 0;

bool showResultPanels(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  *waiting = "the chapter result's reveal and " + std::to_string(kResultPanelsPicture.after) + " frames more";
  return heldFor(game, kResultPanelsPicture, n, &gResultPanelsAt);
}

// Area 1-3 (level index 4) from a save there: Continue, the chapter start's START, then a walk
// north toward the checkpoint's post, whose smoke column rises ahead, past the first grunt.
constexpr int kLongHallLevel = 4;
bool continueToLongHall(E2eGame& game, int n, std::string* waiting) {
  setPad(tap(n, hxPadButtonB));
  *waiting = "the chapter start of level " + std::to_string(kLongHallLevel);
  return top<hxGameStateChapterStart>(game) && game.context->levelIndex == kLongHallLevel;
}

// The player within 10 m of the checkpoint (on the ground plane).
bool nearCheckpoint(E2eGame& game) {
  auto* combat = top<hxGameStateCombat>(game);
  if (!combat || !combat->world || !combat->player) return false;
  const Vector3 a = positionOf(combat->player), b = positionOf(combat->world->getDynamicEntity(hxSampleCheckpointName));
  return (b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z) < 10.0f * 10.0f;
}
// The walk's end: no picture is taken (the hall's fine tile seams differ between runs by more than
// the goldens' tolerance), only the frames it waits for.
const Capture kNearCheckpoint{nullptr, "the player 10 m before the checkpoint", nearCheckpoint, 20};
int gLongHallAt = 0;

// What the walk saw of the fight camera from its second second on: the steepest it looked down
// (degrees below the horizon) and the player's figure at its lowest, highest and widest in the
// picture.
struct WalkSeen {
  float steepest = -90, lowestFeet = 2, highestHead = -2, widest = 0;
  float screenHeight = 0;  // the game's screen, in pixels
  int frames = 0;
};
WalkSeen gWalk;

bool walkToCheckpoint(E2eGame& game, int n, std::string* waiting) {
  *waiting = "10 m before the checkpoint and " + std::to_string(kNearCheckpoint.after) + " frames more";
  setPad(0, 0, 1.0f);
  auto* combat = top<hxGameStateCombat>(game);
  const hxGfxCamera* camera = combat ? combat->frameCamera() : nullptr;
  if (n > 60 && camera && combat->player) {
    // The view matrix's third column is the camera's backward axis in the world.
    const float down = std::asin(std::clamp(camera->view.m[6], -1.0f, 1.0f)) * 57.29578f;
    const FigureInPicture f = figureInPicture(*camera, combat->player);
    gWalk.steepest = std::max(gWalk.steepest, down);
    gWalk.lowestFeet = std::min(gWalk.lowestFeet, f.feet);
    gWalk.highestHead = std::max(gWalk.highestHead, f.head);
    gWalk.widest = std::max(gWalk.widest, f.side);
    gWalk.screenHeight = game.uiContext.screenSize.y;
    ++gWalk.frames;
  }
  return heldFor(game, kNearCheckpoint, n, &gLongHallAt);
}

const Step kMainMenuSteps[] = {{"main menu", 600, showMainMenu}, {"close", 600, closeWindows}};
const Step kChapterStartSteps[] = {{"main menu", 600, showMainMenu},
                                   {"continue", 600, confirmContinue},
                                   {"chapter start", 600, showChapterStart},
                                   {"close", 600, closeWindows}};
const Step kControlsSteps[] = {{"main menu", 600, showMainMenu},
                               {"options", 600, openOptions},
                               {"controls", 600, openControls},
                               {"keyboard page", 600, showControls},
                               {"close", 600, closeWindows}};
const Step kPadControlsSteps[] = {{"main menu", 600, showMainMenu},
                                  {"options", 600, openOptions},
                                  {"controls", 600, openPadControls},
                                  {"pad page", 600, showPadControls},
                                  {"close", 600, closeWindows}};
const Step kResultPanelsSteps[] = {{"main menu", 600, showMainMenu},      {"continue", 600, confirmContinue},
                                   {"chapter start", 600, confirmChapterStart}, {"combat", 3600, fight},
                                   {"result panels", 1800, showResultPanels},  {"close", 600, closeWindows}};

// The window made 1200 x 750 (16:10) through SDL, as a player's resize would, before anything else.
constexpr int kWideWidth = 1200, kWideHeight = 750;
bool resizeTo1610(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  *waiting = "the window at " + std::to_string(kWideWidth) + " x " + std::to_string(kWideHeight);
  if (n == 1) SDL_SetWindowSize(SDL_GetWindowFromID(hxWndBackendId(game.window)), kWideWidth, kWideHeight);
  hxWndRect client = {};
  return hxWndGetClientRect(game.window, &client) && client.right - client.left == kWideWidth &&
         client.bottom - client.top == kWideHeight && n > 3;
}

const Step kLongHallSteps[] = {{"main menu", 600, showMainMenu},
                                {"continue", 600, continueToLongHall},
                                {"chapter start", 600, confirmChapterStart},
                                {"walk", 900, walkToCheckpoint},
                                {"close", 600, closeWindows}};
const Step kLongHallWideSteps[] = {{"16:10", 60, resizeTo1610},
                                    {"main menu", 600, showMainMenu},
                                    {"continue", 600, continueToLongHall},
                                    {"chapter start", 600, confirmChapterStart},
                                    {"walk", 900, walkToCheckpoint},
                                    {"close", 600, closeWindows}};
const Step kShopSteps[] = {{"main menu", 600, showMainMenu},
                           {"continue", 600, confirmContinue},
                           {"upgrade shop choice", 600, chooseShop},
                           {"shop", 600, showShop},
                           {"close", 600, closeWindows}};

const Step kCombatSteps[] = {{"main menu", 600, showMainMenu},
                             {"continue", 600, confirmContinue},
                             {"chapter start", 600, confirmChapterStart},
                             {"combat", 3600, fightToPicture},
                             {"close", 600, closeWindows}};

const Step kShopSkillsSteps[] = {{"main menu", 600, showMainMenu},
                                 {"continue", 600, confirmContinue},
                                 {"upgrade shop choice", 600, chooseShop},
                                 {"shop", 600, showShop},
                                 {"skill tab", 600, showSkills},
                                 {"close", 600, closeWindows}};

const Step kAreasSteps[] = {{"main menu", 600, showMainMenu},
                            {"areas", 600, openAreas},
                            {"areas page", 600, showAreas},
                            {"close", 600, closeWindows}};

struct Scene {
  const char* name;  // HX_SCENE
  const Step* steps;
  size_t stepCount;
  const Capture* capture;
  const char* quality;        // HX_QUALITY of the run
  bool keyboardOnly = false;  // played without a pad
};
const Scene kScenes[] = {
    {"main_menu", kMainMenuSteps, std::size(kMainMenuSteps), &kMainMenuPicture, "high"},
    {"shop", kShopSteps, std::size(kShopSteps), &kShopPicture, "high"},
    {"chapter_start", kChapterStartSteps, std::size(kChapterStartSteps), &kChapterStartPicture, "high"},
    {"options_controls", kControlsSteps, std::size(kControlsSteps), &kControlsPicture, "high", true},
    {"main_menu_low", kMainMenuSteps, std::size(kMainMenuSteps), &kMainMenuLowPicture, "low"},
    {"combat_low", kCombatSteps, std::size(kCombatSteps), &kCombatLowPicture, "low"},
    {"shop_skills", kShopSkillsSteps, std::size(kShopSkillsSteps), &kShopSkillsPicture, "high"},
    {"areas", kAreasSteps, std::size(kAreasSteps), &kAreasPicture, "high", true},
    {"options_controls_pad", kPadControlsSteps, std::size(kPadControlsSteps), &kPadControlsPicture, "high"},
    {"result_panels", kResultPanelsSteps, std::size(kResultPanelsSteps), &kResultPanelsPicture, "high"},
};

// The process holds one game object and runs it once: each case is a process of its own, picked
// by its gtest filter.
bool gRunTaken = false;

TEST(Scenes, TheSceneMatchesItsGolden) {
  ASSERT_FALSE(std::exchange(gRunTaken, true)) << "one run a process: pick the case with --gtest_filter";
  const char* wanted = std::getenv("HX_SCENE");
  const Scene* scene = nullptr;
  std::string names;
  for (const Scene& s : kScenes) {
    names += std::string(" ") + s.name;
    if (wanted && std::strcmp(wanted, s.name) == 0) scene = &s;
  }
  ASSERT_NE(scene, nullptr) << "HX_SCENE names no scene (" << (wanted ? wanted : "unset") << "); the scenes:" << names;
  useGlBackEnd();
  gNoPad = scene->keyboardOnly;
  gGame.quality = scene->quality;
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

// Area 1-3's long hall walked from a save at its level, at 16:9 (HX_SCENE=long_hall) or 16:10
// (long_hall_16_10): from the fight's second second to 20 frames after the player comes within
// 10 m of the checkpoint, past the grunt that follows, the fight camera stays behind the player
// and keeps its whole figure in the picture. Nothing is drawn: the checks read the camera.
TEST(Scenes, TheFightCameraKeepsThePlayerWholeInTheLongHall) {
  ASSERT_FALSE(std::exchange(gRunTaken, true)) << "one run a process: pick the case with --gtest_filter";
  const char* wanted = std::getenv("HX_SCENE");
  const bool wide = wanted && std::strcmp(wanted, "long_hall_16_10") == 0;
  ASSERT_TRUE(wide || (wanted && std::strcmp(wanted, "long_hall") == 0)) << "HX_SCENE: long_hall or long_hall_16_10";
  useGlBackEnd();
  gGame.startLevel = kLongHallLevel;
  gGame.steps = wide ? kLongHallWideSteps : kLongHallSteps;
  gGame.stepCount = wide ? std::size(kLongHallWideSteps) : std::size(kLongHallSteps);
  gGame.drawFrom = [](E2eGame&) { return false; };

  TempDir saves;
  LogCapture log;
  int exitCode = -1;
  ASSERT_EQ(runGame(saves.path(), log, kPixelsRunLimit, &exitCode), "");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  std::printf("long hall: %d frames; the camera at most %.1f degrees down; the player's feet at least at %.3f, "
              "head at most at %.3f, at most %.3f from the centre line\n",
              gWalk.frames, gWalk.steepest, gWalk.lowestFeet, gWalk.highestHead, gWalk.widest);
  ASSERT_GT(gWalk.frames, 0);
  // Looking down by no more than the zone cameras' own pitch and 30 degrees more: the grunt that
  // follows turns the camera down toward it to keep it whole in the picture, by as much as 28.5
  // degrees when it follows 6 m behind, and a camera swinging over the player's head would look
  // straight down or past it. The whole figure stays above where the tutorial's prompt box stands
  // (its top 180 pixels over the bottom edge).
  const float steepestAllowed = hxSampleHallSouthRig.pitch * 57.29578f + 30.0f;
  EXPECT_LE(gWalk.steepest, steepestAllowed) << "the camera swings over the player's head";
  const float promptBoxTop = -1.0f + 2.0f * 180.0f / gWalk.screenHeight;
  EXPECT_GE(gWalk.lowestFeet, promptBoxTop) << "the player's feet below the prompt box's top";
  EXPECT_LE(gWalk.highestHead, 1.0f);
  EXPECT_LE(gWalk.widest, 1.0f);
}

// The still main menu, the frame of its picture and the frame after it: the temporal combine
// alternates the half-pixel shift of its frames, and a picture that does not move must not
// change (at most 0.1 % of the pixels may differ by more than 2 levels: the goldens' tolerance).
const Capture kMainMenuNextPicture{"scene_main_menu (the frame after)", kMainMenuPicture.event, mainMenuOpened,
                                   kMainMenuPicture.after + 1};

// The frame after the menu's picture, before the close (every capture is taken before the last
// step begins).
bool oneFrameMore(E2eGame&, int n, std::string* waiting) {
  setPad(0);
  *waiting = "one frame";
  return n >= 1;
}
const Step kMainMenuStillSteps[] = {
    {"main menu", 600, showMainMenu}, {"the frame after", 2, oneFrameMore}, {"close", 600, closeWindows}};

TEST(Scenes, AStillMainMenusConsecutiveFramesAgree) {
  ASSERT_FALSE(std::exchange(gRunTaken, true)) << "one run a process: pick the case with --gtest_filter";
  useGlBackEnd();
  gGame.quality = "high";
  gGame.steps = kMainMenuStillSteps;
  gGame.stepCount = std::size(kMainMenuStillSteps);
  gGame.shots.emplace_back(&kMainMenuPicture);
  gGame.shots.emplace_back(&kMainMenuNextPicture);
  gGame.drawFrom = mainMenuOpened;

  TempDir saves;
  LogCapture log;
  int exitCode = -1;
  ASSERT_EQ(runGame(saves.path(), log, kPixelsRunLimit, &exitCode), "");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  if (!gGame.onGl) {
    if (pixelsRequired()) FAIL() << "HX_PIXELS_REQUIRED=1 and the game's device has no GL: no picture was checked";
    GTEST_SKIP() << "the game's device has no GL: no picture was checked";
  }
  const Shot &frame = gGame.shots[0], &next = gGame.shots[1];
  ASSERT_TRUE(frame.taken && next.taken) << frame.missed << next.missed;
  const GoldenComparison c = compareImages(next.image, frame.image);
  ASSERT_TRUE(c.sizesAgree);
  std::printf("the main menu's frames %d and %d after its opening: %llu of %llu pixels differ, %llu by more than 2\n",
              frame.capture->after, next.capture->after, (unsigned long long)(c.pixels - c.equal),
              (unsigned long long)c.pixels, (unsigned long long)c.differing);
  if (c.differing * 1000 >= c.pixels) {
    const GoldenSettings settings = GoldenSettings::fromEnvironment();
    const std::string folder = writeActualImage(settings, goldenCaseName() + ".diff", diffImage(next.image, frame.image));
    writeActualImage(settings, goldenCaseName() + ".frame", frame.image);
    writeActualImage(settings, goldenCaseName() + ".next", next.image);
    ADD_FAILURE() << c.differing << " of " << c.pixels << " pixels differ by more than 2 levels; "
                  << (folder.empty() ? "nothing written" : "the frames and their diff beside " + folder);
  }
}

}  // namespace
