// The debug messages of one GL context, sent to the device's log (hxGpuSetLog): high and medium
// severities always, low ones, notifications and portability notes only when asked
// (HX_GFX_DEBUG=1). Each message is logged at most kShown times; close then logs once how often
// each cut-off one came. Owned by the executor of its context. The driver may call back on any
// thread (asynchronous output): the counts are kept under a lock.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/gl/gl_functions.h"
#include "platform/os/thread.h"

class hxGlDebugLog {
 public:
  static constexpr uint32_t kShown = 8;

  hxGlDebugLog();
  ~hxGlDebugLog();
  hxGlDebugLog(const hxGlDebugLog&) = delete;
  hxGlDebugLog& operator=(const hxGlDebugLog&) = delete;

  // On the context's thread, with the context current. synchronous: messages arrive inside the
  // call that caused them (slower; the stack names the call). verbose: low severities and
  // notifications too.
  void install(const hxGlFunctions& gl, bool synchronous, bool verbose);
  // On the context's thread, with the context current: no message arrives after it.
  void close(const hxGlFunctions& gl);

 private:
  static void APIENTRY receive(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                 const GLchar* message, const void* user);
  void note(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message);

  struct Seen {
    GLenum source;
    GLenum type;
    GLuint id;
    GLenum severity;
    uint64_t count;
  };
  hxOsCriticalSection lock_;
  std::vector<Seen> seen_;  // under lock_
  bool verbose_ = false;
};
