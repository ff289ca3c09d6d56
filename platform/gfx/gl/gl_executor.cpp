// The executor's own work: the context-wide state, the thread and context checks every operation
// starts with, the record list, destroy and close.
#include "platform/gfx/gl/gl_executor.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>

hxGlExecutor::hxGlExecutor(void* window, void* context, const hxGlFunctions& gl, const char* name)
    : window_(window), context_(context), gl_(gl) {
  std::snprintf(name_, sizeof(name_), "%s", name);
}

void hxGlExecutor::start(bool synchronousDebug, bool verboseDebug) {
  debug_.install(gl_, synchronousDebug, verboseDebug);
  // Depth runs 0..1 as in Direct3D, and row 0 is the top row of every target: uploads, viewports
  // and read-backs need no flip.
  gl_.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Writes through an sRGB target encode, as Direct3D's do through an sRGB view; a UNORM one
  // stays as written.
  gl_.Enable(GL_FRAMEBUFFER_SRGB);
  // The device's rows are tightly packed.
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  startDraws();
}

hxGlExecutor* hxGlExecutor::of(const hxGpuObject* object) {
  return object ? dynamic_cast<hxGlExecutor*>(object->executor()) : nullptr;
}

bool hxGlExecutor::ready() { return onDeviceThread() && makeCurrent(); }

bool hxGlExecutor::onDeviceThread() {
  if (__builtin_expect(!foreign(), 1)) return true;
  if (__atomic_fetch_add(&foreignCalls_, 1, __ATOMIC_RELAXED) == 0) {
    hxGpuLog("graphics: a call from a thread other than the device's is not executed by the OpenGL back end "
             "(counted, logged once)\n");
  }
  return false;
}

bool hxGlExecutor::makeCurrent() {
  // The presenter's window surface, or a second device, may have made another context current.
  if (SDL_GL_GetCurrentContext() == context_) return true;
  if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), context_) == 0) return true;
  if (!lostContext_) {
    lostContext_ = true;
    hxGpuLog("graphics: the OpenGL context could not be made current (%s); its work is skipped\n", SDL_GetError());
  }
  return false;
}

void hxGlExecutor::adopt(hxGpuObject* object, hxGlRecord* record) {
  record->next = records_;
  if (records_) records_->prev = record;
  records_ = record;
  ++recordCount_;
  setBackend(object, record);
}

void hxGlExecutor::refuse(const hxGpuObject* object, const char* format, ...) {
  if (!refused_.insert(object).second) return;
  char why[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof(why), format, args);
  va_end(args);
  hxGpuLog("graphics: %s is not held by the OpenGL back end (%s); it draws nothing there\n", object->name(), why);
}

GLenum hxGlExecutor::takeError() {
  GLenum first = GL_NO_ERROR;
  // Each error flag is cleared as it is read; a context has only a few.
  for (int i = 0; i < 16; ++i) {
    const GLenum error = gl_.GetError();
    if (error == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = error;
  }
  return first;
}

void hxGlExecutor::presented(hxGpuSwapChain*) { ready(); }

void hxGlExecutor::destroy(hxGpuObjectKind, void* backend) {
  hxGlRecord* record = static_cast<hxGlRecord*>(backend);
  if (record->prev) record->prev->next = record->next;
  if (record->next) record->next->prev = record->prev;
  if (records_ == record) records_ = record->next;
  --recordCount_;
  // GL may give a freed name to a new object: what the draws applied and the framebuffers that
  // hold a freed texture are forgotten.
  forgetApplied();
  if (const hxGlView* view = dynamic_cast<const hxGlView*>(record)) {
    dropFramebuffers(view->name);
    if (view->srgb) dropFramebuffers(view->srgb);
  }
  if (const hxGlTexture* texture = dynamic_cast<const hxGlTexture*>(record)) dropFramebuffers(texture->name);
  // Drained on the device's thread; only a close on another thread gets here without the context.
  if (!foreign() && makeCurrent()) record->free(gl_);
  delete record;
}

void hxGlExecutor::close() {
  const bool own = !foreign() && makeCurrent();
  if (own) {
    debug_.close(gl_);
    for (auto& entry : framebuffers_) {
      if (entry.second) gl_.DeleteFramebuffers(1, &entry.second);
    }
    for (auto& entry : keptPrograms_) gl_.DeleteProgram(entry.second.name);
    gl_.DeleteProgramPipelines(1, &pipeline_);
    gl_.DeleteVertexArrays(1, &vertexArray_);
    gl_.DeleteBuffers(1, &zeroBuffer_);
    gl_.DeleteTextures(3, emptyTextures_);
    gl_.DeleteSamplers(1, &defaultSampler_);
    if (presentFramebuffer_) gl_.DeleteFramebuffers(1, &presentFramebuffer_);
  }
  framebuffers_.clear();
  keptPrograms_.clear();
  for (hxGlRecord* record = records_; record;) {
    hxGlRecord* next = record->next;
    if (own) record->free(gl_);
    delete record;
    record = next;
  }
  records_ = nullptr;
  recordCount_ = 0;
  if (!own) {
    // GL and SDL's window calls belong to the device's thread: the context is left to the process.
    hxGpuLog("graphics: the OpenGL back end closed away from its context's thread; the context is left\n");
    return;
  }
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
  SDL_GL_DeleteContext(context_);
  SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
