// The fight soak's judgement over recorded series of a hundred fights: a one-time step passes,
// a leak that grows with the fights fails, named with its growth.
#include "tests/soak/memory_growth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Megabytes after a fight (counted from 1).
using Curve = double (*)(int fight);

std::vector<MemoryAfterFight> record(Curve resident, Curve heaps, Curve allocator) {
  const auto bytes = [](double megabytes) { return uint64_t(std::llround(megabytes * double(1u << 20))); };
  std::vector<MemoryAfterFight> fights;
  for (int f = 1; f <= 100; ++f) fights.push_back({bytes(resident(f)), bytes(heaps(f)), bytes(allocator(f))});
  return fights;
}

// The CI run that failed the old check of the last ten fights against the first ten ("the process
// grew by 5.51 MB"): the resident size at 96.6-97.0 MB for fights 3-30, 102.3 and 106.0 at fights
// 31 and 32, 105.97-106.02 after; the first ten's highest was 100.51 MB (5.51 below 106.02), so
// fight 1 or 2 held it. The engine heaps held 7.189 MB throughout. The run did not record the C
// allocator's bytes: they hold still here, as the heaps did.
double ciResident(int f) {
  if (f == 1) return 100.51;
  if (f == 2) return 98.0;
  if (f <= 30) return 96.6 + 0.1 * (f % 5);
  if (f == 31) return 102.3;
  if (f == 32) return 106.0;
  return 105.97 + 0.01 * (f % 6);
}
double heapsStill(int) { return 7.189; }
double allocatorStill(int) { return 40.0; }
double residentStill(int f) { return 97.0 + 0.2 * (f % 3); }
// A leak of 60 KB a fight, and one of 2 MB in fifty fights (41943 bytes a fight: the same whole
// bytes in every ten).
double residentLeaking(int f) { return 100.0 + 60.0 / 1024.0 * f; }
double allocatorLeaking(int f) { return 40.0 + 60.0 / 1024.0 * f; }
double residentLeaking2MBIn50(int f) { return 100.0 + 41943.0 * f / double(1u << 20); }
double allocatorLeaking2MBIn50(int f) { return 40.0 + 41943.0 * f / double(1u << 20); }
// A step at fight 80 that stays: 9 MB, as the CI run's; 2 MB in the engine heaps (and the pages
// they take).
double residentStepAt80(int f) { return f < 80 ? 97.0 : 106.0; }
double allocatorStepAt80(int f) { return f < 80 ? 40.0 : 49.0; }
double heapsStepAt80(int f) { return f < 80 ? 7.189 : 9.189; }
double residentHeapStepAt80(int f) { return f < 80 ? 97.0 : 99.0; }

TEST(SoakMemory, AOneTimeStepPassesAndALeakFailsNamingWhatGrew) {
  struct Case {
    const char* name;
    Curve resident, heaps, allocator;
    const char* said;  // the judgement's lines
  };
  const Case cases[] = {
      {"the CI run: a step of 9 MB at fights 31-32", ciResident, heapsStill, allocatorStill, ""},
      {"60 KB a fight through the C allocator", residentLeaking, heapsStill, allocatorLeaking,
       "the process's resident size grew by 2.93 MB from fights 41-50 to fights 91-100, 2.34 MB beyond its largest "
       "rise (0.59 MB, by fights 51-60)\n"
       "the C allocator's bytes in use grew by 2.93 MB from fights 41-50 to fights 91-100, 2.34 MB beyond its largest "
       "rise (0.59 MB, by fights 51-60)\n"},
      // Memory the allocator does not count (thread stacks, mapped files) shows in the resident
      // size alone.
      {"60 KB a fight outside the C allocator", residentLeaking, heapsStill, allocatorStill,
       "the process's resident size grew by 2.93 MB from fights 41-50 to fights 91-100, 2.34 MB beyond its largest "
       "rise (0.59 MB, by fights 51-60)\n"},
      {"2 MB in fifty fights through the C allocator", residentLeaking2MBIn50, heapsStill, allocatorLeaking2MBIn50,
       "the process's resident size grew by 2.00 MB from fights 41-50 to fights 91-100, 1.60 MB beyond its largest "
       "rise (0.40 MB, by fights 51-60)\n"
       "the C allocator's bytes in use grew by 2.00 MB from fights 41-50 to fights 91-100, 1.60 MB beyond its largest "
       "rise (0.40 MB, by fights 51-60)\n"},
      {"a still run", residentStill, heapsStill, allocatorStill, ""},
      // A step at fight 80 that stays passes in the resident size and in the C allocator's bytes:
      // the same fight ran before and after it, so what stepped is an arena or a library's pool
      // that grew once when threads contended for it, at whatever fight that came, as the CI
      // run's did at fight 31; a leak would have grown in the other tens too. The engine heaps
      // hold the engine's own allocations, made the same way in every fight: a step there is the
      // engine keeping something of the fights, and fails.
      {"a step of 9 MB at fight 80 in the resident size", residentStepAt80, heapsStill, allocatorStill, ""},
      {"a step of 9 MB at fight 80 in the C allocator's bytes", residentStepAt80, heapsStill, allocatorStepAt80, ""},
      {"a step of 2 MB at fight 80 in the engine heaps", residentHeapStepAt80, heapsStepAt80, allocatorStill,
       "the engine heaps' bytes in use grew by 2.00 MB from fights 41-50 to fights 91-100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memoryGrowth(record(c.resident, c.heaps, c.allocator)), c.said);
  }
}

}  // namespace
