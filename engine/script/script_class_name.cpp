/*
 * Finds a script's class name inside its path and copies it into a fixed 256-byte buffer.
 */
#include "engine/script/script_class_name.h"

#include <cstring>

void hxScriptClassNameOf(const char* path, const char** start, uint64_t* length) {
  // One forward scan: the last '/' seen, and the last '.' seen after it.
  const char* name = path;
  const char* dot = nullptr;
  const char* p = path;
  for (; *p; ++p) {
    if (*p == '/') {
      name = p + 1;
      dot = nullptr;
    } else if (*p == '.') {
      dot = p;
    }
  }
  *start = name;
  *length = uint64_t((dot ? dot : p) - name);
}

bool hxScriptClassNameCopy(const char* path, char (&out)[256]) {
  const char* start;
  uint64_t length;
  hxScriptClassNameOf(path, &start, &length);
  out[0] = 0;
  // A name of 255 characters is the longest that fits with its terminator.
  if (length >= sizeof out) return false;
  std::memcpy(out, start, length);
  out[length] = 0;
  return true;
}
