// What the tests that run the whole game on the generated sample package share: the package
// generated where start-up looks for it, and the log lines that say a file was not there or not
// taken.
#pragma once
#include <string>

#include "platform/os/folders.h"
#include "tools/sample/generator.h"

// Generates the package into the "package" folder beside the executable; false with the
// generator's message otherwise.
inline bool generateSampleBesideExecutable(std::string* message) {
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  const std::string package = path.substr(0, path.rfind('/') + 1) + "package";
  return hxSampleGenerate(package.c_str(), hxSampleManifest(), message) == hxSampleExitOk;
}

// A log line that says a file was not there or not taken.
inline bool missingOrRefused(const std::string& line) {
  for (const char* mark : {"cannot open", "could not be", "bad file", "not loaded", "malformed", "missing", "refused",
                           "no '", "not found"})
    if (line.find(mark) != std::string::npos) return true;
  return false;
}
