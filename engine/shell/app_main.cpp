#include "engine/shell/app_main.h"

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/shell/app_window.h"
#include "engine/shell/game.h"
#include "platform/os/crash.h"
#include "platform/steam/steam.h"
#include "platform/window/window.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Region sizes in carving order (engine_config.h names each one's receiver).
constexpr uint64_t kRegionSizes[hxRegionCount] = {
    4096,     4 * kMiB, 1 * kMiB,  16 * kMiB, 2 * kMiB, 16 * kMiB, 64 * kMiB, 64 * kMiB, 1 * kMiB, 2 * kMiB, 2 * kMiB,
    16 * kMiB, 1 * kMiB, 1 * kMiB, 8 * kMiB,  2048,     1 * kMiB,  8 * kMiB,  2048,      16 * kMiB, 16 * kMiB,
};

constexpr uint32_t kIconResource = 101;

void fillConfig(hxEngineConfig* config, const char* enginePackagePath) {
  *config = hxEngineConfig{};
  config->enginePackagePath = enginePackagePath;
  for (uint32_t i = 0; i < hxRegionCount; ++i) config->regionSizes[i] = kRegionSizes[i];
  config->windowX = 100;
  config->windowY = 100;
  config->windowWidth = 1334;
  config->windowHeight = 750;
  config->createWindow = 1;
  config->useConsole = 0;
  config->rendererMode = 2;
  config->windowHandle = reinterpret_cast<void*>(intptr_t(-1));
  config->instance = nullptr;
  config->title = "Dun Marrow";
}

void setIcon(void* window) {
  void* icon = hxWndLoadImage(nullptr, kIconResource, hxWndImageIcon, hxWndGetSystemMetrics(hxWndMetricIconWidth),
                              hxWndGetSystemMetrics(hxWndMetricIconHeight), 0);
  if (!icon) return;
  hxWndSendMessage(window, hxWndMsgSetIcon, hxWndIconSmall, int64_t(intptr_t(icon)));
  hxWndSendMessage(window, hxWndMsgSetIcon, hxWndIconBig, int64_t(intptr_t(icon)));
}

// The client's messages (a statistics file that cannot be written) go through the engine's log
// like every other diagnostic.
void forwardSteamMessage(void*, const char* message) { hxLogStub("%s", message); }

int runProgram(hxGame* game) {
  hxSteamSetLog(forwardSteamMessage, nullptr);
  if (!hxSteamInit()) return 1;
  hxInitFolders();
  char enginePackagePath[hxFolderCapacity + 16];
  snprintf(enginePackagePath, sizeof(enginePackagePath), "%spackage/engine/", hxExecutableFolder());
  hxEngineConfig config;
  fillConfig(&config, enginePackagePath);
  if (!game->createWindow(&config)) {
    hxSteamShutdown();
    return 2;
  }
  int exitCode = 0;
  game->markStage(hxStageGameInit);
  if (!game->init(&config)) {
    hxLogStub("the game could not start; shutting down\n");
    hxAppCloseAllWindows();
    exitCode = 2;
  }
  game->timer.init();
  setIcon(game->window);
  // The first frame measures its step from the end of start-up.
  game->timer.init();
  hxAppRunMessagePump();
  // Without a window nothing closed the engine.
  if (game->engineStarted()) game->shutdownEngine();
  return exitCode;
}

}  // namespace

int hxAppMain(hxGame* game) {
  // First of all: SIGINT or SIGTERM during start-up, before the window exists, is a quit like a
  // later one. It closes the window at the message pump's first pass instead of being lost (a
  // script's background job starts with SIGINT ignored) or killing the program half started.
  hxWndHoldCloseSignals();
  // A crash a player meets says what it was (the signal and the stack) before the process dies.
  hxOsCatchCrashes();
  const int exitCode = runProgram(game);
  hxOsReleaseCrashes();
  hxWndReleaseCloseSignals();
  return exitCode;
}
