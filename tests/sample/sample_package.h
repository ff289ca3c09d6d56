// Reading a generated package back for the sample tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TempDir;
struct hxFileSystem;

// Generates the package into dir's "package" folder and mounts its engine/ and action/ on fs
// (started by the caller); a failure is a test failure.
void generateAndMountSample(const TempDir& dir, hxFileSystem* fs);

// Every file under folder (marker included) by its '/' path relative to it, with its bytes.
std::map<std::string, std::vector<uint8_t>> samplePackageFiles(const std::string& folder);
