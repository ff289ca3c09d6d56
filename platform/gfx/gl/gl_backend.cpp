// The factory: the choice of back end, the hidden window and its context, the loader and the
// version check, or the one line of the fall-back to the stand-in.
#include "platform/gfx/gl/gl_backend.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/internal.h"
#include "platform/window/sdl_window.h"

namespace {

bool gPresentBySwap = false;  // asked for by hxGpuGlPresentBySwap
bool gLogBackEnd = true;      // hxGpuGlLogBackEnd

// Debug messages arrive inside the call that caused them where the log is read as it is written.
#ifdef HX_LOG_TO_STDERR
constexpr bool kSynchronousDebug = true;
#else
constexpr bool kSynchronousDebug = false;
#endif

bool envIs(const char* name, const char* value) {
  const char* set = std::getenv(name);
  return set && std::strcmp(set, value) == 0;
}

#if defined(__SANITIZE_ADDRESS__)
#define HX_KEEP_GL_DRIVER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HX_KEEP_GL_DRIVER 1
#endif
#endif

// Under AddressSanitizer every library loaded once a context exists, the GL driver's among them,
// stays loaded until the process ends. SDL unloads the driver when its video quits; the leak
// check at exit would then find what the driver still holds from its globals as leaks of an
// unknown module, which no suppression can name, and a run of the game or a test would fail on
// memory that is not ours. Pinned, that memory stays reachable as it is while the driver runs.
void keepDriverLoaded() {
#ifdef HX_KEEP_GL_DRIVER
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        // Opened once more and never closed: the library cannot be unloaded.
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
#endif
}

hxGpuExecutor* fallBack(const char* reason) {
  hxGpuLog("graphics: no OpenGL 4.5 core context (%s); the window shows no picture\n", reason);
  return nullptr;
}

// Undoes what was made so far, then falls back with the reason.
hxGpuExecutor* giveUp(SDL_Window* window, SDL_GLContext context, const char* reason) {
  char kept[256];
  std::snprintf(kept, sizeof(kept), "%s", reason);  // SDL's error text may change below
  if (context) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return fallBack(kept);
}

hxGpuExecutor* createGl(hxGpuDevice*, hxGpuContext*) {
  if (envIs("HX_GFX_BACKEND", "stand-in")) {
    hxGpuLog("graphics: HX_GFX_BACKEND=stand-in: the OpenGL back end is not used; the window shows no picture\n");
    return nullptr;
  }
  hxGpuResult injected;
  if (hxGpuShouldFail(hxGpuFaultCreateBackend, &injected)) return fallBack("failure injected");
  // Reference-counted beside the window stand-in's; signals stay the window stand-in's, whoever
  // starts video first.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fallBack(SDL_GetError());
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
  // The context draws into textures only: its window is hidden, 1 x 1, beside the game's own.
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) return giveUp(window, context, SDL_GetError());
  // Later GL users (a window surface of SDL's own) start from SDL's defaults.
  SDL_GL_ResetAttributes();
  if (SDL_GL_MakeCurrent(window, context) != 0) return giveUp(window, context, SDL_GetError());

  hxGlFunctions gl;
  const char* missing = nullptr;
  if (!hxGlLoadFunctions(&gl, SDL_GL_GetProcAddress, &missing)) {
    char reason[96];
    std::snprintf(reason, sizeof(reason), "%s missing", missing);
    return giveUp(window, context, reason);
  }
  GLint major = 0, minor = 0, profile = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  gl.GetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  if (major < 4 || (major == 4 && minor < 5) || !(profile & GL_CONTEXT_CORE_PROFILE_BIT)) {
    char reason[96];
    std::snprintf(reason, sizeof(reason), "version %d.%d%s", major, minor,
                  profile & GL_CONTEXT_CORE_PROFILE_BIT ? "" : ", not core");
    return giveUp(window, context, reason);
  }
  // Look-ups may give a stub for anything: the clamp counts only where the context offers it.
  if ((major == 4 && minor < 6) && !SDL_GL_ExtensionSupported("GL_ARB_polygon_offset_clamp")) gl.PolygonOffsetClamp = nullptr;
  const GLubyte* renderer = gl.GetString(GL_RENDERER);
  char name[192];
  std::snprintf(name, sizeof(name), "OpenGL %d.%d (%s)", major, minor,
                renderer ? reinterpret_cast<const char*>(renderer) : "unknown renderer");
  keepDriverLoaded();
  hxGlExecutor* executor = new hxGlExecutor(window, context, gl, name);
  executor->start(kSynchronousDebug, envIs("HX_GFX_DEBUG", "1"));
  executor->setPresentBySwap(gPresentBySwap && !envIs("HX_GFX_PRESENT", "read-back"));
  if (gLogBackEnd) hxGpuLog("graphics: back end %s\n", name);
  return executor;
}

}  // namespace

void hxGpuGlRegister() {
  hxGpuSetExecutorFactory(createGl);
  hxWndSdlUseOpenGl(true);
}

void hxGpuGlPresentBySwap(bool bySwap) { gPresentBySwap = bySwap; }

void hxGpuGlLogBackEnd(bool log) { gLogBackEnd = log; }
