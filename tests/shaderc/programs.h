// Compiled programs as the tests read them: the compiled-shader file's framing (two words not
// read, the payload length, the payload) around a container parsed for its stage.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/shader_container.h"

struct Program {
  std::vector<uint8_t> file;
  hxGpuShaderContainer container;
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads and parses a compiled program; fails the test when the framing or the container is
// refused. The container points into program.file.
inline ::testing::AssertionResult loadProgram(const std::string& path, hxGpuStage stage, Program& program) {
  program.file = readBytes(path);
  if (program.file.size() < 12) return ::testing::AssertionFailure() << path << ": no compiled-shader file";
  const uint32_t length = program.file[8] | (program.file[9] << 8) | (program.file[10] << 16) | (uint32_t(program.file[11]) << 24);
  if (uint64_t(length) + 12 != program.file.size()) return ::testing::AssertionFailure() << path << ": framing length " << length;
  if (!hxGpuShaderContainer::parse(program.file.data() + 12, length, stage, program.container)) {
    return ::testing::AssertionFailure() << path << ": " << program.container.failure;
  }
  return ::testing::AssertionSuccess();
}

inline std::string glslOf(const Program& program) { return std::string(program.container.glsl, program.container.glslLength); }

// Runs a shell command, its standard output and error gathered in `output`; its exit status, or
// -1 when it did not run to an exit.
inline int runCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
