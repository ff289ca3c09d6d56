#include "tools/sample/generator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/os/file.h"
#include "tools/sample/sample_checks.h"

namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) { return hxOsGetFileAttributes(path.c_str()) != hxOsInvalidAttributes; }

bool holdsMarker(const std::string& folder) {
  const uint32_t attributes = hxOsGetFileAttributes((folder + "/" + hxSampleMarkerName).c_str());
  return attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory);
}

// The folder as given, without the slashes that may end it.
std::string folderPath(const char* folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// The failed call's line, with the reason in the system's words.
std::string osError(const std::string& what, const std::string& path) {
  return "hxsample: " + what + " " + path + " failed: " + hxOsGetLastErrorText() + "\n";
}

// Makes every folder of path below root that does not exist yet.
bool makeFolders(const std::string& root, const std::string& relative, std::string* message) {
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    const std::string folder = root + "/" + relative.substr(0, slash);
    if (exists(folder)) continue;
    if (!hxOsCreateDirectory(folder.c_str())) {
      *message += osError("creating the folder", folder);
      return false;
    }
  }
  return true;
}

// Writes bytes into a new file at path; flushFile takes it to the disk afterwards.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* message) {
  const hxOsFile file = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsCreateAlways);
  if (file == hxOsInvalidFile) {
    *message += osError("creating", path);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const uint32_t chunk = uint32_t(std::min<size_t>(bytes.size() - done, 1u << 30));
    uint32_t written = 0;
    ok = hxOsWriteFile(file, bytes.data() + done, chunk, &written) && written == chunk;
    if (!ok) *message += osError("writing", path);
    done += chunk;
  }
  if (!hxOsCloseFile(file) && ok) {
    *message += osError("closing", path);
    ok = false;
  }
  return ok;
}

// Takes a written file to the disk. The generator flushes its files after writing them all: a
// flush right after each write made the file system commit its journal once per file, hundreds of
// times a package (seconds of waiting per generation); after the writes the first flush takes
// nearly everything out at once and the others find little left to do.
bool flushFile(const std::string& path, std::string* message) {
  const hxOsFile file = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsOpenExisting);
  if (file == hxOsInvalidFile) {
    *message += osError("opening", path);
    return false;
  }
  bool ok = hxOsFlushFile(file);
  if (!ok) *message += osError("flushing", path);
  if (!hxOsCloseFile(file) && ok) {
    *message += osError("closing", path);
    ok = false;
  }
  return ok;
}
}  // namespace

int hxSamplePlace(const char* folder, const hxSampleFill& fill, hxSampleUnmarked unmarked, std::string* message) {
  const std::string target = folderPath(folder);
  if (target.empty()) {
    *message += "hxsample: no package folder given\n";
    return hxSampleExitFailed;
  }
  // A folder at the package's place or at either sibling is the generator's own only when it holds
  // the marker; content of anyone else's is refused before anything is touched. A folder without
  // it at the package's place is a user's package (the set-up scripts start the game on it); a file
  // there, or anything not the generator's at a sibling, leaves no package to start on: a failure.
  const std::string temporary = target + ".hxsample-new";
  const std::string old = target + ".hxsample-old";
  if (unmarked == hxSampleUnmarkedRefused) {
    const uint32_t attributes = hxOsGetFileAttributes(target.c_str());
    if (attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory)) {
      *message += "hxsample: " + target + " is a file, not a folder: left as it is\n";
      return hxSampleExitFailed;
    }
    for (const std::string& place : {target, temporary, old}) {
      if (!exists(place) || holdsMarker(place)) continue;
      *message += "hxsample: " + place + " holds content not made by hxsample (no " + hxSampleMarkerName +
                  "): left as it is\n";
      return place == target ? hxSampleExitRefused : hxSampleExitFailed;
    }
  }
  for (const std::string& sibling : {temporary, old}) {
    if (!exists(sibling)) continue;
    removeTree(sibling);
    *message += "hxsample: removed " + sibling + ", left by a run that did not finish\n";
  }
  const bool foreign = exists(target) && !holdsMarker(target);

  std::error_code ec;
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (!hxOsCreateDirectory(temporary.c_str())) {
    *message += osError("creating the folder", temporary);
    return hxSampleExitFailed;
  }
  // The marker first, so an abandoned temporary folder is known as the generator's own.
  const std::vector<uint8_t> marker(hxSampleMarkerText, hxSampleMarkerText + std::strlen(hxSampleMarkerText));
  if (!writeFile(temporary + "/" + hxSampleMarkerName, marker, message) || !fill(temporary, message)) {
    removeTree(temporary);
    return hxSampleExitFailed;
  }

  const bool replacing = exists(target);
  if (replacing && !hxOsMoveFile(target.c_str(), old.c_str())) {
    *message += osError("renaming " + target + " to", old);
    removeTree(temporary);
    return hxSampleExitFailed;
  }
  if (!hxOsMoveFile(temporary.c_str(), target.c_str())) {
    *message += osError("renaming " + temporary + " to", target);
    if (replacing && !hxOsMoveFile(old.c_str(), target.c_str())) *message += osError("renaming " + old + " back to", target);
    removeTree(temporary);
    return hxSampleExitFailed;
  }
  if (replacing) removeTree(old);
  if (foreign)
    *message += "hxsample: " + target + " held content not made by hxsample (no " + hxSampleMarkerName +
                "): replaced\n";
  return hxSampleExitOk;
}

int hxSampleGenerate(const char* folder, const std::vector<hxSampleRow>& rows, std::string* message,
                     hxSampleUnmarked unmarked) {
  std::string error;
  if (!hxSampleCheckRows(rows, &error)) {
    *message += error;
    return hxSampleExitFailed;
  }
  const auto writeRows = [&](const std::string& temporary, std::string* out) {
    for (const hxSampleRow& row : rows) {
      const std::vector<uint8_t> bytes = row.make();
      if (bytes.empty() && row.content == hxSampleContentCompiledProgram) {
        *out += "hxsample: the compiled program for " + row.path + " is missing from the build (" + HX_SHADER_DIR +
                "); build the target hx_shaders\n";
        return false;
      }
      if (!makeFolders(temporary, row.path, out) || !writeFile(temporary + "/" + row.path, bytes, out)) return false;
    }
    if (!flushFile(temporary + "/" + hxSampleMarkerName, out)) return false;
    for (const hxSampleRow& row : rows)
      if (!flushFile(temporary + "/" + row.path, out)) return false;
    return true;
  };
  const int code = hxSamplePlace(folder, writeRows, unmarked, message);
  if (code == hxSampleExitOk)
    *message += "hxsample: wrote " + std::to_string(rows.size()) + " files into " + folderPath(folder) + "\n";
  return code;
}
