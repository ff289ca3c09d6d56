// The context's call log (private to the device's sources): one line per call,
// "name(arg,arg,[a,b])", objects by name, null as "-", a refused call followed by " ! why".
#pragma once
#include "platform/gfx/context.h"

#include <cstdio>
#include <string>

struct hxGpuContext::Log {
  std::string text;
};

class hxGpuLogLine {
 public:
  explicit hxGpuLogLine(const char* call) : line_(call) { line_ += '('; }

  hxGpuLogLine& text(const char* s) {
    separate();
    line_ += s;
    return *this;
  }
  hxGpuLogLine& u(uint32_t v) { return format("%u", v); }
  hxGpuLogLine& i(int32_t v) { return format("%d", v); }
  hxGpuLogLine& hex(uint32_t v) { return format("0x%x", v); }
  hxGpuLogLine& f(float v) { return format("%g", double(v)); }
  hxGpuLogLine& object(const hxGpuObject* o) { return text(o ? o->name() : "-"); }
  template <class T>
  hxGpuLogLine& objects(T* const* list, uint32_t count) {
    return array(count, [&](uint32_t k) { object(list ? list[k] : nullptr); });
  }
  hxGpuLogLine& numbers(const uint32_t* list, uint32_t count) {
    return array(count, [&](uint32_t k) { u(list ? list[k] : 0); });
  }
  hxGpuLogLine& floats(const float* list, uint32_t count) {
    return array(count, [&](uint32_t k) { f(list[k]); });
  }
  // Appends the line to the log, noting why the call was refused when it was.
  void end(hxGpuContext::Log* log, const char* error) {
    line_ += ')';
    if (error) {
      line_ += " ! ";
      line_ += error;
    }
    line_ += '\n';
    log->text += line_;
  }

 private:
  void separate() {
    if (!first_) line_ += ',';
    first_ = false;
  }
  template <class... Args>
  hxGpuLogLine& format(const char* pattern, Args... args) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), pattern, args...);
    return text(buffer);
  }
  template <class Each>
  hxGpuLogLine& array(uint32_t count, Each each) {
    separate();
    line_ += '[';
    first_ = true;
    for (uint32_t k = 0; k < count; ++k) each(k);
    line_ += ']';
    first_ = false;
    return *this;
  }

  std::string line_;
  bool first_ = true;
};
