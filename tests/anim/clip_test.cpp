/*
 * Tests hxAnimClip::parse on bytes from ClipWriter. The ClipRead fixture parses into a test heap
 * and checks in its destructor that the free byte count is back where it started, so every clip a
 * test parses must be destroyed. expectRead checks each field the writer wrote, and also that
 * keys, key times, track indices and notifies share one 16-byte-aligned block. The rejection test
 * checks that every malformed file gives null with exactly one log line naming the file and the
 * reason.
 */
#include "engine/anim/anim_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "tools/content/clip_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

namespace {

class ClipRead : public LogCaptureTest {
 protected:
  // The free count is taken before any parse, so the destructor catches a clip that was never
  // destroyed or memory that parse did not give back on failure.
  ClipRead() : free_(heap_.freeBytes()) {}
  ~ClipRead() override { EXPECT_EQ(heap_.freeBytes(), free_) << "the clip's memory was not given back"; }

  hxAnimClip* parse(const std::vector<uint8_t>& bytes) {
    // The file name passed here is the one that appears in every rejection line.
    return hxAnimClip::parse(heap_.get(), bytes.data(), bytes.size(), "anim/test.clip");
  }

  // Everything the writer wrote comes back, wherever the file put its notify table.
  void expectRead(const ClipWriter& file, const hxAnimClip* clip) {
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->trackCount, file.names.size());
    ASSERT_EQ(clip->keyCount, file.keys.size());
    ASSERT_EQ(clip->notifyCount, file.notifies.size());
    EXPECT_EQ(clip->length, file.length);
    EXPECT_EQ(clip->hash, 0u);
    for (size_t i = 0; i < file.keys.size(); ++i) {
      EXPECT_EQ(std::memcmp(&clip->keys[i], &file.keys[i].value, sizeof(hxDualQuat)), 0) << "key " << i;
      EXPECT_EQ(clip->keyTimes[i].fetchTime, file.keys[i].fetchTime);
      EXPECT_EQ(clip->keyTimes[i].keyTime, file.keys[i].keyTime);
      EXPECT_EQ(clip->trackIndices[i], file.keys[i].track);
    }
    for (size_t i = 0; i < file.notifies.size(); ++i) {
      EXPECT_EQ(clip->notifies[i].time, file.notifies[i].first);
      EXPECT_EQ(clip->notifies[i].id, file.notifies[i].second);
    }
    for (size_t i = 0; i < file.names.size(); ++i) EXPECT_STREQ(clip->trackNames[i], file.names[i].c_str());
    // One block from the keys to the notifies, with 2 bytes of pad whenever K is odd.
    const auto* block = reinterpret_cast<const uint8_t*>(clip->keys);
    const uint64_t k = clip->keyCount;
    // Worked case for K = 3: the 32-byte keys end at 96 and the 8-byte key time pairs at 120; the
    // 2-byte indices end at 126, and the notifies start at 128 after the pad.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(clip->keyTimes), block + 32 * k);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(clip->trackIndices), block + 40 * k);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(clip->notifies), block + 42 * k + 2 * (k % 2));
    EXPECT_EQ(reinterpret_cast<uint64_t>(clip->keys) % 16, 0u);
  }

 private:
  TestHeap heap_;
  uint64_t free_;
};

ClipWriter withNotifies(ClipWriter clip) {
  clip.notifies = {{0.25f, hxFourCC("step")}, {0.75f, hxFourCC("land")}};
  return clip;
}

}  // namespace

