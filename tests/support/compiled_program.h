// Programs a test target compiled with hx_shader: the payload a device makes a shader from.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The compiled-shader file at path without its framing (two words and the payload's length);
// empty when the file is missing or holds no payload.
inline std::vector<uint8_t> hxTestCompiledProgram(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() <= 12) return {};
  return std::vector<uint8_t>(file.begin() + 12, file.end());
}
