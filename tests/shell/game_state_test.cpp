// The state stack and its changes, the game's update and render over it, the fade, and the
// listener callbacks, on a game whose engine is not started (nothing here needs it).
#include "engine/framework/game_state.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

#include "platform/window/window.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture for the state manager tests. Each test gets a fresh 1 MiB heap and a fresh game, and
// logs are captured through the LogCaptureTest base.
class GameStateTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    // The game pointer is the context handed back to resizeHook, so a state change can resize the
    // game at its current window size.
    game->stateManager.init(&game->engineSystems, heap.get(), &game->endOfFrameJobs, resizeHook, game.get());
    game->endOfFrameJobs.heap = heap.get();
    // With this factory, a request that points to a StateScript builds a RecordingState named by
    // the script, and a null request builds nothing.
    game->stateManager.gameFactory = RecordingGame::createState;
    // Every resize in these tests therefore journals as "640x360" unless a test reports another
    // size.
    game->windowWidth = 640;
    game->windowHeight = 360;
  }
  void TearDown() override {
    // Releases states still on the stack or the registered list, and drops queued jobs, before the
    // heap member is destroyed.
    game->stateManager.releaseAll();
    game->endOfFrameJobs.clear();
  }

  // Called by the state manager with the context given in SetUp. Its only effect here is the
  // game's own resize, which journals "game.resize WxH".
  static void resizeHook(void* g) {
    auto* self = static_cast<RecordingGame*>(g);
    self->resizeWindow(self->windowWidth, self->windowHeight);
  }

  // A change only queues a job, so the jobs are run straight away to leave the new state built and
  // on the stack when push returns.
  void push(const StateScript* script) {
    game->stateManager.changeState(const_cast<StateScript*>(script));
    game->runEndOfFrameJobs();
  }
  // Clearing after each read lets every expectation see only the calls made since the previous
  // take.
  std::vector<std::string> takeJournal() {
    std::vector<std::string> entries = game->journal.entries();
    game->journal.clear();
    return entries;
  }

  TestHeap heap{1 << 20};
  // The constructor sets RecordingGame::current, which createState and RecordingState use to find
  // the journal.
  std::unique_ptr<RecordingGame> game = std::make_unique<RecordingGame>();
};

// Only names are set, so changeAtUpdate and closeAtUpdate stay 0. A state's update count is at
// least 1 when compared, so these scripts never change or close anything.
const StateScript kA{"A"};
const StateScript kB{"B"};
const StateScript kC{"C"};

TEST_F(GameStateTest, ChangeReleasesTheTopStateThenBuildsInitialisesAndSizesTheNewOne) {
  push(&kA);
  game->stateManager.changeState(const_cast<StateScript*>(&kB));
  EXPECT_EQ(game->stateManager.active.size, 1u) << "nothing happens before the end of the frame";
  game->runEndOfFrameJobs();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"factory A", "A.init", "game.resize 640x360", "A.resize 640x360",
                                                     "game.postFrame", "A.release", "factory B", "B.init",
                                                     "game.resize 640x360", "B.resize 640x360", "game.postFrame"}));
  ASSERT_EQ(game->stateManager.active.size, 1u);
  hxGameState* top = game->stateManager.topState();
  // The identifier is the second field that createState returns alongside the state.
  EXPECT_EQ(top->identifier, 0x53544154u);
  EXPECT_EQ(top->flags, uint32_t(hxGameStateActive));
  EXPECT_EQ(top->heap, heap.get());
  EXPECT_EQ(top->engineSystems, &game->engineSystems);
  EXPECT_EQ(game->endOfFrameJobs.size, 0u);
}

TEST_F(GameStateTest, SecondRequestInAFrameReplacesTheFirstAndTheLaterEntryDoesNothing) {
  push(&kA);
  takeJournal();
  game->stateManager.changeState(const_cast<StateScript*>(&kB));
  game->stateManager.changeState(const_cast<StateScript*>(&kC));
  // Each request queues its own job. The first job carries out the latest request, C, and the
  // second finds nothing pending, so B is never built.
  EXPECT_EQ(game->endOfFrameJobs.size, 2u);
  game->runEndOfFrameJobs();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"A.release", "factory C", "C.init", "game.resize 640x360",
                                                     "C.resize 640x360", "game.postFrame"}));
  EXPECT_EQ(game->stateManager.active.size, 1u);
}

