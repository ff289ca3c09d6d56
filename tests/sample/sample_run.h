// What the tests that run the whole game on the generated sample package share: the package
// put where start-up looks for it, the draws of the device's call log that bound a view, the
// log lines that say a file was not there or not taken, the figures' script fields and the
// smoke's emitters.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/core/fourcc.h"
#include "engine/framework/entity.h"
#include "engine/particles/particle_system.h"
#include "engine/render/texture_cache.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "platform/os/folders.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"

// Holds key down (or lets it go) in a key mask of one bit per key, as the input system reads it.
inline void holdKey(uint8_t* keys, uint32_t key, bool down) {
  if (down)
    keys[key / 8] |= uint8_t(1u << (key % 8));
  else
    keys[key / 8] &= uint8_t(~(1u << (key % 8)));
}

// The package the suite generated once, for its tests to copy or read (CTest's sample_package
// fixture names its folder in HX_SAMPLE_PACKAGE); "" for an executable run by hand.
inline std::string suiteSamplePackage() {
  const char* folder = std::getenv("HX_SAMPLE_PACKAGE");
  return folder ? folder : "";
}

// Copies the files of the package at from, all but its marker, into to; afterFile, when given,
// runs after each file (a test stops the copy there, as a kill would).
inline bool copySampleFiles(const std::string& from, const std::string& to, std::string* message,
                            const std::function<void()>& afterFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator i(from, ec), end; !ec && i != end; i.increment(ec)) {
    const fs::path relative = i->path().lexically_relative(from);
    if (relative == hxSampleMarkerName) continue;
    if (i->is_directory(ec)) {
      fs::create_directory(fs::path(to) / relative, ec);
    } else if (!ec) {
      fs::copy_file(i->path(), fs::path(to) / relative, ec);
      if (!ec && afterFile) afterFile();
    }
  }
  if (ec) *message += "copying " + from + " into " + to + " failed: " + ec.message() + "\n";
  return !ec;
}

// Puts a whole sample package into folder, in place of the one a run left there (a case may have
// damaged it): a copy of the suite's package, or, without one, a generation of its own. A copy
// costs a small part of a generation, which was most of a played case's time under the
// sanitizers. Either is made beside the folder and renamed into place, so that a run stopped at
// any moment leaves a whole package there or none. The folder is the tests' own: content in it
// without the generator's marker (a part of a package an older run left) is replaced, not refused
// as a user's package is. What it says (a line for each thing it mended; a generation's count of
// files) goes into message and to standard error; false with the reason in message otherwise.
// afterFile, when given, runs after each file a copy puts down.
inline bool freshSamplePackage(const std::string& folder, std::string* message,
                               const std::function<void()>& afterFile = nullptr) {
  const std::string suite = suiteSamplePackage();
  std::string said;
  int code = hxSampleExitFailed;
  std::error_code ec;
  if (suite.empty()) {
    code = hxSampleGenerate(folder.c_str(), hxSampleManifest(), &said, hxSampleUnmarkedReplaced);
  } else if (!std::filesystem::exists(std::filesystem::path(suite) / hxSampleMarkerName, ec)) {
    said = "the suite's package " + suite + " is not there (run the sample_package test first)\n";
  } else {
    const auto copy = [&](const std::string& temporary, std::string* out) {
      return copySampleFiles(suite, temporary, out, afterFile);
    };
    code = hxSamplePlace(folder.c_str(), copy, hxSampleUnmarkedReplaced, &said);
  }
  *message += said;
  if (code == hxSampleExitOk && !said.empty()) std::fputs(said.c_str(), stderr);
  return code == hxSampleExitOk;
}

// A whole package in the "package" folder beside the executable, where start-up looks for it.
inline bool freshSampleBesideExecutable(std::string* message) {
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  return freshSamplePackage(path.substr(0, path.rfind('/') + 1) + "package", message);
}

// For a played case (Problems: tests/shell/shell_fixture.h's): a whole package beside the
// executable, or false with the reason noted as the case's problem. The case then stops: the
// files it would damage would be written into a folder without a package around them.
template <typename Problems>
bool freshSampleForCase(Problems& p) {
  std::string message;
  if (freshSampleBesideExecutable(&message)) return true;
  p.expectTrue(false, message);
  return false;
}

// The draws of the call log (accepted ones) made while view is bound to a pixel-stage slot.
inline int drawsWith(const std::string& log, const std::string& view) {
  std::map<int, std::string> slots;
  int draws = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    int first = 0, count = 0;
    if (std::sscanf(line.c_str(), "setShaderResources(ps,%d,%d,", &first, &count) == 2) {
      std::string list = line.substr(line.find('[') + 1);
      list = list.substr(0, list.find(']'));
      std::istringstream items(list);
      std::string item;
      for (int k = 0; k < count && std::getline(items, item, ','); ++k) slots[first + k] = item;
    } else if (line.rfind("draw", 0) == 0 && line.find(" ! ") == std::string::npos) {
      for (const auto& [slot, bound] : slots) {
        if (bound != view) continue;
        ++draws;
        break;
      }
    }
  }
  return draws;
}

// A log line that says a file was not there or not taken.
inline bool missingOrRefused(const std::string& line) {
  for (const char* mark : {"cannot open", "could not be", "bad file", "not loaded", "malformed", "missing", "refused",
                           "no '", "not found"})
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

// A number field of an entity's script, or -1.
inline float scriptField(hxGameEntity* entity, const char* name) {
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr;
  float value = -1;
  if (object) object->getFloat(name, &value);
  return value;
}

// Sets a number field of an entity's script (nothing without a script).
inline void setScriptField(hxGameEntity* entity, const char* name, float value) {
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  if (hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr) object->setFloat(name, value);
}

// A flag of an entity's script: 1 when set (any value Lua counts as true), 0 when not, -1 without
// a script.
inline int scriptFlag(hxGameEntity* entity, const char* name) {
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr;
  uint8_t value = 0;
  if (!object) return -1;
  object->getBool(name, &value);
  return value;
}

// Calls visit(effect, emitter) for each emitter of the smoke in a world's particle system: the
// billboard emitters of the ambient effect's texture. The texture is looked up, never loaded, so
// there are none while no effect holds it.
template <class Visit>
void forEachSmokeEmitter(hxTextureCache& textures, const hxParticleSystem* system, Visit visit) {
  const hxTexture* smoke = textures.find(hxSampleAmbientTexture);
  if (!smoke || !system) return;
  for (const hxParticleEffect* effect : system->effects)
    for (uint32_t i = 0; i < effect->emitterCount; ++i) {
      const hxParticleEmitter& emitter = effect->emitters[i];
      if (emitter.def->type == EmitterBillboard && emitter.def->texture == smoke) visit(*effect, emitter);
    }
}
