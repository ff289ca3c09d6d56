// Saves interrupted at random moments: a child process writes saves and is killed with SIGKILL;
// after each kill the save reads back as the last complete contents the child may have written,
// never as nothing and never torn. Outside the default suite (label soak).
#include "engine/core/save_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/folders.h"
#include "platform/os/folders.h"
#include "tools/content/byte_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Generation g: its number, then bytes that depend on it throughout, so a mix of two
// generations or a cut copy shows.
std::vector<uint8_t> payloadOf(uint32_t generation, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), &generation, 4);
  for (uint32_t i = 4; i < size; ++i) bytes[i] = uint8_t(generation * 31 + i * 7);
  return bytes;
}

// The generation a payload holds, or -1 when it is not one payloadOf makes.
int64_t generationOf(const uint8_t* payload, uint32_t size, uint32_t expectedSize) {
  if (size != expectedSize || size < 4) return -1;
  uint32_t generation = 0;
  std::memcpy(&generation, payload, 4);
  return std::memcmp(payload, payloadOf(generation, size).data(), size) == 0 ? int64_t(generation) : -1;
}

// The checked saves: payloads of one size, whose every byte follows from the generation.
constexpr uint32_t kCheckedBytes = 16 * 1024;
bool wholeGeneration(const void* payload, uint32_t size) {
  return generationOf(static_cast<const uint8_t*>(payload), size, kCheckedBytes) >= 0;
}

std::vector<uint8_t> framedFile(const std::vector<uint8_t>& payload) {
  return ByteWriter().u32(hxSaveFileHead).u32(hxSaveFileVersion).raw(payload.data(), payload.size()).u32(hxSaveFileEnd).take();
}

// A save folder in a temporary folder and a locked heap for the reads.
class SaveSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    hxOsOverrideSavedGamesFolder(dir_.path().c_str());
    hxInitFolders();
    region_.resize(4u << 20);
    hxHeap::create(&heap_.heap, region_.data(), region_.size());
    hxOsInitCriticalSection(&heap_.lock);
  }
  void TearDown() override {
    hxOsDeleteCriticalSection(&heap_.lock);
    hxHeap::destroy(&heap_.heap);
    hxOsOverrideSavedGamesFolder(nullptr);
  }

  // The generation the save holds, or -1 when it reads as nothing or as a damaged payload.
  int64_t readGeneration(uint32_t size, hxSavePayloadCheck check) {
    uint8_t* block = static_cast<uint8_t*>(hxReadSaveFile(&heap_, "soak.sav", check));
    if (!block) return -1;
    uint32_t payloadSize = 0;
    std::memcpy(&payloadSize, block, 4);
    const int64_t generation = generationOf(block + 8, payloadSize, size);
    hxLockedFree(&heap_, block);
    return generation;
  }

  // Runs write in a child process and kills it after delay (it may have finished by then).
  template <class Write>
  void killDuring(Write write, std::chrono::microseconds delay) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      write();
      _exit(0);
    }
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }

  // How long a child takes from the fork to a finished save of size bytes: the kills are spread
  // over a window of a few of these, so that some land after a save is done however slow the
  // disk's flushes are on the machine at hand.
  std::chrono::microseconds saveTimeFromFork(uint32_t size, hxSavePayloadCheck check) {
    constexpr int kCalibrations = 8;
    const auto calibrate = Clock::now();
    for (int i = 0; i < kCalibrations; ++i) {
      const pid_t child = fork();
      if (child < 0) return std::chrono::microseconds(0);
      if (child == 0) {
        hxWriteSaveFile("soak.sav", size, payloadOf(1, size).data(), check);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
    }
    const auto saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - calibrate) / kCalibrations;
    std::printf("a save of %u bytes takes about %lld us from the fork\n", size, (long long)saveTime.count());
    return saveTime;
  }

  void put(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dir_.write(std::string(hxSaveFolder()).substr(dir_.path().size()) + name, bytes));
  }
  void remove(const char* name) { std::remove((std::string(hxSaveFolder()) + name).c_str()); }

  TempDir dir_;
  std::vector<uint8_t> region_;
  hxLockedHeap heap_{};
};

}  // namespace