TEST_F(GameStateTest, PopWithoutAPendingChangeDoesNothing) {
  push(&kA);
  takeJournal();
  // The job entry points take the manager's address packed as a 64-bit argument. With no change
  // pending, neither entry point touches the stack.
  hxGameStateManager::popTopState(uint64_t(uintptr_t(&game->stateManager)), 0);
  hxGameStateManager::pushRequestedState(uint64_t(uintptr_t(&game->stateManager)), 0);
  EXPECT_TRUE(takeJournal().empty());
  EXPECT_EQ(game->stateManager.active.size, 1u);
}

TEST_F(GameStateTest, FactoryThatMakesNoStateLeavesNoEntryAndIsLogged) {
  push(&kA);
  takeJournal();
  game->stateManager.changeState(nullptr);
  game->runEndOfFrameJobs();
  // The top state is still released even though the factory returns no state, which leaves the
  // stack empty.
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"A.release", "game.postFrame"}));
  EXPECT_EQ(game->stateManager.active.size, 0u);
  EXPECT_TRUE(log.contains("factory made no state"));
  // The next frame walks an empty stack.
  game->update(&game->timer);
  game->render(&game->timer);
}

TEST_F(GameStateTest, NewStateMayRequestTheNextChangeFromItsInit) {
  struct ChainingState final : hxGameState {
    // This state asks for B from inside its own init. The job that request queues runs within the
    // same runEndOfFrameJobs call, before the single postFrame.
    void init(hxHeap*, void*) override {
      RecordingGame::current->journal.add("chain.init");
      RecordingGame::current->stateManager.changeState(const_cast<StateScript*>(&kB));
    }
  };
  game->stateManager.gameFactory = [](hxHeap* heap, void* request) -> hxGameStateCreated {
    if (request) return RecordingGame::createState(heap, request);
    // A null request builds the chaining state. This factory writes no "factory" entry, so the
    // journal starts at "chain.init".
    return {new (hxAlloc(heap, sizeof(ChainingState))) ChainingState, 1};
  };
  game->stateManager.changeState(nullptr);
  game->runEndOfFrameJobs();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"chain.init", "game.resize 640x360", "factory B", "B.init",
                                                     "game.resize 640x360", "B.resize 640x360", "game.postFrame"}));
  ASSERT_EQ(game->stateManager.active.size, 1u);
}

TEST_F(GameStateTest, UpdateAndRenderWalkActiveStatesFromTheTopDown) {
  // The states are built directly and pushed by hand, skipping changeState, so neither gets init
  // or resize, and their flags must be set here.
  hxGameStateCreated lower = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kA));
  hxGameStateCreated upper = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kB));
  lower.state->flags = upper.state->flags = hxGameStateActive;
  game->stateManager.active.pushBack(lower.state);
  game->stateManager.active.pushBack(upper.state);
  takeJournal();
  game->update(&game->timer);
  game->render(&game->timer);
  // B was pushed last and is the top, so it updates and renders before A. The game's pre and post
  // hooks bracket each walk.
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"game.preUpdate", "B.update", "A.update", "game.postUpdate",
                                                     "game.preRender", "B.render", "A.render", "game.postRender"}));
  // With its flags cleared, A stays on the stack but is skipped by both walks.
  lower.state->flags = 0;
  game->update(&game->timer);
  game->render(&game->timer);
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"game.preUpdate", "B.update", "game.postUpdate",
                                                     "game.preRender", "B.render", "game.postRender"}));
}

TEST_F(GameStateTest, ShutdownReleasesTheStackBottomUpThenRegisteredStatesOnce) {
  hxGameStateCreated a = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kA));
  hxGameStateCreated b = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kB));
  hxGameStateCreated c = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kC));
  game->stateManager.active.pushBack(a.state);
  game->stateManager.active.pushBack(b.state);
  game->stateManager.registered.pushBack(c.state);
  // B is on both lists, yet the journal shows a single "B.release".
  game->stateManager.registered.pushBack(b.state);  // also on the stack
  takeJournal();
  uint64_t freeBefore = heap.freeBytes();
  game->stateManager.releaseAll();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"A.release", "B.release", "C.release"}));
  EXPECT_EQ(game->stateManager.active.size + game->stateManager.registered.size, 0u);
  // The release returns the states' blocks to the test heap.
  EXPECT_GT(heap.freeBytes(), freeBefore);
}

