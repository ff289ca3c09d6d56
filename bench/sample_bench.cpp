// The sample package generator, each beside a plain baseline:
// - GeneratePackage: hxsample writing the whole package over its previous one (one item: the
//   package). GeneratePlainFiles: the same files' bytes, made beforehand, written as plain files
//   into a fresh folder; the generator computes what this only writes.
// - EncodeAdpcm: ns per sample of MS-ADPCM encoding of a mono 22,050 Hz tone (the menu music's
//   layout); EncodeBaseline: the same samples stored as 16-bit PCM bytes.
#include "bench/bench_support.h"
#include "tools/content/adpcm_encoder.h"
#include "tools/sample/generator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct BenchFolder {
  std::string path;
  BenchFolder() {
    char name[] = "/tmp/hxsample-bench-XXXXXX";
    path = mkdtemp(name) ? name : "/tmp/hxsample-bench";
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void GeneratePackage(benchmark::State& state) {
  BenchFolder folder;
  const std::string package = folder.path + "/package";
  std::string message;
  for (auto _ : state) {
    message.clear();
    if (hxSampleGenerate(package.c_str(), hxSampleManifest(), &message) != hxSampleExitOk) {
      state.SkipWithError(message.c_str());
      break;
    }
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(GeneratePackage)->Unit(benchmark::kMillisecond);

void GeneratePlainFiles(benchmark::State& state) {
  BenchFolder folder;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const hxSampleRow& row : hxSampleManifest()) files.emplace_back(row.path, row.make());
  int run = 0;
  for (auto _ : state) {
    const std::string root = folder.path + "/plain" + std::to_string(run++ % 2);
    std::error_code ec;
    fs::remove_all(root, ec);
    for (const auto& [path, bytes] : files) {
      const fs::path full = root + "/" + path;
      fs::create_directories(full.parent_path(), ec);
      if (FILE* f = std::fopen(full.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        std::fclose(f);
      }
    }
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(GeneratePlainFiles)->Unit(benchmark::kMillisecond);

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSamples = 4 * kRate;

std::vector<int16_t> tone() {
  std::vector<int16_t> s(kSamples);
  for (uint32_t i = 0; i < kSamples; ++i) s[i] = int16_t(std::lround(7000.0 * std::sin(2.0 * M_PI * 220.0 * i / kRate)));
  return s;
}

void EncodeAdpcm(benchmark::State& state) {
  const std::vector<int16_t> samples = tone();
  for (auto _ : state) benchmark::DoNotOptimize(hxTestAdpcm::encode(samples.data(), kSamples, 1, 512));
  hxBenchPerItem(state, kSamples);
}
BENCHMARK(EncodeAdpcm);

void EncodeBaseline(benchmark::State& state) {
  const std::vector<int16_t> samples = tone();
  for (auto _ : state) {
    ByteWriter w;
    for (int16_t s : samples) w.u16(uint16_t(s));
    benchmark::DoNotOptimize(w.take());
  }
  hxBenchPerItem(state, kSamples);
}
BENCHMARK(EncodeBaseline);

}  // namespace
