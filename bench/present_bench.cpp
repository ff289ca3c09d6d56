// The two ways a frame can reach the window, at the game's window size and at 1920 x 1080, with
// nothing else in the frame: a clear of the back buffer (so its bytes are the GPU's, as after a
// frame of draws), then
//  - read back: the back buffer read into memory (as the GL back end's read-back does) and
//    blitted by SDL into the window's surface, which is then shown (the window stand-in's
//    presenter); the baseline, as the program presents today;
//  - swap: a GL context on the window itself blits the back buffer into the window's default
//    framebuffer and swaps (interval 0: no display wait in the figure);
//  - swap from the hidden window: as the GL back end presents, the context is made on a hidden
//    window and moved onto the shown one, where it stays (moving it there and back every frame
//    cost llvmpipe 5 times the read-back's CPU per frame in all threads).
// A third case only clears and waits for the clear: the part of both figures that is not the
// present. Reports CPU per presented frame on the calling thread ("main_cpu") and over the whole process
// ("all_cpu": the rasteriser's and the display's threads included), and the X server's CPU per
// frame beside it ("x_server_cpu", clock ticks: coarse, read it over a long run). Needs a display; run under
// xvfb-run with a screen of at least 1920 x 1080.
#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Gl {
  PFNGLCREATETEXTURESPROC CreateTextures;
  PFNGLTEXTURESTORAGE2DPROC TextureStorage2D;
  PFNGLCREATEFRAMEBUFFERSPROC CreateFramebuffers;
  PFNGLNAMEDFRAMEBUFFERTEXTUREPROC NamedFramebufferTexture;
  PFNGLCLEARNAMEDFRAMEBUFFERFVPROC ClearNamedFramebufferfv;
  PFNGLGETTEXTURESUBIMAGEPROC GetTextureSubImage;
  PFNGLBLITNAMEDFRAMEBUFFERPROC BlitNamedFramebuffer;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLDELETETEXTURESPROC DeleteTextures;
  PFNGLFINISHPROC Finish;
};