// The window's size reports take effect at the start of the next frame, once: the last report
// resizes the game, then the stack bottom up, then the registered states. 0 in a dimension
// (minimised) resizes nothing and stops the drawing until a usable size comes back; a size larger
// than the device's 16384 resizes nothing and the frame keeps its size.
TEST_F(GameStateTest, ReportedSizesResizeOnceToTheLastUsableSize) {
  hxGameStateCreated a = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kA));
  hxGameStateCreated b = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kB));
  hxGameStateCreated c = RecordingGame::createState(heap.get(), const_cast<StateScript*>(&kC));
  game->stateManager.active.pushBack(a.state);
  game->stateManager.active.pushBack(b.state);
  game->stateManager.registered.pushBack(c.state);
  takeJournal();
  // Builds the journal expected for one applied size: the game, then stack states A and B bottom
  // up, then registered state C.
  auto resized = [](const char* size) {
    std::vector<std::string> journal;
    for (const char* who : {"game", "A", "B", "C"}) journal.push_back(std::string(who) + ".resize " + size);
    return journal;
  };
  std::vector<std::pair<uint32_t, uint32_t>> storm;
  // Ninety-nine growing sizes, from 400x300 up to 1086x594, are followed by 1280x720. Only that
  // last report is applied.
  for (uint32_t i = 0; i < 99; ++i) storm.push_back({400 + 7 * i, 300 + 3 * i});
  storm.push_back({1280, 720});
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> reports;  // before one frame
    std::vector<std::string> journal;
    uint32_t width, height;
    bool drawable;
  };
  // The cases run in order on one game, and each expects what the cases before it left behind. For
  // example, "minimised" keeps 1024x576, and "back at its size" journals nothing because the size
  // is unchanged.
  const Case cases[] = {
      {"a resize", {{1024, 576}}, resized("1024x576"), 1024, 576, true},
      {"minimised", {{0, 0}}, {}, 1024, 576, false},
      {"a storm of a hundred", storm, resized("1280x720"), 1280, 720, true},
      {"no height", {{300, 0}}, {}, 1280, 720, false},
      {"back at its size", {{1280, 720}}, {}, 1280, 720, true},
      {"too wide for the device", {{16385, 900}}, {}, 1280, 720, true},
      {"too tall, then usable", {{800, 16385}, {800, 600}}, resized("800x600"), 800, 600, true},
      {"no report", {}, {}, 800, 600, true},
  };
  for (const Case& k : cases) {
    // The listener only records reports. Nothing is resized until applyReportedSize runs once for
    // the frame.
    for (const auto& [width, height] : k.reports) hxGame::onWindowResized(width, height, game.get());
    game->applyReportedSize();
    EXPECT_EQ(takeJournal(), k.journal) << k.what;
    EXPECT_EQ(game->windowWidth, k.width) << k.what;
    EXPECT_EQ(game->windowHeight, k.height) << k.what;
    EXPECT_EQ(game->windowDrawable, k.drawable) << k.what;
  }
}

TEST(GameFade, AdvancesTwiceTheScaledStepAndStopsAtItsEnd) {
  struct Case {
    float value, direction, dt;
    uint32_t active;
    float expectedValue;
    uint32_t expectedActive;
  };
  // The value moves by twice dt in the fade's direction. For example, 0.5 + 2 × 0.1 = 0.7, and 0.9
  // + 2 × 0.05 = 1.0 reaches the end and clears active. Likewise 0.2 − 2 × 0.25 is clamped to 0.
  const Case cases[] = {
      {0.9f, 1.0f, 0.05f, 1, 1.0f, 0},   // reaches opaque after 0.05 s
      {0.2f, -1.0f, 0.25f, 1, 0.0f, 0},  // clamped at clear
      {0.5f, 1.0f, 0.1f, 1, 0.7f, 1},
      {0.5f, -1.0f, 0.1f, 1, 0.3f, 1},
      {1.0f, -1.0f, 0.0f, 1, 1.0f, 1},   // a paused fade keeps running
      {0.5f, 1.0f, 0.1f, 0, 0.5f, 0},    // inactive: nothing moves
  };
  // One game serves every case, and each case sets all fade fields before advancing.
  auto game = std::make_unique<RecordingGame>();
  for (const Case& c : cases) {
    game->fadeValue = c.value;
    game->fadeDirection = c.direction;
    game->fadeActive = c.active;
    game->quadColor[3] = c.value;
    game->advanceFade(c.dt);
    EXPECT_FLOAT_EQ(game->fadeValue, c.expectedValue) << c.value << " " << c.direction;
    EXPECT_EQ(game->fadeActive, c.expectedActive) << c.value << " " << c.direction;
    // The quad's alpha tracks the fade value in every case, including the inactive one.
    EXPECT_EQ(game->quadColor[3], game->fadeValue);
  }
}

