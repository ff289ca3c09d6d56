// Reading a generated package back for the sample tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every file under folder (marker included) by its '/' path relative to it, with its bytes.
std::map<std::string, std::vector<uint8_t>> samplePackageFiles(const std::string& folder);
