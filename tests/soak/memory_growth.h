// The fight soak's judgement of its memory records: whether the process held still over a run of
// the same fight, or leaked. A leak grows with the fights, in every ten of them; a one-time step
// (an allocator's arena, or a library's pool, growing once when threads contend for it) comes at
// whatever fight the contention comes and stays. So growth is judged over the run's second half,
// against the ten fights before it, in three measures side by side: the resident size and the C
// allocator's bytes in use may each rise once, and fail when they grow by more than the limit
// beyond that one rise; the engine heaps hold the engine's own allocations, the same in every
// fight, and fail on any growth beyond the limit. A pure function over the records, so its cases
// run in the default suite.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the soak takes after each fight.
struct MemoryAfterFight {
  uint64_t residentBytes;  // the process's resident size, the allocator's free pages returned first
  uint64_t heapBytes;      // bytes in use in the engine heaps
  uint64_t mallocBytes;    // the C allocator's bytes in use (its arenas and its mapped blocks)
};

constexpr int kMemoryWindow = 10;                  // fights whose highest value stands for them
constexpr uint64_t kMemoryGrowthLimit = 1u << 20;  // over the second half: a leak of 2 MB in fifty fights fails

// "" when the memory held still over the second half of the fights (a run of fewer than four tens
// is not judged); else a line for each measure that grew, saying by how much and over which fights.
std::string memoryGrowth(const std::vector<MemoryAfterFight>& fights);