TEST_F(SaveSoak, SavesKilledAtRandomMomentsReadBackWhole) {
  constexpr uint32_t kPayloadBytes = 64 * 1024;
  constexpr int kKills = 250;
  constexpr auto kTimeLimit = std::chrono::seconds(150);

  // Microseconds before the kill: up to three saves' time, and at least 4 ms.
  const int window = int(std::max<int64_t>(4000, saveTimeFromFork(kPayloadBytes, nullptr).count() * 3));
  ASSERT_TRUE(hxWriteSaveFile("soak.sav", kPayloadBytes, payloadOf(0, kPayloadBytes).data()));
  uint32_t last = 0;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, window);
  const auto start = Clock::now();
  int kills = 0;
  while (kills < kKills && Clock::now() - start < kTimeLimit) {
    killDuring(
        [&] {
          for (uint32_t g = last + 1;; ++g) hxWriteSaveFile("soak.sav", kPayloadBytes, payloadOf(g, kPayloadBytes).data());
        },
        std::chrono::microseconds(delay(random)));
    ++kills;
    const int64_t generation = readGeneration(kPayloadBytes, nullptr);
    ASSERT_GE(generation, int64_t(last)) << "after kill " << kills << ": the save read as nothing, torn or older";
    last = uint32_t(generation);
  }
  EXPECT_GE(kills, 200);
  EXPECT_GT(last, 0u) << "the child never completed a save";
}

// The first save after a start-up that found the current copy damaged and read the backup:
// each round sets up a damaged current copy (a torn frame, or a frame whose payload the check
// refuses) beside a good backup, and kills the one save of the next generation at a random
// moment of it. The save must read back as the backup's generation or the new one.
TEST_F(SaveSoak, FirstSaveAfterARecoveryKilledAtRandomMomentsLosesNothing) {
  constexpr int kRounds = 400;
  constexpr auto kTimeLimit = std::chrono::seconds(90);

  const int window = int(std::max<int64_t>(200, saveTimeFromFork(kCheckedBytes, wholeGeneration).count() * 3 / 2));
  std::printf("kills within %d us\n", window);

  const std::vector<uint8_t> torn = [] {
    std::vector<uint8_t> file = framedFile(payloadOf(7, kCheckedBytes));
    file.resize(file.size() / 2);
    return file;
  }();
  std::vector<uint8_t> refused = framedFile(payloadOf(7, kCheckedBytes));
  refused[100] ^= 0xFF;  // framed, but not one generation throughout

  std::mt19937 random(6789);
  std::uniform_int_distribution<int> delay(0, window);
  const auto start = Clock::now();
  int rounds = 0, kept = 0, replaced = 0;
  while (rounds < kRounds && Clock::now() - start < kTimeLimit) {
    const uint32_t backup = uint32_t(2 * rounds + 10);
    const bool tornCurrent = rounds % 2 == 0;
    put("soak.sav", tornCurrent ? torn : refused);
    put("soak.sav_bk", framedFile(payloadOf(backup, kCheckedBytes)));
    remove("soak.sav_tmp");
    ASSERT_EQ(readGeneration(kCheckedBytes, wholeGeneration), int64_t(backup)) << "the recovery reads the backup";
    killDuring(
        [&] {
          hxWriteSaveFile("soak.sav", kCheckedBytes, payloadOf(backup + 1, kCheckedBytes).data(), wholeGeneration);
        },
        std::chrono::microseconds(delay(random)));
    ++rounds;
    const int64_t generation = readGeneration(kCheckedBytes, wholeGeneration);
    ASSERT_TRUE(generation == int64_t(backup) || generation == int64_t(backup) + 1)
        << "round " << rounds << " (" << (tornCurrent ? "torn" : "refused") << " current copy): the save read as "
        << generation << ", not the backup's " << backup << " or the new " << backup + 1;
    (generation == int64_t(backup) ? kept : replaced) += 1;
  }
  std::printf("%d rounds: %d kept the backup's data, %d had the new data\n", rounds, kept, replaced);
  EXPECT_GE(rounds, 200);
  // Kills landed before the save was done and after: the window was covered.
  EXPECT_GT(kept, 0);
  EXPECT_GT(replaced, 0);
}