TEST_F(ClipRead, ReadsEveryLayoutOfKeysAndNotifies) {
  // K = 3 here; evenKeys has 2 + 4 = 6 keys, so its block needs no pad.
  const ClipWriter oddKeys = withNotifies(ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}}));  // K = 3
  const ClipWriter evenKeys = withNotifies(ClipWriter::laidOut({{0.0f, 1.0f}, {0.0f, 0.4f, 0.6f, 1.0f}}));
  struct Case {
    const char* what;
    ClipWriter file;
  };
  std::vector<Case> cases = {
      {"K odd, layout flag 1: the notifies follow the track indices", oddKeys},
      {"K odd, layout flag 0: the 2 pad bytes are skipped", oddKeys},
      {"K odd, any other flag: padded as well", oddKeys},
      {"K even, flag 0: no pad", evenKeys},
      {"K even, flag 1: no pad", evenKeys},
      {"N = 0", ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}})},
      {"K = T: a static pose", ClipWriter::laidOut({{0.0f}, {0.0f}, {0.0f}})},
      {"no tracks at all", ClipWriter{}},
      {"length 0", ClipWriter::laidOut({{0.0f, 0.0f}})},
  };
  // Set the layout flag and length case by case, matching each case's description, since the
  // vector copies the shared writers.
  cases[0].file.layout = 1;
  cases[2].file.layout = 7;
  cases[4].file.layout = 1;
  cases[8].file.length = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxAnimClip* clip = parse(c.file.bytes());
    expectRead(c.file, clip);
    hxAnimClip::destroy(clip);
  }
  // Valid files of any layout must not log.
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(ClipRead, KeysLaidOutByTheWritersRuleComeFirstPairwiseThenByFetchTime) {
  const ClipWriter file = ClipWriter::laidOut({{0.0f, 0.3f, 0.6f, 1.0f}, {0.0f, 0.5f, 1.0f}});
  hxAnimClip* clip = parse(file.bytes());
  ASSERT_NE(clip, nullptr);
  // After the first two keys of each track, every later key is ordered by its fetch time, the time
  // of the key before it on its track: 0.6 is fetched at 0.3, track 1's 1.0 at 0.5, and track 0's
  // 1.0 at 0.6.
  const uint16_t tracks[] = {0, 0, 1, 1, 0, 1, 0};
  const float fetch[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.5f, 0.6f};
  for (uint32_t i = 0; i < clip->keyCount; ++i) {
    EXPECT_EQ(clip->trackIndices[i], tracks[i]) << i;
    EXPECT_EQ(clip->keyTimes[i].fetchTime, fetch[i]) << i;
  }
  hxAnimClip::destroy(clip);
}

TEST_F(ClipRead, RejectsMalformedFilesWholeWithOneLogLine) {
  const ClipWriter good = withNotifies(ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}}));
  const std::vector<uint8_t> goodBytes = good.bytes();
  struct Case {
    const char* what;  // also the start of the reason logged
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t(0), size_t(23), size_t(24 + 100), goodBytes.size() - 60, goodBytes.size() - 1})
    cases.push_back({"", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + cut)});  // truncated
  ClipWriter file = good;
  // Track 2 equals T = 2, the first index out of range.
  file.keys[3].track = 2;  // T = 2
  cases.push_back({"track index not below the track count", file.bytes()});
  file = ClipWriter::laidOut({{0.0f, 1.0f}, {0.0f}});  // T = 2 < K = 3 < 2T
  cases.push_back({"key count neither the track count nor at least twice it", file.bytes()});
  file = good;
  file.keyCount = 1;  // K < T
  cases.push_back({"key count neither the track count nor at least twice it", file.bytes()});
  file = good;
  file.names[1] = std::string(256, 'n');  // L = 257: longer than 256 bytes
  cases.push_back({"track name at", file.bytes()});
  std::vector<uint8_t> noNul = goodBytes;
  // The file ends with the last track name's NUL, so this overwrites it.
  noNul.back() = 'x';
  cases.push_back({"track name without its NUL", noNul});
  file = good;
  file.names[1] = "";
  std::vector<uint8_t> zeroLength = file.bytes();
  zeroLength[zeroLength.size() - 5] = 0;  // a name's L = 1 becomes L = 0
  cases.push_back({"track name at", zeroLength});
  for (float length : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
    file = good;
    file.length = length;
    cases.push_back({"length negative or not finite", file.bytes()});
  }
  file = good;
  file.notifyCount = 65536;
  cases.push_back({"notify count above 65535", file.bytes()});
  file = good;
  file.keyCount = 0x7FFFFFFF;  // 42 K would overflow 32 bits
  cases.push_back({"key count above 65535", file.bytes()});
  // Each of the 65536 tracks has one key, so T = K = 65536, one past the limit.
  file = ClipWriter::laidOut(std::vector<std::vector<float>>(65536, std::vector<float>{0.0f}));
  cases.push_back({"track count above 65535", file.bytes()});
  file = good;
  file.notifyCount = 1000;  // running past the file
  cases.push_back({"notifies at", file.bytes()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    // The same parse must fail, return null and log one line for each case.
    EXPECT_EQ(parse(c.bytes), nullptr);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains(std::string("anim clip 'anim/test.clip': bad file (") + c.what));
  }
}

TEST_F(ClipRead, AcceptsTheLongestNameAndIgnoresTrailingBytes) {
  ClipWriter file = ClipWriter::laidOut({{0.0f, 1.0f}});
  file.names[0] = std::string(255, 'n');  // L = 256
  std::vector<uint8_t> bytes = file.bytes();
  // A byte after the file's last name is accepted and left unread.
  bytes.push_back(0xAB);
  hxAnimClip* clip = parse(bytes);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(std::strlen(clip->trackNames[0]), 255u);
  hxAnimClip::destroy(clip);
}