template <typename T>
void load(T* f, const char* name) {
  *f = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

bool loadGl(Gl* gl) {
  load(&gl->CreateTextures, "glCreateTextures");
  load(&gl->TextureStorage2D, "glTextureStorage2D");
  load(&gl->CreateFramebuffers, "glCreateFramebuffers");
  load(&gl->NamedFramebufferTexture, "glNamedFramebufferTexture");
  load(&gl->ClearNamedFramebufferfv, "glClearNamedFramebufferfv");
  load(&gl->GetTextureSubImage, "glGetTextureSubImage");
  load(&gl->BlitNamedFramebuffer, "glBlitNamedFramebuffer");
  load(&gl->DeleteFramebuffers, "glDeleteFramebuffers");
  load(&gl->DeleteTextures, "glDeleteTextures");
  load(&gl->Finish, "glFinish");
  return gl->CreateTextures && gl->TextureStorage2D && gl->CreateFramebuffers && gl->NamedFramebufferTexture &&
         gl->ClearNamedFramebufferfv && gl->GetTextureSubImage && gl->BlitNamedFramebuffer && gl->Finish;
}

uint64_t cpuNanoseconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The X server's own CPU (user + system) in nanoseconds, found as the Xvfb process serving
// $DISPLAY; 0 when there is none. Both paths hand their pixels to it.
uint64_t xServerCpuNanoseconds() {
  const char* display = std::getenv("DISPLAY");
  if (!display) return 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  uint64_t total = 0;
  while (dirent* entry = readdir(proc)) {
    const std::string dir = std::string("/proc/") + entry->d_name;
    char cmdline[512] = {};
    FILE* f = std::fopen((dir + "/cmdline").c_str(), "rb");
    if (!f) continue;
    const size_t n = std::fread(cmdline, 1, sizeof(cmdline) - 1, f);
    std::fclose(f);
    if (std::strncmp(cmdline, "Xvfb", 4) != 0) continue;
    bool serves = false;
    for (size_t at = 0; at < n; at += std::strlen(cmdline + at) + 1) serves = serves || std::strcmp(cmdline + at, display) == 0;
    if (!serves) continue;
    f = std::fopen((dir + "/stat").c_str(), "r");
    if (!f) continue;
    char line[1024] = {};
    const size_t got = std::fread(line, 1, sizeof(line) - 1, f);
    std::fclose(f);
    line[got] = '\0';
    const char* after = std::strrchr(line, ')');
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state, then 10 numbers, then utime and stime.
    if (after && std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
      total = (utime + stime) * (1000000000ull / uint64_t(sysconf(_SC_CLK_TCK)));
  }
  closedir(proc);
  return total;
}

// A GL 4.5 core context on a window (hidden or shown) and an RGBA8 back buffer of w x h.
struct Setup {
  SDL_Window* glWindow = nullptr;
  SDL_Window* shown = nullptr;  // the read-back path's window without GL, or the GL window swapped from hidden
  SDL_GLContext context = nullptr;
  Gl gl = {};
  GLuint texture = 0, framebuffer = 0;

  bool make(bool swap, int w, int h, bool fromHidden = false) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (swap && fromHidden) {
      glWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      shown = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
      if (!shown) return false;
    } else if (swap) {
      glWindow = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    } else {
      glWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      shown = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_SHOWN);
      if (!shown) return false;
    }
    if (!glWindow) return false;
    context = SDL_GL_CreateContext(glWindow);
    if (!context || SDL_GL_MakeCurrent(glWindow, context) != 0 || !loadGl(&gl)) return false;
    if (swap && fromHidden) {
      SDL_GL_MakeCurrent(shown, context);
      SDL_GL_SetSwapInterval(0);
    } else if (swap) {
      SDL_GL_SetSwapInterval(0);
    }
    gl.CreateTextures(GL_TEXTURE_2D, 1, &texture);
    gl.TextureStorage2D(texture, 1, GL_RGBA8, w, h);
    gl.CreateFramebuffers(1, &framebuffer);
    gl.NamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    return true;
  }

  ~Setup() {
    if (context) {
      gl.DeleteFramebuffers(1, &framebuffer);
      gl.DeleteTextures(1, &texture);
      SDL_GL_DeleteContext(context);
    }
    if (shown) SDL_DestroyWindow(shown);
    if (glWindow) SDL_DestroyWindow(glWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

enum class Path { ReadBack, Swap, SwapFromHidden, ClearOnly };

void presentFrames(benchmark::State& state, Path path) {
  const bool swap = path == Path::Swap || path == Path::SwapFromHidden;
  const bool fromHidden = path == Path::SwapFromHidden;
  const int w = int(state.range(0)), h = int(state.range(1));
  Setup s;
  if (!s.make(swap, w, h, fromHidden)) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  float grey = 0.0f;
  auto frame = [&] {
    grey = grey > 0.9f ? 0.0f : grey + 0.01f;
    const GLfloat colour[4] = {grey, 0.25f, 0.5f, 1.0f};
    s.gl.ClearNamedFramebufferfv(s.framebuffer, GL_COLOR, 0, colour);
    if (path == Path::ClearOnly) {
      s.gl.Finish();
    } else if (swap) {
      // The back buffer's rows run top-down; the window's framebuffer counts rows bottom-up.
      s.gl.BlitNamedFramebuffer(s.framebuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      SDL_GL_SwapWindow(fromHidden ? s.shown : s.glWindow);
    } else {
      s.gl.GetTextureSubImage(s.texture, 0, 0, 0, 0, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()),
                              pixels.data());
      SDL_Surface* target = SDL_GetWindowSurface(s.shown);
      SDL_BlitScaled(source, nullptr, target, nullptr);
      SDL_UpdateWindowSurface(s.shown);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  };
  for (int i = 0; i < 5; ++i) frame();  // first frames make the surfaces and the rasteriser's threads
  s.gl.Finish();
  const uint64_t main0 = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID), all0 = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  const uint64_t x0 = xServerCpuNanoseconds();
  for (auto _ : state) frame();
  s.gl.Finish();
  const double frames = double(state.iterations());
  state.counters["main_cpu"] = double(cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID) - main0) * 1e-9 / frames;
  state.counters["all_cpu"] = double(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - all0) * 1e-9 / frames;
  state.counters["x_server_cpu"] = double(xServerCpuNanoseconds() - x0) * 1e-9 / frames;
  SDL_FreeSurface(source);
}

void BM_PresentReadBackBaseline(benchmark::State& state) { presentFrames(state, Path::ReadBack); }
void BM_PresentSwap(benchmark::State& state) { presentFrames(state, Path::Swap); }
void BM_PresentSwapFromHidden(benchmark::State& state) { presentFrames(state, Path::SwapFromHidden); }
void BM_PresentClearOnly(benchmark::State& state) { presentFrames(state, Path::ClearOnly); }

BENCHMARK(BM_PresentReadBackBaseline)->Args({1334, 750})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentSwap)->Args({1334, 750})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentSwapFromHidden)->Args({1334, 750})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentClearOnly)->Args({1334, 750})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
