// Saves interrupted at random moments: a child process writes saves in a loop and is killed
// with SIGKILL; after each kill the save reads back as the last complete contents the child
// may have written, never as nothing and never torn. Outside the default suite (label soak).
#include "engine/core/save_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/folders.h"
#include "platform/os/folders.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kPayloadBytes = 64 * 1024;
constexpr int kKills = 250;
constexpr auto kTimeLimit = std::chrono::seconds(150);

// Generation g: its number, then bytes that depend on it throughout, so a mix of two
// generations or a cut copy shows.
std::vector<uint8_t> payloadOf(uint32_t generation) {
  std::vector<uint8_t> bytes(kPayloadBytes);
  std::memcpy(bytes.data(), &generation, 4);
  for (uint32_t i = 4; i < kPayloadBytes; ++i) bytes[i] = uint8_t(generation * 31 + i * 7);
  return bytes;
}

// The generation the save holds, or -1 when it reads as nothing or as a damaged payload.
int64_t readGeneration(hxLockedHeap* heap) {
  uint8_t* block = static_cast<uint8_t*>(hxReadSaveFile(heap, "soak.sav"));
  if (!block) return -1;
  uint32_t size = 0, generation = 0;
  std::memcpy(&size, block, 4);
  std::memcpy(&generation, block + 8, 4);
  const bool whole = size == kPayloadBytes && std::memcmp(block + 8, payloadOf(generation).data(), kPayloadBytes) == 0;
  hxLockedFree(heap, block);
  return whole ? int64_t(generation) : -1;
}

}  // namespace

TEST(SaveSoak, SavesKilledAtRandomMomentsReadBackWhole) {
  TempDir dir;
  hxOsOverrideSavedGamesFolder(dir.path().c_str());
  hxInitFolders();
  std::vector<uint8_t> region(4u << 20);
  hxLockedHeap heap;
  hxHeap::create(&heap.heap, region.data(), region.size());
  hxOsInitCriticalSection(&heap.lock);

  ASSERT_TRUE(hxWriteSaveFile("soak.sav", kPayloadBytes, payloadOf(0).data()));
  uint32_t last = 0;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 4000);  // microseconds before the kill
  const auto start = std::chrono::steady_clock::now();
  int kills = 0;
  while (kills < kKills && std::chrono::steady_clock::now() - start < kTimeLimit) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (uint32_t g = last + 1;; ++g) hxWriteSaveFile("soak.sav", kPayloadBytes, payloadOf(g).data());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ++kills;
    const int64_t generation = readGeneration(&heap);
    ASSERT_GE(generation, int64_t(last)) << "after kill " << kills << ": the save read as nothing, torn or older";
    last = uint32_t(generation);
  }
  EXPECT_GE(kills, 200);
  EXPECT_GT(last, 0u) << "the child never completed a save";
  hxOsDeleteCriticalSection(&heap.lock);
  hxHeap::destroy(&heap.heap);
  hxOsOverrideSavedGamesFolder(nullptr);
}
