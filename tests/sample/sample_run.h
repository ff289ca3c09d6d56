// What the tests that run the whole game on the generated sample package share: the package
// generated where start-up looks for it, the draws of the device's call log that bound a view,
// and the log lines that say a file was not there or not taken.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "platform/os/folders.h"
#include "tools/sample/generator.h"

// Holds key down (or lets it go) in a key mask of one bit per key, as the input system reads it.
inline void holdKey(uint8_t* keys, uint32_t key, bool down) {
  if (down)
    keys[key / 8] |= uint8_t(1u << (key % 8));
  else
    keys[key / 8] &= uint8_t(~(1u << (key % 8)));
}

// Generates the package into the "package" folder beside the executable; false with the
// generator's message otherwise.
inline bool generateSampleBesideExecutable(std::string* message) {
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  const std::string package = path.substr(0, path.rfind('/') + 1) + "package";
  return hxSampleGenerate(package.c_str(), hxSampleManifest(), message) == hxSampleExitOk;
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