TEST(GameListeners, WriteTheEngineInputsLiveFields) {
  auto owned = std::make_unique<RecordingGame>();
  hxGame* game = owned.get();
  hxInputSystem& input = game->inputSystem;
  hxGame::onKeyDown(65, game);
  hxGame::onKeyDown(91, game);
  hxGame::onKeyUp(65, game);
  // Keys are bits: key 65 is bit 1 of byte 8, and key 91 is bit 3 of byte 11. Releasing 65 clears
  // byte 8.
  EXPECT_EQ(input.keys[65 / 8], 0);
  EXPECT_EQ(input.keys[91 / 8], 1 << (91 % 8));
  for (uint8_t c : {uint8_t(0), uint8_t(127), uint8_t(255)}) hxGame::onCharacter(c, game);
  // Character 0 sets bit 0 of byte 0. Characters 127 and 255 set bit 7 of bytes 15 and 31.
  EXPECT_EQ(input.typedChars[0], 1);
  EXPECT_EQ(input.typedChars[15], 0x80);
  EXPECT_EQ(input.typedChars[31], 0x80);
  hxGame::onMouseButtonDown(2, game);
  hxGame::onMouseButtonDown(0, game);
  hxGame::onMouseButtonUp(2, game);
  // Buttons 2 and 0 were pressed and 2 was released, leaving only bit 0.
  EXPECT_EQ(input.liveButtons, 1);
  hxGame::onMouseWheel(-1.0f, game);
  hxGame::onMouseWheel(2.0f, game);
  // Wheel movements add up: −1 + 2 = 1.
  EXPECT_EQ(input.wheelAccumulated, 1.0f);
  hxWndSetCursorPos(150, 40);
  hxGame::onWindowMoved(-100, 20, game);
  EXPECT_EQ(input.clientX, -100);
  // The relative position is the cursor minus the window origin: 150 − (−100) = 250, and 40 − 20 =
  // 20.
  EXPECT_EQ(input.relativeX, 250);
  EXPECT_EQ(input.relativeY, 20);
  hxGame::onActivate(0, game);
  EXPECT_EQ(input.tracking, 0u);
}

TEST(GameListeners, TouchesMoveBetweenTheBeganActiveAndEndedLists) {
  auto owned = std::make_unique<RecordingGame>();
  hxGame* game = owned.get();
  hxInputSystem& input = game->inputSystem;
  hxInputTouch t1{1, 10, 10, {0, 0}}, t2{2, 20, 20, {0, 0}};
  hxGame::onTouchBegan(&t1, game);
  hxGame::onTouchBegan(&t2, game);
  hxInputTouch moved{1, 15, 16, {7, 0}};
  hxGame::onTouchMoved(&moved, game);
  hxInputTouch stranger{9, 0, 0, {0, 0}};
  // No active touch has id 9, so this move changes nothing and the count stays at two.
  hxGame::onTouchMoved(&stranger, game);
  ASSERT_EQ(input.touches.count, 2u);
  EXPECT_EQ(input.touches.touches[0].x, 15);
  EXPECT_EQ(input.touches.touches[0].data[0], 7u);
  // Ending touch 1 removes it from both the active and began lists and adds it to the ended list.
  hxGame::onTouchEnded(&t1, game);
  ASSERT_EQ(input.touches.count, 1u);
  EXPECT_EQ(input.touches.touches[0].id, 2u);  // the last one moved into the gap
  ASSERT_EQ(input.touchesBegan.count, 1u);
  EXPECT_EQ(input.touchesBegan.touches[0].id, 2u);
  ASSERT_EQ(input.touchesEnded.count, 1u);
  EXPECT_EQ(input.touchesEnded.touches[0].id, 1u);
  LogCapture log;
  // Six more touches begin while one is active. The active list stops at hxInputMaxTouches, and
  // the extras are logged as dropped.
  for (uint64_t id = 10; id < 16; ++id) {
    hxInputTouch t{id, 0, 0, {0, 0}};
    hxGame::onTouchBegan(&t, game);
  }
  EXPECT_EQ(input.touches.count, hxInputMaxTouches);
  EXPECT_TRUE(log.contains("dropped"));
}

}  // namespace
