// Writes every harness's seeds to <folder>/<reader>/: `fuzz_seeds build-fuzz/seeds`.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seeds.h"

// Exits with 2 when the argument count is wrong and with 1 as soon as any seed file fails to
// write; files written before that failure stay on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const char* reader : kFuzzReaders) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / reader;
    // Each reader gets its own subfolder, created with any missing parents; the throwing overload
    // of create_directories ends the program with an exception if the folder cannot be made.
    std::filesystem::create_directories(folder);
    for (const FuzzSeed& seed : fuzzSeeds(reader)) {
      // Truncation means an existing seed of the same name is replaced whole, never appended to.
      std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
      if (!out) return 1;
    }
  }
  return 0;
}
