#include "platform/gfx/gl/gl_debug.h"

#include "platform/gfx/executor.h"

#include <cstring>

namespace {

const char* severityName(GLenum severity) {
  switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: return "high";
    case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
    case GL_DEBUG_SEVERITY_LOW: return "low";
    default: return "notification";
  }
}

const char* typeName(GLenum type) {
  switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    case GL_DEBUG_TYPE_MARKER: return "marker";
    default: return "message";
  }
}

// Portability notes say a pipeline breaks strict OpenGL ES rules (Mesa's, on every draw): the
// back end targets desktop GL 4.5, so they are no fault of the program whatever their severity.
bool quiet(GLenum type, GLenum severity) {
  return type == GL_DEBUG_TYPE_PORTABILITY ||
         (severity != GL_DEBUG_SEVERITY_HIGH && severity != GL_DEBUG_SEVERITY_MEDIUM);
}

}  // namespace

hxGlDebugLog::hxGlDebugLog() { hxOsInitCriticalSection(&lock_); }

hxGlDebugLog::~hxGlDebugLog() { hxOsDeleteCriticalSection(&lock_); }

void hxGlDebugLog::install(const hxGlFunctions& gl, bool synchronous, bool verbose) {
  verbose_ = verbose;
  gl.DebugMessageCallback(receive, this);
  // The driver does not even make the quiet ones unless they are wanted.
  gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW, 0, nullptr, verbose);
  gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, verbose);
  gl.DebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PORTABILITY, GL_DONT_CARE, 0, nullptr, verbose);
  // A program the compiler refuses is logged once with its name and the info log's first line,
  // and its draws are skipped: the compiler's own messages would repeat it as a GL error.
  gl.DebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  gl.Enable(GL_DEBUG_OUTPUT);
  if (synchronous) {
    gl.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  } else {
    gl.Disable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  }
}

void hxGlDebugLog::close(const hxGlFunctions& gl) {
  gl.Finish();  // asynchronous messages of earlier calls arrive before the callback goes
  gl.Disable(GL_DEBUG_OUTPUT);
  gl.DebugMessageCallback(nullptr, nullptr);
  hxOsEnterCriticalSection(&lock_);
  for (const Seen& s : seen_) {
    if (s.count <= kShown) continue;
    hxGpuLog("graphics: GL %s %u (%s) came %llu times; the first %u were logged\n", typeName(s.type), s.id,
             severityName(s.severity), (unsigned long long)s.count, kShown);
  }
  seen_.clear();
  hxOsLeaveCriticalSection(&lock_);
}

void APIENTRY hxGlDebugLog::receive(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                      const GLchar* message, const void* user) {
  static_cast<hxGlDebugLog*>(const_cast<void*>(user))->note(source, type, id, severity, length, message);
}

void hxGlDebugLog::note(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                        const GLchar* message) {
  if (quiet(type, severity) && !verbose_) return;
  hxOsEnterCriticalSection(&lock_);
  Seen* seen = nullptr;
  for (Seen& s : seen_) {
    if (s.id == id && s.source == source && s.type == type) seen = &s;
  }
  if (!seen) {
    seen_.push_back({source, type, id, severity, 0});
    seen = &seen_.back();
  }
  const uint64_t count = ++seen->count;
  hxOsLeaveCriticalSection(&lock_);
  if (count > kShown) return;
  // The text without the line ends some drivers put at its end (the log line has its own).
  size_t size = length >= 0 ? size_t(length) : std::strlen(message);
  while (size > 0 && (message[size - 1] == '\n' || message[size - 1] == '\0')) --size;
  hxGpuLog("graphics: GL %s %u (%s): %.*s\n", typeName(type), id, severityName(severity), int(size), message);
}
