#include "tools/sample/generator.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

#include "platform/os/file.h"
#include "tools/content/shader_files.h"

namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) { return hxOsGetFileAttributes(path.c_str()) != hxOsInvalidAttributes; }

bool holdsMarker(const std::string& folder) {
  const uint32_t attributes = hxOsGetFileAttributes((folder + "/" + hxSampleMarkerName).c_str());
  return attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory);
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::string osError(const std::string& what, const std::string& path) {
  return "hxsample: " + what + " " + path + " failed (error " + std::to_string(hxOsGetLastError()) + ")\n";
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
  if (ok && !hxOsFlushFile(file)) {
    *message += osError("flushing", path);
    ok = false;
  }
  if (!hxOsCloseFile(file) && ok) {
    *message += osError("closing", path);
    ok = false;
  }
  return ok;
}

size_t nameLimit(hxSampleNameRule rule) {
  switch (rule) {
    case hxSampleNameShader: return 250;
    case hxSampleNameShaderSet: return 202;
    default: return 0;
  }
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The name a reader limits: a compiled shader's whole logical name (the path without the
// "_hlsl" the cache appends), or the shader-set base name of a variant file (that name without
// its variant suffix). False when the path is not of the rule's form.
bool limitedName(const std::string& path, hxSampleNameRule rule, std::string* name) {
  static const std::string kPlatform = "_hlsl";
  if (!endsWith(path, kPlatform)) return false;
  *name = path.substr(0, path.size() - kPlatform.size());
  if (rule == hxSampleNameShader) return true;
  std::vector<const char*> suffixes(std::begin(hxShaderSetVertexSuffixes), std::end(hxShaderSetVertexSuffixes));
  for (const hxShaderSetPixelVariant& pixel : hxShaderSetPixelVariants) suffixes.push_back(pixel.suffix);
  for (const char* suffix : suffixes) {
    if (!endsWith(*name, suffix)) continue;
    name->resize(name->size() - std::strlen(suffix));
    return true;
  }
  return false;
}

}  // namespace

bool hxSampleCheckRows(const std::vector<hxSampleRow>& rows, std::string* error) {
  std::set<std::string> seen;
  for (const hxSampleRow& row : rows) {
    const std::string& p = row.path;
    if (p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos ||
        p.find("..") != std::string::npos || p.find('\\') != std::string::npos || p == hxSampleMarkerName) {
      *error = "hxsample: the manifest path \"" + p + "\" is not a relative file path\n";
      return false;
    }
    if (!seen.insert(p).second) {
      *error = "hxsample: the manifest names " + p + " twice\n";
      return false;
    }
    const size_t limit = nameLimit(row.nameRule);
    std::string name;
    if (limit && !limitedName(p, row.nameRule, &name)) {
      *error = "hxsample: " + p + " is not named as its reader expects (" +
               (row.nameRule == hxSampleNameShader ? "a shader name and \"_hlsl\"" : "a shader-set variant and \"_hlsl\"") +
               ")\n";
      return false;
    }
    if (limit && name.size() > limit) {
      *error = "hxsample: the name of " + p + " is longer than its reader allows (" + std::to_string(limit) +
               " characters)\n";
      return false;
    }
    for (const hxSampleFieldName& field : row.fixedNames) {
      if (field.name.size() > field.limit) {
        *error = "hxsample: " + p + " would hold the " + field.field + " \"" + field.name +
                 "\", longer than its reader allows (" + std::to_string(field.limit) + " characters)\n";
        return false;
      }
    }
    const auto holds = [&](const char* what) {
      return std::find(row.holds.begin(), row.holds.end(), what) != row.holds.end();
    };
    if (row.content == hxSampleContentCombatLevel && !holds("LevelStart")) {
      *error = "hxsample: the combat level " + p + " has no entity \"LevelStart\" to start the player at\n";
      return false;
    }
    for (const char* attribute : {"cmRd", "cmHg"}) {
      if (row.content == hxSampleContentPlayer && !holds(attribute)) {
        *error = "hxsample: the player template " + p + " has no attribute '" + attribute +
                 "' for the combat camera\n";
        return false;
      }
    }
    if (!row.make) {
      *error = "hxsample: the manifest row " + p + " has no writer\n";
      return false;
    }
  }
  for (const hxSampleRow& row : rows) {
    for (const hxSampleModelNeed& need : row.needs) {
      const auto model = std::find_if(rows.begin(), rows.end(), [&](const hxSampleRow& r) {
        return r.path == need.model && r.content == hxSampleContentModel;
      });
      if (model == rows.end() ||
          std::find(model->holds.begin(), model->holds.end(), need.attribute) == model->holds.end()) {
        *error = "hxsample: " + row.path + " " + need.why + ", but the model " + need.model + " has no " +
                 need.attribute + ": the programs would skip its draws\n";
        return false;
      }
    }
  }
  return true;
}

int hxSampleGenerate(const char* folder, const std::vector<hxSampleRow>& rows, std::string* message) {
  std::string error;
  if (!hxSampleCheckRows(rows, &error)) {
    *message += error;
    return hxSampleExitFailed;
  }
  std::string target = folder;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  if (target.empty()) {
    *message += "hxsample: no package folder given\n";
    return hxSampleExitFailed;
  }
  if (exists(target) && !holdsMarker(target)) {
    *message += "hxsample: " + target + " holds content not made by hxsample (no " + hxSampleMarkerName +
                "): left as it is\n";
    return hxSampleExitRefused;
  }
  // The temporary and the old folders are the generator's own only when they hold the marker.
  const std::string temporary = target + ".hxsample-new";
  const std::string old = target + ".hxsample-old";
  for (const std::string& sibling : {temporary, old}) {
    if (!exists(sibling)) continue;
    if (!holdsMarker(sibling)) {
      *message += "hxsample: " + sibling + " holds content not made by hxsample (no " + hxSampleMarkerName +
                  "): left as it is\n";
      return hxSampleExitRefused;
    }
    removeTree(sibling);
  }

  std::error_code ec;
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (!hxOsCreateDirectory(temporary.c_str())) {
    *message += osError("creating the folder", temporary);
    return hxSampleExitFailed;
  }
  // The marker first, so an abandoned temporary folder is known as the generator's own.
  const std::vector<uint8_t> marker(hxSampleMarkerText, hxSampleMarkerText + std::strlen(hxSampleMarkerText));
  bool ok = writeFile(temporary + "/" + hxSampleMarkerName, marker, message);
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    const std::vector<uint8_t> bytes = rows[i].make();
    if (bytes.empty() && rows[i].content == hxSampleContentCompiledProgram) {
      *message += "hxsample: the compiled program for " + rows[i].path + " is missing from the build (" +
                  HX_SHADER_DIR + "); build the target hx_shaders\n";
      ok = false;
      break;
    }
    ok = makeFolders(temporary, rows[i].path, message) && writeFile(temporary + "/" + rows[i].path, bytes, message);
  }
  if (!ok) {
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
  *message += "hxsample: wrote " + std::to_string(rows.size()) + " files into " + target + "\n";
  return hxSampleExitOk;
}
