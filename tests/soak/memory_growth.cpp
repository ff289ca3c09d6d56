#include "tests/soak/memory_growth.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Measure {
  const char* name;
  uint64_t MemoryAfterFight::*bytes;
  bool mayRiseOnce;
};

constexpr Measure kMeasures[] = {
    {"the process's resident size", &MemoryAfterFight::residentBytes, true},
    {"the engine heaps' bytes in use", &MemoryAfterFight::heapBytes, false},
    {"the C allocator's bytes in use", &MemoryAfterFight::mallocBytes, true},
};

double megabytes(int64_t bytes) { return double(bytes) / double(1u << 20); }

}  // namespace

std::string memoryGrowth(const std::vector<MemoryAfterFight>& fights) {
  const int count = int(fights.size());
  if (count < 4 * kMemoryWindow) return "";
  // The ten fights before the second half, then the second half in tens (the last one takes what
  // is left): each window's first fight, counted from 0.
  std::vector<int> starts;
  for (int start = count / 2 - kMemoryWindow; start + kMemoryWindow <= count; start += kMemoryWindow)
    starts.push_back(start);
  const auto end = [&](size_t w) { return w + 1 < starts.size() ? starts[w + 1] : count; };
  const auto fightsOf = [&](size_t w) { return std::to_string(starts[w] + 1) + "-" + std::to_string(end(w)); };

  std::string said;
  for (const Measure& m : kMeasures) {
    // The highest of each window: a fight's measure may find the allocator's pages lower, never
    // a lasting growth higher.
    std::vector<int64_t> highest(starts.size(), 0);
    for (size_t w = 0; w < starts.size(); ++w)
      for (int f = starts[w]; f < end(w); ++f) highest[w] = std::max(highest[w], int64_t(fights[f].*m.bytes));
    const int64_t growth = highest.back() - highest.front();
    int64_t rise = 0;  // the largest rise from one window to the next, when the measure may rise once
    size_t riseIn = 0;
    for (size_t w = 1; m.mayRiseOnce && w < starts.size(); ++w) {
      if (highest[w] - highest[w - 1] <= rise) continue;
      rise = highest[w] - highest[w - 1];
      riseIn = w;
    }
    if (growth - rise <= int64_t(kMemoryGrowthLimit)) continue;
    char line[400];
    std::snprintf(line, sizeof(line), "%s grew by %.2f MB from fights %s to fights %s", m.name, megabytes(growth),
                  fightsOf(0).c_str(), fightsOf(starts.size() - 1).c_str());
    said += line;
    if (rise > 0) {
      std::snprintf(line, sizeof(line), ", %.2f MB beyond its largest rise (%.2f MB, by fights %s)",
                    megabytes(growth - rise), megabytes(rise), fightsOf(riseIn).c_str());
      said += line;
    }
    said += "\n";
  }
  return said;
}
