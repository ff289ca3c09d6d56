// Reading a generated package back for the sample tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct hxFileSystem;

// The package for the tests that only read it: the one the suite generated once, or, for an
// executable run by hand, one generated once for the process into a temporary folder (removed at
// exit): a generation writes and flushes every file, which costs more than most of those tests'
// own work. Gives the package folder, or an empty string after a failed generation, which is then
// a failure of each calling test.
std::string sharedSamplePackage();

// Mounts the shared package's engine/ and action/ on fs (started by the caller); a failure is a
// test failure.
void mountSharedSample(hxFileSystem* fs);

// Every file under folder (marker included) by its '/' path relative to it, with its bytes.
std::map<std::string, std::vector<uint8_t>> samplePackageFiles(const std::string& folder);
