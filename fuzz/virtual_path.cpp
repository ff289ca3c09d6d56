// Virtual paths: the file system's look-ups take any text, and every path a drive resolves must
// stay under the drive's root (no "." or ".." step left, nothing above the root).
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/file_drive.h"
#include "fuzz/support.h"

namespace {

// The resolved path lies under root and keeps no "." or ".." step.
bool staysUnder(const char* full, const std::string& root) {
  if (std::strncmp(full, root.c_str(), root.size()) != 0) return false;
  for (const char* step = full + root.size(); *step;) {
    const char* stop = std::strchr(step, '/');
    const size_t length = stop ? size_t(stop - step) : std::strlen(step);
    if ((length == 1 && step[0] == '.') || (length == 2 && step[0] == '.' && step[1] == '.')) return false;
    step += length;
    if (*step) ++step;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzContent& content = fuzzContent();
  static hxNativeFileDrive* drive = static_cast<hxNativeFileDrive*>(
      content.files.createFileDrive((content.root + "engine/").c_str(), DrivePriorityMid, DriveAccessFlagRead));
  if (!drive) std::abort();
  const std::string text(reinterpret_cast<const char*>(data), size);  // cut at a NUL like any C string
  const char* path = text.c_str();
  char full[hxMaxPath];
  if (drive->fullPath(path, full) && !staysUnder(full, drive->rootPath)) std::abort();
  // The mounted "engine" drive: look-ups by the whole virtual path.
  hxFileInfo info;
  content.files.exists(path);
  content.files.stat(path, &info);
  content.files.isLocked(path);
  if (hxFileStream* stream = content.files.open(path)) content.files.close(stream);
  return 0;
}
